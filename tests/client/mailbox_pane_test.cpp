// The mailbox pane without a display: where "Layout2" puts the viewer, the
// splitter and the preview; the message commands' states by folder and
// selection; switching the viewer type; the search box's rows; and a
// double click that opens the message through the installed opener.

#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/folder_view/folder_rows.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_commands.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_request.h"
#include "client/store/message_store.h"
#include "controls/list/kx_listbox.h"
#include "window/kx_window_base.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

TEST(MailboxPaneLayout, EachLayoutPlacesThePartsInOrder)
{
    const Rect area(0, 0, 999, 599);
    struct Case {
        int32_t layout;
        bool preview;      // shown
        bool side;         // side by side
        bool viewer_first; // left or top
    };
    const Case cases[] = {
        {LAYOUT_BELOW, true, false, true}, {LAYOUT_ABOVE, true, false, false}, {LAYOUT_LEFT, true, true, false},
        {LAYOUT_RIGHT, true, true, true},  {LAYOUT_HIDDEN, false, false, true},
    };
    for (const Case& c : cases) {
        const PaneRects r = mailbox_pane_rects(area, c.layout, 0.35, 4);
        SCOPED_TRACE(c.layout);
        if (!c.preview) {
            EXPECT_EQ(r.viewer, area);
            EXPECT_TRUE(r.preview.is_empty());
            EXPECT_TRUE(r.splitter.is_empty());
            continue;
        }
        const Rect& first = c.viewer_first ? r.viewer : r.preview;
        const Rect& second = c.viewer_first ? r.preview : r.viewer;
        if (c.side) {
            EXPECT_EQ(first.left, 0);
            EXPECT_EQ(r.splitter.left, first.right + 1);
            EXPECT_EQ(second.left, r.splitter.right + 1);
            EXPECT_EQ(second.right, 999);
            EXPECT_EQ(r.splitter.right - r.splitter.left + 1, 4);
            EXPECT_NEAR(first.right, 350, 3);
        } else {
            EXPECT_EQ(first.top, 0);
            EXPECT_EQ(r.splitter.top, first.bottom + 1);
            EXPECT_EQ(second.top, r.splitter.bottom + 1);
            EXPECT_EQ(second.bottom, 599);
            EXPECT_NEAR(first.bottom, 210, 3);
        }
    }
    // A position outside 0.1 .. 0.9 is held to it; an unknown layout is
    // taken as the right.
    EXPECT_NEAR(mailbox_pane_rects(area, LAYOUT_RIGHT, 0.99, 4).viewer.right, 898, 3);
    EXPECT_EQ(mailbox_pane_rects(area, 9, 0.35, 4).viewer, mailbox_pane_rects(area, LAYOUT_RIGHT, 0.35, 4).viewer);
}

class MailboxPaneTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;

    void SetUp() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        folder_stores_open();
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
    }
    MailboxControl* inbox() { return box->folders.at(FOLDER_KIND_INBOX); }
    void add(MailboxControl* f, const std::string& from, const std::string& subject, const std::string& date)
    {
        String text = make("From: " + from + "\r\nSubject: " + subject + "\r\nDate: " + date + "\r\n\r\nBody\r\n");
        ASSERT_EQ(f->store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    void three(MailboxControl* f)
    {
        add(f, "Alice <alice@example.test>", "Quarterly report", "Tue, 01 Dec 2026 09:30:00 +0000");
        add(f, "Bob <bob@example.test>", "Lunch on Friday", "Sun, 01 Nov 2026 12:00:00 +0000");
        add(f, "Carol <carol@example.test>", "Server maintenance", "Thu, 01 Oct 2026 18:15:00 +0000");
    }
    static String wide(const std::u16string& s)
    {
        String w;
        w.set_w(s.data(), int(s.size()));
        return w;
    }
};

TEST_F(MailboxPaneTest, ShowingAFolderListsItsSummariesNewestFirst)
{
    three(inbox());
    MailboxPane pane;
    pane.folder_show(inbox());
    ASSERT_EQ(pane.list.count(), 3);
    const std::vector<std::string> subjects = {"Quarterly report", "Lunch on Friday", "Server maintenance"};
    for (int r = 0; r < 3; ++r) {
        const int i = pane.list.entries[size_t(r)].value;
        EXPECT_EQ(inbox()->row_of(i), r);
        EXPECT_EQ(string_test::narrow(inbox()->store->summaries.at(i)->subject_text()), subjects[size_t(r)]);
    }
    // A new message takes its row without a re-read.
    add(inbox(), "Dan <dan@example.test>", "Newest", "Wed, 02 Dec 2026 08:00:00 +0000");
    EXPECT_EQ(pane.list.count(), 4);
    EXPECT_EQ(pane.list.entries[0].value, 3);
    pane.folder_show(nullptr);
}

TEST_F(MailboxPaneTest, CommandStatesFollowTheFolderAndTheSelection)
{
    three(inbox());
    MailboxControl* sent = box->folders.at(FOLDER_KIND_SENT);
    struct Case {
        MailboxControl* folder;
        int current, selected;
        bool locked;
        PaneCommandStates want;
    };
    const Case cases[] = {
        {nullptr, -1, 0, false, {false, false, false}},
        {inbox(), -1, 0, false, {false, false, true}},
        {inbox(), 1, 1, false, {true, true, true}},
        {inbox(), -1, 2, false, {false, true, true}},
        {inbox(), 7, 1, false, {false, true, true}}, // a row past the list
        {sent, 0, 1, false, {false, true, true}},    // the Sent folder is empty
        {inbox(), 1, 1, true, {false, false, true}},
    };
    inbox()->list_update(inbox()->store->summaries);
    sent->list_update(sent->store->summaries);
    for (const Case& c : cases) {
        (void)box->mailbox_state_set(c.locked ? MAILBOX_LOCKED : MAILBOX_IDLE);
        const PaneCommandStates s = mailbox_pane_command_states(c.folder, c.current, c.selected);
        EXPECT_EQ(s.single, c.want.single) << c.current << " " << c.selected << " " << c.locked;
        EXPECT_EQ(s.selection, c.want.selection) << c.current << " " << c.selected << " " << c.locked;
        EXPECT_EQ(s.compose, c.want.compose) << c.current << " " << c.selected << " " << c.locked;
    }
    (void)box->mailbox_state_set(MAILBOX_IDLE);

    // The pane's own states after a selection.
    MailboxPane pane;
    pane.folder_show(inbox());
    EXPECT_FALSE(pane.commands.single);
    // A click marks the row and makes it current; the list reports it.
    pane.list.entries[1].entry_flags |= LIST_ENTRY_SELECTED;
    ASSERT_TRUE(pane.list.select(1, LIST_EVENT_PROGRAM));
    EXPECT_TRUE(pane.commands.single);
    EXPECT_TRUE(pane.commands.selection);
    pane.folder_show(nullptr);
}

TEST_F(MailboxPaneTest, ViewerTypeSwitchClearsTheSelectionAndClosesThePreview)
{
    three(inbox());
    MailboxPane pane;
    pane.folder_show(inbox());
    ASSERT_TRUE(pane.list.select(2, LIST_EVENT_PROGRAM));
    pane.selection_changed();
    EXPECT_EQ(inbox()->preview_index, inbox()->summary_at_row(2));
    pane.viewer_type_set(VIEWER_TABLE);
    EXPECT_EQ(inbox()->viewer_type, VIEWER_TABLE);
    EXPECT_EQ(pane.current_row(), -1);
    EXPECT_EQ(pane.selected_count(), 0);
    EXPECT_EQ(inbox()->preview_index, -1);
    EXPECT_EQ(pane.list.first_visible, 0);
    EXPECT_EQ(pane.list.count(), 3);
    // The table shows every summary in its own row, the list is hidden.
    EXPECT_EQ(pane.table.row_count(), 3);
    EXPECT_EQ(pane.table.column_count(), TABLE_COLUMN_COUNT);
    std::u16string cell;
    EXPECT_EQ(pane.table.cell_text_get_wide(cell, 1, TABLE_COLUMN_SUBJECT), u"Lunch on Friday");
    EXPECT_TRUE(pane.table.cell_checked_get(1, TABLE_COLUMN_NEW)) << "unread";
    // A row chosen in the table previews its summary; the commands follow.
    (void)pane.table.current_cell_set(2, TABLE_COLUMN_SUBJECT, 0);
    (void)pane.table.row_selected_set(2, true);
    pane.table_selection_changed();
    EXPECT_EQ(inbox()->preview_index, 2);
    EXPECT_TRUE(pane.commands.single);
    EXPECT_TRUE(pane.search(wide(u"quarterly")));
    EXPECT_EQ(pane.current_index(), 0);
    EXPECT_EQ(inbox()->preview_index, 0);
    pane.viewer_type_set(42); // anything but 0 is the list
    EXPECT_EQ(pane.current_row(), -1);
    EXPECT_EQ(inbox()->preview_index, -1);
    EXPECT_EQ(inbox()->viewer_type, VIEWER_LIST);
    pane.folder_show(nullptr);
}

TEST_F(MailboxPaneTest, TheSearchSelectsTheRowsHoldingTheText)
{
    three(inbox());
    MailboxPane pane;
    pane.folder_show(inbox());
    struct Case {
        std::u16string text;
        std::vector<int> rows;
    };
    const std::vector<Case> cases = {
        {u"REPORT", {0}},         // subject, ignoring case
        {u"bob", {1}},            // sender
        {u"e", {0, 1, 2}},        // every row, in row order
        {u"", {}},                // nothing to look for
        {u"not there", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folder_search_rows(*inbox(), wide(c.text)), c.rows) << string_test::narrow(wide(c.text));
    EXPECT_TRUE(pane.search(wide(u"friday")));
    EXPECT_EQ(pane.current_row(), 1);
    EXPECT_EQ(inbox()->preview_index, inbox()->summary_at_row(1));
    EXPECT_FALSE(pane.search(wide(u"zzz")));
    EXPECT_EQ(pane.current_row(), 1) << "a failed search keeps the selection";
    pane.folder_show(nullptr);
}

TEST_F(MailboxPaneTest, EachFolderKeepsItsLayoutAndSplitterOnAWindow)
{
    three(inbox());
    MailboxControl* sent = box->folders.at(FOLDER_KIND_SENT);
    inbox()->splitter_position_set(0.5);
    sent->splitter_position_set(0.35);
    sent->layout_set(LAYOUT_BELOW);
    WindowBase window;
    MailboxPane pane;
    pane.attach(&window);
    pane.rect_set(Rect(0, 0, 999, 599));
    pane.folder_show(inbox());
    EXPECT_NEAR(pane.list.outer_rect().right, 500, 3);
    EXPECT_GT(pane.preview.outer_rect().left, pane.list.outer_rect().right);
    pane.folder_show(sent);
    EXPECT_EQ(pane.list.outer_rect().right, 999);
    EXPECT_NEAR(pane.list.outer_rect().bottom, 210, 3) << "the Sent folder's preview is below";
    pane.folder_show(inbox());
    EXPECT_NEAR(pane.list.outer_rect().right, 500, 3) << "the Inbox kept its own position";
    EXPECT_DOUBLE_EQ(sent->splitter_position, 0.35);
    // Hidden, the list takes the pane; back on the right, the preview too.
    pane.layout_set(LAYOUT_HIDDEN);
    EXPECT_EQ(inbox()->layout, LAYOUT_HIDDEN);
    EXPECT_EQ(pane.list.outer_rect(), Rect(0, 0, 999, 599));
    pane.layout_set(LAYOUT_RIGHT);
    EXPECT_NEAR(pane.list.outer_rect().right, 500, 3);
    pane.folder_show(nullptr);
}

TEST_F(MailboxPaneTest, APressOnARowsIconTogglesItsMark)
{
    three(inbox());
    WindowBase window;
    MailboxPane pane;
    pane.attach(&window);
    pane.rect_set(Rect(0, 0, 999, 599));
    pane.folder_show(inbox());
    const Rect row = pane.list.entry_rect_get(0);
    ASSERT_FALSE(row.is_empty());
    SpotRect spots[HOT_SPOT_COUNT];
    folder_list_hot_spots(row.left, row.top, row.bottom - row.top + 1, spots);
    const int i = pane.list.entries[0].value;
    const auto flags = [&] { return inbox()->store->summaries.at(i)->flags; };
    struct Case {
        HotSpot spot;
        uint32_t bit;
    };
    const Case cases[] = {{HotSpot::read, SUMMARY_READ}, {HotSpot::star, SUMMARY_STARRED}, {HotSpot::replied, SUMMARY_REPLIED}};
    for (const Case& c : cases) {
        const SpotRect& sp = spots[int(c.spot)];
        const int x = (sp.left + sp.right) / 2, y = (sp.top + sp.bottom) / 2;
        const uint32_t before = flags() & c.bit;
        EXPECT_TRUE(pane.list.mouse_down(x, y, 0));
        EXPECT_NE(flags() & c.bit, before) << int(c.spot);
        EXPECT_TRUE(pane.list.mouse_down(x, y, 0));
        EXPECT_EQ(flags() & c.bit, before) << int(c.spot);
    }
    // The attachment square of a message without one is the row's.
    const SpotRect& clip = spots[int(HotSpot::attachment)];
    const uint32_t before = flags();
    (void)pane.list.mouse_down((clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2, 0);
    EXPECT_EQ(flags(), before);
    pane.folder_show(nullptr);
}

std::vector<std::string> g_opened;
void open_recorded(MailboxControl& folder, int index) { g_opened.push_back(folder.message_path(index).data); }

TEST_F(MailboxPaneTest, ADoubleClickOpensTheMessageThroughTheOpener)
{
    three(inbox());
    MailboxPane pane;
    pane.folder_show(inbox());
    const MessageOpenFn old = view_message_open_set(open_recorded);
    g_opened.clear();
    ASSERT_TRUE(pane.list.select(1, LIST_EVENT_PROGRAM));
    EXPECT_TRUE(pane.list.child_changed(&pane.list, LIST_EVENT_DOUBLE_CLICK));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], std::string(inbox()->message_path(inbox()->summary_at_row(1)).data));
    view_message_open(*inbox(), 99); // outside: nothing opens
    EXPECT_EQ(g_opened.size(), 1u);
    (void)view_message_open_set(old);
    pane.folder_show(nullptr);
}

} // namespace

namespace {

struct Composed {
    int count = 0;
    int mode = 0;
    std::string to, cc, subject;
};
Composed g_composed;

int compose_record(ComposeWindowSetup& setup)
{
    ++g_composed.count;
    g_composed.mode = setup.request->mode;
    g_composed.to = string_test::text(setup.fields.to);
    g_composed.cc = string_test::text(setup.fields.cc);
    g_composed.subject = string_test::text(setup.fields.subject);
    return COMPOSE_OPEN_CANCEL;
}

} // namespace

// Reply, Reply to all and Forward of the previewed message reach the
// compose command with the answered message's addresses; a reply marks the
// message replied once; without a previewed message nothing is composed.
TEST_F(MailboxPaneTest, ReplyReplyAllAndForwardOfThePreviewedMessage)
{
    box->email = make("Me <me@example.test>");
    struct Reset {
        ComposeOpenFn before = compose_open_set(compose_record);
        ~Reset()
        {
            message_compose_commands_set(false);
            (void)compose_open_set(before);
        }
    } reset;
    const std::string narrow_text = "From: Alice <alice@example.test>\r\nTo: me@example.test, dan@example.test\r\n"
                       "CC: Carol <carol@example.test>\r\nSubject: Plans\r\nDate: Tue, 01 Dec 2026 09:30:00 +0000\r\n"
                       "\r\nBody\r\n";
    String text = make(narrow_text);
    ASSERT_EQ(inbox()->store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    message_compose_commands_set(true);
    g_composed = Composed();
    MailboxPane pane;
    pane.folder_show(inbox());

    EXPECT_TRUE(message_command(pane, COMMAND_REPLY, 0));
    EXPECT_EQ(g_composed.count, 0) << "nothing previewed";

    ASSERT_TRUE(pane.list.select(0, LIST_EVENT_PROGRAM));
    // The pane is not on a screen here: the preview is given the message as
    // its load would.
    String shown = make(narrow_text);
    pane.preview.message_set(shown);
    EXPECT_TRUE(message_command(pane, COMMAND_REPLY, 0));
    EXPECT_EQ(g_composed.count, 1);
    EXPECT_EQ(g_composed.mode, COMPOSE_MODE_REPLY);
    EXPECT_NE(g_composed.to.find("alice@example.test"), std::string::npos) << g_composed.to;
    EXPECT_EQ(g_composed.cc, "");
    EXPECT_EQ(g_composed.subject, "Re:Plans");
    EXPECT_TRUE(inbox()->store->summaries.at(0)->flags & SUMMARY_REPLIED);

    EXPECT_TRUE(message_command(pane, COMMAND_REPLY_ALL, 0));
    EXPECT_EQ(g_composed.count, 2);
    EXPECT_NE(g_composed.cc.find("dan@example.test"), std::string::npos) << g_composed.cc;
    EXPECT_NE(g_composed.cc.find("carol@example.test"), std::string::npos) << g_composed.cc;
    EXPECT_EQ(g_composed.cc.find("me@example.test"), std::string::npos) << "not to this mailbox: " << g_composed.cc;
    EXPECT_EQ(g_composed.cc.find("alice@example.test"), std::string::npos) << "the reply's To: " << g_composed.cc;

    EXPECT_TRUE(message_command(pane, COMMAND_FORWARD, 0));
    EXPECT_EQ(g_composed.count, 3);
    EXPECT_EQ(g_composed.mode, COMPOSE_MODE_FORWARD);
    EXPECT_EQ(g_composed.to, "");
    EXPECT_EQ(g_composed.subject, "Fwd:Plans");

    message_compose_commands_set(false);
    EXPECT_FALSE(message_command(pane, COMMAND_REPLY, 0)) << "without the compose command, not carried out";
    EXPECT_EQ(g_composed.count, 3);
    pane.folder_show(nullptr);
}
