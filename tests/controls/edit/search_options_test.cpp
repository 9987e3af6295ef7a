// The search options over Strings and inside a real editbox: the engine
// flags of each mode, whole words, the wildcard replacements, refusals,
// regular-expression offsets and substitutions against pcre2test, the
// settings in globals.ini with bad values, and the editbox run's codes,
// questions, wrap-around, one-step undo and closing messages. Questions
// are answered through the message window's shown hook.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/command_output.h"
#include "tests/window/framework_world.h"

#include "controls/edit/kx_search_options.h"
#include "controls/windows/kx_message_window.h"
#include "core/search/kx_text_find.h"
#include "core/values/kx_var.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kx::edit_test {
namespace {

// A String's length counts bytes, so a UTF-16 text of 14 bytes gives 7 units. A null data pointer
// is swapped for an empty literal, because building a std::u16string from a null pointer is not
// allowed.
std::u16string wide_of(const String& s) { return std::u16string(s.data ? s.data_w() : u"", size_t(s.length / 2)); }

// The inverse of wide_of. set_w takes its size in UTF-16 units, not in the bytes that
// String::length counts, so u.size() goes in undivided.
String wstring(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

// ----- Over Strings -----

TEST(SearchOptionsFlags, EachModeGivesItsEngineFlags)
{
    // replace_flags is held apart from flags because the two differ when replace_all is 0. The
    // first row gives 0x1 for finding and 0x9 for replacing, the extra 0x8 marking a single
    // replacement.
    struct Row {
        uint8_t case_sensitive, whole_word;
        uint32_t mode, direction;
        uint8_t replace_all;
        uint32_t flags, replace_flags;
    };
    // The values are sums of bits. Ignoring case adds 0x1, whole word 0x2, the asterisk 0x80000,
    // and a question mark searched backwards 0x24 for the pair. So row five is 0x80000 + 0x24 +
    // 0x1 = 0x80025, and 0x8002D with the single-replacement bit. Searching from the beginning
    // adds nothing over searching forward, and the regular-expression row has no bits at all.
    const Row rows[] = {
        {0, 0, SEARCH_MODE_PLAIN, SEARCH_FORWARD, 0, 0x1, 0x9},
        {1, 1, SEARCH_MODE_PLAIN, SEARCH_FORWARD, 1, 0x2, 0x2},
        {1, 0, SEARCH_MODE_QUESTION, SEARCH_BACKWARD, 1, 0x24, 0x24},
        {1, 0, SEARCH_MODE_ASTERISK, SEARCH_FROM_BEGINNING, 1, 0x80000, 0x80000},
        {0, 0, SEARCH_MODE_QUESTION_ASTERISK, SEARCH_FROM_END, 0, 0x80025, 0x8002D},
        {1, 0, SEARCH_MODE_REGEX, SEARCH_FORWARD, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SearchOptions o;
        o.clear();
        o.case_sensitive = r.case_sensitive;
        o.whole_word = r.whole_word;
        o.advanced_mode = r.mode;
        o.direction = r.direction;
        o.replace_all = r.replace_all;
        EXPECT_EQ(o.engine_flags(), r.flags) << r.mode;
        EXPECT_EQ(o.replace_flags(), r.replace_flags) << r.mode;
    }
}

// Each row goes through find_in once, which searches or replaces depending on is_replace. The
// start position doubles as the output for the match, so rows that give a start also check where
// the search left the holder.
TEST(SearchOptionsFindIn, FindsAndReplacesOverUtf16Text)
{
    struct Row {
        const char* note;
        uint32_t mode;
        uint8_t whole_word, case_sensitive, is_replace, replace_all;
        uint32_t direction;
        std::u16string pattern, replacement, text;
        int32_t start; // -1: no holder
        uint32_t result;
        int32_t position, length;
        std::u16string after;
        int32_t replaced;
    };
    // Positions and lengths count UTF-16 units. In "concatenate cat_1 cat-1" the underscore
    // belongs to the word and the hyphen does not, so the match is at 18 rather than 12. In "xa
    // b\nc abc" the 'a' at 1 reaches no 'c' before the line break, which leaves the one at 7. For
    // a replacement the length is that of the new text: "xyz" put at 3 reports 3, though "ab" is 2
    // long.
    const Row rows[] = {
        {"whole word in cat-1", 0, 1, 0, 0, 0, 0, u"cat", u"", u"concatenate cat_1 cat-1", -1, SEARCH_FOUND, 18, 3,
         u"concatenate cat_1 cat-1", 0},
        {"whole word not in concatenate nor cat_1", 0, 1, 0, 0, 0, 0, u"cat", u"", u"concatenate cat_1", -1,
         SEARCH_NOT_FOUND, -1, 0, u"concatenate cat_1", 0},
        {"case folded", 0, 0, 0, 0, 0, 0, u"CAT", u"", u"a Cat", 0, SEARCH_FOUND, 2, 3, u"a Cat", 0},
        {"case kept", 0, 0, 1, 0, 0, 0, u"CAT", u"", u"a Cat", 0, SEARCH_NOT_FOUND, -1, 0, u"a Cat", 0},
        {"c?t to d?g turns cat into dag and cut into dug", 1, 0, 0, 1, 1, 0, u"c?t", u"d?g", u"cat cut cot",
         -1, SEARCH_FOUND, -1, 3, u"dag dug dog", 3},
        {"'*' spans within a line", 2, 0, 0, 0, 0, 0, u"a*c", u"", u"xa b\nc abc", 0, SEARCH_FOUND, 7, 3,
         u"xa b\nc abc", 0},
        {"'**' is a literal asterisk", 2, 0, 0, 0, 0, 0, u"a**b", u"", u"ab a*b", 0, SEARCH_FOUND, 3, 3,
         u"ab a*b", 0},
        {"backward from the end", 0, 0, 0, 0, 0, 1, u"ab", u"", u"ab ab ab", -1, SEARCH_FOUND, 6, 2,
         u"ab ab ab", 0},
        {"backward regular expressions refused", 4, 0, 0, 0, 0, 3, u"a.", u"", u"ab", -1, SEARCH_REFUSED, 0, 0,
         u"ab", 0},
        {"a pattern that does not compile", 4, 0, 0, 0, 0, 0, u"a(", u"", u"ab", -1, SEARCH_REFUSED, 0, 0, u"ab",
         0},
        {"one replacement from the holder", 0, 0, 0, 1, 0, 0, u"ab", u"xyz", u"ab ab ab", 1, SEARCH_FOUND, 3, 3,
         u"ab xyz ab", 1},
        {"a regular expression replaced from the start", 4, 0, 0, 1, 1, 0, u"(\\d+)", u"<$1>", u"a1 b22 c333", 3,
         SEARCH_FOUND, -1, 4, u"a1 b<22> c<333>", 2},
        {"a regular expression found", 4, 0, 0, 0, 0, 0, u"\\d+", u"", u"\x4E2D\x6587 42", -1, SEARCH_FOUND, 3, 2,
         u"\x4E2D\x6587 42", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        SearchOptions o;
        o.clear();
        o.advanced_mode = r.mode;
        o.whole_word = r.whole_word;
        o.case_sensitive = r.case_sensitive;
        o.is_replace = r.is_replace;
        o.replace_all = r.replace_all;
        o.direction = r.direction;
        o.pattern_set_w(r.pattern.c_str());
        o.replacement.set_w(r.replacement.data(), int(r.replacement.size()));
        // find_in edits this String in place, so every row builds its own copy and the row's text
        // stays as it was written.
        String text = wstring(r.text);
        int32_t holder = r.start;
        // A value no search can give, so a length that find_in failed to write shows up as a
        // mismatch in the check below.
        int32_t length = -5;
        const uint32_t got = o.find_in(text, r.start >= 0 ? &holder : nullptr, 1252, &length);
        EXPECT_EQ(got, r.result);
        // Rows that replace everything have no single match position and carry -1 as a filler, so
        // their holder is not compared. In a failed search the -1 is real: the "case kept" row
        // expects the holder itself to become -1.
        if (r.start >= 0 && !(r.is_replace && r.replace_all)) {
            EXPECT_EQ(holder, r.position);
        }
        // A refused search promises no length, so the 0 in those rows is not compared.
        if (got != SEARCH_REFUSED) {
            EXPECT_EQ(length, r.length);
        }
        // Checked for plain searches too, where the text must come back unchanged.
        EXPECT_EQ(wide_of(text), r.after);
        EXPECT_EQ(o.replaced_count, r.replaced);
    }
}

TEST(SearchOptionsFindIn, NarrowTextTakesEitherFormOfOptions)
{
    SearchOptions o;
    o.clear();
    o.is_replace = 1;
    o.replace_all = 1;
    o.pattern_set("caf\xE9");
    o.replacement.set("tea", 3);
    String text;
    // The 14 bytes are three four-letter words and two spaces. The first matches byte for byte.
    // The second differs in its last byte, 0xC9 against 0xE9, which is outside A-Z and so is not
    // folded, and the third ends in a plain 'e'. That leaves one replacement.
    text.set("caf\xE9 CAF\xC9 cafe", 14);
    EXPECT_EQ(o.find_in_narrow(text, nullptr, 1252, nullptr), SEARCH_FOUND);
    // 8-bit text folds A-Z only.
    EXPECT_EQ(std::string(text.data, size_t(text.length)), "tea CAF\xC9 cafe");
    EXPECT_EQ(o.replaced_count, 1);

    // Now the options are UTF-16 while the text stays 8-bit. Under code page 1252 U+00C9 is the
    // single byte 0xC9, so it meets the last letter of the second word, which the first
    // replacement left alone.
    o.pattern_set_w(u"\xC9");
    o.replacement.set_w(u"E", 1);
    EXPECT_EQ(o.find_in_narrow(text, nullptr, 1252, nullptr), SEARCH_FOUND);
    EXPECT_EQ(std::string(text.data, size_t(text.length)), "tea CAFE cafe");
}

// ----- Against pcre2test -----

// pcre2test's printed text back to UTF-16 units: \xHH and \x{HHHH}.
std::u16string pcre2test_units(const std::string& s)
{
    std::u16string u;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only \x starts an escape here. A backslash before another character is copied as an
        // ordinary unit.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'x') {
            size_t j = i + 2;
            std::string hex;
            if (j < s.size() && s[j] == '{') {
                const size_t end = s.find('}', j);
                hex = s.substr(j + 1, end - j - 1);
                // Leaves i on the closing brace, and the loop's own ++i then steps behind it. For
                // "\x{4e2d}" the digits are "4e2d" and one unit, 0x4E2D, is added.
                i = end;
            } else {
                hex = s.substr(j, 2);
                // Leaves i on the second hex digit, for the same reason as in the branch with
                // braces.
                i = j + 1;
            }
            u.push_back(char16_t(std::stoul(hex, nullptr, 16)));
            continue;
        }
        // The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended
        // into a unit such as 0xFFE9.
        u.push_back(char16_t(static_cast<unsigned char>(s[i])));
    }
    return u;
}

// Writes text so that pcre2test reads back the same units. The backslash is escaped as well, as
// \x{5c}, or it would start an escape of pcre2test's own. The form with braces takes as many
// digits as the unit needs, so a following character that happens to be a hex digit is not drawn
// in.
std::string pcre2test_escape(const std::u16string& u)
{
    std::string s;
    char buf[16];
    for (char16_t c : u) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s.push_back(char(c));
        } else {
            std::snprintf(buf, sizeof buf, "\\x{%x}", unsigned(c));
            s += buf;
        }
    }
    return s;
}

// Each row is run twice, once by the pcre2test program through a script file and once by
// SearchOptions, and the texts and replacement counts are compared. The expected values therefore
// come from the installed library's own tool and not from this table.
TEST(SearchOptionsPcre2, OffsetsAndSubstitutionsAgreeWithPcre2test)
{
    // "command -v" prints the program's path, or nothing when it is not installed. The test is
    // then skipped instead of failing on a machine without the tool.
    if (test_support::command_output("command -v pcre2test").empty())
        GTEST_SKIP() << "pcre2test (pcre2-utils) is not installed";
    struct Row {
        std::string pattern;
        std::u16string replacement;
        std::u16string subject;
        bool caseless;
        bool global;
    };
    // The subjects mix ASCII with units above 0xFF to show that offsets stay in UTF-16 units. The
    // pattern "x*" can match nothing at all, which exercises how a global replacement moves on
    // after an empty match.
    const Row rows[] = {
        {"c.t", u"<$0>", u"concat c\xE9t \x4E2D\x6587" u"cut", true, false},
        {"c.t", u"<$0>", u"concat c\xE9t \x4E2D\x6587" u"cut", true, true},
        {"(\\w+)@(\\w+)", u"$2 at $1", u"\x4F60\x597D ann@host, bob@site", false, true},
        {"\\x{4e2d}+", u"{$0}", u"a\x4E2D\x4E2D b \x4E2D", false, true},
        {"x*", u"-", u"axxb", false, true},
        {"CAT", u"dog", u"Cat cat CAT", true, true},
        {"\\bcat\\b", u"(${0})", u"concatenate cat-1 cat_1", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern);
        // Modifiers are separated by commas, so a replacement with a comma in it would be cut
        // short. The replacements above have none, and being printable ASCII without backslashes
        // they pass through the escaping unchanged.
        const std::string modifiers = std::string(r.caseless ? "caseless," : "") + (r.global ? "global," : "") +
                                      "replace=" + pcre2test_escape(r.replacement).c_str();
        // pcre2test reads the pattern between slashes with its modifiers behind, then the subject
        // on the next line. It drops the spaces that lead a subject line, so the indent is not
        // part of the text.
        const std::string script = "/" + r.pattern + "/" + modifiers + "\n    " + pcre2test_escape(r.subject) +
                                   "\n";
        const std::string path = ::testing::TempDir() + "pcre2_case.txt";
        {
            // The inner block closes the stream, and so writes the file out, before pcre2test
            // opens it.
            std::ofstream f(path, std::ios::binary);
            f << script;
        }
        // -16 picks the 16-bit library, whose units match the UTF-16 text of the options, and -q
        // leaves out the version line.
        const std::string out = test_support::command_output("pcre2test -q -16 " + path);
        // " N: text" after the subject line.
        const size_t colon = out.find(": ", out.find(pcre2test_escape(r.subject)) + r.subject.size());
        ASSERT_NE(colon, std::string::npos) << out;
        // The result is on one line, since pcre2test prints line breaks and other unprintable
        // units as escapes. This is also why the text has to go back through pcre2test_units.
        const size_t line_end = out.find('\n', colon);
        // Takes the number at the start of the result line. The substring runs on past the colon,
        // but stoi skips leading spaces and stops at the first character that is not a digit.
        const int count = std::stoi(out.substr(out.rfind('\n', colon) + 1, colon));
        const std::u16string expected = pcre2test_units(out.substr(colon + 2, line_end - colon - 2));

        SearchOptions o;
        o.clear();
        o.advanced_mode = SEARCH_MODE_REGEX;
        o.case_sensitive = r.caseless ? 0 : 1;
        // Widening char by char is enough because the patterns are plain ASCII. U+4E2D is spelled
        // as an escape inside its pattern for this reason.
        std::u16string pattern(r.pattern.begin(), r.pattern.end());
        o.pattern_set_w(pattern.c_str());
        // Finding: the offset where pcre2test's first replacement begins.
        String text = wstring(r.subject);
        int32_t at = 0, length = 0;
        ASSERT_EQ(o.find_in(text, &at, 1200, &length), SEARCH_FOUND);
        const std::u16string first_put = r.replacement.substr(0, 1);
        // Counts the units that subject and result share from the start. Text before the first
        // match is copied unchanged, so the match cannot begin behind this point: in the ann@host
        // row both are 3. It can begin earlier when a replacement starts with the same units as
        // the text it replaces, hence "less or equal".
        size_t prefix = 0;
        while (prefix < expected.size() && prefix < r.subject.size() && expected[prefix] == r.subject[prefix])
            ++prefix;
        EXPECT_LE(size_t(at), prefix);
        // Replacing: the same text and count.
        o.is_replace = 1;
        o.replace_all = r.global ? 1 : 0;
        o.replacement.set_w(r.replacement.data(), int(r.replacement.size()));
        text = wstring(r.subject);
        // A fresh holder, because the search above moved the other one to its match and a
        // replacement from there would not start at the beginning.
        int32_t from = 0;
        ASSERT_EQ(o.find_in(text, &from, 1200, &length), SEARCH_FOUND);
        EXPECT_EQ(wide_of(text), expected);
        EXPECT_EQ(o.replaced_count, count);
    }
}

// ----- Settings -----

class SearchSettings : public ::testing::Test {
public:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so nothing is written when
        // there is no settings file to write to.
        if (globals_ini_path().length <= 0)
            GTEST_SKIP() << "no framework folder";
    }
    // As a member it is built before SetUp runs and destroyed after the test, so it is in place
    // for each settings call.
    FrameworkWorld world;
};

TEST_F(SearchSettings, SavedAndLoadedWithBadValuesMended)
{
    SearchOptions o;
    o.clear();
    o.pattern_set("needle");
    o.replacement.set("thread", 6);
    o.case_sensitive = 1;
    o.advanced_mode = SEARCH_MODE_QUESTION_ASTERISK;
    o.direction = SEARCH_FROM_END;
    o.replace_all = 1;
    o.option2 = 1;
    // The argument gives the direction: true writes the options to the settings, false reads them
    // back.
    o.settings_exchange(true);
    // A second object, so a value found in it has come through the settings and not from the
    // options that were saved.
    SearchOptions back;
    back.clear();
    back.settings_exchange(false);
    EXPECT_EQ(std::string(back.pattern.data, size_t(back.pattern.length)), "needle");
    EXPECT_EQ(std::string(back.replacement.data, size_t(back.replacement.length)), "thread");
    EXPECT_EQ(back.case_sensitive, 1);
    EXPECT_EQ(back.advanced_mode, SEARCH_MODE_QUESTION_ASTERISK);
    EXPECT_EQ(back.direction, SEARCH_FROM_END);
    EXPECT_EQ(back.replace_all, 1);
    // No line above sets this field, so the 1 is a default and not a value chosen by the test.
    EXPECT_EQ(back.prompt_on_replace, 1);
    EXPECT_EQ(back.option2, 1);

    // Out-of-range numbers load as 0; an over-long text is cut; UTF-16
    // options read their own keys.
    globals_ini_write_string("Search", "AdvancedMode", "9");
    globals_ini_write_string("Search", "Direction", "-3");
    globals_ini_write_string("Search", "SearchString", std::string(5000, 'x').c_str());
    {
        SearchOptions long_wide;
        long_wide.clear();
        // 5000 units are 10000 bytes. The wide text is cut by units and not by bytes, which is why
        // the length is halved in the check further down.
        const std::u16string w(5000, u'\x4E2D');
        long_wide.pattern_set_w(w.c_str());
        long_wide.advanced_mode = 9; // stored as it is, mended when read
        long_wide.settings_exchange(true);
    }
    // Written again because the save in the block above comes after the first bad value. The load
    // below must meet a bad direction whatever that save stored.
    globals_ini_write_string("Search", "Direction", "-3");
    SearchOptions bad;
    bad.clear();
    bad.settings_exchange(false);
    EXPECT_EQ(bad.advanced_mode, 0u);
    EXPECT_EQ(bad.direction, 0u);
    // The lower bound matters as well: an over-long text must be shortened, not thrown away.
    EXPECT_GT(bad.pattern.length, 0);
    EXPECT_LE(bad.pattern.length, SEARCH_TEXT_LIMIT);
    SearchOptions wide;
    wide.clear();
    // Has to be set before the load, because it decides which keys the texts are read from.
    wide.is_wide = 1;
    wide.settings_exchange(false);
    EXPECT_EQ(wide.advanced_mode, 0u);
    EXPECT_GT(wide.pattern.length, 0);
    EXPECT_LE(wide.pattern.length / 2, SEARCH_TEXT_LIMIT);
    // The narrow key holds a run of 'x', so this first unit proves that the wide key was read, and
    // that the cut left its text intact.
    EXPECT_EQ(wide.pattern.data_w()[0], u'\x4E2D');
}

// ----- The editbox run -----

struct Shown {
    // Texts are copied into std::string when the window is shown, so the checks after the run do
    // not depend on a window that may be gone by then.
    std::string title, text;
    std::vector<std::string> buttons;
};
std::vector<Shown> g_shown;
// Answers given in turn (button numbers); the last one repeats.
std::vector<int> g_answers;
// Counts the questions answered so far. A test that gives a new list of several answers has to set
// it back to 0, or the list would be entered in the middle.
size_t g_next = 0;
// One "title|text" entry for each message box, in the order they were asked for.
std::vector<std::string> g_boxes;

std::string text_of(Control& c)
{
    String t;
    c.text_get(t);
    return std::string(t.data ? t.data : "", size_t(t.length));
}

// Records the window first and answers it afterwards, from inside the hook, so a run that asks
// questions goes through without a user.
void on_shown(MessageWindow& m)
{
    Shown s;
    s.title = std::string(m.title.data ? m.title.data : "", size_t(m.title.length));
    s.text = text_of(m.message);
    for (auto& b : m.buttons)
        s.buttons.push_back(text_of(*b));
    g_shown.push_back(s);
    // The index is held at the last entry: with {0} every question gets Yes, and with {0, 2} the
    // third and later ones would get 2. An empty list answers 0.
    const int a = g_answers.empty() ? 0 : g_answers[std::min(g_next, g_answers.size() - 1)];
    ++g_next;
    m.answer(a);
}

// Takes the place of the real message box, so closing messages are collected for comparison. Null
// titles and texts are recorded as empty.
int box_capture(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

// Routes both kinds of message into the globals above for the length of one test. The hooks that
// were set before are kept and put back, so other tests in the same program are not affected.
class SearchRun : public EditTest {
public:
    void SetUp() override
    {
        EditTest::SetUp();
        previous_box = message_box_hook_set(box_capture);
        previous_shown = MessageWindow::shown_hook_set(on_shown);
        // The globals outlive the fixture, so whatever an earlier test left in them must go before
        // this one starts.
        g_shown.clear();
        g_answers.clear();
        g_next = 0;
        g_boxes.clear();
    }
    void TearDown() override
    {
        message_box_hook_set(previous_box);
        MessageWindow::shown_hook_set(previous_shown);
        EditTest::TearDown();
    }
    // Gives a new editbox with the text in it and an empty undo history, so the undo steps a test
    // counts come from its own actions and not from filling the box.
    Editbox& with_text(const std::u16string& t, bool utf16, bool multi = true)
    {
        Editbox& e = make(multi, utf16);
        if (utf16) {
            e.text_set_w_n(t.data(), int32_t(t.size()));
        } else {
            // Each unit is narrowed to one char, so a text for an 8-bit editbox has to be plain
            // ASCII.
            const std::string n(t.begin(), t.end());
            e.text_set(n.c_str());
        }
        e.undo_reset();
        return e;
    }
    // Starts with clear(), so it also wipes the direction, the mode and the counts of an earlier
    // run. Callers must set advanced_mode or direction after this call, not before it.
    static void replace_options(SearchOptions& o, const char16_t* find, const char16_t* with, bool all, bool prompt)
    {
        o.clear();
        o.pattern_set_w(find);
        o.replacement.set_w(with, int(std::char_traits<char16_t>::length(with)));
        o.is_replace = 1;
        o.replace_all = all ? 1 : 0;
        o.prompt_on_replace = prompt ? 1 : 0;
    }
    MessageBoxHook previous_box = nullptr;
    MessageWindow::ShownHook previous_shown = nullptr;
};

TEST_F(SearchRun, ForwardFromTheMiddleWrapsAndStopsAtTheOrigin)
{
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16);
        Editbox& e = with_text(u"cat one cat two cat", utf16);
        SearchOptions o;
        o.clear();
        o.pattern_set_w(u"cat");
        // The three words start at 0, 8 and 16. From 5 the runs select 8, then 16, and then wrap
        // to 0.
        e.caret_move(5, true);
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
        EXPECT_EQ(e.selection_start(), 8);
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
        EXPECT_EQ(e.selection_start(), 16);
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
        EXPECT_EQ(e.selection_start(), 0) << "around the end";
        // Replace all from the middle: every one, the wrapped ones too.
        replace_options(o, u"cat", u"dog", true, false);
        e.selection_clear();
        // Starting inside the word at 8, the run replaces the one at 16, wraps to the one at 0 and
        // comes last to the one at 8. The caret ends behind that, at 8 + 3 = 11, and the starting
        // word is neither missed nor replaced twice.
        e.caret_move(9, true); // inside the second cat
        int32_t length = 0;
        EXPECT_EQ(o.run_in_editbox(&e, false, &length), SEARCH_FOUND);
        EXPECT_EQ(e.units_get(), u"dog one dog two dog");
        EXPECT_EQ(o.replaced_count, 3);
        EXPECT_EQ(length, 3);
        EXPECT_EQ(e.caret, 11) << "behind the last one made, the wrapped one";
    }
}

TEST_F(SearchRun, BackwardFromEndLeavesDirectionOne)
{
    Editbox& e = with_text(u"ab ab ab", true);
    SearchOptions o;
    o.clear();
    o.pattern_set_w(u"ab");
    o.direction = SEARCH_FROM_END;
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
    EXPECT_EQ(e.selection_start(), 6);
    // The first run turns "from the end" into plain backward. If it stayed, the next run would
    // start at the end again and find 6 a second time instead of 3.
    EXPECT_EQ(o.direction, SEARCH_BACKWARD);
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
    EXPECT_EQ(e.selection_start(), 3);
    // Backward replace-all from the end, without questions.
    replace_options(o, u"ab", u"xyz", true, false);
    o.direction = SEARCH_FROM_END;
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
    EXPECT_EQ(e.units_get(), u"xyz xyz xyz");
    // Going backwards the last replacement made is the one at 0, and the caret stays in front of
    // it, not behind it as in a forward run.
    EXPECT_EQ(e.caret, 0);
    // The asterisk and regular expressions refuse going backwards.
    for (uint32_t mode : {SEARCH_MODE_ASTERISK, SEARCH_MODE_REGEX}) {
        o.clear();
        o.pattern_set_w(u"x*z");
        o.advanced_mode = mode;
        o.direction = SEARCH_BACKWARD;
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_REFUSED);
    }
}

TEST_F(SearchRun, ReplaceAllIsOneUndoStepAndNothingFoundLeavesNone)
{
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16);
        // SetUp runs once for the whole test and not for each round of this loop, so the messages
        // of the 8-bit round are cleared by hand.
        g_boxes.clear();
        Editbox& e = with_text(u"a cat, a cat, a cat", utf16);
        e.selection_set(0, 1);
        e.selection_replace("A"); // one earlier step
        // The earlier step makes the count start above zero. The checks can then tell that the run
        // added one step of its own and that the first Ctrl+Z stops short of the step before it.
        const int32_t steps = e.undo_list.count;
        SearchOptions o;
        replace_options(o, u"cat", u"kitten", true, false);
        o.direction = SEARCH_FROM_BEGINNING;
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
        EXPECT_EQ(e.units_get(), u"A kitten, a kitten, a kitten");
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Search|3 replacements were made."});
        EXPECT_EQ(e.undo_list.count, steps + 1);
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(e.units_get(), u"A cat, a cat, a cat") << "one Ctrl+Z undoes the whole run";
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(e.units_get(), u"a cat, a cat, a cat");
        EXPECT_TRUE(e.redo());
        // Nothing found: no step stays, and the message says so.
        g_boxes.clear();
        // Taken after the undo and redo above. A replacement run that finds nothing must leave
        // this number alone, or Ctrl+Z would later appear to do nothing.
        const int32_t before = e.undo_list.count;
        replace_options(o, u"dog", u"x", true, false);
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_NOT_FOUND);
        EXPECT_EQ(e.undo_list.count, before);
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Search|No occurrences have been found."});
    }
}

TEST_F(SearchRun, ClosingMessagesCountTheReplacements)
{
    struct Row {
        std::u16string text;
        const char* message;
    };
    // The pair covers the singular and the plural wording of the message.
    const Row rows[] = {
        {u"one cat", "Search|1 replacement was made."},
        {u"cat cat cat", "Search|3 replacements were made."},
    };
    for (const Row& r : rows) {
        g_boxes.clear();
        Editbox& e = with_text(r.text, false);
        SearchOptions o;
        replace_options(o, u"cat", u"dog", true, false);
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
        EXPECT_EQ(g_boxes, std::vector<std::string>{r.message});
    }
}

TEST_F(SearchRun, QuestionsAnsweredByTheUser)
{
    struct Row {
        const char* note;
        std::vector<int> answers; // 0 Yes, 1 No, 2 Stop, 3 Undo All (when offered)
        uint32_t result;
        std::u16string after;
        int32_t replaced, ignored;
        std::string last; // the last message's text
    };
    // Stopping gives one of two codes, depending on whether a replacement was already made: {0, 2}
    // is SEARCH_STOPPED, {2} is SEARCH_STOPPED_EARLY. Closing the window, answer -1, counts as a
    // stop. Undo All restores the text, but replaced_count still says 2.
    const Row rows[] = {
        {"all ignored", {1, 1, 1, 0}, SEARCH_NONE_REPLACED, u"cat cat cat", 0, 3,
         "Search|No more occurrences have been found."},
        {"yes, no, yes", {0, 1, 0, 0}, SEARCH_FOUND, u"dog cat dog", 2, 1,
         "Search|No more occurrences have been found."},
        {"stop after one", {0, 2}, SEARCH_STOPPED, u"dog cat cat", 1, 0, "Replace this occurrence?"},
        {"stop before any", {2}, SEARCH_STOPPED_EARLY, u"cat cat cat", 0, 0, "Replace this occurrence?"},
        {"undo all", {0, 0, 3}, SEARCH_UNDONE, u"cat cat cat", 2, 0, "Replace this occurrence?"},
        {"closed", {-1}, SEARCH_STOPPED_EARLY, u"cat cat cat", 0, 0, "Replace this occurrence?"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_shown.clear();
        g_boxes.clear();
        g_answers = r.answers;
        g_next = 0;
        Editbox& e = with_text(u"cat cat cat", true);
        SearchOptions o;
        replace_options(o, u"cat", u"dog", true, true);
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), r.result);
        EXPECT_EQ(e.units_get(), r.after);
        EXPECT_EQ(o.replaced_count, r.replaced);
        EXPECT_EQ(o.ignored_count, r.ignored);
        ASSERT_FALSE(g_shown.empty());
        EXPECT_EQ(g_shown.front().title, "Search and Replace");
        // The first question comes before any replacement, so it has nothing to undo and shows
        // three buttons. The row that undoes everything checks that the fourth is there after two
        // replacements.
        EXPECT_EQ(g_shown.front().buttons, (std::vector<std::string>{"`Yes", "`No", "`Stop"}));
        // rfind with position 0 tests for a prefix. Rows whose last message starts with "Search|"
        // end in a message box, and the others end on a question window, so each is looked up in
        // its own list.
        if (r.last.rfind("Search|", 0) == 0) {
            EXPECT_EQ(g_boxes, std::vector<std::string>{r.last});
        } else {
            EXPECT_EQ(g_shown.back().text, r.last);
        }
        if (r.result == SEARCH_UNDONE) {
            EXPECT_EQ(g_shown.back().buttons, (std::vector<std::string>{"`Yes", "`No", "`Stop", "Undo All"}));
        }
    }
}

TEST_F(SearchRun, ReviseAndTheRefusals)
{
    Editbox& e = with_text(u"nothing here", false);
    SearchOptions o;
    o.clear();
    o.pattern_set_w(u"cat");
    o.offer_revise = 1;
    // Button 1 is Revise here. With offer_revise set, the "nothing found" message comes in a
    // window with buttons, so it lands in g_shown and not in g_boxes.
    g_answers = {1};
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_REVISE);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "No occurrences have been found.");
    EXPECT_EQ(g_shown[0].buttons, (std::vector<std::string>{"`OK", "`Revise"}));
    // A list of one answer is repeated for each question, so g_next does not have to be set back.
    g_answers = {0};
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_NOT_FOUND);
    // A text the editbox's code page cannot hold is empty there: a beep.
    const uint64_t beeps = edit_beep_count();
    o.pattern_set_w(u"\x4E2D");
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_REFUSED);
    (void)beeps;
    EXPECT_EQ(o.run_in_editbox(nullptr, false, nullptr), SEARCH_REFUSED);
    // An expression that does not compile.
    o.pattern_set_w(u"a(");
    o.advanced_mode = SEARCH_MODE_REGEX;
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_REFUSED);
}

TEST_F(SearchRun, WildcardReplacementsTakeWhatTheWildcardsMet)
{
    struct Row {
        const char* note;
        uint32_t mode;
        const char16_t* find;
        const char16_t* with;
        std::u16string text, after;
    };
    // The pieces the asterisks met are used in order: "<a|bc>" gives "a" and "bc", so "[*:*]"
    // becomes "[a:bc]", and "<|>" gives two empty pieces. When the replacement has more asterisks
    // than the pattern, the last piece serves again, turning "(ab)" into "ab-ab". In "a=1; b=22;"
    // the semicolons belong to the matches and vanish, while the space between them stays.
    const Row rows[] = {
        {"question marks by position", SEARCH_MODE_QUESTION, u"c?t", u"d?g", u"cat cut", u"dag dug"},
        {"asterisks by piece", SEARCH_MODE_ASTERISK, u"<*|*>", u"[*:*]", u"<a|bc> <|>", u"[a:bc] [:]"},
        {"the last asterisk reused", SEARCH_MODE_ASTERISK, u"(*)", u"*-*", u"(ab) (c)", u"ab-ab c-c"},
        {"both", SEARCH_MODE_QUESTION_ASTERISK, u"?=*;", u"?:*", u"a=1; b=22;", u"a:1 b:22"},
        {"a '?' without a partner stays", SEARCH_MODE_QUESTION_ASTERISK, u"?=*;", u"*:?", u"a=1;", u"1:?"},
        {"no line crossed", SEARCH_MODE_ASTERISK, u"a*z", u"-", u"a\nz az", u"a\nz -"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Replacing without questions and answering Yes to each one must lead to the same text.
        for (bool prompt : {false, true}) {
            Editbox& e = with_text(r.text, true);
            SearchOptions o;
            replace_options(o, r.find, r.with, true, prompt);
            o.advanced_mode = r.mode;
            g_answers = {0};
            g_next = 0;
            o.run_in_editbox(&e, false, nullptr);
            EXPECT_EQ(e.units_get(), r.after) << prompt;
        }
    }
}

TEST_F(SearchRun, RegularExpressionsReplacedInTheEditbox)
{
    for (bool prompt : {false, true}) {
        Editbox& e = with_text(u"x1 y22 z333", false);
        SearchOptions o;
        // The groups are swapped: "y22" has "y" in $1 and "22" in $2 and becomes "22y".
        replace_options(o, u"(\\w)(\\d+)", u"$2$1", true, prompt);
        o.advanced_mode = SEARCH_MODE_REGEX;
        g_answers = {0};
        g_next = 0;
        o.run_in_editbox(&e, false, nullptr);
        EXPECT_EQ(e.units_get(), u"1x 22y 333z") << prompt;
        EXPECT_EQ(o.replaced_count, 3);
    }
    // A pattern that runs into the library's limits ends with its message.
    Editbox& e = with_text(std::u16string(30000, u'a') + u"b", true);
    SearchOptions o;
    replace_options(o, u"(a+)+$", u"x", true, false);
    o.advanced_mode = SEARCH_MODE_REGEX;
    g_boxes.clear();
    EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_NOT_FOUND);
    EXPECT_EQ(e.units_get().size(), 30001u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("limit"), std::string::npos) << g_boxes[0];
}

TEST_F(SearchRun, MultiLineBoxesTakeTheirOwnLineBreaks)
{
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf);
        // Made directly and not through with_text, because the line-break option has to be set
        // between creating the box and giving it its text.
        Editbox& e = make(true, true);
        if (crlf)
            e.options2 |= EDIT2_KEEP_LINE_BREAKS;
        const std::u16string text = crlf ? u"one\r\ntwo\r\none\r\ntwo" : u"one\ntwo\none\ntwo";
        e.text_set_w_n(text.data(), int32_t(text.size()));
        SearchOptions o;
        // Pattern and replacement use different line breaks on purpose. Each is fitted to the box:
        // "one\r\ntwo" is found in a box that holds "\n", and the "\n" in "1\n2" is put in as
        // "\r\n" in a box that keeps those.
        replace_options(o, u"one\r\ntwo", u"1\n2", true, false);
        EXPECT_EQ(o.run_in_editbox(&e, false, nullptr), SEARCH_FOUND);
        EXPECT_EQ(e.units_get(), crlf ? u"1\r\n2\r\n1\r\n2" : u"1\n2\n1\n2");
        EXPECT_EQ(o.replaced_count, 2);
    }
}

} // namespace
} // namespace kx::edit_test
