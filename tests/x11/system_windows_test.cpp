// The crash reporter on a real display: a program that writes through a
// null pointer with the crash handler installed starts itself again over
// its saved report, and that reporter shows the "Illegal Operation" window;
// Copy Report is read back with xclip; Exit ends the reporter and with it
// the crashed process. A reporter that cannot start leaves the report for
// the next start, which offers it once.

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class SystemWindows : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        LogProgramTest::SetUp();
        state = std::string(folder) + "/state";
        setenv("SYSTEM_WINDOWS_LOG", log.c_str(), 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("SYSTEM_WINDOWS_LOG");
        LogProgramTest::TearDown();
    }
    // Clicks the middle of what the program placed under the name.
    void click_at(const std::string& name)
    {
        const auto p = places();
        const auto it = p.find(name);
        ASSERT_NE(it, p.end()) << name;
        x11_test::move_to(it->second.first, it->second.second);
        ASSERT_TRUE(x11_test::click());
    }
    std::string reports() const { return run_tool({"ls", (state + "/Ostrel/crash-reports").c_str()}); }
    std::string state;
};

TEST_F(SystemWindows, TheCrashedProgramsReporterShowsCopiesAndEndsIt)
{
    x11_test::WindowProgram p({SYSTEM_WINDOWS_PROGRAM, "crash"}, "^Illegal Operation$");
    ASSERT_FALSE(p.id.empty()) << "the reporter's window did not appear";
    ASSERT_TRUE(wait_line_is(0, "shown Illegal Operation"));
    ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
    click_at("copy");
    std::string copied;
    EXPECT_TRUE(x11_test::wait_until([&] {
        copied = run_tool({"xclip", "-o", "-selection", "clipboard"});
        return copied.find("Exception: Illegal memory access.") != std::string::npos;
    })) << copied;
    EXPECT_NE(copied.find("Product: Ostrel"), std::string::npos);
    click_at("exit");
    EXPECT_TRUE(wait_line_is(0, "reporter 0"));
    // The crashed process waited for its reporter and then ended, with the
    // access violation's code as Windows' would.
    EXPECT_EQ(p.wait_exit(), 5);
    const std::string left = reports();
    EXPECT_NE(left.find(".txt.shown"), std::string::npos) << left;
}

TEST_F(SystemWindows, AReportNoReporterShowedIsOfferedOnceAtTheNextStart)
{
    // The crash with a reporter that cannot start: no window, the process
    // still ends.
    run_tool({SYSTEM_WINDOWS_PROGRAM, "crash", "/nonexistent/reporter"});
    ASSERT_TRUE(wait_line_is(0, "crashing"));
    const std::string waiting = reports();
    ASSERT_NE(waiting.find(".txt"), std::string::npos);
    EXPECT_EQ(waiting.find(".shown"), std::string::npos);

    {
        x11_test::WindowProgram next({SYSTEM_WINDOWS_PROGRAM, "offer"}, "^System Windows$");
        ASSERT_FALSE(next.id.empty());
        ASSERT_TRUE(wait_line_is(0, "shown Illegal Operation"));
        click_at("exit");
        ASSERT_TRUE(wait_line_is(0, "offered"));
        EXPECT_EQ(next.wait_exit(), 0);
    }
    // The start after it finds nothing to offer (it ends at once).
    const size_t before = x11_test::lines_of(log).size();
    run_tool({SYSTEM_WINDOWS_PROGRAM, "offer"});
    ASSERT_TRUE(wait_line_is(before, "offered"));
    EXPECT_EQ(count_of("shown Illegal Operation"), 1) << "offered once";
}

} // namespace
