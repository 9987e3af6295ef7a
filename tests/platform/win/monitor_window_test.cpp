// MonitorFromWindow: the monitor that holds most of a window, and the
// fallbacks for a window that is gone.

#include <gtest/gtest.h>

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_monitor.h"
#include "tests/platform/win/win_support.h"

namespace kx {
namespace {

// Checks which monitor a window is assigned to, using two equal monitors side by side. The base
// fixture is set up first and torn down last, with the monitor list installed and removed in
// between. Windows on the left, on the right and across the edge are compared with handles looked
// up from that list.
class MonitorFromWindow : public wintest::WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        const PfMonitorDesc two[] = {
            {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 0, true},
            {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 96, 0, false},
        };
        ASSERT_TRUE(pf_monitors_set(two, 2));
    }
    void TearDown() override {
        pf_monitors_set(nullptr, 0);
        WinTest::TearDown();
    }
};

TEST_F(MonitorFromWindow, TheMonitorHoldingMostOfTheWindow) {
    HMONITOR left = pf_monitor_primary();
    HMONITOR right = pf_monitor_from_point({2000, 10}, PF_MONITOR_DEFAULTTONULL);
    ASSERT_NE(right, 0u);
    HWND on_left = make(PF_WS_OVERLAPPEDWINDOW, 0, 10, 20, 300, 200);
    HWND on_right = make(PF_WS_OVERLAPPEDWINDOW, 0, 2000, 100, 300, 200);
    // 100 columns on the left monitor, 200 on the right.
    HWND across = make(PF_WS_OVERLAPPEDWINDOW, 0, 1820, 100, 300, 200);
    EXPECT_EQ(pf_monitor_from_window(on_left, PF_MONITOR_DEFAULTTONULL), left);
    EXPECT_EQ(pf_monitor_from_window(on_right, PF_MONITOR_DEFAULTTONULL), right);
    EXPECT_EQ(pf_monitor_from_window(across, PF_MONITOR_DEFAULTTONULL), right);
    pf_destroy_window(on_right);
    // Once the window is destroyed its last position no longer counts: even the nearest fallback
    // gives the left, primary monitor, although the window stood on the right one.
    EXPECT_EQ(pf_monitor_from_window(on_right, PF_MONITOR_DEFAULTTONULL), 0u);
    EXPECT_EQ(pf_monitor_from_window(on_right, PF_MONITOR_DEFAULTTONEAREST), left);
}

}  // namespace
}  // namespace kx
