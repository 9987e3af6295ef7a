// A table of 10,000 rows on the display for the search, jump, statistics
// and copy case and its screenshots. Arguments: the log file. The window
// is titled "Korvex table search test"; beside the big table stands an
// empty one. Keys of the window: Ctrl+F "Search Table", Ctrl+K search on
// with the last text, Ctrl+J "Jump to row", Ctrl+T "Statistics", Ctrl+1
// copies the UTF-16 cell (row 2, "Subject"), Ctrl+2 the 8-bit cell (row
// 3, "From"), Ctrl+3 the whole "Size" column, Ctrl+4 the empty table's
// first column. It logs "ready" once shown, "current R C" when a cell
// becomes current, "search 0|1" when a search ends, "copied <n> 0|1",
// "statistics closed", "focus 1|0" when the window gains or loses the
// keyboard, and for each message window "box <its text>" with
// "place button<i> X Y" (screen points) for its buttons.

#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/x11/program_start.h"
#include "window/kx_window_input.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

class SearchWindow : public WindowBase, public TableOwner {
public:
    TableControl table;
    TableControl empty;

    void table_cell_focus_changed(TableControl* t, int row, int column, int entered) override
    {
        if (entered && t == &table)
            log_line("current " + std::to_string(row) + " " + std::to_string(column));
    }
    // The window's own word on the keyboard: keys sent before it has
    // taken the focus back from a closed prompt are not its yet.
    void on_focus(bool gained) override
    {
        WindowBase::on_focus(gained);
        log_line(gained ? "focus 1" : "focus 0");
    }
    bool key_hook(int32_t key, uint32_t modifiers) override
    {
        if ((modifiers & (KEY_MOD_CTRL | KEY_MOD_ALT | KEY_MOD_SHIFT)) != KEY_MOD_CTRL)
            return WindowBase::key_hook(key, modifiers);
        switch (key) {
        case 'F':
        case 'f':
            log_line(std::string("search ") + (table.search(true, 0) ? "1" : "0"));
            return true;
        case 'K':
        case 'k':
            log_line(std::string("search ") + (table.search(false, 0) ? "1" : "0"));
            return true;
        case 'J':
        case 'j':
            table.jump_to_row_command();
            log_line("jump closed");
            return true;
        case 'T':
        case 't':
            table.statistics_show();
            log_line("statistics closed");
            return true;
        case '1':
        case '2':
        case '3':
        case '4': {
            bool done = false;
            if (key == '1' || key == '2') {
                table.context_row = key == '1' ? 2 : 3;
                table.context_column = key == '1' ? 0 : 1;
                done = table.cell_copy();
            } else {
                done = key == '3' ? table.column_copy(2) : empty.column_copy(0);
            }
            log_line("copied " + std::string(1, char(key)) + (done ? " 1" : " 0"));
            return true;
        }
        default:
            return WindowBase::key_hook(key, modifiers);
        }
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        table.rect_set(Rect(4, 4, client_width() - 5, client_height() - 65));
        empty.rect_set(Rect(4, client_height() - 60, client_width() - 5, client_height() - 5));
    }
};

void box_shown(MessageWindow& m)
{
    String t;
    m.message.text_get(t);
    log_line("box " + std::string(control_cstr(t), size_t(t.length)));
    for (size_t i = 0; i < m.buttons.size(); ++i) {
        Rect r;
        m.buttons[i]->client_rect_get(r);
        log_line("place button" + std::to_string(i) + " " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2));
    }
}

const char* const k_subjects[] = {"Quarterly report", "Lunch on Friday?", "Re: invoice", "Photos from the trip",
                                  "Build failed",     "Meeting notes",    "Your order shipped", "Password reset"};
const char* const k_senders[] = {"ana@example.org", "bo@example.net", "chen@example.com", "dee@example.org"};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "table_search: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    dialog_windows_install();
    MessageWindow::shown_hook_set(box_shown);
    SearchWindow window;
    if (!x11_program::main_window_make(window, u"Korvex table search test", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.rect_set(Rect(100, 100, 739, 579));

    TableControl& t = window.table;
    t.column_add("Subject", 0, 0);
    t.column_add("From", 0, 0);
    t.column_add("Size", TABLE_COLUMN_RIGHT, 0)->sort_method = TABLE_SORT_MEMORY;
    t.column_add("Received", 0, 0)->sort_method = TABLE_SORT_DATE;
    t.column_add("Amount", TABLE_COLUMN_RIGHT, 0)->sort_method = TABLE_SORT_NUMERIC;
    t.check_column_add("Read", 0, 0);
    const int rows = 10000;
    t.rows_append(rows, 0, 0);
    for (int r = 0; r < rows; ++r) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %d", k_subjects[r % 8], r + 1);
        t.cell_text_set(r, 0, text);
        t.cell_text_set(r, 1, k_senders[r % 4]);
        std::snprintf(text, sizeof text, "%d.%d KB", 1 + r * 37 % 900, r % 10);
        t.cell_text_set(r, 2, text);
        std::snprintf(text, sizeof text, "2026-%02d-%02d %02d:%02d:00", 1 + r % 12, 1 + r % 28, r % 24, r % 60);
        t.cell_text_set(r, 3, text);
        std::snprintf(text, sizeof text, "%d.%02d", r % 500, r % 100);
        t.cell_text_set(r, 4, text);
        t.cell_checked_set(r, 5, r % 3 == 0);
    }
    t.cell_text_set_w(2, 0, u"\u00DCbersicht \u6F22\u5B57 caf\u00E9");
    t.cell_text_set(3, 1, "plain@example.org");
    // The cells become current without an editor opening on them.
    t.table_flags |= 0x10000000;
    t.alt_rows = 2;
    t.parent_set(&window);
    t.shown_set(true);
    window.empty.column_add("Nothing", 0, 0);
    window.empty.column_width_set(0, 160);
    window.empty.parent_set(&window);
    window.empty.shown_set(true);

    window.shown_set(true);
    window.activate();
    window.layout();
    t.relayout(0);
    t.column_widths_maximize(0);
    t.relayout(0);
    window.layout();
    t.current_cell_set(0, 0, 0);
    t.focus_set(true);
    log_line("ready");
    const int code = x11_program::run(window);
    t.window_detach();
    window.empty.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
