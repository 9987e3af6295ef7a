#pragma once
// Whole folders: listing, copying, moving and deleting a folder tree,
// removing empty folders, comparing and nesting folder paths, new uniquely
// named folders, and the numbered file archive.
//
// Walks never follow a symbolic link inside the tree: a link is listed,
// copied (as a link), moved and deleted as itself, and a link to a folder is
// never descended. Deleting a tree refuses the system's own folders, the
// root, the user's home and every folder above it.

#include "core/string/kx_string.h"
#include "core/containers/kx_vector.h"

#include <cstdint>

namespace kx {

// Listing flags.
constexpr int TREE_LIST_FOLDERS = 1;   // folders too, as their relative path followed by '/'
constexpr int TREE_LIST_TOP_ONLY = 2;  // the folder's own files only

// Results of folder_copy and folder_move.
constexpr int TREE_DONE = 0;
constexpr int TREE_SOME_FAILED = 2;
constexpr int TREE_NO_TARGET = 3;
constexpr int TREE_EMPTY_PATH = 4;
constexpr int TREE_NO_SOURCE = 5;

// Appends the tree's entries as paths relative to folder (each folder's
// own entry before its contents); returns the total size in bytes of the
// files listed, -1 for a null folder.
int64_t folder_list_tree_w(const char16_t* folder, Vector<String>& out, int flags);

[[nodiscard]] int folder_copy(const char* source, const char* target);
[[nodiscard]] int folder_copy_w(const char16_t* source, const char16_t* target);
[[nodiscard]] int folder_move(const char* source, const char* target);
[[nodiscard]] int folder_move_w(const char16_t* source, const char16_t* target);

// Deletes the folder with everything in it; flags go to file_remove_w for
// the files. False when anything failed (the first system error stays the
// last error) or the folder is protected.
[[nodiscard]] bool folder_delete_tree(const char* folder, int flags);
[[nodiscard]] bool folder_delete_tree_w(const char16_t* folder, int flags);
// Whether deleting the folder as a tree is refused.
bool folder_is_protected_w(const char16_t* folder);

// Removes one empty folder (its "thumbs.db" and "desktop.ini" deleted
// first). A missing folder leaves last error 3.
[[nodiscard]] bool folder_remove(const char* folder);
[[nodiscard]] bool folder_remove_w(const char16_t* folder);
// Removes the folder, then its parent, and so on while removal succeeds;
// how many were removed.
[[nodiscard]] int folder_remove_with_parents(const char* folder);

// The files of folder/*.* (file_find_pattern with walk flags); the total
// size, -1 for an empty folder.
int64_t folder_files(const char* folder, Vector<String>& out, int flags);
int64_t folder_files_w(const char16_t* folder, Vector<String>& out, int flags);

// Creates a new folder in parent (empty: the program's folder) named
// base, base2, base3, ... or, without base, "TMP%05d" of a random number;
// returns its path, empty when no free name was found.
[[nodiscard]] String make_unique_folder_w(const char16_t* base, const char16_t* parent);
[[nodiscard]] String make_unique_folder(const char* parent);
[[nodiscard]] String make_temp_folder();

// Cuts an absolute path back to its deepest existing folder; whether it was
// shortened (or emptied). A relative path is left alone (false).
bool path_existing_ancestor_w(String& path);

// Trimmed, long, canonical and without a trailing separator, the two paths
// are the same text (file names differ by case here).
bool paths_equal(const char* a, const char* b);
bool paths_equal_w(const char16_t* a, const char16_t* b);
// Whether path lies inside folder (never when the two are equal).
bool folder_contains(const char* folder, const char* path);
bool folder_contains_w(const char16_t* folder, const char16_t* path);

bool path_is_valid_cstr(const char* path, int flags);
bool path_is_valid_cstr_w(const char16_t* path, int flags);

// Stores data in the next free numbered file prefix + "%06d" + "." +
// extension of folder (8-bit), serialised between processes by the named
// mutex "Quorvanta file_archive()". Never overwrites: a number taken
// meanwhile moves on to the next. A file error code: 18 the folder cannot
// be made, 11 the numbers are used up, else the write's.
[[nodiscard]] int file_archive(const char* folder, const String& data, const char* prefix, const char* extension,
                 String* path_out);

} // namespace kx
