// A program with one framework window that holds three test controls, for
// the controls' pointer and key test: the window ("Korvex controls test")
// writes the screen place of each control once it is shown ("place a x y"
// for the middle of control a), then each press, click, wheel, hover
// start, focus gain and default-button press its controls see, as lines of
// the file the first argument names.

#include "controls/base/kx_control.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class LoggedControl : public Control {
public:
    LoggedControl(const char* t, uint32_t code) : tag(t) { type = code; }
    std::string tag;
    bool is_default = false;

    bool mouse_down(int, int, uint32_t) override { return note("down"); }
    bool click(int, int, uint32_t) override { return note("click"); }
    bool mouse_wheel_own(int, int, double) override { return note("wheel"); }
    void mouse_enter(int, int, uint32_t) override { note("enter"); }
    void focus_changed(bool gained) override
    {
        if (gained)
            note("focus");
    }
    bool default_button_is() const override { return is_default; }
    void default_press() override { note("press"); }

private:
    bool note(const char* what)
    {
        log_line(tag + " " + what);
        return true;
    }
};

class ControlsWindow : public WindowBase {
public:
    bool on_key(uint32_t code, uint32_t modifiers) override
    {
        log_line("key " + std::to_string(code) + " " + std::to_string(modifiers & 7));
        return false;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_controls: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    ControlsWindow window;
    window.title_w.append_cstr_w(u"Korvex controls test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 499, 399));
    LoggedControl a("a", 0), b("b", 0), d("d", CONTROL_TYPE_BUTTON);
    d.is_default = true;
    window.shown_set(true);
    window.activate();
    const Rect places[] = {Rect(10, 10, 109, 49), Rect(10, 60, 109, 99), Rect(10, 110, 109, 149)};
    LoggedControl* controls[] = {&a, &b, &d};
    for (int i = 0; i < 3; ++i) {
        controls[i]->parent_set(&window);
        controls[i]->rect_set(places[i]);
        controls[i]->shown_set(true);
        Rect r;
        controls[i]->client_rect_get(r);
        log_line("place " + controls[i]->tag + " " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2));
    }
    log_line("ready");
    const int code = x11_program::run(window);
    for (LoggedControl* c : controls)
        c->window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
