// Fuzz target of the RTF reader, which reads RTF from the clipboard and
// from received attachments: any bytes give an answer that ends, a failure
// with its reason or none, HTML that is well-formed UTF-8 whose only
// markup is the reader's own tags, and text without a lone surrogate.

#include "controls/windows/kx_rtf_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace kx;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The reader's own tags, as they start after '<'.
bool own_tag(std::string_view rest)
{
    static const std::string_view k_tags[] = {
        "p>", "p style=\"", "/p>", "span style=\"", "/span>", "a href=\"", "/a>", "br>",
        "table>", "/table>", "tr>", "/tr>", "td>", "/td>",
    };
    for (std::string_view t : k_tags)
        if (rest.substr(0, t.size()) == t)
            return true;
    return false;
}

bool well_formed_utf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const char32_t k_min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < k_min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    RtfReadResult r = rtf_read(std::string_view(reinterpret_cast<const char*>(data), size));
    check(r.ok == r.error.empty());
    check(well_formed_utf8(r.html));
    std::string_view html(r.html);
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1))
        check(own_tag(html.substr(at + 1)));
    for (size_t i = 0; i < r.text.size(); ++i) {
        char16_t u = r.text[i];
        if (u >= 0xD800 && u < 0xDC00) {
            check(i + 1 < r.text.size() && r.text[i + 1] >= 0xDC00 && r.text[i + 1] < 0xE000);
            ++i;
        } else {
            check(!(u >= 0xDC00 && u < 0xE000));
        }
    }
    return 0;
}
