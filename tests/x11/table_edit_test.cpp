// Editing a table's cells on a real display, driven by xdotool as a user
// would: a double click opens a text cell's editor, typing and Enter
// commit; F2 opens it again and Esc cancels; a drop-down cell's list opens
// from its button and is chosen from by keys; a number cell takes typed digits without reporting them.

#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// Built only beside the controls library, which makes the program.
#ifdef TABLE_EDIT_PROGRAM

namespace {

using x11_test::run_tool;

class TableEditTest : public x11_test::LogProgramTest {
protected:
    size_t mark() { return x11_test::lines_of(log).size(); }
    void double_click(const std::pair<int, int>& at)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(at.first).c_str(),
                  std::to_string(at.second).c_str()});
        ASSERT_TRUE(x11_test::double_click()) << "no XTEST on the server";
    }
    // A line starting with prefix came after line `from`.
    bool any_since(size_t from, const std::string& prefix)
    {
        const auto lines = x11_test::lines_of(log);
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(TableEditTest, TypeEnterEscAndChooseFromTheList)
{
    x11_test::WindowProgram p({TABLE_EDIT_PROGRAM, log.c_str()}, "^Korvex table edit test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    auto at = places();
    ASSERT_EQ(at.size(), 9u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // A double click opens the empty name's editor; typing and Enter commit.
    size_t from = mark();
    double_click(at["0,0"]);
    ASSERT_TRUE(wait_line_is(from, "edit 0 0")) << (dump_log_on_failure(), "");
    run_tool({"xdotool", "type", "--delay", "60", "Zed"});
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(wait_line_is(from, "edited 0 0 Zed"));
    EXPECT_TRUE(wait_line_is(from, "closed 0 0 Zed"));

    // F2 opens it again; Esc throws the typing away, unreported.
    from = mark();
    run_tool({"xdotool", "key", "F2"});
    ASSERT_TRUE(wait_line_is(from, "edit 0 0")) << (dump_log_on_failure(), "");
    run_tool({"xdotool", "type", "--delay", "60", "xx"});
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_line_is(from, "closed 0 0 Zed"));
    EXPECT_FALSE(any_since(from, "edited")) << "a cancelled edit tells no one";

    // The drop-down: its button opens the list on the cell's "Red", Down
    // twice and Enter choose "Blue", a second Enter commits.
    from = mark();
    double_click(at["1,1"]);
    ASSERT_TRUE(wait_line_is(from, "edit 1 1")) << (dump_log_on_failure(), "");
    const auto drop = places()["drop"];
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(drop.first).c_str(),
              std::to_string(drop.second).c_str()});
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(from, "open 1")) << (dump_log_on_failure(), "");
    run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(wait_line_is(from, "open 0")) << (dump_log_on_failure(), "");
    EXPECT_FALSE(any_since(from, "closed")) << "the list's Enter is the list's";
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(wait_line_is(from, "edited 1 1 Blue"));
    EXPECT_TRUE(wait_line_is(from, "closed 1 1 Blue"));

    // A number cell takes the digits without a report.
    from = mark();
    double_click(at["2,2"]);
    ASSERT_TRUE(wait_line_is(from, "edit 2 2")) << (dump_log_on_failure(), "");
    run_tool({"xdotool", "key", "End", "BackSpace"});
    run_tool({"xdotool", "type", "--delay", "60", "42"});
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(wait_line_is(from, "closed 2 2 42"));
    EXPECT_FALSE(any_since(from, "edited")) << "number cells are never reported";
    dump_log_on_failure();
}

} // namespace

#endif // TABLE_EDIT_PROGRAM
