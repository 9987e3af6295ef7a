#pragma once
// Runs one table of cases through an 8-bit String operation and its UTF-16
// twin: the texts of the table are bytes, and the UTF-16 form of a text
// holds one unit per byte.

#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {

namespace string_width {

inline String make(const std::string& bytes, bool wide)
{
    String s;
    if (!wide) {
        s.set(bytes.data(), static_cast<int>(bytes.size()));
        return s;
    }
    std::u16string units;
    for (unsigned char c : bytes)
        units += static_cast<char16_t>(c);
    s.set_w(units.data(), static_cast<int>(units.size()));
    return s;
}

// The text read back byte for unit; a unit above 255 shows as '#'.
inline std::string text(const String& s, bool wide)
{
    if (!wide)
        return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
    std::string out;
    for (int i = 0; i < s.length / 2; ++i) {
        const char16_t u = s.data_w()[i];
        out += u < 256 ? static_cast<char>(u) : '#';
    }
    return out;
}

inline std::u16string units(const String& s)
{
    return s.data ? std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)) : std::u16string();
}

// The invariant every operation keeps.
inline void expect_sound(const String& s)
{
    if (!s.data) {
        EXPECT_EQ(s.length, 0);
        EXPECT_EQ(s.capacity, 0);
        return;
    }
    EXPECT_LE(s.length + 2, s.capacity);
    EXPECT_EQ(s.data[s.length], 0);
    EXPECT_EQ(s.data[s.length + 1], 0);
}

inline const char* width_name(bool wide) { return wide ? "UTF-16" : "8-bit"; }

// Which forms a case runs through.
constexpr int k_narrow = 1, k_wide = 2, k_both = 3;

// One operation on a text: the text before, the operation (told which
// width it runs on), the text after and its result (bools as 0 and 1).
struct Case {
    const char* name;
    int widths;
    std::string in;
    int (*op)(String& s, bool wide);
    std::string out;
    int result;
};

template <size_t N>
void run(const Case (&cases)[N])
{
    for (const Case& c : cases)
        for (bool wide : {false, true}) {
            if (!(c.widths & (wide ? k_wide : k_narrow)))
                continue;
            SCOPED_TRACE(std::string(c.name) + " on \"" + c.in + "\", " + width_name(wide));
            String s = make(c.in, wide);
            EXPECT_EQ(c.op(s, wide), c.result);
            EXPECT_EQ(text(s, wide), c.out);
            expect_sound(s);
        }
}

} // namespace string_width

} // namespace kx
