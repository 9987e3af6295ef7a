// The interface editor's skin file commands: import a skin file, export
// the current look (or save it under a new name, which makes it the
// configured skin when it lies in the skins folder), and save over the
// configured skin's own file after asking.
//
// Whether a chosen file lies in the skins folder is decided by the file
// system (device and inode of the two folders), not by comparing the
// texts without regard to case, which on Linux can name another folder.

#include "dialogs/interface/kx_interface_editor.h"

#include "draw/kx_skin.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_narrow_path.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_message_box.h"
#include "window/kx_window_menu.h"

#include <string>

namespace kx {
namespace {

constexpr const char* k_skin_filter = "Korvex Skins (*.SKIN)";

std::string narrow_text(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

String wide_of(const String& narrow_path)
{
    String out;
    if (!path_to_wide(narrow_path, out, 0))
        out = String();
    return out;
}

String narrow_of(const String& wide_path)
{
    String out;
    path_to_narrow(wide_path, out, PATH_NARROW_ASCII_OR_UTF8);
    return out;
}

bool blank(const String& narrow_path)
{
    for (char c : narrow_text(narrow_path))
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return false;
    return true;
}

// The elements and the style settings written, the version stepped (and
// made 1 in developer mode when it is still 0).
void skin_write_versioned(const String& narrow_path)
{
    (void)skin_file_write(narrow_path, true);
    skin_file_version_bump(narrow_path);
    if (developer_mode() && skin_file_version_get(narrow_path) == 0)
        (void)skin_file_version_set(narrow_path, 1);
}

} // namespace

String InterfaceEditorWindow::skin_export_folder(bool save_as)
{
    const String remembered = narrow_of(export_skin_path);
    String folder;
    if (!blank(remembered)) {
        folder = folder_exists(remembered.data) ? remembered : path_parent(remembered);
        if (folder.length > 0 && folder_exists(folder.data))
            return wide_of(folder);
    }
    // An export is a copy for the user to keep or pass on: it goes to the
    // user's documents, not over the skin shipped in the program's folder.
    // Saving as a new skin still starts in the skins folder, where a file
    // becomes the configured skin.
    if (!save_as) {
        folder = documents_folder();
        if (folder.length > 0 && folder_exists(folder.data))
            return wide_of(folder);
    }
    folder = skin_folder();
    if (folder.length > 0 && !folder_exists(folder.data))
        (void)create_folders(folder.data);
    return wide_of(folder);
}

void InterfaceEditorWindow::skin_import()
{
    if (blank(narrow_of(export_skin_path)))
        export_skin_path = wide_of(skin_folder());
    String path = export_skin_path;
    if (!file_choose(FILE_DIALOG_MUST_EXIST | FILE_DIALOG_NOT_RECENT, path, k_skin_filter, "skin", "Import Skin"))
        return;
    export_skin_path = path;
    if (!skin_file_load_w(path, SKIN_LOAD_APPLY)) {
        kx::message_box("", "Import failed.", MESSAGE_BOX_ERROR, this, nullptr);
        return;
    }
    controls_load();
    refresh_all();
}

void InterfaceEditorWindow::skin_export(bool save_as)
{
    const char* title = save_as ? "Save Skin As" : "Export Skin";
    String path = skin_export_folder(save_as);
    const String name = skin_name_get();
    if (name.length > 0)
        path = wide_of(path_join(narrow_of(path), name));
    if (!file_choose(FILE_DIALOG_SAVE | FILE_DIALOG_NOT_RECENT, path, k_skin_filter, "skin", title))
        return;
    const String file = narrow_of(path);
    skin_write_versioned(file);
    if (save_as) {
        const String folder = path_parent(file);
        if (path_same_file_w(wide_of(folder), wide_of(skin_folder()))) {
            skin_make_current(file);
            title_update();
        }
    } else {
        export_skin_path = path;
    }
}

void InterfaceEditorWindow::skin_save()
{
    const String name = skin_name_get();
    if (name.length == 0) {
        skin_export(true);
        return;
    }
    const String file = skin_path(name);
    if (path_exists(file.data) && !folder_exists(file.data)) {
        const std::string text = "Overwrite the \"" + narrow_text(skin_base_name_get()) + "\" skin with the current settings?";
        if (!kx::message_box_ok_cancel("Save Skin", text.c_str(), 0, this, nullptr))
            return;
    }
    skin_write_versioned(file);
}

} // namespace kx
