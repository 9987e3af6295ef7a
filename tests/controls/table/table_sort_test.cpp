// Sorting a table: the six methods and what their keys make of blanks,
// check columns and texts that are no date; the header-click cycle with
// and without dual sorting and the glyphs that show it; hidden rows and
// the pinned row; the saved "Sort" and "Sort2".

#include "tests/controls/table/table_world.h"

#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "platform/text/pf_unicode.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

// Checks how a table orders its rows for display and how that order follows clicks, flags, saved
// settings and column changes. Rows get the id 100 plus their storage index, so the display order
// reads back as a string of ids. A test fills the table, sorts it through sort_by,
// header_click_sort, sort_apply or sort_rows_by_column, and compares that string along with sort
// state, glyphs or window messages. The sort state sits in fields of the table, so loops that
// reuse one table must reset it between cases. Message checks first empty the log by calling
// joined and dropping its result.
class TableSortTest : public TableTest {
public:
    // One column whose cells hold the texts (UTF-16 cells when wide), sorted
    // by the method; row ids are 100 + row.
    void texts(const std::vector<const char*>& cells, int32_t method, bool wide = false)
    {
        t.column_add("A", wide ? TABLE_COLUMN_WIDE : 0, 0);
        t.columns[0].sort_method = method;
        rows_with_ids(int(cells.size()));
        for (size_t r = 0; r < cells.size(); ++r) {
            if (wide) {
                const std::string s = cells[r];
                // Widens byte by byte, one code unit for each char, so a text passed with wide set
                // has to be plain ASCII.
                const std::u16string w(s.begin(), s.end());
                t.cell_text_set_w(int(r), 0, w.c_str());
            } else {
                t.cell_text_set(int(r), 0, cells[r]);
            }
        }
    }
    void rows_with_ids(int n)
    {
        t.rows_append(n, 0, 0);
        for (int r = 0; r < n; ++r)
            t.row_id_set(r, uint32_t(100 + r));
    }
    // The order ascending and descending, as "<ascending> | <descending>".
    std::string both_ways(int column = 0)
    {
        // Leaves the table sorted descending. The second half is not simply the first reversed,
        // because equal keys stay in storage order in both directions.
        t.sort_by(column, true);
        std::string out = order();
        t.sort_by(column, false);
        out += " | " + order();
        return out;
    }
    // An empty, unsorted table without columns.
    void reset()
    {
        // Rows, columns and sort state go, but dual_sort, pinned_row and the parent stay, so a
        // test that changes those has to set them again itself.
        t.rows_delete_all(7);
        t.columns.clear();
        t.sort_column = t.secondary_sort_column = -1;
        t.sort_ascending = 1;
        t.secondary_ascending = 0;
    }
    // Storage index to display position and back agree for every row.
    void expect_positions_agree()
    {
        // Mapping each position to its row and back also shows that no row is displayed twice,
        // since one row cannot report two positions.
        for (int p = 0; p < t.row_count(); ++p)
            EXPECT_EQ(t.row_position_get(t.display_row_get(p)), p);
    }
};

TEST_F(TableSortTest, TextColumnsByEachMethod)
{
    // For the plain numeric case the keys of 10, 9, blank, abc, -2 and x 3.5 are 10, 9, 0, 0, -2
    // and 3.5, so 104 leads and the zeros 102 and 103 stay side by side. In the last case, reading
    // 1,500 only up to its comma would give 1 and put row 100 right after .5.
    struct Row {
        std::vector<const char*> cells;
        int32_t method;
        // In the form both_ways returns. For b, A, a, B, c without case, A and a (101 102) precede
        // b and B (100 103) ascending; descending swaps the groups but not the rows inside them.
        const char* expect;
        const char* note;
    } const rows[] = {
        {{"b", "A", "a", "B", "c"}, TABLE_SORT_TEXT, "101 102 100 103 104 | 104 100 103 101 102",
         "case ignored; equal texts keep their storage order both ways"},
        {{"b", "A", "a", "B"}, TABLE_SORT_TEXT_CASE, "101 103 102 100 | 100 102 103 101", "code-unit order"},
        {{"10", "9", "", "abc", "-2", "x 3.5"}, TABLE_SORT_NUMERIC, "104 102 103 105 101 100 | 100 101 105 102 103 104",
         "the first number in the text; a blank or no number is 0"},
        {{"5", "", "-2", "", "10"}, TABLE_SORT_NUMERIC_BLANKS_LOW, "101 103 102 100 104 | 104 100 102 101 103",
         "empty texts first ascending, last descending"},
        {{"3.1 KB", "900", "2 MB", "1 kb", "", "1 GB"}, TABLE_SORT_MEMORY,
         "104 101 103 100 102 105 | 105 102 100 103 101 104", "sizes with units; an empty text lowest"},
        {{"2020-01-05", "not a date", "2019-12-31 23:59:59", "", "2019-12-31"}, TABLE_SORT_DATE,
         "101 103 104 102 100 | 100 102 104 101 103", "no date counts as the empty date; the time counts"},
        {{"1,500", "999", "+7", ".5"}, TABLE_SORT_NUMERIC, "103 102 101 100 | 100 101 102 103",
         "thousands commas, a sign, a leading point"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The keys must come out the same whether the cells hold 8-bit or UTF-16 text.
        for (bool wide : {false, true}) {
            SCOPED_TRACE(wide ? "UTF-16 cells" : "8-bit cells");
            // texts adds a column and appends rows each time it is called, so without this the
            // rows and columns of earlier passes would mix into the next one.
            reset();
            texts(r.cells, r.method, wide);
            EXPECT_EQ(both_ways(), r.expect);
            expect_positions_agree();
        }
    }
}

TEST_F(TableSortTest, CaseInsensitiveOrderBeyondAscii)
{
    // U+00C9 and U+00E9 fold together; U+0130 (Turkic dotted I) does not
    // fold; a character beyond the BMP folds as one code point.
    if (!pf_unicode_tables_present())
        GTEST_SKIP() << "no Unicode case tables on this system";
    t.column_add_wide(u"A", TABLE_COLUMN_WIDE, 0);
    // The storage order makes the folding visible: unfolded, U+00C9 is below U+00E9 and U+10400
    // below U+10428, so the pairs would read 101 100 and 104 103 instead of 100 101 and 103 104.
    const char16_t* const cells[] = {u"\u00e9t\u00e9", u"\u00c9T\u00c9", u"zeta", u"\U00010428", u"\U00010400",
                                     u"Eta"};
    rows_with_ids(6);
    for (int r = 0; r < 6; ++r)
        t.cell_text_set_w(r, 0, cells[r]);
    t.sort_by(0, true);
    EXPECT_EQ(order(), "105 102 100 101 103 104")
        << "folded code-unit order: e < z < U+00E9 < the surrogate pair; equal folds in storage order";
}

TEST_F(TableSortTest, NumberColumnBlanks)
{
    t.column_add("N", 0, 0);
    t.columns[0].kind = TABLE_KIND_NUMBER;
    rows_with_ids(5);
    // Two blanks among a negative number, a positive one and a zero, so their place shows the key
    // a method gave them: as -2147483648 they precede -7, as 0 they tie with row 104 and storage
    // order puts 101 and 103 before it.
    const int32_t values[] = {5, TABLE_BLANK_NUMBER, -7, TABLE_BLANK_NUMBER, 0};
    for (int r = 0; r < 5; ++r)
        t.cell_int_set(r, 0, values[r]);
    struct Row {
        int32_t method;
        // Under the text method -2147483648 precedes -7 because the digit 2 is below 7 after the
        // shared minus sign. Under the value method the sign matters: read as unsigned words, the
        // negative numbers would come after 5.
        const char* expect;
        const char* note;
    } const rows[] = {
        {TABLE_SORT_NUMERIC_BLANKS_LOW, "101 103 102 104 100 | 100 104 102 101 103", "blanks as -2147483648"},
        {TABLE_SORT_NUMERIC, "102 101 103 104 100 | 100 101 103 104 102", "blanks as 0"},
        {TABLE_SORT_TEXT, "101 103 102 104 100 | 100 104 102 101 103",
         "text order of the decimal values, blanks written as their marker"},
        {TABLE_SORT_VALUE, "101 103 102 104 100 | 100 104 102 101 103", "the value word, signed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        t.columns[0].sort_method = r.method;
        // Starts each method from an unsorted table. sort_by does nothing when asked for the sort
        // already in force, so left-over state must not decide whether the new method is used.
        t.sort_column = -1;
        EXPECT_EQ(both_ways(), r.expect);
    }
}

TEST_F(TableSortTest, CheckColumnsPutCheckedRowsFirst)
{
    t.check_column_add("Done", 0, 0);
    t.column_add("Name", 0, 0);
    rows_with_ids(4);
    t.cell_checked_set(1, 0, true);
    t.cell_checked_set(3, 0, true);
    for (int32_t method : {TABLE_SORT_TEXT, TABLE_SORT_NUMERIC}) {
        SCOPED_TRACE(method);
        t.columns[0].sort_method = method;
        t.sort_column = -1;
        // A checked cell has the lower key, so checked rows lead only when ascending; descending
        // starts with the unchecked 100 and 102. Rows with the same state keep their storage
        // order.
        EXPECT_EQ(both_ways(), "101 103 100 102 | 100 102 101 103");
    }
}

// Without dual sorting, clicks on one column go from ascending to descending to unsorted. The
// fourth step equals the first, which shows that the cycle starts over.
TEST_F(TableSortTest, HeaderClickedThreeTimes)
{
    texts({"b", "c", "a"}, TABLE_SORT_TEXT);
    attach();
    // Empties the log so that the first step hears only its own click.
    joined();
    struct Step {
        const char* order;
        // The column index plus one, negative when descending and 0 when unsorted, so column 0
        // gives 1 and -1.
        int state;
        int32_t glyph_setting; // -1: no glyph
        const char* heard;
    } const steps[] = {
        {"102 100 101", 1, SETTING_ID_BA_SORT_ASCENDING, "window.sorted 0,0,0 window.header 2,0,0"},
        {"101 100 102", -1, SETTING_ID_BA_SORT_DESCENDING, "window.sorted 0,0,0 window.header 2,0,0"},
        {"100 101 102", 0, -1, "window.sorted 0,0,0 window.header 2,0,0"},
        {"102 100 101", 1, SETTING_ID_BA_SORT_ASCENDING, "window.sorted 0,0,0 window.header 2,0,0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.order);
        EXPECT_TRUE(t.header_click_sort(0));
        EXPECT_EQ(order(), s.order);
        EXPECT_EQ(t.sort_state_get(), s.state);
        // Compared with the setting's current value instead of a fixed number, so the check does
        // not depend on which glyph is configured.
        EXPECT_EQ(t.header_sort_glyph(0), s.glyph_setting < 0 ? 0 : setting_get_int(s.glyph_setting));
        EXPECT_EQ(joined(), s.heard);
    }
    // Code that maps the reported header number back to a column must allow for the menu button:
    // column 0 was 2 in the steps above and is 3 from here on.
    t.menu_button_set(true);
    EXPECT_TRUE(t.header_click_sort(0));
    EXPECT_EQ(joined(), "window.sorted 0,0,0 window.header 3,0,0") << "buttons count from 3 beside the menu button";
}

TEST_F(TableSortTest, ClicksThatSortNothing)
{
    texts({"b", "a"}, TABLE_SORT_TEXT);
    t.column_add("Secret", TABLE_COLUMN_PASSWORD, 0);
    EXPECT_FALSE(t.header_click_sort(0)) << "no window";
    attach();
    joined();
    EXPECT_FALSE(t.header_click_sort(1)) << "a password column never sorts";
    // The indexes just outside the two columns, one on either side.
    EXPECT_FALSE(t.header_click_sort(-1));
    EXPECT_FALSE(t.header_click_sort(2));
    // The refusal holds for a direct sort as well, not just for a click on the header.
    EXPECT_FALSE(t.sort_by(1, true));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(t.sort_column, -1);
    EXPECT_TRUE(t.sort_by(0, true));
    // Whatever the real sort reported is dropped, so the last check covers the repeated call
    // alone.
    joined();
    EXPECT_TRUE(t.sort_by(0, true)) << "the same sort again: true, nothing done";
    EXPECT_EQ(joined(), "");
}

TEST_F(TableSortTest, DualSortingGlyphsAndDirections)
{
    // Column A holds a group, B a name: rows 100..103.
    t.column_add("A", 0, 0);
    t.column_add("B", 0, 0);
    rows_with_ids(4);
    // Each group holds one 1 and one 2, so either column as primary leaves ties, and the
    // secondary's direction decides them.
    const char* const a[] = {"x", "y", "x", "y"};
    const char* const b[] = {"2", "1", "1", "2"};
    for (int r = 0; r < 4; ++r) {
        t.cell_text_set(r, 0, a[r]);
        t.cell_text_set(r, 1, b[r]);
    }
    t.dual_sort = 1;
    attach();
    const int up2 = setting_get_int(SETTING_ID_BA_SORT_ASCENDING2);
    const int down2 = setting_get_int(SETTING_ID_BA_SORT_DESCENDING2);
    // With equal glyphs the steps could not tell the secondary's two directions apart.
    ASSERT_NE(up2, down2);
    struct Step {
        // Each click acts on the state the one before it left behind, so the steps cannot be
        // reordered or run alone.
        int click;
        const char* order;
        // Direction byte 0 means the same direction as the primary, 1 the opposite. With B
        // descending and A saved as -1, A is descending too and puts 103 (y) before 100 (x) among
        // the 2s; the next click saves A as 1, now ascending, and 100 comes before 103.
        int primary, secondary; // saved forms
        int glyph_a, glyph_b;   // 1 ascending, 2 descending, 3 secondary 117, 4 secondary 118, 0 none
        const char* note;
    } const steps[] = {
        {0, "100 102 101 103", 1, 0, 1, 0, "A ascending"},
        // The secondary's saved form is its own direction byte, relative
        // to the primary's.
        {1, "102 101 100 103", 2, -1, 3, 1, "B ascending primary, A ascending secondary (117)"},
        {1, "103 100 101 102", -2, -1, 4, 2, "B descending; A's glyph 118 and its order reversed"},
        {0, "100 103 102 101", -2, 1, 3, 2, "a click on the secondary flips it"},
        {1, "101 103 100 102", -1, 0, 2, 0,
         "B descending clicked: A promoted, descending, the opposite of what it showed"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.note);
        EXPECT_TRUE(t.header_click_sort(s.click));
        EXPECT_EQ(order(), s.order);
        EXPECT_EQ(t.sort_state_get(), s.primary);
        EXPECT_EQ(t.secondary_sort_state_get(), s.secondary);
        // Indexed by the codes in glyph_a and glyph_b, so the order of the entries has to match
        // them.
        const int glyphs[] = {0, setting_get_int(SETTING_ID_BA_SORT_ASCENDING),
                              setting_get_int(SETTING_ID_BA_SORT_DESCENDING), up2, down2};
        EXPECT_EQ(t.header_sort_glyph(0), glyphs[s.glyph_a]);
        EXPECT_EQ(t.header_sort_glyph(1), glyphs[s.glyph_b]);
    }
}

TEST_F(TableSortTest, SecondaryFallsBackToTheDefault)
{
    t.column_add("A", 0, 0);
    t.column_add("B", 0, 0);
    rows_with_ids(3);
    const char* const a[] = {"k", "k", "j"};
    const char* const b[] = {"3", "1", "2"};
    for (int r = 0; r < 3; ++r) {
        t.cell_text_set(r, 0, a[r]);
        t.cell_text_set(r, 1, b[r]);
    }
    t.dual_sort = 1;
    t.sort_by(0, true);
    t.secondary_sort_column = 0; // the primary itself
    // Sorts again with the state as it stands. sort_by would find the column and direction
    // unchanged and do nothing.
    t.sort_rows_by_column(0);
    EXPECT_EQ(order(), "102 100 101") << "no secondary: ties in storage order";
    // secondary_sort_column still names the primary and so still counts as none. Column B now
    // decides between the two k rows: 1 (101) comes before 3 (100).
    t.default_secondary_sort_column = 1;
    t.sort_rows_by_column(0);
    EXPECT_EQ(order(), "102 101 100") << "the default column stands in";
}

TEST_F(TableSortTest, HiddenRowsLastPinnedRowLastVisible)
{
    texts({"e", "a", "d", "b", "c", "f"}, TABLE_SORT_TEXT);
    t.row_hidden_set(1, true);
    t.row_hidden_set(4, true);
    // A storage index, here the row with b. Its text would put it first among the visible rows
    // ascending, yet it is shown after them, with only the hidden rows behind it.
    t.pinned_row = 3;
    struct Row {
        int column;
        bool ascending;
        // The hidden rows a and c read 101 104 even when descending, where their texts would give
        // 104 101: they are kept in storage order, not sorted.
        const char* expect;
    } const rows[] = {
        {0, true, "102 100 105 103 101 104"},
        {0, false, "105 100 102 103 101 104"},
        {-1, true, "100 102 105 103 101 104"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expect);
        // Column -1 marks the unsorted case, reached by clearing the sort; the pinned row and the
        // hidden rows keep their places there too.
        if (r.column < 0)
            t.sort_apply(0);
        else
            t.sort_by(r.column, r.ascending);
        EXPECT_EQ(order(), r.expect);
        expect_positions_agree();
    }
    t.pinned_row = 1; // hidden: it stays among the hidden rows
    t.sort_by(0, true);
    // Row 103 is no longer pinned and, holding b, moves to the front of the visible rows.
    EXPECT_EQ(order(), "103 102 100 105 101 104");
}

TEST_F(TableSortTest, EmptyTable)
{
    t.column_add("A", 0, 0);
    // Without rows the sorting step reports false, whereas sort_by below succeeds because it also
    // records the column and direction.
    EXPECT_FALSE(t.sort_rows_by_column(0));
    EXPECT_TRUE(t.sort_by(0, true)) << "the state is set even without rows";
    EXPECT_EQ(t.sort_state_get(), 1);
    EXPECT_TRUE(t.display_order.empty());
    rows_with_ids(2);
    t.cell_text_set(0, 0, "b");
    t.cell_text_set(1, 0, "a");
    t.rows_changed();
    EXPECT_EQ(order(), "101 100") << "rows added later are sorted by the kept state";
}

TEST_F(TableSortTest, SortApplyFlags)
{
    struct Row {
        bool dual;
        // 0x80 promotes the secondary and 0x100 keeps the primary. Both count only with dual
        // sorting; without it the sort is cleared as with 0. In the last case the state moves to
        // column B while the rows stay in the order of column A.
        uint32_t flags;
        int primary, secondary; // saved forms after
        const char* order;
        const char* heard;
        const char* note;
    } const rows[] = {
        {false, 0, 0, 0, "100 101 102 103", "window.sorted 0,0,0", "cleared: data order"},
        {false, 0x80, 0, 0, "100 101 102 103", "window.sorted 0,0,0", "no promotion without dual sorting"},
        {false, 0x100, 0, 0, "100 101 102 103", "window.sorted 0,0,0", "nor keeping"},
        {true, 0x80, 2, 0, "101 102 100 103", "window.sorted 0,0,0", "the secondary promoted, ascending"},
        {true, 0x100, -1, 0, "103 101 100 102", "window.sorted 0,0,0", "the primary kept, the secondary gone"},
        {true, 0, 0, 0, "100 101 102 103", "window.sorted 0,0,0", "both cleared"},
        {true, 0x80 | 0x20 | 0x1, 2, 0, "103 101 100 102", "", "rows left as they were, nobody told"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        reset();
        // The table is without its parent while a case is prepared and gets it back just before
        // the call under test.
        t.parent_set(nullptr);
        t.column_add("A", 0, 0);
        t.column_add("B", 0, 0);
        rows_with_ids(4);
        const char* const a[] = {"x", "y", "x", "z"};
        const char* const b[] = {"3", "1", "2", "4"};
        for (int i = 0; i < 4; ++i) {
            t.cell_text_set(i, 0, a[i]);
            t.cell_text_set(i, 1, b[i]);
        }
        t.dual_sort = r.dual ? 1 : 0;
        t.sort_by(0, false);
        if (r.dual) {
            // Set by hand because sort_by names only the primary. B then orders the two x rows, 3
            // (100) before 2 (102). Promotion turns B ascending although it ran descending here,
            // which gives 101 102 100 103.
            t.secondary_sort_column = 1;
            t.secondary_ascending = 0; // equal directions: B descending under A
            t.sort_rows_by_column(0);
        }
        t.parent_set(&tw);
        joined();
        t.sort_apply(r.flags);
        EXPECT_EQ(t.sort_state_get(), r.primary);
        EXPECT_EQ(t.secondary_sort_state_get(), r.secondary);
        EXPECT_EQ(order(), r.order);
        EXPECT_EQ(joined(), r.heard);
    }
    t.parent_set(nullptr);
}

TEST_F(TableSortTest, ColumnChangesResort)
{
    // As text, 10 and 100 precede 9; as numbers 9 comes first. The change of method alone must
    // therefore move row 101 from last to first.
    texts({"10", "9", "100"}, TABLE_SORT_TEXT);
    t.sort_by(0, true);
    EXPECT_EQ(order(), "100 102 101");
    EXPECT_TRUE(t.column_sort_method_change(0, TABLE_SORT_NUMERIC));
    EXPECT_EQ(order(), "101 100 102");
    t.cell_text_set(1, 0, "1000");
    t.rows_changed();
    EXPECT_EQ(order(), "100 102 101");
    t.column_insert(0, "New", 0, 0, 1.0);
    EXPECT_EQ(t.sort_column, 1) << "the sort column moves with its cells";
    // A sort left on index 0 would now run on the new, empty column, whose equal keys would give
    // the storage order 100 101 102.
    t.rows_changed();
    EXPECT_EQ(order(), "100 102 101");
}

// The saved display settings, as the table's settings store holds them.
struct SavedSort {
    NameValueList store;
    void put_int(const char* key, int v)
    {
        Var var;
        var.set_int(v);
        store.set(key, var);
    }
    std::string text(const char* key)
    {
        String s;
        return store.get(key, s) ? std::string(control_cstr(s), size_t(s.length)) : "<none>";
    }
};

TEST_F(TableSortTest, SavedSortLoads)
{
    struct Row {
        bool dual;
        int sort2; // 99: missing
        int sort;  // 99: missing
        const char* expect;
        const char* note;
    } const rows[] = {
        {false, 99, -3, "2- / none", "Sort -3: column 2 descending"},
        // Sort2's sign is the secondary's relative direction byte, and a
        // promoted secondary is ascending exactly when that byte is 0.
        {true, 2, 0, "1- / none", "Sort 0 with Sort2 2: column 1 becomes the primary"},
        {true, -2, 0, "1+ / none", "Sort 0 with Sort2 -2: column 1 becomes the ascending primary"},
        {true, 2, 1, "0+ / 1+", "both kept"},
        {true, 0, 1, "0+ / none", "Sort2 0 keeps the primary"},
        {false, 99, 99, "1- / none", "missing keys leave the state"},
        {false, 99, 0, "none / none", "Sort 0 without dual sorting: unsorted"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableControl table;
        for (const char* title : {"A", "B", "C"})
            table.column_add(title, 0, 0);
        table.dual_sort = r.dual ? 1 : 0;
        // A sort already in force lets a case tell a state that was cleared or replaced from one
        // left alone: with both keys missing, column 1 descending must survive.
        table.sort_by(1, false);
        // The settings key is put in front of the stored names, hence TSort and TSort2 below.
        table.settings_key_set("T");
        SavedSort saved;
        if (r.sort2 != 99)
            saved.put_int("TSort2", r.sort2);
        if (r.sort != 99)
            saved.put_int("TSort", r.sort);
        table.options_exchange(saved.store);
        // Turns a saved form back into a column index and a sign: -3 becomes 2-, 1 becomes 0+, and
        // 0 becomes none.
        auto form = [](int state) {
            return state == 0 ? std::string("none") : std::to_string(std::abs(state) - 1) + (state > 0 ? "+" : "-");
        };
        EXPECT_EQ(form(table.sort_state_get()) + " / " + form(table.secondary_sort_state_get()), r.expect);
    }
    TableControl table;
    for (const char* title : {"A", "B", "C"})
        table.column_add(title, 0, 0);
    table.dual_sort = 1;
    table.sort_by(2, false);
    table.secondary_sort_column = 0;
    // The opposite of the descending primary, so column 0 runs ascending. The byte itself supplies
    // the saved sign, giving 1.
    table.secondary_ascending = 1;
    table.settings_key_set("T");
    SavedSort saved;
    // The same options_exchange call loads or stores depending on this flag.
    saved.store.saving = 1;
    table.options_exchange(saved.store);
    EXPECT_EQ(saved.text("TSort"), "-3");
    EXPECT_EQ(saved.text("TSort2"), "1");
}

TEST_F(TableSortTest, GlyphSettingChangesRepaint)
{
    texts({"b", "a"}, TABLE_SORT_TEXT);
    t.sort_by(0, false);
    // The setting is not part of the table, so its value is kept and written back at the end;
    // otherwise later tests in the same process would see the changed glyph.
    const Var before = setting_value(SETTING_ID_BA_SORT_DESCENDING);
    setting_write(SETTING_ID_BA_SORT_DESCENDING, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                  Var(int32_t(4242)));
    // The write was told not to broadcast, so the notice is handed to the table directly.
    t.framework_setting_changed(BROADCAST_SETTING_CHANGED, SETTING_ID_BA_SORT_DESCENDING);
    EXPECT_EQ(t.header_sort_glyph(0), 4242);
    // The table has only column 0, and an index past the last column yields no glyph.
    EXPECT_EQ(t.header_sort_glyph(1), 0);
    setting_write(SETTING_ID_BA_SORT_DESCENDING, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, before);
}

} // namespace
} // namespace kx
