// The table's context menu: the entries a click on a header, a cell or the
// empty area brings, where the tools go, the owners' places, the keyboard
// and corner button, the commands and the saved widths and hidden columns.

#include "tests/controls/table/table_world.h"

#include "core/values/kx_name_value_list.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

// A menu as text: entries joined by "|", "-" a separator, "(x)" disabled,
// "[v]" checked, a submenu's entries in braces after its title.
std::string menu_text(const Menu& m)
{
    std::string out;
    for (int i = 0; i < m.count(); ++i) {
        const MenuOption* o = m.at(i);
        // The bar goes in before a separator too, so a separator between two entries reads "A|-|B"
        // and one at the end leaves "|-".
        if (!out.empty())
            out += '|';
        if (o->is_separator()) {
            out += '-';
            continue;
        }
        out += std::string(o->text.data ? o->text.data : "", size_t(o->text.length));
        if (o->flags & MENU_DISABLED)
            out += "(x)";
        // The state is read only for entries that are checkable or bound to a value; others get no
        // mark.
        if (((o->flags & MENU_CHECKABLE) || o->value != MENU_NO_VALUE) && o->checked_get())
            out += "[v]";
        // A submenu is written by the same function, so nesting may go to any depth.
        if (o->submenu)
            out += "{" + menu_text(*o->submenu) + "}";
    }
    return out;
}

// The popup stand-in: keeps the menu shown and chooses the entry whose text
// is g_choose (none when empty).
Menu g_shown;
// Shared by all tests of the file along with the shown menu and the choice; SetUp() resets the
// three.
int g_popups = 0;
std::string g_choose;

// Searches in menu order and enters a submenu right after its title, so the first match wins when
// a text occurs twice. The whole text must match, including a shortcut hint after a tab. Gives
// nullptr when nothing matches.
MenuOption* find_text(Menu& m, const std::string& text)
{
    for (int i = 0; i < m.count(); ++i) {
        MenuOption* o = m.at(i);
        if (std::string(o->text.data ? o->text.data : "", size_t(o->text.length)) == text)
            return o;
        if (o->submenu)
            if (MenuOption* in = find_text(*o->submenu, text))
                return in;
    }
    return nullptr;
}

// Keeps the menu in g_shown for reading once the popup call is over, but returns an entry of the
// caller's own menu, as a real popup would. A nullptr stands for a menu closed without a choice.
MenuOption* popup_capture(WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*)
{
    ++g_popups;
    g_shown = *menu;
    return g_choose.empty() ? nullptr : find_text(*menu, g_choose);
}

// The window and the owners add an entry at each place they hear of.
class HookWindow : public TableWindow {
public:
    // Off by default, so the menus of the other tests hold the table's entries alone. The places
    // are noted either way.
    bool adds = false;
    void table_menu_hook(TableControl*, Menu& menu, int place) override
    {
        note("window.hook " + std::to_string(place));
        // Place 0 adds "W0" with command 17001, place 3 adds "W3" with command 17004.
        if (adds)
            menu.option_add(("W" + std::to_string(place)).c_str(), 17001 + place, nullptr, 0);
    }
};

// Notes each place under its own tag and adds no entry, so the order in which nested owners are
// asked can be read from the log.
class HookOwner : public OwningControl {
public:
    using OwningControl::OwningControl;
    void table_menu_hook(TableControl*, Menu&, int place) override
    {
        note(tag + ".hook " + std::to_string(place));
    }
};

// A control inside the table whose entries come before the table's.
class InnerControl : public Control {
public:
    // Returning false lets the fill go on to the owners, which is how the table's entries come to
    // follow this one.
    bool context_menu_build(Menu& menu, uint32_t, Point) override
    {
        menu.option_add("Inner entry", 17100, nullptr, 0);
        return false;
    }
};

class MenuTest : public controls_world::ControlsTest {
public:
    HookWindow tw;
    HookOwner outer{"outer"};
    HookOwner inner{"inner"};
    TableControl t;

    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_NE(native_attach(tw), HWND(0));
        // From here on, opening a popup ends up in popup_capture and returns at once, without
        // waiting for a user.
        popup_menu_open_set(popup_capture);
        g_shown = Menu();
        g_popups = 0;
        g_choose.clear();
    }
    void TearDown() override
    {
        popup_menu_open_set(nullptr);
        ControlsTest::TearDown();
    }
    // n rows of columns "A", "B", "C" reading "<row>:<column>", placed and
    // shown on the window inside both owners.
    void fill(int n, int columns = 3)
    {
        // Four titles, so columns may be at most 4.
        static const char* const titles[] = {"A", "B", "C", "D"};
        for (int c = 0; c < columns; ++c)
            t.column_add(titles[c], 0, 0);
        t.rows_append(n, 0, 0);
        for (int r = 0; r < n; ++r) {
            // Ids start at 100, so order() shows which rows are left or moved, even when their
            // indexes have changed.
            t.row_id_set(r, uint32_t(100 + r));
            for (int c = 0; c < columns; ++c)
                t.cell_text_set(r, c, (std::to_string(r) + ":" + std::to_string(c)).c_str());
        }
        t.parent_set(&tw);
        // The chain is table, inner, outer, window, and the hooks are expected to be heard in this
        // order.
        outer.subcontrol_add(&inner);
        inner.subcontrol_add(&t);
        t.relayout(0);
        // 300 pixels high for a handful of rows, which leaves an empty area below them for the
        // clicks at y = 200.
        t.rect_set(Rect(0, 0, 599, 299));
        t.shown_set(true);
        t.layout();
    }
    Point header_centre(int column)
    {
        Rect r;
        t.header_button_get(column)->rect_get(r);
        return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    Point cell_centre(int position, int column)
    {
        // Counts from the first position without regard to scrolling, so it holds only while the
        // table is at its top.
        const int y = t.rows_top() + position * t.row_height + t.row_height / 2;
        return Point(t.column_x(column) + 5, y);
    }
    // The menu a right click at the point shows.
    std::string right_click(Point p, const char* choose = "")
    {
        g_choose = choose;
        // Emptied first, so that a click which opens no popup gives an empty text instead of the
        // menu before it.
        g_shown = Menu();
        t.right_click(p.x, p.y, 0);
        return shown();
    }
    // The menu last shown, without the separator the base leaves at its end.
    std::string shown()
    {
        std::string text = menu_text(g_shown);
        // Cuts the ending for as long as it is there: "A|B|-|-" becomes "A|B".
        while (text.size() >= 2 && text.compare(text.size() - 2, 2, "|-") == 0)
            text.resize(text.size() - 2);
        return text;
    }
    std::string order()
    {
        std::string out;
        // Walks row_count() positions, so it suits tables without hidden rows.
        for (int p = 0; p < t.row_count(); ++p)
            word_add(out, t.row_id_get(t.display_row_get(p)));
        return out;
    }
};

// The tools and options every enabled table without feature bits offers.
const char* const k_options =
    "Table options{Alternating rows{Default[v]|Enabled|Disabled}|Row dividers{Default[v]|Visible|Hidden}|"
    "Tab through cells}";

TEST_F(MenuTest, HeaderOfASortableColumn)
{
    fill(5);
    const std::string menu = right_click(header_centre(1));
    // A match at position 0 means that the menu starts with these entries; what follows them is
    // not compared here.
    EXPECT_EQ(menu.rfind("Sort ascending|Sort descending|Column width: maximize|", 0), 0u) << menu;
    EXPECT_EQ(menu.find("Don't sort rows"), std::string::npos) << "not a sort column";
    EXPECT_EQ(t.context_column, 1);
    EXPECT_NE(menu.find("Table tools{"), std::string::npos) << "a header click puts the tools in their submenu";

    // Sorting by another column: still no "Don't sort rows" here, and none
    // below the column entries either (a header click).
    t.sort_by(0, true);
    EXPECT_EQ(right_click(header_centre(1)).find("Don't sort rows"), std::string::npos);
    t.sort_apply(0);

    // "Sort descending" chosen from the menu sorts the rows.
    right_click(header_centre(1), "Sort descending");
    // The choice was made on the header of column 1, and its texts "0:1" to "4:1" in falling order
    // turn the rows round.
    EXPECT_EQ(t.sort_column, 1);
    EXPECT_EQ(t.sort_ascending, 0);
    EXPECT_EQ(order(), "104 103 102 101 100");
    const std::string sorted = right_click(header_centre(1));
    // Now that the clicked column is the sort column, the entry to undo the sort stands directly
    // after the two sort entries.
    EXPECT_NE(sorted.find("Sort descending|Don't sort rows|Column width"), std::string::npos) << sorted;
    right_click(header_centre(1), "Don't sort rows");
    EXPECT_EQ(t.sort_column, -1);
    // Undoing the sort brings back the order in which the rows were added.
    EXPECT_EQ(order(), "100 101 102 103 104");

    // The glyphs beside the two entries.
    right_click(header_centre(1));
    EXPECT_EQ(find_text(g_shown, "Sort ascending")->glyph, 0x31);
    EXPECT_EQ(find_text(g_shown, "Sort descending")->glyph, 0x2D);
}

TEST_F(MenuTest, EmptyAreaOfAPlainTable)
{
    fill(3);
    // Below the last row: no cell, no header.
    const std::string menu = right_click(Point(50, 200));
    // The whole menu is compared, so an additional entry would fail here, as would a "(x)" behind
    // one of the exports.
    EXPECT_EQ(menu, std::string("Jump to row|Column widths: default|Column widths: maximize|Column widths: minimize|"
                                "Statistics|Export to CSV file|Export to HTML file|") +
                        k_options)
        << "the exports are available";
    // Both are -1 because the click met neither a header nor a cell.
    EXPECT_EQ(t.context_column, -1);
    EXPECT_EQ(t.context_row, -1);
}

TEST_F(MenuTest, RowEntriesFollowTheFlags)
{
    fill(4);
    t.multi_select_enable();
    t.table_flags |= TABLE_ADD_ALLOWED | TABLE_DELETE_ALLOWED;
    t.row_selected_set(0, true);
    t.row_selected_set(1, true);
    std::string menu = right_click(Point(50, 200));
    // Two selected rows give the plural "Delete rows". With one row selected the entry reads
    // "Delete row", and the bar after it in the next check rules out the plural.
    EXPECT_EQ(menu.rfind("Add row|Delete rows|Deselect all rows|Select all rows|", 0), 0u) << menu;
    t.row_selected_set(1, false);
    menu = right_click(Point(50, 200));
    EXPECT_EQ(menu.rfind("Add row|Delete row|Deselect", 0), 0u) << "one selected row: " << menu;

    t.row_selected_set(1, true);
    // Choosing the entry carries it out: rows 0 and 1 with ids 100 and 101 go, and 102 and 103
    // remain.
    right_click(Point(50, 200), "Delete rows");
    EXPECT_EQ(order(), "102 103") << "both selected rows went";

    // The import, export and row-copy entries are offered and available.
    t.table_flags |= TABLE_IMPORT_ALLOWED;
    t.table_flags2 |= 0x2;
    menu = right_click(Point(50, 200));
    // Entries are written without "(x)", so finding the two side by side also shows that they are
    // enabled.
    EXPECT_NE(menu.find("Copy rows|Paste rows|"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Import from CSV file|Export to CSV file|Export to HTML file"), std::string::npos)
        << menu;
    t.table_flags |= 0x1000 | 0x8000000;
    EXPECT_EQ(right_click(Point(50, 200)).find("Export"), std::string::npos) << "flags 0x1000 and 0x8000000";

    // A disabled table keeps only what needs no change.
    t.enabled_set(false);
    menu = right_click(Point(50, 200));
    EXPECT_EQ(menu.find("Add row"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Jump to row"), std::string::npos) << menu;
}

TEST_F(MenuTest, CellAndSortEntries)
{
    fill(4);
    t.single_select_enable();
    // Only a read-only column offers "Copy cell text" here; column 0 stays editable for the
    // comparison further down.
    t.columns[1].flags |= TABLE_COLUMN_READ_ONLY;
    t.table_flags |= TABLE_MOVE_ALLOWED | 0x10;
    t.current_cell_set(2, 0, TableControl::CURRENT_NO_EDIT);
    std::string menu = right_click(cell_centre(2, 1));
    EXPECT_EQ(t.context_row, 2);
    EXPECT_EQ(t.context_column, 1);
    // The part after the tab is the shortcut shown beside the entry, and it belongs to the entry's
    // text. The row entries follow the cell entry.
    EXPECT_EQ(menu.rfind("Copy cell text|Duplicate row|Move row up\tAlt+Up|Move row down\tAlt+Down|Bookmark-set|", 0),
              0u)
        << menu;
    EXPECT_EQ(right_click(cell_centre(2, 0)).find("Copy cell text"), std::string::npos) << "an editable column";

    // The two move entries are gone while a sort decides the order, and "Don't sort rows" takes
    // their side of the menu before "Duplicate row".
    t.sort_by(0, false);
    menu = right_click(cell_centre(1, 0));
    EXPECT_NE(menu.find("Don't sort rows|Duplicate row|Bookmark-set"), std::string::npos)
        << "sorted: no moving rows; " << menu;
    right_click(cell_centre(1, 0), "Don't sort rows");
    EXPECT_EQ(t.sort_column, -1);
}

TEST_F(MenuTest, WhereTheToolsGo)
{
    fill(3);
    InnerControl in;
    in.parent_set(&tw);
    t.subcontrol_add(&in);
    // In mode 0 a popup puts the tools in the submenu. Mode 1 lists them flat unless entries of an
    // inner control come first, and mode 2 lists them flat even then. With source 0 they are flat
    // in mode 0 as well.
    struct Case {
        int mode;
        bool from_inner; // the inner control's entries come first
        uint32_t source; // 0: not a popup
        bool flat;
    } const cases[] = {
        {1, false, 1, true}, {1, true, 1, false}, {0, false, 1, false},
        {2, true, 1, true},  {0, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.from_inner ? " inner" : "") + " source " +
                     std::to_string(c.source));
        t.tools_menu_mode = c.mode;
        Menu m;
        // Started at the inner control, the fill collects its entry first and then goes on to the
        // table that owns it.
        ASSERT_TRUE((c.from_inner ? static_cast<Control&>(in) : t).context_menu_fill(m, c.source, 0));
        std::string text = menu_text(m);
        // This menu is local and never passes through the popup, so shown() cannot be used to
        // strip the separators at its end.
        while (text.size() >= 2 && text.compare(text.size() - 2, 2, "|-") == 0)
            text.resize(text.size() - 2);
        const std::string first = std::string(c.from_inner ? "Inner entry|-|" : "") +
                                  (c.flat ? "Jump to row" : "Table options{");
        // With flat tools the table's part begins with "Jump to row". Otherwise that entry is
        // inside the submenu and the table options come first.
        EXPECT_EQ(text.rfind(first, 0), 0u) << text;
        if (c.flat) {
            EXPECT_EQ(text.find("Table tools"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("Table tools{Column widths: default|Column widths: maximize|Column widths: minimize|"
                                "Export to CSV file|Export to HTML file|Jump to row|Statistics}"),
                      std::string::npos)
                << "sorted by their texts: " << text;
        }
    }
}

TEST_F(MenuTest, OwnersHooksAtTheirPlaces)
{
    fill(3);
    tw.adds = true;
    std::vector<std::string> notes;
    // The log is a local vector, so the pointer is cleared again below before the vector goes
    // away.
    controls_world::g_log = &notes;
    const std::string menu = right_click(header_centre(0));
    EXPECT_EQ(menu.rfind("W0|-|Sort ascending|", 0), 0u) << menu;
    EXPECT_NE(menu.find("|-|W1|"), std::string::npos) << menu;
    EXPECT_NE(menu.find("|W2|Table options{"), std::string::npos) << menu;
    // The last three characters, so nothing may follow the entry of place 3, not even a separator
    // beyond those shown() removes.
    EXPECT_EQ(menu.substr(menu.size() - 3), "|W3") << menu;
    std::string hooks;
    controls_world::g_log = nullptr;
    // Other notes may be in the log too; only those from the hooks are kept, in the order they
    // came.
    for (const std::string& n : notes)
        if (n.find(".hook") != std::string::npos)
            hooks += n + ";";
    // All three are asked at one place before the next place begins, from the nearest owner
    // outwards to the window.
    EXPECT_EQ(hooks, "inner.hook 0;outer.hook 0;window.hook 0;inner.hook 1;outer.hook 1;window.hook 1;"
                     "inner.hook 2;outer.hook 2;window.hook 2;inner.hook 3;outer.hook 3;window.hook 3;");
}

TEST_F(MenuTest, ColumnEntriesByKindAndFlags)
{
    fill(4);
    t.check_column_add("Done", 0, 0);
    // Four columns of 100 pixels fit in the 600 pixel table, so the centre of every header can be
    // clicked.
    for (TableColumn& c : t.columns)
        c.width = 100;
    t.relayout(0);
    t.layout();
    t.columns[0].flags |= 0x40000000 | 0x10000000 | 0x800000;
    t.columns[0].sort_method = TABLE_SORT_NUMERIC;
    t.columns[2].flags |= 0x20 | 0x400 | 0x8;
    t.search_column = 0;
    std::string menu = right_click(header_centre(0));
    // The numeric sort method set above carries the check mark, and "Left" is marked although no
    // alignment was chosen in this test.
    EXPECT_NE(menu.find("Copy entire column to clipboard|Search column|Search column/continue\tCtrl+N|"
                        "Set entire column|Trim column whitespace|Reset entire column|"
                        "Column options{Alignment{Left[v]|Center|Right}|Sort method{Text (case insensitive)|"
                        "Text (case sensitive)|Numeric (blanks=0)[v]|Numeric (blanks=-9999)|Date/time|"
                        "Memory (e.g. 3.1 KB)}}"),
              std::string::npos)
        << menu;
    t.table_flags |= 0x800000;
    // The bar follows the entry directly, so the tab and the shortcut text are gone.
    EXPECT_NE(right_click(header_centre(0)).find("Search column/continue|"), std::string::npos) << "no Ctrl+N hint";

    menu = right_click(header_centre(2));
    EXPECT_EQ(menu.find("Copy entire column"), std::string::npos) << "flag 0x400: " << menu;
    EXPECT_EQ(menu.find("Search column"), std::string::npos) << "flag 0x8";
    EXPECT_EQ(menu.find("Set entire column"), std::string::npos) << "flag 0x20";
    EXPECT_NE(menu.find("Trim column whitespace"), std::string::npos);

    // A password column's texts are neither copied out nor searched.
    t.columns[1].flags |= TABLE_COLUMN_PASSWORD | TABLE_COLUMN_READ_ONLY;
    t.single_select_enable();
    menu = right_click(header_centre(1));
    EXPECT_EQ(menu.find("Copy entire column"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Search column"), std::string::npos) << menu;
    // The column is read-only, which would otherwise offer the entry, so it is the password flag
    // that keeps the text from being copied.
    EXPECT_EQ(right_click(cell_centre(0, 1)).find("Copy cell text"), std::string::npos);

    menu = right_click(header_centre(3));
    EXPECT_NE(menu.find("Sort descending|Column width: minimize|Check all|Uncheck all|Toggle all|"), std::string::npos)
        << "a check column: no maximize; " << menu;

    // "Right" sits two submenus deep; find_text() goes down to it, and the command works on the
    // column whose header was clicked.
    right_click(header_centre(0), "Right");
    EXPECT_EQ(t.columns[0].alignment_get(), TABLE_ALIGN_RIGHT);
    right_click(header_centre(0), "Date/time");
    EXPECT_EQ(t.columns[0].sort_method, TABLE_SORT_DATE);
    // Column 3 is the check column added above, and all four rows must end up checked.
    right_click(header_centre(3), "Check all");
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(t.cell_checked_get(r, 3));
}

TEST_F(MenuTest, OptionsBindTheirFields)
{
    fill(3);
    t.table_flags |= TABLE_HIDE_COLUMNS | TABLE_DUAL_SORT_OFFERED;
    t.column_hidden_set(1, true);
    // Column "C" is never shown, so it is missing from the list of columns to hide, while the
    // hidden "B" is listed with a check mark.
    t.columns[2].flags |= TABLE_COLUMN_NEVER_SHOWN;
    const std::string menu = right_click(Point(50, 200));
    EXPECT_NE(menu.find("Table options{Hide columns{A|B[v]}|Alternating rows{"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Tab through cells|Dual column sorting}"), std::string::npos) << menu;
    MenuOption* b = find_text(g_shown, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->command_param, 1u) << "the entry carries its column";
    // The command comes with the chosen entry's column as its value.
    tw.command_value = 1;
    // Column 1 was hidden, and the command turns that round, so its hidden field is 0 afterwards.
    EXPECT_TRUE(t.menu_command(11159));
    EXPECT_EQ(t.columns[1].hidden, 0);

    // Dual sorting switched off drops the secondary column.
    t.dual_sort = 1;
    t.sort_by(0, true);
    // Set by hand to stand for an earlier secondary sort, so the command has something to drop.
    t.secondary_sort_column = 1;
    t.dual_sort = 0; // as the menu's check entry leaves it
    EXPECT_TRUE(t.menu_command(11462));
    EXPECT_EQ(t.secondary_sort_column, -1);
    EXPECT_EQ(t.sort_column, 0) << "the primary stays";
    EXPECT_EQ(t.dual_sort, 0);
}

TEST_F(MenuTest, CommandsReachTheirOperations)
{
    fill(4);
    t.multi_select_enable();
    // Stands in for a right click on column 1; the column commands below work on this field.
    t.context_column = 1;
    EXPECT_TRUE(t.menu_command(11142));
    // The sort state is the column index plus one, negative for descending: column 1 gives 2 and
    // then -2, and 0 means unsorted.
    EXPECT_EQ(t.sort_state_get(), 2);
    EXPECT_TRUE(t.menu_command(11143));
    EXPECT_EQ(t.sort_state_get(), -2);
    EXPECT_TRUE(t.menu_command(11147));
    EXPECT_EQ(t.sort_state_get(), 0) << "the primary column's entry unsorts";
    t.sort_by(2, true);
    // The table is sorted by column 2 while the context column is still 1, and this command ends
    // the sort all the same.
    EXPECT_TRUE(t.menu_command(11146));
    EXPECT_EQ(t.sort_state_get(), 0);

    EXPECT_TRUE(t.menu_command(11212));
    // has_selection() gives the number of selected rows, 4 for all of them.
    EXPECT_EQ(t.has_selection(), 4);
    EXPECT_TRUE(t.menu_command(11152));
    EXPECT_EQ(t.has_selection(), 0);
    // This command and 11184 work both ways: from no selected rows they select all, from all they
    // deselect.
    EXPECT_TRUE(t.menu_command(11006));
    EXPECT_EQ(t.has_selection(), 4) << "Ctrl+D with nothing selected selects all";
    EXPECT_TRUE(t.menu_command(11006));
    EXPECT_EQ(t.has_selection(), 0);
    EXPECT_TRUE(t.menu_command(11184));
    EXPECT_EQ(t.has_selection(), 4);
    EXPECT_TRUE(t.menu_command(11184));
    EXPECT_EQ(t.has_selection(), 0) << "Ctrl+A with all selected deselects";

    t.table_flags |= TABLE_ADD_ALLOWED;
    EXPECT_TRUE(t.menu_command(11148));
    EXPECT_EQ(t.row_count(), 5);
    t.current_cell_set(0, 0, TableControl::CURRENT_NO_EDIT);
    EXPECT_TRUE(t.menu_command(11067));
    EXPECT_EQ(t.bookmark_row, 0);
    // Moves away from the bookmarked row 0, so that the jump back can be seen in the current row.
    t.current_cell_set(3, 0, TableControl::CURRENT_NO_EDIT);
    EXPECT_TRUE(t.menu_command(11066));
    EXPECT_EQ(t.current_row, 0) << "back to the bookmark";

    t.columns[1].width = 300;
    EXPECT_TRUE(t.menu_command(11144));
    // Only the direction is checked, because the resulting width depends on the texts.
    EXPECT_LT(t.columns[1].width, 300);
    EXPECT_TRUE(t.menu_command(11499));
    EXPECT_EQ(t.columns[1].alignment_get(), TABLE_ALIGN_RIGHT);
    EXPECT_TRUE(t.menu_command(11500));
    EXPECT_EQ(t.columns[1].alignment_get(), TABLE_ALIGN_CENTRE);
    // The command number is 11437 plus the constant of the sort method, so the constants and the
    // command numbers have to stay in step.
    EXPECT_TRUE(t.menu_command(11437 + TABLE_SORT_MEMORY));
    EXPECT_EQ(t.columns[1].sort_method, TABLE_SORT_MEMORY);

    // A bad context column: nothing.
    t.context_column = 7;
    // Index 7 is past the last column. The command still counts as handled, so it is not passed
    // on, but no sort begins.
    EXPECT_TRUE(t.menu_command(11142));
    EXPECT_EQ(t.sort_column, -1);
    EXPECT_TRUE(t.menu_command(11498));

    // The CSV commands are the table's own; another goes on to the owners
    // and the window.
    EXPECT_TRUE(t.menu_command(11571));
    EXPECT_TRUE(t.menu_command(11347));
    // False tells the caller that the command is not the table's.
    EXPECT_FALSE(t.menu_command(17777));
}

// The corner button and the menu key open the menu at the current
// column's header in selection mode 0, else at the table.
TEST_F(MenuTest, KeyboardAndCornerButton)
{
    fill(3);
    // The table is still in selection mode 0, so the menu belongs to the header of the current
    // column, 2.
    t.current_cell_set(1, 2, TableControl::CURRENT_NO_EDIT);
    t.context_menu_show_at_control();
    const std::string at_header = shown();
    EXPECT_NE(at_header.find("Sort ascending"), std::string::npos) << at_header;
    EXPECT_EQ(t.context_column, 2);

    t.single_select_enable();
    // Emptied so that the second text can only come from the second popup.
    g_shown = Menu();
    EXPECT_TRUE(t.menu_command(TABLE_COMMAND_MENU));
    const std::string at_table = shown();
    EXPECT_EQ(at_table.find("Sort ascending"), std::string::npos) << at_table;
    EXPECT_NE(at_table.find("Table options"), std::string::npos);
    // Opened at the table and not at a header, the menu has no context column, although a cell is
    // current.
    EXPECT_EQ(t.context_column, -1);
}

TEST_F(MenuTest, HelpTopicAndHotLook)
{
    fill(2);
    t.help_topic_set("TableTopic");
    EXPECT_STREQ(t.help_topic_get(), "TableTopic");
    t.header_button_get(1)->help_topic_set("ColumnTopic");
    t.current_cell_set(0, 1, TableControl::CURRENT_NO_EDIT);
    // The header of the current column has a topic of its own, and that goes before the table's.
    // Column 0 has none, so the table's topic comes back with the next move.
    EXPECT_STREQ(t.help_topic_get(), "ColumnTopic");
    t.current_cell_set(0, 0, TableControl::CURRENT_NO_EDIT);
    EXPECT_STREQ(t.help_topic_get(), "TableTopic") << "column 0's header has no topic";

    t.highlight_set(true, 0);
    EXPECT_TRUE(t.flag_test(CONTROL_HIGHLIGHTED));
    // The highlight of the table is handed on to every column header, and taken from them again
    // together with it.
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(t.header_button_get(c)->flag_test(CONTROL_HIGHLIGHTED));
    t.highlight_set(false, 0);
    EXPECT_FALSE(t.header_button_get(0)->flag_test(CONTROL_HIGHLIGHTED));
}

// "Statistics" opens the table's statistics window (slot 251).
class StatisticsTable : public TableControl {
public:
    int shown = 0;
    // Counts the calls and opens nothing, so the test sees that the command arrives here.
    void statistics_show() override { ++shown; }
};

TEST_F(MenuTest, StatisticsCommandOpensTheWindow)
{
    StatisticsTable s;
    // This table is neither filled by fill() nor placed on a window; the command has to work
    // without either.
    s.column_add("A", 0, 0);
    s.rows_append(2, 0, 0);
    EXPECT_TRUE(s.menu_command(11151));
    EXPECT_EQ(s.shown, 1);
}

TEST_F(MenuTest, HiddenTableAddsNothing)
{
    fill(2);
    t.shown_set(false);
    Menu m;
    // True ends the fill, the opposite of the false that InnerControl returns to let it continue.
    EXPECT_TRUE(t.context_menu_build(m, 1, Point(0, 0))) << "the fill stops";
    EXPECT_EQ(m.count(), 0);
}

// ===== Saved widths and hidden columns =====

struct Saved {
    // With saving set to 1, options_exchange() writes the table's settings into the store; left as
    // it is, the table reads them from there.
    NameValueList store;
    void put_text(const char* key, const char* text)
    {
        Var var;
        var.set_string_n(text, int(std::strlen(text)));
        store.set(key, var);
    }
    std::string text(const char* key)
    {
        String s;
        return store.get(key, s) ? std::string(control_cstr(s), size_t(s.length)) : "<none>";
    }
};

TEST_F(MenuTest, SavedWidthsAndHiddenColumnsOnlyWhenTheyFit)
{
    auto table = [](TableControl& t) {
        for (const char* title : {"A", "B", "C", "D"})
            t.column_add(title, 0, 0);
        // The key is put before the names of the settings, which makes "WWidths" and "WHide".
        t.settings_key_set("W");
        t.table_flags |= TABLE_HIDE_COLUMNS;
    };
    TableControl t;
    table(t);
    const int widths[] = {100, 80, 20, 300};
    for (int i = 0; i < 4; ++i)
        t.columns[size_t(i)].width = widths[i];
    Saved saved;
    saved.store.saving = 1;
    t.options_exchange(saved.store);
    EXPECT_EQ(saved.text("WWidths"), "100,80,20,300");

    // Widths must match the four columns in number: two or five values change nothing, and a 5 is
    // raised to 10. Hidden flags may be fewer, with the remaining columns left shown, so "0,1"
    // hides the second column only. Five flags, or one that is not a number, cause the whole text
    // to be dropped, including its valid parts.
    struct Case {
        const char* key;
        const char* text;
        const char* expect; // widths, then hidden flags
    } const cases[] = {
        {"WWidths", "100,80,20,300", "100 80 20 300 / 0 0 0 0"},
        {"WWidths", "200,200", "50 50 50 50 / 0 0 0 0"},
        {"WWidths", "5,200,200,200", "10 200 200 200 / 0 0 0 0"},
        {"WWidths", "1,2,3,4,5", "50 50 50 50 / 0 0 0 0"},
        {"WHide", "0,1", "50 50 50 50 / 0 1 0 0"},
        {"WHide", "1,0,1,0,1", "50 50 50 50 / 0 0 0 0"},
        {"WHide", "1,x,1", "50 50 50 50 / 0 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text);
        TableControl back;
        table(back);
        // No case stores a 50, so a 50 in the result means that this width was left alone.
        for (TableColumn& col : back.columns)
            col.width = 50;
        Saved in;
        in.put_text(c.key, c.text);
        back.options_exchange(in.store);
        std::string got;
        for (const TableColumn& col : back.columns)
            got += std::to_string(col.width) + " ";
        got += "/";
        for (const TableColumn& col : back.columns)
            got += " " + std::to_string(col.hidden);
        EXPECT_EQ(got, c.expect);
        // The flag is set even when the widths were refused for their number, as with "200,200"; a
        // "WHide" text alone does not set it.
        EXPECT_EQ((back.table_flags & TABLE_WIDTHS_RESTORED) != 0, std::string(c.key) == "WWidths")
            << "flag 0x80 follows whether a Widths text was there";
    }
}

} // namespace
} // namespace kx
