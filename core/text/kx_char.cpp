/*
 * Tests character class and changes case in place for ASCII bytes, Windows-1252 bytes and UTF-16
 * units. Five loops are written once as templates; a rule set gives them the character type, class
 * tests and conversions, and the exported functions pair a loop with a rule set. The wide rules go
 * through the wchar_ functions, which look at char_hooks on each call, so char_hooks_bind has to
 * run before other threads convert wide text. The loops keep the text's length and return the
 * number of changed characters.
 */
#include "core/text/kx_char.h"

#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_unicode.h"

namespace kx {

CharHooks char_hooks;

void char_hooks_bind()
{
    // Returning here leaves the hooks as they were, null at start, and the wchar_ functions then
    // use their own ranges.
    if (!pf_unicode_tables_present())
        return;
    char_hooks.is_char_lower_w = pf_is_char_lower_w;
    char_hooks.is_char_upper_w = pf_is_char_upper_w;
    char_hooks.is_char_alpha_w = pf_is_char_alpha_w;
    char_hooks.char_lower_w = pf_char_lower_w;
    char_hooks.char_upper_w = pf_char_upper_w;
}

bool wchar_is_alpha(int c)
{
    // The range test has to come before the cast to char16_t: 0x10041 would be cut to 0x0041 and
    // taken for 'A'.
    if (c < 0 || c > 0xFFFF)
        return false;
    if (auto hook = char_hooks.is_char_alpha_w)
        return hook(static_cast<char16_t>(c)) != 0;
    return is_alpha_ascii(c);
}

bool wchar_is_lower(int c)
{
    if (c < 0 || c > 0xFFFF)
        return false;
    if (auto hook = char_hooks.is_char_lower_w)
        return hook(static_cast<char16_t>(c)) != 0;
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFF && c != 0xF7);
}

bool wchar_is_upper(int c)
{
    if (c < 0 || c > 0xFFFF)
        return false;
    if (auto hook = char_hooks.is_char_upper_w)
        return hook(static_cast<char16_t>(c)) != 0;
    // Y with diaeresis is U+0178 in UTF-16 (0x9F is its Windows-1252 byte
    // and a control here), so that lowering a text reaches it.
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x178;
}

char16_t wchar_lower(char16_t c)
{
    if (auto hook = char_hooks.char_lower_w)
        return hook(c);
    // Partners in these ranges are 32 apart: 0xC9 gives 0xE9. Without its exclusion the
    // multiplication sign 0xD7 would turn into the division sign 0xF7.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    return c == 0x178 ? char16_t{0xFF} : c;
}

char16_t wchar_upper(char16_t c)
{
    if (auto hook = char_hooks.char_upper_w)
        return hook(c);
    // The range stops at 0xFE because 0xFF - 32 is 0xDF, the sharp s; 0xFF gets its own case
    // below.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 32);
    return c == 0xFF ? char16_t{0x178} : c;
}

namespace {

// The three rule sets the text conversions run with. Each reads a character
// as its unsigned value.
struct AsciiRules {
    using Char = char;
    // Where char is signed, byte 0xE9 is negative; going through unsigned char makes it 233
    // instead of a huge unsigned value.
    static unsigned value(char c) { return static_cast<unsigned char>(c); }
    static bool is_letter(unsigned c) { return is_alpha_ascii(static_cast<int>(c)); }
    static bool is_lower(unsigned c) { return is_lower_ascii(static_cast<int>(c)); }
    static bool is_upper(unsigned c) { return is_upper_ascii(static_cast<int>(c)); }
    static char lower(unsigned c) { return static_cast<char>(char_lower_ascii(static_cast<int>(c))); }
    static char upper(unsigned c) { return static_cast<char>(char_upper_ascii(static_cast<int>(c))); }
    // Bytes above 0x7F never break a word.
    static bool breaks_word(unsigned c) { return c < 0x80 && (c >= ' ' || c == '\r' || c == '\n'); }
};

struct Latin1Rules {
    using Char = char;
    static unsigned value(char c) { return static_cast<unsigned char>(c); }
    static bool is_letter(unsigned c) { return is_letter_latin1(static_cast<unsigned char>(c)); }
    static bool is_lower(unsigned c) { return is_lower_latin1(static_cast<unsigned char>(c)); }
    static bool is_upper(unsigned c) { return is_upper_latin1(static_cast<unsigned char>(c)); }
    static char lower(unsigned c) { return static_cast<char>(char_lower_latin1(static_cast<unsigned char>(c))); }
    static char upper(unsigned c) { return static_cast<char>(char_upper_latin1(static_cast<unsigned char>(c))); }
    // Sharp s is a letter without case: it continues the word.
    static bool breaks_word(unsigned c) { return c != 0xDF && (c >= ' ' || c == '\r' || c == '\n'); }
};

struct WideRules {
    using Char = char16_t;
    static unsigned value(char16_t c) { return c; }
    static bool is_letter(unsigned c) { return wchar_is_alpha(static_cast<int>(c)); }
    static bool is_lower(unsigned c) { return wchar_is_lower(static_cast<int>(c)); }
    static bool is_upper(unsigned c) { return wchar_is_upper(static_cast<int>(c)); }
    static char16_t lower(unsigned c) { return wchar_lower(static_cast<char16_t>(c)); }
    static char16_t upper(unsigned c) { return wchar_upper(static_cast<char16_t>(c)); }
    static bool breaks_word(unsigned c) { return c >= ' ' || c == '\r' || c == '\n'; }
};

// The loops reject n below 1 before calling this, so KX_ALL has to be positive to get here. With
// another n, p must hold that many characters; a zero among them does not end the work.
int text_count(const char* p, int n) { return n == KX_ALL ? cstr_length(p) : n; }
int text_count(const char16_t* p, int n) { return n == KX_ALL ? wcstr_length(p) : n; }

// Stores v at p[i]; true when that changed the character.
template <class C>
bool store(C* p, int i, C v)
{
    // A hook may call a unit upper case and still convert it to itself; such a unit is not
    // counted.
    if (p[i] == v)
        return false;
    p[i] = v;
    return true;
}

template <class R>
int to_lower_text(typename R::Char* p, int n)
{
    if (!p || n < 1)
        return 0;
    n = text_count(p, n);
    int changed = 0;
    for (int i = 0; i < n; ++i)
        if (R::is_upper(R::value(p[i])))
            changed += store(p, i, R::lower(R::value(p[i])));
    return changed;
}

template <class R>
int to_upper_text(typename R::Char* p, int n)
{
    if (!p || n < 1)
        return 0;
    n = text_count(p, n);
    int changed = 0;
    for (int i = 0; i < n; ++i)
        if (R::is_lower(R::value(p[i])))
            changed += store(p, i, R::upper(R::value(p[i])));
    return changed;
}

template <class R>
int swap_case_text(typename R::Char* p, int n)
{
    if (!p || n < 1)
        return 0;
    n = text_count(p, n);
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        unsigned c = R::value(p[i]);
        if (R::is_upper(c))
            changed += store(p, i, R::lower(c));
        else if (R::is_lower(c))
            changed += store(p, i, R::upper(c));
    }
    return changed;
}

// While start is set, the next letter opens a sentence. In "HELLO. WORLD" H stays and clears
// start, ELLO is lowered, the point with its blank sets start again, W stays and ORLD is lowered:
// "Hello. World", 8 changes.
template <class R>
int sentence_case_text(typename R::Char* p, int n)
{
    if (!p || n < 1)
        return 0;
    n = text_count(p, n);
    int changed = 0;
    bool start = true;
    for (int i = 0; i < n; ++i) {
        unsigned c = R::value(p[i]);
        if (start) {
            if (R::is_letter(c)) {
                start = false;
                if (R::is_lower(c))
                    changed += store(p, i, R::upper(c));
            }
        } else if (c == '\r' || c == '\n' || c == '\t') {
            start = true;
        } else if ((c == '.' || c == '?' || c == '!') && i + 1 < n && is_blank_char(static_cast<int>(R::value(p[i + 1])))) {
            // The test of i + 1 against n keeps the look-ahead inside the text. The point in
            // "3.14" has no blank after it and starts nothing.
            start = true;
            ++i;
        } else if (R::is_upper(c)) {
            changed += store(p, i, R::lower(c));
        }
    }
    return changed;
}

// While word_start is set, the next cased letter opens a word. "o'NEIL 4TH" becomes "O'neil 4Th":
// o is raised, the apostrophe leaves word_start alone, NEIL is lowered, the blank and the 4 set
// it, T stays and H is lowered; 6 changes.
template <class R>
int title_case_text(typename R::Char* p, int n)
{
    if (!p || n < 1)
        return 0;
    n = text_count(p, n);
    int changed = 0;
    bool word_start = true;
    for (int i = 0; i < n; ++i) {
        unsigned c = R::value(p[i]);
        // Case is tested before breaks_word, which also answers true for ordinary letters; the
        // other order would start a word at each of them.
        if (R::is_lower(c)) {
            if (word_start)
                changed += store(p, i, R::upper(c));
            word_start = false;
        } else if (R::is_upper(c)) {
            if (!word_start)
                changed += store(p, i, R::lower(c));
            word_start = false;
        } else if (c != '\'' && R::breaks_word(c)) {
            word_start = true;
        }
    }
    return changed;
}

} // namespace

int cstr_to_lower_ascii(char* p, int n) { return to_lower_text<AsciiRules>(p, n); }
int cstr_to_upper_ascii(char* p, int n) { return to_upper_text<AsciiRules>(p, n); }
int cstr_to_lower_latin1(char* p, int n) { return to_lower_text<Latin1Rules>(p, n); }
int cstr_to_upper_latin1(char* p, int n) { return to_upper_text<Latin1Rules>(p, n); }
int cstr_swap_case_latin1(char* p, int n) { return swap_case_text<Latin1Rules>(p, n); }
int wcstr_to_lower(char16_t* p, int n) { return to_lower_text<WideRules>(p, n); }
int wcstr_to_upper(char16_t* p, int n) { return to_upper_text<WideRules>(p, n); }
int wcstr_swap_case(char16_t* p, int n) { return swap_case_text<WideRules>(p, n); }

int cstr_sentence_case(char* p, int n) { return sentence_case_text<AsciiRules>(p, n); }
int cstr_sentence_case_latin1(char* p, int n) { return sentence_case_text<Latin1Rules>(p, n); }
int wcstr_sentence_case(char16_t* p, int n) { return sentence_case_text<WideRules>(p, n); }

int cstr_title_case(char* p, int n) { return title_case_text<AsciiRules>(p, n); }
int cstr_title_case_latin1(char* p, int n) { return title_case_text<Latin1Rules>(p, n); }
int wcstr_title_case(char16_t* p, int n) { return title_case_text<WideRules>(p, n); }

const char* yes_no_text(bool value) { return value ? "Yes" : "No"; }

int hex_pair_value(int c1, int c2)
{
    // hex_digit_value does not check its argument, hence the test first. '4' and 'f' give 16 x 4 +
    // 15 = 79; results lie in 0-255, so -1 cannot be mistaken for one.
    if (!is_hex_digit(c1) || !is_hex_digit(c2))
        return -1;
    return 16 * hex_digit_value(c1) + hex_digit_value(c2);
}

} // namespace kx
