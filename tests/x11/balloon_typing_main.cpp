// A program with a framework window ("Korvex balloon typing test") holding
// one UTF-16 editbox with the focus, for the case where a balloon comes up
// while the user types: when the editbox holds its 5th character a balloon
// is brought up over the window at once. The argument is a log file. Each
// line: "ready"; after every change "units=<hex,...>"; "balloon up" once
// the balloon shows; and "focus <who>" whenever the window with the focus
// or the active window changes, seen at each change and every 10 ms
// ("editbox", "main", "balloon" or "other <hex>"; "none" for no window).

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "platform/win/pf_win_focus.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

WindowBase* g_main = nullptr;
bool g_balloon_asked = false;
std::string g_focus_seen;

std::string who(HWND h)
{
    if (!h)
        return "none";
    if (const BalloonHelpWindow* b = balloon_help_window_get(); b && b->hwnd == h)
        return "balloon";
    if (g_main && g_main->hwnd == h)
        return "main";
    char hex[32];
    std::snprintf(hex, sizeof hex, "other %llx", static_cast<unsigned long long>(h));
    return hex;
}

void focus_look()
{
    const std::string now = "focus " + who(pf_get_focus()) + " active " + who(pf_get_active_window());
    if (now == g_focus_seen)
        return;
    g_focus_seen = now;
    log_line(now);
}

class TypingWindow : public WindowBase {
public:
    void control_change_after(Control* c) override
    {
        auto* e = static_cast<Editbox*>(c);
        std::string line = "units=";
        bool first = true;
        for (char16_t u : e->units_get()) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%x", unsigned(u));
            if (!first)
                line.push_back(',');
            line.append(hex);
            first = false;
        }
        log_line(line);
        focus_look();
        if (!g_balloon_asked && e->length() >= 5) {
            g_balloon_asked = true;
            balloon_up();
        }
    }

private:
    void balloon_up()
    {
        BalloonTip tip;
        tip.window = this;
        text_store(tip.text, "A balloon that comes up while the user types.");
        text_store(tip.title, "Balloon");
        Rect r = client_rect_screen_get();
        tip.anchor = Rect(r.left + 20, r.top + 20, r.left + 60, r.top + 40);
        tip.control_rect = tip.anchor;
        tip.flags = BALLOON_NO_WAIT | BALLOON_ANYWHERE | BALLOON_INACTIVE_TOO;
        tip.force = true;
        balloon_help_show(tip);
        balloon_help_tick();
        if (balloon_help_up())
            log_line("balloon up");
    }
};

void CALLBACK_look(HWND, uint32_t, uintptr_t, uint32_t)
{
    focus_look();
    static bool up = false;
    if (!up && balloon_help_up()) {
        up = true;
        log_line("balloon up");
    }
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "balloon_typing: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    balloon_help_install();
    TypingWindow window;
    g_main = &window;
    window.title_w.append_cstr_w(u"Korvex balloon typing test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 699, 299));
    window.shown_set(true);
    window.activate();
    Editbox box;
    box.wide_set();
    box.parent_set(&window);
    box.rect_set(Rect(10, 10, 579, 39));
    box.shown_set(true);
    box.focus_set(true);
    pf_set_timer(0, 0, 10, CALLBACK_look);
    focus_look();
    log_line("ready");
    const int code = x11_program::run(window);
    box.window_detach();
    balloon_help_uninstall();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
