// The busy window on a real display: its Abort button clicked as a user
// clicks it, and the operation polling it sees the abort.

#ifdef LONG_OPERATIONS_PROGRAM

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
    // "ready" comes from the program's thread; the server may map the
    // window a moment later.
    ASSERT_TRUE(x11_test::wait_viewable(observer, p.xid()));
    const auto place = places()["abort"];
    x11_test::move_to(place.first, place.second);
    run_tool({"xdotool", "click", "1"});
    const bool aborted = wait_line(0, [](const std::string& line) { return line == "aborted"; });
    EXPECT_TRUE(aborted);
    EXPECT_EQ(p.wait_exit(), 11);
    dump_log_on_failure();
}

} // namespace

#endif
