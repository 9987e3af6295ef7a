#pragma once
// The thread's last system error and its text. Every system wrapper reports
// failure by its result and leaves a Windows error number here (87 for an
// empty argument, 120 for a function the system lacks, 6 for a null handle,
// 0x8000FFFF for a fault caught inside a call).

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

uint32_t last_error_get();
void last_error_set(uint32_t code);
void last_error_clear();
void last_error_set_invalid_parameter();
// Sets 1814 (resource name not found) when no error is set.
void last_error_default_not_found();

// The C run time's error number of the calling thread, and clearing it.
int errno_value();
void errno_clear();

// The text of an error code as UTF-16: empty for 0, "Incorrect password."
// for 86, otherwise the system's sentence without trailing blanks; empty
// when the system has none.
String win32_error_text_w(uint32_t code);
// The same in the ANSI code page, '?' for what it cannot hold.
String win32_error_text(uint32_t code);
String last_error_text_w();
String last_error_text();
// The text of a COM result: for one of the Win32 facility (0x8007xxxx) the
// text of the Win32 code in its low 16 bits, else the text of the whole
// code.
String hresult_error_text_w(uint32_t hr);
String hresult_error_text(uint32_t hr);

} // namespace kx
