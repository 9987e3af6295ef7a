// Downloading 1,000 messages of 20 KB from Dovecot over IMAP with the IMAP
// session (FETCH n RFC822, one after another on one connection), against
// curl fetching the same messages (one curl process, its URL range reusing
// one connection), plain and over implicit TLS, both as whole processes
// (ours is this program started again as a tool). The peers come from
// tests/peers/start-peers in a folder of the bench's own (it needs root, as
// the tests do); the mailbox is written straight into the Maildir.

#include "net/kx_imap_session.h"
#include "bench/paired_runs.h"
#include "bench/process_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

using namespace kx;

namespace {

constexpr int k_messages = 1000;
constexpr int k_message_bytes = 20 * 1024;
const char* const k_user = "bench";

std::map<std::string, std::string> g_env;
std::string g_dir;

std::string env(const std::string& key) { return g_env.count(key) ? g_env[key] : std::string(); }

bool peers_start()
{
    char tmpl[] = "/tmp/imap-bench.XXXXXX";
    if (!::mkdtemp(tmpl))
        return false;
    g_dir = tmpl;
    ::rmdir(tmpl); // start-peers wants a new or empty folder
    const std::string script = std::string(OSTREL_SOURCE_DIR) + "/tests/peers/start-peers";
    if (std::system((script + " " + g_dir + " >/dev/null").c_str()) != 0)
        return false;
    std::ifstream in(g_dir + "/peers.env");
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        g_env[line.substr(0, eq)] = value;
    }
    // The mailbox: 1,000 messages of 20 KB, already seen (in cur/).
    const std::string maildir = env("MAIL_DIR") + "/" + k_user + "/Maildir";
    std::system(("mkdir -p '" + maildir + "/cur' '" + maildir + "/new' '" + maildir + "/tmp'").c_str());
    for (int i = 1; i <= k_messages; i++) {
        std::string m = "From: Sender <sender@example.test>\r\nTo: bench@example.test\r\nSubject: bench " +
                        std::to_string(i) + "\r\n\r\n";
        while (m.size() + 78 < k_message_bytes)
            m += "The quick brown fox jumps over the lazy dog; the bench's line of 76 bytes..\r\n";
        m.resize(k_message_bytes - 2, '.');
        m += "\r\n";
        std::ofstream(maildir + "/cur/" + std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench:2,S",
                      std::ios::binary)
            << m;
    }
    std::system(("chown -R " + env("MAIL_UID") + ":" + env("MAIL_GID") + " '" + env("MAIL_DIR") + "/" + k_user + "'")
                    .c_str());
    tls_trust_store_set(env("PEERS_CA").c_str());
    return true;
}

void peers_stop()
{
    if (!g_dir.empty())
        std::system((std::string(OSTREL_SOURCE_DIR) + "/tests/peers/stop-peers " + g_dir + " >/dev/null").c_str());
}

// The tool of ours: imap-get PORT IMAPS_PORT PASSWORD TLS CA, every
// message in turn; 1 when one did not come whole.
int imap_tool(int argc, char** argv)
{
    if (argc != 6 || std::string(argv[0]) != "imap-get")
        return 2;
    const bool tls = std::string(argv[4]) == "1";
    tls_trust_store_set(argv[5]);
    IMAP_SSL_Session session;
    session.socket.remote_port = std::atoi(argv[1]);
    session.implicit_tls_port = std::atoi(argv[2]);
    session.tls_mode = tls ? TLS_MODE_REQUIRED : TLS_MODE_DISABLED;
    String password = String::from_cstr(argv[3]);
    if (session.connect(IP_Address(127, 0, 0, 1), String::from_cstr(k_user), password, nullptr, "localhost") != MAIL_OK)
        return 1;
    int32_t count = 0;
    if (session.inbox_open(count, nullptr) != MAIL_OK || count != k_messages)
        return 1;
    String message;
    int64_t total = 0;
    for (int n = 1; n <= count; n++) {
        if (session.message_retrieve(n, message, nullptr) != MAIL_OK)
            return 1;
        total += message.length;
    }
    session.logout(nullptr);
    return total == int64_t(k_messages) * k_message_bytes ? 0 : 1;
}

// Ours as a whole process, as curl is.
bool fetch_all(bool tls)
{
    return process_run(tool_args({"imap-get", env(tls ? "IMAPS_PORT" : "IMAP_PORT"), env("IMAPS_PORT"),
                                  env("MAIL_ANY_PASSWORD"), tls ? "1" : "0", env("PEERS_CA")}))
        .ok();
}

// The reference: one curl for the whole range, output dropped.
bool curl_all(bool tls)
{
    const std::string url = std::string(tls ? "imaps://localhost:" + env("IMAPS_PORT")
                                            : "imap://127.0.0.1:" + env("IMAP_PORT")) +
                            "/INBOX;MAILINDEX=[1-" + std::to_string(k_messages) + "]";
    return process_run({"curl", "-s", "--cacert", env("PEERS_CA"), "-u", std::string(k_user) + ":" +
                        env("MAIL_ANY_PASSWORD"), url})
        .ok();
}

void BM_Download(benchmark::State& state)
{
    const bool tls = state.range(0) != 0;
    for (auto _ : state) {
        bool ours_ok = true, ref_ok = true;
        const PairedTimes t = run_paired(
            5, [&] { ours_ok = fetch_all(tls) && ours_ok; }, [&] { ref_ok = curl_all(tls) && ref_ok; });
        if (!ours_ok || !ref_ok) {
            state.SkipWithError(!ours_ok ? "the IMAP session failed" : "curl failed");
            return;
        }
        report_paired(state, t,
                      tls ? "1,000 x 20 KB over IMAP in TLS, vs curl imaps:// (processes)"
                          : "1,000 x 20 KB over IMAP, vs curl imap:// (processes)");
    }
}
BENCHMARK(BM_Download)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return imap_tool(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!peers_start()) {
        std::fprintf(stderr, "imap_session_bench: the peers did not start (tests/peers/start-peers needs root)\n");
        peers_stop();
        return 1;
    }
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    peers_stop();
    return 0;
}
