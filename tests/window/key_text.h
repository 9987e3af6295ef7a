#pragma once
// A framework key code as the key tests write it down: the key's name where
// it has one, "PadN" for the keypad digits, the character for a printable
// one, else its hexadecimal value.

#include <cstdint>
#include <cstdio>
#include <string>

#include "window/kx_window_input.h"

namespace kx {

inline std::string key_text(uint32_t code)
{
    if (const KeyName* k = key_name_find(code))
        return k->name;
    if (code >= KEY_PAD_0 && code <= KEY_PAD_9)
        return "Pad" + std::to_string(code - KEY_PAD_0);
    if (code > 32 && code < 127)
        return std::string(1, char(code));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", unsigned(code));
    return hex;
}

} // namespace kx
