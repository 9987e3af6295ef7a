#include "core/kx_string.h"

namespace {

bool is_break(int c) { return c == '\r' || c == '\n'; }

} // namespace

// Removes one trailing line break: CR LF or LF CR as a pair, else one CR or LF.
bool String::strip_line_break()
{
    if (length < 1 || !is_break(data[length - 1]))
        return false;
    const char last = data[length - 1];
    const bool pair = length >= 2 && is_break(data[length - 2]) && data[length - 2] != last;
    replace(length - (pair ? 2 : 1), KX_ALL, nullptr, 0);
    return true;
}

bool String::strip_line_break_w()
{
    const int units = length / 2;
    const char16_t* p = data_w();
    if (units < 1 || !is_break(p[units - 1]))
        return false;
    const char16_t last = p[units - 1];
    const bool pair = units >= 2 && is_break(p[units - 2]) && p[units - 2] != last;
    replace(2 * (units - (pair ? 2 : 1)), KX_ALL, nullptr, 0);
    return true;
}
