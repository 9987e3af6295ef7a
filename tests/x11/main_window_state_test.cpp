// The main window on a real display across restarts, as a user meets it:
// the mailboxes of the last session come back with their names (one in
// Japanese) and the locked one shows nothing of itself; a toolbar hidden
// through its menu stays hidden; branches clicked in the tree are selected
// and show their panes; and the sidebar's buttons, clicked, do what they
// say. Every wait is on what the program logs.

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// Built with the client's library only.
#ifdef MAIN_WINDOW_STATE_PROGRAM

namespace {

using x11_test::move_to;
using x11_test::run_tool;

constexpr const char* k_title = "^\\[0\\] Ostrel$";

// A new user's folders for the program, in the test's temp folder.
class MainWindowStateDisplayTest : public x11_test::LogProgramTest {
protected:
    std::string data;
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        const std::string root(folder);
        for (const char* d : {"/data", "/config", "/run"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        data = root + "/data/Quorvanta/Email Client";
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

    bool exists(const std::string& path) const
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    // The mailbox settings files under the data folder.
    int mailbox_files() const
    {
        int n = 0;
        std::error_code e;
        for (const auto& f : std::filesystem::recursive_directory_iterator(data, e))
            n += f.path().filename() == "mailbox.dat";
        return n;
    }

    // The lines logged so far: where the next start's lines begin.
    size_t lines_now() { return x11_test::lines_of(log).size(); }

    // The latest state a program logged for a tag after line `from`.
    std::string state_after(size_t from, const std::string& tag)
    {
        const std::vector<std::string> lines = x11_test::lines_of(log);
        std::string found;
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(tag + " ", 0) == 0)
                found = lines[i].substr(tag.size() + 1);
        return found;
    }

    // Clicks at the tag's place and waits for the line after line `from`.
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

    // A start of the program: its first state logged, then its window shown
    // by the server with the keys (a click or a key given before is lost).
    // from: the log's length before it.
    bool started(x11_test::WindowProgram& p, size_t from)
    {
        if (p.id.empty())
            return false;
        if (!wait_line_is(from, "ready"))
            return false;
        return x11_test::focus_wait(observer, p.xid());
    }

    // "Display toolbar" chosen from the Interface menu (Alt+I, then its
    // letter and Return once the menu shows), and the toolbar's state
    // awaited as wanted. An Alt+I the program was not yet reading is lost
    // on a loaded machine: with no menu after ten seconds, Escape (closing
    // a menu that came late) and Alt+I again.
    bool toolbar_toggled(x11_test::WindowProgram& p, size_t from, const std::string& wanted)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::set<::Window> before = x11_test::viewable_windows(observer);
            if (!x11_test::focus_wait(observer, p.xid()))
                return false;
            x11_test::keys({"alt+i"});
            if (const ::Window menu = x11_test::wait_new_window(observer, before, std::chrono::seconds(10))) {
                // The menu reads the keys once it is on the screen and
                // painted; a key sent before that goes to the main window.
                if (!x11_test::wait_painted(observer, menu))
                    return false;
                run_tool({"xdotool", "key", "d"});
                run_tool({"xdotool", "key", "Return"});
                return wait_line_is(from, "toolbar " + wanted);
            }
            run_tool({"xdotool", "key", "Escape"});
        }
        ADD_FAILURE() << "the Interface menu did not open";
        return false;
    }
};

// Two mailboxes, one named in Japanese and one locked at start-up: after a
// restart both branches are there with their names, the locked one folded
// away with "[locked]" and showing only its name when chosen, the other
// showing its Inbox.
TEST_F(MainWindowStateDisplayTest, MailboxesComeBackAfterARestartTheLockedOneHidden)
{
    const std::string expected = "郵便 [0/0] open|Private [locked] closed";
    {
        x11_test::WindowProgram p({MAIN_WINDOW_STATE_PROGRAM, log.c_str(), "seed"}, k_title);
        ASSERT_TRUE(started(p, 0)) << "the window did not appear";
        dump_log_on_failure();
        EXPECT_EQ(state_after(0, "mailboxes"), expected);
        EXPECT_EQ(p.close(observer), 0);
    }
    // Closing saved the list and each mailbox's settings.
    EXPECT_TRUE(exists(data + "/client.dat"));
    EXPECT_EQ(mailbox_files(), 2);

    const size_t from = lines_now();
    x11_test::WindowProgram p({MAIN_WINDOW_STATE_PROGRAM, log.c_str()}, k_title);
    ASSERT_TRUE(started(p, from)) << "the window did not appear again";
    EXPECT_EQ(state_after(from, "mailboxes"), expected);
    EXPECT_EQ(state_after(from, "inboxes"), "郵便|Private");
    // The locked mailbox's folders are not in the tree.
    EXPECT_EQ(places().count("branch:Mailboxes/Private/Sent"), 0u);
    EXPECT_EQ(places().count("branch:Mailboxes/郵便/Sent"), 1u);
    ASSERT_TRUE(click_until(from, "branch:Mailboxes/Private", "selected Private"));
    ASSERT_TRUE(wait_line_is(from, "pane caption Private"));
    ASSERT_TRUE(click_until(from, "branch:Mailboxes/郵便", "selected 郵便"));
    ASSERT_TRUE(wait_line_is(from, "pane folder 郵便/Inbox"));
    EXPECT_EQ(p.close(observer), 0);
}

// The toolbar hidden through the Interface menu's "Display toolbar" stays
// hidden after a restart; shown again the same way, it is shown after the
// next.
TEST_F(MainWindowStateDisplayTest, AHiddenToolbarStaysHiddenAfterARestart)
{
    for (const char* wanted : {"hidden", "shown"}) {
        const std::string other = std::string(wanted) == "hidden" ? "shown" : "hidden";
        {
            const size_t from = lines_now();
            x11_test::WindowProgram p({MAIN_WINDOW_STATE_PROGRAM, log.c_str()}, k_title);
            ASSERT_TRUE(started(p, from)) << "the window did not appear";
            dump_log_on_failure();
            ASSERT_EQ(state_after(from, "toolbar"), other);
            ASSERT_TRUE(toolbar_toggled(p, from, wanted)) << "the menu's option did not make the toolbar " << wanted;
            EXPECT_EQ(p.close(observer), 0);
        }
        const size_t from = lines_now();
        x11_test::WindowProgram p({MAIN_WINDOW_STATE_PROGRAM, log.c_str()}, k_title);
        ASSERT_TRUE(started(p, from)) << "the window did not appear again";
        EXPECT_EQ(state_after(from, "toolbar"), wanted) << "after the restart";
        EXPECT_EQ(p.close(observer), 0);
    }
}

// Branches clicked in the tree are selected and show their panes.
TEST_F(MainWindowStateDisplayTest, ClickedBranchesShowTheirPanes)
{
    x11_test::WindowProgram p({MAIN_WINDOW_STATE_PROGRAM, log.c_str(), "seed"}, k_title);
    ASSERT_TRUE(started(p, 0)) << "the window did not appear";
    dump_log_on_failure();
    const struct {
        const char* tag;
        const char* selected;
        const char* pane;
    } clicks[] = {
        {"branch:Contacts", "selected Contacts", "pane contacts"},
        {"branch:Mailboxes/郵便/Sent", "selected Sent", "pane folder 郵便/Sent"},
        {"branch:Mailboxes", "selected Mailboxes", "pane overview"},
        {"branch:Settings/Spam/Curses", "selected Curses", "pane settings"},
        {"branch:Mailboxes/郵便", "selected 郵便", "pane folder 郵便/Inbox"},
        {"branch:Mailboxes/Private", "selected Private", "pane caption Private"},
    };
    for (const auto& c : clicks) {
        const size_t from = lines_now();
        ASSERT_TRUE(click_until(from, c.tag, c.selected)) << c.tag;
        EXPECT_TRUE(wait_line_is(from, c.pane)) << c.tag;
    }
    EXPECT_EQ(p.close(observer), 0);
}

// The sidebar's buttons clicked: a mailbox's inbox button selects that
// mailbox's Inbox; Contacts and Settings select their branches.
TEST_F(MainWindowStateDisplayTest, SidebarButtonsClickedSelectTheirBranches)
{
    x11_test::WindowProgram p({MAIN_WINDOW_STATE_PROGRAM, log.c_str(), "seed"}, k_title);
    ASSERT_TRUE(started(p, 0)) << "the window did not appear";
    dump_log_on_failure();
    EXPECT_EQ(state_after(0, "inboxes"), "郵便|Private");
    const struct {
        const char* tag;
        const char* selected;
        const char* pane;
    } clicks[] = {
        {"sidebar:Contacts", "selected Contacts", "pane contacts"},
        {"sidebar:郵便", "selected 郵便", "pane folder 郵便/Inbox"},
        {"sidebar:Settings", "selected Settings", nullptr},
        {"sidebar:Private", "selected Private", "pane caption Private"},
    };
    for (const auto& c : clicks) {
        const size_t from = lines_now();
        ASSERT_TRUE(click_until(from, c.tag, c.selected)) << c.tag;
        if (c.pane) {
            EXPECT_TRUE(wait_line_is(from, c.pane)) << c.tag;
        }
    }
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace

#endif // MAIN_WINDOW_STATE_PROGRAM
