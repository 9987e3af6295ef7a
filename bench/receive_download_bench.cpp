// Downloading a whole Dovecot mailbox on loopback at the pace of curl: 5,000
// and 20,000 messages of 2 KB, over IMAP and over POP3, plain text, against
// curl fetching the same messages over one connection (one process, one
// request per message). Both run as whole processes (ours is this program
// started again as a tool). Two forms of ours:
//   session: the mail session alone, one FETCH n RFC822 or RETR n per
//            message, as curl sends; curl's output and ours are dropped.
//   engine:  the receive engine into a mailbox folder (no script, the
//            messages left on the server), which asks each message's server
//            id first (FETCH n (UID); UIDL n and LIST n) and files every
//            message; curl writes each message to a file of its own.
//   commands: the session alone with the engine's dialogue (FETCH n (UID)
//            then FETCH n RFC822; UIDL n, LIST n, RETR n), nothing stored:
//            what the engine's extra round trips cost beside the session
//            form.
// Goal: at most 1.2 x curl. The engine's extra commands are one or two
// round trips more per message than curl makes; the session form shows
// what the transport alone costs.
//
// The peers come from KX_PEERS_ENV when it is set (a running
// tests/peers/start-peers); otherwise the bench starts its own into a
// temporary folder and stops them at the end.

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/receive/receive_engine.h"
#include "net/kx_imap_session.h"
#include "net/kx_pop3_session.h"
#include "net/kx_tls.h"
#include "bench/paired_runs.h"
#include "bench/process_runs.h"
#include "bench/bench_peers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

constexpr size_t k_message_bytes = 2 * 1024;
constexpr int k_counts[] = {5000, 20000};

BenchPeers g_peers;

std::string user_for(int count) { return "bench-download-" + std::to_string(count); }

// The peers, and one mailbox per count, each filled once and read once by
// curl (untimed) so that Dovecot has indexed it before the first round.
bool mailbox_ready(int count)
{
    static bool filled[2] = {false, false};
    static bool ok[2] = {false, false};
    const int slot = count == k_counts[0] ? 0 : 1;
    if (!filled[slot]) {
        filled[slot] = true;
        ok[slot] = g_peers.ready("receive-download-bench") && tls_trust_store_set(g_peers.value("PEERS_CA").c_str()) &&
                   g_peers.maildir_fill(user_for(count).c_str(), count, k_message_bytes) &&
                   process_run({"curl", "-s", "-u", user_for(count) + ":" + g_peers.value("MAIL_ANY_PASSWORD"),
                                "imap://127.0.0.1:" + g_peers.value("IMAP_PORT") + "/INBOX;MAILINDEX=[1-" +
                                    std::to_string(count) + "]"})
                       .ok();
    }
    return ok[slot];
}

// session-get PROTOCOL PORT USER PASSWORD COUNT [ids]: every message
// fetched in turn by the session alone; with ids, each one's server id (and
// over POP3 its size) asked first, as the engine asks them; 1 unless COUNT
// messages came whole.
int session_tool(char** argv, bool ids)
{
    const bool imap = std::string(argv[1]) == "1";
    const String user = String::from_cstr(argv[3]);
    const String password = String::from_cstr(argv[4]);
    const int expected = std::atoi(argv[5]);
    IMAP_SSL_Session imap_session;
    POP3_SSL_Session pop3_session;
    MailSession& session = imap ? static_cast<MailSession&>(imap_session) : static_cast<MailSession&>(pop3_session);
    session.socket.remote_port = std::atoi(argv[2]);
    if (session.connect(IP_Address(127, 0, 0, 1), user, password, nullptr, "localhost") != MAIL_OK)
        return 1;
    int32_t count = 0;
    if (session.inbox_open(count, nullptr) != MAIL_OK || count != expected)
        return 1;
    String message;
    String uid;
    for (int n = 1; n <= count; ++n) {
        if (ids && (!session.message_uid(n, uid, nullptr) || uid.length == 0 ||
                    (!imap && session.message_size(n, nullptr) <= 0)))
            return 1;
        if (session.message_retrieve(n, message, nullptr) != MAIL_OK || !session.message_complete ||
            message.length < static_cast<int>(k_message_bytes) - 2)
            return 1;
    }
    return session.logout(nullptr) ? 0 : 1;
}

// engine-get PROTOCOL PORT USER PASSWORD COUNT FOLDER: one receive of the
// whole mailbox into FOLDER; 1 unless COUNT messages came.
int engine_tool(char** argv)
{
    std::filesystem::remove_all(argv[6]);
    std::filesystem::create_directories(argv[6]);
    email_client().running = 1;
    Mailbox* box = email_client().mailboxes.add_new();
    box->name = String::from_cstr("Bench");
    box->email = String::from_cstr("bench@example.test");
    box->folder_set(String::from_cstr(argv[6]));
    box->stock_folders_add();
    box->folders.at(0)->folder_set(String::from_cstr(argv[6]));
    box->auto_detect_in = 0;
    box->server = String::from_cstr("127.0.0.1");
    box->protocol_in = std::atoi(argv[1]);
    box->port = std::atoi(argv[2]);
    box->user = String::from_cstr(argv[3]);
    box->password = String::from_cstr(argv[4]);
    box->delete_from_server = 0;
    const int code = receive_engine_run(box);
    return code == RECEIVE_OK && box->receive_results[RECEIVE_RESULT_COUNT] == std::atoi(argv[5]) ? 0 : 1;
}

int tool(int argc, char** argv)
{
    const std::string name = argc > 0 ? argv[0] : "";
    if (name == "session-get" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "ids")))
        return session_tool(argv, argc == 7);
    if (name == "engine-get" && argc == 7)
        return engine_tool(argv);
    return 2;
}

std::string out_folder(const char* who) { return g_peers.folder() + "/receive-download-" + who; }

// Forms of ours.
enum Form { form_session = 0, form_engine = 1, form_commands = 2 };

bool ours(bool imap, Form form, int count)
{
    const bool engine = form == form_engine;
    std::vector<std::string> args{engine ? "engine-get" : "session-get", imap ? "1" : "0",
                                  g_peers.value(imap ? "IMAP_PORT" : "POP3_PORT"), user_for(count),
                                  g_peers.value("MAIL_ANY_PASSWORD"), std::to_string(count)};
    if (engine)
        args.push_back(out_folder("ours"));
    if (form == form_commands)
        args.push_back("ids");
    return process_run(tool_args(args)).ok();
}

// curl over IMAP: one URL range on one connection. Over POP3 curl takes no
// range of message numbers: a config file names every message's URL, which
// curl fetches over its one connection.
std::string pop3_config(int count, bool files)
{
    const std::string path = g_peers.folder() + "/curl-pop3-" + std::to_string(count) + (files ? "-files" : "") + ".cfg";
    std::ofstream cfg(path);
    cfg << "silent\nfail\nuser = \"" << user_for(count) << ":" << g_peers.value("MAIL_ANY_PASSWORD") << "\"\n"
        << "login-options = \"AUTH=PLAIN\"\n";
    for (int n = 1; n <= count; ++n) {
        cfg << "url = \"pop3://127.0.0.1:" << g_peers.value("POP3_PORT") << "/" << n << "\"\n";
        cfg << "output = \"" << (files ? out_folder("curl") + "/" + std::to_string(n) + ".eml" : "/dev/null")
            << "\"\n";
    }
    return path;
}

bool reference(bool imap, bool engine, int count, const std::string& config)
{
    if (engine) {
        std::filesystem::remove_all(out_folder("curl"));
        std::filesystem::create_directories(out_folder("curl"));
    }
    if (!imap)
        return process_run({"curl", "-K", config}).ok();
    std::vector<std::string> args{"curl", "-s", "-u", user_for(count) + ":" + g_peers.value("MAIL_ANY_PASSWORD"),
                                  "imap://127.0.0.1:" + g_peers.value("IMAP_PORT") + "/INBOX;MAILINDEX=[1-" +
                                      std::to_string(count) + "]"};
    if (engine) {
        args.push_back("-o");
        args.push_back(out_folder("curl") + "/#1.eml");
    }
    return process_run(args).ok();
}

// Args: protocol (1 IMAP, 0 POP3), form (Form), count.
void BM_Download(benchmark::State& state)
{
    const bool imap = state.range(0) == 1;
    const Form form = static_cast<Form>(state.range(1));
    const bool engine = form == form_engine;
    const int count = static_cast<int>(state.range(2));
    if (!mailbox_ready(count)) {
        state.SkipWithError("the dovecot peer could not be started (scripts/setup.sh --test)");
        return;
    }
    const std::string config = imap ? std::string() : pop3_config(count, engine);
    bool ours_ok = true;
    bool ref_ok = true;
    PairedTimes t;
    for (auto _ : state)
        t = run_paired(
            3, [&] { ours_ok = ours(imap, form, count) && ours_ok; },
            [&] { ref_ok = reference(imap, engine, count, config) && ref_ok; });
    if (!ours_ok || !ref_ok) {
        state.SkipWithError(!ours_ok ? "our download failed" : "curl failed");
        return;
    }
    const std::string label = std::string(engine                    ? "receive engine, "
                                          : form == form_commands ? "session, engine's commands, "
                                                                  : "session, ") +
                              std::to_string(count) +
                              " x 2 KB over " + (imap ? "IMAP" : "POP3") + " vs curl";
    report_paired(state, t, label.c_str());
}
BENCHMARK(BM_Download)
    ->ArgsProduct({{1, 0}, {form_session, form_commands, form_engine}, {k_counts[0], k_counts[1]}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return tool(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_peers.stop();
    return 0;
}
