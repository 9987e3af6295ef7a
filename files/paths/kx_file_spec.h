#pragma once
// File specifications: texts of one or more lines, each naming files by
// name, pattern ('*', '?') or path, items separated by ';', relative to a
// default folder; a line ending in " /s" includes subfolders, %NAME% is
// replaced by the environment variable. file_spec_resolve turns such a text
// into the list of existing files with their total size and a failure text
// that names every problem (by its line, when there is more than one).

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file_info.h"

#include <cstdint>

namespace kx {

// Resolve flags.
constexpr int SPEC_FOLDER_LINE_IS_ITEM = 1;
constexpr int SPEC_SUBFOLDERS = 2;
constexpr int SPEC_BARE_NAMES = 4;
constexpr int SPEC_NO_EXTENSIONS = 8;
constexpr int SPEC_APPEND = 0x10;
constexpr int SPEC_SORT_REVERSE = 0x20;
constexpr int SPEC_SORT_BY_TIME = 0x40;
constexpr int SPEC_SORT_BY_TEXT = 0x80;
constexpr int SPEC_NO_LINE_NUMBERS = 0x100;
constexpr int SPEC_ALLOW_DUPLICATES = 0x200;
constexpr int SPEC_EMPTY_IS_FAILURE = 0x400;
constexpr int SPEC_CLEAR_FAILURE = 0x800;
constexpr int SPEC_NO_DISPATCH = 0x4000;
constexpr int SPEC_QUIET_MISSING = 0x8000;
constexpr int SPEC_COMMENTS = 0x40000;
constexpr int SPEC_SKIP_DESKTOP_FILES = 0x80000;

// Fills list with the paths of the existing files the file specification names;
// adds their total size to *size (set to 0 first); appends a text for each
// problem to *failure. default_folder empty: the current folder. size and
// failure may be null.
void file_spec_resolve(const char* spec, Vector<String>& list, String default_folder, String* failure,
                       uint64_t* size, int flags);
void file_spec_resolve_w(const char16_t* spec, Vector<String>& list, String default_folder, String* failure,
                         uint64_t* size, int flags);

// The paths matching one pattern (the folder walk on a fresh finder) added
// to list; their total size, negative when nothing matched.
int64_t file_find_pattern(const char* pattern, Vector<String>& list, int walk_flags);
int64_t file_find_pattern_w(const char16_t* pattern, Vector<String>& list, int walk_flags);

// Copies the files a specification names into folder (copy flags of
// copy_files_to_folder; with copy flag 8 nothing is copied when the
// specification had problems).
[[nodiscard]] bool copy_file_spec_to_folder(const char* spec, const char* folder, int copy_flags, const char* default_folder,
                              String* failure, int resolve_flags);
[[nodiscard]] bool move_file_spec_to_folder(const char* spec, const char* folder, const char* default_folder);
// False when the file specification names nothing.
[[nodiscard]] bool remove_file_spec(const char* spec, const char* default_folder);

// The directory entries matching a pattern, bare names and local times;
// returns their total size.
int64_t folder_entries_local_w(const char16_t* pattern, Vector<FileInfoW>& entries);

} // namespace kx
