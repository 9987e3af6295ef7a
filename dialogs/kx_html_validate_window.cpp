// Validate HTML: the check of an editor's source and its problems window.

#include "dialogs/kx_html_validate_window.h"

#include "controls/edit/kx_editbox.h"
#include "html/kx_html_edit.h"
#include "system/config/kx_config.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Checks the HTML in an editor and lists the problems in a window that can jump back to each one.
// html_validate_show closes a list that is still open, validates the text, turns the findings into
// editor positions, and then fills and runs a window held in its own frame. g_open points to that
// window while it runs. The window keeps its own copy of the problems but only references to the
// editor and its parent, and a timer closes it once either is gone.
constexpr const char* k_title = "Validate HTML";
constexpr double k_size = 0.8;
constexpr int k_column_description = 0;
constexpr int k_column_line = 1;
// The stock pictures of the message windows' error and warning.
constexpr uint32_t k_image_error = 2063;
constexpr uint32_t k_image_warning = 2065;
constexpr uint32_t k_box_flags = 0x3800000;

WindowRef g_open;

} // namespace

ValidationProblemsWindow* validation_problems_window()
{
    // The cast holds because html_validate_show stores nothing but a ValidationProblemsWindow in
    // g_open.
    return static_cast<ValidationProblemsWindow*>(g_open.get());
}

ValidationProblemsWindow::ValidationProblemsWindow(Editbox& editor)
    : editor_(&editor), editor_window_(editor.parent_get())
{
    size_fraction_set(k_size);
    state_file = rovevava_ini_path();
    state_group = String::from_cstr("Validate");
    table.borderless_set(true);
    table.single_select_enable();
    table.column_add("Description", TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_WIDE, 0, 256.0 / 64.0);
    table.line_column_add();
    table.menu_button_set(true);
    button_add("Jump", VALIDATE_COMMAND_JUMP,
               "Go to the HTML editor and move the caret to the location of the selected problem.  Please note "
               "that it is faster to double click on the problem.",
               nullptr);
    button_add("Exit", COMMAND_EXIT, nullptr, nullptr);
}

bool ValidationProblemsWindow::editor_live() const
{
    // Both are needed: the parent with a live handle, to be brought to the front, and the editor
    // itself, to take the caret.
    WindowBase* w = editor_window_.get();
    return w && w->hwnd && editor_.alive();
}

void ValidationProblemsWindow::fill(const Vector<HTML_SyntaxProblem>& found)
{
    problems.clear();
    for (int i = 0; i < found.count; ++i)
        problems.add(*found.at(i));
    Editbox* editor = static_cast<Editbox*>(editor_.get());
    table.row_count_set(problems.count, 0, 0, 0);
    for (int i = 0; i < problems.count; ++i) {
        const HTML_SyntaxProblem& p = *problems.at(i);
        // The text is counted by length, so a std::string copy supplies the terminator; it lives
        // until the call returns.
        table.cell_text_set(i, k_column_description, p.text.data ? std::string(p.text.data, size_t(p.text.length)).c_str() : "");
        if (TableCell* cell = table.cell_get(i, k_column_description))
            cell->icon_set(p.is_warning ? k_image_warning : k_image_error);
        if (editor)
            table.cell_int_set(i, k_column_line, int64_t(editor->line_of(p.position)) + 1);
        // jump reads this index back rather than using the row number, so a row needn't stand at
        // the same place as its problem.
        table.row_data_set(i, std::to_string(i));
    }
    const String title = html_validate_title(problems);
    title_set(title.data ? title.data : k_title);
}

void ValidationProblemsWindow::jump(int32_t row)
{
    if (!editor_live())
        return;
    // The Jump button passes -1, which means the selected row, or the current row when none is
    // selected. A double click passes its own row.
    if (row < 0) {
        row = table.single_selected_row_get();
        if (row < 0)
            row = table.current_row_get();
    }
    if (row < 0 || row >= table.row_count())
        return;
    const std::string* data = table.row_data_ptr(row);
    // Missing or empty row data gives -1, which the range check below turns away.
    const int index = data && !data->empty() ? std::atoi(data->c_str()) : -1;
    if (index < 0 || index >= problems.count)
        return;
    const int32_t position = problems.at(index)->position;
    WindowBase* w = editor_window_.get();
    Editbox* editor = static_cast<Editbox*>(editor_.get());
    w->restore_to_front();
    // Bringing the parent forward can run other code, so the editor is checked again before its
    // pointer is used.
    if (!editor_live())
        return;
    editor->selection_clear();
    int32_t at = position;
    // The text may have been edited since the check, so the stored position can lie past its end;
    // a copy is clamped and the stored one stays as found.
    editor->position_clamp(at);
    editor->caret_move(at, true);
    editor->caret_keep_visible();
    w->control_focus(editor, true);
}

void ValidationProblemsWindow::on_create()
{
    TableWindow::on_create();
    timer_set(VALIDATE_TIMER_MS, VALIDATE_TIMER_ID);
}

void ValidationProblemsWindow::command(int32_t id)
{
    if (id == VALIDATE_COMMAND_JUMP) {
        jump(-1);
        return;
    }
    TableWindow::command(id);
}

bool ValidationProblemsWindow::table_cell_double_clicked(TableControl* t, int row, int column)
{
    if (t == &table) {
        jump(row);
        return true;
    }
    return TableWindow::table_cell_double_clicked(t, row, column);
}

void ValidationProblemsWindow::on_timer(int32_t id)
{
    if (id != VALIDATE_TIMER_ID) {
        TableWindow::on_timer(id);
        return;
    }
    // Polled on the timer, so the list closes by itself some moments after its editor goes.
    if (!editor_live()) {
        result = 0;
        destroy(CLOSE_ASK);
    }
}

void html_validate_show(Editbox& editor)
{
    // An earlier list may still be running its loop further up the stack; it is closed here, and
    // its own call finishes later.
    if (ValidationProblemsWindow* open = validation_problems_window()) {
        open->result = 0;
        open->destroy(CLOSE_ASK);
    }
    g_open = WindowRef();

    // The check runs on 8-bit text; UTF-16 text is checked as 7-bit HTML,
    // whose references are longer than the characters they stand for, so
    // the findings are mapped back to the editor's own positions.
    String checked;
    std::vector<int32_t> starts;
    const bool wide = editor.wide();
    if (wide) {
        const String text_w = editor.text_get_wide();
        html_from_wide_7bit(text_w, checked);
        // The length is in bytes, two to a UTF-16 unit. If the first character becomes a
        // six-character reference, offset 6 in the checked text maps back to unit 1.
        html_7bit_unit_offsets(text_w.data_w(), text_w.length / 2, starts);
    } else {
        checked = editor.text_raw_get();
    }
    Vector<HTML_SyntaxProblem> found;
    html_validate(checked, found);
    // This must come before fill, which asks the editor for the line of each position.
    if (wide) {
        for (int i = 0; i < found.count; ++i)
            found.at(i)->position = html_7bit_offset_to_unit(starts, found.at(i)->position);
    }
    if (found.count == 0) {
        message_box(k_title, "No problems detected!", k_box_flags, editor.parent_get(), nullptr);
        return;
    }
    ValidationProblemsWindow window(editor);
    const WindowRef self(&window);
    // Registered before the loop starts, so a call made while it runs can find this window and
    // close it.
    g_open = self;
    window.fill(found);
    if (window.show(editor.parent_get(), nullptr))
        (void)window.run(1);
    // A newer list may have taken g_open during the loop; only this window's own entry is cleared.
    if (g_open.get() == &window)
        g_open = WindowRef();
    // The object is a local, so a window still open after show or run is destroyed before it goes
    // out of scope.
    if (self.alive() && window.hwnd)
        window.destroy(CLOSE_ASK);
}

} // namespace kx
