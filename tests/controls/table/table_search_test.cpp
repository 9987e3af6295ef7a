// Finding a place in a table: the text search with its shared text, its
// question and its "No occurrences" window, the walk over the cells in
// both directions, the columns it looks at; the jump to a row number; the
// bookmark; the statistics text, its totals, averages, date ranges and
// byte sizes checked against python3 over the same cells.

#include "tests/controls/table/table_held.h"
#include "tests/support/command_output.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

// The tests run a held table's searches, jumps and statistics with every dialog replaced by a fake
// that writes down what it was asked and answers from a queue. A test fills the queues, calls the
// table, then compares the recorded questions, the windows and the current cell. The queues and
// the search text are global, so the fixture empties them before each test and puts the earlier
// hooks back afterwards. Most cells read "row:column", so a search text such as "5:1" also says
// where the hit should be. The last test has a Python script calculate the same figures
// independently.
std::string narrow(const std::u16string& w)
{
    std::string out;
    // Units from 0x80 up become a question mark so that the result stays plain ASCII: "Grün" gives
    // "Gr?n", and a surrogate pair gives two marks.
    for (char16_t c : w)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::string narrow_string(const String& w)
{
    // The length of a String counts bytes, so it is halved to get UTF-16 units: 10 bytes are 5
    // units. The empty literal replaces a null data pointer, which must not be handed to the
    // string constructor.
    return narrow(std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)));
}

// The text prompt: each question is written down and answered from the
// script (an empty script cancels).
struct Prompt {
    // The texts are copied out of the request, so they can still be compared after the search has
    // returned.
    std::string title, prompt, proposal;
};
std::vector<Prompt> g_prompts;
// Answers are used up from the front, one for each question. A test that expects several questions
// lists them in the order they will be asked.
std::vector<std::string> g_prompt_answers;

bool prompt_fake(const TextPromptRequest& r, String& text)
{
    // On entry the text holds the proposal, so it has to be recorded before the answer overwrites
    // it.
    g_prompts.push_back({r.title ? r.title : "", r.prompt ? r.prompt : "", control_cstr(text)});
    if (g_prompt_answers.empty())
        return false;
    // The answer is copied before its entry is erased, since a reference to the front would no
    // longer be valid.
    const std::string a = g_prompt_answers.front();
    g_prompt_answers.erase(g_prompt_answers.begin());
    text.set(a.data(), int(a.size()));
    return true;
}

// The number prompt, likewise (an empty script cancels).
std::vector<NumberPromptRequest> g_numbers;
// The prompt is kept as text of its own, because the stored request holds only a pointer to it.
std::vector<std::string> g_number_prompts;
std::vector<int> g_number_answers;

bool number_fake(const NumberPromptRequest& r, int32_t& value)
{
    g_numbers.push_back(r);
    g_number_prompts.push_back(r.prompt ? r.prompt : "");
    if (g_number_answers.empty())
        return false;
    // The value is passed on without checking it against the request's minimum and maximum, so a
    // test can send a number outside the range and see how the caller refuses it.
    value = g_number_answers.front();
    g_number_answers.erase(g_number_answers.begin());
    return true;
}

// The framework's boxes ("title|text") and the message windows with their
// own buttons (title, text, buttons; answered from the script, else 0).
std::vector<std::string> g_boxes;
// Title and text are joined into one string so that a test can look for either. The box counts as
// answered with 0 straight away, which keeps a test from waiting for a user.
int box_capture(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

struct Shown {
    std::string title, text, buttons, flags;
};
std::vector<Shown> g_windows;
// When this list is empty the answer is 0, which is the OK button; 1 is the second button and -1
// stands for closing the window without a button.
std::vector<int> g_window_answers;

void window_shown(MessageWindow& m)
{
    Shown s;
    // A window may carry its title in either of two strings; the UTF-16 one is used if it has any
    // length.
    s.title = m.title_w.length > 0 ? narrow_string(m.title_w) : std::string(control_cstr(m.title));
    String text;
    m.message.text_get(text);
    s.text = control_cstr(text);
    // The buttons become one string in their order, separated by commas, with a tip in brackets
    // after its button: "`OK,`Revise(...)". One comparison then covers number, order, captions and
    // tips.
    for (auto& b : m.buttons) {
        String t, tip;
        b->text_get(t);
        b->tip_text_get(tip);
        s.buttons += std::string(s.buttons.empty() ? "" : ",") + control_cstr(t);
        if (tip.length)
            s.buttons += std::string("(") + control_cstr(tip) + ")";
    }
    char flags[16];
    // The flags are written as upper-case hexadecimal without a prefix, which is the form the
    // tests compare with.
    std::snprintf(flags, sizeof flags, "%X", m.flags);
    s.flags = flags;
    g_windows.push_back(s);
    int answer = 0;
    if (!g_window_answers.empty()) {
        answer = g_window_answers.front();
        g_window_answers.erase(g_window_answers.begin());
    }
    // The window is answered from inside the hook, after everything has been recorded, so the
    // search goes on without anyone pressing a button.
    m.answer(answer);
}

// The fixture holds what the hooks were before the test. Each setter returns the earlier value,
// and TearDown hands exactly these back, so tests that run later in the same process do not meet
// the fakes.
class SearchTest : public HeldTableTest {
public:
    DialogSlots previous_slots;
    MessageBoxHook previous_box = nullptr;
    MessageWindow::ShownHook previous_shown = nullptr;

    void SetUp() override
    {
        HeldTableTest::SetUp();
        DialogSlots slots;
        slots.text_prompt = prompt_fake;
        slots.number_prompt = number_fake;
        previous_slots = dialog_slots_set(slots);
        previous_box = message_box_hook_set(box_capture);
        previous_shown = MessageWindow::shown_hook_set(window_shown);
        // The search text belongs to no single table and outlives the one that set it. Left alone,
        // it would keep the first search of the next test from asking its question.
        table_search_text().clear();
        g_prompts.clear();
        g_prompt_answers.clear();
        g_numbers.clear();
        g_number_prompts.clear();
        g_number_answers.clear();
        g_boxes.clear();
        g_windows.clear();
        g_window_answers.clear();
    }
    // The steps undo SetUp: the hooks and the shared text are put back first, and the base fixture
    // is taken down last.
    void TearDown() override
    {
        dialog_slots_set(previous_slots);
        message_box_hook_set(previous_box);
        MessageWindow::shown_hook_set(previous_shown);
        table_search_text().clear();
        HeldTableTest::TearDown();
    }
    // Gives the storage row and the column, "5,1" for example, and "-1,-1" without a current cell.
    // After sorting, the row is therefore not the position on screen.
    std::string current() { return std::to_string(t->current_row) + "," + std::to_string(t->current_column); }
    std::string statistics()
    {
        String s;
        t->statistics_text(s);
        return narrow_string(s);
    }
};

TEST_F(SearchTest, SearchingAgainWithoutAnEarlierTextAsksAndThenContinuesWithIt)
{
    table(20, 0);
    ASSERT_TRUE(t->current_cell_set(0, 0, 0));
    // The fake has one answer ready. If the search asked twice, the second question would be
    // cancelled and the count of prompts would show it.
    g_prompt_answers = {"5:1"};
    EXPECT_TRUE(t->search(false, 0));
    ASSERT_EQ(g_prompts.size(), 1u) << "no text yet: the user is asked";
    EXPECT_EQ(g_prompts[0].title, "Search Table");
    EXPECT_EQ(g_prompts[0].prompt, "Enter the text to search for:");
    EXPECT_EQ(g_prompts[0].proposal, "");
    EXPECT_EQ(current(), "5,1");

    // Hits are substrings: from 5,1 the next cell containing "5:1" is the one reading "15:1".
    EXPECT_TRUE(t->search(false, 0));
    EXPECT_EQ(g_prompts.size(), 1u) << "searching again uses the shared text";
    EXPECT_EQ(current(), "15,1");

    // Another table continues with the same text; asking proposes it.
    g_prompt_answers = {"15:1"};
    EXPECT_TRUE(t->search(true, 0));
    ASSERT_EQ(g_prompts.size(), 2u);
    EXPECT_EQ(g_prompts[1].proposal, "5:1");
    EXPECT_EQ(current(), "15,1") << "the start cell is looked at last";
    EXPECT_EQ(narrow(table_search_text()), "15:1");

    // A cancelled question ends the search as handled and changes nothing.
    EXPECT_TRUE(t->search(true, 0));
    EXPECT_EQ(narrow(table_search_text()), "15:1");
    EXPECT_EQ(current(), "15,1");
    EXPECT_TRUE(g_windows.empty());
}

TEST_F(SearchTest, NoHitAnsweredWithOkLeavesTheCurrentCellAndReviseAsksAgain)
{
    table(20, 0);
    ASSERT_TRUE(t->current_cell_set(3, 2, 0));
    g_prompt_answers = {"zebra"};
    // The answer list is empty, so the window gets 0, its OK button.
    EXPECT_FALSE(t->search(true, 0)) << "OK after no hit ends the search";
    ASSERT_EQ(g_windows.size(), 1u);
    EXPECT_EQ(g_windows[0].title, "Search");
    EXPECT_EQ(g_windows[0].text, "No occurrences of \"zebra\" were found.");
    EXPECT_EQ(g_windows[0].buttons, "`OK,`Revise(Change the search text and try again.)");
    EXPECT_EQ(g_windows[0].flags, "1801014");
    EXPECT_EQ(current(), "3,2");

    // Revise: a new question (proposing the old text), and the new text found.
    g_prompt_answers = {"7:0"};
    g_window_answers = {1};
    // The shared text is still "zebra", so the first pass asks nothing and fails. Answer 1 presses
    // Revise, which brings up the second prompt of the test, and "7:0" is then found in the same
    // call.
    EXPECT_TRUE(t->search(false, 0));
    ASSERT_EQ(g_prompts.size(), 2u);
    EXPECT_EQ(g_prompts[1].proposal, "zebra");
    EXPECT_EQ(current(), "7,0");

    // Closing the window otherwise (Esc) ends it as OK does.
    table_search_text() = u"nowhere";
    g_window_answers = {-1};
    EXPECT_FALSE(t->search(false, 0));
    EXPECT_EQ(current(), "7,0");
}

// Flag 4 of the call and bit 4 of search_options each turn the direction round, so setting both
// runs forwards again. The start cell comes last in the walk, after the wrap, so each other cell
// gets its turn first.
TEST_F(SearchTest, TheWalkGoesBothWaysAndWrapsAtTheEnds)
{
    struct Case {
        int start_row, start_column;
        int32_t options;
        uint32_t flags;
        const char* text;
        const char* expect;
        const char* note;
    } const cases[] = {
        {0, 0, 0, 0, ":0", "1,0", "forwards to the next row's first column"},
        {0, 0, 0, 4, ":0", "19,0", "backwards from the first cell wraps to the last row"},
        {0, 0, 4, 0, ":0", "19,0", "search_options 0x4 runs backwards"},
        {0, 0, 4, 4, ":0", "1,0", "both reverse each other"},
        {19, 2, 0, 0, "0:", "0,0", "past the last cell to the first"},
        {14, 1, 0, 0, "14:1", "14,1", "the only hit is the start cell, looked at last"},
        {4, 1, 0, 0, "4:", "4,2", "case and place: the next cell of the same row"},
        {-1, -1, 0, 0, "0:", "0,1", "without a current cell the walk starts at the first cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A new table for each case leaves it without a current cell, which the case with start
        // row -1 relies on. That walk begins at 0,0 and looks at it last, so "0:" is found at 0,1
        // first.
        table(20, 0);
        if (c.start_row >= 0) {
            ASSERT_TRUE(t->current_cell_set(c.start_row, c.start_column, 0));
        }
        t->search_options = c.options;
        // The characters are widened one by one, which is right only because the case texts are
        // plain ASCII.
        table_search_text().assign(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_TRUE(t->search(false, c.flags));
        EXPECT_EQ(current(), c.expect);
    }

    // Letters are found whatever their case, also in UTF-16 cells.
    table(5, 0);
    // This cell is stored as UTF-16, so finding it with lower-case "grün" needs case folding
    // beyond ASCII. The search for "case" stops at 2,2 before it, and the next one goes on from
    // there.
    t->cell_text_set_w(3, 1, u"Stra\u00DFe GR\u00DCN");
    t->cell_text_set(2, 2, "Mixed CASE text");
    ASSERT_TRUE(t->current_cell_set(0, 0, 0));
    table_search_text() = u"case";
    EXPECT_TRUE(t->search(false, 0));
    EXPECT_EQ(current(), "2,2");
    table_search_text() = u"gr\u00FCn";
    EXPECT_TRUE(t->search(false, 0));
    EXPECT_EQ(current(), "3,1");

    // 8-bit cells holding more than ASCII: an ASCII text is found in them
    // directly, another text through their UTF-16 form, and a miss is a miss.
    String bytes;
    const std::u16string cologne = u"Gr\u00FC\u00DFe aus K\u00F6ln";
    // The text is converted with the table's own code page, so that its bytes mean the same
    // characters when the search widens them again. If the page could not hold them, the checks
    // below would prove nothing.
    ASSERT_TRUE(wide_to_multibyte(cologne.data(), int(cologne.size()), bytes, t->code_page_get(), nullptr, 0));
    t->cell_text_set(4, 0, control_cstr(bytes));
    // This makes sure the cell is still 8-bit. As a UTF-16 cell it would pass the searches below
    // without using the 8-bit path.
    ASSERT_FALSE(t->cell_is_wide(4, 0));
    struct Find {
        const char16_t* text;
        const char* expect;
    } const finds[] = {{u"AUS k", "4,0"}, {u"K\u00D6LN", "4,0"}, {u"gr\u00DC\u00DF", "4,0"}};
    // The start is put back to 0,0 each time, so that every text has to be found by walking and
    // not because the walk already stands on the hit.
    for (const Find& f : finds) {
        ASSERT_TRUE(t->current_cell_set(0, 0, 0));
        table_search_text() = f.text;
        EXPECT_TRUE(t->search(false, 0));
        EXPECT_EQ(current(), f.expect);
    }
    ASSERT_TRUE(t->current_cell_set(0, 0, 0));
    // The first four characters match "aus K" in the cell and the last does not, so a comparison
    // that stopped early would report a false hit.
    table_search_text() = u"aus x";
    EXPECT_FALSE(t->search(false, 0));
    EXPECT_EQ(current(), "0,0");
}

TEST_F(SearchTest, WhichColumnsAreSearched)
{
    // A: text; B: read-only text; C: number; D: check; E: password text.
    auto build = [&](int32_t options) {
        // The table is built anew for each case, since the columns change kind and flags and a
        // search moves the current cell. The new columns D and E get the indexes 3 and 4.
        table(4, 0);
        t->columns[1].flags |= TABLE_COLUMN_READ_ONLY;
        // The kind is set before the numbers are written, so that the cells are filled as number
        // cells: rows 0 to 3 hold 200 to 203.
        t->columns[2].kind = TABLE_KIND_NUMBER;
        t->check_column_add("D", 0, 0);
        t->column_add("E", TABLE_COLUMN_PASSWORD, 0);
        for (int r = 0; r < 4; ++r) {
            t->cell_int_set(r, 2, 200 + r);
            t->cell_text_set(r, 4, "secret");
        }
        t->cell_text_set(2, 1, "needle in a read-only cell");
        t->cell_checked_set(0, 3, true);
        t->search_options = options;
        ASSERT_TRUE(t->current_cell_set(0, 0, 0));
    };
    // For the text "1" with options 0, the walk from 0,0 passes 0,1, which reads "0:1" but is
    // read-only, then "200", the checked cell and the password. The first hit is "1:0" in the next
    // row.
    struct Case {
        int32_t options;
        const char16_t* text;
        bool found;
        const char* at;
        const char* note;
    } const cases[] = {
        {0, u"needle", false, "0,0", "0x2 clear: a read-only column is not searched"},
        {2, u"needle", true, "2,1", "0x2 set: read-only text columns are"},
        {0, u"202", true, "2,2", "0x2 clear: number columns are"},
        {2, u"202", false, "0,0", "0x2 set: only text columns"},
        {0, u"1", true, "1,0", "a check cell's \"1\" is never looked at: the first other hit"},
        {0, u"secret", false, "0,0", "a password column is never searched"},
        {2, u"secret", false, "0,0", "not even among the text columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        build(c.options);
        table_search_text() = c.text;
        // The windows are cleared for each case, so the size checked below counts only this
        // search: one window for a miss, none for a hit.
        g_windows.clear();
        EXPECT_EQ(t->search(false, 0), c.found);
        EXPECT_EQ(current(), c.at);
        EXPECT_EQ(g_windows.size(), c.found ? 0u : 1u);
    }
}

// Here the unit of the walk is the row. After a hit the search goes on in the next row, or the one
// above when running backwards, and not in the next cell, so a row with several matching cells is
// selected once for each pass.
TEST_F(SearchTest, WithOptionOneAHitSelectsItsRowAndTheWalkStartsInTheNextRow)
{
    table(10, 1);
    t->search_options = 1;
    ASSERT_TRUE(t->single_select_row(2));
    table_search_text() = u"2:";
    // In ten rows only row 2 has cells with "2:", so the walk has to go through rows 3 to 9, 0 and
    // 1 before it comes back to the selected row.
    EXPECT_TRUE(t->search(false, 0)) << "the selected row's own cells come last";
    EXPECT_EQ(t->single_selected_row_get(), 2);
    // Every cell contains a colon, so the first cell looked at is a hit. That makes the selected
    // row show where the walk began.
    table_search_text() = u":";
    EXPECT_TRUE(t->search(false, 0));
    EXPECT_EQ(t->single_selected_row_get(), 3);
    EXPECT_TRUE(t->search(false, 4)) << "backwards: from column 0 into the row above";
    EXPECT_EQ(t->single_selected_row_get(), 2);
}

TEST_F(SearchTest, JumpToRowAsksForANumberAndRefusesOneOutsideTheRows)
{
    table(20, 0);
    ASSERT_TRUE(t->current_cell_set(2, 1, 0));
    // Both values just outside the range come first and the valid one last: 0 and 21 each cause a
    // message and another question, and 7 ends the loop.
    g_number_answers = {0, 21, 7};
    t->jump_to_row_command();
    ASSERT_EQ(g_numbers.size(), 3u) << "the window opens again after each error";
    EXPECT_STREQ(g_numbers[0].title, "Jump To Row");
    EXPECT_EQ(g_number_prompts[0], "Which row do you want to jump to (1-20)?");
    EXPECT_STREQ(g_numbers[0].label, "Row:");
    EXPECT_EQ(g_numbers[0].minimum, 1);
    EXPECT_EQ(g_numbers[0].maximum, 20);
    // The entry is limited to the digits of the largest row number, and 20 has two.
    EXPECT_EQ(g_numbers[0].max_digits, 2);
    ASSERT_EQ(g_boxes.size(), 2u);
    for (const std::string& b : g_boxes)
        EXPECT_NE(b.find("The row must be between 1 and 20."), std::string::npos) << b;
    // Row numbers are counted from 1 for the user, so 7 is index 6. The table is unsorted here, so
    // the display position and the storage row agree.
    EXPECT_EQ(current(), "6,1") << "display row 7, in the current column";

    // Cancel ends; nothing moves.
    t->jump_to_row_command();
    // The answers are used up, so this question is cancelled. The row from the jump before must
    // stay current.
    EXPECT_EQ(current(), "6,1");

    // Display rows, not storage rows: sorted descending, row 1 is the last.
    ASSERT_TRUE(t->sort_by(0, false));
    // The column sorts as text, so "9:0" stands above "19:0". Position 1 therefore leads to
    // storage row 9, which a jump by storage index would miss.
    EXPECT_TRUE(t->jump_to_row(1));
    EXPECT_EQ(current(), "9,1") << "\"9:0\" sorts first descending among \"0:0\"..\"19:0\"";
    EXPECT_FALSE(t->jump_to_row(0));
    EXPECT_FALSE(t->jump_to_row(21));

    // A read-only current column: the first column that is not.
    t->columns[1].flags |= TABLE_COLUMN_READ_ONLY;
    t->columns[0].flags |= TABLE_COLUMN_READ_ONLY;
    // Columns 0 and 1 are both read-only now, so the current column 1 cannot be kept and column 2
    // is the first one left.
    EXPECT_TRUE(t->jump_to_row(3));
    EXPECT_EQ(t->current_column, 2);

    // A table without rows asks nothing.
    table(0, 0);
    // The earlier questions are cleared first, or the check for none would fail on those.
    g_numbers.clear();
    t->jump_to_row_command();
    EXPECT_TRUE(g_numbers.empty());
}

// In the single mode the jump moves the selection. In the multiple mode it does so only while
// exactly one row is selected, so a larger selection the user has put together is not lost by a
// jump.
TEST_F(SearchTest, JumpInTheSelectionModes)
{
    table(10, 1);
    EXPECT_TRUE(t->jump_to_row(4));
    EXPECT_EQ(t->single_selected_row_get(), 3);

    table(10, 2, TABLE_SELECTION_FOLLOWS_FOCUS);
    t->row_selected_set(1, true, 0);
    EXPECT_TRUE(t->jump_to_row(6));
    EXPECT_FALSE(t->row_selected_get(1));
    EXPECT_TRUE(t->row_selected_get(5)) << "one selected row follows the jump";
    // Row 7 joins row 5, which the jump before had selected. With two rows selected the next jump
    // moves only the focus, to row 8, and leaves that row unselected.
    t->row_selected_set(7, true, 0);
    EXPECT_TRUE(t->jump_to_row(9));
    EXPECT_TRUE(t->row_selected_get(5) && t->row_selected_get(7) && !t->row_selected_get(8))
        << "two selected rows stay as they are";
    EXPECT_EQ(t->current_row, 8);
}

TEST_F(SearchTest, TheBookmarkKeepsOneCell)
{
    table(20, 0);
    // Without a current cell there is nothing to remember, and the bookmark row stays at -1.
    t->bookmark_set();
    EXPECT_EQ(t->bookmark_row, -1) << "no current cell: nothing set";
    ASSERT_TRUE(t->current_cell_set(4, 1, 0));
    t->bookmark_set();
    ASSERT_TRUE(t->current_cell_set(15, 2, 0));
    t->bookmark_return();
    EXPECT_EQ(current(), "4,1");
    t->bookmark_return();
    EXPECT_EQ(current(), "4,1") << "at the bookmark it is only shown";
    // Rows deleted above it: the bookmark follows its cell.
    ASSERT_TRUE(t->rows_delete(0, 1, 0, 0));
    EXPECT_EQ(t->bookmark_row, 2);
}

TEST_F(SearchTest, StatisticsOfAnEmptyTableAndOfACheckColumn)
{
    table(0, 0);
    char want[200];
    // The two visible counts depend on the size of the window, so they are taken from the table
    // and not written as fixed numbers. No focus or selection line is expected, as there is
    // neither.
    std::snprintf(want, sizeof want,
                  "Number of rows:\t0\r\nCompletely visible rows:\t%d\r\nPartially visible rows:\t%d\r\n",
                  t->full_rows_visible, t->rows_visible);
    EXPECT_EQ(statistics(), want);

    table(10, 2);
    t->check_column_add("Done", 0, 0);
    for (int r : {1, 4, 8})
        t->cell_checked_set(r, 3, true);
    t->row_selected_set(2, true, 0);
    t->row_selected_set(3, true, 0);
    ASSERT_TRUE(t->current_cell_set(5, 1, 0));
    t->cell_text_set(6, 0, "");
    const std::string s = statistics();
    // The text must begin with these lines, so the position is compared with 0. The focus at 5,1
    // is written as 6 / 2 because people count from 1.
    EXPECT_EQ(s.find("Number of rows:\t10\r\nInput focus on row/column (1-based):\t6 / 2\r\n"
                     "Number of selected rows:\t2\r\n"),
              0u)
        << s;
    EXPECT_NE(s.find("Column \"Done\" checked/unchecked:\t3 / 7\r\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Column \"A\" empty cells:\t1\r\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("Column \"Done\" empty"), std::string::npos) << "check columns count no empty cells";
    EXPECT_EQ(s.find("visible/hidden"), std::string::npos);

    // Hidden rows are counted apart and take no part in the sums.
    t->row_hidden_set(1, true);
    t->row_hidden_set(9, true);
    const std::string h = statistics();
    EXPECT_NE(h.find("Number of visible/hidden rows:\t8 / 2\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Column \"Done\" checked/unchecked:\t2 / 6\r\n"), std::string::npos) << h;
    // A hidden column has no lines.
    t->column_hidden_set(3, true);
    EXPECT_EQ(statistics().find("Done"), std::string::npos);
}

// python3 computes the totals, averages, date range and byte sizes of the
// same cells, in the forms the statistics write them.
const char* const k_statistics_py = R"PY(
import sys, datetime, re
every = [l.rstrip("\n").split("\t") for l in open(sys.argv[1], encoding="utf-8")]
# Sums and counts: the visible rows but the pinned one; dates: every visible row.
rows = [r for r in every if r[3] == ""]
shown = [r for r in every if r[3] != "hidden"]
def first_number(s):
    m = re.search(r"[-+]?(\d[\d,]*(\.\d*)?|\.\d+)", s)
    return float(m.group(0).replace(",", "")) if m else 0.0
def decimal(v):
    s = ("%.6f" % v).rstrip("0").rstrip(".")
    if s in ("-0", ""): s = "0"
    neg = s.startswith("-"); s = s.lstrip("-")
    whole, _, frac = s.partition(".")
    if len(whole) > 4: whole = "{:,}".format(int(whole))
    return ("-" if neg else "") + whole + ("." + frac if frac else "")
def size_of(s):
    m = re.match(r"\s*([-+]?\d+(\.\d*)?)\s*([kmgtKMGT][bB])?", s)
    if not m: return None
    v = float(m.group(1))
    if m.group(3): v *= 1024 ** ("kmgt".index(m.group(3)[0].lower()) + 1)
    return v
def size_text(v):
    n = int(v + 0.5) if v >= 0 else int(v - 0.5)
    if n < 1024: return "%d bytes" % n
    for i, u in enumerate(["KB", "MB", "GB", "TB"]):
        if n < 1024 ** (i + 2) or u == "TB": return "%.2f %s" % (n / 1024 ** (i + 1), u)
nums = [first_number(r[0]) for r in rows]
print("total\t%s / %s" % (decimal(sum(nums)), decimal(sum(nums) / len(rows))))
sizes = [v for v in (size_of(r[1]) for r in rows) if v is not None]
print("size\t%s / %s" % (size_text(sum(sizes)), size_text(sum(sizes) / len(rows))))
dates = []
for r in shown:
    if not r[2]: continue
    d = datetime.datetime.strptime(r[2], "%Y-%m-%d %H:%M:%S" if ":" in r[2] else "%Y-%m-%d")
    dates.append(d)
for d in (min(dates), max(dates)):
    print("date\t%d %d %d %d %d %d" % (d.year, d.month, d.day, d.hour, d.minute, d.second))
print("empty\t%d %d %d" % tuple(sum(1 for r in rows if not r[i]) for i in range(3)))
)PY";

TEST_F(SearchTest, StatisticsTotalsAveragesDatesAndSizesAgreeWithPython)
{
    // The data and the script go to the directory named by TMPDIR, or to /tmp if the variable is
    // not set.
    const char* dir = std::getenv("TMPDIR");
    const std::string base = std::string(dir ? dir : "/tmp") + "/table_statistics";
    table(0, 0);
    // The sort method decides which statistics a column gets: numeric gives a total and an
    // average, memory gives byte sizes, and date gives the earliest and the latest.
    t->columns[0].sort_method = TABLE_SORT_NUMERIC;
    t->columns[1].sort_method = TABLE_SORT_MEMORY;
    t->columns[2].sort_method = TABLE_SORT_DATE;
    t->columns[0].title = "Amount";
    t->columns[1].title = "Size";
    t->columns[2].title = "Received";
    // Counted rows; then one hidden and one pinned row that must not count.
    const std::vector<std::vector<std::string>> cells = {
        {"12.5", "3.1 KB", "2026-03-05 14:20:00"},
        {"1,234", "512", "2025-12-31"},
        {"-40", "1.5 MB", "2026-11-01 08:00:05"},
        {"EUR 99.99", "", ""},
        {"", "2 GB", "2024-02-29 23:59:59"},
        {"7 apples", "abc", "2026-03-05"},
        {"123456.25", "0.5kb", "2025-01-01 00:00:01"},
        {"0.75", "100 bytes", "2030-06-15 12:00:00"},
    };
    std::ofstream out(base + ".tsv");
    for (const auto& r : cells) {
        // The last tab leaves an empty fourth field, which is how the script recognises a row that
        // counts. The two rows set apart below write "hidden" or "pinned" there.
        out << r[0] << "\t" << r[1] << "\t" << r[2] << "\t\n";
        std::vector<std::string> texts = r;
        // The row number is far past the end, so each call adds a row. The eight counted rows take
        // the indexes 0 to 7, and the next two become 8 and 9.
        t->row_texts_set(0x7FFFFFFF, texts);
    }
    // Row 8 hidden, row 9 pinned.
    const char* const kept_apart[][4] = {{"1000000", "9 TB", "1990-01-01", "hidden"},
                                         {"1000000", "9 TB", "1999-01-01", "pinned"}};
    for (const auto& r : kept_apart) {
        out << r[0] << "\t" << r[1] << "\t" << r[2] << "\t" << r[3] << "\n";
        std::vector<std::string> texts = {r[0], r[1], r[2]};
        t->row_texts_set(0x7FFFFFFF, texts);
    }
    // The file has to be closed before python3 runs, or the last lines could still be in the
    // buffer.
    out.close();
    t->row_hidden_set(8, true);
    t->pinned_row = 9;
    // Assigning the pinned row does not update the display order, so it is rebuilt before the
    // statistics read the rows.
    t->display_order_rebuild();
    // The stream is a temporary and closes at the end of this statement, so the whole script is on
    // disk before it is run.
    std::ofstream(base + ".py") << k_statistics_py;

    std::map<std::string, std::vector<std::string>> want;
    for (const std::string& line :
         test_support::command_lines("python3 '" + base + ".py' '" + base + ".tsv'")) {
        // Each line of output is a name, a tab and the values. "date" occurs twice and is kept in
        // order, earliest first.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            want[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    // If python3 is missing the map is empty. Stopping here keeps the later reads of element 0
    // from going past the end of an empty list.
    ASSERT_EQ(want["total"].size(), 1u) << "python3 did not answer";
    const std::string s = statistics();
    EXPECT_NE(s.find("Number of visible/hidden rows:\t9 / 1\r\n"), std::string::npos) << s;
    // The first number in a cell counts: "EUR 99.99" gives 99.99, "7 apples" gives 7 and an empty
    // cell gives 0. The eight rows add up to 124,770.49, and the average is 15,596.31125.
    EXPECT_NE(s.find("Column \"Amount\" total/avg:\t" + want["total"][0] + "\r\n"), std::string::npos)
        << s << "\nwant " << want["total"][0];
    // Cells without a size add nothing but still count in the average, which divides by all eight
    // rows. The total comes to 2.00 GB and the average to 256.19 MB.
    EXPECT_NE(s.find("Column \"Size\" total/avg:\t" + want["size"][0] + "\r\n"), std::string::npos)
        << s << "\nwant " << want["size"][0];
    ASSERT_EQ(want["date"].size(), 2u);
    const char* const names[] = {"earliest", "latest"};
    for (int i = 0; i < 2; ++i) {
        DateTime d;
        int year = 0, month = 0, day = 0;
        std::sscanf(want["date"][size_t(i)].c_str(), "%d %d %d %d %d %d", &year, &month, &day, &d.time.hour,
                    &d.time.minute, &d.time.second);
        d.date.set(year, month, day);
        String text;
        // The expected date is written by the same locale formatting the table would use, so the
        // check does not depend on the machine's date format.
        d.locale_text(text, nullptr, nullptr, 0);
        EXPECT_NE(s.find(std::string("Column \"Received\" ") + names[i] + " date:\t" + control_cstr(text) + "\r\n"),
                  std::string::npos)
            << s << "\nwant " << control_cstr(text);
    }
    int empty[3] = {0, 0, 0};
    // The script prints one number for each column, counted over the eight ordinary rows, so the
    // hidden and the pinned row do not enter here either.
    std::sscanf(want["empty"][0].c_str(), "%d %d %d", &empty[0], &empty[1], &empty[2]);
    const char* const titles[] = {"Amount", "Size", "Received"};
    for (int c = 0; c < 3; ++c)
        EXPECT_NE(s.find(std::string("Column \"") + titles[c] + "\" empty cells:\t" + std::to_string(empty[c]) +
                         "\r\n"),
                  std::string::npos)
            << s;

    // The date range on its own.
    DateTime earliest, latest;
    // The dates include the pinned row although the sums leave it out: 1999 is the earliest, while
    // the hidden row's 1990 is ignored.
    EXPECT_TRUE(t->column_date_range(2, earliest, latest));
    EXPECT_EQ(earliest.date.year, 1999) << "the pinned row is a visible row, the hidden one is not";
    t->column_add("Words", 0, 0);
    // Even rows get words and odd rows nothing, so neither an unreadable nor an empty cell may be
    // taken for a date.
    for (int r = 0; r < t->row_count(); ++r)
        t->cell_text_set(r, 3, r % 2 ? "" : "no date here");
    EXPECT_FALSE(t->column_date_range(3, earliest, latest)) << "no cell of the column reads as a date";
}

} // namespace
} // namespace kx
