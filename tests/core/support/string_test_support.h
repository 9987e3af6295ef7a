#pragma once
// Small conversions between String and std texts for the tests.

#include "core/string/kx_string.h"

#include <string>

namespace kx {

namespace string_test {

inline String make(const std::string& s)
{
    String r;
    r.set(s.data(), static_cast<int>(s.size()));
    return r;
}

inline String make_w(const std::u16string& s)
{
    String r;
    r.set_w(s.data(), static_cast<int>(s.size()));
    return r;
}

// One UTF-16 unit per byte.
inline std::u16string widen(const std::string& s)
{
    std::u16string w;
    for (unsigned char c : s)
        w += static_cast<char16_t>(c);
    return w;
}

inline std::string text(const String& s)
{
    return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

// The low byte of each UTF-16 unit.
inline std::string narrow(const String& s)
{
    std::string r;
    for (int i = 0; i < s.length / 2; ++i)
        r += static_cast<char>(s.data_w()[i]);
    return r;
}

} // namespace string_test

} // namespace kx
