// The charset census ("Analyze Character Sets") over one folder of
// generated messages, against `grep -oh 'charset=[^" ;<=]*' -r | sort |
// uniq -c` over the same files, run as one shell command. The two sides in
// alternating rounds (bench/paired_rounds.h); the files are written and
// their summaries built once, untimed. Goal: at most 3x.
//
// The corpus has 50,000 messages by default, as building 200,000 summaries
// before the first round takes minutes; OSTREL_CENSUS_MESSAGES sets
// another count (200000 for the full corpus).

#include "bench/paired_rounds.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/small_tools.h"
#include "client/store/message_store.h"
#include "tests/support/test_world.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

int g_messages = 50000;
std::string g_root;
std::string g_inbox;

const char* const CHARSETS[] = {"utf-8", "\"UTF-8\"", "iso-8859-1", "3Dwindows-1252", "us-ascii", "koi8-r", "big5"};

std::string message_text(int i)
{
    const char* cs = CHARSETS[i % (sizeof CHARSETS / sizeof *CHARSETS)];
    std::string m = "From: Sender <sender" + std::to_string(i) + "@example.test>\r\n"
                    "To: Someone <sink@example.test>\r\n"
                    "Subject: Message number " + std::to_string(i) + "\r\n"
                    "Date: Tue, 01 Dec 2026 09:59:00 +0000\r\n"
                    "MIME-Version: 1.0\r\n"
                    "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/plain; charset=" + std::string(cs) + "\r\n\r\n";
    while (m.size() < 1200)
        m += std::string(70, static_cast<char>('a' + m.size() % 26)) + "\r\n";
    m += "--b\r\nContent-Type: text/html; charset=" + std::string(cs) + "\r\n\r\n<p>Hello</p>\r\n--b--\r\n";
    return m;
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw PairSkipped("failed: " + command);
}

void quiet_set(int, int) {}
bool no_abort() { return false; }
void nothing() {}
void no_window(const char*, const char*) {}

void world_open()
{
    EmailClient& c = email_client();
    Mailbox* box = c.mailbox_add_by_name(String::from_cstr("bench"));
    const std::string dir = g_root + "/bench";
    box->folder_set(String::from_cstr(dir.c_str()));
    box->stock_folders_add();
    (void)box->mailbox_state_set(MAILBOX_IDLE);
    static std::vector<std::unique_ptr<MessageStore>> stores;
    for (int i = 0; i < box->folders.count; ++i) {
        MailboxControl* f = box->folders.at(i);
        auto store = std::make_unique<MessageStore>();
        f->store_bind(*store);
        f->store = store.get();
        run("mkdir -p '" + std::string(store->folder.data, size_t(store->folder.length)) + "'");
        stores.push_back(std::move(store));
    }
    MessageStore& inbox = *box->folders.at(FOLDER_KIND_INBOX)->store;
    g_inbox.assign(inbox.folder.data, size_t(inbox.folder.length));
    for (int i = 0; i < g_messages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/EM%06d.eml", i);
        std::ofstream(g_inbox + name, std::ios::binary) << message_text(i);
    }
    (void)inbox.folder_refresh(true);
    if (inbox.summaries.count != g_messages)
        throw PairSkipped("the folder did not take every message");
    SmallToolsUi ui;
    ui.progress_open = no_window;
    ui.progress_set = quiet_set;
    ui.pump = no_abort;
    ui.progress_close = nothing;
    (void)small_tools_ui_set(ui);
}

double ours()
{
    CharsetCensus census;
    const double seconds = time_of([&] { charsets_census_run(census); });
    int total = 0;
    for (const auto& [name, count] : census.counts)
        total += count;
    if (total != 2 * g_messages)
        throw PairSkipped("the census missed messages");
    return seconds;
}

double theirs()
{
    return time_of([&] {
        run("cd '" + g_inbox + "' && grep -oh 'charset=[^\" ;<=]*' -r . | sort | uniq -c > /dev/null");
    });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    if (const char* n = std::getenv("OSTREL_CENSUS_MESSAGES"); n && std::atoi(n) > 0)
        g_messages = std::atoi(n);
    g_root = test_world::temp_folder("ostrel-census-bench-");
    // The client's own folders lie inside the bench's, never the user's.
    (void)std::system(("mkdir -p '" + g_root + "/config' '" + g_root + "/data'").c_str());
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    world_open();
    static const std::string label = "Charset census of " + std::to_string(g_messages) + " messages";
    register_pair(label.c_str(), ours, theirs, 5);
    const int status = run_pairs(argc, argv, "Charset census / grep + sort + uniq time ratio (goal: at most 3)");
    (void)std::system(("rm -rf '" + g_root + "'").c_str());
    return status;
}
