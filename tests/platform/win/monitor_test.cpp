// Monitors: the default monitor from the screen, finding a monitor by point
// and rectangle with each fallback, a two-monitor list, the monitor records
// and their device names, DPI per monitor.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_monitor.h"

namespace kx {
namespace {

// Checks how the monitor list answers lookups by point and rectangle, record and DPI queries,
// enumeration and the metrics built on it. Each test starts from a 1920 by 1080 screen with no
// list; those about two monitors install their table first and look up handles from it. The list
// is shared state, and replacing it can make earlier handles invalid, so the order of these calls
// matters.
struct Monitors : ::testing::Test {
    PfScreen saved;
    void SetUp() override {
        saved = pf_gdi_screen();
        pf_gdi_screen_set(PfScreen{});
        pf_monitors_set(nullptr, 0);
    }
    void TearDown() override {
        pf_gdi_screen_set(saved);
        pf_monitors_set(nullptr, 0);
    }
};

// A primary 1920x1080 monitor and, to its right, a 1280x1024 one at 144
// dots per inch (its panel 160) with the taskbar along its left edge.
const PfMonitorDesc two[] = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 0, true},
    {{1920, 0, 3200, 1024}, {1980, 0, 3200, 1024}, 144, 160, false},
};

// Uses EXPECT because ASSERT cannot appear in a function that returns a value. The fresh record
// already carries the size of the plain form, which the call checks.
PfMonitorInfo info_of(HMONITOR m) {
    PfMonitorInfo info;
    EXPECT_TRUE(pf_get_monitor_info_a(m, &info));
    return info;
}

TEST_F(Monitors, DefaultMonitorIsTheScreenLessTheTaskbar) {
    HMONITOR m = pf_monitor_primary();
    ASSERT_NE(m, 0u);
    PfMonitorInfo info = info_of(m);
    EXPECT_EQ(info.monitor, (PfRect{0, 0, 1920, 1080}));
    EXPECT_EQ(info.work, (PfRect{0, 0, 1920, 1040}));
    EXPECT_EQ(info.flags, PF_MONITORINFOF_PRIMARY);

    // It follows the screen; the taskbar grows with the DPI.
    pf_gdi_screen_set(PfScreen{1280, 720, 144, 32});
    // The primary handle is asked for again after the screen has changed. The 40-pixel taskbar
    // becomes 40 * 144 / 96 = 60, which leaves 720 - 60 = 660 rows.
    info = info_of(pf_monitor_primary());
    EXPECT_EQ(info.monitor, (PfRect{0, 0, 1280, 720}));
    EXPECT_EQ(info.work, (PfRect{0, 0, 1280, 660}));
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CXSCREEN), 1280);
    uint32_t x = 0, y = 0;
    EXPECT_EQ(pf_get_dpi_for_monitor(pf_monitor_primary(), PF_MDT_EFFECTIVE_DPI, &x, &y), PF_S_OK);
    EXPECT_EQ(x, 144u);
    EXPECT_EQ(pf_get_dpi_for_system(), 144u);
}

TEST_F(Monitors, FromPointWithEachFallback) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    // Without a fallback a miss would show as 0, so these two handles are real hits. Column 1920
    // already belongs to the right monitor: left and top edges are inside a rectangle, right and
    // bottom edges are not.
    HMONITOR left = pf_monitor_from_point({0, 0}, PF_MONITOR_DEFAULTTONULL);
    HMONITOR right = pf_monitor_from_point({1920, 0}, PF_MONITOR_DEFAULTTONULL);
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    ASSERT_NE(left, right);
    EXPECT_EQ(left, pf_monitor_primary());

    // The monitor expected under each fallback. Nearest goes by distance: (2000, 1050) is 27 rows
    // below the right monitor but 81 columns past the left one, while (1920, 1080) is one pixel
    // diagonally off the left and 57 rows below the right.
    struct Case {
        PfPoint point;
        HMONITOR to_null, to_primary, to_nearest;
    } cases[] = {
        {{100, 100}, left, left, left},
        {{1919, 1079}, left, left, left},
        {{3199, 1023}, right, right, right},
        // Below the smaller monitor, still beside the larger.
        {{2000, 1050}, 0, left, right},
        {{3500, 10}, 0, left, right},
        {{-40, 500}, 0, left, left},
        {{1920, 1080}, 0, left, left},
        {{5000, 5000}, 0, left, right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(pf_monitor_from_point(c.point, PF_MONITOR_DEFAULTTONULL), c.to_null);
        EXPECT_EQ(pf_monitor_from_point(c.point, PF_MONITOR_DEFAULTTOPRIMARY), c.to_primary);
        EXPECT_EQ(pf_monitor_from_point(c.point, PF_MONITOR_DEFAULTTONEAREST), c.to_nearest);
    }
}

TEST_F(Monitors, FromRectTakesTheLargestShare) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    HMONITOR left = pf_monitor_primary();
    HMONITOR right = pf_monitor_from_point({2000, 10}, PF_MONITOR_DEFAULTTONULL);

    // The primary fallback has no field: the loop works it out as the monitor hit or else the left
    // one. The row from 1800 to 1940 has 120 columns on the left and 20 on the right; the inverted
    // one counts as the point (2500, 2000).
    struct Case {
        PfRect rect;
        HMONITOR to_null, to_nearest;
    } cases[] = {
        {{100, 100, 500, 400}, left, left},
        // Across the edge: 20 columns on the left, 80 on the right.
        {{1900, 100, 2000, 200}, right, right},
        {{1800, 100, 1940, 200}, left, left},
        {{4000, 0, 4100, 100}, 0, right},
        {{-300, -300, -100, -100}, 0, left},
        // An empty rectangle counts as its corner.
        {{2500, 500, 2500, 500}, right, right},
        {{2500, 2000, 2400, 1900}, 0, right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top);
        EXPECT_EQ(pf_monitor_from_rect(&c.rect, PF_MONITOR_DEFAULTTONULL), c.to_null);
        EXPECT_EQ(pf_monitor_from_rect(&c.rect, PF_MONITOR_DEFAULTTOPRIMARY), c.to_null ? c.to_null : left);
        EXPECT_EQ(pf_monitor_from_rect(&c.rect, PF_MONITOR_DEFAULTTONEAREST), c.to_nearest);
    }
    // A null rectangle gives 0 even when the nearest monitor is asked for.
    EXPECT_EQ(pf_monitor_from_rect(nullptr, PF_MONITOR_DEFAULTTONEAREST), 0u);
}

TEST_F(Monitors, RecordsAndDeviceNames) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    HMONITOR right = pf_monitor_from_point({2000, 10}, PF_MONITOR_DEFAULTTONULL);

    PfMonitorInfoExA a;
    // The call gets the embedded plain record, and cb_size inside it tells that a device name
    // follows. The number in the name is the position in the list, counted from 1.
    ASSERT_TRUE(pf_get_monitor_info_a(right, &a.info));
    EXPECT_EQ(a.info.monitor, two[1].rect);
    EXPECT_EQ(a.info.work, two[1].work);
    EXPECT_EQ(a.info.flags, 0u);
    EXPECT_STREQ(a.device, "\\\\.\\DISPLAY2");

    PfMonitorInfoExW w;
    ASSERT_TRUE(pf_get_monitor_info_w(pf_monitor_primary(), &w.info));
    EXPECT_EQ(std::u16string(w.device), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(w.info.flags, PF_MONITORINFOF_PRIMARY);

    // The plain record is filled up to its 40 bytes and no further.
    PfMonitorInfoExA plain;
    // Marks the name field so that a write past the plain record shows. The size is then lowered
    // because a fresh extended record announces the larger one.
    std::memset(plain.device, 'x', sizeof plain.device);
    plain.info.cb_size = sizeof(PfMonitorInfo);
    ASSERT_TRUE(pf_get_monitor_info_a(right, &plain.info));
    EXPECT_EQ(plain.info.monitor, two[1].rect);
    EXPECT_EQ(plain.device[0], 'x');

    // Each form takes its own extended size only.
    for (uint32_t size : {0u, 39u, 41u, 104u}) {
        SCOPED_TRACE(size);
        // 104 is the wide extended size, 40 + 2 * 32 bytes; the ANSI one is 72, which the wide
        // call refuses in turn below.
        a.info.cb_size = size;
        pf_last_error_set(0);
        EXPECT_FALSE(pf_get_monitor_info_a(right, &a.info));
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    }
    w.info.cb_size = 72;
    EXPECT_FALSE(pf_get_monitor_info_w(right, &w.info));
    EXPECT_FALSE(pf_get_monitor_info_a(right, nullptr));
}

TEST_F(Monitors, HandlesOfAReplacedListAreRefused) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    HMONITOR right = pf_monitor_from_point({2000, 10}, PF_MONITOR_DEFAULTTONULL);
    // The shorter list drops the second monitor, so the handle taken before must stop working.
    ASSERT_TRUE(pf_monitors_set(two, 1));
    PfMonitorInfo info;
    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_monitor_info_a(right, &info));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_MONITOR_HANDLE);
    uint32_t x, y;
    EXPECT_EQ(pf_get_dpi_for_monitor(right, PF_MDT_EFFECTIVE_DPI, &x, &y), PF_E_INVALIDARG);
    EXPECT_FALSE(pf_get_monitor_info_a(0, &info));
    EXPECT_FALSE(pf_get_monitor_info_a(0x12345678, &info));
}

TEST_F(Monitors, DpiKinds) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    HMONITOR left = pf_monitor_primary();
    HMONITOR right = pf_monitor_from_point({2000, 10}, PF_MONITOR_DEFAULTTONULL);
    // Effective DPI comes from the monitor's own setting, angular and raw from its panel. The left
    // monitor has 0 for the panel, which falls back to the effective 96; the right one has 160
    // against 144.
    struct Case {
        HMONITOR monitor;
        int32_t kind;
        uint32_t dpi;
    } cases[] = {
        {left, PF_MDT_EFFECTIVE_DPI, 96},
        {left, PF_MDT_ANGULAR_DPI, 96},
        {left, PF_MDT_RAW_DPI, 96},
        {right, PF_MDT_EFFECTIVE_DPI, 144},
        {right, PF_MDT_ANGULAR_DPI, 160},
        {right, PF_MDT_RAW_DPI, 160},
    };
    for (const Case& c : cases) {
        uint32_t x = 0, y = 0;
        ASSERT_EQ(pf_get_dpi_for_monitor(c.monitor, c.kind, &x, &y), PF_S_OK);
        EXPECT_EQ(x, c.dpi);
        EXPECT_EQ(y, c.dpi);
    }
    uint32_t x, y;
    EXPECT_EQ(pf_get_dpi_for_monitor(left, 3, &x, &y), PF_E_INVALIDARG);
    EXPECT_EQ(pf_get_dpi_for_monitor(left, -1, &x, &y), PF_E_INVALIDARG);
    EXPECT_EQ(pf_get_dpi_for_monitor(left, PF_MDT_RAW_DPI, nullptr, &y), PF_E_INVALIDARG);
}

// Collects what the callback is given. The default limit of 100 is beyond the two monitors, so
// enumeration runs to its end unless a test lowers it.
struct Seen {
    std::vector<HMONITOR> monitors;
    std::vector<PfRect> rects;
    size_t stop_after = 100;
};

// The data argument carries a Seen pointer, which is used unchecked. Returning false stops the
// enumeration: with stop_after at 1 the first call stores one monitor, 1 < 1 fails and no second
// call comes.
bool record(HMONITOR monitor, HDC dc, PfRect* rect, intptr_t data) {
    auto* seen = reinterpret_cast<Seen*>(data);
    EXPECT_EQ(dc, 0u);
    seen->monitors.push_back(monitor);
    seen->rects.push_back(*rect);
    return seen->monitors.size() < seen->stop_after;
}

TEST_F(Monitors, EnumerationInListOrderWithClipAndStop) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    Seen all;
    ASSERT_TRUE(pf_enum_display_monitors(0, nullptr, record, reinterpret_cast<intptr_t>(&all)));
    ASSERT_EQ(all.rects.size(), 2u);
    EXPECT_EQ(all.rects[0], two[0].rect);
    EXPECT_EQ(all.rects[1], two[1].rect);
    EXPECT_EQ(all.monitors[0], pf_monitor_primary());

    // Only the monitors the clip reaches, each with its whole rectangle.
    Seen clipped;
    PfRect clip{2000, 100, 2100, 200};
    ASSERT_TRUE(pf_enum_display_monitors(0, &clip, record, reinterpret_cast<intptr_t>(&clipped)));
    ASSERT_EQ(clipped.rects.size(), 1u);
    EXPECT_EQ(clipped.rects[0], two[1].rect);
    // Starts at row 1024, the first one outside the right monitor, and at column 1920, the first
    // outside the left. No monitor is reached, yet the call still succeeds.
    PfRect touching{1920, 1024, 2000, 1100};  // just below the right one
    Seen none;
    ASSERT_TRUE(pf_enum_display_monitors(0, &touching, record, reinterpret_cast<intptr_t>(&none)));
    EXPECT_TRUE(none.rects.empty());

    Seen first;
    first.stop_after = 1;
    pf_enum_display_monitors(0, nullptr, record, reinterpret_cast<intptr_t>(&first));
    EXPECT_EQ(first.rects.size(), 1u);

    EXPECT_FALSE(pf_enum_display_monitors(0, nullptr, nullptr, 0));
    // Enumerating over a DC's visible region is not carried.
    HDC ic = pf_create_display_ic();
    // Data is 0 here, which works only because the call is refused before the callback would run.
    EXPECT_FALSE(pf_enum_display_monitors(ic, nullptr, record, 0));
    pf_delete_dc(ic);
}

TEST_F(Monitors, ListShapesTheMetrics) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CMONITORS), 2);
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CXSCREEN), 1920);
    // The virtual screen is the box around both monitors: columns 0 to 3200 and the taller of 1080
    // and 1024 rows.
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CYVIRTUALSCREEN), 1080);

    // A secondary monitor marked primary: its rectangle is the screen's.
    PfMonitorDesc swapped[] = {two[0], two[1]};
    swapped[0].primary = false;
    swapped[1].primary = true;
    ASSERT_TRUE(pf_monitors_set(swapped, 2));
    // 3200 - 1920 = 1280: the metric follows the primary flag, not the first place in the list.
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CXSCREEN), 1280);
    PfRect work;
    ASSERT_TRUE(pf_system_parameters_info_a(PF_SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work, two[1].work);
    std::vector<PfMonitorDesc> got = pf_monitors_get();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].primary);
    EXPECT_TRUE(got[1].primary);
}

TEST_F(Monitors, BadListsAreRefusedAndChangeNothing) {
    ASSERT_TRUE(pf_monitors_set(two, 2));
    PfMonitorDesc bad[] = {
        {{0, 0, 0, 1080}, {0, 0, 0, 1080}, 96, 0, true},           // empty
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1200}, 96, 0, true},     // work outside
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 0, 0, true},      // no DPI
        {{0, 0, 1920, 1080}, {500, 0, 400, 1040}, 96, 0, true},    // work inverted
    };
    // Each entry goes in alone and marked primary, so a missing primary monitor cannot be the
    // reason for the refusal.
    for (const PfMonitorDesc& b : bad) {
        pf_last_error_set(0);
        EXPECT_FALSE(pf_monitors_set(&b, 1));
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    }
    std::vector<PfMonitorDesc> many(65, two[0]);
    EXPECT_FALSE(pf_monitors_set(many.data(), many.size()));
    // A null pointer with a count is refused, unlike the null with 0 that the fixture uses to
    // return to the default. The last check shows that the first list survived every refusal.
    EXPECT_FALSE(pf_monitors_set(nullptr, 2));
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CMONITORS), 2);
}

}  // namespace
}  // namespace kx
