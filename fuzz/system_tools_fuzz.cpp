// Fuzz target of the System Tools table reader: the input is taken as the
// table file. Every tool it keeps must have a name and a bare program.

#include "dialogs/interface/kx_system_tools.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const SystemTool& t : system_tools_parse(text))
        if (t.name.empty() || t.program.empty() || t.program.find('/') != std::string::npos)
            std::abort();
    return 0;
}
