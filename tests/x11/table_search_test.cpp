// Finding a place in a table of 10,000 rows on a real display, as a new
// user would with the keys: Ctrl+F asks for a text, a missing word brings
// the "No occurrences" window, its Revise button asks again and the new
// word is found; "Jump to row" refuses row 0 and then jumps; "Statistics"
// shows its text window, closed with Alt+F4; copies of a UTF-16 cell, an 8-bit cell and a
// column are read back with xclip, and a copy from an empty table leaves
// the clipboard as it was. With OSTREL_SCREENSHOT_DIR set, screenshots of
// the "No occurrences" window and the statistics window at 96 and 144
// dots per inch are left there.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

#ifdef TABLE_SEARCH_PROGRAM

namespace {

using x11_test::run_tool;

class TableSearchTest : public x11_test::LogProgramTest {
protected:
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    std::string window_named(const char* pattern)
    {
        const std::string found =
            run_tool({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", pattern});
        return found.substr(0, found.find_first_of("\r\n "));
    }
    bool gone(const char* pattern)
    {
        return x11_test::wait_until(
            [&] { return run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern}).empty(); });
    }
    std::string xclip()
    {
        return run_tool({"timeout", "10", "xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    }
    void key(const char* k) { x11_test::keys({k}); }
    // Waits until the window says it holds the keyboard again (its latest
    // focus line), after a prompt over it closed.
    bool keys_back()
    {
        return x11_test::wait_until([&] {
            std::string last;
            for (const std::string& l : x11_test::lines_of(log))
                if (l.rfind("focus ", 0) == 0)
                    last = l;
            return last == "focus 1";
        });
    }
    void type(const char* text) { run_tool({"xdotool", "type", "--delay", "40", text}); }
    // Types into the window titled pattern once it holds the keyboard.
    void answer(const char* pattern, const char* text)
    {
        const std::string w = window_named(pattern);
        ASSERT_FALSE(w.empty()) << pattern << " did not open";
        ASSERT_TRUE(x11_test::focus_wait(observer, w)) << pattern << " took the keyboard";
        type(text);
        key("Return");
    }

    void run_case(const std::string& dpi, bool copies)
    {
        x11_test::WindowProgram p({TABLE_SEARCH_PROGRAM, log.c_str()}, "^Korvex table search test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

        // A word no cell holds: the window says so.
        key("ctrl+f");
        ASSERT_NO_FATAL_FAILURE(answer("^Search Table$", "zyzzyva"));
        ASSERT_TRUE(wait_line_is(0, "box No occurrences of \"zyzzyva\" were found.")) << (dump_log_on_failure(), "");
        const std::string box = window_named("^Search$");
        ASSERT_FALSE(box.empty());
        ASSERT_TRUE(x11_test::focus_wait(observer, box));
        screenshot("table-search-none-" + dpi + ".png");
        // Revise (its button, the second) asks again; the new word is found.
        const auto at = places();
        ASSERT_EQ(at.count("button1"), 1u) << "no Revise button";
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(at.at("button1").first).c_str(),
                  std::to_string(at.at("button1").second).c_str()});
        run_tool({"xdotool", "click", "1"});
        ASSERT_NO_FATAL_FAILURE(answer("^Search Table$", "meeting notes 7342"));
        EXPECT_TRUE(wait_line_is(0, "current 7341 0")) << (dump_log_on_failure(), "");
        EXPECT_TRUE(wait_line_is(0, "search 1"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
        ASSERT_TRUE(keys_back()) << "the window never said it had the keys back";

        // Jump to row: 0 is refused with the row count, then 5000 is reached.
        key("ctrl+j");
        ASSERT_NO_FATAL_FAILURE(answer("^Jump To Row$", "0"));
        ASSERT_TRUE(wait_line_is(0, "box The row must be between 1 and 10000.")) << (dump_log_on_failure(), "");
        key("Return");
        ASSERT_NO_FATAL_FAILURE(answer("^Jump To Row$", "5000"));
        EXPECT_TRUE(wait_line_is(0, "current 4999 0")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(wait_line_is(0, "jump closed"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
        ASSERT_TRUE(keys_back()) << "the window never said it had the keys back";

        // Statistics: the text window, closed with Alt+F4.
        key("ctrl+t");
        const std::string stats = window_named("^Table Statistics$");
        ASSERT_FALSE(stats.empty()) << "the statistics window did not open";
        ASSERT_TRUE(x11_test::focus_wait(observer, stats));
        screenshot("table-statistics-" + dpi + ".png");
        key("alt+F4");
        EXPECT_TRUE(wait_line_is(0, "statistics closed"));
        EXPECT_TRUE(gone("^Table Statistics$"));

        if (copies) {
            ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
            ASSERT_TRUE(keys_back()) << "the window never said it had the keys back";
            key("ctrl+1");
            ASSERT_TRUE(wait_line_is(0, "copied 1 1"));
            EXPECT_EQ(xclip(), "\xC3\x9C" "bersicht \xE6\xBC\xA2\xE5\xAD\x97 caf\xC3\xA9") << "the UTF-16 cell";
            key("ctrl+2");
            ASSERT_TRUE(wait_line_is(0, "copied 2 1"));
            EXPECT_EQ(xclip(), "plain@example.org") << "the 8-bit cell";
            key("ctrl+3");
            ASSERT_TRUE(wait_line_is(0, "copied 3 1"));
            // Other programs read the lines with LF breaks alone.
            EXPECT_EQ(run_tool({"sh", "-c", "timeout 10 xclip -selection clipboard -o -t UTF8_STRING | wc -l"}),
                      "10000\n")
                << "one line per row";
            EXPECT_EQ(xclip().substr(0, 15), "1.0 KB\n38.1 KB\n");
            key("ctrl+4");
            ASSERT_TRUE(wait_line_is(0, "copied 4 0"));
            EXPECT_EQ(xclip().substr(0, 15), "1.0 KB\n38.1 KB\n") << "an empty table leaves the clipboard";
        }
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(TableSearchTest, MissingWordReviseJumpStatisticsAndCopies) { run_case("96dpi", true); }

// The windows again at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(TableSearchTest, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("144dpi", false);
}

} // namespace

#endif
