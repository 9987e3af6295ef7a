// A program with one framework window on the display, for the fade test:
// the window ("Korvex fade test") takes a small icon and fades in over
// two minutes, so that the test sees its opacity on the server while the
// fade runs. Closed, it ends with 0.

#include "tests/x11/program_start.h"

#include "platform/win/pf_win_icon.h"
#include "window/kx_window_animation.h"

namespace {

using namespace kx;

// A class without its own DC: its windows can be layered.
constexpr const char* k_class = "Korvex Fade Program";

// Longer than all the test's waits together (the window found, the first
// opacity, a later one: 30 s each at most), so that the fade still runs
// whenever the test looks, however slowly the machine goes.
class FadingWindow : public WindowBase {
public:
    uint32_t fade_in_duration() override { return 120000; }
};

int app_main(int, char**)
{
    if (!x11_program::start(true, "window_fade: no X display"))
        return 2;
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
    pf_show_window(window.hwnd, PF_SW_SHOW);
    window.fade_start(false);
    if (window.fade_mode != FADE_IN)
        return 4;
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
