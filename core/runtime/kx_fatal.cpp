/*
 * Formats a message on the stack, as 8-bit or UTF-16 text, and passes it to the platform's fatal
 * report; internal_fatal_error builds on fatal_error.
 */
#include "core/runtime/kx_fatal.h"

#include "core/string/kx_format.h"

#include <cstdarg>

namespace kx {

namespace {

// Counted in units, not bytes: the UTF-16 buffer below takes 8,192 bytes of stack.
constexpr int k_message_size = 4096;

} // namespace

void fatal_error(const char* format, ...)
{
    char message[k_message_size];
    va_list args;
    va_start(args, format);
    format_vbounded(message, k_message_size, format, args);
    va_end(args);
    fatal_report(message);
}

void fatal_error_w(const char16_t* format, ...)
{
    char16_t message[k_message_size];
    va_list args;
    va_start(args, format);
    format_vbounded_w(message, k_message_size, format, args);
    va_end(args);
    fatal_report_w(message);
}

void internal_fatal_error(const char* source_name, int line)
{
    fatal_error("Internal Fatal Error\r\nModule: %s\r\nLine: %d", source_name, line);
}

} // namespace kx
