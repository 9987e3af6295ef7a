// The discard-paragraphs dialog and the busy window of the editbox's long
// paragraph tools.

#include "dialogs/kx_paragraphs_discard_dialog.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_prompt_windows.h"

#include <cstdlib>
#include <string>

namespace kx {

// Asks which paragraphs to discard and hands the answer back in the request it was opened with.
// paragraphs_discard_dialog builds the window from the request, runs its loop and, on OK, has
// collect read the controls back. While the window is open, changes to a check box or to the list
// go through options_enable, which turns the two search options off for the member test. The two
// tables here are parallel: a list row's index picks its test value, so their order must match.
const char* const k_paragraphs_discard_test_names[PARAGRAPHS_DISCARD_TESTS] = {
    "Contains", "Contains member", "Doesn't contain", "Has prefix", "Has suffix"};
// Row and value differ: row 1, "Contains member", stands for 4 and row 2 for 1, so a selected
// index has to go through this table.
const int32_t k_paragraphs_discard_test_values[PARAGRAPHS_DISCARD_TESTS] = {0, 4, 1, 2, 3};

namespace {

constexpr const char* k_title = "Discard Paragraphs Containing";

// A length field: whole numbers of up to six digits with spin buttons,
// its text selected so typing replaces it.
Editbox* length_field_add(DialogForm& form, int32_t value)
{
    Editbox* e = form.editbox_add(0);
    e->spin_buttons_add();
    e->value_kind = EDIT_VALUE_INTEGER;
    // The range and the six-digit limit agree, and number_in applies the same upper bound when it
    // reads the field.
    e->range_set(0.0, 999999.0);
    e->limit_set(6);
    e->text_set(std::to_string(value).c_str());
    e->select_all(false);
    return e;
}

int32_t number_in(Editbox* e)
{
    const String t = e->text_get_narrow();
    const std::string s(t.data ? t.data : "", size_t(t.length > 0 ? t.length : 0));
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Text without a leading number, a negative number and one above 999999 all count as 0. "12ab"
    // gives 12, because strtol stops at the first character that is no digit. A number too large
    // for long comes back as LONG_MAX, which the upper bound turns into 0 as well.
    if (end == s.c_str() || v < 0 || v > 999999)
        return 0;
    return static_cast<int32_t>(v);
}

} // namespace

ParagraphsDiscardDialog::ParagraphsDiscardDialog(const ParagraphsDiscardRequest& rq)
{
    std::string intro_text = "This discards paragraphs that do not meet the specified requirements.";
    if (rq.selection)
        intro_text += "\r\nOnly the selected paragraphs will be affected.";
    intro = form.text_add(FORM_NEW_ROW, intro_text.c_str());

    const uint32_t label_group = 1u << FORM_WIDTH_GROUP_SHIFT;
    content = form.radio_add(FORM_NEW_ROW | label_group, "Discard if paragraph");
    content->text_right_set();
    content->check_flags |= CHECK_ACTIVATES_NEXT;
    test = form.dropdown_list_add(0);
    for (const char* name : k_paragraphs_discard_test_names)
        test->entries_add({name}, 0);
    test->tip_text_set("Determines how each paragraph is tested.");
    search = form.editbox_mode2_add(0);
    // The length is in bytes and a char16_t takes two, so 10 bytes give 5 units.
    search->text_set_w(std::u16string(rq.search.data_w() ? rq.search.data_w() : u"",
                                      size_t(rq.search.length / 2))
                           .c_str());
    search->select_all(false);

    case_sensitive = form.checkbox_add(FORM_NEW_ROW | FORM_INDENT, "Case sensitive");
    case_sensitive->title_set("Case Sensitive");
    case_sensitive->tip_text_set("If checked, the search for the text will consider upper case letters to be "
                                 "distinct from lower case letters.");
    whole_word = form.checkbox_add(0, "Whole word");
    whole_word->title_set("Whole Word");
    whole_word->tip_text_set("If checked, occurrences of the search string are ignored if they are inside a word.");

    longer = form.radio_add(FORM_NEW_ROW | label_group, "Discard if longer than:");
    longer->check_flags |= CHECK_ACTIVATES_NEXT;
    maximum = length_field_add(form, rq.length_max);
    form.text_add(0, "characters");
    shorter = form.radio_add(FORM_NEW_ROW | label_group, "Discard if shorter than:");
    shorter->check_flags |= CHECK_ACTIVATES_NEXT;
    minimum = length_field_add(form, rq.length_min);
    form.text_add(0, "characters");
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    flags2 |= WINDOW2_ESCAPE_CLOSES;

    // The mode picks the radio button: 0 content, 1 longer, 2 shorter. options_enable comes last
    // in the constructor because it reads the radio button and the list row set here.
    content->checked_set(rq.mode == 0, CHECKED_SET_QUIET);
    longer->checked_set(rq.mode == 1, CHECKED_SET_QUIET);
    shorter->checked_set(rq.mode == 2, CHECKED_SET_QUIET);
    for (int i = 0; i < PARAGRAPHS_DISCARD_TESTS; ++i)
        if (k_paragraphs_discard_test_values[i] == rq.how)
            test->select(i);
    case_sensitive->checked_set(rq.case_sensitive, CHECKED_SET_QUIET);
    whole_word->checked_set(rq.whole_word, CHECKED_SET_QUIET);
    form.focus_control = search;
    options_enable();
}

void ParagraphsDiscardDialog::options_enable()
{
    // With a length test chosen the two boxes keep the state they had.
    if (!content->is_checked())
        return;
    const int i = test->selected_index();
    // The index is checked against the table's bounds first, so a list with no selection counts as
    // not being the member test.
    const bool member = i >= 0 && i < PARAGRAPHS_DISCARD_TESTS &&
                        k_paragraphs_discard_test_values[i] == Editbox::DISCARD_MEMBER;
    case_sensitive->enabled_set(!member);
    whole_word->enabled_set(!member);
}

void ParagraphsDiscardDialog::checkbox_changed(Control* c, bool checked)
{
    DialogWindow::checkbox_changed(c, checked);
    options_enable();
}

void ParagraphsDiscardDialog::combobox_changed(ComboboxControl* combo, int32_t reason)
{
    DialogWindow::combobox_changed(combo, reason);
    options_enable();
}

void ParagraphsDiscardDialog::collect(ParagraphsDiscardRequest& rq) const
{
    // A mode of -1 means that no radio button was on, as -1 in how means that no list row was
    // selected.
    rq.mode = content->is_checked() ? 0 : longer->is_checked() ? 1 : shorter->is_checked() ? 2 : -1;
    const int i = test->selected_index();
    rq.how = i >= 0 && i < PARAGRAPHS_DISCARD_TESTS ? k_paragraphs_discard_test_values[i] : -1;
    rq.search = search->text_get_wide();
    rq.case_sensitive = case_sensitive->is_checked();
    rq.whole_word = whole_word->is_checked();
    rq.length_max = number_in(maximum);
    rq.length_min = number_in(minimum);
}

bool paragraphs_discard_dialog(ParagraphsDiscardRequest& request)
{
    ParagraphsDiscardDialog d(request);
    if (!d.create(request.parent, k_title))
        return false;
    const WindowRef self(&d);
    d.show();
    // Any other ending returns before collect and leaves the request as it was. The window must
    // still be alive here, and collect runs before the close because it reads the controls.
    if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
        return false;
    d.collect(request);
    d.close_and_clear();
    return true;
}

void paragraphs_busy_open(WindowBase* parent, const char* title, const char* text)
{
    busy_window_open(parent, title, text, 0, nullptr);
    // Painted before the work holds the thread.
    busy_window_cancelled(0);
}

void paragraphs_busy_close() { busy_window_close(); }

} // namespace kx
