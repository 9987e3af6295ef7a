// A program with one framework window ("Korvex toolbar customize test")
// that docks a toolbar of its own customising across its top: five glyph
// buttons, the fourth hidden. A right click on the toolbar opens its
// context menu. The program writes, as lines of the file the first
// argument names: "place bar x y" (a point on the toolbar), "ready",
// "menu opened" and "hot N" for the context menu, "toolbar shown=NAMES"
// (the visible buttons from left to right) at every change the toolbar
// announces, and, once the Customize Toolbar window has painted, "customize
// open" with "place visible0 x y" (row 0's Visible cell), "place ok x y"
// and "place cancel x y"; "customize closed" when it has gone. A second
// argument "open" opens the window at once (for the screenshots:
// tests/look/toolbar_customize_look.sh).

#include "controls/bars/kx_toolbar_customize.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "system/time/kx_timer.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx;

using x11_program::log_line;

void place(const std::string& tag, WindowBase& window, Point p)
{
    window.point_logical_to_screen(p);
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

Point middle(const Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The window's places and rows, once its table and buttons have painted: a
// click that comes before the window is on the screen is lost.
void opened(ToolbarCustomizeWindow& w)
{
    TableControl& t = w.table;
    const int x = t.column_x(TOOLBAR_COLUMN_VISIBLE) + t.column_width_get(TOOLBAR_COLUMN_VISIBLE) / 2;
    const int y = t.rows_top() + t.row_height / 2;
    place("visible0", w, Point(x, y));
    place("ok", w, middle(w.ok_button.outer_rect()));
    place("cancel", w, middle(w.cancel_button.outer_rect()));
    std::string visible, ends;
    for (int r = 0; r < t.row_count(); ++r) {
        visible += t.cell_checked_get(r, TOOLBAR_COLUMN_VISIBLE) ? '1' : '0';
        ends += t.cell_checked_get(r, TOOLBAR_COLUMN_LAST_IN_GROUP) ? '1' : '0';
    }
    log_line("rows visible=" + visible + " ends=" + ends);
    log_line("customize open");
}

class OpenWatch : public TimerObject {
public:
    WindowRef window{nullptr};
    void on_timer(uint32_t) override
    {
        auto* w = static_cast<ToolbarCustomizeWindow*>(window.get());
        if (!w) {
            stop();
            return;
        }
        if (!w->table.painted_get() || !w->ok_button.painted_get() || !w->cancel_button.painted_get())
            return;
        stop();
        opened(*w);
    }
};
OpenWatch g_open_watch;

void built(ToolbarCustomizeWindow& w)
{
    g_open_watch.window = WindowRef(&w);
    g_open_watch.start();
}

class LoggedBar : public ToolbarWindow {
public:
    void command(int32_t id) override
    {
        const WindowRef self(this);
        ToolbarWindow::command(id);
        if (self.alive() && id == TOOLBAR_CMD_CUSTOMIZE)
            log_line("customize closed");
    }
};

class OwnerWindow : public WindowBase {
public:
    LoggedBar bar;
    void refit()
    {
        if (hwnd)
            bar.fit_to_owner(client_width());
    }
    void on_size(int32_t width, int32_t height) override
    {
        WindowBase::on_size(width, height);
        refit();
    }
    void menu_option_hover(WindowBase* w, MenuOption* option) override
    {
        WindowBase::menu_option_hover(w, option);
        if (!option)
            return;
        // Where the options are, then which is hot.
        auto* mw = w && WindowBase::is_valid(w) ? static_cast<MenuWindow*>(w) : nullptr;
        for (int i = 0; mw && mw->hwnd && i < mw->menu->count(); ++i) {
            Rect r;
            if (mw->menu->at(i)->is_separator() || !mw->option_rect(i, r))
                continue;
            Point c = middle(r);
            mw->point_client_to_screen(c);
            log_line("place c" + std::to_string(mw->menu->at(i)->command_id) + " " + std::to_string(c.x) + " " +
                     std::to_string(c.y));
        }
        log_line("hot " + std::to_string(option->command_id));
    }
    // The owner offers the toolbar's menu over the toolbar, as a main
    // window does, and hands the choice to the toolbar window.
    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        log_line("menu opened");
    }
    void context_menu_open(Point screen, bool) override
    {
        Menu menu;
        bar.toolbar.context_menu_fill(menu);
        bar.toolbar.hover_end();
        const WindowRef self(this);
        MenuOption* chosen = popup_menu_show(&screen, &menu, 0, nullptr);
        log_line(chosen ? "chosen " + std::to_string(chosen->command_id) : std::string("chosen none"));
        if (self.alive() && chosen && chosen->command_id > 0 && chosen->command_id != TOOLBAR_NO_COMMAND)
            bar.command(chosen->command_id);
    }
    void command(int32_t id) override
    {
        if (id == TOOLBAR_CMD_CHANGED) {
            refit();
            log_shown();
            return;
        }
        WindowBase::command(id);
    }
    void log_shown()
    {
        ToolbarControl& tb = bar.toolbar;
        tb.buttons_layout();
        std::vector<std::pair<int, std::string>> xs;
        for (const auto& item : tb.items)
            if (!(item->flags & TOOL_HIDDEN))
                xs.emplace_back(item->rect.left, item->name);
        std::sort(xs.begin(), xs.end());
        std::string names;
        for (const auto& x : xs)
            names += x.second;
        log_line("toolbar shown=" + names);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "toolbar_customize: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    const bool open_at_once = argc >= 3 && std::string(argv[2]) == "open";
    controls_register();
    menu_window_install();
    ToolbarCustomizeWindow::built_hook_set(built);
    OwnerWindow window;
    window.title_w.append_cstr_w(u"Korvex toolbar customize test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(40, 40, 719, 299));

    ToolbarWindow& bar = window.bar;
    if (!bar.create(&window))
        return 4;
    ToolbarControl& tb = bar.toolbar;
    tb.self_customising = true;
    tb.appearance_persisted = true;
    tb.button_add_ex(3, 500, "Opens the selected message in a window of its own.", "Open", 0, "Open");
    tb.button_add_ex(5, 501, "Writes a new message.", "New", 0, "New");
    tb.group_end();
    tb.button_add_ex(7, 502, "Deletes the selected messages.", "Delete", 0, "Delete");
    tb.button_add_ex(9, 503, "Prints the message.", "Print", TOOL_HIDDEN, "Print");
    tb.button_add_ex(11, 504, "Looks for text in the messages.", "Search", 0, "Search");

    window.shown_set(true);
    window.activate();
    bar.open();
    window.refit();
    tb.buttons_layout();
    Rect r = tb.item_find(500)->rect;
    bar.rect_client_to_screen(r);
    log_line("place bar " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    window.log_shown();
    log_line("ready");
    if (open_at_once)
        bar.command_post(uint32_t(TOOLBAR_CMD_CUSTOMIZE));
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
