// A program with one framework window ("Korvex table input test") that holds
// a table of 40 rows and three text columns in the multiple-row selection
// mode, with Tab moving from cell to cell. Once shown it writes the screen
// point of some cells ("place cell-R-C x y"), then every change as lines of
// the file the first argument names: "current R C" when a cell becomes
// current, "selected R R …" (storage rows, "selected" alone for none) when
// the row selection changed; "ready" when it is up. With a second argument
// "select" rows 2 to 5 start selected and row 4 current (the screenshots).

#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class InputWindow : public WindowBase, public TableOwner {
public:
    TableControl table;

    void table_cell_focus_changed(TableControl*, int row, int column, int entered) override
    {
        if (entered)
        {
            char line[48];
            std::snprintf(line, sizeof line, "current %d %d", row, column);
            log_line(line);
        }
    }
    bool table_selection_changed(TableControl* t, int, int, int) override
    {
        std::string line = "selected";
        for (int r = 0; r < t->row_count(); ++r)
            if (t->row_selected_get(r)) {
                char number[16];
                std::snprintf(number, sizeof number, " %d", r);
                line += number;
            }
        log_line(line);
        return false;
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        table.rect_set(Rect(4, 4, client_width() - 5, client_height() - 5));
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

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "table_input: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    const bool preselect = argc >= 3 && std::string(argv[2]) == "select";
    controls_register();
    InputWindow window;
    window.title_w.append_cstr_w(u"Korvex table input test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 739, 579));

    TableControl& t = window.table;
    t.column_add("Subject", 0, 0);
    t.column_add("From", 0, 0);
    t.column_add("Size", TABLE_COLUMN_RIGHT, 0);
    t.rows_append(40, 0, 0);
    for (int r = 0; r < 40; ++r) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %d", k_subjects[r % 8], r);
        t.cell_text_set(r, 0, text);
        t.cell_text_set(r, 1, k_senders[r % 4]);
        std::snprintf(text, sizeof text, "%d KB", 1 + r * 37 % 90);
        t.cell_text_set(r, 2, text);
    }
    t.multi_select_enable();
    t.tab_through = 1;
    // The cells become current without an editor opening on them.
    t.table_flags |= 0x10000000;
    t.alt_rows = 2;
    t.move_buttons_add();
    t.parent_set(&window);
    t.shown_set(true);
    t.column_widths_default(0);

    window.shown_set(true);
    window.activate();
    window.layout();
    t.relayout(0);
    // Each column as wide as its widest text, measured on the window.
    t.column_widths_maximize(0);
    t.relayout(0);
    window.layout();
    if (preselect) {
        for (int r = 2; r <= 5; ++r)
            t.row_selected_set(r, true, TableControl::SELECT_QUIET);
        t.current_cell_set(4, 0, TableControl::CURRENT_NO_EDIT);
    }

    const Rect area = t.rows_area_get();
    for (int row : {1, 4})
        for (int column = 0; column < 3; ++column) {
            const Point p = screen_of(t, Point(t.column_x(column) + t.columns[size_t(column)].width / 2,
                                                area.top + row * t.row_height + t.row_height / 2));
            char line[64];
            std::snprintf(line, sizeof line, "place cell-%d-%d %d %d", row, column, p.x, p.y);
            log_line(line);
        }
    log_line("ready");
    const int code = x11_program::run(window);
    t.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
