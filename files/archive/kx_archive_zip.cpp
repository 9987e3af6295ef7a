// Writing ZIP archives through minizip.

#include "files/archive/kx_archive.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "core/containers/kx_vector.h"
#include "files/ops/kx_file_copy.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/io/kx_temp_file.h"
#include "files/archive/kx_zip_crypt.h"

#include "platform/fs/pf_file.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <atomic>
#include <cstring>

namespace kx {

namespace {

std::atomic<ZipProgressFn> progress_hook{nullptr};

constexpr int PIECE = 8192;

String wide_of_narrow_path(const char* p)
{
    String s, w;
    s.set(p, p ? static_cast<int>(std::strlen(p)) : 0);
    path_to_wide(s, w, 0);
    return w;
}

bool is_sep(char16_t c) { return c == u'/' || c == u'\\'; }

// The traditional encryption header stored before an encrypted entry's data.
constexpr int64_t k_crypt_header = 12;

} // namespace

bool zip_entry_needs_zip64(int64_t size)
{
    constexpr int64_t k_limit = 0xFFFFFFFF;
    if (size >= k_limit)
        return true;
    // Data that does not compress grows a little when deflated; minizip
    // cannot add ZIP64 fields to an entry opened without them, so the
    // worst case decides.
    return static_cast<int64_t>(compressBound(static_cast<uLong>(size))) + k_crypt_header >= k_limit;
}

String zip_entry_name_w(const String& relative_w)
{
    const char16_t* p = relative_w.data_w();
    const int n = relative_w.length / 2;
    String out;
    int i = 0;
    if (n >= 2 && p[1] == u':' && ((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z')) {
        out.set_w(u"drive ", 6);
        out.append_bytes(p, 2);
        i = 2;
    }
    // Parts joined by '/'; empty, "." and ".." parts are left out, so that
    // no entry names a place outside the folder it is extracted to.
    while (i < n) {
        while (i < n && is_sep(p[i]))
            i++;
        const int start = i;
        while (i < n && !is_sep(p[i]))
            i++;
        const int len = i - start;
        if (len == 0 || (len == 1 && p[start] == u'.') || (len == 2 && p[start] == u'.' && p[start + 1] == u'.'))
            continue;
        if (out.length > 0)
            out.append_bytes(u"/", 2);
        out.append_bytes(p + start, len * 2);
    }
    return out;
}

bool ZipWriter::open(const char* path, const char* base, int flags)
{
    return open_w(wide_of_narrow_path(path).data_w(), wide_of_narrow_path(base).data_w(), flags | 0x10000);
}

bool ZipWriter::open_w(const char16_t* path, const char16_t* base, int flags)
{
    // Ends what was open before: the new open is what is reported.
    (void)close();
    entries = 0;
    total_bytes = 0;
    if (!path || !*path)
        return false;
    String p, b;
    p.set_w(path, KX_ALL);
    if (base)
        b.set_w(base, KX_ALL);
    path_make_absolute_to_current_w(p);
    if (flags & 0x10000) // the 8-bit form: written in place
        return open_at(p, b, flags);
    // Written under a temporary name beside the archive, moved at close.
    String folder = path_parent_w(p);
    String temp = temp_file_name_w(folder.data_w(), nullptr, 1);
    if (temp.length == 0)
        return false;
    if (!open_at(temp, b.length ? b : folder, flags & ~ZIP_OPEN_APPEND)) {
        // The open has failed: that is the report; the empty temporary stays when it cannot go.
        (void)file_remove_w(temp.data_w(), 0);
        return false;
    }
    temp_path = temp;
    final_path = p;
    return true;
}

bool ZipWriter::open_at(const String& path_w, const String& base_w, int flags)
{
    const String name = file_native_name(path_w);
    const bool exists = path_exists_w(path_w.data_w());
    handle = zipOpen64(name.data, (flags & ZIP_OPEN_APPEND) && exists ? APPEND_STATUS_CREATEAFTER : APPEND_STATUS_CREATE);
    if (!handle)
        return false;
    base_folder_w = base_w.length ? base_w : path_parent_w(path_w);
    path_to_narrow(base_folder_w, base_folder, PATH_NARROW_ASCII_OR_UTF8);
    return true;
}

namespace {

// Deflates (raw, at the writer's level) into a Writer.
class Deflater {
public:
    Deflater(Writer& out, int level) : out_(out)
    {
        std::memset(&zs_, 0, sizeof zs_);
        ok_ = live_ = deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater()
    {
        if (live_)
            deflateEnd(&zs_);
    }
    bool put(const void* p, int n) { return run(p, n, Z_NO_FLUSH); }
    bool finish() { return run(nullptr, 0, Z_FINISH); }

private:
    bool run(const void* p, int n, int mode)
    {
        if (!ok_)
            return false;
        zs_.next_in = static_cast<Bytef*>(const_cast<void*>(p));
        zs_.avail_in = static_cast<uInt>(n);
        unsigned char out[PIECE];
        int ret;
        do {
            zs_.next_out = out;
            zs_.avail_out = PIECE;
            ret = deflate(&zs_, mode);
            if (ret == Z_STREAM_ERROR)
                return ok_ = false;
            const int produced = PIECE - static_cast<int>(zs_.avail_out);
            if (produced > 0 && !out_.write(out, produced))
                return ok_ = false;
        } while (zs_.avail_out == 0 || (mode == Z_FINISH && ret != Z_STREAM_END));
        return true;
    }

    Writer& out_;
    z_stream zs_;
    bool ok_ = false;
    bool live_ = false;
};

// The deflated data of an encrypted entry, held until it is written: in
// memory up to 1 MiB, past that in a temporary file.
class Spool : public Writer {
public:
    Spool() = default;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool() override
    {
        // Our own temporary: nothing to report it to.
        if (file_.is_open())
            (void)file_.close_and_delete();
    }
    bool write(const void* p, int n) override
    {
        if (n <= 0)
            return n == 0;
        if (!file_.is_open() && memory_.length + static_cast<int64_t>(n) > k_in_memory) {
            if (file_.open(nullptr, FILE_LOCATION_TEMP | FILE_CREATE_ALWAYS) != 0 ||
                !file_.write(memory_.data, memory_.length))
                return false;
            memory_.free();
        }
        if (file_.is_open())
            return file_.write(p, n);
        memory_.append_bytes(p, n);
        return true;
    }
    bool rewind() { return !file_.is_open() || file_.seek_to(0); }
    int64_t size() { return file_.is_open() ? file_.size64() : memory_.length; }
    // Up to n bytes into buf: how many, 0 at the end, -1 on failure.
    int read(void* buf, int n)
    {
        if (!file_.is_open()) {
            const int k = memory_.length - read_at_ < n ? memory_.length - read_at_ : n;
            std::memcpy(buf, memory_.data + read_at_, static_cast<size_t>(k));
            read_at_ += k;
            return k;
        }
        const int64_t left = file_.size64() - file_.tell();
        const int k = left < n ? static_cast<int>(left) : n;
        return k <= 0 ? (left < 0 ? -1 : 0) : (file_.read(buf, k) ? k : -1);
    }

private:
    static constexpr int64_t k_in_memory = 1 << 20;
    String memory_;
    int read_at_ = 0;
    File file_;
};

} // namespace

bool ZipWriter::add_entry(const String& name_w, const SystemTime& time, uint32_t attributes, File* source,
                          const void* data, int n)
{
    zip_fileinfo zi;
    std::memset(&zi, 0, sizeof zi);
    zi.tmz_date.tm_sec = time.second;
    zi.tmz_date.tm_min = time.minute;
    zi.tmz_date.tm_hour = time.hour;
    zi.tmz_date.tm_mday = time.day;
    zi.tmz_date.tm_mon = time.month > 0 ? time.month - 1u : 0;
    zi.tmz_date.tm_year = time.year;
    zi.external_fa = attributes;
    String name;
    wide_to_multibyte(name_w.data_w(), name_w.length / 2, name, CP_UTF8_CODEPAGE, nullptr, 0);
    if (backslash_names)
        for (int i = 0; i < name.length; ++i)
            if (name.data[i] == '/')
                name.data[i] = '\\';
    zipFile zf = static_cast<zipFile>(handle);
    const bool encrypt = password.length > 0;
    const int64_t size = source ? source->size64() : n;
    if (size < 0)
        return false;
    // Traditional encryption puts a byte of the data's CRC-32 before the
    // data. The source is read once, deflated into a spool while its CRC-32
    // is taken, and the entry written from the spool: the CRC-32 always
    // belongs to the data stored, even when the file changes meanwhile.
    Spool spool;
    uLong crc = crc32(0L, Z_NULL, 0);
    if (encrypt) {
        Deflater deflater(spool, level);
        bool read_ok = true;
        if (source) {
            char* buf = new char[PIECE];
            for (int64_t left = size; left > 0 && read_ok;) {
                const int k = left < PIECE ? static_cast<int>(left) : PIECE;
                read_ok = source->read(buf, k) && deflater.put(buf, k);
                crc = crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(k));
                left -= k;
            }
            delete[] buf;
        } else {
            const char* p = static_cast<const char*>(data);
            for (int done = 0; done < n && read_ok;) {
                const int k = n - done < PIECE ? n - done : PIECE;
                read_ok = deflater.put(p + done, k);
                crc = crc32(crc, reinterpret_cast<const Bytef*>(p + done), static_cast<uInt>(k));
                done += k;
            }
        }
        if (!read_ok || !deflater.finish() || !spool.rewind())
            return false;
    }
    // A name beyond ASCII also goes in Info-ZIP's Unicode Path field
    // (0x7075: version 1, the CRC-32 of the name field, the UTF-8 name).
    // The flag 0x800 says the name is UTF-8, but Info-ZIP's unzip reads a
    // name of an entry made on MS-DOS as code page 437 all the same unless
    // this field holds it.
    String unicode_path;
    bool ascii = true;
    for (int i = 0; i < name.length && ascii; ++i)
        ascii = static_cast<unsigned char>(name.data[i]) < 128;
    if (!ascii && name.length <= 0xFFFF - 9) {
        const uint32_t name_crc = static_cast<uint32_t>(
            crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name.data), static_cast<uInt>(name.length)));
        const int field_size = 5 + name.length;
        const unsigned char head[9] = {0x75,
                                       0x70,
                                       static_cast<unsigned char>(field_size & 0xFF),
                                       static_cast<unsigned char>(field_size >> 8),
                                       1,
                                       static_cast<unsigned char>(name_crc & 0xFF),
                                       static_cast<unsigned char>((name_crc >> 8) & 0xFF),
                                       static_cast<unsigned char>((name_crc >> 16) & 0xFF),
                                       static_cast<unsigned char>(name_crc >> 24)};
        unicode_path.set(head, 9);
        unicode_path.append(name);
    }
    const void* extra = unicode_path.length > 0 ? unicode_path.data : nullptr;
    const uInt extra_size = static_cast<uInt>(unicode_path.length);
    // With a password the entry is written raw with the encryption flag.
    if (zipOpenNewFileInZip4_64(zf, name.data, &zi, extra, extra_size, extra, extra_size, nullptr, Z_DEFLATED, level,
                                encrypt ? 1 : 0,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 36, encrypt ? 0x801 : 0x800,
                                zip_entry_needs_zip64(size) ? 1 : 0) != ZIP_OK)
        return false;
    entries++;
    total_bytes += size;
    bool ok = true;
    char* buf = new char[PIECE];
    if (encrypt) {
        ZipCrypto crypto(password.data);
        unsigned char head[12];
        crypto.make_header(head, static_cast<unsigned char>(crc >> 24));
        // make_header encrypted the bytes already: write them as they are.
        ok = zipWriteInFileInZip(zf, head, 12) == ZIP_OK;
        while (ok) {
            const int k = spool.read(buf, PIECE);
            if (k <= 0) {
                ok = k == 0;
                break;
            }
            crypto.encrypt(reinterpret_cast<unsigned char*>(buf), k);
            ok = zipWriteInFileInZip(zf, buf, static_cast<unsigned>(k)) == ZIP_OK;
        }
    } else if (source) {
        for (int64_t left = size; left > 0 && ok;) {
            const int k = left < PIECE ? static_cast<int>(left) : PIECE;
            if (!source->read(buf, k)) {
                ok = false;
                break;
            }
            ok = zipWriteInFileInZip(zf, buf, static_cast<unsigned>(k)) == ZIP_OK;
            left -= k;
        }
    } else {
        const char* p = static_cast<const char*>(data);
        for (int done = 0; done < n && ok;) {
            const int k = n - done < PIECE ? n - done : PIECE;
            ok = zipWriteInFileInZip(zf, p + done, static_cast<unsigned>(k)) == ZIP_OK;
            done += k;
        }
    }
    delete[] buf;
    const int closed = encrypt ? zipCloseFileInZipRaw64(zf, static_cast<ZPOS64_T>(size), static_cast<uLong>(crc))
                               : zipCloseFileInZip(zf);
    return ok && closed == ZIP_OK;
}

bool ZipWriter::add_file(const char* source, int flags, const char* archive_folder)
{
    if (!handle || !source)
        return false;
    String src, folder;
    if (flags & ZIP_ADD_WIDE_PATHS) {
        src.set_w(reinterpret_cast<const char16_t*>(source), KX_ALL);
        if (archive_folder)
            folder.set_w(reinterpret_cast<const char16_t*>(archive_folder), KX_ALL);
    } else {
        src = wide_of_narrow_path(source);
        folder = wide_of_narrow_path(archive_folder);
    }
    path_make_absolute_w(src, base_folder_w);
    String name;
    if (folder.length > 0) {
        name = path_join_w(folder, path_filename_w(src));
    } else if (flags & ZIP_ADD_FILE_NAME_ONLY) {
        name = path_filename_w(src);
    } else {
        name = src;
        path_make_relative_w(name, base_folder_w);
    }
    name = zip_entry_name_w(name);
    SystemTime time;
    std::memset(&time, 0, sizeof time);
    // The time and attributes from the file itself: a search of its folder
    // for its name would read the whole folder once for every file added.
    // A source without a readable time is stored with none (zeros).
    uint32_t attributes = 0xFFFFFFFFu;
    PfFileEntry entry;
    FileTime local;
    uint64_t local_ft = 0;
    if (pf_file_entry(file_native_name(src).data, entry) && local.from_filetime_local(entry.last_write) &&
        local.to_filetime(&local_ft)) {
        (void)pf_filetime_to_systemtime(local_ft, time);
        attributes = entry.attributes;
    } else {
        (void)file_write_systemtime_w(src.data_w(), time);
        attributes = file_attributes_w(src.data_w());
    }
    File f;
    if (f.open_w(src.data_w(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ, 128) != 0)
        return false;
    return add_entry(name, time, attributes == 0xFFFFFFFFu ? 0 : attributes, &f, nullptr, 0);
}

ZipProgressFn zip_progress_hook_set(ZipProgressFn fn) { return progress_hook.exchange(fn); }

bool ZipWriter::add_folder(const char* folder, void* progress_context, int64_t* total)
{
    String root = wide_of_narrow_path(folder);
    Vector<String> files;
    folder_files_w(root.data_w(), files, 2 | WALK_NAMES_ONLY);
    const int64_t count = files.count;
    for (int i = 0; i < files.count; ++i) {
        String path = *files.at(i);
        const int units = path.length / 2;
        if (units > 0 && is_sep(path.data_w()[units - 1]))
            continue;
        if (!path_is_absolute_w(path))
            path = path_join_w(root, path);
        if (const ZipProgressFn progress = progress_hook.load()) {
            String narrow;
            path_to_narrow(path, narrow, PATH_NARROW_ASCII_OR_UTF8);
            if (progress(i, count, narrow.data, progress_context))
                return false;
        }
        if (!add_file(path.data, ZIP_ADD_WIDE_PATHS, nullptr))
            return false;
        if (total) {
            const int64_t size = file_size_w(path.data_w());
            *total += size > 0 ? size : 0;
        }
    }
    return true;
}

bool ZipWriter::add_data(const void* data, int n, const char16_t* name)
{
    if (!handle || n < 0 || (n > 0 && !data))
        return false;
    String w;
    w.set_w(name, KX_ALL);
    SystemTime now;
    datetime_to_systemtime(now, DateTime(DateTime::now));
    return add_entry(zip_entry_name_w(w), now, 0, nullptr, data, n);
}

bool ZipWriter::add_data_narrow(const void* data, int n, const char* name)
{
    String w;
    multibyte_to_wide(name, KX_ALL, w, 0);
    return add_data(data, n, w.data_w());
}

bool ZipWriter::add_string(const String& data, const char* name)
{
    return add_data_narrow(data.data, data.length, name);
}

bool ZipWriter::close()
{
    bool ok = true;
    if (handle)
        ok = zipClose(static_cast<zipFile>(handle), nullptr) == ZIP_OK;
    const bool was_open = handle != nullptr;
    handle = nullptr;
    base_folder.clear();
    base_folder_w.clear();
    if (was_open && temp_path.length > 0) {
        if (ok && final_path.length > 0) {
            ok = path_exists_w(final_path.data_w())
                     ? file_replace_w(final_path.data_w(), temp_path.data_w(), nullptr)
                     : move_file_w(temp_path.data_w(), 0, final_path);
        }
        if (!ok && !file_remove_w(temp_path.data_w(), 0)) {
            String narrow;
            path_to_narrow(temp_path, narrow, PATH_NARROW_ASCII_OR_UTF8);
            // The archive has failed already; a temporary file that cannot
            // be removed now or scheduled for removal only stays behind.
            (void)rename_at_restart_ini("NUL", narrow.data);
        }
    }
    temp_path.clear();
    final_path.clear();
    return ok;
}

} // namespace kx
