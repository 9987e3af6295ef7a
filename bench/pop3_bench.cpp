// Downloading 1,000 messages of 20 KB over POP3 from dovecot on loopback:
// POP3_SSL_Session (one login, STAT, then RETR of each message) against
// curl fetching the same messages over one connection (one process, one
// URL per message). Plain POP3, and POP3 inside TLS (STLS). Both run as
// whole processes (ours is this program started again as a tool). The
// mailbox is left as it is (no DELE), so every round reads the same
// messages.
//
// The peers come from KX_PEERS_ENV when it is set (a running
// tests/peers/start-peers); otherwise the bench starts its own into a
// temporary folder and stops them at the end.

#include "net/kx_pop3_session.h"
#include "bench/paired_runs.h"
#include "bench/process_runs.h"
#include "bench/bench_peers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kx;

namespace {

constexpr int k_messages = 1000;
constexpr size_t k_message_bytes = 20 * 1024;
const char* const k_user = "bench-pop3";

BenchPeers g_peers;

// The mailbox: 1,000 messages of 20 KB in lines of 78 characters.
bool peers_ready() { return g_peers.mail_ready("pop3-bench", k_user, k_messages, k_message_bytes); }

// The tool of ours: pop3-get PORT PASSWORD TLS CA, one session reading
// every message; 1 on any failure.
int pop3_tool(int argc, char** argv)
{
    if (argc != 5 || std::string(argv[0]) != "pop3-get")
        return 2;
    const bool tls = std::string(argv[3]) == "1";
    if (tls && !tls_trust_store_set(argv[4]))
        return 1;
    POP3_SSL_Session s;
    s.socket.remote_port = std::atoi(argv[1]);
    s.tls_mode = tls ? TLS_MODE_REQUIRED : TLS_MODE_DISABLED;
    if (s.connect(IP_Address(127, 0, 0, 1), String::from_cstr(k_user), String::from_cstr(argv[2]), nullptr,
                  "localhost") != MAIL_OK)
        return 1;
    int32_t count = 0;
    if (s.inbox_open(count, nullptr) != MAIL_OK || count != k_messages)
        return 1;
    String message;
    for (int n = 1; n <= count; ++n)
        if (s.message_retrieve(n, message, nullptr) != MAIL_OK || !s.message_complete)
            return 1;
    return s.logout(nullptr) ? 0 : 1;
}

bool ours(bool tls)
{
    return process_run(tool_args({"pop3-get", g_peers.value("POP3_PORT"), g_peers.value("MAIL_ANY_PASSWORD"),
                                  tls ? "1" : "0", g_peers.value("PEERS_CA")}))
        .ok();
}

// curl: the same messages over one connection, each written to /dev/null.
std::string curl_config(bool tls)
{
    const std::string path = g_peers.folder() +
                             (tls ? "/pop3-bench-curl-tls.cfg" : "/pop3-bench-curl.cfg");
    std::ofstream cfg(path);
    cfg << "silent\nfail\nuser = \"" << k_user << ":" << g_peers.value("MAIL_ANY_PASSWORD") << "\"\n"
        << "login-options = \"AUTH=PLAIN\"\n";
    if (tls)
        cfg << "ssl-reqd\ncacert = \"" << g_peers.value("PEERS_CA") << "\"\n";
    const std::string host = tls ? "localhost" : "127.0.0.1";
    for (int n = 1; n <= k_messages; ++n)
        cfg << "url = \"pop3://" << host << ":" << g_peers.value("POP3_PORT") << "/" << n << "\"\noutput = \"/dev/null\"\n";
    return path;
}

void BM_Pop3Download(benchmark::State& state)
{
    const bool tls = state.range(0) != 0;
    if (!peers_ready()) {
        state.SkipWithError("the dovecot peer could not be started (scripts/setup.sh --test)");
        return;
    }
    const std::string cfg = curl_config(tls);
    bool ok = true;
    PairedTimes t;
    for (auto _ : state)
        t = run_paired(
            5, [&] { ok = ours(tls) && ok; }, [&] { ok = process_run({"curl", "-K", cfg}).ok() && ok; });
    if (!ok) {
        state.SkipWithError("a download failed");
        return;
    }
    report_paired(state, t,
                  tls ? "1,000 x 20 KB over POP3 with STLS vs curl (processes)"
                      : "1,000 x 20 KB over POP3 vs curl (processes)");
}
BENCHMARK(BM_Pop3Download)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return pop3_tool(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_peers.stop();
    return 0;
}
