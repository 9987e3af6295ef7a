#pragma once
// One folder's files as a file chooser lists them, and the folder
// operations it offers: a whole tree deleted without following links, a
// folder made with its missing parents.
//
// Paths are UTF-8 (the bytes on disk). Each call sets the last error
// (and errno) when it fails.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Windows' attribute bits as the directory search reports them.
constexpr uint32_t PF_FOLDER_FILE_READONLY = 0x1;
constexpr uint32_t PF_FOLDER_FILE_HIDDEN = 0x2;
constexpr uint32_t PF_FOLDER_FILE_NORMAL = 0x80;
constexpr uint32_t PF_FOLDER_FILE_LINK = 0x400;

struct PfFolderFile {
    std::string name;        // the name's bytes
    uint64_t size = 0;       // 0 for what is not a regular file
    int64_t modified = 0;    // seconds since 1970, UTC
    uint32_t attributes = 0; // PF_FOLDER_FILE_*
};

// Every entry of folder but ".", ".." and folders (a link to a folder
// counts as one, as on Windows; a broken link is listed as itself), in
// the folder's own order. Reads attributes only, never opens a file, so a
// FIFO or a device is listed untouched. An entry gone meanwhile is skipped.
bool pf_folder_files_list(const char* folder, std::vector<PfFolderFile>& out);

// Deletes folder with everything in it. A symbolic link inside (or folder
// itself when it is one) is removed as a link and never entered.
bool pf_folder_remove_tree(const char* folder);

// Whether folder exists and holds nothing (no file, no folder).
bool pf_folder_is_empty(const char* folder);

// Makes path and its missing parents. False (error 183, EEXIST) when path
// already exists.
bool pf_folder_make_all(const std::string& path);

} // namespace kx
