// The Customize Toolbar window on the headless framework: its rows follow
// the toolbar's order, every change reaches the toolbar at once, Reset
// brings the defaults back, Cancel puts back what was saved and OK keeps
// it and tells the host. Also the toolbar's drop-down items.

#include "tests/controls/controls_world.h"

#include "controls/bars/kx_toolbar.h"
#include "controls/bars/kx_toolbar_customize.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/combo/kx_combobox.h"
#include "system/config/kx_globals_ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// A toolbar of four glyph buttons over the test window: A, B (a group end
// by default), C, D (hidden by default).
class TestToolbar final : public ToolbarControl {
public:
    // TOOL_HIDDEN given when D is added also becomes its default, which is why Reset hides D
    // again. The persisted appearance makes the Customize window show its appearance list, and the
    // 800 pixels of bounds give the layout a width to work with.
    explicit TestToolbar(WindowBase* window)
    {
        host_window = window;
        appearance_persisted = true;
        bounds = Rect(0, 0, 799, 99);
        button_add_ex(10, 501, "Tip A", "A", 0);
        button_add_ex(11, 502, "Tip B", "B", TOOL_LAST_IN_GROUP_DEFAULT);
        button_add_ex(12, 503, "Tip C", "C", 0);
        button_add_ex(13, 504, "Tip D", "D", TOOL_HIDDEN);
    }
    // The toolbar gets no timer, and issued commands go nowhere. What these tests see is the
    // repaint count, the count of changes and the messages the base class posts to the host
    // window.
    void hover_timer_start() override {}
    void hover_timer_stop() override {}
    void repaint_request() override { ++repaints; }
    void command_issue(int32_t) override {}
    WindowBase* command_window() override { return host_window; }
    // Counted here as well: a modal loop hands what is posted to the host
    // on to it, so the queue alone cannot say what happened while one ran.
    void changed() override
    {
        ++changes_told;
        // The base call has to stay: it posts the change to the host, and changes() below reads it
        // from there.
        ToolbarControl::changed();
    }
    int repaints = 0;
    int changes_told = 0;
};

// The window with a script run once it is built, as a user would act on
// it while it runs.
class ScriptedWindow final : public ToolbarCustomizeWindow {
public:
    void layout() override
    {
        ToolbarCustomizeWindow::layout();
        // A layout that comes before the window is built or has its native window leaves the
        // script waiting for a later one.
        if (script && built && hwnd) {
            auto s = std::move(script);
            // The script's own edits can cause another layout, which would enter here again. The
            // member is therefore emptied before the call, and set to null explicitly because a
            // moved-from std::function is not certain to be empty.
            script = nullptr;
            s(*this);
        }
    }
    std::function<void(ScriptedWindow&)> script;
};

class ToolbarCustomize : public ControlsTest {
public:
    // A row's id is the index of its item in the toolbar, so the ids from top to bottom can be
    // compared directly with the toolbar's order.
    std::vector<uint32_t> ids(ToolbarCustomizeWindow& win)
    {
        std::vector<uint32_t> out;
        for (int r = 0; r < win.table.row_count(); ++r)
            out.push_back(win.table.row_id_get(r));
        return out;
    }
    static std::vector<int32_t> order_of(const std::vector<uint32_t>& v) { return {v.begin(), v.end()}; }
    // The toolbar's shown items from left to right.
    static std::string shown(TestToolbar& tb)
    {
        // Laid out afresh, since the rectangles are what is sorted. Only left edges are compared,
        // so the result reads as the toolbar's order only while the items share one row.
        tb.buttons_layout();
        std::vector<std::pair<int, std::string>> xs;
        for (const auto& item : tb.items)
            if (!(item->flags & TOOL_HIDDEN))
                xs.emplace_back(item->rect.left, item->name);
        std::sort(xs.begin(), xs.end());
        std::string out;
        for (const auto& x : xs)
            out += x.second;
        return out;
    }
    // A move as the table's Move buttons make it: one step in storage,
    // then the owners' notice.
    static void row_move(ToolbarCustomizeWindow& win, int from, int to)
    {
        // A fatal assertion returns from this helper alone: after a refused move the owner is not
        // notified, but the calling test goes on with its next line.
        ASSERT_TRUE(win.table.row_move(from, to));
        win.table_row_moved(&win.table, from, to);
    }
    std::vector<uint32_t> changes()
    {
        // Reading empties the queue, so each call reports what was posted since the one before.
        // Commands other than the change notice are dropped on the way.
        std::vector<uint32_t> out;
        for (uint32_t c : posted_commands())
            if (c == uint32_t(TOOLBAR_CMD_CHANGED))
                out.push_back(c);
        return out;
    }
};

TEST_F(ToolbarCustomize, RowsFollowTheOrderWhichIsRebuiltWhenItIsNotWhole)
{
    const struct {
        std::vector<int32_t> order;
        // An order is accepted only if it names each of the four items exactly once; otherwise
        // creation order replaces all of it. {0, 0, 1, 2} has the right length and still fails,
        // because item 3 is absent.
        std::vector<int32_t> rows;
    } cases[] = {
        {{}, {0, 1, 2, 3}},           // creation order
        {{2, 0, 3, 1}, {2, 0, 3, 1}}, // the user's order
        {{0, 1}, {0, 1, 2, 3}},       // items added since
        {{0, 0, 1, 2}, {0, 1, 2, 3}}, // an item twice
        {{0, 1, 2, 9}, {0, 1, 2, 3}}, // an index that names no item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.order));
        TestToolbar tb(&w);
        tb.order = c.order;
        ToolbarCustomizeWindow win;
        ASSERT_TRUE(win.items_table_fill(tb, &w));
        EXPECT_EQ(tb.order, c.rows);
        EXPECT_EQ(order_of(ids(win)), c.rows);
        for (int r = 0; r < win.table.row_count(); ++r) {
            // Row r shows the item that the order names there, not item r: with {2, 0, 3, 1} row 0
            // must show C's name, tip and flags.
            const ToolItem& item = *tb.item_at(c.rows[size_t(r)]);
            std::string text;
            EXPECT_EQ(win.table.cell_text_get(text, r, TOOLBAR_COLUMN_COMMAND), item.name);
            EXPECT_EQ(win.table.cell_text_get(text, r, TOOLBAR_COLUMN_DESCRIPTION), item.tip);
            EXPECT_EQ(win.table.cell_checked_get(r, TOOLBAR_COLUMN_VISIBLE), !(item.flags & TOOL_HIDDEN));
            EXPECT_EQ(win.table.cell_checked_get(r, TOOLBAR_COLUMN_LAST_IN_GROUP),
                      (item.flags & TOOL_LAST_IN_GROUP) != 0);
        }
        EXPECT_TRUE(changes().empty()) << "filling changes nothing";
    }
}

TEST_F(ToolbarCustomize, TheWindowAsBuilt)
{
    TestToolbar tb(&w);
    ToolbarCustomizeWindow win;
    ASSERT_TRUE(win.items_table_fill(tb, &w));
    EXPECT_EQ(std::string(win.title.data), "Customize Toolbar");
    EXPECT_EQ(win.parent, &w);
    EXPECT_TRUE(win.flag_test(WINDOW_NO_EXIT | WINDOW_NO_CLOSE));
    const char* const titles[] = {"Command", "Visible", "Last in Group", "Description"};
    ASSERT_EQ(win.table.column_count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(win.table.column_title(i), titles[i]);
    EXPECT_TRUE(win.table.column_is_check(TOOLBAR_COLUMN_VISIBLE));
    EXPECT_TRUE(win.table.column_is_check(TOOLBAR_COLUMN_LAST_IN_GROUP));
    EXPECT_TRUE(win.table.table_flags & TABLE_MOVE_ALLOWED);
    bool reset = false;
    // Searched by command, so the test does not depend on the place of the Reset button among the
    // table's own buttons.
    for (const auto& f : win.table.feature_buttons)
        reset = reset || f->button.command == TOOLBAR_CMD_RESET;
    EXPECT_TRUE(reset);
    EXPECT_EQ(win.size_list.count(), TOOLBAR_SIZES);
    EXPECT_EQ(win.size_list.list_value_get(), TOOLBAR_SIZE_NORMAL);
    EXPECT_EQ(win.appearance_list.list_value_get(), 0);
    EXPECT_EQ(win.rows_field.int_get(), 1);
    // The casts give the list one element type; the four pointers are to different control
    // classes.
    for (Control* c : {static_cast<Control*>(&win.table), static_cast<Control*>(&win.rows_field),
                       static_cast<Control*>(&win.appearance_list), static_cast<Control*>(&win.ok_button)})
        EXPECT_TRUE(c->is_visible());
}

TEST_F(ToolbarCustomize, CheckCellsChangeTheToolbarAtOnce)
{
    const struct {
        int row, column;
        bool on;
        int item;
        uint32_t flag;
        bool set;
        const char* shown;
    } cases[] = {
        {0, TOOLBAR_COLUMN_VISIBLE, false, 0, TOOL_HIDDEN, true, "BC"},
        {3, TOOLBAR_COLUMN_VISIBLE, true, 3, TOOL_HIDDEN, false, "ABCD"},
        {0, TOOLBAR_COLUMN_LAST_IN_GROUP, true, 0, TOOL_LAST_IN_GROUP, true, "ABC"},
        {1, TOOLBAR_COLUMN_LAST_IN_GROUP, false, 1, TOOL_LAST_IN_GROUP, false, "ABC"},
    };
    // Each case starts from a new toolbar and window, so the expected strings differ from the
    // initial "ABC" by one change only. Visible is the inverse of its flag: unticking row 0 sets
    // TOOL_HIDDEN on A and leaves "BC".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row * 10 + c.column);
        TestToolbar tb(&w);
        ToolbarCustomizeWindow win;
        ASSERT_TRUE(win.items_table_fill(tb, &w));
        // Taken after the fill, so that only repaints caused by the cell are counted.
        const int repaints = tb.repaints;
        ASSERT_TRUE(win.table.cell_checked_set(c.row, c.column, c.on));
        EXPECT_EQ((tb.item_at(c.item)->flags & c.flag) != 0, c.set);
        // This must be checked before shown() is called, because shown() lays the toolbar out
        // itself and would hide a layout that was left undone.
        EXPECT_FALSE(tb.layout_needed) << "laid out at once";
        EXPECT_GT(tb.repaints, repaints);
        EXPECT_EQ(changes().size(), 1u) << "the host hears of each change";
        EXPECT_EQ(shown(tb), c.shown);
    }
}

TEST_F(ToolbarCustomize, MovedRowsReorderTheToolbar)
{
    TestToolbar tb(&w);
    ToolbarCustomizeWindow win;
    ASSERT_TRUE(win.items_table_fill(tb, &w));
    // A moves from row 0 to row 1, which turns 0, 1, 2, 3 into 1, 0, 2, 3. D is last and hidden,
    // so the visible result is "BAC".
    row_move(win, 0, 1);
    EXPECT_EQ(tb.order, (std::vector<int32_t>{1, 0, 2, 3}));
    EXPECT_EQ(shown(tb), "BAC");
    row_move(win, 1, 2);
    EXPECT_EQ(tb.order, (std::vector<int32_t>{1, 2, 0, 3}));
    EXPECT_EQ(shown(tb), "BCA");
    // Sorting by a column changes the view, not the toolbar.
    ASSERT_TRUE(win.table.sort_by(TOOLBAR_COLUMN_COMMAND, false));
    // Changing a cell makes the window write its state to the toolbar once more. If it took the
    // sorted view for the order, the order B, C, A, D would be lost here.
    win.table.cell_checked_set(0, TOOLBAR_COLUMN_LAST_IN_GROUP, true);
    EXPECT_EQ(tb.order, (std::vector<int32_t>{1, 2, 0, 3}));
    // A row id that names no item still holds its place and changes
    // nothing.
    win.table.row_id_set(3, 77);
    // From and to are the same, so no row moves; the call only makes the window read its row ids
    // again. The 77 goes into the order as it stands, and D keeps its hidden flag.
    win.table_row_moved(&win.table, 3, 3);
    EXPECT_EQ(tb.order, (std::vector<int32_t>{1, 2, 0, 77}));
    EXPECT_EQ(tb.item_at(3)->flags & TOOL_HIDDEN, TOOL_HIDDEN);
}

TEST_F(ToolbarCustomize, AppearanceSizeAndRows)
{
    TestToolbar tb(&w);
    ToolbarCustomizeWindow win;
    ASSERT_TRUE(win.items_table_fill(tb, &w));
    // select_notify acts as a choice by the user and reaches the toolbar without a call to
    // apply().
    ASSERT_TRUE(win.appearance_list.select_notify(1, COMBO_REASON_CHOICE));
    EXPECT_EQ(tb.appearance, 1);
    ASSERT_TRUE(win.size_list.select_notify(0, COMBO_REASON_CHOICE));
    EXPECT_EQ(tb.size, 0);
    EXPECT_STREQ(toolbar_size_name(tb.size), "Gigantic");
    const struct {
        const char* text;
        int rows;
    } rows[] = {{"3", 3}, {"", 1}, {"9", 5}, {"2", 2}};
    // The toolbar holds the number within 1 and its maximum of 5 rows: "9" becomes 5. The table
    // ends on 2 so that the spin step after it has room to reach 3.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // A whole new text, as the user's edits change it.
        win.rows_field.text_set_undoable(r.text);
        EXPECT_EQ(tb.rows, r.rows) << "a field without a number gives 0, which the layout raises to 1";
    }
    ASSERT_TRUE(win.rows_field.feature_command(Editbox::EDIT_COMMAND_SPIN_UP));
    EXPECT_EQ(tb.rows, 3) << "the spin button steps by one";
    EXPECT_FALSE(changes().empty());
}

TEST_F(ToolbarCustomize, OneRowToolbarsAndFixedAppearanceLeaveTheirLinesOut)
{
    TestToolbar tb(&w);
    // Both are set before the fill, which decides from them which lines the window shows.
    tb.maximum_rows = 1;
    tb.appearance_persisted = false;
    ToolbarCustomizeWindow win;
    ASSERT_TRUE(win.items_table_fill(tb, &w));
    EXPECT_FALSE(win.rows_field.is_visible());
    EXPECT_FALSE(win.rows_label.is_visible());
    EXPECT_FALSE(win.appearance_list.is_visible());
    EXPECT_TRUE(win.size_list.is_visible());
    // A value put into a hidden field must not get through: apply() leaves rows at 1 although the
    // field says 3. The same holds for the appearance, where select() changes the list without a
    // notice and apply() is called by hand.
    win.rows_field.text_set("3");
    win.apply();
    EXPECT_EQ(tb.rows, 1);
    win.appearance_list.select(1);
    win.apply();
    EXPECT_EQ(tb.appearance, 0);
}

TEST_F(ToolbarCustomize, ResetBringsBackTheDefaultsAndKeepsTheLists)
{
    TestToolbar tb(&w);
    // Differs from the usual 1 row, so the result shows that Reset takes the toolbar's own
    // default.
    tb.default_rows = 2;
    ToolbarCustomizeWindow win;
    ASSERT_TRUE(win.items_table_fill(tb, &w));
    win.table.cell_checked_set(0, TOOLBAR_COLUMN_VISIBLE, false);
    win.table.cell_checked_set(2, TOOLBAR_COLUMN_LAST_IN_GROUP, true);
    row_move(win, 0, 3);
    win.rows_field.text_set("4");
    win.size_list.select_notify(2, COMBO_REASON_CHOICE);
    // Drops the notices of the edits above, so that the last check of this test sees those of
    // Reset alone.
    changes();
    win.command(TOOLBAR_CMD_RESET);
    EXPECT_EQ(tb.order, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(order_of(ids(win)), (std::vector<int32_t>{0, 1, 2, 3}));
    for (const auto& item : tb.items) {
        // Each item is compared with its own default flag, so A must be visible again, D hidden, B
        // a group end and C no longer one.
        EXPECT_EQ((item->flags & TOOL_HIDDEN) != 0, (item->flags & TOOL_HIDDEN_DEFAULT) != 0) << item->name;
        EXPECT_EQ((item->flags & TOOL_LAST_IN_GROUP) != 0, (item->flags & TOOL_LAST_IN_GROUP_DEFAULT) != 0)
            << item->name;
    }
    EXPECT_EQ(tb.rows, 2);
    EXPECT_EQ(win.rows_field.int_get(), 2);
    EXPECT_EQ(tb.size, 2) << "the size stays as the list shows it";
    EXPECT_FALSE(win.table.cell_checked_get(3, TOOLBAR_COLUMN_VISIBLE));
    EXPECT_FALSE(changes().empty());
}

TEST_F(ToolbarCustomize, CancelPutsEverythingBack)
{
    TestToolbar tb(&w);
    // The starting state differs from the defaults in order, flags, rows and appearance. A Cancel
    // that merely restored the defaults would fail here.
    tb.order = {2, 0, 1, 3};
    tb.item_at(0)->flags |= TOOL_LAST_IN_GROUP;
    tb.rows = 2;
    tb.appearance = 1;
    std::vector<uint32_t> flags;
    for (const auto& item : tb.items)
        flags.push_back(item->flags);
    ScriptedWindow win;
    // Rows follow the order C, A, B, D: row 0 hides C, row 3 shows D and row 1 takes the group end
    // from A. Each of the saved values is changed before the window is cancelled.
    win.script = [](ScriptedWindow& s) {
        s.table.cell_checked_set(0, TOOLBAR_COLUMN_VISIBLE, false);
        s.table.cell_checked_set(3, TOOLBAR_COLUMN_VISIBLE, true);
        s.table.cell_checked_set(1, TOOLBAR_COLUMN_LAST_IN_GROUP, false);
        ToolbarCustomize::row_move(s, 0, 2);
        s.rows_field.text_set("4");
        s.size_list.select_notify(1, COMBO_REASON_CHOICE);
        s.appearance_list.select_notify(0, COMBO_REASON_CHOICE);
        // Posted and not called: the script runs inside a layout, and the window's message loop
        // takes up the command once that layout has returned.
        s.command_post(COMMAND_CANCEL);
    };
    EXPECT_FALSE(win.run(tb, &w));
    EXPECT_FALSE(win.hwnd);
    EXPECT_EQ(tb.order, (std::vector<int32_t>{2, 0, 1, 3}));
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(tb.item_at(int32_t(i))->flags, flags[i]) << i;
    EXPECT_EQ(tb.rows, 2);
    EXPECT_EQ(tb.size, TOOLBAR_SIZE_NORMAL);
    EXPECT_EQ(tb.appearance, 1);
    EXPECT_EQ(shown(tb), "CAB");
    EXPECT_FALSE(changes().empty());
}

TEST_F(ToolbarCustomize, PositionAndTableStateAreKeptInGlobalsIni)
{
    TestToolbar tb(&w);
    {
        ScriptedWindow win;
        // Cancel undoes changes to the toolbar, but the window's position and column widths are
        // kept all the same; that is why this script ends with Cancel and not OK.
        win.script = [](ScriptedWindow& s) {
            s.table.column_width_set(TOOLBAR_COLUMN_COMMAND, 123);
            // Moved off the place it was given.
            Rect r = s.rect_get();
            r.left += 17;
            r.right += 17;
            s.rect_set(r);
            s.command_post(COMMAND_CANCEL);
        };
        EXPECT_FALSE(win.run(tb, &w));
    }
    String text;
    ASSERT_TRUE(globals_ini_read_string(TOOLBAR_CUSTOMIZE_SECTION, "WindowPosition", text));
    EXPECT_GT(text.length, 0);
    ASSERT_TRUE(globals_ini_read_string(TOOLBAR_CUSTOMIZE_SECTION, "TableWidths", text));
    // rfind with position 0 tests for a prefix: the stored widths must begin with the 123 of the
    // first column.
    EXPECT_EQ(std::string(text.data, size_t(text.length)).rfind("123,", 0), 0u);
    ToolbarCustomizeWindow again;
    // Filling the table is enough to bring the widths back; this second window is never run.
    ASSERT_TRUE(again.items_table_fill(tb, &w));
    EXPECT_TRUE(again.table.table_flags & TABLE_WIDTHS_RESTORED);
    EXPECT_EQ(again.table.column_width_get(TOOLBAR_COLUMN_COMMAND), 123);
}

TEST_F(ToolbarCustomize, OkKeepsTheChangesAndTellsTheHost)
{
    TestToolbar tb(&w);
    ScriptedWindow win;
    int before_ok = -1;
    win.script = [&](ScriptedWindow& s) {
        for (int r = 0; r < s.table.row_count(); ++r)
            s.table.cell_checked_set(r, TOOLBAR_COLUMN_VISIBLE, false);
        // Read after the edits and before OK is posted, so a higher count at the end must come
        // from closing with OK.
        before_ok = tb.changes_told;
        s.command_post(COMMAND_OK);
    };
    EXPECT_TRUE(win.run(tb, &w));
    EXPECT_FALSE(win.hwnd);
    EXPECT_GT(tb.changes_told, before_ok) << "OK tells the host";
    EXPECT_EQ(shown(tb), "");
    // Clears an order that says no more than the defaults. Here the hidden flags differ, so it
    // stays. An entry is the item index and its state, 1 for hidden plus 2 for a group end, which
    // makes B "1,3".
    tb.order_normalize();
    EXPECT_EQ(tb.order_text(), "0,1;1,3;2,1;3,1") << "every entry hidden";
}

TEST_F(ToolbarCustomize, OpeningOnCreationOrderAndConfirmingNothing)
{
    TestToolbar tb(&w);
    ScriptedWindow win;
    // The fill replaces the empty order with the explicit 0, 1, 2, 3. Without order_normalize()
    // after OK, merely opening the window would leave a custom order behind.
    win.script = [&tb](ScriptedWindow& s) {
        EXPECT_EQ(tb.order, (std::vector<int32_t>{0, 1, 2, 3})) << "filled while the window is open";
        s.command_post(COMMAND_OK);
    };
    EXPECT_TRUE(win.run(tb, &w));
    tb.order_normalize();
    EXPECT_TRUE(tb.order.empty()) << "nothing differs from the defaults";
    EXPECT_EQ(tb.order_text(), "");
}

TEST_F(ToolbarCustomize, OnlyACustomisableToolbarWithAHostOpensIt)
{
    TestToolbar fixed(&w);
    fixed.not_customisable = true;
    EXPECT_FALSE(fixed.customize());
    // A toolbar without a host window has nothing to open the Customize window over, and
    // customize() returns false.
    TestToolbar homeless(nullptr);
    EXPECT_FALSE(homeless.customize());
    TestToolbar passing(&w);
    EXPECT_FALSE(passing.menu_command(TOOLBAR_CMD_CUSTOMIZE)) << "not self-customising: the host passes it on";
}

TEST_F(ToolbarCustomize, DropDownItems)
{
    const struct {
        uint32_t flags;
        bool sorted;
    } cases[] = {{0, false}, {TOOL_SORTED, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TestToolbar tb(&w);
        ToolItem* item = tb.combobox_add(12.5, 640, "Pick one", "Choice", c.flags);
        ASSERT_NE(item, nullptr);
        // The entries and the sorted list belong to the combobox class, while the item only holds
        // a Control pointer.
        auto* combo = dynamic_cast<ComboboxControl*>(item->control);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(item->kind, TOOL_KIND_CONTROL);
        EXPECT_EQ(item->command, 640);
        EXPECT_EQ(combo->command, 640);
        EXPECT_EQ(item->width_chars, 12.5);
        EXPECT_EQ(combo->parent_get(), &w);
        EXPECT_FALSE(combo->is_visible());
        EXPECT_TRUE(combo->flag_test(CONTROL_RELAYOUT_ON_ZOOM));
        EXPECT_TRUE(tb.has_drop_downs);
        combo->entry_add("pear", 0, nullptr, 0);
        combo->entry_add("apple", 1, nullptr, 0);
        // An empty list gives an empty text, so the comparison below fails plainly and entry 0 is
        // not asked for.
        std::string first = combo->list.count() > 0 ? combo->list.entry_text_get(0) : "";
        EXPECT_EQ(first, c.sorted ? "apple" : "pear");
        EXPECT_EQ(item->description(), "Choice");
    }
    ToolbarHostControl host;
    put(host, Rect(0, 0, 399, 40));
    ToolItem* item = host.combobox_add(8, 650, "Tip", "Name");
    ASSERT_NE(item, nullptr);
    // Added through the host control, the drop-down belongs to that control; in the loop above its
    // parent was the window. Without a flags argument the list is left unsorted.
    EXPECT_EQ(item->control->subcontrol_owner_get(), &host);
    EXPECT_EQ(item->flags & TOOL_SORTED, 0u);
}

} // namespace
} // namespace kx
