// The Mailbox Properties dialog on a real display, tried as a new user
// tries it: a bad friendly name typed and OK pressed (refused: the dialog
// stays), the name mended and OK pressed, the dialog opened again showing
// what was saved, then closed with Escape.

#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class MailboxPropertiesX11 : public x11_test::LogProgramTest {};

TEST_F(MailboxPropertiesX11, EditRefuseMendSaveAndReopen)
{
    x11_test::WindowProgram p({MAILBOX_PROPERTIES_PROGRAM, log.c_str()}, "^Mailbox Properties: Home$");
    ASSERT_FALSE(p.id.empty()) << "the dialog did not appear";
    ASSERT_TRUE(wait_line_is(0, "shown name=Home port=110"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    // A colon is not allowed: OK leaves the dialog open with its balloon.
    run_tool({"xdotool", "key", "ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "0", "Bad:Name"});
    run_tool({"xdotool", "key", "Return"});
    // Mended: the second OK closes it with the new name saved.
    run_tool({"xdotool", "key", "ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "0", "Work"});
    run_tool({"xdotool", "key", "Return"});
    std::string saved;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("saved", 0) == 0 || l == "cancelled"; },
                          &saved));
    EXPECT_EQ(saved, "saved name=Work port=110");
    // Reopened: the saved name is shown; Escape cancels.
    ASSERT_TRUE(wait_line_is(0, "shown name=Work port=110"));
    std::string second;
    ASSERT_TRUE(x11_test::wait_until([&] {
        second = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Mailbox Properties: Work$"});
        second = second.substr(0, second.find('\n'));
        return !second.empty();
    })) << "the dialog did not open again";
    ASSERT_TRUE(x11_test::focus_wait(observer, second));
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_line_is(0, "cancelled"));
    EXPECT_EQ(p.wait_exit(), 0);
}

} // namespace
