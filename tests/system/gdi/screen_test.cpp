// The screen: metrics and DPI from the screen's DC, the monitor list on the
// headless backend with two monitors set up (inclusive rectangles, the
// three DPI pairs, device names), the best monitor of a rectangle,
// workspace and screen coordinates, the virtual screen, system metrics.

#include "system/gdi/kx_screen.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_monitor.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// A primary 1920 x 1080 monitor and, to its right, a 1280 x 1024 one at 144
// dots per inch (its panel 160) with the taskbar along its left edge.
const PfMonitorDesc k_two[] = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 0, true},
    {{1920, 0, 3200, 1024}, {1980, 0, 3200, 1024}, 144, 160, false},
};

class Screen : public testing::Test {
protected:
    PfScreen saved;
    void SetUp() override
    {
        saved = pf_gdi_screen();
        pf_gdi_screen_set(PfScreen{});
        pf_monitors_set(nullptr, 0);
        monitors_read();
    }
    void TearDown() override
    {
        pf_gdi_screen_set(saved);
        pf_monitors_set(nullptr, 0);
        monitors_read();
    }
    void two_monitors()
    {
        ASSERT_TRUE(pf_monitors_set(k_two, 2));
        monitors_read();
    }
};

TEST_F(Screen, MetricsAndDpi)
{
    EXPECT_EQ(screen_dpi_x(), 96);
    EXPECT_EQ(screen_dpi_y(), 96);
    EXPECT_EQ(screen_colour_depth(), 32);
    EXPECT_EQ(dpi_scale(1.5), 144);
    EXPECT_EQ(inches_to_pixels_y(0.1389), 13);
    EXPECT_EQ(screen_width(), 1920);
    EXPECT_EQ(screen_height(), 1080);
    EXPECT_EQ(screen_size(), Size(1920, 1080));
    EXPECT_EQ(screen_rect(), Rect(0, 0, 1919, 1079));
    // The cache holds until it is read again.
    pf_gdi_screen_set(PfScreen{2560, 1440, 144, 24});
    EXPECT_EQ(screen_dpi_x(), 96);
    screen_metrics_read();
    EXPECT_EQ(screen_dpi_x(), 144);
    EXPECT_EQ(screen_colour_depth(), 24);
    EXPECT_EQ(dpi_scale(0.5), 72);
    EXPECT_EQ(inches_to_pixels_y(0.1389), 20);
    EXPECT_FALSE(aero_glass_available()); // Windows 10 here, and 24 bits
}

TEST_F(Screen, OneMonitorByDefault)
{
    ASSERT_EQ(monitor_count(), 1);
    const DisplayMonitor* m = monitor_entry(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->monitor, Rect(0, 0, 1919, 1079));
    EXPECT_EQ(m->work, Rect(0, 0, 1919, 1039));
    EXPECT_EQ(m->flags, DISPLAY_MONITOR_PRIMARY);
    EXPECT_STREQ(m->device.data, "\\\\.\\DISPLAY1");
    EXPECT_EQ(m->dpi_effective, Size(96, 96));
    EXPECT_TRUE(work_area_read());
    EXPECT_EQ(work_area(), Rect(0, 0, 1919, 1039));
    EXPECT_EQ(virtual_screen_width(), 1920);
    EXPECT_EQ(monitor_entry(1), nullptr);
    EXPECT_EQ(monitor_entry(-1), nullptr);
}

TEST_F(Screen, TwoMonitors)
{
    two_monitors();
    ASSERT_EQ(monitor_count(), 2);
    const DisplayMonitor* right = monitor_entry(1);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->monitor, Rect(1920, 0, 3199, 1023));
    EXPECT_EQ(right->work, Rect(1980, 0, 3199, 1023));
    EXPECT_EQ(right->flags, 0u);
    EXPECT_STREQ(right->device.data, "\\\\.\\DISPLAY2");
    EXPECT_EQ(right->dpi_effective, Size(144, 144));
    EXPECT_EQ(right->dpi_angular, Size(160, 160));
    EXPECT_EQ(right->dpi_raw, Size(160, 160));
    // A panel DPI not given is the effective one.
    EXPECT_EQ(monitor_entry(0)->dpi_raw, Size(96, 96));
    EXPECT_EQ(monitor_primary_index(), 0);
    EXPECT_EQ(virtual_screen_rect(), Rect(0, 0, 3199, 1079));
    EXPECT_EQ(virtual_screen_width(), 3200);
    EXPECT_EQ(monitor_rect(1), Rect(1920, 0, 3199, 1023));
    EXPECT_EQ(monitor_rect(7), Rect(0, 0, 1919, 1079)); // the primary's

    // The monitor sharing most of the rectangle; none for one off every
    // monitor, which then gets the screen.
    struct Case {
        Rect rect;
        int index;
    } cases[] = {
        {Rect(1900, 0, 2100, 100), 1},
        {Rect(1800, 0, 1950, 100), 0},
        {Rect(1919, 1079, 1919, 1079), 0},
        {Rect(1920, 0, 1920, 0), 1},
        {Rect(5000, 5000, 5100, 5100), -1},
        {Rect(2000, 1050, 2100, 1079), -1}, // below the right monitor
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitor_for_rect(c.rect), c.index) << c.rect.left << "," << c.rect.top;
    EXPECT_EQ(monitor_work_rect_for(Rect(2000, 10, 2100, 110)), Rect(1980, 0, 3199, 1023));
    EXPECT_EQ(monitor_rect_for(Rect(2000, 10, 2100, 110)), Rect(1920, 0, 3199, 1023));
    EXPECT_EQ(monitor_work_rect_for(Rect(5000, 5000, 5100, 5100)), Rect(0, 0, 1919, 1079));

    // Workspace coordinates count from the work area's corner.
    EXPECT_EQ(rect_workspace_to_screen(Rect(2000, 10, 2100, 110)), Rect(2060, 10, 2160, 110));
    EXPECT_EQ(rect_screen_to_workspace(Rect(2060, 10, 2160, 110)), Rect(2000, 10, 2100, 110));
    EXPECT_EQ(rect_workspace_to_screen(Rect(10, 10, 100, 100)), Rect(10, 10, 100, 100));

    // Back to one monitor: the list follows once read again.
    pf_monitors_set(nullptr, 0);
    monitors_read();
    EXPECT_EQ(monitor_count(), 1);
    EXPECT_EQ(virtual_screen_width(), 1920);
}

TEST_F(Screen, PrimaryNotFirst)
{
    const PfMonitorDesc swapped[] = {
        {{-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, 96, 0, false},
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 0, true},
    };
    ASSERT_TRUE(pf_monitors_set(swapped, 2));
    monitors_read();
    EXPECT_EQ(monitor_primary_index(), 1);
    EXPECT_EQ(monitor_rect(-1), Rect(0, 0, 1919, 1079));
    EXPECT_EQ(virtual_screen_rect(), Rect(-1280, 0, 1919, 1079));
    EXPECT_EQ(virtual_screen_width(), 3200);
}

TEST_F(Screen, SystemMetricsAtTheSystemDpi)
{
    EXPECT_EQ(small_icon_width(), pf_get_system_metrics(PF_SM_CXSMICON));
    EXPECT_EQ(small_icon_size(), Size(pf_get_system_metrics(PF_SM_CXSMICON), pf_get_system_metrics(50)));
    EXPECT_EQ(frame_width(), pf_get_system_metrics(PF_SM_CXSIZEFRAME));
    EXPECT_EQ(frame_height(), pf_get_system_metrics(PF_SM_CYSIZEFRAME));
    EXPECT_EQ(border_width(), pf_get_system_metrics(PF_SM_CXFIXEDFRAME));
    EXPECT_EQ(border_height(), pf_get_system_metrics(PF_SM_CYFIXEDFRAME));
    EXPECT_EQ(vscroll_width(), 17);
    EXPECT_EQ(hscroll_height(), 17);
    EXPECT_EQ(caption_height(), 23);
    EXPECT_EQ(small_icon_width(), 16);
    EXPECT_TRUE(drop_shadow_enabled());
    EXPECT_EQ(system_color(5), pf_get_sys_color(5));
}

} // namespace
} // namespace kx
