#pragma once
// Copying, moving and deleting files, safe replacement of a file by another
// with a backup of the old content, secure wiping, and the same operations
// over lists of names.
//
// Results are bools unless said otherwise; a failure leaves its reason in
// the thread's last error (87 a missing argument, 2 a missing source, 80 an
// existing target, 5 a read-only target, 170 after an operation scheduled
// for the next start, 183 after a failed second attempt of file_replace_w)
// and some also append a failure text to a caller's String. The real work
// is done on UTF-16 paths; the 8-bit twins convert (path_to_wide) and call
// them.
//
// "At the next start": a move or deletion that cannot be done now is
// recorded in the user's data folder and carried out by
// file_operations_replay_pending, which the start-up calls.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// Copy flags.
constexpr int COPY_FAIL_IF_EXISTS = 1;
constexpr int COPY_CREATE_FOLDERS = 2;
constexpr int COPY_RETRY = 4;
constexpr int COPY_STOP_AT_FAILURE = 16;  // copy_files_to_folder only
constexpr int COPY_INTO_FOLDER = 0x20;
constexpr int COPY_UNIQUE_TARGET = 0x40;
constexpr int COPY_SECURITY = 0x80;
constexpr int COPY_ONLY_ONTO_EMPTY = 0x100;
constexpr int COPY_CREATION_TIME = 0x200;

// Move flags.
constexpr int MOVE_TARGET_MUST_EXIST = 1;
constexpr int MOVE_TARGET_MUST_NOT_EXIST = 2;
constexpr int MOVE_CREATE_FOLDERS = 4;
constexpr int MOVE_AT_RESTART = 8;
constexpr int MOVE_REFUSE_READ_ONLY = 0x40;
constexpr int MOVE_INTO_FOLDER = 0x80;
constexpr int MOVE_RELATIVE_TO_SOURCE = 0x200;

// Delete flags.
constexpr int REMOVE_KEEP_READ_ONLY = 1;
constexpr int REMOVE_AT_RESTART = 2;
constexpr int REMOVE_AT_RESTART_ON_FAILURE = 16;
constexpr int REMOVE_TO_RECYCLE_BIN = 0x80;
constexpr int REMOVE_ONLY_EMPTY = 0x100;
constexpr int REMOVE_MISSING_IS_DONE = 0x800;

[[nodiscard]] bool copy_file_w(const char16_t* source, int flags, String target);
[[nodiscard]] bool copy_file(const char* source, const char* target, int flags);
// Copies source into a new unique file in folder (empty: the source's
// folder, else the temporary folder); folder then holds the copy's UTF-16
// path (empty on failure).
[[nodiscard]] bool copy_file_to_temp_w(const char16_t* source, String& folder);

// Moves (renames) source to target. Whether target is the source itself is
// decided by the file system (device and inode), never by letter case: a
// target that differs only in case is a plain rename and never replaces a
// distinct file. Within one file system a move is one atomic rename.
[[nodiscard]] bool move_file_w(const char16_t* source, int flags, String target);
[[nodiscard]] bool move_file(const char* source, int flags, String target);
// Moves file to wanted, or to the first free numbered variant (report1.txt,
// report2.txt, ...); file then holds the name used.
[[nodiscard]] bool move_file_to_free_name(String& file, const char* wanted);

// Deletes a file (flag 0x80: into the recycle bin, the freedesktop.org
// Trash). Symbolic links are deleted as links.
[[nodiscard]] bool file_remove_w(const char16_t* path, int flags);
[[nodiscard]] bool file_remove(const char* path, int flags);

// Schedules the move of source onto target for the next start (target
// "NUL": the deletion of source), as Windows' restart file "wininit.ini"
// did: the entry goes to the same list as every other operation for the
// next start (platform/fs/pf_pending.h), carried out by
// file_operations_replay_pending. 8-bit paths.
[[nodiscard]] bool rename_at_restart_ini(const char* target, const char* source);

// Carries out the moves and deletions scheduled for the next start and
// forgets them. Returns the number carried out.
int file_operations_replay_pending();

// Puts new_file in the place of old_file: the old content is first copied
// to a unique backup file beside it, the new file is moved into place, and
// the backup is removed on success or moved back on failure. failure (may
// be null) receives a text ending in CR LF.
[[nodiscard]] bool file_replace_w(const char16_t* old_file, const char16_t* new_file, String* failure);
[[nodiscard]] bool file_replace(const char* old_file, const char* new_file, String* failure);

// Writes data as the whole content of path through a unique temporary file
// beside it and file_replace. The temporary file never stays behind.
[[nodiscard]] bool file_write_string_safe(const char* path, const String& data, String* failure);

// Overwrites the file with random bytes, then zeros, verifies the zeros,
// empties and deletes it. A file error code: 15 when the deletion fails, 22
// when the zeros did not read back.
[[nodiscard]] int file_wipe_w(const char16_t* path);
[[nodiscard]] int file_wipe(const char* path);

// Lists of 8-bit names (each trimmed and unquoted first).
[[nodiscard]] bool copy_files_to_folder(const Vector<String>& names, const char* folder, int flags, String* failure);
[[nodiscard]] bool move_files_to_folder(const Vector<String>& names, const char* folder);
[[nodiscard]] bool remove_files(const Vector<String>& names);
// Replaces every name that is an existing folder by the paths of the files
// found in it (the folder walk with walk_flags, appending).
void expand_folder_entries(Vector<String>& names, int walk_flags);
void expand_folder_entries_w(Vector<String>& names, int walk_flags);

} // namespace kx
