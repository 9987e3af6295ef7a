// The Search and Replace window, headless: filled from the options and the
// flags, its enabled states, the refusals at Begin (balloons, the regular
// expression's message), the options written and saved, globals.ini left
// alone with 0x200 apart from the window's position and histories, and the
// editbox's Ctrl+R reaching it through the installed slot.

#include "dialogs/kx_search_replace_window.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kx {
namespace {

using namespace prompt_world;

std::u16string units(const Editbox* e) { return e->units_get(); }

bool enabled(const Control* c) { return !c->flag_test(CONTROL_DISABLED); }

std::vector<std::string> g_messages;
// Runs when a message window is shown: it records the text and answers at once, so a refusal that
// opens a message does not leave the test waiting for a user.
void message_answer(MessageWindow& m)
{
    String t;
    m.message.text_get(t);
    g_messages.push_back(narrow(t));
    m.answer(0);
}

// Read as binary so that line ends arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string file_text(const String& path)
{
    std::ifstream f(std::string(path.data, size_t(path.length)), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The file's lines by section, without the [Search] keys named.
std::map<std::string, std::string> ini_lines(const std::string& text, const std::vector<std::string>& skipped)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line, section;
    // The running number makes each map key unique, so two lines with the same section and key are
    // both kept instead of the second replacing the first.
    int n = 0;
    while (std::getline(in, line)) {
        // getline() removes only the \n, and the \r left by a Windows line end would otherwise
        // stay part of the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            section = line;
            continue;
        }
        // With no '=' in the line, find() gives npos and the whole line becomes the key.
        const std::string key = line.substr(0, line.find('='));
        bool skip = false;
        for (const std::string& s : skipped)
            skip = skip || (section == "[Search]" && key == s);
        if (!skip && !line.empty())
            out[section + "|" + key + "|" + std::to_string(n++)] = line;
    }
    return out;
}

// Each test fills g_on_shown, which runs while the window is up and works its controls, then posts
// a command that ends run(). The hook for message windows is replaced for the test and put back
// afterwards.
class SearchWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        previous_message = MessageWindow::shown_hook_set(message_answer);
        g_messages.clear();
        o.clear();
        o.pattern.set(nullptr, 0);
        o.replacement.set(nullptr, 0);
    }
    void TearDown() override
    {
        MessageWindow::shown_hook_set(previous_message);
        PromptTest::TearDown();
    }
    // A new window for each call, so nothing carries over except through the options and
    // globals.ini. The result is true when the search was begun and false when the window was
    // dismissed.
    bool run(uint32_t flags, const std::u16string& initial = u"")
    {
        SearchReplaceWindow win;
        return win.run(&w, o, flags, nullptr, initial);
    }
    SearchOptions o;
    MessageWindow::ShownHook previous_message = nullptr;
};

TEST_F(SearchWindowTest, FilledFromTheOptionsAndTheFlags)
{
    struct Row {
        const char* note;
        uint32_t flags;
        bool options_replace;
        std::u16string initial;
        bool replace_checked, replace_enabled, direction_shown;
        std::u16string field;
    };
    // The first row has replace on in the options and still expects the box cleared and disabled,
    // because the search-only flag wins. An initial text replaces the saved one only if it is a
    // single line.
    const Row rows[] = {
        {"search only wins over the options", SEARCH_WINDOW_SEARCH_ONLY, true, u"", false, false, true, u"kept"},
        {"replace from the flag", SEARCH_WINDOW_REPLACE, false, u"one line", true, true, true, u"one line"},
        {"replace from the options", 0, true, u"", true, true, true, u"kept"},
        {"two lines are not taken", 0, false, u"two\r\nlines", false, true, true, u"kept"},
        {"no direction list", SEARCH_WINDOW_NO_DIRECTION | SEARCH_WINDOW_NO_SETTINGS, false, u"", false, true, false,
         u"kept"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        o.clear();
        o.pattern_set_w(u"kept");
        o.is_replace = r.options_replace ? 1 : 0;
        // Saved as well as set, so that "kept" is found whether the window takes its text from the
        // options or from globals.ini.
        o.settings_exchange(true);
        // The checks are inside the hook, so without this flag a window that was never shown would
        // pass the test.
        bool seen = false;
        g_on_shown = [&](WindowBase& win) {
            auto& s = static_cast<SearchReplaceWindow&>(win);
            seen = true;
            EXPECT_EQ(s.replace_box->is_checked(), r.replace_checked);
            EXPECT_EQ(enabled(s.replace_box), r.replace_enabled);
            // The replacement field follows the box's state, not whether the box can be changed:
            // in the two-lines row the box is enabled but clear, and the field is disabled.
            EXPECT_EQ(enabled(s.replace_field), r.replace_checked);
            // Without a direction list the pointer is null, so code using the list has to test for
            // it first.
            EXPECT_EQ(s.direction_list != nullptr, r.direction_shown);
            EXPECT_EQ(units(s.search_field), r.field);
            EXPECT_TRUE(enabled(s.begin_button));
            EXPECT_EQ(std::string(s.title.data, size_t(s.title.length)), "Search and Replace");
            s.search_field->text_set_w_n(u"", 0);
            // The enabled states are recomputed by hand after the text is emptied, so the check
            // does not depend on the field reporting the change.
            s.enable_states_update();
            EXPECT_FALSE(enabled(s.begin_button)) << "an empty search text cannot begin";
            // 11022 dismisses the window without beginning, so run() is expected to return false;
            // the tests that begin post 11021.
            win.command_post(11022);
        };
        EXPECT_FALSE(run(r.flags, r.initial));
        EXPECT_TRUE(seen);
    }
}

TEST_F(SearchWindowTest, BeginChecksTheEntries)
{
    struct Row {
        const char* note;
        const char16_t* text;
        uint32_t mode;     // 0 advanced mode off
        int direction_row; // the direction list's row
        const char* refusal; // "" accepted
    };
    // Direction rows 2 and 3 go backward and are refused for an asterisk and an expression
    // respectively. "**ab" passes because a doubled asterisk is a literal one, so no wildcard
    // stands at the start.
    const Row rows[] = {
        {"a leading single asterisk", u"*ab", SEARCH_MODE_ASTERISK, 0,
         "The search string cannot begin or end with an asterisk wildcard."},
        {"a trailing single asterisk", u"ab*", SEARCH_MODE_QUESTION_ASTERISK, 0,
         "The search string cannot begin or end with an asterisk wildcard."},
        {"a doubled asterisk is a literal", u"**ab", SEARCH_MODE_ASTERISK, 0, ""},
        {"an asterisk backward", u"a*b", SEARCH_MODE_ASTERISK, 2,
         "The asterisk wildcard can only be used in the forward direction."},
        {"an expression backward from the end", u"a.b", SEARCH_MODE_REGEX, 3,
         "Regular expressions are only supported in the forward direction."},
        {"an expression that does not compile", u"a(b", SEARCH_MODE_REGEX, 0,
         "The regular expression is not legal syntax."},
        {"a good expression", u"a(b)", SEARCH_MODE_REGEX, 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_messages.clear();
        // Differs from the empty string that means accepted, so a hook that never ran fails the
        // comparison below.
        std::string refusal = "<none>";
        bool open_after = false;
        g_on_shown = [&](WindowBase& win) {
            auto& s = static_cast<SearchReplaceWindow&>(win);
            s.search_field->text_set_w(r.text);
            s.advanced_box->checked_set(r.mode != 0, CHECKED_SET_QUIET);
            if (r.mode)
                s.advanced_list->value_select(int32_t(r.mode));
            s.direction_list->select(r.direction_row);
            // Called directly instead of posting 11021, so that the result and the refusal text
            // can be read while the window still exists.
            const bool accepted = s.accept();
            refusal = s.refusal;
            open_after = !accepted;
            // An empty refusal text has a zero first character, so this expects acceptance exactly
            // for the rows that give no message.
            EXPECT_EQ(accepted, !*r.refusal);
            // Accepted rows are closed in the same way, since accept() was called outside the
            // window's own command.
            win.command_post(11022);
        };
        run(SEARCH_WINDOW_NO_SETTINGS);
        EXPECT_EQ(refusal, r.refusal);
        EXPECT_EQ(open_after, *r.refusal != 0);
        // Only "a(b" meets all three conditions. Its refusal must also have opened one message
        // window; the backward expression has row 3 and is left out.
        if (r.mode == SEARCH_MODE_REGEX && *r.refusal && r.direction_row == 0) {
            EXPECT_EQ(g_messages, std::vector<std::string>{"The regular expression is not legal syntax."});
        }
    }
}

TEST_F(SearchWindowTest, BeginWritesAndSavesTheOptions)
{
    // This test reads and writes globals.ini, so it is skipped where there is no path for it.
    if (globals_ini_path().length <= 0)
        GTEST_SKIP() << "no framework folder";
    o.clear();
    o.is_wide = 1;
    g_on_shown = [&](WindowBase& win) {
        auto& s = static_cast<SearchReplaceWindow&>(win);
        s.search_field->text_set_w(u"\x4E2D\x6587");
        s.replace_box->checked_set(true, CHECKED_SET_QUIET);
        // The box was checked quietly, so the states are updated by hand to enable the replacement
        // field before text is put in it.
        s.enable_states_update();
        s.replace_field->text_set_w(u"zh");
        s.case_box->checked_set(true, CHECKED_SET_QUIET);
        s.all_box->checked_set(true, CHECKED_SET_QUIET);
        s.prompt_box->checked_set(false, CHECKED_SET_QUIET);
        s.direction_list->select(1);
        win.command_post(11021);
    };
    EXPECT_TRUE(run(SEARCH_WINDOW_WIDE));
    // In wide options the length counts bytes: two characters are stored as 4, and 4 / 2 gives the
    // number of UTF-16 units.
    EXPECT_EQ(std::u16string(o.pattern.data_w(), size_t(o.pattern.length / 2)), u"\x4E2D\x6587");
    EXPECT_EQ(std::u16string(o.replacement.data_w(), size_t(o.replacement.length / 2)), u"zh");
    EXPECT_EQ(o.is_replace, 1);
    EXPECT_EQ(o.case_sensitive, 1);
    EXPECT_EQ(o.replace_all, 1);
    EXPECT_EQ(o.prompt_on_replace, 0);
    EXPECT_EQ(o.direction, SEARCH_FROM_BEGINNING);
    // A second set of options, filled only from the file, shows that the values were saved and not
    // just left in o. It is made wide before reading so that its pattern can be compared in the
    // same units.
    SearchOptions back;
    back.clear();
    back.is_wide = 1;
    back.settings_exchange(false);
    EXPECT_EQ(std::u16string(back.pattern.data_w(), size_t(back.pattern.length / 2)), u"\x4E2D\x6587");
    EXPECT_EQ(back.direction, SEARCH_FROM_BEGINNING);
    String history;
    // The history may be a single key under [Search] or a group of its own with a count, and
    // either form is accepted.
    EXPECT_TRUE(globals_ini_read_string("Search", "Search2", history) || globals_ini_read_string("Search\\Search2",
                                                                                                  "Count", history));
}

TEST_F(SearchWindowTest, WithoutSettingsOnlyPositionAndHistoriesChange)
{
    if (globals_ini_path().length <= 0)
        GTEST_SKIP() << "no framework folder";
    o.clear();
    o.pattern_set("first");
    // Puts "first" in the file beforehand, so a wrongly saved "second" would show up as a
    // difference.
    o.settings_exchange(true);
    // A key of another section, which must come through unchanged.
    globals_ini_write_string("Other", "Key", "value");
    const std::string before = file_text(globals_ini_path());
    g_on_shown = [&](WindowBase& win) {
        auto& s = static_cast<SearchReplaceWindow&>(win);
        s.search_field->text_set("second");
        s.case_box->checked_set(true, CHECKED_SET_QUIET);
        win.command_post(11021);
    };
    EXPECT_TRUE(run(SEARCH_WINDOW_NO_SETTINGS));
    // The options in memory do take the new text; only the file is held back. These options are
    // not wide, so the length is used without halving.
    EXPECT_EQ(std::string(o.pattern.data, size_t(o.pattern.length)), "second");
    const std::string after = file_text(globals_ini_path());
    const std::vector<std::string> allowed = {"WindowPosition", "Search", "Replace", "Search2", "Replace2"};
    // Removes what may change: the named [Search] keys, and whole sections whose name begins with
    // "[Search\". rfind() from position 0 tests just the start of the name, and erase() returns
    // the next entry so the loop can go on.
    auto strip = [&](const std::string& t) {
        std::map<std::string, std::string> m = ini_lines(t, allowed);
        // History groups live in their own sections.
        for (auto it = m.begin(); it != m.end();)
            it = it->first.rfind("[Search\\", 0) == 0 ? m.erase(it) : std::next(it);
        return m;
    };
    EXPECT_EQ(strip(after), strip(before));
    // Guards against a run that wrote nothing, which would satisfy the comparison above.
    EXPECT_NE(after, before) << "the position was saved";
}

TEST_F(SearchWindowTest, CtrlRInAnEditboxReachesTheWindowAndRuns)
{
    // Fills the slot through which the editbox opens the window; it is emptied again at the end of
    // the test.
    dialog_windows_install();
    Control* c = control_create_by_type(CONTROL_TYPE_EDITBOX);
    // The factory returns a plain Control, owned from here on by the test, so it is destroyed on
    // every way out.
    std::unique_ptr<Editbox> e(static_cast<Editbox*>(c));
    e->multiline_set(true);
    e->parent_set(&w);
    e->rect_set(Rect(10, 10, 409, 209));
    e->shown_set(true);
    e->text_set("one cat, two cats");
    // The editbox uses these options shared by the whole program, so they are cleared before the
    // test and again after it, or the search text and replacement would reach later tests.
    SearchOptions& shared = search_global();
    shared.clear();
    shared.pattern.set(nullptr, 0);
    int windows = 0;
    g_on_shown = [&](WindowBase& win) {
        auto& s = static_cast<SearchReplaceWindow&>(win);
        ++windows;
        EXPECT_TRUE(s.replace_box->is_checked());
        s.search_field->text_set("cat");
        s.replace_field->text_set("dog");
        s.all_box->checked_set(true, CHECKED_SET_QUIET);
        // With the prompt off and replace-all on, the replacements run to the end without a
        // question for each match.
        s.prompt_box->checked_set(false, CHECKED_SET_QUIET);
        s.direction_list->select(1);
        win.command_post(11021);
    };
    EXPECT_TRUE(e->search_window_open(true));
    EXPECT_EQ(windows, 1);
    // The second match is inside "cats": the search is not limited to whole words, so two
    // replacements are made and counted.
    EXPECT_EQ(units(e.get()), u"one dog, two dogs");
    EXPECT_EQ(boxes(), std::vector<std::string>{"Search|2 replacements were made."});
    dialog_windows_uninstall();
    shared.clear();
    shared.pattern.set(nullptr, 0);
    shared.replacement.set(nullptr, 0);
}

} // namespace
} // namespace kx
