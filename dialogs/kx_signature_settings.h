#pragma once
// The DKIM and DomainKeys signing settings of a mailbox: a check box "Sign
// with DKIM" (or DomainKeys) holding the domain, the selector and the
// private key, and the buttons Generate (a new key pair with the DNS
// record to publish, in a KeyPairWindow), Verify Email (a pasted message
// checked, again and again until Cancel) and Test (a small message signed
// and verified through the DNS).
//
// The private-key box is masked: it is filled by a paste or by Generate
// and never copied out, shown or dragged; only the key-pair window shows a
// new key, to the user who asked for it. The key sizes offered start at
// 1024 bits: receivers reject signatures made with smaller keys (RFC 8301).
//
// The owner (the mailbox properties) binds the controls to the mailbox's
// settings by their keys and lays them out. GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>

namespace kx {

constexpr int32_t SIGNATURE_COMMAND_TEST = 11127;
constexpr int32_t SIGNATURE_COMMAND_GENERATE = 11408;
constexpr int32_t SIGNATURE_COMMAND_VERIFY = 11409;

// test flags: no success box; no balloon or box for a failure.
constexpr uint32_t SIGNATURE_TEST_QUIET_SUCCESS = 0x1;
constexpr uint32_t SIGNATURE_TEST_QUIET_FAILURE = 0x2;

constexpr int32_t SIGNATURE_DOMAIN_LIMIT = 253;
constexpr int32_t SIGNATURE_SELECTOR_LIMIT = 100;
constexpr int32_t SIGNATURE_KEY_LIMIT = 10000;

class SignatureSettingsControl : public CheckboxControl {
public:
    SignatureSettingsControl(const SignatureSettingsControl&) = delete;
    SignatureSettingsControl& operator=(const SignatureSettingsControl&) = delete;
    ~SignatureSettingsControl() override;

    // "DKIM" or "DomainKeys".
    String kind;
    TextControl domain_label;
    Editbox domain_edit;
    TextControl selector_label;
    Editbox selector_edit;
    TextControl key_label;
    Editbox key_edit; // masked
    ButtonControl generate_button;
    ButtonControl verify_button;
    ButtonControl test_button;
    // A control of the owner's that follows this control's enabled state.
    Control* follower = nullptr;
    // The text of the last balloon shown and the control it pointed at.
    String balloon_text;
    Control* balloon_at = nullptr;

    // Attaches the control and its parts to the window.
    void attach(WindowBase* window);
    // The editboxes and buttons follow the check box (and the control's
    // own enabled state); the follower the enabled state alone.
    void enabled_update();

    // The sign-and-verify test: true when it passed (or signing is off).
    // The failure's text goes to *error when given.
    bool test(uint32_t flags, String* error);
    // Generate: a key pair for the domain and selector; OK puts its private
    // key into the key box. False when no key was taken.
    bool generate();
    // Verify Email until its window is cancelled.
    void verify_email();

    bool checked_set(bool checked, uint32_t flags) override;
    using CheckboxControl::checked_set;
    bool subcontrol_clicked(Control* c) override;
    bool menu_command(int id) override;

protected:
    explicit SignatureSettingsControl(bool domainkeys);

private:
    void balloon(Control& at, const char* text);
    bool domainkeys_;
};

class DKIM_SettingsControl : public SignatureSettingsControl {
public:
    DKIM_SettingsControl();
};

class DomainKeys_SettingsControl : public SignatureSettingsControl {
public:
    DomainKeys_SettingsControl();
};

// The key-pair window: the key size, the private and public keys, and the
// DNS record's name and value, each with a Copy button.
class KeyPairWindow : public DialogWindow {
public:
    explicit KeyPairWindow(const char* kind);

    ComboboxControl* size_list = nullptr;
    Editbox* private_edit = nullptr;
    Editbox* public_edit = nullptr;
    Editbox* name_edit = nullptr;
    Editbox* value_edit = nullptr;

    // Makes a pair of the selected size and fills the four fields; false
    // (keys emptied, the value "k=rsa; p=;") when generation failed.
    bool pair_make();
    // The selector and domain give the record name; a pair is made at
    // once; true when the window ended with OK.
    bool run_for(WindowBase* parent, const String& selector, const String& domain);

    void before_run() override;
    void combobox_changed(ComboboxControl* combo, int32_t reason) override;

    using ShownHook = void (*)(KeyPairWindow& window);
    static ShownHook shown_hook_set(ShownHook hook);

private:
    String title_;
};

// The Verify Email window: the pasted message and the Verify button.
class VerifyEmailWindow : public DialogWindow {
public:
    VerifyEmailWindow();

    Editbox* message_edit = nullptr;
    int verify_index = -1; // the Verify button's form number

    void before_run() override;

    using ShownHook = void (*)(VerifyEmailWindow& window);
    static ShownHook shown_hook_set(ShownHook hook);
};

// The verdict on a pasted message: the text the box shows; success is
// true only when a signature verified. domainkeys picks DomainKeys.
String signature_verify_text(bool domainkeys, const String& pasted, bool& success);

} // namespace kx
