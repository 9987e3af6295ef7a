#pragma once
// What the tests of the windows made of controls share: the framework
// headless on the test clock with the controls registered, the queue
// drained before and after, and helpers to build texts and read a text
// window's state.

#include "tests/controls/base/attached_window.h"
#include "tests/support/call_notes.h"
#include "tests/window/framework_world.h"

#include "controls/kx_controls.h"
#include "controls/windows/kx_text_window.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::windows_test {

class WindowsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        call_notes::g_clock = 100000;
        previous_clock = pf_tick_source_set(call_notes::test_clock);
        controls_register();
        FrameworkWorld::drain();
    }
    void TearDown() override
    {
        FrameworkWorld::drain();
        pf_tick_source_set(previous_clock);
        control_types_clear();
    }

    FrameworkWorld world;
    pf_tick_source previous_clock = nullptr;
};

// n lines "line 1" .. "line n", joined by CR LF.
inline std::string numbered_lines(int n)
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    return s;
}

inline int32_t width_of(const Rect& r) { return r.right - r.left + 1; }
inline int32_t height_of(const Rect& r) { return r.bottom - r.top + 1; }

// The first WM_QUIT waiting on the queue (its code), -1 when none; the
// queue is left as it was otherwise.
inline int quit_code_waiting()
{
    PfMsg m;
    if (pf_peek_message(&m, 0, PF_WM_QUIT, PF_WM_QUIT, PF_PM_REMOVE))
        return int(m.wparam);
    return -1;
}

} // namespace kx::windows_test
