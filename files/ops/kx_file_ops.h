#pragma once
// Whole-file operations: read a file into a String, write a String as a
// file's whole content, ask whether a path exists, how large a file is and
// when it was written, compare contents, count lines, and sort paths by
// their write times.
//
// Every operation opens, uses and closes a File within the call; nothing
// stays open. Results are file error codes (0 success, 1-22 the failure;
// file_error_text) or bools. An 8-bit path may be the marked UTF-8 form
// ('|' first); the _w forms take UTF-16 paths.

#include "core/containers/kx_containers.h"
#include "core/time/kx_date.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file_info.h"

#include <cstdint>

namespace kx {

class File;

// --- Writing and reading whole files ---

// Creates or empties the file (create-always, no sharing) and writes n bytes
// of data (KX_ALL: up to its zero byte). A blank path gives 2 without
// touching the disk; a failed write 7 (the emptied file stays).
[[nodiscard]] int file_write(const char* path, const void* data, int n);
[[nodiscard]] int file_write_w(const char16_t* path, const void* data, int n);
[[nodiscard]] int file_write_string(const char* path, const String& data);
[[nodiscard]] int file_write_string_w(const char16_t* path, const String& data);

// Replaces the whole content of the file at path so that nothing is lost
// whenever it stops: the bytes go to a new file beside it (created
// exclusively, with the permission bits of the file it replaces), which is
// synced and renamed over the target, and the folder is synced. A process
// killed or a power cut at any point leaves the old content or the new.
// A link at path is followed and the file it names replaced. A file error
// code: 0 done; the opener's code when the new file cannot be made or the
// target may not be written (13 read-only, 5 held by another handle, ...);
// 7 when writing, syncing or renaming fails, with the target as it was and
// no new file left behind.
[[nodiscard]] int file_replace_atomic(const char* path, const void* data, int64_t n);
[[nodiscard]] int file_replace_atomic_w(const char16_t* path, const void* data, int64_t n);
// Whether file_replace_atomic could replace the file now: the same checks
// and codes, and nothing changed (the new file is made and removed again).
[[nodiscard]] int file_replace_check(const char* path);
[[nodiscard]] int file_replace_check_w(const char16_t* path);

// Reads the whole file into out: flags 1 says path is UTF-16. Sizes of
// 2 GB and more give 16; out is always empty after a nonzero code.
[[nodiscard]] int file_read_string(const void* path, String& out, int flags);
[[nodiscard]] int file_read_string_w(const char16_t* path, String& out);

// The index of text in the file's content (String::find with the search
// flags), -1 when absent, -2 when the file cannot be read.
int file_find_text(const char* path, const char* text, int search_flags);
bool file_contains_text(const char* path, const char* text, int search_flags);

// Whether the file holds exactly these n bytes (n = 0: an empty file).
bool file_equals_string(const char* path, const String& data);
bool file_equals_data(const char* path, const void* data, int n);
bool file_equals_data_w(const char16_t* path, const void* data, int n);

// The number of lines (File::line_count); -1 when it cannot be opened.
int file_line_count(const char* path);

// Whether a file or folder exists at the path; an empty path gives false.
bool path_exists(const char* path);
bool path_exists_w(const char16_t* path);

// Whether the existing file can be opened for reading and writing while
// others may read and write it too.
bool file_can_open_rw(const char* path);

// --- Sizes (from the directory entry; -1 when missing) ---

int64_t file_size(const char* path);
int64_t file_size_w(const char16_t* path);
// file_size limited to 0x7FFFFFFF.
int file_size_clamped(const char* path);

// --- Comparing two files ---

// Both open (or in memory), equal sizes and equal bytes; both positions are
// restored.
bool file_contents_equal(File& a, File& b);
bool files_equal_w(const char16_t* a, const char16_t* b);

// --- File times ---
// Getters read the directory entry, in local time unless said otherwise;
// setters take local time.

[[nodiscard]] bool file_write_time(const char* path, FileTime& out, bool utc_times);
[[nodiscard]] bool file_write_time_w(const char16_t* path, FileTime& out, bool utc_times);
[[nodiscard]] bool file_access_time_w(const char16_t* path, FileTime& out);
[[nodiscard]] bool file_creation_time_w(const char16_t* path, FileTime& out);
// On failure the date fields are 0 and the time fields -1.
[[nodiscard]] bool file_write_datetime(const char* path, DateTime& out);
[[nodiscard]] bool file_write_datetime_w(const char16_t* path, DateTime& out);
DateTime file_write_datetime_value_w(const char16_t* path);
[[nodiscard]] bool file_write_packed_datetime(const char* path, PackedDateTime& out);
// The local last-write time as a FILETIME (holding local time, no zone
// step) or a SYSTEMTIME; out is zeroed first.
[[nodiscard]] bool file_write_filetime(const char* path, uint64_t& out);
[[nodiscard]] bool file_write_filetime_w(const char16_t* path, uint64_t& out);
[[nodiscard]] bool file_write_systemtime(const char* path, SystemTime& out);
[[nodiscard]] bool file_write_systemtime_w(const char16_t* path, SystemTime& out);
// False when the time cannot be read or holds no valid date and time.
[[nodiscard]] bool file_creation_datetime_w(const char16_t* path, DateTime& out);

// Sets the last-write time: kind 0 a local time, kind 1 as given (UTC).
[[nodiscard]] bool file_time_set(const char* path, const FileTime& time, int kind);
[[nodiscard]] bool file_time_set_datetime(const char* path, const DateTime& time, int kind);
[[nodiscard]] bool file_write_time_set_w(const char16_t* path, const FileTime& local);
[[nodiscard]] bool file_access_time_set_w(const char16_t* path, const FileTime& local);
// The creation time cannot be set on this system: false (last error 50).
[[nodiscard]] bool file_creation_time_set_w(const char16_t* path, const FileTime& local);
// Copies the source's times to the target; flags keep the target's own:
// 1 last access, 2 creation, 4 last write. True when every step succeeded.
[[nodiscard]] bool file_times_copy_w(const char16_t* source, const char16_t* target, int flags);

// --- Sorting by time ---

// Sorts paths by their files' last-write times, oldest or newest first. A
// file whose time cannot be read comes last when sorting oldest first and
// first when sorting newest first. The times are read once, before the
// sort, and the sort is stable.
void sort_paths_by_write_time(Vector<String>& paths, bool oldest_first);
void sort_paths_by_write_time_w(Vector<String>& paths, bool oldest_first);
// Sorts directory entries by their last-write times, oldest first.
void sort_file_infos_by_time(Vector<FileInfo>& infos);

} // namespace kx
