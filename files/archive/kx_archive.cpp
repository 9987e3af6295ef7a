// Archives: zlib helpers, tar headers and the archive reader.

#include "files/archive/kx_archive.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/archive/kx_zip_crypt.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_move.h"
#include "platform/runtime/pf_error.h"

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kx {

namespace {

constexpr int CODEPAGE_DOS_US = 437;

bool octal_field(const unsigned char* p, int n, int64_t& out)
{
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == 0))
        if (p[i++] == 0 && i < n && p[i] == 0)
            break;
    while (i < n && p[i] == ' ')
        i++;
    uint64_t v = 0;
    bool any = false;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; i++) {
        if (v > (UINT64_MAX >> 3))
            return false;
        v = (v << 3) | static_cast<uint64_t>(p[i] - '0');
        any = true;
    }
    out = any && v <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(v) : 0;
    return any;
}

// GNU tar's base-256 form of a number field, which sizes of 8 GiB and more
// take: the top bit of the first byte marks it, the next bit is the sign
// (a negative number is refused), and the rest of the field is the number,
// big-endian.
bool base256_field(const unsigned char* p, int n, int64_t& out)
{
    out = 0;
    if ((p[0] & 0xC0) != 0x80)
        return false;
    uint64_t v = p[0] & 0x3F;
    for (int i = 1; i < n; i++) {
        if (v > (static_cast<uint64_t>(INT64_MAX) >> 8))
            return false;
        v = (v << 8) | p[i];
    }
    out = static_cast<int64_t>(v);
    return true;
}


// An entry's data rounded up to whole 512-byte blocks; INT64_MAX when that
// cannot be told (no stream reaches so far).
int64_t padded_size(int64_t n)
{
    if (n <= 0)
        return 0;
    return n > INT64_MAX - 511 ? INT64_MAX : (n + 511) & ~int64_t{511};
}

uint32_t size_field32(int64_t v) { return v >= 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

uint64_t get_u64_le(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

struct ZipSizes {
    uint64_t compressed;
    uint64_t uncompressed;
};

// The real sizes of the current ZIP entry. The system's minizip takes the
// 64-bit sizes from the ZIP64 extra field only where unsigned long has 32
// bits, so here an entry of 4 GiB or more shows 0xFFFFFFFF: the field is
// read here instead (the sizes it holds stand in the order uncompressed,
// compressed, each only where the 32-bit field is 0xFFFFFFFF).
ZipSizes zip_real_sizes(unzFile zf, const unz_file_info64& fi)
{
    ZipSizes s{fi.compressed_size, fi.uncompressed_size};
    if ((s.compressed != 0xFFFFFFFF && s.uncompressed != 0xFFFFFFFF) || fi.size_file_extra == 0)
        return s;
    const int n = static_cast<int>(fi.size_file_extra);
    String extra;
    char* room = extra.set_length_or_null(n);
    unz_file_info64 again;
    if (!room || unzGetCurrentFileInfo64(zf, &again, nullptr, 0, room, static_cast<uLong>(n), nullptr, 0) != UNZ_OK)
        return s;
    const auto* b = reinterpret_cast<const unsigned char*>(room);
    for (int at = 0; at + 4 <= n;) {
        const int id = b[at] | b[at + 1] << 8;
        const int len = b[at + 2] | b[at + 3] << 8;
        at += 4;
        if (at + len > n)
            break;
        if (id == 0x0001) {
            int q = at;
            uint64_t* const fields[2] = {&s.uncompressed, &s.compressed};
            for (uint64_t* v : fields)
                if (*v == 0xFFFFFFFF && q + 8 <= at + len) {
                    *v = get_u64_le(b + q);
                    q += 8;
                }
            break;
        }
        at += len;
    }
    return s;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The current ZIP entry's name and extra fields, whole.
bool zip_name_and_extra(unzFile zf, const unz_file_info64& fi, String& name, String& extra)
{
    const int n = static_cast<int>(fi.size_filename);
    const int e = static_cast<int>(fi.size_file_extra);
    char* name_room = n > 0 ? name.set_length_or_null(n) : nullptr;
    char* extra_room = e > 0 ? extra.set_length_or_null(e) : nullptr;
    if ((n > 0 && !name_room) || (e > 0 && !extra_room))
        return false;
    unz_file_info64 again;
    return unzGetCurrentFileInfo64(zf, &again, name_room, static_cast<uLong>(n), extra_room, static_cast<uLong>(e),
                                   nullptr, 0) == UNZ_OK;
}

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool utf8_valid(const unsigned char* p, int n)
{
    for (int i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        int len;
        unsigned cp, least;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        for (int k = 1; k < len; k++) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3Fu);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

void cut_at_zero(String& s)
{
    if (s.length <= 0)
        return;
    if (const void* zero = std::memchr(s.data, 0, static_cast<size_t>(s.length)))
        s.set_length(static_cast<int>(static_cast<const char*>(zero) - s.data));
}

// The current ZIP entry's name (up to a zero byte) and whether it is UTF-8:
// the general-purpose flag's bit 0x800 says so; else Info-ZIP's Unicode
// Path field gives the UTF-8 name; else a name made on Unix (or OS X),
// whose tools store the file system's bytes, UTF-8 here, without the flag,
// is UTF-8 when it is valid UTF-8; anything else is code page 437.
bool zip_entry_name(unzFile zf, const unz_file_info64& fi, String& name, bool& utf8)
{
    String extra;
    if (!zip_name_and_extra(zf, fi, name, extra))
        return false;
    utf8 = (fi.flag & 0x800) != 0;
    if (!utf8) {
        // The Unicode Path field: version 1, the CRC-32 of the name in the
        // header, the name in UTF-8. A field whose CRC-32 differs is stale
        // (the entry was renamed by a tool that kept it) and passed over.
        const auto* b = reinterpret_cast<const unsigned char*>(extra.data);
        for (int at = 0; at + 4 <= extra.length;) {
            const int id = b[at] | b[at + 1] << 8;
            const int len = b[at + 2] | b[at + 3] << 8;
            at += 4;
            if (at + len > extra.length)
                break;
            if (id == 0x7075 && len > 5 && b[at] == 1) {
                const uint32_t crc = static_cast<uint32_t>(b[at + 1]) | static_cast<uint32_t>(b[at + 2]) << 8 |
                                     static_cast<uint32_t>(b[at + 3]) << 16 | static_cast<uint32_t>(b[at + 4]) << 24;
                if (crc == crc32_of(name.data, name.length, nullptr) && utf8_valid(b + at + 5, len - 5)) {
                    name.set(b + at + 5, len - 5);
                    utf8 = true;
                    break;
                }
            }
            at += len;
        }
    }
    const unsigned host = static_cast<unsigned>(fi.version >> 8) & 0xFF;
    if (!utf8 && (host == 3 || host == 19))
        utf8 = utf8_valid(reinterpret_cast<const unsigned char*>(name.data), name.length);
    cut_at_zero(name);
    return true;
}

} // namespace

// --- zlib helpers ---

uint32_t crc32_of(const void* data, int n, uint32_t* out)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    if (data && n > 0)
        crc = crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(n));
    if (out)
        *out = static_cast<uint32_t>(crc);
    return static_cast<uint32_t>(crc);
}

bool crc32_of_file(const char* path, uint32_t* out)
{
    File f;
    if (f.open(path, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return false;
    uLong crc = crc32(0L, Z_NULL, 0);
    static constexpr int PIECE = 32768;
    char* buf = new char[PIECE];
    bool ok = true;
    for (int64_t left = f.size64(); left > 0;) {
        const int n = left < PIECE ? static_cast<int>(left) : PIECE;
        if (!f.read(buf, n)) {
            ok = false;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(n));
        left -= n;
    }
    delete[] buf;
    if (ok && out)
        *out = static_cast<uint32_t>(crc);
    return ok;
}

bool inflate_to_writer(const String& compressed, Writer& out, int64_t max_output)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    static constexpr int PIECE = 16384;
    unsigned char* buf = new unsigned char[PIECE];
    bool ok = true;
    bool too_big = false;
    int64_t room = max_output > 0 ? max_output : 0;
    int ret = Z_OK;
    int pos = 0;
    while (ok && ret != Z_STREAM_END && pos < compressed.length) {
        const int n = compressed.length - pos < PIECE ? compressed.length - pos : PIECE;
        zs.next_in = reinterpret_cast<Bytef*>(compressed.data + pos);
        zs.avail_in = static_cast<uInt>(n);
        pos += n;
        do {
            zs.next_out = buf;
            zs.avail_out = PIECE;
            ret = inflate(&zs, Z_NO_FLUSH);
            if (ret == Z_STREAM_ERROR || ret == Z_DATA_ERROR || ret == Z_NEED_DICT || ret == Z_MEM_ERROR) {
                ok = false;
                break;
            }
            int produced = PIECE - static_cast<int>(zs.avail_out);
            // The limit is checked before the output takes anything past it:
            // a small stream may stand for gigabytes.
            if (produced > room) {
                produced = static_cast<int>(room);
                too_big = true;
            }
            if (produced > 0 && !out.write(buf, produced)) {
                ok = false;
                break;
            }
            room -= produced;
            if (too_big) {
                ok = false;
                break;
            }
        } while (zs.avail_out == 0 && ret != Z_STREAM_END);
    }
    // Damaged or cut-off data: what was inflated has been written, but the
    // caller hears of the failure.
    if (ret != Z_STREAM_END)
        ok = false;
    inflateEnd(&zs);
    delete[] buf;
    if (too_big)
        pf_last_error_set(PF_ERROR_FILE_TOO_LARGE);
    return ok;
}

bool inflate_to_stream(const String& compressed, MemoryStream& out, int64_t max_output)
{
    // A memory stream ends short of int range.
    constexpr int64_t k_stream_most = INT_MAX - 4096;
    const int64_t most = max_output < k_stream_most ? max_output : k_stream_most;
    int64_t want = static_cast<int64_t>(compressed.length) * 3 + 1024;
    if (want > most)
        want = most;
    // Sized ahead when memory allows; the writes grow it otherwise.
    out.data.reserve_empty(static_cast<int>(want));
    out.position = 0;
    return inflate_to_writer(compressed, out, most);
}

bool inflate_string(String& s, int64_t max_output)
{
    MemoryStream m;
    if (!inflate_to_stream(s, m, max_output))
        return false;
    s.take(m.data);
    return true;
}

const char* zlib_version_text()
{
    return zlibVersion();
}

String path_absolute_against(const char* path, const char* base)
{
    String p;
    p.set(path, path ? static_cast<int>(std::strlen(path)) : 0);
    String b;
    b.set(base, base ? static_cast<int>(std::strlen(base)) : 0);
    path_make_absolute(p, b);
    return p;
}

// --- Entry names ---

bool archive_entry_name_is_safe(const char* name)
{
    if (!name || !*name || is_separator(name[0]))
        return false;
    // A drive letter anywhere in the first part ("C:x" as well as "C:\x").
    for (const char* p = name; *p && !is_separator(*p); p++)
        if (*p == ':')
            return false;
    const char* part = name;
    for (;;) {
        const char* end = part;
        while (*end && !is_separator(*end))
            end++;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (!*end)
            return true;
        part = end + 1;
    }
}

String archive_entry_name(const ArchiveEntryInfo& info)
{
    String out;
    const bool utf8 = (info.flag & 0x800) || info.name_utf8;
    multibyte_to_wide(info.name, KX_ALL, out, utf8 ? CP_UTF8_CODEPAGE : CODEPAGE_DOS_US);
    return out;
}

bool archive_entry_is_folder(const ArchiveEntryInfo& info)
{
    return (info.external_attributes & 0x10) != 0;
}

// --- Tar headers ---

void TarEntry::init()
{
    long_name.clear();
    long_link.clear();
    data_position = -1;
    pax_size = -1;
    pax_global_path.clear();
    pax_global_size = -1;
}

bool TarEntry::is_file() const
{
    const unsigned char type = header[156];
    if (type == '0' || type == 0 || type == '7')
        return true;
    int64_t mode = 0;
    octal_field(header + 100, 8, mode);
    return (mode & 0xF000) == 0x8000 && type != '1' && type != '2' && type != '5' && type != 'L' &&
           type != 'K' && type != 'x' && type != 'g';
}

String TarEntry::name() const
{
    if (long_name.length > 0)
        return long_name;
    char buf[160 + 101];
    const char* h = reinterpret_cast<const char*>(header);
    if (header[345])
        std::snprintf(buf, sizeof buf, "%.155s/%.100s", h + 345, h);
    else
        std::snprintf(buf, sizeof buf, "%.100s", h);
    String s;
    s.set(buf, static_cast<int>(std::strlen(buf)));
    return s;
}

int64_t TarEntry::size64() const
{
    if (pax_size >= 0)
        return pax_size;
    int64_t v = 0;
    if (header[124] & 0x80)
        base256_field(header + 124, 12, v);
    else
        octal_field(header + 124, 12, v);
    return v;
}

int TarEntry::size() const
{
    const int64_t v = size64();
    if (v > INT_MAX) {
        pf_last_error_set(PF_ERROR_ARITHMETIC_OVERFLOW);
        return -1;
    }
    return static_cast<int>(v);
}

bool TarEntry::mtime(DateTime& out) const
{
    int64_t v = 0;
    octal_field(header + 136, 12, v);
    out = DateTime();
    if (v <= 0)
        return false;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    const int64_t days = v / 86400 + 719468;
    const int64_t era = days / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year > 9999)
        return false;
    out.date.set_ymd(static_cast<int>(year), month, day);
    const int secs = static_cast<int>(v % 86400);
    out.time.hour = secs / 3600;
    out.time.minute = secs / 60 % 60;
    out.time.second = secs % 60;
    return true;
}

bool TarEntry::looks_like_header(const void* block)
{
    return std::memchr(block, 0, 100) != nullptr;
}

namespace {

// The most a long name or a PAX extended header may take: names end far
// below it, and a header claiming more is refused rather than read into
// memory.
constexpr int64_t k_tar_text_most = 1 << 20;

// Reads the data blocks of a 'K', 'L', 'x' or 'g' entry into out; a long
// name ends at its first zero byte.
bool read_header_text(Reader& stream, int64_t size, bool to_zero, String& out)
{
    out.clear();
    if (size > k_tar_text_most)
        return false;
    unsigned char block[512];
    for (int left = static_cast<int>(size); left > 0; left -= 512) {
        if (!stream.read(block, 512))
            return false;
        out.append_bytes(block, left < 512 ? left : 512);
    }
    if (to_zero)
        cut_at_zero(out);
    return true;
}

bool all_zero(const unsigned char* p, int n)
{
    for (int i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

// What PAX records say of one keyword: nothing, a value, or (an empty
// value) that the header's own field stands, whatever a global record said.
enum class PaxState { none, set, removed };

struct PaxRecords {
    PaxState path_state = PaxState::none;
    String path;
    PaxState size_state = PaxState::none;
    int64_t size = 0;
};

// The records "<length> <keyword>=<value>\n" of a PAX extended header;
// path and size are kept, other keywords passed over. A malformed record
// ends the reading: the records before it stand.
void pax_parse(const String& text, PaxRecords& out)
{
    const char* p = text.data;
    int at = 0;
    while (at < text.length) {
        int64_t len = 0;
        int i = at;
        while (i < text.length && p[i] >= '0' && p[i] <= '9' && len <= text.length)
            len = len * 10 + (p[i++] - '0');
        if (i == at || i >= text.length || p[i] != ' ' || len > text.length - at || len < i - at + 3 ||
            p[at + len - 1] != '\n')
            return;
        const int key = i + 1;
        const int end = at + static_cast<int>(len) - 1; // at the line break
        const char* eq = static_cast<const char*>(std::memchr(p + key, '=', static_cast<size_t>(end - key)));
        if (!eq)
            return;
        const int key_len = static_cast<int>(eq - (p + key));
        const int value = key + key_len + 1;
        const int value_len = end - value;
        if (key_len == 4 && std::memcmp(p + key, "path", 4) == 0) {
            out.path_state = value_len > 0 ? PaxState::set : PaxState::removed;
            out.path.set(p + value, value_len);
        } else if (key_len == 4 && std::memcmp(p + key, "size", 4) == 0) {
            if (value_len == 0)
                out.size_state = PaxState::removed;
            uint64_t v = 0;
            int k = value;
            for (; k < end && p[k] >= '0' && p[k] <= '9' && v <= static_cast<uint64_t>(INT64_MAX) / 10; k++)
                v = v * 10 + static_cast<uint64_t>(p[k] - '0');
            if (value_len > 0 && k == end && v <= static_cast<uint64_t>(INT64_MAX)) {
                out.size_state = PaxState::set;
                out.size = static_cast<int64_t>(v);
            }
        }
        at += static_cast<int>(len);
    }
}

} // namespace

bool TarEntry::read_header(Reader& stream)
{
    long_name.clear();
    long_link.clear();
    String pending_name, pending_link, text;
    PaxRecords pax;
    int zero_blocks = 0;
    for (;;) {
        pax_size = -1; // a header's own size field, until PAX records apply
        if (!stream.read(header, 512))
            return false;
        // Two blocks of zeros end the archive (nothing after them is read,
        // so a stream of zeros is not walked to its end); a lone one is
        // passed over.
        if (all_zero(header, 512)) {
            if (++zero_blocks == 2)
                return false;
            continue;
        }
        zero_blocks = 0;
        const unsigned char type = header[156];
        if (type == 'K' || type == 'L' || type == 'x' || type == 'g') {
            // Long names and PAX records belong to the header that follows;
            // global records to every header after them.
            if (!read_header_text(stream, size64(), type == 'K' || type == 'L', text))
                return false;
            if (type == 'K')
                pending_link.take(text);
            else if (type == 'L')
                pending_name.take(text);
            else if (type == 'x')
                pax_parse(text, pax);
            else {
                PaxRecords global;
                pax_parse(text, global);
                if (global.path_state != PaxState::none)
                    pax_global_path = global.path;
                if (global.size_state != PaxState::none)
                    pax_global_size = global.size_state == PaxState::set ? global.size : -1;
            }
            continue;
        }
        // The entry's own PAX records first, then the global ones.
        if (pax.size_state == PaxState::set)
            pax_size = pax.size;
        else if (pax.size_state == PaxState::none)
            pax_size = pax_global_size;
        const String* pax_path = pax.path_state == PaxState::set ? &pax.path
                                 : pax.path_state == PaxState::none && pax_global_path.length > 0 ? &pax_global_path
                                                                                                   : nullptr;
        if (is_file()) {
            if (pax_path)
                long_name = *pax_path;
            else
                long_name.take(pending_name);
            long_link.take(pending_link);
            if (name().length > 0)
                break;
        } else {
            // Entries that are not regular files (folders, links) are
            // passed over with whatever data they carry.
            const int64_t n = size64();
            if (n > 0 && !stream.seek_by(padded_size(n)))
                return false;
        }
        pending_name.clear();
        pending_link.clear();
        pax = PaxRecords();
    }
    data_position = stream.tell();
    header[107] = header[147] = header[155] = 0;
    // A base-256 size is binary up to its last byte.
    if (!(header[124] & 0x80))
        header[135] = 0;
    return true;
}

int64_t TarEntry::next_header_offset() const
{
    int64_t at;
    if (__builtin_add_overflow(data_position, padded_size(size64()), &at))
        return -1;
    return at;
}

bool TarEntry::skip(Reader& stream)
{
    return stream.seek_to(next_header_offset());
}

int TarEntry::read_next(Reader& stream, Info& out)
{
    if (!read_header(stream))
        return 6;
    out.name = name();
    out.size = size64();
    out.data_position = stream.tell();
    int64_t t = 0;
    octal_field(header + 136, 12, t);
    out.mtime = t;
    return skip(stream) ? 0 : 6;
}

int TarEntry::read_first(Reader& stream, Info& out)
{
    pax_global_path.clear();
    pax_global_size = -1;
    if (!stream.seek_to(0))
        return 6;
    return read_next(stream, out);
}

namespace {

// The file an entry is extracted to: written under a new name beside the
// target (created exclusively, opened without following a link) and put
// in place by one rename only when the whole entry has been written and
// checked. Until then an existing file of the target's name is untouched;
// given up, the new file is deleted.
class ExtractTarget {
public:
    explicit ExtractTarget(const String& target_w) : target_(target_w) {}
    ExtractTarget(const ExtractTarget&) = delete;
    ExtractTarget& operator=(const ExtractTarget&) = delete;
    ~ExtractTarget()
    {
        // Given up: the new file goes; there is no one left to tell.
        if (file.is_open() || file.path_w.length > 0)
            (void)file.close_and_delete();
    }

    bool open()
    {
        if (!create_parent_folders_w(target_.data_w()))
            return false;
        const String folder = path_parent_w(target_);
        // Made and opened at once: nothing is left behind when it fails.
        if (temp_file_open_in_w(file, folder.data_w()) != 0) {
            file.path.free();
            file.path_w.free();
            return false;
        }
        return true;
    }

    // Gives the file its last-write time (local or UTC), closes it and
    // puts it in the target's place. A read-only target stays, as opening
    // it for writing would have failed.
    bool commit(const DateTime* time, bool utc)
    {
        if (time && !time->date.is_invalid() && !time->time.is_invalid()) {
            FileTime t;
            t.from_datetime(*time);
            // The content is out; a time that cannot be set does not undo it.
            if (utc)
                (void)file.set_write_time_utc(t);
            else
                (void)file.set_write_time(t);
        }
        if (!file.close())
            return false;
        if (!put_in_place(file.path_w))
            return false;
        file.path.free();
        file.path_w.free();
        return true;
    }

    File file;

private:
    // move_file_w with MOVE_REFUSE_READ_ONLY, for a source known to be a
    // new file of our own beside the target: a read-only file at the
    // target's name is refused, anything else there (a link included,
    // never followed) is replaced in the one rename.
    bool put_in_place(const String& temp) const
    {
        // Names only letter case apart are the general move's to sort out.
        if (target_.equals_i_w(temp))
            return move_file_w(temp.data_w(), MOVE_REFUSE_READ_ONLY, target_);
        if (file_is_read_only_w(target_.data_w())) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return false;
        }
        return pf_file_move(file_native_name(temp).data, file_native_name(target_).data, true);
    }

    String target_;
};

} // namespace

int TarEntry::extract(Reader& stream, const char* target)
{
    if (!is_file())
        return 2;
    String path;
    if (target && *target) {
        path.set(target, static_cast<int>(std::strlen(target)));
    } else {
        path = name();
        if (!archive_entry_name_is_safe(path.data))
            return 8;
    }
    if (keep_existing && path_exists(path.data))
        return 1;
    String path_w;
    if (!path_to_wide(path, path_w, 0))
        return 3;
    ExtractTarget out(path_w);
    if (!out.open())
        return 3;
    if (!stream.seek_to(data_position))
        return 7;
    unsigned char block[512];
    for (int64_t left = size64(); left > 0; left -= 512) {
        if (!stream.read(block, 512)) {
            // The entry has failed already; the next read finds the next header or fails.
            (void)skip(stream);
            return 4;
        }
        if (!out.file.write(block, left < 512 ? static_cast<int>(left) : 512)) {
            // The entry has failed already; the next read finds the next header or fails.
            (void)skip(stream);
            return 5;
        }
    }
    DateTime t;
    return out.commit(mtime(t) ? &t : nullptr, true) ? 0 : 3;
}

// --- Reading archives ---

int64_t archive_tar_size_limit(int64_t compressed_size)
{
    constexpr int64_t k_floor = int64_t{64} << 20;
    constexpr int64_t k_ratio = 128;
    if (compressed_size <= k_floor / k_ratio)
        return k_floor;
    return compressed_size > INT64_MAX / k_ratio ? INT64_MAX : compressed_size * k_ratio;
}

namespace {

// The decompressed stream of a tar.gz archive, read through the tar
// headers (a Reader for TarEntry::read_header) and written to the
// temporary file piece by piece as it comes out of the gzip stream, up to
// a limit. Seeking moves forward only, copying what it passes.
class TarCopy : public Reader {
public:
    TarCopy(gzFile gz, File& out, int64_t most) : gz_(gz), out_(out), most_(most) {}

    // The first block is there and looks like a tar header.
    bool starts_with_header()
    {
        return fill() && have_ >= 512 && TarEntry::looks_like_header(buf_);
    }
    bool read(void* buf, int n) override
    {
        auto* p = static_cast<unsigned char*>(buf);
        while (n > 0) {
            if (at_ == have_ && !fill())
                return false;
            const int k = n < have_ - at_ ? n : have_ - at_;
            std::memcpy(p, buf_ + at_, static_cast<size_t>(k));
            p += k;
            n -= k;
            at_ += k;
            position_ += k;
        }
        return true;
    }
    bool seek_by(int64_t n) override
    {
        if (n < 0)
            return false;
        while (n > 0) {
            if (at_ == have_ && !fill())
                return false;
            const int k = n < have_ - at_ ? static_cast<int>(n) : have_ - at_;
            at_ += k;
            position_ += k;
            n -= k;
        }
        return true;
    }
    int64_t tell() override { return position_; }
    bool seek_to(int64_t p) override { return p >= position_ && seek_by(p - position_); }

    // Reads up to most further bytes without keeping them; false when the
    // gzip stream is damaged.
    bool read_on(int64_t most)
    {
        for (int64_t left = most; left > 0 && !end_;) {
            const int n = gzread(gz_, buf_, sizeof buf_);
            if (n < 0)
                return false;
            end_ = n == 0;
            left -= n;
        }
        at_ = have_ = 0;
        return true;
    }
    // A damaged gzip stream, a failed write or the limit reached; the
    // stream's plain end is none of these.
    bool failed() const { return failed_; }
    bool too_big() const { return too_big_; }

private:
    bool fill()
    {
        if (end_ || failed_)
            return false;
        const int n = gzread(gz_, buf_, sizeof buf_);
        if (n <= 0) {
            end_ = true;
            failed_ = n < 0;
            return false;
        }
        if (n > most_ - written_) {
            too_big_ = failed_ = true;
            return false;
        }
        if (!out_.write(buf_, n)) {
            failed_ = true;
            return false;
        }
        written_ += n;
        at_ = 0;
        have_ = n;
        return true;
    }

    gzFile gz_;
    File& out_;
    int64_t most_;
    unsigned char buf_[8192];
    int at_ = 0;
    int have_ = 0;
    int64_t position_ = 0;
    int64_t written_ = 0;
    bool end_ = false;
    bool failed_ = false;
    bool too_big_ = false;
};

} // namespace

namespace {

// The archive file as minizip reads it: through two buffers of 64 KiB
// (one stays on the central directory at the end while the other follows
// the entries' headers and data), with the position kept here, so that the
// many small seeks and reads minizip makes for each entry cost no system
// call while they stay inside a buffer. Reads larger than a buffer go
// straight to the file.
struct ZipInput {
    static constexpr int k_size = 65536;
    struct Buffer {
        int64_t start = 0; // the file offset of data[0]
        int length = 0;
        unsigned char data[k_size];
    };

    PfFile* file = nullptr;
    int64_t position = 0;      // where minizip reads next
    int64_t file_position = 0; // where the descriptor stands
    bool failed = false;
    Buffer buffers[2];
    int last_used = 0;

    bool place(int64_t at)
    {
        if (file_position == at)
            return true;
        int64_t now = 0;
        if (!pf_file_seek(file, at, 0, &now))
            return false;
        file_position = now;
        return true;
    }

    // Reads up to n bytes from the file at position into out.
    bool read_file(void* out, uint32_t n, uint32_t& done)
    {
        done = 0;
        if (!place(position) || !pf_file_read(file, out, n, &done)) {
            failed = true;
            return false;
        }
        file_position += done;
        return true;
    }

    uint32_t read(void* out, uint32_t n)
    {
        auto* p = static_cast<unsigned char*>(out);
        uint32_t copied = 0;
        while (copied < n) {
            Buffer* hit = nullptr;
            for (int i = 0; i < 2 && !hit; ++i) {
                const int64_t at = position - buffers[i].start;
                if (at >= 0 && at < buffers[i].length) {
                    hit = &buffers[i];
                    last_used = i;
                }
            }
            if (hit) {
                const int64_t at = position - hit->start;
                const int64_t here = hit->length - at;
                const uint32_t k = here < static_cast<int64_t>(n - copied) ? static_cast<uint32_t>(here) : n - copied;
                std::memcpy(p + copied, hit->data + at, k);
                copied += k;
                position += k;
                continue;
            }
            uint32_t done = 0;
            if (n - copied >= static_cast<uint32_t>(k_size)) {
                if (read_file(p + copied, n - copied, done))
                    position += done;
                return copied + done;
            }
            // The buffer not used last takes the new piece.
            last_used = 1 - last_used;
            Buffer& b = buffers[last_used];
            b.length = 0;
            if (!read_file(b.data, k_size, done))
                return copied;
            b.start = position;
            b.length = static_cast<int>(done);
            if (done == 0)
                break;
        }
        return copied;
    }
};

voidpf ZCALLBACK zip_input_open(voidpf, const void* name, int mode)
{
    if (!name || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ ||
        (mode & ZLIB_FILEFUNC_MODE_CREATE))
        return nullptr;
    // Read only, sharing everything: the archive stays free to others.
    PfFile* f = pf_file_open(static_cast<const char*>(name), PF_FILE_READ, PF_SHARE_READ | PF_SHARE_WRITE,
                             PF_OPEN_EXISTING, 0);
    if (!f)
        return nullptr;
    ZipInput* in = new ZipInput;
    in->file = f;
    return in;
}

uLong ZCALLBACK zip_input_read(voidpf, voidpf stream, void* buf, uLong size)
{
    if (size > 0x7FFFFFFF)
        size = 0x7FFFFFFF;
    return static_cast<ZipInput*>(stream)->read(buf, static_cast<uint32_t>(size));
}

uLong ZCALLBACK zip_input_write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK zip_input_tell(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(static_cast<ZipInput*>(stream)->position);
}

long ZCALLBACK zip_input_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    ZipInput* in = static_cast<ZipInput*>(stream);
    int64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = in->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END: {
        int64_t size = 0;
        if (!pf_file_size(in->file, &size))
            return -1;
        base = size;
        break;
    }
    default:
        return -1;
    }
    // minizip passes a backward move as the unsigned form of a negative one.
    const int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0)
        return -1;
    in->position = target;
    return 0;
}

int ZCALLBACK zip_input_close(voidpf, voidpf stream)
{
    ZipInput* in = static_cast<ZipInput*>(stream);
    const bool ok = pf_file_close(in->file);
    delete in;
    return ok ? 0 : -1;
}

int ZCALLBACK zip_input_error(voidpf, voidpf stream) { return static_cast<ZipInput*>(stream)->failed ? 1 : 0; }

} // namespace

bool ArchiveReader::open(const char* path)
{
    String p;
    p.set(path, path ? static_cast<int>(std::strlen(path)) : 0);
    String w;
    if (!path_to_wide(p, w, 0)) {
        // Nothing was opened: nothing to report.
        (void)close();
        return false;
    }
    return open_w(w.data_w());
}

bool ArchiveReader::open_w(const char16_t* path)
{
    // Ends what was open before: the new open is what is reported.
    (void)close();
    if (!path || !*path)
        return false;
    String p;
    p.set_w(path, KX_ALL);
    path_make_absolute_to_current_w(p);
    String ext = path_extension_w(p);
    const bool tar = ext.equals_any_cstr_w(u"gz", u"GZ", u"Gz", u"gZ", nullptr) ||
                     (ext.length == 6 && (ext.data_w()[0] | 0x20) == 't' && (ext.data_w()[1] | 0x20) == 'g' &&
                      (ext.data_w()[2] | 0x20) == 'z');
    const String name = file_native_name(p);
    if (!tar) {
        zlib_filefunc64_def io;
        io.zopen64_file = zip_input_open;
        io.zread_file = zip_input_read;
        io.zwrite_file = zip_input_write;
        io.ztell64_file = zip_input_tell;
        io.zseek64_file = zip_input_seek;
        io.zclose_file = zip_input_close;
        io.zerror_file = zip_input_error;
        io.opaque = nullptr;
        handle = unzOpen2_64(name.data, &io);
        kind = handle ? 1 : 0;
        if (handle)
            zip_path_w = p;
        return handle != nullptr;
    }
    gzFile gz = gzopen(name.data, "rb");
    if (!gz)
        return false;
    handle = gz;
    kind = 2;
    if (tar_file.open(nullptr, FILE_LOCATION_TEMP | FILE_CREATE_ALWAYS) != 0) {
        // The open has failed: that is the report.
        (void)close();
        return false;
    }
    const int64_t most = max_tar_size > 0 ? max_tar_size : archive_tar_size_limit(file_size_w(p.data_w()));
    TarCopy copy(gz, tar_file, most);
    // The stream is copied as far as the archive goes: header by header,
    // each entry's data for the size its header gives, up to the blocks of
    // zeros that end it.
    bool ok = copy.starts_with_header();
    if (ok) {
        TarEntry walker;
        while (walker.read_header(copy) && walker.skip(copy)) {
        }
        // A little more is read (not kept) so that the gzip trailer is
        // checked after the padding tar leaves at the end.
        ok = !copy.failed() && copy.read_on(1 << 20);
    }
    if (ok) {
        int err = Z_OK;
        gzerror(gz, &err);
        // A gzip stream cut short reads as an early end of file.
        if (err != Z_OK && err != Z_STREAM_END)
            ok = false;
    }
    if (!ok) {
        // The open has failed: that is the report.
        (void)close();
        if (copy.too_big())
            pf_last_error_set(PF_ERROR_FILE_TOO_LARGE);
        return false;
    }
    return true;
}

bool ArchiveReader::close()
{
    bool ok = true;
    // The unpacked tar is a temporary file of our own: one that cannot be
    // deleted changes nothing of what was read.
    if (tar_file.is_open())
        (void)tar_file.close_and_delete();
    if (handle) {
        if (kind == 1)
            ok = unzClose(static_cast<unzFile>(handle)) == UNZ_OK;
        else
            ok = gzclose(static_cast<gzFile>(handle)) == Z_OK;
    }
    handle = nullptr;
    kind = 0;
    zip_path_w.clear();
    tar_entry.init();
    return ok;
}

bool ArchiveReader::first()
{
    if (kind == 1)
        return unzGoToFirstFile(static_cast<unzFile>(handle)) == UNZ_OK;
    if (kind == 2) {
        TarEntry::Info info;
        return tar_entry.read_first(tar_file, info) == 0;
    }
    return false;
}

bool ArchiveReader::next()
{
    if (kind == 1)
        return unzGoToNextFile(static_cast<unzFile>(handle)) == UNZ_OK;
    if (kind == 2) {
        TarEntry::Info info;
        return tar_entry.read_next(tar_file, info) == 0;
    }
    return false;
}

bool ArchiveReader::entry_info(ArchiveEntryInfo& out)
{
    std::memset(&out, 0, sizeof out);
    if (kind == 1) {
        unzFile zf = static_cast<unzFile>(handle);
        unz_file_info64 fi;
        if (unzGetCurrentFileInfo64(zf, &fi, nullptr, 0, nullptr, 0, out.comment, 256) != UNZ_OK)
            return false;
        out.comment[255] = 0;
        String name;
        bool utf8 = false;
        if (!zip_entry_name(zf, fi, name, utf8))
            return false;
        std::snprintf(out.name, sizeof out.name, "%.260s", name.data ? name.data : "");
        out.name_utf8 = utf8;
        for (char* p = out.name; *p; p++)
            if (*p == '/')
                *p = '\\';
        out.version_made_by = static_cast<uint32_t>(fi.version);
        out.version_needed = static_cast<uint32_t>(fi.version_needed);
        out.flag = static_cast<uint32_t>(fi.flag);
        out.compression_method = static_cast<uint32_t>(fi.compression_method);
        out.dos_date = static_cast<uint32_t>(fi.dosDate);
        out.crc = static_cast<uint32_t>(fi.crc);
        const ZipSizes real = zip_real_sizes(zf, fi);
        out.compressed_size = size_field32(static_cast<int64_t>(real.compressed));
        out.uncompressed_size = size_field32(static_cast<int64_t>(real.uncompressed));
        out.compressed_size64 = real.compressed;
        out.uncompressed_size64 = real.uncompressed;
        out.internal_attributes = static_cast<uint32_t>(fi.internal_fa);
        out.external_attributes = static_cast<uint32_t>(fi.external_fa);
        return true;
    }
    if (kind == 2) {
        const String n = tar_entry.name();
        std::snprintf(out.name, sizeof out.name, "%.260s", n.data ? n.data : "");
        const int64_t size = tar_entry.size64();
        // Tar names are the file system's bytes (UTF-8 here), and PAX paths
        // UTF-8 by definition; extraction takes them so.
        out.name_utf8 = true;
        out.compressed_size = out.uncompressed_size = size_field32(size);
        out.compressed_size64 = out.uncompressed_size64 = static_cast<uint64_t>(size);
        return true;
    }
    return false;
}

namespace {

// The output path of an entry: the exact target, or the entry's name (or
// its file name alone) under the target folder. Empty when the name would
// leave the folder.
String output_path(const char* target, const String& entry_utf8_or_cp, bool utf8, int flags)
{
    String t, out;
    t.set(target, target ? static_cast<int>(std::strlen(target)) : 0);
    path_to_wide(t, out, 0);
    if (flags & ARCHIVE_EXTRACT_EXACT_PATH)
        return out;
    String name = entry_utf8_or_cp;
    if (flags & ARCHIVE_EXTRACT_NAME_ONLY) {
        int cut = -1;
        for (int i = 0; i < name.length; i++)
            if (is_separator(name.data[i]))
                cut = i;
        name.keep_range(cut + 1, KX_ALL);
    }
    if (!archive_entry_name_is_safe(name.data))
        return String();
    String wide;
    multibyte_to_wide(name.data, name.length, wide, utf8 ? CP_UTF8_CODEPAGE : CODEPAGE_DOS_US);
    for (int i = 0; i < wide.length / 2; i++)
        if (wide.data_w()[i] == u'\\')
            wide.data_w()[i] = u'/';
    path_append_w(out, wide);
    return out;
}


// The stored bytes of an entry opened raw: through minizip, or, for an
// entry past its 32-bit sizes, straight from the archive file for as many
// bytes as the entry's real compressed size.
class StoredBytes {
public:
    explicit StoredBytes(unzFile zf) : zf_(zf) {}
    StoredBytes(File& archive, uint64_t size) : archive_(&archive), left_(size) {}
    // Bytes read; 0 at the end, negative on failure.
    int read(void* buf, int n)
    {
        if (!archive_)
            return unzReadCurrentFile(zf_, buf, static_cast<unsigned>(n));
        if (left_ == 0)
            return 0;
        const int k = left_ < static_cast<uint64_t>(n) ? static_cast<int>(left_) : n;
        if (!archive_->read(buf, k))
            return -1;
        left_ -= static_cast<uint64_t>(k);
        return k;
    }

private:
    unzFile zf_ = nullptr;
    File* archive_ = nullptr;
    uint64_t left_ = 0;
};

// Reads and decrypts the 12-byte encryption header of an entry opened raw
// and checks its last byte against the entry's CRC-32 (or, when the entry
// has a data descriptor, its time): false for a wrong password. Nothing has
// been written anywhere yet.
bool password_fits(StoredBytes& in, const unz_file_info64& fi, ZipCrypto& crypto)
{
    unsigned char head[12];
    if (in.read(head, 12) != 12)
        return false;
    crypto.decrypt(head, 12);
    const unsigned char check =
        (fi.flag & 8) ? static_cast<unsigned char>(fi.dosDate >> 8) : static_cast<unsigned char>(fi.crc >> 24);
    return head[11] == check;
}

// Decrypts (with crypto, past the encryption header) and inflates an entry
// opened raw into out; the result must be exactly size bytes with the
// entry's CRC-32. Inflating stops as soon as the output passes size.
bool extract_raw(StoredBytes& in, const unz_file_info64& fi, ZipCrypto* crypto, uint64_t size, char* buf, int piece,
                 File& out)
{
    const bool deflated = fi.compression_method == Z_DEFLATED;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return false;
    unsigned char* plain = new unsigned char[static_cast<size_t>(piece)];
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t written = 0;
    bool ok = true;
    int ret = Z_OK;
    while (ok) {
        const int n = in.read(buf, piece);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (crypto)
            crypto->decrypt(reinterpret_cast<unsigned char*>(buf), n);
        if (!deflated) {
            written += static_cast<uint64_t>(n);
            if (written > size) {
                ok = false;
                break;
            }
            crc = crc32(crc, reinterpret_cast<Bytef*>(buf), static_cast<uInt>(n));
            ok = out.write(buf, n);
            continue;
        }
        zs.next_in = reinterpret_cast<Bytef*>(buf);
        zs.avail_in = static_cast<uInt>(n);
        do {
            zs.next_out = plain;
            zs.avail_out = static_cast<uInt>(piece);
            ret = inflate(&zs, Z_NO_FLUSH);
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            const int produced = piece - static_cast<int>(zs.avail_out);
            written += static_cast<uint64_t>(produced);
            if (written > size) {
                ok = false;
                break;
            }
            crc = crc32(crc, plain, static_cast<uInt>(produced));
            if (produced > 0 && !out.write(plain, produced))
                ok = false;
        } while (ok && zs.avail_out == 0);
        if (ret == Z_STREAM_END)
            break;
    }
    if (deflated) {
        if (ret != Z_STREAM_END)
            ok = false;
        inflateEnd(&zs);
    }
    delete[] plain;
    if (written > size)
        pf_last_error_set(PF_ERROR_FILE_TOO_LARGE);
    return ok && static_cast<uint32_t>(crc) == static_cast<uint32_t>(fi.crc) && written == size;
}

// Copies an entry that minizip inflates into out. minizip stops at the
// declared size but checks the CRC-32 only when it reached it, so the
// count is checked here.
bool extract_through_minizip(unzFile zf, uint64_t size, char* buf, int piece, File& out)
{
    uint64_t written = 0;
    for (;;) {
        const int n = unzReadCurrentFile(zf, buf, static_cast<unsigned>(piece));
        if (n < 0)
            return false;
        if (n == 0)
            return written == size;
        written += static_cast<uint64_t>(n);
        if (written > size || !out.write(buf, n))
            return false;
    }
}

} // namespace

bool ArchiveReader::extract(const char* target, int flags)
{
    if (kind == 2) {
        String name = tar_entry.name();
        String out = output_path(target, name, true, flags);
        if (out.length == 0)
            return false;
        String narrow;
        path_to_narrow(out, narrow, PATH_NARROW_ASCII_OR_UTF8);
        const bool ok = tar_entry.extract(tar_file, narrow.data) == 0;
        if (ok)
            last_extracted = out;
        // Stay at the next header whatever happened.
        // The entry's result stands; a failed skip shows at the next header.
        (void)tar_entry.skip(tar_file);
        return ok;
    }
    if (kind != 1)
        return false;
    unzFile zf = static_cast<unzFile>(handle);
    unz_file_info64 fi;
    if (unzGetCurrentFileInfo64(zf, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    String name;
    bool utf8 = false;
    if (!zip_entry_name(zf, fi, name, utf8))
        return false;
    const bool folder = (fi.external_fa & 0x10) != 0 || (name.length > 0 && is_separator(name.data[name.length - 1]));
    if (folder) {
        if (flags & ARCHIVE_EXTRACT_EXACT_PATH)
            return true;
        while (name.length > 0 && is_separator(name.data[name.length - 1]))
            name.set_length(name.length - 1);
        if (flags & ARCHIVE_EXTRACT_NAME_ONLY)
            return true;
        String out = output_path(target, name, utf8, flags);
        return out.length > 0 && create_folders_w(out.data_w());
    }
    String out = output_path(target, name, utf8, flags);
    if (out.length == 0)
        return false;
    const bool encrypted = (fi.flag & 1) != 0;
    // An entry past 32-bit sizes is one whose real sizes minizip did not read.
    const ZipSizes real = zip_real_sizes(zf, fi);
    const bool past_32_bits = real.compressed != fi.compressed_size || real.uncompressed != fi.uncompressed_size;
    const bool read_raw = encrypted || past_32_bits;
    if (read_raw && fi.compression_method != 0 && fi.compression_method != Z_DEFLATED)
        return false;
    if (encrypted && password.length == 0)
        return false;
    // An entry past 32-bit sizes is read straight from the archive file.
    File archive;
    if (past_32_bits) {
        if (zip_path_w.length == 0 ||
            archive.open_w(zip_path_w.data_w(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
            return false;
    }
    int method = 0, level = 0;
    // Encrypted entries are read raw and decrypted here (see kx_zip_crypt.h);
    // so are entries past 32-bit sizes, whose bytes minizip would cut short.
    const int opened = read_raw ? unzOpenCurrentFile2(zf, &method, &level, 1) : unzOpenCurrentFile(zf);
    if (opened != UNZ_OK)
        return false;
    if (past_32_bits && !archive.seek_to(static_cast<int64_t>(unzGetCurrentFileZStreamPos64(zf)))) {
        unzCloseCurrentFile(zf);
        return false;
    }
    StoredBytes in = past_32_bits ? StoredBytes(archive, real.compressed) : StoredBytes(zf);
    ZipCrypto crypto(encrypted ? password.data : "");
    // The password is checked before anything is created.
    if (encrypted && !password_fits(in, fi, crypto)) {
        unzCloseCurrentFile(zf);
        pf_last_error_set(PF_ERROR_INVALID_PASSWORD);
        return false;
    }
    static constexpr int PIECE = 8192;
    char* buf = new char[PIECE];
    ExtractTarget target_file(out);
    bool ok = target_file.open();
    if (ok && read_raw)
        ok = extract_raw(in, fi, encrypted ? &crypto : nullptr, real.uncompressed, buf, PIECE, target_file.file);
    else if (ok)
        ok = extract_through_minizip(zf, real.uncompressed, buf, PIECE, target_file.file);
    delete[] buf;
    // A CRC mismatch of what minizip inflated shows at close.
    if (unzCloseCurrentFile(zf) != UNZ_OK)
        ok = false;
    if (ok) {
        // The DOS date and time are local time.
        const tm_unz& d = fi.tmu_date;
        DateTime dt;
        dt.date.set_ymd(static_cast<int>(d.tm_year), static_cast<int>(d.tm_mon) + 1, static_cast<int>(d.tm_mday));
        dt.time.hour = static_cast<int>(d.tm_hour);
        dt.time.minute = static_cast<int>(d.tm_min);
        dt.time.second = static_cast<int>(d.tm_sec);
        ok = target_file.commit(&dt, false);
    }
    if (ok)
        last_extracted = out;
    return ok;
}

} // namespace kx
