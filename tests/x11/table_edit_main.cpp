// A program with one framework window ("Korvex table edit test") holding a
// table of three rows: a "Name" text column, a "Colour" column edited in a
// drop-down of "Red", "Green" and "Blue", and a "Count" number column. A
// double click on a cell or F2 on the current cell opens its editor; Enter
// commits and Esc cancels. Its log (the file the first argument names):
// "place R,C X Y" (the screen point over each cell), "place drop X Y" over
// a drop-down editor's button and then "edit R C" when an editor opens, "open 1" / "open 0" when the drop-down list opens and
// closes, "edited R C TEXT" when a commit changed a cell, "closed R C TEXT"
// with the cell's text once the editor is gone, and "ready". With
// TABLE_EDIT_LOOK set in its environment the Colour editor of the second
// row opens at once (the look script's picture).

#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "tests/x11/program_start.h"
#include "window/kx_window_input.h"

#include <cstdlib>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_key_f2 = KEY_F1 + 1;

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Opens its editor on a double click or F2, and writes when it closed.
class EditTable : public TableControl {
public:
    int open_row = -1, open_column = -1;

    void closed_log()
    {
        if (open_row < 0 || cell_editor || cell_editor_list)
            return;
        std::u16string t;
        cell_text_get_wide(t, open_row, open_column);
        log_line("closed " + std::to_string(open_row) + " " + std::to_string(open_column) + " " + utf8(t));
        open_row = open_column = -1;
    }
    bool start(int row, int column)
    {
        if (!cell_edit_start(row, column))
            return false;
        open_row = row;
        open_column = column;
        return true;
    }
    bool double_click(int x, int y, uint32_t flags) override
    {
        int position = -1, column = -1;
        if (cell_at_point(Point(x, y), position, column) && start(display_row_get(position), column))
            return true;
        return TableControl::double_click(x, y, flags);
    }
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        if (key == k_key_f2 && modifiers == 0 && !cell_editor && !cell_editor_list && current_cell_valid())
            return start(current_row, current_column);
        return TableControl::key_down(key, modifiers);
    }
    bool subcontrol_key(Control* from, uint32_t key, uint32_t modifiers) override
    {
        const bool taken = TableControl::subcontrol_key(from, key, modifiers);
        closed_log();
        return taken;
    }
};

class EditWindow : public WindowBase, public TableOwner, public ComboboxWindowHooks {
public:
    EditTable table;

    void table_edit_started(TableControl* t, int row, int column) override
    {
        // The table opens editors of its own too (a click on the current
        // cell): each is watched until it closes.
        table.open_row = row;
        table.open_column = column;
        // A drop-down editor's button: where a user opens its list.
        if (auto* box = dynamic_cast<ComboboxControl*>(t->cell_editor))
            if (ButtonControl* b = box->drop_button()) {
                const Rect r = b->outer_rect();
                Point s((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                point_client_to_screen(s);
                log_line("place drop " + std::to_string(s.x) + " " + std::to_string(s.y));
            }
        log_line("edit " + std::to_string(row) + " " + std::to_string(column));
    }
    void table_cell_edited(TableControl*, int row, int column, const std::u16string& text) override
    {
        log_line("edited " + std::to_string(row) + " " + std::to_string(column) + " " + utf8(text));
    }
    void combobox_list_shown(ComboboxControl*, bool open) override { log_line(open ? "open 1" : "open 0"); }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        table.rect_set(Rect(8, 8, client_width() - 9, client_height() - 9));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "table_edit: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    EditWindow window;
    window.title_w.append_cstr_w(u"Korvex table edit test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 579, 379));

    EditTable& t = window.table;
    t.column_add("Name", 0, 0);
    TableColumn* colour = t.column_add("Colour", 0, 0);
    if (auto* box = dynamic_cast<ComboboxControl*>(colour->editor.get()))
        for (const char* c : {"Red", "Green", "Blue"})
            box->entry_add(c, box->count(), nullptr, 0);
    t.column_add("Count", 0, 0)->kind = TABLE_KIND_NUMBER;
    t.table_flags |= TableControl::EDIT_KEYS_END;
    t.rows_append(3, 0, 0);
    const char16_t* const names[] = {u"", u"Bob", u"\u00c9lise"};
    for (int r = 0; r < 3; ++r) {
        t.cell_text_set_wide(r, 0, names[r]);
        t.cell_text_set(r, 1, "Red");
        t.cell_int_set(r, 2, r + 1);
    }
    t.parent_set(&window);
    t.shown_set(true);
    t.column_widths_default(0);

    window.shown_set(true);
    window.activate();
    window.layout();
    t.relayout(0);
    window.layout();
    t.focus_set(true);
    if (std::getenv("TABLE_EDIT_LOOK"))
        t.start(1, 1);

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int top = t.rows_top() + (t.row_position_get(r) - t.top_row) * t.row_height;
            Point s(t.column_x(c) + t.columns[size_t(c)].width / 2, top + t.row_height / 2);
            window.point_client_to_screen(s);
            log_line("place " + std::to_string(r) + "," + std::to_string(c) + " " + std::to_string(s.x) + " " +
                     std::to_string(s.y));
        }
    log_line("ready");
    const int code = x11_program::run(window);
    window.table.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
