// The View Message window and Find Related on real folder files: the four
// relationships across folders and sub-folders, a reply in an encrypted
// Sent folder found as "Reply" with the folder "Sent", a message without
// Message-ID, stepping past the end, "View Original" with an empty
// history, the related row opening its message, the toolbar position
// kept in record 8 of client.dat, and the 21st window refused.

#include "client/viewer/related_search.h"
#include "client/viewer/view_message_window.h"

#include "client/client_dat.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "dialogs/kx_progress_dialog.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_pump.h"
#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(RelatedSearch, Relationships)
{
    // The second References line starts with a space and so continues the first: two ids are
    // expected from it, in order and without their angle brackets.
    RelatedIds shown = related_ids_of(make("Message-ID: <m1@x>\r\nIn-Reply-To: <p@x>\r\n"
                                           "References: <r0@x>\r\n <p@x>\r\n\r\nbody"));
    EXPECT_EQ(shown.message_id, "m1@x");
    EXPECT_EQ(shown.in_reply_to, "p@x");
    EXPECT_EQ(shown.references, (std::vector<std::string>{"r0@x", "p@x"}));
    struct Row {
        const char* headers;
        const char* relation;
    } rows[] = {
        {"Message-ID: <c@x>\r\nIn-Reply-To:  <m1@x> (comment)\r\n", "Reply"},
        {"Message-ID: <p@x>\r\n", "Replied To"},
        {"Message-ID: <r0@x>\r\n", "Referenced By"},
        {"Message-ID: <z@x>\r\nReferences: <a@x> <m1@x>\r\n", "References"},
        {"Message-ID: <z@x>\r\n", nullptr},
        {"Subject: no ids\r\n", nullptr},
        // A header in the body is no header.
        {"Subject: x\r\n\r\nIn-Reply-To: <m1@x>\r\n", nullptr},
    };
    // The added line break ends the header block with an empty line. The row with p@x is named by
    // both In-Reply-To and References of the shown message, and "Replied To" has to win over
    // "Referenced By". A null relation means unrelated, and EXPECT_STREQ accepts null only against
    // null.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.headers);
        const char* got = related_class(shown, related_ids_of(make(std::string(r.headers) + "\r\nbody")));
        EXPECT_STREQ(got, r.relation);
    }
    int index = 0;
    std::string path;
    // The number before the comma is the index and the rest is the path, so "12,box\Sent" gives 12
    // and "box\Sent". A key without a comma, or with nothing before it, is refused.
    EXPECT_TRUE(related_key_split("12,box\\Sent", index, path));
    EXPECT_EQ(index, 12);
    EXPECT_EQ(path, "box\\Sent");
    EXPECT_FALSE(related_key_split("box", index, path));
    EXPECT_FALSE(related_key_split(",x", index, path));
}

struct Seen {
    std::vector<std::string> boxes;
    int beeps = 0;
};
// The hooks are plain functions with no context argument, so they record into this one object, and
// SetUp empties it for each test.
Seen seen;
void fake_box(kx::WindowBase*, const char* title, const char* text)
{
    seen.boxes.push_back(std::string(title) + ": " + text);
}
void fake_beep() { ++seen.beeps; }
bool no_marks() { return false; }

class ViewMessageTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    kx::FrameworkWorld framework;
    Mailbox* box = nullptr;
    // Owns the stores that the folders point to with raw pointers. TearDown clears those pointers
    // before the fixture, and this vector with it, is destroyed.
    std::vector<std::unique_ptr<MessageStore>> stores;
    ViewMessageUi old_ui;

    void SetUp() override
    {
        kx::controls_register();
        seen = Seen();
        EmailClient& c = email_client();
        // Emptying the list first leaves "box" as the only mailbox, so no earlier one can add to
        // what a search finds.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        const std::string dir = world.root + "/box";
        box->folder_set(make(dir));
        box->stock_folders_add();
        box->ek = 0x12345678;
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // Binding waits until the mailbox has its folder path and its stock folders. Folders added
        // later by a test must be bound by that test.
        for (int i = 0; i < box->folders.count; ++i)
            bind(*box->folders.at(i));
        ViewMessageUi ui;
        ui.box = fake_box;
        ui.beep = fake_beep;
        ui.mark_as_read_on_view = no_marks;
        // The previous hooks are kept so that TearDown can put them back. It pumps the waiting
        // messages before that, while the fakes still catch any box or beep.
        old_ui = view_message_ui_set(ui);
    }
    void TearDown() override
    {
        (void)kx::messages_pump();
        (void)view_message_ui_set(old_ui);
        for (int i = 0; box && i < box->folders.count; ++i)
            unbind(*box->folders.at(i));
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    // store_bind comes first because the directory to create is read from the store afterwards. A
    // failed ASSERT leaves only this function, so the caller goes on with a folder whose store was
    // not set.
    void bind(MailboxControl& f)
    {
        auto store = std::make_unique<MessageStore>();
        f.store_bind(*store);
        ASSERT_EQ(std::system(("mkdir -p '" + std::string(store->folder.data, size_t(store->folder.length)) + "'").c_str()), 0);
        (void)store->folder_refresh(false);
        // The raw pointer stays good after the move below, since the vector takes over the
        // unique_ptr and the store itself does not move on the heap.
        f.store = store.get();
        stores.push_back(std::move(store));
    }
    // Goes down through the sub-folders, because TearDown walks only the top level and a test may
    // have bound folders below it, as with Archive under the Inbox.
    void unbind(MailboxControl& f)
    {
        f.store = nullptr;
        for (int s = 0; s < f.subfolders.count; s++)
            unbind(*f.subfolders.at(s));
    }
    // The headers must end with a line break, as the one added here makes the empty line before
    // the body. Encryption is a setting of the whole mailbox, so it is turned on for this one
    // message and off again afterwards.
    void add(MailboxControl& f, const std::string& headers, bool encrypted = false)
    {
        box->use_encryption = encrypted ? 1 : 0;
        String text = make("From: someone@example.test\r\nTo: me@example.test\r\n" + headers + "\r\nbody\r\n");
        ASSERT_EQ(f.store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        box->use_encryption = 0;
    }
    // The kind serves directly as the position in the list, so the stock folders must stand in the
    // order of the FOLDER_KIND values.
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
};

TEST_F(ViewMessageTest, FindRelatedReadsEveryFolderDecrypted)
{
    MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
    MailboxControl& sent = folder(FOLDER_KIND_SENT);
    add(inbox, "Subject: shown\r\nMessage-ID: <m1@x>\r\nIn-Reply-To: <p@x>\r\nReferences: <r0@x>\r\n");
    add(inbox, "Subject: parent\r\nMessage-ID: <p@x>\r\n");
    add(inbox, "Subject: unrelated\r\nMessage-ID: <u@x>\r\n");
    add(sent, "Subject: Re: shown\r\nMessage-ID: <s1@x>\r\nIn-Reply-To: <m1@x>\r\n", true);
    // The reply really is stored encrypted: its bytes do not show the id.
    {
        const std::string path(sent.message_path(0).data, size_t(sent.message_path(0).length));
        EXPECT_EQ(client_test::bytes_of(path).find("m1@x"), std::string::npos);
    }
    String sub_name = String::from_cstr("Archive");
    MailboxControl* archive = inbox.subfolder_add(sub_name, true);
    ASSERT_NE(archive, nullptr);
    // SetUp bound only the stock folders, and add() writes through f.store, so the new sub-folder
    // needs its store before the next line.
    bind(*archive);
    add(*archive, "Subject: root\r\nMessage-ID: <r0@x>\r\n");
    add(*archive, "Subject: later\r\nMessage-ID: <l@x>\r\nReferences: <r0@x> <m1@x>\r\n");

    ViewMessageWindow w;
    ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
    ASSERT_TRUE(w.show());
    // The first of three history entries: find_related and related_view add the others. Three
    // steps back therefore succeed below, and the fourth finds nothing and beeps.
    w.history_push();
    ASSERT_TRUE(w.find_related());
    std::vector<std::string> got;
    for (const RelatedRow& r : w.related_rows)
        got.push_back(r.relationship + "|" + r.folder + "|" + kx::pf_utf8_string(r.subject));
    // Sorted, so that the check does not depend on the order in which the folders are searched.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Referenced By|Archive|root", "References|Archive|later",
                                             "Replied To|Inbox|parent", "Reply|Sent|Re: shown"}));
    EXPECT_TRUE(w.related_shown);
    // Three messages in the Inbox, one in Sent and two in Archive: the shown message and the
    // unrelated one are counted as well.
    EXPECT_EQ(w.searched, 6);
    // The splitter shows between the table and the view; dragged down, the
    // table grows and the view shrinks.
    EXPECT_TRUE(w.related_splitter.is_visible());
    // These are copies taken before the splitter moves, to compare with the rectangles after
    // layout().
    const kx::Rect table = w.related.outer_rect(), bar = w.related_splitter.outer_rect(), shown = w.view.outer_rect();
    EXPECT_LT(table.bottom, bar.top);
    EXPECT_LT(bar.bottom, shown.top);
    w.related_splitter.position_set(0.6);
    w.layout();
    EXPECT_GT(w.related.outer_rect().bottom, table.bottom);
    EXPECT_GT(w.view.outer_rect().top, shown.top);
    // The bottom edge stays put, so the table's extra height comes out of the view.
    EXPECT_EQ(w.view.outer_rect().bottom, shown.bottom);
    // Choosing the Sent row shows the reply; View Original comes back.
    int reply_row = -1;
    // The row is looked up by its relationship because the order is not fixed. The table's row
    // number is used as the index into related_rows, so the two must stay in step.
    for (int r = 0; r < w.related.row_count(); r++)
        if (w.related_rows[size_t(r)].relationship == "Reply")
            reply_row = r;
    ASSERT_GE(reply_row, 0);
    ASSERT_TRUE(w.related_view(reply_row));
    // The chosen row may lie in another folder, so the window changes its folder along with the
    // message, and a step back has to restore both.
    EXPECT_EQ(w.folder, &sent);
    EXPECT_EQ(w.shown_ids.message_id, "s1@x");
    w.history_back();
    EXPECT_EQ(w.folder, &inbox);
    EXPECT_EQ(w.shown_ids.message_id, "m1@x");
    EXPECT_EQ(seen.beeps, 0);
    w.history_back(); // the Find Related entry
    w.history_back(); // the one pushed when the window opened
    EXPECT_EQ(seen.beeps, 0);
    w.history_back();
    EXPECT_EQ(seen.beeps, 1);
    // Closed, the table takes the splitter with it.
    w.command(VIEW_MESSAGE_RELATED_HIDE);
    EXPECT_FALSE(w.related_splitter.is_visible());
    // The hidden table still has a rectangle, and the view must now start at its top, taking over
    // the freed space.
    EXPECT_EQ(w.view.outer_rect().top, w.related.outer_rect().top);
    (void)w.destroy(0);
}

TEST_F(ViewMessageTest, StepsStopAtTheEndsAndNoMessageIdIsExplained)
{
    MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
    add(inbox, "Subject: one\r\n");
    add(inbox, "Subject: two\r\nMessage-ID: <two@x>\r\n");
    ViewMessageWindow w;
    ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
    ASSERT_TRUE(w.show());
    EXPECT_FALSE(w.find_related());
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0],
              "Find Related: This message does not have a Message-ID header.  Therefore no related emails can be found.");
    EXPECT_FALSE(w.related_shown);
    // The positions are remembered and compared, not assumed, so the test holds whichever of the
    // two messages comes first.
    const int first = w.index;
    w.command(VIEW_MESSAGE_NEXT);
    const int second = w.index;
    EXPECT_NE(first, second);
    // With two messages the second step has nowhere to go, and the index must neither run past the
    // end nor wrap round.
    w.command(VIEW_MESSAGE_NEXT);
    EXPECT_EQ(w.index, second);
    w.command(VIEW_MESSAGE_PREVIOUS);
    EXPECT_EQ(w.index, first);
    w.command(VIEW_MESSAGE_PREVIOUS);
    EXPECT_EQ(w.index, first);
    // A message nothing relates to: the table stays hidden.
    seen.boxes.clear();
    w.index = inbox.summary_index_by_file(String()) >= 0 ? 0 : w.index;
    // Finds the message by its id, since its position is not assumed. show() is needed on each
    // pass because shown_ids follows the message shown, not the index. The window is left on the
    // match for the search below.
    for (int i = 0; i < inbox.message_count(); i++) {
        w.index = i;
        ASSERT_TRUE(w.show());
        if (w.shown_ids.message_id == "two@x")
            break;
    }
    EXPECT_FALSE(w.find_related());
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"None Found: No related emails were found."});
    EXPECT_FALSE(w.related_shown);
    (void)w.destroy(0);
}

TEST_F(ViewMessageTest, StateInRecordEightAndTwentyWindows)
{
    MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
    add(inbox, "Subject: one\r\n");
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    {
        ViewMessageWindow w;
        ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
        w.toolbar_position_set(1);
        w.related_splitter.position_set(0.55);
        // True writes the state; the next block reads it back with false. The first window is
        // destroyed in between, so the values can reach the second one only through the file.
        ASSERT_TRUE(w.state_file_exchange(true));
        (void)w.destroy(0);
    }
    {
        ViewMessageWindow w;
        ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
        EXPECT_TRUE(w.state_file_exchange(false));
        EXPECT_EQ(w.toolbar_position, 1);
        EXPECT_DOUBLE_EQ(w.related_splitter.position, 0.55);
        (void)w.destroy(0);
    }
    // The client's own save keeps the record.
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    {
        // This window is never prepared: reading the state does not need an open one.
        ViewMessageWindow w;
        EXPECT_TRUE(w.state_file_exchange(false));
        EXPECT_EQ(w.toolbar_position, 1);
    }
    std::vector<std::unique_ptr<ViewMessageWindow>> open;
    for (int i = 0; i < VIEW_MESSAGE_WINDOWS_MAX; i++) {
        open.push_back(std::make_unique<ViewMessageWindow>());
        // Each successful prepare counts towards the limit, even though none of these windows has
        // shown its message.
        ASSERT_TRUE(open.back()->prepare(nullptr, inbox, 0)) << i;
    }
    EXPECT_EQ(ViewMessageWindow::open_count(), VIEW_MESSAGE_WINDOWS_MAX);
    ViewMessageWindow extra;
    EXPECT_FALSE(extra.prepare(nullptr, inbox, 0));
    // Both ways in are refused at the limit, prepare with false and the open function with 0, and
    // the two refusals together make one beep.
    EXPECT_EQ(view_message_window_open(nullptr, inbox, 0, false), 0);
    EXPECT_EQ(seen.beeps, 1);
    for (auto& w : open)
        (void)w->destroy(0);
    open.clear();
    // The count goes back to 0 once the windows are destroyed, so the limit applies to windows
    // open at one time and not to the total ever opened.
    EXPECT_EQ(ViewMessageWindow::open_count(), 0);
}

} // namespace

namespace {

// Delete moves the shown message to the Trash and shows the folder's next;
// the last one gone closes the window. Reply and the other pane commands
// close it with the command for the pane.
TEST_F(ViewMessageTest, DeleteAndTheCommandsHandedBack)
{
    MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
    add(inbox, "Subject: one\r\n");
    add(inbox, "Subject: two\r\n");
    {
        ViewMessageWindow w;
        ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
        ASSERT_TRUE(w.show());
        // After the first command one message is left, so the window must stay open. The same
        // command again empties the folder and closes the window with result 0, not with the
        // command's number.
        w.command(16416);
        EXPECT_EQ(inbox.message_count(), 1);
        EXPECT_EQ(folder(FOLDER_KIND_TRASH).message_count(), 1);
        EXPECT_NE(w.hwnd, kx::HWND(0));
        w.command(16416);
        EXPECT_EQ(inbox.message_count(), 0);
        EXPECT_EQ(w.result, 0);
        EXPECT_EQ(w.hwnd, kx::HWND(0)) << "the window stays with nothing to show";
    }
    add(inbox, "Subject: three\r\n");
    // Each command closes its window, so each pass needs a new one. All passes open the same
    // single message, so none of these commands may remove it from the folder.
    for (const int32_t id : {16411, 16452, 16412, 16413, 16414}) {
        ViewMessageWindow w;
        ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
        ASSERT_TRUE(w.show());
        w.command(id);
        EXPECT_EQ(w.result, id);
        EXPECT_EQ(w.hwnd, kx::HWND(0));
    }
    // The window's loop answers the command it was closed with, as the
    // pane runs it next; closed otherwise, none.
    for (const int32_t id : {16452, int32_t(VIEW_MESSAGE_EXIT)}) {
        ViewMessageWindow w;
        ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
        ASSERT_TRUE(w.show());
        // Posted before run() starts, so the loop finds the command waiting and ends by itself.
        // For 16452 run() returns 16452; for VIEW_MESSAGE_EXIT it returns 0.
        ASSERT_TRUE(w.command_post(uint32_t(id)));
        EXPECT_EQ(w.run(), id == VIEW_MESSAGE_EXIT ? 0 : id);
        EXPECT_EQ(w.hwnd, kx::HWND(0));
    }
}

} // namespace

namespace {

// A window whose Find Related is cancelled as its progress first shows: the
// user's Cancel, which the progress dialog's first pump delivers.
class CancellingWindow : public ViewMessageWindow {
public:
    // Must differ from the window's own command ids, because command() takes this one before the
    // base class sees it.
    static constexpr int32_t CANCEL = 30001;
    void command(int32_t id) override
    {
        if (id != CANCEL) {
            ViewMessageWindow::command(id);
            return;
        }
        // The cast gives null when no modal child is up or when it is another kind of window, and
        // then nothing is aborted.
        if (auto* progress = dynamic_cast<kx::ProgressDialog*>(modal_child))
            progress->abort_request();
        // Records whether a modal child was up when the command arrived, so the test can tell a
        // cancel during the search from one delivered too early.
        cancelled = modal_child != nullptr;
    }
    bool cancelled = false;
};

// Cancelled at the first message searched, the search stops there: the
// other folders are not read, nothing is listed and the table stays
// hidden; the window says nothing was found.
TEST_F(ViewMessageTest, FindRelatedStopsWhenCancelled)
{
    MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
    add(inbox, "Subject: shown\r\nMessage-ID: <c1@x>\r\n");
    for (int i = 0; i < 5; i++)
        add(inbox, "Subject: Re: shown\r\nMessage-ID: <c-r" + std::to_string(i) + "@x>\r\nIn-Reply-To: <c1@x>\r\n");
    add(folder(FOLDER_KIND_SENT), "Subject: Re: shown\r\nMessage-ID: <c-s@x>\r\nIn-Reply-To: <c1@x>\r\n");
    CancellingWindow w;
    ASSERT_TRUE(w.prepare(nullptr, inbox, 0));
    for (int i = 0; i < inbox.message_count(); i++) {
        w.index = i;
        ASSERT_TRUE(w.show());
        if (w.shown_ids.message_id == "c1@x")
            break;
    }
    // The command waits in the queue until something pumps messages, which is first done by the
    // progress dialog inside find_related. Handled any earlier, it would find no modal child and
    // leave cancelled false.
    ASSERT_TRUE(w.command_post(uint32_t(CancellingWindow::CANCEL)));
    EXPECT_FALSE(w.find_related());
    EXPECT_TRUE(w.cancelled) << "no progress was showing";
    // There are seven messages in all: the shown one, five replies in the Inbox and one in Sent.
    // Fewer than seven searched and fewer than five rows mean that the search did not even list
    // all the Inbox replies.
    EXPECT_LT(w.searched, 7);
    EXPECT_LT(w.related_rows.size(), 5u);
    // Not cancelled, the same search lists all six replies.
    ASSERT_TRUE(w.find_related());
    // The shown message is searched but not listed, so seven searched give six rows. The earlier
    // cancel must not carry over into this second search.
    EXPECT_EQ(w.searched, 7);
    EXPECT_EQ(w.related_rows.size(), 6u);
    (void)w.destroy(0);
}

} // namespace
