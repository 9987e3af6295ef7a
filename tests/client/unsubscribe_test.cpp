// Unsubscribe and delete with fake fetches and sends: the header's items,
// a link tried before a mail address and mail sent only when the link
// failed, "remove" as the default subject, the sender the mailbox's own
// address and not the message's To, a header that offers nothing usable,
// and a message without the header, each with what is deleted.

#include "client/unsubscribe.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using kx::String;

namespace {

String make(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}
// An empty String gives "" without its data pointer being read.
std::string str(const String& s) { return s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string(); }

// Holds both what the fakes answer (press_delete, status) and what they recorded. Assigning Seen()
// therefore resets the answers as well, so a test sets them after the reset, not before.
struct Seen {
    std::vector<std::string> boxes;
    bool press_delete = false;
    std::vector<std::string> fetched;
    // Unless a test says otherwise, a link that is fetched fails.
    int status = 404;
    std::vector<std::string> pages;
    std::vector<std::string> queued;
};
Seen seen;

// Adds " [Delete]" when the command passed a tip for that button, so the compared string also
// shows whether deletion was offered. The button counts as pressed only if it was offered.
bool fake_box(kx::WindowBase*, const char* text, const std::string& detail, const char* delete_tip)
{
    seen.boxes.push_back(std::string(text) + (detail.empty() ? "" : " | " + detail) + (delete_tip ? " [Delete]" : ""));
    return seen.press_delete && delete_tip;
}
// Fills the page whatever the status is, so the status alone tells the command whether the link
// worked.
int fake_get(const std::string& url, String& page)
{
    seen.fetched.push_back(url);
    page = make("<p>You are unsubscribed</p>");
    return seen.status;
}
void fake_page(kx::WindowBase*, const String& html) { seen.pages.push_back(str(html)); }
// Reports the message as accepted and keeps its full text, headers included, for the checks.
bool fake_queue(Mailbox*, String& text)
{
    seen.queued.push_back(str(text));
    return true;
}

TEST(UnsubscribeItems, SplitTrimAndBrackets)
{
    // Split at the commas, this gives four pieces; the empty one and "<>" are dropped, and the
    // other two lose their blanks and brackets but keep their order.
    EXPECT_EQ(unsubscribe_items(" <mailto:list@x.test?subject=bye>, <https://x.test/u?id=1> ,,<> "),
              (std::vector<std::string>{"mailto:list@x.test?subject=bye", "https://x.test/u?id=1"}));
    EXPECT_TRUE(unsubscribe_items("").empty());
}

// Sets up a mailbox with a store on disk for each folder and replaces all four hooks, so the
// deletion is real while the link, the mail and the windows are faked. run() adds a message to the
// inbox and starts the command; the tests then read the result, the global record and the folders'
// counts.
class UnsubscribeTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    Mailbox* box = nullptr;
    std::vector<std::unique_ptr<MessageStore>> stores;
    UnsubscribeUi old_;

    void SetUp() override
    {
        seen = Seen();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        box->email = String::from_cstr("me@mine.test");
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // The store is bound before its folder path is read, and the directory is made before the
        // refresh. Ownership stays with the stores vector; the folder gets a bare pointer.
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            (void)store->folder_refresh(false);
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        UnsubscribeUi ui;
        ui.box = fake_box;
        ui.http_get = fake_get;
        ui.page = fake_page;
        ui.queue = fake_queue;
        old_ = unsubscribe_ui_set(ui);
    }
    void TearDown() override
    {
        (void)unsubscribe_ui_set(old_);
        // Clears the bare pointers before the mailboxes go and before the stores vector is
        // destroyed with the fixture.
        for (int i = 0; box && i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    MailboxControl& inbox() { return *box->folders.at(FOLDER_KIND_INBOX); }
    MailboxControl& trash() { return *box->folders.at(FOLDER_KIND_TRASH); }
    // The message just added is the last one, hence message_count() - 1. With an empty header, the
    // "\r\n" before the body still makes the blank line that ends the headers.
    UnsubscribeResult run(const std::string& header)
    {
        const std::string text = "From: news@list.test\r\nTo: everyone@list.test\r\nSubject: News\r\n" + header +
                                 "\r\nbody\r\n";
        String t = make(text);
        EXPECT_EQ(inbox().store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
        return unsubscribe_and_delete(nullptr, inbox(), inbox().message_count() - 1, make(text));
    }
};

TEST_F(UnsubscribeTest, ALinkThatAnswersShowsThePageAndDeletes)
{
    // Set before run(), because the fetch happens inside it.
    seen.status = 200;
    const UnsubscribeResult r = run("List-Unsubscribe: <mailto:list@list.test?subject=bye>, <https://list.test/u>\r\n");
    EXPECT_TRUE(r.page_shown);
    EXPECT_TRUE(r.deleted);
    // The link is tried although the mail address stands before it in the header.
    EXPECT_EQ(seen.fetched, std::vector<std::string>{"https://list.test/u"});
    ASSERT_EQ(seen.pages.size(), 1u);
    EXPECT_TRUE(seen.queued.empty());
    // The page takes the place of a box when the link answers.
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(inbox().message_count(), 0);
    // Deleting moves the message from the inbox to the trash.
    EXPECT_EQ(trash().message_count(), 1);
}

TEST_F(UnsubscribeTest, AFailedLinkThenMailFromTheMailboxAddress)
{
    seen.status = 404;
    // The "%20" must be decoded: the subject checked below is "bye now".
    UnsubscribeResult r = run("List-Unsubscribe: <mailto:list@list.test?subject=bye%20now>, <https://list.test/u>\r\n");
    EXPECT_EQ(seen.fetched, std::vector<std::string>{"https://list.test/u"});
    EXPECT_EQ(r.outcome, UNSUBSCRIBE_DONE);
    ASSERT_EQ(seen.queued.size(), 1u);
    // Refers into seen.queued and so must not be used once seen is assigned anew below.
    const std::string& mail = seen.queued[0];
    EXPECT_NE(mail.find("From: me@mine.test"), std::string::npos) << mail;
    EXPECT_EQ(mail.find("everyone@list.test"), std::string::npos) << mail;
    EXPECT_NE(mail.find("To: list@list.test"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Subject: bye now"), std::string::npos) << mail;
    // The blank line is part of the search, so this finds "remove" at the start of the body and
    // not in a header.
    EXPECT_NE(mail.find("\r\n\r\nremove"), std::string::npos) << mail;
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"Unsubscription successful. | Email sent to list@list.test"});
    EXPECT_TRUE(r.deleted);
    // Without a subject parameter the subject is "remove"; an item without
    // "@" is skipped.
    seen = Seen();
    // There is no link here, so no fetch comes first. The first address has no "@", and the mail
    // goes to the second.
    r = run("List-Unsubscribe: <mailto:nowhere>, <mailto:other@list.test>\r\n");
    ASSERT_EQ(seen.queued.size(), 1u);
    EXPECT_NE(seen.queued[0].find("Subject: remove"), std::string::npos);
    EXPECT_NE(seen.queued[0].find("To: other@list.test"), std::string::npos);
}

TEST_F(UnsubscribeTest, NothingUsableOffersDelete)
{
    // An ftp link is neither fetched nor mailed to, so nothing is tried at all. That is a
    // different outcome from a method that was tried and failed, and its box quotes the header as
    // the detail.
    UnsubscribeResult r = run("List-Unsubscribe: <ftp://list.test/x>\r\n");
    EXPECT_EQ(r.outcome, UNSUBSCRIBE_NO_METHOD);
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"No valid unsubscription method found. | List-Unsubscribe: "
                                                   "<ftp://list.test/x> [Delete]"});
    // press_delete is still false, so the message stays in the inbox and is counted there.
    EXPECT_FALSE(r.deleted);
    EXPECT_EQ(inbox().message_count(), 1);
    // A link that fails: "Failed to unsubscribe.", and Delete deletes.
    seen = Seen();
    seen.press_delete = true;
    // The link is usable, but the fake answers with the default 404 and there is no mail address
    // to turn to.
    r = run("List-Unsubscribe: <http://list.test/gone>\r\n");
    EXPECT_EQ(r.outcome, UNSUBSCRIBE_FAILED);
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"Failed to unsubscribe. [Delete]"});
    EXPECT_TRUE(r.deleted);
    // No header: the box with "Delete".
    seen = Seen();
    seen.press_delete = true;
    // Counted before run() adds its message. The message of the first case is still there, so the
    // count goes from 1 to 2 and back to 1.
    const int before = inbox().message_count();
    r = run("");
    EXPECT_EQ(seen.boxes, std::vector<std::string>{
                              "Unsubscribe is not available because this email lacks a List-Unsubscribe header. [Delete]"});
    EXPECT_TRUE(r.deleted);
    EXPECT_EQ(inbox().message_count(), before);
}

} // namespace
