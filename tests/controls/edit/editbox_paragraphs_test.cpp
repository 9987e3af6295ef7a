// The editbox's paragraph tools in both storages: discarding duplicates
// within a selection, discarding by content ("Has suffix" on the last and
// a middle paragraph, "Contains member", whole words, case) and by length
// (the line break not counted), indenting, unindenting and normalising
// spaces with their boxes; text with lone CR, lone LF, NUL and lone
// surrogates; 100,000 random lines against python3's sorted and an
// order-keeping dedupe; the discard dialog's run through its slot: the
// settings read with out-of-range values as defaults, the refusals in
// their order, the search text kept for the run, the result box's Undo;
// the busy window over a long text; the menu entries.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/test_world.h"

#include "controls/windows/kx_message_window.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kx::edit_test {
namespace {

// The boxes shown while a test runs, as "title|text".
std::vector<std::string> g_boxes;

// Title and text are joined by a bar, so a test compares one string for both. A null pointer is
// turned into an empty text first, because std::string must not be built from null.
int box_capture(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

// The result windows (message windows with their own buttons): what each
// showed and the button each was answered with.
struct ResultBox {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    // Filled from the button labelled "Undo"; it stays empty when the window has no such button.
    std::string undo_tip;
};
std::vector<ResultBox> g_results;
// Handed to the window by result_shown: 0 leaves the text cut, 1 is Undo. SetUp puts it back to 0,
// so a test that wants Undo sets it before running the tool.
int g_result_answer = 0;

// The length counts bytes, two to a unit, hence the division: "word" has length 8 and gives 4
// characters. Each unit is cut to its low byte, so the result is faithful just for units up to
// 0xFF.
std::string narrow_of(const String& w)
{
    std::string r;
    for (int i = 0; i < w.length / 2; ++i)
        r.push_back(char(w.data_w()[i]));
    return r;
}

// Hook for result windows: it copies what the window shows into g_results and then answers from
// within the hook, so a test needs no click. The record is built before the answer is given, while
// the window's content is still there to read.
void result_shown(MessageWindow& m)
{
    ResultBox b;
    // A wide title takes precedence; the byte title is read just when the wide one is empty.
    b.title = m.title_w.length > 0 ? narrow_of(m.title_w)
                                   : std::string(m.title.data ? m.title.data : "", size_t(m.title.length));
    String text;
    m.message.text_get(text);
    b.text = std::string(text.data ? text.data : "", size_t(text.length));
    for (auto& button : m.buttons) {
        String t;
        button->text_get(t);
        std::string label(t.data ? t.data : "", size_t(t.length));
        // Backticks are taken out of the label, so "`Undo" and "Undo" compare equal below and in
        // the tests' lists of buttons.
        label.erase(std::remove(label.begin(), label.end(), '`'), label.end());
        b.buttons.push_back(label);
        if (b.buttons.back() == "Undo") {
            String tip;
            button->tip_text_get(tip);
            b.undo_tip = std::string(tip.data ? tip.data : "", size_t(tip.length));
        }
    }
    g_results.push_back(b);
    m.answer(g_result_answer);
}

// Fixture that diverts message boxes and result windows into g_boxes and g_results. A tool's boxes
// can then be checked as strings after it returns, without a user at the screen.
class EditParagraphs : public EditTest {
public:
    void SetUp() override
    {
        EditTest::SetUp();
        // Setting a hook returns the one it replaces. Both are kept for TearDown, which puts them
        // back so that later tests of other fixtures don't record into these lists.
        previous_box = message_box_hook_set(box_capture);
        previous_shown = MessageWindow::shown_hook_set(result_shown);
        // The lists are globals and outlive a test; without clearing them the size checks would
        // count boxes of the test before.
        g_boxes.clear();
        g_results.clear();
        g_result_answer = 0;
    }
    void TearDown() override
    {
        message_box_hook_set(previous_box);
        MessageWindow::shown_hook_set(previous_shown);
        EditTest::TearDown();
    }
    // A multi-line editbox that keeps the breaks it is given.
    Editbox& box(bool utf16)
    {
        Editbox& e = make(true, utf16);
        // Without this option the rows with lone CR or lone LF could not rely on their offsets and
        // expected texts, which count these breaks as they were written.
        e.options2 |= EDIT2_KEEP_LINE_BREAKS;
        return e;
    }
    MessageBoxHook previous_box = nullptr;
    MessageWindow::ShownHook previous_shown = nullptr;
};

// Sets the text with an explicit length, so a NUL inside it does not end it, and checks that the
// editbox gives back the same units. A failing ASSERT leaves just this helper, not the test that
// called it, so later failures may follow from the first.
void put(Editbox& e, const std::u16string& u)
{
    ASSERT_TRUE(e.text_set_w_n(u.data(), int32_t(u.size())));
    ASSERT_EQ(e.units_get(), u);
}

std::u16string u16(const std::string& s) { return widen(s); }

// Keeps the low byte of each unit, which is enough for the tables' ASCII texts. A unit such as
// 0xD800 would become 0, so the tests with surrogates or accented letters compare the UTF-16
// strings instead.
std::string narrow(const std::u16string& u)
{
    std::string r;
    for (char16_t c : u)
        r.push_back(char(c));
    return r;
}

// The second argument of make: false for 8-bit storage, true for UTF-16. Tests loop over both,
// because the tools must give the same result in either.
const bool k_storages[] = {false, true};

TEST_F(EditParagraphs, DuplicatesDiscardedWithinTheSelectionOnly)
{
    struct Row {
        const char* note;
        const char* text;
        // Offsets in units, breaks included, so CR LF counts as two.
        int32_t from, to; // selection; equal: none
        const char* after;
        int32_t count;
        const char* box;
    };
    // In the first text the units 3 to 9 are "y", CR LF, "y", CR LF: the second and third lines.
    // Units 6 to 12 hold "y" and "x", which differ, though both occur again outside. When the
    // discarded last line has no break, the break before it goes too: in the fourth row "b" LF
    // loses its LF and "a" CR "b" is left, and in the third row one of the two empty lines' breaks
    // goes with the last "b".
    const Row rows[] = {
        {"two of five lines selected: only they are compared", "x\r\ny\r\ny\r\nx\r\ny", 3, 9, "x\r\ny\r\nx\r\ny", 1,
         "1 duplicate paragraph was discarded."},
        {"the selected two differ: nothing found", "x\r\ny\r\ny\r\nx\r\ny", 6, 12, "x\r\ny\r\ny\r\nx\r\ny", 0,
         "No duplicate paragraphs were found."},
        {"whole text: empty lines stay, a last line without break counts", "a\r\nb\r\na\r\n\r\n\r\nb", 0, 0,
         "a\r\nb\r\n\r\n", 2, "2 duplicate paragraphs were discarded."},
        {"lone CR and lone LF are breaks of their own", "a\rb\na\r\nb", 0, 0, "a\rb", 2,
         "2 duplicate paragraphs were discarded."},
    };
    for (bool utf16 : k_storages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = box(utf16);
            put(e, u16(row.text));
            if (row.from != row.to)
                e.selection_set(row.from, row.to);
            // Emptied for each row, since the check below wants exactly one box: a run that finds
            // nothing reports that as well.
            g_boxes.clear();
            EXPECT_EQ(e.paragraphs_discard_duplicates(), row.count);
            EXPECT_EQ(narrow(e.units_get()), row.after);
            // An ASSERT, because the next line reads the first element and must not run on an
            // empty list.
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0], std::string("Discard Duplicate Paragraphs|") + row.box);
            if (row.count > 0) {
                EXPECT_TRUE(e.undo());
                EXPECT_EQ(narrow(e.units_get()), row.text) << "one undo step brings it back";
            }
        }
    }
}

TEST_F(EditParagraphs, AlphabetizeKeepsEachBreakWithItsLine)
{
    struct Row {
        const char* note;
        const char* text;
        // Equal offsets stand for no selection, and the tool then sorts the whole text.
        int32_t from, to;
        const char* after;
        bool changed;
    };
    // In "xxc\nb\nayy" the units 2 to 7 are "c", "b" and "a" with their breaks. Sorting them in
    // place would join "xx" to "a" and "c" to "yy", so a break is put in at both ends. With the
    // selection running to 9, the end of the text, "ayy" is one line and just the front needs a
    // break.
    const Row rows[] = {
        {"the last line without a break borrows CR LF and gives it back", "b\r\na", 0, 0, "a\r\nb", true},
        {"mixed breaks stay with their lines", "c\nB\ra\r\nd", 0, 0, "a\r\nB\rc\nd", true},
        {"case folded, ties in byte order", "b\nB\nA\na", 0, 0, "A\na\nB\nb", true},
        {"already sorted", "a\nb\nc", 0, 0, "a\nb\nc", false},
        {"selection inside lines: a break before and after", "xxc\nb\nayy", 2, 7, "xx\na\nb\nc\nyy", true},
        {"selection to the end of the text: no break after", "xxc\nb\nayy", 2, 9, "xx\nayy\nb\nc", true},
    };
    for (bool utf16 : k_storages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = box(utf16);
            put(e, u16(row.text));
            if (row.from != row.to)
                e.selection_set(row.from, row.to);
            // The result tells whether the text changed, not whether the tool ran: a sorted text
            // gives false.
            EXPECT_EQ(e.paragraphs_alphabetize(), row.changed);
            EXPECT_EQ(narrow(e.units_get()), row.after);
        }
    }
}

// Of 1,235 equal lines the first stays and 1,234 go, enough to need a comma in the box. Each line
// ends in LF, so the one that is kept has its break still.
TEST_F(EditParagraphs, ManyDuplicatesCountedWithCommas)
{
    Editbox& e = box(false);
    std::string text;
    for (int i = 0; i < 1235; ++i)
        text += "same\n";
    put(e, u16(text));
    EXPECT_EQ(e.paragraphs_discard_duplicates(), 1234);
    EXPECT_EQ(narrow(e.units_get()), "same\n");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Discard Duplicate Paragraphs|1,234 duplicate paragraphs were discarded.");
}

TEST_F(EditParagraphs, DiscardByContent)
{
    using E = Editbox;
    struct Row {
        const char* note;
        const char* text;
        const char* search;
        // FIND_ bits for case and whole words; 0 compares exactly and anywhere in a word.
        int32_t flags;
        // One of the DISCARD_ values, which says how a paragraph is tested against the search
        // text.
        int32_t how;
        const char* after;
        int32_t count;
    };
    // Some rows guard one step of the matching. "axa" has an x but does not end in it. "x" is
    // shorter than the suffix "bx", so the comparison must not reach back over the break. In
    // "bobcat cat" the match at 3 follows a letter and fails as a whole word, so the search has to
    // go on to the one at 7. "cat_x" stays because the underscore counts as part of a word. Unlike
    // the duplicates tool, this one leaves the break before a discarded last paragraph.
    const Row rows[] = {
        {"suffix: the last paragraph without a break and a middle one with CR LF alike", "ax\r\nb\r\nax\r\nc\r\nax",
         "x", 0, E::DISCARD_SUFFIX, "b\r\nc\r\n", 3},
        {"suffix: the match must end at the break", "xa\r\naxa\r\nb", "x", 0, E::DISCARD_SUFFIX, "xa\r\naxa\r\nb", 0},
        {"suffix longer than a paragraph", "x\r\nbx", "bx", 0, E::DISCARD_SUFFIX, "x\r\n", 1},
        {"member: any one of the characters", "xyz\r\nhas a\r\nbob\r\nqqc\r\nnone", "abc", 0, E::DISCARD_MEMBER,
         "xyz\r\nnone", 3},
        {"contains, case ignored", "Hello\r\nworld\r\nHELLO there", "hello", E::FIND_IGNORE_CASE,
         E::DISCARD_CONTAINS, "world\r\n", 2},
        {"contains, case kept", "Hello\r\nworld\r\nHELLO there", "hello", 0, E::DISCARD_CONTAINS,
         "Hello\r\nworld\r\nHELLO there", 0},
        {"whole words only", "cat\r\ncatalog\r\nthe cat sat\r\nbobcat\r\ncat_x", "cat", E::FIND_WHOLE_WORDS,
         E::DISCARD_CONTAINS, "catalog\r\nbobcat\r\ncat_x", 2},
        {"whole word found after a part-word match", "bobcat cat\r\nz", "cat", E::FIND_WHOLE_WORDS,
         E::DISCARD_CONTAINS, "z", 1},
        {"doesn't contain", "apple\r\nbanana\r\ncherry", "an", 0, E::DISCARD_LACKS, "banana\r\n", 2},
        {"prefix", "pre1\r\nxpre\r\npre", "pre", 0, E::DISCARD_PREFIX, "xpre\r\n", 2},
        {"lone CR and lone LF end paragraphs", "ax\rb\nax\r\nc", "x", 0, E::DISCARD_SUFFIX, "b\nc", 2},
        {"empty paragraphs lack everything", "a\r\n\r\nb", "a", 0, E::DISCARD_LACKS, "a\r\n", 2},
    };
    for (bool utf16 : k_storages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = box(utf16);
            put(e, u16(row.text));
            // Taken after put, so that whatever setting the text records is not counted against
            // the tool.
            const int32_t steps = e.undo_list.count;
            // First the search form that matches the storage, the wide one for UTF-16 and the byte
            // one for 8-bit; the second box below takes the other, which needs a conversion of the
            // search text.
            const int32_t n = utf16 ? e.paragraphs_discard_by_content_wide(u16(row.search).c_str(), row.flags, row.how)
                                    : e.paragraphs_discard_by_content(row.search, row.flags, row.how);
            EXPECT_EQ(n, row.count);
            EXPECT_EQ(narrow(e.units_get()), row.after);
            if (row.count == 0) {
                EXPECT_EQ(e.undo_list.count, steps) << "nothing discarded records nothing";
            }
            // The other storage's search form gives the same.
            Editbox& f = box(utf16);
            // A fresh box with the full text, since the first has already been cut.
            put(f, u16(row.text));
            EXPECT_EQ(utf16 ? f.paragraphs_discard_by_content(row.search, row.flags, row.how)
                            : f.paragraphs_discard_by_content_wide(u16(row.search).c_str(), row.flags, row.how),
                      row.count);
            EXPECT_EQ(f.units_get(), e.units_get());
        }
    }
}

// The first paragraph would match the prefix but lies before the selection, which starts at 5,
// after three letters and CR LF. The second contains the word without starting with it. The third
// differs from the search text in the case of its accented letters as well as of its T, so it goes
// just when folding covers more than ASCII. That leaves a count of 1.
TEST_F(EditParagraphs, DiscardByContentWorksOnTheSelectionAndFoldsBeyondAscii)
{
    Editbox& e = box(true);
    put(e, u"\u00C9t\u00E9\r\nkeep \u00E9t\u00E9\r\n\u00E9T\u00C9 again");
    // The last two paragraphs selected: the first is left alone.
    e.selection_set(5, int32_t(e.length()));
    EXPECT_EQ(e.paragraphs_discard_by_content_wide(u"\u00C9t\u00E9", Editbox::FIND_IGNORE_CASE,
                                                   Editbox::DISCARD_PREFIX),
              1);
    EXPECT_EQ(e.units_get(), u"\u00C9t\u00E9\r\nkeep \u00E9t\u00E9\r\n");
}

TEST_F(EditParagraphs, DiscardByLengthCountsWithoutTheBreak)
{
    struct Row {
        const char* note;
        const char* text;
        // 5 sets a minimum and discards what is shorter; 6 sets a maximum and discards what is
        // longer. A paragraph exactly as long as the limit stays in both.
        int32_t comparison, limit;
        const char* after;
        int32_t count;
    };
    // With minimum 1 the text "a" CR LF, CR LF, LF, "b" CR has two empty paragraphs, one ended by
    // CR LF and one by LF. The end of the text after the last CR is not counted as a third.
    const Row rows[] = {
        {"maximum 3: three letters and CR LF are kept", "abc\r\nabcd\r\nab", 6, 3, "abc\r\nab", 1},
        {"minimum 3: the short last line goes, its break was the one before", "abc\r\nabcd\r\nab", 5, 3,
         "abc\r\nabcd\r\n", 1},
        {"minimum 1: empty paragraphs go", "a\r\n\r\n\nb\r", 5, 1, "a\r\nb\r", 2},
        {"nothing to discard", "abc\r\nabc", 6, 3, "abc\r\nabc", 0},
    };
    for (bool utf16 : k_storages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = box(utf16);
            put(e, u16(row.text));
            EXPECT_EQ(e.paragraphs_discard_by_length(row.comparison, row.limit), row.count);
            EXPECT_EQ(narrow(e.units_get()), row.after);
        }
    }
    Editbox& e = box(false);
    put(e, u"abc");
    // -1 marks an unknown comparison and is distinct from 0, which means a valid run that
    // discarded nothing.
    EXPECT_EQ(e.paragraphs_discard_by_length(4, 1), -1) << "only 5 and 6 are comparisons here";
}

TEST_F(EditParagraphs, IndentUnindentAndNormalize)
{
    for (bool utf16 : k_storages) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        Editbox& e = box(utf16);
        put(e, u"a\r\n b\r\n\tc");
        // The tab tool depends on EDIT_TABS; indenting with spaces further down works by the
        // multi-line test alone.
        EXPECT_FALSE(e.lines_indent_tab()) << "tabs are not allowed in this editbox";
        e.options |= EDIT_TABS;
        EXPECT_TRUE(e.lines_indent_tab());
        EXPECT_EQ(narrow(e.units_get()), "\ta\r\n\t b\r\n\t\tc");
        // One call takes one leading tab or space from a line. The first turns tab, space, "b"
        // into space, "b", and the second into "b"; "a" has nothing left to lose by then and is
        // passed over.
        EXPECT_TRUE(e.lines_unindent());
        EXPECT_TRUE(e.lines_unindent());
        EXPECT_EQ(narrow(e.units_get()), "a\r\nb\r\nc");
        EXPECT_TRUE(e.lines_indent_space());
        EXPECT_EQ(narrow(e.units_get()), " a\r\n b\r\n c");
        // The three lines were indented as one step, so a single undo clears the space from all of
        // them.
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(narrow(e.units_get()), "a\r\nb\r\nc");

        Editbox& single = make(false, utf16);
        ASSERT_TRUE(single.text_set("a"));
        EXPECT_FALSE(single.lines_indent_space()) << "only a multi-line editbox";

        Editbox& n = box(utf16);
        put(n, u"One.  Two. Three   four");
        g_boxes.clear();
        // The three changes are one space added after "Two." and two taken from the three before
        // "four". The two after "One." are already right, as a full stop is followed by two
        // spaces.
        EXPECT_EQ(n.spaces_normalize(), 3);
        EXPECT_EQ(narrow(n.units_get()), "One.  Two.  Three four");
        // A second run finds nothing to do, which shows that the result is stable, yet it still
        // reports with a box of its own.
        EXPECT_EQ(n.spaces_normalize(), 0);
        ASSERT_EQ(g_boxes.size(), 2u);
        EXPECT_EQ(g_boxes[0], "Normalize Spaces|3 changes were made.");
        EXPECT_EQ(g_boxes[1], "Normalize Spaces|No changes were made.");
    }
}

// The lines of a text without their breaks, in order of their units.
std::vector<std::u16string> line_bodies(const std::u16string& t)
{
    // Breaks are left out because sorting may give the last line a break and take one from another
    // line; the bodies must survive unchanged. The list is sorted at the end, so two texts with
    // the same lines in another order compare equal.
    std::vector<std::u16string> r;
    size_t from = 0;
    // Runs one past the last unit, so the end of the text closes the last line like a break. For
    // "a" CR LF "b" it stores "a" at 1, skips the LF, and stores "b" at 4.
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i] != u'\r' && t[i] != u'\n')
            continue;
        r.push_back(t.substr(from, i - from));
        // CR LF is one break; without the skip the LF would add an empty line.
        if (i + 1 < t.size() && t[i] == u'\r' && t[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    std::sort(r.begin(), r.end());
    return r;
}

// Lone CR, lone LF, CR LF, NUL and lone surrogates: every tool runs, keeps
// every character it does not remove, and one undo gives the text back.
TEST_F(EditParagraphs, OutsideTextNeverBreaksATool)
{
    // Two variants, because an 8-bit editbox cannot hold surrogates: there 0xFF and 0x80 take
    // their places, values outside ASCII that fit one byte.
    static const char16_t wide_units[] = u"b\rA\0z\n\xD800x\r\n\xDC00\r\r\na\0\n\nb  .  c";
    static const char16_t narrow_units[] = u"b\rA\0z\n\xFFx\r\n\x80\r\r\na\0\n\nb  .  c";
    // The length comes from the array, less its terminator. Built from the pointer alone, the
    // string would end at the first NUL.
    const std::u16string wide_text(wide_units, std::size(wide_units) - 1);
    const std::u16string narrow_text(narrow_units, std::size(narrow_units) - 1);
    for (bool utf16 : k_storages) {
        const std::u16string& text = utf16 ? wide_text : narrow_text;
        // The "contains NUL" entry looks for the z that stands behind a NUL in its line, so a
        // search that stopped at the NUL would miss it. Flags and modes are given partly as plain
        // numbers here.
        const std::vector<std::pair<const char*, std::function<void(Editbox&)>>> tools = {
            {"alphabetize", [](Editbox& e) { e.paragraphs_alphabetize(); }},
            {"duplicates", [](Editbox& e) { e.paragraphs_discard_duplicates(); }},
            {"contains NUL", [](Editbox& e) { e.paragraphs_discard_by_content_wide(u"z", 1, 0); }},
            {"suffix", [](Editbox& e) { e.paragraphs_discard_by_content("x", 3, Editbox::DISCARD_SUFFIX); }},
            {"member", [](Editbox& e) { e.paragraphs_discard_by_content("\x80z", 0, Editbox::DISCARD_MEMBER); }},
            {"longer", [](Editbox& e) { e.paragraphs_discard_by_length(6, 1); }},
            {"shorter", [](Editbox& e) { e.paragraphs_discard_by_length(5, 2); }},
            {"indent", [](Editbox& e) { e.lines_indent_tab(); }},
            {"unindent", [](Editbox& e) { e.lines_unindent(); }},
            {"spaces", [](Editbox& e) { e.spaces_normalize(); }},
        };
        for (const auto& tool : tools) {
            SCOPED_TRACE(std::string(tool.first) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            // A new box for each tool, so that one tool's result is not the next one's input.
            Editbox& e = box(utf16);
            e.options |= EDIT_TABS;
            put(e, text);
            const int32_t steps = e.undo_list.count;
            tool.second(e);
            const std::u16string after = e.units_get();
            // Just sorting must keep the whole set of lines; the other tools remove lines or alter
            // their content, so for them the undo check has to do.
            if (std::string(tool.first) == "alphabetize") {
                EXPECT_EQ(line_bodies(after), line_bodies(text)) << "sorting moves lines, never loses one";
            }
            // A tool that left the text alone has nothing to undo, and undoing then would take
            // back an earlier step instead.
            if (after != text) {
                EXPECT_GT(e.undo_list.count, steps);
                EXPECT_TRUE(e.undo());
                EXPECT_EQ(e.units_get(), text);
            }
        }
    }
}

// ---- 100,000 random lines against python3 ----

std::string temp_path(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as missing, as it would otherwise put the files into
    // the root folder.
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

std::string file_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// python3 run on the text: sorted (case folded the way the editbox folds
// ASCII, ties in byte order) and an order-keeping dedupe that keeps every
// empty line.
std::string python_of(const std::string& text, const char* what)
{
    const std::string in = temp_path("paragraphs_in.txt");
    const std::string out = temp_path("paragraphs_out.txt");
    {
        // The block closes the stream, and so writes out its buffer, before python opens the file.
        std::ofstream f(in, std::ios::binary);
        f << text;
    }
    // Splitting at LF leaves an empty piece after the last one, which [:-1] drops, so the text
    // must end in LF. Latin-1 maps each byte to one character and back, so no byte is lost. The
    // key (l.lower(), l) gives the case-folded order with ties settled by the exact bytes.
    const std::string script =
        std::string("import sys\n"
                    "lines = open(sys.argv[1], 'rb').read().decode('latin-1').split('\\n')[:-1]\n"
                    "if sys.argv[3] == 'sort':\n"
                    "    r = sorted(lines, key=lambda l: (l.lower(), l))\n"
                    "else:\n"
                    "    seen = set(); r = []\n"
                    "    for l in lines:\n"
                    "        if l == '' or l not in seen:\n"
                    "            r.append(l); seen.add(l)\n"
                    "open(sys.argv[2], 'wb').write(''.join(l + '\\n' for l in r).encode('latin-1'))\n");
    const std::string script_path = temp_path("paragraphs.py");
    {
        std::ofstream f(script_path, std::ios::binary);
        f << script;
    }
    const std::string cmd = "/usr/bin/python3 '" + script_path + "' '" + in + "' '" + out + "' " + what;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return file_read(out);
}

// The fixed seed and plain remainders of mt19937 give the same text on each run and platform; the
// library's distributions could differ between implementations.
std::string random_lines(int count)
{
    std::mt19937 rng(12345);
    // The characters that lie between "Z" and "a" in ASCII are here on purpose of the order: "_"
    // (0x5F) comes before "a" (0x61) but after "A" (0x41), so folding to upper case instead of
    // lower would sort differently from python.
    const std::string alphabet = "aAbBzZ_[]^`~ 09";
    std::vector<std::string> pool;
    for (int i = 0; i < 500; ++i) {
        std::string s;
        // Lengths 0 to 4, so the pool holds empty lines and pairs that differ in case alone are
        // likely.
        const int n = int(rng() % 5);
        for (int k = 0; k < n; ++k)
            s.push_back(alphabet[rng() % alphabet.size()]);
        pool.push_back(s);
    }
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string line;
        // About half the lines come from the pool of 500, so most of those repeat many times and
        // give the dedupe plenty to remove.
        if (rng() % 2) {
            line = pool[rng() % pool.size()];
        } else {
            // 1 to 12 characters from 0x20 to 0x7E, a range without CR or LF, so a line cannot
            // split in two.
            const int n = 1 + int(rng() % 12);
            for (int k = 0; k < n; ++k)
                line.push_back(char(0x20 + rng() % 95));
        }
        text += line + "\n";
    }
    return text;
}

TEST_F(EditParagraphs, HundredThousandLinesAsPythonSortsAndDedupes)
{
    const std::string text = random_lines(100000);
    const std::string sorted = python_of(text, "sort");
    const std::string deduped = python_of(text, "dedupe");
    // Sorting keeps the size, and the dedupe must shrink the text. These two checks catch a python
    // run that wrote nothing before its output is taken as the measure.
    ASSERT_EQ(sorted.size(), text.size());
    ASSERT_LT(deduped.size(), text.size());
    for (bool utf16 : k_storages) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        Editbox& e = box(utf16);
        put(e, u16(text));
        ASSERT_TRUE(e.paragraphs_alphabetize());
        // Compared inside EXPECT_TRUE, so a failure prints the message and not two texts of
        // 100,000 lines.
        EXPECT_TRUE(narrow(e.units_get()) == sorted) << "the sorted text differs from python's";
        Editbox& d = box(utf16);
        put(d, u16(text));
        EXPECT_GT(d.paragraphs_discard_duplicates(), 0);
        EXPECT_TRUE(narrow(d.units_get()) == deduped) << "the deduped text differs from python's";
    }
}

// ---- the busy window ----

std::vector<std::string> g_busy;

void busy_open_note(WindowBase*, const char* title, const char* text)
{
    g_busy.push_back(std::string("open ") + title + "|" + text);
}

void busy_close_note() { g_busy.push_back("close"); }

TEST_F(EditParagraphs, WorkingWindowOverHalfAMillionCharacters)
{
    // A copy of the slots in force, with two replaced, so the others keep working as before; the
    // previous set is put back at the end.
    DialogSlots slots = dialog_slots();
    slots.busy_open = busy_open_note;
    slots.busy_close = busy_close_note;
    const DialogSlots previous = dialog_slots_set(slots);
    struct Row {
        int32_t characters;
        bool shown;
    };
    // The two sides of the limit: 500,000 characters are still too few for the window, one more
    // opens it.
    for (const Row row : {Row{500000, false}, Row{500001, true}}) {
        SCOPED_TRACE(row.characters);
        std::string text;
        // The size modulo 8 alternates between 0 and 4, so the lines go "zyx", "abc", "zyx" and so
        // on: unsorted and full of duplicates, which gives both tools work. 500,000 is filled
        // exactly by 125,000 lines; for 500,001 one "a" without a break is added below.
        while (int32_t(text.size()) + 4 <= row.characters)
            text += text.size() % 8 ? "abc\n" : "zyx\n";
        text.append(size_t(row.characters) - text.size(), 'a');
        Editbox& e = box(false);
        put(e, u16(text));
        g_busy.clear();
        EXPECT_TRUE(e.paragraphs_alphabetize());
        // Sorting kept the length, so the second tool starts on the same side of the limit as the
        // first.
        e.paragraphs_discard_duplicates();
        if (row.shown) {
            EXPECT_EQ(g_busy, (std::vector<std::string>{"open Alphabetize Paragraphs|Working...", "close",
                                                        "open Discard Duplicate Paragraphs|Working...", "close"}));
        } else {
            EXPECT_TRUE(g_busy.empty());
        }
    }
    dialog_slots_set(previous);
}

// ---- the discard dialog ----

// The fake dialog: each run writes down what it was given and answers
// from the script (false: Cancel).
struct DialogTurn {
    bool ok;
    // May be empty; the request then goes back as it came, like a user who presses the button
    // without touching a field.
    std::function<void(ParagraphsDiscardRequest&)> answer;
};
std::vector<DialogTurn> g_turns;
std::vector<ParagraphsDiscardRequest> g_given;

// The request is recorded before the script changes it, so g_given shows what the tool handed over
// and not the answer.
bool fake_dialog(ParagraphsDiscardRequest& rq)
{
    g_given.push_back(rq);
    // An exhausted script counts as Cancel. A tool that reopens its dialog after a refusal
    // therefore ends instead of looping.
    if (g_turns.empty())
        return false;
    // Copied out before the erase, which would destroy the element a reference pointed to.
    DialogTurn t = g_turns.front();
    g_turns.erase(g_turns.begin());
    if (t.answer)
        t.answer(rq);
    return t.ok;
}

// Adds to the base fixture a settings folder of its own and the scripted dialog, so the tool's
// settings are written to and read from a real file.
class DiscardDialog : public EditParagraphs {
public:
    test_world::ConfigFolder config{"korvex-paragraphs"};
    std::string prefix = test_world::temp_folder("korvex-paragraphs-install");
    DialogSlots previous;
    void SetUp() override
    {
        EditParagraphs::SetUp();
        std::filesystem::create_directories(prefix + "/bin");
        // The program folder is set between the reset and the init, so that the init works from
        // the temporary folder.
        framework_folders_reset();
        framework_program_folder_set((prefix + "/bin").c_str());
        framework_folders_init();
        ASSERT_TRUE(framework_user_folder_make());
        ASSERT_GT(globals_ini_path().length, 0);
        DialogSlots slots = dialog_slots();
        slots.paragraphs_discard_dialog = fake_dialog;
        previous = dialog_slots_set(slots);
        g_turns.clear();
        g_given.clear();
    }
    void TearDown() override
    {
        dialog_slots_set(previous);
        framework_folders_reset();
        framework_program_folder_set(nullptr);
        EditParagraphs::TearDown();
    }
};

std::string search_of(const ParagraphsDiscardRequest& rq) { return narrow_of(rq.search); }

TEST_F(DiscardDialog, SettingsOutOfRangeReadAsDefaults)
{
    struct Row {
        const char* key;
        const char* stored;
        std::function<int32_t(const ParagraphsDiscardRequest&)> field;
        int32_t expected;
    };
    // The values on both sides of the ranges: the mode runs to 2 and the test method to 4. The
    // lengths fall back to 100, the others to 0. "7x" shows that a number with other characters
    // behind it is refused as a whole and not read as 7.
    const Row rows[] = {
        {"DPC_Mode", "2", [](auto& r) { return r.mode; }, 2},
        {"DPC_Mode", "3", [](auto& r) { return r.mode; }, 0},
        {"DPC_Mode", "-1", [](auto& r) { return r.mode; }, 0},
        {"DPC_How", "4", [](auto& r) { return r.how; }, 4},
        {"DPC_How", "5", [](auto& r) { return r.how; }, 0},
        {"DPC_How", "x", [](auto& r) { return r.how; }, 0},
        {"DPC_CS", "1", [](auto& r) { return int32_t(r.case_sensitive); }, 1},
        {"DPC_CS", "2", [](auto& r) { return int32_t(r.case_sensitive); }, 0},
        {"DPC_WW", "1", [](auto& r) { return int32_t(r.whole_word); }, 1},
        {"DPC_LenMax", "250", [](auto& r) { return r.length_max; }, 250},
        {"DPC_LenMax", "-5", [](auto& r) { return r.length_max; }, 100},
        {"DPC_LenMax", "1000000", [](auto& r) { return r.length_max; }, 100},
        {"DPC_LenMin", "7", [](auto& r) { return r.length_min; }, 7},
        {"DPC_LenMin", "7x", [](auto& r) { return r.length_min; }, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.stored);
        ASSERT_TRUE(globals_ini_write_string("Editbox", row.key, row.stored));
        ParagraphsDiscardRequest rq;
        paragraphs_discard_settings_read(rq);
        EXPECT_EQ(row.field(rq), row.expected);
        // The rows share one file, so the key is blanked again before the next row.
        ASSERT_TRUE(globals_ini_write_string("Editbox", row.key, ""));
    }
}

TEST_F(DiscardDialog, RefusalsInTheirOrder)
{
    struct Row {
        const char* note;
        int32_t mode, how, max, min;
        const char* search;
        const char* refusal; // null: runs
    };
    // The first row lacks both the search text and the test method and is told of the text; the
    // fifth has the text and is told of the method, which fixes the order of these two. In the
    // third row a maximum of 5 does not help, since mode 2 looks at the minimum.
    const Row rows[] = {
        {"content without search text", 0, -1, 0, 0, "", "A search string must be entered."},
        {"longer without a limit", 1, -1, 0, 0, "", "The length limit must be entered."},
        {"shorter without a minimum", 2, -1, 5, 0, "", "The minimum length must be entered."},
        {"no radio button", -1, -1, 0, 0, "", "You have not specified any requirements."},
        {"no test chosen", 0, -1, 0, 0, "a", "You must specify the test method."},
        {"content", 0, 3, 0, 0, "a", nullptr},
        {"longer", 1, 0, 1, 0, "", nullptr},
        {"shorter", 2, 0, 0, 1, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ParagraphsDiscardRequest rq;
        rq.mode = row.mode;
        rq.how = row.how;
        rq.length_max = row.max;
        rq.length_min = row.min;
        rq.search.set_w(u16(row.search).c_str(), int(std::string(row.search).size()));
        const char* r = paragraphs_discard_refusal(rq);
        // Null means the request may run. It is turned into a visible word, because std::string
        // cannot be built from null and a mismatch should print readably.
        EXPECT_EQ(std::string(r ? r : "(runs)"), std::string(row.refusal ? row.refusal : "(runs)"));
    }
}

TEST_F(DiscardDialog, RefusedRunsAgainThenDiscardsAndUndoRecovers)
{
    Editbox& e = box(false);
    put(e, u"keep\r\nword here\r\nkeep too\r\nWORD");
    // The first turn empties the search text and is refused with a box, after which the dialog
    // opens again; the second turn supplies "word". Case is ignored by default, so "word here" and
    // "WORD" both go.
    g_turns = {
        {true, [](ParagraphsDiscardRequest& r) { r.search.clear(); }},
        {true, [](ParagraphsDiscardRequest& r) { r.search.set_w(u"word", 4); }},
    };
    g_result_answer = 1; // Undo
    EXPECT_TRUE(e.paragraphs_discard_containing());
    ASSERT_EQ(g_given.size(), 2u);
    EXPECT_FALSE(g_given[0].selection);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Discard Paragraphs Containing|A search string must be entered.");
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].title, "Discard Paragraphs Containing");
    EXPECT_EQ(g_results[0].text, "2 paragraphs were discarded.");
    EXPECT_EQ(g_results[0].buttons, (std::vector<std::string>{"OK", "Undo"}));
    EXPECT_EQ(g_results[0].undo_tip, "Recover the discarded paragraphs.");
    EXPECT_EQ(narrow(e.units_get()), "keep\r\nword here\r\nkeep too\r\nWORD") << "Undo recovered them";

    // Again, answered OK: the search text comes back, the choices were
    // written, and the text stays cut.
    g_given.clear();
    g_results.clear();
    // The script leaves the search text as it is and turns on case, so "WORD" stays this time and
    // one paragraph is cut.
    g_turns = {{true, [](ParagraphsDiscardRequest& r) { r.case_sensitive = true; }}};
    g_result_answer = 0;
    EXPECT_TRUE(e.paragraphs_discard_containing());
    ASSERT_EQ(g_given.size(), 1u);
    EXPECT_EQ(search_of(g_given[0]), "word") << "the search text is kept for the run";
    EXPECT_EQ(narrow(e.units_get()), "keep\r\nkeep too\r\nWORD");
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].text, "1 paragraph was discarded.");
    EXPECT_TRUE(globals_ini_read_bool("Editbox", "DPC_CS"));

    // Nothing found: no Undo button.
    g_results.clear();
    // Nothing is changed in the dialog: the search text and the case setting carry over from the
    // run before, and "word" does not match the "WORD" that is left.
    g_turns = {{true, nullptr}};
    EXPECT_TRUE(e.paragraphs_discard_containing());
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].text, "The search string was not found.");
    EXPECT_EQ(g_results[0].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(DiscardDialog, LengthModesAndSettingsWrittenBack)
{
    Editbox& e = box(true);
    put(e, u"abc\r\nabcd\r\nab");
    // Units 0 to 11 are the first two paragraphs with their breaks: 3 + 2 and 4 + 2. With a
    // maximum of 3, "abcd" goes and "abc" stays.
    e.selection_set(0, 11);
    g_turns = {{true, [](ParagraphsDiscardRequest& r) {
                    r.mode = 1;
                    r.length_max = 3;
                }}};
    EXPECT_TRUE(e.paragraphs_discard_containing());
    ASSERT_EQ(g_given.size(), 1u);
    EXPECT_TRUE(g_given[0].selection) << "the dialog says only the selection is affected";
    EXPECT_EQ(narrow(e.units_get()), "abc\r\nab");
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].text, "1 paragraph was discarded.");
    EXPECT_EQ(globals_ini_read_int("Editbox", "DPC_Mode", -1), 1);
    EXPECT_EQ(globals_ini_read_int("Editbox", "DPC_LenMax", -1), 3);

    g_results.clear();
    g_given.clear();
    // A minimum of 1 would discard empty paragraphs, and the text has none, so the run ends with a
    // result box that reports no change.
    g_turns = {{true, [](ParagraphsDiscardRequest& r) {
                    r.mode = 2;
                    r.length_min = 1;
                }}};
    EXPECT_TRUE(e.paragraphs_discard_containing());
    EXPECT_EQ(g_given[0].mode, 1) << "the mode came back from the settings";
    EXPECT_EQ(g_given[0].length_max, 3);
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].text, "No paragraphs were discarded.");

    // Cancel ends the tool; a rectangular selection never opens it.
    g_given.clear();
    g_turns = {{false, nullptr}};
    // Cancel gives true as well, so the result says that the tool took the command, not that
    // anything was discarded.
    EXPECT_TRUE(e.paragraphs_discard_containing());
    EXPECT_EQ(g_given.size(), 1u);
}

// ---- the menu ----

std::vector<std::string> entry_texts(Menu& m)
{
    // Flattens the menu in its order, with the entries of a submenu after their parent and two
    // spaces deeper for each level. An entry without text gives an empty string.
    std::vector<std::string> r;
    for (int i = 0; i < m.count(); ++i) {
        const MenuOption* it = m.at(i);
        r.push_back(it->text.data ? std::string(it->text.data, size_t(it->text.length)) : "");
        if (it->submenu)
            for (const std::string& s : entry_texts(*it->submenu))
                r.push_back("  " + s);
    }
    return r;
}

TEST_F(EditParagraphs, MenuOffersTheToolsAndRunsThem)
{
    Editbox& e = box(false);
    e.options |= EDIT_TABS;
    put(e, u"b\r\na\r\na");
    Menu m;
    e.context_menu_build(m, 0, Point{0, 0});
    const std::vector<std::string> texts = entry_texts(m);
    for (const char* want : {"Indent all with space", "&Indent all with tab", "&Unindent all",
                             "Alphabetize all paragraphs", "Discard duplicate paragraphs",
                             "Discard paragraphs containing...", "&Normalize spaces"}) {
        bool found = false;
        // Matched as part of the entry, so neither the submenu indent nor text around it matters.
        for (const std::string& t : texts)
            found = found || t.find(want) != std::string::npos;
        EXPECT_TRUE(found) << want;
    }
    // The commands run on the text the one before has left: sorting brings the two "a" lines
    // together, the dedupe drops one, and the tab indent has to be taken off by 11251 before the
    // space indent can give its plain result.
    EXPECT_TRUE(e.menu_command(11245));
    EXPECT_EQ(narrow(e.units_get()), "a\r\na\r\nb");
    EXPECT_TRUE(e.menu_command(11470));
    EXPECT_EQ(narrow(e.units_get()), "a\r\nb");
    EXPECT_TRUE(e.menu_command(11249));
    EXPECT_EQ(narrow(e.units_get()), "\ta\r\n\tb");
    EXPECT_TRUE(e.menu_command(11251));
    EXPECT_TRUE(e.menu_command(11256));
    EXPECT_EQ(narrow(e.units_get()), " a\r\n b");

    // A rectangular selection offers no discard dialog.
    e.select_mode = EDIT_SELECT_BLOCK;
    Menu block;
    e.context_menu_build(block, 0, Point{0, 0});
    for (const std::string& t : entry_texts(block))
        EXPECT_EQ(t.find("Discard paragraphs containing"), std::string::npos);
    // False here, unlike the true of a cancelled dialog: with a block selection the tool refuses
    // to start.
    EXPECT_FALSE(e.paragraphs_discard_containing());
}

} // namespace
} // namespace kx::edit_test
