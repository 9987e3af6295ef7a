#pragma once
// Inside the shell's dialogs: the installed picker, item ids beyond the
// public calls, and the path helpers the file and folder dialogs share.

#include "platform/shell/pf_shell_dialogs.h"
#include "platform/shell/pf_shell_items.h"

#include <string>

namespace kx {

// The picker installed, or null.
PfShellPicker* shell_picker();

// The item's path ('/'-separated UTF-16); false, path empty, for null or an
// item without one.
bool item_path_of(const PfItemIdList* list, std::u16string& path);
// The empty list: the namespace's root.
bool item_is_desktop(const PfItemIdList* list);
// A new list of one item carrying path as it is (nothing checked); null
// without memory or for a path of more than 32,765 units.
PfItemIdList* item_from_path(const std::u16string& path);

// Paths in the dialogs' form: every '\' a '/', no trailing '/' except for
// the root.
std::u16string dialog_path(const char16_t* path);
std::u16string dialog_path(const std::u16string& path);
// The process's current folder in that form; empty when unreadable.
std::u16string dialog_current_folder();
// path (in that form) against folder when it is relative.
std::u16string dialog_absolute(const std::u16string& path, const std::u16string& folder);
// The folder part ("/" for an item at the root; empty without a '/') and
// the name after the last '/'.
std::u16string dialog_parent(const std::u16string& path);
std::u16string dialog_name(const std::u16string& path);
// What is at the path.
bool dialog_exists(const std::u16string& path);
bool dialog_is_folder(const std::u16string& path);

} // namespace kx
