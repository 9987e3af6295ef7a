// HTML character references (see html/kx_html_entity.h).

#include "html/kx_html_entity.h"

#include "core/string/kx_string.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kx {

namespace {

// The entity sets of HTML 4.01: HTMLlat1 (U+00A0-U+00FF), HTMLsymbol and
// HTMLspecial. The byte is the character's Windows-1252 byte; "fnof" has
// none, though Windows-1252 holds it at 0x83, so that the byte 0x83 is
// written as a number.
constexpr HTML_EncodedChar k_entities[] = {
    {"nbsp", 0xA0, 0x00A0}, {"iexcl", 0xA1, 0x00A1}, {"cent", 0xA2, 0x00A2}, {"pound", 0xA3, 0x00A3},
    {"curren", 0xA4, 0x00A4}, {"yen", 0xA5, 0x00A5}, {"brvbar", 0xA6, 0x00A6}, {"sect", 0xA7, 0x00A7},
    {"uml", 0xA8, 0x00A8}, {"copy", 0xA9, 0x00A9}, {"ordf", 0xAA, 0x00AA}, {"laquo", 0xAB, 0x00AB},
    {"not", 0xAC, 0x00AC}, {"shy", 0xAD, 0x00AD}, {"reg", 0xAE, 0x00AE}, {"macr", 0xAF, 0x00AF},
    {"deg", 0xB0, 0x00B0}, {"plusmn", 0xB1, 0x00B1}, {"sup2", 0xB2, 0x00B2}, {"sup3", 0xB3, 0x00B3},
    {"acute", 0xB4, 0x00B4}, {"micro", 0xB5, 0x00B5}, {"para", 0xB6, 0x00B6}, {"middot", 0xB7, 0x00B7},
    {"cedil", 0xB8, 0x00B8}, {"sup1", 0xB9, 0x00B9}, {"ordm", 0xBA, 0x00BA}, {"raquo", 0xBB, 0x00BB},
    {"frac14", 0xBC, 0x00BC}, {"frac12", 0xBD, 0x00BD}, {"frac34", 0xBE, 0x00BE}, {"iquest", 0xBF, 0x00BF},
    {"Agrave", 0xC0, 0x00C0}, {"Aacute", 0xC1, 0x00C1}, {"Acirc", 0xC2, 0x00C2}, {"Atilde", 0xC3, 0x00C3},
    {"Auml", 0xC4, 0x00C4}, {"Aring", 0xC5, 0x00C5}, {"AElig", 0xC6, 0x00C6}, {"Ccedil", 0xC7, 0x00C7},
    {"Egrave", 0xC8, 0x00C8}, {"Eacute", 0xC9, 0x00C9}, {"Ecirc", 0xCA, 0x00CA}, {"Euml", 0xCB, 0x00CB},
    {"Igrave", 0xCC, 0x00CC}, {"Iacute", 0xCD, 0x00CD}, {"Icirc", 0xCE, 0x00CE}, {"Iuml", 0xCF, 0x00CF},
    {"ETH", 0xD0, 0x00D0}, {"Ntilde", 0xD1, 0x00D1}, {"Ograve", 0xD2, 0x00D2}, {"Oacute", 0xD3, 0x00D3},
    {"Ocirc", 0xD4, 0x00D4}, {"Otilde", 0xD5, 0x00D5}, {"Ouml", 0xD6, 0x00D6}, {"times", 0xD7, 0x00D7},
    {"Oslash", 0xD8, 0x00D8}, {"Ugrave", 0xD9, 0x00D9}, {"Uacute", 0xDA, 0x00DA}, {"Ucirc", 0xDB, 0x00DB},
    {"Uuml", 0xDC, 0x00DC}, {"Yacute", 0xDD, 0x00DD}, {"THORN", 0xDE, 0x00DE}, {"szlig", 0xDF, 0x00DF},
    {"agrave", 0xE0, 0x00E0}, {"aacute", 0xE1, 0x00E1}, {"acirc", 0xE2, 0x00E2}, {"atilde", 0xE3, 0x00E3},
    {"auml", 0xE4, 0x00E4}, {"aring", 0xE5, 0x00E5}, {"aelig", 0xE6, 0x00E6}, {"ccedil", 0xE7, 0x00E7},
    {"egrave", 0xE8, 0x00E8}, {"eacute", 0xE9, 0x00E9}, {"ecirc", 0xEA, 0x00EA}, {"euml", 0xEB, 0x00EB},
    {"igrave", 0xEC, 0x00EC}, {"iacute", 0xED, 0x00ED}, {"icirc", 0xEE, 0x00EE}, {"iuml", 0xEF, 0x00EF},
    {"eth", 0xF0, 0x00F0}, {"ntilde", 0xF1, 0x00F1}, {"ograve", 0xF2, 0x00F2}, {"oacute", 0xF3, 0x00F3},
    {"ocirc", 0xF4, 0x00F4}, {"otilde", 0xF5, 0x00F5}, {"ouml", 0xF6, 0x00F6}, {"divide", 0xF7, 0x00F7},
    {"oslash", 0xF8, 0x00F8}, {"ugrave", 0xF9, 0x00F9}, {"uacute", 0xFA, 0x00FA}, {"ucirc", 0xFB, 0x00FB},
    {"uuml", 0xFC, 0x00FC}, {"yacute", 0xFD, 0x00FD}, {"thorn", 0xFE, 0x00FE}, {"yuml", 0xFF, 0x00FF},
    {"fnof", 0x00, 0x0192}, {"Alpha", 0x00, 0x0391}, {"Beta", 0x00, 0x0392}, {"Gamma", 0x00, 0x0393},
    {"Delta", 0x00, 0x0394}, {"Epsilon", 0x00, 0x0395}, {"Zeta", 0x00, 0x0396}, {"Eta", 0x00, 0x0397},
    {"Theta", 0x00, 0x0398}, {"Iota", 0x00, 0x0399}, {"Kappa", 0x00, 0x039A}, {"Lambda", 0x00, 0x039B},
    {"Mu", 0x00, 0x039C}, {"Nu", 0x00, 0x039D}, {"Xi", 0x00, 0x039E}, {"Omicron", 0x00, 0x039F},
    {"Pi", 0x00, 0x03A0}, {"Rho", 0x00, 0x03A1}, {"Sigma", 0x00, 0x03A3}, {"Tau", 0x00, 0x03A4},
    {"Upsilon", 0x00, 0x03A5}, {"Phi", 0x00, 0x03A6}, {"Chi", 0x00, 0x03A7}, {"Psi", 0x00, 0x03A8},
    {"Omega", 0x00, 0x03A9}, {"alpha", 0x00, 0x03B1}, {"beta", 0x00, 0x03B2}, {"gamma", 0x00, 0x03B3},
    {"delta", 0x00, 0x03B4}, {"epsilon", 0x00, 0x03B5}, {"zeta", 0x00, 0x03B6}, {"eta", 0x00, 0x03B7},
    {"theta", 0x00, 0x03B8}, {"iota", 0x00, 0x03B9}, {"kappa", 0x00, 0x03BA}, {"lambda", 0x00, 0x03BB},
    {"mu", 0x00, 0x03BC}, {"nu", 0x00, 0x03BD}, {"xi", 0x00, 0x03BE}, {"omicron", 0x00, 0x03BF},
    {"pi", 0x00, 0x03C0}, {"rho", 0x00, 0x03C1}, {"sigmaf", 0x00, 0x03C2}, {"sigma", 0x00, 0x03C3},
    {"tau", 0x00, 0x03C4}, {"upsilon", 0x00, 0x03C5}, {"phi", 0x00, 0x03C6}, {"chi", 0x00, 0x03C7},
    {"psi", 0x00, 0x03C8}, {"omega", 0x00, 0x03C9}, {"thetasym", 0x00, 0x03D1}, {"upsih", 0x00, 0x03D2},
    {"piv", 0x00, 0x03D6}, {"bull", 0x95, 0x2022}, {"hellip", 0x85, 0x2026}, {"prime", 0x00, 0x2032},
    {"Prime", 0x00, 0x2033}, {"oline", 0x00, 0x203E}, {"frasl", 0x00, 0x2044}, {"image", 0x00, 0x2111},
    {"weierp", 0x00, 0x2118}, {"real", 0x00, 0x211C}, {"trade", 0x99, 0x2122}, {"alefsym", 0x00, 0x2135},
    {"larr", 0x00, 0x2190}, {"uarr", 0x00, 0x2191}, {"rarr", 0x00, 0x2192}, {"darr", 0x00, 0x2193},
    {"harr", 0x00, 0x2194}, {"crarr", 0x00, 0x21B5}, {"lArr", 0x00, 0x21D0}, {"uArr", 0x00, 0x21D1},
    {"rArr", 0x00, 0x21D2}, {"dArr", 0x00, 0x21D3}, {"hArr", 0x00, 0x21D4}, {"forall", 0x00, 0x2200},
    {"part", 0x00, 0x2202}, {"exist", 0x00, 0x2203}, {"empty", 0x00, 0x2205}, {"nabla", 0x00, 0x2207},
    {"isin", 0x00, 0x2208}, {"notin", 0x00, 0x2209}, {"ni", 0x00, 0x220B}, {"prod", 0x00, 0x220F},
    {"sum", 0x00, 0x2211}, {"minus", 0x00, 0x2212}, {"lowast", 0x00, 0x2217}, {"radic", 0x00, 0x221A},
    {"prop", 0x00, 0x221D}, {"infin", 0x00, 0x221E}, {"ang", 0x00, 0x2220}, {"and", 0x00, 0x2227},
    {"or", 0x00, 0x2228}, {"cap", 0x00, 0x2229}, {"cup", 0x00, 0x222A}, {"int", 0x00, 0x222B},
    {"there4", 0x00, 0x2234}, {"sim", 0x00, 0x223C}, {"cong", 0x00, 0x2245}, {"asymp", 0x00, 0x2248},
    {"ne", 0x00, 0x2260}, {"equiv", 0x00, 0x2261}, {"le", 0x00, 0x2264}, {"ge", 0x00, 0x2265},
    {"sub", 0x00, 0x2282}, {"sup", 0x00, 0x2283}, {"nsub", 0x00, 0x2284}, {"sube", 0x00, 0x2286},
    {"supe", 0x00, 0x2287}, {"oplus", 0x00, 0x2295}, {"otimes", 0x00, 0x2297}, {"perp", 0x00, 0x22A5},
    {"sdot", 0x00, 0x22C5}, {"lceil", 0x00, 0x2308}, {"rceil", 0x00, 0x2309}, {"lfloor", 0x00, 0x230A},
    {"rfloor", 0x00, 0x230B}, {"lang", 0x00, 0x2329}, {"rang", 0x00, 0x232A}, {"loz", 0x00, 0x25CA},
    {"spades", 0x00, 0x2660}, {"clubs", 0x00, 0x2663}, {"hearts", 0x00, 0x2665}, {"diams", 0x00, 0x2666},
    {"quot", 0x22, 0x0022}, {"amp", 0x26, 0x0026}, {"lt", 0x3C, 0x003C}, {"gt", 0x3E, 0x003E},
    {"OElig", 0x8C, 0x0152}, {"oelig", 0x9C, 0x0153}, {"Scaron", 0x8A, 0x0160}, {"scaron", 0x9A, 0x0161},
    {"Yuml", 0x9F, 0x0178}, {"circ", 0x88, 0x02C6}, {"tilde", 0x98, 0x02DC}, {"ensp", 0x00, 0x2002},
    {"emsp", 0x00, 0x2003}, {"thinsp", 0x00, 0x2009}, {"zwnj", 0x00, 0x200C}, {"zwj", 0x00, 0x200D},
    {"lrm", 0x00, 0x200E}, {"rlm", 0x00, 0x200F}, {"ndash", 0x96, 0x2013}, {"mdash", 0x97, 0x2014},
    {"lsquo", 0x91, 0x2018}, {"rsquo", 0x92, 0x2019}, {"sbquo", 0x82, 0x201A}, {"ldquo", 0x93, 0x201C},
    {"rdquo", 0x94, 0x201D}, {"bdquo", 0x84, 0x201E}, {"dagger", 0x86, 0x2020}, {"Dagger", 0x87, 0x2021},
    {"permil", 0x89, 0x2030}, {"lsaquo", 0x8B, 0x2039}, {"rsaquo", 0x9B, 0x203A}, {"euro", 0x80, 0x20AC},
    {nullptr, 0, 0},
};

// The {nullptr, 0, 0} row that ends the table is not counted, so loops over k_count never meet its
// null name. Row numbers are kept as uint8_t below, which limits the table to 256 rows.
constexpr int k_count = static_cast<int>(sizeof k_entities / sizeof k_entities[0]) - 1;
static_assert(k_count == HTML_ENTITY_COUNT);

// Orders two names as strcmp would, in a form the compiler can run. A name that is a prefix of
// another sorts first ("sup" before "sup1"), because its terminating zero is compared with the
// other's next character.
constexpr bool name_less(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

// Row numbers ordered by name (byte order) and by code point, sorted by the
// compiler, and the names of the bytes: the three look-ups need no start.
constexpr std::array<uint8_t, k_count> k_by_name = [] {
    std::array<uint8_t, k_count> a{};
    for (int i = 0; i < k_count; ++i)
        a[i] = static_cast<uint8_t>(i);
    // Upper-case letters sort before lower-case ones in byte order. row_by_name compares with
    // strncmp, which uses the same unsigned byte order; sorting by another rule would break its
    // binary search.
    std::sort(a.begin(), a.end(), [](uint8_t x, uint8_t y) { return name_less(k_entities[x].name, k_entities[y].name); });
    return a;
}();

constexpr std::array<uint8_t, k_count> k_by_code_point = [] {
    std::array<uint8_t, k_count> a{};
    for (int i = 0; i < k_count; ++i)
        a[i] = static_cast<uint8_t>(i);
    // The order needed by the lower_bound in html_entity_name_of. A second row with the same code
    // point would still compile, and that look-up would then return whichever row the sort put
    // first.
    std::sort(a.begin(), a.end(),
              [](uint8_t x, uint8_t y) { return k_entities[x].code_point < k_entities[y].code_point; });
    return a;
}();

// Maps a byte to its entity name, null where there is none. Rows with byte 0 are skipped;
// otherwise they would all land in slot 0, and html_encode would write a zero byte as a named
// character.
constexpr std::array<const char*, 256> k_by_byte = [] {
    std::array<const char*, 256> a{};
    for (int i = 0; i < k_count; ++i)
        if (k_entities[i].byte)
            a[k_entities[i].byte] = k_entities[i].name;
    return a;
}();

// Comparing neighbours is enough: when each sorted name is strictly less than the next, no two
// rows share a name, and a search by name has at most one answer.
constexpr bool names_unique()
{
    for (int i = 1; i < k_count; ++i)
        if (!name_less(k_entities[k_by_name[i - 1]].name, k_entities[k_by_name[i]].name))
            return false;
    return true;
}
static_assert(names_unique());

// Sizes the name buffers of both parsers. A longer name added to the table could not be found
// through them until this number is raised; html_reference_check also uses it as its limit on
// digits.
constexpr int k_max_name = 8;     // the longest name ("thetasym") has 8 characters
// One above the last code point, 0x10FFFF, so a capped number still counts as invalid and
// put_code_point turns it into U+FFFD.
constexpr int k_code_cap = 0x110000; // numbers beyond Unicode stop growing here

// Binary search for the n characters at name, case-sensitive, so "Alpha" and "alpha" are different
// rows. Returns null when there is no such name, which includes n = 0.
const HTML_EncodedChar* row_by_name(const char* name, int n)
{
    int lo = 0, hi = k_count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const char* row = k_entities[k_by_name[mid]].name;
        const int c = std::strncmp(row, name, static_cast<size_t>(n));
        // strncmp looks at n characters only, so a row that merely begins with the name also gives
        // 0. For "sup" the row "sup2" compares equal but has '2' at index 3, so the search goes on
        // to the left, where the shorter name lies.
        if (c == 0 && row[n] == 0)
            return &k_entities[k_by_name[mid]];
        if (c < 0)
            lo = mid + 1;
        else // c > 0, or the row is longer than the name and sorts after it
            hi = mid;
    }
    return nullptr;
}

// Expects a character already checked to be a hexadecimal digit. Setting bit 0x20 folds the
// letters to lower case: 'F' becomes 'f' and gives 15.
int hex_value(unsigned c) { return c <= '9' ? static_cast<int>(c - '0') : static_cast<int>((c | 0x20) - 'a' + 10); }

// Adds one digit to a number and stops at k_code_cap. Once there the value stays there, since
// multiplying it by the base cannot make it smaller, so a digit run of any length cannot overflow
// the int.
int grow(int code, int base, int digit)
{
    const int64_t v = static_cast<int64_t>(code) * base + digit;
    return v >= k_code_cap ? k_code_cap : static_cast<int>(v);
}

// The parse of one reference body over n characters of any width.
template <class C>
bool parse_reference(const C* t, int n, int& position, int& code)
{
    // Lenient parser used by the decoders. It starts at the character after '&', and the first
    // character after an optional '#' chooses between hexadecimal, decimal and name. It does not
    // consume a closing ';'; that is left to the caller. The position can move even when the
    // result is false.
    int p = position;
    // Reading past the end gives 0, which is neither a digit nor a letter, so the loops below end
    // at the text's end without bounds tests of their own. Bytes from 0x80 up become values of at
    // least 128 and fail the < 128 tests.
    auto at = [&](int i) -> unsigned { return i >= 0 && i < n ? static_cast<unsigned>(t[i]) : 0u; };
    if (at(p) == '#')
        ++p;
    const unsigned c = at(p);
    // The digit after the 'x' is required so that a name such as "xi" is not taken for a
    // hexadecimal number and reaches the name branch.
    if ((c == 'x' || c == 'X') && is_hex_digit(static_cast<int>(at(p + 1)))) {
        ++p;
        int v = 0;
        while (at(p) < 128 && is_hex_digit(static_cast<int>(at(p))))
            v = grow(v, 16, hex_value(at(p++)));
        code = v;
        position = p;
        return true;
    }
    if (c < 128 && is_digit(static_cast<int>(c))) {
        int v = 0;
        while (at(p) < 128 && is_digit(static_cast<int>(at(p))))
            v = grow(v, 10, static_cast<int>(at(p++) - '0'));
        code = v;
        position = p;
        return true;
    }
    if (c < 128 && is_alnum_ascii(static_cast<int>(c))) {
        char name[k_max_name + 1];
        int k = 0;
        // Takes the longest run of letters and digits, up to 8, and looks that up whole: "ampx" is
        // not cut back to "amp" and therefore fails. On failure the look-up sets code to '?'.
        while (k < k_max_name && at(p) < 128 && is_alnum_ascii(static_cast<int>(at(p))))
            name[k++] = static_cast<char>(at(p++));
        name[k] = 0;
        position = p;
        return html_entity_lookup(name, code);
    }
    position = p;
    return false;
}

// A decoded code point as UTF-16; numbers outside Unicode and surrogates
// become U+FFFD.
int put_code_point(char16_t* d, int code)
{
    // Surrogate numbers are refused because writing one as a unit would leave half a pair in the
    // UTF-16 text. A code of 0 is accepted and written as a zero unit.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        d[0] = 0xFFFD;
        return 1;
    }
    if (code >= 0x10000) {
        // For U+1F600 the offset v is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower
        // ten bits, 0x200, give 0xDE00. The caller's buffer must have room for two units.
        const int v = code - 0x10000;
        d[0] = static_cast<char16_t>(0xD800 | (v >> 10));
        d[1] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
        return 2;
    }
    d[0] = static_cast<char16_t>(code);
    return 1;
}

// append_bytes counts bytes, so the number of units is doubled.
void append_units(String& out, const char16_t* u, int units) { out.append_bytes(u, units * 2); }

// The 8-bit text between two references, converted to UTF-16 and appended.
void append_converted(String& out, const char* text, int n, int codepage)
{
    // Two references in a row, or one at the very start, leave an empty stretch between them.
    if (n <= 0)
        return;
    String wide;
    multibyte_to_wide(text, n, wide, codepage);
    out.append(wide);
}

// Length in bytes: a null text counts as empty and KX_ALL means up to the zero byte. Other values
// of n are returned as given, so the decoders test for a result that is not positive.
int measure(const char* text, int n)
{
    if (!text)
        return 0;
    return n == KX_ALL ? static_cast<int>(std::strlen(text)) : n;
}

// The UTF-16 counterpart of measure; n and the result are in units, not bytes.
int measure_w(const char16_t* text, int n)
{
    if (!text)
        return 0;
    if (n != KX_ALL)
        return n;
    int k = 0;
    while (text[k])
        ++k;
    return k;
}

void append_cstr(String& out, const char* s) { out.append_bytes(s, static_cast<int>(std::strlen(s))); }

void append_named(String& out, const char* name)
{
    out.append_bytes("&", 1);
    append_cstr(out, name);
    out.append_bytes(";", 1);
}

void append_numeric(String& out, unsigned v)
{
    // Filled from the end, since the digits come out lowest first. The largest 32-bit value has 10
    // digits, which with '&', '#' and ';' makes 13 characters.
    char buf[16];
    int k = sizeof buf;
    buf[--k] = ';';
    // The body runs at least once, so that 0 is written as "&#0;" and not as a reference without
    // digits.
    do {
        buf[--k] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    buf[--k] = '#';
    buf[--k] = '&';
    out.append_bytes(buf + k, static_cast<int>(sizeof buf) - k);
}

// Empties out and reserves space as an estimate only. The size is 64-bit because a caller's len *
// 3 / 2 could overflow an int; an estimate of KX_ALL / 2 or more is not reserved, and the text
// then grows as it is appended.
void reserve_for(String& out, int64_t n)
{
    out.clear();
    if (n > 0 && n < KX_ALL / 2)
        out.reserve(static_cast<int>(n));
}

// Line breaks to "<br>\r\n" (0x20) and ".  " to ".&nbsp; " (0x80), over the
// finished HTML.
void apply_text_flags(String& out, int flags)
{
    // This step has to come after the escaping: the '<' and '&' it inserts would otherwise be
    // escaped themselves. Without either flag the text is left as it is.
    if (!(flags & (HTML_TEXT_LINE_BREAKS | HTML_TEXT_KEEP_SPACING)) || out.length == 0)
        return;
    String r;
    reserve_for(r, out.length + out.length / 4 + 16);
    const char* t = out.data;
    const int n = out.length;
    int last = 0;
    for (int i = 0; i < n; ++i) {
        const char c = t[i];
        if ((flags & HTML_TEXT_LINE_BREAKS) && (c == '\r' || c == '\n')) {
            r.append_bytes(t + last, i - last);
            r.append_bytes("<br>\r\n", 6);
            // CR LF, or LF CR, counts as one break. Two equal characters are two breaks, so "\n\n"
            // gives two "<br>".
            if (i + 1 < n && (t[i + 1] == '\r' || t[i + 1] == '\n') && t[i + 1] != c)
                ++i;
            last = i + 1;
        } else if ((flags & HTML_TEXT_KEEP_SPACING) && c == '.' && i + 2 < n && t[i + 1] == ' ' && t[i + 2] == ' ') {
            r.append_bytes(t + last, i - last);
            r.append_bytes(".&nbsp; ", 8);
            // Skips the two blanks just replaced: "a.  b" becomes "a.&nbsp; b". A third blank
            // would be copied with the next stretch.
            i += 2;
            last = i + 1;
        }
    }
    r.append_bytes(t + last, n - last);
    out.take(r);
}

} // namespace

// ---------------------------------------------------------------------------
// The table

const HTML_EncodedChar* html_entity_table() { return k_entities; }

// Finds the entity name of a code point by binary search, or null when the table has none.
const char* html_entity_name_of(unsigned code)
{
    const auto* it = std::lower_bound(k_by_code_point.begin(), k_by_code_point.end(), code,
                                      [](uint8_t row, unsigned c) { return k_entities[row].code_point < c; });
    // lower_bound gives the first row that is not below the code, which may be a higher one or the
    // end, so an exact match still has to be checked.
    if (it == k_by_code_point.end() || k_entities[*it].code_point != code)
        return nullptr;
    return k_entities[*it].name;
}

// Null both for a number that is not a byte and for a byte without a name.
const char* html_entity_name_of_byte(unsigned byte) { return byte < 256 ? k_by_byte[byte] : nullptr; }

// An unknown or null name sets code to '?' and returns false, so code holds a defined value either
// way.
bool html_entity_lookup(const char* name, int& code)
{
    const HTML_EncodedChar* row = name ? row_by_name(name, static_cast<int>(std::strlen(name))) : nullptr;
    if (!row) {
        code = '?';
        return false;
    }
    code = static_cast<int>(row->code_point);
    return true;
}

// ---------------------------------------------------------------------------
// Parsing and checking references

bool html_reference_parse(const String& text, int& position, int& code)
{
    return parse_reference(text.data, text.length, position, code);
}

bool html_reference_parse_w(const String& text, int& position, int& code)
{
    // data_w is indexed in units while length counts bytes, so position here is a unit index.
    return parse_reference(text.data_w(), text.length / 2, position, code);
}

// Strict counterpart of parse_reference: the closing ';' is required, numbers need their '#', and
// a name must begin with a letter. When the form is wrong, position and code stay unchanged. A
// well-formed but unknown name also returns false, but with position moved past the ';' and code
// set to '?'.
bool html_reference_check(const String& text, int& position, int& code)
{
    const int n = text.length;
    const char* t = text.data;
    int p = position;
    enum { NAME, DECIMAL, HEX } kind = NAME;
    if (p < n && t[p] == '#') {
        ++p;
        kind = DECIMAL;
        if (p < n && (t[p] == 'x' || t[p] == 'X')) {
            ++p;
            kind = HEX;
        }
    }
    char name[k_max_name + 1];
    int k = 0;
    int v = 0;
    for (;;) {
        if (p >= n)
            return false;
        const int c = static_cast<unsigned char>(t[p]);
        if (c == ';')
            break;
        // Tested after the ';', so exactly 8 characters are still accepted. Digits count too,
        // leading zeros included: a decimal reference of nine digits is refused whatever its
        // value.
        if (k == k_max_name)
            return false;
        bool fits;
        switch (kind) {
        case DECIMAL: fits = is_digit(c); break;
        case HEX: fits = is_hex_digit(c); break;
        // Digits are allowed only after the first letter, as in "frac14".
        default: fits = k == 0 ? is_alpha_ascii(c) : is_alnum_ascii(c); break;
        }
        if (!fits)
            return false;
        if (kind == DECIMAL)
            v = grow(v, 10, c - '0');
        else if (kind == HEX)
            v = grow(v, 16, hex_value(static_cast<unsigned>(c)));
        name[k++] = static_cast<char>(c);
        ++p;
    }
    // Refuses "&;", "&#;" and "&#x;", which have nothing between the prefix and the semicolon.
    if (k == 0)
        return false;
    name[k] = 0;
    position = p + 1;
    if (kind != NAME) {
        code = v;
        return true;
    }
    return html_entity_lookup(name, code);
}

// ---------------------------------------------------------------------------
// Decoding

void html_entities_decode_w(String& out, const char* text, int n, int codepage)
{
    // Clears out before the text is read, so text must not point into out; the in-place functions
    // below decode into a separate String for this reason.
    out.clear();
    if (codepage == CP_UTF16LE) {
        const char16_t* t = reinterpret_cast<const char16_t*>(text);
        // For UTF-16 input n counts units; for the other code pages it counts bytes.
        const int units = measure_w(t, n);
        if (units <= 0)
            return;
        out.reserve(units * 2 + 2);
        int last = 0;
        for (int p = 0; p < units; ++p) {
            if (t[p] != '&')
                continue;
            int end = p + 1;
            int code = 0;
            // What does not parse stays in the text as a plain '&'. The scan goes on with the
            // character right after it, not at end, so a reference that begins within the failed
            // stretch is still found.
            if (!parse_reference(t, units, end, code))
                continue;
            append_units(out, t + last, p - last);
            char16_t u[2];
            append_units(out, u, put_code_point(u, code));
            // The semicolon is optional: "&lt b" decodes as well as "&lt;b". When it is there it
            // belongs to the reference and is dropped.
            if (end < units && t[end] == ';')
                ++end;
            last = end;
            // The loop adds one again. In "a&lt;b" the '&' is at 1 and end becomes 5, so p is set
            // to 4 and the next character looked at is the 'b' at 5.
            p = end - 1;
        }
        append_units(out, t + last, units - last);
        return;
    }
    const int len = measure(text, n);
    if (len <= 0)
        return;
    codepage_resolve(codepage);
    out.reserve(len * 2 + 2);
    int last = 0;
    for (int p = 0; p < len; ++p) {
        if (text[p] != '&')
            continue;
        int end = p + 1;
        int code = 0;
        if (!parse_reference(text, len, end, code))
            continue;
        // Only the stretches between references are converted from the code page; the references
        // themselves give code points directly and so can name characters the code page does not
        // hold.
        append_converted(out, text + last, p - last, codepage);
        char16_t u[2];
        append_units(out, u, put_code_point(u, code));
        if (end < len && text[end] == ';')
            ++end;
        last = end;
        p = end - 1;
    }
    append_converted(out, text + last, len - last, codepage);
}

void html_entities_decode_ansi(String& out, const char* text, int n)
{
    String wide;
    // Decodes by way of UTF-16, because a reference may name a character outside the ANSI code
    // page; the narrowing is done once, over the whole text.
    html_entities_decode_w(wide, text, n, CP_ANSI_CODEPAGE);
    wide_string_to_multibyte(wide, out, CP_ANSI_CODEPAGE, "?", 0);
    out.remove_char(0);
}

bool html_entities_decode_in_place(String& text)
{
    String out;
    html_entities_decode_ansi(out, text.data, text.length);
    text.take(out);
    return true;
}

// Afterwards text holds UTF-16, whatever its encoding was before. The length is halved for UTF-16
// input because the decoder expects units there.
bool html_entities_decode_to_wide(String& text, int codepage)
{
    String out;
    html_entities_decode_w(out, text.data, codepage == CP_UTF16LE ? text.length / 2 : text.length, codepage);
    text.take(out);
    return true;
}

// ---------------------------------------------------------------------------
// Encoding

void html_encode(String& out, const char* text, int n)
{
    // Works byte by byte with the names of k_by_byte, so bytes from 0x80 up are read as
    // Windows-1252: 0x80 gives "&euro;". Markup characters and double quotes have names too and
    // are escaped with the rest.
    const int len = measure(text, n);
    reserve_for(out, static_cast<int64_t>(len) * 3 / 2 + 2);
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    int last = 0;
    for (int i = 0; i < len; ++i) {
        const unsigned b = t[i];
        const char* name = k_by_byte[b];
        // Selects the bytes that must be written as a number when they have no name: 0x8E becomes
        // "&#142;". Tab, CR and LF are copied, and so is 0x7F.
        const bool control = (b < 0x20 || b >= 0x80) && b != '\t' && b != '\r' && b != '\n';
        if (!name && !control)
            continue;
        out.append_bytes(t + last, i - last);
        if (name)
            append_named(out, name);
        else
            append_numeric(out, b);
        last = i + 1;
    }
    out.append_bytes(t + last, len - last);
}

bool html_encode_in_place(String& text)
{
    String out;
    html_encode(out, text.data, text.length);
    text.take(out);
    return true;
}

// The pass functions tell html_from_wide which units to copy unchanged. This one lets double
// quotes through, which suits text between tags; html_pass_ascii escapes them too, so that its
// result also fits inside a double-quoted attribute value.
bool html_pass_keep_quotes(int c) { return c < 128 && c != '<' && c != '>' && c != '&'; }
bool html_pass_ascii(int c) { return html_pass_keep_quotes(c) && c != '"'; }

namespace {
// Used when the caller gives no pass function. It lets '<', '>' and '&' through, so text that is
// already HTML keeps its markup and only the characters from 128 up become references.
bool pass_below_128(int c) { return c < 128; }
} // namespace

// Copies the units that pass accepts and writes the others as references. An accepted unit is
// narrowed to one char, so pass must refuse values that do not fit; the functions here accept only
// values below 128.
void html_from_wide(String& out, const char16_t* text, int n, bool (*pass)(int))
{
    const int units = measure_w(text, n);
    if (units <= 0)
        return;
    if (!pass)
        pass = pass_below_128;
    reserve_for(out, static_cast<int64_t>(units) * 105 / 100 + 8);
    // Collects copied characters so that they are appended in blocks. It has to be flushed before
    // a reference is appended, or the output would be out of order.
    char run[256];
    int k = 0;
    auto flush = [&] {
        out.append_bytes(run, k);
        k = 0;
    };
    for (int i = 0; i < units; ++i) {
        const unsigned u = text[i];
        if (pass(static_cast<int>(u))) {
            run[k++] = static_cast<char>(u);
            if (k == sizeof run)
                flush();
            continue;
        }
        flush();
        if (u >= 0xD800 && u <= 0xDFFF) {
            // A pair gives one reference; a unit without its partner is no
            // character and is written as U+FFFD.
            if (u <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Joins the ten low bits of both halves: D83D DE00 gives 0xF600 + 0x10000 =
                // 0x1F600, written as "&#128512;". The second half is then skipped, so that it is
                // not taken for a lone one.
                append_numeric(out, (((u & 0x3FF) << 10) | (text[i + 1] & 0x3FFu)) + 0x10000);
                ++i;
            } else {
                append_numeric(out, 0xFFFD);
            }
            continue;
        }
        // Names are used only below 0x100; the euro sign U+20AC is written as "&#8364;" although
        // the table has a name for it.
        const char* name = u < 0x100 ? html_entity_name_of(u) : nullptr;
        if (name)
            append_named(out, name);
        else
            append_numeric(out, u);
    }
    flush();
}

void html_from_wide_string(String& out, const String& wide) { html_from_wide(out, wide.data_w(), wide.length / 2, nullptr); }

void text_to_html_basic(String& out, const char16_t* text, int n, int flags)
{
    // Needed because html_from_wide returns on an empty text before it touches out, which would
    // leave the earlier contents there.
    out.clear();
    html_from_wide(out, text, n, (flags & HTML_TEXT_KEEP_QUOTES) ? html_pass_keep_quotes : html_pass_ascii);
    apply_text_flags(out, flags);
}

void text_to_html_basic_string(String& out, const String& wide, int flags)
{
    text_to_html_basic(out, wide.data_w(), wide.length / 2, flags);
}

// Replaces the UTF-16 text by its 8-bit HTML in the same String, so the caller must read it as
// 8-bit text from then on.
bool text_to_html_basic_in_place(String& wide, int flags)
{
    String out;
    text_to_html_basic_string(out, wide, flags);
    wide.take(out);
    return true;
}

// Flags of 0 mean that double quotes are escaped and that line breaks and spacing stay as they
// are.
bool text_to_html_basic_from(const String& wide, String& out)
{
    text_to_html_basic_string(out, wide, 0);
    return true;
}

void text_to_html_escape(String& out, const char* text, int n, int flags, int codepage)
{
    out.clear();
    const int len = measure(text, n);
    if (len <= 0)
        return;
    if (codepage == CP_UTF16LE) {
        // Here n counts bytes for UTF-16 as well, unlike in html_entities_decode_w, hence the
        // division by 2.
        text_to_html_basic(out, reinterpret_cast<const char16_t*>(text), len / 2, flags);
        return;
    }
    codepage_resolve(codepage);
    reserve_for(out, static_cast<int64_t>(len) * 3 / 2 + 2);
    // Each byte the loop does not copy is converted alone; the bytes from
    // 0x80 up are converted once each.
    int high_units[128];
    // -1 marks a byte that is not converted yet. 0 cannot serve for that, since it is what a
    // failed conversion stores.
    for (int& u : high_units)
        u = -1;
    const bool keep_quotes = (flags & HTML_TEXT_KEEP_QUOTES) != 0;
    int last = 0;
    for (int i = 0; i < len; ++i) {
        // As a signed value a byte from 0x80 up is negative and fails the c >= 0x20 test below, so
        // it goes through the conversion.
        const signed char s = static_cast<signed char>(text[i]);
        const int c = s;
        const bool copied = ((c >= 0x20 && c <= 0x7F) || c == '\r' || c == '\n' || c == '\t') && c != '<' &&
                            c != '>' && c != '&' && (c != '"' || keep_quotes);
        if (copied)
            continue;
        out.append_bytes(text + last, i - last);
        last = i + 1;
        const unsigned b = static_cast<unsigned char>(text[i]);
        int unit;
        if (b >= 0x80 && high_units[b - 0x80] >= 0) {
            unit = high_units[b - 0x80];
        } else {
            String w;
            // When the conversion fails or yields nothing the unit is 0, and the byte is written
            // as "&#0;".
            unit = multibyte_to_wide(text + i, 1, w, codepage) && w.length >= 2 ? w.data_w()[0] : 0;
            if (b >= 0x80)
                high_units[b - 0x80] = unit;
        }
        // The name is chosen by the converted character, not by the byte as in html_encode: 0x80
        // in Windows-1252 becomes U+20AC, which is above the limit, and is written as "&#8364;"
        // instead of "&euro;".
        const char* name = unit < 0x100 ? html_entity_name_of(static_cast<unsigned>(unit)) : nullptr;
        if (name)
            append_named(out, name);
        else
            append_numeric(out, static_cast<unsigned>(unit));
    }
    out.append_bytes(text + last, len - last);
    apply_text_flags(out, flags);
}

void text_to_html_escape_string(String& out, const String& text, int flags, int codepage)
{
    text_to_html_escape(out, text.data, text.length, flags, codepage);
}

// Escapes into a separate String and then hands it over, because text_to_html_escape clears its
// output before it reads the input.
bool text_to_html_escape_in_place(String& text, int flags, int codepage)
{
    String out;
    text_to_html_escape_string(out, text, flags, codepage);
    text.take(out);
    return true;
}

} // namespace kx
