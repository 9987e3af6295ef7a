#pragma once
// Strings made from and read back as std texts, for tests that hand text
// to the code under test and compare what comes back: s8 and str for 8-bit
// text (bytes as they are), s16 and ustr for UTF-16 text.

#include "core/string/kx_string.h"

#include <string>

namespace test_world {

inline kx::String s8(const std::string& bytes)
{
    kx::String s;
    s.set(bytes.data(), static_cast<int>(bytes.size()));
    return s;
}

inline kx::String s16(const std::u16string& units)
{
    kx::String s;
    s.set_w(units.data(), static_cast<int>(units.size()));
    return s;
}

inline std::string str(const kx::String& s)
{
    return std::string(s.data ? s.data : "", static_cast<size_t>(s.length));
}

inline std::u16string ustr(const kx::String& s)
{
    return std::u16string(s.data ? s.data_w() : u"", static_cast<size_t>(s.length / 2));
}

} // namespace test_world
