/*
 * Runs the platform's Open, Save and folder-choosing dialogs on kx Strings. Both file dialog forms
 * end in run_file_dialog, which works in UTF-16 only: the 8-bit form converts its texts before
 * that call and the result after it. A caller's path is written only once the user has chosen, so
 * a cancelled dialog leaves it as it was. The folder browser works on shell item lists instead,
 * turning them into paths and freeing them before it returns.
 */
#include "system/shell/kx_file_dialog.h"

#include "core/text/kx_codepage.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/ole/pf_com.h"
#include "platform/shell/pf_shell.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "platform/shell/pf_shell_items.h"
#include "platform/win/pf_win.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kx {

namespace {

// The name buffers: 32,768 characters for the 8-bit form, 65,536 units for
// the UTF-16 one.
constexpr uint32_t k_buffer_narrow = 32768;
// Also the size of the buffer into which item_path reads a folder's path.
constexpr uint32_t k_buffer_wide = 65536;

// A String's length counts bytes, so 10 bytes give 5 units; with less than one whole unit the data
// pointer is not read at all.
std::u16string units_of(const String& s)
{
    return s.length >= 2 ? std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)) : std::u16string();
}

String string_of(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), static_cast<int>(u.size()));
    return s;
}

// The separator a path already uses: its last one, '/' when it has none.
char16_t separator_of(const String& path)
{
    // The length is in bytes, so an empty path starts at -1, skips the loop and gets '/'.
    for (int i = path.length / 2 - 1; i >= 0; --i) {
        const char16_t c = path.char_at_w(i);
        if (c == u'/' || c == u'\\')
            return c;
    }
    return u'/';
}

// Runs the dialog on a UTF-16 path; several is set when more than one file
// came back.
bool run_file_dialog(HWND owner, uint32_t flags, String& path, const String& filter, const String& default_extension,
                     const String& title, uint32_t buffer_units, bool& several)
{
    several = false;
    const bool save = flags & FILE_DIALOG_SAVE;
    // Save wins over multiple: with both flags set, the dialog takes one file and the result is
    // read as a single path.
    const bool multiple = !save && (flags & FILE_DIALOG_MULTIPLE);

    String start = path;
    // The trailing separator makes path_split_w take an existing folder whole; without it
    // "/home/docs" would split into a folder and the name "docs".
    if (start.length > 0 && folder_exists_w(start.data_w()) && !start.ends_with_any_of_w(u"/\\")) {
        const char16_t sep = separator_of(start);
        start.append_bytes(&sep, 2);
    }
    String folder, name;
    (void)path_split_w(start.length > 0 ? start.data_w() : u"", folder, name);
    if (!file_name_is_valid_w(name))
        name.clear();

    std::vector<char16_t> buffer(buffer_units, u'\0');
    const std::u16string initial_name = units_of(name);
    // The buffer carries the initial name in and the choice out. At most buffer_units - 1 units
    // are copied, so its zero fill still ends the name.
    std::copy_n(initial_name.begin(), std::min<size_t>(initial_name.size(), buffer_units - 1), buffer.begin());

    std::u16string filter_list = units_of(filter);
    // c_str() ends the text with one more zero, so the list closes with the double zero the dialog
    // looks for even when the last pattern came without its own.
    if (!filter_list.empty())
        filter_list.append(2, u'\0');
    std::u16string extension = units_of(default_extension);
    // The dialog wants the extension without its point: ".txt" goes in as "txt".
    if (!extension.empty() && extension[0] == u'.')
        extension.erase(0, 1);
    std::u16string caption = units_of(title);
    if (caption.empty())
        caption = save ? u"Save" : u"Open";
    const std::u16string initial_dir = units_of(folder);

    // This structure holds bare pointers into the buffer and the strings above, which must stay
    // alive and unchanged until the dialog returns.
    PfOpenFileNameW ofn;
    ofn.struct_size = PF_OPENFILENAME_SIZE_VERSION_400;
    ofn.owner = owner;
    ofn.filter = filter_list.empty() ? nullptr : filter_list.c_str();
    ofn.file = buffer.data();
    ofn.max_file = buffer_units;
    ofn.initial_dir = initial_dir.empty() ? nullptr : initial_dir.c_str();
    ofn.title = caption.c_str();
    ofn.default_extension = extension.empty() ? nullptr : extension.c_str();
    // PF_OFN_EXPLORER makes a multiple choice come back as zero-separated names, the form parsed
    // below. PF_OFN_NOCHANGEDIR asks for the process's current folder to be restored after the
    // user has browsed.
    ofn.flags = PF_OFN_EXPLORER | PF_OFN_HIDEREADONLY | PF_OFN_NOCHANGEDIR;
    if (flags & FILE_DIALOG_MUST_EXIST)
        ofn.flags |= PF_OFN_FILEMUSTEXIST;
    if (flags & FILE_DIALOG_NOT_RECENT)
        ofn.flags |= PF_OFN_DONTADDTORECENT;
    if (save)
        ofn.flags |= PF_OFN_OVERWRITEPROMPT;
    if (multiple)
        ofn.flags |= PF_OFN_ALLOWMULTISELECT;

    if (!(save ? pf_get_save_file_name_w(&ofn) : pf_get_open_file_name_w(&ofn)))
        return false;

    // The buffer: one path, or the folder and then the names, each ended by
    // a zero, the list by a second one.
    const char16_t* p = buffer.data();
    const char16_t* end = p + buffer_units;
    // Returns the text up to the next zero and moves its argument past that zero. Scan and step
    // both stop at end, so a buffer filled without a zero is read no further.
    auto next = [&](const char16_t*& at) {
        const char16_t* s = at;
        while (at < end && *at)
            ++at;
        std::u16string text(s, static_cast<size_t>(at - s));
        if (at < end)
            ++at;
        return text;
    };
    const std::u16string first = next(p);
    // Even a multiple dialog gives one full path when a single file is chosen. What follows the
    // first text tells the cases apart: after "/a/x" comes a zero, so it is the file; after "/a"
    // comes "x", so it is the folder.
    if (!multiple || p >= end || *p == 0) {
        path = string_of(first);
    } else {
        several = true;
        const String dir = string_of(first);
        const char16_t* sep = (flags & FILE_DIALOG_CRLF) ? u"\r\n" : u";";
        // With the folder "/a" and the names "x" and "y" this builds "/a/x;y", or "/a/x;/a/y" with
        // FILE_DIALOG_FULL_PATHS.
        String result = path_join_w(dir, string_of(next(p)));
        while (p < end && *p) {
            const String item = string_of(next(p));
            // The size is in bytes: two units for "\r\n", one for ';'.
            result.append_bytes(sep, (flags & FILE_DIALOG_CRLF) ? 4 : 2);
            result.append((flags & FILE_DIALOG_FULL_PATHS) ? path_join_w(dir, item) : item);
        }
        path = result;
    }

    // Saving yields a single path, so it can be tested as it stands. A failed creation is not
    // reported: the choice still counts.
    if (save && (flags & FILE_DIALOG_CREATE) && !path_exists_w(path.data_w())) {
        // Created only when missing: a file that appeared meanwhile is kept.
        File file;
        if (file.open_w(path.data_w(), FILE_CREATE_NEW) == 0)
            (void)file.close();
    }
    return true;
}

} // namespace

bool file_dialog_w(HWND owner, uint32_t flags, String& path, const String& filter, const String& default_extension,
                   const String& title)
{
    bool several = false;
    String chosen = path;
    if (!run_file_dialog(owner, flags, chosen, filter, default_extension, title, k_buffer_wide, several))
        return false;
    path.take(chosen);
    return true;
}

bool file_dialog(HWND owner, uint32_t flags, String& path, const String& filter, const String& default_extension,
                 const String& title)
{
    String wide_path, wide_filter, wide_extension, wide_title;
    // A start path that cannot be converted is dropped, and the dialog opens without one.
    if (path.length > 0 && !path_to_wide(path, wide_path, CP_ANSI_CODEPAGE))
        wide_path.clear();
    (void)string_to_wide(filter, wide_filter, CP_ANSI_CODEPAGE);
    (void)string_to_wide(default_extension, wide_extension, CP_ANSI_CODEPAGE);
    (void)string_to_wide(title, wide_title, CP_ANSI_CODEPAGE);
    bool several = false;
    if (!run_file_dialog(owner, flags, wide_path, wide_filter, wide_extension, wide_title, k_buffer_narrow, several))
        return false;
    // A list cannot be narrowed as one path, because each path in it takes its own 8-bit form,
    // ANSI or marked UTF-8.
    if (several)
        path_list_to_narrow(wide_path, path);
    else
        path_to_narrow(wide_path, path, CP_ANSI_CODEPAGE);
    return true;
}

namespace {

// Called by the folder dialog while it runs; data is the address of folder_browse's start String,
// handed over through info.data.
int32_t browse_callback(HWND hwnd, uint32_t message, LPARAM lparam, LPARAM data)
{
    (void)lparam;
    if (message != PF_BFFM_INITIALIZED)
        return 0;
    // No context help is offered: its button goes.
    const int32_t ex_style = pf_get_window_long(hwnd, PF_GWL_EXSTYLE);
    (void)pf_set_window_long(hwnd, PF_GWL_EXSTYLE, ex_style & ~static_cast<int32_t>(PF_WS_EX_CONTEXTHELP));
    const auto* start = reinterpret_cast<const String*>(data);
    // The 1 says that the last argument is a path text and not an item list.
    if (start->length > 0)
        (void)pf_send_message(hwnd, PF_BFFM_SETSELECTIONW, 1, reinterpret_cast<LPARAM>(start->data_w()));
    return 0;
}

// The option bits are masked off first, so 0x40002, an edit box with root 2, still gives the
// programs folder.
int32_t root_csidl(uint32_t flags)
{
    switch (flags & FOLDER_BROWSE_ROOT_MASK) {
    case FOLDER_BROWSE_ROOT_COMPUTER:
        return PF_CSIDL_DRIVES;
    case FOLDER_BROWSE_ROOT_PROGRAMS:
        return PF_CSIDL_PROGRAMS;
    case FOLDER_BROWSE_ROOT_COMMON_PROGRAMS:
        return PF_CSIDL_COMMON_PROGRAMS;
    default:
        return PF_CSIDL_DESKTOP;
    }
}

// An item's path; empty when it has none.
String item_path(const PfItemIdList* item)
{
    std::vector<char16_t> buf(k_buffer_wide);
    // Null arrives here when the dialog was cancelled or the root could not be found.
    if (!item || !pf_sh_get_path_from_id_list_ex(item, buf.data(), k_buffer_wide, 0))
        return String();
    return string_of(std::u16string(buf.data()));
}

// Freed through the shell's allocator, or as task memory when there is none.
void item_free(PfItemIdList* item)
{
    if (!item)
        return;
    PfMalloc* shell_malloc = nullptr;
    // The allocator comes with a reference of its own, which is released once the item is freed.
    if (pf_sh_get_malloc(&shell_malloc) == PF_S_OK && shell_malloc) {
        shell_malloc->free(item);
        shell_malloc->release();
    } else {
        pf_co_task_mem_free(item);
    }
}

} // namespace

bool folder_browse(FolderBrowseRequest& request)
{
    PfItemIdList* root = nullptr;
    // With a null root the dialog starts from the desktop; root_path is then empty, and a relative
    // start folder stays as given.
    if (pf_sh_get_special_folder_location(request.owner, root_csidl(request.flags), &root) != PF_S_OK)
        root = nullptr;
    const String root_path = item_path(root);
    String start = request.folder;
    if ((request.flags & FOLDER_BROWSE_RELATIVE) && start.length > 0 && root_path.length > 0)
        (void)path_make_absolute_w(start, root_path);

    std::vector<char16_t> display_name(PF_MAX_PATH, u'\0');
    PfBrowseInfoW info;
    info.owner = request.owner;
    info.root = root;
    info.display_name = display_name.data();
    info.title = request.title.length > 0 ? request.title.data_w() : nullptr;
    info.flags = PF_BIF_RETURNONLYFSDIRS | PF_BIF_NEWDIALOGSTYLE;
    if (!(request.flags & FOLDER_BROWSE_OLD_STYLE))
        info.flags |= PF_BIF_SHAREABLE;
    if (request.flags & FOLDER_BROWSE_EDIT_BOX)
        info.flags |= PF_BIF_EDITBOX;
    info.callback = browse_callback;
    // The callback reads start through this address, so it must outlive the dialog call.
    info.data = reinterpret_cast<LPARAM>(&start);

    PfItemIdList* chosen = pf_sh_browse_for_folder_w(&info);
    // The path has to be read before the item lists are freed.
    String result = item_path(chosen);
    item_free(chosen);
    item_free(root);
    // Empty covers both a cancelled dialog and a chosen item that has no path.
    if (result.length == 0)
        return false;
    if (request.flags & FOLDER_BROWSE_RELATIVE)
        (void)path_make_relative_w(result, root_path);
    request.folder.take(result);
    return true;
}

} // namespace kx
