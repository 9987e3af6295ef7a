#pragma once
// The sub-folders of one folder by their file system names, for the folder
// tree of the "Choose Directory" window (FindFirstFileA over "*.*", keeping
// the entries with the directory attribute).
//
// Names are the file system's own bytes, whatever their encoding, so that
// a name that is not UTF-8 still leads to its folder. Nothing but the
// folder itself is opened: an entry's kind comes from the folder, and only
// a link (or an entry on a file system that keeps no kinds) is looked at
// with stat, which follows the link and never opens a FIFO or a device.

#include <string>
#include <vector>

namespace kx {

// Appends the names of folder's sub-folders (links to folders included;
// "." and ".." left out) to names, in the folder's order. False, with the
// last error set, when the folder cannot be read (missing, not a folder,
// no permission); names is then left as it was.
[[nodiscard]] bool pf_subfolders_list(const char* folder, std::vector<std::string>& names);
// Whether path is a folder (a link to one counts).
bool pf_is_folder(const char* path);

} // namespace kx
