// The table's records: a new table's state, the factory, copies, header ids,
// the value and the saved display settings.

#include "tests/controls/table/table_world.h"

#include "core/values/kx_name_value_list.h"
#include "platform/gdi/pf_gdi.h"
#include "system/gdi/kx_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace table_world;

// Pins the values a table has before columns or rows are added. An index of -1 stands for no row
// or column here, which is why current_cell_valid is false and both sort columns count as unset.
TEST_F(TableTest, NewTableState)
{
    EXPECT_EQ(t.type_get(), CONTROL_TYPE_TABLE);
    EXPECT_EQ(t.column_count(), 0);
    EXPECT_EQ(t.row_count(), 0);
    EXPECT_EQ(t.visible_row_count, 0);
    EXPECT_EQ(t.selection_mode, 0);
    EXPECT_EQ(t.current_row, -1);
    EXPECT_EQ(t.current_column, -1);
    EXPECT_FALSE(t.current_cell_valid());
    EXPECT_EQ(t.sort_column, -1);
    EXPECT_EQ(t.secondary_sort_column, -1);
    EXPECT_EQ(t.alt_rows, 1) << "alternating rows at Default";
    EXPECT_EQ(t.row_dividers, 1) << "row dividers at Default";
    EXPECT_EQ(t.tab_through, 0);
    EXPECT_EQ(t.new_row_id, 0x80000000u);
    EXPECT_EQ(t.cell_padding, 0x7FFFFFFF);
    EXPECT_EQ(t.drag_format, -32768);
    EXPECT_TRUE(t.is_default()) << "a table without rows is at its default";
    EXPECT_EQ(t.has_selection(), 0);
}

TEST_F(TableTest, FactoryMakesAndCopiesTables)
{
    Control* made = control_create_by_type(CONTROL_TYPE_TABLE);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type_get(), CONTROL_TYPE_TABLE);
    auto* table = static_cast<TableControl*>(made);
    table->column_add("Name", 0, 0);
    table->check_column_add("On", 0, 0);
    // Index 2 is the position just past the two columns already there, so this insertion appends.
    // The kind and control type are set before the rows are added, and row 0 is later expected to
    // hold a control in this column.
    TableColumn* boxes = table->column_insert(2, "Box", 0, 0, 1.0);
    boxes->kind = TABLE_KIND_CONTROL;
    boxes->control_type = CONTROL_TYPE_CHECKBOX;
    table->rows_append(2, 0, 0);
    table->cell_text_set(1, 0, "second");
    table->cell_checked_set(1, 1, true);
    table->sort_by(0, false);

    Control* copy = control_clone(made);
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<TableControl*>(copy);
    // The original is edited after cloning on purpose. If the two tables shared their cells, the
    // copy would show this text too, and the check for "second" would fail.
    table->cell_text_set(1, 0, "changed after the copy");
    std::string s;
    EXPECT_EQ(c->column_count(), 3);
    Control* own = c->cell_get(0, 2)->control_get();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, table->cell_get(0, 2)->control_get()) << "cell controls are copied, not shared";
    EXPECT_TRUE(c->has_subcontrol(own));
    EXPECT_EQ(c->row_count(), 2);
    EXPECT_EQ(c->cell_text_get(s, 1, 0), "second") << "the copy has cells of its own";
    EXPECT_TRUE(c->cell_checked_get(1, 1));
    EXPECT_EQ(c->sort_column, 0);
    EXPECT_EQ(c->sort_ascending, 0);
    // The copy carries the sort as well as its settings: display_order has one entry for each of
    // the two rows.
    EXPECT_EQ(c->display_order.size(), 2u);
    control_delete(copy);
    control_delete(made);
}

// A header id is the column's index plus a base of 2, or 3 while the corner button is shown. Ids
// therefore belong to positions, not to columns: after Z goes in at 0, B moves to index 2 and its
// id from 4 to 5. Code that keeps an id across an insertion or a button change would find another
// column.
TEST_F(TableTest, HeaderIdsFollowTheMenuButtonAndInsertions)
{
    t.column_add("A", 0, 0);
    t.column_add("B", 0, 0);
    EXPECT_EQ(t.columns[0].header_id, 2) << "without the corner button the first id is 2";
    EXPECT_EQ(t.columns[1].header_id, 3);
    t.menu_button_set(true);
    EXPECT_EQ(t.columns[0].header_id, 3) << "with it, 3";
    EXPECT_EQ(t.columns[1].header_id, 4);
    t.column_insert(0, "Z", 0, 0, 1.0);
    EXPECT_EQ(t.columns[0].header_id, 3);
    EXPECT_EQ(t.columns[1].header_id, 4);
    EXPECT_EQ(t.columns[2].header_id, 5);
    t.menu_button_set(false);
    EXPECT_EQ(t.columns[0].header_id, 2);
    EXPECT_EQ(t.columns[2].header_id, 4);
}

TEST_F(TableTest, ValueOutsideValueModeOne)
{
    fill(2);
    EXPECT_FALSE(t.is_default()) << "rows: not at the default";
    Var v;
    t.value_get(v);
    EXPECT_TRUE(v.string_ref().length == 0) << "the table has no value of its own";
    // The call reports success although it does nothing, so a true result here does not mean that
    // a value was taken.
    EXPECT_TRUE(t.value_set(v));
    EXPECT_EQ(t.row_count(), 2) << "setting a value changes nothing";
    NameValueList s;
    // Even with a setting bound by name, value_exchange succeeds and leaves the store without an
    // entry.
    t.setting_bind("Table", Var());
    EXPECT_TRUE(t.value_exchange(s));
    EXPECT_EQ(s.table.count, 0);
}

// ---- The saved display settings ----

struct SavedTable {
    // The store's saving flag picks the direction of options_exchange: 1 writes the table's
    // settings into the store, 0 reads them back. Tests that only load leave the flag as
    // constructed.
    NameValueList store;
    void put_int(const char* key, int v)
    {
        Var var;
        var.set_int(v);
        store.set(key, var);
    }
    void put_text(const char* key, const char* text)
    {
        Var var;
        var.set_string_n(text, int(std::strlen(text)));
        store.set(key, var);
    }
    bool has(const char* key) { return store.find(key) != nullptr; }
    std::string text(const char* key)
    {
        String s;
        return store.get(key, s) ? std::string(control_cstr(s), size_t(s.length)) : "<none>";
    }
};

TEST_F(TableTest, SavesItsDisplaySettings)
{
    fill(3);
    t.settings_key_set("Msgs");
    t.columns[0].width = 50;
    t.columns[1].width = 60;
    t.columns[2].width = 70;
    // The sort is stored as the column number plus one, negated when descending, so column 2
    // descending becomes -(2 + 1) = -3. Counting from one gives column 0 a sign too and leaves 0
    // free for unsorted.
    t.sort_by(2, false);
    t.alt_rows = 2;
    t.row_dividers = 0;
    SavedTable saved;
    saved.store.saving = 1;
    EXPECT_TRUE(t.options_exchange(saved.store));
    EXPECT_EQ(saved.text("MsgsSort"), "-3") << "column 2 descending";
    EXPECT_EQ(saved.text("MsgsWidths"), "50,60,70");
    EXPECT_EQ(saved.text("MsgsAltRows"), "2");
    EXPECT_EQ(saved.text("MsgsGrid"), "0");
    EXPECT_TRUE(saved.has("MsgsTabThru"));
    EXPECT_FALSE(saved.has("MsgsSort2")) << "only with dual sorting on";
    EXPECT_FALSE(saved.has("MsgsHide")) << "only with table flag 0x200000";
    EXPECT_FALSE(saved.has("MsgsDualSort")) << "only with table flag 0x40";

    TableControl back;
    // The columns must exist before loading, because a widths text is used only when it has
    // exactly one number per column.
    back.column_add("A", 0, 0);
    back.column_add("B", 0, 0);
    back.column_add("C", 0, 0);
    back.settings_key_set("Msgs");
    saved.store.saving = 0;
    EXPECT_TRUE(back.options_exchange(saved.store));
    EXPECT_EQ(back.sort_column, 2);
    EXPECT_EQ(back.sort_ascending, 0);
    EXPECT_EQ(back.columns[1].width, 60);
    EXPECT_TRUE(back.table_flags & TABLE_WIDTHS_RESTORED);
    EXPECT_EQ(back.alt_rows, 2);
    EXPECT_EQ(back.row_dividers, 0);
}

TEST_F(TableTest, OptionalKeysFollowTheirFlags)
{
    fill(1);
    t.settings_key_set("T");
    t.table_flags |= TABLE_NO_TAB_THROUGH | TABLE_DUAL_SORT_OFFERED | TABLE_HIDE_COLUMNS;
    t.dual_sort = 1;
    t.sort_by(0, true);
    t.secondary_sort_column = 1;
    // Column 1 descending is stored like the main sort, as -(1 + 1) = -2.
    t.secondary_ascending = 0;
    t.column_hidden_set(2, true);
    SavedTable saved;
    saved.store.saving = 1;
    t.options_exchange(saved.store);
    EXPECT_FALSE(saved.has("TTabThru")) << "table flag 0x100 keeps Tab-through out";
    EXPECT_EQ(saved.text("TDualSort"), "1");
    EXPECT_EQ(saved.text("TSort2"), "-2");
    EXPECT_EQ(saved.text("TSort"), "1");
    EXPECT_EQ(saved.text("THide"), "0,0,1");

    SavedTable empty_key;
    empty_key.store.saving = 1;
    TableControl no_key;
    no_key.column_add("A", 0, 0);
    no_key.options_exchange(empty_key.store);
    // If an empty settings key were used as a prefix, the entry would be named plain "Sort", so
    // that is the name looked up.
    EXPECT_EQ(empty_key.text("Sort"), "<none>") << "nothing without a settings key";
}

TEST_F(TableTest, LoadsOrIgnoresWhatIsStored)
{
    struct Row {
        const char* key;
        const char* text; // null: an integer
        int number;
        // Written as "w" widths, "h" hidden flags and "s" sort. The column after "s" counts from 0
        // with + for ascending and - for descending, so a stored -3 reads "2-" here.
        const char* expect; // the widths, hidden flags and sort after loading
        const char* note;
    };
    // Each row starts from "w 100,100,100 h 0,0,1 s 0+", and whatever differs in its expected text
    // was changed by the load. A stored sort of 0 removes the existing sort, while a missing sort
    // key keeps it. Widths are taken whole or not at all: "5,60,x" does not even change the first
    // column. Hidden flags are taken one by one, so "1" hides column 0 and column 2 stays hidden.
    const Row rows[] = {
        {"TSort", nullptr, -3, "w 100,100,100 h 0,0,1 s 2-", "-3: column 2 descending"},
        {"TSort", nullptr, 2, "w 100,100,100 h 0,0,1 s 1+", "2: column 1 ascending"},
        {"TSort", nullptr, 0, "w 100,100,100 h 0,0,1 s none", "0 leaves it unsorted"},
        {"TWidths", "50,60,70", 0, "w 50,60,70 h 0,0,1 s 0+", "one number per column"},
        {"TWidths", "50,60", 0, "w 100,100,100 h 0,0,1 s 0+", "too few numbers: ignored"},
        {"TWidths", "50,60,70,80", 0, "w 100,100,100 h 0,0,1 s 0+", "too many numbers: ignored"},
        {"TWidths", "5,60,x", 0, "w 100,100,100 h 0,0,1 s 0+", "not a number: ignored"},
        {"TWidths", "5,-1,70", 0, "w 10,10,70 h 0,0,1 s 0+", "each width at least 10"},
        {"THide", "1", 0, "w 100,100,100 h 1,0,1 s 0+", "too few numbers: the rest stay"},
        {"THide", "0,1,0", 0, "w 100,100,100 h 0,1,0 s 0+", "one per column"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableControl table;
        table.column_add("A", 0, 0);
        table.column_add("B", 0, 0);
        table.column_add("C", 0, 0);
        for (TableColumn& c : table.columns)
            c.width = 100;
        table.column_hidden_set(2, true);
        table.table_flags |= TABLE_HIDE_COLUMNS;
        // Starting out sorted lets the rows tell a sort that was cleared from one that was left
        // alone.
        table.sort_by(0, true);
        table.settings_key_set("T");
        SavedTable saved;
        if (r.text)
            saved.put_text(r.key, r.text);
        else
            saved.put_int(r.key, r.number);
        table.options_exchange(saved.store);
        std::string got = "w ";
        for (int i = 0; i < 3; ++i)
            got += std::to_string(table.columns[size_t(i)].width) + (i < 2 ? "," : "");
        got += " h ";
        for (int i = 0; i < 3; ++i)
            got += std::to_string(table.columns[size_t(i)].hidden) + (i < 2 ? "," : "");
        got += " s ";
        got += table.sort_column < 0 ? std::string("none")
                                     : std::to_string(table.sort_column) + (table.sort_ascending ? "+" : "-");
        EXPECT_EQ(got, r.expect);
        // The flag follows the presence of the key, not the use of its numbers: "50,60" leaves the
        // widths at 100 and still sets it.
        EXPECT_EQ((table.table_flags & TABLE_WIDTHS_RESTORED) != 0, std::string(r.key) == "TWidths")
            << "a missing Widths key clears flag 0x80, a loaded text sets it";
    }
}

// The widths are kept as pixels at 96 dots per inch: the numbers stay those
// Windows writes at 96, and a width saved on a desktop of another DPI comes
// back as wide there and on any other.
TEST_F(TableTest, WidthsAreSavedAsPixelsAt96DotsPerInch)
{
    const PfScreen before = pf_gdi_screen();
    // Saving multiplies by 96 / dpi and loading by dpi / 96, both rounded to the nearest pixel. At
    // 120, 33 pixels are saved as 26.4, so 26, and a stored 22 comes back as 27.5, so 28.
    struct Case {
        int dpi;
        const char* saved; // what 150, 60 and 33 pixels are saved as
        const char* back;  // what "100,40,22" comes back as
    } cases[] = {
        {96, "150,60,33", "100,40,22"},
        {144, "100,40,22", "150,60,33"},
        {120, "120,48,26", "125,50,28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        PfScreen screen = before;
        screen.dpi = c.dpi;
        pf_gdi_screen_set(screen);
        // The metrics are read again after the screen is changed and before the table is made, so
        // that the widths are converted with this case's DPI.
        screen_metrics_read();
        // This hides the fixture's table and gives each DPI a fresh one, with no columns, widths
        // or flags left from the previous pass.
        TableControl t;
        for (const char* name : {"A", "B", "C"})
            t.column_add(name, 0, 0);
        t.columns[0].width = 150;
        t.columns[1].width = 60;
        t.columns[2].width = 33;
        t.settings_key_set("T");
        SavedTable saved;
        saved.store.saving = 1;
        EXPECT_TRUE(t.options_exchange(saved.store));
        EXPECT_EQ(saved.text("TWidths"), c.saved);
        // Loading uses a fixed text in a second store rather than the one just saved, so an error
        // in saving cannot cancel out an equal error in loading.
        SavedTable other;
        other.put_text("TWidths", "100,40,22");
        EXPECT_TRUE(t.options_exchange(other.store));
        std::string got;
        for (const TableColumn& col : t.columns)
            got += (got.empty() ? "" : ",") + std::to_string(col.width);
        EXPECT_EQ(got, c.back);
    }
    // The screen is shared state that outlives this test. SavesItsDisplaySettings, for one,
    // expects 50 pixels to be saved as "50", which would not hold at 120 or 144, so both the
    // screen and the metrics are put back.
    pf_gdi_screen_set(before);
    screen_metrics_read();
}

} // namespace
} // namespace kx
