/*
 * Changes and reads who opens a file extension, through the registry store and the desktop calls.
 * A request has its extension normalised and checked, then the present opener is looked up so the
 * user can be asked before another program is replaced; after that the extension's key is written,
 * then the class key, then the desktop entry. A true result sends the caller back to the dialog,
 * while false ends the round whether it worked or not. The undo goes the opposite way, desktop
 * before registry. The windows sit in one shared table that is never left with a null member, and
 * failures travel through the last-error value, which is why it is saved and put back around other
 * calls.
 */
#include "system/assoc/kx_assoc.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_batch.h"
#include "files/paths/kx_places.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_assoc.h"
#include "platform/text/pf_text.h"
#include "system/assoc/kx_assoc_internal.h"
#include "system/errors/kx_errors.h"
#include "system/os/kx_os_version.h"
#include "system/registry/kx_registry_key.h"
#include "system/security/kx_security.h"
#include "system/shell/kx_shell.h"

#include <string>

namespace kx {

namespace {

constexpr const char k_caption[] = "Associate";
constexpr const char k_file_exts[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
// Extensions whose opener the program never takes over: starting them is
// how programs run.
constexpr const char* k_protected[] = {"exe", "bat", "pif", "com", "dll", "scr", "msc", "msi"};

// --- The windows, until the window system installs its own ---

int default_message(HWND owner, const String& text, const char* caption, uint32_t flags)
{
    (void)owner;
    // String data may be null for an empty text, so a literal stands in for it here and in the
    // format calls below.
    batch_message_show(text.data ? text.data : "", caption);
    // Without a window nobody can agree to a change: a question is declined.
    return flags == ASSOC_BOX_QUESTION ? ASSOC_ANSWER_CANCEL : ASSOC_ANSWER_OK;
}

bool default_success(HWND owner, const String& text, const char* caption, const char* another, const char* tip,
                     uint32_t flags)
{
    (void)owner;
    (void)another;
    (void)tip;
    (void)flags;
    batch_message_show(text.data ? text.data : "", caption);
    // False means "Another" was not pressed, so associate_extension answers false and the dialog
    // loop ends.
    return false;
}

bool default_dialog(HWND owner, AssociationDialogPage& page)
{
    (void)owner;
    (void)page;
    // Answered as a cancel: association_dialog returns before any key is opened.
    return false;
}

// Callers use the members without a null test, which holds because the table starts with the
// defaults and association_windows_set swaps each null for its default.
AssociationWindows g_windows{default_message, default_success, default_dialog};

int show_message(HWND owner, const String& text, uint32_t flags)
{
    return g_windows.message(owner, text, k_caption, flags);
}

const char* application_name() { return product_info.product_name ? product_info.product_name : ""; }

// The 8-bit extension as the rules want it: blanks trimmed at both ends,
// one leading '.' removed, A-Z lowered.
String normalised_extension(const String& text)
{
    // Works on a range and copies once at the end. " .CSV " becomes "csv", while "..csv" loses one
    // dot only and is then refused by extension_legal because of the other. Text of blanks alone,
    // or a single ".", gives an empty string, which is refused as well.
    int begin = 0, end = text.length;
    while (begin < end && (text.data[begin] == ' ' || text.data[begin] == '\t'))
        ++begin;
    while (end > begin && (text.data[end - 1] == ' ' || text.data[end - 1] == '\t'))
        --end;
    if (begin < end && text.data[begin] == '.')
        ++begin;
    String ext = text.mid(begin, end - begin);
    ext.to_lower_ascii();
    return ext;
}

// The '.' in the set also refuses compound endings such as "tar.gz"; the leading dot has to be
// gone before this test.
bool extension_legal(const String& ext) { return ext.length > 0 && ext.find_any_of("\\/\"<>|*?:;.") < 0; }

bool extension_protected(const String& ext)
{
    // The list is in lower case without dots, so the argument must come from normalised_extension:
    // ".EXE" is caught because it arrives as "exe".
    for (const char* p : k_protected)
        if (ext.equals_cstr(p))
            return true;
    return false;
}

// The program a registry command names, for the comparison with our own:
// the leading double-quoted part when there is one, cut at "%1", without
// the blanks around it.
String command_program(const String& command)
{
    String path = command;
    // Lengths count bytes even for UTF-16 text, so 4 means at least two characters, an opening
    // quote and something after it.
    if (path.length >= 4 && path.char_at_w(0) == u'"')
        path = path.take_leading_quoted_w();
    // An unquoted command such as notepad.exe %1 becomes "notepad.exe " here, and the trim then
    // drops the blank that is left.
    path.cut_at_percent1_w();
    return trim_blanks_w(path);
}

// Writes the class key and what lies below it; true when the command was
// written. The key is left as it was found.
bool write_class(RegistryKey& cls, bool opener, const String& program, const String& description)
{
    // Follows the command value alone. The verb's caption, the icon and the description are
    // written as well as they can be, and their failure does not fail the association.
    bool written = false;
    // Every successful open goes one level below the current key and every close comes back up
    // one, so the closes must match the opens or the later writes land in the wrong key.
    if (cls.open_sub("shell", 0, REGKEY_ACCESS_WRITE) != 0) {
        const char16_t* verb = opener ? u"open" : u"edit";
        // The default value of "shell" picks the verb used on opening. It is set for an opener
        // only, so registering as an editor leaves an existing default verb alone.
        if (opener)
            (void)cls.set_default_string_w(verb);
        if (cls.open_w(cls.key, verb, 0, REGKEY_ACCESS_WRITE) != 0) {
            if (cls.open_sub("command", 0, REGKEY_ACCESS_WRITE) != 0) {
                // The quotes keep a path with blanks in one piece: /opt/my app/kx gives "/opt/my
                // app/kx" "%1". command_program takes the same form apart again when the current
                // opener is compared with this program.
                String command = wide_text(u"\"");
                command.append(program);
                command.append(wide_text(u"\" \"%1\""));
                written = cls.set_default_string_w(command.data_w());
                cls.close();
            }
            String shown = opener ? wide_text(u"Open") : wide_text(u"Edit with ");
            if (!opener)
                shown.append(ansi_to_wide(application_name()));
            (void)cls.set_default_string_w(shown.data_w());
            cls.close();
        }
        cls.close();
    }
    if (cls.open_sub("DefaultIcon", 0, REGKEY_ACCESS_WRITE) != 0) {
        // The ",0" suffix selects the program's first icon.
        String icon = program;
        icon.append(wide_text(u",0"));
        (void)cls.set_default_string_w(icon.data_w());
        cls.close();
    }
    (void)cls.set_default_string_w(description.data_w());
    return written;
}

// The extension's key: the previous class kept in the backup value (unless
// it is ours), the class set, the New-menu entry with ASSOC_NEW_MENU.
void write_extension(RegistryKey& ext_key, const String& class_w, const char* backup_value_name, uint32_t options)
{
    // Has to be read before the default value is replaced. On a second run the previous class is
    // already ours, so the backup keeps the older one: with "txtfile" saved on the first run, a
    // repeat does not overwrite it with our own name.
    const String previous = ext_key.get_default_w();
    if (!is_blank_w(previous) && !previous.equals_w(class_w)) {
        const String backup = ansi_to_wide(backup_value_name);
        (void)ext_key.set_string_w(backup.data_w(), previous);
    }
    (void)ext_key.set_default_string_w(class_w.data_w());
    // The option is tested first so that the subkey is not created for nothing. A "NullFile" value
    // tells the Windows shell to make an empty file for the New menu entry.
    if ((options & ASSOC_NEW_MENU) != 0 && ext_key.open_sub("ShellNew", 0, REGKEY_ACCESS_WRITE) != 0) {
        (void)ext_key.set_default_string_w(u"NullFile");
        (void)ext_key.set_string("NullFile", "");
        ext_key.close();
    }
}

// The association on the desktop: our entry handles the type, and with
// ASSOC_OPENER opens it by default.
bool register_on_desktop(const char* class_name, const char* description, const String& program,
                         const String& ext, uint32_t options)
{
    PfAssocApp app;
    // The id is derived from the class name, and restore_previous_association derives it the same
    // way from the class it finds in the registry. Both must stay alike or the undo addresses a
    // different entry.
    app.id = pf_assoc_desktop_id(utf8_of_ansi(class_name));
    app.name = utf8_of_ansi(application_name());
    app.program = utf8_of_wide(program);
    app.description = utf8_of_ansi(description);
    const uint32_t e = pf_assoc_register(app, utf8_of_ansi(ext.data), (options & ASSOC_OPENER) != 0);
    if (e != 0)
        last_error_set(e);
    // A failure leaves its code as the last error and makes associate_extension report the whole
    // association as failed.
    return e == 0;
}

} // namespace

// --- Text helpers shared by the association files ---

String wide_text(const char16_t* text)
{
    String s;
    s.set_w(text, KX_ALL);
    return s;
}

String ansi_to_wide(const char* text)
{
    String wide;
    // Null and empty input both skip the conversion and return the empty String.
    if (text && *text)
        multibyte_to_wide(text, KX_ALL, wide, 0);
    return wide;
}

std::string utf8_of_wide(const String& wide)
{
    const size_t units = static_cast<size_t>(wide.length / 2);
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair takes four for its two
    // units, so the buffer is large enough. The resize then cuts it to the size actually written.
    std::string out(units * 3 + 1, '\0');
    out.resize(pf_utf16_to_utf8(wide.data_w(), units, out.data(), out.size()));
    return out;
}

std::string utf8_of_ansi(const char* text) { return utf8_of_wide(ansi_to_wide(text)); }

bool is_blank_w(const String& text)
{
    // An empty text passes as blank. Line breaks count as blanks here, whereas trim_blanks_w
    // removes spaces and tabs only.
    for (int i = 0; i < text.length / 2; ++i) {
        const char16_t c = text.data_w()[i];
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

String trim_blanks_w(const String& text)
{
    const char16_t* p = text.data_w();
    int begin = 0, end = text.length / 2;
    while (begin < end && (p[begin] == u' ' || p[begin] == u'\t'))
        ++begin;
    while (end > begin && (p[end - 1] == u' ' || p[end - 1] == u'\t'))
        --end;
    return text.mid_w(begin, end - begin);
}

String file_name_w(const String& path)
{
    // Both separators count, since Windows-style and Linux paths can appear in commands.
    const int slash = path.find_last_of_w(u"/\\");
    return slash < 0 ? path : path.mid_w(slash + 1, KX_ALL);
}

String dotted_extension(const String& extension)
{
    // Adds the dot and nothing else: case and blanks stay as given, and an empty extension becomes
    // ".".
    String ext = extension;
    if (ext.length == 0 || ext.data[0] != '.')
        ext.prepend_strs(".", nullptr);
    return ext;
}

// --- The operations ---

AssociationWindows association_windows_set(const AssociationWindows& windows)
{
    // Handing back the old set lets a caller install windows for a while and then restore what was
    // there.
    const AssociationWindows previous = g_windows;
    g_windows.message = windows.message ? windows.message : default_message;
    g_windows.success = windows.success ? windows.success : default_success;
    g_windows.dialog = windows.dialog ? windows.dialog : default_dialog;
    return previous;
}

bool elevated_relaunch_on_access_denied(const String& arguments)
{
    // Must be the first call, as it reads the error left by the caller's failed registry access. A
    // user who is already an administrator gets no second start, because raised rights would
    // change nothing.
    const uint32_t refusal = last_error_get();
    if (refusal != PF_ERROR_ACCESS_DENIED || !os_is_nt() || user_is_admin(true)) {
        last_error_set(refusal); // the questions above may have changed it
        return false;
    }
    String parameters = arguments;
    parameters.append(wide_text(u" /nc"));
    const String program = app_file_path_w();
    const int slash = program.find_last_of_w(u"/\\");
    // For /opt/kx/app the last slash is at 7, which gives the folder /opt/kx; a bare file name
    // gives an empty folder.
    const String folder = slash < 0 ? String() : program.mid_w(0, slash);
    // The shell refuses "runas": nothing is started with raised rights, and
    // the registry's refusal stays the error to report.
    const bool started = shell_execute_w(program, parameters, folder, u"runas", 1);
    if (!started)
        last_error_set(refusal);
    return started;
}

bool associate_extension(HWND owner, const char* rerun_arguments, const char* class_name,
                         const char* backup_value_name, const char* description, uint32_t options,
                         const String& extension)
{
    String ext = normalised_extension(extension);
    // Refusals answer true, so the user returns to the dialog and can type another extension.
    if (!extension_legal(ext)) {
        show_message(owner, String::from_format("The extension \"%s\" is not legal.", ext.data ? ext.data : ""),
                     ASSOC_BOX_REFUSAL);
        return true;
    }
    // Only taking over as opener is barred; adding an editor to a protected type passes.
    if ((options & ASSOC_OPENER) != 0 && extension_protected(ext)) {
        show_message(owner,
                     String::from_format("You are not allowed to change the association for \".%s\" files.", ext.data),
                     ASSOC_BOX_REFUSAL);
        return true;
    }
    const String dotted = dotted_extension(ext);

    // The arguments an elevated copy would get.
    String arguments = ansi_to_wide(rerun_arguments);
    // A caller can place %1 where the extension belongs: "/x %1" becomes "/x .csv".
    arguments.replace_all_with_string_w(u"%1", ansi_to_wide(dotted.data));
    if ((options & ASSOC_NO_SUCCESS) == 0)
        arguments.append(wide_text(u" /rs"));

    const String program = app_file_path_w();
    // Looked up before anything is written, since afterwards it would name this program.
    const String current = current_open_command(dotted);
    if (current.length > 0 && (options & ASSOC_NO_CONFIRM) == 0) {
        const String path = command_program(current);
        // Compares file names without folder or case, so another copy of this program in a
        // different folder is replaced without a question.
        if (!file_name_w(path).equals_i_w(file_name_w(program))) {
            String path_8;
            (void)wide_string_to_multibyte(path, path_8, 0, "?", 0);
            const String question = String::from_format(
                "%s files are currently associated with:\r\n\r\n%s\r\n\r\nShould the association be changed?",
                dotted.data, path_8.data ? path_8.data : "");
            // Anything but OK counts as declined. No key has been written up to this point, so
            // leaving here changes nothing.
            if (show_message(owner, question, ASSOC_BOX_QUESTION) != ASSOC_ANSWER_OK)
                return true;
        }
    }

    const String class_w = ansi_to_wide(class_name);
    RegistryKey key;
    if (key.open(PF_HKEY_CLASSES_ROOT, dotted.data, 0, REGKEY_ACCESS_WRITE) == 0) {
        // Taken at once, so the message below shows the reason for the failed open and not an
        // error of a later call.
        const uint32_t e = last_error_get();
        // If a copy was started, it takes over the work and its messages, so this one leaves
        // quietly.
        if (elevated_relaunch_on_access_denied(arguments))
            return false;
        const String reason = win32_error_text(e);
        show_message(owner,
                     String::from_format("Failed to open/create registry key.\r\n\r\n%s", reason.data ? reason.data : ""),
                     ASSOC_BOX_REFUSAL);
        return false;
    }
    write_extension(key, class_w, backup_value_name, options);
    key.close();

    bool written = false;
    if (key.open_w(PF_HKEY_CLASSES_ROOT, class_w.data_w(), 0, REGKEY_ACCESS_WRITE) != 0) {
        // The open creates a missing class key, since REGKEY_EXISTING is not passed. If it fails
        // and no copy is started, written stays false and the failure message below is shown.
        written = write_class(key, (options & ASSOC_OPENER) != 0, program, ansi_to_wide(description));
        key.close();
    } else if (elevated_relaunch_on_access_denied(arguments)) {
        return false;
    }

    // Where Windows resets the user's choice of opener, the desktop's
    // default is set: an association the desktop does not follow has failed.
    if (written)
        written = register_on_desktop(class_name, description, program, ext, options);
    (void)shell_notify_assoc_changed();
    // Covers both a command that was not written and a desktop that did not accept the type.
    if (!written) {
        show_message(owner, String::from_format("The association failed.  This is usually caused by registry security settings."),
                     ASSOC_BOX_REFUSAL);
        return false;
    }
    if ((options & ASSOC_NO_SUCCESS) != 0)
        return false;
    const String text = String::from_format("The %s file type is now associated with %s.", dotted.data,
                                            application_name());
    // The answer of the success window is passed on directly: "Another" makes association_dialog
    // show its page again.
    return g_windows.success(owner, text, k_caption, "Another", "Make another association.", ASSOC_BOX_SUCCESS);
}

void association_dialog(HWND owner, const char* rerun_arguments, const char* class_name,
                        const char* backup_value_name, const char* description, uint32_t options,
                        const Vector<String>& extensions, const char* help_file, const char* help_topic)
{
    // Checked before the page is built, so a portable run touches neither the registry nor the
    // desktop.
    if (product_info.portable) {
        show_message(owner, String::from_format("Association is not possible when the application is running on a portable drive."),
                     ASSOC_BOX_REFUSAL);
        return;
    }
    const char* app = application_name();
    // Built once and shown again in later rounds, so the loop must reset whatever may not carry
    // over.
    AssociationDialogPage page;
    page.caption = String::from_format("%s", k_caption);
    page.title = String::from_format("What file extension would you like to associate with %s?", app);
    page.text = String::from_format("Files of this type will be opened by %s by default.", app);
    page.extension_label = String::from_format("Extension:");
    page.extension_tip_title = String::from_format("Extension");
    page.extension_tip = String::from_format(
        "The filename extension of the file type that should be opened by %s.  This is typically the \"CSV\" extension.",
        app);
    for (int i = 0; i < extensions.count; ++i)
        page.extensions.add(*extensions.at(i));
    page.show_new_menu = (options & ASSOC_HIDE_NEW_MENU) == 0;
    page.new_menu_label = String::from_format("Install to 'New' menu");
    page.new_menu_tip_title = String::from_format("Install to 'New' Menu");
    page.new_menu_tip = String::from_format(
        "If checked, the file type will appear on the 'New' menu.  This menu appears when the user right clicks inside a folder and chooses 'New'.");
    page.help_file = String::from_format("%s", help_file ? help_file : "");
    page.help_topic = String::from_format("%s", help_topic ? help_topic : "");

    for (;;) {
        // Without this reset a tick from the previous round would carry over to the next
        // extension.
        page.new_menu = false;
        if (!g_windows.dialog(owner, page))
            return;
        // Of the caller's options only ASSOC_NO_SUCCESS survives; ASSOC_NO_CONFIRM is dropped, so
        // replacing another program is asked about. For example, options 0xA with the box ticked
        // give 0x2 | 0x1 | 0x4 = 0x7.
        uint32_t chosen = (options & ASSOC_NO_SUCCESS) | ASSOC_OPENER;
        // Rebuilt in each round, otherwise " /ponm" would pile up with repeated use.
        String arguments = String::from_format("%s", rerun_arguments ? rerun_arguments : "");
        if (page.new_menu && page.show_new_menu) {
            arguments.append_cstr(" /ponm");
            chosen |= ASSOC_NEW_MENU;
        }
        if (!associate_extension(owner, arguments.data, class_name, backup_value_name, description, chosen,
                                 page.extension))
            return;
    }
}

bool restore_previous_association(RegistryKey& key, const String& extension)
{
    const String dotted = dotted_extension(extension);
    // REGKEY_EXISTING keeps the undo from creating a key for an extension that has none. The
    // subkey is opened on the caller's own key object, so each path after this closes it once and
    // leaves that key as it was.
    if (key.open_sub(dotted.data, REGKEY_EXISTING, REGKEY_ACCESS_WRITE) == 0)
        return false;
    // Only a text names a class: a backup of another type (bytes, a
    // number) counts as missing, rather than becoming a class of garbage.
    uint32_t type = 0, size = 0;
    String previous;
    // Called without a buffer, this asks for the type only; the text is fetched once the type is
    // known to be a string.
    if (pf_reg_query_value_w(key.key, u"Folvane Backup", &type, nullptr, &size) == 0 &&
        (type == PF_REG_SZ || type == PF_REG_EXPAND_SZ))
        previous = key.get_string("Folvane Backup", REGKEY_WIDE);
    if (is_blank_w(previous))
        previous = wide_text(u"txtfile");
    // The desktop first: when it cannot give the type back, nothing changes
    // in the registry either, and the undo can be tried again.
    const String ours = key.get_default_w();
    // Without a class name there is no desktop id to build, so the desktop step is skipped and
    // only the registry is restored.
    if (!is_blank_w(ours)) {
        String ext = normalised_extension(extension);
        const uint32_t e =
            pf_assoc_unregister(pf_assoc_desktop_id(utf8_of_wide(ours)), utf8_of_ansi(ext.data));
        if (e != 0) {
            key.close();
            // Set after the close so that closing the key cannot replace the code the caller will
            // read.
            last_error_set(e);
            return false;
        }
    }
    const bool written = key.set_default_string_w(previous.data_w());
    // The backup goes only after the class is back, so a failed write can be repeated with the
    // same value.
    if (written)
        (void)key.delete_value("Folvane Backup");
    key.close();
    return written;
}

String current_open_command(const String& extension)
{
    const String dotted = dotted_extension(extension);
    RegistryKey key;
    String cls;
    // The user's own choice is asked first, then the machine-wide class, then the desktop. For
    // ".csv" the path ends in FileExts\.csv\UserChoice.
    String path = String::from_format("%s%s\\UserChoice", k_file_exts, dotted.data);
    if (key.open(PF_HKEY_CURRENT_USER, path.data, REGKEY_EXISTING, REGKEY_ACCESS_READ) != 0) {
        cls = key.get_string("Progid", REGKEY_WIDE);
        key.close();
    }
    if (is_blank_w(cls) && key.open(PF_HKEY_CLASSES_ROOT, dotted.data, REGKEY_EXISTING, REGKEY_ACCESS_READ) != 0) {
        cls = key.get_default_w();
        key.close();
    }
    if (is_blank_w(cls)) {
        // Nothing of ours or of the registry's: the desktop's own opener.
        const String ext = normalised_extension(extension);
        String command;
        const std::string line = pf_assoc_default_command(utf8_of_ansi(ext.data));
        // The desktop call works in UTF-8, hence code page 65001 for the way back to UTF-16.
        if (!line.empty())
            multibyte_to_wide(line.c_str(), static_cast<int>(line.size()), command, 65001);
        return command;
    }
    // A class that is named but has no key ends the search with an empty result; the desktop is
    // asked only when no class is named at all.
    if (key.open_w(PF_HKEY_CLASSES_ROOT, cls.data_w(), REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return String();
    String verb;
    // A default value here names the verb to use; blank or missing means "open". With the class
    // "csvfile" and no default, the command is read from csvfile\shell\open\command.
    if (key.open_sub("shell", REGKEY_EXISTING, REGKEY_ACCESS_READ) != 0) {
        verb = key.get_default_w();
        key.close();
    }
    if (is_blank_w(verb))
        verb = wide_text(u"open");
    String command;
    String sub = wide_text(u"shell\\");
    sub.append(verb);
    sub.append(wide_text(u"\\command"));
    if (key.open_sub_w(sub.data_w(), REGKEY_ACCESS_READ) != 0) {
        command = key.get_default_w();
        key.close();
    }
    // The class key is still open at this point and is let go together with anything above it.
    key.close_all();
    return command;
}

} // namespace kx
