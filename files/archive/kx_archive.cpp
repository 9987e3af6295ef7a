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
#include "platform/runtime/pf_error.h"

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

bool inflate_to_writer(const String& compressed, Writer& out)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    static constexpr int PIECE = 16384;
    unsigned char* buf = new unsigned char[PIECE];
    bool ok = true;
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
            const int produced = PIECE - static_cast<int>(zs.avail_out);
            if (produced > 0 && !out.write(buf, produced)) {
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
    return ok;
}

bool inflate_to_stream(const String& compressed, MemoryStream& out)
{
    const int64_t want = static_cast<int64_t>(compressed.length) * 3 + 1024;
    if (want < 0x7fffffff)
        out.data.reserve(static_cast<int>(want));
    out.data.set_length(0);
    out.position = 0;
    return inflate_to_writer(compressed, out);
}

bool inflate_string(String& s)
{
    MemoryStream m;
    if (!inflate_to_stream(s, m))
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
    multibyte_to_wide(info.name, KX_ALL, out, (info.flag & 0x800) ? CP_UTF8_CODEPAGE : CODEPAGE_DOS_US);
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

// Reads the data blocks of a 'K' or 'L' entry into out, up to the first
// zero. A name longer than a String holds is refused.
bool read_long_text(Reader& stream, int64_t size, String& out)
{
    out.clear();
    if (size > INT_MAX - 1024)
        return false;
    unsigned char block[512];
    for (int left = static_cast<int>(size); left > 0; left -= 512) {
        if (!stream.read(block, 512))
            return false;
        out.append_bytes(block, left < 512 ? left : 512);
    }
    const void* zero = std::memchr(out.data, 0, static_cast<size_t>(out.length));
    if (zero)
        out.set_length(static_cast<int>(static_cast<const char*>(zero) - out.data));
    return true;
}

} // namespace

bool TarEntry::read_header(Reader& stream)
{
    long_name.clear();
    long_link.clear();
    String pending_name, pending_link;
    for (;;) {
        if (!stream.read(header, 512))
            return false;
        const unsigned char type = header[156];
        if (type == 'K' || type == 'L') {
            // The long name belongs to the header that follows.
            if (!read_long_text(stream, size64(), type == 'K' ? pending_link : pending_name))
                return false;
            continue;
        }
        if (is_file()) {
            long_name.take(pending_name);
            long_link.take(pending_link);
            if (name().length > 0)
                break;
        } else {
            // Entries that are not regular files (folders, links, pax
            // records) are passed over with whatever data they carry.
            const int64_t n = size64();
            if (n > 0 && !stream.seek_by(padded_size(n)))
                return false;
        }
        pending_name.clear();
        pending_link.clear();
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
    if (!stream.seek_to(0))
        return 6;
    return read_next(stream, out);
}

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
    // A missing folder makes the open below fail, which is the report.
    (void)create_parent_folders(path.data);
    File out;
    if (out.open(path.data, FILE_CREATE_ALWAYS) != 0)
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
        if (!out.write(block, left < 512 ? static_cast<int>(left) : 512)) {
            // The entry has failed already; the next read finds the next header or fails.
            (void)skip(stream);
            return 5;
        }
    }
    if (!out.close())
        return 5;
    DateTime t;
    if (mtime(t)) {
        // The content is out; a time that cannot be set does not undo it.
        (void)file_time_set_datetime(path.data, t, 1);
    }
    return 0;
}

// --- Reading archives ---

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
        handle = unzOpen64(name.data);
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
    static constexpr int PIECE = 8192;
    char* buf = new char[PIECE];
    bool ok = true;
    bool first_piece = true;
    for (;;) {
        const int n = gzread(gz, buf, PIECE);
        if (n < 0) {
            ok = false; // damaged or cut-off gzip data
            break;
        }
        if (n == 0)
            break;
        if (first_piece && (n < 512 || !TarEntry::looks_like_header(buf))) {
            ok = false;
            break;
        }
        first_piece = false;
        if (!tar_file.write(buf, n)) {
            ok = false;
            break;
        }
    }
    delete[] buf;
    if (ok && first_piece)
        ok = false; // nothing in it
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
        unz_file_info64 fi;
        if (unzGetCurrentFileInfo64(static_cast<unzFile>(handle), &fi, out.name, 261, nullptr, 0, out.comment,
                                    256) != UNZ_OK)
            return false;
        out.name[260] = 0;
        out.comment[255] = 0;
        for (char* p = out.name; *p; p++)
            if (*p == '/')
                *p = '\\';
        out.version_made_by = static_cast<uint32_t>(fi.version);
        out.version_needed = static_cast<uint32_t>(fi.version_needed);
        out.flag = static_cast<uint32_t>(fi.flag);
        out.compression_method = static_cast<uint32_t>(fi.compression_method);
        out.dos_date = static_cast<uint32_t>(fi.dosDate);
        out.crc = static_cast<uint32_t>(fi.crc);
        const ZipSizes real = zip_real_sizes(static_cast<unzFile>(handle), fi);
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

// Decrypts (with a password) and inflates an entry opened raw; checks the
// password's check byte, the CRC-32 of the result and, when given, its
// size.
bool extract_raw(StoredBytes& in, const unz_file_info64& fi, const char* password, const uint64_t* size, char* buf,
                 int piece, File& out)
{
    ZipCrypto crypto(password ? password : "");
    if (password) {
        unsigned char head[12];
        if (in.read(head, 12) != 12)
            return false;
        crypto.decrypt(head, 12);
        const unsigned char check = (fi.flag & 8) ? static_cast<unsigned char>(fi.dosDate >> 8)
                                                  : static_cast<unsigned char>(fi.crc >> 24);
        if (head[11] != check)
            return false; // wrong password
    }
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
        if (password)
            crypto.decrypt(reinterpret_cast<unsigned char*>(buf), n);
        if (!deflated) {
            crc = crc32(crc, reinterpret_cast<Bytef*>(buf), static_cast<uInt>(n));
            ok = out.write(buf, n);
            written += static_cast<uint64_t>(n);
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
            crc = crc32(crc, plain, static_cast<uInt>(produced));
            if (produced > 0 && !out.write(plain, produced))
                ok = false;
            written += static_cast<uint64_t>(produced);
        } while (ok && zs.avail_out == 0);
    }
    if (deflated) {
        if (ret != Z_STREAM_END)
            ok = false;
        inflateEnd(&zs);
    }
    delete[] plain;
    return ok && static_cast<uint32_t>(crc) == static_cast<uint32_t>(fi.crc) && (!size || written == *size);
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
    char raw[261];
    if (unzGetCurrentFileInfo64(zf, &fi, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    raw[260] = 0;
    String name;
    name.set(raw, static_cast<int>(std::strlen(raw)));
    const bool folder = (fi.external_fa & 0x10) != 0 || (name.length > 0 && is_separator(name.data[name.length - 1]));
    if (folder) {
        if (flags & ARCHIVE_EXTRACT_EXACT_PATH)
            return true;
        while (name.length > 0 && is_separator(name.data[name.length - 1]))
            name.set_length(name.length - 1);
        if (flags & ARCHIVE_EXTRACT_NAME_ONLY)
            return true;
        String out = output_path(target, name, (fi.flag & 0x800) != 0, flags);
        return out.length > 0 && create_folders_w(out.data_w());
    }
    String out = output_path(target, name, (fi.flag & 0x800) != 0, flags);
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
    int method = 0, level = 0;
    // Encrypted entries are read raw and decrypted here (see kx_zip_crypt.h);
    // so are entries past 32-bit sizes, whose bytes minizip would cut short.
    const int opened = read_raw ? unzOpenCurrentFile2(zf, &method, &level, 1) : unzOpenCurrentFile(zf);
    if (opened != UNZ_OK)
        return false;
    static constexpr int PIECE = 8192;
    char* buf = new char[PIECE];
    File f;
    bool ok = create_parent_folders_w(out.data_w()) && f.open_w(out.data_w(), FILE_CREATE_ALWAYS) == 0;
    if (ok && past_32_bits) {
        File archive;
        const int64_t start = static_cast<int64_t>(unzGetCurrentFileZStreamPos64(zf));
        ok = zip_path_w.length > 0 &&
             archive.open_w(zip_path_w.data_w(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) == 0 &&
             archive.seek_to(start);
        StoredBytes in(archive, real.compressed);
        if (ok)
            ok = extract_raw(in, fi, encrypted ? password.data : nullptr, &real.uncompressed, buf, PIECE, f);
    } else if (ok && encrypted) {
        StoredBytes in(zf);
        ok = extract_raw(in, fi, password.data, nullptr, buf, PIECE, f);
    }
    while (ok && !read_raw) {
        const int n = unzReadCurrentFile(zf, buf, PIECE);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!f.write(buf, n))
            ok = false;
    }
    delete[] buf;
    if (ok) {
        // The DOS date and time are local time.
        const tm_unz& d = fi.tmu_date;
        DateTime dt;
        dt.date.set_ymd(static_cast<int>(d.tm_year), static_cast<int>(d.tm_mon) + 1, static_cast<int>(d.tm_mday));
        dt.time.hour = static_cast<int>(d.tm_hour);
        dt.time.minute = static_cast<int>(d.tm_min);
        dt.time.second = static_cast<int>(d.tm_sec);
        if (!f.close())
            ok = false;
        String narrow;
        path_to_narrow(out, narrow, PATH_NARROW_ASCII_OR_UTF8);
        // The content is out; a time that cannot be set does not undo it.
        (void)file_time_set_datetime(narrow.data, dt, 0);
    }
    // Closed above when all went well; after a failure the failure is the
    // report.
    (void)f.close();
    // A CRC mismatch shows at close.
    if (unzCloseCurrentFile(zf) != UNZ_OK)
        ok = false;
    if (ok)
        last_extracted = out;
    return ok;
}

} // namespace kx
