// The spam pass filing the unchecked files a batch at a time, stopped at
// every step of a batch of several messages going into two folders (the
// Inbox and Spam), as if the process died there, with the folders' lists
// open or not; then the start-up's recovery and the next pass, as the
// client runs them when it starts again. Also killed at every write, sync
// and rename of the file layer, and left by a power cut with an empty new
// file under a name the batch's note gives.
//
// What must hold then: every message is stored exactly once, in the folder
// of its verdict, and named by exactly one summary; no unchecked file and
// no note is left.

#include "client/receive/receive_crash.h"
#include "client/spam_pass.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "platform/fs/pf_fd.h"

#include "tests/client/support/client_world.h"
#include "tests/support/store_files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

using test_world::names_in;
using test_world::message_id_of;

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

std::string file_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> summary_names(const std::string& dir)
{
    const std::string bytes = file_text(dir + "/email summaries.dat");
    std::vector<std::string> out;
    for (size_t at = 2; at + 432 <= bytes.size(); at += 432)
        out.push_back(std::string(bytes.c_str() + at + 412));
    return out;
}

ReceiveStep g_step = ReceiveStep::filing_noted;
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
};
const StepCase k_pass_steps[] = {
    {ReceiveStep::filing_noted, "batch noted"},
    {ReceiveStep::filed, "stored file written"},
    {ReceiveStep::listed, "summaries written"},
    {ReceiveStep::unchecked_removed, "unchecked file removed"},
};

// Three messages for the Inbox and three for Spam, taken in turns.
constexpr int k_messages = 6;
bool is_spam(int i) { return i % 2 == 0; }

class SpamBatchTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    Mailbox* box = nullptr;
    std::string root;
    const char* const dirs[6] = {"", "/Outbox", "/Trash", "/Sent", "/Spam", "/Quarantine"};

    void SetUp() override
    {
        settings.controls_build(nullptr);
        settings.find("Blacklists")->text_set(String());
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        c.closing = 0;
        c.spam_stop = 0;
        c.settings = &settings;
        spam_scorer_configure(&settings);
        box = c.mailboxes.add_new();
        root = world.root + "/Box";
        box->name = s8("Box");
        box->email = s8("bob@example.test");
        box->folder_set(s8(root));
        box->stock_folders_add();
        ::mkdir(root.c_str(), 0700);
        for (int i = 0; i < 6; ++i) {
            ::mkdir((root + dirs[i]).c_str(), 0700);
            box->folders.at(i)->folder_set(s8(root + dirs[i]));
        }
        (void)box->mailbox_state_set(MAILBOX_BUSY);
    }
    void TearDown() override
    {
        (void)receive_crash_set(nullptr);
        pf_write_fault_clear();
        (void)spam_folder_post_set(nullptr);
        EmailClient& c = email_client();
        c.running = 0;
        c.settings = nullptr;
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        spam_scorer_configure(nullptr);
        GenericCommand job;
        while (ui_queue.get(job)) {
        }
    }

    void unchecked_write()
    {
        for (const char* d : dirs)
            (void)std::system(("rm -f '" + root + d + "'/*").c_str());
        for (int i = 1; i <= k_messages; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/EM%06d.EML.UNC", i);
            // A start score far past either threshold decides the verdict.
            std::ofstream(root + name, std::ios::binary)
                << "X-Spam-Start: " << (is_spam(i) ? 900 : -900)
                << "\r\nFrom: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: Batch " << i
                << "\r\nDate: Wed, 16 Dec 2026 10:00:00 +0000\r\nMessage-ID: <batch" << i
                << "@example.test>\r\n\r\nBody " << i << "\r\n";
        }
    }
    void crash_arm(ReceiveStep step, int nth)
    {
        g_step = step;
        g_nth = nth;
        g_seen = 0;
        g_crashed = false;
        (void)receive_crash_set(crash_hook);
    }
    // The client starting again: recovery, then the pass it queues.
    void restart()
    {
        (void)receive_crash_set(nullptr);
        pf_write_fault_clear();
        (void)spam_folder_post_set(nullptr);
        for (int i = 0; i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        if (received_mail_recover(box) > 0)
            mailbox_spam_filter(box, false);
    }
    void expect_sound()
    {
        std::map<std::string, int> stored;
        for (int kind : {0, 4, 5}) {
            const std::string dir = root + dirs[kind];
            const std::vector<std::string> files = names_in(dir, ".eml");
            std::vector<std::string> listed = summary_names(dir);
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, files) << dir << ": every file is listed once";
            for (const std::string& f : files) {
                const std::string id = message_id_of(file_text(dir + "/" + f));
                ++stored[id];
                const int i = std::atoi(id.c_str() + 6);
                EXPECT_EQ(kind, is_spam(i) ? 4 : 0) << id << " is in the folder of its verdict";
            }
            EXPECT_TRUE(names_in(dir, ".filing").empty()) << dir;
        }
        EXPECT_TRUE(names_in(root, ".EML.UNC").empty());
        EXPECT_EQ(stored.size(), size_t{k_messages});
        for (const auto& [id, n] : stored)
            EXPECT_EQ(n, 1) << id << " is stored once";
    }
};

TEST_F(SpamBatchTest, CrashAtEachStepOfABatchIntoTwoFolders)
{
    for (const bool lists : {false, true})
        for (const StepCase& k : k_pass_steps)
            for (int nth = 1; nth <= k_messages; ++nth) {
                SCOPED_TRACE(std::string(lists ? "open lists, " : "no lists, ") + k.note + " #" +
                             std::to_string(nth));
                unchecked_write();
                if (lists)
                    folder_stores_open();
                crash_arm(k.step, nth);
                mailbox_spam_filter(box, false);
                ASSERT_TRUE(g_crashed) << "every message of the batch takes the step";
                if (k.step == ReceiveStep::filing_noted) {
                    // One note names the whole batch, before any file is written.
                    const std::string note = file_text(root + "/batch.filing");
                    EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), k_messages + 1) << note;
                    EXPECT_TRUE(names_in(root, ".eml").empty());
                    EXPECT_TRUE(names_in(root + "/Spam", ".eml").empty());
                }
                restart();
                expect_sound();
            }
}

TEST_F(SpamBatchTest, BatchKilledAtEveryFileOperation)
{
    unchecked_write();
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    mailbox_spam_filter(box, false);
    const int64_t operations = pf_write_fault_count();
    pf_write_fault_clear();
    ASSERT_GT(operations, k_messages);
    expect_sound();
    for (int64_t k = 0; k <= operations; ++k) {
        SCOPED_TRACE("killed after " + std::to_string(k) + " of " + std::to_string(operations));
        unchecked_write();
        pf_write_fault_set(k, EIO, PF_FAULT_STOP);
        mailbox_spam_filter(box, false);
        restart();
        expect_sound();
    }
}

// A power cut after the note and the renames but before the batch's sync
// may leave a new file empty: the recovery removes it and keeps the
// unchecked file, which the next pass files; a note line naming a new
// file that is not there keeps its unchecked file too; one whose new file
// is whole finishes the filing.
TEST_F(SpamBatchTest, RecoveryRollsBackEmptyOrMissingNewFilesAndFinishesWholeOnes)
{
    unchecked_write();
    // Message 1 (Inbox): its new file whole; 2 (Spam): empty; 3 (Inbox): missing.
    const std::string whole = file_text(root + "/EM000001.EML.UNC");
    std::ofstream(root + "/EM000007.eml", std::ios::binary) << whole.substr(whole.find("\r\n") + 2);
    std::ofstream(root + "/Spam/EM000001.eml", std::ios::binary);
    std::ofstream(root + "/batch.filing", std::ios::binary)
        << "Ostrel filing batch 1\r\nEM000001.EML.UNC\t0\tEM000007.eml\r\nEM000002.EML.UNC\t4\tEM000001.eml\r\n"
           "EM000003.EML.UNC\t0\tEM000008.eml\r\n";
    restart();
    expect_sound();
    EXPECT_EQ(message_id_of(file_text(root + "/EM000007.eml")), "<batch1@example.test>");
}

// A note line naming files outside the folders is passed over: nothing
// outside them is removed.
TEST_F(SpamBatchTest, NoteLinesNamingOtherPlacesAreIgnored)
{
    unchecked_write();
    std::ofstream(root + "/Spam/keep.eml", std::ios::binary) << "From: a@example.test\r\n\r\nkeep\r\n";
    std::ofstream(root + "/batch.filing", std::ios::binary)
        << "Ostrel filing batch 1\r\n../Spam/keep.eml\t0\tEM000001.EML.UNC\r\nEM000001.EML.UNC\t4\t../EM000002.EML.UNC\r\n"
           "EM000003.EML.UNC\t99\tEM000003.EML.UNC\r\n";
    (void)received_mail_recover(box);
    EXPECT_TRUE(names_in(root, ".filing").empty());
    EXPECT_EQ(names_in(root, ".EML.UNC").size(), size_t{k_messages});
    EXPECT_EQ(names_in(root + "/Spam", ".eml"), std::vector<std::string>{"keep.eml"});
}

} // namespace
