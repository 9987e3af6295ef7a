// The mailbox pane without a display: where "Layout2" puts the viewer, the
// splitter and the preview; the message commands' states by folder and
// selection; switching the viewer type; the search box's rows; and a
// double click that opens the message through the installed opener.

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/folder_stores.h"
#include "client/folder_view/folder_rows.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_commands.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_request.h"
#include "client/store/message_store.h"
#include "client/viewer/email_display.h"
#include "controls/base/kx_control.h"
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

// The rectangles hold inclusive edges, so the area is 1000 by 600 and a neighbour begins at the
// edge before it plus one. The position 0.35 is the share of the left or top part, whether that is
// the viewer or the preview: about 350 across, 210 down. The tolerance of 3 leaves room for
// rounding and for how the splitter's 4 pixels are shared out.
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
        // With the preview hidden there is no splitter to measure from, so the viewer must fill
        // the area exactly and the checks of neighbouring edges are passed over.
        if (!c.preview) {
            EXPECT_EQ(r.viewer, area);
            EXPECT_TRUE(r.preview.is_empty());
            EXPECT_TRUE(r.splitter.is_empty());
            continue;
        }
        // The parts are named by their place rather than their role, so one set of checks serves
        // both orders. For LAYOUT_LEFT the preview is the first part and the viewer the second.
        const Rect& first = c.viewer_first ? r.viewer : r.preview;
        const Rect& second = c.viewer_first ? r.preview : r.viewer;
        if (c.side) {
            EXPECT_EQ(first.left, 0);
            // Nothing may overlap or leave a gap. If the first part ended at 349, a splitter of 4
            // would cover 350 to 353 and the second part would start at 354 and run to 999.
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

// One idle mailbox with the stock folders and open stores, kept under the test's own directory.
// The client is reached through email_client() and outlives each test, so whatever is put into it
// here must be taken out again in TearDown.
class MailboxPaneTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;

    void SetUp() override
    {
        EmailClient& c = email_client();
        // Mailboxes left by an earlier test would be counted and found here too. Removing index 0
        // until the count is 0 needs no index that shifts as the list shrinks.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        // The directory is set before the stock folders are added and the stores are opened last,
        // once there are folders to open them for. The tests use each folder's store directly and
        // do not bind one themselves.
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        folder_stores_open();
    }
    // Undoes SetUp on the shared client. The mailbox goes here, so box and every folder pointer
    // taken from it are dead afterwards; a pane showing one of the folders has to let go of it
    // before this runs.
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
    }
    MailboxControl* inbox() { return box->folders.at(FOLDER_KIND_INBOX); }
    // Builds a small message and appends it to the folder's store, which must be open. A failed
    // ASSERT here leaves this helper but not the test that called it, so the test goes on with
    // fewer messages and fails on its counts.
    void add(MailboxControl* f, const std::string& from, const std::string& subject, const std::string& date)
    {
        String text = make("From: " + from + "\r\nSubject: " + subject + "\r\nDate: " + date + "\r\n\r\nBody\r\n");
        ASSERT_EQ(f->store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    // The messages are added from the newest to the oldest, so with the newest at the top the
    // store indexes 0, 1 and 2 are also the rows 0, 1 and 2. Tests that write a plain index where
    // a row is meant rely on this; another order of dates or calls would break them.
    void three(MailboxControl* f)
    {
        add(f, "Alice <alice@example.test>", "Quarterly report", "Tue, 01 Dec 2026 09:30:00 +0000");
        add(f, "Bob <bob@example.test>", "Lunch on Friday", "Sun, 01 Nov 2026 12:00:00 +0000");
        add(f, "Carol <carol@example.test>", "Server maintenance", "Thu, 01 Oct 2026 18:15:00 +0000");
    }
    // Search texts are handed over in UTF-16. set_w takes the number of code units, while the
    // length of the resulting String counts bytes, which is why other places here divide a length
    // by 2.
    static String wide(const std::u16string& s)
    {
        String w;
        w.set_w(s.data(), int(s.size()));
        return w;
    }
};

// An entry's value is the index of its summary in the store, and row_of is the way back from that
// index to the row. Both directions are checked, since a sort moves the rows and leaves the
// store's order alone.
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
    // The added message is the fourth in the store, index 3, and its date, 2 December, is later
    // than the 1 December of the row that was first, so it goes in at row 0 and not at the end.
    EXPECT_EQ(pane.list.entries[0].value, 3);
    // The pane is a local while the folder lives until TearDown, and an added message reaches the
    // shown pane without any call on it. The link is therefore cut before the pane goes; the other
    // tests end the same way.
    pane.folder_show(nullptr);
}

// The states are asked for twice: first from the plain function with a folder, a current row and a
// count given by hand, then from a pane after a real selection, which shows that the pane passes
// its own values on.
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
    // The wanted values are single, selection and compose. Single needs a current row that exists
    // in the folder's list, selection needs a count above 0, and compose needs just a folder. A
    // locked mailbox takes the first two away and leaves compose. Row 7 of 3 loses single but
    // keeps selection, because the count is taken as given.
    const Case cases[] = {
        {nullptr, -1, 0, false, {false, false, false}},
        {inbox(), -1, 0, false, {false, false, true}},
        {inbox(), 1, 1, false, {true, true, true}},
        {inbox(), -1, 2, false, {false, true, true}},
        {inbox(), 7, 1, false, {false, true, true}}, // a row past the list
        {sent, 0, 1, false, {false, true, true}},    // the Sent folder is empty
        {inbox(), 1, 1, true, {false, false, true}},
    };
    // No pane shows these folders yet, so their row lists are built by hand: three rows for the
    // Inbox and none for Sent. The current rows in the cases are held against these lists.
    inbox()->list_update(inbox()->store->summaries);
    sent->list_update(sent->store->summaries);
    // The lock belongs to the mailbox and not to the folder, so its state is set anew for each
    // case. It is put back to idle after the loop, as the pane below would otherwise have its
    // message commands off.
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
    // The selection is reported to the pane by the list itself: the command states below change
    // with no call to selection_changed in between.
    ASSERT_TRUE(pane.list.select(1, LIST_EVENT_PROGRAM));
    EXPECT_TRUE(pane.commands.single);
    EXPECT_TRUE(pane.commands.selection);
    pane.folder_show(nullptr);
}

// Rows mean different things in the two viewers, a sorted position in the list and a summary index
// in the table, so a selection is not carried across a switch. The switch clears the current row,
// the marks and the preview in both directions, while the rows themselves stay.
TEST_F(MailboxPaneTest, ViewerTypeSwitchClearsTheSelectionAndClosesThePreview)
{
    three(inbox());
    MailboxPane pane;
    pane.folder_show(inbox());
    ASSERT_TRUE(pane.list.select(2, LIST_EVENT_PROGRAM));
    pane.selection_changed();
    // preview_index holds a summary index, not a row, so the row goes through summary_at_row
    // before it is compared.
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
    // Setting the cell and the row's mark changes the table alone; this call makes the pane take
    // the selection over. The preview becomes 2 without a conversion, since a table row is the
    // summary's own index.
    pane.table_selection_changed();
    EXPECT_EQ(inbox()->preview_index, 2);
    EXPECT_TRUE(pane.commands.single);
    // The search works on whichever viewer is shown. The text is in the message with index 0, so
    // the table's selection moves from 2 to 0 and the preview goes with it.
    EXPECT_TRUE(pane.search(wide(u"quarterly")));
    EXPECT_EQ(pane.current_index(), 0);
    EXPECT_EQ(inbox()->preview_index, 0);
    pane.viewer_type_set(42); // anything but 0 is the list
    EXPECT_EQ(pane.current_row(), -1);
    EXPECT_EQ(inbox()->preview_index, -1);
    EXPECT_EQ(inbox()->viewer_type, VIEWER_LIST);
    pane.folder_show(nullptr);
}

// First the matching rows are taken from folder_search_rows alone, then the pane's search is used,
// which also moves the selection and the preview and tells by its result whether there was a
// match.
TEST_F(MailboxPaneTest, TheSearchSelectsTheRowsHoldingTheText)
{
    three(inbox());
    MailboxPane pane;
    pane.folder_show(inbox());
    struct Case {
        std::u16string text;
        std::vector<int> rows;
    };
    // An empty text matches nothing rather than everything. The case "e" expects row 1 as well,
    // though neither the subject "Lunch on Friday" nor the name Bob has that letter, so the search
    // must look at more than these two, such as the sender's address.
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

// A message found by Search Messages: its row is the only selected one and
// the current one, in both viewers, and the preview shows it.
TEST_F(MailboxPaneTest, AFoundMessagesRowIsSelected)
{
    three(inbox());
    MailboxPane pane;
    pane.folder_show(inbox());
    // The found message is passed to the pane that MailboxPane::active points at, as SearchUi is
    // given no pane here. The pointer is saved and put back before the local pane goes, or it
    // would point at a dead object in later tests.
    MailboxPane* const was = MailboxPane::active;
    MailboxPane::active = &pane;
    // Row 0 is selected beforehand so that the count of 1 further down means something: had its
    // mark been kept, the found row would make the count 2.
    ASSERT_TRUE(pane.list.select(0, LIST_EVENT_PROGRAM));
    pane.selection_changed();
    SearchUi ui;
    const int lunch = inbox()->summary_at_row(1);
    ui.found(*inbox(), lunch);
    EXPECT_EQ(pane.current_row(), 1);
    EXPECT_EQ(pane.current_index(), lunch);
    EXPECT_EQ(pane.selected_count(), 1) << "the row selected before stayed selected";
    EXPECT_TRUE(pane.list.entries[1].selected());
    EXPECT_EQ(inbox()->preview_index, lunch);
    pane.viewer_type_set(VIEWER_TABLE);
    ui.found(*inbox(), 2);
    EXPECT_EQ(pane.current_index(), 2);
    EXPECT_EQ(pane.selected_count(), 1);
    EXPECT_EQ(inbox()->preview_index, 2);
    // The three messages have the indexes 0 to 2, so 3 is the first one outside. The call refuses
    // it and leaves the selection on 2.
    EXPECT_FALSE(pane.message_select(3)) << "no such message";
    EXPECT_EQ(pane.current_index(), 2);
    MailboxPane::active = was;
    pane.folder_show(nullptr);
}

// Layout and splitter position are kept by the folder, not by the pane, so one pane changes its
// arrangement as it goes from folder to folder. The Inbox gets 0.5 of 1000 pixels, an edge near
// 500; Sent gets the preview below at 0.35.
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
    // The toolbar and the sort and search bar take the top of the pane.
    EXPECT_GT(pane.viewers.top, 0);
    EXPECT_EQ(pane.list.outer_rect().top, pane.viewers.top);
    pane.folder_show(sent);
    EXPECT_EQ(pane.list.outer_rect().right, 999);
    const int height = pane.viewers.bottom - pane.viewers.top + 1;
    // The share is taken of the height left under the bars, and the top of that space is added.
    // With a top of 60 the height would be 540 and the edge would lie near 60 + 189 = 249.
    EXPECT_NEAR(pane.list.outer_rect().bottom, pane.viewers.top + 0.35 * height, 3)
        << "the Sent folder's preview is below";
    pane.folder_show(inbox());
    EXPECT_NEAR(pane.list.outer_rect().right, 500, 3) << "the Inbox kept its own position";
    // The stored share is compared as it was set. If it were recalculated from whole pixels each
    // time the folder is laid out, it would drift a little with every visit.
    EXPECT_DOUBLE_EQ(sent->splitter_position, 0.35);
    // Hidden, the list takes the pane; back on the right, the preview too.
    pane.layout_set(LAYOUT_HIDDEN);
    // The pane's layout_set writes to the folder being shown. The splitter position is left as it
    // was, which is why the list's edge is near 500 again once the preview returns.
    EXPECT_EQ(inbox()->layout, LAYOUT_HIDDEN);
    EXPECT_EQ(pane.list.outer_rect(), pane.viewers);
    EXPECT_EQ(pane.viewers.bottom, 599);
    pane.layout_set(LAYOUT_RIGHT);
    EXPECT_NEAR(pane.list.outer_rect().right, 500, 3);
    pane.folder_show(nullptr);
}

// Pressing an icon changes the mark of that row's message without a selection first. Each case
// presses twice, so the mark goes over and back and the next case starts from the same flags.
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
    // The squares are worked out from the row's own left, top and height, so the presses do not
    // depend on fixed pixels and follow a change in the height of the bars or rows. The height
    // adds 1 because the edges are inclusive.
    folder_list_hot_spots(row.left, row.top, row.bottom - row.top + 1, spots);
    const int i = pane.list.entries[0].value;
    // The flags are read from the store on each call; a copy taken once would not show what a
    // press has changed.
    const auto flags = [&] { return inbox()->store->summaries.at(i)->flags; };
    struct Case {
        HotSpot spot;
        uint32_t bit;
    };
    const Case cases[] = {{HotSpot::read, SUMMARY_READ}, {HotSpot::star, SUMMARY_STARRED}, {HotSpot::replied, SUMMARY_REPLIED}};
    for (const Case& c : cases) {
        const SpotRect& sp = spots[int(c.spot)];
        const int x = (sp.left + sp.right) / 2, y = (sp.top + sp.bottom) / 2;
        // Just the case's own bit is kept, so the comparison says nothing of other marks that
        // might change with it.
        const uint32_t before = flags() & c.bit;
        EXPECT_TRUE(pane.list.mouse_down(x, y, 0));
        EXPECT_NE(flags() & c.bit, before) << int(c.spot);
        EXPECT_TRUE(pane.list.mouse_down(x, y, 0));
        EXPECT_EQ(flags() & c.bit, before) << int(c.spot);
    }
    // The hand cursor over the icons, not over the texts nor over the
    // attachment square of a message without one.
    const SpotRect& star = spots[int(HotSpot::star)];
    EXPECT_TRUE(pane.list.hand_at((star.left + star.right) / 2, (star.top + star.bottom) / 2));
    EXPECT_FALSE(pane.list.hand_at((row.left + row.right) / 2, (row.top + row.bottom) / 2));
    const SpotRect& clip = spots[int(HotSpot::attachment)];
    EXPECT_FALSE(pane.list.hand_at((clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2));
    // The attachment square of a message without one is the row's.
    const uint32_t before = flags();
    (void)pane.list.mouse_down((clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2, 0);
    EXPECT_EQ(flags(), before);
    pane.folder_show(nullptr);
}

// A click on a row's text selects it alone; Down then moves that
// selection.
TEST_F(MailboxPaneTest, AClickThenDownLeavesOneRowSelected)
{
    three(inbox());
    WindowBase window;
    MailboxPane pane;
    pane.attach(&window);
    pane.rect_set(Rect(0, 0, 999, 599));
    pane.folder_show(inbox());
    const Rect row = pane.list.entry_rect_get(0);
    ASSERT_FALSE(row.is_empty());
    const int x = (row.left + row.right) / 2, y = (row.top + row.bottom) / 2;
    // What the window's click on the row's text hands the list.
    (void)pane.list.mouse_down(x, y, 0);
    // A press and a click are two separate steps for the list, so both are given here, in the
    // order in which a window would send them.
    pane.list.click_handle(0, LIST_EVENT_CLICK, x, y);
    ASSERT_EQ(pane.list.selected, 0);
    // A row counts if it is marked or if it is the current one. A mark left behind on row 0 after
    // Down would therefore show as 0 and 1, which a look at the current row alone would miss.
    const auto highlighted = [&] {
        std::vector<int> rows;
        for (int r = 0; r < pane.list.count(); ++r)
            if (pane.list.entries[size_t(r)].selected() || r == pane.list.selected)
                rows.push_back(r);
        return rows;
    };
    EXPECT_EQ(highlighted(), std::vector<int>({0}));
    ASSERT_TRUE(pane.list.key_down(KEY_DOWN, 0));
    EXPECT_EQ(highlighted(), std::vector<int>({1}));
    ASSERT_TRUE(pane.list.key_down(KEY_DOWN, 0));
    EXPECT_EQ(highlighted(), std::vector<int>({2}));
    ASSERT_TRUE(pane.list.key_down(KEY_UP, 0));
    EXPECT_EQ(highlighted(), std::vector<int>({1}));
    pane.folder_show(nullptr);
}

// The opener is a plain function with no place for a context, so what it records has to be kept
// outside the test. The test clears it before use.
std::vector<std::string> g_opened;
void open_recorded(MailboxControl& folder, int index) { g_opened.push_back(folder.message_path(index).data); }

// The double click is sent to the list as an event, without a mouse position, so it acts on the
// current row 1. The recorded path must be that of the summary behind the row, which shows that
// the row was turned into a summary index on the way.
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

// Answers each folder command with true. A button also needs somebody to answer its command, so
// with this in place the toolbar tests see the effect of the folder and the selection alone.
bool folder_handler_any(MailboxControl*, int32_t, int32_t) { return true; }

// Gives the place of a command in the toolbar's table, or -1 when it is not there. The result is
// used directly as an index into the buttons, so a command asked for in these tests has to be one
// from the table.
int button_index(int32_t command)
{
    for (int i = 0; i < TOOLBAR_BUTTON_COUNT; ++i)
        if (TOOLBAR_BUTTONS[i].command == command)
            return i;
    return -1;
}

// Whether a button is shown and whether it is enabled are two separate questions. The first
// depends on the folder's kind and on whether it is a top folder: the last case has the Inbox kind
// but is nested, and so loses Receive, 16409.
TEST(FolderToolbar, EachFolderKindShowsItsOwnButtons)
{
    struct Case {
        int32_t kind;
        bool top;
        int32_t shown, hidden;
    };
    // Receive in the Inbox only; Send and Send All in the Outbox; Resend
    // in Sent; Trust Sender in Spam and Quarantine; a sub-folder reads.
    const Case cases[] = {
        {FOLDER_KIND_INBOX, true, 16409, 16549},      {FOLDER_KIND_OUTBOX, true, 16549, 16411},
        {FOLDER_KIND_OUTBOX, true, 16434, 16409},     {FOLDER_KIND_SENT, true, 16537, 16409},
        {FOLDER_KIND_SPAM, true, 16437, 16411},       {FOLDER_KIND_QUARANTINE, true, 16437, 16547},
        {FOLDER_KIND_TRASH, true, 16411, 16437},      {FOLDER_KIND_INBOX, false, 16411, 16409},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.top ? " top" : " nested"));
        EXPECT_TRUE(folder_toolbar_button_used(c.kind, c.top, button_index(c.shown)));
        EXPECT_FALSE(folder_toolbar_button_used(c.kind, c.top, button_index(c.hidden)));
        // Every folder has the menu button and Search.
        EXPECT_TRUE(folder_toolbar_button_used(c.kind, c.top, TOOLBAR_BUTTON_COUNT - 1));
        EXPECT_TRUE(folder_toolbar_button_used(c.kind, c.top, button_index(16415)));
    }
    // The three states tell the buttons' needs apart. With rows selected but no current one, 16411
    // is off because it needs a single message, while 16416 is on because a selection is enough.
    // 16547 is on with nothing selected.
    PaneCommandStates none;
    PaneCommandStates one;
    one.single = one.selection = true;
    PaneCommandStates many; // rows selected, no current one
    many.selection = true;
    EXPECT_FALSE(folder_toolbar_button_enabled(button_index(16411), none));
    EXPECT_TRUE(folder_toolbar_button_enabled(button_index(16411), one));
    EXPECT_FALSE(folder_toolbar_button_enabled(button_index(16411), many));
    EXPECT_TRUE(folder_toolbar_button_enabled(button_index(16416), many));
    EXPECT_TRUE(folder_toolbar_button_enabled(button_index(16547), none));
}

// Adds settings, a window and a command handler to the base fixture, which the toolbar, the sort
// list and the search box need. Members are destroyed in reverse order, so the pane goes before
// the window it is attached to, and the settings go last.
class MailboxPaneBarsTest : public MailboxPaneTest {
protected:
    ClientSettings settings;
    WindowBase window;
    MailboxPane pane;
    FolderCommandHandler old_handler = nullptr;

    void SetUp() override
    {
        // The base comes first, as it makes the mailbox and its folders. The settings and the
        // handler are in place before the pane is attached and sized, so its first layout already
        // finds them.
        MailboxPaneTest::SetUp();
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        old_handler = folder_command_handler_set(folder_handler_any);
        pane.attach(&window);
        pane.rect_set(Rect(0, 0, 999, 599));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the pane lets go of its folder while the folder still exists, and
        // the client's pointer to the settings is cleared while the fixture still owns them. The
        // base then removes the mailbox.
        pane.folder_show(nullptr);
        (void)folder_command_handler_set(old_handler);
        email_client().settings = nullptr;
        MailboxPaneTest::TearDown();
    }
    ButtonControl& button(int32_t command) { return pane.bars.toolbar_buttons[button_index(command)]; }
    static bool hidden(const Control& c) { return c.flag_test(CONTROL_HIDDEN); }
    static bool enabled(const Control& c) { return !c.flag_test(CONTROL_DISABLED); }
};

// A button's state comes from three things, each changed here in turn: the folder decides what is
// shown, the selection and the command's handler decide what is enabled, and the appearance
// setting decides whether there are bars and texts at all.
TEST_F(MailboxPaneBarsTest, TheToolbarFollowsTheFolderAndTheSelection)
{
    three(inbox());
    pane.folder_show(inbox());
    EXPECT_FALSE(hidden(pane.bars.toolbar));
    EXPECT_FALSE(hidden(pane.bars.sort_bar));
    EXPECT_FALSE(hidden(pane.bars.search_box));
    EXPECT_FALSE(hidden(button(16409))) << "Receive in the Inbox";
    EXPECT_TRUE(hidden(button(16549))) << "no Send in the Inbox";
    // Nothing selected: the message buttons wait, Compose does not.
    EXPECT_FALSE(enabled(button(16411)));
    EXPECT_FALSE(enabled(button(16416)));
    EXPECT_FALSE(enabled(button(16413)));
    // Compose and Search need no message; each is enabled once something
    // answers it.
    EXPECT_EQ(enabled(button(16547)), command_available(16547));
    EXPECT_EQ(enabled(button(16415)), command_available(16415));
    ASSERT_TRUE(pane.list.select(1, LIST_EVENT_PROGRAM));
    pane.list.entries[1].entry_flags |= LIST_ENTRY_SELECTED;
    // The mark on the entry is set by hand after the list has already reported the new row, so the
    // pane is told once more to count it.
    pane.selection_changed();
    EXPECT_TRUE(enabled(button(16411)));
    EXPECT_TRUE(enabled(button(16413)));
    EXPECT_EQ(enabled(button(16416)), command_available(16416));
    // Shown again, the folder has no selection.
    pane.folder_show(inbox());
    EXPECT_FALSE(enabled(button(16411)));
    // A command nothing answers stays disabled, whatever the selection.
    (void)folder_command_handler_set(nullptr);
    // A row is selected again, so the missing handler is the one reason left for the button to be
    // off.
    ASSERT_TRUE(pane.list.select(0, LIST_EVENT_PROGRAM));
    pane.selection_changed();
    EXPECT_FALSE(enabled(button(16411)));
    (void)folder_command_handler_set(folder_handler_any);

    // The Outbox shows Send and not Receive.
    pane.folder_show(box->folders.at(FOLDER_KIND_OUTBOX));
    EXPECT_FALSE(hidden(button(16549)));
    EXPECT_TRUE(hidden(button(16409)));

    // "Hidden" hides the toolbar and the bar; the viewers take the pane.
    settings.find("MessagesListButtonAppearance")->number_set(BUTTONS_HIDDEN);
    pane.folder_show(inbox());
    EXPECT_TRUE(hidden(pane.bars.toolbar));
    EXPECT_TRUE(hidden(pane.bars.sort_bar));
    // With the toolbar and the sort bar gone, nothing is taken off the top, and the viewers start
    // at the pane's own top edge, 0.
    EXPECT_EQ(pane.viewers.top, 0);
    // "Icon": the list's buttons lose their texts; the table keeps them.
    settings.find("MessagesListButtonAppearance")->number_set(BUTTONS_ICON);
    // A layout is enough to take up a changed appearance; the folder need not be shown again.
    pane.layout();
    String text;
    button(16411).text_get(text);
    EXPECT_EQ(text.length, 0);
    pane.viewer_type_set(VIEWER_TABLE);
    button(16411).text_get(text);
    EXPECT_EQ(std::string(text.data ? text.data : ""), "Reply");
}

// The sort order belongs to the folder, so it has to survive a visit to another folder, and the
// sort list has to show it on return. The search box is then followed from its text to the
// selected row.
TEST_F(MailboxPaneBarsTest, TheSortListAndTheSearchBoxDriveTheList)
{
    three(inbox());
    pane.folder_show(inbox());
    const auto subject_at = [&](int row) {
        const String t = inbox()->store->summaries.at(pane.list.entries[size_t(row)].value)->subject_text();
        // The subject is held as UTF-16 and its length counts bytes, so half of it is the number
        // of characters to copy.
        return std::u16string(t.data_w(), size_t(t.length / 2));
    };
    EXPECT_EQ(subject_at(0), u"Quarterly report");
    // "Date (oldest at top)" from the list.
    pane.bars_sort_chosen(FOLDER_SORT_OLDEST_FIRST);
    // Choosing an order stores it in the folder and sorts the rows at once: the October message,
    // last before, is now in row 0.
    EXPECT_EQ(inbox()->viewer_sort, FOLDER_SORT_OLDEST_FIRST);
    EXPECT_EQ(subject_at(0), u"Server maintenance");
    // The folder shown again shows its order in the list.
    pane.folder_show(box->folders.at(FOLDER_KIND_SENT));
    pane.folder_show(inbox());
    const int sel = pane.bars.sort_list.selected_index();
    ASSERT_GE(sel, 0);
    // The entry's value is compared and not its position, so the orders in the sort list can be
    // rearranged without breaking this.
    EXPECT_EQ(pane.bars.sort_list.list.entries[size_t(sel)].value, FOLDER_SORT_OLDEST_FIRST);

    // The search box's text, searched by Enter's command, selects the rows.
    ASSERT_TRUE(pane.bars.search_box.text_set_w(u"lunch"));
    // The command reads the box, keeps what it read in search_text and then searches. It returns
    // false for a command that is not its own, as the last check shows, so the caller can pass
    // that one on.
    EXPECT_TRUE(pane.search_command(COMMAND_FOLDER_SEARCH));
    EXPECT_EQ(std::u16string(pane.search_text.data_w(), size_t(pane.search_text.length / 2)), u"lunch");
    // Checked with ASSERT because the index is used to fetch a summary on the next line, and -1
    // would stand for no current message.
    ASSERT_GE(pane.current_index(), 0);
    const String found = inbox()->store->summaries.at(pane.current_index())->subject_text();
    EXPECT_EQ(std::u16string(found.data_w(), size_t(found.length / 2)), u"Lunch on Friday");
    EXPECT_EQ(pane.selected_count(), 1);
    // Other commands are not the search's.
    EXPECT_FALSE(pane.search_command(16411));
}

// The data is chosen so that sorting by the shown text would give another order. By date a is from
// 2025, then c from October and b from November 2026, so a, c, b. By size 9, 20 and 100 give a, c,
// b again, where text would put 100 before 20. The headers are equally long and do not disturb
// this.
TEST_F(MailboxPaneBarsTest, TheTableSortsDatesAndSizesByTheirValues)
{
    // Sizes 9, 100 and 20 bytes of body; dates out of text order.
    const struct {
        const char* subject;
        const char* date;
        int body;
    } msgs[] = {{"a", "Tue, 09 Dec 2025 09:30:00 +0000", 9},
                {"b", "Sun, 10 Nov 2026 12:00:00 +0000", 100},
                {"c", "Thu, 01 Oct 2026 18:15:00 +0000", 20}};
    for (const auto& m : msgs) {
        String text = make(std::string("From: x@example.test\r\nSubject: ") + m.subject + "\r\nDate: " + m.date +
                           "\r\n\r\n" + std::string(size_t(m.body), 'x') + "\r\n");
        ASSERT_EQ(inbox()->store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    pane.folder_show(inbox());
    pane.viewer_type_set(VIEWER_TABLE);
    TableControl& t = pane.table;
    const auto order = [&] {
        std::string out;
        for (int p = 0; p < t.row_count(); ++p) {
            // The table keeps its rows in the summaries' order and sorts just the display, so a
            // position on the screen is first turned into a row and the row serves as the summary
            // index.
            const String s = inbox()->store->summaries.at(t.display_row_get(p))->subject_text();
            out += char(s.data_w()[0]);
        }
        return out;
    };
    struct Case {
        int column;
        bool ascending;
        const char* order;
    };
    const Case cases[] = {{TABLE_COLUMN_SENT, true, "acb"},
                          {TABLE_COLUMN_SENT, false, "bca"},
                          {TABLE_COLUMN_SIZE, true, "acb"},
                          {TABLE_COLUMN_SIZE, false, "bca"},
                          {TABLE_COLUMN_SUBJECT, false, "cba"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(t.sort_by(c.column, c.ascending));
        EXPECT_EQ(order(), c.order) << c.column << " " << c.ascending;
    }
    // A rebuild keeps the chosen order in the Inbox.
    ASSERT_TRUE(t.sort_by(TABLE_COLUMN_SENT, false));
    // Rebuilds the rows as after a change in the folder. The column and the direction must both
    // survive: b, the newest, is still at the top.
    pane.rows_update(false);
    EXPECT_FALSE(pane.table_sort_skipped);
    EXPECT_EQ(t.sort_column, TABLE_COLUMN_SENT);
    EXPECT_EQ(order(), "bca");
}

// Sorting again on each rebuild is dropped once a folder reaches FOLDER_TABLE_SORT_SKIP_ROWS rows,
// except in the Inbox. One row below the limit and the limit itself are tried in the Trash and in
// the Inbox, so of the four rounds just the full Trash skips.
TEST_F(MailboxPaneBarsTest, ALargeFolderOtherThanTheInboxSkipsTheTablesSortOnARebuild)
{
    for (MailboxControl* f : {box->folders.at(FOLDER_KIND_TRASH), inbox()}) {
        for (int n : {FOLDER_TABLE_SORT_SKIP_ROWS - 1, FOLDER_TABLE_SORT_SKIP_ROWS}) {
            SCOPED_TRACE(std::to_string(f->kind) + " " + std::to_string(n));
            f->store->summaries.clear();
            // Summaries straight in the list, newest last.
            for (int i = 0; i < n; ++i) {
                EmailSummary* s = f->store->summaries.add_new();
                // Each summary is one step later than the one before, and a day stops at 28 so
                // that it exists in each month. Twelve such months make 336 steps: 335 gives 28
                // December 2000, 336 gives 1 January 2001 and 340 gives 5 January 2001.
                s->received.date.year = int16_t(2000 + i / 336);
                s->received.date.month = uint8_t(1 + i / 28 % 12);
                s->received.date.day = uint8_t(1 + i % 28);
                s->flags = SUMMARY_READ;
            }
            f->viewer_type = VIEWER_TABLE;
            pane.folder_show(f);
            // A sort asked for directly is carried out at any size. The check after it makes sure
            // that the newest is on top before the rebuild, so that a return to row 0 afterwards
            // can come from the rebuild alone.
            ASSERT_TRUE(pane.table.sort_by(TABLE_COLUMN_RECEIVED, false));
            EXPECT_NE(pane.table.display_row_get(0), 0);
            pane.rows_update(false);
            const bool skip = n >= FOLDER_TABLE_SORT_SKIP_ROWS && f != inbox();
            EXPECT_EQ(pane.table_sort_skipped, skip);
            // A skipped sort also clears the sort column to -1, so the table does not claim an
            // order its rows no longer have.
            EXPECT_EQ(pane.table.sort_column, skip ? -1 : TABLE_COLUMN_RECEIVED);
            // Skipped: the summaries' order; else newest first.
            EXPECT_EQ(pane.table.display_row_get(0), skip ? 0 : n - 1);
            f->store->summaries.clear();
            pane.folder_show(nullptr);
        }
    }
}

// The cell is split into four equal parts, from the left: read, star, replied and clip. The first
// three change a mark and do not select the row; the clip selects it, and does so just for a
// message with attachments.
TEST_F(MailboxPaneBarsTest, TheNewColumnsPartsToggleTheirMarks)
{
    three(inbox());
    inbox()->viewer_type = VIEWER_TABLE;
    pane.folder_show(inbox());
    TableControl& t = pane.table;
    ASSERT_EQ(t.row_count(), 3);
    const int row = t.display_row_get(0);
    const auto flags = [&] { return inbox()->store->summaries.at(row)->flags; };
    const TableColumn* col = t.column_get(TABLE_COLUMN_NEW);
    ASSERT_NE(col, nullptr);
    // A quarter of the column's width is one part. The check that it is above 1 keeps the clicks
    // of neighbouring parts from falling on the same pixel.
    const int w = col->width / 4;
    ASSERT_GT(w, 1);
    const int y = t.rows_area_get().top + t.row_height / 2;
    // Gives the middle of a part, so that rounding cannot move a click into the next one. With the
    // column at 0 and parts of 20, part 2 is clicked at 0 + 40 + 10 = 50.
    const auto at = [&](int part) { return t.column_x(TABLE_COLUMN_NEW) + part * w + w / 2; };
    struct Case {
        int part;
        uint32_t bit;
    };
    const Case cases[] = {{0, SUMMARY_READ}, {1, SUMMARY_STARRED}, {2, SUMMARY_REPLIED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const uint32_t before = flags() & c.bit;
        EXPECT_TRUE(t.click(at(c.part), y, 0));
        EXPECT_NE(flags() & c.bit, before);
        // Shift held: nothing.
        EXPECT_TRUE(t.click(at(c.part), y, MOUSE_SHIFT));
        EXPECT_NE(flags() & c.bit, before);
        EXPECT_TRUE(t.click(at(c.part), y, 0));
        EXPECT_EQ(flags() & c.bit, before);
    }
    // The read part also sets the check and the bold.
    const bool unread = !(flags() & SUMMARY_READ);
    // The check stands for unread, the opposite of the SUMMARY_READ bit, so the two must change
    // together when the read part is clicked.
    EXPECT_EQ(t.cell_checked_get(row, TABLE_COLUMN_NEW), unread);
    (void)t.click(at(0), y, 0);
    EXPECT_EQ(t.cell_checked_get(row, TABLE_COLUMN_NEW), !unread);
    (void)t.click(at(0), y, 0);
    // A double click on the replied part toggles it back; elsewhere in the
    // column it does nothing.
    const uint32_t before = flags();
    (void)t.click(at(2), y, 0);
    // A double click arrives after a first click that has already changed the mark. The replied
    // part changes it back, so the pair leaves the flags as they were.
    EXPECT_TRUE(t.double_click(at(2), y, 0));
    EXPECT_EQ(flags(), before);
    EXPECT_TRUE(t.double_click(at(1), y, 0));
    EXPECT_EQ(flags(), before);
    // The clip of a message without attachments, and beyond the parts.
    EXPECT_TRUE(t.click(at(3), y, 0));
    EXPECT_EQ(flags(), before);
    // None of the clicks so far has selected the message, so a current index after the next click
    // can come from the clip alone.
    EXPECT_EQ(pane.current_index(), -1);
    // With an attachment the clip selects the message.
    inbox()->store->summaries.at(row)->flags |= SUMMARY_ATTACHMENT;
    EXPECT_TRUE(t.click(at(3), y, 0));
    EXPECT_EQ(pane.current_index(), row);
}

std::vector<std::u16string> g_contacts;
// Keeps a copy of the address as characters; the String is UTF-16 and counts its length in bytes.
void contact_recorded(const String& a) { g_contacts.emplace_back(a.data_w(), size_t(a.length / 2)); }

// The setting decides which of two events shows the contact, so both are sent under each value and
// the total is watched: a press under 1 makes it 1, a double click under 2 makes it 2, and under 0
// it stays there.
TEST_F(MailboxPaneBarsTest, ThePortraitAndTheClipOfAListRow)
{
    three(inbox());
    pane.folder_show(inbox());
    const PortraitContactFn old = portrait_contact_show_set(contact_recorded);
    g_contacts.clear();
    const Rect row = pane.list.entry_rect_get(0);
    SpotRect spots[HOT_SPOT_COUNT];
    folder_list_hot_spots(row.left, row.top, row.bottom - row.top + 1, spots);
    const int i = pane.list.entries[0].value;
    const SpotRect& face = spots[int(HotSpot::portrait)];
    const int fx = (face.left + face.right) / 2, fy = (face.top + face.bottom) / 2;
    // "View contact on click" (1, the default), on double click (2), no
    // reaction (0).
    SettingValue* reaction = settings.find("PortraitsReaction");
    ASSERT_NE(reaction, nullptr);
    reaction->number_set(1);
    EXPECT_TRUE(pane.list.mouse_down(fx, fy, 0));
    ASSERT_EQ(g_contacts.size(), 1u);
    // The contact is looked up by the bare address: the sender's name and the angle brackets are
    // gone.
    EXPECT_EQ(g_contacts[0], u"alice@example.test");
    (void)pane.list.double_click(fx, fy, 0);
    EXPECT_EQ(g_contacts.size(), 1u);
    reaction->number_set(2);
    (void)pane.list.mouse_down(fx, fy, 0);
    EXPECT_EQ(g_contacts.size(), 1u);
    EXPECT_TRUE(pane.list.double_click(fx, fy, 0));
    EXPECT_EQ(g_contacts.size(), 2u);
    reaction->number_set(0);
    (void)pane.list.mouse_down(fx, fy, 0);
    (void)pane.list.double_click(fx, fy, 0);
    EXPECT_EQ(g_contacts.size(), 2u);
    (void)portrait_contact_show_set(old);

    // The clip of a message with an attachment selects it and shows the
    // preview's Attachments tab.
    inbox()->store->summaries.at(i)->flags |= SUMMARY_ATTACHMENT;
    const SpotRect& clip = spots[int(HotSpot::attachment)];
    EXPECT_TRUE(pane.list.mouse_down((clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2, 0));
    EXPECT_EQ(pane.current_index(), i);
    // The attachment is just a flag set on the summary, with no real part in the message. The tab
    // is therefore chosen from the click and not from what the message holds.
    EXPECT_EQ(pane.preview.open_tab(), EMAIL_TAB_ATTACHMENTS);
}

// Stands in for today's date, so that the words in a row do not depend on the day the test runs.
// The clock is a plain function, hence the variable outside the test.
int g_day = 0;
int fixed_day() { return g_day; }

// The Received header and the Date header lie two weeks apart, so the row can agree with just one
// of them. Today is set to the day of arrival first and then moved a week on, which covers both
// the word and the full date.
TEST_F(MailboxPaneTest, AListRowShowsWhenTheMessageArrivedNotItsDateHeader)
{
    // Written on the 1st, received on the 15th at 08:05.
    String text = make("Received: from mx.example.test by mail.example.net; Tue, 15 Dec 2026 08:05:00 +0000\r\n"
                       "From: Ann <ann@example.test>\r\nSubject: Late\r\n"
                       "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\n\r\nBody\r\n");
    ASSERT_EQ(inbox()->store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    const EmailSummary& s = *inbox()->store->summaries.at(0);
    g_day = s.received.date.day_number();
    const FolderClockFn old = folder_clock_set(fixed_day);
    const String date = folder_list_row_date(s);
    const std::u16string shown(date.data_w(), size_t(date.length / 2));
    // rfind from position 0 can match at the start alone, so this asks whether the text begins
    // with the word; the time that follows is left open.
    EXPECT_EQ(shown.rfind(u"Today ", 0), 0u) << "the day it arrived is today";
    EXPECT_EQ(s.received.date.day, 15);
    EXPECT_EQ(s.sent.date.day, 1);
    // A week later the row shows the arrival's date, not the 1st.
    g_day += 7;
    const String later = folder_list_row_date(s);
    const String arrival = folder_list_date_text(MessageDateFormats(), s.received, g_day);
    EXPECT_EQ(std::u16string(later.data_w(), size_t(later.length / 2)),
              std::u16string(arrival.data_w(), size_t(arrival.length / 2)));
    (void)folder_clock_set(old);
}

} // namespace

namespace {

// What the last composition was given, and how many there have been. The count tells a command
// that composed nothing from one that composed the same thing again.
struct Composed {
    int count = 0;
    int mode = 0;
    std::string to, cc, subject;
};
Composed g_composed;

// Takes the place of the compose window: it copies the mode and the fields out of the setup and
// returns as if the user had closed the window without sending. No window is opened, and the code
// that runs after a sent message is not reached.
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
// compose command with the answered message's addresses; a cancelled reply
// leaves the message unanswered; without a previewed message nothing is
// composed.
TEST_F(MailboxPaneTest, ReplyReplyAllAndForwardOfThePreviewedMessage)
{
    // Reply to all needs to know which address is this mailbox's own in order to leave it out of
    // the recipients.
    box->email = make("Me <me@example.test>");
    // Making this object installs the recorder and keeps the opener that was there; its destructor
    // puts things back. A failed ASSERT returns from the test early, and the destructor runs then
    // as well, so later tests do not compose through the recorder.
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

    // The result says that the command was taken care of, not that something was composed; the
    // count tells that. Without the compose commands, at the end, the result is false instead.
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
    // The window was closed without sending: the message stays unanswered
    // (the mark after a sent reply: message_commands_test).
    EXPECT_FALSE(inbox()->store->summaries.at(0)->flags & SUMMARY_REPLIED);

    EXPECT_TRUE(message_command(pane, COMMAND_REPLY_ALL, 0));
    EXPECT_EQ(g_composed.count, 2);
    // The message went to this mailbox and to Dan, with Carol in copy. Both of them end up in the
    // reply's copy line, this mailbox is dropped, and Alice is not repeated there because the
    // reply already goes to her.
    EXPECT_NE(g_composed.cc.find("dan@example.test"), std::string::npos) << g_composed.cc;
    EXPECT_NE(g_composed.cc.find("carol@example.test"), std::string::npos) << g_composed.cc;
    EXPECT_EQ(g_composed.cc.find("me@example.test"), std::string::npos) << "not to this mailbox: " << g_composed.cc;
    EXPECT_EQ(g_composed.cc.find("alice@example.test"), std::string::npos) << "the reply's To: " << g_composed.cc;

    EXPECT_TRUE(message_command(pane, COMMAND_FORWARD, 0));
    EXPECT_EQ(g_composed.count, 3);
    EXPECT_EQ(g_composed.mode, COMPOSE_MODE_FORWARD);
    // A forward has no recipient yet, so nothing of the answered message's addresses may be
    // carried over.
    EXPECT_EQ(g_composed.to, "");
    EXPECT_EQ(g_composed.subject, "Fwd:Plans");

    message_compose_commands_set(false);
    EXPECT_FALSE(message_command(pane, COMMAND_REPLY, 0)) << "without the compose command, not carried out";
    EXPECT_EQ(g_composed.count, 3);
    pane.folder_show(nullptr);
}
