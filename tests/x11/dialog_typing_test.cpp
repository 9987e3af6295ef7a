// Typing into a modal prompt the moment it shows: every key typed once the
// prompt is on screen reaches its editbox, while the prompt's thread is
// still busy opening it (the program holds its thread until the test has
// typed, as a loaded machine does). Typed once the program says the prompt
// is shown and active, and typed as soon as the prompt's window is visible,
// before the program says anything.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class DialogTyping : public x11_test::LogProgramTest {
protected:
    // Types the password and Return at once, then lets the program go on.
    void type_then_release(const char* window_id)
    {
        if (window_id)
            run_tool({"xdotool", "windowfocus", "--sync", window_id});
        run_tool({"xdotool", "type", "--delay", "0", "Secret42"});
        run_tool({"xdotool", "key", "Return"});
        std::ofstream(log + ".typed") << "typed\n";
    }
};

TEST_F(DialogTyping, KeysTypedWhenThePromptIsReportedShownAllArrive)
{
    x11_test::WindowProgram p({DIALOG_TYPING_PROGRAM, log.c_str()}, "^Dialog Typing$");
    ASSERT_FALSE(p.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(wait_line_is(0, "shown"));
    type_then_release(nullptr);
    std::string value;
    EXPECT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("value=", 0) == 0 || l == "cancelled"; },
                          &value));
    EXPECT_EQ(value, "value=Secret42");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST_F(DialogTyping, KeysTypedAsSoonAsThePromptIsVisibleAllArrive)
{
    x11_test::WindowProgram p({DIALOG_TYPING_PROGRAM, log.c_str()}, "^Dialog Typing$");
    ASSERT_FALSE(p.id.empty()) << "the main window did not appear";
    // The prompt's window, found as a user's tool finds it, without waiting
    // for the program to say anything about it.
    std::string prompt;
    ASSERT_TRUE(x11_test::wait_until([&] {
        prompt = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Unlock Test$"});
        prompt = prompt.substr(0, prompt.find('\n'));
        return !prompt.empty();
    })) << "the prompt did not appear";
    type_then_release(prompt.c_str());
    std::string value;
    EXPECT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("value=", 0) == 0 || l == "cancelled"; },
                          &value));
    EXPECT_EQ(value, "value=Secret42");
    EXPECT_EQ(p.wait_exit(), 0);
}

} // namespace
