// LogFileEditControl: view, copy and delete a log, choosing among a
// family of logs newest first.

#include "controls/pickers/kx_log_file_edit.h"

#include "controls/kx_button.h"
#include "controls/windows/kx_text_window.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/shell/pf_shell.h"
#include "platform/win/pf_win_types.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_shell.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace kx {

namespace {

constexpr int k_image_log = 2064;
constexpr int32_t k_view_button_flags = 2;
// The chooser's requested size in the window's size units and its flags.
constexpr int32_t k_choose_width = 104;
constexpr int32_t k_choose_height = 31;
constexpr uint32_t k_choose_flags = 0xF000000;

// The length is in bytes, so half of it is the number of UTF-16 units.
std::u16string u16(const String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)); }

String wide_of(const std::u16string& u)
{
    String w;
    w.set_w(u.data(), int(u.size()));
    return w;
}

std::u16string ascii(const String& s)
{
    std::u16string out;
    for (int i = 0; i < s.length; ++i)
        out += char16_t(static_cast<unsigned char>(s.data[i]));
    return out;
}

// Lower-cases one UTF-16 unit at a time. The result serves only as a sort key and is not shown.
std::u16string folded(const std::u16string& s)
{
    std::u16string out = s;
    for (char16_t& c : out)
        c = char16_t(std::towlower(wint_t(c)));
    return out;
}

void error_box(WindowBase* w, const std::u16string& text, Icon* icon)
{
    message_box_w(u"Error", text.c_str(), MESSAGE_BOX_ERROR, w, icon);
}

// Stays empty when the program's own path cannot be had.
String program_folder()
{
    String folder = app_file_path_w();
    if (folder.length > 0)
        path_remove_filename_w(folder);
    return folder;
}

} // namespace

Icon* picker_icon_log() { return stock_image(k_image_log); }

// Each entry is the time stamp, two spaces, a tab and the file name; log_choose cuts the name out
// again after the tab, so the two must agree on this layout.
std::vector<std::u16string> log_entries_sorted(const std::vector<LogFileEntry>& logs)
{
    std::vector<std::u16string> entries;
    entries.reserve(logs.size());
    for (const LogFileEntry& l : logs) {
        String stamp;
        l.modified.format(stamp, "yy/mm/dd HH:ii:ss");
        entries.push_back(ascii(stamp) + u"  \t" + l.name);
    }
    // Sorting the text downwards puts newer logs first because the stamp runs from year to second
    // in fixed-width fields: "24/03/05 10:00:00" comes before "24/02/28 23:59:59". The unfolded
    // comparison settles entries that differ only in case, so their order does not vary.
    std::sort(entries.begin(), entries.end(), [](const std::u16string& a, const std::u16string& b) {
        const std::u16string fa = folded(a), fb = folded(b);
        if (fa != fb)
            return fa > fb;
        return a > b;
    });
    return entries;
}

LogFileEditControl::LogFileEditControl()
{
    setup("Text Log Files (*.log;*.txt)", "log");
    feature_button_add("View", PICKER_COMMAND_VIEW_LOG, "Open the log file in the default text editor.",
                       k_view_button_flags, picker_icon_log(), nullptr);
}

// ===== Checking and choosing =====

bool LogFileEditControl::path_check(Icon* icon)
{
    // Works on a copy, so the field keeps what the user typed. Variables are expanded before the
    // syntax test, which thus judges the real path rather than the %name% form.
    String t = picker_trim_w(text_wide_get());
    if (t.length == 0) {
        message_at(u"The log filepath must be specified.", icon);
        return false;
    }
    (void)expand_environment_w(t);
    if (!path_is_valid_w(3, t)) {
        message_at(u"The log filepath is not legal syntax.", icon);
        return false;
    }
    return true;
}

// Turns a typed path or pattern into one absolute file path, in place. On failure or cancel path
// comes back empty, which callers take as the signal to stop. A null recycle means the chooser has
// no Recycle Bin checkbox; otherwise it carries the tick in and out.
void LogFileEditControl::log_choose(String& path, const char* prompt, Icon* icon, uint32_t flags, bool* recycle)
{
    WindowBase* w = window_nearest();
    (void)expand_environment_w(path);
    std::u16string p = u16(path);
    bool wildcard = p.find(u'*') != std::u16string::npos;
    if (!wildcard) {
        // Without a "*", the first "?" is widened to one, so "app?.log" becomes "app*.log" and
        // also finds "app12.log". Further question marks stay as they are.
        const size_t q = p.find(u'?');
        if (q != std::u16string::npos) {
            p[q] = u'*';
            wildcard = true;
        }
    }
    // A plain path without the flag skips the listing, so it is not checked for existence here.
    if (wildcard || (flags & LOG_CHOOSE_ALWAYS_LIST)) {
        String pattern = wide_of(p);
        // Only the search pattern is made absolute at this point. p keeps the folder as typed,
        // since the chosen name is joined to it below.
        if (!path_is_absolute_w(pattern))
            (void)path_make_absolute_w(pattern, base_folder_w);
        Vector<FileInfoW> found;
        (void)folder_entries_local_w(pattern.data_w(), found);
        std::vector<LogFileEntry> logs;
        for (int i = 0; i < found.count; ++i) {
            const FileInfoW& f = *found.get(i);
            if (f.attributes & 0x10)
                continue; // a folder is no log
            logs.push_back({u16(f.name), f.last_write.to_datetime()});
        }
        if (logs.empty()) {
            error_box(w, wildcard ? u"No logs were found." : u"The log file does not exist.", icon);
            path.clear();
            return;
        }
        std::u16string name;
        // A single match is taken without asking, unless the caller wants the list shown
        // regardless.
        if (logs.size() == 1 && !(flags & LOG_CHOOSE_ALWAYS_LIST)) {
            name = logs[0].name;
        } else {
            ListChoiceRequest request;
            request.parent = w;
            request.title = "Choose Log";
            request.prompt = prompt ? prompt : "Choose the log file to view.";
            request.icon = icon;
            request.entries = log_entries_sorted(logs);
            request.width = k_choose_width;
            request.height = k_choose_height;
            request.flags = k_choose_flags;
            if (recycle) {
                request.checkbox_text = "Put in Recycle Bin";
                request.checkbox_title = "Put In Recycle Bin";
                request.checkbox_tip = "If checked, the log file is moved to the Recycle Bin.  If unchecked, the log "
                                       "is permanently deleted.";
                request.checked = *recycle;
            }
            const DialogSlots& slots = dialog_slots();
            // The chooser may be open while the control is destroyed. An absent chooser slot
            // counts as a cancel.
            const ControlRef self(this);
            const bool confirmed = slots.list_choice && slots.list_choice(request);
            // chosen is an index into request.entries, so it is checked against both ends before
            // use. path belongs to the caller and can still be cleared when the control is gone.
            if (!self.alive() || !confirmed || request.chosen < 0 || size_t(request.chosen) >= request.entries.size()) {
                path.clear();
                return;
            }
            // The tick is taken over only after a confirmed choice; a cancel leaves the caller's
            // value alone.
            if (recycle)
                *recycle = request.checked;
            // "24/03/05 10:00:00  \tapp.log" gives "app.log". The first tab is the one after the
            // stamp, so a tab inside a file name does no harm.
            const std::u16string& e = request.entries[size_t(request.chosen)];
            name = e.substr(e.find(u'\t') + 1);
        }
        // The typed folder is kept and the pattern replaced: "/var/log/app*.log" with "app2.log"
        // chosen gives "/var/log/app2.log".
        const size_t slash = p.find_last_of(u"/\\");
        p = (slash == std::u16string::npos ? std::u16string() : p.substr(0, slash + 1)) + name;
    }
    path = wide_of(p);
    if (!path_is_absolute_w(path))
        (void)path_make_absolute_w(path, base_folder_w);
    // With a default extension of "log", a typed "trace" becomes "trace.log"; a name that has an
    // extension keeps it.
    if (default_ext_w.length > 0 && path_extension_index_w(path.data_w()) < 0) {
        path = wide_of(u16(path) + u"." + u16(default_ext_w));
    }
}

String LogFileEditControl::log_path_choose(const char* prompt, Icon* icon, uint32_t flags)
{
    if (!path_check(icon))
        return String();
    String path = picker_trim_w(text_wide_get());
    // Without a parent window the chooser step is skipped and the trimmed text is returned as
    // typed.
    if (parent_get())
        log_choose(path, prompt, icon, flags, nullptr);
    return path;
}

// ===== Actions =====

bool LogFileEditControl::log_open_external(const String& path)
{
    // Only a plain document goes to the desktop's opener: a log path that
    // names a program is shown as text instead of being run.
    const String narrow = picker_narrow_path(path, 65001);
    const std::string p(narrow.data ? narrow.data : "", size_t(narrow.length));
    // A leading "|" marks the narrowed path as UTF-8 and is not part of the name, so it is stepped
    // over before the document test.
    if (p.empty() || !pf_shell_plain_document(p[0] == '|' ? p.c_str() + 1 : p.c_str()))
        return false;
    WindowBase* w = window_nearest();
    // When a window is minimized, the log opens minimized too and does not take the focus.
    const int32_t show = w && w->any_minimized() ? PF_SW_SHOWMINNOACTIVE : PF_SW_SHOWNORMAL;
    return shell_open_in_w(path, program_folder(), show);
}

// The desktop's opener is tried first. If it is refused or fails, the file is read and shown in
// the text window, so an error box appears only when reading fails as well.
bool LogFileEditControl::view()
{
    Icon* icon = picker_icon_log();
    const String path = log_path_choose(nullptr, icon, 0);
    if (path.length == 0)
        return false;
    if (log_open_external(path))
        return true;
    WindowBase* w = window_nearest();
    String text;
    const int code = file_read_string_w(path.data_w(), text);
    if (code != 0) {
        error_box(w,
                  u"Failed to open log \"" + u16(path) + u"\":\r\n\r\n" +
                      u16(picker_widen_path(file_error_string(code), 0)),
                  icon);
        return false;
    }
    // The text window gets a bare pointer with no length, so the bytes read from the file have to
    // be ended by zeros here.
    text.append_bytes("\0\0", 2);
    (void)text_window_show(w, "View Log", text.data ? text.data : "", icon, TEXT_WINDOW_MODELESS);
    return true;
}

// Always goes through the list, even for one plain path, so the user confirms the file and the
// Recycle Bin tick before anything is removed. The tick starts set.
bool LogFileEditControl::delete_log()
{
    Icon* icon = picker_icon_delete();
    if (!is_visible() || !path_check(icon))
        return false;
    bool recycle = true;
    String path = picker_trim_w(text_wide_get());
    log_choose(path, "Choose which log should be deleted:", icon, LOG_CHOOSE_ALWAYS_LIST, &recycle);
    // Empty after a failure, a cancel or the control's destruction, so this return must come
    // before any further use of the control.
    if (path.length == 0)
        return false;
    WindowBase* w = window_nearest();
    if (!file_remove_w(path.data_w(), recycle ? 0x80 : 0)) {
        error_box(w, u"Failed to delete log file \"" + u16(path) + u"\".\r\n\r\n" + u16(last_error_text_w()), icon);
        return false;
    }
    message_box_w(u"Delete Log", u"The log was deleted successfully.", MESSAGE_BOX_INFORMATION, w, icon);
    return true;
}

// Puts the log on the clipboard as a file, not as its text. Validation runs first, so a rejected
// field opens no chooser.
bool LogFileEditControl::copy_to_clipboard()
{
    if (!validate(FILE_VALIDATE_COPY_LOG))
        return false;
    const String path = log_path_choose("Choose which log should be copied:", picker_icon_copy(), 0);
    if (path.length == 0)
        return false;
    Vector<String> names;
    names.add(path);
    return clipboard_set_files_w(names);
}

// ===== Menu =====

bool LogFileEditControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // The items here stand in for those of FileEditControl: the call at the end goes past it to
    // HistoryComboboxControl.
    if (!flag_test(CONTROL_DISABLED)) {
        menu.separator_add();
        menu.option_add("Browse for file\tCtrl+B", PICKER_COMMAND_BROWSE, picker_icon_browse(), 0);
        if (!text_is_blank()) {
            menu.option_add("View log file", PICKER_COMMAND_VIEW_LOG, picker_icon_log(), 0);
            menu.option_add("Explore folder", PICKER_COMMAND_EXPLORE, picker_icon_folder(), 0);
            if (!(file_options & FILE_EDIT_NO_COPY))
                menu.option_add("Copy file", PICKER_COMMAND_COPY, picker_icon_copy(), 0);
            menu.option_add("Delete log file", PICKER_COMMAND_DELETE, picker_icon_delete(), 0);
        }
    }
    return HistoryComboboxControl::context_menu_build(menu, source, at);
}

// True means the command was handled, even if viewing or deleting failed or was cancelled. Other
// commands, the menu's browse, explore and copy among them, go to FileEditControl.
bool LogFileEditControl::menu_command(int id)
{
    if (id == PICKER_COMMAND_VIEW_LOG) {
        (void)view();
        return true;
    }
    if (id == PICKER_COMMAND_DELETE) {
        (void)delete_log();
        return true;
    }
    return FileEditControl::menu_command(id);
}

} // namespace kx
