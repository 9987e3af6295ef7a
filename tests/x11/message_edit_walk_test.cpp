// "Edit" on the client's message list, on a real display as a user does
// it: a click on the message, Ctrl+E, the subject changed in the "Edit
// Message" window, Ctrl+S, the window closed, and the list shows the new
// subject with the message still current.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/x11/x11_support.h"

namespace {

namespace fs = std::filesystem;

using x11_test::run_tool;

// Drives the client with real mouse and key input and learns its state from the lines it logs:
// where to click, the subject, the current message, how far the editor is. The data, config and
// runtime folders are set in the environment before the client starts, so it works in a temporary
// tree that is removed after the test. Each action waits for the log line or window that the
// previous one brings.
class MessageEditWalkTest : public x11_test::LogProgramTest {
protected:
    // mkdtemp writes the folder's unique name over the six X's, so this has to be a writable
    // array.
    char root[32] = "/tmp/ostrel-edit-XXXXXX";

    void SetUp() override
    {
        LogProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(root), nullptr);
        for (const char* d : {"/data", "/config", "/run"})
            ASSERT_EQ(::mkdir((std::string(root) + d).c_str(), 0700), 0);
        ::setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (std::string(root) + "/run").c_str(), 1);
        input_release_all();
    }
    void TearDown() override
    {
        dump_log_on_failure();
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            ::unsetenv(v);
        fs::remove_all(root);
        LogProgramTest::TearDown();
    }
    // Clicks the place logged under the tag. A failed assertion leaves just this helper, and the
    // caller's next wait still runs.
    void click_at(const std::string& tag)
    {
        const auto at = places();
        ASSERT_EQ(at.count(tag), 1u) << tag;
        x11_test::move_to(at.at(tag).first, at.at(tag).second);
        ASSERT_TRUE(x11_test::click());
    }
};

TEST_F(MessageEditWalkTest, CtrlEChangesTheSubjectAndTheListShowsIt)
{
    const std::string message = std::string(root) + "/first.eml";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the client reads it.
    std::ofstream(message, std::ios::binary)
        << "From: Alice <alice@example.test>\r\nTo: someone@example.test\r\nSubject: First\r\n"
           "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\nBody\r\n";
    x11_test::WindowProgram p({MESSAGE_EDIT_WALK_PROGRAM, log.c_str(), message.c_str()}, " Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the client did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(wait_line_is(0, "subject 0 First"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("place row0 ", 0) == 0; }));
    click_at("row0");
    ASSERT_TRUE(wait_line_is(0, "current 0"));

    // Taken before Ctrl+E, as the editor is recognised by its absence from this set.
    const std::set<::Window> before = x11_test::viewable_windows(observer);
    ASSERT_TRUE(x11_test::chord({"Control_L", "e"}));
    // Logged just before the editor runs, so its window still has to be waited for.
    ASSERT_TRUE(wait_line_is(0, "editor Edit Message")) << "Ctrl+E did not open the editor";
    const ::Window editor = x11_test::wait_new_window(observer, before);
    ASSERT_NE(editor, 0u) << "no editor window";
    ASSERT_TRUE(x11_test::wait_painted(observer, editor));
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("place edit ", 0) == 0; }));
    click_at("edit");
    // The third line is the subject's: its end, and two words more.
    run_tool({"xdotool", "key", "ctrl+Home", "Down", "Down", "End"});
    // Typed at the end of the line, this turns "First" into "First edited".
    run_tool({"xdotool", "type", "--delay", "30", " edited"});
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
        run_tool({"import", "-window", "root", (std::string(dir) + "/message_edit.png").c_str()});
    ASSERT_TRUE(x11_test::chord({"Control_L", "s"}));
    // The client's timer reports the save only while the editor is open, so this wait has to come
    // before the close.
    ASSERT_TRUE(wait_line_is(0, "editor saved")) << "Ctrl+S did not save";
    // The editor closed: the list reads the message again.
    x11_test::close_request(observer, editor);
    ASSERT_TRUE(wait_line_is(0, "editor closed 1"));
    ASSERT_TRUE(wait_line_is(0, "subject 0 First edited")) << "the list did not show the change";
    // An unchanged value is not logged again, so the latest one is read instead of waiting for a
    // new line.
    EXPECT_EQ(last_state("current"), "0") << "the edited message stays current";
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
        run_tool({"import", "-window", "root", (std::string(dir) + "/message_edited.png").c_str()});
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
