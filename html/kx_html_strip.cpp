// Active-content stripping and the hosts of links (see html/kx_html_strip.h).

#include "html/kx_html_strip.h"

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "html/kx_css_clean.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_allow.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_markup.h"
#include "html/kx_html_tag.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_url_parser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace kx {

namespace {

inline unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

int find_byte(const char* d, int from, int n, char c)
{
    if (from >= n)
        return -1;
    const void* p = std::memchr(d + from, c, static_cast<size_t>(n - from));
    return p ? static_cast<int>(static_cast<const char*>(p) - d) : -1;
}

// d[a, b) equals the lower-case word ignoring ASCII case; the word's
// length, known to the compiler, rejects most names at once.
template <size_t N>
bool name_is(const char* d, int a, int b, const char (&word)[N])
{
    if (b - a != static_cast<int>(N - 1))
        return false;
    for (int i = 0; i < b - a; ++i)
        if (ascii_lower(static_cast<unsigned char>(d[a + i])) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

bool same_i(const char* a, int an, const char* b, int bn)
{
    if (an != bn)
        return false;
    for (int i = 0; i < an; ++i)
        if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Elements whose content a browser reads as text up to their end tag.
const char* const k_text_elements[] = {"style", "xmp", "iframe", "noembed", "noframes", "noscript",
                                       "title", "textarea", "script", "plaintext", nullptr};

const char* text_element_of(const char* d, const MarkupToken& t)
{
    const int n = t.name_end - t.name_start;
    if (n < 3 || n > 9)
        return nullptr;
    for (const char* const* e = k_text_elements; *e; ++e)
        if (markup_range_is(d, t.name_start, t.name_end, *e))
            return *e;
    return nullptr;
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

// Text of a text-only element copied so that a parser reading it as markup
// (inside select, frameset, SVG or MathML, or noscript) finds no tag,
// comment or end tag in it: such a '<' becomes "&lt;".
void append_text_inert(String& out, const char* d, int a, int b)
{
    int from = a;
    for (int i = a; i < b; ++i) {
        if (d[i] != '<' || i + 1 >= b)
            continue;
        const auto c = static_cast<unsigned char>(d[i + 1]);
        if (!((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && c != '/' && c != '!' && c != '?')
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

// Text with every '<' written "&lt;": what the allow-list leaves as text
// holds only '<'s that begin no markup, and written so, none of them can
// join what follows a dropped piece into a tag ("<<script>x</script>img").
void append_text_escaped(String& out, const char* d, int a, int b)
{
    for (;;) {
        const int lt = find_byte(d, a, b, '<');
        if (lt < 0)
            break;
        out.append_bytes(d + a, lt - a);
        out.append_bytes("&lt;", 4);
        a = lt + 1;
    }
    out.append_bytes(d + a, b - a);
}

// The find of "</script>" ignoring case from the position: the index after
// it, or -1.
int script_end_after(const char* d, int n, int from)
{
    for (int i = from;; ++i) {
        i = find_byte(d, i, n, '<');
        if (i < 0 || n - i < 9)
            return -1;
        if (markup_range_is(d, i, i + 9, "</script>"))
            return i + 9;
    }
}

// A style sheet's text after cleaning, written where a browser reads it as
// the content of a style element: a "</style" that the removal of a piece
// brought together would end the element early and let the rest be read as
// markup, so its '<' is written as the CSS escape "\3c ".
void append_style_text(String& out, const String& css)
{
    const char* s = css.data;
    const int n = css.length;
    int from = 0;
    for (int i = 0; i + 7 <= n; ++i)
        if (s[i] == '<' && markup_range_is(s, i + 1, i + 7, "/style")) {
            out.append_bytes(s + from, i - from);
            out.append_bytes("\\3c ", 4);
            from = i + 1;
        }
    out.append_bytes(s + from, n - from);
}

// One attribute of a start tag that stays.
struct KeptAttr {
    const char* name;
    int name_n;
    const char* value; // null: written with an empty value
    int value_n;
};

// An inline style under the rules: 0 it stays unchanged, 1 it stays as
// rewritten into value (the declarations that go left out), 2 it goes.
int style_attribute_clean(const char* raw, int n, unsigned rules, String& value, String& scratch,
                          std::vector<int>& raw_at, CssRanges& kept)
{
    html_attribute_value_decode(raw, n, scratch, &raw_at);
    if (!css_declarations_clean(scratch.data, scratch.length, rules, kept))
        return css_text_allowed(scratch.data, scratch.length, rules) ? 0 : 2;
    value.clear();
    for (const auto& r : kept)
        value.append_bytes(raw + raw_at[static_cast<size_t>(r.first)],
                           raw_at[static_cast<size_t>(r.second)] - raw_at[static_cast<size_t>(r.first)]);
    // The pieces read again as one text, as a browser reads the result.
    html_attribute_value_decode(value.data, value.length, scratch, nullptr);
    if (value.is_blank() || !css_text_allowed(scratch.data, scratch.length, rules))
        return 2;
    return 1;
}

// Where one of the strip's sets of options reads the document.
struct Strip {
    const char* d;
    int n;
    uint32_t options;
    int codepage;   // the code page the document is read in
    bool allow;     // the allow-list (HTML_STRIP_SCRIPTS)
    bool safe;      // tags are rebuilt as a browser reads them
    unsigned rules; // for the URLs and styles
};

// Writes a start tag that the safe walk keeps: its allowed attributes, the
// URLs and styles in them judged; the tag's own bytes when nothing changed.
void start_tag_write(const Strip& s, const MarkupToken& t, const HtmlElementRule* rule, String& out,
                     std::vector<KeptAttr>& attrs, String& style, String& scratch, std::vector<int>& raw_at,
                     CssRanges& kept)
{
    const char* d = s.d;
    const char* element = d + t.name_start;
    const int element_n = t.name_end - t.name_start;
    auto element_is = [&]<size_t N>(const char(&w)[N]) { return name_is(d, t.name_start, t.name_end, w); };
    bool changed = false;
    // A meta tag's content is an address only in a refresh.
    bool refresh = false;
    if (element_is("meta"))
        for (const MarkupAttr& a : t.attrs)
            if (markup_range_is(d, a.name_start, a.name_end, "http-equiv")) {
                refresh = a.value_start >= 0 && markup_range_is(d, a.value_start, a.value_end, "refresh");
                break;
            }
    bool style_seen = false;
    attrs.clear();
    for (const MarkupAttr& a : t.attrs) {
        const char* name = d + a.name_start;
        const int name_n = a.name_end - a.name_start;
        if (s.allow && !html_attribute_allowed(*rule, name, name_n)) {
            changed = true;
            continue;
        }
        KeptAttr k{name, name_n, a.value_start >= 0 ? d + a.value_start : nullptr,
                   a.value_start >= 0 ? a.value_end - a.value_start : 0};
        HtmlUrlUse use = html_url_use(element, element_n, name, name_n);
        if (use == HtmlUrlUse::document && !refresh && element_is("meta"))
            use = HtmlUrlUse::none;
        if (use == HtmlUrlUse::style) {
            // A browser reads only the first of repeated styles: the
            // others go.
            const int verdict = style_seen ? 2
                                : k.value  ? style_attribute_clean(k.value, k.value_n, s.rules, style, scratch, raw_at, kept)
                                           : 0;
            style_seen = true;
            if (verdict == 2) {
                changed = true;
                continue;
            }
            if (verdict == 1) {
                k.value = style.data;
                k.value_n = style.length;
                changed = true;
            }
        } else if (use != HtmlUrlUse::none && !html_attribute_url_allowed(use, k.value, k.value_n, s.rules)) {
            changed = true;
            continue;
        }
        attrs.push_back(k);
    }

    // The options' own rules, on what stayed.
    auto remove = [&](const char* name) {
        const int name_n = static_cast<int>(std::strlen(name));
        const auto gone = std::remove_if(attrs.begin(), attrs.end(), [&](const KeptAttr& a) {
            return same_i(a.name, a.name_n, name, name_n);
        });
        changed |= gone != attrs.end();
        attrs.erase(gone, attrs.end());
    };
    if ((s.options & HTML_STRIP_IMG_SRC) && element_is("img")) {
        // srcset is the same picture in other sizes: it goes with src.
        remove("src");
        remove("srcset");
    }
    if ((s.options & HTML_STRIP_IFRAME_SRC) && element_is("iframe"))
        remove("src");
    if ((s.options & HTML_STRIP_LINK_TARGET) && (element_is("a") || element_is("area"))) {
        const KeptAttr* href = nullptr;
        for (const KeptAttr& a : attrs)
            if (!href && same_i(a.name, a.name_n, "href", 4))
                href = &a;
        if (href && href->value_n > 0 && href->value[0] != '#') {
            KeptAttr* target = nullptr;
            for (KeptAttr& a : attrs)
                if (!target && same_i(a.name, a.name_n, "target", 6))
                    target = &a;
            if (target) {
                target->value = "_blank";
                target->value_n = 6;
            } else {
                attrs.push_back({"target", 6, "_blank", 6});
            }
            changed = true;
        }
    }
    const bool to_div = (s.options & HTML_STRIP_BODY_TO_DIV) && element_is("body");

    if (!changed && !to_div && t.complete) {
        out.append_bytes(d + t.start, t.end - t.start);
        return;
    }
    out.append_bytes("<", 1);
    if (to_div) {
        out.append_bytes("div", 3);
    } else {
        for (int i = 0; i < element_n; ++i) {
            const char c = static_cast<char>(ascii_lower(static_cast<unsigned char>(element[i])));
            out.append_bytes(&c, 1);
        }
    }
    // Every attribute is written with a value, so that a next name
    // beginning with '=' cannot read as the value of one written bare.
    for (const KeptAttr& a : attrs) {
        out.append_bytes(" ", 1);
        for (int i = 0; i < a.name_n; ++i) {
            const char c = static_cast<char>(ascii_lower(static_cast<unsigned char>(a.name[i])));
            out.append_bytes(&c, 1);
        }
        out.append_bytes("=", 1);
        append_value_quoted(out, a.value ? a.value : "", a.value_n);
    }
    if (t.self_closing)
        out.append_bytes(" /", 2);
    out.append_bytes(">", 1);
}

// A meta tag the allow-list keeps: only the declaration of the charset the
// document is read in, so that whoever reads the result the way the
// document was read still finds it. Written with its two attributes alone;
// false when the tag is no such declaration.
bool charset_meta_write(const Strip& s, const MarkupToken& t, String& out)
{
    const MarkupAttr* equiv = nullptr;
    const MarkupAttr* content = nullptr;
    for (const MarkupAttr& a : t.attrs) {
        if (!equiv && markup_range_is(s.d, a.name_start, a.name_end, "http-equiv"))
            equiv = &a;
        if (!content && markup_range_is(s.d, a.name_start, a.name_end, "content"))
            content = &a;
    }
    if (!equiv || !content || equiv->value_start < 0 || content->value_start < 0 ||
        !markup_range_is(s.d, equiv->value_start, equiv->value_end, "content-type"))
        return false;
    String tag;
    tag.set("<meta http-equiv=", 17);
    append_value_quoted(tag, s.d + equiv->value_start, equiv->value_end - equiv->value_start);
    tag.append_bytes(" content=", 9);
    append_value_quoted(tag, s.d + content->value_start, content->value_end - content->value_start);
    tag.append_bytes(">", 1);
    const String charset = html_meta_charset_get(tag);
    int declared = charset_codepage(charset.data);
    codepage_resolve(declared);
    if (declared == 28591 || declared == CP_US_ASCII)
        declared = CP_WINDOWS_1252;
    if (charset.length < 1 || declared != s.codepage)
        return false;
    out.append(tag);
    return true;
}

// The walk over the document's characters, which are ASCII-compatible
// bytes here (the code page's own, or UTF-8 decoded from it).
void strip_markup(String& html, uint32_t options, int codepage)
{
    const char* d = html.data;
    const int n = html.length;
    Strip s{d, n, options, codepage, (options & HTML_STRIP_SCRIPTS) != 0,
            (options & (HTML_STRIP_SCRIPTS | HTML_STRIP_REMOTE_CONTENT)) != 0,
            ((options & HTML_STRIP_SCRIPTS) ? HTML_URL_SCHEMES : 0u) |
                ((options & HTML_STRIP_REMOTE_CONTENT) ? HTML_URL_NO_REMOTE : 0u)};
    const bool zero_fix = (options & HTML_STRIP_ZERO_CHARS) != 0;

    String out;
    out.reserve(n < INT_MAX - 64 ? n + 64 : n);
    MarkupToken t;
    HtmlTag tag;
    String record_text;
    String written;
    std::vector<KeptAttr> attrs;
    String style;
    String scratch;
    std::vector<int> raw_at;
    CssRanges kept;

    int pos = 0;
    bool leading = true;           // no element yet: comments are "leading"
    bool markup_context = false;   // a select, frameset, svg or math start tag went out
    const char* awaited = nullptr; // while set, everything up to its end tag is dropped
    int awaited_depth = 0;         // above 0: the allow-list's wait, which counts nested elements

    auto text_out = [&](int a, int b, bool fix) {
        if (a >= b)
            return;
        if (s.allow) {
            String fixed;
            if (fix && append_text_zero_fixed(fixed, d, a, b))
                append_text_escaped(out, fixed.data, 0, fixed.length);
            else
                append_text_escaped(out, d, a, b);
        } else if (!fix || !append_text_zero_fixed(out, d, a, b)) {
            out.append_bytes(d + a, b - a);
        }
    };

    while (pos < n) {
        // The next '<' that opens markup.
        int lt = pos;
        bool found = false;
        for (;;) {
            lt = find_byte(d, lt, n, '<');
            if (lt < 0)
                break;
            if (markup_token_read(d, n, lt, t)) {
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
            const bool tag_named = (t.kind == MARKUP_START || t.kind == MARKUP_END) &&
                                   markup_range_is(d, t.name_start, t.name_end, awaited);
            if (tag_named && awaited_depth > 0) {
                if (t.kind == MARKUP_START && !t.self_closing)
                    ++awaited_depth;
                else if (t.kind == MARKUP_END && --awaited_depth == 0)
                    awaited = nullptr;
            } else if (tag_named && t.kind == MARKUP_END) {
                awaited = nullptr;
            }
            continue;
        }

        const bool start = t.kind == MARKUP_START;
        const bool end = t.kind == MARKUP_END;
        auto is = [&]<size_t N>(const char(&word)[N]) { return name_is(d, t.name_start, t.name_end, word); };
        bool drop = false;
        bool changed = false;
        bool record_ready = false;
        bool fix_text = zero_fix;
        const char* replacement = nullptr;
        const char* wait = nullptr;
        int wait_depth = 0;
        bool wait_text = false; // the awaited element's content is text to a browser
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

        if (t.kind == MARKUP_COMMENT) {
            if ((options & HTML_STRIP_COMMENTS) || ((options & HTML_STRIP_LEADING_COMMENTS) && leading))
                drop = true;
            else
                fix_text = false; // the text before a comment that stays is copied as it is
        } else if (t.kind == MARKUP_DECLARATION) {
            // "<!doctype>" and its kind do not end the leading comments;
            // of them the allow-list keeps the doctype alone.
            if (s.allow && !(t.end - t.name_start >= 8 && markup_range_is(d, t.name_start + 1, t.name_start + 8, "doctype")))
                drop = true;
        } else {
            leading = false;
            if (s.allow && t.kind == MARKUP_BOGUS)
                drop = true;
        }

        if (start || end) {
            if (!s.safe && start && (options & HTML_STRIP_IMG_SRC) && is("img")) {
                // srcset is the same picture in other sizes: it goes with src.
                changed |= record().attribute_remove("src");
                changed |= record().attribute_remove("srcset");
            }
            if (!s.safe && start && (options & HTML_STRIP_IFRAME_SRC) && is("iframe"))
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
            if (!drop && (options & HTML_STRIP_SCRIPTS) && start && is("script")) {
                drop = true;
                if (!closed) {
                    const int after = script_end_after(d, n, t.end);
                    next = after < 0 ? n : after;
                }
            }
            if (!drop && !s.safe && start && (options & HTML_STRIP_LINK_TARGET) && (is("a") || is("area"))) {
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
                if (!closed) {
                    wait = "style";
                    wait_text = true;
                }
            }
            if (!drop && (options & HTML_STRIP_BODY_TO_DIV) && is("body")) {
                if (end) {
                    replacement = "</div>";
                } else if (!s.safe) {
                    record().name.set("div", 3);
                    changed = true;
                }
            }
            // A tag cut off by the end of the document is dropped by a
            // browser, but would swallow what a reply puts after the
            // quoted text.
            if (s.safe && !t.complete)
                drop = true;
        }

        // The allow-list: what no rule keeps goes, with its content where
        // that could be read as something else than text.
        const HtmlElementRule* rule = nullptr;
        bool meta_kept = false;
        if (!drop && !replacement && s.allow && (start || end)) {
            rule = html_element_rule(d + t.name_start, t.name_end - t.name_start);
            const HtmlElementFate fate = rule ? rule->fate : HtmlElementFate::unwrap;
            if (start && is("meta")) {
                written.clear();
                meta_kept = charset_meta_write(s, t, written);
                drop = !meta_kept;
            } else if (fate == HtmlElementFate::drop) {
                drop = true;
                if (start && !closed) {
                    wait = rule->name;
                    wait_depth = 1;
                    wait_text = rule->text_only;
                }
            } else if (fate == HtmlElementFate::drop_rest) {
                drop = true;
                if (start)
                    next = n;
            } else if (fate == HtmlElementFate::unwrap) {
                drop = true;
            }
        }

        text_out(pos, lt, fix_text);
        pos = next;
        // A lone '<' ending the text would join what follows a dropped
        // piece into a tag that was not there ("<<script>x</script>img").
        if (!s.allow && (drop || next != t.end) && out.length > 0 && out.data[out.length - 1] == '<') {
            out.remove_last(1);
            out.append_bytes("&lt;", 4);
        }
        if (drop) {
            if (wait) {
                awaited = wait;
                awaited_depth = wait_depth;
                // A text-only element's content is text to a browser: its
                // end tag is the first "</name", whatever the content holds.
                if (wait_text) {
                    const int e = markup_text_end(d, n, pos, wait);
                    pos = e < 0 ? n : e;
                }
            }
            continue;
        }
        if (replacement) {
            out.append_bytes(replacement, static_cast<int>(std::strlen(replacement)));
            continue;
        }
        if (meta_kept) {
            out.append(written);
            continue;
        }
        if (s.safe && t.kind == MARKUP_DECLARATION && t.cdata && markup_context) {
            // Inside SVG or MathML this opens a CDATA section that ends at
            // "]]>", elsewhere a comment that ends at '>': written as text,
            // both readings go on with the same markup.
            out.append_bytes("&lt;", 4);
            pos = lt + 1;
            continue;
        }
        if (!start && !end) {
            out.append_bytes(d + lt, t.end - lt);
            // A comment left open would take in whatever is put after the
            // cleaned text.
            if (s.allow && t.kind == MARKUP_COMMENT && !t.complete)
                out.append_bytes("-->", 3);
            continue;
        }
        if (!s.safe) {
            if (changed) {
                written.clear();
                record().to_text(written);
                out.append(written);
            } else {
                out.append_bytes(d + lt, t.end - lt);
            }
        } else if (end) {
            // A browser ignores what an end tag holds beside its name.
            if (s.allow && (!t.attrs.empty() || t.self_closing)) {
                out.append_bytes("</", 2);
                out.append_bytes(rule->name, static_cast<int>(std::strlen(rule->name)));
                out.append_bytes(">", 1);
            } else {
                out.append_bytes(d + lt, t.end - lt);
            }
        } else {
            style.clear();
            start_tag_write(s, t, rule, out, attrs, style, scratch, raw_at, kept);
        }

        if (!start)
            continue;
        if (is("select") || is("frameset") || is("svg") || is("math"))
            markup_context = true;
        // The content of a text-only element that stays is one text run up
        // to its end tag.
        if (const char* element = text_element_of(d, t)) {
            const bool plaintext = std::strcmp(element, "plaintext") == 0;
            const int e = plaintext ? -1 : markup_text_end(d, n, pos, element);
            const int content_end = e < 0 ? n : e;
            String fixed;
            const char* c = d + pos;
            int c_n = content_end - pos;
            if (zero_fix && append_text_zero_fixed(fixed, d, pos, content_end)) {
                c = fixed.data;
                c_n = fixed.length;
            }
            if (s.safe && std::strcmp(element, "style") == 0) {
                String css;
                css_sheet_clean(c, c_n, s.rules, css);
                String text;
                append_style_text(text, css);
                if (markup_context)
                    append_text_inert(out, text.data, 0, text.length);
                else
                    out.append(text);
            } else if (s.safe && (markup_context || std::strcmp(element, "noscript") == 0)) {
                append_text_inert(out, c, 0, c_n);
            } else if (s.allow) {
                append_text_escaped(out, c, 0, c_n);
            } else {
                out.append_bytes(c, c_n);
            }
            // Left open, the element would take in whatever is put after
            // the cleaned text (the allow-list keeps only style and title).
            // An end tag that the document's end cuts off is dropped, and
            // leaves it open too.
            MarkupToken close;
            if (s.allow && (e < 0 || !markup_token_read(d, n, e, close) || !close.complete)) {
                out.append_bytes("</", 2);
                out.append_bytes(element, static_cast<int>(std::strlen(element)));
                out.append_bytes(">", 1);
            }
            pos = content_end;
        }
    }
    html.take(out);
}

// The code page a reader that knows the caller's one (its MIME charset)
// reads the document in: UTF-16 as the caller says; else a byte-order mark
// or the charset its head declares, unless the caller's is UTF-8 or UTF-7;
// else the caller's (-1: the ANSI code page). This is how the program
// itself reads HTML parts for display.
int document_reading(const String& html, int own)
{
    if (own == CP_UTF16LE || own == CP_UTF16BE)
        return own;
    int detected = -1;
    const auto* b = reinterpret_cast<const unsigned char*>(html.data);
    const bool mark = html.length >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF) ||
                                           (html.length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF));
    // Only a meta tag whose http-equiv is "content-type" declares one: a
    // document without those letters needs no walk.
    bool declares = false;
    for (int i = 7; !mark && !declares && i + 5 <= html.length; ++i) {
        i = find_byte(html.data, i, html.length, '-');
        if (i < 0 || i + 5 > html.length)
            break;
        declares = same_i(html.data + i - 7, 7, "content", 7) && same_i(html.data + i + 1, 4, "type", 4);
    }
    if (mark || declares)
        detected = document_codepage_detect(html);
    if (detected != -1 && own != CP_UTF8_CODEPAGE && own != CP_UTF7_CODEPAGE)
        return detected;
    return own;
}

// The code page with its aliases resolved: -1, 0 and 3 the ANSI code
// page, ISO-8859-1 and US-ASCII read as Windows-1252 (as the program reads
// them for display).
int codepage_effective(int codepage)
{
    codepage_resolve(codepage);
    return codepage == 28591 || codepage == CP_US_ASCII ? CP_WINDOWS_1252 : codepage;
}

// Whether every ASCII byte of the code page is that ASCII character alone
// and no other byte reads as ASCII: then the markup is the same in its
// bytes as in its characters and the walk can work on the bytes. The
// shifts of the stateful code pages (ISO-2022's escapes and SO/SI, HZ's
// "~{", UTF-7's '+') are tried too: in them ASCII bytes are not always
// ASCII characters.
bool reads_as_ascii(int codepage)
{
    if (codepage == CP_WINDOWS_1252 || codepage == CP_UTF8_CODEPAGE)
        return true;
    if (codepage == CP_UTF16LE || codepage == CP_UTF16BE || codepage == CP_UTF7_CODEPAGE)
        return false;
    static const char shifts[] = "\x1b$B<a\x1b(B~{<a~}\x0e<a\x0f+ADw-";
    const int shifts_n = static_cast<int>(sizeof shifts) - 1;
    char bytes[sizeof shifts - 1 + 256];
    std::memcpy(bytes, shifts, static_cast<size_t>(shifts_n));
    for (int i = 0; i < 256; ++i)
        bytes[shifts_n + i] = static_cast<char>(i);
    const int n = static_cast<int>(sizeof bytes);
    String wide;
    if (!multibyte_to_wide(bytes, n, wide, codepage) || wide.length != 2 * n)
        return false;
    const char16_t* u = wide.data_w();
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 ? u[i] != b : u[i] < 0x80)
            return false;
    }
    return true;
}

// The strip in the code page: on the bytes where they read as ASCII, else
// on the characters decoded (as UTF-8) and written back in the code page.
// The characters cleaned are those the code page writes: one it cannot
// write (U+FFFD for bytes that formed none) is written as '?', and a '?'
// after a '<' is markup ("<?" opens a comment that a browser ends at the
// next '>', be it inside a quoted value), so the walk must see it; a shift
// character of a stateful code page (ESC, SO, SI) left as text would be
// written as itself and could shift the reading of what follows, so it is
// no character here. Last, the result must read back as exactly what was
// cleaned. False when the code page cannot be decoded or written, or the
// result reads otherwise.
bool strip_in(String& html, uint32_t options, int codepage)
{
    codepage = codepage_effective(codepage);
    if (reads_as_ascii(codepage)) {
        strip_markup(html, options, codepage);
        return true;
    }
    String wide;
    String text;
    if (!string_to_wide(html, wide, codepage))
        return false;
    char16_t* u = wide.data_w();
    for (int i = 0; i < wide.length / 2; ++i)
        if (u[i] == 0x1B || u[i] == 0x0E || u[i] == 0x0F)
            u[i] = 0xFFFD;
    if (!wide_string_to_multibyte(wide, text, codepage, nullptr, 0) || !string_to_wide(text, wide, codepage) ||
        !wide_string_to_multibyte(wide, text, CP_UTF8_CODEPAGE, nullptr, 0))
        return false;
    strip_markup(text, options, codepage);
    String check;
    return string_to_wide(text, wide, CP_UTF8_CODEPAGE) && wide_string_to_multibyte(wide, html, codepage, nullptr, 0) &&
           string_to_wide(html, wide, codepage) && wide_string_to_multibyte(wide, check, CP_UTF8_CODEPAGE, nullptr, 0) &&
           check.equals(text);
}

} // namespace

// ---------------------------------------------------------------------------
// Stripping

bool html_active_content_strip(String& html, uint32_t options, int codepage)
{
    if (options == 0 || html.length < 1)
        return true;
    int read = document_reading(html, codepage);
    if (!strip_in(html, options, read)) {
        html.clear();
        return false;
    }
    if (!(options & (HTML_STRIP_SCRIPTS | HTML_STRIP_REMOTE_CONTENT)))
        return true;
    // What was cleaned must be what is read afterwards. Dropping a charset
    // declaration (or writing one where it cannot be seen, as UTF-7 writes
    // '<') makes the result read in another code page, where the bytes may
    // spell other markup: the result is cleaned once more as it now reads,
    // and refused when it still reads otherwise. Between two code pages
    // that both read ASCII as ASCII the markup is the same.
    for (int pass = 0;; ++pass) {
        const int again = codepage_effective(document_reading(html, codepage));
        const int before = codepage_effective(read);
        if (again == before || (reads_as_ascii(again) && reads_as_ascii(before)))
            return true;
        if (pass > 0 || !strip_in(html, options, again))
            break;
        read = again;
    }
    html.clear();
    return false;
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
