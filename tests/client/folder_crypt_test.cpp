// Encrypt/Decrypt of a folder over real folder files: twice, back, a
// file too short for the header, a cancel part-way and a write fault in
// the middle of a file.

#include "client/folder_crypt.h"

#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "files/ops/kx_file_ops.h"
#include "platform/fs/pf_fd.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

struct Seen {
    bool encrypt = true;
    bool ok = true;
    int cancel_at = -1; // the step that answers "cancelled"
    int steps = 0;
    std::string asked;
    std::string report;
    std::vector<std::string> boxes;
};
Seen seen;

bool fake_ask(const char* text, bool& encrypt)
{
    seen.asked = text;
    EXPECT_TRUE(encrypt); // "Encrypt" comes selected
    encrypt = seen.encrypt;
    return seen.ok;
}
void fake_open(const char*, const char*) {}
bool fake_step(const char*, double) { return seen.steps++ == seen.cancel_at; }
void fake_close() {}
void fake_report(const String& r) { seen.report = str(r); }
void fake_box(const char* title, const char* text) { seen.boxes.push_back(std::string(title) + ": " + text); }

std::string read(const std::string& path)
{
    String t;
    return file_read_string(path.c_str(), t, 0) == 0 ? str(t) : std::string("<unreadable>");
}

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

class CryptTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    CryptUi old_ui;
    std::vector<std::string> originals;

    void SetUp() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        box->ek = 0x2468ACE;
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        folder_stores_open();
        seen = Seen();
        CryptUi ui;
        ui.ask = fake_ask;
        ui.progress_open = fake_open;
        ui.progress_step = fake_step;
        ui.progress_close = fake_close;
        ui.report_show = fake_report;
        ui.box = fake_box;
        old_ui = crypt_ui_set(ui);
    }
    void TearDown() override
    {
        pf_write_fault_clear();
        (void)crypt_ui_set(old_ui);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
    }
    MailboxControl& inbox() { return *box->folders.at(FOLDER_KIND_INBOX); }
    std::string path(int i) { return str(inbox().message_path(i)); }
    void fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            const std::string t = "From: a@example.net\r\nSubject: m " + std::to_string(i) + "\r\n\r\nBody " +
                                  std::string(size_t(100 * (i + 1)), 'x') + "\r\n";
            String text = make(t);
            ASSERT_EQ(inbox().store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
            originals.push_back(t);
        }
    }
    CryptCounts run(bool encrypt)
    {
        seen.encrypt = encrypt;
        seen.steps = 0;
        CryptCounts c;
        EXPECT_TRUE(crypt_folder_run(inbox(), &c, nullptr));
        return c;
    }
    bool encrypted(int i) { return crypt_header_is_encrypted(make(read(path(i)))); }
    std::string decrypted(int i)
    {
        String t;
        return box->message_file_read(path(i).c_str(), t) == 0 ? str(t) : std::string("<failed>");
    }
};

TEST_F(CryptTest, EncryptTwiceThenDecryptBackLeavingTheSummariesAlone)
{
    fill(3);
    const std::string summaries = read(str(inbox().store->summaries_path()));
    CryptCounts c = run(true);
    EXPECT_EQ(seen.asked, "This tool will encrypt or decrypt all 3 emails in the folder \"Inbox\".");
    EXPECT_EQ(c.done, 3);
    EXPECT_EQ(c.already, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(encrypted(i));
        EXPECT_EQ(decrypted(i), originals[size_t(i)]);
    }
    EXPECT_NE(seen.report.find("Encrypt All Messages\r\n"), std::string::npos) << seen.report;
    EXPECT_NE(seen.report.find("3 : message encrypted\r\n"), std::string::npos) << seen.report;
    EXPECT_EQ(seen.report.find("already"), std::string::npos);
    EXPECT_NE(seen.report.find("Operation completed: "), std::string::npos);

    c = run(true);
    EXPECT_EQ(c.done, 0);
    EXPECT_EQ(c.already, 3);
    EXPECT_NE(seen.report.find("0 : message encrypted\r\n3 : message already encrypted\r\n"), std::string::npos)
        << seen.report;

    c = run(false);
    EXPECT_EQ(c.done, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(path(i)), originals[size_t(i)]);
    EXPECT_NE(seen.report.find("Decrypt All Messages\r\n"), std::string::npos);
    EXPECT_NE(seen.report.find("3 : message decrypted\r\n"), std::string::npos);
    c = run(false);
    EXPECT_EQ(c.already, 3);
    EXPECT_EQ(read(str(inbox().store->summaries_path())), summaries);
    // Nothing but the messages and the summaries file in the folder.
    EXPECT_EQ(names_in(str(inbox().store->folder)).size(), 4u);
}

TEST_F(CryptTest, AShortFileIsAHeaderLoadErrorAndAMissingOneAnOpenFailure)
{
    fill(3);
    ASSERT_EQ(file_write(path(1).c_str(), "From: a\r\n", 9), 0);
    ASSERT_EQ(std::remove(path(2).c_str()), 0);
    const CryptCounts c = run(true);
    EXPECT_EQ(c.done, 1);
    EXPECT_EQ(c.header_failed, 1);
    EXPECT_EQ(c.open_failed, 1);
    EXPECT_EQ(read(path(1)), "From: a\r\n");
    EXPECT_NE(seen.report.find("1 : message encrypted\r\n1 : file open failed\r\n1 : header load error\r\n"),
              std::string::npos)
        << seen.report;
}

TEST_F(CryptTest, CancelPartWayKeepsTheConvertedAndLeavesTheRestUntouched)
{
    fill(5);
    seen.cancel_at = 2;
    const CryptCounts c = run(true);
    EXPECT_TRUE(c.aborted);
    EXPECT_EQ(c.done, 2);
    EXPECT_TRUE(encrypted(0));
    EXPECT_TRUE(encrypted(1));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(read(path(i)), originals[size_t(i)]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(decrypted(i), originals[size_t(i)]);
    EXPECT_NE(seen.report.find("Operation aborted by the user.\r\n2 : message encrypted\r\n"), std::string::npos)
        << seen.report;
    // Cancelling the dialog converts nothing.
    seen.ok = false;
    seen.cancel_at = -1;
    EXPECT_FALSE(crypt_folder_run(inbox(), nullptr, nullptr));
    EXPECT_FALSE(encrypted(2));
}

TEST_F(CryptTest, AWriteFaultHalfWayLeavesTheOldFileWhole)
{
    fill(3);
    const std::string dir = str(inbox().store->folder);
    const std::set<std::string> before = names_in(dir);
    // The user's key is made at its first use: before the count.
    {
        String warm = make("x");
        ASSERT_TRUE(box->message_text_encrypt(warm));
    }
    // How many write operations one file's replacement takes.
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    {
        String t = make(originals[0]);
        ASSERT_EQ(file_replace_atomic(path(0).c_str(), t.data, t.length), 0);
    }
    const int64_t per_file = pf_write_fault_count();
    ASSERT_GE(per_file, 2);
    // Each point inside the second file's replacement in turn: the first
    // file converted, the second whole as it was, no stray file.
    for (int64_t at = 0; at < per_file; ++at) {
        SCOPED_TRACE(at);
        pf_write_fault_set(per_file + at, EIO, PF_FAULT_STOP);
        const CryptCounts c = run(true);
        pf_write_fault_clear();
        EXPECT_EQ(c.done, 1);
        EXPECT_EQ(c.change_failed, 2);
        EXPECT_TRUE(encrypted(0));
        // Whole either way: as it was, or (a fault in the folder's sync
        // after the rename) the complete new form, which reads back.
        if (at + 1 < per_file) {
            EXPECT_EQ(read(path(1)), originals[1]);
        }
        EXPECT_EQ(decrypted(1), originals[1]);
        EXPECT_EQ(read(path(2)), originals[2]);
        EXPECT_EQ(names_in(dir), before);
        EXPECT_NE(seen.report.find("2 : change failed\r\n"), std::string::npos) << seen.report;
        (void)run(false);
        ASSERT_EQ(read(path(0)), originals[0]);
    }
}

// A mailbox busy receiving or sending: the user is asked until it is idle
// (Retry) or gives up (Abort, nothing converted); a locked one stays
// untouched.
int g_busy_asked = 0;
Mailbox* g_busy_box = nullptr;
bool g_busy_retry = true;
bool busy_answer()
{
    ++g_busy_asked;
    // The worker finishes while the question is up.
    if (g_busy_retry && g_busy_asked == 2)
        (void)g_busy_box->mailbox_state_set(MAILBOX_IDLE);
    return g_busy_retry;
}

TEST_F(CryptTest, ABusyMailboxIsAskedAboutUntilItIsIdleOrTheUserGivesUp)
{
    fill(2);
    // The fakes stay; the busy question is answered here.
    CryptUi ui = crypt_ui_set(CryptUi());
    ui.busy_retry = busy_answer;
    (void)crypt_ui_set(ui);
    g_busy_box = box;
    seen.encrypt = true;
    // Abort: the question once, no dialog, nothing converted.
    g_busy_asked = 0;
    g_busy_retry = false;
    ASSERT_TRUE(box->mailbox_state_set(MAILBOX_BUSY));
    EXPECT_TRUE(crypt_folder_command(inbox()));
    EXPECT_EQ(g_busy_asked, 1);
    EXPECT_TRUE(seen.asked.empty());
    EXPECT_FALSE(encrypted(0));
    EXPECT_EQ(box->mailbox_state(), MAILBOX_BUSY) << "the worker's state is not the tool's to change";
    // Retry until the worker is done: then the tool runs, and the mailbox
    // is idle again afterwards.
    g_busy_asked = 0;
    g_busy_retry = true;
    EXPECT_TRUE(crypt_folder_command(inbox()));
    EXPECT_EQ(g_busy_asked, 2);
    EXPECT_FALSE(seen.asked.empty());
    EXPECT_TRUE(encrypted(0));
    EXPECT_TRUE(encrypted(1));
    EXPECT_EQ(box->mailbox_state(), MAILBOX_IDLE);
}

TEST_F(CryptTest, AnEmptyFolderSaysSo)
{
    EXPECT_TRUE(crypt_folder_command(inbox()));
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"Encrypt/Decrypt: The folder does not contain any emails."});
    EXPECT_TRUE(seen.asked.empty());
}

} // namespace
