// A program with one framework window on the display, for the fade test:
// the window ("Korvex fade test") takes a small icon and fades in. Its
// argument is the log file. Each step of the fade that changed the
// window's opacity is logged as "fade step opacity=N" (N as the server's
// _NET_WM_WINDOW_OPACITY reads it); once two steps have gone by below
// opaque, the fade is held where it is ("fade held opacity=N") until the
// window closes, so that the test reads the server's value at a step the
// program says it made, however slowly the machine goes. A fade that
// ended logs "fade over". Closed, it ends with 0.

#include "tests/x11/program_start.h"

#include "platform/win/pf_win_icon.h"
#include "platform/win/pf_win_paint.h"
#include "window/kx_window_animation.h"
#include "window/kx_window_proc.h"

#include <string>

namespace {

using namespace kx;

// A class without its own DC: its windows can be layered.
constexpr const char* k_class = "Korvex Fade Program";
// The one-shot timer that starts the fade from within the window's loop:
// a fade started before the loop is waited out whole before the loop's
// first message, and could not be held.
constexpr uint32_t k_start_timer = 7;

// The opacity steps logged before the fade is held.
constexpr int k_steps_before_hold = 2;

long long g_last_opacity = -2;
int g_steps = 0;
bool g_held = false;

long long opacity_now(const WindowBase& w)
{
    COLORREF key = 0;
    uint8_t alpha = 0;
    uint32_t flags = 0;
    const uint32_t ex = uint32_t(pf_get_window_long(w.hwnd, PF_GWL_EXSTYLE));
    if (!(ex & PF_WS_EX_LAYERED) || !pf_get_layered_window_attributes(w.hwnd, &key, &alpha, &flags) ||
        !(flags & PF_LWA_ALPHA))
        return -1;
    return (long long)(uint32_t(alpha) * 0x01010101u);
}

// The fade timer's step: the window's own, then what it applied logged.
void fade_step(WindowBase* w)
{
    if (g_held)
        return;
    w->fade_tick();
    if (w->fade_mode == FADE_NONE) {
        x11_program::log_line("fade over");
        return;
    }
    const long long now = opacity_now(*w);
    if (now == g_last_opacity)
        return;
    g_last_opacity = now;
    x11_program::log_line("fade step opacity=" + std::to_string(now));
    if (now > 0 && now < 0xFFFFFFFFLL && ++g_steps >= k_steps_before_hold) {
        g_held = true;
        x11_program::log_line("fade held opacity=" + std::to_string(now));
    }
}

class FadingWindow : public WindowBase {
public:
    uint32_t fade_in_duration() override { return 30000; }
    void on_timer(int32_t id) override
    {
        if (uint32_t(id) != k_start_timer) {
            WindowBase::on_timer(id);
            return;
        }
        timer_kill(k_start_timer);
        fade_start(false);
        if (fade_mode != FADE_IN)
            x11_program::log_line("fade not started");
        else
            x11_program::log_line("fade started opacity=" + std::to_string(opacity_now(*this)));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_fade: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    // The fade's timer steps through fade_step (the window system adds its
    // own step only when the id has none).
    timer_callback_add(TIMER_FADE, fade_step);
    window_class_register(k_class, 0, PF_CS_HREDRAW | PF_CS_VREDRAW);
    FadingWindow window;
    window.class_name = String::from_cstr(k_class);
    window.title_set("Korvex fade test");
    window.frame_mode = 2;
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.caption_text_set("Korvex fade test");
    window.rect_set(Rect(100, 100, 499, 399));
    window.small_icon_set(pf_load_icon_a(0, pf_make_int_resource_a(PF_IDI_APPLICATION)));
    if (!window.fade_possible())
        return 4;
    // Layered (and invisible) before it shows: a window that becomes
    // layered later is made anew on the server, under another id.
    window.transparency_set(1.0);
    pf_show_window(window.hwnd, PF_SW_SHOW);
    window.timer_set(10, k_start_timer);
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
