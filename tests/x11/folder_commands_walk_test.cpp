// The folder commands in the client itself, as a user who has the mailbox
// "Home" goes about them: the mailbox selected in the tree with the
// keyboard, Mailbox > Create folder, the name typed into "Create Folder",
// the folder's directory awaited on disk; then Folder > Delete folder and
// OK in "Delete Folder", the directory awaited gone. With OSTREL_SCREENSHOT_DIR set, the
// windows are photographed there to be looked at.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class FolderCommandsWalk : public x11_test::LogProgramTest {
protected:
    std::string root;
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        root = folder;
        for (const char* d : {"/data", "/config", "/config/Korvex", "/run"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        // A user who has run the program before: no first-run skin choice.
        std::ofstream(root + "/config/Korvex/globals.ini") << "[Korvex]\nVersion=15.0\n";
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        // Who made it their mail program: no start asks about it.
        ASSERT_TRUE(x11_test::mail_program_registered());
    }
    void TearDown() override
    {
        input_release_all();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }
    static bool exists(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    static std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static ::Window window_titled(const char* pattern)
    {
        const std::string out = run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", pattern});
        const std::string id = out.substr(0, out.find_first_of("\r\n "));
        return id.empty() ? 0 : ::Window(std::stoul(id));
    }
    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
};

TEST_F(FolderCommandsWalk, CreateAFolderUnderTheMailboxAndDeleteIt)
{
    const std::string seed = std::string("'") + CLIENT_ITEMS_PROGRAM + "' seed '" + log + "'";
    ASSERT_EQ(std::system(seed.c_str()), 0) << (dump_log_on_failure(), "the settings were not written");
    const std::string home = root + "/data/Quorvanta/Email Client/Home";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
    x11_test::move_to(1, 1);
    // The tree starts on "Mailboxes": Down selects the mailbox "Home".
    // Mailbox menu: its first entry (Compose) is disabled, so the first
    // Down reaches "Create folder".
    run_tool({"xdotool", "key", "Down"});
    x11_test::keys({"alt+x"});
    run_tool({"xdotool", "key", "Down", "Return"});
    ::Window create = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return (create = window_titled("^Create Folder$")) != 0; }))
        << "Mailbox > Create folder opened no window";
    ASSERT_TRUE(x11_test::focus_wait(observer, create)) << "Create Folder never had the keys";
    run_tool({"xdotool", "type", "--delay", "20", "Lunch"});
    look(create, "create-folder.png");
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(x11_test::wait_until([&] { return exists(home + "/Lunch"); })) << "no folder directory";
    EXPECT_TRUE(x11_test::wait_until([&] { return window_titled("^Create Folder$") == 0; }));
    EXPECT_TRUE(x11_test::wait_until([&] { return bytes(home + "/mailbox.dat").find("Lunch") != std::string::npos; }))
        << "the mailbox's settings do not name the folder";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    // The new folder is selected: Folder menu, its first entry highlighted,
    // Down to "Delete folder".
    x11_test::keys({"alt+d"});
    run_tool({"xdotool", "key", "Down", "Return"});
    ::Window question = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return (question = window_titled("^Delete Folder$")) != 0; }))
        << "Folder > Delete folder asked nothing";
    ASSERT_TRUE(x11_test::focus_wait(observer, question)) << "Delete Folder never had the keys";
    look(question, "delete-folder.png");
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(x11_test::wait_until([&] { return !exists(home + "/Lunch"); })) << "the folder stayed on disk";
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
