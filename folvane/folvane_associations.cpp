// The editor's file associations, its "Open with Folvane" entry and its
// View Source registration.

#include "folvane/folvane_associations.h"
#include "folvane/folvane_commands.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_progress_dialog.h"
#include "files/paths/kx_places.h"
#include "platform/registry/pf_registry.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_assoc.h"
#include "platform/text/pf_text.h"
#include "system/assoc/kx_assoc.h"
#include "system/errors/kx_errors.h"
#include "system/os/kx_os_version.h"
#include "system/registry/kx_registry_key.h"
#include "system/shell/kx_shell.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <string>

namespace kx {

namespace {

// The editor's name in its texts and in the registry value of the View
// Source backup: the same in every window, whatever its caption says.
constexpr const char k_app[] = "Folvane";
constexpr const char k_disassociate[] = "Disassociate";
constexpr const char k_open_with[] = "Open with Folvane";
constexpr const char k_view_source[] = "Register As View Source Editor";
constexpr const char k_open_with_path[] = "\\HKCR\\*\\shell";
// The desktop entry of the all-files entry.
constexpr const char k_open_with_id[] = "open-with-folvane.desktop";
// Room for a subkey name of HKEY_CLASSES_ROOT: Windows' longest key name
// and its terminator.
constexpr uint32_t k_name_room = 256;

// The framework's message-box flags of this file's boxes.
constexpr uint32_t k_box_refusal = 0xA00000;
constexpr uint32_t k_box_failures = 0xA01014;
constexpr uint32_t k_box_success = 0x3800000;
constexpr uint32_t k_box_open_with_offer = 0x800004;
constexpr uint32_t k_box_already = 0x1000000;
constexpr uint32_t k_box_question = 0x2200000;

Icon* icon_of(WindowBase* owner) { return owner && WindowBase::is_valid(owner) ? owner->icon : nullptr; }

void box(WindowBase* owner, const char* title, const String& text, uint32_t flags)
{
    message_box(title, text.data ? text.data : "", flags, owner, icon_of(owner));
}

String wide(const char16_t* text)
{
    String s;
    s.set_w(text, KX_ALL);
    return s;
}

std::string utf8_of(const String& w)
{
    const size_t units = static_cast<size_t>(w.length / 2);
    std::string out(units * 3 + 1, '\0');
    out.resize(pf_utf16_to_utf8(w.data_w(), units, out.data(), out.size()));
    return out;
}

bool blank_w(const String& text)
{
    for (int i = 0; i < text.length / 2; ++i) {
        const char16_t c = text.data_w()[i];
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

// The 8-bit form of a UTF-16 name, false when the ANSI code page cannot
// hold it (such a name was never made by the association dialog, and a
// stand-in character would name another key).
bool narrow_exact(const String& name, String& out)
{
    if (!wide_string_to_multibyte(name, out, 0, "?", 0))
        return false;
    String back;
    return multibyte_to_wide(out.data ? out.data : "", out.length, back, 0) && back.equals_w(name);
}

// The offer Windows makes after a refusal, to run the program again as
// administrator. Nothing runs with raised rights here: the text is shown
// with its OK button alone.
void administrator_offer(WindowBase* owner, const char* title, uint32_t flags)
{
    box(owner, title,
        String::from_format("Windows security is not allowing %s to access the registry.  Run %s with admin rights.",
                            k_app, k_app),
        flags);
}

// The check list of the framework, for a caller with a screen.
bool check_list_default(WindowBase* owner, const char* title, const char* prompt, const Vector<String>& texts,
                        Vector<int>& checked)
{
    ListChoiceWindow w;
    w.construct_checklist();
    (void)w.list.check_all_button_add();
    (void)w.list.uncheck_all_button_add();
    w.help_set(FOLVANE_HELP_FILE, FOLVANE_HELP_ASSOCIATIONS);
    if (Icon* icon = icon_of(owner))
        w.icon_set(icon);
    for (int i = 0; i < texts.count; ++i) {
        const String& s = *texts.get(i);
        w.list.entry_add(s.data ? s.data : "", i, nullptr, 0);
    }
    const WindowRef self(&w);
    if (!w.setup_and_run(owner, title, prompt, CHOICE_ANY_SELECTED) || !self.alive())
        return false;
    checked.clear();
    for (int i = 0; i < w.list.count(); ++i)
        if (w.list.entry_is_selected(i))
            checked.add(w.list.entry_value_get(i));
    return true;
}

FolvaneCheckListHook g_check_list = check_list_default;

// The dialog of system/assoc, wrapped while the editor runs it so that the
// extensions typed are remembered for the next use.
AssociationWindows g_dialog_outer{};

bool dialog_remembering(HWND owner, AssociationDialogPage& page)
{
    if (!g_dialog_outer.dialog || !g_dialog_outer.dialog(owner, page))
        return false;
    String typed = page.extension;
    (void)typed.trim_left();
    (void)typed.trim_right();
    Vector<String>& kept = folvane_associate_extensions();
    bool known = typed.length == 0;
    for (int i = 0; i < kept.count && !known; ++i)
        known = kept.get(i)->equals_i(typed);
    if (!known)
        kept.add(typed);
    return true;
}

} // namespace

Vector<String>& folvane_associate_extensions()
{
    static Vector<String> typed;
    return typed;
}

FolvaneCheckListHook folvane_check_list_hook_set(FolvaneCheckListHook hook)
{
    const FolvaneCheckListHook previous = g_check_list;
    g_check_list = hook ? hook : check_list_default;
    return previous;
}

bool folvane_associate(WindowBase* owner)
{
    const bool refused = product_info.portable != 0; // the dialog says so itself
    const HWND parent = owner && WindowBase::is_valid(owner) ? owner->hwnd : 0;
    // The dialog in use stays; only the remembering goes around it.
    AssociationWindows windows = association_windows_set(AssociationWindows{});
    association_windows_set(windows);
    const bool wrapping = windows.dialog != dialog_remembering; // not again when called from inside
    if (wrapping) {
        g_dialog_outer = windows;
        AssociationWindows wrapped = windows;
        wrapped.dialog = dialog_remembering;
        association_windows_set(wrapped);
    }
    // A copy: the dialog adds to the list while it runs.
    Vector<String> offered;
    const Vector<String>& typed = folvane_associate_extensions();
    for (int i = 0; i < typed.count; ++i)
        offered.add(*typed.get(i));
    association_dialog(parent, FOLVANE_ASSOC_RERUN, FOLVANE_ASSOC_CLASS, FOLVANE_ASSOC_BACKUP,
                       FOLVANE_ASSOC_DESCRIPTION, 0, offered, FOLVANE_HELP_FILE, FOLVANE_HELP_ASSOCIATIONS);
    if (wrapping)
        association_windows_set(windows);
    return !refused;
}

bool folvane_associations_find(RegistryKey& key, Vector<String>& found, WindowBase* owner, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (key.open(PF_HKEY_CLASSES_ROOT, "", REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0) {
        box(owner, k_disassociate, String::from_format("Failed to open/create registry key."), k_box_refusal);
        return false;
    }
    progress_dialog_open(owner, k_disassociate, "Enumerating keys...", icon_of(owner), 0);
    // Every subkey name. A name longer than any extension the dialog makes
    // is passed over rather than ending the walk, so the keys after it are
    // still searched.
    Vector<String> names;
    uint32_t enumerated = 0;
    for (uint32_t index = 0;; ++index) {
        char16_t name[k_name_room];
        const uint32_t e = pf_reg_enum_key_w(key.key, index, name, k_name_room);
        if (e == PF_ERROR_MORE_DATA)
            continue;
        if (e != 0) {
            enumerated = e == PF_ERROR_NO_MORE_ITEMS ? 0 : e;
            break;
        }
        String one;
        one.set_w(name, KX_ALL);
        names.add(one);
    }
    const int count = names.count;
    // A store without classes (a new user's) has nothing associated; only
    // a failed enumeration is an error.
    if (count <= 0 && enumerated == 0) {
        progress_dialog_close();
        key.close();
        return true;
    }
    if (count <= 0) {
        progress_dialog_close();
        key.close();
        box(owner, k_disassociate, String::from_format("Failed to enumerate the subkeys of HKEY_CLASSES_ROOT"),
            k_box_refusal);
        return false;
    }
    if (progress_dialog_update(0.2)) {
        progress_dialog_close();
        key.close();
        if (cancelled)
            *cancelled = true;
        return true;
    }
    progress_dialog_status_set("Searching for associations...");
    const String ours = wide(u"Quorvanta Folvane");
    bool refusal = false;
    for (int i = 0; i < count; ++i) {
        if (i % 16 == 0 && progress_dialog_update(0.2 + 0.8 * i / count)) {
            progress_dialog_close();
            key.close();
            found.clear();
            if (cancelled)
                *cancelled = true;
            return false;
        }
        const String& name = *names.get(i);
        // "." alone names no extension: the association dialog never makes it.
        if (name.length / 2 < 2 || name.data_w()[0] != u'.')
            continue;
        if (key.open_sub_w(name.data_w(), REGKEY_ACCESS_READ) == 0) {
            refusal = refusal || last_error_get() == PF_ERROR_ACCESS_DENIED;
            continue;
        }
        // Only a text is a class name: bytes of another type that happen to
        // spell ours are not our association.
        uint32_t type = 0, size = 0;
        String cls;
        if (pf_reg_query_value_w(key.key, nullptr, &type, nullptr, &size) == 0 &&
            (type == PF_REG_SZ || type == PF_REG_EXPAND_SZ))
            cls = key.get_default_w();
        key.close();
        String narrow;
        if (cls.equals_w(ours) && narrow_exact(name, narrow))
            found.add(narrow);
    }
    progress_dialog_close();
    key.close();
    if (found.count == 0 && refusal && os_is_nt()) {
        administrator_offer(owner, k_disassociate, k_box_refusal);
        return false;
    }
    return true;
}

bool folvane_disassociate(WindowBase* owner)
{
    RegistryKey key;
    Vector<String> found;
    bool cancelled = false;
    if (!folvane_associations_find(key, found, owner, &cancelled) || cancelled)
        return false;
    if (found.count == 0) {
        box(owner, k_disassociate, String::from_format("No file types are associated with Folvane."), k_box_refusal);
        return false;
    }
    const String prompt =
        String::from_format("Place a checkmark next to each file type that should be disassociated from %s.", k_app);
    Vector<int> checked;
    if (!g_check_list(owner, k_disassociate, prompt.data, found, checked))
        return false;
    if (checked.count == 0)
        return false;

    bool failed = false;
    if (key.open(PF_HKEY_CLASSES_ROOT, "", REGKEY_EXISTING, REGKEY_ACCESS_WRITE) == 0) {
        failed = true;
    } else {
        for (int i = 0; i < checked.count; ++i) {
            const int at = *checked.get(i);
            if (at < 0 || at >= found.count)
                continue;
            if (!restore_previous_association(key, *found.get(at)))
                failed = true;
        }
        key.close();
    }
    (void)shell_notify_assoc_changed();
    if (failed) {
        administrator_offer(owner, k_disassociate, k_box_failures);
        return false;
    }
    box(owner, k_disassociate, String::from_format("Disassociation successful!"), k_box_success);
    return true;
}

bool folvane_open_with_set(bool on, WindowBase* owner)
{
    RegistryKey key;
    // Turning the entry off needs no "shell" key where there is none.
    if (key.open_path(k_open_with_path, on ? 0 : REGKEY_EXISTING, REGKEY_ACCESS_WRITE) == 0) {
        const uint32_t e = last_error_get();
        if (!on && (e == PF_ERROR_FILE_NOT_FOUND || e == PF_ERROR_PATH_NOT_FOUND)) {
            PfAssocApp app;
            app.id = k_open_with_id;
            if (pf_assoc_open_with_set(app, false) != 0) {
                box(owner, k_open_with, String::from_format("Failed to modify the registry."), k_box_refusal);
                return false;
            }
            return true;
        }
        if (e == PF_ERROR_ACCESS_DENIED && os_is_nt()) {
            administrator_offer(owner, k_open_with, k_box_open_with_offer);
            return false;
        }
        const String reason = win32_error_text(e);
        box(owner, k_open_with,
            String::from_format("Failed to open registry key \"%s\".\r\n\r\n%s", k_open_with_path,
                                reason.data ? reason.data : ""),
            k_box_refusal);
        return false;
    }

    const String program = app_file_path_w();
    bool done = false;
    if (on) {
        if (key.open_sub(FOLVANE_OPEN_WITH_KEY, 0, REGKEY_ACCESS_WRITE) != 0) {
            if (key.open_sub("command", 0, REGKEY_ACCESS_WRITE) != 0) {
                // The program's path in quotes: unquoted, a path with a blank
                // would start the program its first word names.
                String command = wide(u"\"");
                command.append(program);
                command.append(wide(u"\" \"%1\""));
                done = key.set_default_string_w(command.data_w());
                key.close();
            }
            key.close();
        }
    } else {
        const int r = key.delete_editor_verb();
        done = r == 1 || r == 2;
    }
    key.close_all();
    if (done) {
        PfAssocApp app;
        app.id = k_open_with_id;
        app.name = k_app;
        app.program = utf8_of(program);
        app.description = k_open_with;
        if (const uint32_t e = pf_assoc_open_with_set(app, on)) {
            // The entry is on in both places or in neither.
            if (on && key.open_path(k_open_with_path, REGKEY_EXISTING, REGKEY_ACCESS_WRITE) != 0) {
                (void)key.delete_editor_verb();
                key.close_all();
            }
            last_error_set(e);
            done = false;
        }
    }
    (void)shell_notify_assoc_changed();
    if (!done) {
        box(owner, k_open_with, String::from_format("Failed to modify the registry."), k_box_refusal);
        return false;
    }
    return true;
}

bool folvane_open_with_set(bool on) { return folvane_open_with_set(on, nullptr); }

bool folvane_view_source_register(WindowBase* owner)
{
    if (product_info.portable) {
        box(owner, k_view_source,
            String::from_format("This is not possible when the application is running on a portable drive."),
            k_box_refusal);
        return false;
    }
    RegistryKey key;
    if (key.open(PF_HKEY_LOCAL_MACHINE, FOLVANE_VIEW_SOURCE_KEY, 0, REGKEY_ACCESS_WRITE) == 0) {
        const uint32_t e = last_error_get();
        if (e == PF_ERROR_ACCESS_DENIED && os_is_nt()) {
            administrator_offer(owner, k_view_source, k_box_refusal);
            return false;
        }
        const String reason = win32_error_text(e);
        box(owner, k_view_source,
            String::from_format("Failed to open registry key.\r\n\r\n%s", reason.data ? reason.data : ""),
            k_box_refusal);
        return false;
    }
    const String program = app_file_path_w();
    // The editor registered now, as stored: its type and bytes, so that the
    // backup keeps it exactly whatever it holds.
    uint32_t type = 0, size = 0;
    std::string current_bytes;
    if (pf_reg_query_value_w(key.key, nullptr, &type, nullptr, &size) == 0 && size <= REGKEY_VALUE_MAX) {
        current_bytes.resize(size);
        if (pf_reg_query_value_w(key.key, nullptr, &type, current_bytes.data(), &size) != 0)
            current_bytes.clear();
        current_bytes.resize(size < current_bytes.size() ? size : current_bytes.size());
    }
    const bool text = type == PF_REG_SZ || type == PF_REG_EXPAND_SZ;
    String current;
    if (text)
        current = key.get_default_w();
    const bool none = text ? blank_w(current) : current_bytes.empty();
    // Paths are compared exactly: on this system two paths that differ in
    // case name two programs.
    if (text && current.equals_w(program)) {
        key.close();
        box(owner, k_view_source,
            String::from_format("%s is already registered as the View Source editor.", k_app), k_box_already);
        return true;
    }
    if (!message_box_yes_no(k_view_source,
                            String::from_format(
                                "Would you like to register %s as Internet Explorer's default 'View Source' editor?",
                                k_app)
                                .data,
                            k_box_question, owner, icon_of(owner))) {
        key.close();
        return false;
    }
    bool written = true;
    if (!none) {
        // The editor it replaces is kept first: when that cannot be
        // written, the registration is not made, so nothing is lost.
        const String backup_name = String::from_format("%s Backup", k_app);
        String backup_w;
        (void)multibyte_to_wide(backup_name.data, backup_name.length, backup_w, 0);
        written = key.set_value_w(backup_w.data_w(), type, current_bytes.data(),
                                  static_cast<uint32_t>(current_bytes.size()));
    }
    written = written && key.set_default_string_w(program.data_w());
    const uint32_t e = last_error_get();
    key.close();
    if (!written) {
        const String reason = win32_error_text(e);
        box(owner, k_view_source,
            String::from_format("Failed to alter registry value.\r\n\r\n%s", reason.data ? reason.data : ""),
            k_box_refusal);
        return false;
    }
    box(owner, k_view_source, String::from_format("Success!"), k_box_success);
    return true;
}

void folvane_associations_install()
{
    FolvaneAssociationHooks& hooks = folvane_association_hooks();
    hooks.associate = folvane_associate;
    hooks.disassociate = folvane_disassociate;
    hooks.open_with_set = static_cast<bool (*)(bool)>(folvane_open_with_set);
    hooks.view_source_register = folvane_view_source_register;
}

} // namespace kx
