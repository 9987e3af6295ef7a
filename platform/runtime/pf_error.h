#pragma once
// The thread's last error as a Windows error number.
//
// Every wrapper over the system reports failure by its result and leaves the
// reason here, in the numbering the program's own tables of error texts use
// (2 file not found, 5 access denied, 32 sharing violation, 87 invalid
// parameter, ...). An errno value with no Windows counterpart travels as
// pf_errno_code_flag | errno, Windows' bit for application-defined codes, so
// that its text can still be given.

#include <cstddef>
#include <cstdint>

namespace kx {

constexpr uint32_t pf_errno_code_flag = 0x20000000;

uint32_t pf_last_error();
void pf_last_error_set(uint32_t code);

// The Windows error number for an errno value (0 for 0).
uint32_t pf_error_from_errno(int err);
// Sets the last error from errno and returns the code.
uint32_t pf_last_error_from_errno();

// The text of a code as UTF-8, without a trailing line break, into buf
// (always terminated when size > 0). Returns its length in bytes; 0 and an
// empty text when the code has no text.
size_t pf_error_text(uint32_t code, char* buf, size_t size);

} // namespace kx
