#pragma once
// The password windows. PasswordWindow ("Password Required") asks for one
// password and leaves the typed text in its editbox for the caller to
// judge. PasswordEditorWindow ("Password Editor") changes a password the
// caller keeps in a String: the old one must match it, the new one is
// typed twice. Neither stores, hashes or logs a password; the only copy
// they write is the caller's String, and only on OK.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_spacer.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/string/kx_string.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

// The option bits, the same as the input window's: an empty password is
// accepted, the text is selected when the window opens, and the prompt's
// zoom, centring and margins.
constexpr uint32_t PASSWORD_EMPTY_ALLOWED = 0x1;
constexpr uint32_t PASSWORD_SELECT_ALL = 0x1000;
constexpr uint32_t PASSWORD_PROMPT_ZOOM = 0x1000000;
constexpr uint32_t PASSWORD_PROMPT_CENTRED = 0x2000000;
constexpr uint32_t PASSWORD_PROMPT_MARGINS = 0x4000000;

// The longest password the editor takes and compares, in bytes.
constexpr int32_t PASSWORD_EDITOR_LIMIT = 43;

class PasswordWindow : public WindowBase {
public:
    using WindowBase::run;
    PasswordWindow();
    ~PasswordWindow() override;
    PasswordWindow(const PasswordWindow&) = delete;
    PasswordWindow& operator=(const PasswordWindow&) = delete;

    ImageControl icon_image;
    GroupboxControl group;
    TextControl prompt;
    TextControl label;
    Editbox password_edit;
    SpacerControl spacer{0.7};
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;
    uint32_t options = 0;

    // True when the window was closed with OK; the typed password is then
    // in password_edit.
    bool run(WindowBase* parent);

    virtual void buttons_add(ControlPositions& list);
    virtual void separators_add(ControlPositions& list);

    void enable_states_update() override;
    void layout() override { arrange(); }
    void arrange();
    void on_create() override;
    void activate() override;
    void control_change_after(Control* c) override;
};

class PasswordEditorWindow : public WindowBase {
public:
    using WindowBase::run;
    PasswordEditorWindow();
    ~PasswordEditorWindow() override;
    PasswordEditorWindow(const PasswordEditorWindow&) = delete;
    PasswordEditorWindow& operator=(const PasswordEditorWindow&) = delete;

    TextControl intro;
    TextControl old_label;
    Editbox old_edit;
    TextControl new_label;
    Editbox new_edit;
    TextControl confirm_label;
    Editbox confirm_edit;
    SpacerControl spacer{0.7};
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;
    ButtonControl help_button;

    // True when closed with OK: password then holds the new password. On
    // any other ending password is as it was.
    bool run(WindowBase* parent, String& password);
    // F1 opens the topic, and the Help button appears for it.
    void help_set(const char* file, const char* topic);

    void command(int32_t id) override;
    // Enter in a field moves the focus on.
    bool control_command_hook(Control* c, int32_t id) override;
    void layout() override { arrange(); }
    void arrange();
    void on_create() override;

private:
    void controls_build();
    void error_show(const char* text);
    String* password_ = nullptr;
    bool help_given_ = false;
};

} // namespace kx
