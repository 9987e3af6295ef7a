// A program with a framework window ("Korvex outside close test") that
// opens a second top-level window ("Korvex second window") when 'm' (shown
// modally over it, its loop run) or 'n' (modeless, owned by it) is typed,
// for the case where another program destroys the second window's X
// window. The argument is a log file. Each line: "ready"; "key <k>" for
// every key the first window is offered and "click <x> <y>" for every left
// click in it; "second shown <modal|modeless>" once the second window is
// on screen; "modal ended" when the modal window's loop returned; "second
// gone" when the second window's native window went.

#include "tests/window/key_text.h"
#include "tests/x11/program_start.h"

#include <memory>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class SecondWindow : public WindowBase {
public:
    void on_native_destroyed() override
    {
        log_line("second gone");
        WindowBase::on_native_destroyed();
    }
};

class FirstWindow : public WindowBase {
public:
    bool on_key(uint32_t code, uint32_t modifiers) override
    {
        log_line("key " + key_text(code));
        if (modifiers == 0 && (code == 'm' || code == 'n')) {
            second_open(code == 'm');
            return true;
        }
        return false;
    }
    void on_activate(bool active) override
    {
        log_line(active ? "first active" : "first inactive");
        WindowBase::on_activate(active);
    }
    bool on_left_click(int32_t x, int32_t y, uint32_t) override
    {
        log_line("click " + std::to_string(x) + " " + std::to_string(y));
        return true;
    }

private:
    void second_open(bool modal)
    {
        second = std::make_unique<SecondWindow>();
        SecondWindow& w = *second;
        w.title_w.append_cstr_w(u"Korvex second window");
        w.rect_set(Rect(650, 150, 949, 349));
        if (modal) {
            // Made by the modal run itself: owned by this window, which it
            // disables while it runs.
            // The line comes from the modal loop itself, once it runs.
            pf_set_timer(0, 0, 1, [](HWND, uint32_t, uintptr_t id, uint32_t) {
                pf_kill_timer(0, id);
                log_line("second shown modal");
            });
            (void)w.modal_run(this);
            log_line("modal ended");
            return;
        }
        w.parent_set(this);
        (void)w.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER);
        w.shown_set(true);
        w.activate();
        log_line("second shown modeless");
    }
    std::unique_ptr<SecondWindow> second;
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "outside_close: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    FirstWindow window;
    window.title_w.append_cstr_w(u"Korvex outside close test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 499, 399));
    window.shown_set(true);
    window.activate();
    log_line("ready");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
