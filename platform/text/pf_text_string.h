#pragma once
// UTF-16 text as a UTF-8 std::string and back, for the code that may
// allocate (pf_text.h itself never does).

#include <string>

#include "platform/text/pf_text.h"

namespace kx {

inline std::string pf_utf8_string(const char16_t* text, size_t len)
{
    std::string out(len * 3 + 1, '\0');
    out.resize(pf_utf16_to_utf8(text, len, out.data(), out.size()));
    return out;
}

// A zero-terminated text; null reads as empty.
inline std::string pf_utf8_string(const char16_t* text)
{
    if (!text)
        return {};
    size_t len = 0;
    while (text[len])
        ++len;
    return pf_utf8_string(text, len);
}

inline std::string pf_utf8_string(const std::u16string& text) { return pf_utf8_string(text.data(), text.size()); }

// UTF-8 text as UTF-16; invalid sequences become U+FFFD.
inline std::u16string pf_utf16_string(const char* text, size_t len)
{
    std::u16string out(len + 1, u'\0');
    out.resize(pf_utf8_to_utf16(text, len, out.data(), out.size()));
    return out;
}

inline std::u16string pf_utf16_string(const std::string& text) { return pf_utf16_string(text.data(), text.size()); }

} // namespace kx
