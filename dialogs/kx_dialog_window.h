#pragma once
// DialogWindow: the standard dialog. A window with a DialogForm that lays
// the form's controls out, adds the standard button row, runs itself
// modally and turns the way it ended into a result code:
//   -2 OK, -3 Cancel, -4 Escape (only with WINDOW2_ESCAPE_CLOSES),
//   n + 1 when the form's button (or double-clicked list) n ended it,
//   a command id when any_button_ends is set, 0 while it runs.
// The form's results are collected when the window closes.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/list/kx_listbox.h"
#include "dialogs/kx_dialog_form.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

// A listbox flag of the form's lists: a double click ends the dialog.
constexpr uint32_t LIST_DOUBLE_CLICK_ENDS = 0x40000;

// The dialog's result codes besides n + 1.
constexpr int32_t DIALOG_RESULT_OK = -2;
constexpr int32_t DIALOG_RESULT_CANCEL = -3;
constexpr int32_t DIALOG_RESULT_ESCAPE = -4;

// The window's first flag word: set by the standard button row.
constexpr uint64_t DIALOG_BUTTON_ROW_FLAGS = 0x180;
// The window's first flag word: no before_run.
constexpr uint64_t DIALOG_NO_BEFORE_RUN = 0x10;

class DialogWindow : public WindowBase, public ListboxWindowHooks, public ComboboxWindowHooks {
public:
    DialogWindow();
    ~DialogWindow() override;

    // ===== Members =====
    DialogForm form;
    uint32_t arrange_flags = LAYOUT_FIT;
    uint32_t activation_mode = 1;
    bool ends_by_quit = false;
    bool any_button_ends = false;
    bool tables_pending = true;
    bool no_position_memory = false;
    bool no_initial_placement = false;

    void defaults_set();
    bool description_parse(const char* text, int32_t* error_position, String* error_message);
    // The standard row (DialogForm::standard_buttons_add) with the
    // window's flags: 0x2 keeps the window's flag word, 0x100 makes OK the
    // window's default button. Answers OK.
    ButtonControl* standard_buttons_add(uint32_t flags);

    bool create(WindowBase* parent, const char* title);
    bool create_default(WindowBase* parent) { return create(parent, nullptr); }
    void show();
    using WindowBase::run;
    int32_t run(WindowBase* parent, const char* title);
    // Stores "X" as result n and ends the dialog with n + 1.
    void end(int n);
    // A check's refusal: a balloon with the text at the control (shown
    // whatever the tips setting says), and the focus to it.
    void balloon_refuse(Control* at, const char* text);
    void close_and_clear();

    // ===== Added operations =====
    using WindowBase::modal_run;
    virtual int32_t modal_run();
    virtual bool on_ok() { return false; }
    virtual void end_slot(int n) { end(n); }
    virtual bool on_cancel() { return false; }
    virtual void before_run() {}
    // The window's own settings (load true, else save); the base keeps
    // nothing.
    virtual void settings_exchange(bool) {}
    // A pressed button: true when it ended the dialog or was taken.
    virtual bool control_command(Control* button);
    // A control's event: 4 a double click.
    virtual void control_event(Control* control, int32_t event);
    // Escape while the window allows it: -4.
    virtual bool key_escape_close(int32_t key);
    virtual void results_collect_slot();
    virtual int32_t arrange();
    // Each shown checkbox lays out its dependents in its panel.
    void checkbox_dependents_place();

    // ===== Window operations =====
    void activate() override;
    void on_closing() override;
    void command(int32_t id) override;
    void layout() override { arrange(); }
    void on_create() override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    bool button_clicked(Control* c) override { return control_command(c); }
    bool list_changed(Listbox* list, int32_t code) override;
    void combobox_changed(ComboboxControl* combo, int32_t reason) override;
};

} // namespace kx
