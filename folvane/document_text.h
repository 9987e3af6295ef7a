#pragma once
// Text helpers of the document windows: UTF-16 Strings as std::u16string
// and back, the UTF-8 form of a UTF-16 String, and the shortened form of
// a name for a tab.

#include "core/string/kx_string.h"

#include <string>

namespace kx {

inline std::u16string u16_of_wide(const String& w)
{
    return w.length > 1 && w.data ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

inline String wide_of_u16(const std::u16string& u)
{
    String w;
    w.set_w(u.data(), int(u.size()));
    return w;
}

// A UTF-16 String as UTF-8 (an unpaired surrogate becomes U+FFFD).
String utf8_of_wide(const String& w);

// A name of more than 20 characters as "..." and its last 17.
std::u16string display_shorten(const std::u16string& name);

} // namespace kx
