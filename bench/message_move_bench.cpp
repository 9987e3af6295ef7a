// Moving 2,000 selected messages of the Inbox into another folder (each
// copied into a new file of the target, the copies synced once before any
// source goes, both summaries files written, the sources removed, all
// under the operation's note), against `cp` of the same files into another
// folder, `sync -f` of that folder's file system and `rm` of the sources,
// run as one shell command. The two sides in alternating rounds
// (bench/paired_rounds.h); the files are written anew, untimed, before
// every round. Goal: at most 2x.

#include "tests/support/file_text.h"
#include "bench/paired_rounds.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/message_move.h"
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

constexpr int k_messages = 2000;

std::string g_root;

std::string message_text(int i)
{
    std::string m = "From: Sender <sender" + std::to_string(i) + "@example.test>\r\n"
                    "To: Someone <sink@example.test>\r\n"
                    "Subject: Message number " + std::to_string(i) + "\r\n"
                    "Date: Tue, 01 Dec 2026 09:59:00 +0000\r\n"
                    "Message-ID: <bench." + std::to_string(i) + "@example.test>\r\n\r\n";
    while (m.size() < 2048)
        m += std::string(70, static_cast<char>('a' + m.size() % 26)) + "\r\n";
    return m;
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw PairSkipped("failed: " + command);
}

// Writes the messages into dir as EM%06d.eml, after emptying it and other.
void files_write(const std::string& dir, const std::string& other)
{
    run("rm -rf '" + dir + "' '" + other + "' && mkdir -p '" + dir + "' '" + other + "'");
    for (int i = 0; i < k_messages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/EM%06d.eml", i);
        test_world::write_file(dir + name, message_text(i));
    }
}

uint32_t still() { return 0; }
void quiet_box(const char*, const char*, const char*) {}

struct World {
    Mailbox* box = nullptr;
    std::vector<std::unique_ptr<MessageStore>> stores;
};
World g_world;

void world_open()
{
    EmailClient& c = email_client();
    g_world.box = c.mailbox_add_by_name(String::from_cstr("bench"));
    const std::string dir = g_root + "/bench";
    g_world.box->folder_set(String::from_cstr(dir.c_str()));
    g_world.box->stock_folders_add();
    (void)g_world.box->mailbox_state_set(MAILBOX_IDLE);
    for (int i = 0; i < g_world.box->folders.count; ++i) {
        MailboxControl* f = g_world.box->folders.at(i);
        auto store = std::make_unique<MessageStore>();
        f->store_bind(*store);
        f->store = store.get();
        g_world.stores.push_back(std::move(store));
    }
    DeleteUi ui;
    ui.tick = still;
    ui.box = quiet_box;
    (void)delete_ui_set(ui);
}

double ours()
{
    MailboxControl& inbox = *g_world.box->folders.at(FOLDER_KIND_INBOX);
    MailboxControl& trash = *g_world.box->folders.at(FOLDER_KIND_SENT);
    const std::string in_dir(inbox.store->folder.data, size_t(inbox.store->folder.length));
    const std::string trash_dir(trash.store->folder.data, size_t(trash.store->folder.length));
    files_write(in_dir, trash_dir);
    (void)inbox.store->folder_refresh(true);
    (void)trash.store->folder_refresh(true);
    trash.store->next_message = 0;
    deletion_history_clear();
    std::vector<int> all(static_cast<size_t>(inbox.store->summaries.count));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    IndexSelection selection(static_cast<int>(all.size()), all, 0);
    const double seconds = time_of([&] { (void)messages_move(inbox, selection, &trash); });
    if (inbox.store->summaries.count != 0 || trash.store->summaries.count != k_messages)
        throw PairSkipped("the move did not move every message");
    return seconds;
}

double theirs()
{
    const std::string src = g_root + "/ref-src";
    const std::string dst = g_root + "/ref-dst";
    files_write(src, dst);
    return time_of([&] { run("cp -- '" + src + "'/*.eml '" + dst + "'/ && sync -f '" + dst + "' && rm -- '" + src + "'/*.eml"); });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    g_root = test_world::temp_folder("ostrel-move-bench-");
    // The client's own folders lie inside the bench's, never the user's.
    (void)std::system(("mkdir -p '" + g_root + "/config' '" + g_root + "/data'").c_str());
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    world_open();
    register_pair("Move 2,000 into another folder", ours, theirs, 7);
    const int status = run_pairs(argc, argv, "Move / cp + sync + rm time ratio (goal: at most 2)");
    (void)std::system(("rm -rf '" + g_root + "'").c_str());
    return status;
}
