#pragma once
// The world of the concrete controls' tests: the framework headless, one
// native window of the framework's class, the test clock, and a list that
// a recording window and recording owners write what reached them to.

#include "tests/controls/base/attached_window.h"
#include "tests/support/call_notes.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "controls/kx_controls.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {

// A window that writes down what its controls tell it.
class RecordingWindow : public AttachedWindow {
public:
    bool takes_splitter_double_click = false;

    void scrolled(bool horizontal) override { call_notes::note(horizontal ? "window.scrolled h" : "window.scrolled v"); }
    void scrollbar_event(Control*) override { call_notes::note("window.scrollbar"); }
    bool splitter_double_click(Control*, int, int, uint32_t) override
    {
        call_notes::note("window.splitter");
        return takes_splitter_double_click;
    }
};

class ControlWorldTest : public ::testing::Test {
public:
    void SetUp() override
    {
        call_notes::g_log = &log;
        previous_clock = pf_tick_source_set(call_notes::test_clock);
        ASSERT_NE(native_attach(w), HWND(0));
        controls_register();
    }
    void TearDown() override
    {
        pf_input_mouse_button(PF_VK_LBUTTON, false);
        call_notes::g_log = nullptr;
        FrameworkWorld::drain();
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
    // Runs what is due on the queue (after the clock moved).
    void pump()
    {
        PfMsg m;
        for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
            if (m.message == PF_WM_PAINT) {
                pf_validate_rect(m.hwnd, nullptr);
                continue;
            }
            pf_dispatch_message(&m);
        }
    }
    // The clock moves on by ms, then the queue runs.
    void wait(uint32_t ms)
    {
        call_notes::g_clock += ms;
        pump();
    }
    // The pointer to a point of the window's client area. The window is
    // not shown, so the pointer and the button only change the state the
    // controls read (where the pointer is, whether the button is held);
    // tests hand the presses to the controls themselves.
    void pointer_to(int x, int y)
    {
        const Rect client = w.client_rect_screen_get();
        pf_input_mouse_move(client.left + x, client.top + y);
        pump();
    }
    void button(bool down)
    {
        pf_input_mouse_button(PF_VK_LBUTTON, down);
        pump();
    }
    // The commands posted to the window, in order, taken off the queue.
    std::vector<uint32_t> posted_commands() { return w.posted_commands(); }
    std::string joined() const { return notes_joined(log); }

    FrameworkWorld world;
    RecordingWindow w;
    std::vector<std::string> log;
    pf_tick_source previous_clock = nullptr;
};

} // namespace kx
