#pragma once
// File: the program's one object for reading and writing a file on disk.
//
// A File is a Reader and a Writer, so every stream helper works on it. It
// either works on the open file directly or, when asked (flag 0x80 or
// load_to_memory), holds the whole content in an embedded MemoryStream:
// reads and writes then go there and a modified copy is written back at
// close. Failures are reported by the result (false, -1, 0 or a file error
// code 0-22, whose sentences file_error_text gives) with a text kept in
// error_text; only an open with flag 0x20 (required) ends the program.
//
// Positions and sizes are 64-bit throughout (tell, seek_*, size64, the
// position stack). The 32-bit forms size() and position_pop() never hand
// back a cut value: above int range they answer -1 and set the last error
// to Windows' 534 (arithmetic result exceeded 32 bits).
//
// On disk, reads go through a read-ahead buffer of 64 KiB: small reads, the
// line readers' pieces and their step-backs (seek_by) are moves inside it,
// and every other operation (a seek to a place, a write, a size query,
// truncate, flush, close) first puts the system's file pointer back at the
// position the caller stands at. Writes go straight to the system unless the
// owner asks for a write buffer (set_write_buffered): then they are held and
// written out on close, on any seek, before any read, size query, flush or
// truncate, and when the buffer is full; a failed write-out is reported by
// the operation that made it. An owner that buffers writes closes with
// close() and checks it (the destructor cannot report).

#include "core/containers/kx_list.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

struct PfFile;
struct FileTime;

// Open flags.
constexpr uint32_t FILE_OPEN_ALWAYS = 0;     // bits 0-1: open, creating when missing
constexpr uint32_t FILE_OPEN_EXISTING = 1;   // open an existing file only
constexpr uint32_t FILE_CREATE_NEW = 2;      // create, failing when it exists
constexpr uint32_t FILE_CREATE_ALWAYS = 3;   // create, emptying an existing file
constexpr uint32_t FILE_NO_READ = 0x8;
constexpr uint32_t FILE_NO_WRITE = 0x10;
constexpr uint32_t FILE_REQUIRED = 0x20;
constexpr uint32_t FILE_RETRY_ONCE = 0x40;
constexpr uint32_t FILE_IN_MEMORY = 0x80;
constexpr uint32_t FILE_SHARE_READ = 0x100;
constexpr uint32_t FILE_SHARE_WRITE = 0x200;
constexpr uint32_t FILE_APPEND = 0x400;
constexpr uint32_t FILE_CLOSE_AT_ONCE = 0x800;
constexpr uint32_t FILE_NO_SHARING_RETRY = 0x1000;
constexpr uint32_t FILE_PATH_WIDE = 0x2000;
// A symbolic link at the last component is not followed: the open fails
// instead of reaching the link's target.
constexpr uint32_t FILE_NO_FOLLOW = 0x4000;
// No symbolic link is followed anywhere in the path: the open fails
// instead. For a path that a check found leading into an allowed folder.
constexpr uint32_t FILE_NO_LINKS = 0x8000;
// Location kinds (flags & 0xE0000000).
constexpr uint32_t FILE_LOCATION_MASK = 0xE0000000;
constexpr uint32_t FILE_LOCATION_TEMP = 0x20000000;        // a new unique file in the temporary folder
constexpr uint32_t FILE_LOCATION_IN_FOLDER = 0x40000000;   // a new unique file in the given folder
constexpr uint32_t FILE_LOCATION_TEMP_NAME = 0x60000000;   // a name in the temporary folder
constexpr uint32_t FILE_LOCATION_BESIDE = 0x80000000;      // a new unique file beside the given path
constexpr uint32_t FILE_LOCATION_TEMP_EXT = 0xA0000000;    // a new unique file with the given extension

// Attributes given to open.
constexpr uint32_t FILE_ATTRIBUTE_NORMAL_VALUE = 128;
constexpr uint32_t FILE_ATTRIBUTE_SEQUENTIAL_SCAN = 0x8000000;

class File : public Reader, public Writer {
public:
    PfFile* handle = nullptr;
    String path;   // 8-bit path form
    String path_w; // UTF-16
    List<int64_t> positions;
    MemoryStream memory;
    String error_text;
    bool in_memory = false;
    bool memory_modified = false;
    bool can_read = false;
    bool can_write = false;

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    // --- Opening and closing (file error codes) ---
    [[nodiscard]] int open(const char* path, uint32_t flags, uint32_t attributes = 128);
    [[nodiscard]] int open_w(const char16_t* path, uint32_t flags, uint32_t attributes = 128);
    [[nodiscard]] int open_numbered(String& name, uint32_t flags);
    // Closes the file, writing a modified copy held in memory back first.
    // False when that write or the system's close fails (the file is
    // closed either way); a file that was not open closes with true.
    [[nodiscard]] bool close();
    // Closes and deletes the file: false when the deletion fails.
    [[nodiscard]] bool close_and_delete();
    // Holds an empty content in memory with no file on disk behind it: the
    // owner puts the content where it wants; close drops it.
    void open_memory();
    void move_from(File& other);
    [[nodiscard]] bool duplicate_from(const File& other);
    bool is_open() const { return handle != nullptr || in_memory; }
    // Holds writes on disk in a buffer (see above) while on; turning it off
    // writes out what is held (false when that fails). Kept until close.
    [[nodiscard]] bool set_write_buffered(bool on);

    // --- Reader ---
    [[nodiscard]] bool read(void* buf, int n) override;
    [[nodiscard]] int read_some(void* buf, int n) override;
    [[nodiscard]] bool seek_by(int64_t n) override;
    // The position; -1 when closed.
    int64_t tell() override;
    [[nodiscard]] bool seek_to(int64_t n) override;
    [[nodiscard]] bool seek_from_end(int64_t n) override;
    bool more() override;
    // The file's buffer read ahead (refilled when used up), or the copy in
    // memory; null at the end, when closed or on a failure (error_text set).
    const uint8_t* read_view(int& avail) override;
    void read_consume(int n) override;

    // --- Writer ---
    [[nodiscard]] bool write(const void* buf, int n) override;

    // --- Further operations ---
    // The 32-bit size: -1 when closed, and -1 with last error 534 for a
    // file of 2 GiB or more (size64 gives it).
    int size();
    int64_t size64();
    int64_t tell64() { return tell(); }
    [[nodiscard]] bool flush();
    [[nodiscard]] bool truncate();
    [[nodiscard]] bool empty();
    [[nodiscard]] bool rewrite(const String& s);
    [[nodiscard]] bool read_all(String& out);
    [[nodiscard]] bool load_to_memory();
    void position_push();
    // Saves the position and seeks to n: false when the seek fails (the
    // position is saved all the same, for the pop).
    [[nodiscard]] bool position_push_seek(int64_t n);
    // Removes the last saved position and seeks there; INT64_MIN (and no
    // move) when the stack is empty.
    int64_t position_pop64();
    // The 32-bit form: INT_MIN (and no move) when empty; a saved position
    // past int range is still popped and sought, but answered with -1 and
    // last error 534.
    int position_pop();
    [[nodiscard]] bool write_u32_at(int64_t offset, const void* p);
    // Writes n bytes at the offset and leaves the position where it stands
    // (on disk one system call: no seek before or after); the checks and
    // failure texts of write. Writes held in the write buffer go out first.
    [[nodiscard]] bool write_at(int64_t offset, const void* buf, int n);
    int read_u8();
    int read_u16();
    bool expect_u8(int c);
    bool expect_u16(int c);
    [[nodiscard]] bool end_line();
    [[nodiscard]] bool end_line_w();
    [[nodiscard]] bool end_line_wbe();
    [[nodiscard]] bool append_line(const char* text);
    void read_line(String& out);
    // flags: 1 honour double quotes, 2 keep the line break, 4 big-endian.
    void read_line_w(String& out, int flags);
    [[nodiscard]] bool read_line_append(String& out);
    // -1 when closed, and -1 with last error 534 past int range.
    int line_count();
    bool equals(const void* buf, int n);
    // Copies the whole content, past 2 GiB too.
    [[nodiscard]] bool copy_to(File& target);

    // Times: a FILETIME holding local time, a FileTime in local time, or
    // (write time only) a FileTime in UTC. Setting the creation time is not
    // possible on this system: false with last error 50.
    [[nodiscard]] bool set_access_time(uint64_t local_filetime);
    [[nodiscard]] bool set_access_time(const FileTime& local);
    [[nodiscard]] bool set_creation_time(uint64_t local_filetime);
    [[nodiscard]] bool set_creation_time(const FileTime& local);
    [[nodiscard]] bool set_write_time(uint64_t local_filetime);
    [[nodiscard]] bool set_write_time(const FileTime& local);
    [[nodiscard]] bool set_write_time_utc(const FileTime& utc);

private:
    enum : uint8_t { IO_NONE = 0, IO_READING = 1, IO_WRITING = 2 };
    // The buffer on disk: io_start is the file offset of its first byte.
    // Reading: io_len bytes are held and io_pos is the caller's next byte.
    // Writing: io_len bytes wait to be written at io_start.
    String io_buffer;
    int64_t io_start = 0;
    int io_pos = 0;
    int io_len = 0;
    uint8_t io_mode = IO_NONE;
    bool write_buffered = false;
    // Bytes the next fill asks for: small after a seek, so that reads here
    // and there cost no more than unbuffered ones, and doubling while the
    // reads run on.
    int io_fill_size = 4096;
    int io_asked = 0; // what the last fill asked for

    // Puts the system's file pointer at the caller's position: read-ahead
    // is dropped, held writes are written out (false, error_text set, when
    // that fails).
    bool io_settle();
    bool io_write_out();
    bool io_fill();
    bool write_through(const char* p, int n);
    // Up to n bytes on disk through the buffer: the count handed out, 0 at
    // the end, -1 on a system failure (error_text set).
    int read_buffered(void* buf, int n);
    void io_reset();

    bool read_exact(void* buf, int n);
    bool end_line_units(int unit, bool big_endian);
    bool set_time(int which, uint64_t utc_filetime);
    int open_attempts(const char16_t* wide, uint32_t flags, uint32_t attributes);
    int open_resolved(uint32_t flags, uint32_t attributes);
};

// Appends text to the file at path, creating it when missing. Flags: 1 give
// up at the first failure, 2 existing files only, 4/8/16 end the file with a
// line break first (8-bit / UTF-16 / UTF-16 big-endian), 32 start an empty
// file with the UTF-16 byte-order mark.
[[nodiscard]] bool file_append_text_w(const char16_t* path, const String& text, int flags);
[[nodiscard]] bool file_append_text(const char* path, const String& text, int flags);

} // namespace kx
