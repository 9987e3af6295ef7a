// The table's column tools: filling, trimming, resetting, checking and
// pasting new rows, the hooks that frame them, the sums, the small column
// operations and the column search walk over a fake search window and
// engine.

#include "tests/controls/table/table_world.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_search_options.h"
#include "controls/table/kx_table_column_search.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_globals_ini.h"
#include "system/ole/kx_ole.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

// The table with the tool hooks written down, able to refuse a tool.
class ToolTable : public TableControl {
public:
    // Set by a test to make the begin hook answer true, which cancels the tool before it changes a
    // cell.
    bool refuses = false;
    bool column_tool_begin(int32_t command, int column, const char* title) override
    {
        // Noted before the refusal is looked at, so a refused tool still leaves its begin in the
        // notes.
        note("begin " + std::to_string(command) + "," + std::to_string(column) + "," + title);
        if (refuses)
            return true;
        // When not refusing, the table's own hook decides, so the tool runs as it would in a plain
        // table.
        return TableControl::column_tool_begin(command, column, title);
    }
    void column_tool_end(int32_t command, int column, int changed) override
    {
        // The last number is the count of changed cells that the tool hands to the hook.
        note("end " + std::to_string(command) + "," + std::to_string(column) + "," + std::to_string(changed));
        TableControl::column_tool_end(command, column, changed);
    }
};

// The boxes in the order they were asked, as \"title: text\"; SetUp empties the list.
std::vector<std::string> g_boxes;
int box_record(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + ": " + (r.text ? r.text : ""));
    // Answers with button 0 at once, so no test waits for a user.
    return 0;
}

// The search window's stand-in: what it was asked, and its answer.
int g_windows = 0;
std::string g_window_title;
uint32_t g_window_flags = 0;
// False stands for the user cancelling the search window.
bool g_window_answer = true;
bool fake_search_window(const SearchWindowRequest& r)
{
    // The count lets a test tell a fresh search, which opens the window, from a continued one,
    // which does not.
    ++g_windows;
    g_window_title = r.title ? r.title : "";
    g_window_flags = r.flags;
    return g_window_answer;
}

// The editor's replacing stand-in: replaces the occurrence at the caret
// (the options' text) with the replacement, answering as told.
uint32_t g_editor_result = SEARCH_FOUND;
int g_editor_calls = 0;
uint32_t fake_replace_in_editor(SearchOptions& o, Control* editor)
{
    ++g_editor_calls;
    Editbox* e = dynamic_cast<Editbox*>(editor);
    if (!e)
        return SEARCH_REFUSED;
    // One replaced and one ignored are reported on each call, so the totals in the closing report
    // both equal the number of calls.
    o.replaced_count = 1;
    o.ignored_count = 1;
    // The selection runs from the caret over the pattern's length, and the text itself is left
    // alone. The walk gets past the match because the selection ends behind it.
    const int32_t at = e->caret;
    e->selection_set(at, at + o.pattern.length); // the caret after it
    return g_editor_result;
}

// Gives the column tools a table inside an owning control on a native window, and records what the
// owners and boxes hear. A test adds its rows first and then calls show(). The hooks, dialog
// slots, search engine and search options are global, so SetUp and TearDown have to set and
// restore them around each test.
class ColumnToolsTest : public controls_world::ControlsTest {
public:
    TableWindow tw;
    OwningControl owner{"owner"};
    // Declared after the window and the owner, so it is destroyed before them.
    ToolTable t;
    MessageBoxHook previous_box = nullptr;
    DialogSlots previous_slots;

    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_NE(native_attach(tw), HWND(0));
        // The hook set returns the one it replaces, which TearDown puts back.
        previous_box = message_box_hook_set(box_record);
        // Saved before a test installs its own dialogs; tests may overwrite the slots freely after
        // this.
        previous_slots = dialog_slots();
        g_boxes.clear();
        g_windows = 0;
        g_window_answer = true;
        // The search options outlive a test, so a pattern or replacement left by one would
        // otherwise steer the next.
        search_global().clear();
        search_global().pattern_set("");
        search_global().replacement_clear();
    }
    void TearDown() override
    {
        message_box_hook_set(previous_box);
        dialog_slots_set(previous_slots);
        column_search_engine_set(ColumnSearchEngine());
        ControlsTest::TearDown();
    }
    void show()
    {
        owner.parent_set(&tw);
        owner.rect_set(Rect(0, 0, 399, 299));
        owner.shown_set(true);
        t.parent_set(&tw);
        owner.subcontrol_add(&t);
        t.relayout(0);
        t.rect_set(Rect(0, 0, 399, 299));
        t.shown_set(true);
        t.layout();
        // Reading the notes also empties them, so what the table reported while being set up does
        // not mix with what the test checks.
        joined();
    }
    // One text column "A" holding the texts, row after row.
    void rows(std::initializer_list<const char*> texts, uint32_t flags = 0)
    {
        t.column_add("A", flags, 0);
        t.rows_append(int(texts.size()), 0, 0);
        // The whole block of rows is appended first and then filled from the top, so an empty
        // string in the list leaves a blank cell in its place.
        int r = 0;
        for (const char* s : texts)
            t.cell_text_set(r++, 0, s);
    }
    std::string text(int row, int column = 0)
    {
        std::string s;
        return t.cell_text_get(s, row, column);
    }
    std::string column_texts(int column = 0)
    {
        std::string out;
        // The bar goes before each row but the first, so four blank cells read as \"|||\".
        for (int r = 0; r < t.row_count(); ++r)
            out += (r ? "|" : "") + text(r, column);
        return out;
    }
    std::vector<std::string> notes_of(const char* prefix)
    {
        std::vector<std::string> out;
        std::string all = joined(), word;
        // Notes are joined by spaces; the hook notes begin with a word.
        size_t at = 0;
        while ((at = all.find(prefix, at)) != std::string::npos) {
            const size_t end = all.find(' ', all.find(' ', at) + 1);
            out.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? all.size() : end;
        }
        return out;
    }
    // Null when no cell is being edited, and also when the open editor is not an edit box.
    Editbox* editor() { return dynamic_cast<Editbox*>(t.cell_editor); }
};

// ===== Set Entire Column =====

TEST_F(ColumnToolsTest, FillingBlankCellsWithNumbersSkipsHiddenRows)
{
    rows({"x", "", "y", "", "z", ""});
    t.row_hidden_set(5, true);
    show();
    // Mode 1 writes running numbers from the start value and scope 1 takes the blank cells. Rows 1
    // and 3 get 1 and 2; row 5 is blank too but hidden.
    EXPECT_EQ(t.column_fill(0, 1, String(), 1, 1), 2);
    EXPECT_EQ(column_texts(), "x|1|y|2|z|") << "hidden rows use up no number and stay blank";
    const std::string heard = joined();
    EXPECT_NE(heard.find("begin 11217,0,Set Entire Column"), std::string::npos) << heard;
    EXPECT_NE(heard.find("end 11217,0,2"), std::string::npos) << heard;
}

TEST_F(ColumnToolsTest, FillingCountsOnlyChangedCellsByScope)
{
    rows({"same", "same", "", "other"});
    show();
    struct Case {
        // Mode 0 writes the text and mode 1 running numbers. Scope 0 takes the whole column, 1 its
        // blank cells and 2 its non-blank ones.
        int mode, scope;
        const char* text;
        int64_t start;
        int changed;
        const char* after;
        const char* note;
    } const cases[] = {
        {0, 0, "same", 0, 2, "same|same|same|same", "text equal to a cell's does not count"},
        {0, 0, "same", 0, 0, "same|same|same|same", "every cell equal: 0 changes"},
        {1, 2, nullptr, 7, 4, "7|8|9|10", "numbers over the non-blank cells"},
        {1, 0, nullptr, 7, 0, "7|8|9|10", "a cell already holding its number does not count, the number goes on"},
        {0, 0, "", 0, 4, "|||", "an empty text clears"},
        {1, 2, nullptr, 1, 0, "|||", "no non-blank cell"},
        {1, 1, nullptr, -1, 4, "-1|0|1|2", "negative numbers"},
    };
    // The cases run on one table, so each begins with the column its predecessor left. The fourth
    // finds 7 to 10 already in place and changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        String s;
        // A null text marks a case that fills with numbers; the string stays empty there.
        if (c.text)
            s.set(c.text, int(std::string(c.text).size()));
        EXPECT_EQ(t.column_fill(0, c.mode, s, c.start, c.scope), c.changed);
        EXPECT_EQ(column_texts(), c.after);
        // The end hook is called even when the count is 0, so whatever a begin opened is closed
        // again.
        EXPECT_NE(joined().find("end 11217,0," + std::to_string(c.changed)), std::string::npos);
    }
}

TEST_F(ColumnToolsTest, FillingWithGuidsChangesEveryRowInScopeAndWideColumnsKeepUtf16)
{
    rows({"a", "", "b"});
    t.column_add("W", TABLE_COLUMN_WIDE, 0);
    t.cell_text_set_w(0, 1, u"\u00e9t\u00e9");
    show();
    // Mode 2 gives a cell a new GUID. Scope 2 leaves out the blank row 1, so two cells change.
    EXPECT_EQ(t.column_fill(0, 2, String(), 0, 2), 2);
    PfGuid g;
    EXPECT_TRUE(guid_parse(g, String::from_cstr(text(0).c_str()))) << text(0);
    EXPECT_TRUE(guid_parse(g, String::from_cstr(text(2).c_str()))) << text(2);
    // A GUID is made for each cell; one shared by the whole column would fail here.
    EXPECT_NE(text(0), text(2));
    EXPECT_EQ(text(1), "") << "blank cells are outside the scope";
    String w;
    w.set_w(u"\u00e9t\u00e9", 3);
    // The three wide cells are compared with the text before writing: row 0 matches, so rows 1 and
    // 2 count.
    EXPECT_EQ(t.column_fill(1, 0, w, 0, 0), 2) << "row 0 already held it";
    std::u16string out;
    EXPECT_EQ(t.cell_text_get_wide(out, 2, 1), u"\u00e9t\u00e9");
    EXPECT_TRUE(t.cell_get(2, 1)->is_wide());
}

TEST_F(ColumnToolsTest, RefusingTheBeginHookCancelsBeforeAnyChange)
{
    rows({"  a  ", ""});
    show();
    t.refuses = true;
    EXPECT_EQ(t.column_fill(0, 1, String(), 1, 0), -1);
    // Starts at 9 so that the check below proves the refused trim writes 0 and does not merely
    // leave the variable alone.
    int64_t characters = 9;
    // A refused trim returns 0, unlike a refused fill, which returns -1.
    EXPECT_EQ(t.column_trim(0, &characters, 0x3), 0);
    EXPECT_EQ(characters, 0);
    EXPECT_EQ(column_texts(), "  a  |");
    const std::string heard = joined();
    EXPECT_EQ(heard.find("end "), std::string::npos) << "slot 224 is not called: " << heard;
    EXPECT_EQ(t.column_fill(5, 1, String(), 1, 0), -1) << "a bad column";
}

TEST_F(ColumnToolsTest, FillDialogIsOfferedTheEditorsEntriesAndItsAnswerApplied)
{
    // Static, so the dialog lambda can reach them without a capture.
    static ColumnFillRequest seen;
    static bool answer;
    DialogSlots slots = dialog_slots();
    slots.column_fill_dialog = [](ColumnFillRequest& rq) {
        seen = rq;
        // The answers are filled in before the result is returned, in the cancelled run too, which
        // shows that a cancelled dialog's settings are ignored.
        rq.mode = 1;
        rq.start = 5;
        rq.scope = 0;
        return answer;
    };
    dialog_slots_set(slots);
    rows({"a", "b"});
    auto* combo = new ComboboxControl;
    combo->entries_add({"red", "green"}, 0);
    // List mode is what the request reports as a fixed list, and the flag and limit set next
    // arrive as clearable and text_limit.
    combo->list_mode_set();
    combo->combo_flags |= COMBO_CLEARABLE;
    combo->limit_set(20);
    // The column's editor pointer takes the combo over, so the test does not delete it.
    t.columns[0].editor.reset(combo);
    show();
    answer = false;
    t.column_fill_dialog(0);
    EXPECT_EQ(column_texts(), "a|b") << "cancelled: nothing";
    ASSERT_EQ(seen.entries.size(), 2u);
    EXPECT_EQ(seen.entries[1], u"green");
    EXPECT_TRUE(seen.fixed_list);
    EXPECT_TRUE(seen.clearable);
    EXPECT_EQ(seen.text_limit, 20);
    EXPECT_FALSE(seen.wide);
    answer = true;
    t.column_fill_dialog(0);
    EXPECT_EQ(column_texts(), "5|6");
    // Default slots hold no fill dialog, so the call has to check for one before using it.
    dialog_slots_set(DialogSlots());
    t.column_fill_dialog(0);
    EXPECT_EQ(column_texts(), "5|6") << "no dialog installed: cancelled";
}

// ===== Trimming =====

TEST_F(ColumnToolsTest, TrimmingACellInPlace)
{
    rows({""}, TABLE_COLUMN_MULTI_LINE);
    t.column_add("W", TABLE_COLUMN_WIDE, 0);
    show();
    struct Case {
        const char* before;
        // The flags are bits: 0x1 leading, 0x2 trailing, 0x4 the start of each line, 0x8 the end
        // of each line, 0x10 runs of spaces. With 0x13, \"  a  b  \" loses two in front, two
        // behind and one between the letters, 5 in all.
        uint32_t flags;
        const char* after;
        int64_t removed;
        const char* note;
    } const cases[] = {
        {"  a  b  ", 0x13, "a b", 5, "leading, trailing and reduced spaces"},
        {"\r\n\t x \t\r\n", 0x1, "x \t\r\n", 4, "leading whitespace with line breaks"},
        {"\r\n\t x \t\r\n", 0x2, "\r\n\t x", 4, "trailing"},
        {" \tone\r\n  two\n\tthree", 0x4, "one\r\ntwo\nthree", 5, "each line's start: breaks stay"},
        {"\r\n  x", 0x4, "\r\nx", 2, "a line after a leading break"},
        {"one \t\r\ntwo  \nthree ", 0x8, "one\r\ntwo\nthree", 5, "each line's end"},
        {"a    b  c", 0x10, "a b c", 4, "runs of spaces"},
        {"a\t\tb", 0x10, "a\t\tb", 0, "tabs are not spaces"},
        {"   ", 0x3, "", 3, "only blanks"},
        {"", 0x1F, "", 0, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        t.cell_text_set(0, 0, c.before);
        const std::string before(c.before);
        // Widening byte by byte is right here because the texts are plain ASCII.
        t.cell_text_set_w(0, 1, std::u16string(before.begin(), before.end()).c_str());
        // Empties the notes of setting the cells, so the check below hears the trim alone.
        joined();
        EXPECT_EQ(t.cell_text_trim(0, 0, c.flags), c.removed);
        EXPECT_EQ(text(0, 0), c.after);
        EXPECT_EQ(t.cell_text_trim(0, 1, c.flags), c.removed) << "UTF-16";
        EXPECT_EQ(joined(), "") << "trimming a cell neither repaints through the owners nor notifies";
        std::u16string w;
        const std::string after(c.after);
        EXPECT_EQ(t.cell_text_get_wide(w, 0, 1), std::u16string(after.begin(), after.end()));
    }
    // A bad cell gives -1, which keeps it apart from a good cell with nothing to trim, which gives
    // 0.
    EXPECT_EQ(t.cell_text_trim(3, 0, 0x1), -1);
    EXPECT_EQ(t.cell_text_trim(0, 4, 0x1), -1);
}

TEST_F(ColumnToolsTest, TrimDialogSettingsFlagsAndTheGroupedReport)
{
    static ColumnTrimRequest seen;
    static ColumnTrimRequest given;
    DialogSlots slots = dialog_slots();
    slots.column_trim_dialog = [](ColumnTrimRequest& rq) {
        // Copied before the answers are written over it, so seen holds what the table offered: the
        // saved or default settings.
        seen = rq;
        rq.column = given.column;
        rq.leading = given.leading;
        rq.trailing = given.trailing;
        rq.reduce = given.reduce;
        return true;
    };
    dialog_slots_set(slots);
    t.column_add("Fixed", TABLE_COLUMN_READ_ONLY, 0);
    t.column_add("Text", TABLE_COLUMN_MULTI_LINE, 0);
    t.rows_append(13, 0, 0);
    // 1234 leading spaces in 12 cells, one cell without any.
    for (int r = 0; r < 12; ++r)
        t.cell_text_set(r, 1, (std::string(r == 0 ? 134 : 100, ' ') + "x").c_str());
    // The thirteenth cell has nothing to trim, and the report must leave it out of its 12 cells.
    t.cell_text_set(12, 1, "y");
    show();
    // Values outside their ranges read as the defaults.
    globals_ini_write_int("Table", "TrimColumnLeading", 7);
    // The accepted values are evidently not -1, 3 or 7: leading and trailing fall back to 1 and
    // reduce to false.
    globals_ini_write_int("Table", "TrimColumnTrailing", -1);
    globals_ini_write_int("Table", "TrimColumnReduce", 3);
    given.column = 1;
    given.leading = 1;
    given.trailing = 0;
    given.reduce = true;
    t.column_trim_dialog(1);
    EXPECT_EQ(seen.leading, 1);
    EXPECT_EQ(seen.trailing, 1);
    EXPECT_FALSE(seen.reduce);
    EXPECT_EQ(seen.column, 1);
    ASSERT_EQ(seen.column_indexes.size(), 1u) << "the read-only column is not offered";
    EXPECT_EQ(seen.column_names[0], u"Text");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Trim Column Whitespace: 1,234 characters were trimmed from 12 cells.");
    // The end hook hears the 12 changed cells, not the 1,234 characters.
    EXPECT_NE(joined().find("end 11453,1,12"), std::string::npos);
    // The fallback -9 is none of the choices, so a setting that was not saved would show.
    EXPECT_EQ(globals_ini_read_int("Table", "TrimColumnLeading", -9), 1);
    EXPECT_EQ(globals_ini_read_int("Table", "TrimColumnTrailing", -9), 0);
    EXPECT_TRUE(globals_ini_read_bool("Table", "TrimColumnReduce"));

    // The saved choices come back; nothing left to trim.
    t.column_trim_dialog(1);
    EXPECT_EQ(seen.leading, 1);
    EXPECT_EQ(seen.trailing, 0);
    EXPECT_TRUE(seen.reduce);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1], "Trim Column Whitespace: No cells were trimmed.");

    // Leading 2 and trailing 2 are the per-line flags.
    t.cell_text_set(0, 1, " a \r\n b ");
    given.leading = 2;
    given.trailing = 2;
    given.reduce = false;
    t.column_trim_dialog(1);
    // Both ends of both lines are trimmed and the line break between them stays.
    EXPECT_EQ(text(0, 1), "a\r\nb");
}

// ===== Reset, checks, paste =====

TEST_F(ColumnToolsTest, ResetByRefreshMode)
{
    rows({"a", "b", "c"});
    t.column_add("W", TABLE_COLUMN_WIDE, 0);
    t.cell_text_set_w(0, 1, u"w");
    t.columns[0].default_text = "def";
    t.row_hidden_set(2, true);
    show();
    t.column_reset(0);
    EXPECT_EQ(column_texts(), "a|b|c") << "refresh mode 0: nothing";
    // Mode 1 writes the column's default text and mode 2 clears the cells; in both the hidden row
    // 2 keeps its \"c\".
    t.columns[0].refresh_mode = 1;
    t.column_reset(0);
    EXPECT_EQ(column_texts(), "def|def|c") << "the column default; the hidden row kept";
    t.columns[0].refresh_mode = 2;
    t.column_reset(0);
    EXPECT_EQ(column_texts(), "||c");
    t.columns[1].refresh_mode = 2;
    t.column_reset(1);
    // Clearing a UTF-16 cell must not turn it into an 8-bit one, or later texts would be stored in
    // the wrong form.
    EXPECT_TRUE(t.cell_get(0, 1)->is_wide());
    EXPECT_EQ(text(0, 1), "");
    // A column that does not exist is accepted and nothing is done.
    t.column_reset(9);
}

TEST_F(ColumnToolsTest, CheckAllUncheckAllAndToggleWithAMasterCheck)
{
    t.column_add("Text", 0, 0);
    t.check_column_add("Lock", 0, 0);
    t.check_column_add("Done", 0, 0);
    t.rows_append(4, 0, 0);
    t.master_check_column = 1;
    t.row_hidden_set(3, true);
    t.cell_checked_set(0, 1, true);
    show();
    EXPECT_FALSE(t.column_checks_set(0, 2)) << "not a check column";
    // The second argument is the action: 0 unchecks, 1 toggles, 2 checks.
    EXPECT_TRUE(t.column_checks_set(2, 2));
    // Row -1 stands for the whole column, so the owners hear one notice and not one for each of
    // the three cells.
    EXPECT_EQ(joined(), "owner.changed -1,2,0 window.changed -1,2,0") << "one notice for the column";
    EXPECT_TRUE(t.cell_checked_get(0, 2) && t.cell_checked_get(1, 2) && t.cell_checked_get(2, 2));
    EXPECT_FALSE(t.cell_checked_get(3, 2)) << "hidden rows are left";
    // Toggling the master column locks the rows it checks and frees the
    // one it unchecks.
    EXPECT_TRUE(t.column_checks_set(1, 1));
    EXPECT_FALSE(t.row_locked(0));
    EXPECT_TRUE(t.row_locked(1));
    EXPECT_TRUE(t.row_locked(2));
    EXPECT_FALSE(t.row_locked(3));
    EXPECT_FALSE(t.cell_get(0, 0)->flags & TABLE_CELL_DISABLED);
    EXPECT_TRUE(t.cell_get(1, 0)->flags & TABLE_CELL_DISABLED);
    joined();
    EXPECT_TRUE(t.column_checks_set(2, 0));
    // Row 1 is locked by its master check and is unchecked all the same: a lock does not stop the
    // column tools.
    EXPECT_FALSE(t.cell_checked_get(0, 2) || t.cell_checked_get(1, 2));
    EXPECT_TRUE(t.column_checks_set(2, 1));
    EXPECT_TRUE(t.cell_checked_get(0, 2) && t.cell_checked_get(2, 2));
    EXPECT_FALSE(t.cell_checked_get(3, 2));

    TableControl empty;
    empty.check_column_add("On", 0, 0);
    EXPECT_TRUE(empty.column_checks_set(0, 2)) << "no rows: only the closing steps";
}

TEST_F(ColumnToolsTest, PasteNewRowsSplitsTrimsAndDropsEmptyParts)
{
    struct Case {
        // A std::string and not a pointer, because one case holds zero bytes and needs its length,
        // 9, given.
        std::string clip;
        const char* added;
        const char* note;
    } const cases[] = {
        {"x\r\n\r\ny\r\n", "x|y", "x, an empty line and y"},
        {std::string("a\0b\0\0 c \n", 9), "a|b|c", "zero bytes split like line breaks"},
        {"  \t\r\n\r\n", "", "nothing but blanks"},
        {"\r  one  \r\ttwo\t", "one|two", "a lone CR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ToolTable u;
        u.column_add("A", 0, 0);
        u.column_add("B", 0, 0);
        u.rows_append(1, 0, 0);
        u.cell_text_set(0, 1, "old");
        // The call succeeds even when the text is nothing but blanks and no row is added.
        EXPECT_TRUE(u.rows_paste_new_text(1, c.clip));
        std::string added;
        // Starts at 1 because row 0 was there before; pasted rows go after it.
        for (int r = 1; r < u.row_count(); ++r) {
            std::string s;
            added += (r > 1 ? "|" : "") + u.cell_text_get(s, r, 1);
            EXPECT_EQ(u.cell_text_get(s, r, 0), "") << "only the column's cell is set";
        }
        EXPECT_EQ(added, c.added);
    }
    ToolTable u;
    EXPECT_FALSE(u.rows_paste_new_text(0, "x")) << "a bad column";
    // This table has no columns, so column 0 is refused before the clipboard matters.
    EXPECT_FALSE(u.rows_paste_new(0));
}

TEST_F(ColumnToolsTest, PasteNewRowsTakesTheClipboardWholeAndAMillionLines)
{
    rows({"kept"});
    show();
    String clip;
    clip.set("p\r\nq\r\n", 6);
    ASSERT_TRUE(clipboard_set_text(clip));
    EXPECT_TRUE(t.rows_paste_new(0));
    EXPECT_EQ(column_texts(), "kept|p|q");
    std::string million;
    // A line is at most three digits and a two-character break, 5 bytes, so a million of them fit
    // without the string growing again.
    million.reserve(7000000);
    for (int i = 0; i < 1000000; ++i)
        million += std::to_string(i % 1000) + "\r\n";
    ToolTable u;
    u.column_add("A", 0, 0);
    EXPECT_TRUE(u.rows_paste_new_text(0, million));
    ASSERT_EQ(u.row_count(), 1000000);
    std::string s;
    // The last line is 999999 % 1000 = 999, which proves the tail of the text was not cut off.
    EXPECT_EQ(u.cell_text_get(s, 999999, 0), "999");
}

// ===== Sums and small operations =====

TEST_F(ColumnToolsTest, SumsLeaveOutThePinnedAndHiddenRows)
{
    rows({"1,234", "10 apples", "2.5kb", "x", "1 MB", "100"});
    t.pinned_row = 5;
    t.row_hidden_set(4, true);
    // The integer reading stops at the first character that is no digit: \"1,234\" gives 1,
    // \"2.5kb\" gives 2 and \"x\" gives 0. Row 4 is hidden and row 5 pinned, so the sum is 13.
    EXPECT_EQ(t.column_sum_int(0), 1 + 10 + 2 + 0);
    // This reading accepts the thousands separator, so the first cell counts as 1234 and the total
    // is 1246.5.
    EXPECT_DOUBLE_EQ(t.column_sum_number(0), 1234 + 10 + 2.5);
    // A size is read as the core reads one: no thousands separators, and a
    // number followed by other words is that many bytes.
    EXPECT_DOUBLE_EQ(t.column_sum_size(0), 1 + 10 + 2.5 * 1024) << "texts that are no size are left out";
    // A bad column sums to 0.
    EXPECT_EQ(t.column_sum_int(3), 0);
    EXPECT_DOUBLE_EQ(t.column_sum_number(-1), 0);
}

TEST_F(ColumnToolsTest, SmallColumnOperations)
{
    t.column_add("A", TABLE_COLUMN_PASSWORD, 0);
    t.column_add("B", TABLE_COLUMN_READ_ONLY, 0);
    t.column_add("C", 0, 0);
    t.rows_append(3, 0, 0);
    t.cell_text_set(0, 2, "b");
    t.cell_text_set(1, 2, "c");
    t.cell_text_set(2, 2, "a");
    show();
    EXPECT_TRUE(t.column_is_password(0));
    EXPECT_FALSE(t.column_is_password(1));
    EXPECT_FALSE(t.column_is_password(7));
    EXPECT_TRUE(t.column_is_read_only(1));
    EXPECT_FALSE(t.column_is_read_only(2));
    // A bad column counts as read-only, so a caller that asks first will not try to edit it; the
    // password question answers false for one.
    EXPECT_TRUE(t.column_is_read_only(-1));
    EXPECT_EQ(t.column_help_topic_get(9), nullptr);
    t.header_button_get(1)->help_topic_set("Columns");
    // The topic was set on the header button, and the column's getter reads it from there.
    EXPECT_STREQ(t.column_help_topic_get(1), "Columns");
    EXPECT_TRUE(t.column_tip_set(1, "The tip"));
    EXPECT_EQ(std::string(t.header_button_get(1)->tip_text().data), "The tip");
    EXPECT_FALSE(t.column_tip_set(3, "x"));
    EXPECT_TRUE(t.column_title_set(2, "Renamed"));
    EXPECT_EQ(t.column_title(2), "Renamed");
    // The title is kept in the column and shown by its header button, so a rename has to change
    // both.
    EXPECT_EQ(std::string(t.header_button_get(2)->text.data), "Renamed");
    EXPECT_FALSE(t.column_title_set(3, "x"));

    ASSERT_TRUE(t.sort_by(2, true));
    EXPECT_TRUE(t.column_never_shown_set(2, true));
    EXPECT_TRUE(t.columns[2].flags & TABLE_COLUMN_NEVER_SHOWN);
    EXPECT_TRUE(t.header_button_get(2)->flag_test(CONTROL_HIDDEN));
    // Column 2 was the sort column until it was taken out of view; the sort may not stay on a
    // column without a header.
    EXPECT_NE(t.sort_column, 2) << "a never-shown column no longer sorts";
    EXPECT_TRUE(t.column_never_shown_set(2, true)) << "already so: true";
    EXPECT_TRUE(t.column_never_shown_set(2, false));
    EXPECT_FALSE(t.columns[2].flags & TABLE_COLUMN_NEVER_SHOWN);
    EXPECT_FALSE(t.header_button_get(2)->flag_test(CONTROL_HIDDEN));
    EXPECT_FALSE(t.column_never_shown_set(4, true));
}

// ===== Column search =====

class ColumnSearchTest : public ColumnToolsTest {
public:
    void SetUp() override
    {
        ColumnToolsTest::SetUp();
        DialogSlots slots = dialog_slots();
        slots.search_window = fake_search_window;
        dialog_slots_set(slots);
    }
    void find(const char* pattern)
    {
        search_global().pattern_set(pattern);
        // Set on each call, since a replacing search leaves the flag on in the global options.
        search_global().is_replace = 0;
    }
    std::string selected_in_editor()
    {
        Editbox* e = editor();
        if (!e)
            return "(none)";
        // The end is exclusive, so a match of three letters at the start of the text reads
        // \"0-3\".
        return std::to_string(e->selection_start()) + "-" + std::to_string(e->selection_end());
    }
};

TEST_F(ColumnSearchTest, ContinuingStopsAgainInTheSameCellThenWrapsToNothingFound)
{
    rows({"none", "cat and cat", "no", "cat"});
    show();
    ASSERT_TRUE(t.current_cell_set(2, 0, 0));
    find("cat");
    // The second argument says whether to continue the last search. The walk starts at the current
    // row 2, which holds \"no\", and stops at row 3.
    EXPECT_EQ(t.column_search(0, false), 1);
    EXPECT_EQ(g_windows, 1);
    EXPECT_EQ(g_window_title, "Search Column");
    EXPECT_EQ(g_window_flags, 0x20u);
    EXPECT_EQ(t.current_row, 3) << "from the current row on";
    EXPECT_EQ(selected_in_editor(), "0-3");
    // Wraps past the end to row 1, then stops twice in it.
    EXPECT_EQ(t.column_search(0, true), 1);
    EXPECT_EQ(t.current_row, 1);
    EXPECT_EQ(selected_in_editor(), "0-3");
    EXPECT_EQ(t.column_search(0, true), 1);
    EXPECT_EQ(t.current_row, 1) << "the next match in the same cell first";
    // In \"cat and cat\" the second match begins at 8, after the one selected at 0 to 3.
    EXPECT_EQ(selected_in_editor(), "8-11");
    EXPECT_EQ(t.column_search(0, true), 1);
    EXPECT_EQ(t.current_row, 3);
    EXPECT_EQ(g_windows, 1) << "continuing runs without the window";
    EXPECT_TRUE(g_boxes.empty());
    // Nothing but the start cell's own earlier text is left: the walk comes
    // back to where it started and says so.
    t.cell_text_set(1, 0, "dog");
    // Row 3 still holds \"cat\", but that is the match the walk stands on. Coming round to it ends
    // the search with 0 and does not report it again.
    EXPECT_EQ(t.column_search(0, true), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Search Column: No occurrences found.");
    EXPECT_EQ(t.search_column, 0);
}

TEST_F(ColumnSearchTest, WithoutAnEditorContinuingStillMovesPastEachMatch)
{
    rows({"aa", "b", "a"});
    // With no editor opened there is no selection to show where the last match ended, so the table
    // has to keep that place itself.
    t.table_flags |= TableControl::EDIT_NEVER_IN_PLACE;
    show();
    find("a");
    std::string stops;
    for (int i = 0; i < 4; ++i) {
        // The first turn is a fresh search and the others continue it. Row 0 holds two matches, so
        // without a kept place the walk would stop on its first one for good.
        EXPECT_EQ(t.column_search(0, i > 0), 1);
        EXPECT_EQ(editor(), nullptr);
        stops += std::to_string(t.current_row) + " ";
    }
    EXPECT_EQ(stops, "0 0 2 0 ") << "both matches of row 0, then row 2, then round again";
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ColumnSearchTest, RefusalsCancelAndTheWindowsFlags)
{
    // An empty search text is first taken from the clipboard, even when
    // the window is then cancelled.
    String clip;
    clip.set("b", 1);
    ASSERT_TRUE(clipboard_set_text(clip));
    rows({"a", "b"});
    t.column_add("W", TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_WIDE, 0);
    t.cell_text_set_w(0, 1, u"\u00e9");
    // -1 means the search could not begin; -2, further down, means its window was cancelled or
    // none is installed.
    EXPECT_EQ(t.column_search(0, false), -1) << "not shown";
    show();
    EXPECT_EQ(t.column_search(5, false), -1) << "a bad column";
    t.enabled_set(false);
    EXPECT_EQ(t.column_search(0, false), -1) << "disabled";
    t.enabled_set(true);
    g_window_answer = false;
    EXPECT_EQ(t.column_search(0, false), -2);
    // The column is remembered even though the window was cancelled.
    EXPECT_EQ(t.search_column, 0);
    dialog_slots_set(DialogSlots());
    EXPECT_EQ(t.column_search(0, false), -2) << "no search window yet: cancelled";
    DialogSlots slots;
    slots.search_window = fake_search_window;
    dialog_slots_set(slots);
    g_window_answer = true;
    EXPECT_EQ(t.column_search(0, false), 1);
    // The pattern came from the clipboard, and one byte was all it held.
    EXPECT_EQ(std::string(search_global().pattern.data, size_t(search_global().pattern.length)), "b");
    EXPECT_EQ(t.current_row, 1);
    find("\xe9");
    t.column_search(1, false);
    // The search itself may or may not find the byte; what is checked are the two flags added to
    // the 0x20 of a plain column.
    EXPECT_EQ(g_window_flags, 0x20u | 0x2u | 0x80u) << "read-only and UTF-16";
    TableControl empty;
    empty.column_add("A", 0, 0);
    EXPECT_EQ(empty.column_search(0, false), -1) << "an empty table";
}

TEST_F(ColumnSearchTest, ReadOnlyColumnsMoveOnARowAndSelectTheRow)
{
    rows({"key", "key key", "key"}, TABLE_COLUMN_READ_ONLY);
    t.selection_mode = 2;
    show();
    find("key");
    ASSERT_TRUE(t.current_cell_set(0, 0, 0));
    EXPECT_EQ(t.column_search(0, false), 1);
    // Row 0 holds \"key\" as well, but a read-only column has no caret to search on from, so the
    // current row is left out.
    EXPECT_EQ(t.current_row, 1) << "a read-only column starts on the next row";
    EXPECT_TRUE(t.row_selected_get(1));
    EXPECT_FALSE(t.row_selected_get(0));
    EXPECT_EQ(t.column_search(0, true), 1);
    // Row 1 has a second \"key\", which is passed over: one stop to a row here.
    EXPECT_EQ(t.current_row, 2) << "and moves on a row each time";
    EXPECT_TRUE(t.row_selected_get(2));
    // In this selection mode the found row replaces the one selected before.
    EXPECT_FALSE(t.row_selected_get(1));
}

TEST_F(ColumnSearchTest, ReplacingAllWithoutPromptingAndTheReport)
{
    rows({"a-a", "b", "a", "a a a"});
    t.row_hidden_set(3, true);
    show();
    SearchOptions& o = search_global();
    o.pattern_set("a");
    String with;
    with.set("zz", 2);
    o.replacement = with;
    o.is_replace = 1;
    o.replace_all = 1;
    o.prompt_on_replace = 0;
    // The result counts changes, not cells: two in \"a-a\" and one in \"a\". The three in the
    // hidden row are left.
    EXPECT_EQ(t.column_search(0, false), 3);
    EXPECT_EQ(column_texts(), "zz-zz|b|zz|a a a") << "hidden rows are skipped";
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Search Column: 3 changes in 2 cells were made.");
    // The replacement contains no \"a\", so a second run over the visible rows finds nothing.
    EXPECT_EQ(t.column_search(0, false), 0);
    EXPECT_EQ(g_boxes.back(), "Search Column: No occurrences found.");

    // Replacing one at a time stops with the cell already changed.
    o.pattern_set("zz");
    o.replacement.set("y", 1);
    o.replace_all = 0;
    ASSERT_TRUE(t.current_cell_set(0, 0, 0));
    EXPECT_EQ(t.column_search(0, false), 1);
    EXPECT_EQ(text(0), "y-zz");
    ASSERT_NE(editor(), nullptr);
    // \"zz\" at 0 became \"y\", so the caret stands at 1. The next search goes on from there and
    // not from the start, where it could meet its own replacement.
    EXPECT_EQ(editor()->caret, 1) << "the caret after the replacement";
    EXPECT_EQ(t.column_search(0, true), 1);
    EXPECT_EQ(text(0), "y-y");
}

TEST_F(ColumnSearchTest, ReplacingWithPromptsRunsInTheEditorAndCountsSkips)
{
    ColumnSearchEngine engine;
    engine.replace_in_editor = fake_replace_in_editor;
    column_search_engine_set(engine);
    rows({"x", "ab", "x", "ab ab"});
    show();
    SearchOptions& o = search_global();
    o.pattern_set("ab");
    o.replacement.set("c", 1);
    o.is_replace = 1;
    o.replace_all = 1;
    o.prompt_on_replace = 1;
    g_editor_result = SEARCH_FOUND;
    g_editor_calls = 0;
    EXPECT_EQ(t.column_search(0, false), 3);
    EXPECT_EQ(g_editor_calls, 3) << "once for each occurrence";
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(), "Search Column: 3 changes in 2 cells, 3 occurrences skipped.");
    g_editor_result = SEARCH_STOPPED;
    g_editor_calls = 0;
    // Clears the place the first walk ended on, so the second one starts afresh.
    t.current_row_clear();
    t.column_search(0, false);
    EXPECT_EQ(g_editor_calls, 1) << "a stop ends the walk";
}

TEST_F(ColumnSearchTest, CtrlNContinuesTheLastColumnSearch)
{
    rows({"m", "m", "m"});
    t.column_add("B", 0, 0);
    show();
    find("m");
    ASSERT_TRUE(t.current_cell_set(0, 1, 0));
    // No column has been searched yet, so the key opens the window and searches the current column
    // B, whose cells are blank.
    EXPECT_TRUE(t.key_down('N', KEY_MOD_CTRL));
    EXPECT_EQ(t.search_column, 1) << "no search before: the current column";
    EXPECT_EQ(g_windows, 1);
    EXPECT_EQ(g_boxes.back(), "Search Column: No occurrences found.");
    EXPECT_EQ(t.column_search(0, false), 1);
    EXPECT_EQ(t.current_row, 0);
    // Now column 0 was searched last, so the key continues there from row 0 to row 1 without the
    // window.
    EXPECT_TRUE(t.key_down('N', KEY_MOD_CTRL));
    EXPECT_EQ(t.current_row, 1);
    EXPECT_EQ(t.current_column, 0);
    // One window came from the first key press and one from the direct search; the second key
    // press added none.
    EXPECT_EQ(g_windows, 2);
}

TEST_F(ColumnToolsTest, CommandsReachTheirTools)
{
    rows({"a"});
    t.check_column_add("On", 0, 0);
    show();
    EXPECT_TRUE(t.column_tool_run(TableControl::COLUMN_CHECK_ALL, 1));
    EXPECT_TRUE(t.cell_checked_get(0, 1));
    EXPECT_TRUE(t.column_tool_run(TableControl::COLUMN_TOGGLE_ALL, 1));
    // Toggling clears the check that the command before it set, so the order of the two matters.
    EXPECT_FALSE(t.cell_checked_get(0, 1));
    EXPECT_TRUE(t.column_tool_run(TableControl::COLUMN_SEARCH, 0));
    // A command the column tools do not handle gives false, which leaves it to the caller.
    EXPECT_FALSE(t.column_tool_run(11148, 0));
}

} // namespace
} // namespace kx
