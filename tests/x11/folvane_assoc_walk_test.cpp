// The editor's Disassociate on a real display, as a user meets it: many
// file types of the editor's in the check list (one with a long name),
// "Check all", OK, the success box answered with Enter, and every type
// given its previous class back (or "txtfile").

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/x11/x11_support.h"

#ifdef FOLVANE_ASSOC_WALK_PROGRAM

namespace {

namespace fs = std::filesystem;

using x11_test::run_tool;

class FolvaneAssocWalkTest : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        LogProgramTest::SetUp();
        home = std::string(folder) + "/home";
        fs::create_directories(home);
        // The registry store and the desktop's files of a user of the
        // case's own.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* was = std::getenv(name);
            saved.emplace_back(name, was ? std::string(was) : std::string("\x01"));
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        fs::remove_all(home);
        LogProgramTest::TearDown();
    }
    void screenshot(const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name + ".png").c_str()});
    }
    void click_at(const std::string& tag)
    {
        const auto at = places();
        ASSERT_EQ(at.count(tag), 1u) << tag;
        x11_test::move_to(at.at(tag).first, at.at(tag).second);
        ASSERT_TRUE(x11_test::click());
    }
    std::string home;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(FolvaneAssocWalkTest, CheckAllThenOkGivesEveryTypeBack)
{
    x11_test::WindowProgram p({FOLVANE_ASSOC_WALK_PROGRAM, log.c_str()}, "^Folvane Associations$");
    ASSERT_FALSE(p.id.empty()) << (dump_log_on_failure(), "the window did not appear");
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(wait_line_is(0, "list 14")) << (dump_log_on_failure(), "no check list");
    std::string id;
    ASSERT_TRUE(x11_test::wait_until([&] {
        id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Disassociate$"});
        return !id.empty();
    })) << "the check list did not show";
    const ::Window list = static_cast<::Window>(std::stoul(id));
    ASSERT_TRUE(x11_test::wait_painted(observer, list));
    ASSERT_TRUE(x11_test::wait_focused(observer, list));
    screenshot("folvane-disassociate-list");

    click_at("checkall");
    ASSERT_FALSE(HasFailure());
    // OK is offered once an entry is checked: the click on it ends the list.
    const auto with_list = x11_test::viewable_windows(observer);
    click_at("ok");
    const ::Window done = x11_test::wait_new_window(observer, with_list);
    ASSERT_NE(done, 0u) << (dump_log_on_failure(), "no success box");
    ASSERT_TRUE(x11_test::wait_focused(observer, done));
    screenshot("folvane-disassociate-done");
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(wait_line_is(0, "result 1")) << (dump_log_on_failure(), "");
    EXPECT_EQ(count_of("class .alpha previous0"), 1);
    EXPECT_EQ(count_of("class .beta txtfile"), 1);
    EXPECT_EQ(count_of("class .a-very-long-extension-name-for-notes-kept-by-the-editor previous12"), 1);
    EXPECT_EQ(count_of("class .txt txtfile"), 1);
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace

#endif // FOLVANE_ASSOC_WALK_PROGRAM
