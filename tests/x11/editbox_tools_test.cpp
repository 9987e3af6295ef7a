// The editbox's jump prompt and keystroke macros on a real display, as a
// user drives them with xdotool: Ctrl+J, "3" and Enter put the caret on
// the third line; Ctrl+Shift+R, typing, Ctrl+Shift+R and Ctrl+Shift+P type
// the text a second time, with the status texts on the way. With
// OSTREL_SCREENSHOT_DIR set, screenshots of the jump prompt at 96 and at
// 144 dots per inch are left there to be looked at.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class EditboxTools : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    bool gets(const std::string& name, const std::string& value)
    {
        return x11_test::wait_until([&] { return state_field(last_state("m"), name) == value; });
    }
    void screenshot(const std::string& id, const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
    // Opens the jump prompt with Ctrl+J and answers the prompt's window id
    // once it has the keyboard; "" when it did not come.
    std::string jump_prompt_open()
    {
        const size_t from = lines_of(log).size();
        x11_test::keys({"ctrl+j"});
        if (!wait_line_is(from, "prompt Jump To Line"))
            return "";
        const std::string found =
            run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Jump To Line$"});
        const std::string id = found.substr(0, found.find_first_of("\r\n "));
        if (id.empty() || !x11_test::focus_wait(observer, id))
            return "";
        return id;
    }
};

TEST_F(EditboxTools, JumpToLineAndMacroPlayedAgain)
{
    x11_test::WindowProgram p({EDITBOX_TOOLS_PROGRAM, log.c_str()}, "^Korvex editbox tools test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // Ctrl+J, the line number typed over the proposal, Enter.
    const std::string prompt = jump_prompt_open();
    ASSERT_FALSE(prompt.empty()) << "the jump prompt did not take the keyboard";
    screenshot(prompt, "jump-prompt-96dpi.png");
    x11_test::keys({"ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "40", "3"});
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(gets("line", "3")) << last_state("m");
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard back";

    // A macro recorded at the end of the third line and played again.
    run_tool({"xdotool", "key", "End"});
    EXPECT_TRUE(gets("caret", "28")) << last_state("m");
    size_t from = lines_of(log).size();
    x11_test::keys({"ctrl+shift+r"});
    EXPECT_TRUE(wait_line_is(from, "status Macro recording started.  Press Ctrl+Shift+R to stop recording."));
    run_tool({"xdotool", "type", "--delay", "40", " xy"});
    const std::string once = "line_one|line_two|line_three_xy|line_four|line_five|line_six";
    EXPECT_TRUE(gets("text", once)) << last_state("m");
    from = lines_of(log).size();
    x11_test::keys({"ctrl+shift+r"});
    EXPECT_TRUE(wait_line_is(from, "status Macro recorded.  Press Ctrl+Shift+P to play the macro."));
    from = lines_of(log).size();
    x11_test::keys({"ctrl+shift+p"});
    EXPECT_TRUE(wait_line_is(from, "status Macro played."));
    const std::string twice = "line_one|line_two|line_three_xy_xy|line_four|line_five|line_six";
    EXPECT_TRUE(gets("text", twice)) << last_state("m");
    screenshot(p.id, "editbox-tools-96dpi.png");

    // One Ctrl+Z takes the whole playback back.
    x11_test::keys({"ctrl+z"});
    EXPECT_TRUE(gets("text", once)) << last_state("m");
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

// The jump prompt at 144 dots per inch (Xft.dpi in the root's resources),
// left as a screenshot, then cancelled with Escape: the caret stays.
TEST_F(EditboxTools, JumpPromptAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    {
        x11_test::WindowProgram p({EDITBOX_TOOLS_PROGRAM, log.c_str()}, "^Korvex editbox tools test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const size_t states = count_tagged("m");
        const std::string prompt = jump_prompt_open();
        ASSERT_FALSE(prompt.empty()) << "the jump prompt did not take the keyboard";
        screenshot(prompt, "jump-prompt-144dpi.png");
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(x11_test::wait_until([&] {
            return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Jump To Line$"}).empty();
        }));
        EXPECT_EQ(count_tagged("m"), states) << "the caret did not move";
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
}

} // namespace
