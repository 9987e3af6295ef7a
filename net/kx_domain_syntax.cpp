// The domain-name syntax rule (see net/kx_domain_syntax.h).

#include "net/kx_domain_syntax.h"

#include "core/string/kx_string.h"
#include "net/kx_domain_syntax_internal.h"

#include <cstring>

namespace kx {

namespace {

inline unsigned unit(char c) { return static_cast<unsigned char>(c); }
inline unsigned unit(char16_t c) { return c; }

bool is_ascii_letter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(unsigned c) { return c >= '0' && c <= '9'; }

template <class Ch>
bool ipv4_loose(const Ch* text, int n)
{
    int i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= n || unit(text[i]) != '.')
                return false;
            ++i;
        }
        if (i >= n || !is_ascii_digit(unit(text[i])))
            return false;
        unsigned value = 0;
        while (i < n && is_ascii_digit(unit(text[i]))) {
            value = value * 10 + (unit(text[i]) - '0');
            if (value > 255)
                return false;
            ++i;
        }
    }
    return true;
}

template <class Ch>
bool equals_localhost(const Ch* text, int n)
{
    static const char k_localhost[] = "localhost";
    if (n != 9)
        return false;
    for (int i = 0; i < 9; ++i) {
        unsigned c = unit(text[i]);
        if (c >= 'A' && c <= 'Z')
            c += 32;
        if (c != static_cast<unsigned>(k_localhost[i]))
            return false;
    }
    return true;
}

bool starts_with_xn(const char* label, int n)
{
    return n >= 4 && std::memcmp(label, "xn--", 4) == 0;
}
bool starts_with_xn(const char16_t* label, int n)
{
    return n >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

// An internationalised top-level domain as typed: 2 to 63 units of letters,
// digits, '-' and units from 128 up, at least one from 128 up.
template <class Ch>
bool is_unicode_last_label(const Ch* label, int n)
{
    if (n < 2 || n > 63)
        return false;
    bool wide = false;
    for (int i = 0; i < n; ++i) {
        const unsigned c = unit(label[i]);
        if (c >= 128)
            wide = true;
        else if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-')
            return false;
    }
    return wide;
}

template <class Ch>
bool last_label_ok(const Ch* label, int n, bool xn_form, bool unicode_last_label)
{
    if (xn_form && starts_with_xn(label, n)) {
        if (n < 5 || n > 64)
            return false;
        for (int i = 0; i < n; ++i) {
            const unsigned c = unit(label[i]);
            if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-')
                return false;
        }
        return true;
    }
    if (n >= 2 && n <= 32) {
        bool letters = true;
        for (int i = 0; i < n && letters; ++i)
            letters = is_ascii_letter(unit(label[i]));
        if (letters)
            return true;
    }
    return unicode_last_label && is_unicode_last_label(label, n);
}

template <class Ch>
bool check(const Ch* text, int n, int flags, bool xn_form, bool unicode_last_label)
{
    if (!text || n < 0)
        return false;
    if ((flags & DOMAIN_TRAILING_DOT) && n > 0 && unit(text[n - 1]) == '.')
        --n;
    if (n < ((flags & DOMAIN_RELAXED) ? 2 : 4) || n > 255)
        return false;
    int labels = 1;
    for (int i = 0; i < n; ++i)
        labels += unit(text[i]) == '.';
    if (labels < ((flags & DOMAIN_RELAXED) ? 1 : 2))
        return !(flags & DOMAIN_NO_LOCALHOST) && equals_localhost(text, n);
    if (!(flags & DOMAIN_NO_IPV4) && labels == 4 && ipv4_loose(text, n))
        return true;
    int start = 0;
    int remaining = labels; // labels from the current one to the end
    while (remaining > 0) {
        int end = start;
        while (end < n && unit(text[end]) != '.')
            ++end;
        const Ch* label = text + start;
        const int len = end - start;
        if (len > 0 && (unit(label[0]) == '-' || unit(label[len - 1]) == '-'))
            return false;
        if (remaining == 1) {
            if (!last_label_ok(label, len, xn_form, unicode_last_label))
                return false;
        } else {
            if (len < 1)
                return false;
            for (int i = 0; i < len; ++i) {
                const unsigned c = unit(label[i]);
                if (!is_domain_char(static_cast<int>(c)) && !(c == '_' && remaining >= 3))
                    return false;
            }
        }
        start = end + 1;
        --remaining;
    }
    return true;
}

int units_of(const char16_t* text)
{
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

bool is_domain_char(int c)
{
    const unsigned u = static_cast<unsigned>(c);
    return u >= 128 || is_ascii_letter(u) || is_ascii_digit(u) || u == '.' || u == '-';
}

bool domain_syntax_check(const char* text, int n, int flags, bool unicode_last_label)
{
    return check(text, n, flags, true, unicode_last_label);
}

bool domain_syntax_check_w(const char16_t* text, int n, bool unicode_last_label)
{
    return check(text, n, 0, false, unicode_last_label);
}

bool ipv4_text_loose(const char* text, int n) { return text && ipv4_loose(text, n); }
bool ipv4_text_loose_w(const char16_t* text, int n) { return text && ipv4_loose(text, n); }

bool domain_name_is_valid(const char* text, int flags)
{
    return text && check(text, static_cast<int>(std::strlen(text)), flags, true, false);
}

bool domain_name_is_valid(const String& text, int flags)
{
    return check(text.data ? text.data : "", text.length, flags, true, false);
}

bool domain_name_is_valid_w(const char16_t* text)
{
    return text && check(text, units_of(text), 0, false, false);
}

bool domain_name_is_valid_w(const String& text_w)
{
    return check(text_w.data ? text_w.data_w() : u"", text_w.length / 2, 0, false, false);
}

} // namespace kx
