#pragma once
// The world of the framework tests: the framework brought up headless for
// one test and taken down after it (the queue emptied, the crash handler
// passing faults on again), windows that record what the window procedure
// calls on them, and the link between such a window and a native window of
// the framework's class, as the native window's lifecycle will make it.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_setting.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_crash.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kx {

class FrameworkWorld {
public:
    FrameworkWorld()
    {
        // The tests' windows live in the layer only, whatever display the
        // machine has.
        ::setenv("KORVEX_DISPLAY", "headless", 1);
        setting_table_clear();
        framework_init();
    }
    ~FrameworkWorld()
    {
        framework_shutdown();
        // The next test's loops may run again.
        quit_request_clear();
        crash_handler_install(nullptr);
        main_window_handle_set(0);
        drain();
        setting_table_clear();
    }
    FrameworkWorld(const FrameworkWorld&) = delete;
    FrameworkWorld& operator=(const FrameworkWorld&) = delete;

    // Takes whatever the thread's queue still holds, WM_QUIT included; a
    // window waiting to be painted is validated (its WM_PAINT would come
    // back otherwise).
    static void drain()
    {
        PfMsg m;
        for (int n = 0; n < 100000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
            if (m.message == PF_WM_PAINT)
                pf_validate_rect(m.hwnd, nullptr);
        }
    }
};

// Gives the window a native window of the framework's class and links the
// two; parent: the native parent of a child window.
inline HWND native_attach(WindowBase& w, uint32_t style = PF_WS_OVERLAPPEDWINDOW, HWND parent = 0)
{
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Framework test", style, 10, 10, 320, 240, parent,
                                         0, framework_instance(), nullptr);
    if (!h)
        return 0;
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(&w));
    w.hwnd = h;
    w.ready = true;
    return h;
}

// A window that writes down what the window procedure asks of it, and
// answers as a test sets it.
class ProbeWindow : public WindowBase {
public:
    std::vector<std::string> calls;
    bool handles_keys = false;
    bool refuses_session_end = false;
    bool refuses_device_change = false;
    bool refuses_suspend = false;
    bool vetoes_close = false;
    bool shows_handled = false;
    int32_t cursor_answer = 2;

    ~ProbeWindow() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }

    void note(const std::string& s) { calls.push_back(s); }
    std::string joined() const
    {
        std::string out;
        for (const std::string& c : calls)
            out += (out.empty() ? "" : ";") + c;
        return out;
    }

    bool key_down_vk(uint32_t vk) override
    {
        note("key_down " + std::to_string(vk));
        return handles_keys;
    }
    bool key_up_vk(uint32_t vk) override
    {
        note("key_up " + std::to_string(vk));
        return handles_keys;
    }
    bool key_press(uint32_t c, uint32_t state) override
    {
        note("key_press " + std::to_string(int(c)) + " " + std::to_string(state));
        return handles_keys;
    }
    void mouse_move(uint32_t, Point p) override { note("mouse_move " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void mouse_button(int32_t button, bool down, WPARAM, LPARAM) override
    {
        note("mouse_button " + std::to_string(button) + (down ? " down" : " up"));
    }
    void wheel(Point, double lines) override { note("wheel " + std::to_string(lines)); }
    void wheel_horizontal(Point, uint32_t, double columns) override { note("hwheel " + std::to_string(columns)); }
    bool query_end_session() override
    {
        note("query_end_session");
        return !refuses_session_end;
    }
    void on_end_session() override { note("end_session"); }
    bool on_device_change(WPARAM, LPARAM) override
    {
        note("device_change");
        return !refuses_device_change;
    }
    bool query_suspend() override
    {
        note("query_suspend");
        return !refuses_suspend;
    }
    void on_power_event(uint32_t event) override { note("power " + std::to_string(event)); }
    bool close_vetoed() override { return vetoes_close; }
    bool on_show(bool shown, int32_t reason) override
    {
        note(std::string("show ") + (shown ? "1 " : "0 ") + std::to_string(reason));
        return shows_handled;
    }
    int32_t cursor_for_point(int32_t, int32_t) override
    {
        note("cursor");
        return cursor_answer;
    }
    void on_tray_left_down(uint32_t id) override { note("tray_left_down " + std::to_string(id)); }
    void on_tray_right_up(uint32_t id) override { note("tray_right_up " + std::to_string(id)); }
    void on_broadcast(WPARAM code, LPARAM value) override
    {
        note("broadcast " + std::to_string(code) + " " + std::to_string(value));
    }
    bool on_app_command(int32_t command, uint32_t state) override
    {
        note("app_command " + std::to_string(command) + " " + std::to_string(state));
        return true;
    }
    void on_focus(bool gained) override { note(gained ? "focus 1" : "focus 0"); }
    void on_size(int32_t width, int32_t height) override
    {
        note("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void on_restored() override { note("restored"); }
    void on_timer(int32_t id) override { note("timer " + std::to_string(id)); }
    void command_dispatch(uint32_t id, LPARAM) override { note("command " + std::to_string(id)); }
};

} // namespace kx
