#pragma once
// The world of the framework-drawn frame's tests: the framework headless at
// a chosen resolution, a clock the test moves, and a window with the
// framework's frame that writes down what its frame asks of the rest of the
// window system (states, closing, menus) instead of doing it.

#include "core/values/kx_var.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "tests/window/framework_world.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <string>
#include <vector>

namespace kx {

// The time the tests set: message times and ticks read it.
inline uint32_t& frame_test_now()
{
    static uint32_t now = 100000;
    return now;
}
inline uint32_t frame_test_clock() { return frame_test_now(); }

// The screen at a resolution, then the framework on it; both put back at
// the end.
class FrameScreen {
public:
    explicit FrameScreen(int dpi) : saved_(pf_gdi_screen())
    {
        PfScreen s = saved_;
        s.dpi = dpi;
        pf_gdi_screen_set(s);
        screen_metrics_read();
        previous_clock_ = pf_tick_source_set(frame_test_clock);
    }
    ~FrameScreen()
    {
        pf_tick_source_set(previous_clock_);
        pf_key_state_reset();
        pf_gdi_screen_set(saved_);
        screen_metrics_read();
    }
    FrameScreen(const FrameScreen&) = delete;
    FrameScreen& operator=(const FrameScreen&) = delete;

private:
    PfScreen saved_;
    pf_tick_source previous_clock_ = nullptr;
};

struct FrameWorld {
    // Every framework setting at its default, and the heights made from
    // them.
    explicit FrameWorld(int dpi = 96) : screen(dpi)
    {
        settings_reset_all();
        set(SETTING_ID_CONTROL_FONT_SIZE, Var(9.0));
        screen_metrics_refresh();
    }
    FrameScreen screen; // first: the framework starts on this screen
    FrameworkWorld framework;

    static void set(int id, const Var& v)
    {
        setting_write(id, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, v);
    }
    // Runs what the queue holds now (input, posts, paints validated).
    static void pump()
    {
        PfMsg m;
        for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
            if (m.message == PF_WM_PAINT) {
                pf_validate_rect(m.hwnd, nullptr);
                continue;
            }
            pf_translate_message(&m);
            pf_dispatch_message(&m);
        }
    }
};

class FrameWindow : public WindowBase {
public:
    std::vector<std::string> calls;
    MenuBar bar;

    ~FrameWindow() override
    {
        menu_bar = nullptr;
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }

    // A native window of the framework's class at (x, y), shown, with the
    // framework's frame and a border of `border` pixels.
    bool make(int x, int y, int width, int height, int border = 4, uint32_t native_style = PF_WS_OVERLAPPEDWINDOW)
    {
        const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Frame test", native_style, x, y, width,
                                             height, 0, 0, framework_instance(), nullptr);
        if (!h)
            return false;
        pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
        hwnd = h;
        ready = true;
        custom_frame_set(true);
        own_border_width = border; // the test's, over the settings' thickness
        reframe();
        pf_show_window(h, PF_SW_SHOWNOACTIVATE);
        FrameWorld::pump();
        return true;
    }
    // The client area again for the frame as it is now.
    void reframe()
    {
        pf_set_window_pos(hwnd, 0, 0, 0, 0, 0,
                          PF_SWP_FRAMECHANGED | PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    }
    void menus_set(const std::vector<std::string>& titles)
    {
        for (const std::string& title : titles)
            bar.menu_append(title.c_str(), nullptr);
        menu_bar = &bar;
    }
    // A screen point from window coordinates.
    Point screen_of(int x, int y) const
    {
        PfRect r{};
        pf_get_window_rect(hwnd, &r);
        return Point(r.left + x, r.top + y);
    }
    std::string joined() const
    {
        std::string out;
        for (const std::string& c : calls)
            out += (out.empty() ? "" : ";") + c;
        return out;
    }

    // What the frame asks of the rest of the window system.
    bool maximized_set(bool on, uint32_t mode) override
    {
        calls.push_back("maximize " + std::to_string(on) + " " + std::to_string(mode));
        return true;
    }
    bool minimized_set(bool on, uint32_t mode) override
    {
        calls.push_back("minimize " + std::to_string(on) + " " + std::to_string(mode));
        return true;
    }
    bool destroy(uint32_t) override
    {
        calls.push_back("close");
        return true;
    }
    void window_menu_open(Point at, bool) override
    {
        calls.push_back("window menu " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
    void menu_bar_scroll_by(int32_t delta) override
    {
        calls.push_back("scroll " + std::to_string(delta));
        menu_bar_scroll_tick = pf_tick_count();
    }
    bool menu_bar_open(int32_t index) override
    {
        calls.push_back("menu " + std::to_string(index));
        return true;
    }
};

} // namespace kx
