// The message view's attachment commands: open, open with, save, copy,
// view and drag out.

#include "client/viewer/attachment_files.h"
#include "client/viewer/viewer_strings.h"
#include "client/viewer/attachment_viewer_window.h"
#include "client/viewer/email_viewer_control.h"

#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_tree_choice_window.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_file.h"
#include "files/io/kx_temp_file.h"
#include "message/kx_mime_types.h"
#include "platform/text/pf_text_string.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell.h"
#include "system/shell/kx_shell_folders.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_drag_image.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace ostrel {

namespace {

using viewer_strings::wide_of;
using viewer_strings::kx_wide;
using viewer_strings::std_of;

// Turns the index of the pressed button into the hook's result. The extra buttons come first and
// give 1 to n; OK gives 1 in a question and 0 otherwise; Cancel or closing gives 0. In a question
// with extras, OK and the first extra would both give 1, so the callers here pass extras only
// without a question.
int box_default(kx::WindowBase* owner, const char* title, const std::u16string& text, uint32_t flags, bool question,
                const std::vector<std::pair<std::string, std::string>>& extra)
{
    kx::MessageWindow w;
    for (const auto& b : extra)
        (void)w.button_add(b.first.c_str(), b.second.c_str(), nullptr, nullptr);
    if (question)
        w.ok_cancel_buttons_add();
    else
        (void)w.ok_button_add();
    const std::u16string t = kx::pf_utf16_string(title ? title : "");
    const int r = w.run_w(owner, t.c_str(), text.c_str(), flags | kx::MESSAGE_BOX_CANCELLABLE);
    const int n = static_cast<int>(extra.size());
    if (r >= 0 && r < n)
        return r + 1;
    if (question)
        return r == n ? 1 : 0;
    return 0;
}

bool save_dialog_default(kx::WindowBase* owner, std::u16string& path, const std::u16string& filter,
                         const std::u16string& default_extension, const char* title)
{
    kx::String p = kx_wide(path);
    const std::u16string t = kx::pf_utf16_string(title ? title : "");
    // A cancelled dialog leaves the caller's path as it was; only an accepted one is written back.
    if (!kx::file_dialog_show(owner, kx::FILE_DIALOG_SAVE, p, kx_wide(filter), kx_wide(default_extension),
                              kx_wide(t)))
        return false;
    path = wide_of(p);
    return true;
}

bool open_default(const std::string& path, std::u16string& error)
{
    if (kx::shell_open_w(kx_wide(kx::pf_utf16_string(path))))
        return true;
    // The error text is fetched right after the failed open, before another call can replace the
    // last error.
    error = wide_of(kx::last_error_text_w());
    return false;
}

bool explore_default(const std::string& folder)
{
    return kx::explore_folder_w(kx_wide(kx::pf_utf16_string(folder)));
}

bool clipboard_default(const std::vector<std::string>& paths)
{
    kx::Vector<kx::String> names;
    for (const std::string& p : paths)
        names.add(kx_wide(kx::pf_utf16_string(p)));
    return kx::clipboard_set_files_w(names);
}

void beep_default() { (void)kx::system_sound_play_hand(); }

// Every entry is always filled, so the view's methods call through it without null checks.
AttachmentUi g_ui = {box_default, save_dialog_default, open_default, explore_default, clipboard_default, attachment_viewer_show,
                     beep_default};

// The root keeps its slash: "/a.txt" gives "/", while "/x/a.txt" gives "/x". A path without a
// slash gives an empty folder.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// A path without a slash is a name already and is returned whole; one that ends in a slash gives
// an empty name.
std::u16string name_of(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::string documents_folder()
{
    return kx::pf_utf8_string(wide_of(kx::documents_folder_w()));
}

} // namespace

AttachmentUi attachment_ui_set(const AttachmentUi& ui)
{
    // Returned so that the caller can restore the earlier hooks. A null member selects the default
    // again.
    const AttachmentUi old = g_ui;
    g_ui.box = ui.box ? ui.box : box_default;
    g_ui.save_dialog = ui.save_dialog ? ui.save_dialog : save_dialog_default;
    g_ui.open = ui.open ? ui.open : open_default;
    g_ui.explore = ui.explore ? ui.explore : explore_default;
    g_ui.clipboard_files = ui.clipboard_files ? ui.clipboard_files : clipboard_default;
    g_ui.view = ui.view ? ui.view : attachment_viewer_show;
    g_ui.beep = ui.beep ? ui.beep : beep_default;
    return old;
}

const AttachmentUi& attachment_ui() { return g_ui; }

// --- The view's operations ---

std::vector<int> EmailViewerControl::attachment_rows_selected()
{
    // The rows come in ascending order and as a copy, so the callers' loops do not depend on the
    // selection staying as it is while boxes are open.
    std::vector<int> rows;
    for (int r = 0; r < attachment_table.row_count(); r++)
        if (attachment_table.row_selected_get(r))
            rows.push_back(r);
    return rows;
}

// Goes from the row to its id, from there to the entry in shown.attachments, and by that entry's
// section number to the parsed message. Each step is checked, and null means that the row has no
// section. The pointer leads into message, so it must not be kept once another message may have
// been loaded.
const kx::CrackedEmailSection* EmailViewerControl::attachment_section(int row)
{
    if (row < 0 || row >= attachment_table.row_count())
        return nullptr;
    // The id, not the row number, is the index into shown.attachments. It is unsigned, so the
    // upper bound is the only one to test.
    const uint32_t id = attachment_table.row_id_get(row);
    if (id >= shown.attachments.size())
        return nullptr;
    const int32_t index = shown.attachments[id].section;
    if (index < 0 || index >= message.attachments.count)
        return nullptr;
    kx::CrackedEmailSection* const* slot = message.attachments.at(index);
    return slot ? *slot : nullptr;
}

std::u16string EmailViewerControl::attachment_row_name(int row)
{
    if (row < 0 || row >= attachment_table.row_count())
        return std::u16string();
    const uint32_t id = attachment_table.row_id_get(row);
    return id < shown.attachments.size() ? shown.attachments[id].filename : std::u16string();
}

// Makes the folder if need be. path is set only on success, and quiet suppresses the error box but
// not the false result.
bool EmailViewerControl::temp_folder_get(std::string& path, bool quiet)
{
    const std::string folder = temp_folder_path();
    std::u16string error;
    if (!attachment_folder_make(folder, error)) {
        if (!quiet)
            (void)g_ui.box(parent_get(), "Error",
                           u"Failed to create directory \"" + kx::pf_utf16_string(folder) + u"\"\r\n\r\n" + error,
                           kx::MESSAGE_BOX_ERROR, false, {});
        return false;
    }
    path = folder;
    return true;
}

bool EmailViewerControl::attachment_extension_require(std::u16string& name, const std::string& mime_type,
                                                      const char* title)
{
    // The call may complete the name from the MIME type, so name can come back changed. The box
    // appears only when no extension could be found.
    if (attachment_extension_ensure(name, mime_type))
        return true;
    (void)g_ui.box(parent_get(), title, attachment_no_extension_text(name), kx::MESSAGE_BOX_ERROR, false, {});
    return false;
}

// The common first step of open, open with, copy and drag out: writes the decoded attachment to
// the temporary folder and gives its path. With ATTACHMENT_QUIET the failures are reported by the
// result alone.
bool EmailViewerControl::attachment_save_temp(int row, std::string& path, uint32_t flags, const char* title)
{
    const kx::CrackedEmailSection* section = attachment_section(row);
    if (!section)
        return false;
    std::u16string name = attachment_row_name(row);
    if (name.empty())
        return false;
    // The name comes from the message, so it goes through attachment_safe_name before it becomes
    // part of a path.
    name = attachment_safe_name(name);
    const std::string type = std_of(section->content_type_get());
    // With ATTACHMENT_NEED_EXTENSION a name that gets no extension ends the save, with or without
    // a box. Without the flag one is added where possible, and the file is written either way.
    if (flags & ATTACHMENT_NEED_EXTENSION) {
        if ((flags & ATTACHMENT_QUIET) ? !attachment_extension_ensure(name, type)
                                       : !attachment_extension_require(name, type, title))
            return false;
    } else {
        (void)attachment_extension_ensure(name, type);
    }
    std::string folder;
    if (!temp_folder_get(folder, (flags & ATTACHMENT_QUIET) != 0))
        return false;
    std::u16string error;
    // Use the path returned here, not folder and name joined: the name may have been altered to
    // make it unique. An empty path means that writing failed.
    path = attachment_file_write_unique(folder, name, section->decoded, error);
    if (path.empty()) {
        if (!(flags & ATTACHMENT_QUIET))
            (void)g_ui.box(parent_get(), title,
                           u"Failed to save file to \"" + kx::pf_utf16_string(folder + "/" + kx::pf_utf8_string(name)) +
                               u"\"\r\n\r\n" + error,
                           kx::MESSAGE_BOX_ERROR, false, {});
        return false;
    }
    // The file must outlive this call, since another program, the clipboard or a drop target reads
    // it later; so it is removed only at exit.
    kx::file_delete_at_exit(kx_wide(kx::pf_utf16_string(path)));
    return true;
}

bool EmailViewerControl::attachment_open_allowed(const std::string& path)
{
    // Judges the name of the file actually written, which may have gained an extension that the
    // attachment's own name lacks.
    const std::u16string name = name_of(kx::pf_utf16_string(path));
    const OpenCheck check = attachment_open_check(name, blocked_patterns, open_restriction);
    switch (check.decision) {
    case OpenDecision::allow: return true;
    case OpenDecision::refuse:
        (void)g_ui.box(parent_get(), check.title, check.text, kx::MESSAGE_BOX_ERROR, false, {});
        return false;
    case OpenDecision::ask:
        // A question without extra buttons gives 1 for OK and 0 for anything else, so closing the
        // box counts as a refusal.
        return g_ui.box(parent_get(), check.title, check.text, kx::MESSAGE_BOX_WARNING, true, {}) == 1;
    }
    // Reached only if decision holds none of the three values; the file is then not opened.
    return false;
}

void EmailViewerControl::attachments_open()
{
    // Each attachment stands alone: one that cannot be saved, is refused or fails to open does not
    // keep the rest from being opened.
    for (const int row : attachment_rows_selected()) {
        std::string path;
        if (!attachment_save_temp(row, path, ATTACHMENT_NEED_EXTENSION, "Open Attachment"))
            continue;
        if (!attachment_open_allowed(path))
            continue;
        std::u16string error;
        if (!g_ui.open(path, error))
            (void)g_ui.box(parent_get(), "Open Attachment",
                           u"Failed to open file \"" + kx::pf_utf16_string(path) + u"\"\r\n\r\n" + error,
                           kx::MESSAGE_BOX_ERROR, false, {});
    }
}

// index is a place in the list that open_with_fill made for the context menu, and menu_row is the
// row it was made for. False means that the index or the row does not fit; once both do, the
// result is true even if the opening is refused or fails.
bool EmailViewerControl::attachment_open_with(int index)
{
    const int row = attachment_table.menu_row;
    if (index < 0 || index >= attachment_table.open_with.count || !attachment_section(row))
        return false;
    std::string path;
    if (!attachment_save_temp(row, path, 0, "Open Attachment") || !attachment_open_allowed(path))
        return true;
    const kx::OpenWithEntry& entry = *attachment_table.open_with.at(index);
    std::u16string error;
    if (!open_with_start(wide_of(entry.command), wide_of(entry.program), path, error))
        (void)g_ui.box(parent_get(), "Open Attachment", u"Failed to open attachment.\r\n\r\n" + error,
                       kx::MESSAGE_BOX_ERROR, false, {});
    return true;
}

void EmailViewerControl::attachments_copy()
{
    std::vector<std::string> paths;
    for (const int row : attachment_rows_selected()) {
        std::string path;
        // All or nothing: if one attachment cannot be saved, the clipboard keeps what it had. The
        // files already written stay until exit.
        if (!attachment_save_temp(row, path, 0, "Copy Attachment"))
            return;
        paths.push_back(path);
    }
    if (!paths.empty())
        (void)g_ui.clipboard_files(paths);
}

void EmailViewerControl::attachments_save()
{
    // The length of a wide string counts bytes, so less than 2 means not even one UTF-16 unit: no
    // folder has been remembered yet.
    if (attachment_save_folder.length < 2) {
        const std::string docs = documents_folder();
        attachment_save_folder = kx_wide(kx::pf_utf16_string(docs));
    }
    const std::vector<int> rows = attachment_rows_selected();
    // The dialogs below let other messages run, and the view may be destroyed meanwhile. self
    // tells whether this object still exists and has to be asked before any member is used.
    const kx::ControlRef self(this);
    for (const int row : rows) {
        const kx::CrackedEmailSection* section = attachment_section(row);
        if (!section)
            continue;
        std::u16string name = attachment_safe_name(attachment_row_name(row));
        (void)attachment_extension_ensure(name, std_of(section->content_type_get()));
        std::u16string folder = wide_of(attachment_save_folder);
        // Adds a slash only where one is missing: "/x" and "a.txt" give "/x/a.txt", and so does
        // "/x/".
        std::u16string path = folder + (folder.empty() || folder.back() == u'/' ? u"" : u"/") + name;
        std::u16string ext = attachment_extension_of(name);
        // Only the extension given to the dialog is put in lower case: for "Report.PDF" the filter
        // and the default extension use ".pdf", while the proposed name stays as it is.
        for (char16_t& c : ext)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        const std::u16string dot = ext.empty() ? std::u16string() : u"." + ext;
        // The content, type and charset are copied before the dialog opens, because section points
        // into the message, which may be replaced while the dialog is up. Do not use section after
        // that point.
        const kx::String bytes_in = section->decoded;
        const std::string type = std_of(section->type);
        const std::string charset = std_of(section->charset);
        if (!g_ui.save_dialog(parent_get(), path, attachment_save_filter(dot), dot, "Save Attachment")) {
            // Cancelling skips this attachment only, but the next round uses members again, so the
            // view must still exist.
            if (!self.alive())
                return;
            continue;
        }
        // The window or the view went while the dialog was open.
        if (!self.alive() || !parent_get())
            return;
        const std::string chosen = kx::pf_utf8_string(path);
        // Remembered at once, before the file is written, so the next attachment in this loop and
        // later saves start in the folder just chosen.
        attachment_save_folder = kx_wide(kx::pf_utf16_string(folder_of(chosen)));
        // The bytes written may differ from the decoded section, as type and charset take part;
        // the size reported below is that of the bytes written.
        const kx::String bytes = attachment_save_bytes(type, charset, bytes_in);
        kx::File f;
        const std::u16string w = path;
        bool ok = f.open_w(w.c_str(), kx::FILE_CREATE_ALWAYS | kx::FILE_NO_READ) == 0;
        // An empty attachment needs no write; opening has already created the empty file.
        ok = ok && (bytes.length == 0 || f.write(bytes.data, bytes.length));
        // close comes first so that it runs after a failed write too, and its own failure makes
        // the save fail.
        ok = f.close() && ok;
        if (!ok) {
            (void)g_ui.box(parent_get(), "Save Attachment",
                           u"Failed to save file to \"" + path + u"\"\r\n\r\n" + wide_of(kx::last_error_text_w()),
                           kx::MESSAGE_BOX_ERROR, false, {});
            continue;
        }
        // The box with the follow-up choices appears only when a single attachment was selected;
        // with several, a successful save goes on to the next without one.
        if (rows.size() != 1)
            continue;
        const std::string saved_folder = folder_of(chosen);
        const int pressed = g_ui.box(
            parent_get(), "Save Attachment",
            attachment_saved_text(name_of(path), kx::pf_utf16_string(saved_folder), bytes.length),
            kx::MESSAGE_BOX_INFORMATION, false,
            {{"Open", "Open the saved file in the default application that is associated with the filename extension."},
             {"Copy", "Copy the saved file to the clipboard."},
             {"Explore", "Open the folder where the file was saved in File Explorer."}});
        std::u16string error;
        // The numbers follow the order of the buttons in the list above: 1 "Open", 2 "Copy", 3
        // "Explore". Change both together. OK and closing give 0, and nothing more is done.
        if (pressed == 1)
            (void)g_ui.open(chosen, error);
        else if (pressed == 2)
            (void)g_ui.clipboard_files({chosen});
        else if (pressed == 3)
            (void)g_ui.explore(saved_folder);
    }
}

bool EmailViewerControl::attachment_drag_out(int row)
{
    std::string path;
    // The running drag is tested first, so that no temporary file is written for a drag that
    // cannot start.
    if (kx::ole_drag_in_progress() || !attachment_save_temp(row, path, ATTACHMENT_QUIET, "Drag and Drop"))
        return false;
    // The shell's file-drop list: the UTF-16 path, a zero, and a second.
    std::u16string list = kx::pf_utf16_string(path);
    list.resize(list.size() + 2, u'\0');
    kx::OleDataObject* data = new kx::OleDataObject();
    data->part_add(kx::DROP_CF_HDROP, kx_wide(list), true);
    data->allowed_effects = 1;
    data->bitmap = kx::drag_image_default();
    // The default picture is not the data object's own, so it must not free it.
    data->owns_bitmap = false;
    (void)kx::WindowBase::ole_drag_start(&attachment_table, data);
    // Gives up the reference held since new, after ole_drag_start has returned; data must not be
    // used after this.
    data->release();
    return true;
}

// --- The table ---

void AttachmentTableControl::open_with_fill(int row)
{
    // Cleared before any test, so each early return leaves an empty list instead of the entries of
    // an earlier row.
    open_with.clear();
    menu_row = row;
    if (!viewer || !viewer->attachment_section(row))
        return;
    std::string e = kx::pf_utf8_string(attachment_extension_of(viewer->attachment_row_name(row)));
    // A name without an extension falls back on the MIME type; if that gives none either, the list
    // stays empty.
    if (e.empty()) {
        const char* by_type = kx::extension_of_mime_type(std_of(viewer->attachment_section(row)->content_type_get()).c_str());
        e = by_type ? by_type : "";
    }
    if (e.empty())
        return;
    // The lookup gets the extension with its dot: "pdf" becomes ".pdf", and one that already has a
    // dot is left alone.
    if (e[0] != '.')
        e.insert(e.begin(), '.');
    kx::open_with_list(kx::String::from_cstr(e.c_str()), open_with);
}

bool AttachmentTableControl::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    // A click on a row while nothing is selected selects that row.
    int position = -1, column = -1;
    int row = -1;
    if (cell_at_point(at, position, column))
        row = display_row_get(position);
    // An existing selection is left alone, so a right click does not undo a choice of several
    // rows.
    if (row >= 0 && has_selection() == 0)
        (void)row_selected_set(row, true);
    if (row < 0)
        row = current_row_get();
    // Counted after the click may have selected a row, so that row is included; the count decides
    // which entries the menu gets.
    int selected = 0;
    for (int r = 0; r < row_count(); r++)
        selected += row_selected_get(r) ? 1 : 0;
    if (row < 0 || !row_selected_get(row)) {
        for (int r = 0; r < row_count() && row < 0; r++)
            if (row_selected_get(r))
                row = r;
    }
    // Must run before the entries are added, because the submenu below is built from open_with.
    open_with_fill(row);
    for (const AttachmentMenuEntry& e : attachment_menu_entries(selected)) {
        if (!e.submenu) {
            (void)menu.option_add(e.text.c_str(), e.command, nullptr, 0);
            continue;
        }
        kx::Menu* sub = menu.submenu_add(e.text.c_str(), nullptr, e.command);
        if (!sub)
            continue;
        // The command of an entry is EMAIL_COMMAND_OPEN_WITH_FIRST plus its place in open_with.
        // The second bound keeps the commands below EMAIL_COMMAND_OPEN_WITH_LAST, and further
        // programs are left out.
        for (int i = 0; i < open_with.count && i < EMAIL_COMMAND_OPEN_WITH_LAST - EMAIL_COMMAND_OPEN_WITH_FIRST; i++) {
            const kx::OpenWithEntry& entry = *open_with.at(i);
            // The length is in bytes and a unit takes two: 12 bytes make a name of 6 units. An
            // entry without a name is labelled from its program.
            const std::u16string text = entry.name.length > 1 ? std::u16string(entry.name.data_w(), size_t(entry.name.length / 2))
                                                              : open_with_display_name(entry.program);
            (void)sub->option_add_w(text.c_str(), EMAIL_COMMAND_OPEN_WITH_FIRST + i, nullptr, 0);
        }
    }
    return kx::TableControl::context_menu_build(menu, source, at);
}

bool AttachmentTableControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Other modifier bits are masked out before the comparison. Ctrl must be the only one of the
    // three held: Ctrl+Shift+C goes on to the table.
    const uint32_t mods = modifiers & (kx::KEY_MOD_SHIFT | kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT);
    if (viewer && mods == kx::KEY_MOD_CTRL && (key == 'C' || key == 'c')) {
        viewer->attachments_copy();
        return true;
    }
    return kx::TableControl::key_down(key, modifiers);
}

bool AttachmentTableControl::drag_begin(int x, int y, intptr_t argument)
{
    const int row = display_row_at_point(kx::Point(x, y));
    // A drag that starts outside the rows, or in a table without a viewer, is left to the table's
    // own handling.
    if (!viewer || row < 0)
        return kx::TableControl::drag_begin(x, y, argument);
    // Dragging an unselected row makes it the only selected one. A selected row leaves the
    // selection as it is, but only the row under the pointer is dragged out.
    if (!row_selected_get(row)) {
        for (int r = 0; r < row_count(); r++)
            (void)row_selected_set(r, r == row);
    }
    return viewer->attachment_drag_out(row);
}

} // namespace ostrel
