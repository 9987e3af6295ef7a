#pragma once
// The XSETTINGS property (_XSETTINGS_SETTINGS on the desktop's settings
// manager's window), read from its bytes: what the X11 backend learns the
// desktop's DPI, theme and other settings from. Another program writes
// these bytes, so nothing in them is trusted.

#include <map>
#include <string>

namespace kx::win {

// The settings by name, each value as text: an integer in decimal, a text
// as it is, a colour as "red,green,blue,alpha" (16-bit values). Layout: a
// byte-order byte (0 LSBFirst, else MSBFirst) and 3 padding bytes, a serial
// and a count (32 bits each), then each setting: a type byte (0 integer, 1
// text, 2 colour), a padding byte, the name's length (16 bits), the name
// padded to 4 bytes, the setting's serial (32 bits), then the value: 32
// bits; a 32-bit length and the text padded to 4 bytes; four 16-bit
// values. Reading stops at the first setting that does not fit or is of
// an unknown type, keeping those before it.
std::map<std::string, std::string> xsettings_parse(const std::string& bytes);

}  // namespace kx::win
