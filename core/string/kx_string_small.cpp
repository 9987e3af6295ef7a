// Small String helpers kept with the container code: blank test, appending a
// C string, the concatenating constructor, the hash, and hexadecimal digits.

#include "core/string/kx_string.h"

#include "core/string/kx_cstr.h"
#include "core/containers/kx_hash.h"
#include "core/runtime/kx_memory.h"

#include <climits>
#include <cstring>

namespace kx {

String::String(const char* a, const String& b)
{
    const int la = cstr_length(a);
    // The sum is made in 64 bits so that two long texts can't overflow int before the limit is
    // checked. If both are empty, the constructor returns without setting a length.
    const int64_t n = static_cast<int64_t>(la) + b.length;
    if (n < 1)
        return;
    if (n > INT_MAX - 2)
        out_of_memory_raise(INT_MAX);
    set_length(static_cast<int>(n));
    if (la > 0)
        std::memcpy(data, a, static_cast<size_t>(la));
    if (b.length > 0)
        std::memcpy(data + la, b.data, static_cast<size_t>(b.length));
}

// An empty String counts as blank, while a zero byte does not.
bool String::is_blank() const
{
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return false;
    }
    return true;
}

void String::append_cstr(const char* s) { append_bytes(s, cstr_length(s)); }

uint32_t String::hash() const { return hash_bytes(data, length); }

// Digits are filled from the last place forwards, with leading zeros: 0x1A2B gives 00001A2B. The
// caller's value is shifted down to 0, and no terminating zero is written.
void hex32_digits(uint32_t& value, char out[8])
{
    static const char k_digits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        out[i] = k_digits[value & 0xF];
        value >>= 4;
    }
}

} // namespace kx
