// A program with one framework window on the display, for the keyboard and
// window-state test: the window ("Korvex input test") writes each key its
// on_key operation is offered, and each change of its maximized state, as
// a line of the file the first argument names, and each menu its menu bar
// ("&File", "&Edit") opens with the screen rectangle it is placed against
// ("anchor l t r b"), and "bar painted" once the bar's items have their
// places. After each key it writes "done" once the framework has finished
// with that key (a key handled by the framework itself, such as
// Ctrl+keypad plus, may discard the keys queued behind it, so a test waits
// for "done" before typing on). With "maximize-first" as the second argument it is maximized
// before it is first shown.

#include "tests/window/key_text.h"
#include "platform/win/pf_win.h"
#include "tests/x11/program_start.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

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

constexpr uint32_t k_key_done = PF_WM_APP + 1;

class InputWindow : public WindowBase {
public:
    bool on_key(uint32_t code, uint32_t modifiers) override
    {
        log_line("key " + key_text(code) + " " + std::to_string(modifiers & 7));
        // Comes after the framework's own handling of the key, which runs
        // once this returns.
        pf_post_message(hwnd_get(), k_key_done, 0, 0);
        return false;
    }
    bool on_message(uint32_t message, WPARAM wparam, LPARAM lparam) override
    {
        if (message != k_key_done)
            return WindowBase::on_message(message, wparam, lparam);
        log_line("done");
        return true;
    }
    void on_maximized_change(bool on, uint32_t mode) override
    {
        log_line(std::string(on ? "maximized " : "restored ") + std::to_string(mode));
    }

protected:
    // The bar's items get their places as the bar is painted: told once,
    // so that a test clicks an item only where it is.
    void menubar_paint(DeviceContext& dc) override
    {
        WindowBase::menubar_paint(dc);
        Rect edit;
        if (!bar_told && menu_bar_item_rect(1, &edit) && edit.left < edit.right && edit.top < edit.bottom) {
            bar_told = true;
            log_line("bar painted");
        }
    }

private:
    bool bar_told = false;
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_input: no X display or no log file"))
        return 2;
    g_log = argv[1];
    const bool maximize_first = argc > 2 && std::string(argv[2]) == "maximize-first";
    // No menu window yet: opening a menu is only written down.
    popup_menu_open_set([](WindowBase*, const Point*, const Rect* anchor, Menu* menu, uint32_t, Control*) -> MenuOption* {
        log_line("menu " + std::string(menu->title.data ? menu->title.data : ""));
        if (anchor)
            log_line("anchor " + std::to_string(anchor->left) + " " + std::to_string(anchor->top) + " " +
                     std::to_string(anchor->right) + " " + std::to_string(anchor->bottom));
        return nullptr;
    });
    MenuBar bar;
    bar.menu_append("&File", nullptr);
    bar.menu_append("&Edit", nullptr);
    InputWindow window;
    window.title_w.append_cstr_w(u"Korvex input test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                          WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
        return 3;
    window.rect_set(Rect(100, 100, 599, 399));
    window.menu_bar_set(&bar);
    if (maximize_first)
        window.maximized_set(true, 1);
    window.shown_set(true);
    window.activate();
    log_line("ready");
    const int code = x11_program::run(window);
    window.menu_bar_set(nullptr);
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
