// The "Trim Whitespace" dialog.

#include "dialogs/kx_trim_column_dialog.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_text_control.h"
#include "controls/windows/kx_balloon.h"
#include "dialogs/kx_prompt_windows.h"

namespace kx {

namespace {

// Turns a ColumnTrimRequest into a form, runs it as a modal prompt and writes the answers back
// into the same request. The constructor fills the controls from the request, on_ok holds the
// window while no column is selected, and trim_column_dialog calls collect after the loop has
// ended with OK, so a cancelled dialog leaves the request as it was.
constexpr const char* k_title = "Trim Whitespace";

void label_set(Editbox* e, const char* text)
{
    e->label = String::from_cstr(text);
    // Drops the cached width, which belonged to the previous label.
    e->label_width_cache = -1;
}

} // namespace

TrimColumnDialog::TrimColumnDialog(const ColumnTrimRequest& rq)
{
    form.text_add(FORM_NEW_ROW, "This tool will remove spaces, tabs, and newlines from the beginning and end of "
                                "the column's cells.");
    column = form.dropdown_list_add(FORM_NEW_ROW);
    label_set(column, "Column:");
    column->title_set("Column");
    column->tip_text_set("This is the column that will be trimmed.");
    // Stops at the shorter of the two lists. The entry's value carries the column's index, which
    // may differ from its position in the list.
    for (size_t i = 0; i < rq.column_names.size() && i < rq.column_indexes.size(); ++i) {
        column->entry_add_wide(rq.column_names[i].c_str(), rq.column_indexes[i], nullptr, 0);
        if (rq.column_indexes[i] == rq.column)
            column->select(int(i));
    }

    form.group_start(FORM_NEW_ROW, "Options");
    const uint32_t label_group = 1u << FORM_WIDTH_GROUP_SHIFT;
    leading = form.dropdown_list_add(FORM_NEW_ROW | label_group);
    label_set(leading, "Leading:");
    leading->entries_add_va("Ignore", "Trim leading whitespace from each cell",
                            "Trim leading whitespace from each line of each cell", nullptr);
    trailing = form.dropdown_list_add(FORM_NEW_ROW | label_group);
    label_set(trailing, "Trailing:");
    trailing->entries_add_va("Ignore", "Trim trailing whitespace from each cell",
                             "Trim trailing whitespace from each line of each cell", nullptr);
    reduce = form.checkbox_add(FORM_NEW_ROW, "Reduce spaces");
    reduce->title_set("Reduce Spaces");
    reduce->tip_text_set("If checked, runs of multiple spaces will be reduced to a single space.");
    form.container_end();
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    flags2 |= WINDOW2_ESCAPE_CLOSES;

    // List positions are the request's values: 0 ignore, 1 per cell, 2 per line. A value outside
    // them, such as 3, becomes 1.
    leading->select(rq.leading >= 0 && rq.leading <= 2 ? rq.leading : 1);
    trailing->select(rq.trailing >= 0 && rq.trailing <= 2 ? rq.trailing : 1);
    reduce->checked_set(rq.reduce, CHECKED_SET_QUIET);
    form.focus_control = column;
}

bool TrimColumnDialog::on_ok()
{
    // False lets OK go on; true below keeps the dialog open.
    if (column->selected_index() >= 0)
        return false;
    refusal = "You must choose the column to be trimmed.";
    balloon_refuse(column, refusal.c_str());
    return true;
}

void TrimColumnDialog::collect(ColumnTrimRequest& rq) const
{
    const int i = column->selected_index();
    // Maps the position back to the column's index: with indexes 4 and 7, position 1 gives 7.
    rq.column = i >= 0 && i < column->count() ? column->list.entries[size_t(i)].value : -1;
    rq.leading = leading->selected_index() >= 0 ? leading->selected_index() : 0;
    rq.trailing = trailing->selected_index() >= 0 ? trailing->selected_index() : 0;
    rq.reduce = reduce->is_checked();
}

bool trim_column_dialog(ColumnTrimRequest& request)
{
    TrimColumnDialog d(request);
    if (!d.create(request.parent, k_title))
        return false;
    // The loop can end with the window destroyed, so the controls are read after alive() has
    // confirmed it.
    const WindowRef self(&d);
    d.show();
    if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
        return false;
    d.collect(request);
    d.close_and_clear();
    return true;
}

} // namespace kx
