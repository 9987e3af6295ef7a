// Text helpers of the document windows.

#include "folvane/document_text.h"

#include "core/text/kx_codepage.h"

namespace kx {

String utf8_of_wide(const String& w)
{
    String out;
    if (!wide_string_to_multibyte(w, out, 65001, nullptr, 0))
        out.clear();
    return out;
}

std::u16string display_shorten(const std::u16string& name)
{
    constexpr size_t k_shown_most = 20;
    constexpr size_t k_tail = 17;
    if (name.size() <= k_shown_most)
        return name;
    size_t start = name.size() - k_tail;
    // A surrogate pair is never cut in two.
    if (name[start] >= 0xDC00 && name[start] <= 0xDFFF)
        ++start;
    return u"..." + name.substr(start);
}

} // namespace kx
