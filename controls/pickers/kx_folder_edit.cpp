/*
 * Turns the text of a folder field into a path and puts chosen paths back into it. Reading goes
 * through folder_get_w, which trims and expands the text; browsing, dropping, pasting and path_set
 * all write through folder_text_set_w, which makes the replacement one undoable edit. Keys and
 * menu commands lead to browse and explore. Paths travel as UTF-16 and are narrowed only where the
 * field or the choice window holds 8-bit text. Browsing and setting text can end the control's
 * life, so those methods check a ControlRef before going on.
 */
#include "controls/pickers/kx_folder_edit.h"

#include "controls/kx_button.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_picker_slots.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_places.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <cstring>
#include <string>

namespace kx {

namespace {

// String counts its length in bytes, two to a UTF-16 unit.
std::u16string u16(const String& w)
{
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

String wide_of(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

// True for "C:" and "c:\x" alike; only an ASCII letter before the colon counts.
bool is_drive_prefix(const std::u16string& u)
{
    return u.size() >= 2 && u[1] == u':' && ((u[0] >= u'A' && u[0] <= u'Z') || (u[0] >= u'a' && u[0] <= u'z'));
}

constexpr const char* k_default_prompt = "Please select a folder.";

} // namespace

FolderEditControl::FolderEditControl()
{
    flags_set(CONTROL_TAKES_FILE_DROPS);
    options |= EDIT_FILES_OFFERED;
    options2 |= 0x105;
    history_limits_set(32767, 25);
    // key_down expects to find this button at feature index 1 when it handles Ctrl+B.
    feature_button_add("Browse", PICKER_COMMAND_BROWSE, "Browse the hard drive for a folder.", 0,
                       picker_icon_browse(), nullptr);
}

// Trimming comes before expansion, so blanks that come from a variable's own value stay in the
// path.
String FolderEditControl::folder_get_w()
{
    String w = wide() ? text_get_wide() : picker_widen_path(text_raw_get(), code_page());
    w = picker_trim_w(w);
    (void)expand_environment_w(w);
    return w;
}

String FolderEditControl::folder_get() { return picker_narrow_path(folder_get_w(), code_page()); }

void FolderEditControl::folder_text_set_w(const String& path_w)
{
    const ControlRef self(this);
    change_begin(false);
    (void)undo_record();
    // The undo list, with the step just recorded, is moved aside while the text is set and put
    // back afterwards, so that whatever the setter does to the history, the user can still undo
    // back to the old text.
    Vector<EditboxUndo> kept = std::move(undo_list);
    const int32_t index = undo_index;
    const String narrow = wide() ? String() : picker_narrow_path(path_w, code_page());
    if (wide() || (narrow.length > 0 && narrow.data[0] == PATH_UTF8_MARKER)) {
        // A name the field's code page cannot show is kept as UTF-16: the
        // marked UTF-8 form would show as stray characters.
        String z;
        z.set_w(path_w.data_w() ? path_w.data_w() : u"", path_w.length / 2);
        text_set_w(z.data_w() ? z.data_w() : u"");
    } else {
        text_set(std::string(narrow.data ? narrow.data : "", size_t(narrow.length)).c_str());
    }
    // Setting the text may have destroyed the control. Nothing of it can be touched then, so the
    // change is not closed either.
    if (!self.alive())
        return;
    undo_list = std::move(kept);
    undo_index = index;
    selection_clear();
    caret_to_end();
    change_end();
}

void FolderEditControl::folder_text_set(const char* path)
{
    String p;
    p.set(path ? path : "", path ? int(std::strlen(path)) : 0);
    folder_text_set_w(picker_widen_path(p, wide() ? 0 : code_page()));
}

void FolderEditControl::path_set(const char* path) { folder_text_set(path); }

void FolderEditControl::prompt_set(const char* text)
{
    prompt.set(text ? text : "", text ? int(std::strlen(text)) : 0);
    // The wide copy is cleared first so that an empty prompt leaves no old caption behind;
    // browse() then falls back to its default.
    prompt_w.clear();
    if (prompt.length > 0)
        prompt_w = picker_widen_path(prompt, code_page());
}

void FolderEditControl::browse_prompt_copy_set()
{
    prompt_set("Please choose the folder where the files should be copied to.");
}

ButtonControl* FolderEditControl::explore_button_add()
{
    return feature_button_add("Explore", PICKER_COMMAND_EXPLORE, "Open the folder in File Explorer.",
                              FEATURE_NEEDS_TEXT, picker_icon_folder(), nullptr);
}

// Both browsers leave their answer in chosen_w. A cancelled window returns false before the text
// is touched.
bool FolderEditControl::browse()
{
    const ControlRef self(this);
    WindowBase* w = parent_get();
    String chosen_w;
    if (browser == FOLDER_BROWSER_CHOICE_WINDOW) {
        String caption = prompt;
        if (caption.length == 0)
            caption.set(k_default_prompt, int(std::strlen(k_default_prompt)));
        // The folder goes in as the starting point and comes back as the choice.
        String folder = folder_get();
        if (!picker_folder_choose(w, caption, folder) || !self.alive())
            return false;
        chosen_w = picker_widen_path(folder, 0);
    } else {
        FolderBrowseRequest request;
        request.owner = w ? w->top_owner_hwnd_get() : HWND(0);
        request.folder = folder_get_w();
        // The 23 is the length of the default caption in UTF-16 units and has to change along with
        // the text.
        if (prompt_w.length > 0)
            request.title = prompt_w;
        else
            request.title.set_w(u"Please select a folder.", 23);
        request.flags = browser_flags;
        if (!folder_browse(request) || !self.alive())
            return false;
        chosen_w = request.folder;
    }
    folder_text_set_w(chosen_w);
    if (self.alive() && parent_get())
        focus_set(true);
    return true;
}

bool FolderEditControl::explore()
{
    const String folder = folder_get_w();
    if (folder.length == 0)
        return false;
    return picker_folder_explore(window_nearest(), folder, 0);
}

String FolderEditControl::nearest_folder(const String& path_w)
{
    // Works by shortening p. If only "/data" exists, "/data/x/y.txt" is tried whole, then as
    // "/data/x", then as "/data", which is returned. A dropped file therefore yields the folder
    // that holds it.
    std::u16string p = u16(path_w);
    // A trailing separator names the same folder.
    while (p.size() > 1 && is_separator(p.back()) && !(p.size() == 3 && is_drive_prefix(p)))
        p.pop_back();
    for (;;) {
        if (!p.empty() && folder_exists_w(wide_of(p).data_w()))
            return wide_of(p);
        std::u16string cut;
        const size_t sep = p.find_last_of(u"/\\");
        if (sep != std::u16string::npos) {
            cut = p.substr(sep + 1);
            p.erase(sep + 1);
        } else if (is_drive_prefix(p)) {
            // A drive-relative path such as "C:a" has no separator, so it is cut back to "C:".
            cut = p.substr(2);
            p.erase(2);
        } else {
            break;
        }
        // The root "/" and a drive's root keep their separator.
        if (p.size() > 1 && is_separator(p.back()) && !(p.size() <= 3 && is_drive_prefix(p)))
            p.pop_back();
        // Nothing was cut off, so p is already a root that does not exist; going round again would
        // loop forever.
        if (cut.empty())
            break;
    }
    return String();
}

bool FolderEditControl::files_dropped_w(const DropDescription&, const Vector<String>& paths)
{
    // Refusing several items still returns true, since the user has been told and the drop is
    // dealt with.
    if (paths.count != 1) {
        message_box("Drop Files", "Only a single folder can be dropped.", MESSAGE_BOX_ERROR, window_nearest(),
                    nullptr);
        return true;
    }
    const String folder = nearest_folder(*paths.get(0));
    if (folder.length == 0)
        return false;
    folder_text_set_w(folder);
    return true;
}

// Pasted files take the same way as dropped ones; an empty description will do because
// files_dropped_w does not read it. The result is true whenever the clipboard held files, even if
// no folder was found.
bool FolderEditControl::files_paste()
{
    Vector<String> paths;
    if (!clipboard_get_files(paths, CLIPBOARD_FILES_WIDE))
        return false;
    (void)files_dropped_w(DropDescription(), paths);
    return true;
}

bool FolderEditControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Ctrl must be set and the modifier bits 1 and 4 clear; with either of them set the key goes
    // to the base class.
    if ((modifiers & (KEY_MOD_CTRL | 1 | 4)) == KEY_MOD_CTRL) {
        if (key == 'B') {
            // Browsing goes through the feature button's command while that button is in place,
            // and straight to browse() otherwise. The key is used up even if the user cancels.
            ButtonControl* b = feature_button_get(1);
            if (b && b->command == PICKER_COMMAND_BROWSE)
                (void)feature_command(PICKER_COMMAND_BROWSE);
            else
                (void)browse();
            return true;
        }
        if (key == 'E') {
            (void)explore();
            return true;
        }
    }
    return HistoryComboboxControl::key_down(key, modifiers);
}

bool FolderEditControl::menu_command(int id)
{
    switch (id) {
    case PICKER_COMMAND_EXPLORE: (void)explore(); return true;
    case PICKER_COMMAND_BROWSE: (void)browse(); return true;
    default: return HistoryComboboxControl::menu_command(id);
    }
}

bool FolderEditControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // A disabled field offers neither item, and exploring needs some text to work from. The base
    // class adds its own items after these.
    if (!flag_test(CONTROL_DISABLED)) {
        menu.separator_add();
        menu.option_add("Browse for folder\tCtrl+B", PICKER_COMMAND_BROWSE, picker_icon_browse(), 0);
        if (!text_is_blank())
            menu.option_add("Explore folder\tCtrl+E", PICKER_COMMAND_EXPLORE, picker_icon_folder(), 0);
    }
    return HistoryComboboxControl::context_menu_build(menu, source, at);
}

} // namespace kx
