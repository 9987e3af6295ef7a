// Receiving 1,000 messages of 20 KB from dovecot on loopback with the
// receive engine (no script, the messages left on the server, each stored
// as a file) against python3's poplib and imaplib fetching the same
// messages and writing each to a file. Both run as whole processes (ours is
// this program started again as a tool), POP3 and IMAP, plain text. Goal:
// at most 1.5 x the reference.
//
// The peers come from KX_PEERS_ENV when it is set (a running
// tests/peers/start-peers); otherwise the bench starts its own into a
// temporary folder and stops them at the end.

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/receive/receive_engine.h"
#include "net/kx_tls.h"
#include "bench/paired_runs.h"
#include "bench/process_runs.h"
#include "bench/bench_peers.h"
#include "bench/bench_mailbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 1000;
constexpr size_t k_message_bytes = 20 * 1024;
const char* const k_user = "bench-receive";

BenchPeers g_peers;

// The mailbox: 1,000 messages of 20 KB in lines of 78 characters.
bool peers_ready() { return g_peers.mail_ready("receive-bench", k_user, k_messages, k_message_bytes); }

// The tool of ours: receive-get PROTOCOL PORT PASSWORD FOLDER: one receive
// of the whole mailbox into FOLDER; 1 on any failure.
int receive_tool(int argc, char** argv)
{
    if (argc != 5 || std::string(argv[0]) != "receive-get")
        return 2;
    Mailbox* box = bench_mailbox_make(argv[4], std::atoi(argv[1]), std::atoi(argv[2]), k_user, argv[3]);
    const int code = receive_engine_run(box);
    return code == RECEIVE_OK && box->receive_results[RECEIVE_RESULT_COUNT] == k_messages ? 0 : 1;
}

std::string out_folder(const char* who)
{
    return g_peers.folder() + "/receive-bench-" + who;
}

bool ours(int protocol)
{
    return process_run(tool_args({"receive-get", std::to_string(protocol),
                                  g_peers.value(protocol ? "IMAP_PORT" : "POP3_PORT"),
                                  g_peers.value("MAIL_ANY_PASSWORD"), out_folder("ours")}))
        .ok();
}

// python3: one connection, every message fetched whole and written to a file.
std::string python_script(int protocol)
{
    const std::string path = out_folder(protocol ? "imap.py" : "pop3.py");
    std::ofstream py(path);
    py << "import os, sys, shutil\n"
          "out = sys.argv[3]\n"
          "shutil.rmtree(out, ignore_errors=True); os.makedirs(out)\n";
    if (protocol) {
        py << "import imaplib\n"
              "c = imaplib.IMAP4('127.0.0.1', int(sys.argv[1]))\n"
              "c.login('" << k_user << "', sys.argv[2])\n"
              "typ, data = c.select('INBOX')\n"
              "n = int(data[0])\n"
              "for i in range(n, 0, -1):\n"
              "    typ, d = c.fetch(str(i), '(BODY.PEEK[])')\n"
              "    open(os.path.join(out, '%d.eml' % i), 'wb').write(d[0][1])\n"
              "c.logout()\n";
    } else {
        py << "import poplib\n"
              "c = poplib.POP3('127.0.0.1', int(sys.argv[1]))\n"
              "c.user('" << k_user << "'); c.pass_(sys.argv[2])\n"
              "n = c.stat()[0]\n"
              "for i in range(n, 0, -1):\n"
              "    c.uidl(i)\n"
              "    lines = c.retr(i)[1]\n"
              "    open(os.path.join(out, '%d.eml' % i), 'wb').write(b'\\r\\n'.join(lines) + b'\\r\\n')\n"
              "c.quit()\n";
    }
    return path;
}

bool reference(int protocol, const std::string& script)
{
    return process_run({"python3", script, g_peers.value(protocol ? "IMAP_PORT" : "POP3_PORT"),
                        g_peers.value("MAIL_ANY_PASSWORD"), out_folder("python")})
        .ok();
}

void BM_Receive(benchmark::State& state)
{
    const int protocol = static_cast<int>(state.range(0));
    if (!peers_ready()) {
        state.SkipWithError("the dovecot peer could not be started (scripts/setup.sh --test)");
        return;
    }
    const std::string script = python_script(protocol);
    bool ok = true;
    PairedTimes t;
    for (auto _ : state)
        t = run_paired(
            5, [&] { ok = ours(protocol) && ok; }, [&] { ok = reference(protocol, script) && ok; });
    if (!ok) {
        state.SkipWithError("a receive failed");
        return;
    }
    report_paired(state, t,
                  protocol ? "receive 1,000 x 20 KB over IMAP vs python3 imaplib (processes)"
                           : "receive 1,000 x 20 KB over POP3 vs python3 poplib (processes)");
}
BENCHMARK(BM_Receive)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return receive_tool(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_peers.stop();
    return 0;
}
