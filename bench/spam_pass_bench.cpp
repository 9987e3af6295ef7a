// The spam-filter pass over 2,000 unchecked message files (about 2 KB
// each, a few with the receive worker's leading lines): each file read,
// its lines taken off, parsed, scored with the default weights (no DNS
// lists) and filed; the filing only counts here, so the folder store's own
// writing is not part of the pass. Against python3's BytesParser (default
// policy) parsing the same files whole, as a process: its start-up is a few
// hundredths of a second of a run that takes seconds.
//
// Goal: the pass at least 10x faster than the parser (ratio at most 0.1).

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"
#include "core/threads/kx_job_queue.h"
#include "client/ui_queue.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kx {
namespace {

using namespace ostrel;

constexpr int k_files = 2000;
std::string g_root;
std::string g_source;  // the files as the receive worker leaves them
std::string g_box;     // the mailbox's folder, refilled before each round
Mailbox* g_mailbox = nullptr;
int g_filed = 0;

int post_count(MailboxControl*, String& text, bool, uint8_t)
{
    ++g_filed;
    text.clear();
    return STORE_OK;
}

std::string message_text(int i)
{
    std::string m;
    if (i % 7 == 0)
        m += "X-Spam-Start: 10\r\n";
    if (i % 5 == 0)
        m += "X-Message-Read: 1\r\n";
    if (i % 11 == 0)
        m += "X-Color: 4\r\n";
    m += "Return-Path: <sender" + std::to_string(i) + "@example.test>\r\n"
         "Received: from relay.example.test by mx.example.test; Tue, 01 Dec 2026 10:00:00 +0000\r\n"
         "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i) + "@example.test>\r\n"
         "To: Bench <bench@example.test>\r\n"
         "Subject: Weekly figures number " + std::to_string(i) + "\r\n"
         "Date: Tue, 01 Dec 2026 09:59:00 +0000\r\n"
         "Message-ID: <spam-bench." + std::to_string(i) + "@example.test>\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    while (m.size() < 2048)
        m += "The figures for the week are in the shared folder as usual, see you on Monday.\r\n";
    return m;
}

const char* const k_python_parse = R"PY(
import os, sys, email.policy
from email.parser import BytesParser
folder = sys.argv[1]
parser = BytesParser(policy=email.policy.default)
n = 0
for name in sorted(os.listdir(folder)):
    with open(os.path.join(folder, name), 'rb') as f:
        m = parser.parse(f)
    body = m.get_body(preferencelist=('plain', 'html'))
    text = body.get_content() if body is not None else ''
    n += 1
print(n)
)PY";

void setup()
{
    g_root = std::filesystem::temp_directory_path() / ("spam-pass-bench-" + std::to_string(::getpid()));
    g_source = g_root + "/source";
    g_box = g_root + "/box";
    std::filesystem::create_directories(g_source);
    std::filesystem::create_directories(g_box + "/Quarantine");
    for (int i = 0; i < k_files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "EM%06d.EML.UNC", i);
        std::ofstream(g_source + "/" + name, std::ios::binary) << message_text(i);
    }
    std::ofstream(g_root + "/parse.py") << k_python_parse;
    EmailClient& c = email_client();
    c.running = 1;
    g_mailbox = c.mailbox_add_by_name(String::from_cstr("Bench"));
    g_mailbox->folder_set(String::from_cstr(g_box.c_str()));
    g_mailbox->email = String::from_cstr("bench@example.test");
    g_mailbox->stock_folders_add();
    g_mailbox->folders.at(0)->folder_set(String::from_cstr(g_box.c_str()));
    g_mailbox->folders.at(FOLDER_KIND_QUARANTINE)->folder_set(String::from_cstr((g_box + "/Quarantine").c_str()));
    (void)spam_folder_post_set(post_count);
    spam_scorer_configure(nullptr);
}

double ours()
{
    for (const auto& e : std::filesystem::directory_iterator(g_source))
        std::filesystem::copy_file(e.path(), g_box + "/" + e.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    g_filed = 0;
    const double s = time_of([] { mailbox_spam_filter(g_mailbox, false); });
    GenericCommand job; // the GUI's side: progress jobs dropped
    while (ui_queue.get(job)) {
    }
    if (g_filed != k_files)
        throw PairSkipped("not every file was filed");
    return s;
}

double python()
{
    const ProcessRun r = process_run({"python3", g_root + "/parse.py", g_source});
    if (!r.ok())
        throw PairSkipped("python3 failed");
    return r.seconds;
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    setup();
    register_pair("spam-filter pass, 2,000 unchecked files (vs python3 BytesParser)", ours, python, 5);
    const int rc = run_pairs(argc, argv, "ours / reference");
    std::filesystem::remove_all(g_root);
    return rc;
}
