#pragma once
// What the display controls' tests share (group box, image, progress): a
// headless framework window on the test clock, a control of a fixed height
// to lay out, and a small vertical scrollbar registered under type 7 for
// the tests of controls that embed one.

#include "tests/controls/base/attached_window.h"
#include "tests/support/call_notes.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "controls/kx_controls.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_memory_dc.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/time/pf_time.h"
#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kx {

// A control the layout gives a fixed height.
class Block : public Control {
public:
    explicit Block(int h = 20, bool focusable = false) : height(h)
    {
        if (!focusable)
            flags_set(CONTROL_UNFOCUSABLE);
    }
    int height;
    int min_height_get(int) override { return height; }
};

// A vertical scrollbar reduced to what an owner asks of it: range, page and
// a value clamped to range - page + 1, the owner told of a change when
// asked. The wheel moves it 20 pixels a line (positive: down).
class TestScrollbar : public Control {
public:
    TestScrollbar() { type = CONTROL_TYPE_SCROLLBAR; }
    int low = 0;
    int high = 0;
    int page = 0;
    int value = 0;
    bool vertical = false;

    // The scrollbar's one configuring call: range min(0, max)..max, the
    // button size clamped to it, the value clamped (the owner told).
    void configure(int32_t, int32_t max, int32_t button, int32_t v) override
    {
        low = std::min(0, max);
        high = max;
        page = std::clamp(button, 1, std::max(high - low + 1, 1));
        scroll_value_set(v, true);
    }
    void scroll_value_set(int32_t v, bool notify) override
    {
        v = std::clamp(v, low, std::max(low, high - std::max(page, 1) + 1));
        if (v == value)
            return;
        value = v;
        if (notify)
            if (Control* owner = subcontrol_owner_get())
                owner->scrollbar_changed(this, v);
    }
    int32_t scroll_value_get() const override { return value; }
    void vertical_set(bool v) override { vertical = v; }
    bool scrollbar_horizontal() const override { return !vertical; }
    bool mouse_wheel_own(int, int, double lines) override
    {
        scroll_value_set(value + int(lines * 20), true);
        return true;
    }
};

inline Control* test_scrollbar_make() { return new TestScrollbar; }
inline Control* test_scrollbar_copy(const Control&) { return new TestScrollbar; }

class ControlsTestWindow : public AttachedWindow {
public:
};

// The clock moves only when a test or the sleep hook moves it.
inline uint32_t g_sleep_step = 10;
inline std::vector<uint32_t> g_sleeps;
inline void test_sleep(uint32_t ms)
{
    g_sleeps.push_back(ms);
    call_notes::g_clock += g_sleep_step;
}

class ControlsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        call_notes::g_clock = 1000;
        g_sleeps.clear();
        g_sleep_step = 10;
        previous_clock = pf_tick_source_set(call_notes::test_clock);
        previous_sleep = pf_sleep_hook_set(test_sleep);
        controls_register();
        // The tests' own scrollbar stands in for the library's, whose
        // behaviour its own tests follow.
        control_type_register(CONTROL_TYPE_SCROLLBAR, test_scrollbar_make, test_scrollbar_copy);
        ASSERT_NE(native_attach(w), HWND(0));
        // Shown, so invalidations and paints reach it.
        pf_show_window(w.hwnd, PF_SW_SHOWNORMAL);
        FrameworkWorld::drain();
    }
    void TearDown() override
    {
        FrameworkWorld::drain();
        pf_sleep_hook_set(previous_sleep);
        pf_tick_source_set(previous_clock);
        control_types_clear();
    }

    // Attached, placed and shown.
    void put(Control& c, Rect r)
    {
        c.parent_set(&w);
        c.rect_set(r);
        c.shown_set(true);
    }

    FrameworkWorld world;
    ControlsTestWindow w;
    pf_tick_source previous_clock = nullptr;
    pf_sleep_fn previous_sleep = nullptr;
};

// A 32-bit icon with alpha: an opaque orange disc on transparent corners.
inline void round_icon_make(Icon& icon)
{
    DIB d;
    d.create(32, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16;
            d.pixel_set(x, y, dx * dx + dy * dy < 15 * 15 ? 0xFF2080E0u : 0);
        }
    icon.dib_assign(d);
}

// The pure black pixels of the window's last paint within r: what an
// icon's transparent pixels turn into when they are drawn opaque.
inline int black_pixels(const Rect& r)
{
    const HDC dc = back_buffer_get().hdc_get();
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            n += pf_get_pixel(dc, x, y) == 0;
    return n;
}

} // namespace kx
