// The search for the reply to a message in the Sent folder: the newest of
// two replies is the one found (and shown), the "In-Reply-To" header is
// read with its lines joined, a folder whose files are encrypted is read
// decrypted, and a blank id or a mailbox without a Sent folder finds
// nothing.

#include "client/reply_find.h"

#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace kx;
using namespace ostrel;
using namespace client_test;

namespace {

int quiet_box(const MessageBoxRequest&) { return 0; }

class ReplyFindTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
    }

    Mailbox* mailbox(const char* name, bool encrypted)
    {
        Mailbox* m = email_client().mailbox_add_by_name(String::from_cstr(name));
        m->folder_set(String::from_cstr((world.root + "/" + name).c_str()));
        m->use_encryption = encrypted ? 1 : 0;
        m->stock_folders_add();
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }

    static void sent_add(Mailbox& m, const std::string& in_reply_to, const std::string& subject)
    {
        MailboxControl* sent = m.folders.at(FOLDER_KIND_SENT);
        ASSERT_NE(sent->store, nullptr);
        ASSERT_EQ(std::system(("mkdir -p '" + string_test::text(sent->store->folder) + "'").c_str()), 0);
        std::string t = "From: me@example.test\r\nTo: ann@example.test\r\nSubject: " + subject + "\r\n";
        if (!in_reply_to.empty())
            t += "In-Reply-To: " + in_reply_to + "\r\n";
        t += "\r\nBody of " + subject + "\r\n";
        String text = String::from_cstr(t.c_str());
        ASSERT_EQ(sent->store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
};

TEST_F(ReplyFindTest, TheNewestReplyIsFoundAndShown)
{
    Mailbox* home = mailbox("Home", false);
    MainWindow w;
    ASSERT_TRUE(w.create());
    sent_add(*home, "<orig@example.test>", "first reply");
    sent_add(*home, "<other@example.test>", "unrelated");
    sent_add(*home, "<orig@example.test>", "second reply");
    sent_add(*home, "", "no header");
    EXPECT_EQ(reply_index_find(*home, String::from_cstr("<orig@example.test>")), 2);
    EXPECT_EQ(reply_index_find(*home, String::from_cstr("  <other@example.test> ")), 1);
    // Compared as it stands: another form of the id is another id.
    EXPECT_EQ(reply_index_find(*home, String::from_cstr("orig@example.test")), -1);
    EXPECT_EQ(reply_index_find(*home, String::from_cstr(" \t")), -1);
    EXPECT_FALSE(reply_find(*home, String::from_cstr("<none@example.test>")));
    // Found: the Sent folder shown, the reply its one selected message.
    ASSERT_TRUE(reply_find(*home, String::from_cstr("<orig@example.test>")));
    ASSERT_NE(w.mailbox_pane, nullptr);
    EXPECT_EQ(w.mailbox_pane->folder, home->folders.at(FOLDER_KIND_SENT));
    EXPECT_EQ(w.mailbox_pane->current_index(), 2);
    EXPECT_EQ(w.mailbox_pane->selected_count(), 1);
}

TEST_F(ReplyFindTest, FoldedHeadersAndEncryptedFilesAreRead)
{
    Mailbox* safe = mailbox("Safe", true);
    MainWindow w;
    ASSERT_TRUE(w.create());
    sent_add(*safe, "\r\n <folded@example.test>", "folded reply");
    sent_add(*safe, "<plain@example.test>", "plain reply");
    // The files on disk are encrypted: the id is not there in the clear.
    MailboxControl* sent = safe->folders.at(FOLDER_KIND_SENT);
    const String path = summary_file_path(sent->store->folder, *sent->store->summaries.at(1));
    std::ifstream f(string_test::text(path), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("plain@example.test"), std::string::npos);
    EXPECT_EQ(reply_index_find(*safe, String::from_cstr("<plain@example.test>")), 1);
    EXPECT_EQ(reply_index_find(*safe, String::from_cstr("<folded@example.test>")), 0);
    // A mailbox without a Sent folder.
    Mailbox bare;
    EXPECT_EQ(reply_index_find(bare, String::from_cstr("<plain@example.test>")), -1);
}

} // namespace
