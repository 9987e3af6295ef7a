// The compose window's attachment table and its commands.

#include "client/compose/compose_attachments.h"

#include "client/compose/compose_window.h"
#include "client/viewer/attachment_files.h"
#include "client/viewer/attachment_viewer_window.h"
#include "controls/combo/kx_combobox.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "message/kx_email_body.h"
#include "platform/text/pf_text_string.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_menu.h"
#include "system/sound/kx_sound_thread.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

namespace ostrel {

using kx::String;

namespace {

// The Content-Type list as it is kept; the cell's list is sorted. A
// Mozilla XUL document is application/vnd.mozilla.xul+xml: "vnd" is no
// top-level media type.
const char* const k_content_types[] = {
    "audio/x-aac", "multipart/alternative", "video/x-msvideo", "image/bmp", "application/vnd.ms-htmlhelp",
    "text/css", "text/csv", "application/xml-dtd", "application/x-dvi", "application/EDIFACT",
    "application/vnd.ms-excel", "application/x-shockwave-flash", "multipart/form-data", "image/gif",
    "application/winhlp", "text/html", "image/vnd.microsoft.icon", "application/java-archive",
    "application/java-serialized-object", "text/x-java-source", "application/java-vm", "application/javascript",
    "image/jpeg", "application/json", "application/x-latex", "audio/midi", "message/rfc822", "multipart/mixed",
    "video/mp4", "audio/mpeg", "video/mpeg", "audio/ogg", "video/ogg", "application/pdf",
    "application/pgp-encrypted", "application/pgp-signature", "image/vnd.adobe.photoshop",
    "application/x-httpd-php", "application/x-httpd-php-source", "text/plain", "image/png",
    "application/vnd.ms-powerpoint", "video/quicktime", "application/x-rar-compressed", "audio/vnd.rn-realaudio",
    "multipart/related", "text/rtf", "application/x-silverlight-app", "application/octet-stream",
    "application/x-stuffit", "application/x-tar", "image/tiff", "application/x-bittorrent",
    "application/x-font-ttf", "audio/x-wav", "audio/x-ms-wma", "video/x-ms-wmv", "application/msword",
    "application/vnd.ms-word.document.macroenabled.12", "application/vnd.ms-word.template.macroenabled.12",
    "application/vnd.ms-works", "application/EDI-X12", "application/xhtml+xml", "text/xml",
    "application/vnd.ms-xpsdocument", "application/vnd.mozilla.xul+xml", "application/zip",
};

// Stands in g_dialog until another dialog is set. path carries the start folder in and the chosen
// files out, so the result is read from it only after the call succeeds. False means a cancelled
// dialog or a result with no path in it.
bool system_dialog(ComposeWindow& window, const std::u16string& folder, std::vector<std::u16string>& paths)
{
    String path;
    path.set_w(folder.data(), int(folder.size()));
    String filter;
    // The filter is pairs of label and pattern, each ended by a zero unit, so it needs its counted
    // length: a read up to the first zero would stop after the label. The array holds 21 units,
    // and the minus 1 drops only the terminator the compiler adds, leaving 20 with the last
    // written zero kept.
    const char16_t all[] = u"All Files (*.*)\0*.*\0";
    filter.set_w(all, int(sizeof all / sizeof all[0]) - 1);
    String title;
    const char16_t caption[] = u"Add Attachments";
    title.set_w(caption, int(sizeof caption / sizeof caption[0]) - 1);
    if (!kx::file_dialog_w(window.hwnd_get(),
                           kx::FILE_DIALOG_MULTIPLE | kx::FILE_DIALOG_MUST_EXIST | kx::FILE_DIALOG_FULL_PATHS, path,
                           filter, String(), title))
        return false;
    // The folder joined with the first name, then each further full path
    // after ';'.
    const std::u16string all_paths(path.data_w() ? path.data_w() : u"", size_t(path.length / 2));
    size_t start = 0;
    // For "C:\a.txt;C:\b.txt" the first ';' is at 8, giving units 0 to 7. The search then starts
    // at 9, finds no more, takes the rest up to 17 and leaves start at 18, which ends the loop.
    while (start <= all_paths.size()) {
        size_t end = all_paths.find(u';', start);
        if (end == std::u16string::npos)
            end = all_paths.size();
        // Two separators in a row, or one at the end, give an empty piece, which is dropped.
        if (end > start)
            paths.push_back(all_paths.substr(start, end - start));
        start = end + 1;
    }
    return !paths.empty();
}

// Holds a plain function pointer, never null: it starts as system_dialog, and the setter turns
// null back into that.
std::atomic<ComposeAttachmentDialog> g_dialog{system_dialog};

// A wide String counts its length in bytes, so "ab" has length 4 and gives 2 units. Null data
// gives an empty string.
std::u16string units_of(const String& wide)
{
    return std::u16string(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
}

// The UTF-16 form of an 8-bit path: '|' and UTF-8, or the code page's
// bytes (ASCII and UTF-8 alike read as UTF-8 here).
std::u16string units_of_path(const String& path)
{
    const char* p = path.data ? path.data : "";
    int n = path.length;
    // The '|' only marks the encoding and is no part of the path: "|a.txt" with length 6 becomes
    // "a.txt" with length 5.
    if (n > 0 && p[0] == '|') {
        ++p;
        --n;
    }
    return kx::pf_utf16_string(p, size_t(n));
}

// Cuts after the last separator of either kind: in "C:\docs\a.txt" that is at 7, so the name
// starts at 8. Text without a separator comes back whole, and text that ends in one gives an empty
// name.
std::u16string name_part(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string size_text(int64_t bytes)
{
    return units_of(String::from_int64_grouped_w(bytes));
}

} // namespace

const std::vector<std::string>& compose_content_types()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<std::string> sorted = [] {
        std::vector<std::string> v(std::begin(k_content_types), std::end(k_content_types));
        // Letters are compared in lower case, otherwise a capital would sort ahead of every small
        // letter. "application/EDI-X12" still comes before "application/EDIFACT", as '-' is below
        // 'f'. The casts are needed because tolower is undefined for negative char values.
        std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
            });
        });
        return v;
    }();
    return sorted;
}

// The returned pointer can be passed back later to restore the earlier dialog. The exchange is a
// single atomic step, so no other change can fall between reading the old value and storing the
// new one.
ComposeAttachmentDialog compose_attachment_dialog_set(ComposeAttachmentDialog dialog)
{
    return g_dialog.exchange(dialog ? dialog : system_dialog);
}

// ===== The table =====

void ComposeAttachmentTable::make(bool embedded)
{
    // A second call does nothing, so columns and buttons are not doubled.
    if (column_count() > 0)
        return;
    settings_key_set("Attachments");
    // The columns must be added in the order of the ATTACHMENT_COLUMN_ values, because all cell
    // access goes by those numbers.
    kx::TableColumn* filename = column_add("Filename", kx::TABLE_COLUMN_WIDE, 0, 3.0);
    if (filename) {
        // A name is typed, not picked.
        filename->editor.reset(kx::control_create_by_type(kx::CONTROL_TYPE_EDITBOX));
        // The column's editor owns the control and control_template only points at it, so
        // replacing the editor means setting the template again.
        filename->control_template = filename->editor.get();
    }
    column_add("Size", kx::TABLE_COLUMN_READ_ONLY | kx::TABLE_COLUMN_RIGHT, 0, 1.5);
    // The list is filled only if the column was made and its editor really is a combobox;
    // otherwise the column stays without entries.
    if (kx::TableColumn* type = column_add("Content-Type", kx::TABLE_COLUMN_DROP_BUTTON, 0, 1.3))
        if (auto* list = dynamic_cast<kx::ComboboxControl*>(type->editor.get()))
            list->entries_add(compose_content_types(), 0);
    if (kx::TableColumn* charset = column_add("Encoding", kx::TABLE_COLUMN_DROP_BUTTON, 0, 1.3))
        if (auto* list = dynamic_cast<kx::ComboboxControl*>(charset->editor.get()))
            list->charsets_add();
    // Embedded comes last, so leaving it out does not shift the other column numbers. The window
    // touches this column only while embedded_column_shown is set, so that flag has to agree with
    // embedded here.
    if (embedded)
        check_column_add("Embedded", 0, 0);
    multi_select_enable();
    // The columns share the width out between them: no scrollbar under
    // them unless the user widens one past it.
    horizontal_scroll_as_needed = true;
    flags_set(kx::CONTROL_TAKES_FILE_DROPS);
    // The button ids are the same ones the context menu uses and ComposeWindow::attachment_command
    // carries out; a new command needs an entry in each place, and in menu_command.
    feature_button_add("Add", COMPOSE_COMMAND_ADD_ATTACHMENTS,
                       "Browse the hard drive for a file that should be attached to the email.", nullptr, 0, nullptr,
                       "F2");
    feature_button_add("Delete", COMPOSE_COMMAND_DELETE_ATTACHMENTS,
                       "Delete the currently selected attachment.  This does not affect the original file.", nullptr,
                       kx::TABLE_BUTTON_NEEDS_CURRENT, nullptr, nullptr);
    feature_button_add("Edit", COMPOSE_COMMAND_EDIT_ATTACHMENT,
                       "Edit the currently selected attachment (in text form).  This does not affect the original "
                       "file.",
                       nullptr, kx::TABLE_BUTTON_NEEDS_CURRENT, nullptr, nullptr);
    feature_button_add("Paste", COMPOSE_COMMAND_PASTE_ATTACHMENT, "Paste the clipboard as a new attachment.", nullptr,
                       0, nullptr, nullptr);
    feature_button_add("Resize", COMPOSE_COMMAND_RESIZE, "Reduce the size of an image attachment.", nullptr,
                       kx::TABLE_BUTTON_NEEDS_CURRENT, nullptr, nullptr);
    feature_button_add("View", COMPOSE_COMMAND_VIEW_ATTACHMENT,
                       "Display the selected attachments.  This is safe for all types of attachments.", nullptr,
                       kx::TABLE_BUTTON_NEEDS_ROWS, nullptr, nullptr);
    menu_feature_button_add();
}

bool ComposeAttachmentTable::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    menu.option_add("&Add\tF2", COMPOSE_COMMAND_ADD_ATTACHMENTS, nullptr, 0);
    // Commands that work on an existing row are offered only when there is one. Add and Paste work
    // on an empty table too.
    if (row_count() > 0) {
        menu.option_add("&Delete", COMPOSE_COMMAND_DELETE_ATTACHMENTS, nullptr, 0);
        menu.option_add("&Edit", COMPOSE_COMMAND_EDIT_ATTACHMENT, nullptr, 0);
    }
    menu.option_add("&Paste", COMPOSE_COMMAND_PASTE_ATTACHMENT, nullptr, 0);
    if (row_count() > 0) {
        menu.option_add("&View", COMPOSE_COMMAND_VIEW_ATTACHMENT, nullptr, 0);
        menu.option_add("&Resize", COMPOSE_COMMAND_RESIZE, nullptr, 0);
    }
    menu.separator_add();
    // The base class gets the menu last, so whatever it adds follows the separator.
    return kx::TableControl::context_menu_build(menu, source, at);
}

bool ComposeAttachmentTable::menu_command(int id)
{
    // True means the id was passed on, not that the command changed anything. Other ids, and all
    // ids while window is null, go to the base class.
    if (window && (id == COMPOSE_COMMAND_ADD_ATTACHMENTS || id == COMPOSE_COMMAND_DELETE_ATTACHMENTS ||
                   id == COMPOSE_COMMAND_VIEW_ATTACHMENT || id == COMPOSE_COMMAND_EDIT_ATTACHMENT ||
                   id == COMPOSE_COMMAND_PASTE_ATTACHMENT || id == COMPOSE_COMMAND_RESIZE)) {
        // Through the window's command, as its menu bar's options go.
        window->command(id);
        return true;
    }
    return kx::TableControl::menu_command(id);
}

void ComposeAttachmentTable::layout()
{
    // The base layout runs first, so the inner rectangle is read after it has placed things.
    kx::TableControl::layout();
    const kx::Rect in = inner_rect();
    // The right edge is counted as inside: left 0 and right 99 make a width of 100.
    const int width = in.right - in.left + 1;
    // The columns are fitted once for each new width. With an unchanged width the method stops
    // here, so widths the user has dragged stay as they are. fitting_ stops a nested call, should
    // the fitting itself lead to another layout.
    if (fitting_ || width < 1 || width == fitted_width_)
        return;
    fitting_ = true;
    fitted_width_ = width;
    // Changed column widths make the layout just done out of date, so the base layout runs once
    // more. The base is called by name so that this method isn't entered again.
    if (columns_fit(1, 2))
        kx::TableControl::layout();
    fitting_ = false;
}

bool ComposeAttachmentTable::key_down(uint32_t key, uint32_t modifiers)
{
    // Only these three modifiers count. Delete must come with none of them, so Shift+Delete, for
    // one, goes to the base class.
    const uint32_t held = modifiers & (kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT | kx::KEY_MOD_ALT);
    // While a cell is being edited, Delete and Ctrl+V belong to its text. Without the cell_editor
    // test, Delete would remove whole rows under the user's typing.
    if (window && key == kx::KEY_DELETE && held == 0 && cell_editor == nullptr) {
        (void)window->attachment_command(COMPOSE_COMMAND_DELETE_ATTACHMENTS);
        return true;
    }
    // Ctrl+V pastes the clipboard as a new attachment.
    if (window && key == 0x56 && held == kx::KEY_MOD_CTRL && cell_editor == nullptr) {
        (void)window->attachment_command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        return true;
    }
    return kx::TableControl::key_down(key, modifiers);
}

// Takes UTF-16 paths; files_dropped takes the 8-bit ones. Both end in attachments_drop, and both
// refuse the drop while the table has no window.
bool ComposeAttachmentTable::files_dropped_w(const kx::DropDescription&, const kx::Vector<String>& paths)
{
    if (!window)
        return false;
    std::vector<std::u16string> list;
    for (int i = 0; i < paths.count; ++i)
        list.push_back(units_of(*paths.get(i)));
    window->attachments_drop(list);
    return true;
}

bool ComposeAttachmentTable::files_dropped(const kx::DropDescription&, const kx::Vector<String>& paths)
{
    if (!window)
        return false;
    std::vector<std::u16string> list;
    for (int i = 0; i < paths.count; ++i)
        list.push_back(units_of_path(*paths.get(i)));
    window->attachments_drop(list);
    return true;
}

// ===== The window's attachment operations =====

int ComposeWindow::attachment_add_w(const char16_t* name, const String& data, const char* content_id,
                                    uint32_t flags, const char* charset)
{
    // The new row's number is also the index of its element in attachments. Every later step
    // relies on that, and -1 tells the caller that neither was made.
    const int row = attachment_table.row_add();
    if (row < 0)
        return -1;
    const std::u16string shown = name ? name : u"";
    (void)attachment_table.cell_text_set_w(row, ATTACHMENT_COLUMN_FILENAME, shown.c_str());
    (void)attachment_table.cell_text_set_w(row, ATTACHMENT_COLUMN_SIZE, size_text(data.length).c_str());
    // The media type is worked out from the file name alone; the bytes are not looked at.
    String name_w;
    name_w.set_w(shown.data(), int(shown.size()));
    (void)attachment_table.cell_text_set(row, ATTACHMENT_COLUMN_CONTENT_TYPE, kx::mime_type_of_file_name_w(name_w));
    (void)attachment_table.cell_text_set(row, ATTACHMENT_COLUMN_ENCODING, charset ? charset : "");
    if (embedded_column_shown)
        (void)attachment_table.cell_checked_set(row, ATTACHMENT_COLUMN_EMBEDDED, (flags & ATTACHMENT_ADD_EMBEDDED) != 0);
    // Grows the vector until the row has an element: for row 2 with one element, two are added.
    // The reference below is taken only afterwards, since growing may move the elements.
    while (attachments.count <= row)
        (void)attachments.add_new();
    ComposeAttachment& a = *attachments.at(row);
    // The index may already have held an element, so it is reset first; a path or content id left
    // in it would otherwise pass to the new attachment.
    a = ComposeAttachment();
    a.data = data;
    a.content_id = String::from_cstr(content_id ? content_id : "");
    // Adds to the selection and does not clear it. A caller that wants only the new rows selected
    // clears the others first, as attachments_add_dialog does.
    if (flags & ATTACHMENT_ADD_SELECT)
        (void)attachment_table.row_selected_set(row, true);
    attachment_table.invalidate();
    attachment_table.feature_buttons_update();
    return row;
}

// Brings the Size cell in line with the element's bytes, and has to be called after they are
// replaced. A row without an element is ignored.
void ComposeWindow::attachment_size_show(int row)
{
    if (row < 0 || row >= attachments.count)
        return;
    (void)attachment_table.cell_text_set_w(row, ATTACHMENT_COLUMN_SIZE, size_text(attachments.at(row)->data.length).c_str());
    attachment_table.invalidate();
}

bool ComposeWindow::attachment_add_file_w(const std::u16string& path, uint32_t flags)
{
    // An empty path, or one of only spaces and tabs, is refused without a message.
    if (path.find_first_not_of(u" \t") == std::u16string::npos)
        return false;
    String data;
    const int code = kx::file_read_string_w(path.c_str(), data);
    // Zero is success. Any other code is shown to the user here, so callers need no message of
    // their own and can go on with their next file.
    if (code != 0) {
        const std::u16string text = u"Failed to open file \"" + path + u"\"\r\n\r\n" +
                                    kx::pf_utf16_string(std::string(kx::file_error_text(code)));
        message_box_w(u"Error", text.c_str(), 0, nullptr);
        return false;
    }
    return attachment_add_w(name_part(path).c_str(), data, nullptr, flags, nullptr) >= 0;
}

// Returns how many files were really attached: if the specification names three and one can't be
// read, the answer is 2.
int ComposeWindow::attachments_add_spec(const char* spec)
{
    if (!spec || !*spec)
        return 0;
    kx::Vector<String> files;
    kx::file_spec_resolve(spec, files, String(), nullptr, nullptr, kx::SPEC_COMMENTS);
    int added = 0;
    for (int i = 0; i < files.count; ++i)
        added += attachment_add_file_w(units_of_path(*files.get(i)), 0) ? 1 : 0;
    return added;
}

void ComposeWindow::attachments_add_dialog()
{
    std::vector<std::u16string> paths;
    // A cancelled dialog leaves the selection, the remembered folder and the current item
    // untouched.
    if (!g_dialog.load()(*this, units_of(attachment_folder), paths))
        return;
    // Clears the old selection so that only the files added now end up selected.
    for (int r = 0; r < attachment_table.row_count(); ++r)
        (void)attachment_table.row_selected_set(r, false);
    bool folder_set = false;
    for (const std::u16string& p : paths) {
        (void)attachment_add_file_w(p, ATTACHMENT_ADD_SELECT);
        // Only the first path decides the folder, even if that file could not be read. The
        // separator is kept, so "C:\docs\a.txt" gives "C:\docs\". A first path without a separator
        // leaves the old folder in place.
        if (!folder_set) {
            // The next dialog opens where the first file was.
            const size_t slash = p.find_last_of(u"/\\");
            if (slash != std::u16string::npos) {
                const std::u16string folder = p.substr(0, slash + 1);
                attachment_folder.set_w(folder.data(), int(folder.size()));
            }
            folder_set = true;
        }
    }
    attachments_item_select();
}

void ComposeWindow::attachments_drop(const std::vector<std::u16string>& paths)
{
    // Read before any row is added, since adding may itself change the current cell.
    const bool had_current = attachment_table.current_cell_valid();
    for (int r = 0; r < attachment_table.row_count(); ++r)
        (void)attachment_table.row_selected_set(r, false);
    int first = -1;
    for (const std::u16string& p : paths) {
        // The row count before the add is the index the new row will get. first keeps that of the
        // first file that was attached, and stays -1 if none was.
        const int before = attachment_table.row_count();
        if (attachment_add_file_w(p, 0) && first < 0)
            first = before;
    }
    // A single dropped file takes the focus to its name. Several take it only if no cell was
    // current before, so a larger drop does not move the user away from their place.
    if (first >= 0 && (paths.size() == 1 || !had_current))
        (void)attachment_table.cell_focus(first, ATTACHMENT_COLUMN_FILENAME, 0);
}

// Gives the selected rows in ascending order. With none selected the current row stands in, if it
// lies within the table; an empty result means there is nothing to act on.
std::vector<int> ComposeWindow::attachment_rows()
{
    std::vector<int> rows;
    for (int r = 0; r < attachment_table.row_count(); ++r)
        if (attachment_table.row_selected_get(r))
            rows.push_back(r);
    if (rows.empty() && attachment_table.current_row_get() >= 0 &&
        attachment_table.current_row_get() < attachment_table.row_count())
        rows.push_back(attachment_table.current_row_get());
    return rows;
}

void ComposeWindow::attachments_delete()
{
    attachments_item_select();
    std::vector<int> rows = attachment_rows();
    if (rows.empty()) {
        message_box("Delete Attachment", "Please select an attachment first.", 0x800000, nullptr);
        return;
    }
    std::sort(rows.begin(), rows.end());
    // Remembered before the deletes, as they can change the current cell. Without a current column
    // the first one is used.
    const int column = attachment_table.current_column >= 0 ? attachment_table.current_column : 0;
    int next = rows.front();
    // Runs from the bottom up so that the numbers still to come stay right: with rows 1 and 3,
    // removing 3 first leaves row 1 where it was.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        // A row the table won't delete keeps its element too; removing only one of the two would
        // pair every later row with the wrong bytes.
        if (!attachment_table.rows_delete(row, row, 0, 0)) {
            (void)kx::system_sound_play_hand();
            continue;
        }
        if (row < attachments.count)
            (void)attachments.remove_range(row, row);
        next = row;
    }
    const int count = attachment_table.row_count();
    // next is now the lowest row removed, where the following row has moved up. It is clamped for
    // deletes at the end: of five rows with 3 and 4 removed, three remain and the focus goes to
    // min(3, 2) = 2.
    if (count > 0)
        (void)attachment_table.cell_focus(std::min(next, count - 1), column, 0);
    attachment_table.invalidate();
    attachment_table.feature_buttons_update();
}

void ComposeWindow::attachments_item_select()
{
    // A negative attachments_item means there is no such item to switch to. An item that is
    // already current is not selected again.
    if (attachments_item >= 0 && item_bar.current != attachments_item)
        (void)item_bar.item_select(attachments_item, 0);
}

std::u16string ComposeWindow::attachment_filename_w(int row)
{
    std::u16string out;
    return attachment_table.cell_text_get_wide(out, row, ATTACHMENT_COLUMN_FILENAME);
}

void ComposeWindow::attachments_view()
{
    attachments_item_select();
    const std::vector<int> rows = attachment_rows();
    if (rows.empty()) {
        message_box("View Attachments", "Please select an attachment first.", 0x800000, nullptr);
        return;
    }
    // The viewer is this command's: it runs over the window, which waits
    // for it, so no row can go or move while a page names it.
    AttachmentViewerWindow viewer;
    if (!viewer.prepare(this))
        return;
    // What the viewer writes (an opened or copied attachment) goes to the
    // user's own temporary folder, which is made private.
    const String base = kx::temp_folder_w();
    std::string folder = kx::pf_utf8_string(base.data_w() ? base.data_w() : u"", size_t(base.length / 2));
    if (!folder.empty()) {
        // The separator is added only when missing, so the folder name is not run into the one
        // before it.
        if (folder.back() != '/')
            folder += '/';
        folder += "Temporary Attachments";
        std::u16string error;
        // If the folder can't be made, the viewer's temp_folder keeps the value it had, and
        // viewing goes on without a message.
        if (attachment_folder_make(folder, error))
            viewer.temp_folder = folder;
    }
    viewer.shown_set(true);
    for (int row : rows) {
        ComposeAttachment* a = row < attachments.count ? attachments.at(row) : nullptr;
        if (!a)
            continue;
        String data = a->data;
        // When the element has a path, the bytes come from that file instead of from data. They
        // are read into a local copy, so the element stays as it was. A file that can't be read
        // leaves its row out of the viewer.
        if (a->path.length > 0 && kx::file_read_string(a->path.data, data, 0) != 0)
            continue;
        std::string type;
        attachment_table.cell_text_get(type, row, ATTACHMENT_COLUMN_CONTENT_TYPE);
        const size_t slash = type.find('/');
        std::string charset;
        attachment_table.cell_text_get(charset, row, ATTACHMENT_COLUMN_ENCODING);
        const size_t pages = viewer.attachments.size();
        // "image/png" has its slash at 5 and is passed as "image" and "png". Without a slash, the
        // whole text is the first part and the second is empty.
        viewer.attachment_add(row, attachment_filename_w(row), type.substr(0, slash),
                              slash == std::string::npos ? std::string() : type.substr(slash + 1), charset, data,
                              nullptr);
        // The page count shows whether the add made a page at all; without the test, back() could
        // be the page of an earlier row. source_row links the page to its attachment, and clearing
        // modified makes only later changes count.
        if (viewer.attachments.size() > pages) {
            viewer.attachments.back()->modified = false;
            viewer.attachments.back()->source_row = row;
        }
    }
    viewer.layout();
    viewer.activate();
    viewer.shown_notify();
    // Taken before run(), because this window may be gone when it returns. After that, no member
    // may be touched until alive() has said yes.
    const kx::WindowRef self(this);
    (void)viewer.run();
    if (!self.alive())
        return;
    // What the user changed in the viewer (a picture turned) becomes the
    // attachment's bytes.
    bool changed = false;
    for (const auto& page : viewer.attachments) {
        // Unchanged pages are passed over, as are those whose row is not both in the vector and in
        // the table.
        if (!page->modified || page->source_row < 0 || page->source_row >= attachments.count ||
            page->source_row >= attachment_table.row_count())
            continue;
        ComposeAttachment* a = attachments.at(page->source_row);
        if (!a)
            continue;
        a->data = page->bytes;
        // The path has to go, because a path takes precedence over data when the attachment is
        // viewed; the change would otherwise be hidden behind the old file.
        a->path.clear();
        attachment_size_show(page->source_row);
        changed = true;
    }
    // The pages have been copied back by now, so the viewer can close without asking. It may have
    // lost its window already, hence the test.
    if (viewer.hwnd)
        (void)viewer.destroy(kx::CLOSE_NO_ASK);
    if (changed)
        attachment_table.invalidate();
}

// True means the id is an attachment command, even if the user cancelled it or nothing was
// selected. False leaves the id to the caller.
bool ComposeWindow::attachment_command(int32_t id)
{
    switch (id) {
    case COMPOSE_COMMAND_VIEW_ATTACHMENT: attachments_view(); return true;
    case COMPOSE_COMMAND_ADD_ATTACHMENTS: attachments_add_dialog(); return true;
    case COMPOSE_COMMAND_DELETE_ATTACHMENTS: attachments_delete(); return true;
    case COMPOSE_COMMAND_EDIT_ATTACHMENT: attachment_edit_command(); return true;
    case COMPOSE_COMMAND_RESIZE: attachment_resize(); return true;
    case COMPOSE_COMMAND_PASTE_ATTACHMENT: attachment_paste(); return true;
    default: return false;
    }
}

void ComposeWindow::attachments_collect(kx::Vector<ComposeAttachment>& out)
{
    out.clear();
    for (int r = 0; r < attachment_table.row_count(); ++r) {
        // Works on a copy, so the window's own elements are not altered. A row without an element
        // still gives a blank attachment, so out has one entry for each table row, in table order.
        ComposeAttachment a = r < attachments.count ? *attachments.get(r) : ComposeAttachment();
        std::u16string name = attachment_filename_w(r);
        // A name is a file name: no folder of it reaches the message.
        name = name_part(name);
        const std::string utf8 = kx::pf_utf8_string(name);
        a.name.set(utf8.data(), int(utf8.size()));
        std::string cell;
        attachment_table.cell_text_get(cell, r, ATTACHMENT_COLUMN_CONTENT_TYPE);
        a.content_type.set(cell.data(), int(cell.size()));
        // Emptied before reuse, so the media type can't be left standing as the encoding.
        cell.clear();
        attachment_table.cell_text_get(cell, r, ATTACHMENT_COLUMN_ENCODING);
        a.encoding.set(cell.data(), int(cell.size()));
        // The cell is read only when the column exists; without it, embedded is false.
        a.embedded = embedded_column_shown && attachment_table.cell_checked_get(r, ATTACHMENT_COLUMN_EMBEDDED);
        out.add(a);
    }
}

} // namespace ostrel
