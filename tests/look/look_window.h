#pragma once
// What the look programs share: the X display named by DISPLAY, one window
// that the program's paint function fills, and the message loop until the
// window is closed.

#include <cstdio>
#include <cstdlib>

#include "draw/kx_device_context.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "platform/win/pf_win_types.h"

namespace kx::look {

using PaintFn = void (*)(DeviceContext& dc, const Rect& client);

inline PaintFn g_paint = nullptr;

inline LRESULT look_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case PF_WM_PAINT: {
        PfPaintStruct ps;
        const HDC hdc = pf_begin_paint(hwnd, &ps);
        if (hdc && g_paint) {
            DeviceContext dc;
            dc.hdc_set(hdc);
            PfRect client;
            pf_get_client_rect(hwnd, &client);
            g_paint(dc, Rect(0, 0, client.right - 1, client.bottom - 1));
            dc.hdc_detach();
        }
        pf_end_paint(hwnd, &ps);
        return 0;
    }
    case PF_WM_DESTROY:
        pf_post_quit_message(0);
        return 0;
    default:
        return pf_def_window_proc_w(hwnd, message, wparam, lparam);
    }
}

// Starts the display and the screen's measuring DC; false, said on standard
// error, without a display.
inline bool display_open(const char* program)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !pf_display_start_x11(display)) {
        std::fprintf(stderr, "%s: no display\n", program);
        return false;
    }
    measure_dc_attach_screen();
    return true;
}

// A window of that client size, painted by paint; not shown yet.
inline HWND window_make(const char16_t* class_name, const char16_t* title, int width, int height, PaintFn paint)
{
    g_paint = paint;
    PfWndClassW wc;
    wc.proc = look_proc;
    wc.instance = 0x400000;
    wc.class_name = class_name;
    pf_register_class_w(wc);
    PfRect frame{0, 0, width, height};
    pf_adjust_window_rect(&frame, PF_WS_OVERLAPPEDWINDOW, false);
    return pf_create_window_ex_w(0, class_name, title, PF_WS_OVERLAPPEDWINDOW, 0, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, 0, 0, 0x400000, nullptr);
}

// Shows the window and runs the loop until it is closed; the program's
// result.
inline int run(HWND hwnd)
{
    pf_show_window(hwnd, PF_SW_SHOWNORMAL);
    PfMsg msg;
    while (pf_get_message(&msg, 0, 0, 0) > 0) {
        pf_translate_message(&msg);
        pf_dispatch_message(&msg);
    }
    measure_dc_detach();
    pf_display_stop();
    return 0;
}

} // namespace kx::look
