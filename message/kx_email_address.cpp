// E-mail addresses (see message/kx_email_address.h).
//
// Every algorithm is written once over a character type: char for 8-bit
// text, char16_t for UTF-16. The work is done on standard strings of that
// type and the results written into Strings at the end.

#include "message/kx_email_address.h"
#include "message/kx_email_address_internal.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "message/kx_encoded_words.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_domain_syntax_internal.h"

#include <string>
#include <vector>

namespace kx {

namespace {

template <class Ch>
using Text = std::basic_string<Ch>;
constexpr size_t npos = std::string::npos;

inline unsigned unit(char c) { return static_cast<unsigned char>(c); }
inline unsigned unit(char16_t c) { return c; }

constexpr char k_default_specials[] = "<>[](),;:\"\\@";

Text<char> text_of(const String& s, char) { return Text<char>(s.data ? s.data : "", static_cast<size_t>(s.length)); }
Text<char16_t> text_of(const String& s, char16_t)
{
    return Text<char16_t>(s.data ? s.data_w() : u"", static_cast<size_t>(s.length / 2));
}
String string_of(const Text<char>& t)
{
    String s;
    s.set(t.data(), static_cast<int>(t.size()));
    return s;
}
String string_of(const Text<char16_t>& t)
{
    String s;
    s.set_w(t.data(), static_cast<int>(t.size()));
    return s;
}

template <class Ch>
Text<Ch> ascii(const char* s)
{
    Text<Ch> t;
    for (; *s; ++s)
        t.push_back(static_cast<Ch>(static_cast<unsigned char>(*s)));
    return t;
}

bool is_blank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_space_tab(unsigned c) { return c == ' ' || c == '\t'; }
bool is_name_delimiter(unsigned c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '?' || c == 0xA0;
}
unsigned fold(unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

template <class Ch>
bool is_address_char(Ch ch, const char* specials)
{
    const unsigned c = unit(ch);
    if (c < 33)
        return false;
    if (sizeof(Ch) == 2 && c > 255)
        return false;
    if (c >= 128)
        return true;
    for (const char* p = specials; *p; ++p)
        if (static_cast<unsigned char>(*p) == c)
            return false;
    return true;
}

bool is_scan_domain_char(unsigned c) { return c == '_' || is_domain_char(static_cast<int>(c)); }

template <class Ch>
void trim(Text<Ch>& t)
{
    size_t a = 0;
    while (a < t.size() && is_blank(unit(t[a])))
        ++a;
    size_t b = t.size();
    while (b > a && is_blank(unit(t[b - 1])))
        --b;
    t = t.substr(a, b - a);
}

template <class Ch>
void trim_right(Text<Ch>& t)
{
    while (!t.empty() && is_blank(unit(t.back())))
        t.pop_back();
}

template <class Ch>
bool equals_i(const Text<Ch>& a, const Text<Ch>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(unit(a[i])) != fold(unit(b[i])))
            return false;
    return true;
}

template <class Ch>
bool starts_with_i(const Text<Ch>& t, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= t.size() || fold(unit(t[i])) != fold(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

template <class Ch>
bool strip_prefix_i(Text<Ch>& t, const char* prefix)
{
    if (!starts_with_i(t, prefix))
        return false;
    t.erase(0, std::char_traits<char>::length(prefix));
    return true;
}

template <class Ch>
bool strip_suffix_i(Text<Ch>& t, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    if (t.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (fold(unit(t[t.size() - n + i])) != fold(static_cast<unsigned char>(suffix[i])))
            return false;
    t.resize(t.size() - n);
    return true;
}

template <class Ch>
void strip_enclosing(Text<Ch>& t, unsigned c)
{
    if (t.size() >= 2 && unit(t.front()) == c && unit(t.back()) == c)
        t = t.substr(1, t.size() - 2);
    else if (t.size() == 1 && unit(t[0]) == c)
        t.clear();
}

// The first c outside double-quoted sections from start, or npos. A
// backslash inside quotes keeps the character after it.
template <class Ch>
size_t find_unquoted(const Text<Ch>& t, unsigned c, size_t start = 0)
{
    bool quoted = false;
    for (size_t i = start; i < t.size(); ++i) {
        const unsigned u = unit(t[i]);
        if (quoted && u == '\\') {
            ++i;
            continue;
        }
        if (u == '"')
            quoted = !quoted;
        else if (!quoted && u == c)
            return i;
    }
    return npos;
}

template <class Ch>
size_t find_last_unquoted(const Text<Ch>& t, unsigned c)
{
    size_t found = npos;
    for (size_t i = find_unquoted(t, c); i != npos; i = find_unquoted(t, c, i + 1))
        found = i;
    return found;
}

// Removes every c outside double quotes.
template <class Ch>
void remove_unquoted(Text<Ch>& t, unsigned c)
{
    Text<Ch> out;
    bool quoted = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const unsigned u = unit(t[i]);
        if (quoted && u == '\\' && i + 1 < t.size()) {
            out.push_back(t[i]);
            out.push_back(t[++i]);
            continue;
        }
        if (u == '"')
            quoted = !quoted;
        if (quoted || u != c)
            out.push_back(t[i]);
    }
    t.swap(out);
}

// The index of the double quote that closes the section opened at open,
// or npos. A backslash keeps the character after it; a doubled quote is
// one quote of the text.
template <class Ch>
size_t closing_quote(const Text<Ch>& t, size_t open)
{
    for (size_t i = open + 1; i < t.size(); ++i) {
        const unsigned u = unit(t[i]);
        if (u == '\\')
            ++i;
        else if (u == '"') {
            if (i + 1 < t.size() && unit(t[i + 1]) == '"' && i + 1 != t.size() - 1)
                ++i;
            else
                return i;
        }
    }
    return npos;
}

// The content of the quoted section [open, close]: backslashes and the
// second quote of each doubled pair removed.
template <class Ch>
Text<Ch> unquote_section(const Text<Ch>& t, size_t open, size_t close)
{
    Text<Ch> out;
    for (size_t i = open + 1; i < close; ++i) {
        const unsigned u = unit(t[i]);
        if (u == '\\') {
            if (i + 1 < close)
                out.push_back(t[++i]);
            continue;
        }
        out.push_back(t[i]);
        if (u == '"' && i + 1 < close && unit(t[i + 1]) == '"')
            ++i;
    }
    return out;
}

// Removes the comments (balanced parentheses, nested ones included) that
// stand outside quotes; an unclosed '(' cuts the text there. One pass that
// copies what stands outside the comments, so a name full of comments costs
// no more than its length.
template <class Ch>
void remove_comments(Text<Ch>& t)
{
    Text<Ch> out;
    out.reserve(t.size());
    bool quoted = false;
    size_t i = 0;
    while (i < t.size()) {
        const unsigned u = unit(t[i]);
        if (quoted && u == '\\') {
            out.push_back(t[i++]);
            if (i < t.size())
                out.push_back(t[i++]);
            continue;
        }
        if (u == '"')
            quoted = !quoted;
        if (quoted || u != '(') {
            out.push_back(t[i++]);
            continue;
        }
        // Inside a comment a backslash keeps the character after it and
        // quotes mean nothing.
        int depth = 0;
        size_t close = npos;
        for (size_t j = i; j < t.size() && close == npos; ++j) {
            const unsigned v = unit(t[j]);
            if (v == '\\')
                ++j;
            else if (v == '(')
                ++depth;
            else if (v == ')' && --depth == 0)
                close = j;
        }
        if (close == npos)
            break;
        i = close + 1;
        // "John (x) Doe" keeps one blank between its words.
        if (!out.empty() && i < t.size() && is_space_tab(unit(out.back())) && is_space_tab(unit(t[i])))
            ++i;
    }
    t.swap(out);
}

// The colon that ends a group's name: outside quotes, before every at sign
// and '<'; npos when there is none.
template <class Ch>
size_t group_colon(const Text<Ch>& t)
{
    const size_t colon = find_unquoted(t, ':');
    if (colon == npos)
        return npos;
    const size_t at = find_unquoted(t, '@');
    const size_t lt = find_unquoted(t, '<');
    return (at == npos || colon < at) && (lt == npos || colon < lt) ? colon : npos;
}

// What a list reader must not take for an address: the quoted strings and
// the comments of an address list (RFC 5322, 3.4: display names and
// comments are never addresses).
struct ListMarks {
    std::vector<unsigned char> hidden; // inside (or the quote or parenthesis of) a quoted string or comment
    std::vector<int> quote_open;       // at a closing quote: where its string opened; else -1
};

// Fills the marks in one pass (two at most). A backslash quotes the byte
// after it. A '(' outside quotes opens a comment only when its ')' follows
// (nested ones counted); a '"' opens a quoted string only when an unquoted
// '"' closes it, so that a stray one hides no address after it.
template <class Ch>
void list_marks_fill(const Ch* t, int n, ListMarks& marks)
{
    marks.hidden.assign(static_cast<size_t>(n), 0);
    marks.quote_open.assign(static_cast<size_t>(n), -1);
    // The parenthesis that closes each '(' when it opens a comment: inside a
    // comment quotes mean nothing, so this is plain bracket matching.
    std::vector<int> close(static_cast<size_t>(n), -1);
    std::vector<int> open;
    for (int i = 0; i < n; ++i) {
        const unsigned c = unit(t[i]);
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            open.push_back(i);
        } else if (c == ')' && !open.empty()) {
            close[static_cast<size_t>(open.back())] = i;
            open.pop_back();
        }
    }
    int from = 0;
    for (;;) {
        int quote = -1; // the quote that opened the string the walk is in
        for (int i = from; i < n; ++i) {
            const unsigned c = unit(t[i]);
            if (quote >= 0) {
                marks.hidden[static_cast<size_t>(i)] = 1;
                if (c == '\\' && i + 1 < n)
                    marks.hidden[static_cast<size_t>(++i)] = 1;
                else if (c == '"') {
                    marks.quote_open[static_cast<size_t>(i)] = quote;
                    quote = -1;
                }
                continue;
            }
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                marks.hidden[static_cast<size_t>(i)] = 1;
                quote = i;
            } else if (c == '(' && close[static_cast<size_t>(i)] >= 0) {
                for (int k = i; k <= close[static_cast<size_t>(i)]; ++k)
                    marks.hidden[static_cast<size_t>(k)] = 1;
                i = close[static_cast<size_t>(i)];
            }
        }
        if (quote < 0)
            return;
        // No quote closed that string: its '"' is text, and what follows
        // is read again without it (it holds no further '"' that is not
        // quoted by a backslash, so this happens once).
        for (int k = quote; k < n; ++k)
            marks.hidden[static_cast<size_t>(k)] = 0;
        from = quote + 1;
    }
}

bool hidden_at(const ListMarks* marks, int i) { return marks && marks->hidden[static_cast<size_t>(i)] != 0; }

// The first c outside the quoted strings and comments of t (as
// list_marks_fill finds them), or npos: an at sign in "Jane (x@y.example)
// <j@example.com>" that is part of a comment is no address's.
template <class Ch>
size_t find_outside(const Text<Ch>& t, unsigned c)
{
    ListMarks marks;
    list_marks_fill(t.data(), static_cast<int>(t.size()), marks);
    for (size_t i = 0; i < t.size(); ++i)
        if (unit(t[i]) == c && !marks.hidden[i])
            return i;
    return npos;
}

// --- Syntax check ---

template <class Ch>
bool local_part_ok(const Text<Ch>& local)
{
    if (local.empty() || local.size() > 64)
        return false;
    if (local.size() >= 2 && unit(local.front()) == '"' && unit(local.back()) == '"') {
        // One quoted string: any text but controls, a backslash quoting the
        // character after it.
        for (size_t i = 1; i + 1 < local.size(); ++i) {
            const unsigned u = unit(local[i]);
            if (u < 32 && u != '\t')
                return false;
            if (u == '"')
                return false;
            if (u == '\\' && ++i + 1 >= local.size())
                return false;
        }
        return true;
    }
    if (unit(local[0]) == '.')
        return false;
    for (size_t i = 0; i < local.size(); ++i) {
        if (!is_address_char(local[i], k_default_specials))
            return false;
        if (unit(local[i]) == '.' && i + 1 < local.size() && unit(local[i + 1]) == '.')
            return false;
    }
    return true;
}

// Snum 3("." Snum) of RFC 5321: four numbers of one to three digits, each
// at most 255, over [a, b).
template <class Ch>
bool ipv4_literal_ok(const Ch* t, size_t a, size_t b)
{
    int parts = 0;
    size_t i = a;
    for (;;) {
        size_t digits = 0;
        unsigned value = 0;
        while (i < b && unit(t[i]) >= '0' && unit(t[i]) <= '9' && digits < 4) {
            value = value * 10 + (unit(t[i]) - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        if (++parts == 4)
            return i == b;
        if (i >= b || unit(t[i]) != '.')
            return false;
        ++i;
    }
}

bool is_hex(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// IPv6-addr of RFC 5321 over [a, b): eight groups of one to four
// hexadecimal digits separated by ':', one "::" standing for one or more
// groups of zeros, and the last two groups optionally written as a dotted
// IPv4 address.
template <class Ch>
bool ipv6_literal_ok(const Ch* t, size_t a, size_t b)
{
    int groups = 0;
    bool gap = false;
    size_t i = a;
    if (b - a >= 2 && unit(t[a]) == ':' && unit(t[a + 1]) == ':') {
        gap = true;
        i += 2;
        if (i == b)
            return true;
    }
    for (;;) {
        size_t j = i;
        while (j < b && is_hex(unit(t[j])) && j - i < 5)
            ++j;
        if (j < b && unit(t[j]) == '.') {
            // The dotted tail counts as two groups and ends the address.
            if (!ipv4_literal_ok(t, i, b))
                return false;
            groups += 2;
            break;
        }
        if (j == i || j - i > 4)
            return false;
        ++groups;
        if (j == b)
            break;
        if (unit(t[j]) != ':')
            return false;
        if (j + 1 < b && unit(t[j + 1]) == ':') {
            if (gap)
                return false;
            gap = true;
            i = j + 2;
            if (i == b)
                break;
            continue;
        }
        i = j + 1;
        if (i == b)
            return false;
    }
    return gap ? groups <= 7 : groups == 8;
}

// An address literal of RFC 5321 (4.1.3): "[" an IPv4 address "]" or
// "[IPv6:" an IPv6 address "]". Mail to one goes to that host itself.
template <class Ch>
bool address_literal_ok(const Text<Ch>& d)
{
    if (d.size() < 3 || unit(d.front()) != '[' || unit(d.back()) != ']')
        return false;
    const size_t b = d.size() - 1;
    if (starts_with_i(d, "[IPv6:"))
        return ipv6_literal_ok(d.data(), 6, b);
    return ipv4_literal_ok(d.data(), 1, b);
}

bool domain_ok(const Text<char>& d)
{
    return address_literal_ok(d) || domain_syntax_check(d.data(), static_cast<int>(d.size()), 0, true);
}
bool domain_ok(const Text<char16_t>& d)
{
    return address_literal_ok(d) || domain_syntax_check_w(d.data(), static_cast<int>(d.size()), true);
}

template <class Ch>
bool split_address(Text<Ch> a, Text<Ch>& local, Text<Ch>& domain)
{
    trim(a);
    local.clear();
    domain.clear();
    const size_t at = find_unquoted(a, '@');
    if (at == npos)
        return false;
    local = a.substr(0, at);
    domain = a.substr(at + 1);
    for (size_t i = 0; i < domain.size(); ++i) {
        const unsigned u = unit(domain[i]);
        if (u == '>' || u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == ';') {
            domain.resize(i);
            break;
        }
    }
    return local_part_ok(local) && domain_ok(domain);
}

// --- The parser ---

template <class Ch>
struct Parsed {
    Text<Ch> display_name, first_name, last_name, address, local_part, domain, comment;
};

template <class Ch>
void name_words(Parsed<Ch>& p)
{
    Text<Ch> c = p.display_name;
    for (const char* prefix : {"dr. ", "mr. ", "ms. ", "mrs. ", "sir "})
        strip_prefix_i(c, prefix);
    for (const char* suffix : {", jr.", ", sr.", ", phd.", ", cpa"})
        strip_suffix_i(c, suffix);
    size_t first_blank = npos;
    size_t last_blank = npos;
    for (size_t i = 1; i < c.size(); ++i)
        if (is_space_tab(unit(c[i]))) {
            if (first_blank == npos)
                first_blank = i;
            last_blank = i;
        }
    if (first_blank == npos)
        return;
    p.first_name = c.substr(0, first_blank);
    p.last_name = c.substr(last_blank + 1);
    if (!p.first_name.empty() && unit(p.first_name.back()) == ',') {
        p.first_name.pop_back();
        p.first_name.swap(p.last_name);
    }
}

template <class Ch>
bool parse_steps(const Text<Ch>& in, Parsed<Ch>& p, EmailAddress& record)
{
    Text<Ch> t = in;
    size_t a = 0;
    while (a < t.size() && is_blank(unit(t[a])))
        ++a;
    t.erase(0, a);
    for (size_t i = 0; i < t.size(); ++i)
        if (unit(t[i]) == '\r' || unit(t[i]) == '\n') {
            t.resize(i);
            break;
        }
    trim_right(t);
    strip_prefix_i(t, "mailto:");

    // A group closed by its ';' ("Friends: a@example.com;"): its name is
    // not the address's. Without the ';' a colon is the name's own (a
    // decoded name may hold one).
    if (!t.empty() && unit(t.back()) == ';') {
        const size_t colon = group_colon(t);
        if (colon != npos) {
            t.pop_back();
            t.erase(0, colon + 1);
            trim(t);
        }
    }

    const size_t at = find_outside(t, '@');
    if (at == npos || at == 0)
        return false;
    size_t s = at;
    if (unit(t[at - 1]) == '"') {
        // A quoted local part: the address starts at its opening quote.
        for (size_t j = at - 1; j-- > 0;)
            if (unit(t[j]) == '"' && (j == 0 || unit(t[j - 1]) != '\\')) {
                s = j;
                break;
            }
    }
    while (s > 0 && !is_name_delimiter(unit(t[s - 1])))
        --s;
    size_t e = at + 1;
    while (e < t.size() && !is_name_delimiter(unit(t[e])) && unit(t[e]) != '(')
        ++e;
    p.address = t.substr(s, e - s);
    strip_enclosing(p.address, '\'');
    t.erase(s, e - s);
    const size_t cut = s;

    if (cut < t.size() && unit(t[cut]) == '?') {
        const String rest = string_of(t);
        const int end = sizeof(Ch) == 1 ? record.mailto_params_parse(rest, static_cast<int>(cut) + 1)
                                        : record.mailto_params_parse_w(rest, static_cast<int>(cut) + 1);
        t.erase(cut, static_cast<size_t>(end) - cut);
    }

    remove_unquoted(t, '<');
    remove_unquoted(t, '>');

    const size_t open = find_last_unquoted(t, '(');
    if (open != npos && open >= cut) {
        p.comment = t.substr(open + 1);
        t.resize(open);
        trim_right(p.comment);
        const size_t close = p.comment.rfind(static_cast<Ch>(')'));
        if (close != npos) {
            t += p.comment.substr(close + 1);
            p.comment.resize(close);
        }
        trim(p.comment);
    }

    if (find_outside(t, '@') != npos && t.find(p.address) == npos)
        return false;

    Text<Ch> name = t;
    trim(name);
    bool from_quotes = false;
    if (!name.empty() && unit(name[0]) == '"') {
        const size_t close = closing_quote(name, 0);
        if (close != npos) {
            Text<Ch> content = unquote_section(name, 0, close);
            if (!content.empty()) {
                name = content;
                from_quotes = true;
            }
        }
    }
    trim(name);
    strip_enclosing(name, '\'');
    if (!from_quotes)
        remove_comments(name);
    trim(name);
    if (equals_i(name, p.address))
        name.clear();
    p.display_name = name;
    name_words(p);
    return true;
}

template <class Ch>
bool parse_record(EmailAddress& r, const String& text)
{
    r.clear();
    Parsed<Ch> p;
    bool ok = parse_steps(text_of(text, Ch()), p, r);
    strip_prefix_i(p.address, "mailto:");
    trim(p.address);
    ok = split_address(p.address, p.local_part, p.domain) && ok;
    r.display_name = string_of(p.display_name);
    r.first_name = string_of(p.first_name);
    r.last_name = string_of(p.last_name);
    r.address = string_of(p.address);
    r.local_part = string_of(p.local_part);
    r.domain = string_of(p.domain);
    r.comment = string_of(p.comment);
    return ok;
}

// The mailto query: returns where it ended.
template <class Ch>
int parse_query(const Text<Ch>& t, size_t start, HashTable<String, String>& params)
{
    size_t end = start;
    while (end < t.size()) {
        const unsigned u = unit(t[end]);
        if (u == 0 || u == '>' || is_blank(u))
            break;
        ++end;
    }
    size_t pos = start;
    while (pos < end) {
        size_t eq = pos;
        while (eq < end && unit(t[eq]) != '=')
            ++eq;
        if (eq >= end)
            break;
        size_t value_end = eq + 1;
        while (value_end < end && unit(t[value_end]) != '&' && unit(t[value_end]) != '?')
            ++value_end;
        if (eq > pos) {
            Text<Ch> key = t.substr(pos, eq - pos);
            for (Ch& c : key)
                c = static_cast<Ch>(fold(unit(c)));
            String value = string_of(t.substr(eq + 1, value_end - eq - 1));
            if (sizeof(Ch) == 1) {
                url_decode(value, 0);
            } else {
                // Percent escapes stand for the bytes of UTF-8.
                String bytes;
                wide_string_to_multibyte(value, bytes, CP_UTF8_CODEPAGE, nullptr, 0);
                url_decode(bytes, 0);
                string_to_wide(bytes, value, CP_UTF8_CODEPAGE);
            }
            params.set(string_of(key), value);
        }
        pos = value_end + 1;
    }
    return static_cast<int>(end);
}

// --- Finding addresses ---

template <class Ch>
bool at_nbsp_entity(const Ch* text, int i, int n)
{
    static const char k_nbsp[] = "&nbsp;";
    if (n - i < 6)
        return false;
    for (int k = 0; k < 6; ++k)
        if (fold(unit(text[i + k])) != static_cast<unsigned char>(k_nbsp[k]))
            return false;
    return true;
}

template <class Ch>
int display_name_start(const Ch* text, int ts, int lower, int options, const ListMarks* marks)
{
    if (ts - 1 >= lower && unit(text[ts - 1]) == '<')
        --ts;
    if (options & ADDRESS_FIND_QUOTED_NAME) {
        if (ts - 2 >= lower && unit(text[ts - 2]) == '"' && unit(text[ts - 1]) == ' ') {
            for (int j = ts - 3; j >= lower && j >= ts - 2 - 100; --j)
                if (unit(text[j]) == '"')
                    return j;
        }
        return ts;
    }
    int ns = ts;
    for (int i = ts - 1; i >= lower; --i) {
        const unsigned c = unit(text[i]);
        // In a list a quoted name ends the walk at its opening quote, and a
        // comment (whatever separators it holds) belongs to the name.
        if (marks && c == '"' && marks->quote_open[static_cast<size_t>(i)] >= lower) {
            ns = marks->quote_open[static_cast<size_t>(i)];
            break;
        }
        if (hidden_at(marks, i) && c != '\r' && c != '\n') {
            ns = i;
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\t' || c == '>' || c == ';' || c == ',')
            break;
        if (c == '"') {
            int j = i - 1;
            while (j >= lower && unit(text[j]) != '"')
                --j;
            ns = j >= lower ? j : i + 1;
            break;
        }
        ns = i;
    }
    while (ns < ts && unit(text[ns]) == ' ')
        ++ns;
    return ns;
}

// marks (a list's, or null for running text): an at sign inside a quoted
// string or comment is passed over, a quoted local part ("john doe"@...)
// and an address literal (...@[192.0.2.7]) belong to the token.
template <class Ch>
bool find_address(const Ch* text, int n, int& start, int* end, int options, const char* specials,
                  const ListMarks* marks = nullptr)
{
    if (!text || n <= 0)
        return false;
    if (!specials)
        specials = k_default_specials;
    int scan = start < 0 ? 0 : start;
    int lower = scan;
    bool quoted = false;
    for (int i = scan; i < n; ++i) {
        const unsigned c = unit(text[i]);
        if (c == '"' && (options & ADDRESS_FIND_QUOTES) && !marks) {
            quoted = !quoted;
            continue;
        }
        if (c != '@' || quoted || hidden_at(marks, i))
            continue;
        if (i == 0) {
            lower = 1;
            continue;
        }
        int s = i;
        if (marks && marks->quote_open[static_cast<size_t>(i - 1)] >= lower) {
            s = marks->quote_open[static_cast<size_t>(i - 1)];
        } else {
            while (s - 1 >= lower && is_address_char(text[s - 1], specials))
                --s;
            while (s < i && (unit(text[s]) == '-' || unit(text[s]) == '.'))
                ++s;
        }
        if (s == i) {
            lower = i + 1;
            continue;
        }
        int e = i + 1; // one past the token
        bool literal = false;
        if (marks && e < n && unit(text[e]) == '[') {
            int k = e + 1;
            while (k < n && unit(text[k]) > 32 && unit(text[k]) != '[' && unit(text[k]) != ']')
                ++k;
            if (k < n && unit(text[k]) == ']') {
                e = k + 1;
                literal = true;
            }
        }
        while (!literal && e < n && is_scan_domain_char(unit(text[e]))) {
            if (unit(text[e]) == '.' && e + 2 < n && unit(text[e + 1]) == '.' && unit(text[e + 2]) == '.')
                break;
            ++e;
        }
        if (e < n && unit(text[e]) == '?' && (options & ADDRESS_FIND_QUERY))
            while (e < n && !is_blank(unit(text[e])) && unit(text[e]) != 0xA0 && !at_nbsp_entity(text, e, n))
                ++e;
        while (!literal && e > i + 1 && (unit(text[e - 1]) == '-' || unit(text[e - 1]) == '.'))
            --e;
        if (e - (i + 1) < 4) {
            lower = i + 1;
            ++i; // the scan goes on at the byte after that
            continue;
        }
        int token_start = s;
        int token_end = e - 1;
        if (options & ADDRESS_FIND_NAME) {
            token_start = display_name_start(text, s, lower, options, marks);
            if (token_end + 1 < n && unit(text[token_end + 1]) == '>')
                ++token_end;
            if (token_end + 2 < n && unit(text[token_end + 1]) == ' ' && unit(text[token_end + 2]) == '(')
                for (int k = token_end + 3; k < n && unit(text[k]) != 0; ++k)
                    if (unit(text[k]) == ')') {
                        token_end = k;
                        break;
                    }
        }
        start = token_start;
        if (end)
            *end = token_end;
        return true;
    }
    return false;
}

template <class Ch>
int parse_list(const Ch* text, int n, Container<String>& list, int options, AddressListProgress callback, void* user)
{
    int count = 0;
    int pos = 0;
    int end = 0;
    ListMarks marks;
    if (text && n > 0)
        list_marks_fill(text, n, marks);
    while (find_address(text, n, pos, &end, options, nullptr, &marks)) {
        Text<Ch> token(text + pos, static_cast<size_t>(end - pos + 1));
        const Text<Ch> mailto = ascii<Ch>("mailto:");
        if (token.compare(0, mailto.size(), mailto) == 0)
            token.erase(0, mailto.size());
        const String entry = string_of(token);
        const bool valid = sizeof(Ch) == 1 ? email_address_is_valid(entry) : email_address_is_valid_w(entry);
        if (valid) {
            list.add(entry);
            ++count;
            if (callback && count % 1024 == 0 && callback(end + 1, n, user))
                return -1;
        }
        pos = end + 1;
    }
    return count;
}

template <class Ch>
Text<Ch> display_name_scan(const Text<Ch>& t)
{
    size_t i = 0;
    while (i < t.size() && is_space_tab(unit(t[i])))
        ++i;
    const size_t from = i;
    bool blank_seen = false;
    size_t last_blank = npos;
    for (; i < t.size(); ++i) {
        const unsigned c = unit(t[i]);
        if (c == '"') {
            const size_t close = t.find(static_cast<Ch>('"'), i + 1);
            if (close == npos)
                return t;
            if (close > i + 1)
                return t.substr(i + 1, close - i - 1);
            i = close;
            while (i + 1 < t.size() && is_space_tab(unit(t[i + 1])))
                ++i;
            continue;
        }
        if (is_space_tab(c)) {
            blank_seen = true;
            last_blank = i;
            continue;
        }
        if (c == '@') {
            if (blank_seen)
                return t.substr(from, last_blank - from);
            size_t s = i;
            while (s > 0 && !is_name_delimiter(unit(t[s - 1])))
                --s;
            size_t e = i + 1;
            while (e < t.size() && !is_name_delimiter(unit(t[e])))
                ++e;
            return t.substr(s, e - s);
        }
    }
    return t;
}

// Removes every member of set.
template <class Ch>
void remove_all_of(Text<Ch>& t, const char* set)
{
    Text<Ch> out;
    for (Ch c : t) {
        bool member = false;
        for (const char* p = set; *p && !member; ++p)
            member = unit(c) == static_cast<unsigned char>(*p);
        if (!member)
            out.push_back(c);
    }
    t.swap(out);
}

template <class Ch>
Text<Ch> format_parts(Text<Ch> name, Text<Ch> address, Text<Ch> comment)
{
    Text<Ch> out;
    trim(name);
    strip_enclosing(name, '"');
    trim(name);
    for (Ch& c : name)
        if (unit(c) == '"')
            c = static_cast<Ch>('\'');
    remove_all_of(name, "\r\n");
    if (!name.empty()) {
        out.push_back(static_cast<Ch>('"'));
        // A backslash would quote the character after it.
        for (Ch c : name) {
            if (unit(c) == '\\')
                out.push_back(c);
            out.push_back(c);
        }
        out.push_back(static_cast<Ch>('"'));
    }
    trim(address);
    strip_enclosing(address, '"');
    trim(address);
    remove_all_of(address, "<>\"\r\n;");
    if (!address.empty()) {
        if (!out.empty())
            out.push_back(static_cast<Ch>(' '));
        out.push_back(static_cast<Ch>('<'));
        out += address;
        out.push_back(static_cast<Ch>('>'));
    }
    remove_all_of(comment, "()\"\r\n;");
    trim(comment);
    if (!comment.empty()) {
        if (!out.empty())
            out.push_back(static_cast<Ch>(' '));
        out.push_back(static_cast<Ch>('('));
        out += comment;
        out.push_back(static_cast<Ch>(')'));
    }
    return out;
}

Text<char> to_text(const String& s) { return text_of(s, char()); }

} // namespace

// --- EmailAddress ---

EmailAddress::EmailAddress() { params.init(11); }

void EmailAddress::clear()
{
    display_name.clear();
    first_name.clear();
    last_name.clear();
    address.clear();
    local_part.clear();
    domain.clear();
    comment.clear();
    params.init(11);
}

bool EmailAddress::parse(const String& text) { return parse_record<char>(*this, text); }
bool EmailAddress::parse_w(const String& text_w) { return parse_record<char16_t>(*this, text_w); }

const String* EmailAddress::param_get(const char* key) const
{
    if (!key)
        return nullptr;
    String k;
    k.set(key, static_cast<int>(std::char_traits<char>::length(key)));
    k.to_lower_ascii();
    return params.find_value(k);
}

const String* EmailAddress::param_get_w(const char16_t* key) const
{
    if (!key)
        return nullptr;
    Text<char16_t> k(key);
    for (char16_t& c : k)
        c = static_cast<char16_t>(fold(c));
    return params.find_value(string_of(k));
}

int EmailAddress::mailto_params_parse(const String& text, int start)
{
    return parse_query(text_of(text, char()), static_cast<size_t>(start < 0 ? 0 : start), params);
}

int EmailAddress::mailto_params_parse_w(const String& text_w, int start)
{
    return parse_query(text_of(text_w, char16_t()), static_cast<size_t>(start < 0 ? 0 : start), params);
}

String EmailAddress::format() const
{
    if (address.length == 0)
        return String();
    Text<char> out;
    if (display_name.length > 0) {
        const Text<char> name = to_text(display_name);
        bool quote = true;
        if (name.find("=?") != npos) {
            // Encoded words stand bare when their text would hold a quote.
            String decoded = display_name;
            if (rfc2047_decode_1252(decoded, 0) && decoded.contains_char_w(u'"'))
                quote = false;
        }
        if (quote) {
            out.push_back('"');
            for (char c : name) {
                if (c == '"' || c == '\\')
                    out.push_back('\\');
                out.push_back(c);
            }
            out.push_back('"');
        } else {
            out += name;
        }
        out.push_back(' ');
    }
    out.push_back('<');
    out += to_text(address);
    out.push_back('>');
    if (comment.length > 0) {
        out += " (";
        out += to_text(comment);
        out.push_back(')');
    }
    return string_of(out);
}

// --- Single addresses ---

bool email_address_split(const String& address, String& local_part, String& domain)
{
    Text<char> l, d;
    const bool ok = split_address(text_of(address, char()), l, d);
    local_part = string_of(l);
    domain = string_of(d);
    return ok;
}

bool email_address_split_w(const String& address_w, String& local_part, String& domain)
{
    Text<char16_t> l, d;
    const bool ok = split_address(text_of(address_w, char16_t()), l, d);
    local_part = string_of(l);
    domain = string_of(d);
    return ok;
}

bool email_address_is_valid(const String& text)
{
    EmailAddress r;
    return r.parse(text);
}

bool email_address_is_valid_w(const String& text_w)
{
    EmailAddress r;
    return r.parse_w(text_w);
}

bool is_bare_email_address(const String& text)
{
    EmailAddress r;
    return r.parse(text) && r.address.equals(text);
}

namespace {

// Letters, digits, '.', '-', '_' and '+' with one '@' past the first
// character: no blank, quote, bracket, comment, query or "mailto:" for the
// parse to take off, so the address it finds is the whole text.
// Its '@' at at.
bool is_plain_bare_address(const String& text, int& at)
{
    at = -1;
    if (!text.data || text.length < 3)
        return false;
    for (int i = 0; i < text.length; ++i) {
        const unsigned c = unit(text.data[i]);
        if (c == '@') {
            if (at >= 0 || i == 0)
                return false;
            at = i;
        } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_' || c == '+')) {
            return false;
        }
    }
    return at > 0;
}

} // namespace

String email_address_of(const String& text)
{
    // The common line of a recipient list, checked as the parse checks
    // the address it finds, without taking the text apart.
    // Its parts are split as split_address splits them: nothing to trim,
    // quote or cut.
    int at = -1;
    if (is_plain_bare_address(text, at)) {
        // Its characters are all address characters and none is a quote
        // or a bracket, so what local_part_ok and domain_ok would still
        // ask is asked here in place, without copies: the local part's
        // length, a leading dot, two dots in a row; the domain's syntax.
        const char* t = text.data;
        if (at > 64 || t[0] == '.')
            return String();
        for (int i = 0; i + 1 < at; ++i)
            if (t[i] == '.' && t[i + 1] == '.')
                return String();
        return domain_syntax_check(t + at + 1, text.length - at - 1, 0, true) ? text : String();
    }
    EmailAddress r;
    return r.parse(text) ? r.address : String();
}

String email_address_of_w(const String& text_w)
{
    EmailAddress r;
    return r.parse_w(text_w) ? r.address : String();
}

String email_address_of_w_ansi(const String& text_w)
{
    String out;
    wide_string_to_multibyte(email_address_of_w(text_w), out, ANSI_CODEPAGE, "?", 0);
    return out;
}

bool email_address_reduce(String& text)
{
    String a = email_address_of(text);
    if (a.length == 0)
        return false;
    text = a;
    return true;
}

bool email_address_reduce_w(String& text_w)
{
    String narrow;
    wide_string_to_multibyte(text_w, narrow, ANSI_CODEPAGE, "?", 0);
    if (!email_address_reduce(narrow))
        return false;
    return string_to_wide(narrow, text_w, ANSI_CODEPAGE);
}

int email_address_compare(const String& a, const String& b)
{
    return email_address_of(a).compare_i(email_address_of(b));
}

String email_address_domain(const String& text)
{
    const Text<char> t = to_text(text);
    const size_t at = find_unquoted(t, '@');
    if (at == npos)
        return String();
    size_t e = at + 1;
    while (e < t.size() && is_scan_domain_char(unit(t[e])))
        ++e;
    return string_of(t.substr(at + 1, e - at - 1));
}

String display_name_of(const String& text) { return string_of(display_name_scan(text_of(text, char()))); }
String display_name_of_w(const String& text_w) { return string_of(display_name_scan(text_of(text_w, char16_t()))); }

String email_address_format(const String& name, const String& address, const String& comment)
{
    return string_of(format_parts(to_text(name), to_text(address), to_text(comment)));
}

String email_address_format_w(const String& name_w, const String& address_w, const String& comment_w)
{
    return string_of(format_parts(text_of(name_w, char16_t()), text_of(address_w, char16_t()),
                                  text_of(comment_w, char16_t())));
}

// --- Finding ---

bool address_find(const char* text, int length, int& start, int* end, int options, const char* specials)
{
    return find_address(text, length, start, end, options, specials);
}

bool address_find_w(const char16_t* text, int length, int& start, int* end, int options, const char* specials)
{
    return find_address(text, length, start, end, options, specials);
}

bool address_text_contains(const char* text, int length, const String& address)
{
    int pos = 0;
    int end = 0;
    while (find_address(text, length, pos, &end, 0, nullptr)) {
        if (end - pos + 1 == address.length && address.equals_bytes_i(text + pos, address.length))
            return true;
        pos = end + 1;
    }
    return false;
}

bool address_text_has_valid(const String& text)
{
    int pos = 0;
    int end = 0;
    while (find_address(text.data, text.length, pos, &end, 0, nullptr)) {
        String token;
        token.set(text.data + pos, end - pos + 1);
        if (is_bare_email_address(token))
            return true;
        pos = end + 1;
    }
    return false;
}

// --- Lists ---

int address_list_split(const String& text, Container<String>& list)
{
    const Text<char> t = to_text(text);
    // semicolon_from[i]: whether find_unquoted(t, ';', i) would find one,
    // that is a ';' outside quotes at or after i when reading starts
    // unquoted at i. Filled backwards on first need, so that a long list
    // of group-like entries is not read to its end at every comma.
    std::vector<unsigned char> semicolon_from;
    auto semicolon_follows = [&](size_t i) {
        if (semicolon_from.empty()) {
            semicolon_from.assign(t.size() + 1, 0);
            // The answers for reading that starts inside quotes at k + 1
            // and at k + 2.
            unsigned char quoted_1 = 0;
            unsigned char quoted_2 = 0;
            for (size_t k = t.size(); k-- > 0;) {
                const unsigned u = unit(t[k]);
                const unsigned char quoted_0 = u == '\\' ? quoted_2 : u == '"' ? semicolon_from[k + 1] : quoted_1;
                semicolon_from[k] = u == '"' ? quoted_1 : u == ';' ? 1 : semicolon_from[k + 1];
                quoted_2 = quoted_1;
                quoted_1 = quoted_0;
            }
        }
        return semicolon_from[i] != 0;
    };
    // A separator inside a quoted string or a comment is text: "Doe, Jane"
    // <jd@example.com> and x@example.com (Doe, Jane) are one entry each.
    ListMarks marks;
    list_marks_fill(t.data(), static_cast<int>(t.size()), marks);
    int count = 0;
    size_t from = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
        const unsigned c = i < t.size() ? unit(t[i]) : 0;
        if (i < t.size() && (marks.hidden[i] || (c != ',' && c != ';' && c != '\r' && c != '\n' && c != 0)))
            continue;
        Text<char> part = t.substr(from, i - from);
        // The first member of a group ("Friends: a@example.com, ...;")
        // loses the group's name when a ';' closes the group.
        const size_t colon = group_colon(part);
        if (colon != npos && (c == ';' || semicolon_follows(i)))
            part.erase(0, colon + 1);
        trim(part);
        if (!part.empty()) {
            list.add(string_of(part));
            ++count;
        }
        from = i + 1;
    }
    return count;
}

int address_list_split_valid(const String& text, Container<String>& list)
{
    Vector<String> parts;
    address_list_split(text, parts);
    int count = 0;
    for (int i = 0; i < parts.count; ++i)
        if (email_address_is_valid(*parts.at(i))) {
            list.add(*parts.at(i));
            ++count;
        }
    return count;
}

int address_list_parse(const String& text, Container<String>& list, int options, AddressListProgress callback,
                       void* user)
{
    return parse_list(text.data, text.length, list, options, callback, user);
}

int address_list_parse_text(const char* text, int length, Container<String>& list, int options,
                            AddressListProgress callback, void* user)
{
    if (text && length == KX_ALL)
        length = static_cast<int>(std::char_traits<char>::length(text));
    return parse_list(text, length, list, options, callback, user);
}

int address_list_parse_w(const String& text_w, Container<String>& list, int options)
{
    return parse_list(text_w.data_w(), text_w.length / 2, list, options, nullptr, nullptr);
}

bool address_list_next_entry(const char* text, int length, String& entry, int& consumed)
{
    entry.clear();
    consumed = 0;
    if (!text || length <= 0)
        return false;
    int i = 0;
    while (i < length && is_blank(unit(text[i])))
        ++i;
    const int from = i;
    bool quoted = false;
    for (; i < length; ++i) {
        const unsigned c = unit(text[i]);
        if (c == '"')
            quoted = !quoted;
        else if (c == 0 || (!quoted && (c == ',' || c == ';' || c == '\r' || c == '\n')))
            break;
    }
    Text<char> e(text + from, static_cast<size_t>(i - from));
    trim_right(e);
    entry = string_of(e);
    consumed = i < length ? i + 1 : i;
    return !e.empty();
}

void address_list_normalize(const String& text, String& out)
{
    out.clear();
    String utf8;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data);
    const int n = text.length;
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        String wide;
        wide.set(text.data + 2, n - 2);
        if (b[0] == 0xFE)
            wide.byte_swap_w();
        wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        utf8.set(text.data + 3, n - 3);
    } else {
        // Invalid UTF-8 sequences become '?'.
        String wide;
        string_to_wide(text, wide, CP_UTF8_CODEPAGE);
        wide.replace_char_w(u'\uFFFD', u'?');
        wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    }
    int pos = 0;
    while (pos < utf8.length) {
        String entry;
        int consumed = 0;
        // An empty entry (",," or "; ;") is passed over: the entries after
        // it still count.
        if (address_list_next_entry(utf8.data + pos, utf8.length - pos, entry, consumed) &&
            email_address_is_valid(entry)) {
            if (out.length > 0)
                out.append_bytes("; ", 2);
            out.append(entry);
        }
        pos += consumed > 0 ? consumed : 1;
    }
}

bool address_list_add_unique(String& list_text, const String& address)
{
    const String bare = email_address_of(address);
    if (bare.length == 0)
        return false;
    Vector<String> entries;
    address_list_split(list_text, entries);
    for (int i = 0; i < entries.count; ++i)
        if (email_address_of(*entries.at(i)).equals_i(bare))
            return false;
    list_text.trim_right();
    if (list_text.length > 0 && !list_text.ends_with_any_of(",;"))
        list_text.append_bytes(",", 1);
    list_text.append_bytes(" ", 1);
    list_text.append(address);
    list_text.trim_left();
    list_text.trim_right();
    return true;
}

void address_list_join_valid(const Container<String>& list, String& out)
{
    IterState s;
    for (String* e = list.iter_first(s); e; e = list.iter_next(s))
        if (email_address_is_valid(*e)) {
            if (out.length > 0)
                out.append_bytes("; ", 2);
            out.append(*e);
        }
}

bool string_list_contains_i(const Container<String>& list, const String& text)
{
    IterState s;
    for (String* e = list.iter_first(s); e; e = list.iter_next(s))
        if (e->equals_i(text))
            return true;
    return false;
}

void address_remove_comments(std::string& text) { remove_comments(text); }
void address_remove_comments(std::u16string& text) { remove_comments(text); }

} // namespace kx
