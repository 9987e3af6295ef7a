#include "files/io/kx_file.h"

#include "core/text/kx_codepage.h"
#include "core/runtime/kx_fatal.h"
#include "core/string/kx_format.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_path.h"
#include "platform/text/pf_text.h"
#include "platform/time/pf_time.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

constexpr int k_write_piece = 0x100000;
// Read-ahead and write buffer on disk: large enough that the system calls
// of small reads and writes vanish, small enough to keep per open file.
constexpr int k_io_buffer = 65536;
constexpr int k_io_first_fill = 4096;

} // namespace

// The system's sentence for the thread's last error, in the ANSI code page.
String file_system_error_text()
{
    const String wide = file_system_error_text_w();
    String out;
    const size_t k = static_cast<size_t>(wide.length / 2);
    if (k == 0)
        return out;
    char* p = out.set_length(static_cast<int>(k));
    pf_utf16_to_cp1252(wide.data_w(), k, p, k + 1);
    return out;
}

String file_system_error_text_w()
{
    String out;
    char utf8[1024];
    const size_t n = pf_error_text(pf_last_error(), utf8, sizeof utf8);
    if (n == 0)
        return out;
    char16_t units[1024];
    size_t k = pf_utf8_to_utf16(utf8, n, units, sizeof units / sizeof units[0]);
    while (k > 0 && (units[k - 1] == u' ' || units[k - 1] == u'\r' || units[k - 1] == u'\n'))
        --k;
    out.set_w(units, static_cast<int>(k));
    return out;
}

String file_native_name(const char16_t* path, size_t units)
{
    String out;
    // A unit gives at most three bytes (a surrogate pair four for its two),
    // and the String must hold them with its own slack. No file name comes
    // near that size; a path beyond it gets no name at all, never a cut one.
    constexpr size_t k_most_units = (static_cast<size_t>(INT_MAX) - 4096) / 3;
    if (units > k_most_units) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return out;
    }
    const size_t room = units * 3 + 1;
    char* p = out.set_length(static_cast<int>(room));
    const size_t n = pf_path_to_native(path, units, p, room + 1);
    out.set_length(static_cast<int>(n));
    return out;
}

String file_native_name(const String& path_w)
{
    const size_t units = path_w.length > 0 ? static_cast<size_t>(path_w.length) / 2 : 0;
    return file_native_name(path_w.data_w(), units);
}

// A destructor cannot report: an owner that needs to know how the close
// went closes first.
File::~File() { (void)close(); }

// --- Opening ---

int File::open_w(const char16_t* p, uint32_t flags, uint32_t attributes)
{
    return open(reinterpret_cast<const char*>(p), flags | FILE_PATH_WIDE, attributes);
}

int File::open(const char* p, uint32_t flags, uint32_t attributes)
{
    // Opening anew ends the file held before; an owner that needs to know
    // how that one closed closes it first.
    (void)close();
    const bool wide = (flags & FILE_PATH_WIDE) != 0;
    const char16_t* pw = reinterpret_cast<const char16_t*>(p);
    int code = 0;
    if (!(flags & 0x20000000u) && (wide ? (!pw || !*pw) : (!p || !*p))) {
        pf_last_error_set(PF_ERROR_INVALID_NAME);
        code = FILE_ERROR_INVALID_NAME;
    } else {
        // Both path forms: the location kind may make the name.
        const uint32_t kind = flags & FILE_LOCATION_MASK;
        bool made = true;
        if (kind == 0 || kind == 0xC0000000u || kind == 0xE0000000u) {
            path.clear();
            path_w.clear();
            if (wide)
                path_w.set_w(pw, KX_ALL);
            else if (p && p[0] == PATH_UTF8_MARKER) {
                made = multibyte_to_wide(p + 1, KX_ALL, path_w, CP_UTF8_CODEPAGE);
                flags |= FILE_PATH_WIDE;
            } else
                path.set(p, KX_ALL);
        } else {
            String given;
            if (wide)
                given.set_w(pw, KX_ALL);
            else {
                String narrow;
                narrow.set(p, KX_ALL);
                made = path_to_wide(narrow, given, 0);
            }
            path.clear();
            if (made)
                made = file_location_resolve(kind, given, path_w);
            if (made && kind != FILE_LOCATION_TEMP_NAME)
                flags = (flags & ~3u) | FILE_CREATE_ALWAYS;
            flags |= FILE_PATH_WIDE;
        }
        if (made) {
            if (path_w.length == 0 && path.length > 0)
                made = path_to_wide(path, path_w, 0);
            else if (path.length == 0 && path_w.length > 0)
                path_to_narrow(path_w, path, 0);
        }
        if (!made || path_w.length == 0) {
            if (pf_last_error() == PF_ERROR_SUCCESS)
                pf_last_error_set(PF_ERROR_INVALID_NAME);
            code = made ? FILE_ERROR_INVALID_NAME : file_error_from_system(pf_last_error());
            if (code == 0)
                code = FILE_ERROR_INVALID_NAME;
        } else
            code = open_resolved(flags, attributes);
    }
    if (code != 0) {
        error_text.set(file_error_text(code), KX_ALL);
        if (flags & FILE_REQUIRED) {
            const char* shown = path.length > 0 ? path.data : (!wide && p ? p : "");
            fatal_error("Failed to open required file:\r\n%s\r\n\r\n%s", shown, file_error_text(code));
        }
    }
    return code;
}

int File::open_resolved(uint32_t flags, uint32_t attributes)
{
    can_read = !(flags & FILE_NO_READ);
    can_write = !(flags & FILE_NO_WRITE);
    uint32_t share = 0;
    if (flags & FILE_SHARE_READ)
        share |= PF_SHARE_READ;
    if (flags & FILE_SHARE_WRITE)
        share |= PF_SHARE_WRITE;
    if ((flags & FILE_NO_READ) && (flags & FILE_SHARE_WRITE))
        share |= PF_SHARE_READ;
    if ((flags & FILE_NO_WRITE) && (flags & FILE_SHARE_READ))
        share |= PF_SHARE_WRITE;
    const uint32_t access = (can_read ? PF_FILE_READ : 0) | (can_write ? PF_FILE_WRITE : 0);
    static const uint32_t k_dispositions[4] = {PF_OPEN_ALWAYS, PF_OPEN_EXISTING, PF_CREATE_NEW, PF_CREATE_ALWAYS};
    const uint32_t disposition = k_dispositions[flags & 3];
    const String native = file_native_name(path_w);
    if (flags & FILE_NO_FOLLOW)
        attributes |= PF_ATTR_NO_FOLLOW;
    if (flags & FILE_NO_LINKS)
        attributes |= PF_ATTR_NO_LINKS | PF_ATTR_NO_FOLLOW;

    int counter = 0;
    for (;;) {
        handle = pf_file_open(native.data, access, share, disposition, attributes);
        if (handle)
            break;
        bool again = false;
        if (flags & FILE_RETRY_ONCE) {
            if (counter++ == 0) {
                pf_sleep_ms(150);
                again = true;
            }
        }
        if (!again && pf_last_error() == PF_ERROR_SHARING_VIOLATION && !(flags & FILE_NO_SHARING_RETRY) && counter++ < 5) {
            pf_sleep_ms(100);
            again = true;
        }
        if (!again)
            break;
    }
    if (!handle) {
        const uint32_t err = pf_last_error();
        int code = file_error_from_system(err);
        if (err == PF_ERROR_PATH_NOT_FOUND) {
            const char16_t* w = path_w.data_w();
            // No drive letters exist here: a drive-qualified path whose
            // folder is missing names a missing drive.
            if (path_w.length >= 4 && w[1] == u':')
                code = FILE_ERROR_NO_DRIVE;
        } else if (err == PF_ERROR_ACCESS_DENIED) {
            if ((access & PF_FILE_WRITE) && file_is_read_only_w(path_w.data_w()))
                code = FILE_ERROR_READ_ONLY;
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        }
        can_read = can_write = false;
        return code;
    }
    if (flags & FILE_IN_MEMORY) {
        if (!load_to_memory()) {
            // Nothing was written: the read failure is the report.
            (void)close();
            return FILE_ERROR_READ_TO_MEMORY;
        }
    }
    // Appending writes at the end, or not at all.
    if ((flags & FILE_APPEND) && !seek_from_end(0)) {
        const int code = file_error_from_system(pf_last_error());
        (void)close(); // the seek's failure is the report
        return code != 0 ? code : FILE_ERROR_UNKNOWN;
    }
    if ((flags & FILE_CLOSE_AT_ONCE) && !close()) {
        const int code = file_error_from_system(pf_last_error());
        return code != 0 ? code : FILE_ERROR_UNKNOWN;
    }
    return 0;
}

bool File::close()
{
    bool ok = true;
    // Writes still held go out before anything else: the copy in memory is
    // written through them.
    if (handle && !io_settle())
        ok = false;
    io_reset();
    write_buffered = false;
    if (in_memory) {
        String copy;
        copy.take(memory.data);
        in_memory = false;
        if (memory_modified && handle)
            ok = rewrite(copy);
        memory_modified = false;
        memory.position = 0;
    }
    memory.data.free();
    memory.position = 0;
    if (handle) {
        if (!pf_file_close(handle))
            ok = false;
        handle = nullptr;
    }
    positions.clear();
    in_memory = false;
    memory_modified = false;
    can_read = false;
    can_write = false;
    return ok;
}

void File::open_memory()
{
    (void)close(); // as in open
    memory.data.clear();
    memory.position = 0;
    in_memory = true;
    memory_modified = false;
    can_read = true;
    can_write = true;
}

bool File::close_and_delete()
{
    // The file goes: what its close reports no longer matters.
    (void)close();
    const bool removed = path_w.length == 0 || file_location_remove(path_w);
    path.free();
    path_w.free();
    return removed;
}

void File::move_from(File& other)
{
    if (&other == this)
        return;
    // As in open: the file held before is ended.
    (void)close();
    handle = other.handle;
    other.handle = nullptr;
    // The buffer goes with the handle: held writes and read-ahead alike.
    io_buffer.take(other.io_buffer);
    io_start = other.io_start;
    io_pos = other.io_pos;
    io_len = other.io_len;
    io_mode = other.io_mode;
    io_fill_size = other.io_fill_size;
    io_asked = other.io_asked;
    write_buffered = other.write_buffered;
    other.io_reset();
    other.write_buffered = false;
    path.take(other.path);
    path_w.take(other.path_w);
    positions = static_cast<List<int64_t>&&>(other.positions);
    memory.data.take(other.memory.data);
    memory.position = other.memory.position;
    other.memory.position = 0;
    in_memory = other.in_memory;
    memory_modified = other.memory_modified;
    can_read = other.can_read;
    can_write = other.can_write;
    other.in_memory = other.memory_modified = other.can_read = other.can_write = false;
}

bool File::duplicate_from(const File& other)
{
    if (&other == this)
        return true;
    // As in open: the file held before is ended.
    (void)close();
    if (other.handle) {
        // The two handles share one file pointer: it is put where the other
        // stands, with its held writes written, before it is shared. A
        // position is no content, so this leaves other the same File.
        File& source = const_cast<File&>(other);
        if (!source.io_settle())
            return false;
        handle = pf_file_duplicate(other.handle);
        if (!handle)
            return false;
    }
    path = other.path;
    path_w = other.path_w;
    positions = other.positions;
    memory.data = other.memory.data;
    memory.position = other.memory.position;
    in_memory = other.in_memory;
    memory_modified = other.memory_modified;
    can_read = other.can_read;
    can_write = other.can_write;
    return true;
}

// --- Reading ---

bool File::read(void* buf, int n)
{
    if (n == 0)
        return true;
    if (n < 0) {
        error_text = String::from_format("Illegal block size %d", n);
        return false;
    }
    if (!buf) {
        error_text.set("read(NULL)", KX_ALL);
        return false;
    }
    return read_exact(buf, n);
}

bool File::read_exact(void* buf, int n)
{
    if (!can_read) {
        error_text.set("Read access denied", KX_ALL);
        return false;
    }
    if (in_memory) {
        if (memory.position < 0 || memory.position > memory.data.length || memory.data.length - memory.position < n) {
            error_text.set("Read past end of file", KX_ALL);
            return false;
        }
        return memory.read(buf, n);
    }
    if (!handle) {
        error_text.set("File not open", KX_ALL);
        return false;
    }
    const int done = read_buffered(buf, n);
    if (done < 0)
        return false;
    if (done < n) {
        error_text.set("Read past end of file", KX_ALL);
        return false;
    }
    return true;
}

// --- The buffer on disk ---

void File::io_reset()
{
    io_fill_size = k_io_first_fill;
    io_asked = 0;
    io_buffer.free();
    io_start = 0;
    io_pos = io_len = 0;
    io_mode = IO_NONE;
}

bool File::io_settle()
{
    if (io_mode == IO_READING) {
        const int64_t here = io_start + io_pos;
        io_fill_size = k_io_first_fill;
        io_mode = IO_NONE;
        io_pos = io_len = 0;
        if (!pf_file_seek(handle, here, 0, nullptr)) {
            error_text = file_system_error_text();
            return false;
        }
        return true;
    }
    if (io_mode == IO_WRITING)
        return io_write_out();
    return true;
}

bool File::io_write_out()
{
    const int n = io_len;
    io_mode = IO_NONE;
    io_len = io_pos = 0;
    return write_through(io_buffer.data, n);
}

bool File::io_fill()
{
    if (io_buffer.length < k_io_buffer)
        io_buffer.set_length(k_io_buffer);
    io_mode = IO_NONE;
    io_pos = io_len = 0;
    // Read from wherever the file pointer stands, as an unbuffered read
    // would: a duplicated handle may have moved it.
    if (!pf_file_seek(handle, 0, 1, &io_start)) {
        error_text = file_system_error_text();
        return false;
    }
    uint32_t got = 0;
    io_asked = io_fill_size;
    if (io_fill_size < k_io_buffer)
        io_fill_size *= 2;
    if (!pf_file_read(handle, io_buffer.data, static_cast<uint32_t>(io_asked), &got)) {
        error_text = file_system_error_text();
        // What a failed read took moved the pointer: back to where it was.
        (void)pf_file_seek(handle, io_start, 0, nullptr);
        return false;
    }
    io_len = static_cast<int>(got);
    io_mode = IO_READING;
    return true;
}

int File::read_buffered(void* buf, int n)
{
    if (io_mode == IO_WRITING && !io_settle())
        return -1;
    char* out = static_cast<char*>(buf);
    int done = 0;
    for (;;) {
        if (io_mode == IO_READING) {
            const int k = io_len - io_pos < n - done ? io_len - io_pos : n - done;
            if (k > 0) {
                std::memcpy(out + done, io_buffer.data + io_pos, static_cast<size_t>(k));
                io_pos += k;
                done += k;
            }
            if (done == n)
                return done;
            if (io_len < io_asked) {
                // The last fill stopped at the end of the file: the next
                // call reads anew, in case the file has grown. Dropping
                // what was read ahead cannot fail here: nothing is held
                // and the pointer stands where it is put back.
                (void)io_settle();
                return done;
            }
        }
        const int rest = n - done;
        if (rest >= io_fill_size) {
            // A large read goes straight to the caller; the pointer stands
            // at the caller's position now.
            if (io_mode == IO_READING && !io_settle())
                return done > 0 ? done : -1;
            uint32_t got = 0;
            if (!pf_file_read(handle, out + done, static_cast<uint32_t>(rest), &got)) {
                error_text = file_system_error_text();
                return done > 0 ? done : -1;
            }
            return done + static_cast<int>(got);
        }
        if (!io_fill())
            return done > 0 ? done : -1;
        if (io_len == 0) {
            io_mode = IO_NONE;
            return done;
        }
    }
}

const uint8_t* File::read_view(int& avail)
{
    avail = 0;
    if (!can_read) {
        error_text.set("Read access denied", KX_ALL);
        return nullptr;
    }
    if (in_memory) {
        if (memory.position < 0 || memory.position >= memory.data.length)
            return nullptr;
        avail = memory.data.length - static_cast<int>(memory.position);
        return reinterpret_cast<const uint8_t*>(memory.data.data) + memory.position;
    }
    if (!handle) {
        error_text.set("File not open", KX_ALL);
        return nullptr;
    }
    if (io_mode == IO_WRITING && !io_settle())
        return nullptr;
    if (io_mode != IO_READING || io_pos == io_len) {
        if (!io_fill())
            return nullptr;
        if (io_len == 0) {
            io_mode = IO_NONE;
            return nullptr;
        }
    }
    avail = io_len - io_pos;
    return reinterpret_cast<const uint8_t*>(io_buffer.data) + io_pos;
}

void File::read_consume(int n)
{
    if (in_memory)
        memory.position += n;
    else
        io_pos += n;
}

bool File::set_write_buffered(bool on)
{
    if (on == write_buffered)
        return true;
    write_buffered = on;
    if (!on && io_mode == IO_WRITING)
        return io_write_out();
    return true;
}

int File::read_some(void* buf, int n)
{
    if (n < 1) {
        error_text = String::from_format("Illegal block size %d", n);
        return 0;
    }
    if (!buf) {
        error_text.set("NULL block pointer", KX_ALL);
        return 0;
    }
    if (!can_read) {
        error_text.set("Read access denied", KX_ALL);
        return 0;
    }
    if (in_memory)
        return memory.read_some(buf, n);
    if (!handle) {
        error_text.set("File not open", KX_ALL);
        return 0;
    }
    const int done = read_buffered(buf, n);
    return done < 0 ? 0 : done;
}

bool File::seek_by(int64_t n)
{
    if (in_memory)
        return memory.seek_by(n);
    if (!handle)
        return false;
    // A step inside what was read ahead: the line readers' give-backs.
    if (io_mode == IO_READING && n >= -io_pos && n <= io_len - io_pos) {
        io_pos += static_cast<int>(n);
        return true;
    }
    return io_settle() && pf_file_seek(handle, n, 1, nullptr);
}

int64_t File::tell()
{
    if (in_memory)
        return memory.position;
    if (!handle)
        return -1;
    if (io_mode == IO_READING)
        return io_start + io_pos;
    if (io_mode == IO_WRITING)
        return io_start + io_len;
    int64_t pos = -1;
    if (!pf_file_seek(handle, 0, 1, &pos))
        return -1;
    return pos;
}

bool File::seek_to(int64_t n)
{
    if (in_memory)
        return memory.seek_to(n);
    return handle && io_settle() && pf_file_seek(handle, n, 0, nullptr);
}

bool File::seek_from_end(int64_t n)
{
    // In memory as on disk: the end plus n.
    if (in_memory) {
        int64_t target;
        return !__builtin_add_overflow(static_cast<int64_t>(memory.data.length), n, &target) &&
               memory.seek_to(target);
    }
    return handle && io_settle() && pf_file_seek(handle, n, 2, nullptr);
}

bool File::more()
{
    const int64_t t = tell();
    return t >= 0 && t < size64();
}

// --- Writing ---

bool File::write(const void* buf, int n)
{
    if (n == 0)
        return true;
    if (n < 0) {
        error_text.set("Illegal write size", KX_ALL);
        return false;
    }
    if (!buf) {
        error_text.set("NULL block pointer", KX_ALL);
        return false;
    }
    if (!can_write) {
        error_text.set("Write access denied", KX_ALL);
        return false;
    }
    if (in_memory) {
        if (!memory.write(buf, n))
            return false;
        memory_modified = true;
        return true;
    }
    if (!handle) {
        error_text.set("File not open", KX_ALL);
        return false;
    }
    const char* p = static_cast<const char*>(buf);
    if (io_mode == IO_READING && !io_settle())
        return false;
    if (!write_buffered)
        return write_through(p, n);
    if (io_mode == IO_WRITING && (n >= k_io_buffer || n > k_io_buffer - io_len) && !io_write_out())
        return false;
    if (n >= k_io_buffer)
        return write_through(p, n);
    if (io_mode != IO_WRITING) {
        if (io_buffer.length < k_io_buffer)
            io_buffer.set_length(k_io_buffer);
        if (!pf_file_seek(handle, 0, 1, &io_start)) {
            error_text = file_system_error_text();
            return false;
        }
        io_mode = IO_WRITING;
        io_len = io_pos = 0;
    }
    std::memcpy(io_buffer.data + io_len, p, static_cast<size_t>(n));
    io_len += n;
    return true;
}

bool File::write_through(const char* p, int n)
{
    while (n > 0) {
        const int piece = n < k_write_piece ? n : k_write_piece;
        uint32_t done = 0;
        if (!pf_file_write(handle, p, static_cast<uint32_t>(piece), &done)) {
            error_text = file_system_error_text();
            return false;
        }
        if (done != static_cast<uint32_t>(piece)) {
            error_text.set("Not all data could be written", KX_ALL);
            return false;
        }
        p += piece;
        n -= piece;
    }
    return true;
}

// --- Sizes and positions ---

int File::size()
{
    const int64_t s = size64();
    if (s > INT_MAX) {
        pf_last_error_set(PF_ERROR_ARITHMETIC_OVERFLOW);
        return -1;
    }
    return static_cast<int>(s);
}

int64_t File::size64()
{
    if (in_memory)
        return memory.data.length;
    int64_t s = 0;
    // Held writes are part of the size.
    if (!handle || (io_mode == IO_WRITING && !io_write_out()) || !pf_file_size(handle, &s))
        return -1;
    return s;
}

bool File::flush() { return handle && io_settle() && pf_file_flush(handle); }

bool File::truncate()
{
    if (!can_write)
        return false;
    if (in_memory) {
        if (memory.position < memory.data.length)
            memory_modified = true;
        memory.truncate();
        return true;
    }
    return handle && io_settle() && pf_file_set_end(handle);
}

bool File::empty()
{
    if (size64() <= 0)
        return true;
    const int64_t saved = tell();
    if (!seek_to(0))
        return false;
    const bool ok = truncate();
    // The old position now lies past the end: kept on disk, where that is
    // allowed, and left at 0 in memory. The emptying is the report.
    (void)seek_to(saved);
    return ok;
}

bool File::rewrite(const String& s)
{
    if (!seek_to(0))
        return false;
    const bool wrote = write(s.data, s.length);
    const bool cut = truncate();
    return wrote && cut;
}

bool File::read_all(String& out)
{
    if (!is_open()) {
        out.clear();
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    const int64_t n = size64();
    if (n < 1) {
        out.clear();
        return true;
    }
    if (n > INT_MAX - 2 || !out.set_length_or_null(static_cast<int>(n))) {
        out.clear();
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return read_at(out.data, static_cast<int>(n), 0);
}

bool File::load_to_memory()
{
    // A copy already in memory holds the newest content, modified or not.
    if (in_memory)
        return true;
    if (handle && !io_settle())
        return false;
    const int64_t here = tell();
    String content;
    if (!read_all(content))
        return false;
    memory.data.take(content);
    memory.position = here < 0 ? 0 : here > memory.data.length ? memory.data.length : here;
    in_memory = true;
    memory_modified = false;
    return true;
}

void File::position_push() { *positions.append_slot() = tell(); }

bool File::position_push_seek(int64_t n)
{
    position_push();
    return seek_to(n);
}

int64_t File::position_pop64()
{
    if (positions.count == 0)
        return INT64_MIN;
    const int64_t pos = *positions.last();
    positions.remove_last();
    // The position is the answer; a seek that fails (a file no longer
    // open) shows in the next read or write.
    (void)seek_to(pos);
    return pos;
}

int File::position_pop()
{
    if (positions.count == 0)
        return INT_MIN;
    const int64_t pos = position_pop64();
    if (pos > INT_MAX || pos < INT_MIN) {
        pf_last_error_set(PF_ERROR_ARITHMETIC_OVERFLOW);
        return -1;
    }
    return static_cast<int>(pos);
}

bool File::write_u32_at(int64_t offset, const void* p)
{
    const bool ok = position_push_seek(offset) && write(p, 4);
    position_pop64();
    return ok;
}

bool File::write_at(int64_t offset, const void* buf, int n)
{
    if (n == 0)
        return true;
    if (n < 0) {
        error_text.set("Illegal write size", KX_ALL);
        return false;
    }
    if (!buf) {
        error_text.set("NULL block pointer", KX_ALL);
        return false;
    }
    if (!can_write) {
        error_text.set("Write access denied", KX_ALL);
        return false;
    }
    if (offset < 0) {
        pf_last_error_set(PF_ERROR_NEGATIVE_SEEK);
        error_text = file_system_error_text();
        return false;
    }
    if (in_memory) {
        // Past the end the gap is zeros, as a file on disk reads it.
        const int64_t here = memory.position;
        const int64_t length = memory.data.length;
        bool ok = offset <= length ? memory.seek_to(offset)
                                   : offset - length <= INT_MAX && memory.seek_to(length) &&
                                         memory.write_fill(0, static_cast<int>(offset - length));
        ok = ok && memory.write(buf, n);
        if (ok)
            memory_modified = true;
        memory.position = here;
        return ok;
    }
    if (!handle) {
        error_text.set("File not open", KX_ALL);
        return false;
    }
    // Bytes read ahead may be the ones written, and held writes come first.
    if (io_mode != IO_NONE && !io_settle())
        return false;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        const int piece = n < k_write_piece ? n : k_write_piece;
        uint32_t done = 0;
        if (!pf_file_write_at(handle, p, static_cast<uint32_t>(piece), offset, &done)) {
            error_text = file_system_error_text();
            return false;
        }
        if (done != static_cast<uint32_t>(piece)) {
            error_text.set("Not all data could be written", KX_ALL);
            return false;
        }
        p += piece;
        n -= piece;
        offset += piece;
    }
    return true;
}

int File::read_u8()
{
    uint8_t b = 0;
    return read(&b, 1) ? b : -1;
}

int File::read_u16()
{
    uint8_t b[2] = {0, 0};
    return read(b, 2) ? b[0] | (b[1] << 8) : -1;
}

bool File::expect_u8(int c)
{
    const int v = read_u8();
    if (v < 0)
        return false;
    if (v == (c & 0xFF))
        return true;
    // Back over the byte just read, which cannot fail on an open file.
    (void)seek_by(-1);
    return false;
}

bool File::expect_u16(int c)
{
    const int v = read_u16();
    if (v < 0)
        return false;
    if (v == (c & 0xFFFF))
        return true;
    // Back over the unit just read, which cannot fail on an open file.
    (void)seek_by(-2);
    return false;
}

// --- Times ---

bool File::set_time(int which, uint64_t utc)
{
    // Held writes go out first: written later, they would move the time.
    if (!handle || !io_settle())
        return false;
    switch (which) {
    case 0:
        return pf_file_times_set(handle, nullptr, &utc, nullptr);
    case 1:
        return pf_file_times_set(handle, &utc, nullptr, nullptr);
    default:
        // Every write has reached the system already, and the system's own
        // write-back never moves the time: nothing needs flushing first.
        return pf_file_times_set(handle, nullptr, nullptr, &utc);
    }
}

static bool local_record_to_utc(const FileTime& t, uint64_t& utc)
{
    uint64_t local = 0;
    return t.to_filetime(&local) && filetime_local_to_utc(local, utc);
}

bool File::set_access_time(uint64_t local_filetime)
{
    uint64_t utc = 0;
    return handle && filetime_local_to_utc(local_filetime, utc) && set_time(0, utc);
}

bool File::set_access_time(const FileTime& local)
{
    uint64_t utc = 0;
    return handle && local_record_to_utc(local, utc) && set_time(0, utc);
}

bool File::set_creation_time(uint64_t local_filetime)
{
    uint64_t utc = 0;
    return handle && filetime_local_to_utc(local_filetime, utc) && set_time(1, utc);
}

bool File::set_creation_time(const FileTime& local)
{
    uint64_t utc = 0;
    return handle && local_record_to_utc(local, utc) && set_time(1, utc);
}

bool File::set_write_time(uint64_t local_filetime)
{
    uint64_t utc = 0;
    return handle && filetime_local_to_utc(local_filetime, utc) && set_time(2, utc);
}

bool File::set_write_time(const FileTime& local)
{
    uint64_t utc = 0;
    return handle && local_record_to_utc(local, utc) && set_time(2, utc);
}

bool File::set_write_time_utc(const FileTime& utc_record)
{
    uint64_t utc = 0;
    return handle && utc_record.to_filetime(&utc) && set_time(2, utc);
}

} // namespace kx
