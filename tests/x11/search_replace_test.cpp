// The Search and Replace window on a real display, tried as a user would
// with xdotool: Ctrl+R in a multi-line editbox opens it, the search text is
// typed, a click on Begin begins; the question before each replacement is answered
// Y, N and S by keys; F3 repeats the search with its question again, and
// the not-found message ends it. A table window of 10,000 rows opens too.
// With OSTREL_SCREENSHOT_DIR set, screenshots of the window, the question
// and the table at 96 and 144 dots per inch are left there.

#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class SearchReplaceDisplay : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        dump_log_on_failure();
        x11_test::LogProgramTest::TearDown();
    }
    void screenshot(const std::string& title, const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        std::string id = run_tool({"xdotool", "search", "--name", title.c_str()});
        id = id.substr(0, id.find('\n'));
        if (id.empty())
            return;
        run_tool({"import", "-window", id.c_str(), (std::string(dir) + "/" + name).c_str()});
    }
    // Sends a key and waits for the line that it brings.
    bool key_brings(const char* key, const std::string& line)
    {
        const size_t from = lines_of(log).size();
        run_tool({"xdotool", "key", key});
        return wait_line_is(from, line);
    }
    // Does what brings a window (the dialog, a question box) and waits for
    // the line it logs, then for the window to have the keys: it logs as
    // its thread shows it, and the server's focus moves to it a moment
    // later, so a key sent at once could go to the window beneath.
    bool asks(const std::function<void()>& act, const std::string& line)
    {
        const size_t from = lines_of(log).size();
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        act();
        if (!wait_line_is(from, line))
            return false;
        const ::Window box = x11_test::wait_new_window(observer, before);
        return box != 0 && x11_test::wait_focused(observer, box);
    }
    bool key_asks(const char* key, const std::string& line)
    {
        return asks([&] { run_tool({"xdotool", "key", key}); }, line);
    }
    void run_case(const std::string& dpi)
    {
        x11_test::WindowProgram p({SEARCH_REPLACE_PROGRAM, log.c_str()}, "^Korvex search and replace test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(x11_test::wait_until([&] { return count_of("ready") == 1; }));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

        ASSERT_TRUE(key_asks("ctrl+r", "window Search and Replace"));
        run_tool({"xdotool", "type", "--delay", "30", "cat"});
        screenshot("^Search and Replace$", "search-replace-" + dpi + ".png");
        const std::string question = "question Search and Replace|Replace this occurrence?";
        // The fields are multi-line (the editbox is): Enter would break
        // the line, so Begin is clicked. The replacement stays empty (a
        // multi-line field starts empty): each cat replaced goes.
        const auto begin = places()["begin"];
        ASSERT_TRUE(asks(
            [&] {
                run_tool({"xdotool", "mousemove", std::to_string(begin.first).c_str(),
                          std::to_string(begin.second).c_str(), "click", "1"});
            },
            question))
            << "Begin ran the search with its question";
        screenshot("^Search and Replace$", "search-replace-question-" + dpi + ".png");
        ASSERT_TRUE(key_asks("y", question)) << "Yes replaced and asked about the next";
        ASSERT_TRUE(key_asks("n", question)) << "No went on to the third";
        ASSERT_TRUE(key_brings("s", "state anchor=-1 caret=17 text=one |two cat|red cat"))
            << "Stop ended the run with one replacement";

        // F3 repeats the search, from the caret: the third cat, asked again.
        ASSERT_TRUE(key_asks("F3", question));
        ASSERT_TRUE(key_asks("y", question));
        ASSERT_TRUE(key_asks("n", "question Search|No more occurrences have been found."));
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(x11_test::wait_until([&] { return last_state("state").find("text=one |two cat|red ") != std::string::npos; }))
            << last_state("state");
        EXPECT_EQ(p.close(observer), 0);

        x11_test::WindowProgram t({SEARCH_REPLACE_PROGRAM, log.c_str(), "table"}, "^Korvex table window test$");
        ASSERT_FALSE(t.id.empty()) << "the table window did not appear";
        ASSERT_TRUE(x11_test::wait_until([&] { return count_of("ready") == 2; }));
        screenshot("^Korvex table window test$", "table-window-" + dpi + ".png");
        ASSERT_TRUE(x11_test::focus_wait(observer, t.id));
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_EQ(t.wait_exit(), 0) << "Escape closed the table window";
    }
};

TEST_F(SearchReplaceDisplay, CtrlRTypingBeginAnswersByKeysAndF3) { run_case("96dpi"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(SearchReplaceDisplay, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("144dpi");
}

} // namespace
