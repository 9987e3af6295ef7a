// Received mail through a crash at every step between the server and the
// folders, against Dovecot over POP3 and IMAP, leaving the messages on the
// server or deleting them at once: the crash seam stops the receive (or the
// spam pass after it) at one step of the second message, as if the process
// died there; then the start-up's recovery runs and the spam pass files
// what still waits, as the client does when it starts again.
//
// What must hold then: every message stored is in exactly one folder and
// named by exactly one summary, no unchecked file or filing note is left,
// and every message the server no longer holds is stored. The dead
// process's memory is gone: the downloaded-keys table is what mailbox.dat
// holds. A receive after the restart then stores every message exactly
// once in all, and deleting at once leaves the server empty.
//
// The pass files either as the program does, through the lists the folders
// have open (the message's file written at once, its summary through the
// folder's queue, which a dead process never drains), or straight into
// folders without a list.
//
// A second case kills the pass at every write, sync and rename of the file
// layer in turn (the write-fault seam), with the same checks; a third shows
// the open lists taking the filed messages when the queues are drained.

#include "client/receive/receive_crash.h"
#include "client/script/incoming_script.h"
#include "client/receive/receive_engine.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "client/spam_pass.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "net/kx_tls.h"
#include "platform/fs/pf_fd.h"

#include "tests/client/support/client_world.h"
#include "tests/support/peers_env.h"
#include "tests/support/store_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

using test_world::names_in;
using test_world::message_id_of;

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string doveadm(const std::string& args)
{
    return run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' " + args + " 2>&1");
}

std::string file_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The Message-IDs the server's INBOX holds, each once.
std::set<std::string> server_ids(const std::string& user)
{
    std::istringstream in(doveadm("-f flow fetch -u " + user + " hdr.message-id mailbox INBOX all"));
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find('<');
        const size_t end = line.find('>', at);
        if (at != std::string::npos && end != std::string::npos)
            out.insert(line.substr(at, end - at + 1));
    }
    return out;
}

// The file names the summaries file of dir lists, in order.
std::vector<std::string> summary_names(const std::string& dir)
{
    const std::string bytes = file_text(dir + "/email summaries.dat");
    std::vector<std::string> out;
    for (size_t at = 2; at + 432 <= bytes.size(); at += 432)
        out.push_back(std::string(bytes.c_str() + at + 412));
    return out;
}

// How the crash seam is armed: the step, and on which of its passes.
ReceiveStep g_step = ReceiveStep::downloaded;
int g_nth = 0;
int g_seen = 0;
bool g_crashed = false;
bool crash_hook(ReceiveStep step)
{
    if (g_crashed || step != g_step || ++g_seen != g_nth)
        return false;
    g_crashed = true;
    return true;
}

struct StepCase {
    ReceiveStep step;
    const char* note;
    bool in_engine; // the receive stops; else the spam pass after it
    int nth;        // on which pass of the step (the keys are saved once a batch)
};
const StepCase k_steps[] = {
    {ReceiveStep::downloaded, "downloaded", true, 2},
    {ReceiveStep::unchecked_written, "unchecked file synced", true, 2},
    {ReceiveStep::keys_saved, "downloaded keys saved", true, 1},
    {ReceiveStep::server_deleted, "server told to delete", true, 2},
    {ReceiveStep::filing_noted, "filing noted", false, 2},
    {ReceiveStep::filed, "stored file synced", false, 2},
    {ReceiveStep::listed, "summary written", false, 2},
    {ReceiveStep::unchecked_removed, "unchecked file removed", false, 2},
};

class ReceiveCrashPeerTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    Mailbox* box = nullptr;
    std::string root;
    const char* const dirs[6] = {"", "/Outbox", "/Trash", "/Sent", "/Spam", "/Quarantine"};

    void SetUp() override
    {
        ASSERT_TRUE(peers().ok()) << peers().error;
        settings.controls_build(nullptr);
        // No DNS block list is asked from a test.
        settings.find("Blacklists")->text_set(String());
        EmailClient& c = email_client();
        c.running = 1;
        c.closing = 0;
        c.spam_stop = 0;
        c.settings = &settings;
        spam_scorer_configure(&settings);
        box = c.mailboxes.add_new();
        root = world.client + "/Box";
        box->name = s8("Box");
        box->email = s8("bob@example.test");
        box->folder_set(s8(root));
        box->stock_folders_add();
        run("mkdir -p '" + root + "'");
        for (int i = 0; i < 6; ++i) {
            ::mkdir((root + dirs[i]).c_str(), 0700);
            box->folders.at(i)->folder_set(s8(root + dirs[i]));
        }
        box->auto_detect_in = 0;
        box->server = s8("127.0.0.1");
        box->password = s8(peers().value("MAIL_ANY_PASSWORD"));
        box->dfsowdfm = 0;
        box->delete_days = 0;
        keys_forget_and_save();
    }
    // A mailbox.dat with empty key tables, as a new mailbox has.
    void keys_forget_and_save()
    {
        box->uid_table.clear();
        box->message_id_table.clear();
        box->uid_table_validity = 0;
        box->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    }
    // The key tables of the dead process are gone: those of mailbox.dat.
    void keys_reload()
    {
        Mailbox on_disk;
        on_disk.folder_set(s8(root));
        // No file (a case without a receive): no keys.
        (void)on_disk.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET);
        box->uid_table = on_disk.uid_table;
        box->message_id_table = on_disk.message_id_table;
        box->uid_table_validity = on_disk.uid_table_validity;
    }
    // Every message of the server's first three, stored exactly once.
    void expect_each_stored_once()
    {
        std::map<std::string, int> stored;
        for (int kind : {0, 2, 4, 5})
            for (const std::string& f : names_in(root + dirs[kind], ".eml"))
                ++stored[message_id_of(file_text(root + dirs[kind] + "/" + f))];
        EXPECT_EQ(stored, (std::map<std::string, int>{{"<crash1@example.test>", 1},
                                                       {"<crash2@example.test>", 1},
                                                       {"<crash3@example.test>", 1}}));
    }
    void TearDown() override
    {
        (void)receive_crash_set(nullptr);
        pf_write_fault_clear();
        (void)spam_folder_post_set(nullptr);
        EmailClient& c = email_client();
        c.running = 0;
        c.settings = nullptr;
        c.mailboxes.clear();
        spam_scorer_configure(nullptr);
        GenericCommand job;
        while (ui_queue.get(job)) {
        }
    }

    std::string user_with(const std::string& user, int count)
    {
        run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
        for (int i = 1; i <= count; ++i) {
            const std::string file = peers().value("MAIL_DIR") + "/" + user + ".eml";
            std::ofstream(file, std::ios::binary)
                << "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: Crash " << i
                << "\r\nDate: Wed, 16 Dec 2026 10:00:00 +0000\r\nMessage-ID: <crash" << i
                << "@example.test>\r\n\r\nBody " << i << "\r\n";
            doveadm("save -u " + user + " -m INBOX < '" + file + "'");
        }
        box->user = s8(user);
        keys_forget_and_save();
        return user;
    }
    void wire_set(bool imap)
    {
        box->protocol_in = imap ? 1 : 0;
        box->incoming_address = 0;
        box->incoming_tls = TLS_DISABLED;
        box->port = peers().port(imap ? "IMAP_PORT" : "POP3_PORT");
    }
    // The client starting again: recovery, then the spam pass it queues.
    void restart()
    {
        (void)receive_crash_set(nullptr);
        pf_write_fault_clear();
        // The lists the dead process had open, and their queues, are gone.
        (void)spam_folder_post_set(nullptr);
        for (int i = 0; i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        keys_reload();
        if (received_mail_recover(box) > 0)
            mailbox_spam_filter(box, false);
    }
    // The checks after a restart; server_user empty: no server to compare.
    void expect_sound(const std::string& server_user)
    {
        std::map<std::string, int> stored;
        for (int kind : {0, 2, 4, 5}) {
            const std::string dir = root + dirs[kind];
            const std::vector<std::string> files = names_in(dir, ".eml");
            std::vector<std::string> listed = summary_names(dir);
            std::vector<std::string> sorted = listed;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, files) << dir << ": every file is listed once";
            for (const std::string& f : files)
                ++stored[message_id_of(file_text(dir + "/" + f))];
            EXPECT_TRUE(names_in(dir, ".filing").empty()) << dir;
        }
        EXPECT_TRUE(names_in(root, ".EML.UNC").empty());
        for (const auto& [id, n] : stored)
            EXPECT_EQ(n, 1) << id << " is stored once";
        if (server_user.empty())
            return;
        const std::set<std::string> on_server = server_ids(server_user);
        for (int i = 1; i <= 3; ++i) {
            const std::string id = "<crash" + std::to_string(i) + "@example.test>";
            if (!on_server.count(id)) {
                EXPECT_EQ(stored[id], 1) << id << " left the server, so it is stored";
            }
        }
    }
    void folders_clear()
    {
        for (const char* d : dirs)
            run("rm -f '" + root + d + "'/*");
    }
};

TEST_F(ReceiveCrashPeerTest, CrashAtEachStepLosesNothingAndStoresNothingTwice)
{
    for (const bool lists : {true, false})
    for (const bool imap : {false, true})
        for (const int remove : {0, 1})
            for (const StepCase& k : k_steps) {
                if (k.step == ReceiveStep::server_deleted && !remove)
                    continue;
                SCOPED_TRACE(std::string(lists ? "open lists, " : "no lists, ") + (imap ? "IMAP, " : "POP3, ") +
                             (remove ? "delete at once, " : "kept, ") + k.note);
                folders_clear();
                if (lists)
                    folder_stores_open();
                const std::string user = user_with(imap ? "crash-imap" : "crash-pop", 3);
                wire_set(imap);
                box->delete_from_server = static_cast<uint8_t>(remove);
                g_step = k.step;
                g_nth = k.nth;
                g_seen = 0;
                g_crashed = false;
                (void)receive_crash_set(crash_hook);
                const int code = receive_engine_run(box);
                if (!g_crashed) {
                    EXPECT_EQ(code, RECEIVE_OK) << str(box->error_text);
                    mailbox_spam_filter(box, false);
                }
                EXPECT_TRUE(g_crashed);
                restart();
                expect_sound(user);
                // The messages stored before the crash are all there.
                int stored = 0;
                for (int kind : {0, 4, 5})
                    stored += static_cast<int>(names_in(root + dirs[kind], ".eml").size());
                EXPECT_GE(stored, k.in_engine ? (k.step == ReceiveStep::downloaded ? 1 : 2) : 2);
                // The next receive stores what was not stored, and only that
                // (filed straight into the folders, so that every summary
                // is on disk for the checks).
                EXPECT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
                mailbox_spam_filter(box, false);
                expect_sound(user);
                expect_each_stored_once();
                if (remove) {
                    EXPECT_TRUE(server_ids(user).empty()) << "deleted at once";
                }
            }
}

// The incoming script files every message straight into the Trash: such a
// message has no unchecked file to carry its server id, and a stop right
// after it is stored, before the table's save, must not let the next
// receive store it again.
int route_to_trash(Mailbox*, const String&, IncomingMessage& m, void*)
{
    m.mailbox_value = String::from_cstr("Box\\Trash");
    return 0;
}

TEST_F(ReceiveCrashPeerTest, AMessageTheScriptFiledElsewhereIsNotStoredAgainAfterAStop)
{
    struct ScriptBack {
        ~ScriptBack() { (void)incoming_script_set(nullptr); }
    } back;
    (void)incoming_script_set(route_to_trash);
    box->incoming_script = s8("route");
    for (const bool imap : {false, true})
        for (const int remove : {0, 1}) {
            SCOPED_TRACE(std::string(imap ? "IMAP, " : "POP3, ") + (remove ? "delete at once" : "kept"));
            folders_clear();
            keys_forget_and_save();
            const std::string user = user_with(imap ? "crash-route-imap" : "crash-route-pop", 3);
            wire_set(imap);
            box->delete_from_server = static_cast<uint8_t>(remove);
            g_step = ReceiveStep::unchecked_written;
            g_nth = 2;
            g_seen = 0;
            g_crashed = false;
            (void)receive_crash_set(crash_hook);
            (void)receive_engine_run(box);
            ASSERT_TRUE(g_crashed);
            EXPECT_EQ(names_in(root + dirs[2], ".eml").size(), 2u);
            restart();
            EXPECT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
            mailbox_spam_filter(box, false);
            expect_each_stored_once();
            EXPECT_FALSE(std::filesystem::exists(root + "/routed ids.txt")) << "the saved table holds them";
            if (remove) {
                EXPECT_TRUE(server_ids(user).empty()) << "deleted at once";
            }
        }
    box->incoming_script = String();
}

// A mailbox locked at start-up is not recovered then: when it is unlocked,
// its next receive runs before any pass and must know what the unchecked
// files a kill left carry, whether or not their keys were saved.
TEST_F(ReceiveCrashPeerTest, AReceiveBeforeAnyRecoveryKnowsWhatTheUncheckedFilesCarry)
{
    for (const bool imap : {false, true})
        for (const int remove : {0, 1})
            for (const ReceiveStep step : {ReceiveStep::downloaded, ReceiveStep::unchecked_written}) {
                SCOPED_TRACE(std::string(imap ? "IMAP, " : "POP3, ") + (remove ? "delete at once, " : "kept, ") +
                             (step == ReceiveStep::downloaded ? "downloaded" : "unchecked file written"));
                folders_clear();
                // Users of its own: the cases of this program run side by side.
                const std::string user = user_with(imap ? "crash-early-imap" : "crash-early-pop", 3);
                wire_set(imap);
                box->delete_from_server = static_cast<uint8_t>(remove);
                g_step = step;
                g_nth = 2;
                g_seen = 0;
                g_crashed = false;
                (void)receive_crash_set(crash_hook);
                (void)receive_engine_run(box);
                ASSERT_TRUE(g_crashed);
                (void)receive_crash_set(nullptr);
                keys_reload();
                EXPECT_FALSE(names_in(root, ".EML.UNC").empty());
                EXPECT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
                mailbox_spam_filter(box, false);
                expect_sound(user);
                expect_each_stored_once();
                if (remove) {
                    EXPECT_TRUE(server_ids(user).empty()) << "deleted at once";
                }
            }
}

TEST_F(ReceiveCrashPeerTest, PassKilledAtEveryFileOperation)
{
    // How many writes, syncs and renames one whole pass over two messages takes.
    const auto two_unchecked = [&] {
        folders_clear();
        for (int i = 1; i <= 2; ++i)
            std::ofstream(root + "/EM00000" + std::to_string(i) + ".EML.UNC", std::ios::binary)
                << "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: Kill " << i
                << "\r\nMessage-ID: <kill" << i << "@example.test>\r\n\r\nBody\r\n";
    };
    two_unchecked();
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    mailbox_spam_filter(box, false);
    const int64_t operations = pf_write_fault_count();
    pf_write_fault_clear();
    ASSERT_GT(operations, 4);
    expect_sound("");
    for (int64_t k = 0; k <= operations; ++k) {
        SCOPED_TRACE("killed after " + std::to_string(k) + " of " + std::to_string(operations));
        two_unchecked();
        pf_write_fault_set(k, EIO, PF_FAULT_STOP);
        mailbox_spam_filter(box, false);
        restart();
        expect_sound("");
        int stored = 0;
        for (int kind : {0, 4, 5})
            stored += static_cast<int>(names_in(root + dirs[kind], ".eml").size());
        EXPECT_EQ(stored, 2);
    }
}

// A mailbox locked at start-up is not recovered then: its next pass
// finishes the filing a stop left half done before it files anything, so
// nothing is filed twice.
TEST_F(ReceiveCrashPeerTest, NextPassFinishesAHalfDoneFilingWithoutTheStartUp)
{
    for (const StepCase& k : k_steps) {
        if (k.in_engine)
            continue;
        SCOPED_TRACE(k.note);
        folders_clear();
        for (int i = 1; i <= 2; ++i)
            std::ofstream(root + "/EM00000" + std::to_string(i) + ".EML.UNC", std::ios::binary)
                << "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: Locked " << i
                << "\r\nMessage-ID: <locked" << i << "@example.test>\r\n\r\nBody\r\n";
        g_step = k.step;
        g_nth = 1;
        g_seen = 0;
        g_crashed = false;
        (void)receive_crash_set(crash_hook);
        mailbox_spam_filter(box, false);
        EXPECT_TRUE(g_crashed);
        (void)receive_crash_set(nullptr);
        mailbox_spam_filter(box, false);
        std::map<std::string, int> stored;
        for (int kind : {0, 4, 5})
            for (const std::string& f : names_in(root + dirs[kind], ".eml"))
                ++stored[message_id_of(file_text(root + dirs[kind] + "/" + f))];
        EXPECT_EQ(stored, (std::map<std::string, int>{{"<locked1@example.test>", 1}, {"<locked2@example.test>", 1}}));
        EXPECT_TRUE(names_in(root, ".EML.UNC").empty());
        EXPECT_TRUE(names_in(root, ".filing").empty());
    }
}

TEST_F(ReceiveCrashPeerTest, OpenListsTakeTheFiledMessagesFromTheirQueues)
{
    const std::string user = user_with("crash-lists", 3);
    wire_set(true);
    box->delete_from_server = 1;
    folder_stores_open();
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    mailbox_spam_filter(box, false);
    // Filed on disk before the unchecked files went; listed by the drain.
    EXPECT_TRUE(names_in(root, ".EML.UNC").empty());
    EXPECT_TRUE(names_in(root, ".filing").empty());
    (void)box->mailbox_state_set(MAILBOX_IDLE);
    EXPECT_TRUE(folder_stores_drain());
    int listed = 0;
    for (int kind : {0, 4, 5}) {
        const MessageStore* store = box->folders.at(kind)->store;
        ASSERT_NE(store, nullptr);
        listed += store->summaries.count;
        EXPECT_EQ(store->summaries.count, static_cast<int>(names_in(root + dirs[kind], ".eml").size()));
    }
    EXPECT_EQ(listed, 3);
    EXPECT_TRUE(server_ids(user).empty());
    restart();
    expect_sound(user);
}

} // namespace
