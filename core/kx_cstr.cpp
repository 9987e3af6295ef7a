/*
 * Measures zero-terminated texts, in bytes through strlen or in UTF-16 units by scanning.
 */
#include "core/kx_cstr.h"

#include <cstring>

int cstr_length(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

int wcstr_length(const char16_t* s)
{
    if (!s)
        return 0;
    const char16_t* p = s;
    while (*p)
        ++p;
    return static_cast<int>(p - s);
}
