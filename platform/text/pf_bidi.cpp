// Embedding levels through FriBidi.

#include "platform/text/pf_bidi.h"

#include <fribidi.h>

namespace kx {

int pf_bidi_levels(const uint32_t* text, size_t n, PfBidiBase base, std::vector<uint8_t>& levels)
{
    levels.assign(n, base == PfBidiBase::rtl ? 1 : 0);
    if (n == 0 || n > 0x7FFFFFF)
        return base == PfBidiBase::rtl ? 1 : 0;
    const FriBidiStrIndex len = static_cast<FriBidiStrIndex>(n);
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> out(n);
    const FriBidiChar* chars = reinterpret_cast<const FriBidiChar*>(text);
    fribidi_get_bidi_types(chars, len, types.data());
    fribidi_get_bracket_types(chars, len, types.data(), brackets.data());
    FriBidiParType dir = base == PfBidiBase::rtl ? FRIBIDI_PAR_RTL : base == PfBidiBase::ltr ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &dir, out.data()) == 0)
        return base == PfBidiBase::rtl ? 1 : 0;
    for (size_t i = 0; i < n; ++i)
        levels[i] = static_cast<uint8_t>(out[i]);
    return FRIBIDI_IS_RTL(dir) ? 1 : 0;
}

} // namespace kx
