// The password windows: the question for one password and the editor
// that changes a caller's password.

#include "dialogs/kx_password_windows.h"

#include "dialogs/kx_prompt_windows.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"
#include "window/kx_stock_images.h"

#include <cstring>

namespace kx {

namespace {

// Builds and runs two modal windows, one that asks for a password and one that changes a password
// kept by the caller. Both lay out their controls in arrange and go through window_run, which
// creates the native window if needed, shows it, focuses the first field and returns true when the
// loop ends with 1. The first window leaves the typed text in its editbox. The second holds a
// pointer to the caller's String during run; its command checks the fields on OK and writes
// through that pointer before passing OK to the base class.
constexpr double k_button_zoom = 1.175;
// The shared picture of both windows, and the one beside the prompt.
constexpr int k_password_image = 2150;
// The wait before each refusal, so that guessing is slow.
constexpr uint32_t k_refusal_wait_ms = 500;
// The editbox's limit in password mode.
constexpr int32_t k_password_limit = 1024;
// A command that moves the focus to the next control.
constexpr int32_t k_command_focus_next = 11128;

void button_setup(ButtonControl& b, bool ok)
{
    if (ok) {
        b.ok_setup();
        b.default_set();
    } else {
        b.cancel_setup();
    }
    b.text_zoom_set(k_button_zoom);
}

// Up to limit bytes of the text.
String cut_copy(const String& s, int32_t limit)
{
    String out;
    // A text of 50 bytes cut at 43 gives its first 43; a shorter one is copied whole. Empty or
    // null text gives an empty String.
    if (s.length > 0 && s.data)
        out.set(s.data, s.length < limit ? s.length : limit);
    return out;
}

bool same_bytes(const String& a, const String& b)
{
    const int32_t n = a.length > 0 ? a.length : 0;
    const int32_t m = b.length > 0 ? b.length : 0;
    // Two empty texts are equal without a call to memcmp, so their data may be null.
    return n == m && (n == 0 || std::memcmp(a.data, b.data, size_t(n)) == 0);
}

// Runs a prepared window as the stock windows run: shown, then its loop.
bool window_run(WindowBase& window, WindowBase* parent_in, Control& focus)
{
    // Handlers that run during the steps below may destroy the window, so alive is asked before
    // the window is read again.
    const WindowRef self(&window);
    // The parent becomes the owner's starting point only if it is still a valid window; an owner
    // without a native handle is dropped, and the window then opens without one.
    WindowBase* owner = parent_in && WindowBase::is_valid(parent_in) ? parent_in->modal_topmost_get() : nullptr;
    if (owner && !owner->hwnd)
        owner = nullptr;
    if (!window.hwnd)
        window.parent_set(owner);
    // The order of the tests matters: after style_set, alive is asked before hwnd is read, and a
    // window still without a handle ends the run.
    if (!window.hwnd && (!window.style_set(63) || !self.alive() || !window.hwnd))
        return false;
    prompt_window_main_unmark(window);
    if (window.title.length > 0)
        window.caption_text_set(window.title.data);
    window.placement_apply(&window.placement, &window);
    if (!self.alive() || !window.hwnd)
        return false;
    window.layout();
    const uint32_t shown_tick = tick_count();
    window.restore_to_front();
    if (!self.alive() || !window.hwnd)
        return false;
    window.control_focus(&focus, true);
    if (!self.alive())
        return false;
    window.initial_focus_control = &focus;
    return prompt_window_loop(window, shown_tick) == 1;
}

} // namespace

// --- PasswordWindow ---

PasswordWindow::PasswordWindow()
{
    title_set("Password Required");
    icon_set(stock_image(k_password_image));
    size_request_set(85, 19);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    icon_image.icon_set(stock_image(k_password_image));
    icon_image.square_size_set(-1);
    icon_image.background = int32_t(0xFF000000);
    group.frame_remove();
    group.margins = Margins{0, 0, 0, 0};
    prompt.text_set("Please enter the password:");
    label.text_set("Password:");
    group.item_add(&prompt, LAYOUT_NEW_ROW);
    group.item_add(&label, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
    group.item_add(&password_edit, 0);
    password_edit.password_set();
    password_edit.limit_set(k_password_limit);
    button_setup(ok_button, true);
    button_setup(cancel_button, false);
    initial_focus_control = &password_edit;
}

PasswordWindow::~PasswordWindow()
{
    // The native window goes while the controls still exist; the members are destroyed after this
    // body and before the base destructor runs.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

bool PasswordWindow::run(WindowBase* parent_in)
{
    // Set before window_run, since on_create calls enable_states_update, which reads options. Bits
    // the caller put there earlier are replaced, and with PASSWORD_EMPTY_ALLOWED among the new
    // ones OK does not depend on the field.
    options = PASSWORD_PROMPT_ZOOM | PASSWORD_PROMPT_CENTRED | PASSWORD_PROMPT_MARGINS | PASSWORD_EMPTY_ALLOWED;
    if (options & PASSWORD_PROMPT_ZOOM)
        prompt.text_zoom_set(1.1);
    if (options & PASSWORD_PROMPT_CENTRED)
        prompt.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    if (options & PASSWORD_PROMPT_MARGINS)
        prompt.layout_text.margins = Margins{0.5, 0.5, 0.5, 0.5};
    if (options & PASSWORD_SELECT_ALL)
        password_edit.select_all(false);
    enable_states_update();
    return window_run(*this, parent_in, password_edit);
}

void PasswordWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (!is_valid(this))
        return;
    // Without the bit OK is enabled just while the field holds text; control_change_after comes
    // here to keep that current.
    if (!(options & PASSWORD_EMPTY_ALLOWED))
        ok_button.enabled_set(!password_edit.text_is_empty());
}

// Virtual, like separators_add, so a derived window can supply other controls for these rows while
// arrange keeps their place.
void PasswordWindow::buttons_add(ControlPositions& list)
{
    control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(list, &cancel_button, 0);
}

void PasswordWindow::separators_add(ControlPositions& list)
{
    control_position_add(list, &spacer, LAYOUT_NEW_ROW);
    control_position_add(list, &divider, LAYOUT_NEW_ROW);
}

void PasswordWindow::arrange()
{
    if (!hwnd)
        return;
    ControlPositions list;
    control_positions_new(list);
    // The order of the calls is the layout: the group starts no new row and so stands beside the
    // icon, followed by the separators and the button row.
    control_position_add(list, &icon_image, LAYOUT_FIXED_WIDTH);
    control_position_add(list, &group, 0);
    separators_add(list);
    buttons_add(list);
    controls_arrange(LAYOUT_FIT, list);
}

void PasswordWindow::on_create()
{
    WindowBase::on_create();
    result = 0;
    enable_states_update();
}

void PasswordWindow::activate()
{
    const WindowRef self(this);
    WindowBase::activate();
    // The base handler may end the window, so it is tested before the focus goes to the field.
    if (self.alive() && hwnd)
        control_focus(&password_edit, true);
}

void PasswordWindow::control_change_after(Control* c)
{
    WindowBase::control_change_after(c);
    if (is_valid(this))
        enable_states_update();
}

// --- PasswordEditorWindow ---

PasswordEditorWindow::PasswordEditorWindow()
{
    title_set("Password Editor");
    icon_set(stock_image(k_password_image));
    size_request_set(85, 19);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    controls_build();
}

PasswordEditorWindow::~PasswordEditorWindow()
{
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

void PasswordEditorWindow::controls_build()
{
    intro.title_style_set();
    old_label.text_set("Enter the old password:");
    new_label.text_set("Enter the new password:");
    confirm_label.text_set("Enter the new password again for confirmation:");
    for (Editbox* e : {&old_edit, &new_edit, &confirm_edit}) {
        e->password_set();
        // All three fields start with 1024 bytes; run lowers the new and the confirming field to
        // 43, while the old one keeps 1024.
        e->limit_set(k_password_limit);
        // Enter moves on to the next field instead of pressing OK.
        e->default_command = k_command_focus_next;
    }
    button_setup(ok_button, true);
    button_setup(cancel_button, false);
    help_button.text_zoom_set(k_button_zoom);
}

void PasswordEditorWindow::help_set(const char* file, const char* topic)
{
    WindowBase::help_set(file, topic);
    help_button.help_setup(topic);
    help_button.text_zoom_set(k_button_zoom);
    // Either a file or a topic is enough to have arrange include the button. A window that already
    // exists is laid out again for it.
    help_given_ = (file && *file) || (topic && *topic);
    if (hwnd)
        arrange();
}

bool PasswordEditorWindow::run(WindowBase* parent_in, String& password)
{
    // command writes through this pointer, so password must outlive the loop. It is cleared
    // afterwards, unless the window itself is gone by then.
    password_ = &password;
    new_edit.limit_set(PASSWORD_EDITOR_LIMIT);
    confirm_edit.limit_set(PASSWORD_EDITOR_LIMIT);
    const WindowRef self(this);
    const bool ok = window_run(*this, parent_in, old_edit);
    if (self.alive())
        password_ = nullptr;
    return ok;
}

void PasswordEditorWindow::error_show(const char* text)
{
    // The wait holds the calling thread, so the message appears half a second after OK.
    sleep_ms(k_refusal_wait_ms);
    kx::message_box("Error", text, MESSAGE_BOX_ERROR, this, icon);
}

void PasswordEditorWindow::command(int32_t id)
{
    // Without a String to change, or for a command other than OK, the base class decides. A
    // refusal below returns without calling it, which leaves both the window and the password as
    // they are.
    if (id != COMMAND_OK || !password_) {
        WindowBase::command(id);
        return;
    }
    // The stored password as the editor knows it: no more than the new
    // fields take. Only this copy is cut; the caller's String is written
    // only when the change is made.
    const String stored = cut_copy(*password_, PASSWORD_EDITOR_LIMIT);
    if (!same_bytes(old_edit.text_raw_get(), stored)) {
        error_show("The old password is incorrect.");
        return;
    }
    const String typed = confirm_edit.text_raw_get();
    // Two empty fields match as well, and the password then becomes empty.
    if (!same_bytes(new_edit.text_raw_get(), typed)) {
        error_show("The new passwords do not match.");
        return;
    }
    *password_ = cut_copy(typed, typed.length > 0 ? typed.length : 0);
    // OK goes on to the base class after the String is written, so the new password is in place
    // when run returns.
    WindowBase::command(id);
}

bool PasswordEditorWindow::control_command_hook(Control* c, int32_t id)
{
    // This id is the default_command that controls_build gave the three fields.
    if (id != k_command_focus_next)
        return WindowBase::control_command_hook(c, id);
    focus_next(true);
    return true;
}

void PasswordEditorWindow::arrange()
{
    if (!hwnd)
        return;
    ControlPositions list;
    control_positions_new(list);
    // The introduction is skipped while it has no text, as the Help button is until help_set names
    // a file or topic.
    control_position_add(list, &intro, intro.length() > 0 ? 0 : LAYOUT_SKIP);
    // The casts give the braced list one element type, without which the loop would not compile.
    for (Control* c : {static_cast<Control*>(&old_label), static_cast<Control*>(&old_edit),
                       static_cast<Control*>(&new_label), static_cast<Control*>(&new_edit),
                       static_cast<Control*>(&confirm_label), static_cast<Control*>(&confirm_edit),
                       static_cast<Control*>(&spacer), static_cast<Control*>(&divider)})
        control_position_add(list, c, LAYOUT_NEW_ROW);
    control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(list, &cancel_button, 0);
    control_position_add(list, &help_button, help_given_ ? 0 : LAYOUT_SKIP);
    controls_arrange(LAYOUT_FIT, list);
}

void PasswordEditorWindow::on_create()
{
    WindowBase::on_create();
    // Starts from a value other than the 1 that window_run takes for OK.
    result = 0;
}

} // namespace kx
