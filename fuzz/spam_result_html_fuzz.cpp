// Arbitrary result text made into the spam check's HTML: every line ends
// up inside its own div, and no byte of the text can open or close a tag
// or an attribute (no '<', '>' or '"' of its own, no control character).

#include "client/spam_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String text;
    text.set(reinterpret_cast<const char*>(data), int(size));
    const String html = ostrel::spam_result_html(text);
    const std::string h(html.data ? html.data : "", size_t(html.length > 0 ? html.length : 0));
    static const std::string open = "<div style=\"color: #";
    size_t at = 0;
    while (at < h.size()) {
        if (h.compare(at, open.size(), open) != 0)
            __builtin_trap();
        at += open.size() + 6;
        if (h.compare(at, 2, "\">") != 0)
            __builtin_trap();
        at += 2;
        const size_t close = h.find("</div>\r\n", at);
        if (close == std::string::npos)
            __builtin_trap();
        for (size_t i = at; i < close; ++i) {
            const unsigned char c = static_cast<unsigned char>(h[i]);
            if (c == '<' || c == '>' || c == '"' || (c < 0x20 && c != '\t') || c >= 0x80)
                __builtin_trap();
        }
        at = close + 8;
    }
    return 0;
}
