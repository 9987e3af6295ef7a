// The busy window on a real display: its Abort button clicked as a user
// clicks it, and the operation polling it sees the abort.

#ifdef LONG_OPERATIONS_PROGRAM

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class LongOperationsTest : public x11_test::LogProgramTest {};

TEST_F(LongOperationsTest, TheBusyWindowsAbortClickedEndsTheOperation)
{
    x11_test::WindowProgram p({LONG_OPERATIONS_PROGRAM, log.c_str(), "busy"}, "^Korvex long operation busy$");
    ASSERT_FALSE(p.id.empty()) << "the busy window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Korvex long operation busy$"});
    const auto place = places()["abort"];
    // A loaded server may drop the first click.
    bool aborted = false;
    for (int round = 0; round < 3 && !aborted; ++round) {
        x11_test::move_to(place.first, place.second);
        run_tool({"xdotool", "click", "1"});
        aborted = wait_line(0, [](const std::string& line) { return line == "aborted"; }, nullptr,
                            std::chrono::seconds(10));
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(p.wait_exit(), 11);
    dump_log_on_failure();
}

} // namespace

#endif
