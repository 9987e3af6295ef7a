// Fuzz target of the help viewer's command line: the input is the line's
// UTF-16 units (little-endian). Whatever it holds, the reader ends with a
// refusal or with a caption (never empty) and at most one document.

#include "qdf/qdf_help_viewer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::u16string units;
    // A command line ends at its first NUL, as a process's does.
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t u = char16_t(data[i] | (data[i + 1] << 8));
        if (u == 0)
            break;
        units.push_back(u);
    }
    String line;
    line.set_w(units.data(), int(units.size()));
    const QDFViewerCommandLine l = help_viewer_command_line(line);
    if (l.error == 0 && l.caption.length == 0)
        std::abort();
    if (l.error != 0 && l.error_token.length == 0 && l.error != 1)
        std::abort();
    (void)help_switch_present_in(line);
    return 0;
}
