// Compose with Template on a real display: the template chooser is
// answered with xdotool (the last template, Enter) and the compose window
// opens with that template's merged body.

#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class TemplateChoiceX11 : public x11_test::LogProgramTest {};

TEST_F(TemplateChoiceX11, TheChosenTemplateOpensInTheComposeWindow)
{
    const std::string folder = log + ".box";
    ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
    x11_test::WindowProgram p({TEMPLATE_CHOICE_PROGRAM, log.c_str(), folder.c_str()}, "^Choose Template$");
    ASSERT_FALSE(p.id.empty()) << "the chooser did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    // The keyboard goes where the user clicks: into the template list,
    // once the server shows the chooser with the keys.
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the chooser never had the keys";
    const auto list = places()["list"];
    x11_test::move_to(list.first, list.second);
    run_tool({"xdotool", "click", "1"});
    run_tool({"xdotool", "key", "--delay", "60", "End"});
    run_tool({"xdotool", "key", "--delay", "60", "Return"});
    std::string line;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("compose ", 0) == 0; }, &line))
        << "the compose window was not opened";
    EXPECT_EQ(line, "compose template=8 title=Compose body=Weekly figures from Ann Smith.");
    // The compose window carries the mode's title.
    EXPECT_TRUE(x11_test::wait_until([] {
        return !run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Compose$"}).empty();
    })) << "no compose window on the screen";
    dump_log_on_failure();
    (void)std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
