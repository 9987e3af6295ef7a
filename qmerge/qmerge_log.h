#pragma once
// OperationLog: the size-limited text log that an interpreter reports into,
// and that the mass-mail engine writes its run to. It writes to its file
// once a host has opened it, or collects in memory when a host asks for
// that (a host that shows the errors itself); otherwise every write is
// dropped, so an interpreter without a log costs nothing for its reports.
//
// The size limit holds for the file and for the collected text alike: the
// write that passes it is followed by "\r\n(log truncated)", and nothing
// more is written until the log is opened again. A log fed from templates
// that run on received mail therefore cannot fill a disk or the memory.
//
// Text is written as given: 8-bit text in the ANSI code page, lines ended
// with CR LF. The log takes no lock: its interpreter's thread writes it.

#include "core/string/kx_string.h"
#include "files/io/kx_file.h"

#include <cstdarg>
#include <cstdint>

namespace ostrel {

using kx::File;
using kx::String;

class OperationLog {
public:
    static constexpr int64_t default_size_limit = 26214400; // 25 MiB

    String path;      // of the log file; blank: no file
    File file;        // open while the log writes to its file
    int64_t size_limit = default_size_limit;
    bool truncated = false;  // the limit closed the log
    bool collecting = false; // the log keeps its text in `collected`
    String collected;
    int message_code = 0;
    String last_message;

    // --- Writing: nothing unless the file is open or the log collects ---
    void write_n(const char* p, int n);
    void write(const char* s);
    void write_string(const String& s);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The texts up to a null one, one after the other.
    void write_strs(const char* first, ...) __attribute__((sentinel));

    // --- Messages: the text becomes the last message whether or not the
    // log writes ---
    // On a line of its own (the log made to end with a line break first),
    // ended with CR LF unless it ends with CR or LF.
    void message_write(const char* text);
    void message_set(int code, const char* text);
    // CR LF and the formatted text; the log then ends with a line break.
    void message_vprintf(const char* format, va_list args);
    void message_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void message_set_printf(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // --- Opening ---
    // Opens the path to add to it, unless the log is open or collecting, the
    // path is blank or the limit is 0 or less. A path holding '*' or '?'
    // names a fresh file (File::open_numbered). A file already past the
    // limit is closed again; a file with text gets a final line break first.
    // A failure leaves the log closed and is not reported.
    void open();
    // The path made absolute against the program's folder; a log open on
    // another file is closed first. The new file is opened by open.
    void path_set(const char* new_path);
    bool is_open() const { return file.is_open(); }
    bool writes() const { return collecting || file.is_open(); }
    void close();
    // Keeps what is written in `collected` from now on.
    void collect() { collecting = true; }
    // Makes what was written end with a line break (nothing for no text).
    void end_line();

private:
    void limit_check();
};

} // namespace ostrel
