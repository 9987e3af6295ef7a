#include "platform/text/pf_unicode.h"

#include <locale.h>
#include <wctype.h>

namespace kx {

namespace {

// The C.UTF-8 tables, or null when the system lacks them. Made once, kept
// for the life of the process; only the *_l functions ever see it, so the
// locale of the process and of every thread stays as it was.
locale_t unicode_locale()
{
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
char32_t ascii_upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

char32_t to_lower(char32_t c)
{
    locale_t loc = unicode_locale();
    if (!loc || c < 0x80 || is_surrogate(c))
        return ascii_lower(c);
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

char32_t to_upper(char32_t c)
{
    locale_t loc = unicode_locale();
    if (!loc || c < 0x80 || is_surrogate(c))
        return ascii_upper(c);
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

// Folding without tables: the letters of Latin-1 and U+0178, which folds to
// U+00FF.
char32_t fold_latin1(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c == 0x178)
        return 0xFF;
    return c;
}

// Yields the folded UTF-16 units of a counted text one at a time.
struct FoldedUnits {
    const char16_t* p;
    const char16_t* end;
    char16_t pending = 0; // the trail surrogate of a folded pair; never 0 when set

    // The next unit, or -1 at the end.
    int next()
    {
        if (pending) {
            int u = pending;
            pending = 0;
            return u;
        }
        if (p == end)
            return -1;
        char32_t c = *p++;
        if (c >= 0xD800 && c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (is_surrogate(c))
            return static_cast<int>(c); // unpaired: compared as it stands
        c = pf_case_fold(c);
        if (c < 0x10000)
            return static_cast<int>(c);
        c -= 0x10000;
        pending = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        return static_cast<int>(0xD800 + (c >> 10));
    }
};

int counted_length(const char16_t* s, int n)
{
    if (!s)
        return 0;
    if (n >= 0)
        return n;
    int len = 0;
    while (s[len])
        ++len;
    return len;
}

} // namespace

bool pf_unicode_tables_present() { return unicode_locale() != static_cast<locale_t>(nullptr); }

int pf_is_char_lower_w(char16_t c)
{
    locale_t loc = unicode_locale();
    if (!loc)
        return c >= 'a' && c <= 'z';
    return iswlower_l(c, loc) != 0;
}

int pf_is_char_upper_w(char16_t c)
{
    locale_t loc = unicode_locale();
    if (!loc)
        return c >= 'A' && c <= 'Z';
    return iswupper_l(c, loc) != 0;
}

int pf_is_char_alpha_w(char16_t c)
{
    locale_t loc = unicode_locale();
    if (!loc)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return iswalpha_l(c, loc) != 0;
}

char16_t pf_char_lower_w(char16_t c)
{
    char32_t r = to_lower(c);
    // Simple mappings of the BMP stay in the BMP; refuse anything else.
    return r < 0x10000 ? static_cast<char16_t>(r) : c;
}

char16_t pf_char_upper_w(char16_t c)
{
    char32_t r = to_upper(c);
    return r < 0x10000 ? static_cast<char16_t>(r) : c;
}

char32_t pf_case_fold(char32_t c)
{
    if (c < 0x80)
        return ascii_lower(c);
    if (!unicode_locale())
        return fold_latin1(c);
    // Lowering what raising gives is simple case folding for every code
    // point except these: Turkic i forms do not fold by default, and
    // Cherokee folds to its upper case (the older of its two cases).
    if (c == 0x130 || c == 0x131 || is_surrogate(c))
        return c;
    if ((c >= 0x13A0 && c <= 0x13FF) || (c >= 0xAB70 && c <= 0xABBF))
        return to_upper(c);
    return to_lower(to_upper(c));
}

int pf_compare_i_w(const char16_t* a, int na, const char16_t* b, int nb)
{
    na = counted_length(a, na);
    nb = counted_length(b, nb);
    FoldedUnits fa{a, a + na};
    FoldedUnits fb{b, b + nb};
    for (;;) {
        int ua = fa.next();
        int ub = fb.next();
        if (ua != ub)
            return ua < ub ? -1 : 1; // -1 (the end) sorts before every unit
        if (ua < 0)
            return 0;
    }
}

} // namespace kx
