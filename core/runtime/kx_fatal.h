#pragma once
// Ending the program on a broken invariant.
//
// fatal_error formats its message (cut to 4,095 characters), shows it once
// through the report handler and exits with code 1; it never returns.
// internal_fatal_error is the framework's assertion: the source name (the
// file name without folder and extension, "kx_core") and the line of the
// failed check.

#include "platform/runtime/pf_fatal.h"

namespace kx {

// The format is the C run time's printf language with the "I64" size prefix
// ("%I64d"), which the compiler's format checking does not know.
[[noreturn]] void fatal_error(const char* format, ...);
[[noreturn]] void fatal_error_w(const char16_t* format, ...);
[[noreturn]] void internal_fatal_error(const char* source_name, int line);

} // namespace kx
