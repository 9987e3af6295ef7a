// A program with one framework window ("Korvex tray test") that minimises
// to the notification area: its icon is the system's application icon,
// its tip "Korvex tray test icon". It writes to the log file its first
// argument names: "ready" once shown; "tray shown" or "tray refused" each
// time the icon is put into the notification area; "taskbar created" when
// the tray (re)appears; "restored" after a left click on the icon brought
// the window back; "menu shown tray=T restore=R" as the window menu is
// about to show (T: "Minimize to tray" there and checked, R: "Unminimize
// window" there), "menu looping" once the menu's loop runs (it takes the
// keys from then on), "menu opened" when a popup menu (the window menu) opens
// and "menu closed" when it closes.

#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "platform/win/pf_win_icon.h"
#include "tests/x11/program_start.h"

#include <cstdio>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr int32_t k_menu_looping = 4202;

class TrayTestWindow : public WindowBase {
public:
    bool tray_icon_show() override
    {
        const bool shown = WindowBase::tray_icon_show();
        log_line(shown ? "tray shown" : "tray refused");
        return shown;
    }
    void on_taskbar_created() override
    {
        log_line("taskbar created");
        WindowBase::on_taskbar_created();
    }
    void on_tray_left_up(uint32_t id) override
    {
        WindowBase::on_tray_left_up(id);
        if (is_valid(this) && hwnd && !is_minimized() && pf_is_window_visible(hwnd))
            log_line("restored");
    }
    bool window_menu_before_show(Menu* menu, Point at) override
    {
        const MenuOption* tray = menu ? menu->option_find(11225) : nullptr;
        const bool restore = menu && menu->option_find(11188) != nullptr;
        char line[64];
        std::snprintf(line, sizeof line, "menu shown tray=%d restore=%d", tray && tray->checked_get() ? 1 : 0,
                      restore ? 1 : 0);
        log_line(line);
        // Handled inside the menu's loop: the menu takes keys from then on.
        command_post(k_menu_looping);
        return WindowBase::window_menu_before_show(menu, at);
    }
    void command(int32_t id) override
    {
        if (id == k_menu_looping) {
            if (menu_window_open_get())
                log_line("menu looping");
            return;
        }
        WindowBase::command(id);
    }
    void popup_opened(Menu* menu) override
    {
        WindowBase::popup_opened(menu);
        log_line("menu opened");
    }
    bool popup_closed(Menu* menu, MenuOption* chosen, uint32_t flags) override
    {
        const bool answer = WindowBase::popup_closed(menu, chosen, flags);
        log_line("menu closed");
        return answer;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_tray: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    TrayTestWindow window;
    if (!x11_program::main_window_make(window, u"Korvex tray test", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.tray_on_minimize = 1;
    window.tray_icon_handle_set(pf_load_icon_w(0, pf_make_int_resource_w(PF_IDI_APPLICATION)));
    window.tray_tip_set("Korvex tray test icon");
    window.rect_set(Rect(100, 100, 499, 399));
    window.shown_set(true);
    window.activate();
    log_line("ready");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
