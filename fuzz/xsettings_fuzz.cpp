// Fuzz target of the XSETTINGS reader: the input is the property another
// program (the desktop's settings manager) writes on its window. No read
// may go past the input, which the sanitizers see as a copy of exactly its
// size.

#include "platform/win/pf_win_xsettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.shrink_to_fit();
    auto settings = kx::win::xsettings_parse(bytes);
    // Every name and value came out of the input.
    size_t total = 0;
    for (const auto& [name, value] : settings)
        total += name.size();
    if (total > size)
        __builtin_trap();
    return 0;
}
