#pragma once
// Files, directory searches and folders, in the terms the program was built
// on (CreateFileW with access, share mode and disposition; FindFirstFileW;
// attribute bits; FILETIME), over POSIX.
//
// Names are UTF-8 Linux file names. Every failure leaves a Windows error
// number in pf_last_error (2 file not found, 3 path not found, 5 access
// denied, 32 sharing violation, 80 file exists, ...).
//
// Sharing: an open file takes shared OFD locks (F_OFD_SETLK) on marker bytes
// far past any real data: one for each access it holds and one for each
// access it refuses to share. An open whose access another handle refuses,
// or that refuses an access another handle holds, fails with 32, between
// processes as within one. The locks are advisory: programs that do not
// take them are not held back.
//
// Attributes: 0x10 a folder, 0x1 read-only (no owner write permission), 0x2
// hidden (the name starts with '.'), 0x400 a symbolic link, 0x80 a plain
// file with none of these.

#include <cstddef>
#include <cstdint>

namespace kx {

struct PfFile;
struct PfFind;

// Access bits.
constexpr uint32_t PF_FILE_READ = 1;
constexpr uint32_t PF_FILE_WRITE = 2;
// Share bits.
constexpr uint32_t PF_SHARE_READ = 1;
constexpr uint32_t PF_SHARE_WRITE = 2;

// Dispositions, numbered as on Windows.
constexpr uint32_t PF_CREATE_NEW = 1;
constexpr uint32_t PF_CREATE_ALWAYS = 2;
constexpr uint32_t PF_OPEN_EXISTING = 3;
constexpr uint32_t PF_OPEN_ALWAYS = 4;

// Attribute bits.
constexpr uint32_t PF_ATTR_READONLY = 0x1;
constexpr uint32_t PF_ATTR_HIDDEN = 0x2;
constexpr uint32_t PF_ATTR_SYSTEM = 0x4;
constexpr uint32_t PF_ATTR_DIRECTORY = 0x10;
constexpr uint32_t PF_ATTR_ARCHIVE = 0x20;
constexpr uint32_t PF_ATTR_NORMAL = 0x80;
constexpr uint32_t PF_ATTR_REPARSE_POINT = 0x400;
constexpr uint32_t PF_ATTR_SEQUENTIAL_SCAN = 0x8000000; // a hint given at open
// Given at open: a symbolic link at the last component is never followed
// (O_NOFOLLOW), so a link planted at the name cannot send the data to
// another file; opening one fails with 1921. Windows gives the bit to
// FILE_FLAG_OPEN_REPARSE_POINT, which keeps an open from following a link
// too.
constexpr uint32_t PF_ATTR_NO_FOLLOW = 0x200000;
// Given at open: only a plain file is opened. A FIFO, a device or a socket
// is refused (5), and the open never waits for a FIFO's other end: it is
// made without blocking and checked before anything is read. For names
// that come from outside (a shared skin's image file).
constexpr uint32_t PF_ATTR_PLAIN_ONLY = 0x400000;
// Given at open: no symbolic link is followed anywhere in the name, in a
// folder on the way as at the last component (openat2's
// RESOLVE_NO_SYMLINKS; O_NOFOLLOW alone on a kernel without it). For a
// name already checked to lead into an allowed folder, so that a link
// swapped in after the check cannot lead the open out of it; a link on
// the way fails with 1921.
constexpr uint32_t PF_ATTR_NO_LINKS = 0x800000;
constexpr uint32_t PF_ATTR_INVALID = 0xFFFFFFFF;

// Opens or creates a file. A file this call creates gets mode 0600 (0400
// with the read-only attribute), less the umask, and is never created
// through a symbolic link at the last component. A folder cannot be opened
// (5). Null on failure.
[[nodiscard]] PfFile* pf_file_open(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                                   uint32_t attributes);
// Closes the handle and drops its share locks; null is accepted (true).
// False (with the last error) when the system reports a failure at close,
// which on some file systems is the first report of a failed write; the
// handle is gone either way.
[[nodiscard]] bool pf_file_close(PfFile* f);
// A second handle on the same open file: same access, its own share locks
// held as the first handle's are; null on failure.
[[nodiscard]] PfFile* pf_file_duplicate(PfFile* f);

// *done receives the bytes moved (0 at the end of the file for a read).
[[nodiscard]] bool pf_file_read(PfFile* f, void* buf, uint32_t n, uint32_t* done);
[[nodiscard]] bool pf_file_write(PfFile* f, const void* buf, uint32_t n, uint32_t* done);
// Writes at the offset at without moving the file pointer (one call where
// a seek and a write would take two).
[[nodiscard]] bool pf_file_write_at(PfFile* f, const void* buf, uint32_t n, int64_t at, uint32_t* done);
// whence: 0 from the start, 1 from the current position, 2 from the end.
// A resulting position below 0 fails with 131. pos (may be null) receives it.
[[nodiscard]] bool pf_file_seek(PfFile* f, int64_t distance, int whence, int64_t* pos);
// Cuts or extends the file at the current position.
[[nodiscard]] bool pf_file_set_end(PfFile* f);
// Makes the file's content durable (fsync).
[[nodiscard]] bool pf_file_flush(PfFile* f);
[[nodiscard]] bool pf_file_size(PfFile* f, int64_t* size);

// Makes the folder's entries durable (fsync of the folder): a file created,
// renamed or removed in it before the call survives a power cut. Counted
// as a sync by the write-fault seam (pf_fd.h). False, with errno, when the
// folder cannot be opened or synced.
[[nodiscard]] bool pf_folder_sync(const char* folder);
// Makes the content of several files durable: the write-out of every one
// is started first and then each is synced, so that a journalling file
// system commits them together instead of once per file. A file that is
// not there (removed meanwhile) needs no sync. Counted as one sync per file
// by the write-fault seam. False, with errno, when one cannot be opened or
// synced; the others are synced all the same.
[[nodiscard]] bool pf_files_sync(const char* const* paths, int count);

// --- Atomic replacement of a whole file ---
//
// The new content is written to a new file beside the target, which then
// takes the target's place in one rename: a reader, a killed process or a
// power cut at any point finds the old content or the new, never a part of
// either, and never no file.
struct PfReplace;

// Starts replacing target. A symbolic link at target is followed to the
// file it names, which is replaced (the link stays a link). An existing
// target must be one this process may write (5 otherwise, the read-only
// attribute included) and that no other handle refuses to share writing
// (32); it is held so until the replacement ends. The new file
// "<name>.kxnew-<8 hex digits>" is created beside it exclusively (O_EXCL,
// O_NOFOLLOW) with the target's permission bits (a new target: 0600 less
// the umask). Null, with the last error, on failure.
[[nodiscard]] PfReplace* pf_replace_begin(const char* target);
// Appends to the new file.
[[nodiscard]] bool pf_replace_write(PfReplace* r, const void* data, size_t size);
// Puts the new file in place: syncs it, renames it over the target and
// syncs the folder. The replacement ends either way (r is freed). On a
// failure before the rename the new file is removed and the target is as it
// was; a failed sync of the folder after the rename leaves the new content
// in place but not yet sure to survive a power cut, and also answers false.
[[nodiscard]] bool pf_replace_commit(PfReplace* r);
// Ends without replacing: the new file is removed. Null is accepted.
void pf_replace_abort(PfReplace* r);
// The whole replacement with the bytes at hand: begin, write, commit.
[[nodiscard]] bool pf_replace_with(const char* target, const void* data, size_t size);

// FILETIME: 100-ns intervals since 1601-01-01 UTC.
constexpr uint64_t PF_FILETIME_UNIX_EPOCH = 116444736000000000ull;
uint64_t pf_filetime_now();

// Sets the times given (a null pointer leaves that time alone). The creation
// time cannot be set on Linux: a non-null creation fails with 50 and nothing
// changes.
[[nodiscard]] bool pf_file_times_set(PfFile* f, const uint64_t* creation, const uint64_t* last_access, const uint64_t* last_write);

// SYSTEMTIME: calendar fields of a FILETIME (Gregorian, 1601 on).
struct PfSystemTime {
    uint16_t year;
    uint16_t month; // 1-12
    uint16_t day_of_week; // 0 Sunday
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
// False (87) for a time past the year 30827.
[[nodiscard]] bool pf_filetime_to_systemtime(uint64_t ft, PfSystemTime& out);
// False (87) for fields out of range or a year outside 1601-30827; the day
// of week is not read.
[[nodiscard]] bool pf_systemtime_to_filetime(const PfSystemTime& st, uint64_t& ft);

// One directory entry. Symbolic links are described by their target (size,
// times, folder bit) with 0x400 added; a link whose target is missing as a
// plain file of size 0.
struct PfFileEntry {
    uint32_t attributes;
    uint64_t size;
    uint64_t creation; // the birth time where the file system keeps one, else the last write
    uint64_t last_access;
    uint64_t last_write;
};

// The Windows error number for errno err on a name: ENOENT is 3 when the
// name's folder is missing too, else 2.
uint32_t pf_file_error_for(const char* name, int err);

// Attributes of a path; PF_ATTR_INVALID (and the last error) when missing.
uint32_t pf_file_attributes(const char* name);
// Read-only is the only attribute that can change here: it takes away every
// write permission, clearing it gives the owner write permission back. The
// other bits are accepted and ignored.
[[nodiscard]] bool pf_file_attributes_set(const char* name, uint32_t attributes);
// Lets only the owner read and write a plain file (mode 0600), without
// following a link at the name. Windows' files take their access from an
// access list; a file this program hands the user (an export of every
// message and secret) is made the user's own here.
[[nodiscard]] bool pf_file_owner_only(const char* name);
// The entry of one path (no wildcards); false when missing.
[[nodiscard]] bool pf_file_entry(const char* name, PfFileEntry& out);

// Windows wildcard matching of one name, ignoring case: '*' any run, '?'
// one character (a run of '?' before a '.' or at the end of the pattern also
// matches fewer), a '.' followed only by wildcards (or ending the pattern)
// also matches the end of a name without one; "*.*" and "*" match every
// name.
bool pf_wildcard_match_w(const char16_t* pattern, size_t pattern_len, const char16_t* name, size_t name_len);

// A directory search: the entries of folder (UTF-8; empty: the current
// folder) whose names match pattern. Null when the folder cannot be read
// (3 when it is missing). "." and ".." are returned as Windows returns them.
[[nodiscard]] PfFind* pf_find_open(const char* folder, const char16_t* pattern, size_t pattern_len);
// The next matching entry: name (UTF-16, at most name_size - 1 units,
// zero-terminated) and its description; false at the end (18).
[[nodiscard]] bool pf_find_next(PfFind* find, char16_t* name, size_t name_size, size_t* name_len, PfFileEntry& entry);
// What the folder itself tells of an entry's kind, without looking at the
// entry: unknown on file systems that do not keep it; a link is a link
// whatever it points to.
enum PfFindKind : int { PF_FIND_UNKNOWN = 0, PF_FIND_FILE = 1, PF_FIND_FOLDER = 2, PF_FIND_LINK = 3 };
// The next matching entry's name (as pf_find_next) and kind, without
// describing it; false at the end (18).
[[nodiscard]] bool pf_find_next_name(PfFind* find, char16_t* name, size_t name_size, size_t* name_len, PfFindKind* kind);
// Describes the entry pf_find_next_name returned last (as pf_find_next
// would have); false when it is gone meanwhile or there is none.
[[nodiscard]] bool pf_find_describe(PfFind* find, PfFileEntry& entry);
void pf_find_close(PfFind* find);

// Folders.
// Creates one folder (mode 0700 less the umask); 183 when it exists, 3 when
// its parent is missing.
[[nodiscard]] bool pf_folder_create(const char* name);
[[nodiscard]] bool pf_folder_remove(const char* name);
// Never changes the current folder: a folder that exists but may not be
// searched still answers true.
bool pf_folder_exists(const char* name);
// The current folder as UTF-8 into buf; returns its length, or the size
// needed (with its terminator) when buf is too small, or 0 on failure.
[[nodiscard]] size_t pf_current_folder(char* buf, size_t size);
[[nodiscard]] bool pf_current_folder_set(const char* name);
// Removes a file (2 when missing).
[[nodiscard]] bool pf_file_remove(const char* name);

} // namespace kx
