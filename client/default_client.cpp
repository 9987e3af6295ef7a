// The program as the system's mail client.

#include "client/default_client.h"

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/product_info.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "files/paths/kx_places.h"
#include "platform/registry/pf_registry.h"
#include "platform/shell/pf_mail_client.h"
#include "platform/text/pf_text.h"
#include "system/registry/kx_registry_key.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// The two class names tie three places together: the keys under HKEY_CLASSES_ROOT, the
// associations in the client key's Capabilities, and the deletions in default_client_unregister.
// After a rename, unregistering would no longer find the keys that an earlier registration wrote.
constexpr const char k_url_class[] = "Quorvanta.tovrana.URL.mailto";
constexpr const char k_file_class[] = "Quorvanta.tovrana.file.email";
constexpr const char k_clients_mail[] = "Software\\Clients\\Mail";
constexpr const char k_client_key[] = "Software\\Clients\\Mail\\Ostrel";
constexpr const char k_install_info[] = "Software\\Clients\\Mail\\Ostrel\\InstallInfo";
constexpr const char k_registered_apps[] = "Software\\RegisteredApplications";
constexpr const char k_title[] = "Register Default Client";

// A UTF-8 path. While it is not empty, the commands, icon references and desktop entry written
// here name it instead of the running program.
std::string g_program_override;

const char* product() { return program_product_info.product_name; }

std::string program_utf8()
{
    if (!g_program_override.empty())
        return g_program_override;
    const String w = app_file_path_w();
    // The length counts bytes, so half of it is the number of UTF-16 units. One unit needs at most
    // three UTF-8 bytes, and a surrogate pair four for its two units: a path of 20 units gets a
    // buffer of 61 bytes, and the resize then cuts it to the count the conversion returns.
    const size_t units = size_t(w.length / 2);
    std::string out(units * 3 + 1, '\0');
    out.resize(pf_utf16_to_utf8(w.data_w(), units, out.data(), out.size()));
    return out;
}

String wide_of_utf8(const std::string& s)
{
    String w;
    if (!s.empty())
        multibyte_to_wide(s.c_str(), int(s.size()), w, CP_UTF8_CODEPAGE);
    return w;
}

// E in double quotes, then the rest.
String quoted_program_w(const char* rest)
{
    // The quotes keep a path with spaces in one piece. For the program /opt/my mail/app and the
    // mail command's rest, the result is "/opt/my mail/app" /n "%1", where %1 stands for the
    // clicked link.
    std::string text(1, '"');
    text += program_utf8();
    text += '"';
    text += rest;
    return wide_of_utf8(text);
}

// C: the mail command.
String mail_command_w() { return quoted_program_w(" /n \"%1\""); }

// The format must hold a single %s and no other conversion, since the product name is the one
// argument passed; a literal percent sign has to be doubled. Text beyond 1023 characters is cut.
std::string with_product(const char* format)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, product());
    return text;
}

// --- The message windows, unless a test put its own in place ---

WindowBase* owner_window()
{
    // Before the main window exists the boxes run without an owner. Otherwise the topmost modal
    // window owns them, so that they do not open behind a dialog.
    auto* main = static_cast<WindowBase*>(email_client().main_window);
    return main ? main->modal_topmost_get() : nullptr;
}

int choose_default(const char* title, const char* text, uint32_t flags, const char* const* buttons,
                   const char* const* tips, int count)
{
    // The answer is used as a button's position in the order added here, so the caller's button
    // array and its tests of the result must stay in step.
    MessageWindow box;
    box.icon_set(client_window_icon(3204));
    for (int i = 0; i < count; ++i)
        (void)box.button_add(buttons[i], tips[i], nullptr, nullptr);
    return box.run(owner_window(), title, text, flags);
}

void tell_default(const char* title, const char* text, uint32_t flags)
{
    MessageWindow box;
    box.icon_set(client_window_icon(3204));
    box.ok_button_add();
    (void)box.run(owner_window(), title, text, flags);
}

int ask_permanent_default(const char* title, const char* text, uint32_t flags, bool* permanent)
{
    MessageWindow box;
    box.icon_set(client_window_icon(3204));
    box.yes_no_buttons_add();
    (void)box.checkbox_add("My choice is permanent", permanent, "Check this box if your answer will always be the same.");
    // Yes is the first button, position 0, and becomes 1; whatever else the box returns counts as
    // No.
    return box.run(owner_window(), title, text, flags) == 0 ? 1 : 0;
}

// Questions and messages of this code go through this table, so default_client_ui_set can replace
// them one by one.
DefaultClientUi g_ui{choose_default, tell_default, ask_permanent_default};

// --- Registry steps ---

bool set_binary_flags(RegistryKey& key, uint32_t v) { return key.set_edit_flags(v); }

// Opens (creating) a subkey of the current key, runs body, closes it;
// false when it could not be opened.
template <typename Body>
bool with_sub(RegistryKey& key, const char* name, Body body)
{
    // open_sub answers 0 on failure. On success the subkey is the current key until close() goes
    // back to its parent, which is what lets a body nest further with_sub calls. A body must close
    // whatever it opens, or the close here would leave the wrong level.
    if (key.open_sub(name, 0, REGKEY_ACCESS_WRITE) == 0)
        return false;
    body();
    key.close();
    return true;
}

// Failures in here are not reported: register_modes sets REG_ERROR_FILE_CLASS only when the class
// key itself cannot be opened.
void file_class_write(RegistryKey& key)
{
    (void)key.set_string(nullptr, "Email File");
    (void)set_binary_flags(key, 0);
    (void)with_sub(key, "DefaultIcon", [&] {
        (void)key.set_default_string_w(quoted_program_w(",-3").data_w());
    });
    (void)with_sub(key, "shell", [&] {
        (void)key.set_string(nullptr, "open");
        (void)with_sub(key, "open\\command",
                       [&] { (void)key.set_default_string_w(quoted_program_w(" \"%1\"").data_w()); });
    });
}

void client_key_write(RegistryKey& key, const String& command, uint32_t& errors)
{
    (void)key.set_string(nullptr, product());
    // The protocol class is the one part of the client key whose failures reach the error bits;
    // the results of the other writes here are dropped.
    if (!with_sub(key, "Protocols\\mailto", [&] { url_protocol_class_write(key, command, errors); }))
        errors |= REG_ERROR_PROTOCOLS;
    (void)with_sub(key, "Capabilities", [&] {
        const std::string description =
            std::string(product()) + " is an email client with advanced security and spam filtering features.";
        (void)key.set_string("ApplicationDescription", description.c_str());
        (void)with_sub(key, "UrlAssociations", [&] { (void)key.set_string("mailto", k_url_class); });
        (void)with_sub(key, "FileAssociations", [&] {
            (void)key.set_string(".eml", k_file_class);
            (void)key.set_string(".msg", k_file_class);
        });
    });
    (void)with_sub(key, "InstallInfo", [&] {
        (void)key.set_string_w(u"ReinstallCommand", quoted_program_w(" /reinstall"));
        (void)key.set_string_w(u"HideIconsCommand", quoted_program_w(" /hideicons"));
        (void)key.set_string_w(u"ShowIconsCommand", quoted_program_w(" /showicons"));
        (void)key.set_icons_visible(1);
    });
    (void)with_sub(key, "shell\\open\\command", [&] { (void)key.set_default_string_w(command.data_w()); });
}

PfMailClient desktop_client()
{
    PfMailClient c;
    // The query, the icon switch and the unregistering use this same id, which is how they find
    // the entry again.
    c.id = DEFAULT_CLIENT_ENTRY_ID;
    c.name = product();
    c.comment = std::string(product()) + " is an email client with advanced security and spam filtering features.";
    c.program = program_utf8();
    return c;
}

// Writes the program's entries and collects a bit in errors for each reported step that fails,
// carrying on so that one code shows all of them. With make_default false the program is merely
// listed as a mail client; with true it also takes over mailto and becomes the chosen client. The
// single key object is reused, so each successful open needs its close before the next.
uint32_t register_modes(bool make_default)
{
    uint32_t errors = 0;
    const String command = mail_command_w();
    RegistryKey key;
    if (make_default) {
        if (key.open(PF_HKEY_CLASSES_ROOT, "mailto", 0, REGKEY_ACCESS_WRITE) != 0) {
            url_protocol_class_write(key, command, errors);
            key.close();
        } else {
            errors |= REG_ERROR_MAILTO;
        }
    }
    if (key.open(PF_HKEY_CLASSES_ROOT, k_url_class, 0, REGKEY_ACCESS_WRITE) != 0) {
        url_protocol_class_write(key, command, errors);
        key.close();
    } else {
        errors |= REG_ERROR_URL_CLASS;
    }
    if (key.open(PF_HKEY_CLASSES_ROOT, k_file_class, 0, REGKEY_ACCESS_WRITE) != 0) {
        file_class_write(key);
        key.close();
    } else {
        errors |= REG_ERROR_FILE_CLASS;
    }
    if (key.open(PF_HKEY_LOCAL_MACHINE, k_client_key, 0, REGKEY_ACCESS_WRITE) != 0) {
        client_key_write(key, command, errors);
        key.close();
    } else {
        errors |= REG_ERROR_CLIENT_KEY;
    }
    // Opened only if it already exists, and its absence sets no error bit: a system without this
    // list can still be registered.
    if (key.open(PF_HKEY_LOCAL_MACHINE, k_registered_apps, REGKEY_EXISTING, REGKEY_ACCESS_WRITE) != 0) {
        (void)key.set_string(product(), "Software\\Clients\\Mail\\Ostrel\\Capabilities");
        key.close();
    }
    // The desktop's side of the client key: our entry, which the desktop
    // lists among the mail programs.
    if (pf_mail_client_register(desktop_client(), false) != 0)
        errors |= REG_ERROR_CLIENT_KEY;
    // The steps below select the program as the default, so they run only after a clean
    // registration; any bit set so far leaves the selected client and the desktop's handler as
    // they were.
    if (!make_default || errors != 0)
        return errors;
    if (key.open(PF_HKEY_LOCAL_MACHINE, k_clients_mail, 0, REGKEY_ACCESS_WRITE) != 0) {
        if (!key.set_string(nullptr, product()))
            errors |= REG_ERROR_CLIENTS_MAIL_VALUE;
        key.close();
    } else {
        errors |= REG_ERROR_CLIENTS_MAIL;
    }
    // What the association object's SetAppAsDefault does: the desktop's
    // handler of mailto links becomes ours.
    if (pf_mail_client_register(desktop_client(), true) != 0)
        errors |= REG_ERROR_SET_DEFAULT;
    return errors;
}

// Folds A to Z only, so other letters must match exactly: "MAIL" equals "mail", but "É" differs
// from "é". Lengths are in bytes, hence the halving in the loop.
bool equal_ignoring_case_w(const String& a, const String& b)
{
    if (a.length != b.length)
        return false;
    const char16_t* x = a.data_w();
    const char16_t* y = b.data_w();
    for (int i = 0; i < a.length / 2; ++i) {
        char16_t p = x[i], q = y[i];
        if (p >= u'A' && p <= u'Z')
            p = char16_t(p - u'A' + u'a');
        if (q >= u'A' && q <= u'Z')
            q = char16_t(q - u'A' + u'a');
        if (p != q)
            return false;
    }
    return true;
}

// Whether HKCR "mailto" opens with our command.
bool mailto_command_is_ours()
{
    // The stored command is compared with the one this program would write now. A registration
    // made from another path, or with another form of mail_command_w, therefore counts as foreign.
    RegistryKey key;
    if (key.open(PF_HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return false;
    const String value = key.get_default_w();
    key.close();
    return equal_ignoring_case_w(value, mail_command_w());
}

int icons_set(bool visible)
{
    RegistryKey key;
    // A missing InstallInfo key means the client was never registered and gives 2, apart from 1
    // for a failed write and 0 for success.
    if (key.open(PF_HKEY_LOCAL_MACHINE, k_install_info, REGKEY_EXISTING, REGKEY_ACCESS_WRITE) == 0)
        return 2;
    const bool written = key.set_icons_visible(visible ? 1 : 0);
    key.close();
    const int desktop = pf_mail_client_icons_show(DEFAULT_CLIENT_ENTRY_ID, visible);
    // Just the value 1 from the desktop side counts as failure; any other answer leaves the
    // outcome to the registry write.
    return written && desktop != 1 ? 0 : 1;
}

SettingValue* setting(const char* key)
{
    ClientSettings* s = email_client().settings;
    // Null before the settings exist, so callers need a fallback value.
    return s ? s->find(key) : nullptr;
}

void on_register_command(int32_t, int32_t) { default_client_register_command(true); }
void on_unregister_command(int32_t, int32_t) { default_client_unregister(); }

} // namespace

// Fills the class key that is current in key and leaves the same key current on return, which
// register_modes and client_key_write rely on for their own close. It serves the mailto key, the
// program's own URL class and the client key's protocol entry. A failed write adds its bit and the
// rest still runs; bits already in errors are kept.
void url_protocol_class_write(RegistryKey& key, const String& command_w, uint32_t& errors)
{
    if (!key.set_string(nullptr, "URL:MailTo Protocol"))
        errors |= REG_ERROR_URL_DEFAULT;
    if (!key.set_string("URL Protocol", ""))
        errors |= REG_ERROR_URL_PROTOCOL;
    (void)set_binary_flags(key, 2);
    if (key.open_sub("DefaultIcon", 0, REGKEY_ACCESS_WRITE) != 0) {
        if (!key.set_default_string_w(quoted_program_w(",0").data_w()))
            errors |= REG_ERROR_ICON_VALUE;
        key.close();
    } else {
        errors |= REG_ERROR_ICON_KEY;
    }
    if (key.open_sub("shell\\open\\command", 0, REGKEY_ACCESS_WRITE) != 0) {
        if (!key.set_default_string_w(command_w.data_w()))
            errors |= REG_ERROR_COMMAND_VALUE;
        key.close();
    } else {
        errors |= REG_ERROR_COMMAND_KEY;
    }
}

// The meaning of the result depends on the mode: error bits for 0 and 4, yes or no for 1, and the
// 0, 1 or 2 of icons_set for 2 and 3. So 0 is success for a registration but "not the default" for
// the query.
uint32_t default_client_registration(int mode)
{
    switch (mode) {
    case 0:
        return register_modes(true);
    case 4:
        return register_modes(false);
    case 1: {
        bool known = false;
        // The desktop's own answer wins when it has one. The registry comparison is a fallback for
        // when known stays false.
        const bool is_default = pf_mail_client_is_default(DEFAULT_CLIENT_ENTRY_ID, &known);
        if (known)
            return is_default ? 1 : 0;
        return mailto_command_is_ours() ? 1 : 0;
    }
    case 2:
        return uint32_t(icons_set(false));
    case 3:
        return uint32_t(icons_set(true));
    default:
        return 0;
    }
}

void default_client_unregister()
{
    RegistryKey key;
    // The default client is blanked only if it names this product exactly, so another program's
    // selection survives.
    if (key.open(PF_HKEY_LOCAL_MACHINE, k_clients_mail, REGKEY_EXISTING, REGKEY_ACCESS_WRITE) != 0) {
        const String value = key.get_string(nullptr, 0);
        if (value.data && std::string(value.data, size_t(value.length)) == product())
            (void)key.set_string(nullptr, "");
        key.close();
    }
    (void)key.delete_sub_at(PF_HKEY_LOCAL_MACHINE, k_clients_mail, "Ostrel", 0, 0);
    // Another program's "mailto" is its own.
    if (mailto_command_is_ours())
        (void)key.delete_sub_at(PF_HKEY_CLASSES_ROOT, "", "mailto", 0, 0);
    (void)key.delete_sub_at(PF_HKEY_CLASSES_ROOT, "", k_url_class, 0, 0);
    (void)key.delete_sub_at(PF_HKEY_CLASSES_ROOT, "", k_file_class, 0, 0);
    if (key.open(PF_HKEY_LOCAL_MACHINE, k_registered_apps, REGKEY_EXISTING, REGKEY_ACCESS_WRITE) != 0) {
        (void)key.delete_value(product());
        key.close();
    }
    pf_mail_client_unregister(DEFAULT_CLIENT_ENTRY_ID);
}

std::string default_client_manual_command()
{
    return std::string("xdg-mime default ") + DEFAULT_CLIENT_ENTRY_ID + " " + PF_MAIL_CLIENT_MAILTO_TYPE;
}

void default_client_register_command(bool interactive)
{
    // Refused on a removable drive, where the registered path would stop working once the drive is
    // gone. The non-interactive call returns without a word.
    if (product_info.portable) {
        if (interactive)
            g_ui.tell("Error",
                      with_product("%s cannot be the default email client when it is running from a USB drive.").c_str(),
                      MESSAGE_BOX_ERROR);
        return;
    }
    if (interactive) {
        const std::string automatic_tip =
            with_product("Click here, and %s will automatically register itself as the default email client.");
        const std::string manual_tip = with_product(
            "Click here to see the command that makes %s the default email client, to run it yourself.");
        // The positions matter: 0 registers at once, 1 shows the command, 2 cancels.
        const char* const buttons[] = {"Register `Automatically", "Register `Manually", "Cancel"};
        const char* const tips[] = {automatic_tip.c_str(), manual_tip.c_str(), nullptr};
        const int choice =
            g_ui.choose(k_title, with_product("This will make the system use %s when an email hyperlink is clicked.").c_str(),
                        0x2001010, buttons, tips, 3);
        if (choice == 1) {
            // The entry the command names must exist, listing mailto
            // links, for the command to work.
            (void)default_client_registration(4);
            (void)pf_mail_client_register(desktop_client(), false, true);
            const std::string text = with_product("To make %s the default email client, run this command:\r\n\r\n") +
                                     default_client_manual_command();
            g_ui.tell(k_title, text.c_str(), MESSAGE_BOX_INFORMATION);
            return;
        }
        // Position 1 has returned above, so Cancel and any other answer end here, and just
        // Automatically goes on to the registration.
        if (choice != 0)
            return;
    }
    const uint32_t errors = default_client_registration(0);
    // A failure is reported even in the non-interactive case, while success stays silent there.
    // The code is the combined bits in hexadecimal: bits 0x1 and 0x10 together would show as 11.
    if (errors != 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Failed to alter the registry (code %X).  This can usually be resolved by launching %s with admin "
                      "rights.",
                      errors, product());
        g_ui.tell(k_title, text, 0x800000);
        return;
    }
    if (interactive)
        g_ui.tell(k_title, with_product("Success!  Clicking on an email hyperlink will now launch %s.").c_str(),
                  0x3A00000);
}

void default_client_question()
{
    SettingValue* choice = setting("RegisterClient");
    // 0 never asks, 1 asks, 2 registers without asking; a missing setting counts as 1.
    const int32_t mode = choice ? choice->number() : 1;
    if (product_info.portable || mode == 0)
        return;
    // Checked before either active mode, so mode 2 writes again only after the program has lost
    // its place as default.
    if (default_client_registration(1) != 0)
        return;
    if (mode == 2) {
        default_client_register_command(false);
        return;
    }
    if (mode != 1)
        return;
    bool permanent = false;
    const std::string text =
        std::string(product()) + " is not registered as the default email client.  Would you like to register it now?";
    const int yes = g_ui.ask_permanent("Register As Default Client?", text.c_str(), 0x2000000, &permanent);
    // A permanent Yes stores 2 and a permanent No stores 0, so neither brings the question back.
    // Without the check box the setting stays at 1 and the question returns the next time this
    // runs. The choice is stored before the registration is tried, so it holds even if that fails.
    if (permanent && choice)
        choice->number_set(yes == 1 ? 2 : 0);
    if (yes == 1)
        default_client_register_command(false);
}

// A null member puts the built-in function back. The returned table can be passed in again later
// to restore the previous state.
DefaultClientUi default_client_ui_set(const DefaultClientUi& ui)
{
    const DefaultClientUi old = g_ui;
    g_ui.choose = ui.choose ? ui.choose : choose_default;
    g_ui.tell = ui.tell ? ui.tell : tell_default;
    g_ui.ask_permanent = ui.ask_permanent ? ui.ask_permanent : ask_permanent_default;
    return old;
}

// An empty path returns to the running program's own.
void default_client_program_set(const std::string& path) { g_program_override = path; }

// The menu's register command runs interactively, with the choice of buttons and the success
// message; the unregister command asks nothing.
void default_client_install()
{
    (void)command_handler_set(16443, on_register_command);
    (void)command_handler_set(16516, on_unregister_command);
}

} // namespace ostrel
