#include "qmerge/qmerge_log.h"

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
    if (!writes())
        return;
    String text;
    va_list args;
    va_start(args, format);
    text.append_vformat(format, args);
    va_end(args);
    write_string(text);
}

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
// Messages

void OperationLog::message_write(const char* text)
{
    last_message.set(text, KX_ALL);
    end_line();
    write_string(last_message);
    if (!ends_with_line_break(last_message))
        write("\r\n");
}

void OperationLog::message_set(int code, const char* text)
{
    message_code = code;
    message_write(text);
}

void OperationLog::message_vprintf(const char* format, va_list args)
{
    last_message.vformat(format, args);
    write("\r\n");
    write_string(last_message);
    end_line();
}

void OperationLog::message_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    message_vprintf(format, args);
    va_end(args);
}

void OperationLog::message_set_printf(int code, const char* format, ...)
{
    message_code = code;
    va_list args;
    va_start(args, format);
    message_vprintf(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Opening

void OperationLog::open()
{
    if (writes() || path.is_blank() || size_limit <= 0)
        return;
    if (path.find_any_of("*?", 0) >= 0) {
        String name = path;
        if (file.open_numbered(name, FILE_OPEN_ALWAYS | FILE_SHARE_READ | FILE_APPEND) != 0)
            return;
        path = name;
    } else if (file.open(path.data, FILE_OPEN_ALWAYS | FILE_SHARE_READ | FILE_APPEND) != 0) {
        return;
    }
    const int64_t size = file.size64();
    if (size > size_limit) {
        (void)file.close();
        return;
    }
    truncated = false;
    if (size > 0)
        (void)file.end_line();
}

void OperationLog::path_set(const char* new_path)
{
    String absolute;
    absolute.set(new_path, KX_ALL);
    path_absolute_from_app(absolute);
    // Linux tells letter case apart, so only the same name is the same log.
    if (file.is_open() && !path_equals_i(absolute, path))
        (void)file.close();
    path = absolute;
}

void OperationLog::close() { (void)file.close(); }

} // namespace ostrel
