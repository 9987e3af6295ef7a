// The client's menus on a real display, used as a new user would: each
// menu opened with Alt and its underlined letter, an option chosen by its
// own letter, and its effect awaited where it shows (the settings file);
// the Interface menu's colour picker opened from the arrow keys, and the
// diagnostics report by Ctrl+Alt+G.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class ClientMenusTest : public x11_test::ProgramTest {
protected:
    char root[32] = "/tmp/ostrel-menus-XXXXXX";
    std::string data;
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(root), nullptr);
        data = std::string(root) + "/data";
        const std::string config = std::string(root) + "/config", run = std::string(root) + "/run";
        for (const std::string& d : {data, config, run, config + "/Korvex"})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        // A user who has run the program before: no first-run skin choice
        // stands in front of the main window.
        FILE* globals = std::fopen((config + "/Korvex/globals.ini").c_str(), "w");
        ASSERT_NE(globals, nullptr);
        std::fputs("[Korvex]\nVersion=15.0\n", globals);
        std::fclose(globals);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        // Who made it their mail program and has settings: neither the
        // welcome window nor a question stands in front either.
        ASSERT_TRUE(x11_test::mail_program_registered());
        ASSERT_TRUE(x11_test::client_settings_seeded());
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        (void)std::system(("rm -rf '" + std::string(root) + "'").c_str());
        x11_test::ProgramTest::TearDown();
    }
    static bool exists(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
};

TEST_F(ClientMenusTest, MenusOpenByTheirLettersAndSaveSettingsWritesTheFile)
{
    const std::string settings = data + "/Quorvanta/Email Client/client.dat";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    // The file the start read goes; only saving makes it again.
    ASSERT_EQ(::unlink(settings.c_str()), 0);
    // Keys once the server shows the window with the keys.
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
    // Every menu of the client's, the Message menu built as it opens; each
    // letter moves to its menu.
    for (const char* key : {"alt+c", "alt+x", "alt+d", "alt+m", "alt+a", "alt+t"})
        run_tool({"xdotool", "key", key});
    run_tool({"xdotool", "key", "Escape"});
    // Interface, "Color picker" (the thirteenth entry): the framework's
    // picker opens over the main window; closed from its frame.
    // The pointer out of the way: an entry under it would take the
    // highlight from the keys.
    x11_test::move_to(1, 1);
    const std::set<::Window> before = x11_test::viewable_windows(observer);
    x11_test::keys({"alt+i"});
    ASSERT_NE(x11_test::wait_new_window(observer, before), 0u) << "the Interface menu did not open";
    for (int i = 0; i < 12; ++i)
        run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Return"});
    std::string picker;
    ASSERT_TRUE(x11_test::wait_until([&] {
        picker = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Color Picker$"});
        return !picker.empty();
    })) << "Interface > Color picker opened no picker";
    x11_test::close_request(observer, std::stoul(picker.substr(0, picker.find('\n'))));
    ASSERT_TRUE(x11_test::wait_until([&] {
        return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Color Picker$"}).empty();
    })) << "the picker did not close";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    // Ctrl+Alt+G: the diagnostics report over the main window.
    x11_test::keys({"ctrl+alt+g"});
    std::string report;
    ASSERT_TRUE(x11_test::wait_until([&] {
        report = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Korvex Debug Window$"});
        return !report.empty();
    })) << "Ctrl+Alt+G showed no report";
    x11_test::close_request(observer, std::stoul(report.substr(0, report.find('\n'))));
    ASSERT_TRUE(x11_test::wait_until([&] {
        return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Korvex Debug Window$"}).empty();
    })) << "the report did not close";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    // File, "Save settings".
    x11_test::keys({"alt+f"});
    run_tool({"xdotool", "key", "s"});
    EXPECT_TRUE(x11_test::wait_until([&] { return exists(settings); })) << "the settings were not saved";
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
