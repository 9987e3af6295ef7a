#pragma once
// A path under construction in a fixed buffer, for the platform code that
// must not allocate; ok turns false for good once a piece does not fit.

#include <climits>
#include <cstddef>
#include <cstring>

namespace kx {

struct PfPathText {
    char text[PATH_MAX];
    size_t length = 0;
    bool ok = true;

    PfPathText() { text[0] = 0; }
    PfPathText& add(const char* s, size_t n)
    {
        if (!ok || length + n >= sizeof text) {
            ok = false;
            return *this;
        }
        std::memcpy(text + length, s, n);
        length += n;
        text[length] = 0;
        return *this;
    }
    PfPathText& add(const char* s) { return add(s, std::strlen(s)); }
};

} // namespace kx
