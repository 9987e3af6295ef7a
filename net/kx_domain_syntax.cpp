// The domain-name syntax rule (see net/kx_domain_syntax.h).

#include "net/kx_domain_syntax.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "net/kx_domain_syntax_internal.h"
#include "platform/net/pf_idn.h"

#include <cstring>
#include <initializer_list>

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

// --- Conversions ---

namespace {

// The converted UTF-16 units into out as 8-bit text: an ASCII result is
// the low byte of each unit.
bool ascii_form(const char16_t* wide, int units, String& out)
{
    if (!wide || units < 1)
        return false;
    char16_t buffer[IDN_MAX_UNITS];
    const int n = pf_idn_to_ascii(0, wide, units, buffer, IDN_MAX_UNITS);
    if (n < 1 || n > IDN_MAX_UNITS)
        return false;
    char* p = out.set_length(n);
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<char>(buffer[i] & 0xFF);
    return true;
}

bool ascii_lower(unsigned c, char want) { return (c >= 'A' && c <= 'Z' ? c + 32 : c) == static_cast<unsigned>(want); }

} // namespace

bool idn_to_ascii(String& text)
{
    if (text.length < 1)
        return false;
    String wide;
    if (!multibyte_to_wide(text.data, text.length, wide, 0))
        return false;
    String result;
    if (!ascii_form(wide.data_w(), wide.length / 2, result))
        return false;
    text.take(result);
    return true;
}

bool idn_to_ascii_w(const char16_t* text, String& out)
{
    if (!text)
        return false;
    String result;
    if (!ascii_form(text, units_of(text), result))
        return false;
    out.take(result);
    return true;
}

bool idn_to_unicode(const char* text, String& out_w)
{
    String wide;
    multibyte_to_wide(text ? text : "", KX_ALL, wide, 0);
    const int units = wide.length / 2;
    if (units > 0) {
        char16_t buffer[IDN_MAX_UNITS];
        const int n = pf_idn_to_unicode(PF_IDN_ALLOW_UNASSIGNED, wide.data_w(), units, buffer, IDN_MAX_UNITS);
        if (n > 0 && n <= IDN_MAX_UNITS) {
            out_w.set_w(buffer, n);
            return true;
        }
    }
    out_w.take(wide);
    return false;
}

bool is_punycode_name(const char* text)
{
    return text && ascii_lower(unit(text[0]), 'x') && ascii_lower(unit(text[1]), 'n') && text[2] == '-' &&
           text[3] == '-';
}

// --- Syntax over lists ---

bool domain_list_is_valid(const char* text)
{
    if (!text)
        return true;
    const char* p = text;
    if (!*p)
        return true;
    for (;;) {
        const char* end = p;
        while (*end && *end != ',')
            ++end;
        const char* a = p;
        const char* b = end;
        while (a < b && (*a == ' ' || *a == '\t' || *a == '\r' || *a == '\n'))
            ++a;
        while (b > a && (b[-1] == ' ' || b[-1] == '\t' || b[-1] == '\r' || b[-1] == '\n'))
            --b;
        if (!check(a, static_cast<int>(b - a), 0, true, false))
            return false;
        if (!*end)
            return true;
        p = end + 1;
    }
}

int skip_domain_chars(const String& text, int position)
{
    int i = position < 0 ? 0 : position;
    while (i < text.length && is_domain_char(static_cast<unsigned char>(text.data[i])))
        ++i;
    return i;
}

// --- Relations ---

namespace {

bool subdomain_of(const char* a, size_t na, const char* b, size_t nb)
{
    if (na == 0 || nb == 0 || na < nb)
        return false;
    const char* tail = a + (na - nb);
    for (size_t i = 0; i < nb; ++i) {
        unsigned x = unit(tail[i]);
        unsigned y = unit(b[i]);
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return na == nb || tail[-1] == '.';
}

} // namespace

bool domain_is_subdomain_of(const char* a, const char* b)
{
    return a && b && subdomain_of(a, std::strlen(a), b, std::strlen(b));
}

bool domain_matches_any(const char* domain, const Vector<String>& list)
{
    if (!domain)
        return false;
    const size_t n = std::strlen(domain);
    for (int i = 0; i < list.count; ++i) {
        const String* entry = list.get(i);
        if (entry && entry->length > 0 && subdomain_of(domain, n, entry->data, static_cast<size_t>(entry->length)))
            return true;
    }
    return false;
}

void domain_list_prune(Vector<String>& list)
{
    // An entry goes when another entry contains it: a strictly shorter
    // parent anywhere in the list, or an equal name earlier on.
    for (int i = 0; i < list.count;) {
        const String& x = *list.at(i);
        bool covered = false;
        for (int j = 0; j < list.count && !covered; ++j) {
            if (j == i)
                continue;
            const String& y = *list.at(j);
            if (!subdomain_of(x.data, static_cast<size_t>(x.length), y.data, static_cast<size_t>(y.length)))
                continue;
            covered = x.length != y.length || j < i;
        }
        if (covered)
            list.remove(i);
        else
            ++i;
    }
}

bool domain_strip_first_label(String& text)
{
    for (int i = 0; i < text.length; ++i)
        if (text.data[i] == '.') {
            text.remove_first(i + 1);
            return true;
        }
    return false;
}

int parent_domains(const char* domain, Vector<String>& list)
{
    if (!domain)
        return 0;
    const int n = static_cast<int>(std::strlen(domain));
    int labels = 1;
    for (int i = 0; i < n; ++i)
        labels += domain[i] == '.';
    if (labels == 4 && ipv4_loose(domain, n))
        return 0;
    int count = 0;
    for (const char* dot = std::strchr(domain, '.'); dot; dot = std::strchr(dot + 1, '.')) {
        const char* rest = dot + 1;
        if (!std::strchr(rest, '.') || is_short_suffix(rest))
            break;
        String parent;
        parent.set(rest, static_cast<int>(std::strlen(rest)));
        list.add(parent);
        ++count;
    }
    return count;
}

bool is_short_suffix(const char* text)
{
    if (!text || !is_domain_char(static_cast<unsigned char>(text[0])))
        return true;
    int labels = 1;
    int first_len = 0;
    int last_len = 0;
    for (const char* p = text; is_domain_char(static_cast<unsigned char>(*p)); ++p) {
        if (*p == '.') {
            ++labels;
            last_len = 0;
        } else {
            if (labels == 1)
                ++first_len;
            ++last_len;
        }
    }
    if (labels == 1)
        return true;
    if (labels >= 3)
        return false;
    return first_len <= 3 && last_len <= 2;
}

// --- Scans ---

void host_from_url(const char* url, String& out)
{
    const char* p = url ? url : "";
    // Browsers read a '\' as '/' after the web's special schemes (http,
    // https, ftp, ws, wss and file), so "http://evil.example\@good.example/"
    // and "http:\\evil.example" go to evil.example.
    const char* colon = p;
    if (is_ascii_letter(unit(*colon)))
        while (is_ascii_letter(unit(*colon)) || is_ascii_digit(unit(*colon)) || *colon == '+' || *colon == '-' ||
               *colon == '.')
            ++colon;
    bool special = false;
    if (*colon == ':' && colon > p) {
        String scheme;
        scheme.set(p, static_cast<int>(colon - p));
        for (const char* name : {"http", "https", "ftp", "ws", "wss", "file"})
            special = special || scheme.equals_cstr_i(name);
    }
    if (special) {
        p = colon + 1;
        while (*p == '/' || *p == '\\')
            ++p;
    } else {
        if (const char* sep = std::strstr(p, "://"))
            p = sep + 3;
        while (*p == '/')
            ++p;
    }
    // The host lies inside the authority, which ends at the first '/', '?'
    // or '#' (RFC 3986, 3.2), as a browser reads it: in
    // "http://evil.example#@good.example/" the host is evil.example.
    const char* end = p;
    while (*end && *end != '/' && *end != '?' && *end != '#' && !(special && *end == '\\'))
        ++end;
    // The user name (and password) of "user:password@host" is not part of
    // the host; the last '@' ends them, since a user name may hold one.
    for (const char* q = end; q > p; --q)
        if (q[-1] == '@') {
            p = q;
            break;
        }
    for (const char* q = p; q < end; ++q)
        if (*q == ':') {
            end = q;
            break;
        }
    if (end > p && end[-1] == '.')
        --end;
    out.set(p, static_cast<int>(end - p));
}

int domains_in_text(const String& text, Vector<String>& list, int max)
{
    int count = 0;
    const int n = text.length;
    const char* s = text.data;
    int p = 0;
    if (max < 1)
        return 0;
    while (p < n) {
        int from;
        if (n - p >= 7 && text.compare_range(p, 7, "http://", false) == 0) {
            p += 7;
            from = p;
        } else if (s[p] == '@' && p + 1 < n &&
                   (is_ascii_letter(unit(s[p + 1])) || is_ascii_digit(unit(s[p + 1])))) {
            from = p + 1;
        } else if (n - p >= 4 && text.compare_range(p, 4, "www.", false) == 0) {
            from = p;
        } else {
            ++p;
            continue;
        }
        const int e = skip_domain_chars(text, from);
        if (e == from) {
            p = from + 1;
            continue;
        }
        int a = from;
        int b = e;
        while (a < b && s[a] == '.')
            ++a;
        while (b > a && s[b - 1] == '.')
            --b;
        if (check(s + a, b - a, 0, true, false)) {
            String domain;
            domain.set(s + a, b - a);
            list.add(domain);
            if (++count >= max)
                break;
        }
        p = e;
    }
    return count;
}

} // namespace kx
