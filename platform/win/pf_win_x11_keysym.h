#pragma once
// What a key symbol types, without an input method.

namespace kx::win::x11 {

// The character a key symbol stands for; 0 for symbols that type none
// (function, modifier and cursor keys, dead keys) or that no character
// matches exactly.
char32_t keysym_unicode(unsigned long sym);

}  // namespace kx::win::x11
