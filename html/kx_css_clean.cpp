// Style sheets and inline styles cleaned (see html/kx_css_clean.h).

#include "html/kx_css_clean.h"

#include "html/kx_html_allow.h"

#include <cstring>
#include <string_view>

namespace kx {

namespace {

inline bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool line_break(char c) { return c == '\n' || c == '\r' || c == '\f'; }
inline int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// After the "/*" at i: the index past its "*/", or n.
int comment_end(const char* s, int n, int i)
{
    for (i += 2; i + 1 < n; ++i)
        if (s[i] == '*' && s[i + 1] == '/')
            return i + 2;
    return n;
}

// After the backslash at i: the index past the escape (up to six hex
// digits and one blank after them, or one character of any kind).
int escape_end(const char* s, int n, int i)
{
    ++i;
    if (i >= n)
        return n;
    if (hex_value(s[i]) < 0)
        return i + 1;
    for (int k = 0; i < n && k < 6 && hex_value(s[i]) >= 0; ++k)
        ++i;
    if (i < n && css_space(s[i]))
        i += (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
    return i;
}

// After the quote at i: the index past the closing quote, or of the line
// break that ends the string unclosed, or n.
int string_end(const char* s, int n, int i)
{
    const char quote = s[i++];
    while (i < n) {
        if (s[i] == '\\') {
            i = escape_end(s, n, i);
            continue;
        }
        if (s[i] == quote)
            return i + 1;
        if (line_break(s[i]))
            return i;
        ++i;
    }
    return n;
}

// The first position from i that holds one of the stop characters (the
// second may be 0: none) outside comments, strings, escapes and bracketed
// blocks ((), [], {}); n when none. A closing bracket that closes nothing
// is an ordinary character.
int find_top(const char* s, int n, int i, char stop, char stop2 = 0)
{
    char open[64];
    int depth = 0;
    int deeper = 0; // levels beyond what open holds
    while (i < n) {
        const char c = s[i];
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i = comment_end(s, n, i);
            continue;
        }
        if (c == '"' || c == '\'') {
            i = string_end(s, n, i);
            continue;
        }
        if (c == '\\') {
            i = escape_end(s, n, i);
            continue;
        }
        if (depth == 0 && deeper == 0 && (c == stop || (stop2 && c == stop2)))
            return i;
        if (c == '(' || c == '[' || c == '{') {
            if (depth < static_cast<int>(sizeof open))
                open[depth++] = c == '(' ? ')' : c == '[' ? ']' : '}';
            else
                ++deeper;
        } else if (c == ')' || c == ']' || c == '}') {
            if (deeper > 0)
                --deeper;
            else if (depth > 0 && open[depth - 1] == c)
                --depth;
        }
        ++i;
    }
    return n;
}

// The text as the checks read it: comments gone, escapes decoded, blanks
// and control characters gone, ASCII lowered, every character beyond
// ASCII (and U+0000, which CSS reads as U+FFFD) the byte 0x80. Quotes stay
// so that a url()'s quoted address can be found.
void check_form(const char* s, int n, String& out)
{
    out.clear();
    out.reserve(n);
    char quote = 0;
    auto put = [&](unsigned long c) {
        if (c == 0 || c >= 0x80) {
            out.append_bytes("\x80", 1);
        } else if (c > 0x20) {
            const char l = lower(static_cast<char>(c));
            out.append_bytes(&l, 1);
        }
    };
    int i = 0;
    while (i < n) {
        const char c = s[i];
        if (!quote && c == '/' && i + 1 < n && s[i + 1] == '*') {
            i = comment_end(s, n, i);
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= n)
                break;
            if (hex_value(s[i + 1]) >= 0) {
                unsigned long code = 0;
                int j = i + 1;
                for (int k = 0; j < n && k < 6 && hex_value(s[j]) >= 0; ++k, ++j)
                    code = code * 16 + static_cast<unsigned long>(hex_value(s[j]));
                put(code);
            } else if (!line_break(s[i + 1])) { // an escaped line break continues a string
                put(static_cast<unsigned char>(s[i + 1]));
            }
            i = escape_end(s, n, i);
            continue;
        }
        if (quote) {
            if (c == quote || line_break(c))
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
        put(static_cast<unsigned char>(c));
        ++i;
    }
}

bool holds(const String& f, std::string_view word)
{
    return std::string_view(f.data ? f.data : "", static_cast<size_t>(f.length)).find(word) != std::string_view::npos;
}

// The checks on the check form.
bool form_allowed(const String& f, unsigned rules)
{
    if (rules == 0)
        return true;
    // What runs code (Internet Explorer's expressions, behaviours and
    // filters, Gecko's bindings, script addresses anywhere).
    if (rules & HTML_URL_SCHEMES)
        for (const char* k : {"expression(", "javascript:", "vbscript:", "livescript:", "behavior", "-moz-binding",
                              "progid:"})
            if (holds(f, k))
                return false;
    // What fetches an address that is not a url() (quoted strings in
    // image-set() and its kind, @import "x.css").
    for (const char* k : {"image-set(", "image(", "cross-fade(", "src(", "@import"})
        if (holds(f, k))
            return false;
    const std::string_view v(f.data ? f.data : "", static_cast<size_t>(f.length));
    for (size_t at = v.find("url("); at != std::string_view::npos; at = v.find("url(", at + 4)) {
        size_t from = at + 4;
        size_t end;
        if (from < v.size() && (v[from] == '"' || v[from] == '\'')) {
            end = v.find(v[from], from + 1);
            ++from;
        } else {
            end = v.find(')', from);
        }
        if (end == std::string_view::npos)
            end = v.size();
        if (!html_url_allowed(HtmlUrlUse::image, v.data() + from, static_cast<int>(end - from), rules))
            return false;
    }
    return true;
}

void keep(CssRanges& kept, int a, int b)
{
    if (a >= b)
        return;
    if (!kept.empty() && kept.back().second == a)
        kept.back().second = b;
    else
        kept.emplace_back(a, b);
}

// The declarations of s[a, b): each runs to a ';' outside brackets and
// strings; one holding a block ('{', a nested rule) or anything the rules
// forbid goes. True when one went.
bool declarations_walk(const char* s, int a, int b, unsigned rules, CssRanges& kept, String& form)
{
    bool changed = false;
    int i = a;
    while (i < b) {
        const int semi = find_top(s, b, i, ';');
        const int end = semi < b ? semi + 1 : b;
        bool ok = find_top(s, semi, i, '{') >= semi;
        if (ok) {
            check_form(s + i, end - i, form);
            ok = form_allowed(form, rules);
        }
        if (ok)
            keep(kept, i, end);
        else
            changed = true;
        i = end;
    }
    return changed;
}

bool name_in(const String& name, const char* words)
{
    const std::string_view v(name.data ? name.data : "", static_cast<size_t>(name.length));
    const char* w = words;
    while (*w) {
        while (*w == ' ')
            ++w;
        const char* e = w;
        while (*e && *e != ' ')
            ++e;
        if (e > w && v == std::string_view(w, static_cast<size_t>(e - w)))
            return true;
        w = e;
    }
    return false;
}

// At-rules whose block holds rules, and those whose block holds
// declarations; every other at-rule goes, and of the statements only
// these stay (@import above all fetches a whole sheet).
constexpr const char* k_nesting_at_rules = "media supports document -moz-document layer container scope "
                                           "starting-style keyframes -webkit-keyframes -moz-keyframes -o-keyframes";
constexpr const char* k_declaration_at_rules = "font-face page counter-style property viewport -ms-viewport "
                                               "-webkit-viewport font-palette-values";
constexpr const char* k_statement_at_rules = "charset namespace layer";

bool sheet_walk(const char* s, int a, int b, unsigned rules, CssRanges& kept, String& form, int depth)
{
    bool changed = false;
    int i = a;
    while (i < b) {
        // Blanks, comments and the HTML comment marks stay as they are.
        const int w = i;
        for (;;) {
            if (i < b && css_space(s[i]))
                ++i;
            else if (i + 1 < b && s[i] == '/' && s[i + 1] == '*')
                i = std::min(comment_end(s, b, i), b);
            else if (b - i >= 4 && std::memcmp(s + i, "<!--", 4) == 0)
                i += 4;
            else if (b - i >= 3 && std::memcmp(s + i, "-->", 3) == 0)
                i += 3;
            else
                break;
        }
        keep(kept, w, i);
        if (i >= b)
            break;
        if (s[i] == '@') {
            int name_end = i + 1;
            while (name_end < b) {
                const auto c = static_cast<unsigned char>(s[name_end]);
                if (c == '\\')
                    name_end = escape_end(s, b, name_end);
                else if (c >= 0x80 || c == '-' || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9'))
                    ++name_end;
                else
                    break;
            }
            String name;
            check_form(s + i + 1, name_end - i - 1, name);
            const int stop = find_top(s, b, name_end, ';', '{');
            if (stop >= b || s[stop] == ';') {
                const int end = stop < b ? stop + 1 : b;
                check_form(s + i, end - i, form);
                if (name_in(name, k_statement_at_rules) && form_allowed(form, rules))
                    keep(kept, i, end);
                else
                    changed = true;
                i = end;
                continue;
            }
            const int close = find_top(s, b, stop + 1, '}');
            check_form(s + i, stop - i, form);
            const bool prelude_ok = form_allowed(form, rules);
            const bool nesting = name_in(name, k_nesting_at_rules) && depth < 32;
            if (prelude_ok && (nesting || name_in(name, k_declaration_at_rules))) {
                keep(kept, i, stop + 1);
                changed |= nesting ? sheet_walk(s, stop + 1, close, rules, kept, form, depth + 1)
                                   : declarations_walk(s, stop + 1, close, rules, kept, form);
                if (close < b)
                    keep(kept, close, close + 1);
            } else {
                changed = true;
            }
            i = close < b ? close + 1 : b;
            continue;
        }
        // A rule: its selector, then its declarations. A selector without
        // a block at the end is no rule.
        const int open = find_top(s, b, i, '{');
        if (open >= b) {
            changed = true;
            break;
        }
        const int close = find_top(s, b, open + 1, '}');
        keep(kept, i, open + 1);
        changed |= declarations_walk(s, open + 1, close, rules, kept, form);
        if (close < b)
            keep(kept, close, close + 1);
        i = close < b ? close + 1 : b;
    }
    return changed;
}

} // namespace

bool css_declarations_clean(const char* css, int n, unsigned rules, CssRanges& kept)
{
    kept.clear();
    if (rules == 0 || n < 1) {
        keep(kept, 0, n);
        return false;
    }
    String form;
    return declarations_walk(css, 0, n, rules, kept, form);
}

bool css_sheet_clean(const char* css, int n, unsigned rules, String& out)
{
    out.clear();
    if (rules == 0 || n < 1) {
        out.set(css, n);
        return false;
    }
    CssRanges kept;
    String form;
    bool changed = sheet_walk(css, 0, n, rules, kept, form, 0);
    out.reserve(n);
    for (const auto& r : kept)
        out.append_bytes(css + r.first, r.second - r.first);
    if (!css_text_allowed(out.data, out.length, rules)) {
        out.clear();
        changed = true;
    }
    return changed;
}

bool css_text_allowed(const char* css, int n, unsigned rules)
{
    if (rules == 0)
        return true;
    String form;
    check_form(css, n, form);
    return form_allowed(form, rules);
}

} // namespace kx
