// A program with one framework window ("Korvex table menu test") that holds
// a table of 10,000 rows and three columns (subject, sender, a number). Once
// shown it writes the screen point of the "From" header ("place header-1 x
// y") and of a cell ("place cell x y"), then to the file the first argument
// names: "opened <first entry>" (a tab as "\t") when a popup menu opens,
// "closed" when it closes, "sorted <column> <direction> <first cell>" when
// the sort changed; "ready" when it is up.

#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_menu_window.h"
#include "tests/x11/program_start.h"
#include "window/kx_menu.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr int k_rows = 10000;

class MenuTableWindow : public WindowBase, public TableOwner {
public:
    TableControl table;

    void table_sort_changed(TableControl* t) override
    {
        std::string first;
        if (t->row_count() > 0)
            t->cell_text_get(first, t->display_row_get(0), t->sort_column < 0 ? 0 : t->sort_column);
        log_line("sorted " + std::to_string(t->sort_column) + " " + (t->sort_ascending ? "up" : "down") + " " + first);
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        table.rect_set(Rect(4, 4, client_width() - 5, client_height() - 5));
    }
    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        std::string first;
        if (m && m->count() > 0) {
            const String t = m->at(0)->text_get();
            for (int i = 0; i < t.length; ++i)
                first += t.data[i] == '\t' ? std::string("\\t") : std::string(1, t.data[i]);
        }
        log_line("opened " + first);
    }
    bool popup_closed(Menu* m, MenuOption* chosen, uint32_t flags) override
    {
        const bool r = WindowBase::popup_closed(m, chosen, flags);
        log_line("closed");
        return r;
    }
};

const char* const k_subjects[] = {"Quarterly report", "Lunch on Friday?", "Re: invoice 2291", "Photos from the trip",
                                  "Build failed",     "Meeting notes",    "Your order shipped", "Password reset"};
const char* const k_senders[] = {"ana@example.org", "bo@example.net", "chen@example.com", "dee@example.org"};

// The screen point of a window point of a control.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

void place(const char* name, const Control& c, Point p)
{
    const Point s = screen_of(c, p);
    char line[64];
    std::snprintf(line, sizeof line, "place %s %d %d", name, s.x, s.y);
    log_line(line);
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "table_menu: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    MenuTableWindow window;
    window.title_w.append_cstr_w(u"Korvex table menu test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 739, 579));

    TableControl& t = window.table;
    t.column_add("Subject", 0, 0);
    t.column_add("From", 0, 0);
    t.column_add("Number", TABLE_COLUMN_RIGHT, 0);
    t.columns[2].sort_method = TABLE_SORT_NUMERIC;
    t.rows_append(k_rows, 0, 0);
    for (int r = 0; r < k_rows; ++r) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %d", k_subjects[r % 8], r);
        t.cell_text_set(r, 0, text);
        t.cell_text_set(r, 1, k_senders[(r * 7) % 4]);
        std::snprintf(text, sizeof text, "%d", (r * 7919) % 10007);
        t.cell_text_set(r, 2, text);
    }
    t.multi_select_enable();
    t.table_flags |= TABLE_ADD_ALLOWED | TABLE_DELETE_ALLOWED | TABLE_HIDE_COLUMNS | 0x10000000;
    t.parent_set(&window);
    t.shown_set(true);
    t.column_widths_default(0);

    window.shown_set(true);
    window.activate();
    window.layout();
    t.relayout(0);
    t.column_widths_maximize(0);
    t.relayout(0);
    window.layout();

    Rect header;
    t.header_button_get(1)->rect_get(header);
    place("header-1", t, Point((header.left + header.right) / 2, (header.top + header.bottom) / 2));
    const Rect area = t.rows_area_get();
    place("cell", t, Point(t.column_x(0) + 20, area.top + 3 * t.row_height + t.row_height / 2));
    log_line("ready");
    const int code = x11_program::run(window);
    t.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
