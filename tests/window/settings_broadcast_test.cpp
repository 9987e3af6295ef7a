// Windows and the settings broadcast: a setting changed by a second
// framework process is reloaded by every window of this one, each of which
// repaints once; a redraw repaints without reloading; a refresh acts on the
// setting's flag word. The second process is this test program again,
// running only SettingsBroadcastChild.Run with the variable below set.

#include "platform/win/pf_win_instances.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/support/self_child.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx {
namespace {

constexpr const char* k_child_variable = "KX_SETTINGS_BROADCAST_CHILD";
// A setting whose change repaints window contents (flag SETTING_REPAINT).
constexpr int k_setting = SETTING_ID_BA_DROPDOWN_S;

class BroadcastWindow : public WindowBase {
public:
    int paints = 0;
    int refreshes = 0;
    int redraws = 0;
    int frame_changes = 0;
    int relayouts = 0;

    ~BroadcastWindow() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    void paint() override
    {
        ++paints;
        WindowBase::paint();
    }
    void setting_refresh(int32_t id) override
    {
        ++refreshes;
        WindowBase::setting_refresh(id);
    }
    void redraw_all() override
    {
        ++redraws;
        WindowBase::redraw_all();
    }
    void frame_changed() override { ++frame_changes; }
    void relayout_post() override { ++relayouts; }
};

// Dispatches what arrives until done answers true; at most about a minute,
// so that a lost message fails the test instead of hanging it.
template <class Done>
bool pump_until(Done done)
{
    for (int waited = 0; waited < 600 && !done(); ++waited) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            pf_dispatch_message(&m);
    }
    return done();
}

// Everything already queued, then nothing more.
void pump_all()
{
    PfMsg m;
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        pf_dispatch_message(&m);
}

TEST(SettingsBroadcastChild, Run)
{
    if (!std::getenv(k_child_variable))
        GTEST_SKIP() << "run by SettingsBroadcast.ASecondProcessChangesASettingBothWindowsReloadAndRepaintOnce";
    framework_folders_init();
    setting_table_clear();
    setting_define_all();
    settings_reset_all();
    std::printf("ready\n");
    std::fflush(stdout);
    setting_write(k_setting, 0, Var(std::atoi(std::getenv(k_child_variable))));
    std::printf("written\n");
    std::fflush(stdout);
    pf_instances_stop();
    setting_table_clear();
}

class SettingsBroadcast : public ::testing::Test {
protected:
    FrameworkWorld world;
    BroadcastWindow first;
    BroadcastWindow second;

    void SetUp() override
    {
        // Shown: only a visible window is repainted.
        ASSERT_NE(native_attach(first, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
        ASSERT_NE(native_attach(second, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
        pump_all();
        first.paints = second.paints = 0;
    }
    // One count of both windows.
    void expect_both(const char* what, int BroadcastWindow::*count, int expected)
    {
        EXPECT_EQ(first.*count, expected) << "the first window's " << what;
        EXPECT_EQ(second.*count, expected) << "the second window's " << what;
    }
};

TEST_F(SettingsBroadcast, ASecondProcessChangesASettingBothWindowsReloadAndRepaintOnce)
{
    ASSERT_TRUE(pf_instances_joined());
    const int before = setting_get_int(k_setting);
    const int wanted = before == 7 ? 8 : 7;
    FILE* child = test_support::self_child_start("SettingsBroadcastChild.Run", k_child_variable, std::to_string(wanted));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(test_support::self_child_line(child, "ready"), "ready\n");
    EXPECT_EQ(test_support::self_child_line(child, "written"), "written\n");
    EXPECT_EQ(test_support::self_child_line(child, "[  PASSED  ]"), "[  PASSED  ] 1 test.\n");
    EXPECT_EQ(test_support::self_child_end(child), 0);

    ASSERT_TRUE(pump_until([&] { return first.refreshes > 0 && second.refreshes > 0; }));
    ASSERT_TRUE(pump_until([&] { return first.paints > 0 && second.paints > 0; }));
    pump_all();
    // The value the other process stored is this process's now.
    EXPECT_EQ(setting_get_int(k_setting), wanted);
    expect_both("refreshes", &BroadcastWindow::refreshes, 1);
    expect_both("paints", &BroadcastWindow::paints, 1);
    EXPECT_EQ(first.redraws + second.redraws, 0);

    // A redraw repaints, lays out and redraws the frame, and reloads
    // nothing: a value changed in the file behind the process's back stays
    // unread.
    ASSERT_TRUE(ini_write_int(SETTINGS_SECTION, "BA_Dropdown_S", wanted + 1, settings_ini_path().data));
    framework_broadcast_post(BROADCAST_REDRAW, 0);
    ASSERT_TRUE(pump_until([&] { return first.paints > 1 && second.paints > 1; }));
    pump_all();
    EXPECT_EQ(setting_get_int(k_setting), wanted);
    expect_both("redraws", &BroadcastWindow::redraws, 1);
    expect_both("paints", &BroadcastWindow::paints, 2);
    EXPECT_EQ(first.relayouts, 1);
    EXPECT_EQ(first.refreshes, 1);
}

TEST_F(SettingsBroadcast, ARefreshActsOnTheSettingsFlagWord)
{
    struct Row {
        const char* note;
        int id;
        int frame_changes, relayouts;
        bool repaints;
    };
    const Row rows[] = {
        {"contents repaint", SETTING_ID_BA_DROPDOWN_S, 0, 0, true},
        {"a networking setting touches nothing", SETTING_ID_USE_OS_DNS, 0, 0, false},
        {"caption metrics re-frame the window", SETTING_ID_CAPTION_HEIGHT, 1, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        first.frame_changes = first.relayouts = first.paints = 0;
        const uint32_t flags = setting_flags(r.id);
        first.on_broadcast(BROADCAST_SETTING_REFRESH, r.id);
        pump_all();
        EXPECT_EQ(first.frame_changes > 0, (flags & (SETTING_CAPTION_METRICS | SETTING_BORDER_THICKNESS |
                                                     SETTING_FRAME_SWITCH)) != 0);
        EXPECT_EQ(first.frame_changes, r.frame_changes);
        EXPECT_EQ(first.paints > 0, r.repaints || (flags & SETTING_REPAINT) != 0);
        EXPECT_EQ(first.refreshes > 0, true);
    }
    // An unknown code is nobody's business.
    const int refreshes = first.refreshes;
    first.on_broadcast(0x12345678, 3);
    EXPECT_EQ(first.refreshes, refreshes);
}

} // namespace
} // namespace kx
