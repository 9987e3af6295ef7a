// A program that opens the client's compose window ("New Message") again
// and again, its state kept in the client's settings file as the client
// keeps it, for the X11 case. Arguments: the log file and the number of
// windows. Each window logs "opened round=R" with its geometry, then
// "geometry ..." whenever its size or its maximized state changed; the
// next window opens when it closes, and "done" ends the log.
// A geometry line reads "w=<width> h=<height> max=<0|1>", the normal
// (restored) size of the window. Before each of these lines, whenever the
// window's rectangle on screen changed, "frame L T R B" gives it. The
// caption's buttons are laid out as the frame is painted, and a click is
// tested against the layout of the latest paint: after each paint that moved
// the maximize button, "maximize L T R B in L T R B" gives its rectangle
// on screen and the window's rectangle it was laid out for.

#include "client/client_dat.h"
#include "client/compose/client_compose_window.h"
#include "client/data_folder.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string geometry(const WindowBase& w)
{
    const Rect r = w.normal_rect_get();
    return "w=" + std::to_string(r.right - r.left) + " h=" + std::to_string(r.bottom - r.top) +
           " max=" + (w.is_maximized() ? "1" : "0");
}

class LoggedComposeWindow : public ostrel::ClientComposeWindow {
public:
    bool ready = false;
    std::string last, last_frame, last_button;
    bool frame_paint() override
    {
        const bool painted = ostrel::ClientComposeWindow::frame_paint();
        if (hwnd) {
            const Rect r = rect_get();
            Rect b = caption_button_rects[FRAME_PART_MAXIMIZE - FRAME_PART_CLOSE];
            b.offset_xy(r.left, r.top);
            const std::string now = "maximize " + corners(b) + " in " + corners(r);
            if (now != last_button)
                log_line(now);
            last_button = now;
        }
        return painted;
    }
    static std::string corners(const Rect& r)
    {
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    }
    void on_size(int32_t width, int32_t height) override
    {
        ostrel::ClientComposeWindow::on_size(width, height);
        tell();
    }
    void tell()
    {
        if (!ready || !hwnd)
            return;
        frame_tell();
        const std::string now = geometry(*this);
        if (now != last)
            log_line("geometry " + now);
        last = now;
    }
    void frame_tell()
    {
        const std::string now = "frame " + corners(rect_get());
        if (now != last_frame)
            log_line(now);
        last_frame = now;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "compose_reopen: no X display, or no log file and window count"))
        return 2;
    x11_program::log_path() = argv[1];
    const int rounds = std::atoi(argv[2]);
    controls_register();
    message_windows_install();
    // The settings file the windows keep their state in, in the client's
    // data folder (the test's own).
    const String folder = ostrel::client_data_folder();
    if (folder.length == 0 || std::system(("mkdir -p '" + std::string(folder.data, size_t(folder.length)) + "'").c_str()) != 0)
        return 3;
    if (!ostrel::client_settings_exchange(true, ostrel::CLIENT_DAT_QUIET) ||
        !ostrel::client_settings_exchange(false, ostrel::CLIENT_DAT_QUIET))
        return 3;
    for (int round = 0; round < rounds; ++round) {
        LoggedComposeWindow window;
        if (!window.window_setup(nullptr, "New Message"))
            return 4;
        main_window_handle_set(window.hwnd);
        main_window_set(&window);
        window.shown_set(true);
        // The text body's case: the window opens on it.
        window.initial_view = 1;
        window.show_initial();
        messages_pump_no_input();
        window.ready = true;
        window.frame_tell();
        window.last = geometry(window);
        log_line("opened round=" + std::to_string(round) + " " + window.last);
        (void)window.run();
        main_window_set(nullptr);
        main_window_handle_set(0);
        // The main window's end asked the thread to quit; the loop may have
        // ended on the window's end before it met that quit. The next
        // window is not to end on it.
        PfMsg quit;
        while (pf_peek_message(&quit, 0, PF_WM_QUIT, PF_WM_QUIT, PF_PM_REMOVE)) {
        }
    }
    log_line("done");
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
