#include "dialogs/kx_dialog_window.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/windows/kx_balloon.h"
#include "platform/win/pf_win.h"
#include "system/process/kx_pump.h"
#include "window/kx_window_input.h"
#include "window/kx_window_proc.h"

namespace kx {

DialogWindow::DialogWindow() { defaults_set(); }

DialogWindow::~DialogWindow() { close_and_clear(); }

void DialogWindow::defaults_set()
{
    form.focus_control = nullptr;
    arrange_flags = LAYOUT_FIT;
    activation_mode = 1;
    ends_by_quit = false;
    any_button_ends = false;
    tables_pending = true;
    no_position_memory = false;
    no_initial_placement = false;
    style = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_MAXIMIZE_BOX | WINDOW_STYLE_MINIMIZE_BOX |
            WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_MODAL;
    size_request_set(104, 24);
    exit_code_override = 0;
}

bool DialogWindow::description_parse(const char* text, int32_t* error_position, String* error_message)
{
    return form.parse(text, error_position, error_message);
}

ButtonControl* DialogWindow::standard_buttons_add(uint32_t flags)
{
    if (!(flags & FORM_BUTTONS_KEEP_WINDOW_FLAGS))
        flags_set(DIALOG_BUTTON_ROW_FLAGS);
    ButtonControl* ok = form.standard_buttons_add(flags);
    if ((flags & FORM_BUTTONS_WINDOW_DEFAULT) && ok)
        ok->default_set();
    return ok;
}

bool DialogWindow::create(WindowBase* parent_window, const char* title_text)
{
    if (parent_window && is_valid(parent_window))
        parent_set(parent_window->modal_topmost_get());
    if (title_text)
        title_set(title_text);
    style |= WINDOW_STYLE_NO_POSITION_LOAD;
    const WindowRef self(this);
    if (!native_apply() || !self.alive())
        return false;
    // The native window of a UTF-16 class takes its name from the UTF-16
    // title only: an 8-bit title is given to it now, so that the desktop
    // and its tools know the dialog by its title.
    if (hwnd && title.length > 0 && title_w.length == 0)
        pf_set_window_text_a(hwnd, title.data);
    return hwnd != 0;
}

void DialogWindow::show()
{
    if (!hwnd)
        return;
    const WindowRef self(this);
    for (Control* c = control_first(); c; c = control_next(c))
        c->relayout(0);
    if (!no_initial_placement) {
        placement_apply(&placement, this);
        if (!self.alive() || !hwnd)
            return;
        arrange();
    }
    if (!no_position_memory)
        settings_exchange(true);
    if (!self.alive() || !hwnd)
        return;
    enable_states_update();
    if (!self.alive() || !hwnd)
        return;
    front_action(int(activation_mode));
    if (!self.alive() || !hwnd)
        return;
    checkbox_dependents_place();
    if (self.alive() && hwnd)
        activate();
}

void DialogWindow::checkbox_dependents_place()
{
    // The checkboxes place their dependents again once they stand: a
    // checkbox shows its dependents only while it is shown itself, one
    // inside a drawer's folder was laid out before it was, and the
    // window's arrangement lays each out before its own place is final.
    const WindowRef self(this);
    for (int i = 0; i < form.count() && self.alive(); ++i) {
        Control* c = form.control_get(i);
        if (c && c->type_get() == CONTROL_TYPE_CHECKBOX && c->is_visible())
            c->layout();
    }
}

int32_t DialogWindow::run(WindowBase* parent_window, const char* title_text)
{
    if (!hwnd && !create(parent_window, title_text))
        return result;
    return modal_run();
}

int32_t DialogWindow::modal_run()
{
    const WindowRef self(this);
    if (hwnd && (!pf_is_window_visible(hwnd) || is_minimized()))
        show();
    if (!self.alive())
        return 0;
    // Input made before the dialog showed was meant for another window;
    // what was typed into it since, while this thread was still opening
    // it, is the user's.
    uint32_t shown_tick = 0;
    if (hwnd && pf_is_window_visible(hwnd) && window_shown_tick(hwnd, shown_tick))
        messages_pump_no_input_before(shown_tick, hwnd);
    else
        messages_pump_no_input();
    if (!self.alive())
        return 0;
    if (hwnd) {
        if (!flag_test(DIALOG_NO_BEFORE_RUN))
            before_run();
        if (!self.alive())
            return 0;
        if (hwnd)
            WindowBase::run();
    }
    return self.alive() ? result : 0;
}

void DialogWindow::balloon_refuse(Control* at, const char* text)
{
    if (!at)
        return;
    BalloonTip tip;
    tip.window = this;
    tip.control = at;
    tip.text = String::from_cstr(text);
    at->tip_anchor_rect_get(tip.anchor);
    at->tip_rect_get(tip.control_rect);
    tip.force = true;
    balloon_help_show(tip);
    control_focus(at, true);
}

void DialogWindow::end(int n)
{
    form.result_set(n, "X");
    result = n + 1;
    if (ends_by_quit)
        pf_post_quit_message(n);
    else
        destroy(CLOSE_NO_ASK);
}

void DialogWindow::close_and_clear()
{
    destroy(CLOSE_FINAL);
    if (!is_valid(this))
        return;
    controls_remove_all();
    form.clear();
}

bool DialogWindow::control_command(Control* c)
{
    if (!c || c->type_get() != CONTROL_TYPE_BUTTON)
        return false;
    const int32_t id = static_cast<ButtonControl*>(c)->command;
    if (id == FORM_COMMAND_OK || id == FORM_COMMAND_CANCEL) {
        command(id);
        return true;
    }
    if (any_button_ends && id != FORM_COMMAND_NONE) {
        result = id;
        destroy(CLOSE_NO_ASK);
        return true;
    }
    const int n = form.control_index_of(c);
    if (n < 0)
        return false;
    end_slot(n);
    return true;
}

void DialogWindow::control_event(Control* c, int32_t event)
{
    if (event != LIST_EVENT_DOUBLE_CLICK || !c || c->type_get() != CONTROL_TYPE_LISTBOX)
        return;
    if (!(static_cast<Listbox*>(c)->list_flags & LIST_DOUBLE_CLICK_ENDS))
        return;
    const int n = form.control_index_of(c);
    if (n >= 0)
        end(n);
}

bool DialogWindow::list_changed(Listbox* list, int32_t code)
{
    if (code == LIST_EVENT_DOUBLE_CLICK && (list->list_flags & LIST_DOUBLE_CLICK_ENDS) &&
        form.control_index_of(list) >= 0) {
        control_event(list, code);
        return true;
    }
    // A choice may enable or disable the controls that depend on it.
    enable_states_update();
    return false;
}

void DialogWindow::combobox_changed(ComboboxControl*, int32_t)
{
    // A choice may enable or disable the controls that depend on it.
    enable_states_update();
}

bool DialogWindow::key_escape_close(int32_t key)
{
    if (key != int32_t(KEY_ESCAPE) || !(flags2 & WINDOW2_ESCAPE_CLOSES))
        return false;
    // An open drop-down list (or whatever holds the mouse) takes Escape for
    // itself: it closes, the dialog and what was typed into it stay.
    if (capture_control_get())
        return false;
    if (Control* f = focused_control_get(); f && Control::is_valid(f) && f->type_get() == CONTROL_TYPE_COMBOBOX &&
                                            static_cast<ComboboxControl*>(f)->list_is_open())
        return false;
    result = DIALOG_RESULT_ESCAPE;
    destroy(CLOSE_NO_ASK);
    return true;
}

bool DialogWindow::key_hook(int32_t key, uint32_t modifiers)
{
    if ((modifiers & 7) == 0 && key_escape_close(key))
        return true;
    return WindowBase::key_hook(key, modifiers);
}

void DialogWindow::results_collect_slot()
{
    form.results_collect();
    if (!no_position_memory)
        settings_exchange(false);
}

void DialogWindow::on_closing()
{
    results_collect_slot();
    WindowBase::on_closing();
}

int32_t DialogWindow::arrange()
{
    const int32_t height = controls_arrange(arrange_flags, form.layout);
    if (tables_pending) {
        tables_pending = false;
        for (int i = 0; i < form.count(); ++i) {
            Control* c = form.control_get(i);
            if (c && c->type_get() == CONTROL_TYPE_TABLE)
                c->parent_set(this);
        }
    }
    // Every arrangement, not only the first showing: a relayout (a setting
    // changed, the window painted anew) would leave a group's fields hidden.
    checkbox_dependents_place();
    return height;
}

void DialogWindow::activate()
{
    if (modal_topmost_get() != this)
        return;
    const WindowRef self(this);
    WindowBase::activate();
    if (!self.alive())
        return;
    Control* target = form.focus_control;
    if (!target)
        target = default_button_get();
    if (!target)
        target = focus_memory_get();
    if (target)
        control_focus(target, true);
}

void DialogWindow::command(int32_t id)
{
    if (id == FORM_COMMAND_OK) {
        if (!on_ok()) {
            result = DIALOG_RESULT_OK;
            destroy(CLOSE_NO_ASK);
        }
        return;
    }
    if (id == FORM_COMMAND_CANCEL) {
        if (!on_cancel()) {
            result = DIALOG_RESULT_CANCEL;
            destroy(CLOSE_NO_ASK);
        }
        return;
    }
    WindowBase::command(id);
}

void DialogWindow::on_create()
{
    result = 0;
    form.controls_attach(this);
    enable_states_update();
}

} // namespace kx
