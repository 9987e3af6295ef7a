// The editbox's side of search: Search Again's refusals by mode, F3 with
// no search text, the window's flags for writable, read-only and UTF-16
// fields (a read-only one clearing the shared replace switch), the text
// brought to one form of line break before a search across lines as one
// undoable change, and the programmatic find. The search window is a fake
// in the dialog slots that writes down what it was asked.

#include "tests/controls/edit/edit_world.h"

#include "controls/edit/kx_search_options.h"
#include "controls/windows/kx_message_window.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

namespace kx::edit_test {
namespace {

// Both hooks below write here as "title|text", so a test compares plain boxes and message windows
// alike, in the order they came. SetUp empties it, and the tests that loop over rows empty it
// again for each row.
std::vector<std::string> g_boxes;

// Returns at once, so nothing waits for a user. A null title or text is written down as an empty
// string, because building a std::string from a null pointer is undefined.
int box_capture(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

// Message windows (the not-found message with Revise) are written down
// like the boxes and answered OK.
void window_capture(MessageWindow& m)
{
    // The title and the message are built from pointer and length, with a null pointer turned into
    // an empty string first. The answer comes last, after everything needed has been read from the
    // window.
    String text;
    m.message.text_get(text);
    g_boxes.push_back(std::string(m.title.data ? m.title.data : "", size_t(m.title.length)) + "|" +
                      std::string(text.data ? text.data : "", size_t(text.length)));
    m.answer(0);
}

// The fake search window: its requests, and a search text it sets before
// ending with a search (none: it ends cancelled).
std::vector<SearchWindowRequest> g_requests;
std::u16string g_answer;

bool fake_search_window(const SearchWindowRequest& r)
{
    // The request is written down before the answer is looked at, so that a cancelled window is
    // counted too.
    g_requests.push_back(r);
    if (g_answer.empty())
        return false;
    // The text goes into the options the request points to. For the editbox these are the shared
    // ones of search_global(), so it stays there after the window is gone and the next F3 finds
    // it.
    r.options->pattern_set_w(g_answer.c_str());
    return true;
}

// Swaps three process-wide things for the length of one test: the message box hook, the message
// window hook and the dialog slots. Each setter hands back what was there before, and TearDown
// puts it back. The shared search options outlive an editbox as well, so they are emptied at both
// ends; otherwise one test's pattern would decide whether F3 in the next opens the window.
class EditSearch : public EditTest {
public:
    void SetUp() override
    {
        EditTest::SetUp();
        previous_box = message_box_hook_set(box_capture);
        previous_shown = MessageWindow::shown_hook_set(window_capture);
        // Starts from a copy of the slots in force and changes one of them, so the other dialogs
        // stay as they were set.
        DialogSlots slots = dialog_slots();
        slots.search_window = fake_search_window;
        previous_slots = dialog_slots_set(slots);
        g_boxes.clear();
        g_requests.clear();
        g_answer.clear();
        SearchOptions& o = search_global();
        o.clear();
        // The two strings are emptied by their own calls, so the starting state does not depend on
        // how much clear() covers.
        o.pattern.set(nullptr, 0);
        o.replacement.set(nullptr, 0);
    }
    void TearDown() override
    {
        dialog_slots_set(previous_slots);
        message_box_hook_set(previous_box);
        MessageWindow::shown_hook_set(previous_shown);
        search_global().clear();
        search_global().pattern.set(nullptr, 0);
        EditTest::TearDown();
    }
    Editbox& make_with(const std::u16string& text, bool multi, bool utf16)
    {
        Editbox& e = make(multi, utf16);
        if (utf16) {
            e.text_set_w(text.c_str());
        } else {
            // Each UTF-16 unit is cut down to one byte, so an 8-bit field can only be given text
            // whose units are below 0x100. Both branches hand over a zero-terminated string, so a
            // NUL would end the text early; tests that need one use text_set_w_n instead.
            std::string narrow(text.begin(), text.end());
            e.text_set(narrow.c_str());
        }
        return e;
    }
    static std::pair<int32_t, int32_t> selection(const Editbox& e)
    {
        // The order is anchor, then caret, not lower and upper end. A match is expected with its
        // caret at the end, also after a search backwards, and an anchor of -1 means that nothing
        // is selected.
        return {e.selection_anchor_get(), e.caret};
    }

    MessageBoxHook previous_box = nullptr;
    MessageWindow::ShownHook previous_shown = nullptr;
    DialogSlots previous_slots;
};

// Each row starts with the last "cat" (8 to 11) selected. Going back, "cat" passes over "cot" to 0
// to 3, while "c?t" stops at the nearer "cot", 4 to 7. A refusal must leave 8 to 11 as it was, and
// the key still counts as handled.
TEST_F(EditSearch, ShiftF3RefusesAsteriskAndExpressionsButSearchesBackOtherwise)
{
    struct Row {
        const char* note;
        uint32_t mode;
        const char16_t* pattern;
        const char* box; // "" none
        std::pair<int32_t, int32_t> after;
    };
    const Row rows[] = {
        {"plain text goes back to the first cat", SEARCH_MODE_PLAIN, u"cat", "", {0, 3}},
        {"a question mark goes back to cot", SEARCH_MODE_QUESTION, u"c?t", "", {4, 7}},
        {"an asterisk is refused", SEARCH_MODE_ASTERISK, u"c*t",
         "Error|Sorry, an asterisk wildcard cannot be used in the reverse direction.", {8, 11}},
        {"question mark and asterisk are refused", SEARCH_MODE_QUESTION_ASTERISK, u"c?t",
         "Error|Sorry, an asterisk wildcard cannot be used in the reverse direction.", {8, 11}},
        {"a regular expression is refused", SEARCH_MODE_REGEX, u"c.t",
         "Error|Sorry, regular expressions cannot be used in the reverse direction.", {8, 11}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_boxes.clear();
        Editbox& e = make_with(u"cat cot cat", true, true);
        e.selection_set(8, 11);
        // The mode and the pattern live in the shared options and carry over from row to row, so
        // each row sets both.
        search_global().advanced_mode = r.mode;
        search_global().pattern_set_w(r.pattern);
        EXPECT_TRUE(e.key_down(KEY_F1 + 2, KEY_MOD_SHIFT));
        EXPECT_EQ(selection(e), r.after);
        if (*r.box)
            EXPECT_EQ(g_boxes, std::vector<std::string>{r.box});
        else
            EXPECT_TRUE(g_boxes.empty());
        EXPECT_TRUE(g_requests.empty()) << "no search window";
    }
}

TEST_F(EditSearch, F3ForwardFindsTheNextAndWrapsAround)
{
    Editbox& e = make_with(u"cat cot cat", true, false);
    search_global().pattern_set("cat");
    // With the caret at 1 the first "cat" begins behind it, so the search lands on 8 to 11. That
    // leaves the caret at the end of the text, and the second F3 has to wrap round to 0 to 3.
    e.caret_move(1, true);
    EXPECT_TRUE(e.key_down(KEY_F1 + 2, 0));
    EXPECT_EQ(selection(e), std::make_pair(8, 11));
    // Around the end back to the first, then nothing else: the same again.
    EXPECT_TRUE(e.key_down(KEY_F1 + 2, 0));
    EXPECT_EQ(selection(e), std::make_pair(0, 3));
    // "&Continue search" through the menu command does the same.
    EXPECT_TRUE(e.menu_command(11173));
    EXPECT_EQ(selection(e), std::make_pair(8, 11));
    EXPECT_TRUE(g_boxes.empty());
    search_global().pattern_set("dog");
    EXPECT_TRUE(e.key_down(KEY_F1 + 2, 0));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Search|No occurrences have been found."});
    // A failed search leaves the last match selected.
    EXPECT_EQ(selection(e), std::make_pair(8, 11));
}

TEST_F(EditSearch, F3WithoutASearchTextOpensTheWindowForSearchingOnly)
{
    Editbox& e = make_with(u"one two one", true, false);
    // Set beforehand so that the check further down can tell clearing the switch from never
    // touching it.
    search_global().is_replace = 1;
    e.selection_set(4, 7);
    EXPECT_TRUE(e.key_down(KEY_F1 + 2, 0));
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].flags, 0u);
    EXPECT_FALSE(g_requests[0].replace_icon);
    // The selected word is offered as the text to search for.
    EXPECT_EQ(g_requests[0].initial_text, u"two");
    EXPECT_EQ(g_requests[0].options, &search_global());
    EXPECT_EQ(g_requests[0].parent, &w);
    EXPECT_EQ(search_global().is_replace, 0);
    EXPECT_EQ(selection(e), std::make_pair(4, 7)) << "cancelled: nothing searched";

    // A window that ends with a search runs it forwards at once.
    g_answer = u"one";
    EXPECT_TRUE(e.key_down('F', KEY_MOD_CTRL));
    ASSERT_EQ(g_requests.size(), 2u);
    // The search goes on from the selection at 4 to 7, so it finds the "one" at 8 and not the one
    // at 0.
    EXPECT_EQ(selection(e), std::make_pair(8, 11));
}

// The expected flags are made of separate bits: 1 for replacing, 2 for read-only, 0x80 for UTF-16,
// so a UTF-16 replace is 0x81. Read-only takes the replace bit away, which is why Ctrl+R there
// gives 2 and not 3. The order of the rows matters: is_replace is not reset between them, so the
// Ctrl+F3 row and the first read-only row both start from a 1 left by the row before and must
// bring it to 0.
TEST_F(EditSearch, WindowFlagsByFieldAndTheReadOnlyFieldClearsReplacing)
{
    struct Row {
        const char* note;
        bool read_only;
        bool utf16;
        uint32_t key;
        uint32_t mods;
        uint32_t flags;
        bool replace_icon;
        uint8_t replace_after;
    };
    const Row rows[] = {
        {"Ctrl+F searches", false, false, 'F', KEY_MOD_CTRL, 0, false, 0},
        {"Ctrl+R replaces", false, false, 'R', KEY_MOD_CTRL, 1, true, 1},
        {"Alt+F3 replaces", false, false, KEY_F1 + 2, KEY_MOD_ALT, 1, true, 1},
        {"Ctrl+F3 searches", false, false, KEY_F1 + 2, KEY_MOD_CTRL, 0, false, 0},
        {"UTF-16 text adds 0x80", false, true, 'R', KEY_MOD_CTRL, 0x81, true, 1},
        {"read-only text is only searched", true, false, 'R', KEY_MOD_CTRL, 2, false, 0},
        {"read-only UTF-16 text", true, true, 'R', KEY_MOD_CTRL, 0x82, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_requests.clear();
        Editbox& e = make_with(u"some text", true, r.utf16);
        if (r.read_only)
            e.options |= EDIT_READ_ONLY;
        EXPECT_TRUE(e.key_down(r.key, r.mods));
        ASSERT_EQ(g_requests.size(), 1u);
        EXPECT_EQ(g_requests[0].flags, r.flags);
        EXPECT_EQ(g_requests[0].replace_icon, r.replace_icon);
        EXPECT_EQ(search_global().is_replace, r.replace_after);
    }
    // After the read-only field the next one opens for searching too.
    g_requests.clear();
    Editbox& next = make_with(u"more text", true, false);
    // This call is given only a text, so whether the window opens for replacing comes from the
    // shared switch, which the last read-only row left at 0.
    next.search_window_show(u"");
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].flags, 0u);
}

TEST_F(EditSearch, NoWindowOverBlankHiddenOrDisabledText)
{
    Editbox& blank = make_with(u" \t\n ", true, false);
    // The key is used up even though no window opens.
    EXPECT_TRUE(blank.key_down('F', KEY_MOD_CTRL));
    Editbox& hidden = make_with(u"text", true, false);
    hidden.shown_set(false);
    hidden.search_window_open(false);
    Editbox& disabled = make_with(u"text", true, false);
    disabled.enabled_set(false);
    disabled.search_window_open(true);
    EXPECT_TRUE(g_requests.empty());
}

TEST_F(EditSearch, MultilineSearchTextAndItsLineBreakFlag)
{
    // The setting belongs to the whole process. It is read first and put back before the first
    // ASSERT, since a failing ASSERT leaves the test at once and would skip the restoring.
    const bool before = setting_get_bool(SETTING_ID_MULTILINE_SEARCH);
    setting_write(SETTING_ID_MULTILINE_SEARCH, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(true));
    Editbox& multi = make_with(u"a\nb", true, false);
    Editbox& keep = make_with(u"a\nb", true, false);
    keep.options2 |= EDIT2_KEEP_LINE_BREAKS;
    Editbox& single = make_with(u"ab", false, false);
    for (Editbox* e : {&multi, &keep, &single})
        e->search_window_open(false);
    setting_write(SETTING_ID_MULTILINE_SEARCH, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(false));
    multi.search_window_open(false);
    setting_write(SETTING_ID_MULTILINE_SEARCH, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(before));
    // The requests come in the order of the calls: three with the setting on (plain multi-line,
    // keeping its breaks, single-line), then the first field again with it off. Text across lines
    // needs both the setting and a multi-line field, and the setting is looked at each time a
    // window opens.
    ASSERT_EQ(g_requests.size(), 4u);
    EXPECT_TRUE(g_requests[0].multiline_text);
    EXPECT_TRUE(g_requests[0].line_breaks);
    EXPECT_TRUE(g_requests[1].multiline_text);
    EXPECT_FALSE(g_requests[1].line_breaks);
    EXPECT_FALSE(g_requests[2].multiline_text);
    EXPECT_FALSE(g_requests[3].multiline_text);
}

// In the second row "a\nb\r\nc" grows by one unit, to "a\r\nb\r\nc", so "b" moves from 2 to 3 and
// the match with its CR LF covers 3 to 7. The offsets found are those of the changed text. The
// third row changes two breaks, and one undo has to bring both back.
TEST_F(EditSearch, LineBreaksUnifiedAsOneUndoableChange)
{
    struct Row {
        const char* note;
        bool keep;
        std::u16string text;
        std::u16string pattern;
        std::u16string after;
        std::pair<int32_t, int32_t> found;
    };
    const Row rows[] = {
        // Without the keep bit the text already holds lone LFs: the search
        // text is what changes.
        {"CR LF and a lone CR in the search text become LF", false, u"a\r\nb\rc", u"b\r\nc", u"a\nb\nc", {2, 5}},
        {"kept breaks become CR LF", true, u"a\nb\r\nc", u"b\nc", u"a\r\nb\r\nc", {3, 7}},
        {"LF CR and a lone CR are one break each", true, u"x\n\ry\rz", u"y\r\nz", u"x\r\ny\r\nz", {3, 7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(true, true);
        if (r.keep)
            e.options2 |= EDIT2_KEEP_LINE_BREAKS;
        e.text_set_w(r.text.c_str());
        // Read back from the field and not taken from the row, because without the keep bit the
        // field has already changed the breaks when the text was set.
        const std::u16string before = units(e);
        // Setting the text must not count: with the undo list and the notes emptied here, whatever
        // they hold afterwards comes from the search.
        e.undo_reset();
        w.notes.clear();
        search_global().pattern_set_w(r.pattern.c_str());
        search_global().pattern_multiline = 1;
        EXPECT_TRUE(e.search_again(false));
        EXPECT_EQ(units(e), r.after);
        EXPECT_EQ(selection(e), r.found);
        // When the text already has the right breaks nothing may be announced, and there is no
        // step to undo, so the row ends here.
        if (before == r.after) {
            EXPECT_TRUE(w.notes.empty());
            continue;
        }
        // The change is heard and undone like an edit.
        EXPECT_EQ(w.notes, (std::vector<std::string>{"window.before", "window.after"}));
        ASSERT_TRUE(e.undo());
        EXPECT_EQ(units(e), before);
    }
    // Without the across-lines switch the text is left as it is.
    Editbox& e = make(true, true);
    e.options2 |= EDIT2_KEEP_LINE_BREAKS;
    e.text_set_w(u"a\rb");
    search_global().pattern_set_w(u"b");
    search_global().pattern_multiline = 0;
    EXPECT_TRUE(e.search_again(false));
    EXPECT_EQ(units(e), u"a\rb");
    EXPECT_EQ(selection(e), std::make_pair(2, 3));
}

// Two different break characters side by side are one break, two equal ones are two: "\r\r\n" is a
// CR and then a CR LF, and "\n\n" stays two. Other units pass through untouched, even a NUL or
// half a surrogate pair. That row needs explicit lengths, since a literal without one would end at
// the NUL; its four units become five when the CR turns into CR LF.
TEST_F(EditSearch, LineBreakFormsAndOddUnits)
{
    struct Row {
        std::u16string in;
        std::u16string lf;
        std::u16string crlf;
    };
    const Row rows[] = {
        {u"a\rb", u"a\nb", u"a\r\nb"},
        {u"a\r\nb", u"a\nb", u"a\r\nb"},
        {u"a\n\rb", u"a\nb", u"a\r\nb"},
        {u"a\r\r\nb", u"a\n\nb", u"a\r\n\r\nb"},
        {u"\n\n", u"\n\n", u"\r\n\r\n"},
        {std::u16string(u"a\0\r\xD800", 4), std::u16string(u"a\0\n\xD800", 4), std::u16string(u"a\0\r\n\xD800", 5)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(search_line_breaks_normalize(r.in, false), r.lf);
        EXPECT_EQ(search_line_breaks_normalize(r.in, true), r.crlf);
    }
}

// Offsets count units, so the surrogate pair takes two and the "ab" after it and the space starts
// at 3. In "Hello world, hello" a caret at 1 is past the first match and gives 13 to 18, while one
// at 15 stands inside the last match and goes round to 0 to 5.
TEST_F(EditSearch, FindSelectsFromTheCaretWithDefaultOptions)
{
    struct Row {
        const char* note;
        bool utf16;
        std::u16string text;
        int32_t caret;
        std::string narrow; // find (8-bit) when not empty
        std::u16string wide; // else find_w
        bool found;
        std::pair<int32_t, int32_t> after;
    };
    const Row rows[] = {
        {"any case, from the caret", false, u"Hello world, hello", 1, "HELLO", u"", true, {13, 18}},
        {"around the end", false, u"Hello world, hello", 15, "hello", u"", true, {0, 5}},
        {"UTF-16 text, a wide needle past a surrogate pair", true, u"\xD83D\xDE00 ab ab", 0, "", u"ab", true,
         {3, 5}},
        {"a wide needle in 8-bit text", false, u"caf\xE9 ok", 0, "", u"\xE9", true, {3, 4}},
        {"a lone surrogate is searched as a unit", true, u"x\xDC00y", 0, "", u"\xDC00", true, {1, 2}},
        {"a NUL in the text", true, std::u16string(u"a\0b", 3), 0, "", u"b", true, {2, 3}},
        {"not there", false, u"abc", 0, "zz", u"", false, {-1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_boxes.clear();
        Editbox& e = make(true, r.utf16);
        if (r.utf16) {
            // The length is passed because one row has a NUL inside its text.
            e.text_set_w_n(r.text.data(), int32_t(r.text.size()));
        } else {
            std::string narrow(r.text.begin(), r.text.end());
            e.text_set(narrow.c_str());
        }
        e.caret_move(r.caret, true);
        const bool got = r.narrow.empty() ? e.find_w(r.wide.c_str()) : e.find(r.narrow.c_str());
        EXPECT_EQ(got, r.found);
        if (r.found) {
            EXPECT_EQ(selection(e), r.after);
            EXPECT_TRUE(g_boxes.empty());
        } else {
            EXPECT_EQ(e.selection_anchor_get(), -1);
            EXPECT_EQ(g_boxes, std::vector<std::string>{"Search|No occurrences have been found."});
        }
    }
    // A find keeps the shared options as they were.
    EXPECT_EQ(search_global().pattern.length, 0);
}

TEST_F(EditSearch, SearchTextPresentFollowsTheSharedText)
{
    Editbox& e = make_with(u"abc", true, false);
    EXPECT_FALSE(e.search_text_present());
    search_global().pattern_set("b");
    EXPECT_TRUE(e.search_text_present());
    // The pattern belongs to no single field: an editbox made after it was set finds the "b" at 1
    // to 2 without being told anything.
    Editbox& other = make_with(u"xbx", true, false);
    EXPECT_TRUE(other.search_again(false));
    EXPECT_EQ(selection(other), std::make_pair(1, 2)) << "F3 in another editbox repeats the same search";
}

} // namespace
} // namespace kx::edit_test
