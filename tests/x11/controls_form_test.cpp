// Buttons, check boxes and radio buttons in a framework window on a real
// display, driven with xdotool as a user would: clicks, Space, Enter, the
// arrow keys and Ctrl with a mnemonic; the program writes each control's
// state after every change and the commands it receives.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class ControlsFormTest : public x11_test::LogProgramTest {
protected:
    // Waits for a line after the first `from` that holds every word given.
    bool log_gets(size_t from, const std::vector<std::string>& words)
    {
        // Line and word are both padded with spaces, so only whole words match: "zip=1" is not
        // found in "zipshown=1", and "focus=html" still matches at the line's end. An entry may
        // hold a space itself, as "command 11022" does.
        return wait_line(from, [&](const std::string& line) {
            bool all = true;
            for (const std::string& w : words)
                all = all && (" " + line + " ").find(" " + w + " ") != std::string::npos;
            return all;
        });
    }
};

// One form process serves the whole test. Its log is the only view of its state, so each action is
// judged by the lines that appear after it.
TEST_F(ControlsFormTest, ClicksAndKeysChangeTheControlsAsAUserExpects)
{
    x11_test::WindowProgram p({CONTROLS_FORM_PROGRAM, log.c_str(), "plain"}, "^Korvex controls form$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    // The form writes "ready" after its places and first state, so both can be read from here on.
    ASSERT_TRUE(log_gets(0, {"ready"}));
    // The latest places: the form lays itself out again when a panel opens.
    std::map<std::string, std::pair<int, int>> place;
    auto places_read = [&] { place = places(); };
    places_read();
    // Eight controls of the column plus OK and Cancel. The form logs no place for zip and choose,
    // even while they are shown.
    ASSERT_EQ(place.size(), 10u);
    EXPECT_TRUE(log_gets(0, {"state", "copy=0", "plain=1", "low=1", "zipshown=0"}));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    run_tool({"xdotool", "mousemove", "--sync", "0", "0"});

    // The name must be one the form logs a place for: operator[] would make an unknown one 0,0 and
    // the click would land in the screen's corner.
    auto click = [&](const std::string& name) {
        places_read();
        x11_test::move_to(place[name].first, place[name].second);
        run_tool({"xdotool", "click", "1"});
    };
    struct Row {
        const char* note;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    // The rows run in order on the same form, each starting from the checks and focus the one
    // before left. The radio rows go both, html, both, plain, then both again, so moving or
    // dropping a row changes what the later ones must expect.
    const std::vector<Row> rows = {
        {"a click checks a box", [&] { click("copy"); }, {"state", "copy=1"}},
        {"a click on the third box opens its dependents", [&] { click("attach"); },
         {"state", "attach=1", "zipshown=1"}},
        {"a click on another radio button moves the choice", [&] { click("both"); },
         {"state", "plain=0", "both=1", "low=1"}},
        {"Ctrl with a mnemonic checks a radio button and gives it the focus",
         [&] { x11_test::keys({"ctrl+h"}); }, {"state", "html=1", "both=0", "focus=html"}},
        {"Down moves within the group", [&] { run_tool({"xdotool", "key", "Down"}); },
         {"state", "html=0", "both=1", "focus=both"}},
        {"Down on the last wraps to the first", [&] { run_tool({"xdotool", "key", "Down"}); },
         {"state", "plain=1", "both=0", "focus=plain"}},
        {"Up wraps back", [&] { run_tool({"xdotool", "key", "Up"}); }, {"state", "plain=0", "both=1"}},
        {"Ctrl with a mnemonic toggles its box", [&] { x11_test::keys({"ctrl+i"}); },
         {"state", "sign=1", "focus=sign"}},
        {"Space toggles the focused box", [&] { run_tool({"xdotool", "key", "space"}); },
         {"state", "sign=0", "focus=sign"}},
        {"Tab to an unchecked radio button and Space checks it",
         [&] {
             auto key = [&](const char* k) {
                 // Counted before the key is sent; counted afterwards, a quick answer could
                 // already be in the log and the wait would miss it.
                 const size_t from = x11_test::lines_of(log).size();
                 run_tool({"xdotool", "key", k});
                 return wait_line(from, [](const std::string& l) { return l.rfind("state ", 0) == 0; });
             };
             // The focus is tested before each Tab, and 20 presses are the limit, so a control
             // that Tab never reaches cannot hang the test.
             for (int i = 0; i < 20 && last_state("state").find("focus=plain") == std::string::npos; ++i)
                 ASSERT_TRUE(key("Tab")) << "Tab moved the focus";
             // The Tabs' own state lines also follow the row's start, but they still say both=1,
             // so only the line after Space can match.
             run_tool({"xdotool", "key", "space"});
         },
         {"state", "plain=1", "both=0", "focus=plain"}},
        {"Down moves the choice back", [&] { run_tool({"xdotool", "key", "Down"}); },
         {"state", "plain=0", "html=1", "focus=html"}},
        {"Down again", [&] { run_tool({"xdotool", "key", "Down"}); }, {"state", "html=0", "both=1"}},
        {"the other group keeps its own choice", [&] { click("high"); }, {"state", "high=1", "low=0", "both=1"}},
        {"a click on Cancel sends its command", [&] { click("cancel"); }, {"command 11022"}},
        {"Enter presses the default button while a box has the focus",
         [&] { run_tool({"xdotool", "key", "Return"}); }, {"command 11021"}},
        {"Tab to the Cancel button and Space presses it",
         [&] {
             // Each key's focus awaited before the next: a Tab pressed
             // while the last is on its way would pass the button.
             auto key = [&](const char* k) {
                 const size_t from = x11_test::lines_of(log).size();
                 run_tool({"xdotool", "key", k});
                 return wait_line(from, [](const std::string& l) { return l.rfind("state ", 0) == 0; });
             };
             // Waiting for this key's state line makes the loop's first test read a focus reported
             // after it.
             ASSERT_TRUE(key("ctrl+c"));
             for (int i = 0; i < 20 && last_state("state").find("focus=cancel") == std::string::npos; ++i)
                 ASSERT_TRUE(key("Tab")) << "Tab moved the focus";
             run_tool({"xdotool", "key", "space"});
         },
         {"command 11022"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Earlier lines must not count: "command 11022" is expected by two rows, and the first
        // one's line would otherwise satisfy the second.
        const size_t from = x11_test::lines_of(log).size();
        r.act();
        // EXPECT lets the remaining rows run after a failure. An ASSERT inside an action leaves
        // only that action, so this check still follows.
        EXPECT_TRUE(log_gets(from, r.expected));
    }
    dump_log_on_failure();
}

} // namespace
