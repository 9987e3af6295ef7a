// Receiving many small messages (5,000 of about 1 KB; OSTREL_BULK_MESSAGES
// sets another count) from dovecot on loopback over IMAP (or POP3 with
// OSTREL_BULK_PROTOCOL=pop3) with the receive
// engine into a real mailbox folder (no script, the messages left on the
// server), against curl fetching the same messages over one connection and
// writing each to a file. Two more cases go on as the client does after a
// receive: the spam pass over the unchecked files into folders whose lists
// are open (the folder queues drained afterwards), and into folders without
// one (the pass files each message and its summary itself). Both run as whole processes (ours is this program
// started again as a tool). Goal: at most 2 x the reference.
//
// The mailbox has its mailbox.dat, as the client's has, so that the receive
// saves its downloaded-keys table into it with every batch;
// OSTREL_BULK_NO_MAILBOX_DAT=1 leaves the file out (nothing to save into),
// which measures what those saves cost.
//
// The peers come from KX_PEERS_ENV when it is set (a running
// tests/peers/start-peers); otherwise the bench starts its own into a
// temporary folder and stops them at the end.

#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/receive/receive_engine.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"
#include "net/kx_tls.h"
#include "bench/paired_runs.h"
#include "bench/process_runs.h"
#include "bench/bench_peers.h"
#include "bench/bench_mailbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

constexpr size_t k_message_bytes = 1024;
const char* const k_user = "bench-bulk";

BenchPeers g_peers;

int message_count()
{
    if (const char* n = std::getenv("OSTREL_BULK_MESSAGES"); n && std::atoi(n) > 0)
        return std::atoi(n);
    return 5000;
}

bool pop3()
{
    const char* p = std::getenv("OSTREL_BULK_PROTOCOL");
    return p && std::string(p) == "pop3";
}

bool peers_ready() { return g_peers.mail_ready("receive-bulk-bench", k_user, message_count(), k_message_bytes); }

// The tool of ours: bulk-get PORT PASSWORD FOLDER COUNT [queued|direct]: one
// IMAP (or POP3) receive of the whole mailbox into FOLDER; 1 unless COUNT messages
// came. With queued or direct, the spam pass follows, as in the client,
// and 1 unless the folders then list COUNT messages: queued, into folders
// whose lists are open (their queues drained afterwards, as the GUI thread
// does); direct, into folders without one (each message filed by the pass).
int receive_tool(int argc, char** argv)
{
    if ((argc != 5 && argc != 6) || std::string(argv[0]) != "bulk-get")
        return 2;
    Mailbox* box = bench_mailbox_make(argv[3], pop3() ? 0 : 1, std::atoi(argv[1]), k_user, argv[2]);
    if (!std::getenv("OSTREL_BULK_NO_MAILBOX_DAT"))
        (void)box->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    const std::string then = argc == 6 ? argv[5] : "";
    if (then == "queued")
        folder_stores_open();
    if (!then.empty())
        spam_scorer_configure(nullptr);
    const int code = receive_engine_run(box);
    if (code != RECEIVE_OK || box->receive_results[RECEIVE_RESULT_COUNT] != std::atoi(argv[4]))
        return 1;
    if (then.empty())
        return 0;
    (void)box->mailbox_state_set(MAILBOX_IDLE); // the receive job is over
    mailbox_spam_filter(box, false);
    if (then == "queued")
        (void)folder_stores_drain();
    // The scorer's defaults may file the bench's messages as spam: every
    // message must be listed in one folder or another.
    int listed = 0;
    for (int i = 0; i < box->folders.count; ++i) {
        MailboxControl* folder = box->folders.at(i);
        if (!folder)
            continue;
        if (then == "queued") {
            listed += folder->store ? folder->store->summaries.count : 0;
            continue;
        }
        MessageStore store;
        folder->store_bind(store);
        (void)store.folder_refresh(false);
        listed += store.summaries.count;
    }
    return listed == std::atoi(argv[4]) ? 0 : 1;
}

std::string out_folder(const char* who) { return g_peers.folder() + "/receive-bulk-" + who; }

bool ours(const char* then)
{
    std::vector<std::string> args{"bulk-get", g_peers.value(pop3() ? "POP3_PORT" : "IMAP_PORT"), g_peers.value("MAIL_ANY_PASSWORD"),
                                  out_folder("ours"), std::to_string(message_count())};
    if (*then)
        args.push_back(then);
    return process_run(tool_args(args)).ok();
}

// curl: one process, its URL range reusing one connection, each message
// written to a file of its own.
bool reference()
{
    const std::string out = out_folder("curl");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string count = std::to_string(message_count());
    const std::string url = pop3() ? "pop3://127.0.0.1:" + g_peers.value("POP3_PORT") + "/[1-" + count + "]"
                                   : "imap://127.0.0.1:" + g_peers.value("IMAP_PORT") + "/INBOX;MAILINDEX=[1-" +
                                         count + "]";
    return process_run({"curl", "-s", "-u", std::string(k_user) + ":" + g_peers.value("MAIL_ANY_PASSWORD"), url,
                        "-o", out + "/#1.eml"})
        .ok();
}

void BM_ReceiveBulk(benchmark::State& state)
{
    if (!peers_ready()) {
        state.SkipWithError("the dovecot peer could not be started (scripts/setup.sh --test)");
        return;
    }
    static const char* const thens[] = {"", "queued", "direct"};
    const char* then = thens[state.range(0)];
    bool ours_ok = true;
    bool ref_ok = true;
    PairedTimes t;
    for (auto _ : state)
        t = run_paired(3, [&] { ours_ok = ours(then) && ours_ok; }, [&] { ref_ok = reference() && ref_ok; });
    if (!ours_ok || !ref_ok) {
        state.SkipWithError(!ours_ok ? "our receive failed" : "curl failed");
        return;
    }
    const std::string over = pop3() ? " x 1 KB over POP3" : " x 1 KB over IMAP";
    const std::string label = "receive " + std::to_string(message_count()) + over +
                              (state.range(0) == 0   ? " into a mailbox"
                               : state.range(0) == 1 ? ", spam pass, open folder lists"
                                                     : ", spam pass filing each message") +
                              (pop3() ? " vs curl pop3://" : " vs curl imap://") + " (processes)";
    report_paired(state, t, label.c_str());
}
BENCHMARK(BM_ReceiveBulk)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
