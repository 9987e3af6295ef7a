#pragma once
// File times, attributes, directory entries, directory searches, folder
// walks and plain folder operations.
//
// A file time travels as a FileTime record (calendar fields, compared with a
// 2-second tolerance) or as a FILETIME: a uint64_t count of 100 ns since
// 1601-01-01, UTC unless a name says local. Paths are 8-bit path forms or
// UTF-16 (the _w forms), with '\' or '/' as separators.

#include "core/containers/kx_containers.h"
#include "core/time/kx_date.h"
#include "core/string/kx_string.h"
#include "platform/fs/pf_file.h"

#include <cstdint>

namespace kx {

using SystemTime = PfSystemTime;

// --- FILETIME and SYSTEMTIME conversions ---

int filetime_compare(uint64_t a, uint64_t b);
void filetime_now(uint64_t& out);
bool filetime_utc_to_local(uint64_t in, uint64_t& out);
bool filetime_local_to_utc(uint64_t in, uint64_t& out);
bool filetime_to_datetime(uint64_t in, DateTime& out);
bool datetime_to_filetime(uint64_t& out, const DateTime& dt);
bool datetime_to_systemtime(SystemTime& out, const DateTime& dt);
void systemtime_to_datetime(const SystemTime& in, DateTime& out);
// "%d/%02d/%02d %02d:%02d:%02d"
String systemtime_text(const SystemTime& st);

// --- FileTime ---

struct FileTime {
    int32_t year = 0;
    int32_t month = 0; // 1-12; 0: no date
    int32_t day = 0;
    int32_t hour = -1; // 0-23; -1: no time
    int32_t minute = 0;
    int32_t second = 0;

    bool has_date() const { return month != 0; }
    bool has_time() const { return hour >= 0; }

    // Dates first (a record without a date sorts after one with a date),
    // then times (a record without a time after one with a time): less than
    // 2 seconds apart is 0, otherwise the difference in seconds (negative
    // when a is earlier).
    static int compare(const FileTime& a, const FileTime& b);

    bool to_systemtime(SystemTime* out) const;
    bool to_filetime(uint64_t* out) const; // no zone conversion
    DateTime to_datetime() const;
    void to_packed(PackedDateTime& out) const;
    void from_systemtime(const SystemTime& in);
    void from_datetime(const DateTime& dt);
    bool from_filetime(uint64_t in);
    bool from_filetime_local(uint64_t in); // UTC converted to local first
    // "%d/%02d/%02d %02d:%02d:%02d"
    String text() const;
};

// Last-write times (as stored) of two files; a missing file has an empty
// record.
int file_write_times_compare(const char16_t* a, const char16_t* b);

// --- Attributes ---

uint32_t file_attributes(const char* path);
uint32_t file_attributes_w(const char16_t* path);
bool file_is_read_only_w(const char16_t* path);
[[nodiscard]] bool file_attributes_set_w(const char16_t* path, uint32_t bits);
[[nodiscard]] bool file_attributes_change_w(const char16_t* path, uint32_t values, uint32_t mask);
[[nodiscard]] bool file_attributes_change(const char* path, uint32_t values, uint32_t mask);
[[nodiscard]] bool file_attributes_clear_w(const char16_t* path, uint32_t mask);
[[nodiscard]] bool file_read_only_clear_w(const char16_t* path);
[[nodiscard]] bool file_protection_clear(const char* path);

// --- Directory entries and searches ---

struct FileInfo {
    uint32_t attributes = 0;
    uint64_t size = 0;
    String name;       // the 8-bit path form; after a walk without flag 4, the full path
    String short_name; // UTF-16
    FileTime last_access;
    FileTime last_write;
    FileTime creation;
};

struct FileInfoW {
    uint32_t attributes = 0;
    uint64_t size = 0;
    String name;       // UTF-16
    String short_name; // UTF-16
    FileTime last_access;
    FileTime last_write;
    FileTime creation;
};

// A walk flag of this framework's own, far above the flags the walk
// shares with its callers: only the names (and whether each is a folder)
// are wanted, so an entry whose kind the folder itself tells is never
// looked at (a link, or an entry on a file system that keeps no kinds,
// still is, to tell a folder). The records then hold attribute 0x10 or
// 0x80 alone, size 0 and empty times, and the walk's total is 0.
constexpr int WALK_NAMES_ONLY = 0x1000000;

extern template class Vector<FileInfo>;
extern template class Vector<FileInfoW>;

class FileFinder {
public:
    PfFind* handle = nullptr;
    String folder;   // 8-bit form of the current pattern's folder
    String folder_w; // UTF-16
    bool utc_times = true;
    uint32_t code_page = 0;

    FileFinder() = default;
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;
    ~FileFinder() { close(); }

    [[nodiscard]] bool start(const char16_t* pattern, FileInfoW* out);
    [[nodiscard]] bool start_narrow(const char* pattern, FileInfo* out);
    [[nodiscard]] bool next(FileInfoW* out);
    [[nodiscard]] bool next_narrow(FileInfo* out);
    void close();

    String first_name(const char* pattern);
    String first_name_w(const char16_t* pattern);
    String next_name();
    String first_path(const char* pattern);
    String next_path();

    // The walk: flags 1 folders too, 2 recursive (or a pattern ending in
    // " /s"), 4 bare names, 16 append, 0x4000 no message dispatch,
    // 0x10000 folders only, 0x20000 local times, 0x80000 skip desktop.ini
    // and thumbs.db. Returns the total size of the entries kept.
    int64_t walk(const char* pattern, Vector<FileInfo>& out, int flags);
    int64_t walk_w(const char16_t* pattern, Vector<FileInfoW>& out, int flags);
    // The walk reduced to names: flags 4 file names only, 8 no extension,
    // 0x40 sort by last-write time, 0x80 sort by text, 0x20 the other
    // direction; other bits go to the walk.
    int64_t names_find(const char* pattern, Vector<String>& out, int flags);
    int64_t names_find_w(const char16_t* pattern, Vector<String>& out, int flags);

    // Where a walk puts what it keeps: record() is where the next entry is
    // described, keep() takes the entry described there.
    struct WalkSink {
        virtual FileInfoW* record() = 0;
        virtual void keep() = 0;

    protected:
        ~WalkSink() = default;
    };

private:
    bool fetch(FileInfoW* out);
    bool fetch_name(char16_t* name, size_t size, size_t& n, int& kind);
    void fill(FileInfoW& out, const PfFileEntry& e);
    bool open_search(const char16_t* pattern, int n, String* last_part);
    int64_t walk_into(const char16_t* pattern, int flags, WalkSink& sink);
};

[[nodiscard]] bool file_info(const char* path, FileInfo* out, bool utc_times);
[[nodiscard]] bool file_info_w(const char16_t* path, FileInfoW* out, bool utc_times);

// The walk on a fresh FileFinder.
int64_t folder_walk(const char* pattern, Vector<FileInfo>& out, int flags);
int64_t folder_walk_w(const char16_t* pattern, Vector<FileInfoW>& out, int flags);
int64_t file_names_find(const char* pattern, Vector<String>& out, int flags);
int64_t file_names_find_w(const char16_t* pattern, Vector<String>& out, int flags);

// --- Folders ---

String current_folder();
String current_folder_w();
[[nodiscard]] bool current_folder_set(const char* path);
[[nodiscard]] bool current_folder_set_w(const char16_t* path);
// A folder that exists but may not be entered still answers true. The
// current folder is never changed.
bool folder_exists(const char* path);
bool folder_exists_w(const char16_t* path);
// A folder with every missing parent; an empty path: false, last error 267.
[[nodiscard]] bool create_folders(const char* path);
[[nodiscard]] bool create_folders_w(const char16_t* path);
[[nodiscard]] bool create_parent_folders(const char* path);
[[nodiscard]] bool create_parent_folders_w(const char16_t* path);
bool folder_is_empty_w(const char16_t* path);
// Cuts a path back to its parent folder in place.
bool path_up(String& path);
bool path_up_w(String& path);

} // namespace kx
