// Small text helpers the compose code shares: a framework String as a
// std::string, and a std::string without its surrounding blanks.

#pragma once

#include "core/string/kx_string.h"

#include <string>

namespace ostrel {

inline std::string std_of(const kx::String& s)
{
    return std::string(s.data ? s.data : "", static_cast<size_t>(s.length));
}

inline std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

} // namespace ostrel
