// Active-content stripping and the hosts of links (see html/kx_html_strip.h).

#include "html/kx_html_strip.h"

#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_url_parser.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace kx {

namespace {

inline unsigned char byte_at(const char* d, int i) { return static_cast<unsigned char>(d[i]); }
// HTML5's ASCII whitespace, CR included (the input stream turns CR into LF).
inline bool html_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
inline bool ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// d[a, b) equals the lower-case word ignoring ASCII case.
bool range_is(const char* d, int a, int b, const char* word)
{
    const int n = static_cast<int>(std::strlen(word));
    if (b - a != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (ascii_lower(byte_at(d, a + i)) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

int find_byte(const char* d, int from, int n, char c)
{
    if (from >= n)
        return -1;
    const void* p = std::memchr(d + from, c, static_cast<size_t>(n - from));
    return p ? static_cast<int>(static_cast<const char*>(p) - d) : -1;
}

// ---------------------------------------------------------------------------
// The markup at a '<' as an HTML5 tokenizer reads it. Only the boundaries
// matter here (where a tag, its attributes and its values begin and end);
// nothing is decoded.

enum TokenKind : int {
    TOKEN_START,
    TOKEN_END,
    TOKEN_COMMENT,     // "<!--" ... "-->" (also "<!-->", "<!--->", "--!>")
    TOKEN_DECLARATION, // "<!" anything else: the doctype, "<![if ...]>", "<![CDATA["
    TOKEN_BOGUS,       // "<?" ... '>', "</" and a non-letter ... '>', "</>"
};

struct Attr {
    int name_start;
    int name_end;
    int value_start; // -1 when the attribute has no value
    int value_end;
};

struct Token {
    int kind = TOKEN_START;
    int start = 0;             // the '<'
    int end = 0;               // after the '>' (or the comment's end mark); the document's end when unclosed
    bool complete = false;     // closed before the document ended
    bool self_closing = false; // "/>"
    bool cdata = false;        // "<![CDATA[", a section in SVG and MathML, a bogus comment elsewhere
    int name_start = 0;        // a start or end tag's name; for the others what follows '<'
    int name_end = 0;
    std::vector<Attr> attrs;
};

// Runs to the first '>' (a bogus comment, a declaration).
void to_gt(const char* d, int n, int from, Token& t)
{
    const int gt = find_byte(d, from, n, '>');
    t.complete = gt >= 0;
    t.end = gt >= 0 ? gt + 1 : n;
}

// A start or end tag whose name begins at i.
void tag_read(const char* d, int n, int i, Token& t)
{
    t.name_start = i;
    while (i < n && !html_space(byte_at(d, i)) && d[i] != '/' && d[i] != '>')
        ++i;
    t.name_end = i;
    for (;;) {
        while (i < n && html_space(byte_at(d, i)))
            ++i;
        if (i >= n)
            break;
        if (d[i] == '>') {
            t.end = i + 1;
            t.complete = true;
            return;
        }
        if (d[i] == '/') {
            // A '/' not followed by '>' is skipped like a blank.
            if (++i < n && d[i] == '>') {
                t.self_closing = true;
                t.end = i + 1;
                t.complete = true;
                return;
            }
            continue;
        }
        // The attribute's name: its first character may be anything, '='
        // included; then up to a blank, '/', '>' or '='.
        Attr a{i, 0, -1, -1};
        ++i;
        while (i < n && !html_space(byte_at(d, i)) && d[i] != '/' && d[i] != '>' && d[i] != '=')
            ++i;
        a.name_end = i;
        int j = i;
        while (j < n && html_space(byte_at(d, j)))
            ++j;
        if (j < n && d[j] == '=') {
            i = j + 1;
            while (i < n && html_space(byte_at(d, i)))
                ++i;
            if (i >= n)
                break;
            if (d[i] == '"' || d[i] == '\'') {
                const int close = find_byte(d, i + 1, n, d[i]);
                if (close < 0)
                    break;
                a.value_start = i + 1;
                a.value_end = close;
                i = close + 1;
            } else if (d[i] == '>') {
                a.value_start = a.value_end = i;
            } else {
                a.value_start = i;
                while (i < n && !html_space(byte_at(d, i)) && d[i] != '>')
                    ++i;
                a.value_end = i;
            }
        } else {
            i = j;
        }
        t.attrs.push_back(a);
    }
    // The document ended inside the tag: a browser drops such a tag.
    t.end = n;
    t.complete = false;
}

// Reads the markup at d[lt] == '<'; false when that '<' is plain text.
bool token_read(const char* d, int n, int lt, Token& t)
{
    t.attrs.clear();
    t.start = lt;
    t.complete = false;
    t.self_closing = false;
    t.cdata = false;
    int p = lt + 1;
    if (p >= n)
        return false;
    const unsigned char c = byte_at(d, p);
    t.name_start = p;
    t.name_end = p;
    if (c == '!') {
        if (n - p >= 3 && d[p + 1] == '-' && d[p + 2] == '-') {
            t.kind = TOKEN_COMMENT;
            int q = p + 3;
            if (q < n && d[q] == '>') {
                t.end = q + 1;
                t.complete = true;
                return true;
            }
            if (q + 1 < n && d[q] == '-' && d[q + 1] == '>') {
                t.end = q + 2;
                t.complete = true;
                return true;
            }
            for (; q + 2 < n; ++q) {
                if (d[q] != '-' || d[q + 1] != '-')
                    continue;
                if (d[q + 2] == '>') {
                    t.end = q + 3;
                    t.complete = true;
                    return true;
                }
                if (d[q + 2] == '!' && q + 3 < n && d[q + 3] == '>') {
                    t.end = q + 4;
                    t.complete = true;
                    return true;
                }
            }
            t.end = n; // a comment may run to the end
            return true;
        }
        t.kind = TOKEN_DECLARATION;
        t.cdata = n - p - 1 >= 7 && std::memcmp(d + p + 1, "[CDATA[", 7) == 0;
        to_gt(d, n, p, t);
        return true;
    }
    if (c == '?') {
        t.kind = TOKEN_BOGUS;
        to_gt(d, n, p, t);
        return true;
    }
    if (c == '/') {
        if (p + 1 >= n)
            return false; // "</" at the end is text
        const unsigned char c2 = byte_at(d, p + 1);
        if (ascii_letter(c2)) {
            t.kind = TOKEN_END;
            tag_read(d, n, p + 1, t);
            return true;
        }
        t.kind = TOKEN_BOGUS;
        to_gt(d, n, p, t);
        return true;
    }
    if (!ascii_letter(c))
        return false;
    t.kind = TOKEN_START;
    tag_read(d, n, p, t);
    return true;
}

// Elements whose content a browser reads as text up to their end tag.
const char* const k_text_elements[] = {"style", "xmp", "iframe", "noembed", "noframes", "noscript",
                                       "title", "textarea", "script", "plaintext", nullptr};

const char* text_element_of(const char* d, const Token& t)
{
    for (const char* const* e = k_text_elements; *e; ++e)
        if (range_is(d, t.name_start, t.name_end, *e))
            return *e;
    return nullptr;
}

// The '<' of the first "</name" followed by a blank, '/' or '>' from the
// position, or -1.
int text_element_end(const char* d, int n, int from, const char* name)
{
    const int len = static_cast<int>(std::strlen(name));
    for (int i = from;; ++i) {
        i = find_byte(d, i, n, '<');
        if (i < 0 || i + 2 + len >= n)
            return -1;
        if (d[i + 1] != '/' || !range_is(d, i + 2, i + 2 + len, name))
            continue;
        const unsigned char after = byte_at(d, i + 2 + len);
        if (html_space(after) || after == '/' || after == '>')
            return i;
    }
}

// ---------------------------------------------------------------------------
// Script addresses in attribute values

struct AsciiReference {
    const char* name;
    char c;
};

// HTML5's named references that give blanks or a colon, which a browser
// decodes inside a scheme; the HTML 4 names go through the entity table.
constexpr AsciiReference k_scheme_references[] = {{"Tab", '\t'}, {"NewLine", '\n'}, {"colon", ':'}};

// The value as a browser hands it to the URL parser, reduced for the scheme
// test: references decoded, everything up to a blank removed (the parser
// drops tabs and line breaks anywhere), ASCII lowered, anything above ASCII
// kept as 0x80. Decoding is generous (a name is taken without its ';');
// deciding too much only removes more.
void value_reduce(const char* v, int n, String& out)
{
    out.clear();
    for (int i = 0; i < n;) {
        unsigned code = byte_at(v, i);
        if (code == '&' && i + 1 < n) {
            int j = i + 1;
            bool read = false;
            if (v[j] == '#') {
                ++j;
                const bool hex = j < n && (v[j] == 'x' || v[j] == 'X');
                if (hex)
                    ++j;
                const int digits = j;
                unsigned long value = 0;
                for (; j < n; ++j) {
                    const unsigned char c = byte_at(v, j);
                    int dv;
                    if (ascii_digit(c))
                        dv = c - '0';
                    else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                        dv = (c | 0x20) - 'a' + 10;
                    else
                        break;
                    if (value < 0x110000)
                        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(dv);
                }
                if (j > digits) {
                    code = value < 0x80 ? static_cast<unsigned>(value) : 0x80;
                    read = true;
                }
            } else {
                while (j < n && j - i <= 32 && (ascii_letter(byte_at(v, j)) || ascii_digit(byte_at(v, j))))
                    ++j;
                if (j > i + 1) {
                    char name[40];
                    std::memcpy(name, v + i + 1, static_cast<size_t>(j - i - 1));
                    name[j - i - 1] = 0;
                    for (const auto& r : k_scheme_references)
                        if (std::strcmp(r.name, name) == 0) {
                            code = static_cast<unsigned char>(r.c);
                            read = true;
                        }
                    int entity = 0;
                    if (!read && html_entity_lookup(name, entity)) {
                        code = entity < 0x80 ? static_cast<unsigned>(entity) : 0x80;
                        read = true;
                    }
                }
            }
            if (read) {
                if (j < n && v[j] == ';')
                    ++j;
                i = j;
                if (code > 0x20) {
                    const char c = static_cast<char>(ascii_lower(static_cast<unsigned char>(code)));
                    out.append_bytes(&c, 1);
                }
                continue;
            }
        }
        ++i;
        if (code > 0x20) {
            const char c = code < 0x80 ? static_cast<char>(ascii_lower(static_cast<unsigned char>(code))) : '\x80';
            out.append_bytes(&c, 1);
        }
    }
}

bool holds_script_scheme(const String& reduced)
{
    const std::string_view v(reduced.data ? reduced.data : "", static_cast<size_t>(reduced.length));
    return v.find("javascript:") != std::string_view::npos || v.find("vbscript:") != std::string_view::npos;
}

// An attribute a browser would run or load script from: a name beginning
// with "on", "srcdoc" (a whole document in an iframe), or a value naming a
// javascript: or vbscript: address (at its start, or anywhere for values
// that hold lists or style: SVG's animation values, url(...) in CSS).
// Text-only attributes (alt, title, placeholder) are never judged by value.
bool attr_is_active(const char* d, const Attr& a, String& scratch)
{
    const int nlen = a.name_end - a.name_start;
    if (nlen >= 2 && ascii_lower(byte_at(d, a.name_start)) == 'o' && ascii_lower(byte_at(d, a.name_start + 1)) == 'n')
        return true;
    if (range_is(d, a.name_start, a.name_end, "srcdoc"))
        return true;
    if (a.value_start < 0 || range_is(d, a.name_start, a.name_end, "alt") ||
        range_is(d, a.name_start, a.name_end, "title") || range_is(d, a.name_start, a.name_end, "placeholder"))
        return false;
    value_reduce(d + a.value_start, a.value_end - a.value_start, scratch);
    return holds_script_scheme(scratch);
}

bool token_is_active(const char* d, const Token& t, String& scratch)
{
    for (const Attr& a : t.attrs)
        if (attr_is_active(d, a, scratch))
            return true;
    return false;
}

// The value quoted so that it reads back the same: references stay as
// they were, a double quote inside single quotes or as &quot;.
void append_value_quoted(String& out, const char* v, int n)
{
    const bool dq = std::memchr(v, '"', static_cast<size_t>(n)) != nullptr;
    const bool sq = std::memchr(v, '\'', static_cast<size_t>(n)) != nullptr;
    if (dq && !sq) {
        out.append_bytes("'", 1);
        out.append_bytes(v, n);
        out.append_bytes("'", 1);
        return;
    }
    out.append_bytes("\"", 1);
    int from = 0;
    for (int i = 0; i < n; ++i)
        if (v[i] == '"') {
            out.append_bytes(v + from, i - from);
            out.append_bytes("&quot;", 6);
            from = i + 1;
        }
    out.append_bytes(v + from, n - from);
    out.append_bytes("\"", 1);
}

// Appends the start tag d[0, n) as a browser reads it, without its active
// attributes; the tag's own bytes when it is one whole tag without any.
// Every attribute is written with a value, so that a next name beginning
// with '=' cannot read as the value of one written bare.
void append_tag_safe(String& out, const char* d, int n, Token& t, String& scratch)
{
    if (!token_read(d, n, 0, t) || t.kind != TOKEN_START)
        return;
    if (t.complete && t.end == n && !token_is_active(d, t, scratch)) {
        out.append_bytes(d, n);
        return;
    }
    out.append_bytes("<", 1);
    out.append_bytes(d + t.name_start, t.name_end - t.name_start);
    for (const Attr& a : t.attrs) {
        if (attr_is_active(d, a, scratch))
            continue;
        out.append_bytes(" ", 1);
        out.append_bytes(d + a.name_start, a.name_end - a.name_start);
        out.append_bytes("=", 1);
        if (a.value_start >= 0)
            append_value_quoted(out, d + a.value_start, a.value_end - a.value_start);
        else
            out.append_bytes("\"\"", 2);
    }
    if (t.self_closing)
        out.append_bytes(" /", 2);
    out.append_bytes(">", 1);
}

// Text of a text-only element copied so that a parser reading it as markup
// (inside select, frameset, SVG or MathML, or noscript without scripts)
// finds no tag, comment or end tag in it: such a '<' becomes "&lt;".
void append_text_inert(String& out, const char* d, int a, int b)
{
    int from = a;
    for (int i = a; i < b; ++i) {
        if (d[i] != '<' || i + 1 >= b)
            continue;
        const unsigned char c = byte_at(d, i + 1);
        if (!ascii_letter(c) && c != '/' && c != '!' && c != '?')
            continue;
        out.append_bytes(d + from, i - from);
        out.append_bytes("&lt;", 4);
        from = i + 1;
    }
    out.append_bytes(d + from, b - from);
}

// Text with zero bytes and "&#0;" turned into spaces; false (nothing
// appended) when it holds neither.
bool append_text_zero_fixed(String& out, const char* d, int a, int b)
{
    bool any = false;
    for (int i = a; i < b && !any; ++i)
        any = d[i] == 0 || (d[i] == '&' && b - i >= 4 && std::memcmp(d + i, "&#0;", 4) == 0);
    if (!any)
        return false;
    int from = a;
    for (int i = a; i < b; ++i) {
        if (d[i] == 0) {
            out.append_bytes(d + from, i - from);
            out.append_bytes(" ", 1);
            from = i + 1;
        } else if (d[i] == '&' && b - i >= 4 && std::memcmp(d + i, "&#0;", 4) == 0) {
            out.append_bytes(d + from, i - from);
            out.append_bytes(" ", 1);
            i += 3;
            from = i + 1;
        }
    }
    out.append_bytes(d + from, b - from);
    return true;
}

// The find of "</script>" ignoring case from the position: the index after
// it, or -1.
int script_end_after(const char* d, int n, int from)
{
    for (int i = from;; ++i) {
        i = find_byte(d, i, n, '<');
        if (i < 0 || n - i < 9)
            return -1;
        if (range_is(d, i, i + 9, "</script>"))
            return i + 9;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Stripping

void html_active_content_strip(String& html, uint32_t options)
{
    if (options == 0 || html.length < 1)
        return;
    const char* d = html.data;
    const int n = html.length;
    const bool scripts = (options & HTML_STRIP_SCRIPTS) != 0;
    const bool zero_fix = (options & HTML_STRIP_ZERO_CHARS) != 0;

    String out;
    out.reserve(n < INT_MAX - 64 ? n + 64 : n);
    Token t;
    Token check;
    HtmlTag tag;
    String record_text;
    String written;
    String scratch;

    int pos = 0;
    bool leading = true;          // no element yet: comments are "leading"
    bool markup_context = false;  // a select, frameset, svg or math start tag went out
    const char* awaited = nullptr; // while set, everything up to its end tag is dropped

    auto text_out = [&](int a, int b, bool fix) {
        if (a >= b)
            return;
        if (!fix || !append_text_zero_fixed(out, d, a, b))
            out.append_bytes(d + a, b - a);
    };

    while (pos < n) {
        // The next '<' that opens markup.
        int lt = pos;
        bool found = false;
        for (;;) {
            lt = find_byte(d, lt, n, '<');
            if (lt < 0)
                break;
            if (token_read(d, n, lt, t)) {
                found = true;
                break;
            }
            ++lt;
        }
        if (!found) {
            if (!awaited)
                text_out(pos, n, zero_fix);
            break;
        }

        if (awaited) {
            pos = t.end;
            if (t.kind == TOKEN_END && range_is(d, t.name_start, t.name_end, awaited))
                awaited = nullptr;
            continue;
        }

        const bool start = t.kind == TOKEN_START;
        const bool end = t.kind == TOKEN_END;
        auto is = [&](const char* word) { return range_is(d, t.name_start, t.name_end, word); };
        bool drop = false;
        bool changed = false;
        bool record_ready = false;
        bool fix_text = zero_fix;
        const char* replacement = nullptr;
        const char* wait = nullptr;
        int next = t.end;
        // Whether a start tag starts a wait follows the tag's own text: a
        // final '/' ("<object data=x/>", "<script src=a.js/>") closes it,
        // although a browser reads that '/' into the value. Dropping the
        // tag alone leaves its content to the walk, which reads it as the
        // markup it then is.
        const bool closed = t.self_closing || (t.complete && t.end - 2 > lt && d[t.end - 2] == '/');

        // The tag record, parsed once from the tag's text. A '/' that ends
        // the name is a separator for a browser ("img/src=x"), so it is one
        // here too.
        auto record = [&]() -> HtmlTag& {
            if (!record_ready) {
                const int text_end = t.complete ? t.end - 1 : t.end;
                record_text.set(d + lt + 1, text_end - lt - 1);
                const int slash = t.name_end - lt - 1;
                if (slash < record_text.length && record_text.data[slash] == '/' &&
                    slash + 1 < record_text.length)
                    record_text.data[slash] = ' ';
                tag.parse(record_text);
                record_ready = true;
            }
            return tag;
        };

        if (t.kind == TOKEN_COMMENT) {
            if ((options & HTML_STRIP_COMMENTS) || ((options & HTML_STRIP_LEADING_COMMENTS) && leading))
                drop = true;
            else
                fix_text = false; // the text before a comment that stays is copied as it is
        } else if (t.kind == TOKEN_DECLARATION) {
            // "<!doctype>" and its kind do not end the leading comments.
        } else {
            leading = false;
        }

        if (start || end) {
            if (start && (options & HTML_STRIP_IMG_SRC) && is("img"))
                changed |= record().attribute_remove("src");
            if (start && (options & HTML_STRIP_IFRAME_SRC) && is("iframe"))
                changed |= record().attribute_remove("src");
            if (options & HTML_STRIP_OBJECTS) {
                if (start && (is("applet") || is("object"))) {
                    drop = true;
                    if (!closed)
                        wait = is("applet") ? "applet" : "object";
                } else if (is("embed")) {
                    drop = true;
                }
            }
            if (!drop && scripts) {
                if (start && is("script")) {
                    drop = true;
                    if (!closed) {
                        const int after = script_end_after(d, n, t.end);
                        next = after < 0 ? n : after;
                    }
                } else if (start && token_is_active(d, t, scratch)) {
                    // Event attributes (every name beginning with "on",
                    // the table's and the rest) and srcdoc go from the
                    // record; what the record reads differently from a
                    // browser is caught when the tag is written.
                    HtmlTag& r = record();
                    Vector<String> names;
                    for (auto* b = r.attributes.first_bucket(); b; b = b->next)
                        if (b->key.starts_with_cstr("on") || b->key.equals_cstr("srcdoc"))
                            names.add(b->key);
                    for (int i = 0; i < names.count; ++i)
                        changed |= r.attributes.remove_key(*names.get(i));
                }
            }
            if (!drop && start && (options & HTML_STRIP_LINK_TARGET) && (is("a") || is("area"))) {
                const String* href = record().attribute_get("href");
                if (href && href->length > 0 && href->data[0] != '#') {
                    String blank;
                    blank.set("_blank", 6);
                    record().attribute_set("target", blank);
                    changed = true;
                }
            }
            if (!drop && start && (options & HTML_STRIP_META_HTTP_EQUIV) && is("meta") &&
                record().attribute_get("http-equiv"))
                drop = true;
            if (!drop && start && (options & HTML_STRIP_STYLESHEET_LINKS) && is("link")) {
                const String* rel = record().attribute_get("rel");
                drop = rel && rel->equals_cstr_i("stylesheet");
            }
            if (!drop && start && (options & HTML_STRIP_META_REFRESH) && is("meta")) {
                const String* equiv = record().attribute_get("http-equiv");
                drop = equiv && equiv->equals_cstr_i("refresh");
            }
            if (!drop && (options & HTML_STRIP_BODY_TAGS) && is("body"))
                drop = true;
            if (!drop && (options & HTML_STRIP_HTML_TAGS) && is("html"))
                drop = true;
            if (!drop && start && (options & HTML_STRIP_HEAD) && is("head")) {
                drop = true;
                if (!closed)
                    wait = "head";
            }
            if (!drop && start && (options & HTML_STRIP_STYLE) && is("style")) {
                drop = true;
                if (!closed)
                    wait = "style";
            }
            if (!drop && (options & HTML_STRIP_BODY_TO_DIV) && is("body")) {
                if (end) {
                    replacement = "</div>";
                } else {
                    record().name.set("div", 3);
                    changed = true;
                }
            }
        }

        // A tag cut off by the end of the document is dropped by a browser,
        // but would swallow what a reply puts after the quoted text.
        if (scripts && (start || end) && !t.complete)
            drop = true;

        text_out(pos, lt, fix_text);
        pos = next;
        // A lone '<' ending the text would join what follows a dropped
        // piece into a tag that was not there ("<<script>x</script>img").
        if ((drop || next != t.end) && out.length > 0 && out.data[out.length - 1] == '<') {
            out.remove_last(1);
            out.append_bytes("&lt;", 4);
        }
        if (drop) {
            if (wait) {
                awaited = wait;
                // The style element's content is text to a browser: its end
                // tag is the first "</style", whatever the content holds.
                if (std::strcmp(wait, "style") == 0) {
                    const int e = text_element_end(d, n, pos, "style");
                    pos = e < 0 ? n : e;
                }
            }
            continue;
        }
        if (replacement) {
            out.append_bytes(replacement, static_cast<int>(std::strlen(replacement)));
            continue;
        }
        if (scripts && t.kind == TOKEN_DECLARATION && t.cdata && markup_context) {
            // Inside SVG or MathML this opens a CDATA section that ends at
            // "]]>", elsewhere a comment that ends at '>': written as text,
            // both readings go on with the same markup.
            out.append_bytes("&lt;", 4);
            pos = lt + 1;
            continue;
        }
        if (changed) {
            written.clear();
            record().to_text(written);
            if (scripts)
                append_tag_safe(out, written.data, written.length, check, scratch);
            else
                out.append(written);
        } else if (scripts && start) {
            append_tag_safe(out, d + lt, t.end - lt, check, scratch);
        } else {
            out.append_bytes(d + lt, t.end - lt);
        }

        if (!start)
            continue;
        if (is("select") || is("frameset") || is("svg") || is("math"))
            markup_context = true;
        // The content of a text-only element that stays is one text run up
        // to its end tag.
        if (const char* element = text_element_of(d, t)) {
            const int e = std::strcmp(element, "plaintext") == 0 ? -1 : text_element_end(d, n, pos, element);
            const int content_end = e < 0 ? n : e;
            if (scripts && (markup_context || std::strcmp(element, "noscript") == 0)) {
                if (!zero_fix) {
                    append_text_inert(out, d, pos, content_end);
                } else {
                    String fixed;
                    if (!append_text_zero_fixed(fixed, d, pos, content_end))
                        fixed.set(d + pos, content_end - pos);
                    append_text_inert(out, fixed.data, 0, fixed.length);
                }
            } else {
                text_out(pos, content_end, zero_fix);
            }
            pos = content_end;
        }
    }
    html.take(out);
}

// ---------------------------------------------------------------------------
// URL attributes and link hosts

bool html_tag_url_attribute(const HtmlTag& tag, String& value)
{
    const char* name = nullptr;
    const String& t = tag.name;
    if (t.equals_cstr("a") || t.equals_cstr("area"))
        name = "href";
    else if (t.equals_cstr("img") || t.equals_cstr("frame") || t.equals_cstr("iframe") || t.equals_cstr("input"))
        name = "src";
    else if (t.equals_cstr("td") || t.equals_cstr("table"))
        name = "background";
    else if (t.equals_cstr("form"))
        name = "action";
    value.clear();
    if (!name)
        return false;
    const String* v = tag.attribute_get(name);
    if (v)
        value = *v;
    return value.length > 0;
}

namespace {

void host_add_if_valid(const String& text, Vector<String>& list, ParsedUrl& url)
{
    if (url.parse(text) && domain_name_is_valid(url.host, 0))
        list.add(url.host);
}

} // namespace

int html_link_hosts_collect(const String& html, Vector<String>& list, int limit)
{
    int count = 0;
    if (limit < 1)
        return 0;
    int pos = 0;
    int tag_start = -1;
    int next_start = -1;
    String text;
    String tag_text;
    String next_text;
    String next_tag_text;
    String value;
    HtmlTag tag;
    ParsedUrl url;
    ParsedUrl part;
    while (html_tag_scan(html, pos, text, tag_text, &tag_start)) {
        // An address broken by word-break tags reads as one.
        while (tag_start >= 0 && tag_text.equals_cstr_i("wbr") &&
               html_tag_scan(html, pos, next_text, next_tag_text, &next_start)) {
            text.append(next_text);
            tag_start = next_start;
            if (tag_start >= 0)
                tag_text.take(next_tag_text);
        }
        html_entities_decode_in_place(text);
        domains_in_text(text, list, INT_MAX);
        if (tag_start < 0)
            continue;

        tag.parse(tag_text);
        if (!html_tag_url_attribute(tag, value))
            continue;
        if (value.starts_with_cstr_i("cid:") || value.starts_with_cstr_i("data:"))
            continue;
        html_entities_decode_in_place(value);
        if (!url.parse(value))
            continue;
        if (url.scheme.length == 0 && !is_bare_email_address(value))
            continue;
        if (domain_name_is_valid(url.host, 0))
            list.add(url.host);
        for (auto* b = url.params.first_bucket(); b; b = b->next) {
            host_add_if_valid(b->value, list, part);
            if (part.parse(b->key) && domain_name_is_valid(part.host, 0)) {
                list.add(part.host);
                if (++count >= limit)
                    return count;
            }
        }
    }
    return count;
}

} // namespace kx
