// The "Set Entire Column" dialog.

#include "dialogs/kx_set_column_dialog.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_prompt_windows.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Builds a form from a ColumnFillRequest, runs it as a dialog and writes the user's choices back
// into that same request. The constructor lays out the controls, set_column_dialog creates and
// shows the window and waits for its result, and collect then turns the controls' states into
// request fields. Since collect runs only after OK, a cancelled dialog leaves the request as it
// came.
constexpr const char* k_title = "Set Entire Column";

// The width is set to -1 along with the text, because a width cached for the old label would not
// fit the new one.
void label_set(Editbox* e, const char* text)
{
    e->label = String::from_cstr(text);
    e->label_width_cache = -1;
}

} // namespace

SetColumnDialog::SetColumnDialog(const ColumnFillRequest& rq) : wide(rq.wide)
{
    form.title_add("Choose how the column will be filled.");
    form.spacer_add(0.5);
    form.column_overwrite_warning_add();

    form.group_start(FORM_NEW_ROW, "Content");
    fill_text = form.radio_add(FORM_NEW_ROW, "Fill with text");
    fill_text->check_flags |= CHECK_ACTIVATES_NEXT;
    text = rq.fixed_list ? form.dropdown_list_add(FORM_NEW_ROW | FORM_INDENT)
                         : form.combobox_add(FORM_NEW_ROW | FORM_INDENT);
    label_set(text, "Text: ");
    if (rq.wide)
        text->wide_set(true);
    text->limit_set(rq.text_limit > 0 ? rq.text_limit : 4096);
    for (const std::u16string& e : rq.entries)
        text->entry_add_wide(e.c_str(), text->count(), nullptr, 0);
    if (!rq.fixed_list) {
        // The drop button shows only when there are entries to drop.
        text->combo_flags &= ~COMBO_FIXED_LIST;
        text->drop_button_update();
    }
    // Selection has to wait until the entries are in. A fixed list starts on its first entry, an
    // empty one with nothing selected.
    if (rq.fixed_list) {
        if (rq.clearable)
            text->combo_flags |= COMBO_CLEARABLE;
        if (text->count() > 0)
            text->select(0);
    }
    fill_numbers = form.radio_add(FORM_NEW_ROW, "Fill with sequential numbers");
    fill_numbers->check_flags |= CHECK_ACTIVATES_NEXT;
    start = form.editbox_add(FORM_NEW_ROW | FORM_INDENT);
    label_set(start, "Starting number: ");
    start->spin_buttons_add();
    start->value_kind = EDIT_VALUE_DECIMAL;
    // The range spans nearly all doubles, so the field itself hardly limits the number; collect
    // brings it into the integer range.
    start->range_set(-1.7e308, 1.7e308);
    start->text_set("1");
    fill_guids = form.radio_add(FORM_NEW_ROW, "Fill with GUID's");
    form.container_end();

    form.group_start(FORM_NEW_ROW, "Options");
    scope = form.dropdown_list_add(FORM_NEW_ROW);
    label_set(scope, "Scope:");
    scope->entries_add_va("All cells", "Blank cells", "Non-blank cells", nullptr);
    scope->select(0);
    scope->title_set("Scope");
    scope->tip_text_set("This determines which cells are overwritten.");
    form.container_end();
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    flags2 |= WINDOW2_ESCAPE_CLOSES;

    fill_text->checked_set(true, CHECKED_SET_QUIET);
    if (rq.fixed_list) {
        // A fixed list's texts are the only values the column takes.
        fill_numbers->enabled_set(false);
        fill_guids->enabled_set(false);
    }
    form.focus_control = text;
}

void SetColumnDialog::collect(ColumnFillRequest& rq) const
{
    // Anything but the numbers or GUID button counts as mode 0, fill with text.
    rq.mode = fill_numbers->is_checked() ? 1 : fill_guids->is_checked() ? 2 : 0;
    rq.text = wide ? text->text_get_wide() : text->text_get_narrow();
    const String s = start->text_get_narrow();
    const double v = s.length > 0 ? std::strtod(s.data, nullptr) : 0.0;
    // The field's integer, kept within what a counter can hold.
    if (!std::isfinite(v) || v >= 9.2e18)
        rq.start = v < 0 ? -9200000000000000000LL : 9200000000000000000LL;
    else if (v <= -9.2e18)
        rq.start = -9200000000000000000LL;
    else
        rq.start = int64_t(std::trunc(v));
    // The index goes straight into the request, so the order of the entries added in the
    // constructor is part of its meaning. No selection falls back to 0, all cells.
    const int i = scope->selected_index();
    rq.scope = i >= 0 && i <= 2 ? i : 0;
}

bool set_column_dialog(ColumnFillRequest& request)
{
    SetColumnDialog d(request);
    if (!d.create(request.parent, k_title))
        return false;
    const WindowRef self(&d);
    d.show();
    // The window can be gone when the loop returns, so its controls are read only while the
    // reference is still alive.
    if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
        return false;
    d.collect(request);
    d.close_and_clear();
    return true;
}

} // namespace kx
