// The file picker's actions on the file it names: edit, open, preview,
// copy to the clipboard, delete and explore its folder. Each works on the
// full path (the text resolved against the base folder) and tells every
// failure in a message box over the picker's window.
//
// Programs are started only through the desktop's opener, with the path as
// one argument of an argument array; nothing the user typed ever reaches a
// shell.

#include "controls/pickers/kx_file_edit.h"

#include "controls/kx_button.h"
#include "controls/pickers/kx_picker_slots.h"
#include "controls/windows/kx_text_window.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_shell.h"
#include "platform/win/pf_win_types.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_shell.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <string>

namespace kx {

namespace {

// String counts bytes, not units, so the length is halved: "a.txt" is 10 bytes and 5 units. A
// String without a buffer reads from u"" instead of a null pointer.
std::u16string u16(const String& w)
{
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

void box_w(const char16_t* title, const std::u16string& text, WindowBase* parent, Icon* icon)
{
    message_box_w(title, text.c_str(), MESSAGE_BOX_ERROR, parent, icon);
}

// Widens the 8-bit caption that open_file receives, with code page 1252. A null or empty title, or
// one that fails to convert, gives an empty string, so the caller can take c_str() without a test.
std::u16string title_w_of(const char* title)
{
    String w;
    if (title && *title && multibyte_to_wide(title, int(std::char_traits<char>::length(title)), w, 1252))
        return u16(w);
    return std::u16string();
}

// The running program's folder, passed to the shell calls in edit_file and open_file. An empty
// program path is returned as it is.
String program_folder_w()
{
    String folder = app_file_path_w();
    if (folder.length > 0)
        path_remove_filename_w(folder);
    return folder;
}

// A %s of a UTF-16 message filled with the path.
std::u16string fill(const char16_t* pattern, const std::u16string& path)
{
    std::u16string out = pattern;
    // Only the first %s is replaced, and a pattern without one comes back unchanged.
    const size_t at = out.find(u"%s");
    if (at != std::u16string::npos)
        out.replace(at, 2, path);
    return out;
}

// Whether the file is one the opener would start as a program (an
// executable file, a script, a desktop entry) rather than show.
bool is_program(const String& path_w)
{
    String utf8;
    // A path that does not convert to UTF-8 (65001), or converts to nothing, counts as a program:
    // the opener cannot be asked about it, so edit_file refuses it.
    if (!wide_to_multibyte(path_w.data_w(), path_w.length / 2, utf8, 65001, nullptr, 0) || utf8.length == 0)
        return true;
    return !pf_shell_plain_document(std::string(utf8.data, size_t(utf8.length)).c_str());
}

// Goes by the name alone, without opening the file. Only A to Z are lowered, so "Photo.JPG" yields
// "jpg" and matches. The table has no dots, so the match rests on path_extension_w leaving the dot
// out.
bool has_image_extension(const String& path_w)
{
    std::u16string ext = u16(path_extension_w(path_w));
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    static const char16_t* const k_images[] = {u"jpg", u"jpeg", u"gif", u"bmp", u"png", u"ico",
                                               u"tif", u"tiff", u"pcx", u"tga", u"pcc", u"mng"};
    for (const char16_t* e : k_images)
        if (ext == e)
            return true;
    return false;
}

} // namespace

bool FileEditControl::edit_file()
{
    WindowBase* w = window_nearest();
    Icon* icon = picker_icon_edit();
    const String path = path_resolve();
    if (path.length == 0) {
        message_box("Edit File", "Please specify a filename.", MESSAGE_BOX_ERROR, w, icon);
        return false;
    }
    const std::u16string shown = u16(path);
    if (!path_exists_w(path.data_w())) {
        if (!(file_options & FILE_EDIT_CREATE_MISSING)) {
            message_box("Edit File", "The file does not exist.", MESSAGE_BOX_ERROR, w, icon);
            return false;
        }
        // Writing zero bytes makes an empty file for the steps below to open. file_write_w returns
        // an error code, so 0 is success, the reverse of the bool calls here.
        const int error = file_write_w(path.data_w(), "", 0);
        if (error != 0) {
            box_w(u"Edit File", u"Unable to create file:\r\n" + shown + u"\r\n\r\n" + u16(file_error_string(error)), w,
                  icon);
            return false;
        }
    }
    // A program is never started by "Edit": the desktop's opener would run
    // it rather than open it in an editor.
    bool done = false;
    if (!is_program(path)) {
        const String folder = program_folder_w();
        // Plain opening is the fallback, tried only when the edit call reports failure.
        done = shell_edit_w(path, folder) || shell_open_in_w(path, folder, PF_SW_SHOWNORMAL);
    } else {
        // No shell call has run on this branch, so the error is set by hand; otherwise the shared
        // message below would quote whatever failure was left over.
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
    }
    if (!done) {
        box_w(u"Edit File", u"Unable to edit file:\r\n" + shown + u"\r\n\r\n" + u16(last_error_text_w()), w, icon);
        return false;
    }
    return true;
}

// The parameter title hides the member title; here it serves only as the caption of the failure
// box.
bool FileEditControl::open_file(const char* title, Icon* icon)
{
    WindowBase* w = window_nearest();
    String path = path_resolve();
    if (file_options & FILE_EDIT_OPEN_MATCHES) {
        if (!picker_file_match_choose(w, path, match_flags))
            return false;
    }
    if (!shell_open_in_w(path, program_folder_w(), PF_SW_SHOWNORMAL)) {
        box_w(title_w_of(title).c_str(),
              u"Unable to open file:\r\n" + u16(path) + u"\r\n\r\n" + u16(last_error_text_w()), w, icon);
        return false;
    }
    return true;
}

// Picks the viewer by extension: image names go to the image preview, and everything else is read
// whole and shown as text in a modeless window. The text window's own result is ignored, so true
// then means that the file could be read.
bool FileEditControl::preview()
{
    WindowBase* w = window_nearest();
    Icon* icon = picker_icon_preview();
    const String path = path_resolve();
    const std::u16string shown = u16(path);
    // A blank field, a missing file and a folder share one message, since none of them names a
    // file that can be shown.
    if (path.length == 0 || !path_exists_w(path.data_w()) || folder_exists_w(path.data_w())) {
        box_w(u"Preview", fill(u"The file \"%s\" does not exist.", shown), w, icon);
        return false;
    }
    if (has_image_extension(path)) {
        if (!picker_image_preview(w, path, icon)) {
            box_w(u"Preview", fill(u"Failed to preview image \"%s\".", shown), w, icon);
            return false;
        }
        return true;
    }
    String text;
    const int error = file_read_string_w(path.data_w(), text);
    if (error != 0) {
        std::u16string m = fill(u"Failed to open file \"%s\": %s", shown);
        const size_t at = m.find(u"%s");
        if (at != std::u16string::npos)
            m.replace(at, 2, u16(file_error_string(error)));
        box_w(u"Preview", m, w, icon);
        return false;
    }
    // text_window_show gets a bare pointer and no length, so the bytes must carry their own end.
    // Two zeros would end UTF-16 content as well as 8-bit content.
    text.append_bytes("\0\0", 2);
    (void)text_window_show(w, "Preview", text.data ? text.data : "", icon, TEXT_WINDOW_MODELESS);
    return true;
}

bool FileEditControl::copy_to_clipboard()
{
    // FILE_VALIDATE_COPY is 1024, the same bit as FILE_VALIDATE_EXISTS (0x400), so this asks for
    // an existing file before the clipboard is touched.
    if (!validate(FILE_VALIDATE_COPY))
        return false;
    Vector<String> names;
    names.add(path_resolve());
    return clipboard_set_files_w(names);
}

bool FileEditControl::delete_file()
{
    if (!is_visible_enabled())
        return false;
    // With no text there is no path to name in a message, so a sound answers instead of a box.
    if (text_is_blank()) {
        (void)system_sound_play_hand();
        return false;
    }
    WindowBase* w = window_nearest();
    const String path = path_resolve();
    String title;
    title.set_w(u"Delete File", 11);
    // This check has to come before the removal; when it returns true the action stops here with
    // no further box.
    if (picker_file_delete_refused(w, path, title))
        return false;
    // file_remove_w returns true on success, unlike file_write_w, whose success is 0.
    if (!file_remove_w(path.data_w(), 0)) {
        box_w(u"Delete File",
              fill(u"Failed to delete file:\r\n%s\r\n\r\n", u16(path)) + u16(last_error_text_w()), w,
              picker_icon_delete());
        return false;
    }
    return true;
}

bool FileEditControl::explore_folder()
{
    WindowBase* w = window_nearest();
    String full;
    String base;
    if (wide()) {
        full = path_resolve();
        base = base_folder_w;
    } else {
        // An 8-bit control resolves in 8 bits and widens the results with its code page, so the
        // cutting below works on UTF-16 in both cases.
        full = picker_widen_path(full_path_get(), code_page());
        base = picker_widen_path(base_folder, code_page());
    }
    std::u16string u = u16(full);
    // The folder is what stands before the last separator of either kind: "/home/a/b.txt" gives
    // "/home/a", while "/b.txt" cuts to nothing and is put back to "/" below.
    const size_t cut = u.find_last_of(u"/\\");
    std::u16string folder;
    if (cut != std::u16string::npos) {
        folder = u.substr(0, cut);
        // The root keeps its separator, as a drive's "C:\" does.
        if (folder.empty() || (folder.size() == 2 && folder[1] == u':'))
            folder = u.substr(0, cut + 1);
    }
    String target;
    // A path without a separator names no folder, so the base folder is shown instead. If that is
    // empty too, nothing opens.
    if (folder.empty())
        target = base;
    else
        target.set_w(folder.data(), int(folder.size()));
    if (target.length == 0)
        return false;
    return picker_folder_explore(w, target, 0);
}

ButtonControl* FileEditControl::explore_button_add()
{
    return feature_button_add("", PICKER_COMMAND_EXPLORE, "Open File Explorer to the folder that contains the file.",
                              FEATURE_NEEDS_TEXT, picker_icon_browse(), nullptr);
}

} // namespace kx
