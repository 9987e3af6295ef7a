// 1,000 GETs of a 100 KB body from the test peers' HTTP server (plain and
// over TLS), by our client over one kept connection and over a new
// connection per request, against curl doing the same work in one process:
// its URL range over one reused connection, and the same range with
// "Connection: close" so that every request opens a connection of its own.
// Ours runs as a whole process too (this program started again as a tool),
// so both times hold a process start; the pairs run in alternating rounds
// (bench/paired_rounds.h).
//
// Needs the peers: tests/peers/start-peers DIR, then KX_PEERS_ENV=DIR/peers.env.

#include "net/kx_http.h"
#include "net/kx_tls.h"
#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "tests/support/peers_env.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

constexpr int k_requests = 1000;
constexpr int k_body = 102400;

std::string g_http;
std::string g_https;
std::string g_ca;

// The tool of ours: http-get ORIGIN KEEP CA, k_requests GETs.
int http_get_tool(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[0]) != "http-get")
        return 2;
    tls_trust_store_set(argv[3]);
    const String url = String::from_cstr((std::string(argv[1]) + "/sized/" + std::to_string(k_body)).c_str());
    HttpsConnection c;
    c.keep_alive = std::string(argv[2]) == "1";
    String body;
    for (int i = 0; i < k_requests; i++)
        if (c.request(url, &body, 0, nullptr, nullptr) != 200 || body.length != k_body)
            return 1;
    c.disconnect();
    return 0;
}

std::string& out_path()
{
    static std::string path = [] {
        char tmpl[] = "/tmp/http-bench-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(tmpl);
    }();
    return path;
}

double ours(const std::string& origin, bool keep)
{
    const ProcessRun r = process_run(tool_args({"http-get", origin, keep ? "1" : "0", g_ca}));
    if (!r.ok())
        throw PairSkipped("our requests failed");
    return r.seconds;
}

// curl's URL range: one process, each response read whole and dropped; the
// sizes it prints are checked after the timing.
double curl(const std::string& origin, bool keep)
{
    std::vector<std::string> args = {"curl", "-sf", "--cacert", g_ca};
    if (!keep) {
        args.push_back("-H");
        args.push_back("Connection: close");
    }
    const std::vector<std::string> rest = {"-o", "/dev/null",
                                           origin + "/sized/" + std::to_string(k_body) + "?i=[1-" +
                                               std::to_string(k_requests) + "]",
                                           "-w", "%{size_download}\n"};
    args.insert(args.end(), rest.begin(), rest.end());
    const ProcessRun r = process_run(args, out_path().c_str());
    int complete = 0;
    if (FILE* f = std::fopen(out_path().c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, f))
            if (std::atoi(line) == k_body)
                ++complete;
        std::fclose(f);
    }
    if (!r.ok() || complete != k_requests)
        throw PairSkipped("curl failed");
    return r.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return http_get_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    const test_peers::PeersEnv& peers = test_peers::env();
    if (!peers.ok() || peers.port("HTTP_PORT") == 0) {
        std::fprintf(stderr, "http_bench: needs the test peers (%s)\n",
                     peers.ok() ? "peers.env has no HTTP_PORT" : peers.error.c_str());
        return 1;
    }
    g_http = "http://127.0.0.1:" + peers.value("HTTP_PORT");
    g_https = "https://localhost:" + peers.value("HTTPS_PORT");
    g_ca = peers.value("PEERS_CA");
    const double bytes = static_cast<double>(k_requests) * k_body;
    register_pair("http, one connection (processes)", [] { return ours(g_http, true); }, [] { return curl(g_http, true); },
                  5, bytes);
    register_pair("http, new connections (processes)", [] { return ours(g_http, false); },
                  [] { return curl(g_http, false); }, 5, bytes);
    register_pair("https, one connection (processes)", [] { return ours(g_https, true); },
                  [] { return curl(g_https, true); }, 5, bytes);
    register_pair("https, new connections (processes)", [] { return ours(g_https, false); },
                  [] { return curl(g_https, false); }, 5, bytes);
    const int rc = run_pairs(argc, argv, "1,000 GETs of 100 KB, ours / curl (below 1: ours faster)");
    std::remove(out_path().c_str());
    return rc;
}
