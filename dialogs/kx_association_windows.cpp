// The Associate page and the success window with its "Another" button.

#include "dialogs/kx_system_service_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_text_control.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

// Builds the association dialog from a page description, runs it, and writes the user's answers
// back into the same page. The constructor turns the page's texts and presets into form rows;
// association_page_run owns the dialog on its stack and reads the controls once the loop ends with
// OK. The success message is a separate window whose result says whether the user wants another
// round.
const char* text_of(const String& s) { return s.data && s.length > 0 ? s.data : ""; }

// The cached width belonged to the former label, so it is dropped together with it.
void label_set(Editbox* e, const char* text)
{
    e->label = String::from_cstr(text);
    e->label_width_cache = -1;
}

} // namespace

AssociationPage::AssociationPage(const AssociationDialogPage& page)
{
    form.title_add(text_of(page.title));
    form.text_add(FORM_NEW_ROW, text_of(page.text));
    form.spacer_add(0.5);
    extension = form.combobox_add(FORM_NEW_ROW);
    label_set(extension, text_of(page.extension_label));
    // A limit of zero or less means none was given, and 32 is used.
    extension->limit_set(page.extension_limit > 0 ? page.extension_limit : 32);
    for (int i = 0; i < page.extensions.count; ++i)
        extension->entry_add(text_of(*page.extensions.at(i)), extension->count(), nullptr, 0);
    extension->combo_flags &= ~COMBO_FIXED_LIST;
    extension->drop_button_update();
    // A preset extension wins over the list and need not be in it; without one the first entry is
    // selected, if there is one.
    if (page.extension.length > 0)
        extension->text_set(page.extension.data);
    else if (extension->count() > 0)
        extension->select(0);
    extension->tips_set(text_of(page.extension_tip_title), text_of(page.extension_tip), nullptr, 0);
    if (page.show_new_menu) {
        new_menu = form.checkbox_add(FORM_NEW_ROW, text_of(page.new_menu_label));
        new_menu->tips_set(text_of(page.new_menu_tip_title), text_of(page.new_menu_tip), nullptr, 0);
        new_menu->checked_set(page.new_menu, CHECKED_SET_QUIET);
    }
    ButtonControl* help = nullptr;
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT | FORM_BUTTONS_HELP);
    // The standard buttons were added last, so searching from the end meets them first; the cast
    // passes over controls that are not buttons.
    for (int i = form.count() - 1; i >= 0 && !help; --i) {
        auto* b = dynamic_cast<ButtonControl*>(form.control_get(i));
        if (b && (b->button_flags & BUTTON_HELP))
            help = b;
    }
    if (help) {
        if (page.help_topic.length > 0)
            help->help_topic_set(page.help_topic.data);
        if (page.help_file.length > 0)
            help->help_document_set(page.help_file.data);
    }
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    form.focus_control = extension;
}

// Returns true only after OK. On any other outcome, a failed create included, the page keeps the
// values it came with.
bool association_page_run(HWND owner, AssociationDialogPage& page)
{
    AssociationPage d(page);
    if (!d.create(window_from_handle(owner), text_of(page.caption)))
        return false;
    // The window can be destroyed while the loop runs, so its controls are read only if it is
    // still alive.
    const WindowRef self(&d);
    d.show();
    if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
        return false;
    page.extension = d.extension->text_get_narrow();
    // Without the check box the result is false, even if the page came in with new_menu true.
    page.new_menu = d.new_menu && d.new_menu->is_checked();
    d.close_and_clear();
    return true;
}

// A null label for the second button falls back to "Another". The result is true only when run
// returns 1.
bool association_success_run(HWND owner, const String& text, const char* caption, const char* another,
                             const char* another_tip, uint32_t flags)
{
    MessageWindow w;
    w.ok_button_add();
    w.button_add(another ? another : "Another", another_tip, nullptr, nullptr);
    return w.run(window_from_handle(owner), caption, text_of(text), flags) == 1;
}

} // namespace kx
