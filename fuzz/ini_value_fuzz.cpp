// Fuzz target of a UTF-16 text as an INI value: any stored value (a file a
// user may edit) decodes without harm, and the text it gives saves to
// printable ASCII and loads back unchanged.

#include "core/string/kx_string.h"
#include "system/config/kx_ini.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    String stored;
    stored.set(reinterpret_cast<const char*>(data), static_cast<int>(size));
    String wide;
    ini_value_to_utf16(stored, wide);
    if (wide.length % 2 != 0)
        std::abort();

    String again;
    ini_value_from_utf16(wide.data_w(), wide.length / 2, again);
    for (int i = 0; i < again.length; ++i) {
        const auto c = static_cast<unsigned char>(again.data[i]);
        if (c < 33 || c > 126 || c == '"' || c == '\'')
            std::abort();
    }
    String back;
    ini_value_to_utf16(again, back);
    if (back.length != wide.length ||
        (wide.length > 0 && std::memcmp(back.data, wide.data, static_cast<size_t>(wide.length)) != 0))
        std::abort();
    return 0;
}
