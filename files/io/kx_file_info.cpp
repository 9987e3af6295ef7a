/*
 * Converts file times between FILETIME, SYSTEMTIME, DateTime and FileTime, reads and changes
 * attributes, searches and walks directories, and creates folders or cuts paths back. The 8-bit
 * functions mostly turn their path into UTF-16 and hand it to the _w form, which passes it through
 * file_native_name before the platform call. FileFinder carries the state of a search: one handle,
 * the folder of its pattern, the zone of the times and the code page of narrow results. A search
 * must be started before entries are fetched, and starting another one closes it. A recursive walk
 * lists one folder to its end, offering entries to a WalkSink, and then reuses the same finder for
 * the subfolders it noted.
 */
#include "files/io/kx_file_info.h"

#include "core/string/kx_format.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_path.h"
#include "platform/text/pf_unicode.h"

#include <cstring>

namespace kx {

template class Vector<FileInfo>;
template class Vector<FileInfoW>;

namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

String narrow_of(const String& wide, int code_page)
{
    String out;
    path_to_narrow(wide, out, code_page);
    return out;
}

bool wide_of(const char* path, String& out)
{
    String narrow;
    narrow.set(path, KX_ALL);
    return path_to_wide(narrow, out, 0);
}

String wide_string(const char16_t* p)
{
    String s;
    s.set_w(p, KX_ALL);
    return s;
}

} // namespace

// --- FILETIME and SYSTEMTIME ---

int filetime_compare(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

void filetime_now(uint64_t& out) { out = pf_filetime_now(); }

// On failure out is left as it was, so a caller must test the result before reading it.
bool filetime_to_datetime(uint64_t in, DateTime& out)
{
    SystemTime st;
    if (!pf_filetime_to_systemtime(in, st))
        return false;
    systemtime_to_datetime(st, out);
    return true;
}

// Needs both a valid date and a valid time and writes nothing otherwise. On success every field of
// out is set, which lets callers pass an uninitialised SystemTime.
bool datetime_to_systemtime(SystemTime& out, const DateTime& dt)
{
    if (dt.date.is_invalid() || dt.time.is_invalid())
        return false;
    out.year = static_cast<uint16_t>(dt.date.year);
    out.month = static_cast<uint16_t>(dt.date.month);
    out.day = static_cast<uint16_t>(dt.date.day);
    // DateTime numbers the weekday one higher than SYSTEMTIME, whose days run from 0 for Sunday to
    // 6 for Saturday.
    out.day_of_week = static_cast<uint16_t>(dt.date.weekday - 1);
    out.hour = static_cast<uint16_t>(dt.time.hour);
    out.minute = static_cast<uint16_t>(dt.time.minute);
    out.second = static_cast<uint16_t>(dt.time.second);
    out.milliseconds = 0;
    return true;
}

bool datetime_to_filetime(uint64_t& out, const DateTime& dt)
{
    SystemTime st;
    // FILETIME counts from 1601, so earlier years cannot be expressed. The year is tested on the
    // DateTime itself, before datetime_to_systemtime() narrows it to 16 bits, where a negative
    // year would wrap to a large one.
    if (dt.date.year < 1601 || !datetime_to_systemtime(st, dt))
        return false;
    return pf_systemtime_to_filetime(st, out);
}

void systemtime_to_datetime(const SystemTime& in, DateTime& out)
{
    out.date.set_ymd(in.year, in.month, in.day);
    out.time.hour = in.hour;
    out.time.minute = in.minute;
    out.time.second = in.second;
}

// Goes through DateTime to apply the zone, and the way back sets the milliseconds to 0, so the
// result is in whole seconds: an input ending in .750 loses that fraction. A local result earlier
// than 1601 makes the conversion fail.
bool filetime_utc_to_local(uint64_t in, uint64_t& out)
{
    DateTime dt;
    if (!filetime_to_datetime(in, dt))
        return false;
    dt.utc_to_local();
    return datetime_to_filetime(out, dt);
}

bool filetime_local_to_utc(uint64_t in, uint64_t& out)
{
    DateTime dt;
    if (!filetime_to_datetime(in, dt))
        return false;
    dt.local_to_utc();
    return datetime_to_filetime(out, dt);
}

String systemtime_text(const SystemTime& st)
{
    return String::from_format("%d/%02d/%02d %02d:%02d:%02d", st.year, st.month, st.day, st.hour, st.minute,
                               st.second);
}

// --- FileTime ---

int FileTime::compare(const FileTime& a, const FileTime& b)
{
    // The 2-second tolerance works within one date only, since differing dates decide first:
    // 23:59:59 against 00:00:00 of the next day gives -1. Nor is equality transitive: seconds 0
    // and 1 are equal, 1 and 2 are equal, yet 0 against 2 gives -2.
    const bool da = a.month != 0, db = b.month != 0;
    if (da && !db)
        return -1;
    if (!da && db)
        return 1;
    if (da) {
        if (a.year != b.year)
            return a.year < b.year ? -1 : 1;
        if (a.month != b.month)
            return a.month < b.month ? -1 : 1;
        if (a.day != b.day)
            return a.day < b.day ? -1 : 1;
    }
    // A missing time is settled before the subtraction, because an hour of -1 would otherwise
    // count as a real value one hour before midnight.
    if (a.hour < 0)
        return b.hour >= 0 ? 1 : 0;
    if (b.hour < 0)
        return -1;
    // In 64 bits: the fields may hold anything.
    const int64_t dh = static_cast<int64_t>(a.hour) - b.hour;
    const int64_t dm = static_cast<int64_t>(a.minute) - b.minute;
    const int64_t ds = static_cast<int64_t>(a.second) - b.second;
    // For example 10:00:00 against 09:59:59 gives d = 1 and so 0, while 10:00:05 against 10:00:00
    // gives 5.
    const int64_t d = (dh * 60 + dm) * 60 + ds;
    if (d > -2 && d < 2)
        return 0;
    // Clamped rather than just cast, because dropping the high bits could turn a large positive
    // difference negative and reverse the order.
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : d < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int>(d);
}

// Copies the fields without looking for a missing date or time: an hour of -1 would come out as
// 65535. Callers that need a real moment check first, as to_filetime() does.
bool FileTime::to_systemtime(SystemTime* out) const
{
    if (!out)
        return false;
    out->year = static_cast<uint16_t>(year);
    out->month = static_cast<uint16_t>(month);
    out->day = static_cast<uint16_t>(day);
    out->hour = static_cast<uint16_t>(hour);
    out->minute = static_cast<uint16_t>(minute);
    out->second = static_cast<uint16_t>(second);
    out->milliseconds = 0;
    return true;
}

bool FileTime::to_filetime(uint64_t* out) const
{
    // Zeroed because to_systemtime() does not write day_of_week.
    SystemTime st{};
    // The range is checked on the 32-bit fields, before to_systemtime() cuts them to 16 bits: a
    // year of 67137 would otherwise arrive as 1601. 30827 is the last year that SYSTEMTIME allows.
    if (!out || month < 1 || hour < 0 || year < 1601 || year > 30827 || !to_systemtime(&st))
        return false;
    return pf_systemtime_to_filetime(st, *out);
}

// Both halves are needed: a record with a date but no time, or the reverse, yields the DateTime
// just as constructed.
DateTime FileTime::to_datetime() const
{
    DateTime dt;
    if (month == 0 || hour < 0)
        return dt;
    dt.date.set_ymd(year, month, day);
    dt.time.hour = hour;
    dt.time.minute = minute;
    dt.time.second = second;
    return dt;
}

// Leaves out untouched when the date or the time is missing, so the caller has to give it a
// meaningful value beforehand.
void FileTime::to_packed(PackedDateTime& out) const
{
    if (month == 0 || hour < 0)
        return;
    out.date.year = static_cast<int16_t>(year);
    out.date.month = static_cast<uint8_t>(month);
    out.date.day = static_cast<uint8_t>(day);
    out.time.hour = static_cast<uint8_t>(hour);
    out.time.minute = static_cast<uint8_t>(minute);
    out.time.second = static_cast<uint8_t>(second);
    out.time.zero = 0;
}

void FileTime::from_systemtime(const SystemTime& in)
{
    year = in.year;
    month = in.month;
    day = in.day;
    hour = in.hour;
    minute = in.minute;
    second = in.second;
}

// The date and the time are taken independently, so one can be missing while the other is set. A
// missing half changes only its marker, month 0 or hour -1, and the other fields of that half keep
// their old values; compare() does not read them in that case.
void FileTime::from_datetime(const DateTime& dt)
{
    if (dt.date.is_invalid())
        month = 0;
    else {
        year = dt.date.year;
        month = dt.date.month;
        day = dt.date.day;
    }
    if (dt.time.is_invalid())
        hour = -1;
    else {
        hour = dt.time.hour;
        minute = dt.time.minute;
        second = dt.time.second;
    }
}

// A failed conversion leaves the record as it was. Code that reuses a record must reset it first,
// as FileFinder::fill() does.
bool FileTime::from_filetime(uint64_t in)
{
    SystemTime st;
    if (!pf_filetime_to_systemtime(in, st))
        return false;
    from_systemtime(st);
    return true;
}

// The shift to local time is made on the FILETIME, before it is split into fields, so that a
// change of hour can carry into the day, month and year.
bool FileTime::from_filetime_local(uint64_t in)
{
    uint64_t local = 0;
    return filetime_utc_to_local(in, local) && from_filetime(local);
}

String FileTime::text() const
{
    return String::from_format("%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// An empty record has no date and compare() puts it last: if only b is missing, a dated a gives
// -1, and two missing files give 0.
int file_write_times_compare(const char16_t* a, const char16_t* b)
{
    FileTime ta, tb;
    // A missing file compares as an empty record.
    (void)file_write_time_w(a, ta, true);
    // A missing file compares as an empty record.
    (void)file_write_time_w(b, tb, true);
    return FileTime::compare(ta, tb);
}

// --- Attributes ---

uint32_t file_attributes_w(const char16_t* path)
{
    if (!path || !*path)
        return PF_ATTR_INVALID;
    return pf_file_attributes(file_native_name(wide_string(path)).data);
}

uint32_t file_attributes(const char* path)
{
    String wide;
    if (!path || !*path || !wide_of(path, wide) || wide.length == 0)
        return PF_ATTR_INVALID;
    return file_attributes_w(wide.data_w());
}

bool file_is_read_only_w(const char16_t* path)
{
    const uint32_t a = file_attributes_w(path);
    // The failure value is ruled out first, so that its bits are not read as attributes. A file
    // that cannot be queried therefore counts as not read-only.
    return a != PF_ATTR_INVALID && (a & PF_ATTR_READONLY);
}

bool file_attributes_set_w(const char16_t* path, uint32_t bits)
{
    if (!path || !*path)
        return false;
    return pf_file_attributes_set(file_native_name(wide_string(path)).data, bits);
}

// Only the bits in mask can change, and bits of values outside it are ignored. With 0x21 stored,
// values 0 and mask 0x01, the new set is 0x20.
bool file_attributes_change_w(const char16_t* path, uint32_t values, uint32_t mask)
{
    const uint32_t old = file_attributes_w(path);
    if (old == PF_ATTR_INVALID)
        return false;
    const uint32_t now = (old & ~mask) | (values & mask);
    // When nothing would change, the file is not written to and the call succeeds.
    return now == old || file_attributes_set_w(path, now);
}

bool file_attributes_change(const char* path, uint32_t values, uint32_t mask)
{
    String wide;
    if (!path || !*path || !wide_of(path, wide) || wide.length == 0)
        return false;
    return file_attributes_change_w(wide.data_w(), values, mask);
}

bool file_attributes_clear_w(const char16_t* path, uint32_t mask) { return file_attributes_change_w(path, 0, mask); }

bool file_read_only_clear_w(const char16_t* path) { return file_attributes_change_w(path, 0, PF_ATTR_READONLY); }

bool file_protection_clear(const char* path) { return file_attributes_change(path, 0, 7); }

// --- Directory search ---

void FileFinder::close()
{
    // The test and the reset make close() repeatable: the end of a listing, a new search and the
    // destructor may each call it on the same finder.
    if (handle) {
        pf_find_close(handle);
        handle = nullptr;
    }
}

// Opens the search of a pattern's folder. With last_part, every entry of
// the folder is listed and the pattern's last part, which the search
// would have matched, is handed back for the caller to match.
bool FileFinder::open_search(const char16_t* pattern, int n, String* last_part)
{
    // A finder holds one handle, so the earlier search ends here even if the new one then fails to
    // open; after such a failure fetching simply returns false.
    close();
    String p;
    p.set_w(pattern, n);
    // String lengths are in bytes, two for each UTF-16 unit, so taking off 2 removes one
    // character. Without the trim, "C:\a\" would have an empty last part; with it, the search
    // looks for "a" in its parent. The bound of 4 bytes keeps a lone separator.
    while (p.length >= 4 && is_separator(p.data_w()[p.length / 2 - 1]))
        p.set_length(p.length - 2);
    folder_w = path_parent_w(p);
    folder = narrow_of(folder_w, static_cast<int>(code_page));
    // The last part is the pattern: everything after the last separator.
    const char16_t* w = p.data_w();
    int units = p.length / 2;
    int start = units;
    // Walks back to just after the last separator: for "C:\a\*.txt" start stops at 5, and the
    // remaining 5 units, "*.txt", are the pattern.
    while (start > 0 && !is_separator(w[start - 1]))
        --start;
    String where = folder_w;
    if (where.length == 0 && start > 0)
        where.set_w(w, start); // a root such as "/"
    const String native = file_native_name(where);
    if (last_part) {
        last_part->set_w(w + start, units - start);
        handle = pf_find_open(native.data, u"*", 1);
    } else
        handle = pf_find_open(native.data, w + start, static_cast<size_t>(units - start));
    return handle != nullptr;
}

// The next entry that the system's search returns and the entry filter
// lets through: its name and its kind as the folder tells it, the entry
// itself not yet looked at.
bool FileFinder::fetch_name(char16_t* name, size_t size, size_t& n, int& kind)
{
    if (!handle)
        return false;
    for (;;) {
        PfFindKind k = PF_FIND_UNKNOWN;
        if (!pf_find_next_name(handle, name, size, &n, &k)) {
            // Closing at the end of the listing frees the handle at once and makes later fetches
            // return false through the test above.
            close();
            return false;
        }
        // The folder's own entry and its parent are dropped here for searches and walks alike; a
        // recursive walk that took "." or ".." as a subfolder would never finish.
        if (n == 0 || (n == 1 && name[0] == u'.') || (n == 2 && name[0] == u'.' && name[1] == u'.'))
            continue;
        bool bad = false;
        // A name holding one of these characters could not be told from a separator, a wildcard or
        // a piece of path syntax once joined into a path, so the entry is passed over.
        for (size_t i = 0; i < n && !bad; ++i) {
            switch (name[i]) {
            case u'/':
            case u'"':
            case u'<':
            case u'>':
            case u'|':
            case u'*':
            case u'?':
            case u';':
            case u'\\': // a name the path model would read as two
                bad = true;
                break;
            default:
                break;
            }
        }
        if (bad)
            continue;
        kind = k;
        return true;
    }
}

// The record of a described entry, its name aside.
void FileFinder::fill(FileInfoW& out, const PfFileEntry& e)
{
    out.attributes = e.attributes;
    out.size = e.size;
    // The records are reused from entry to entry and a failed conversion leaves its target alone.
    // Without this reset, an entry with an unusable time would show the time of the one before.
    out.last_access = FileTime();
    out.last_write = FileTime();
    out.creation = FileTime();
    if (utc_times) {
        out.last_access.from_filetime(e.last_access);
        out.last_write.from_filetime(e.last_write);
        out.creation.from_filetime(e.creation);
    } else {
        out.last_access.from_filetime_local(e.last_access);
        out.last_write.from_filetime_local(e.last_write);
        out.creation.from_filetime_local(e.creation);
    }
}

bool FileFinder::fetch(FileInfoW* out)
{
    char16_t name[1024];
    size_t n = 0;
    int kind = 0;
    PfFileEntry e;
    for (;;) {
        if (!fetch_name(name, sizeof name / sizeof name[0], n, kind))
            return false;
        // The entry is described even when the caller wants no record, so a true result means it
        // was still there after its name was read. If it has vanished, the loop goes on to the
        // next name.
        if (pf_find_describe(handle, e))
            break;
        // gone meanwhile
    }
    if (out) {
        fill(*out, e);
        out->name.set_w(name, static_cast<int>(n));
        out->short_name = out->name;
    }
    return true;
}

bool FileFinder::start(const char16_t* pattern, FileInfoW* out)
{
    if (!open_search(pattern ? pattern : u"", KX_ALL, nullptr))
        return false;
    return fetch(out);
}

static void narrow_record(const FileInfoW& in, FileInfo& out, int code_page)
{
    out.attributes = in.attributes;
    out.size = in.size;
    path_to_narrow(in.name, out.name, code_page);
    out.short_name = in.short_name;
    out.last_access = in.last_access;
    out.last_write = in.last_write;
    out.creation = in.creation;
}

bool FileFinder::start_narrow(const char* pattern, FileInfo* out)
{
    String wide;
    if (!wide_of(pattern, wide)) {
        // start() is not reached on this path, so the earlier search has to be closed here;
        // otherwise next() would go on delivering entries of the old pattern.
        close();
        return false;
    }
    FileInfoW rec;
    if (!start(wide.length ? wide.data_w() : u"", out ? &rec : nullptr))
        return false;
    if (out)
        narrow_record(rec, *out, static_cast<int>(code_page));
    return true;
}

bool FileFinder::next(FileInfoW* out) { return fetch(out); }

bool FileFinder::next_narrow(FileInfo* out)
{
    FileInfoW rec;
    if (!fetch(out ? &rec : nullptr))
        return false;
    if (out)
        narrow_record(rec, *out, static_cast<int>(code_page));
    return true;
}

// An empty string stands for no match or a failed search. The search stays open after a hit, so
// next_name() continues it.
String FileFinder::first_name(const char* pattern)
{
    FileInfo rec;
    return start_narrow(pattern, &rec) ? rec.name : String();
}

String FileFinder::first_name_w(const char16_t* pattern)
{
    FileInfoW rec;
    return start(pattern, &rec) ? rec.name : String();
}

String FileFinder::next_name()
{
    FileInfo rec;
    return next_narrow(&rec) ? rec.name : String();
}

// Relies on the folder that open_search() stored for this pattern, and skips an empty name so that
// no match is not turned into the path of the folder itself.
String FileFinder::first_path(const char* pattern)
{
    String name = first_name(pattern);
    if (name.length > 0)
        path_make_absolute(name, folder);
    return name;
}

// Uses the folder of the search started last. A walk on the same finder replaces both that folder
// and the handle, so the two must not be interleaved.
String FileFinder::next_path()
{
    String name = next_name();
    if (name.length > 0)
        path_make_absolute(name, folder);
    return name;
}

// The path is used as a search pattern: the first entry found is described, and name holds its
// last part, not the whole path. A null out turns the call into a plain test for existence.
bool file_info_w(const char16_t* path, FileInfoW* out, bool utc_times)
{
    FileFinder f;
    f.utc_times = utc_times;
    return f.start(path, out);
}

bool file_info(const char* path, FileInfo* out, bool utc_times)
{
    FileFinder f;
    f.utc_times = utc_times;
    return f.start_narrow(path, out);
}

// --- The folder walk ---

// The shell's own files, whatever their letter case.
static bool is_desktop_file(const char16_t* name, size_t n)
{
    static const char16_t* const k_names[] = {u"desktop.ini", u"thumbs.db"};
    for (const char16_t* k : k_names) {
        int kn = 0;
        while (k[kn])
            ++kn;
        if (pf_compare_i_w(name, static_cast<int>(n), k, kn) == 0)
            return true;
    }
    return false;
}

namespace {

// The path of an entry of a folder: what path_join_w(folder, name) makes
// of a name without separators, built for every entry of the folder at
// the cost of one copy.
class EntryPaths {
public:
    explicit EntryPaths(const String& folder)
    {
        // Joining a one-letter name lets path_join_w decide about the separator; cutting that
        // letter off again leaves the prefix. "C:\a" becomes "C:\a\x" and then "C:\a\".
        prefix_ = path_join_w(folder, u"x");
        prefix_.set_length(prefix_.length - 2);
    }

    void make(String& out, const char16_t* name, size_t n) const
    {
        const int units = prefix_.length / 2 + static_cast<int>(n);
        char16_t* w = reinterpret_cast<char16_t*>(out.set_length(units * 2));
        // An empty prefix is skipped because memcpy must not be given a null pointer, even for
        // zero bytes.
        if (prefix_.length > 0)
            std::memcpy(w, prefix_.data, static_cast<size_t>(prefix_.length));
        std::memcpy(w + prefix_.length / 2, name, n * sizeof(char16_t));
    }

private:
    String prefix_;
};

} // namespace

// One folder of the walk, in one pass of the system's search: the entries
// that match the pattern are offered to the sink as they come; with flag 2
// the subfolders met on the way are walked after it, in the order met. An
// entry is described (stat) only when its record needs it or when its
// kind must be learnt from it.
int64_t FileFinder::walk_into(const char16_t* pattern_in, int flags, WalkSink& sink)
{
    String pattern = wide_string(pattern_in ? pattern_in : u"");
    {
        const int units = pattern.length / 2;
        const char16_t* w = pattern.data_w();
        // A trailing " /s" is a switch, not part of the path: "C:\a\*.txt /s" becomes "C:\a\*.txt"
        // with flag 2 set. Or-ing 0x20 accepts the capital S too, and the 6 bytes removed are the
        // three units.
        if (units >= 3 && w[units - 3] == u' ' && w[units - 2] == u'/' && (w[units - 1] | 0x20) == u's') {
            flags |= 2;
            pattern.set_length(pattern.length - 6);
        }
    }
    // The flags decide the zone, whatever the caller had set on the finder, and the choice stays
    // in force for later searches on it.
    utc_times = !(flags & 0x20000);
    while (pattern.length >= 4 && is_separator(pattern.data_w()[pattern.length / 2 - 1]))
        pattern.set_length(pattern.length - 2);
    // Made canonical before it is split, so that dir and last come from the same form of the path.
    // Both are kept locally because walks of subfolders overwrite the finder's own folder.
    path_canonicalize_w(pattern);
    const String dir = path_parent_w(pattern);
    String last = pattern;
    path_remove_folder_w(last);

    const bool recursive = (flags & 2) != 0;
    const bool names_only = (flags & WALK_NAMES_ONLY) != 0;
    // With flag 2 the search lists every entry, for the subfolders, and
    // the pattern is matched here.
    String match;
    // A folder that cannot be opened adds 0 and nothing else; in a recursive walk its siblings are
    // still visited.
    if (!open_search(pattern.length ? pattern.data_w() : u"", KX_ALL, recursive ? &match : nullptr))
        return 0;
    const EntryPaths paths(dir);
    // Subfolders are noted by name and not entered at once, since walking one calls open_search(),
    // which would close the listing in progress. In this way the walk holds one open search
    // however deep the tree is.
    Vector<String> subfolders;
    int64_t total = 0;
    char16_t name[1024];
    size_t n = 0;
    int kind = 0;
    PfFileEntry e;
    while (fetch_name(name, sizeof name / sizeof name[0], n, kind)) {
        bool described = false;
        if (kind == PF_FIND_UNKNOWN || kind == PF_FIND_LINK) {
            // Only the entry itself tells whether it is (or leads to) a folder.
            if (!pf_find_describe(handle, e))
                continue; // gone meanwhile
            described = true;
        }
        const bool is_folder = described ? (e.attributes & PF_ATTR_DIRECTORY) != 0 : kind == PF_FIND_FOLDER;
        // A link to a folder is not followed: the walk stays in its tree.
        if (recursive && is_folder && !(described && (e.attributes & PF_ATTR_REPARSE_POINT)))
            subfolders.add_new()->set_w(name, static_cast<int>(n));
        // Tested after the subfolder has been noted: a folder "b" that does not match "*.txt" is
        // not offered to the sink, but its contents are still walked.
        if (recursive && !pf_wildcard_match_w(match.data_w(), static_cast<size_t>(match.length / 2), name, n))
            continue;
        bool keep;
        // Folders are kept with flag 1 or 0x10000, and files unless 0x10000 is set. Flag 0x80000
        // drops the shell's files by name and has no effect on folders.
        if (is_folder)
            keep = (flags & (1 | 0x10000)) != 0;
        else
            keep = !(flags & 0x10000) && !((flags & 0x80000) && is_desktop_file(name, n));
        if (!keep)
            continue;
        // The entry may still prove to be gone below, so record() can be called several times
        // before one keep(). A sink has to accept that and hand out a record that may be
        // overwritten.
        FileInfoW* rec = sink.record();
        if (names_only) {
            rec->attributes = is_folder ? PF_ATTR_DIRECTORY : PF_ATTR_NORMAL;
            rec->size = 0;
            rec->last_access = FileTime();
            rec->last_write = FileTime();
            rec->creation = FileTime();
        } else {
            if (!described && !pf_find_describe(handle, e))
                continue; // gone meanwhile
            fill(*rec, e);
        }
        // short_name receives the bare name even when name holds the full path. The record is
        // reused, so both must be set for each entry.
        rec->short_name.set_w(name, static_cast<int>(n));
        if (flags & 4)
            rec->name = rec->short_name;
        else
            paths.make(rec->name, name, n);
        total += static_cast<int64_t>(rec->size);
        sink.keep();
    }
    // By now the listing has ended and its handle is closed. Each subfolder gets the same last
    // part: "C:\a\*.txt" with subfolder "b" continues as "C:\a\b\*.txt", and flag 2 travels in
    // flags, so no " /s" is needed.
    for (int i = 0; i < subfolders.count; ++i) {
        const String inner = path_join3_w(dir, *subfolders.at(i), last);
        total += walk_into(inner.data_w(), flags | 16, sink);
    }
    return total;
}

namespace {

// A walk appends one element at a time, often a great many: the block of
// element pointers is doubled whenever its end is reached, so that the
// pointers are copied a few times in all rather than once per step.
template <class T>
void room_for_one_more(Vector<T>& v)
{
    // An empty vector asks for 16 places, and one that is full at 16 asks for 48.
    if (v.front + v.count >= v.capacity)
        v.reserve(v.count * 2 + 16);
}

// The walk's records in place at the end of a vector: one spare record,
// reused for the entries not kept, removed at the end.
class RecordSink final : public FileFinder::WalkSink {
public:
    explicit RecordSink(Vector<FileInfoW>& out) : out_(out) {}
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;
    ~RecordSink()
    {
        // A spare that was handed out but not kept is still counted as the last element. It goes
        // when the sink is destroyed, so the vector is exact only after that.
        if (spare_)
            out_.remove_last();
    }
    FileInfoW* record() override
    {
        if (!spare_) {
            room_for_one_more(out_);
            spare_ = out_.add_new();
        }
        return spare_;
    }
    // The record is already in the vector, so keeping it just means forgetting the pointer; the
    // next record() then appends a new one.
    void keep() override { spare_ = nullptr; }

private:
    Vector<FileInfoW>& out_;
    FileInfoW* spare_ = nullptr;
};

// The records in their 8-bit form.
class NarrowRecordSink final : public FileFinder::WalkSink {
public:
    NarrowRecordSink(Vector<FileInfo>& out, int code_page) : out_(out), code_page_(code_page) {}
    FileInfoW* record() override { return &scratch_; }
    // The vector grows only here, so an entry that is described but not kept leaves no trace in
    // it.
    void keep() override
    {
        room_for_one_more(out_);
        narrow_record(scratch_, *out_.add_new(), code_page_);
    }

private:
    Vector<FileInfo>& out_;
    int code_page_;
    FileInfoW scratch_;
};

// The names alone, UTF-16 or in their 8-bit form (narrow).
class NameSink final : public FileFinder::WalkSink {
public:
    NameSink(Vector<String>& out, bool narrow, int code_page) : out_(out), narrow_(narrow), code_page_(code_page) {}
    FileInfoW* record() override { return &scratch_; }
    void keep() override
    {
        room_for_one_more(out_);
        String* name = out_.add_new();
        // The scratch name can be given away in the wide case, because the walk writes a new name
        // before each keep().
        if (narrow_)
            path_to_narrow(scratch_.name, *name, code_page_);
        else
            name->take(scratch_.name);
    }

private:
    Vector<String>& out_;
    bool narrow_;
    int code_page_;
    FileInfoW scratch_;
};

} // namespace

int64_t FileFinder::walk_w(const char16_t* pattern, Vector<FileInfoW>& out, int flags)
{
    // Cleared here and not in walk_into(), which calls itself for subfolders and would otherwise
    // discard what was already collected.
    if (!(flags & 16))
        out.clear();
    RecordSink sink(out);
    return walk_into(pattern, flags, sink);
}

int64_t FileFinder::walk(const char* pattern, Vector<FileInfo>& out, int flags)
{
    if (!(flags & 16))
        out.clear();
    String wide;
    // out has been dealt with by now: without flag 16, a pattern that cannot be converted leaves
    // an empty list, not the old one.
    if (!wide_of(pattern, wide))
        return 0;
    NarrowRecordSink sink(out, static_cast<int>(code_page));
    return walk_into(wide.length ? wide.data_w() : u"", flags, sink);
}

static void reduce_names(Vector<String>& list, int from, int flags, bool wide)
{
    for (int i = from; i < list.count; ++i) {
        String* s = list.at(i);
        // The folder goes before the extension, so flags 4 and 8 together turn "C:\a\b.txt" into
        // "b".
        if (flags & 4)
            wide ? path_remove_folder_w(*s) : path_remove_folder(*s);
        if (flags & 8)
            wide ? path_remove_extension_w(*s) : path_remove_extension(*s);
    }
}

int64_t FileFinder::names_find_w(const char16_t* pattern, Vector<String>& out, int flags)
{
    if (!(flags & 16))
        out.clear();
    const int from = out.count;
    NameSink sink(out, false, 0);
    // Flag 4 is held back from the walk, so the list first holds full paths; the sort by write
    // time needs them to find the files. reduce_names() applies the flag afterwards.
    const int64_t total = walk_into(pattern, flags & ~4, sink);
    if ((flags & 0x40) && !(flags & 0x80))
        sort_paths_by_write_time_w(out, (flags & 0x20) != 0);
    reduce_names(out, from, flags, true);
    // Sorted after the reduction, so the order follows the text the caller receives and not the
    // folders in front of it. If both 0x40 and 0x80 are set, neither sort is made.
    if ((flags & 0x80) && !(flags & 0x40))
        out.sort_text_w((flags & 0x20) != 0);
    return total;
}

int64_t FileFinder::names_find(const char* pattern, Vector<String>& out, int flags)
{
    if (!(flags & 16))
        out.clear();
    const int from = out.count;
    String wide;
    int64_t total = 0;
    // If the pattern cannot be converted the total stays 0, and the steps below run on whatever
    // the list already holds.
    if (wide_of(pattern, wide)) {
        NameSink sink(out, true, static_cast<int>(code_page));
        total = walk_into(wide.length ? wide.data_w() : u"", flags & ~4, sink);
    }
    if ((flags & 0x40) && !(flags & 0x80))
        sort_paths_by_write_time(out, (flags & 0x20) != 0);
    reduce_names(out, from, flags, false);
    if ((flags & 0x80) && !(flags & 0x40))
        out.sort_text((flags & 0x20) != 0);
    return total;
}

int64_t folder_walk(const char* pattern, Vector<FileInfo>& out, int flags)
{
    FileFinder f;
    return f.walk(pattern, out, flags);
}

int64_t folder_walk_w(const char16_t* pattern, Vector<FileInfoW>& out, int flags)
{
    FileFinder f;
    return f.walk_w(pattern, out, flags);
}

int64_t file_names_find(const char* pattern, Vector<String>& out, int flags)
{
    FileFinder f;
    return f.names_find(pattern, out, flags);
}

int64_t file_names_find_w(const char16_t* pattern, Vector<String>& out, int flags)
{
    FileFinder f;
    return f.names_find_w(pattern, out, flags);
}

// --- Folders ---

String current_folder_w()
{
    String out;
    char small[100];
    size_t n = pf_current_folder(small, sizeof small);
    String big;
    const char* text = small;
    // A length of 99 still fits the small buffer with its terminator; from 100 on, the reported
    // length sizes a larger buffer and the call is repeated.
    if (n >= sizeof small) {
        char* p = big.set_length(static_cast<int>(n));
        n = pf_current_folder(p, n + 1);
        text = p;
    }
    if (n == 0 || n >= 0x7FFFFFF)
        return out;
    // Given one UTF-16 unit for each native byte, then cut to the number of units the conversion
    // reports; characters that take several bytes need fewer units.
    char16_t* w = reinterpret_cast<char16_t*>(out.set_length(static_cast<int>(n) * 2));
    const size_t units = pf_path_from_native(text, n, w, n + 1);
    out.set_length(static_cast<int>(units) * 2);
    return out;
}

String current_folder() { return narrow_of(current_folder_w(), 0); }

bool current_folder_set_w(const char16_t* path)
{
    if (!path || !*path)
        return false;
    return pf_current_folder_set(file_native_name(wide_string(path)).data);
}

bool current_folder_set(const char* path)
{
    String wide;
    return path && *path && wide_of(path, wide) && wide.length > 0 && current_folder_set_w(wide.data_w());
}

bool folder_exists_w(const char16_t* path)
{
    if (!path || !*path)
        return false;
    return pf_folder_exists(file_native_name(wide_string(path)).data);
}

bool folder_exists(const char* path)
{
    String wide;
    return path && *path && wide_of(path, wide) && wide.length > 0 && folder_exists_w(wide.data_w());
}

// A root: "/", "\", "X:", "X:\" or "X:/".
static bool is_root(const String& p)
{
    // The length is checked before each unit is read, so short paths are not read past their end.
    const int n = p.length / 2;
    const char16_t* w = p.data_w();
    if (n == 1 && is_separator(w[0]))
        return true;
    return (n == 2 || (n == 3 && is_separator(w[2]))) && w[1] == u':';
}

bool create_folders_w(const char16_t* path)
{
    if (!path || !*path) {
        pf_last_error_set(PF_ERROR_DIRECTORY);
        return false;
    }
    if (folder_exists_w(path))
        return true;
    const String me = wide_string(path);
    String parent = path_parent_w(me);
    // A path that is its own parent has nothing above it. This ends the recursion and counts as
    // success without trying to create anything.
    if (parent.length == me.length && std::memcmp(parent.data, me.data, static_cast<size_t>(me.length)) == 0)
        return true;
    // Missing parents are made from the top down: for "C:\a\b\c" with only "C:\a" present, the
    // inner call makes "C:\a\b" before "c" is tried. A root is neither tested nor created, and a
    // parent that fails stops the whole call.
    if (parent.length > 0 && !is_root(parent) && !folder_exists_w(parent.data_w()) && !create_folders_w(parent.data_w()))
        return false;
    // Whether the folder is there afterwards is the answer (another may
    // have made it meanwhile); the creation's own error is kept for it.
    (void)pf_folder_create(file_native_name(me).data);
    const uint32_t err = pf_last_error();
    const bool ok = folder_exists_w(path);
    // Put back because the existence test may change it. It can hold an error even when the result
    // is true, for instance when another process made the folder first, so the result has to be
    // read before the error.
    pf_last_error_set(err);
    return ok;
}

bool create_folders(const char* path)
{
    String wide;
    if (!path || !*path || !wide_of(path, wide) || wide.length == 0) {
        pf_last_error_set(PF_ERROR_DIRECTORY);
        return false;
    }
    return create_folders_w(wide.data_w());
}

bool create_parent_folders_w(const char16_t* path)
{
    // A path without a folder part has an empty parent, for which create_folders_w() answers false
    // and sets PF_ERROR_DIRECTORY.
    const String parent = path_parent_w(wide_string(path ? path : u""));
    return create_folders_w(parent.length ? parent.data_w() : u"");
}

bool create_parent_folders(const char* path)
{
    String wide;
    if (!path || !wide_of(path, wide))
        return false;
    return create_parent_folders_w(wide.length ? wide.data_w() : u"");
}

bool folder_is_empty_w(const char16_t* path)
{
    if (!path || !*path)
        return true;
    const String all = path_join_w(wide_string(path), u"*.*");
    FileFinder f;
    // The first entry found settles the answer, and the finder's destructor closes the search. A
    // folder that cannot be searched yields no entry either and is reported as empty.
    return !f.start(all.data_w(), nullptr);
}

namespace {

// Works on 8-bit and UTF-16 text alike, with n in characters, and only computes the new length.
// "C:\a\b" is cut to "C:\a", that to "C:\", and "C:\" stays as it is but still gives true, so a
// loop that climbs must also watch for an unchanged length. "\\srv\share" becomes "\\srv", which
// then gives false.
template <class C>
bool path_up_units(C* p, int& n)
{
    auto sep = [](C c) { return c == C('\\') || c == C('/'); };
    int root = 0;        // where the search for the cut starts
    int default_cut = -1;
    if (n >= 2 && sep(p[0]) && sep(p[1]))
        root = 2;
    else if (n >= 1 && sep(p[0])) {
        root = 1;
        default_cut = 1;
    } else if (n >= 3 && p[1] == C(':') && sep(p[2]) && ((p[0] | 0x20) >= C('a') && (p[0] | 0x20) <= C('z'))) {
        root = 3;
        default_cut = 3;
    }
    // One trailing separator is ignored, so "C:\a\" has the same parent as "C:\a"; the separator
    // that belongs to the root is kept.
    if (n > root && n > 0 && sep(p[n - 1]))
        --n;
    int cut = -1;
    // The search stops at root, so the separators of a "\\" or "C:\" prefix are not taken for a
    // cut.
    for (int i = n - 1; i >= root; --i)
        if (sep(p[i])) {
            cut = i;
            break;
        }
    // Nothing lies between the name and the root: "/a" falls back to "/". A bare name or a lone
    // "\\srv" has no such fallback and fails.
    if (cut < 0)
        cut = default_cut;
    if (cut < 0)
        return false;
    if (cut < n)
        n = cut;
    return true;
}

} // namespace

bool path_up(String& path)
{
    // The cut is worked out on a copy of the length, so a false result leaves the path whole,
    // trailing separator included.
    int n = path.length;
    if (!path_up_units(path.data, n))
        return false;
    path.set_length(n);
    return true;
}

bool path_up_w(String& path)
{
    // Halved and later doubled again, since the helper counts units while String counts bytes.
    int n = path.length / 2;
    if (!path_up_units(path.data_w(), n))
        return false;
    path.set_length(n * 2);
    return true;
}

} // namespace kx
