// Editing a table's cells in place, the cell setters, the master check
// column, growing a table with cell controls and moving rows with the
// owners' consent.

#include "tests/controls/table/table_world.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Also hears of edits and of row moves, and may refuse them.
class EditWindow : public TableWindow {
public:
    // The answer table_edit_start_refused() hands back. The question is logged before the answer
    // is given, so a refused edit leaves its "edit?" in the log as well.
    bool refuses_edit = false;
    // -1 equals no row number, so by default no step is refused.
    int refuses_move_from = -1; // the step from this row is refused
    bool table_edit_start_refused(TableControl*, int row, int column) override
    {
        say("edit?", row, column, 0);
        return refuses_edit;
    }
    void table_edit_started(TableControl*, int row, int column) override { say("edit", row, column, 0); }
    void table_cell_edited(TableControl*, int row, int column, const std::u16string& text) override
    {
        // Uses note() because the entry ends in the cell's text, while say() writes three numbers,
        // as in "window.edit 0,1,0".
        note("window.edited " + std::to_string(row) + "," + std::to_string(column) + " " + utf8(text));
    }
    bool table_row_move_refused(TableControl*, int from, int to) override
    {
        say("move?", from, to, 0);
        // Only the start of the single step is compared. A move from 0 to 2 is asked as 0 to 1 and
        // then 1 to 2, so the value 1 lets the first step pass and refuses the second.
        return from == refuses_move_from;
    }
    void table_row_moved(TableControl*, int from, int to) override { say("moved", from, to, 0); }
};

// An owning control that logs the same two move calls as the window, under its own name. Its
// refusal covers every step alike, whatever row the step starts from.
class MovingOwner : public OwningControl {
public:
    using OwningControl::OwningControl;
    bool refuses_move = false;
    bool table_row_move_refused(TableControl*, int from, int to) override
    {
        say("move?", from, to, 0);
        return refuses_move;
    }
    void table_row_moved(TableControl*, int from, int to) override { say("moved", from, to, 0); }
};

class CellEditTest : public controls_world::ControlsTest {
public:
    // Members are destroyed in reverse order, so the table goes first, then its owner, and the
    // window last. Keep this order, because the table and the owner both have the window as
    // parent.
    EditWindow ew;
    MovingOwner owner{"owner"};
    TableControl t;

    void SetUp() override
    {
        ControlsTest::SetUp();
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on with a
        // window that has no handle.
        ASSERT_NE(native_attach(ew), HWND(0));
    }
    // On the window inside one owner, laid out and shown.
    void show()
    {
        // The table gets the window as parent and is also a subcontrol of the owner. That double
        // tie is why the tests expect reports under both "window." and "owner.".
        owner.parent_set(&ew);
        owner.rect_set(Rect(0, 0, 399, 299));
        owner.shown_set(true);
        t.parent_set(&ew);
        owner.subcontrol_add(&t);
        t.relayout(0);
        t.rect_set(Rect(0, 0, 399, 299));
        t.shown_set(true);
        t.layout();
        // joined() returns the log and empties it. Calling it here drops whatever the set-up
        // logged, so a test's first comparison sees only its own calls.
        joined();
    }
    std::string text(int row, int column)
    {
        std::string s;
        return t.cell_text_get(s, row, column);
    }
    // Null when no editor is open, and also when the open one is not an Editbox. The list used for
    // glyph cells sits in cell_editor_list and is not found here.
    Editbox* editor() { return dynamic_cast<Editbox*>(t.cell_editor); }
};

// Columns: 0 text, 1 UTF-16 text, 2 number, 3 multi-line, 4 read-only,
// 5 check, 6 glyph.
void columns_add(TableControl& t, int rows)
{
    // The order of these calls fixes the column numbers that the case tables use. A column put in
    // between would shift every later number, for instance the master check column 5.
    t.column_add("Text", 0, 0);
    t.column_add("Wide", TABLE_COLUMN_WIDE, 0);
    t.column_add("Number", 0, 0)->kind = TABLE_KIND_NUMBER;
    t.column_add("Lines", TABLE_COLUMN_MULTI_LINE, 0);
    t.column_add("Fixed", TABLE_COLUMN_READ_ONLY, 0);
    t.check_column_add("On", 0, 0);
    t.column_add("Glyph", 0, 0)->kind = TABLE_KIND_GLYPH;
    // The rows come last, when the kinds and flags of all seven columns are already set.
    t.rows_append(rows, 0, 0);
}

// Each case opens an edit, replaces the text and commits it. The cases share row 0 and build on
// each other: "new" counts as a change only because the case before it left "same" in the cell.
TEST_F(CellEditTest, CommitTellsTheWindowOfRealChangesOnly)
{
    columns_add(t, 2);
    t.cell_text_set(0, 0, "same");
    t.cell_text_set_w(0, 1, u"wide");
    t.cell_int_set(0, 2, 7);
    show();
    // The field heard is the whole log of the commit, so an empty string demands that nothing at
    // all was reported.
    struct Case {
        int column;
        const char* typed;
        const char* stored;
        const char* heard;
        const char* note;
    } const cases[] = {
        {0, "same", "same", "", "an unchanged text is not reported"},
        {0, "new", "new", "window.edited 0,0 new", "a changed text is, once"},
        {1, "wide", "wide", "", "an unchanged UTF-16 text is not reported"},
        {1, "wider", "wider", "window.edited 0,1 wider", "a changed UTF-16 text"},
        {2, "12", "12", "", "a number cell never reports"},
        {2, "", "", "", "an empty number is a blank, unreported"},
        {3, "one\ntwo", "one\r\ntwo", "window.edited 0,3 one\r\ntwo", "line breaks kept as CR LF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_TRUE(t.cell_edit_start(0, c.column));
        // Takes the log of the opening away before the text is changed, so that what is read after
        // the commit holds the commit's reports alone.
        const std::string opened = joined();
        // Completes the three numbers that say() writes: for column 3 the entries looked for are
        // "window.edit? 0,3,0" and "window.edit 0,3,0".
        const std::string cell = std::to_string(c.column) + ",0";
        EXPECT_NE(opened.find("window.edit? 0," + cell), std::string::npos) << opened;
        EXPECT_NE(opened.find("window.edit 0," + cell), std::string::npos) << opened;
        ASSERT_NE(editor(), nullptr);
        editor()->text_set(c.typed);
        EXPECT_TRUE(t.cell_edit_end(false));
        EXPECT_EQ(t.cell_editor, nullptr);
        // Compares the stored form, which can differ from the typed one: "one\ntwo" comes back
        // with CR LF, and the window's report carries that same form.
        EXPECT_EQ(text(0, c.column), c.stored);
        std::string heard = joined();
        EXPECT_EQ(heard, c.heard);
    }
    // The number cell went from 7 to 12 and then to an empty text. Empty reads back as the blank
    // marker and not as 0, which would be a real number.
    EXPECT_EQ(t.cell_int_get(0, 2), TABLE_BLANK_NUMBER);
    // With no editor open the call returns false. Other tests rely on this when they end an edit
    // after each case without asking whether one was started.
    EXPECT_FALSE(t.cell_edit_end(false)) << "nothing open";

    // A glyph cell is edited in the glyph list: its number becomes the text.
    t.cell_text_set(0, 6, "3");
    joined();
    // Choosing the glyph the cell already has reports nothing, a cancelled 12 leaves "3" in place,
    // and only the committed 12 is stored and reported.
    struct Glyph {
        int chosen;
        bool cancel;
        const char* stored;
        const char* heard;
    } const glyphs[] = {
        {3, false, "3", ""},
        {12, true, "3", ""},
        {12, false, "12", "window.edited 0,6 12"},
    };
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(g.chosen);
        ASSERT_TRUE(t.cell_edit_start(0, 6));
        // A glyph cell's editor is found through cell_editor_list, not cell_editor, so editor()
        // would give null here.
        auto* picker = dynamic_cast<GlyphComboboxControl*>(t.cell_editor_list);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->glyph_get(), 3) << "opens on the cell's glyph";
        joined();
        picker->glyph_set(g.chosen);
        EXPECT_TRUE(t.cell_edit_end(g.cancel));
        EXPECT_EQ(t.cell_editor_list, nullptr);
        EXPECT_EQ(text(0, 6), g.stored);
        EXPECT_EQ(joined(), g.heard);
        // Puts the cell back to "3", because each case expects the picker to open on glyph 3. The
        // last case has just stored "12".
        t.cell_text_set(0, 6, "3");
        joined();
    }
}

TEST_F(CellEditTest, StartingAnEditAsksTellsAndMayBeRefused)
{
    columns_add(t, 3);
    // Prepares the refusals: row 2 is hidden as a whole, while in row 1 only the cell in column 0
    // is disabled.
    t.row_hidden_set(2, true);
    t.cell_enabled_set(1, 0, false);
    show();
    struct Case {
        int row, column;
        // Two separate results are needed, since a glyph cell starts an edit and yet leaves
        // cell_editor null.
        bool started, editor;
        const char* note;
    } const cases[] = {
        {0, 0, true, true, "a text cell"},
        {0, 2, true, true, "a number cell"},
        {0, 6, true, false, "a glyph cell opens the glyph list instead"},
        {0, 4, false, false, "a read-only column"},
        {0, 5, false, false, "a check column"},
        {1, 0, false, false, "a disabled cell"},
        {2, 0, false, false, "a hidden row"},
        {5, 0, false, false, "no such row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(t.cell_edit_start(c.row, c.column), c.started);
        EXPECT_EQ(t.cell_editor != nullptr, c.editor);
        // The current cell is checked only after a successful start; the test says nothing of
        // where it stands after a refusal.
        if (c.started) {
            EXPECT_EQ(t.current_row, c.row);
            EXPECT_EQ(t.current_column, c.column);
            EXPECT_EQ(t.cell_editor || t.cell_editor_list, true);
            if (t.cell_editor) {
                EXPECT_TRUE(t.cell_editor->flag_test(CONTROL_FOCUSED)) << "the editor has the focus";
            }
        }
        // Cancels whatever was opened so that the next case starts with no editor. After a refused
        // case there is nothing to end and the call just returns false.
        t.cell_edit_end(true);
    }
    joined();

    // From here on each obstacle is set alone and taken back before the next, so a false result
    // can only come from the one being tried. Cell 0,1 is otherwise editable.
    ew.refuses_edit = true;
    EXPECT_FALSE(t.cell_edit_start(0, 1));
    EXPECT_EQ(t.cell_editor, nullptr);
    ew.refuses_edit = false;
    t.edit_suspend = 1;
    EXPECT_FALSE(t.cell_edit_start(0, 1)) << "suspended";
    t.edit_suspend = 0;
    // Unlike a refusal, this flag lets the start succeed: the call returns true and the window
    // hears "edit", but no editor is made.
    t.table_flags |= TableControl::EDIT_NEVER_IN_PLACE;
    joined();
    EXPECT_TRUE(t.cell_edit_start(0, 1)) << "never in place: the cell is current, no editor";
    EXPECT_EQ(t.cell_editor, nullptr);
    EXPECT_NE(joined().find("window.edit 0,1,0"), std::string::npos);
}

TEST_F(CellEditTest, EnterAndEscEndTheEditOnlyWhenTheTableSaysSo)
{
    columns_add(t, 1);
    t.cell_text_set(0, 0, "old");
    show();
    struct Case {
        bool keys_end;
        uint32_t key;
        bool still_open;
        const char* stored;
        const char* note;
    } const cases[] = {
        {true, KEY_ENTER, false, "typed", "Enter commits and closes"},
        {true, KEY_ESCAPE, false, "old", "Esc cancels"},
        {false, KEY_ENTER, true, "old", "without the flag Enter is the editor's"},
        {false, KEY_ESCAPE, true, "old", "and Esc too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The first case commits "typed", so the old text has to be restored before each case for
        // the stored text to mean anything.
        t.cell_text_set(0, 0, "old");
        // Sets or clears this one bit and keeps the table's other flags as they are.
        t.table_flags = c.keys_end ? (t.table_flags | TableControl::EDIT_KEYS_END)
                                   : (t.table_flags & ~TableControl::EDIT_KEYS_END);
        ASSERT_TRUE(t.cell_edit_start(0, 0));
        editor()->text_set("typed");
        // The key goes straight to the editor and not to the table, so the test shows whether the
        // editor's key reaches the table's rule for ending an edit.
        t.cell_editor->key_deliver(c.key, 0);
        EXPECT_EQ(t.cell_editor != nullptr, c.still_open);
        // Where the key left the editor open, this cancels it, so "typed" is dropped and "old" is
        // expected. Where the key already closed it, the call has nothing to end and the committed
        // text stays.
        t.cell_edit_end(true);
        EXPECT_EQ(text(0, 0), c.stored);
    }
}

TEST_F(CellEditTest, SettersByColumnKind)
{
    columns_add(t, 1);
    // Each case gives 8-bit text and reads the cell back, so stored shows what the column's kind
    // made of it: "12abc" in the number column reads "12".
    struct Case {
        int column;
        const char* given;
        const char* stored;
        const char* note;
    } const cases[] = {
        {2, "12abc", "12", "a number column keeps the leading integer"},
        {2, "-7 apples", "-7", "signed"},
        {2, "", "", "an empty text is a blank"},
        {0, "one\r\ntwo\nthree", "one two three", "a single-line column joins the lines"},
        {3, "one\r\ntwo", "one\r\ntwo", "a multi-line column keeps them"},
        {1, "plain", "plain", "a UTF-16 column converts 8-bit text"},
        {5, "1", "1", "a check column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_TRUE(t.cell_text_set(0, c.column, c.given));
        EXPECT_EQ(text(0, c.column), c.stored);
    }
    // The last text given to the number column was empty, so the cell must now hold the blank
    // marker and not the -7 from the case before.
    EXPECT_EQ(t.cell_int_get(0, 2), TABLE_BLANK_NUMBER);
    EXPECT_TRUE(t.cell_is_wide(0, 1));
    EXPECT_FALSE(t.cell_is_wide(0, 0));

    // UTF-16 into an 8-bit cell: what the code page lacks becomes "?".
    EXPECT_TRUE(t.cell_text_set_wide(0, 0, u"caf\u00e9 \u4e2d"));
    EXPECT_FALSE(t.cell_is_wide(0, 0));
    std::u16string w;
    EXPECT_EQ(t.cell_text_get_wide(w, 0, 0), u"caf\u00e9 ?");
    EXPECT_TRUE(t.cell_text_set_wide(0, 1, u"\u4e2d"));
    EXPECT_EQ(t.cell_text_get_wide(w, 0, 1), u"\u4e2d") << "a UTF-16 cell keeps it";
    // Column 3 was added without TABLE_COLUMN_WIDE, so marking one of its cells is enough to make
    // the column count as having wide text. Column 0 does not, although it was given UTF-16 above,
    // because that text was converted.
    EXPECT_TRUE(t.cell_wide_mark(0, 3));
    EXPECT_TRUE(t.column_has_wide(3));
    EXPECT_FALSE(t.column_has_wide(0));

    // The table has one row and columns 0 to 6, so row 3, column 9 and row 4 all lie outside. The
    // setters answer false for them.
    EXPECT_FALSE(t.cell_text_set(3, 0, "x")) << "no such row";
    EXPECT_FALSE(t.cell_int_set(0, 9, 1)) << "no such column";
    EXPECT_FALSE(t.row_text_color_set(4, 0xFF));
    EXPECT_TRUE(t.row_text_color_set(0, 0xFF));
    EXPECT_EQ(t.row_record(0)->text_color, 0xFFu);
}

TEST_F(CellEditTest, ValuesAndDropDownEntries)
{
    columns_add(t, 1);
    // The column's own editor record is a combobox even for a plain text column, and its entries
    // are what cell_choice_set() looks through.
    auto* box = dynamic_cast<ComboboxControl*>(t.columns[0].editor.get());
    ASSERT_NE(box, nullptr);
    box->entry_add("Red", 5, "r", 0);
    box->entry_add_wide(u"\u7eff", 6, "g", 0);
    // The 5 is the value the entry was added with, not its place in the list, which would be 0.
    EXPECT_TRUE(t.cell_choice_set(0, 0, 5));
    EXPECT_EQ(text(0, 0), "Red");
    EXPECT_TRUE(t.cell_choice_set(0, 0, 6));
    EXPECT_TRUE(t.cell_is_wide(0, 0)) << "a UTF-16 entry stores UTF-16 text";
    EXPECT_FALSE(t.cell_choice_set(0, 0, 9)) << "no entry has the value";

    // The variable empty is never given a value, so it stands for a Var without content in the
    // blank case.
    Var number, words, empty;
    number.set_int(5);
    words.set_string_n("no", 2);
    struct Case {
        int column;
        int32_t storage;
        const Var* v;
        const char* stored;
        const char* note;
    } const cases[] = {
        {0, COMBO_STORE_INDEX, &number, "Red", "an index names the entry"},
        {0, COMBO_STORE_TEXT, &words, "no", "a text editor takes the text"},
        {0, COMBO_STORE_ID, &words, "no", "an id no entry has: the value's text"},
        {2, 0, &number, "5", "a number cell"},
        {2, 0, &empty, "", "an empty value is a blank"},
        {5, 0, &words, "0", "a check cell reads \"no\" as false"},
        {5, 0, &number, "1", "and a number as true"},
        {6, 0, &number, "5", "a glyph cell takes the text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The box belongs to column 0, so the storage mode matters to that column's cases; the
        // others just carry 0. With COMBO_STORE_INDEX the number 5 is matched against the entries'
        // values and gives "Red".
        box->storage = c.storage;
        EXPECT_TRUE(t.cell_var_set(0, c.column, *c.v));
        EXPECT_EQ(text(0, c.column), c.stored);
    }
    EXPECT_TRUE(t.cell_var_set_w(0, 1, words));
    EXPECT_TRUE(t.cell_is_wide(0, 1));
    EXPECT_EQ(text(0, 1), "no");
}

TEST_F(CellEditTest, MasterCheckLocksItsRowWhileChecked)
{
    columns_add(t, 2);
    t.master_check_column = 5;
    show();
    // The cases run in sequence on row 0, and the second depends on the first having checked the
    // cell. For this report the owner comes before the window, the reverse of the order for row
    // moves.
    struct Case {
        int column;
        bool checked, result;
        const char* heard;
        bool others_enabled;
        const char* note;
    } const cases[] = {
        {5, true, true, "owner.changed 0,5,0 window.changed 0,5,0", false, "checking disables the others"},
        {5, true, false, "", false, "the same state again: false, no report"},
        {5, false, true, "owner.changed 0,5,0 window.changed 0,5,0", true, "unchecking enables them"},
        {0, true, false, "", true, "a text cell holds no check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(t.cell_checked_set(0, c.column, c.checked), c.result);
        EXPECT_EQ(joined(), c.heard);
        // Column 5 is left out because the master cell is not among the cells it locks; the cases
        // go on to uncheck it.
        for (int i = 0; i < t.column_count(); ++i)
            if (i != 5) {
                EXPECT_EQ(!(t.cell_get(0, i)->flags & TABLE_CELL_DISABLED), c.others_enabled) << i;
            }
        EXPECT_EQ(t.row_locked(0), !c.others_enabled);
        EXPECT_FALSE(t.cell_get(1, 0)->flags & TABLE_CELL_DISABLED) << "other rows are untouched";
    }
    EXPECT_TRUE(t.cell_checked_set(0, 5, true));
    EXPECT_FALSE(t.cell_edit_start(0, 0)) << "a locked row's cells are not edited";
    // The check just made may have set the flag and written to the log. Both are cleared so that
    // the toggle alone has to account for them.
    t.flags_clear(CONTROL_CHANGED);
    joined();
    EXPECT_TRUE(t.cell_check_toggle(0, 5));
    EXPECT_FALSE(t.cell_checked_get(0, 5));
    EXPECT_TRUE(t.flag_test(CONTROL_CHANGED)) << "toggling marks the table changed";
    EXPECT_EQ(joined(), "owner.changed 0,5,0 window.changed 0,5,0") << "one report";
}

TEST_F(CellEditTest, GrowingGivesEachNewRowItsOwnControls)
{
    t.column_add("Name", 0, 0);
    TableColumn* boxes = t.column_insert(1, "Box", 0, 0, 1.0);
    // The kind, the control type and the checked default are set while the table has no rows, so
    // they are in place when row_count_set() makes the cells.
    boxes->kind = TABLE_KIND_CONTROL;
    boxes->control_type = CONTROL_TYPE_CHECKBOX;
    boxes->flags |= TABLE_COLUMN_CHECKED_DEFAULT;
    boxes->default_text.clear();
    show();
    // The 4 passed last comes back as the second number of both log entries, and the question also
    // carries the new count of 3.
    EXPECT_TRUE(t.row_count_set(3, 0, 0, 4));
    EXPECT_EQ(joined(), "window.count? 3,4,0 window.count 0,4,0");
    std::vector<Control*> seen;
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        Control* c = t.cell_get(r, 1)->control_get();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type_get(), CONTROL_TYPE_CHECKBOX);
        EXPECT_TRUE(t.cell_checked_get(r, 1)) << "the column's default";
        // The cell's control has the window as its parent, not the table or the owner.
        EXPECT_EQ(c->parent_get(), &ew);
        // Compares with every control met so far, so a control shared by any two rows would be
        // caught.
        for (Control* s : seen)
            EXPECT_NE(s, c) << "each row has its own";
        seen.push_back(c);
    }
    // Asking for the count the table already has returns false before anyone is asked, as the
    // empty log on the next line shows.
    EXPECT_FALSE(t.row_count_set(3, 0, 0, 4)) << "unchanged count";
    EXPECT_EQ(joined(), "");
    EXPECT_TRUE(t.cell_checked_set(1, 1, false)) << "a check box cell takes a state";
    EXPECT_FALSE(t.cell_checked_get(1, 1));
    EXPECT_TRUE(t.cell_checked_get(2, 1)) << "the other rows keep theirs";
}

TEST_F(CellEditTest, RowTextsGoToTheirColumns)
{
    t.column_add("Name", 0, 0);
    t.check_column_add("On", 0, 0);
    t.column_add("Count", 0, 0)->kind = TABLE_KIND_NUMBER;
    std::vector<std::vector<std::string>> lists = {
        {"one\ntwo", "No", "3x"},
        {"b", "TRUE", ""},
        {"c", "", "9"},
    };
    // The lists are also an output: each entry is rewritten as its cell reads afterwards. So
    // "one\ntwo" becomes "one two", "No" becomes "0" and "3x" becomes "3", while an empty text
    // gives "0" in the check column and stays empty in the number column.
    EXPECT_TRUE(t.rows_texts_set(lists));
    EXPECT_EQ(t.row_count(), 3);
    const std::vector<std::vector<std::string>> read_back = {
        {"one two", "0", "3"},
        {"b", "1", ""},
        {"c", "0", "9"},
    };
    EXPECT_EQ(lists, read_back) << "each entry reads as its cell does";
    // Two texts for three columns: the list may be shorter than the row.
    std::vector<std::string> more = {"d", "yes"};
    // TABLE_BAD_ROW_ID names no existing row, and the texts go into a new row at the end, so the
    // count rises from 3 to 4.
    EXPECT_TRUE(t.row_texts_set(int(TABLE_BAD_ROW_ID), more));
    EXPECT_EQ(t.row_count(), 4);
    EXPECT_EQ(text(3, 0), "d");
    EXPECT_TRUE(t.cell_checked_get(3, 1));
    t.reset_all();
    EXPECT_EQ(t.row_count(), 0);
    EXPECT_EQ(t.column_count(), 0);
}

TEST_F(CellEditTest, RowMovesAreOfferedStepByStep)
{
    t.column_add("A", 0, 0);
    t.rows_append(5, 0, 0);
    for (int r = 0; r < 5; ++r)
        t.row_id_set(r, uint32_t(100 + r));
    show();
    // Lists the row ids from top to bottom. The ids 100 to 104 travel with their rows, so this
    // string shows the order after a move.
    auto ids = [&] {
        std::string out;
        for (int r = 0; r < t.row_count(); ++r)
            word_add(out, t.row_id_get(r));
        return out;
    };
    // The order carries over from case to case. Moving row 0 to 2 gives 101 102 100 103 104, and
    // moving row 4 to 3 then swaps only the last two.
    struct Case {
        int from, to;
        int window_refuses_from;
        bool owner_refuses;
        bool moved;
        const char* after;
        const char* heard;
        const char* note;
    } const cases[] = {
        {0, 2, 1, false, false, "100 101 102 103 104", "window.move? 0,1,0 owner.move? 0,1,0 window.move? 1,2,0",
         "a refused second step refuses the whole move"},
        {3, 2, -1, true, false, "100 101 102 103 104", "window.move? 3,2,0 owner.move? 3,2,0",
         "an owning control refuses"},
        {0, 2, -1, false, true, "101 102 100 103 104",
         "window.move? 0,1,0 owner.move? 0,1,0 window.move? 1,2,0 owner.move? 1,2,0 "
         "window.moved 0,1,0 owner.moved 0,1,0 window.moved 1,2,0 owner.moved 1,2,0",
         "each step asked, then each told"},
        {4, 3, -1, false, true, "101 102 100 104 103", "window.move? 4,3,0 owner.move? 4,3,0 window.moved 4,3,0 owner.moved 4,3,0",
         "upwards"},
        {2, 2, -1, false, false, "101 102 100 104 103", "", "to itself"},
        {0, 7, -1, false, false, "101 102 100 104 103", "", "no such row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ew.refuses_move_from = c.window_refuses_from;
        owner.refuses_move = c.owner_refuses;
        // Cleared before each move so that the flag afterwards tells of this move only; a refused
        // move must leave it clear.
        t.flags_clear(CONTROL_CHANGED);
        EXPECT_EQ(t.row_move(c.from, c.to), c.moved);
        EXPECT_EQ(ids(), c.after);
        EXPECT_EQ(joined(), c.heard);
        EXPECT_EQ(t.flag_test(CONTROL_CHANGED), c.moved);
    }
    ew.refuses_move_from = -1;
    owner.refuses_move = false;
    // The pinned row can neither be moved nor be the target of a move. The log stays empty for
    // both tries, so they are turned down before the owners are asked.
    t.pinned_row = 4;
    EXPECT_FALSE(t.row_move(4, 0)) << "the pinned row stays";
    EXPECT_FALSE(t.row_move(0, 4));
    t.pinned_row = -1;
    EXPECT_EQ(joined(), "");

    // A move ends the edit, keeping its text.
    ASSERT_TRUE(t.cell_edit_start(1, 0));
    editor()->text_set("kept");
    // Drops the entries of the opened edit, so they do not mix with those of the move.
    joined();
    EXPECT_TRUE(t.row_move(1, 0));
    EXPECT_EQ(t.cell_editor, nullptr);
    EXPECT_EQ(text(0, 0), "kept") << "the row moved with its committed text";

    // Inserting a row moves nothing in the owners' eyes.
    joined();
    EXPECT_EQ(t.row_insert(0), 0);
    // The search for "move" would match both "move?" and "moved", so neither the question nor the
    // report may appear.
    EXPECT_EQ(joined().find("move"), std::string::npos);
}

TEST_F(CellEditTest, EditorLiesOverItsCell)
{
    columns_add(t, 3);
    show();
    // With a row height of 0 the comparisons below would prove nothing about where the editor
    // lies.
    ASSERT_GT(t.row_height, 0);
    struct Case {
        int column;
        int mode;
        bool taller;
        const char* note;
    } const cases[] = {
        {0, 0, false, "a text cell: within the row"},
        {3, 1, false, "a borderless multi-line editor stays in the row"},
        {3, 0, true, "a multi-line editor takes three lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Mode 1 keeps the multi-line editor inside the row and mode 0 lets it grow, so column 3
        // is tried with both.
        t.multiline_edit_mode = c.mode;
        ASSERT_TRUE(t.cell_edit_start(1, c.column));
        const Rect r = t.cell_editor->outer_rect();
        const int x = t.column_x(c.column);
        EXPECT_EQ(r.left, x);
        // Rectangles include their last pixel, hence the -1: a column 100 wide starting at 10
        // covers 10 to 109.
        EXPECT_EQ(r.right, x + t.columns[size_t(c.column)].width - 1);
        // The top of row 1, one row height below the first row, as nothing has been scrolled.
        const int top = t.rows_top() + t.row_height;
        if (c.taller) {
            EXPECT_GT(r.bottom - r.top + 1, t.row_height);
            // The taller editor may start above its row, but the check after the branches still
            // keeps it from rising over the rows area into the header.
            EXPECT_LE(r.top, top);
        } else {
            EXPECT_GE(r.top, top);
            EXPECT_LE(r.bottom, top + t.row_height - 1);
        }
        EXPECT_GE(r.top, t.rows_area_get().top);
        t.cell_edit_end(true);
    }
}

} // namespace
} // namespace kx
