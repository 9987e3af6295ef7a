/*
 * Puts the dialog kit's functions into the picker controls' slots, takes them out again, and
 * supplies the folder chooser for one of those slots. Installing and uninstalling both copy the
 * slot table, change four entries and write the copy back, so the other entries keep their values.
 * The chooser turns the caller's 8-bit path into UTF-8 for the window and the choice back into
 * 8-bit, and leaves the caller's string alone when nothing is chosen.
 */
#include "dialogs/kx_picker_windows.h"

#include "controls/pickers/kx_picker_slots.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_folder_choice_window.h"
#include "dialogs/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"

#include <memory>
#include <string>

namespace kx {

bool folder_choice_window_choose(WindowBase* parent, const String& caption, String& folder)
{
    auto window = std::make_unique<FolderChoiceWindow>();
    window->caption.text_set(std::string(caption.data ? caption.data : "", size_t(caption.length)).c_str());
    // The window works on the folders' real names (UTF-8 here).
    std::string start;
    String w;
    // A path that is empty or cannot be converted leaves start empty, and the window opens all the
    // same. String counts bytes, so length / 2 is the number of UTF-16 units.
    if (folder.length > 0 && path_to_wide(folder, w, 0)) {
        String utf8;
        if (wide_to_multibyte(w.data_w(), w.length / 2, utf8, 65001, nullptr, 0))
            start.assign(utf8.data ? utf8.data : "", size_t(utf8.length));
    }
    if (!window->run(parent, start))
        return false;
    const std::string chosen = window->folder_get();
    if (chosen.empty())
        return false;
    const std::u16string chosen_w = folder_name_wide(chosen);
    String chosen_s;
    chosen_s.set_w(chosen_w.data(), int(chosen_w.size()));
    path_to_narrow(chosen_s, folder, 0);
    return true;
}

void picker_windows_install()
{
    PickerSlots slots = picker_slots();
    slots.file_match_choose = file_match_choose;
    slots.file_delete_confirm = file_delete_confirm;
    slots.folder_explore = folder_explore;
    slots.folder_choose = folder_choice_window_choose;
    picker_slots_set(slots);
}

void picker_windows_uninstall()
{
    PickerSlots slots = picker_slots();
    // Each entry is compared first, so a function that someone else has put there since the
    // install survives.
    if (slots.file_match_choose == file_match_choose)
        slots.file_match_choose = nullptr;
    if (slots.file_delete_confirm == file_delete_confirm)
        slots.file_delete_confirm = nullptr;
    if (slots.folder_explore == folder_explore)
        slots.folder_explore = nullptr;
    if (slots.folder_choose == folder_choice_window_choose)
        slots.folder_choose = nullptr;
    picker_slots_set(slots);
}

} // namespace kx
