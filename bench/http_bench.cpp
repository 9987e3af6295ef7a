// 1,000 GETs of a 100 KB body from the test peers' HTTP server (plain and
// over TLS), by our client over one kept connection and over a new
// connection per request, against curl doing the same work in one process:
// its URL range over one reused connection, and the same range with
// "Connection: close" so that every request opens a connection of its own.
//
// Needs the peers: tests/peers/start-peers DIR, then KX_PEERS_ENV=DIR/peers.env.

#include "net/kx_http.h"
#include "net/kx_tls.h"
#include "ratio_reporter.h"
#include "tests/support/peers_env.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

constexpr int k_requests = 1000;
constexpr int k_body = 102400;

std::string g_http;
std::string g_https;
std::string g_ca;

void ours(benchmark::State& state, const std::string& origin, bool keep)
{
    const String url = String::from_cstr((origin + "/sized/" + std::to_string(k_body)).c_str());
    for (auto _ : state) {
        HttpsConnection c;
        c.keep_alive = keep;
        String body;
        for (int i = 0; i < k_requests; i++) {
            if (c.request(url, &body, 0, nullptr, nullptr) != 200 || body.length != k_body) {
                state.SkipWithError("request failed");
                return;
            }
        }
        c.disconnect();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(k_requests) * k_body);
}

void curl(benchmark::State& state, const std::string& origin, bool keep)
{
    // curl's URL range: one process, each response read whole and dropped.
    const std::string command = "curl -sf --cacert '" + g_ca + "' " + (keep ? "" : "-H 'Connection: close' ") +
                                "-o /dev/null '" + origin + "/sized/" + std::to_string(k_body) + "?i=[1-" +
                                std::to_string(k_requests) + "]' -w '%{size_download}\\n'";
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        if (!p) {
            state.SkipWithError("curl did not start");
            return;
        }
        char line[64];
        int complete = 0;
        while (std::fgets(line, sizeof line, p))
            if (std::atoi(line) == k_body)
                ++complete;
        if (pclose(p) != 0 || complete != k_requests) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(k_requests) * k_body);
}

void BM_Ours_Http_OneConnection(benchmark::State& s) { ours(s, g_http, true); }
void BM_Curl_Http_OneConnection(benchmark::State& s) { curl(s, g_http, true); }
void BM_Ours_Http_NewConnections(benchmark::State& s) { ours(s, g_http, false); }
void BM_Curl_Http_NewConnections(benchmark::State& s) { curl(s, g_http, false); }
void BM_Ours_Https_OneConnection(benchmark::State& s) { ours(s, g_https, true); }
void BM_Curl_Https_OneConnection(benchmark::State& s) { curl(s, g_https, true); }
void BM_Ours_Https_NewConnections(benchmark::State& s) { ours(s, g_https, false); }
void BM_Curl_Https_NewConnections(benchmark::State& s) { curl(s, g_https, false); }

BENCHMARK(BM_Ours_Http_OneConnection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Curl_Http_OneConnection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Ours_Http_NewConnections)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Curl_Http_NewConnections)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Ours_Https_OneConnection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Curl_Https_OneConnection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Ours_Https_NewConnections)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Curl_Https_NewConnections)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    if (!peers.ok() || peers.port("HTTP_PORT") == 0) {
        std::fprintf(stderr, "http_bench: needs the test peers (%s)\n",
                     peers.ok() ? "peers.env has no HTTP_PORT" : peers.error.c_str());
        return 1;
    }
    g_http = "http://127.0.0.1:" + peers.value("HTTP_PORT");
    g_https = "https://localhost:" + peers.value("HTTPS_PORT");
    g_ca = peers.value("PEERS_CA");
    tls_trust_store_set(g_ca.c_str());
    const char* r = "/iterations:3/real_time";
    static std::string names[8];
    const char* const bases[8] = {"BM_Ours_Http_OneConnection",   "BM_Curl_Http_OneConnection",
                                  "BM_Ours_Http_NewConnections",  "BM_Curl_Http_NewConnections",
                                  "BM_Ours_Https_OneConnection",  "BM_Curl_Https_OneConnection",
                                  "BM_Ours_Https_NewConnections", "BM_Curl_Https_NewConnections"};
    for (int i = 0; i < 8; i++)
        names[i] = std::string(bases[i]) + r;
    return run_benchmarks_with_ratios(argc, argv, "1,000 GETs of 100 KB, ours / curl (below 1: ours faster)",
                                      {{"http, one connection", names[0].c_str(), names[1].c_str()},
                                       {"http, new connections", names[2].c_str(), names[3].c_str()},
                                       {"https, one connection", names[4].c_str(), names[5].c_str()},
                                       {"https, new connections", names[6].c_str(), names[7].c_str()}});
}
