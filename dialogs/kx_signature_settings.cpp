// The DKIM and DomainKeys signing settings, the key-pair window and Verify
// Email.

#include "dialogs/kx_signature_settings.h"

#include "controls/combo/kx_combobox.h"
#include "controls/windows/kx_message_window.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_email_header.h"
#include "system/input/kx_input.h"

#include <string>

namespace kx {

namespace {

// Implements the checkbox that switches on DKIM or DomainKeys signing, the fields below it, and
// the two windows its buttons open. One control class serves both schemes, and domainkeys_ selects
// the names, the settings keys and the signer. A button click passes through subcontrol_clicked to
// menu_command, which starts test, generate or verify_email. A generated private key travels from
// the key-pair window into key_edit only when that window ends with OK. The two hooks are shared
// by all windows of their class and are called from before_run.
KeyPairWindow::ShownHook g_key_pair_hook = nullptr;
VerifyEmailWindow::ShownHook g_verify_hook = nullptr;

// The key sizes offered: 512 and 768 are left out, as receivers reject
// what such keys sign; 1024 is selected.
constexpr int k_key_sizes[] = {1024, 1536, 2048};
constexpr int k_key_size_selected = 1024;

// A null or empty String becomes an empty std::string, so the result can be joined to other text
// without a check.
std::string s_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// In a wide editbox each UTF-16 unit outside ASCII becomes one '?', so a character stored as a
// surrogate pair gives two. A narrow editbox returns its text unchanged.
String text_of(const Editbox& e)
{
    if (!e.wide())
        return e.text_raw_get();
    std::string narrow;
    for (char16_t c : e.units_get())
        narrow.push_back(c < 0x80 ? char(c) : '?');
    return String::from_cstr(narrow.c_str());
}

// An empty string counts as blank, as does one of spaces, tabs and line breaks only.
bool blank(const String& s)
{
    for (int i = 0; i < s.length; i++)
        if (s.data[i] != ' ' && s.data[i] != '\t' && s.data[i] != '\r' && s.data[i] != '\n')
            return false;
    return true;
}

void box(WindowBase* parent, const char* title, const char* text, uint32_t flags)
{
    MessageWindow m;
    m.run(parent, title, text, flags);
}

} // namespace

// --- The settings control ----------------------------------------------------------

SignatureSettingsControl::SignatureSettingsControl(bool domainkeys)
    : domainkeys_(domainkeys)
{
    // kind must be set first, as the texts and tips below are put together from it.
    kind = String::from_cstr(domainkeys ? "DomainKeys" : "DKIM");
    const std::string k = s_of(kind);
    const char* topic = domainkeys ? "domainkeys" : "dkim";
    text_set(("Sign with " + k).c_str());
    tips_set(("Sign with " + k).c_str(), ("If checked, outgoing email is signed with a " + k + " header.").c_str(),
             nullptr, 0);
    // The two schemes use separate setting names, DK_ and DKIM_, so a project can hold both
    // configurations side by side.
    settings_key_set(domainkeys ? "DK_Used" : "DKIM_Used");

    domain_label.text_set("Domain:");
    domain_edit.limit_set(SIGNATURE_DOMAIN_LIMIT);
    domain_edit.tips_set("Domain", ("The domain that will serve the " + k + " DNS record.").c_str(), nullptr, 0);
    domain_edit.settings_key_set(domainkeys ? "DK_Domain" : "DKIM_Domain");

    selector_label.text_set("Selector:");
    selector_edit.limit_set(SIGNATURE_SELECTOR_LIMIT);
    selector_edit.tips_set("Selector",
                           "The name of the DNS record that holds the public key.  This should not contain the "
                           "domain name itself.",
                           nullptr, 0);
    selector_edit.settings_key_set(domainkeys ? "DK_Selector" : "DKIM_Selector");

    key_label.text_set("Private key:");
    key_edit.multiline_set(true);
    // Masked: never shown, copied or dragged out of the settings page.
    key_edit.password_set();
    key_edit.limit_set(SIGNATURE_KEY_LIMIT);
    key_edit.tips_set("Private Key", "The private key that is used to sign outgoing email.", nullptr, 0);
    key_edit.settings_key_set(domainkeys ? "DK_Key" : "DKIM_Key");

    generate_button.setup("Generate", nullptr, SIGNATURE_COMMAND_GENERATE, nullptr);
    generate_button.tips_set("Generate", ("Generate a " + k + " key pair.").c_str(), nullptr, 0);
    generate_button.icon_borrow(message_stock_icon("Refresh"));
    verify_button.setup("Verify Email", nullptr, SIGNATURE_COMMAND_VERIFY, nullptr);
    verify_button.tips_set("Verify Email", ("Perform a " + k + " verification on an email.").c_str(), nullptr, 0);
    verify_button.icon_borrow(message_stock_icon("Question"));
    test_button.setup("Test", nullptr, SIGNATURE_COMMAND_TEST, nullptr);
    test_button.tips_set("Test", "Test if a fake message can be successfully signed and verified.", nullptr, 0);
    test_button.icon_borrow(message_stock_icon("Success"));
    // This name is built from kind, so for DomainKeys it is DomainKeys_Generate and does not share
    // the DK_ prefix of the fields.
    generate_button.settings_key_set((k + "_Generate").c_str());

    for (Control* c : {static_cast<Control*>(this), static_cast<Control*>(&domain_edit),
                       static_cast<Control*>(&selector_edit), static_cast<Control*>(&key_edit),
                       static_cast<Control*>(&generate_button)})
        c->help_topic_set(topic);

    domain_edit.linked_controls_set({&domain_edit, &domain_label});
    selector_edit.linked_controls_set({&selector_edit, &selector_label});
    key_edit.linked_controls_set({&key_edit, &key_label});
    generate_button.linked_controls_set({&generate_button, &verify_button, &test_button});

    // The three labels carry the same group number, 1, shifted above the flag bits, which makes
    // them one layout group.
    const uint32_t labels = 1u << LAYOUT_GROUP_SHIFT;
    dependents_add({{&domain_label, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN | labels},
                    {&domain_edit, 0},
                    {&selector_label, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN | labels},
                    {&selector_edit, 0},
                    {&key_label, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN | labels},
                    {&key_edit, 0},
                    {&generate_button, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN},
                    {&verify_button, LAYOUT_KEEP_MIN},
                    {&test_button, LAYOUT_KEEP_MIN},
                    {nullptr, 0}});
    // Gives the fields the state that matches the checkbox from the start, before any call of
    // checked_set.
    enabled_update();
}

SignatureSettingsControl::~SignatureSettingsControl() = default;

DKIM_SettingsControl::DKIM_SettingsControl()
    : SignatureSettingsControl(false)
{
}

DomainKeys_SettingsControl::DomainKeys_SettingsControl()
    : SignatureSettingsControl(true)
{
}

void SignatureSettingsControl::attach(WindowBase* window)
{
    parent_set(window);
    enabled_update();
}

// The fields and buttons are usable only while the checkbox is both enabled and checked. The
// follower depends on the enabled state alone: with the checkbox enabled but unchecked, the fields
// are off and the follower stays on. There may be no follower.
void SignatureSettingsControl::enabled_update()
{
    const bool self = !flag_test(CONTROL_DISABLED);
    const bool on = self && is_checked();
    for (Control* c : {static_cast<Control*>(&domain_edit), static_cast<Control*>(&selector_edit),
                       static_cast<Control*>(&key_edit), static_cast<Control*>(&generate_button),
                       static_cast<Control*>(&verify_button), static_cast<Control*>(&test_button)})
        c->enabled_set(on);
    if (follower)
        follower->enabled_set(self);
}

// The base has to change the state first, because enabled_update reads it back through is_checked.
// The base's result is passed on unchanged.
bool SignatureSettingsControl::checked_set(bool checked, uint32_t flags)
{
    const bool r = CheckboxControl::checked_set(checked, flags);
    enabled_update();
    return r;
}

bool SignatureSettingsControl::subcontrol_clicked(Control* c)
{
    // The comparison proves that c is one of the three ButtonControl members, which is what makes
    // the downcast valid. Other controls go to the base class.
    if (c == &generate_button || c == &verify_button || c == &test_button)
        return menu_command(static_cast<ButtonControl*>(c)->command);
    return CheckboxControl::subcontrol_clicked(c);
}

// The results of test and generate are dropped on purpose: true here means that the command was
// handled, not that it succeeded.
bool SignatureSettingsControl::menu_command(int id)
{
    switch (id) {
    case SIGNATURE_COMMAND_TEST: (void)test(0, nullptr); return true;
    case SIGNATURE_COMMAND_GENERATE: (void)generate(); return true;
    case SIGNATURE_COMMAND_VERIFY: verify_email(); return true;
    default: return CheckboxControl::menu_command(id);
    }
}

// The text and its control are also stored, so the last balloon can be read from the members after
// it was shown.
void SignatureSettingsControl::balloon(Control& at, const char* text)
{
    balloon_text = String::from_cstr(text);
    balloon_at = &at;
    (void)at.balloon_message_show(text, 0);
}

// Signs and verifies a test message with the current entries. An unchecked control has nothing to
// test and passes. Without a window the answer is false and error is left alone, so a caller
// cannot count on a text after every failure.
bool SignatureSettingsControl::test(uint32_t flags, String* error)
{
    if (!is_checked())
        return true;
    WindowBase* window = window_nearest();
    if (!window)
        return false;
    String text;
    int field = SIGNING_TEST_FIELD_NONE;
    bool ok;
    {
        // The wait cursor lives only in this block, so it is gone before a message box or balloon
        // appears.
        WaitCursor wait;
        ok = signing_test_run(domainkeys_, text_of(domain_edit), text_of(selector_edit), key_edit.text_raw_get(),
                              text, field);
    }
    const std::string title = "Test " + s_of(kind);
    if (ok) {
        if (!(flags & SIGNATURE_TEST_QUIET_SUCCESS))
            box(window, title.c_str(), "Test succeeded!", MESSAGE_ICON_SUCCESS);
        return true;
    }
    // Filled before the quiet flag is looked at, so a caller that suppresses the message still
    // learns the reason.
    if (error)
        *error = text;
    if (flags & SIGNATURE_TEST_QUIET_FAILURE)
        return false;
    // The field reported by the test decides where the failure shows: at the domain or the key as
    // a balloon, and for any other value in a message box.
    if (field == SIGNING_TEST_FIELD_DOMAIN)
        balloon(domain_edit, text.data);
    else if (field == SIGNING_TEST_FIELD_KEY)
        balloon(key_edit, text.data);
    else
        box(window, title.c_str(), text.data, MESSAGE_ICON_ERROR);
    return false;
}

// A domain is required because the DNS record's name is made from it and the selector. With a
// blank domain and no window the refusal is silent. A false result leaves the present private key
// as it is.
bool SignatureSettingsControl::generate()
{
    const String domain = text_of(domain_edit);
    if (blank(domain)) {
        if (window_nearest())
            balloon(domain_edit, "Please specify the domain that will serve the DNS record.");
        return false;
    }
    KeyPairWindow w(kind.data);
    if (!w.run_for(window_nearest(), text_of(selector_edit), domain))
        return false;
    // The window object is still in scope after it has ended, so its editbox can be read here.
    // This replaces whatever key was entered before.
    key_edit.text_set(w.private_edit->text_raw_get().data);
    return true;
}

// After each verdict a new window opens with the same email in it, so the user can correct it and
// try again. The text lives outside the loop because the window is destroyed at the end of each
// pass.
void SignatureSettingsControl::verify_email()
{
    String pasted;
    for (;;) {
        VerifyEmailWindow w;
        if (pasted.length > 0)
            w.message_edit->text_set(pasted.data);
        const int32_t r = w.run(window_nearest(), "Verify Email");
        // A button's result is its index in the form plus one: a Verify button at index 2 ends the
        // window with 3. Any other result leaves the loop.
        if (r != w.verify_index + 1)
            return;
        pasted = w.message_edit->text_raw_get();
        bool success = false;
        const String text = signature_verify_text(domainkeys_, pasted, success);
        box(window_nearest(), "Verify Email", text.data, success ? MESSAGE_ICON_SUCCESS : MESSAGE_ICON_ERROR);
    }
}

// Works without a window: the verdict comes back as text and in success. success is cleared first,
// so the early return for a missing header also reports a failure.
String signature_verify_text(bool domainkeys, const String& pasted, bool& success)
{
    success = false;
    String message = pasted;
    // Signatures are computed over lines that end in CR LF. Text with bare line feeds would hash
    // differently and fail, so the copy is normalized before the signer sees it.
    message.crlf_normalize();
    const char* header = domainkeys ? "DomainKey-Signature" : "DKIM-Signature";
    String found;
    // This only finds out whether the header is present; the signer gets the whole message and the
    // extracted value is not used further.
    if (!raw_header_get(message, header, found, 0))
        return String::from_format("The message does not contain a %s header.", header);
    int code;
    const char* code_text;
    if (domainkeys) {
        DomainKeys_Signer signer;
        code = signer.verify(message);
        // Each signer's codes are looked up with its own scheme's function, so the two branches
        // must not share one lookup.
        code_text = domainkeys_error_text(code);
    } else {
        DKIM_Signer signer;
        code = signer.verify(message);
        code_text = dkim_error_text(code);
    }
    // Here every code but 0 is a failure.
    if (code == 0) {
        success = true;
        return String::from_cstr("The message verified successfully.");
    }
    return String::from_format("Verification Failed!\r\n\r\nCode: %d\r\n%s", code, code_text ? code_text : "");
}

// --- The key-pair window -----------------------------------------------------------

KeyPairWindow::KeyPairWindow(const char* kind)
{
    title_ = String::from_cstr("Generate ").concat_cstr(kind ? kind : "");
    const uint32_t label = FORM_NEW_ROW | (1u << FORM_WIDTH_GROUP_SHIFT);
    form.right_text_add(label, "Key size:");
    size_list = form.dropdown_list_add(0);
    // The size is stored as the entry's value beside its text, so pair_make gets 2048 as a number
    // without parsing the label.
    for (int bits : k_key_sizes)
        (void)size_list->entry_add(std::to_string(bits).c_str(), bits, nullptr, 0);
    (void)size_list->value_select(k_key_size_selected);
    size_list->tips_set("Key Size", "Choose the encryption key size (in bits).  1024 is recommended.", nullptr, 0);

    // The four result fields are read-only with a copy button, as their contents come from the
    // program and are meant to be taken elsewhere. Their labels share one width group, so the
    // fields line up.
    auto field = [&](const char* text, const char* title, const char* tip, bool multiline) {
        form.right_text_add(label, text);
        Editbox* e = form.editbox_add(0);
        if (multiline)
            e->multiline_set(true);
        e->options |= EDIT_READ_ONLY;
        e->limit_set(SIGNATURE_KEY_LIMIT);
        e->tips_set(title, tip, nullptr, 0);
        (void)e->copy_button_add(0);
        return e;
    };
    private_edit = field("Private key:", "Private Key", "The private key, which is used to sign an email.", true);
    public_edit = field("Public key:", "Public Key",
                        "The public key, which anyone can use to validate a signed email.  The public key is "
                        "encoded in a DNS record (see below).",
                        true);
    name_edit = field("DNS record name:", "DNS Record Name",
                      "The name of the DNS record that holds the public key.  This DNS record is used to validate a "
                      "signed email.",
                      false);
    value_edit = field("DNS record value:", "DNS Record Value",
                       "The data of the DNS record.  This includes the public key, allowing anyone to validate a "
                       "signed email.",
                       false);
    ButtonControl* ok = standard_buttons_add(FORM_BUTTONS_HELP | FORM_BUTTONS_WINDOW_DEFAULT);
    if (ok)
        ok->tips_set("OK", "Copy the private key to the project.", nullptr, 0);
    form.focus_control = size_list;
}

// Makes a new pair of the selected size and refreshes both keys and the record's value. The
// record's name stays, since it depends on selector and domain only. On failure the key fields are
// emptied and the value shows an empty p= part, so no earlier pair remains on display.
bool KeyPairWindow::pair_make()
{
    WaitCursor wait;
    const int bits = size_list->list.selected_value_get();
    String private_pem, public_pem;
    const bool ok = rsa_key_pair_generate(bits, private_pem, public_pem);
    if (!ok) {
        // Drops anything the failed call may have left in the outputs, so half a pair is not
        // shown.
        private_pem.free();
        public_pem.free();
    }
    private_edit->text_set(private_pem.data ? private_pem.data : "");
    public_edit->text_set(public_pem.data ? public_pem.data : "");
    const String value = ok ? dkim_dns_record_value(public_pem) : String::from_cstr("k=rsa; p=;");
    value_edit->text_set(value.data);
    return ok;
}

// The name can be set before the window exists. The first pair is made after create and before the
// modal loop, so a failed create costs no key generation and the user sees filled fields at once.
bool KeyPairWindow::run_for(WindowBase* parent, const String& selector, const String& domain)
{
    name_edit->text_set(dkim_dns_record_name(selector, domain).data);
    if (!create(parent, title_.data))
        return false;
    (void)pair_make();
    return modal_run() == DIALOG_RESULT_OK;
}

void KeyPairWindow::before_run()
{
    DialogWindow::before_run();
    if (g_key_pair_hook)
        g_key_pair_hook(*this);
}

// Choosing another size replaces the displayed pair immediately. The hwnd test ignores changes
// before the window is created, such as the preselection in the constructor; run_for makes the
// first pair itself.
void KeyPairWindow::combobox_changed(ComboboxControl* combo, int32_t reason)
{
    DialogWindow::combobox_changed(combo, reason);
    if (combo == size_list && hwnd)
        (void)pair_make();
}

// Returns the hook that was set before, so a caller can restore it afterwards; null turns the call
// off.
KeyPairWindow::ShownHook KeyPairWindow::shown_hook_set(ShownHook hook)
{
    const ShownHook old = g_key_pair_hook;
    g_key_pair_hook = hook;
    return old;
}

// --- Verify Email --------------------------------------------------------------------

VerifyEmailWindow::VerifyEmailWindow()
{
    form.text_add(FORM_NEW_ROW, "Paste an email in MIME format in the editbox below:");
    message_edit = form.editbox_add(FORM_NEW_ROW);
    message_edit->multiline_set(true);
    message_edit->minimum_lines = 12;
    // A pasted message may be large; a longer one is cut, never refused.
    message_edit->limit_set(16 * 1024 * 1024);
    (void)message_edit->paste_button_add();
    (void)message_edit->open_button_add();
    form.button_divider_add();
    ButtonControl* verify = form.button_add(FORM_NEW_ROW, "Verify");
    verify->icon_borrow(message_stock_icon("Success"));
    // Kept for verify_email, which compares the window's result with this index to tell Verify
    // from closing.
    verify_index = form.control_index_of(verify);
    (void)form.cancel_button_add(0);
    form.focus_control = message_edit;
    size_request_set(60, 30);
}

// The base prepares the window first, so the hook is called on one that is ready to run and may
// fill or end it.
void VerifyEmailWindow::before_run()
{
    DialogWindow::before_run();
    if (g_verify_hook)
        g_verify_hook(*this);
}

VerifyEmailWindow::ShownHook VerifyEmailWindow::shown_hook_set(ShownHook hook)
{
    const ShownHook old = g_verify_hook;
    g_verify_hook = hook;
    return old;
}

} // namespace kx
