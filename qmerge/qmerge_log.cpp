/*
 * Sends log text to a memory buffer, a file or both, and keeps the context of the last error for
 * later reports. Text passes through write_n, which feeds whichever sink is on and then lets
 * limit_check shut one that has outgrown size_limit; line ends from end_line go to the sinks
 * directly. The error functions store message and part first and log second, so the context is
 * kept even when nothing is being logged. A path must be set before create, which starts a new
 * file, or open_append, which continues an old one; reopen_after_truncation resumes a log the
 * limit had shut.
 */
#include "qmerge/qmerge_log.h"

#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_path.h"

#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

constexpr char k_truncated_notice[] = "\r\n(log truncated)";

bool ends_with_line_break(const String& s)
{
    return s.length > 0 && (s.data[s.length - 1] == '\r' || s.data[s.length - 1] == '\n');
}

} // namespace

// ---------------------------------------------------------------------------
// Writing

void OperationLog::write_n(const char* p, int n)
{
    if (!p || n <= 0 || !writes())
        return;
    if (collecting)
        collected.append_bytes(p, n);
    if (file.is_open())
        (void)file.write(p, n);
    limit_check();
}

// The check follows the write: the log may pass the limit by its last text
// and the notice, never more.
void OperationLog::limit_check()
{
    // Each sink is measured on its own, so one may stop while the other goes on. With a limit of
    // 1000 and 990 bytes collected, a text of 50 is kept whole, the 17-byte notice follows, and
    // collecting ends at 1057 bytes. Exactly 1000 bytes would still pass.
    if (collecting && collected.length > size_limit) {
        collected.append_cstr(k_truncated_notice);
        collecting = false;
        truncated = true;
    }
    if (file.is_open() && file.tell() > size_limit) {
        (void)file.write(k_truncated_notice, static_cast<int>(sizeof k_truncated_notice) - 1);
        (void)file.close();
        truncated = true;
    }
}

void OperationLog::write(const char* s)
{
    if (s)
        write_n(s, static_cast<int>(std::strlen(s)));
}

void OperationLog::write_string(const String& s) { write_n(s.data, s.length); }

void OperationLog::printf(const char* format, ...)
{
    // Leaves before formatting when nothing takes the text; error_vprintf cannot do this, because
    // error_text is needed either way.
    if (!writes())
        return;
    String text;
    va_list args;
    va_start(args, format);
    text.append_vformat(format, args);
    va_end(args);
    write_string(text);
}

// The arguments must end with a null const char pointer, since the loop has no other way to stop;
// a null among them cuts off the rest.
void OperationLog::write_strs(const char* first, ...)
{
    va_list args;
    va_start(args, first);
    for (const char* s = first; s; s = va_arg(args, const char*))
        write(s);
    va_end(args);
}

void OperationLog::end_line()
{
    if (collecting)
        collected.end_line();
    if (file.is_open())
        (void)file.end_line();
}

// ---------------------------------------------------------------------------
// The error context

void OperationLog::error_reset()
{
    error_position = -1;
    error_part = 0;
    error_subpart = -1;
    error_text.free();
    error_code_text.free();
}

void OperationLog::error_text_set(const char* text) { error_text.set(text, KX_ALL); }

// Logs the text on a line of its own, adding CR LF only if it does not already end in a line
// break; an empty text gets one too.
void OperationLog::error_record(const char* text)
{
    error_text.set(text, KX_ALL);
    end_line();
    write_string(error_text);
    if (!ends_with_line_break(error_text))
        write("\r\n");
}

void OperationLog::error_record_w(const char16_t* text)
{
    String narrow;
    (void)wide_to_multibyte(text, KX_ALL, narrow, ANSI_CODEPAGE, "?", 0);
    error_record(narrow.data ? narrow.data : "");
}

// Leaves error_subpart as it was; only error_reset and the variants that take a subpart change it.
void OperationLog::error_set(int part, const char* text)
{
    error_part = part;
    error_record(text);
}

void OperationLog::error_set_w(int part, const char16_t* text)
{
    error_part = part;
    error_record_w(text);
}

void OperationLog::error_set_sub(int part, int subpart, const char* text)
{
    error_part = part;
    error_subpart = subpart;
    error_record(text);
}

void OperationLog::error_vprintf(const char* format, va_list args)
{
    error_text.vformat(format, args);
    write("\r\n");
    // Written as plain text, so a percent sign that came in through an argument is not read as a
    // format again.
    write_string(error_text);
    end_line();
}

void OperationLog::error_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    error_vprintf(format, args);
    va_end(args);
}

void OperationLog::error_vprintf_w(const char16_t* format, va_list args)
{
    String wide;
    wide.vformat_w(format, args);
    (void)wide_string_to_multibyte(wide, error_text, ANSI_CODEPAGE, "?", 0);
    write("\r\n");
    write_string(error_text);
    end_line();
}

void OperationLog::error_printf_part(int part, const char* format, ...)
{
    error_part = part;
    va_list args;
    va_start(args, format);
    error_vprintf(format, args);
    va_end(args);
}

void OperationLog::error_printf_part_w(int part, const char16_t* format, ...)
{
    error_part = part;
    va_list args;
    va_start(args, format);
    error_vprintf_w(format, args);
    va_end(args);
}

void OperationLog::error_printf_part_sub(int part, int subpart, const char* format, ...)
{
    error_part = part;
    error_subpart = subpart;
    va_list args;
    va_start(args, format);
    error_vprintf(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Opening

int OperationLog::create()
{
    // A result of 0 also covers the cases where no file is opened: a blank path, or a log
    // collected in memory.
    if (path.is_blank())
        return 0;
    if (collecting)
        return 0;
    int code = 0;
    if (path.find_any_of("*?", 0) >= 0) {
        String name = path;
        code = file.open_numbered(name, FILE_CREATE_ALWAYS | FILE_SHARE_READ);
        // Only a successful open replaces the pattern with the numbered name, so a failed create
        // can be tried again with the same pattern.
        if (code == 0)
            path = name;
    } else {
        String name = path;
        name.trim_left();
        name.trim_right();
        path_absolute_from_app(name);
        path_add_extension(name, "log");
        (void)file.close();
        // A new file rather than the old one emptied: the old one may have
        // been readable by others, and the log holds recipients and SMTP
        // transcripts. A new file is made 0600.
        (void)file_remove(name.data, 0);
        code = file.open(name.data, FILE_CREATE_ALWAYS | FILE_SHARE_READ);
        path = name;
    }
    if (code == 0)
        truncated = false;
    return code;
}

// Failure is silent: the file stays closed and path keeps its value.
void OperationLog::open_append()
{
    if (writes() || path.is_blank() || size_limit <= 0)
        return;
    if (path.find_any_of("*?", 0) >= 0) {
        String name = path;
        if (file.open_numbered(name, FILE_OPEN_ALWAYS | FILE_SHARE_READ | FILE_APPEND | open_flags) != 0)
            return;
        path = name;
    } else if (file.open(path.data, FILE_OPEN_ALWAYS | FILE_SHARE_READ | FILE_APPEND | open_flags) != 0) {
        return;
    }
    const int64_t size = file.size64();
    // truncated is left alone here, so a log that was cut off and is still too long can be tried
    // again by reopen_after_truncation with a higher limit.
    if (size > size_limit) {
        (void)file.close();
        return;
    }
    truncated = false;
    // Sets the new entries apart from those of an earlier session; an empty file needs no such
    // break.
    if (size > 0)
        (void)file.end_line();
}

void OperationLog::set_path(const char* new_path)
{
    if (!new_path)
        return;
    String absolute;
    absolute.set(new_path, KX_ALL);
    if (absolute.is_blank())
        return;
    path_absolute_from_app(absolute);
    // Linux tells letter case apart, so only the same name is the same log.
    if (file.is_open()) {
        if (path_equals(absolute, path))
            return;
        (void)file.close();
    }
    // Must precede open_append, which reads path; the new path stays even if opening fails.
    path = absolute;
    open_append();
}

void OperationLog::reopen_after_truncation()
{
    if (file.is_open() || !truncated || path.is_blank())
        return;
    // The file was closed for being past the limit, so open_append would shut it again at once
    // unless the limit grew first. The raise is lasting and adds up over calls.
    size_limit += reopen_size_step;
    open_append();
    write("\r\n\r\n");
}

void OperationLog::close() { (void)file.close(); }

} // namespace ostrel
