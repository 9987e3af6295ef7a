// The welcome window's sizes, the block-list question that follows it, and
// the start-up shortcut in the session's autostart folder.

#include "client/welcome_window.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "core/text/kx_codepage.h"
#include "tests/support/desktop_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace ostrel;
using namespace kx;
using test_world::DesktopWorld;
using testing::HasSubstr;

TEST(WelcomeSizes, EmsAndFitting)
{
    // 32 ems of a 9-point font at 96 dpi: 384 pixels high; a 480 x 300
    // picture keeps its proportions.
    const Size s = welcome_size_for_ems(32, 480, 300, 9.0, 96);
    EXPECT_EQ(s.height, 384);
    EXPECT_EQ(s.width, 614);
    const Size big = welcome_size_for_ems(46, 480, 300, 9.0, 144);
    EXPECT_EQ(big.height, 828);
    EXPECT_EQ(big.width, 1325);
    struct Row {
        Size size, bound, fitted;
    };
    const Row rows[] = {
        {{600, 400}, {800, 600}, {600, 400}},  // fits: unchanged
        {{800, 600}, {800, 600}, {800, 600}},  // just fits
        {{1600, 1000}, {800, 600}, {800, 500}}, // the width decides
        {{1000, 1600}, {800, 600}, {375, 600}}, // the height decides
        {{1325, 828}, {896, 630}, {896, 560}},
        {{3, 1}, {2, 2}, {2, 1}},               // rounded, then held to the bound
    };
    for (const Row& r : rows) {
        const Size got = welcome_size_fit(r.size, r.bound);
        EXPECT_EQ(got.width, r.fitted.width) << r.size.width << "x" << r.size.height;
        EXPECT_EQ(got.height, r.fitted.height) << r.size.width << "x" << r.size.height;
    }
}

std::vector<std::string> g_asked;
bool g_answer = true;
int g_runs = 0;
std::vector<std::string> g_errors;

bool fake_yes_no(const char* title, const char* text, uint32_t flags)
{
    g_asked.push_back(std::string(title) + "|" + text + "|" + std::to_string(flags));
    return g_answer;
}
void fake_run(WelcomeWindow&, WindowBase*) { ++g_runs; }
void fake_error(const char* text) { g_errors.push_back(text); }

class WelcomeTest : public testing::Test {
protected:
    DesktopWorld world;
    ClientSettings settings;
    WindowBase main;
    WelcomeUi saved{};
    void SetUp() override
    {
        ASSERT_TRUE(world.ready());
        saved = welcome_ui_set({fake_run, fake_yes_no, fake_error});
        email_client().settings = &settings;
        email_client().main_window = &main;
        g_asked.clear();
        g_errors.clear();
        g_runs = 0;
        g_answer = true;
    }
    void TearDown() override
    {
        email_client().main_window = nullptr;
        email_client().settings = nullptr;
        welcome_picture_folder_set(String());
        welcome_ui_set(saved);
    }
};

// Without "greeting.bmp" no window is shown, and the block-list question
// is still asked; its answer sets both block-list checks.
TEST_F(WelcomeTest, WithoutThePictureTheQuestionIsStillAsked)
{
    welcome_picture_folder_set(String::from_cstr(world.data.c_str()));
    settings.find("RoutingBlacklisting")->checked_set(true);
    settings.find("LinkBlacklisting")->checked_set(true);
    g_answer = false;
    welcome_window_show();
    EXPECT_EQ(g_runs, 0);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], "Enable DNSBL?|Do you want to enable DNS blacklist checking?  This slows spam detection, but "
                          "significantly improves the detection rate.|" +
                              std::to_string(0x2200000));
    EXPECT_FALSE(settings.find("RoutingBlacklisting")->checked());
    EXPECT_FALSE(settings.find("LinkBlacklisting")->checked());
    g_answer = true;
    welcome_window_show();
    EXPECT_TRUE(settings.find("RoutingBlacklisting")->checked());
    EXPECT_TRUE(settings.find("LinkBlacklisting")->checked());

    // No main window: nothing at all.
    email_client().main_window = nullptr;
    welcome_window_show();
    EXPECT_EQ(g_asked.size(), 2u);
}

// "Launch at startup": the autostart entry written (replacing an old one)
// and removed; turning it off without one shows nothing.
TEST_F(WelcomeTest, TheStartUpShortcutIsWrittenAndRemoved)
{
    const std::string entry = world.config + "/autostart/Ostrel.desktop";
    String path_w = startup_shortcut_path_w();
    String path;
    (void)wide_to_multibyte(path_w.data_w(), path_w.length / 2, path, CP_UTF8_CODEPAGE, nullptr, 0);
    EXPECT_EQ(std::string(path.data ? path.data : ""), entry);

    startup_shortcut_set(false);
    EXPECT_TRUE(g_errors.empty());
    startup_shortcut_set(true);
    EXPECT_EQ(DesktopWorld::validate(entry), "");
    EXPECT_THAT(DesktopWorld::read(entry), HasSubstr("Exec="));
    EXPECT_THAT(DesktopWorld::read(entry), HasSubstr("Name=Ostrel\n"));
    startup_shortcut_set(true);
    EXPECT_EQ(DesktopWorld::validate(entry), "");

    // The command follows the setting.
    settings.find("Startup")->checked_set(false);
    startup_shortcut_command();
    struct stat st {};
    EXPECT_NE(::stat(entry.c_str(), &st), 0);
    settings.find("Startup")->checked_set(true);
    startup_shortcut_command();
    EXPECT_EQ(::stat(entry.c_str(), &st), 0);
    startup_shortcut_set(false);
    EXPECT_NE(::stat(entry.c_str(), &st), 0);
    EXPECT_TRUE(g_errors.empty());
}

} // namespace
