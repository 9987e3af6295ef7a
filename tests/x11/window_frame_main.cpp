// A program with one framework window that draws its own frame, for the
// frame's test on a display: the window ("Korvex frame test") opens at
// 200,150 sized 480 x 320. Whenever it moves or changes size it writes its
// window rectangle and its client rectangle on the screen into the file the
// first argument names ("l,t,r,b l,t,r,b"), and it adds each change of state
// its frame asks for to that file + ".calls", one a line.

#include "platform/win/pf_win_paint.h"
#include "system/config/kx_setting.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <string>

namespace {

using namespace kx;

std::string g_state;

class FramedWindow : public WindowBase {
public:
    void rects_write() { x11_program::rects_write(*this, g_state); }
    void call_write(const std::string& call)
    {
        std::ofstream out(g_state + ".calls", std::ios::app);
        out << call << '\n';
    }
    void on_size(int32_t, int32_t) override { rects_write(); }
    void on_move() override { rects_write(); }
    bool maximized_set(bool on, uint32_t mode) override
    {
        call_write("maximize " + std::to_string(on) + " " + std::to_string(mode));
        return WindowBase::maximized_set(on, mode);
    }
    bool minimized_set(bool on, uint32_t mode) override
    {
        call_write("minimize " + std::to_string(on) + " " + std::to_string(mode));
        return WindowBase::minimized_set(on, mode);
    }
    void paint() override
    {
        // The client area in the skin's background, so that a screenshot
        // shows no stale pixels.
        PfPaintStruct ps;
        if (!pf_begin_paint(hwnd, &ps))
            return;
        DeviceContext dc;
        dc.hdc_set(ps.hdc);
        dc.rect_fill(client_rect_get(), 0xF0F0F0);
        dc.hdc_set(0);
        pf_end_paint(hwnd, &ps);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_frame: no X display or no state file"))
        return 2;
    g_state = argv[1];
    // The interface at its default settings, whatever the user's are.
    settings_reset_all();
    screen_metrics_refresh();
    FramedWindow window;
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                          WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
        return 3;
    window.own_border_width = 5;
    window.custom_frame_set(true);
    window.caption_text_set_w(u"Korvex frame test");
    window.title_set_w(u"Inbox - Ostrel");
    window.rect_set(Rect(200, 150, 679, 469));
    pf_set_window_pos(window.hwnd, 0, 0, 0, 0, 0,
                      PF_SWP_FRAMECHANGED | PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    pf_show_window(window.hwnd, PF_SW_SHOW);
    window.rects_write();
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
