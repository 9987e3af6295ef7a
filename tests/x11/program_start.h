#pragma once
// What the framework programs the X11 tests start have in common: the
// framework started on an X display, a plain framework window made the
// program's main window, and the loop whose end gives the exit code.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "system/process/kx_main_window.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace x11_program {

// Starts the framework; false, with complaint on standard error, when it
// found no X display or args_ok is false (the program then ends with 2).
inline bool start(bool args_ok, const char* complaint)
{
    kx::framework_init();
    if (kx::pf_display_backend() != kx::PfDisplayBackend::x11 || !args_ok) {
        std::fprintf(stderr, "%s\n", complaint);
        return false;
    }
    return true;
}

// Makes a native framework window for window, linked as the native
// window's lifecycle links it once creation is done, and the program's
// main window; false when the window could not be made.
inline bool main_window_make(kx::WindowBase& window, const char16_t* title, uint32_t style)
{
    using namespace kx;
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, title, style, 100, 100, 400, 300, 0, 0,
                                         framework_instance(), nullptr);
    if (!h)
        return false;
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(&window));
    window.hwnd = h;
    window.ready = true;
    main_window_handle_set(h);
    main_window_set(&window);
    return true;
}

// Runs window's loop. It ends with the quit that closing the main window
// posts, or, when it saw the window go first, leaves that quit in the
// queue: then the quit's code is the program's.
inline int run(kx::WindowBase& window)
{
    int code = window.run();
    kx::PfMsg m;
    if (kx::pf_peek_message(&m, 0, kx::PF_WM_QUIT, kx::PF_WM_QUIT, kx::PF_PM_REMOVE))
        code = int(m.wparam);
    return code;
}

// Writes the window's rectangle and its client rectangle on screen
// ("l,t,r,b l,t,r,b") to path: written whole, then renamed, so the test
// never reads half a line.
inline void rects_write(const kx::WindowBase& window, const std::string& path)
{
    if (!window.hwnd)
        return;
    std::ostringstream text;
    for (const kx::Rect& r : {window.rect_get(), window.client_rect_screen_get()})
        text << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ' ';
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << text.str() << '\n';
    }
    std::rename(part.c_str(), path.c_str());
}

// The log file a program writes its lines to for the test to read (its
// first argument, usually); "" writes nothing.
inline std::string& log_path()
{
    static std::string path;
    return path;
}

// Adds a line to the log file.
inline void log_line(const std::string& line)
{
    if (log_path().empty())
        return;
    std::ofstream out(log_path(), std::ios::app);
    out << line << '\n';
}

// A prompt window's shown hook that logs "prompt <title>" (its 8-bit title,
// else the ASCII of its UTF-16 one), for the cases that answer dialogs.
inline void prompt_shown_log(kx::WindowBase& w)
{
    std::string title(w.title.data ? w.title.data : "", size_t(w.title.length));
    if (title.empty() && w.title_w.data) {
        for (int i = 0; i < w.title_w.length / 2; ++i)
            title.push_back(char(w.title_w.data_w()[i]));
    }
    log_line("prompt " + title);
}

} // namespace x11_program
