/*
 * Opens files, folders and programs through the shell, and does a few desktop-wide jobs:
 * minimising windows, announcing changed file associations and finding viewer windows by title.
 * The open, edit and explore calls end in execute, which makes the one shell call and leaves the
 * last error at 0 on success. The 8-bit calls first convert to UTF-16, using separate helpers for
 * paths and for plain texts because only paths may carry the UTF-8 marker. Error messages go
 * through box_hook, which callers can replace.
 */
#include "system/shell/kx_shell.h"

#include "system/os/kx_os_version.h"
#include "system/ole/kx_com_object.h"
#include "system/shell/kx_shell_folders.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_shell.h"
#include "platform/shell/pf_shell_dispatch.h"
#include "platform/win/pf_win.h"

#include <cstdio>

namespace kx {

namespace {

void box_to_stderr(const char* title, const char* text) { std::fprintf(stderr, "%s: %s\n", title, text); }

// Not null at any time: shell_box_hook_set puts the stderr version back when given null, so it is
// called without a check.
ShellBoxFn box_hook = box_to_stderr;

// A String's UTF-16 text as a zero-terminated pointer ("" for none).
const char16_t* units(const String& s) { return s.length > 0 ? s.data_w() : u""; }

String wide_ansi(const String& narrow)
{
    String w;
    if (narrow.length > 0)
        multibyte_to_wide(narrow.data, narrow.length, w, CP_ANSI_CODEPAGE);
    return w;
}

String wide_path(const String& narrow)
{
    String w;
    if (narrow.length > 0)
        (void)path_to_wide(narrow, w, CP_ANSI_CODEPAGE);
    return w;
}

String wide_of_cstr(const char* s)
{
    String w;
    if (s && s[0])
        multibyte_to_wide(s, KX_ALL, w, CP_ANSI_CODEPAGE);
    return w;
}

bool execute(const String& file, const String& parameters, const String& folder, const char16_t* verb,
             int32_t show)
{
    // Cleared so that an error left by earlier work is not taken for this call's.
    pf_last_error_set(0);
    const intptr_t result = pf_shell_execute_w(verb, units(file), units(parameters), units(folder), show);
    // Windows retries an open refused with access denied as "runas", which
    // raises the elevation prompt for any file handed in. The refusal stands
    // here: the last error (5) says why.
    if (result <= 32)
        return false;
    // The shell may leave an error behind even when it succeeds; callers see 0 after a success.
    pf_last_error_set(0);
    return true;
}

} // namespace

// Returns the previous hook, so that a caller can put it back later.
ShellBoxFn shell_box_hook_set(ShellBoxFn fn)
{
    ShellBoxFn old = box_hook;
    box_hook = fn ? fn : box_to_stderr;
    return old;
}

bool shell_execute_w(const String& file, const String& parameters, const String& folder, const char16_t* verb,
                     int32_t show)
{
    if (file.length == 0) {
        pf_last_error_set(PF_ERROR_INVALID_NAME);
        return false;
    }
    return execute(file, parameters, folder, verb, show);
}

bool shell_execute(const String& file, const String& parameters, const String& folder, const char* verb)
{
    if (file.length == 0) {
        pf_last_error_set(PF_ERROR_INVALID_NAME);
        return false;
    }
    const String wide_verb = wide_of_cstr(verb);
    // A null verb asks the shell for the file type's default action.
    const char16_t* v = wide_verb.length > 0 ? wide_verb.data_w() : nullptr;
    if (file.data[0] == PATH_UTF8_MARKER || (folder.length > 0 && folder.data[0] == PATH_UTF8_MARKER))
        return shell_execute_w(wide_path(file), wide_ansi(parameters), wide_path(folder), v, PF_SW_SHOWNORMAL);

    String target = file;
    if (file.starts_with_cstr("file:///")) {
        // On Windows the rest after "file:///" is a drive path; here the
        // path begins at the third slash, the root.
        String rest = file.mid(7, file.length - 7);
        if (path_exists(rest.data)) {
            target = rest;
        } else {
            (void)url_decode(rest, 0);
            if (path_exists(rest.data)) {
                target = rest;
            } else {
                // Neither form was found as an 8-bit path. The decoded bytes are now read as UTF-8
                // and handed on, which leaves it to the shell to open the file or give the error.
                String w;
                multibyte_to_wide(rest.data, rest.length, w, CP_UTF8_CODEPAGE);
                return shell_execute_w(w, wide_ansi(parameters), wide_path(folder), v, PF_SW_SHOWNORMAL);
            }
        }
    }
    return execute(wide_path(target), wide_ansi(parameters), wide_path(folder), v, PF_SW_SHOWNORMAL);
}

bool shell_open(const String& file) { return shell_execute(file, String(), String(), nullptr); }

bool shell_open_w(const String& file) { return shell_execute_w(file, String(), String(), nullptr, PF_SW_SHOWNORMAL); }

bool shell_open_in(const String& file, const String& folder) { return shell_execute(file, String(), folder, nullptr); }

bool shell_open_in_w(const String& file, const String& folder, int32_t show)
{
    return shell_execute_w(file, String(), folder, nullptr, show);
}

bool shell_edit(const String& file, const String& folder) { return shell_execute(file, String(), folder, "edit"); }

bool shell_edit_w(const String& file, const String& folder)
{
    return shell_execute_w(file, String(), folder, u"edit", PF_SW_SHOWNORMAL);
}

bool explore_folder_w(const String& folder)
{
    if (!path_is_valid_w(128, folder)) {
        pf_last_error_set(PF_ERROR_DIRECTORY);
        return false;
    }
    if (!folder_exists_w(units(folder))) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    String with_separator = folder;
    // The folder goes to the shell with a closing separator, "/srv" as "/srv/"; the caller's
    // String is untouched, as this is a copy.
    if (!with_separator.ends_with_any_of_w(u"/\\"))
        with_separator.append_bytes(u"/", 2);
    return shell_execute_w(with_separator, String(), String(), u"explore", PF_SW_SHOWNORMAL);
}

bool run_system_command(const String& command, int flags)
{
    String program = command;
    String parameters;
    // Splits at the first blank: "tool -a b" gives the program "tool" and the parameters "-a b".
    // Quotes have no meaning here, so the program's own name must not contain a blank.
    const int blank = command.find_char(' ');
    if (blank >= 0) {
        program = command.mid(0, blank);
        parameters = command.mid(blank + 1, command.length - blank - 1);
    }
    const char* verb = (flags & SYSTEM_COMMAND_ELEVATED) ? "runas" : nullptr;
    void* token = nullptr;
    const bool native = (flags & SYSTEM_COMMAND_NATIVE) && os_is_64bit();
    // Redirection must be off before the start and restored after it, whether or not the start
    // succeeded. If it cannot be turned off, nothing is run.
    if (native && !wow64_redirection_disable(token)) {
        box_hook("Error", "Unable to disable the 64-bit redirector.");
        return false;
    }
    const bool ok = shell_execute(program, parameters, system_folder(), verb);
    if (native) {
        // Kept across the revert, which could otherwise replace the error that explains a failed
        // start.
        const uint32_t error = pf_last_error();
        (void)wow64_redirection_revert(token);
        pf_last_error_set(error);
    }
    return ok;
}

void minimise_all_windows()
{
    // The class has to be registered before create_shell_application can make an object of it.
    pf_shell_application_class_register();
    ComObject shell;
    if (!shell.create_shell_application())
        return;
    void* dispatch = nullptr;
    if (!shell.query(PF_IID_ISHELLDISPATCH, &dispatch))
        return;
    auto* d = static_cast<PfShellDispatch*>(dispatch);
    // Exceptions end here, so the reference obtained by query is released on this path too.
    try {
        (void)d->minimize_all();
    } catch (...) {
    }
    d->release();
}

// True says that the entry point exists and was called, not that the notice was delivered: an
// exception from it is swallowed.
bool shell_notify_assoc_changed()
{
    const ShellEntryPoints& shell = shell_entry_points();
    if (!shell.change_notify)
        return false;
    try {
        shell.change_notify(PF_SHCNE_ASSOCCHANGED, PF_SHCNF_IDLIST, nullptr, nullptr);
    } catch (...) {
    }
    return true;
}

namespace {

// The window enumeration passes on a single value, so handler and context travel together by
// address. The object lives on the stack of attachment_viewers_enum, so the address holds only
// during that call.
struct ViewerWalk {
    AttachmentViewerHandler handler;
    void* context;
};

// True continues the enumeration. Windows with another title are passed over, and for a match the
// handler's answer decides.
bool viewer_visit(HWND window, LPARAM lparam)
{
    static constexpr char16_t k_title[] = u"Korvex Attachment Viewer";
    constexpr int32_t k_units = sizeof k_title / sizeof k_title[0];
    // One unit more than the title and its zero need. The title has 24 units; a longer one that
    // begins the same way reads as 25 and is rejected, where a tighter buffer would cut it down to
    // a match.
    char16_t title[k_units + 1] = {};
    const int32_t n = pf_get_window_text_w(window, title, k_units + 1);
    if (n != k_units - 1)
        return true;
    for (int32_t i = 0; i < n; ++i)
        if (title[i] != k_title[i])
            return true;
    auto* walk = reinterpret_cast<ViewerWalk*>(lparam);
    return walk->handler(window, walk->context);
}

} // namespace

void attachment_viewers_enum(AttachmentViewerHandler handler, void* context)
{
    // viewer_visit calls the handler without testing it, so null must stop here.
    if (!handler)
        return;
    ViewerWalk walk{handler, context};
    (void)pf_enum_windows(viewer_visit, reinterpret_cast<LPARAM>(&walk));
}

} // namespace kx
