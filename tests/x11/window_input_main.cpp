// A program with one framework window on the display, for the keyboard and
// window-state test: the window ("Korvex input test") writes each key its
// on_key operation is offered, and each change of its maximized state, as
// a line of the file the first argument names. With "maximize-first" as the
// second argument it is maximized before it is first shown.

#include "tests/x11/program_start.h"
#include "tests/window/key_text.h"
#include "window/kx_window_input.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace kx;

std::string g_log;

void log_line(const std::string& line)
{
    std::ofstream out(g_log, std::ios::app);
    out << line << '\n';
}

class InputWindow : public WindowBase {
public:
    bool on_key(uint32_t code, uint32_t modifiers) override
    {
        log_line("key " + key_text(code) + " " + std::to_string(modifiers & 7));
        return false;
    }
    void on_maximized_change(bool on, uint32_t mode) override
    {
        log_line(std::string(on ? "maximized " : "restored ") + std::to_string(mode));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_input: no X display or no log file"))
        return 2;
    g_log = argv[1];
    const bool maximize_first = argc > 2 && std::string(argv[2]) == "maximize-first";
    InputWindow window;
    window.title_w.append_cstr_w(u"Korvex input test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                          WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
        return 3;
    window.rect_set(Rect(100, 100, 599, 399));
    if (maximize_first)
        window.maximized_set(true, 1);
    window.shown_set(true);
    window.activate();
    log_line("ready");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
