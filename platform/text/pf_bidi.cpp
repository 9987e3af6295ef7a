// Embedding levels through FriBidi.

#include "platform/text/pf_bidi.h"

#include <fribidi.h>

namespace kx {

int pf_bidi_levels(const uint32_t* text, size_t n, PfBidiBase base, std::vector<uint8_t>& levels)
{
    // Filling every level with the base first gives both early returns below a usable answer.
    // automatic starts as 0, left to right.
    levels.assign(n, base == PfBidiBase::rtl ? 1 : 0);
    // The limit keeps n within FriBidiStrIndex, a signed int.
    if (n == 0 || n > 0x7FFFFFF)
        return base == PfBidiBase::rtl ? 1 : 0;
    const FriBidiStrIndex len = static_cast<FriBidiStrIndex>(n);
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> out(n);
    const FriBidiChar* chars = reinterpret_cast<const FriBidiChar*>(text);
    fribidi_get_bidi_types(chars, len, types.data());
    fribidi_get_bracket_types(chars, len, types.data(), brackets.data());
    // dir goes in as the wish and comes back resolved: FRIBIDI_PAR_ON is replaced by the direction
    // found, which the last line reports.
    FriBidiParType dir = base == PfBidiBase::rtl ? FRIBIDI_PAR_RTL : base == PfBidiBase::ltr ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &dir, out.data()) == 0)
        return base == PfBidiBase::rtl ? 1 : 0;
    for (size_t i = 0; i < n; ++i)
        levels[i] = static_cast<uint8_t>(out[i]);
    return FRIBIDI_IS_RTL(dir) ? 1 : 0;
}

bool pf_bidi_text_rtl(const char16_t* text, size_t n)
{
    if (!text || n == 0 || n > 0x7FFFFFF)
        return false;
    // Left-to-right text, the usual case, is answered without the tables.
    bool any = false;
    for (size_t i = 0; i < n && !any; ++i) {
        const char16_t u = text[i];
        // Only a filter: U+4E2D lies in 0x0900-0xD7FF and is passed over, while surrogates count
        // because right-to-left scripts exist beyond the BMP.
        any = u == 0x200F || (u >= 0x0590 && !(u >= 0x0900 && u < 0xD800) && !(u >= 0xE000 && u < 0xFB1D));
    }
    if (!any)
        return false;
    std::vector<FriBidiCharType> types;
    types.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        FriBidiChar c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        types.push_back(fribidi_get_bidi_type(c));
    }
    // A surrogate pair gave one type, so the length is types.size(), which may be less than n.
    return fribidi_get_par_direction(types.data(), static_cast<FriBidiStrIndex>(types.size())) == FRIBIDI_PAR_RTL;
}

} // namespace kx
