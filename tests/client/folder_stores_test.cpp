// The program's folder stores: opened once for every folder, the workers'
// messages reaching the files and the list only when the GUI thread drains
// the folder queues, and a changed folder read again.

#include "client/folder_stores.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

class FolderStoresTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    std::string dir;

    void SetUp() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        dir = world.root + "/box";
        box->folder_set(make(dir));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "/Sent'").c_str()), 0);
    }
    void TearDown() override
    {
        (void)spam_folder_post_set(nullptr);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
    }
    MailboxControl* folder(int i) { return box->folders.at(i); }
};

TEST_F(FolderStoresTest, FiledMessagesWaitInTheQueueUntilTheGuiDrainsIt)
{
    folder_stores_open();
    MailboxControl* inbox = folder(FOLDER_KIND_INBOX);
    ASSERT_NE(inbox->store, nullptr);
    for (int i = 0; i < box->folders.count; ++i)
        EXPECT_NE(folder(i)->store, nullptr) << i;
    EXPECT_EQ(inbox->store->summaries.count, 0);

    // The spam-filter pass files through the installed route.
    SpamFolderPostFn post = spam_folder_post_set(nullptr);
    ASSERT_NE(post, nullptr);
    (void)spam_folder_post_set(post);
    String text = String::from_cstr("From: a@example.net\r\nSubject: Hello\r\n\r\nBody\r\n");
    EXPECT_EQ(post(inbox, text, false, 0), STORE_OK);
    EXPECT_EQ(inbox->store->summaries.count, 0);

    EXPECT_TRUE(folder_stores_drain());
    EXPECT_EQ(inbox->store->summaries.count, 1);
    EXPECT_EQ(inbox->unread_count(), 1);
    EXPECT_FALSE(folder_stores_drain());

    // Opening again keeps the stores and their lists.
    MessageStore* kept = inbox->store;
    folder_stores_open();
    EXPECT_EQ(inbox->store, kept);
    EXPECT_EQ(inbox->store->summaries.count, 1);
}

TEST_F(FolderStoresTest, AFolderChangedOnDiskIsReadAgain)
{
    folder_stores_open();
    MailboxControl* sent = folder(FOLDER_KIND_SENT);
    ASSERT_NE(sent->store, nullptr);
    // Another store (a worker's) writes into the same folder.
    MessageStore other;
    sent->store_bind(other);
    (void)other.folder_refresh(false);
    String text = String::from_cstr("From: a@example.net\r\nSubject: Sent\r\n\r\nBody\r\n");
    ASSERT_EQ(other.message_add(text, SUMMARY_READ, nullptr, nullptr, 0), STORE_OK);
    EXPECT_EQ(sent->store->summaries.count, 0);
    folder_store_reload(sent);
    EXPECT_EQ(sent->store->summaries.count, 1);
}

} // namespace
