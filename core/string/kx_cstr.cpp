#include "core/string/kx_cstr.h"

#include "core/text/kx_char.h"
#include "core/string/kx_format.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_unicode.h"

#include <cstring>

namespace kx {

namespace {

const char* text_or_empty(const char* s) { return s ? s : ""; }
const char16_t* text_or_empty(const char16_t* s) { return s ? s : u""; }

int sign_of(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Case-insensitive 8-bit comparisons fold A-Z only, whatever the locale.
unsigned fold_ascii(char c) { return char_lower_ascii(static_cast<unsigned char>(c)); }
unsigned fold_ascii_w(char16_t c) { return c >= 'A' && c <= 'Z' ? c + 32u : c; }

bool blank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool line_break(unsigned c) { return c == '\r' || c == '\n'; }

template <class C>
bool text_is_blank(const C* s)
{
    if (!s)
        return true;
    for (; *s; ++s)
        if (!blank(*s))
            return false;
    return true;
}

template <class C>
bool text_ends_with_blank(const C* s, int len)
{
    return len > 0 && blank(s[len - 1]);
}

template <class C>
bool range_has_line_break(const C* p, int n)
{
    if (!p || n < 1)
        return false;
    for (int i = 0; i < n; ++i)
        if (line_break(p[i]))
            return true;
    return false;
}

// Characters compared as unsigned values.
template <class C>
int text_compare(const C* a, const C* b)
{
    a = text_or_empty(a);
    b = text_or_empty(b);
    for (;; ++a, ++b) {
        if (*a != *b)
            return static_cast<unsigned>(*a) < static_cast<unsigned>(*b) ? -1 : 1;
        if (!*a)
            return 0;
    }
}

// The first n characters of a and b compared ignoring ASCII case, stopping
// at a shared zero.
int compare_n_ascii_i(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        unsigned ca = fold_ascii(a[i]);
        unsigned cb = fold_ascii(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

template <class C, class Fold>
int compare_wild(const C* s, const C* pattern, int n, Fold fold)
{
    if (!s || !pattern || n < 1)
        return 0;
    for (int i = 0; i < n; ++i) {
        if (pattern[i] == '?')
            continue;
        unsigned cs = fold(s[i]);
        unsigned cp = fold(pattern[i]);
        if (cs != cp)
            return cs < cp ? -1 : 1;
    }
    return 0;
}

template <class C>
const C* next_line(const C* s)
{
    if (!s)
        return nullptr;
    for (; *s; ++s) {
        if (line_break(*s)) {
            // CR LF and LF CR are one break.
            if ((s[1] == '\r' || s[1] == '\n') && s[1] != s[0])
                return s + 2;
            return s + 1;
        }
    }
    return s;
}

template <class C>
int line_count(const C* s)
{
    if (!s)
        return 0;
    int lines = 0;
    while (*s) {
        s = next_line(s);
        ++lines;
    }
    return lines;
}

template <class C>
int count_lines(const C* p, int n)
{
    if (!p || n < 1)
        return 0;
    int breaks = 0;
    for (int i = 0; i < n; ++i) {
        if (!line_break(p[i]))
            continue;
        ++breaks;
        if (i + 1 < n && line_break(p[i + 1]) && p[i + 1] != p[i])
            ++i;
    }
    return breaks + (line_break(p[n - 1]) ? 0 : 1);
}

template <class C, class IsLetter>
int count_words(const C* p, int n, IsLetter is_letter)
{
    if (!p || n < 1)
        return 0;
    int words = 0;
    bool in_word = false;
    for (int i = 0; i < n; ++i) {
        bool letter = is_letter(p[i]);
        if (letter && !in_word)
            ++words;
        in_word = letter;
    }
    return words;
}

template <class C>
int find_amp_or_question(const C* p, int n)
{
    if (!p || n < 1)
        return -1;
    for (int i = 0; i < n; ++i)
        if (p[i] == '&' || p[i] == '?')
            return i;
    return -1;
}

template <class C>
int index_in(const C* s, const C* found)
{
    return found ? static_cast<int>(found - s) : -1;
}

template <class C>
const C* last_backslash(const C* s)
{
    if (!s)
        return nullptr;
    const C* last = nullptr;
    for (; *s; ++s)
        if (*s == '\\')
            last = s;
    return last;
}

template <class C>
const C* find_first_of(const C* s, const C* set)
{
    if (!s || !set || !*set)
        return nullptr;
    for (; *s; ++s)
        for (const C* m = set; *m; ++m)
            if (*s == *m)
                return s;
    return nullptr;
}

template <class C>
int skip_while(C*& p, bool (*keep)(unsigned))
{
    if (!p)
        return 0;
    C* start = p;
    while (*p && keep(static_cast<unsigned>(*p)))
        ++p;
    return static_cast<int>(p - start);
}

bool is_space(unsigned c) { return c == ' '; }

template <class C>
bool skip_past_quote(C*& p)
{
    if (!p)
        return false;
    while (*p && *p != '"')
        ++p;
    if (!*p)
        return false;
    ++p;
    return true;
}

// [begin, end) without its outer blanks.
void trim(const char*& begin, const char*& end)
{
    while (begin < end && blank(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && blank(static_cast<unsigned char>(end[-1])))
        --end;
}

void set_value(String& out, const char* begin, const char* end, int flags)
{
    if (!(flags & 4))
        trim(begin, end);
    out.set(begin, static_cast<int>(end - begin));
}

const char* line_end(const char* s)
{
    while (*s && !line_break(static_cast<unsigned char>(*s)))
        ++s;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Lengths and emptiness

int cstr_length(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

int wcstr_length(const char16_t* s)
{
    if (!s)
        return 0;
    const char16_t* p = s;
    while (*p)
        ++p;
    return static_cast<int>(p - s);
}

int cstr_length_max(const char* p, int n)
{
    if (!p || n < 1)
        return 0;
    return static_cast<int>(strnlen(p, static_cast<size_t>(n)));
}

int wcstr_length_max(const char16_t* p, int n)
{
    if (!p || n < 1)
        return 0;
    int len = 0;
    while (len < n && p[len])
        ++len;
    return len;
}

int cstr_length_safe(const char* s) { return cstr_length(s); }
int wcstr_length_units(const char16_t* s) { return wcstr_length(s); }

bool cstr_is_empty(const char* s) { return !s || !*s; }
bool wcstr_is_empty(const char16_t* s) { return !s || !*s; }
bool cstr_is_blank(const char* s) { return text_is_blank(reinterpret_cast<const unsigned char*>(s)); }
bool wcstr_is_blank(const char16_t* s) { return text_is_blank(s); }

bool cstr_has_blank(const char* s) { return cstr_find_first_of(s, " \r\n\t") != nullptr; }

bool cstr_starts_with_blank(const char* s) { return s && blank(static_cast<unsigned char>(*s)); }
bool wcstr_starts_with_blank(const char16_t* s) { return s && blank(*s); }
bool cstr_ends_with_blank(const char* s) { return text_ends_with_blank(reinterpret_cast<const unsigned char*>(s), cstr_length(s)); }
bool wcstr_ends_with_blank(const char16_t* s) { return text_ends_with_blank(s, wcstr_length(s)); }
bool cstr_has_outer_blank(const char* s) { return cstr_starts_with_blank(s) || cstr_ends_with_blank(s); }
bool wcstr_has_outer_blank(const char16_t* s) { return wcstr_starts_with_blank(s) || wcstr_ends_with_blank(s); }

bool cstr_ends_with_line_break(const char* s)
{
    int len = cstr_length(s);
    return len == 0 || line_break(static_cast<unsigned char>(s[len - 1]));
}

char cstr_last_char(const char* s)
{
    int len = cstr_length(s);
    return len ? s[len - 1] : 0;
}

char16_t wcstr_last_char(const char16_t* s)
{
    int len = wcstr_length(s);
    return len ? s[len - 1] : 0;
}

bool mem_has_line_break(const char* p, int n) { return range_has_line_break(p, n); }
bool wmem_has_line_break(const char16_t* p, int n) { return range_has_line_break(p, n); }

bool mem_is_all_zero(const void* p, int n)
{
    if (!p || n < 1)
        return false;
    const auto* b = static_cast<const unsigned char*>(p);
    return b[0] == 0 && std::memcmp(b, b + 1, static_cast<size_t>(n) - 1) == 0;
}

// ---------------------------------------------------------------------------
// Equality and ordering

bool cstr_equals(const char* a, const char* b) { return std::strcmp(text_or_empty(a), text_or_empty(b)) == 0; }
bool wcstr_equals(const char16_t* a, const char16_t* b) { return text_compare(a, b) == 0; }
bool cstr_equals_i(const char* a, const char* b) { return cstr_compare_i(a, b) == 0; }
bool wcstr_equals_i(const char16_t* a, const char16_t* b) { return pf_compare_i_w(a, -1, b, -1) == 0; }

bool wmem_equals(const char16_t* a, const char16_t* b, int n)
{
    if (n < 1)
        return true;
    if (!a || !b)
        return (!a || !*a) && (!b || !*b);
    return std::memcmp(a, b, static_cast<size_t>(n) * 2) == 0;
}

bool wmem_equals_i(const char16_t* a, const char16_t* b, int n)
{
    if (n < 1)
        return true;
    if (!a || !b)
        return (!a || !*a) && (!b || !*b);
    for (int i = 0; i < n; ++i) {
        unsigned ca = fold_ascii_w(a[i]);
        if (ca != fold_ascii_w(b[i]))
            return false;
        if (!ca)
            return true;
    }
    return true;
}

int cstr_compare(const char* a, const char* b) { return sign_of(std::strcmp(text_or_empty(a), text_or_empty(b))); }
int wcstr_compare(const char16_t* a, const char16_t* b) { return text_compare(a, b); }

int cstr_compare_i(const char* a, const char* b)
{
    return compare_n_ascii_i(text_or_empty(a), text_or_empty(b), KX_ALL);
}

int wcstr_compare_i(const char16_t* a, const char16_t* b) { return pf_compare_i_w(a, -1, b, -1); }
int wcstr_compare_i_entry(const char16_t* a, const char16_t* b) { return wcstr_compare_i(a, b); }
int cstr_compare_case(const char* a, const char* b, bool exact) { return exact ? cstr_compare(a, b) : cstr_compare_i(a, b); }

int cstr_compare_n_i(const char* a, const char* b, int n)
{
    if (!a || !b || n < 1)
        return 0;
    return compare_n_ascii_i(a, b, n);
}

int mem_compare(const void* a, const void* b, int n)
{
    if (!a || !b || n < 1)
        return 0;
    return sign_of(std::memcmp(a, b, static_cast<size_t>(n)));
}

int wmem_compare(const char16_t* a, const char16_t* b, int n)
{
    if (n < 1)
        return 0;
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

int wmem_compare_i(const char16_t* a, const char16_t* b, int n)
{
    if (n < 1)
        return 0;
    return pf_compare_i_w(a, n, b, n);
}

int mem_compare_wild(const char* s, const char* pattern, int n)
{
    return compare_wild(s, pattern, n, [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); });
}

int mem_compare_wild_i(const char* s, const char* pattern, int n)
{
    return compare_wild(s, pattern, n, [](char c) { return static_cast<unsigned>(char_upper_ascii(static_cast<unsigned char>(c))); });
}

int wmem_compare_wild(const char16_t* s, const char16_t* pattern, int n)
{
    return compare_wild(s, pattern, n, [](char16_t c) { return static_cast<unsigned>(c); });
}

int wmem_compare_wild_i(const char16_t* s, const char16_t* pattern, int n)
{
    return compare_wild(s, pattern, n, [](char16_t c) { return static_cast<unsigned>(wchar_upper(c)); });
}

int u32x3_compare(const uint32_t* a, const uint32_t* b)
{
    if (!a || !b)
        return 0;
    for (int i = 0; i < 3; ++i) {
        // The wrapped difference read as signed: values more than 2^31 apart
        // order the other way, as the stored comparisons always have.
        auto d = static_cast<int32_t>(a[i] - b[i]);
        if (d)
            return d < 0 ? -1 : 1;
    }
    return 0;
}

int cstr_common_prefix_i(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    int i = 0;
    while (a[i] && b[i] && fold_ascii(a[i]) == fold_ascii(b[i]))
        ++i;
    return i;
}

// ---------------------------------------------------------------------------
// Searching

const char* cstr_find_text(const char* hay, const char* needle, bool exact)
{
    if (!hay || cstr_is_empty(needle))
        return nullptr;
    if (exact)
        return std::strstr(hay, needle);
    const unsigned first = fold_ascii(*needle);
    for (; *hay; ++hay) {
        if (fold_ascii(*hay) != first)
            continue;
        int i = 1;
        while (needle[i] && fold_ascii(hay[i]) == fold_ascii(needle[i]))
            ++i;
        if (!needle[i])
            return hay;
    }
    return nullptr;
}

int cstr_index_of_text_i(const char* hay, const char* needle) { return index_in(hay, cstr_find_text(hay, needle, false)); }

const char16_t* wcstr_find_text(const char16_t* hay, const char16_t* needle)
{
    if (!hay)
        return nullptr;
    int m = wcstr_length(needle);
    if (m == 0)
        return hay;
    for (; *hay; ++hay)
        if (*hay == *needle && wcstr_length_max(hay, m) == m && std::memcmp(hay, needle, static_cast<size_t>(m) * 2) == 0)
            return hay;
    return nullptr;
}

const char16_t* wmem_find_text(const char16_t* hay, int n, const char16_t* needle, bool exact)
{
    if (!hay)
        return nullptr;
    if (n == KX_ALL)
        n = wcstr_length(hay);
    int m = wcstr_length(needle);
    if (m == 0 || n < m)
        return nullptr;
    for (int i = 0; i <= n - m; ++i) {
        if (exact ? (hay[i] == needle[0] && std::memcmp(hay + i, needle, static_cast<size_t>(m) * 2) == 0)
                  : pf_compare_i_w(hay + i, m, needle, m) == 0)
            return hay + i;
    }
    return nullptr;
}

bool cstr_contains(const char* hay, const char* needle) { return cstr_find_text(hay, needle, true) != nullptr; }
bool cstr_contains_i(const char* hay, const char* needle) { return cstr_find_text(hay, needle, false) != nullptr; }
bool wcstr_contains(const char16_t* hay, const char16_t* needle) { return hay && wcstr_find_text(hay, needle) != nullptr; }

const char* cstr_find_char(const char* s, int c) { return s ? std::strchr(s, c) : nullptr; }

const char16_t* wcstr_find_char(const char16_t* s, char16_t c)
{
    if (!s)
        return nullptr;
    for (;; ++s) {
        if (*s == c)
            return s;
        if (!*s)
            return nullptr;
    }
}

const char* cstr_find_char_i(const char* s, int c)
{
    if (!s)
        return nullptr;
    const unsigned want = fold_ascii(static_cast<char>(c));
    for (;; ++s) {
        if (fold_ascii(*s) == want)
            return s;
        if (!*s)
            return nullptr;
    }
}

const char16_t* wcstr_find_char_i(const char16_t* s, char16_t c)
{
    if (!s)
        return nullptr;
    const char16_t want = wchar_lower(c);
    for (;; ++s) {
        if (wchar_lower(*s) == want)
            return s;
        if (!*s)
            return nullptr;
    }
}

int cstr_index_of_char(const char* s, int c) { return index_in(s, cstr_find_char(s, c)); }
int wcstr_index_of_char(const char16_t* s, char16_t c) { return index_in(s, wcstr_find_char(s, c)); }

bool cstr_has_char(const char* set, int c) { return static_cast<char>(c) != 0 && cstr_find_char(set, c) != nullptr; }
bool wcstr_has_char(const char16_t* set, char16_t c) { return c != 0 && wcstr_find_char(set, c) != nullptr; }

const char* cstr_find_first_of(const char* s, const char* set) { return find_first_of(s, set); }
const char16_t* wcstr_find_first_of(const char16_t* s, const char16_t* set) { return find_first_of(s, set); }
bool cstr_has_any_of(const char* s, const char* set) { return find_first_of(s, set) != nullptr; }
bool wcstr_has_any_of(const char16_t* s, const char16_t* set) { return find_first_of(s, set) != nullptr; }

int cstr_index_of_any_of(const char* s) { return index_in(s, find_first_of(s, "> \t\r\n?\xA0")); }
int wcstr_index_of_any_of(const char16_t* s) { return index_in(s, find_first_of(s, u"\r\n")); }

const char* cstr_last_backslash(const char* s) { return last_backslash(s); }
const char16_t* wcstr_last_backslash(const char16_t* s) { return last_backslash(s); }
int cstr_last_backslash_index(const char* s) { return index_in(s, last_backslash(s)); }
int wcstr_last_backslash_index(const char16_t* s) { return index_in(s, last_backslash(s)); }

int mem_find_byte(const void* p, int n, int c)
{
    if (!p || n < 1)
        return -1;
    const void* hit = std::memchr(p, static_cast<unsigned char>(c), static_cast<size_t>(n));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - static_cast<const char*>(p)) : -1;
}

int wmem_find_unit(const char16_t* p, int n, char16_t c)
{
    if (!p || n < 1)
        return -1;
    for (int i = 0; i < n; ++i)
        if (p[i] == c)
            return i;
    return -1;
}

int mem_find_amp_or_question(const char* p, int n) { return find_amp_or_question(p, n); }
int wmem_find_amp_or_question(const char16_t* p, int n) { return find_amp_or_question(p, n); }

const char* cstr_next_line(const char* s) { return next_line(s); }
const char16_t* wcstr_next_line(const char16_t* s) { return next_line(s); }
int cstr_line_count(const char* s) { return line_count(s); }
int wcstr_line_count(const char16_t* s) { return line_count(s); }
int mem_count_lines(const char* p, int n) { return count_lines(reinterpret_cast<const unsigned char*>(p), n); }
int wmem_count_lines(const char16_t* p, int n) { return count_lines(p, n); }

int cstr_count_words(const char* p, int n)
{
    if (n == KX_ALL)
        n = cstr_length(p);
    return count_words(p, n, [](char c) { return is_letter_latin1(static_cast<unsigned char>(c)); });
}

int wcstr_count_words(const char16_t* p, int n)
{
    if (n == KX_ALL)
        n = wcstr_length(p);
    return count_words(p, n, [](char16_t c) { return wchar_is_alpha(c); });
}

// ---------------------------------------------------------------------------
// Prefixes, suffixes and lists

bool cstr_starts_with(const char* s, const char* prefix)
{
    if (cstr_is_empty(prefix))
        return false;
    return std::strncmp(text_or_empty(s), prefix, std::strlen(prefix)) == 0;
}

bool cstr_starts_with_i(const char* s, const char* prefix)
{
    if (cstr_is_empty(prefix))
        return false;
    return compare_n_ascii_i(text_or_empty(s), prefix, cstr_length(prefix)) == 0;
}

bool wcstr_starts_with_i(const char16_t* s, const char16_t* prefix)
{
    int m = wcstr_length(prefix);
    return m > 0 && wcstr_length_max(s, m) == m && wmem_compare_i(s, prefix, m) == 0;
}

bool wcstr_starts_with_any_i(const char16_t* s, const char16_t* const* prefixes)
{
    if (!prefixes)
        return false;
    for (; *prefixes; ++prefixes)
        if (wcstr_starts_with_i(s, *prefixes))
            return true;
    return false;
}

bool wcstr_starts_with_any_i_va(const char16_t* s, ...)
{
    va_list args;
    va_start(args, s);
    bool found = false;
    while (const char16_t* prefix = va_arg(args, const char16_t*)) {
        if (wcstr_starts_with_i(s, prefix)) {
            found = true;
            break;
        }
    }
    va_end(args);
    return found;
}

bool cstr_ends_with_cstr(const char* s)
{
    int len = cstr_length(s);
    return len >= 2 && s[len - 1] == '/' && s[len - 2] == '/';
}

bool cstr_ends_with_x_i(const char* s) { return fold_ascii(cstr_last_char(s)) == 'x'; }

int cstr_index_in_list(const char* s, const char* const* list)
{
    if (!list)
        return -1;
    for (int i = 0; list[i]; ++i)
        if (cstr_compare(s, list[i]) == 0)
            return i;
    return -1;
}

bool cstr_in_list(const char* s, const char* const* list) { return cstr_index_in_list(s, list) >= 0; }

bool cstr_in_list_va(const char* s, ...)
{
    // The list holds at most 36 texts; a longer one ends there.
    constexpr int k_most = 36;
    va_list args;
    va_start(args, s);
    bool found = false;
    for (int i = 0; i < k_most && !found; ++i) {
        const char* entry = va_arg(args, const char*);
        if (!entry)
            break;
        found = cstr_compare(s, entry) == 0;
    }
    va_end(args);
    return found;
}

bool cstr_equals_any_i(const char* s, ...)
{
    if (!s)
        return false;
    va_list args;
    va_start(args, s);
    bool found = false;
    while (const char* entry = va_arg(args, const char*)) {
        if (cstr_equals_i(s, entry)) {
            found = true;
            break;
        }
    }
    va_end(args);
    return found;
}

const char16_t* wcstr_select(const char16_t* s, ...)
{
    va_list args;
    va_start(args, s);
    const char16_t* result = nullptr;
    while (const char16_t* key = va_arg(args, const char16_t*)) {
        const char16_t* value = va_arg(args, const char16_t*);
        if (!value) {
            result = key; // a key without a value: the default
            break;
        }
        if (wcstr_equals(s, key)) {
            result = value;
            break;
        }
    }
    va_end(args);
    return result;
}

bool cstr_is_url(const char* s)
{
    static const char* const k_schemes[] = {"http://", "https://", "ftp://", "mailto:", "file:///"};
    for (const char* scheme : k_schemes)
        if (cstr_starts_with_i(s, scheme))
            return true;
    return false;
}

bool wcstr_is_url(const char16_t* s)
{
    static const char16_t* const k_schemes[] = {u"http://", u"https://", u"ftp://", u"mailto:", u"file:///", nullptr};
    return wcstr_starts_with_any_i(s, k_schemes);
}

bool wcstr_is_file_url(const char16_t* s)
{
    return wcstr_length_max(s, 5) == 5 && std::memcmp(s, u"file:", 10) == 0;
}

// ---------------------------------------------------------------------------
// Copies, fills and conversions

void mem_copy(void* dst, const void* src, int n)
{
    if (dst && src && n >= 1)
        std::memcpy(dst, src, static_cast<size_t>(n));
}

void wmem_copy(char16_t* dst, const char16_t* src, int n)
{
    if (dst && src && n >= 1)
        std::memcpy(dst, src, static_cast<size_t>(n) * 2);
}

void wmem_copy_swapped(char16_t* dst, const char16_t* src, int n)
{
    if (!dst || !src || n < 1)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<char16_t>((src[i] >> 8) | (src[i] << 8));
}

void mem_move(void* dst, const void* src, int n)
{
    if (dst && src && n >= 1)
        std::memmove(dst, src, static_cast<size_t>(n));
}

void wmem_move(char16_t* dst, const char16_t* src, int n)
{
    if (dst && src && n >= 1)
        std::memmove(dst, src, static_cast<size_t>(n) * 2);
}

void mem_fill(void* p, int n, int c)
{
    if (p && n >= 1)
        std::memset(p, c, static_cast<size_t>(n));
}

void wmem_fill(char16_t* p, int n, char16_t u)
{
    if (!p || n < 1)
        return;
    for (int i = 0; i < n; ++i)
        p[i] = u;
}

void mem_reverse(void* p, int n)
{
    if (!p || n < 1)
        return;
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        unsigned char t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

void mem_repeat(void* dst, const void* src, int n, int count)
{
    if (!dst || !src || n < 1 || count < 1)
        return;
    auto* d = static_cast<char*>(dst);
    for (int i = 0; i < count; ++i, d += n)
        std::memcpy(d, src, static_cast<size_t>(n));
}

void cstr_copy_n(char* dst, const char* src, int n)
{
    if (!dst || n < 0)
        return;
    int i = 0;
    if (src)
        for (; i < n && src[i]; ++i)
            dst[i] = src[i];
    else
        n = 0;
    // The bounded copy pads to n with zeros.
    for (; i <= n; ++i)
        dst[i] = 0;
}

void wcstr_copy_n(char16_t* dst, const char16_t* src, int n)
{
    if (!dst || !src || n < 0)
        return;
    int i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i <= n; ++i)
        dst[i] = 0;
}

void wcstr_copy_ellipsis(char16_t* dst, const char16_t* src, int n)
{
    if (!dst || n < 1)
        return;
    int len = wcstr_length_max(src, n);
    wmem_copy(dst, src, len);
    if (len == n && src[n]) {
        // Longer than the room: the last three units become points (fewer
        // when n itself is smaller).
        int points = n < 3 ? n : 3;
        wmem_fill(dst + n - points, points, u'.');
    }
    dst[len] = 0;
}

void wide_from_bytes_copy(const char* src, char16_t* dst, int n)
{
    if (!src || !dst || n < 1)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<unsigned char>(src[i]);
}

void wide_low_bytes_copy(const char16_t* src, char* dst, int n)
{
    if (!src || !dst || n < 1)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<char>(src[i] & 0xFF);
}

int hex_encode_bytes(const void* src, int n, char* dst, const char* sep, int sep_len)
{
    if (!src || !dst || n < 1)
        return 0;
    static const char k_digits[] = "0123456789ABCDEF";
    const auto* b = static_cast<const unsigned char*>(src);
    if (!sep || sep_len < 0)
        sep_len = 0;
    char* out = dst;
    for (int i = 0; i < n; ++i) {
        if (i && sep_len) {
            std::memcpy(out, sep, static_cast<size_t>(sep_len));
            out += sep_len;
        }
        *out++ = k_digits[b[i] >> 4];
        *out++ = k_digits[b[i] & 15];
    }
    return static_cast<int>(out - dst);
}

int cstr_slashes_to_backslashes(char* s)
{
    if (!s)
        return 0;
    int changed = 0;
    for (; *s; ++s)
        if (*s == '/') {
            *s = '\\';
            ++changed;
        }
    return changed;
}

int cstr_format(char* buf, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = cstr_vformat(buf, size, format, args);
    va_end(args);
    return n;
}

int cstr_vformat(char* buf, int size, const char* format, va_list args)
{
    if (!buf || size < 1)
        return 0;
    buf[0] = 0;
    return format ? format_vbounded(buf, size, format, args) : 0;
}

int wcstr_format_to(char16_t* buf, int size, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = wcstr_vformat(buf, size, format, args);
    va_end(args);
    return n;
}

int wcstr_vformat(char16_t* buf, int size, const char16_t* format, va_list args)
{
    if (!buf || size < 1)
        return 0;
    buf[0] = 0;
    return format ? format_vbounded_w(buf, size, format, args) : 0;
}

uint16_t u16_be_at(int offset, const void* buf)
{
    if (!buf)
        return 0;
    const auto* b = static_cast<const unsigned char*>(buf) + offset;
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t mem_u32_be_at(const void* buf, int offset)
{
    if (!buf)
        return 0;
    const auto* b = static_cast<const unsigned char*>(buf) + offset;
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// ---------------------------------------------------------------------------
// Moving pointers and splitting

int text_skip_spaces(char*& p) { return skip_while(p, is_space); }
int text_skip_spaces(const char*& p) { return skip_while(p, is_space); }
int text_skip_blanks(char*& p) { return skip_while(p, blank); }
int text_skip_blanks(const char*& p) { return skip_while(p, blank); }
int wtext_skip_blanks(char16_t*& p) { return skip_while(p, blank); }
int wtext_skip_blanks(const char16_t*& p) { return skip_while(p, blank); }
bool text_skip_past_quote(char*& p) { return skip_past_quote(p); }
bool text_skip_past_quote(const char*& p) { return skip_past_quote(p); }

bool cstr_split_at_char(const char* s, int c, String& left, String& right)
{
    const char* at = static_cast<char>(c) ? cstr_find_char(s, c) : nullptr;
    if (!at)
        return false;
    left.set(s, static_cast<int>(at - s));
    right.set(at + 1, KX_ALL);
    return true;
}

bool cstr_line_value_after(const char* text, const char* label, String& out, int flags)
{
    const char* at = cstr_find_text(text, label, !(flags & 1));
    if (!at)
        return false;
    const char* begin = at + std::strlen(label);
    if (flags & 2)
        begin = cstr_next_line(begin);
    set_value(out, begin, line_end(begin), flags);
    return true;
}

bool cstr_value_between(const char* text, const char* label, const char* end, String& out, int flags)
{
    const char* at = cstr_find_text(text, label, !(flags & 1));
    if (!at)
        return false;
    const char* begin = at + std::strlen(label);
    const char* stop = cstr_find_text(begin, end, !(flags & 1));
    set_value(out, begin, stop ? stop : begin + std::strlen(begin), flags);
    return true;
}

void kx_cstr_detail::string_set(String& s, const char* part, int length) { s.set(part, length); }

} // namespace kx
