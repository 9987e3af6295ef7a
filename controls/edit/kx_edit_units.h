#pragma once
// The editbox's texts as units of the stored form: bytes of 8-bit text
// widened one to a unit, or UTF-16 units. The rules for text entering an
// editbox (line breaks, case, character class) work on them.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>

namespace kx::edit_units {

inline bool is_high(int32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low(int32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool is_break(int32_t u) { return u == '\r' || u == '\n'; }

std::u16string of(const String& s, bool wide);
String to_string(const std::u16string& u, bool wide);

struct Rules {
    bool multiline = false;
    bool keep_breaks = false;
    bool upper = false;
    bool lower = false;
    bool wide = false;
    int32_t char_class = 0;
};

// Whether the class takes the character; a hexadecimal field's 'o' and
// 'O' become '0' first.
bool class_accepts(int32_t char_class, int32_t& c);
int32_t case_apply(int32_t c, bool upper, bool lower, bool wide);
void normalize(std::u16string& u, const Rules& r);
// Every line break (CR LF, LF CR, CR or LF alone) as CR LF.
std::u16string crlf(const std::u16string& u);

} // namespace kx::edit_units
