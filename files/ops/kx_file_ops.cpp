/*
 * Carries out operations on whole files named by a path: write, replace, read, compare, count
 * lines, read or set times, and sort by last-write time. Content work opens a File on the stack,
 * while sizes and times come from the directory entry through entry and entry_w. 8-bit paths are
 * widened to UTF-16 before a directory lookup or an atomic replacement, so both spellings meet in
 * the same code. Atomic replacement goes through a PfReplace handle that must be begun, written,
 * then committed or aborted. Sorting reads each time once into a cached key and then compares only
 * keys.
 */
#include "files/ops/kx_file_ops.h"

#include "core/string/kx_cstr.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_location.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_path.h"
#include "platform/runtime/pf_error.h"

#include <cstring>

namespace kx {

namespace {

// Asks for an existing file, without write access, and shares it for reading only. The functions
// that read or compare content all open with these flags.
constexpr uint32_t k_read_shared = FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ; // 0x111
// Bytes compared per step in file_contents_equal, which bounds its memory use to two such buffers
// whatever the file size.
constexpr int k_compare_piece = 65536;

const char16_t* wide_or_empty(const char16_t* p) { return p ? p : u""; }

// Turns the caller's length into a byte count. Null data counts as 0 even with a positive n, so
// the writer never reads through a null pointer, and KX_ALL measures up to the zero byte.
int data_length(const void* data, int n)
{
    if (!data)
        return 0;
    return n == KX_ALL ? cstr_length(static_cast<const char*>(data)) : n;
}

// Writes n bytes through an opened File: 7 when the write fails.
int write_opened(File& f, int code, const void* data, int n)
{
    // Callers pass the result of opening f as code, so a failed open comes back unchanged and
    // nothing is written.
    if (code != 0)
        return code;
    n = data_length(data, n);
    // With nothing to write the call still succeeds, and the file just created or emptied stays
    // empty.
    if (n > 0 && !f.write(data, n))
        return FILE_ERROR_WRITE;
    return 0;
}

// Directory entries: the UTF-16 form carries the real work.
bool entry_w(const char16_t* path, FileInfoW& info, bool utc_times)
{
    return path && *path && file_info_w(path, &info, utc_times);
}

// Widens an 8-bit path and looks up its directory entry. A path that is null, empty or has no
// UTF-16 form gives false, which callers treat like a missing file.
bool entry(const char* path, FileInfoW& info, bool utc_times)
{
    if (!path || !*path)
        return false;
    String wide;
    String narrow;
    narrow.set(path, KX_ALL);
    if (!path_to_wide(narrow, wide, 0) || wide.length == 0)
        return false;
    return file_info_w(wide.data_w(), &info, utc_times);
}

void clear_datetime(DateTime& out) { out = DateTime(); }

// Opens an existing file and sets one of its times: which 0 is last access, 1 is creation, and
// other values mean last write. Sharing for both reading and writing lets the open coexist with
// other users of the file.
bool set_one_time(const char16_t* path, const FileTime& local, int which)
{
    if (!path || !*path)
        return false;
    File f;
    if (f.open_w(path, FILE_OPEN_EXISTING | FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return false;
    switch (which) {
    case 0:
        return f.set_access_time(local);
    case 1:
        return f.set_creation_time(local);
    default:
        return f.set_write_time(local);
    }
}

// One path with its last-write time read once, for a stable sort on
// cached keys: comparing cached keys exactly is a strict weak order, which
// a comparison with a tolerance is not.
struct TimedPath {
    String path;
    // INT64_MAX sorts after every real time, so unreadable files gather at one end instead of
    // mixing with dated ones.
    int64_t key = 0; // seconds; INT64_MAX when the time cannot be read
};

// Reduces a time to whole seconds. A FILETIME counts units of 100 ns, so 25,000,000 units divided
// by 10,000,000 gives key 2. Times within the same second tie, and the stable sort leaves them in
// their earlier order.
int64_t time_key(const FileTime& t)
{
    uint64_t ft = 0;
    if (!t.has_date() || !t.has_time() || !t.to_filetime(&ft))
        return INT64_MAX;
    return static_cast<int64_t>(ft / 10000000u);
}

// The sort passes the address of a slot that holds a pointer to the TimedPath, hence the two
// dereferences. TimedInfo, sorted as a plain value, needs only one.
const TimedPath& timed(const void* slot) { return **static_cast<const TimedPath* const*>(slot); }

int file_write_time_order(const void* a, const void* b)
{
    const int64_t x = timed(a).key;
    const int64_t y = timed(b).key;
    // Compared rather than subtracted: a 64-bit difference could overflow, or lose its sign when
    // cut down to int.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Newest first; an unknown time (the largest key) comes first too.
int file_write_time_order_reverse(const void* a, const void* b) { return file_write_time_order(b, a); }

// Moves the paths into a keyed list, sorts that, and moves them back. Between the two loops the
// caller's strings have been taken, so an early return there would lose paths.
void sort_by_write_time(Vector<String>& paths, bool oldest_first, bool wide)
{
    const int n = paths.count;
    // Zero or one path is already in order, so no directory entry is read.
    if (n < 2)
        return;
    Vector<TimedPath> timed_paths;
    timed_paths.reserve(n);
    for (int i = 0; i < n; ++i) {
        TimedPath* t = timed_paths.add(TimedPath());
        t->path.take(*paths.at(i));
        FileInfoW info;
        // Times are read as UTC because local clock readings repeat when daylight saving ends,
        // which could reverse two files written in that hour.
        const bool known = wide ? (t->path.length > 0 && file_info_w(t->path.data_w(), &info, true))
                                : entry(t->path.data, info, true);
        t->key = known ? time_key(info.last_write) : INT64_MAX;
    }
    timed_paths.sort(oldest_first ? file_write_time_order : file_write_time_order_reverse);
    for (int i = 0; i < n; ++i)
        paths.at(i)->take(timed_paths.at(i)->path);
}

// Pairs an entry with its key. The pointer leads into the caller's vector, which must not grow or
// shrink until the sorted copy has been built.
struct TimedInfo {
    FileInfo* info = nullptr;
    int64_t key = 0;
};

int file_info_time_order(const void* a, const void* b)
{
    // A plain vector hands over the values' own addresses.
    const int64_t x = static_cast<const TimedInfo*>(a)->key;
    const int64_t y = static_cast<const TimedInfo*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

// --- Writing and reading whole files ---

int file_write(const char* path, const void* data, int n)
{
    if (cstr_is_blank(path))
        return FILE_ERROR_INVALID_NAME;
    File f;
    // The open runs while the arguments are evaluated, so write_opened receives f already open,
    // together with the open's result.
    return write_opened(f, f.open(path, FILE_CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL_VALUE), data, n);
}

int file_write_w(const char16_t* path, const void* data, int n)
{
    if (wcstr_is_blank(path))
        return FILE_ERROR_INVALID_NAME;
    File f;
    return write_opened(f, f.open_w(path, FILE_CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL_VALUE), data, n);
}

// Passes the stored length instead of KX_ALL, so zero bytes inside the string are written too.
int file_write_string(const char* path, const String& data) { return file_write(path, data.data, data.length); }

int file_write_string_w(const char16_t* path, const String& data)
{
    return file_write_w(path, data.data, data.length);
}

namespace {

// Starts the atomic replacement of the file at path: 0 and r set, or the
// file error code the opener would give.
int replace_begin_w(const char16_t* path, PfReplace*& r)
{
    // Cleared first, so r is null after every failure, including those found before the
    // replacement is begun.
    r = nullptr;
    if (wcstr_is_blank(path))
        return FILE_ERROR_INVALID_NAME;
    String path_w;
    path_w.set_w(path, KX_ALL);
    const String native = file_native_name(path_w);
    if (native.length == 0)
        return FILE_ERROR_INVALID_NAME;
    r = pf_replace_begin(native.data);
    if (r)
        return 0;
    // Saved at once, because the read-only check below may change the last error. It is put back
    // before returning, so the caller sees the cause of the failed begin.
    const uint32_t err = pf_last_error();
    int code = file_error_from_system(err);
    // Access denied has several causes; a target marked read-only gets its own, more precise code.
    if (err == PF_ERROR_ACCESS_DENIED && file_is_read_only_w(path))
        code = FILE_ERROR_READ_ONLY;
    pf_last_error_set(err);
    // A system error that maps to 0 must not look like success, since the caller would then use a
    // null r.
    return code != 0 ? code : FILE_ERROR_UNKNOWN;
}

// The UTF-16 form of an 8-bit path; empty when it has none.
String wide_path(const char* path)
{
    String wide;
    if (cstr_is_blank(path))
        return wide;
    String narrow;
    narrow.set(path, KX_ALL);
    if (!path_to_wide(narrow, wide, 0))
        wide.clear();
    return wide;
}

} // namespace

int file_replace_atomic_w(const char16_t* path, const void* data, int64_t n)
{
    // A negative n is refused because the cast to size_t below would make it huge. Null data is
    // accepted only with n = 0, which replaces the content with nothing.
    if (n < 0 || (n > 0 && !data))
        return FILE_ERROR_INVALID_PARAMETER;
    PfReplace* r = nullptr;
    const int code = replace_begin_w(path, r);
    if (code != 0)
        return code;
    if (!pf_replace_write(r, data, static_cast<size_t>(n))) {
        // Kept across the abort, whose own system calls could overwrite the reason the write
        // failed.
        const uint32_t err = pf_last_error();
        pf_replace_abort(r);
        pf_last_error_set(err);
        return FILE_ERROR_WRITE;
    }
    // The target takes on the new content only at the commit. No abort follows, whether the commit
    // succeeds or fails.
    return pf_replace_commit(r) ? 0 : FILE_ERROR_WRITE;
}

int file_replace_atomic(const char* path, const void* data, int64_t n)
{
    const String wide = wide_path(path);
    if (wide.length == 0)
        return FILE_ERROR_INVALID_NAME;
    return file_replace_atomic_w(wide.data_w(), data, n);
}

// Begins a replacement and aborts it without writing or committing, so it reports the code a real
// replacement would get at its start. Errors that arise later, such as a full disk, are not
// foreseen.
int file_replace_check_w(const char16_t* path)
{
    PfReplace* r = nullptr;
    const int code = replace_begin_w(path, r);
    pf_replace_abort(r);
    return code;
}

int file_replace_check(const char* path)
{
    const String wide = wide_path(path);
    if (wide.length == 0)
        return FILE_ERROR_INVALID_NAME;
    return file_replace_check_w(wide.data_w());
}

int file_read_string(const void* path, String& out, int flags)
{
    File f;
    // Flag 1 tells the opener that path points to UTF-16 text; the cast to const char* then only
    // carries the address.
    const uint32_t open_flags = k_read_shared | ((flags & 1) ? FILE_PATH_WIDE : 0);
    const int code = f.open(static_cast<const char*>(path), open_flags, FILE_ATTRIBUTE_SEQUENTIAL_SCAN);
    if (code != 0) {
        out.clear();
        return code;
    }
    const int64_t size = f.size64();
    // The length must fit an int: 2,147,483,647 bytes pass this test and 2,147,483,648 do not.
    if (size >= (int64_t{1} << 31)) {
        out.clear();
        return FILE_ERROR_TOO_LARGE;
    }
    if (size > 0) {
        // A buffer that cannot be allocated gives the same code as a file over the size limit.
        if (!out.set_length_exact_or_null(static_cast<int>(size))) {
            out.clear();
            return FILE_ERROR_TOO_LARGE;
        }
        if (!f.read(out.data, static_cast<int>(size))) {
            // Drops a partly filled buffer, so callers never see incomplete content after an
            // error.
            out.clear();
            return FILE_ERROR_READ_TO_MEMORY;
        }
        return 0;
    }
    out.clear();
    return 0;
}

// A null path becomes an empty one, so the opener is never handed a null pointer.
int file_read_string_w(const char16_t* path, String& out) { return file_read_string(wide_or_empty(path), out, 1); }

int file_find_text(const char* path, const char* text, int search_flags)
{
    String content;
    // An unreadable file gives -2, which stays distinct from the -1 of a search that finds
    // nothing.
    if (file_read_string(path, content, 0) != 0)
        return -2;
    return content.find(text, 0, search_flags);
}

bool file_contains_text(const char* path, const char* text, int search_flags)
{
    // Both -1 and -2 become false here; call file_find_text to tell an absent text from an
    // unreadable file.
    return file_find_text(path, text, search_flags) >= 0;
}

bool file_equals_string(const char* path, const String& data) { return file_equals_data(path, data.data, data.length); }

bool file_equals_data(const char* path, const void* data, int n)
{
    if (cstr_is_empty(path))
        return false;
    File f;
    if (f.open(path, k_read_shared, FILE_ATTRIBUTE_SEQUENTIAL_SCAN) != 0)
        return false;
    return f.equals(data, n);
}

bool file_equals_data_w(const char16_t* path, const void* data, int n)
{
    if (wcstr_is_empty(path))
        return false;
    File f;
    if (f.open_w(path, k_read_shared, FILE_ATTRIBUTE_SEQUENTIAL_SCAN) != 0)
        return false;
    return f.equals(data, n);
}

int file_line_count(const char* path)
{
    File f;
    if (f.open(path, k_read_shared, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return -1;
    // Files below 5,000,000 bytes are loaded first, so counting works on memory; larger ones are
    // counted without holding their content.
    if (f.size64() < 5000000) {
        // Counted from the file itself when it cannot be held in memory.
        (void)f.load_to_memory();
    }
    return f.line_count();
}

bool path_exists(const char* path)
{
    if (cstr_is_empty(path))
        return false;
    String narrow;
    narrow.set(path, KX_ALL);
    String wide;
    if (!path_to_wide(narrow, wide, 0) || wide.length == 0)
        return false;
    return path_exists_w(wide.data_w());
}

bool path_exists_w(const char16_t* path)
{
    if (wcstr_is_empty(path))
        return false;
    const String native = file_native_name(path, static_cast<size_t>(wcstr_length(path)));
    return native.data && pf_path_exists(native.data);
}

bool file_can_open_rw(const char* path)
{
    File f;
    // FILE_NO_WRITE is left out, so the open asks for write access as well. The answer holds only
    // for this moment; a later open can still fail.
    return f.open(path, FILE_OPEN_EXISTING | FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_CLOSE_AT_ONCE,
                  FILE_ATTRIBUTE_NORMAL_VALUE) == 0;
}

// --- Sizes ---

int64_t file_size(const char* path)
{
    FileInfoW info;
    return entry(path, info, true) ? static_cast<int64_t>(info.size) : -1;
}

int64_t file_size_w(const char16_t* path)
{
    FileInfoW info;
    return entry_w(path, info, true) ? static_cast<int64_t>(info.size) : -1;
}

int file_size_clamped(const char* path)
{
    const int64_t size = file_size(path);
    // A size of 3,000,000,000 gives 2,147,483,647, while the -1 of a missing file passes through
    // unchanged.
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

// --- Comparing two files ---

bool file_contents_equal(File& a, File& b)
{
    if (!a.is_open() || !b.is_open())
        return false;
    const int64_t size = a.size64();
    // Unequal sizes settle the answer without reading any content.
    if (size < 0 || size != b.size64())
        return false;
    // Both positions are pushed (and popped below) whatever the seeks do.
    const bool at_a = a.position_push_seek(0);
    // Not joined to the line above with &&, because a skipped push would leave the pop for b
    // without its partner.
    const bool at_b = b.position_push_seek(0);
    bool equal = at_a && at_b;
    if (size > 0 && equal) {
        String piece_a;
        String piece_b;
        char* pa = piece_a.set_length(k_compare_piece);
        char* pb = piece_b.set_length(k_compare_piece);
        for (int64_t left = size; left > 0 && equal;) {
            // The last piece is shorter: 150,000 bytes are compared as 65,536, 65,536 and 18,928.
            const int n = left < k_compare_piece ? static_cast<int>(left) : k_compare_piece;
            // Stops at the first failed read or differing piece, so a read error counts as not
            // equal.
            equal = a.read(pa, n) && b.read(pb, n) && std::memcmp(pa, pb, static_cast<size_t>(n)) == 0;
            left -= n;
        }
    }
    a.position_pop64();
    b.position_pop64();
    return equal;
}

bool files_equal_w(const char16_t* a, const char16_t* b)
{
    if (wcstr_is_empty(a) || wcstr_is_empty(b))
        return false;
    File fa;
    File fb;
    if (fa.open_w(a, k_read_shared, FILE_ATTRIBUTE_SEQUENTIAL_SCAN) != 0 ||
        fb.open_w(b, k_read_shared, FILE_ATTRIBUTE_SEQUENTIAL_SCAN) != 0)
        return false;
    return file_contents_equal(fa, fb);
}

// --- File times ---

bool file_write_time(const char* path, FileTime& out, bool utc_times)
{
    FileInfoW info;
    if (!entry(path, info, utc_times))
        return false;
    // Reached only after a successful lookup; on failure out keeps what the caller had in it.
    out = info.last_write;
    return true;
}

bool file_write_time_w(const char16_t* path, FileTime& out, bool utc_times)
{
    FileInfoW info;
    if (!entry_w(path, info, utc_times))
        return false;
    out = info.last_write;
    return true;
}

bool file_access_time_w(const char16_t* path, FileTime& out)
{
    FileInfoW info;
    if (!entry_w(path, info, false))
        return false;
    out = info.last_access;
    return true;
}

bool file_creation_time_w(const char16_t* path, FileTime& out)
{
    FileInfoW info;
    if (!entry_w(path, info, false))
        return false;
    out = info.creation;
    return true;
}

bool file_write_datetime(const char* path, DateTime& out)
{
    FileTime t;
    if (!file_write_time(path, t, false)) {
        clear_datetime(out);
        return false;
    }
    out = t.to_datetime();
    return true;
}

bool file_write_datetime_w(const char16_t* path, DateTime& out)
{
    FileTime t;
    if (!file_write_time_w(path, t, false)) {
        clear_datetime(out);
        return false;
    }
    out = t.to_datetime();
    return true;
}

DateTime file_write_datetime_value_w(const char16_t* path)
{
    DateTime dt;
    // On failure the fields say so (date 0, time -1).
    (void)file_write_datetime_w(path, dt);
    return dt;
}

bool file_write_packed_datetime(const char* path, PackedDateTime& out)
{
    FileTime t;
    if (!file_write_time(path, t, false)) {
        out.clear();
        return false;
    }
    t.to_packed(out);
    return true;
}

bool file_write_filetime(const char* path, uint64_t& out)
{
    out = 0;
    FileTime t;
    // A time lacking its date or clock part cannot form a FILETIME, so it counts as a failure,
    // with out still 0.
    if (!file_write_time(path, t, false) || !t.has_date() || !t.has_time())
        return false;
    return t.to_filetime(&out);
}

bool file_write_filetime_w(const char16_t* path, uint64_t& out)
{
    out = 0;
    FileTime t;
    if (!file_write_time_w(path, t, false) || !t.has_date() || !t.has_time())
        return false;
    return t.to_filetime(&out);
}

bool file_write_systemtime(const char* path, SystemTime& out)
{
    out = SystemTime{};
    uint64_t ft = 0;
    // The conversion runs only after the time was read, so a missing file leaves out zeroed.
    return file_write_filetime(path, ft) && pf_filetime_to_systemtime(ft, out);
}

bool file_write_systemtime_w(const char16_t* path, SystemTime& out)
{
    out = SystemTime{};
    uint64_t ft = 0;
    return file_write_filetime_w(path, ft) && pf_filetime_to_systemtime(ft, out);
}

bool file_creation_datetime_w(const char16_t* path, DateTime& out)
{
    FileTime t;
    if (!file_creation_time_w(path, t))
        return false;
    const DateTime dt = t.to_datetime();
    // Checked on a local copy, so out stays untouched on failure, unlike file_write_datetime,
    // which clears it.
    if (dt.date.is_invalid() || dt.time.is_invalid())
        return false;
    out = dt;
    return true;
}

bool file_time_set(const char* path, const FileTime& time, int kind)
{
    // An unknown kind is refused before the file is opened.
    if (kind != 0 && kind != 1)
        return false;
    File f;
    if (f.open(path, FILE_OPEN_EXISTING | FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return false;
    return kind == 0 ? f.set_write_time(time) : f.set_write_time_utc(time);
}

bool file_time_set_datetime(const char* path, const DateTime& time, int kind)
{
    if (time.date.is_invalid() || time.time.is_invalid())
        return false;
    FileTime t;
    t.from_datetime(time);
    return file_time_set(path, t, kind);
}

bool file_access_time_set_w(const char16_t* path, const FileTime& local) { return set_one_time(path, local, 0); }

bool file_creation_time_set_w(const char16_t* path, const FileTime& local) { return set_one_time(path, local, 1); }

bool file_write_time_set_w(const char16_t* path, const FileTime& local) { return set_one_time(path, local, 2); }

// Copies up to three times, each step reading the source and reopening the target. A set bit skips
// its step: flags 2 copies last access and last write, and flags 7 copies nothing and returns
// true.
bool file_times_copy_w(const char16_t* source, const char16_t* target, int flags)
{
    bool ok = true;
    FileTime t;
    // ok stands last in the chain, so an earlier failure does not stop later steps. The setter
    // runs only after its getter succeeded, so a value left in t from a previous step is never
    // written.
    if (!(flags & 1))
        ok = file_access_time_w(source, t) && file_access_time_set_w(target, t) && ok;
    if (!(flags & 2))
        ok = file_creation_time_w(source, t) && file_creation_time_set_w(target, t) && ok;
    if (!(flags & 4))
        ok = file_write_time_w(source, t, false) && file_write_time_set_w(target, t) && ok;
    return ok;
}

// --- Sorting by time ---

void sort_paths_by_write_time(Vector<String>& paths, bool oldest_first) { sort_by_write_time(paths, oldest_first, false); }

void sort_paths_by_write_time_w(Vector<String>& paths, bool oldest_first)
{
    sort_by_write_time(paths, oldest_first, true);
}

void sort_file_infos_by_time(Vector<FileInfo>& infos)
{
    const int n = infos.count;
    if (n < 2)
        return;
    Vector<TimedInfo> order;
    for (int i = 0; i < n; ++i) {
        TimedInfo* t = order.add(TimedInfo());
        t->info = infos.at(i);
        // Uses the time as stored in the entry, without a new lookup. An entry with no usable time
        // gets the largest key and ends up last.
        t->key = time_key(t->info->last_write);
    }
    order.sort(file_info_time_order);
    // Rebuild the vector in the sorted order from copies taken over whole.
    Vector<FileInfo> sorted;
    sorted.reserve(n);
    for (int i = 0; i < n; ++i) {
        FileInfo* from = order.at(i)->info;
        FileInfo* to = sorted.add(FileInfo());
        // Fields are carried over one by one, so a field added to FileInfo must be added here too
        // or sorting will reset it.
        to->attributes = from->attributes;
        to->size = from->size;
        // The names are taken rather than copied, so the entries in infos are no longer whole
        // until the assignment below replaces them.
        to->name.take(from->name);
        to->short_name.take(from->short_name);
        to->last_access = from->last_access;
        to->last_write = from->last_write;
        to->creation = from->creation;
    }
    infos = static_cast<Vector<FileInfo>&&>(sorted);
}

} // namespace kx
