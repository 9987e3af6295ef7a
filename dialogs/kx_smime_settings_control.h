#pragma once
// SmimeSettingsControl: a mailbox's S/MIME signing settings. The group is
// the "Sign with S/MIME" check box; it holds where the signing certificate
// comes from (the user's "MY" store by subject name, or a PKCS#12 file
// with its password), the always hidden "Encrypt sent emails" option, and
// the buttons Test (the certificate's dates; no signature made), Info (its
// fields in a table), Obtain (a certificate authority's page) and Manage.
//
// Linux has no certificate manager like Windows' "certmgr.msc": Manage
// opens the user's "MY" store folder (owner-only PKCS#12 and PEM files)
// in the desktop's file manager.
//
// The owner (the mailbox properties) binds the controls to the mailbox's
// settings by their keys and lays them out. GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "controls/pickers/kx_file_edit.h"

#include <cstdint>

namespace kx {

class SmimeCertificate;
class SmimeStore;
class TableWindow;
class WindowBase;

// The page Obtain opens unless the owner sets another: a certificate
// authority that gives e-mail signing certificates free of charge.
extern const char* const SMIME_OBTAIN_PAGE;

class SmimeSettingsControl : public CheckboxControl {
public:
    SmimeSettingsControl();
    SmimeSettingsControl(const SmimeSettingsControl&) = delete;
    SmimeSettingsControl& operator=(const SmimeSettingsControl&) = delete;
    ~SmimeSettingsControl() override;

    RadioControl in_store_radio;
    TextControl subject_label;
    Editbox subject_edit;
    RadioControl in_file_radio;
    TextControl path_label;
    FileEditControl path_edit;
    TextControl password_label;
    Editbox password_edit;
    CheckboxControl encrypt_check;
    ButtonControl test_button;
    ButtonControl info_button;
    ButtonControl obtain_button;
    ButtonControl manage_button;
    // The page Obtain opens (a setting of the owner's).
    String obtain_page;
    // The text of the last balloon shown and the control it pointed at.
    String balloon_text;
    Control* balloon_at = nullptr;

    // Attaches the group to the window; the first time the controls become
    // its dependents, and the encryption option is hidden for good.
    void attach(WindowBase* window);
    void labels_link();
    void help_topics_set();
    void enable_states_update();
    // The buttons; false for other controls.
    bool command(Control* control);

    // The stores and the signer, with a balloon at the control to fix on
    // failure. flags: 0 when encrypting, else 2 (sign only).
    bool signing_parameters(uint32_t& flags, SmimeStore& signing_store, SmimeStore& recipient_store,
                            SmimeCertificate& signer);
    void test();
    void info();
    void obtain();
    void manage();

    // Called once the Info window shows, before its loop runs (tests
    // answer it here); null: none. Returns the previous hook.
    using InfoShownHook = void (*)(TableWindow& window);
    static InfoShownHook info_shown_hook_set(InfoShownHook hook);

    bool checked_set(bool checked, uint32_t flags) override;
    using CheckboxControl::checked_set;
    void subcontrol_checked(Control* c, bool on) override;
    void subcontrol_radio_changed(Control* c) override;
    bool subcontrol_clicked(Control* c) override;

private:
    void balloon(Control& at, const char* text);
    bool attached_ = false;
};

} // namespace kx
