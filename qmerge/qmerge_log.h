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
    // Room a truncated log gets for the closing report.
    static constexpr int64_t reopen_size_step = 1048576;

    OperationLog() = default;
    OperationLog(const OperationLog&) = delete;
    OperationLog& operator=(const OperationLog&) = delete;

    String path;      // of the log file; blank: no file
    File file;        // open while the log writes to its file
    // Further File open flags for the log file (FILE_NO_LINKS for a name a
    // path check resolved).
    uint32_t open_flags = 0;
    int64_t size_limit = default_size_limit;
    bool truncated = false;  // the limit closed the log
    bool collecting = false; // the log keeps its text in `collected`
    String collected;
    // The context of the last error: the source position the merge
    // language noted (-1 none), the part of the operation it concerns (a
    // message part or setting, or a validation code; 0 none), a further
    // number such as a follow-up's index (-1 none), its text, and the
    // merge-language code that failed as "[[" code "]]".
    int error_position = -1;
    int error_part = 0;
    int error_subpart = -1;
    String error_text;
    String error_code_text;

    // --- Writing: nothing unless the file is open or the log collects ---
    void write_n(const char* p, int n);
    void write(const char* s);
    void write_string(const String& s);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The texts up to a null one, one after the other.
    void write_strs(const char* first, ...) __attribute__((sentinel));

    // --- The error context: the text becomes error_text whether or not
    // the log writes ---
    void error_reset();
    // On a line of its own (the log made to end with a line break first),
    // ended with CR LF unless it ends with CR or LF.
    void error_record(const char* text);
    // UTF-16 text, in the ANSI code page ('?' for what it cannot hold).
    void error_record_w(const char16_t* text);
    void error_set(int part, const char* text);
    void error_set_w(int part, const char16_t* text);
    void error_set_sub(int part, int subpart, const char* text);
    // CR LF and the formatted text; the log then ends with a line break.
    void error_vprintf(const char* format, va_list args);
    void error_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void error_vprintf_w(const char16_t* format, va_list args);
    void error_printf_part(int part, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void error_printf_part_w(int part, const char16_t* format, ...);
    void error_printf_part_sub(int part, int subpart, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // One field each; nothing is written.
    void error_part_set(int part) { error_part = part; }
    void error_subpart_set(int n) { error_subpart = n; }
    void error_position_set(int position) { error_position = position; }
    void error_text_set(const char* text);

    // --- Opening ---
    // Creates the file anew (an existing one is replaced by a new file of
    // mode 0600: the log holds recipients and SMTP transcripts) and clears
    // truncated. A path without an extension gets ".log"; a path holding
    // '*' or '?' names a fresh file (File::open_numbered); path then holds
    // the name opened. 0 without doing anything for a blank path; else the
    // file error code.
    int create();
    // Opens the path to add to it, unless the log is open or collecting, the
    // path is blank or the limit is 0 or less. A path holding '*' or '?'
    // names a fresh file (File::open_numbered). A file already past the
    // limit is closed again; a file with text gets a final line break first.
    // A failure leaves the log closed and is not reported.
    void open_append();
    // A blank path is ignored. Otherwise the path made absolute against the
    // program's folder; a log open on another file is closed first, and the
    // new file is opened to add.
    void set_path(const char* new_path);
    // A log that the limit closed takes 1 MiB more and is opened to add,
    // after "\r\n\r\n", so that it can hold a closing report. Nothing unless
    // it was truncated, is closed and has a path.
    void reopen_after_truncation();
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
