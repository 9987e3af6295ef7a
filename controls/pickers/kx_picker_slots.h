#pragma once
// The prompts and windows the picker controls call on, which belong to the
// dialog kit above this library: the dialog kit installs them at start-up
// (picker_slots_set, from dialog_windows_install). Until one is installed
// each answers with a plain default, written beside its entry.
//
// Paths are UTF-16 Strings unless said otherwise. GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Icon;
class WindowBase;

struct PickerSlots {
    // Resolves a path with wildcards to one file (the matching-files
    // chooser): true when the path names one file afterwards. Default: a
    // path without wildcards passes, one with wildcards counts as
    // cancelled.
    bool (*file_match_choose)(WindowBase* parent, String& path, uint32_t flags) = nullptr;
    // The file-delete question: true when the file must NOT be deleted.
    // Default: true (nothing is deleted without the question).
    bool (*file_delete_confirm)(WindowBase* parent, const String& file, const String& title) = nullptr;
    // Opens a folder in the file manager, offering to create a missing one
    // and reporting failures itself. Default: the shell's explore verb,
    // silently.
    bool (*folder_explore)(WindowBase* parent, const String& folder, uint32_t flags) = nullptr;
    // The image preview window over owner for the picture at path (owner
    // its owner, icon its icon): false when the picture cannot be loaded.
    // Default: the desktop's picture viewer through its opener.
    bool (*image_preview)(WindowBase* owner, const String& path, Icon* icon) = nullptr;
    // The "Choose Directory" window with the caption (8-bit) over parent,
    // starting at folder (an 8-bit path, in and out): true with the chosen
    // folder. Default: cancelled.
    bool (*folder_choose)(WindowBase* parent, const String& caption, String& folder) = nullptr;
};

// Installs the table (an empty one: the defaults) and answers the old one.
PickerSlots picker_slots_set(const PickerSlots& slots);
const PickerSlots& picker_slots();

// The entries through the table, or their defaults.
bool picker_file_match_choose(WindowBase* parent, String& path, uint32_t flags);
bool picker_file_delete_refused(WindowBase* parent, const String& file, const String& title);
bool picker_folder_explore(WindowBase* parent, const String& folder, uint32_t flags);
bool picker_image_preview(WindowBase* owner, const String& path, Icon* icon);
bool picker_folder_choose(WindowBase* parent, const String& caption, String& folder);

} // namespace kx
