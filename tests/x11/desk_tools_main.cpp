// A dialog form ("Korvex desk tools test") whose fields open the desk
// tools through the editbox's keys, for the xdotool test and for
// screenshots: "amount" (Ctrl+L, the calculator), "date" (Ctrl+D, the
// calendar), "text" (Ctrl+M, the character map of its code page) and
// "wide", a UTF-16 field (Ctrl+M, the Unicode map). Argument: the log
// file.
//
// Lines of the log: "place NAME X Y" (the screen middles of the fields),
// then "ready"; after each change of a field "text NAME <text>" (UTF-8).
// When a tool's window is up: "tool calculator" or "tool calendar" with
// "place store X Y" (its Store button; the calculator's "x!" button as
// "place factorial X Y"), "tool units" (the calculator's
// Convert Units) after "place category<i> X Y", "place from<i> X Y" and
// "place to<i> X Y" for the first three entries of its lists and "place ok
// X Y", "tool charmap" with "place cell<byte> X Y" for each
// cell and "place copy X Y" (then, while the map is up, "balloon
// <title>|<text>" as each balloon comes up), or "tool unicode"; then, while the Unicode
// map is up, whenever they changed, "place tabfilter X Y" (its Filter
// caption), "place block0 X Y" (the first block's row in the Filter
// list) with "arabic checked|unchecked [current]" (the Arabic block's
// state), "place goto X Y" and "place insert X Y" (when shown) and
// "place char<code> X Y" for each character its grid shows, followed by
// "unicode layout <page scrolls> <grid fills> <text whole>" (each 0 or
// 1), followed by "unicode shown".

#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_calculator_window.h"
#include "dialogs/kx_calendar_window.h"
#include "dialogs/kx_charmap_window.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_unicode_charmap_window.h"
#include "controls/pages/kx_bar_drawer.h"
#include "system/config/kx_config.h"
#include "tests/x11/program_start.h"

#include <string>
#include <utility>

namespace {

using namespace kx;

using x11_program::log_line;

std::string utf8_of(const String& w)
{
    String out;
    (void)wide_to_multibyte(w.data_w() ? w.data_w() : u"", w.length / 2, out, 65001, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

void place(const std::string& name, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    log_line("place " + name + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

Editbox* g_fields[4] = {};
const char* const k_names[4] = {"amount", "date", "text", "wide"};

class ToolsDialog : public DialogWindow {
public:
    void before_run() override
    {
        for (int i = 0; i < 4; ++i)
            place(k_names[i], *g_fields[i]);
        log_line("ready");
    }
    void control_change_after(Control* c) override
    {
        DialogWindow::control_change_after(c);
        for (int i = 0; i < 4; ++i)
            if (c == g_fields[i])
                log_line(std::string("text ") + k_names[i] + " " +
                         (g_fields[i]->wide() ? utf8_of(g_fields[i]->text_get_wide())
                                              : [&] {
                                                    const String t = g_fields[i]->text_get_narrow();
                                                    return std::string(t.data ? t.data : "", size_t(t.length));
                                                }()));
    }
};

// A window point of a control's as a screen point.
Point screen_of(Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    const Rect outer = c.outer_rect();
    return Point(p.x - outer.left + client.left, p.y - outer.top + client.top);
}

// Watches the Unicode map on its controls' ticks and logs, whenever they
// change, where its Filter caption, Go To, Insert and the characters its
// grid shows are.
class UnicodeWatch : public Control {
public:
    UnicodeCharMapWindow* map = nullptr;
    std::string logged;
    void timer_tick() override
    {
        if (!map || !WindowBase::is_valid(map) || !map->hwnd)
            return;
        std::string lines;
        auto put = [&](const std::string& tag, Control& c, Point p) {
            const Point s = screen_of(c, p);
            lines += "place " + tag + " " + std::to_string(s.x) + " " + std::to_string(s.y) + "\n";
        };
        BarDrawer& d = map->drawer;
        const int mid = (d.strip_rect.top + d.strip_rect.bottom) / 2;
        int from = -1, to = -1;
        for (int x = d.strip_rect.left; x <= d.strip_rect.right; ++x)
            if (d.folder_at_point(Point(x, mid)) == map->folder_filter) {
                if (from < 0)
                    from = x;
                to = x;
            }
        if (from >= 0)
            put("tabfilter", d, Point((from + to) / 2, mid));
        for (auto [tag, b] : {std::pair<const char*, ButtonControl*>{"goto", &map->goto_button},
                              {"insert", &map->insert_button}})
            if (b->is_visible()) {
                const Rect r = b->outer_rect();
                put(tag, *b, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            }
        const int32_t arabic = unicode_block_of(0x0600);
        if (map->blocks.is_visible() && arabic >= 0) {
            const Rect first = map->blocks.entry_rect_get(0);
            if (first.bottom > first.top)
                put("block0", map->blocks,
                    Point(first.left + (first.right - first.left) / 3, (first.top + first.bottom) / 2));
            lines += std::string("arabic ") + (map->blocks.entry_is_selected(arabic) ? "checked" : "unchecked") +
                     (map->blocks.selected == arabic ? " current" : "") + "\n";
        }
        UnicodeCharGridControl& g = map->grid;
        if (g.is_visible() && g.columns > 0 && g.cell_height > 0 && g.column_x.size() == size_t(g.columns) + 1) {
            const Rect r = g.outer_rect();
            for (int32_t row = 0; row < g.rows_per_page; ++row)
                for (int32_t col = 0; col < g.columns; ++col) {
                    const size_t i = size_t((g.top_row + row) * g.columns + col);
                    if (i >= g.visible.size())
                        break;
                    put("char" + std::to_string(g.chars[size_t(g.visible[i])]), g,
                        Point((g.column_x[size_t(col)] + g.column_x[size_t(col) + 1]) / 2,
                              r.top + row * g.cell_height + g.cell_height / 2));
                }
        }
        // How the open page fits: its own scrollbar shown (the controls do
        // not fit it), the grid with less than a row of cells to spare,
        // the collected text whole inside the page.
        if (DrawerFolder* f = d.folder_at(d.folder_get())) {
            const Rect page = f->page.outer_rect();
            Editbox& box = map->text_box;
            const Rect b = box.outer_rect();
            // Less than a row to spare inside the grid, and the grid
            // reaching down to the collected text.
            const bool grid_fills = !g.is_visible() || g.cell_height <= 0 ||
                                    ((g.outer_rect().bottom - g.outer_rect().top + 1) -
                                             g.rows_per_page * g.cell_height < g.cell_height &&
                                     b.top - g.outer_rect().bottom < g.cell_height);
            const bool box_whole = !box.is_visible() ||
                                   (b.bottom <= page.bottom && b.bottom - b.top + 1 >= box.min_height_get(b.right - b.left + 1));
            lines += std::string("unicode layout ") + (f->page.scrollbar_needed ? "1" : "0") + (grid_fills ? " 1" : " 0") +
                     (box_whole ? " 1" : " 0") + "\n";
        }
        if (lines == logged)
            return;
        logged = lines;
        for (size_t at = 0; at < lines.size();) {
            const size_t end = lines.find('\n', at);
            log_line(lines.substr(at, end - at));
            at = end + 1;
        }
        log_line("unicode shown");
    }
};

UnicodeWatch g_watch;

// Watches the balloon on the character map's ticks: "balloon <title>|<text>"
// (UTF-8) each time one comes up with other texts.
class BalloonWatch : public Control {
public:
    std::string logged;
    void timer_tick() override
    {
        BalloonHelpWindow* b = balloon_help_window_get();
        if (!balloon_help_up() || !b)
            return;
        const std::string title = b->title_box() ? utf8_of(b->title_box()->text_get_wide()) : "";
        const std::string line = "balloon " + title + "|" + utf8_of(b->text_part().text_get_wide());
        if (line == logged)
            return;
        logged = line;
        log_line(line);
    }
};

BalloonWatch g_balloons;

// The screen middles of a list's first entries.
void entries_place(const std::string& name, WindowBase& w, Listbox& list, int count)
{
    for (int i = 0; i < count && i < 3; ++i) {
        Rect e = list.entry_rect_get(i);
        w.rect_to_screen_scaled(e);
        log_line("place " + name + std::to_string(i) + " " + std::to_string((e.left + e.right) / 2) + " " +
                 std::to_string((e.top + e.bottom) / 2));
    }
}

void tool_shown(WindowBase& w)
{
    if (auto* u = dynamic_cast<UnitConvertWindow*>(&w)) {
        entries_place("category", w, *u->category, u->category->count());
        entries_place("from", w, *u->from, u->from->count());
        entries_place("to", w, *u->to, u->to->count());
        place("ok", *u->ok);
        log_line("tool units");
    } else if (auto* k = dynamic_cast<CalculatorWindow*>(&w)) {
        place("store", k->buttons[0]);
        place("factorial", k->buttons[3]);
        log_line("tool calculator");
    } else if (auto* c = dynamic_cast<CalendarWindow*>(&w)) {
        place("store", c->nav[2]);
        log_line("tool calendar");
    } else if (auto* m = dynamic_cast<CharMapWindow*>(&w)) {
        for (int i = 0; i < 224; ++i)
            place("cell" + std::to_string(32 + i), m->cells[i]);
        place("copy", m->copy_button);
        g_balloons.logged.clear();
        (void)m->tick_register(&g_balloons);
        log_line("tool charmap");
    } else if (auto* u = dynamic_cast<UnicodeCharMapWindow*>(&w)) {
        g_watch.map = u;
        g_watch.logged.clear();
        (void)u->tick_register(&g_watch);
        log_line("tool unicode");
    }
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "desk_tools: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    dialog_windows_install();
    menu_window_install();
    message_windows_install();
    balloon_help_install();
    (void)prompt_shown_hook_set(tool_shown);

    ToolsDialog d;
    String error;
    if (!d.description_parse("text { text='Amount:' }; edit { name='amount'; focus };"
                             "text { text='Date:' }; edit { name='date' };"
                             "text { text='Text:' }; edit { name='text' };"
                             "text { text='Wide text:' }; edit { name='wide' }",
                             nullptr, &error)) {
        log_line("error " + std::string(error.data ? error.data : ""));
        return 3;
    }
    for (int i = 0; i < 4; ++i) {
        g_fields[i] = dynamic_cast<Editbox*>(d.form.control_find(k_names[i]));
        if (!g_fields[i])
            return 5;
    }
    g_fields[3]->wide_set();
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.size_request_set(50, 14);
    const int32_t result = d.run(nullptr, "Korvex desk tools test");
    log_line("result " + std::to_string(result));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
