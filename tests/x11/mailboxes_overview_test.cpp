// The mailboxes overview on a real display, as a user reaches it: a click
// on the "Mailboxes" branch shows a button per mailbox with its counts, and
// a click on a button selects that mailbox's branch.

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// Built with the client's library only.
#ifdef MAILBOXES_OVERVIEW_PROGRAM

namespace {

using x11_test::move_to;
using x11_test::run_tool;

// A new user's folders for the program, in the test's temp folder.
class MailboxesOverviewDisplayTest : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        const std::string root(folder);
        for (const char* d : {"/data", "/config", "/run"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        // The single-instance lock: the test's own runtime folder.
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }

    // Clicks at the tag's latest place and waits for the line after line
    // `from`.
    bool click_until(size_t from, const std::string& tag, const std::string& line)
    {
        const auto all = places();
        const auto it = all.find(tag);
        if (it == all.end()) {
            ADD_FAILURE() << "no place logged for " << tag;
            return false;
        }
        move_to(it->second.first, it->second.second);
        run_tool({"xdotool", "click", "1"});
        return wait_line_is(from, line);
    }
};

TEST_F(MailboxesOverviewDisplayTest, MailboxesBranchShowsTheButtonsAndAPressSelectsTheMailbox)
{
    x11_test::WindowProgram p({MAILBOXES_OVERVIEW_PROGRAM, log.c_str()}, "^\\[3\\] Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    ASSERT_TRUE(wait_line_is(0, "selected Settings"));
    EXPECT_EQ(count_tagged("overview"), 0u);
    // Clicks once the server shows the window with the keys.
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";

    // The branch chosen with the pointer: the overview shows both
    // mailboxes, Home with its counts.
    size_t from = x11_test::lines_of(log).size();
    ASSERT_TRUE(click_until(from, "mailboxes", "overview Home [3/2]|Work"));
    EXPECT_EQ(last_state("selected"), "Mailboxes");

    // Work's button pressed: Work's branch is selected and the overview
    // goes.
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("button1") == 1; }));
    from = x11_test::lines_of(log).size();
    ASSERT_TRUE(click_until(from, "button1", "selected Work"));
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace

#endif // MAILBOXES_OVERVIEW_PROGRAM
