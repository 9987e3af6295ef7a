#pragma once
// Archives: reading ZIP and gzip-compressed tar archives, writing ZIP
// archives, and the zlib helpers (inflating, CRC-32) that go with them.
//
// The ZIP format work is done by minizip and the deflate coding by zlib;
// this layer fixes entry names, times and the error results. Extraction
// never writes outside its target folder: entry names that are absolute,
// carry a drive letter or climb out with ".." are refused, and tar entries
// that are not regular files (links among them) are never created.
//
// An extracted file is written to a new file beside its target, created
// exclusively and never through a symbolic link, and put in place by one
// rename once the whole entry has been written and checked: a failed
// extraction (a wrong password, damaged data) leaves an existing file of
// that name as it was, and a link at the name is replaced, never written
// through.
//
// Nothing an archive holds can make the reader produce more than it was
// told to: inflating takes a maximum output size, a ZIP entry never
// inflates past its declared size, and the decompressed stream of a tar.gz
// archive is bounded (ArchiveReader::max_tar_size).

#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file.h"

#include <cstdint>

namespace kx {

class DateTime;
struct PfSystemTime;

// --- zlib helpers ---
// CRC-32 of n bytes; stored in *out when out is not null.
uint32_t crc32_of(const void* data, int n, uint32_t* out);
// CRC-32 of a whole file, read in pieces of 32,768 bytes.
[[nodiscard]] bool crc32_of_file(const char* path, uint32_t* out);
// Inflates a zlib stream to a Writer, at most max_output bytes. False on a
// stream error, a failed write, data that ends before the stream does (what
// was inflated so far has been written), or a stream that inflates to more
// than max_output bytes: then its first max_output bytes have been written
// and the last error is 223 (Windows' "file too large").
[[nodiscard]] bool inflate_to_writer(const String& compressed, Writer& out, int64_t max_output);
// The same into a memory stream, which never holds more than a String can.
[[nodiscard]] bool inflate_to_stream(const String& compressed, MemoryStream& out, int64_t max_output);
// On success the String is replaced by the inflated text.
[[nodiscard]] bool inflate_string(String& s, int64_t max_output);
const char* zlib_version_text();
String path_absolute_against(const char* path, const char* base);

// --- Tar headers ---
// Sizes and positions are 64-bit: an entry may be far larger than 2 GiB.
class TarEntry {
public:
    unsigned char header[512] = {};
    String long_name;
    String long_link;
    int64_t data_position = -1;
    bool keep_existing = false;
    // The entry's size from a PAX extended header ('x', or a global 'g'
    // one); -1 when none gave it and the header's own field holds it. A
    // PAX path is kept in long_name.
    int64_t pax_size = -1;
    // The records of global PAX headers ('g'), which stand for every entry
    // after them until another changes them: empty / -1 when none.
    String pax_global_path;
    int64_t pax_global_size = -1;

    // What read_next / read_first report of an entry.
    struct Info {
        String name;
        int64_t size = 0;
        int64_t data_position = -1;
        int64_t mtime = 0;
    };

    void init();
    bool is_file() const;
    String name() const;
    // The PAX size when one was given; else the size field: octal text
    // (leading blanks skipped), or GNU tar's base-256 form (first byte
    // 0x80) that larger sizes take; 0 when it holds neither.
    int64_t size64() const;
    // The 32-bit form: -1 with last error 534 (Windows' "arithmetic result
    // exceeded 32 bits") for an entry of 2 GiB or more.
    int size() const;
    bool mtime(DateTime& out) const;
    // Reads up to the next regular file's header, taking in the GNU long
    // names ('L', 'K') and PAX extended headers ('x', 'g': path and size)
    // before it. False at the end of the archive (two blocks of zeros), on
    // a failed read, or for a long name or PAX header past 1 MiB.
    [[nodiscard]] bool read_header(Reader& stream);
    int64_t next_header_offset() const;
    [[nodiscard]] bool skip(Reader& stream);
    [[nodiscard]] int read_next(Reader& stream, Info& out);
    [[nodiscard]] int read_first(Reader& stream, Info& out);
    // 0 done; 1 kept an existing file; 2 not a regular file; 3 output not
    // created; 4 data not read; 5 output not written; 7 stream not
    // positioned; 8 the name would leave the target (refused).
    [[nodiscard]] int extract(Reader& stream, const char* target);
    static bool looks_like_header(const void* block);
};

// --- Reading ---
// The ten 32-bit values follow the ZIP central directory; a size that does
// not fit one holds 0xFFFFFFFF there, as ZIP64 archives write it, and the
// 64-bit fields at the end always hold the real sizes.
struct ArchiveEntryInfo {
    char name[261];
    char comment[256];
    uint32_t version_made_by;
    uint32_t version_needed;
    uint32_t flag;
    uint32_t compression_method;
    uint32_t dos_date;
    uint32_t crc;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint32_t internal_attributes;
    uint32_t external_attributes;
    uint64_t compressed_size64;
    uint64_t uncompressed_size64;
    // The name is UTF-8. A ZIP name is when flag bit 0x800 says so; when
    // Info-ZIP's Unicode Path field (0x7075) holds it, its CRC-32 matching
    // the name in the header (the name field then holds the field's UTF-8
    // name); or when the entry was made on Unix, whose tools store the
    // file system's UTF-8 names without the flag, and the name is valid
    // UTF-8. A tar name always is.
    bool name_utf8;
};

// The entry's name in UTF-16: UTF-8 when flag bit 0x800 is set or the name
// is UTF-8 (name_utf8), else code page 437.
String archive_entry_name(const ArchiveEntryInfo& info);
bool archive_entry_is_folder(const ArchiveEntryInfo& info);
// True when an entry name (either separator) is relative and stays inside
// the folder it is extracted to.
bool archive_entry_name_is_safe(const char* name);

// The bound on a tar.gz archive's decompressed stream: 128 times the
// compressed size, at least 64 MiB. Mail and settings compress far less
// than that; deflate reaches about 1,000 to 1 on runs of one byte, so a
// small archive made to fill the disk stops at a fraction of its size.
int64_t archive_tar_size_limit(int64_t compressed_size);

constexpr int ARCHIVE_EXTRACT_NAME_ONLY = 1;
constexpr int ARCHIVE_EXTRACT_EXACT_PATH = 4;

class ArchiveReader {
public:
    void* handle = nullptr; // unzFile or gzFile
    int kind = 0;           // 0 none, 1 ZIP, 2 tar
    File tar_file;
    TarEntry tar_entry;
    String password;
    String last_extracted; // UTF-16
    // The most bytes the decompressed stream of a tar.gz archive may take
    // (it is held in a temporary file while the archive is open); 0 gives
    // archive_tar_size_limit of the archive's size. open fails past it,
    // with last error 223.
    int64_t max_tar_size = 0;
    // The ZIP archive's path: entries past 32-bit sizes are read from it
    // directly (the system's minizip cuts them at 4 GiB).
    String zip_path_w;

    ArchiveReader() = default;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader() { (void)close(); } // a destructor cannot report: owners close first

    [[nodiscard]] bool open(const char* path);
    [[nodiscard]] bool open_w(const char16_t* path);
    [[nodiscard]] bool close();
    [[nodiscard]] bool first();
    [[nodiscard]] bool next();
    [[nodiscard]] bool entry_info(ArchiveEntryInfo& out);
    [[nodiscard]] bool extract(const char* target, int flags);
};

// --- Writing ZIP archives ---

// The progress step that ZipWriter::add_folder calls before each file it
// compresses: the file's index and the number of files, its 8-bit path and
// the caller's context (add_folder's progress_context). Answers true to
// cancel, which ends add_folder with false. The program's settings export
// installs its own (which shows the file in its progress window); without
// one, add_folder shows nothing and is never cancelled. Returns the
// previous hook.
using ZipProgressFn = bool (*)(int64_t index, int64_t count, const char* path, void* context);
ZipProgressFn zip_progress_hook_set(ZipProgressFn fn);

constexpr int ZIP_OPEN_APPEND = 2;         // open: write after an existing file's content
constexpr int ZIP_ADD_FILE_NAME_ONLY = 1;  // add_file: the bare file name
constexpr int ZIP_ADD_WIDE_PATHS = 8;      // add_file: the paths are UTF-16

class ZipWriter {
public:
    void* handle = nullptr; // zipFile
    String base_folder;     // 8-bit
    String base_folder_w;
    int entries = 0;
    int64_t total_bytes = 0; // files past 4 GiB add their whole size
    int level = 9;
    String temp_path;  // UTF-16
    String final_path; // UTF-16
    String password;
    // Entry names with Windows' separator, a backslash, in place of '/'
    // (the client's settings export file is read so on every system).
    bool backslash_names = false;

    ZipWriter() = default;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter() { (void)close(); } // a destructor cannot report: owners close first

    [[nodiscard]] bool open(const char* path, const char* base, int flags);
    [[nodiscard]] bool open_w(const char16_t* path, const char16_t* base, int flags);
    [[nodiscard]] bool add_file(const char* source, int flags, const char* archive_folder);
    [[nodiscard]] bool add_folder(const char* folder, void* progress_context, int64_t* total);
    [[nodiscard]] bool add_data(const void* data, int n, const char16_t* name);
    [[nodiscard]] bool add_data_narrow(const void* data, int n, const char* name);
    [[nodiscard]] bool add_string(const String& data, const char* name);
    [[nodiscard]] bool close();

private:
    [[nodiscard]] bool open_at(const String& path_w, const String& base_w, int flags);
    [[nodiscard]] bool add_entry(const String& name_w, const PfSystemTime& time, uint32_t attributes, File* source,
                   const void* data, int n);
};

// Whether an entry of this many bytes is written with ZIP64 fields: when
// its size, or the most its deflated (and encrypted) form can take, reaches
// 0xFFFFFFFF. Smaller entries keep the plain 32-bit form, byte for byte.
bool zip_entry_needs_zip64(int64_t size);

// The entry name of a path made relative: '/' as separator, no leading
// separator, and "C:\x" as "drive C/x".
String zip_entry_name_w(const String& relative_w);

} // namespace kx
