#pragma once
// The viewer's conversions between the framework's strings and the standard
// ones: a UTF-16 String's units, a String of UTF-16 units, an 8-bit String's
// bytes.

#include "core/string/kx_string.h"

#include <string>

namespace ostrel::viewer_strings {

inline std::u16string wide_of(const kx::String& w)
{
    return w.length > 1 ? std::u16string(w.data_w(), static_cast<size_t>(w.length / 2)) : std::u16string();
}

inline kx::String kx_wide(const std::u16string& w)
{
    kx::String out;
    out.set_w(w.data(), static_cast<int>(w.size()));
    return out;
}

inline std::string std_of(const kx::String& s)
{
    return s.length > 0 ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

} // namespace ostrel::viewer_strings
