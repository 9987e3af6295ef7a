#pragma once
// Strict conversions through glibc's iconv by encoding name: any byte
// sequence that is not in the source encoding fails the whole conversion
// instead of becoming U+FFFD. The text editor uses it for UTF-7, where it
// must know whether a file is UTF-7 at all.

#include <cstddef>
#include <string>

namespace kx {

// n bytes at in from the encoding `from` to `to` (iconv names) into out,
// the shift state flushed at the end. False, out empty, when a name is
// unknown or the input is not valid in `from` (or cannot be held in `to`).
[[nodiscard]] bool pf_iconv_strict(const char* to, const char* from, const char* in, size_t n, std::string& out);

} // namespace kx
