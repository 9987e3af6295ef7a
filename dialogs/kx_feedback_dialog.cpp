// "Contact Us": the feedback form's window. What its buttons do (the
// checks, the sending, the update check, the support site) is the feedback
// engine's; this window asks and remembers.

#include "dialogs/kx_system_service_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "core/runtime/kx_product.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_feedback.h"

namespace kx {

namespace {

constexpr const char* k_caption = "Contact Us";
constexpr int32_t k_email_limit = 320;
constexpr int32_t k_email_entries = 20;
constexpr int32_t k_body_limit = 1048576;
// The pause before the e-mail box's balloon, so that it points at a
// painted window.
constexpr uint32_t k_balloon_pause_ms = 200;

const char* text_of(const char* s) { return s ? s : ""; }

// Writes the label field directly, so the width cached for the former text is reset with it;
// otherwise the old width could go on being used.
void label_set(Editbox* e, const char* text)
{
    e->label = String::from_cstr(text);
    e->label_width_cache = -1;
}

} // namespace

FeedbackDialog::FeedbackDialog()
{
    const char* short_name = text_of(product_info.maker_short_name);
    const String support = feedback_support_address();
    // support_text points into support, which lives to the end of the constructor, long enough for
    // the tips formatted below. An empty address gives "" so that %s gets a valid string.
    const char* support_text = support.length > 0 ? support.data : "";
    form.title_add(text_of(product_info.support_invitation));
    form.spacer_add(0.5);

    email = form.control_new<HistoryComboboxControl>(FORM_NEW_ROW);
    label_set(email, "Your Email:");
    email->history_sorted = 0;
    email->trim_texts = 1;
    email->history_limits_set(k_email_limit, k_email_entries);
    email->limit_set(k_email_limit);
    email->tips_set("Your Email",
                    "If a reply is desired, please enter your email address.  If blank, the feedback will be "
                    "completely anonymous.  However, we humbly request that you provide an email address because we "
                    "may have a followup question.  Your email address will not be used for any other purpose.",
                    nullptr, 0);

    form.text_add(FORM_NEW_ROW, "Message:");
    body = form.editbox_add(FORM_NEW_ROW | FORM_GROUP_STRETCH);
    body->multiline_set(true);
    body->wide_set();
    body->minimum_lines = 12;
    body->limit_set(k_body_limit);
    body->flags_set(CONTROL_VALUE_ESCAPED);
    body->tips_set("Message Body", "The message that you wish to send to us.", nullptr, 0);

    form.spacer_add(0.5);
    form.divider_add(FORM_NEW_ROW);
    // The position in this array ties a button to its tip here and to its code in
    // control_command's k_buttons; reordering one means reordering all three. Index 4 is Cancel.
    const char* texts[5] = {"Send Message", "Open Email Client", "Check For Update", "Visit Support Site", "Cancel"};
    const String tips[5] = {
        String::from_format("Send the above message to %s.", short_name),
        String::from_format("Open a new email in the default email client.  It will be addressed to %s Technical "
                            "Support at <%s>.",
                            short_name, support_text),
        String::from_format("Check for a new version of %s.", text_of(product_info.product_name)),
        String::from_format("Visit the %s Technical Support website at:\r\n%s", short_name,
                            text_of(product_info.support_page)),
        String(),
    };
    for (int i = 0; i < 5; ++i) {
        // Only the first button starts a row, so the five share one. Cancel's tip is the empty
        // String, and the length test leaves that button without a tip.
        buttons[i] = form.small_button_add(i == 0 ? FORM_NEW_ROW : 0, texts[i], nullptr);
        if (tips[i].length > 0)
            buttons[i]->tips_set(nullptr, tips[i].data, nullptr, 0);
    }
    buttons[4]->command = FORM_COMMAND_CANCEL;
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    arrange_flags = LAYOUT_GROW;
    form.focus_control = email;
}

// DialogWindow::show calls this with true to load, results_collect_slot with false to save.
// Without an ini path or group nothing is read or written and the boxes stay as they are.
void FeedbackDialog::settings_exchange(bool loading)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    if (ini.file.length <= 0)
        return;
    ini.saving = loading ? 0 : 1;
    if (!ini.begin_group("Feedback"))
        return;
    position_exchange(&ini, "WindowPosition");
    // The history, newest first: the newest is the box's value.
    email->history_exchange(ini, "From");
    if (loading && email->count() > 0)
        email->select(0);
    body->value_exchange_keyed("Body", ini);
}

// Takes the five buttons before the base sees them, so a click on Cancel also ends through its
// form slot, with pressed set, rather than through FORM_COMMAND_CANCEL.
bool FeedbackDialog::control_command(Control* c)
{
    for (int i = 0; i < 5; ++i) {
        if (c != buttons[i])
            continue;
        static const int k_buttons[5] = {FEEDBACK_BUTTON_SEND, FEEDBACK_BUTTON_MAIL_CLIENT,
                                         FEEDBACK_BUTTON_CHECK_UPDATE, FEEDBACK_BUTTON_SUPPORT_SITE,
                                         FEEDBACK_BUTTON_CANCEL};
        pressed = k_buttons[i];
        // The address must enter the history before end() closes the window, because the history
        // is saved while closing.
        email->text_remember();
        end(form.control_index_of(c));
        return true;
    }
    return DialogWindow::control_command(c);
}

// Shows a fresh dialog each round until Cancel is pressed, the window is gone or cannot be made,
// or feedback_button_run answers false. The message survives from round to round because
// settings_exchange stores the body at closing and loads it at the next show.
void feedback_dialog(WindowBase* owner)
{
    for (;;) {
        FeedbackDialog d;
        if (!d.create(owner, k_caption))
            return;
        const WindowRef self(&d);
        d.show();
        messages_pump_no_input_for(k_balloon_pause_ms);
        if (!self.alive() || !d.hwnd)
            return;
        d.email->balloon_tip_show(0);
        prompt_window_loop(d);
        if (!self.alive())
            return;
        const int button = d.pressed;
        // Both texts are copied out first, since close_and_clear removes the controls they come
        // from. The dialog is closed before the button's action runs, which gets the owner
        // instead.
        const String sender = d.email->text_get_narrow();
        const String message = d.body->text_get_wide();
        d.close_and_clear();
        if (button == FEEDBACK_BUTTON_CANCEL)
            return;
        if (!feedback_button_run(owner, button, sender, message))
            return;
    }
}

} // namespace kx
