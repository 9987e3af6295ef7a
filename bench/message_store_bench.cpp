// The message store and the send worker against references doing the same
// work, each pair in alternating rounds (bench/paired_rounds.h), ours run as
// a whole process (this program started again as a tool) as the references
// are:
// - Loading: a summaries file of 100,000 records (43 MB) read into a
//   folder's list, against what `cat` does with the same file (read() of
//   128 KiB blocks into one buffer, the bytes dropped), both timed inside
//   this process: the program's own start (about 20 ms for a binary that
//   carries the whole window stack) would otherwise outweigh the 7 ms cat
//   takes. Goal: at most 3x. The same pair as whole processes (ours
//   started as a tool, `cat` to /dev/null) is reported beside it.
// - Rebuilding: a folder of 20,000 message files (about 1 KB each, every
//   one with From, To, Subject, Date and Received) summarised and the
//   summaries file written, against python3's BytesParser (default policy)
//   reading the same files' headers and decoding the same four fields.
//   Goal: at least 10x faster (ratio at most 0.1).
// - Sending: 1,000 Outbox files sent one by one, each on a connection of
//   its own as the send worker does, to the test peers' smtp-sink, against
//   python3's smtplib reading and sending the same files the same way.
//   Goal: no slower (ratio at most 1).
//
// The peers come from KX_PEERS_ENV when it is set (a running
// tests/peers/start-peers); otherwise the bench starts its own into a
// temporary folder and stops them at the end.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "client/workers/send_worker.h"
#include "bench/bench_peers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_summaries = 100000;
constexpr int k_rebuild_files = 20000;
constexpr int k_send_files = 1000;

std::string g_root;
BenchPeers g_peers;

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

std::string message_text(int i)
{
    std::string m = "Received: from relay.example.test by mx.example.test; Tue, 01 Dec 2026 10:00:" +
                    std::to_string(10 + i % 50) + " +0000\r\n"
                    "From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <sender" + std::to_string(i) + "@example.test>\r\n"
                    "To: Someone <sink@example.test>\r\n"
                    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= number " + std::to_string(i) + "\r\n"
                    "Date: Tue, 01 Dec 2026 09:59:00 +0000\r\n"
                    "Message-ID: <bench." + std::to_string(i) + "@example.test>\r\n"
                    "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    while (m.size() < 1024)
        m += std::string(70, static_cast<char>('a' + m.size() % 26)) + "\r\n";
    return m;
}

const char* const k_python_rebuild = R"PY(
import os, sys, email.policy
from email.parser import BytesParser
folder = sys.argv[1]
parser = BytesParser(policy=email.policy.default)
n = 0
for name in sorted(os.listdir(folder)):
    if not name.endswith('.eml'):
        continue
    with open(os.path.join(folder, name), 'rb') as f:
        m = parser.parse(f, headersonly=True)
    fields = (str(m['from']), str(m['to']), str(m['subject']), m['date'].datetime if m['date'] else None)
    n += 1
print(n)
)PY";

const char* const k_python_send = R"PY(
import os, sys, smtplib, email.policy
from email.parser import BytesParser
folder, port = sys.argv[1], int(sys.argv[2])
parser = BytesParser(policy=email.policy.default)
for name in sorted(os.listdir(folder)):
    with open(os.path.join(folder, name), 'rb') as f:
        data = f.read()
    m = parser.parsebytes(data, headersonly=True)
    rcpts = [a for h in ('to', 'cc', 'bcc') for a in (m.get_all(h) or [])]
    with smtplib.SMTP('127.0.0.1', port) as s:
        s.sendmail(str(m['from']), [str(r) for r in rcpts], data)
)PY";

bool setup()
{
    if (!g_peers.ready("message-store-bench"))
        return false;
    g_root = g_peers.folder();
    std::filesystem::create_directories(g_root + "/load");
    std::filesystem::create_directories(g_root + "/rebuild");
    std::filesystem::create_directories(g_root + "/outbox");
    for (int i = 0; i < k_rebuild_files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/EM%06d.eml", i);
        std::ofstream(g_root + "/rebuild" + name, std::ios::binary) << message_text(i);
        if (i < k_send_files)
            std::ofstream(g_root + "/outbox" + name, std::ios::binary) << message_text(i);
    }
    {
        // The summaries file: the records of the rebuild folder, repeated.
        Mailbox box;
        MessageStore store;
        store.folder = s8(g_root + "/rebuild");
        store.mailbox = &box;
        store.folder_refresh(true);
        MessageStore big;
        big.folder = s8(g_root + "/load");
        big.mailbox = &box;
        for (int i = 0; i < k_summaries; ++i)
            big.summaries.add(*store.summaries.at(i % store.summaries.count));
        if (!big.summaries_write())
            return false;
    }
    std::ofstream(g_root + "/rebuild.py") << k_python_rebuild;
    std::ofstream(g_root + "/send.py") << k_python_send;

    return true;
}

double load_in_process()
{
    Mailbox box;
    MessageStore store;
    store.folder = s8(g_root + "/load");
    store.mailbox = &box;
    const double seconds = time_of([&] { store.folder_refresh(false); });
    if (store.summaries.count != k_summaries)
        throw PairSkipped("the summaries did not load");
    return seconds;
}

double cat_in_process()
{
    const std::string path = g_root + "/load/email summaries.dat";
    static std::vector<char> buffer(128 * 1024);
    return time_of([&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            throw PairSkipped("the summaries file is missing");
        std::setvbuf(f, nullptr, _IONBF, 0);
        while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
        }
        std::fclose(f);
    });
}

TimedRun process_side(std::vector<std::string> args, const char* what)
{
    return [args, what] {
        const ProcessRun r = process_run(args);
        if (!r.ok())
            throw PairSkipped(std::string(what) + " failed");
        return r.seconds;
    };
}

// --- The tools ---

int tool_load(const char* folder)
{
    Mailbox box;
    MessageStore store;
    store.folder = s8(folder);
    store.mailbox = &box;
    store.folder_refresh(false);
    return store.summaries.count == k_summaries ? 0 : 1;
}

int tool_rebuild(const char* folder)
{
    Mailbox box;
    MessageStore store;
    store.folder = s8(folder);
    store.mailbox = &box;
    store.folder_refresh(true);
    return store.summaries.count == k_rebuild_files ? 0 : 1;
}

int tool_send(const char* folder, int port)
{
    Mailbox box;
    (void)box.mailbox_state_set(MAILBOX_IDLE);
    box.email = s8("bench@example.test");
    box.folders.add_new();
    box.folders.add_new()->folder_set(s8(folder));
    box.auto_detect_out = 0;
    box.smtp_name = s8("127.0.0.1");
    box.smtp_port = port;
    box.outgoing_tls = TLS_DISABLED;
    email_client().running = 1;
    for (int i = 0; i < k_send_files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "EM%06d.eml", i);
        if (mailbox_send_file(&box, name) != SEND_OK)
            return 1;
        GenericCommand job; // the GUI's side: the queue is emptied as it goes
        while (ui_queue.get(job)) {
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv)) {
        const std::string tool = argc > 1 ? argv[0] : "";
        if (tool == "load")
            return tool_load(argv[1]);
        if (tool == "rebuild")
            return tool_rebuild(argv[1]);
        if (tool == "send" && argc > 2)
            return tool_send(argv[1], std::atoi(argv[2]));
        return 2;
    }
    pair_rounds_parse(argc, argv);
    if (!setup()) {
        std::fprintf(stderr, "setup failed\n");
        return 1;
    }
    register_pair("100,000 summaries loaded (vs cat's reads)", load_in_process, cat_in_process, 15);
    register_pair("100,000 summaries loaded, as processes (vs cat)", process_side(tool_args({"load", g_root + "/load"}), "load"),
                  process_side({"cat", g_root + "/load/email summaries.dat"}, "cat"), 9);
    register_pair("20,000 files rebuilt into summaries (vs python3 BytesParser)",
                  process_side(tool_args({"rebuild", g_root + "/rebuild"}), "rebuild"),
                  process_side({"python3", g_root + "/rebuild.py", g_root + "/rebuild"}, "python3"), 3);
    const std::string sink = std::to_string(g_peers.port("SMTP_SINK_PORT"));
    register_pair("1,000 Outbox files sent to smtp-sink (vs python3 smtplib)",
                  process_side(tool_args({"send", g_root + "/outbox", sink}), "send"),
                  process_side({"python3", g_root + "/send.py", g_root + "/outbox", sink}, "smtplib"), 3);
    const int rc = run_pairs(argc, argv, "ours / reference");
    g_peers.stop();
    return rc;
}
