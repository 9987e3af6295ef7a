#pragma once
// The one way an editbox hands an address to the desktop: the hyperlinks
// and the website tool open through it alike.

#include <string>

namespace kx {

// Opens a cleaned link (8-bit, non-ASCII as UTF-8) when it is of a kind
// that may leave the program: a web, ftp or mail address ("www." read as
// a web address), or a file: link naming an existing plain document. A
// control character, another scheme or a program gives false with the
// last error set.
bool edit_link_open_checked(std::string link);

} // namespace kx
