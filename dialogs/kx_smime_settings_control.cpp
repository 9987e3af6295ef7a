// The S/MIME signing settings group.

#include "dialogs/kx_smime_settings_control.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_table_window.h"
#include "message/kx_smime.h"
#include "message/kx_smime_settings.h"
#include "platform/security/pf_crypt.h"
#include "system/shell/kx_shell.h"

#include <cstring>
#include <string>

namespace kx {

// Sets up and runs the S/MIME signing group of a mailbox. The constructor gives the controls their
// texts and settings keys, attach ties them to a window, and enable_states_update works out which
// can be used from the check box and the two radios after a change. A click travels from
// subcontrol_clicked through command to test, info, obtain or manage. Test and Info both go
// through signing_parameters, which takes what the controls hold at that moment, so they judge the
// settings on the screen; a problem ends in a balloon at the control concerned.
const char* const SMIME_OBTAIN_PAGE = "https://www.actalis.com/s-mime-certificates";

namespace {

// One hook shared by all instances of the group, not a member of each; info reads it each time its
// window shows.
SmimeSettingsControl::InfoShownHook g_info_hook = nullptr;

constexpr int32_t k_radio_group = 1;
constexpr const char* k_topic = "s/mime";

// Gives the text as UTF-16 whichever mode the editbox is in. A narrow text is widened byte by byte
// with no code page: byte 0xE9 becomes unit 0x00E9. The cast to unsigned char keeps bytes from
// 0x80 up from turning negative and becoming units such as 0xFFE9.
String units_of(const Editbox& e)
{
    String out;
    if (e.wide()) {
        const std::u16string u = e.units_get();
        out.set_w(u.data(), int(u.size()));
    } else {
        const String narrow = e.text_raw_get();
        std::u16string u;
        for (int i = 0; i < narrow.length; i++)
            u.push_back(char16_t(static_cast<unsigned char>(narrow.data[i])));
        out.set_w(u.data(), int(u.size()));
    }
    return out;
}

// Turns a UTF-16 String into UTF-8 for the message box, which takes a char text. The String's
// length counts bytes, so half of it is the number of units. Null data gives an empty result.
std::string utf8_of(const String& w)
{
    std::string out;
    const char16_t* p = w.data_w();
    const int n = w.length / 2;
    for (int i = 0; p && i < n; i++) {
        uint32_t c = p[i];
        // A high and a low surrogate make one character, and ++i consumes the second unit. D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80. The
        // test of i + 1 keeps the look ahead inside the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes, for example 0xE9: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29
            // give A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes, for example 0x20AC: the top four bits give E2, the middle six 82 and
            // the low six AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void box(WindowBase* parent, const char* title, const char* text, uint32_t flags)
{
    MessageWindow m;
    m.run(parent, title, text, flags);
}

} // namespace

// No window is needed yet: this only fills in the controls, and attach must follow before they
// belong to one.
SmimeSettingsControl::SmimeSettingsControl()
{
    text_set("Sign with S/MIME");
    settings_key_set(SMIME_KEY_SIGN);
    tips_set("Sign With S/MIME", "If checked, outgoing emails will be signed with a digital signature.", nullptr, 0);

    in_store_radio.text_set("The certificate is located in the system store");
    in_store_radio.group = k_radio_group;
    in_store_radio.settings_key_set(SMIME_KEY_IN_STORE);
    in_store_radio.tips_set("Certificate In Store",
                            "If checked, the signing certificate is located in the operating system's certificate "
                            "store.",
                            nullptr, 0);
    subject_label.text_set("Subject name:");
    subject_edit.settings_key_set(SMIME_KEY_SUBJECT);
    subject_edit.tips_set("Subject Name",
                          "The Subject Name of the signing certificate, located in the operating system's "
                          "certificate store.",
                          nullptr, 0);
    in_file_radio.text_set("The certificate is located in a file");
    in_file_radio.group = k_radio_group;
    in_file_radio.settings_key_set(SMIME_KEY_IN_FILE);
    // The file choice is the starting state, so one radio of the pair is checked even before the
    // owner brings in stored settings.
    in_file_radio.checked_set(true, CHECKED_SET_QUIET);
    in_file_radio.tips_set("Certificate In File", "If checked, the signing certificate is located in a file.", nullptr,
                           0);
    path_label.text_set("Certificate filepath:");
    path_label.layout_text.format_code_set(TEXT_FORMAT_RIGHT);
    path_edit.wide_set(true);
    path_edit.settings_key_set(SMIME_KEY_FILE_PATH);
    path_edit.tips_set("Certificate Filepath", "Filepath of the cryptography certificate used to sign outgoing emails.",
                       nullptr, 0);
    password_label.text_set("Certificate password:");
    password_label.layout_text.format_code_set(TEXT_FORMAT_RIGHT);
    // The password box is wide, so units_of takes its units as they are instead of widening single
    // bytes.
    password_edit.wide_set();
    password_edit.password_set();
    password_edit.settings_key_set(SMIME_KEY_PASSWORD);
    password_edit.tips_set("Password", "Password for the certificate.", nullptr, 0);
    encrypt_check.text_set("Encrypt sent emails");
    encrypt_check.settings_key_set(SMIME_KEY_ENCRYPT);
    encrypt_check.tips_set("Encrypt Sent Emails",
                           "If checked, outgoing emails will be encrypted.  This is not recommended, because the "
                           "recipient will not be able to read the email if their email client does not support "
                           "S/MIME, or if they do not have your certificate installed on their computer.",
                           nullptr, 0);
    // The four buttons share the command number 0, so a click can't be told by number; command
    // compares the control's address instead.
    test_button.setup("Test", message_stock_icon("Success"), 0, nullptr);
    test_button.tips_set("Test", "Verify that the settings can be used to create a digital signature.", nullptr, 0);
    info_button.setup("Info", message_stock_icon("Information"), 0, nullptr);
    info_button.tips_set("Info", "Display information about the certificate.", nullptr, 0);
    obtain_button.setup("Obtain", message_stock_icon("Accept"), 0, nullptr);
    obtain_button.tips_set("Obtain", "Obtain a free email signing certificate.", nullptr, 0);
    manage_button.setup("Manage", message_stock_icon("Question"), 0, nullptr);
    manage_button.tips_set("Manage", "Launch the operating system's Certificates Manager tool.", nullptr, 0);
    // Only a starting value: obtain reads the member at each click, so a page the owner sets later
    // is the one opened.
    obtain_page = String::from_cstr(SMIME_OBTAIN_PAGE);
    labels_link();
    help_topics_set();
}

SmimeSettingsControl::~SmimeSettingsControl() = default;

void SmimeSettingsControl::attach(WindowBase* window)
{
    // attach may be called again, for instance with another window. The dependents are added on
    // the first call only, or they would be listed twice; the parent and the enabled states are
    // set on each call.
    if (!attached_) {
        attached_ = true;
        dependents_add({{&in_store_radio, 0x400000},
                        {&subject_label, 0x9400000},
                        {&subject_edit, 0},
                        {&in_file_radio, 0x400000},
                        {&path_label, 0x8410000},
                        {&path_edit, 0},
                        {&password_label, 0x8410000},
                        {&password_edit, 0},
                        {&encrypt_check, 0x800000},
                        {&test_button, 0x80400000u},
                        {&info_button, 0},
                        {&obtain_button, 0},
                        {&manage_button, 0},
                        {nullptr, 0}});
    }
    parent_set(window);
    // Never shown: its stored value applies without the user seeing it.
    encrypt_check.flags_set(CONTROL_ALWAYS_HIDDEN);
    encrypt_check.hidden_set(true);
    // The constructor doesn't call this itself, so the states are brought in line with the check
    // box and radios here.
    enable_states_update();
}

void SmimeSettingsControl::labels_link()
{
    subject_edit.linked_controls_set({&subject_edit, &subject_label});
    path_edit.linked_controls_set({&path_edit, &path_label});
    password_edit.linked_controls_set({&password_edit, &password_label});
}

void SmimeSettingsControl::help_topics_set()
{
    for (Control* c : {static_cast<Control*>(this), static_cast<Control*>(&in_store_radio),
                       static_cast<Control*>(&in_file_radio), static_cast<Control*>(&subject_edit),
                       static_cast<Control*>(&path_edit), static_cast<Control*>(&password_edit),
                       static_cast<Control*>(&encrypt_check)})
        c->help_topic_set(k_topic);
}

// Works everything out afresh from the current state, so it can be called at any time and in any
// order. With the group checked and the file radio chosen, the path and password boxes are enabled
// and the subject box is not; with the group unchecked or disabled, all three are off.
void SmimeSettingsControl::enable_states_update()
{
    const bool on = !flag_test(CONTROL_DISABLED) && is_checked();
    in_store_radio.enabled_set(on);
    in_file_radio.enabled_set(on);
    encrypt_check.enabled_set(on);
    test_button.enabled_set(on);
    info_button.enabled_set(on);
    subject_edit.enabled_set(on && in_store_radio.is_checked());
    path_edit.enabled_set(on && in_file_radio.is_checked());
    password_edit.enabled_set(on && in_file_radio.is_checked());
    // These two read none of the signing settings, so they stay usable while signing is off: a
    // user may need them to get a certificate first.
    obtain_button.enabled_set(true);
    manage_button.enabled_set(true);
}

bool SmimeSettingsControl::checked_set(bool checked, uint32_t flags)
{
    // The base goes first because enable_states_update reads is_checked, which would otherwise
    // still give the old state.
    const bool r = CheckboxControl::checked_set(checked, flags);
    enable_states_update();
    return r;
}

void SmimeSettingsControl::subcontrol_checked(Control* c, bool on)
{
    CheckboxControl::subcontrol_checked(c, on);
    enable_states_update();
}

void SmimeSettingsControl::subcontrol_radio_changed(Control* c)
{
    CheckboxControl::subcontrol_radio_changed(c);
    // The two radios are the group's own: checking one clears the other.
    if (c == &in_store_radio && in_store_radio.is_checked())
        in_file_radio.checked_set(false, CHECKED_SET_QUIET);
    else if (c == &in_file_radio && in_file_radio.is_checked())
        in_store_radio.checked_set(false, CHECKED_SET_QUIET);
    // Runs after the other radio is cleared; with both still checked, the subject box and the file
    // boxes would be enabled together.
    enable_states_update();
}

bool SmimeSettingsControl::subcontrol_clicked(Control* c)
{
    // The group's own buttons are taken first; a click on another control goes on to the base
    // class.
    if (command(c))
        return true;
    return CheckboxControl::subcontrol_clicked(c);
}

bool SmimeSettingsControl::command(Control* c)
{
    if (c == &test_button)
        test();
    else if (c == &info_button)
        info();
    else if (c == &obtain_button)
        obtain();
    else if (c == &manage_button)
        manage();
    else
        return false;
    return true;
}

// Keeps the text and the target before showing the balloon, so both can be read afterwards
// whatever the showing returned. balloon_at doesn't own the control it points at.
void SmimeSettingsControl::balloon(Control& at, const char* text)
{
    balloon_text = String::from_cstr(text);
    balloon_at = &at;
    (void)at.balloon_message_show(text, 0);
}

// Builds a SmimeSettings from the controls and lets it open the stores and find the signer. True
// means the four output parameters may be used; on false the user has already been shown a
// balloon, so callers just return.
bool SmimeSettingsControl::signing_parameters(uint32_t& flags, SmimeStore& signing_store, SmimeStore& recipient_store,
                                              SmimeCertificate& signer)
{
    SmimeSettings s;
    s.sign = is_checked();
    s.in_store = in_store_radio.is_checked();
    s.subject = subject_edit.text_raw_get();
    s.in_file = in_file_radio.is_checked();
    // The path is resolved only when the file radio is chosen; otherwise path_w stays empty.
    if (s.in_file)
        s.path_w = path_edit.path_resolve();
    s.encrypt = encrypt_check.is_checked();
    String password_w = units_of(password_edit);
    // Kept encrypted for the moment the file is opened; never in the clear.
    (void)smime_password_store(password_w, s.password_stored);
    if (password_w.data && password_w.length > 0)
        std::memset(password_w.data, 0, size_t(password_w.length));
    SmimeSettingsProblem problem;
    if (s.signing_parameters(flags, signing_store, recipient_store, signer, problem))
        return true;
    // A problem that belongs to none of the three fields below is shown at the group's check box
    // itself.
    Control* at = this;
    switch (problem.field) {
    case SmimeSettingsField::in_store: at = &in_store_radio; break;
    case SmimeSettingsField::subject: at = &subject_edit; break;
    case SmimeSettingsField::path: at = &path_edit; break;
    default: break;
    }
    // An empty String may hold null data, while the balloon's text is read as a C string.
    balloon(*at, problem.text.data ? problem.text.data : "");
    return false;
}

void SmimeSettingsControl::test()
{
    if (!is_checked()) {
        balloon(*this, "S/MIME is not enabled.");
        return;
    }
    uint32_t flags = 0;
    // Declared before the signer on purpose of order: locals are destroyed in reverse, so the
    // certificate goes before the stores opened with it.
    SmimeStore signing, recipients;
    SmimeCertificate signer;
    if (!signing_parameters(flags, signing, recipients, signer))
        return;
    String text_w;
    const bool good = smime_certificate_test(signer, text_w);
    // The text is shown for a good and a bad certificate alike; the result picks only the icon.
    box(window_nearest(), SMIME_TEST_TITLE, utf8_of(text_w).c_str(), good ? MESSAGE_ICON_SUCCESS : MESSAGE_ICON_ERROR);
}

void SmimeSettingsControl::info()
{
    uint32_t flags = 0;
    SmimeStore signing, recipients;
    SmimeCertificate signer;
    if (!signing_parameters(flags, signing, recipients, signer))
        return;
    Vector<SmimeInfoRow, false> rows;
    smime_certificate_info(signer, rows);
    TableWindow w;
    w.icon_set(message_stock_icon("Information"));
    TableControl& t = w.table;
    t.column_add("Field", 0x100, 0, 3.0);
    t.column_add("Value", 0x100, 0, 3.0);
    t.row_count_set(rows.count, 0, 0, 0);
    for (int i = 0; i < rows.count; i++) {
        // The length is in bytes, hence the halving. The temporary u16string supplies the ending
        // zero that a call taking only a pointer needs, and it lives until the call returns.
        t.cell_text_set_w(i, 0, std::u16string(rows.at(i)->field.data_w(), size_t(rows.at(i)->field.length / 2)).c_str());
        t.cell_text_set_w(i, 1, std::u16string(rows.at(i)->value.data_w(), size_t(rows.at(i)->value.length / 2)).c_str());
    }
    (void)w.ok_button_add();
    if (!w.show(window_nearest(), SMIME_INFO_TITLE))
        return;
    if (g_info_hook)
        g_info_hook(w);
    // The columns take their share of the table: unfitted they are a few
    // pixels wide.
    (void)w.run(1);
}

// Returning the old hook lets a caller put it back when done.
SmimeSettingsControl::InfoShownHook SmimeSettingsControl::info_shown_hook_set(InfoShownHook hook)
{
    const InfoShownHook old = g_info_hook;
    g_info_hook = hook;
    return old;
}

void SmimeSettingsControl::obtain()
{
    if (shell_open(obtain_page))
        return;
    // The address is put in the message so that the user can still reach the page by hand. The
    // null check is needed because a std::string can't be built from a null pointer.
    const std::string text = "Failed to open a browser.  Go to " + std::string(obtain_page.data ? obtain_page.data : "");
    box(window_nearest(), "Error", text.c_str(), MESSAGE_ICON_ERROR);
}

void SmimeSettingsControl::manage()
{
    char path[4096];
    if (!pf_cert_store_location_get("MY", path, sizeof path))
        return;
    // Opening the store makes its folder, owner-only, when it is missing.
    SmimeStore my;
    (void)my.open_my();
    String folder;
    // 65001 is the code page number of UTF-8; the path is a char text and folder_explore is given
    // a wide one.
    multibyte_to_wide(path, int(std::strlen(path)), folder, 65001);
    (void)folder_explore(window_nearest(), folder, 0);
}

} // namespace kx
