// A program with one framework window ("Korvex toolbar test") that docks a
// toolbar across its top: glyph buttons in groups, a checked button, a
// radio group, a text item and a drop-down arrow button, balloon help
// installed. Once shown it writes "place open x y" (the Open button's
// screen middle), "thickness N" at every fit and, once the toolbar has
// painted, "ready"; then "command N" for each command the toolbar issues,
// "balloon up" when a balloon comes up, "hot N" (the toolbar's hot item,
// -1 for none) and "active 1" or "active 0" as they change (a balloon is
// offered as the pointer comes onto a button of the active window), as
// lines of the file the first argument names. A second
// argument "labels" shows labels under the icons (for the screenshots:
// tests/look/toolbar_look.sh).

#include "controls/bars/kx_status_bar.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "system/time/kx_timer.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

// The toolbar, noting its first paint.
class PaintedBar : public ToolbarWindow {
public:
    bool painted = false;
    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        ToolbarWindow::client_paint(dc, r);
        painted = true;
    }
};

class BalloonWatch : public TimerObject {
public:
    bool up = false;
    bool ready = false;
    int hot = -2;
    int active = -1;
    PaintedBar* bar = nullptr;
    WindowBase* window = nullptr;
    void on_timer(uint32_t) override
    {
        if (!ready && bar->painted) {
            ready = true;
            log_line("ready");
        }
        if (bar->toolbar.hot_index != hot) {
            hot = bar->toolbar.hot_index;
            log_line("hot " + std::to_string(hot));
        }
        const int now_active = window->is_active() ? 1 : 0;
        if (now_active != active) {
            active = now_active;
            log_line(active ? "active 1" : "active 0");
        }
        const bool now = balloon_help_up();
        if (now != up)
            log_line(now ? "balloon up" : "balloon down");
        up = now;
    }
};

class OwnerWindow : public WindowBase {
public:
    PaintedBar bar;
    StatusBarControl status;
    void refit()
    {
        if (!hwnd)
            return;
        const int t = bar.fit_to_owner(client_width());
        log_line("thickness " + std::to_string(t));
        if (status.hwnd)
            status.place(client_width(), client_height());
    }
    void on_size(int32_t width, int32_t height) override
    {
        WindowBase::on_size(width, height);
        refit();
    }
    void command(int32_t id) override
    {
        if (id == TOOLBAR_CMD_CHANGED) {
            refit();
            return;
        }
        if (id >= 500 && id < 600) {
            log_line("command " + std::to_string(id));
            return;
        }
        WindowBase::command(id);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "toolbar: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    const bool labels = argc >= 3 && std::string(argv[2]) == "labels";
    controls_register();
    balloon_help_install();
    OwnerWindow window;
    window.title_w.append_cstr_w(u"Korvex toolbar test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(60, 60, 739, 359));

    PaintedBar& bar = window.bar;
    if (!bar.create(&window))
        return 4;
    ToolbarControl& tb = bar.toolbar;
    tb.appearance = labels ? 1 : 0;
    tb.button_add_ex(3, 500, "Opens the selected message in a window of its own.", "Open", 0, "Open\nEmail", "Ctrl+O");
    tb.button_add_ex(5, 501, "Writes a new message.", "New", 0, "New");
    tb.group_end();
    tb.button_add_ex(7, 502, "Deletes the selected messages.", "Delete", 0, "Delete", "Del");
    ToolItem* wrap = tb.button_add_ex(9, 503, "Wraps long lines.", "Wrap", 0, "Wrap");
    wrap->group = -1;
    wrap->flags |= TOOL_CHECKED;
    tb.group_end();
    for (int i = 0; i < 3; ++i) {
        ToolItem* r = tb.button_add_ex(11 + i, 510 + i, "Chooses the view.", "View", 0, i == 0 ? "List" : i == 1 ? "Cards" : "Thread");
        r->group = 5;
        if (i == 1)
            r->flags |= TOOL_CHECKED;
    }
    tb.group_end();
    ToolItem* more = tb.button_add_ex(15, 520, "More actions.", "More", TOOL_ARROW, "More");
    (void)more;
    tb.text_item_add("Inbox: 12 new", 0);
    uint8_t shown = 1;
    tb.display_value = &shown;

    StatusBarControl& status = window.status;
    status.create(&window);
    status.command_text_add(500, "Opens the selected message");
    tb.status_bar = &status;

    BalloonWatch watch;
    watch.bar = &bar;
    watch.window = &window;
    watch.start();
    window.shown_set(true);
    window.activate();
    bar.open();
    window.refit();
    tb.buttons_layout();
    const ToolItem* open = tb.item_find(500);
    Rect r = open->rect;
    bar.rect_client_to_screen(r);
    log_line("place open " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    const int code = x11_program::run(window);
    watch.stop();
    tb.status_bar = nullptr;
    balloon_help_uninstall();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
