// A message box on a real display, answered as a user answers it: a click
// on a button, the access key of a button alone (no Ctrl: a message box
// presses its buttons with the plain letter) and Esc, and a key typed the
// moment the box shows. The program writes the result and ends with it +
// 10.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class MessageBoxTest : public x11_test::LogProgramTest {};

TEST_F(MessageBoxTest, AnsweredByClickByAccessKeyAndByEsc)
{
    struct Row {
        const char* note;
        const char* kind;
        // A button's number to click, or -1 for the key.
        int click;
        const char* key;
        int result;
    };
    const Row rows[] = {
        {"a click on Cancel", "information", 1, nullptr, 1},
        {"the plain letter of OK", "warning", -1, "o", 0},
        {"the plain letter of No", "chinese", -1, "n", 1},
        {"the plain letter of Cancel", "error", -1, "c", 1},
        {"the plain letter of a grouped button", "grouped", -1, "m", 1},
        {"Esc closes a cancellable box", "success", -1, "Escape", -1},
        {"a click on a grouped button", "grouped", 2, nullptr, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::remove(log.c_str());
        const std::string title = std::string("^Korvex message box ") + r.kind + "$";
        x11_test::WindowProgram p({MESSAGE_BOX_PROGRAM, log.c_str(), r.kind}, title.c_str());
        ASSERT_FALSE(p.id.empty()) << "the box did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        // On the screen and holding the keyboard before the click or key.
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the box took the keyboard";
        if (r.click >= 0) {
            const auto place = places()[std::to_string(r.click)];
            x11_test::move_to(place.first, place.second);
            run_tool({"xdotool", "click", "1"});
        } else {
            // The keyboard goes where the user last clicked: the message.
            const auto text = places()["message"];
            x11_test::move_to(text.first, text.second);
            run_tool({"xdotool", "click", "1"});
            run_tool({"xdotool", "key", r.key});
        }
        EXPECT_TRUE(wait_line_is(0, "result " + std::to_string(r.result)));
        EXPECT_EQ(p.wait_exit(), r.result + 10);
    }
    dump_log_on_failure();
}

// A key typed the moment the box is on the screen answers it, while the
// box's thread is still busy opening it (the program holds it until the
// test has typed, as a loaded machine does): N presses No.
TEST_F(MessageBoxTest, AKeyTypedAsTheBoxShowsAnswersIt)
{
    x11_test::WindowProgram p({MESSAGE_BOX_PROGRAM, log.c_str(), "busy"}, "^Korvex message box busy$");
    ASSERT_FALSE(p.id.empty()) << "the box did not appear";
    ASSERT_TRUE(wait_line_is(0, "shown"));
    ASSERT_TRUE(x11_test::wait_focused(observer, p.xid())) << "the box never had the keys";
    run_tool({"xdotool", "key", "n"});
    std::ofstream(log + ".typed") << "typed\n";
    EXPECT_TRUE(wait_line_is(0, "result 1")) << "the key was thrown away";
    EXPECT_EQ(p.wait_exit(), 11);
    std::remove((log + ".typed").c_str());
    dump_log_on_failure();
}

} // namespace
