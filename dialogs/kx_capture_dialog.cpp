// The capture dialog and the window's use of it.

#include "dialogs/kx_capture_dialog.h"

#include "controls/base/kx_control.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "controls/pickers/kx_file_edit.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_globals_ini.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_capture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Asks where an image of a window or control should go and with what options, then carries the
// choice out. A CaptureTarget supplies the texts and the callbacks that do the capturing, so one
// dialog serves both kinds of source. capture_dialog_run builds the dialog from a CaptureChoice,
// reads the controls back into it, closes the dialog and passes the choice to
// capture_choice_apply. Unless that succeeds, it goes round again with the user's entries kept.
// The last file path saved to is remembered in the globals ini.
constexpr const char* k_section = "Capture";
constexpr const char* k_key = "Filepath";

// Copies by length, so the data needs no terminator; a null or empty String gives an empty string.
std::string text_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// The factor field's text as a number; NaN for one that is none.
double number_of(const String& text)
{
    const std::string t = text_of(text);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || !end || end == t.c_str())
        return 0.0;
    return v;
}

} // namespace

// The typed factor counts only while the resize box is checked. With 0.5 typed and the box clear,
// the result is 1.0, so an unusable entry doesn't matter then either.
double capture_choice_factor(const CaptureChoice& choice) { return choice.resize ? choice.factor : 1.0; }

uint32_t capture_choice_flags(const CaptureChoice& choice)
{
    uint32_t flags = 0;
    // Rescaling turns ClearType off whatever the box says: a factor of 0.5 sets the flag, while
    // 1.0 leaves it to the user. The exact comparison works because an unscaled choice returns the
    // literal 1.0.
    if (choice.no_cleartype || capture_choice_factor(choice) != 1.0)
        flags |= CAPTURE_NO_CLEARTYPE;
    if (choice.client_only)
        flags |= CAPTURE_CLIENT_ONLY;
    return flags;
}

// Checks the input before calling the target. A result of run_again comes with an error text for
// the user; failed means the callback was absent or returned false, and leaves the error empty.
CaptureOutcome capture_choice_apply(const CaptureChoice& choice, const CaptureTarget& target, String& error)
{
    error.clear();
    const double factor = capture_choice_factor(choice);
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0.0)) {
        error = String::from_cstr("The scale is invalid.");
        return CaptureOutcome::run_again;
    }
    const uint32_t flags = capture_choice_flags(choice);
    switch (choice.destination) {
    case CaptureDestination::clipboard:
        if (!target.to_clipboard || !target.to_clipboard(flags, factor))
            return CaptureOutcome::failed;
        capture_sound_play();
        return CaptureOutcome::done;
    case CaptureDestination::print:
        return target.print && target.print(flags) ? CaptureOutcome::done : CaptureOutcome::failed;
    case CaptureDestination::file:
        // A path of nothing but spaces and tabs counts as missing.
        if (text_of(choice.path).find_first_not_of(" \t") == std::string::npos) {
            error = String::from_cstr("The image filepath must be specified.");
            return CaptureOutcome::run_again;
        }
        if (!target.save || !target.save(choice.path, flags | CAPTURE_SAVED_MESSAGE, factor))
            return CaptureOutcome::failed;
        // Written only after the save succeeded, so a path that failed isn't offered the next
        // time.
        globals_ini_write_string(k_section, k_key, text_of(choice.path).c_str());
        return CaptureOutcome::done;
    }
    return CaptureOutcome::failed;
}

// Each pass builds a fresh dialog, while choice and factor_text live outside the loop and carry
// the entries from one pass to the next. The function ends on success, on cancel, or when the
// dialog can't be created or is destroyed.
void capture_dialog_run(const CaptureTarget& target)
{
    CaptureChoice choice;
    globals_ini_read_string(k_section, k_key, choice.path);
    // Kept as text beside the number, so a reopened dialog shows what was typed even if it didn't
    // parse. Longer input is cut to 31 characters.
    char factor_text[32] = "1.0";
    for (;;) {
        DialogWindow d;
        d.size_request_set(85, 19);
        TextControl* question = d.form.text_add(FORM_NEW_ROW, target.question);
        question->title_style_set();
        question->text_zoom_set(1.175);
        // The margins are written straight into the layout object, so its computed layout is
        // dropped afterwards to take them into account.
        if (target.question_side_margin > 0.0) {
            question->layout_text.margins.left = target.question_side_margin;
            question->layout_text.margins.right = target.question_side_margin;
            question->layout_text.layout_drop();
        }

        d.form.group_start(FORM_NEW_ROW, "Image Destination");
        RadioControl* clipboard = d.form.radio_add(FORM_NEW_ROW, "Copy to clipboard");
        clipboard->title_set("Copy to Clipboard");
        clipboard->tip_text_set(target.clipboard_tip);
        RadioControl* print = d.form.radio_add(FORM_NEW_ROW, "Print");
        print->title_set("Print");
        print->tip_text_set(target.print_tip);
        RadioControl* file = d.form.radio_add(FORM_NEW_ROW, "Save to file");
        file->title_set("Save to File");
        file->tip_text_set(target.file_tip);
        file->check_flags |= CHECK_ACTIVATES_NEXT;
        FileEditControl* path = d.form.file_edit_add(FORM_NEW_ROW | FORM_INDENT);
        // The image is written to the file named: the save dialog.
        path->dialog_flags_set(FILE_EDIT_DIALOG_SAVE);
        path->label = String::from_cstr("Filepath: ");
        path->label_width_cache = -1;
        path->Control::title_set("Filepath");
        path->tip_text_set(target.path_tip);
        if (target.path_enter_is_ok)
            path->default_command = FORM_COMMAND_OK;
        path->text_set(text_of(choice.path).c_str());
        d.form.container_end();

        d.form.group_start(FORM_NEW_ROW, "Options");
        CheckboxControl* cleartype = d.form.checkbox_add(FORM_NEW_ROW, "Disable ClearType anti-aliasing");
        cleartype->title_set("Disable ClearType");
        cleartype->tip_text_set("If checked, the captured image will disabled ClearType anti-aliasing.  This is "
                                "recommended since the resulting image will most likely not be able to take "
                                "advantage of sub-pixel rendering.  ClearType is always disabled when printing or "
                                "rescaling.");
        // Stays null when the target offers no such choice; the code that sets and reads the box
        // tests for that.
        CheckboxControl* client = nullptr;
        if (target.client_area_choice) {
            client = d.form.checkbox_add(FORM_NEW_ROW, "Client area only");
            client->title_set("Client Area Only");
            client->tip_text_set("If checked, only the window's interior is captured.  The caption, menu bar, and "
                                 "border are excluded.");
        }
        CheckboxControl* resize = d.form.checkbox_add(FORM_NEW_ROW, "Resize by factor:");
        resize->title_set("Resize By Factor");
        resize->tip_text_set("Check this box to reduce the size of the captured image.");
        resize->check_flags |= CHECK_ACTIVATES_NEXT;
        Editbox* factor = d.form.editbox_add(0);
        factor->spin_buttons_add();
        factor->value_kind = EDIT_VALUE_DECIMAL;
        factor->range_set(target.factor_least, 5.0);
        factor->step = 0.05;
        factor->title_set("Resize Factor");
        factor->tip_text_set("Enter the size factor of the captured image.  For example, \".5\" would reduce the "
                             "dimensions by 50%, making the image 1/4 its original size.");
        factor->text_set(factor_text);
        d.form.container_end();
        ButtonControl* ok = d.standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
        // The target's label replaces the standard one, on the button and in its title alike.
        if (target.ok_label && ok) {
            ok->text_set(target.ok_label);
            ok->title_set(target.ok_label);
        }
        // Escape cancels, Enter is OK, the keyboard starts on the chosen
        // destination.
        d.flags2 |= WINDOW2_ESCAPE_CLOSES;

        // Set from the choice, not from fixed defaults, so a second pass opens with the
        // destination picked before.
        clipboard->checked_set(choice.destination == CaptureDestination::clipboard);
        print->checked_set(choice.destination == CaptureDestination::print);
        file->checked_set(choice.destination == CaptureDestination::file);
        // Printing comes with the print service; until then the choice is
        // shown but cannot be made.
        if (!target.print)
            print->enabled_set(false);
        cleartype->checked_set(choice.no_cleartype);
        if (client)
            client->checked_set(choice.client_only);
        resize->checked_set(choice.resize);

        // Reads the radio buttons, so it must come after they are set above. Clipboard is the
        // fallback.
        d.form.focus_control = file->is_checked() ? static_cast<Control*>(file)
                               : print->is_checked() ? static_cast<Control*>(print)
                                                     : static_cast<Control*>(clipboard);
        if (!d.create(target.owner, target.title))
            return;
        const WindowRef self(&d);
        d.show();
        // Anything but OK ends the whole function. The alive test guards the reads below, since
        // the control pointers belong to the dialog's form.
        if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
            return;
        // All values are copied out before close_and_clear, after which the control pointers must
        // not be used.
        choice.destination = file->is_checked()    ? CaptureDestination::file
                             : print->is_checked() ? CaptureDestination::print
                                                   : CaptureDestination::clipboard;
        choice.path = path->text_get_narrow();
        choice.no_cleartype = cleartype->is_checked();
        choice.client_only = client && client->is_checked();
        choice.resize = resize->is_checked();
        const String typed = factor->text_get_narrow();
        std::snprintf(factor_text, sizeof factor_text, "%s", text_of(typed).c_str());
        choice.factor = number_of(typed);
        d.close_and_clear();
        // The dialog leaves the screen before the window is painted.
        if (!(capture_choice_factor(choice) > 0.0)) {
            message_box(target.title, "The scale is invalid.", MESSAGE_BOX_ERROR, target.owner, nullptr);
            continue;
        }
        // Lets the windows the dialog covered handle their paint messages before the image is
        // taken. Capturing straight after the close could picture them unpainted.
        messages_pump_no_input_for(600);
        String error;
        const CaptureOutcome outcome = capture_choice_apply(choice, target, error);
        // Both other outcomes reopen the dialog. A message appears first only if an error text was
        // set, so a failed callback brings the dialog back without one from here.
        if (outcome == CaptureOutcome::done)
            return;
        if (error.length > 0)
            message_box(target.title, text_of(error).c_str(), MESSAGE_BOX_ERROR, target.owner, nullptr);
    }
}

void window_capture_dialog(WindowBase* window)
{
    if (!window)
        return;
    // The callbacks hold a reference, not the bare pointer, because the window can be destroyed
    // while the dialog is open. They then return false, which counts as a failed capture.
    const WindowRef alive(window);
    CaptureTarget target;
    target.owner = window;
    target.to_clipboard = [alive](uint32_t flags, double factor) {
        WindowBase* w = alive.get();
        return w && w->capture_to_clipboard(flags, factor);
    };
    // No print callback is given for a window, so the dialog shows Print disabled.
    target.save = [alive](const String& path, uint32_t flags, double factor) {
        WindowBase* w = alive.get();
        return w && w->capture_save(text_of(path).c_str(), flags, 100, factor);
    };
    capture_dialog_run(target);
}

// Builds the target without showing anything. The result may outlive the control, as its callbacks
// look the control up through a reference each time and return false once it is gone.
CaptureTarget control_capture_target(Control& control)
{
    const ControlRef alive(&control);
    CaptureTarget target;
    WindowBase* w = control.parent_get();
    // A control without a valid parent window gives a null owner.
    target.owner = w && WindowBase::is_valid(w) ? w : nullptr;
    target.title = "Capture Control Image";
    target.question = "What should be done with the control's image?";
    target.clipboard_tip = "If checked, the control's image is copied to the clipboard, where it can be pasted into "
                           "another application.";
    target.print_tip = "If checked, the control's image will be printed.";
    target.file_tip = "If checked, the control's image is saved to a file.";
    target.path_tip = "The filepath of the file where the control's image will be saved.  The extension "
                      "determines the image's type.  The following types are supported:  "
                      "BMP, GIF, JPG, PNG, TGA, TIF, PBM, PGM, PPM, TARGA, WEBP, XPM, JNG, HTM";
    target.client_area_choice = false;
    target.factor_least = 0.05;
    target.ok_label = "Capture";
    target.path_enter_is_ok = true;
    target.question_side_margin = 0.6;
    target.to_clipboard = [alive](uint32_t flags, double factor) {
        Control* c = alive.get();
        return c && c->image_to_clipboard(flags, factor);
    };
    // Printing comes with the image print window; until it is installed
    // the choice cannot be made.
    if (dialog_slots().image_print)
        target.print = [alive](uint32_t) {
            Control* c = alive.get();
            return c && c->print_control();
        };
    target.save = [alive](const String& path, uint32_t flags, double factor) {
        Control* c = alive.get();
        return c && c->image_save(text_of(path).c_str(), flags, factor);
    };
    return target;
}

void control_capture_dialog(Control& control) { capture_dialog_run(control_capture_target(control)); }

namespace {

// Wraps the member function in a plain function, the form the hook takes.
bool control_image_to_clipboard(Control& control, uint32_t flags, double scale)
{
    return control.image_to_clipboard(flags, scale);
}

} // namespace

// Sets both hooks in one call, replacing whatever was installed before.
void control_capture_hooks_install()
{
    ControlCaptureHooks hooks;
    hooks.dialog = control_capture_dialog;
    hooks.to_clipboard = control_image_to_clipboard;
    control_capture_hooks_set(hooks);
}

void control_capture_hooks_uninstall()
{
    // The dialog hook stands for the pair: if it is still ours, both are reset to their defaults;
    // if another set has replaced it, nothing is touched.
    if (control_capture_hooks().dialog == control_capture_dialog)
        control_capture_hooks_set(ControlCaptureHooks());
}

} // namespace kx
