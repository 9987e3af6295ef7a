// Counts the "charset=" values of arbitrary message bytes: nothing may
// read outside the text, every name counted is lower case and holds none
// of the characters that end a value, and the counts add up to the
// keywords found.

#include "client/small_tools.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    ostrel::CharsetCensus census;
    census.text_add(text, size);
    size_t keywords = 0;
    for (const char* p = text; size >= 8 && p <= text + size - 8; ++p)
        keywords += std::memcmp(p, "charset=", 8) == 0;
    size_t counted = 0;
    for (const auto& [name, count] : census.counts) {
        counted += size_t(count);
        for (char c : name)
            if ((c >= 'A' && c <= 'Z') || std::memchr("\" \r\n;<=", c, 7))
                __builtin_trap();
    }
    if (counted != keywords)
        __builtin_trap();
    (void)census.report();
    return 0;
}
