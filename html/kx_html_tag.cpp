#include "html/kx_html_tag.h"

#include "core/text/kx_char.h"

#include <cstring>

namespace kx {

namespace {

// A record's table: 21 chains, room for 16 attributes before it grows.
constexpr int TAG_CHAINS = 21;

inline bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the next text run and tag lie, as ranges of the document.
struct ScanRanges {
    int text_start = 0;
    int text_length = 0;
    int tag_start = -1; // the '<', or -1 when the run ended without a tag
    int tag_text_start = 0;
    int tag_text_length = 0;
};

bool scan_ranges(const String& document, int& position, ScanRanges& r)
{
    const int n = document.length;
    if (position < 0 || position >= n)
        return false;
    const char* d = document.data;
    const void* lt = std::memchr(d + position, '<', static_cast<size_t>(n - position));
    r.text_start = position;
    if (!lt) {
        r.text_length = n - position;
        r.tag_start = -1;
        position = n;
        return true;
    }
    const int open = static_cast<int>(static_cast<const char*>(lt) - d);
    r.text_length = open - position;
    r.tag_start = open;
    int p = open + 1;
    r.tag_text_start = p;
    if (n - p >= 3 && d[p] == '!' && d[p + 1] == '-' && d[p + 2] == '-') {
        // A comment runs to "-->", whatever '>' it holds before that.
        int q = p + 3;
        int stop = n;
        for (; q + 2 < n; ++q)
            if (d[q] == '-' && d[q + 1] == '-' && d[q + 2] == '>') {
                stop = q + 3;
                break;
            }
        position = stop;
        int len = stop - p;
        if (len > 0 && d[stop - 1] == '>')
            --len;
        r.tag_text_length = len;
        return true;
    }
    const void* gt = p < n ? std::memchr(d + p, '>', static_cast<size_t>(n - p)) : nullptr;
    if (!gt) {
        r.tag_text_length = n - p;
        position = n;
        return true;
    }
    const int close = static_cast<int>(static_cast<const char*>(gt) - d);
    r.tag_text_length = close - p;
    position = close + 1;
    return true;
}

// The name lowered into key (A-Z only).
void lowered(String& key, const char* name)
{
    key.set(name, KX_ALL);
    key.to_lower_ascii();
}

// Characters that force a value into quotes in the compact form.
bool needs_quotes(const String& v)
{
    for (int i = 0; i < v.length; ++i)
        switch (v.data[i]) {
        case ' ':
        case '"':
        case '\'':
        case '=':
        case '<':
        case '>':
        case '`':
        case '\r':
        case '\n':
        case '\t':
        case '\f': // a browser ends an unquoted value at a form feed too
            return true;
        default:
            break;
        }
    return false;
}

// The value in double quotes, or in single quotes when it holds a double
// quote. A value that holds both kinds (the parser makes one from a doubled
// quote) would end early in either; its double quotes then go as &quot;,
// which every HTML reader decodes back.
void append_quoted(String& out, const String& v)
{
    const bool dq = std::memchr(v.data ? v.data : "", '"', static_cast<size_t>(v.length)) != nullptr;
    const bool sq = std::memchr(v.data ? v.data : "", '\'', static_cast<size_t>(v.length)) != nullptr;
    if (dq && !sq) {
        out.append_bytes("'", 1);
        out.append(v);
        out.append_bytes("'", 1);
        return;
    }
    out.append_bytes("\"", 1);
    if (!dq) {
        out.append(v);
    } else {
        int from = 0;
        for (int i = 0; i < v.length; ++i)
            if (v.data[i] == '"') {
                out.append_bytes(v.data + from, i - from);
                out.append_bytes("&quot;", 6);
                from = i + 1;
            }
        out.append_bytes(v.data + from, v.length - from);
    }
    out.append_bytes("\"", 1);
}

} // namespace

// ---------------------------------------------------------------------------
// The record

void HtmlTag::clear_for_parse()
{
    name.clear();
    // The table keeps its chains from tag to tag; only its entries go.
    if (attributes.buckets.count == TAG_CHAINS)
        attributes.remove_first(attributes.count);
    else
        attributes.init(TAG_CHAINS);
    junk_after_quoted = 0;
    junk_char = 0;
    self_closing = 0;
}

void HtmlTag::parse(const String& text) { parse_bytes(text.data, text.length); }

void HtmlTag::parse_bytes(const char* t, int n)
{
    clear_for_parse();
    if (!t || n < 1)
        return;
    const auto at = [t](int i) { return static_cast<unsigned char>(t[i]); };
    int i = 0;
    while (i < n && blank(at(i)))
        ++i;
    if (n - i >= 3 && t[i] == '!' && t[i + 1] == '-' && t[i + 2] == '-') {
        name.set(t + i, n - i);
        return;
    }

    // The name: a '/' that ends the text marks the tag self-closing ("br/");
    // any other belongs to it ("/p").
    const int name_start = i;
    while (i < n && !blank(at(i)) && t[i] != '>') {
        if (t[i] == '/' && i + 1 == n) {
            self_closing = 1;
            break;
        }
        ++i;
    }
    name.set(t + name_start, i - name_start);
    name.to_lower_ascii();
    if (self_closing || i >= n)
        return;

    String key;
    String value;
    for (;;) {
        while (i < n && blank(at(i)))
            ++i;
        // The attribute's name, up to '>', a blank or '=' (a blank or '='
        // is consumed, '>' is not).
        const int key_start = i;
        bool ended_blank = false;
        bool ended_equals = false;
        bool closing = false;
        while (i < n) {
            const unsigned char c = at(i);
            if (c == '>')
                break;
            if (blank(c)) {
                ended_blank = true;
                break;
            }
            if (c == '=') {
                ended_equals = true;
                break;
            }
            if (c == '/' && i + 1 == n) {
                closing = true;
                break;
            }
            ++i;
        }
        const int key_end = i;
        if (ended_blank || ended_equals)
            ++i;
        if (key_end == key_start) {
            if (closing)
                self_closing = 1;
            return;
        }
        key.set(t + key_start, key_end - key_start);
        key.to_lower_ascii();

        // "a = 1" reads like "a=1".
        if (ended_blank) {
            while (i < n && blank(at(i)))
                ++i;
            if (i < n && t[i] == '=') {
                ++i;
                ended_equals = true;
            }
        }

        value.clear();
        bool quoted = false;
        if (ended_equals) {
            while (i < n && blank(at(i)))
                ++i;
            if (i < n && (t[i] == '"' || t[i] == '\'')) {
                // A doubled quote character inside stands for one.
                const char q = t[i++];
                quoted = true;
                int from = i;
                while (i < n) {
                    if (t[i] == q) {
                        if (i + 1 < n && t[i + 1] == q) {
                            value.append_bytes(t + from, i + 1 - from);
                            i += 2;
                            from = i;
                            continue;
                        }
                        break;
                    }
                    ++i;
                }
                value.append_bytes(t + from, i - from);
                if (i < n)
                    ++i; // the closing quote
            } else {
                // Unquoted: up to a blank or the end; a '/' that ends the
                // text is left for the self-closing test.
                const int from = i;
                while (i < n && !blank(at(i)) && !(t[i] == '/' && i + 1 == n))
                    ++i;
                value.set(t + from, i - from);
            }
        }
        attributes.set(key, value);

        if (closing) {
            self_closing = 1;
            return;
        }
        if (i >= n || t[i] == '>')
            return;
        if (t[i] == '/' && (i + 1 == n || t[i + 1] == '>')) {
            self_closing = 1;
            return;
        }
        if (quoted) {
            const int before = i;
            while (i < n && blank(at(i)))
                ++i;
            if (i == before && i < n && t[i] != '>') {
                junk_after_quoted = 1;
                junk_char = at(i);
            }
        }
    }
}

const char* HtmlTag::image_attribute() const
{
    if (name.equals_cstr("img"))
        return "src";
    if (name.equals_cstr("td") || name.equals_cstr("table"))
        return "background";
    return nullptr;
}

String* HtmlTag::attribute_get(const char* key) const
{
    if (!key)
        return nullptr;
    String k;
    lowered(k, key);
    return attributes.find_value(k);
}

String HtmlTag::attribute_value(const char* key) const
{
    const String* v = attribute_get(key);
    return v ? *v : String();
}

bool HtmlTag::attribute_remove(const char* key)
{
    if (!key)
        return false;
    String k;
    lowered(k, key);
    return attributes.remove_key(k);
}

void HtmlTag::attribute_set(const String& key, const String& value)
{
    if (attributes.buckets.count < 1)
        attributes.init(hash_chains_for(16));
    attributes.set(key, value);
}

void HtmlTag::attribute_set(const char* key, const String& value)
{
    String k;
    k.set(key, KX_ALL);
    attribute_set(k, value);
}

void HtmlTag::style_set(const String& value)
{
    String k;
    k.set("style", 5);
    attribute_set(k, value);
    attributes.move_to_tail(attributes.find(k));
}

void HtmlTag::to_text(String& out) const
{
    if (name.length < 1)
        return;
    out.append_bytes("<", 1);
    out.append(name);
    for (auto* b = attributes.first_bucket(); b; b = b->next) {
        out.append_bytes(" ", 1);
        out.append(b->key);
        out.append_bytes("=", 1);
        append_quoted(out, b->value);
    }
    if (self_closing)
        out.append_bytes(" /", 2);
    out.append_bytes(">", 1);
}

void HtmlTag::to_text_compact(String& out) const
{
    if (name.length < 1)
        return;
    const bool bang = name.data[0] == '!';
    out.append_bytes("<", 1);
    out.append(name);
    bool last_unquoted = false;
    for (auto* b = attributes.first_bucket(); b; b = b->next) {
        out.append_bytes(" ", 1);
        out.append(b->key);
        last_unquoted = false;
        if (b->value.length < 1) {
            if (bang)
                last_unquoted = true;
            else
                out.append_bytes("=\"\"", 3);
        } else if (!needs_quotes(b->value)) {
            out.append_bytes("=", 1);
            out.append(b->value);
            last_unquoted = true;
        } else {
            out.append_bytes("=", 1);
            append_quoted(out, b->value);
        }
    }
    if (self_closing) {
        // A '/' straight after an unquoted value or bare key would be read
        // as part of it by a browser (src=a.png/ names "a.png/").
        if (last_unquoted)
            out.append_bytes(" ", 1);
        out.append_bytes("/", 1);
    }
    out.append_bytes(">", 1);
}

// ---------------------------------------------------------------------------
// Walking a document

bool html_tag_scan(const String& document, int& position, String& text, String& tag_text, int* tag_start)
{
    ScanRanges r;
    if (!scan_ranges(document, position, r))
        return false;
    text.set(document.data + r.text_start, r.text_length);
    if (r.tag_start >= 0)
        tag_text.set(document.data + r.tag_text_start, r.tag_text_length);
    if (tag_start)
        *tag_start = r.tag_start;
    return true;
}

bool html_tag_next(const String& document, int& position, String& text, HtmlTag& tag)
{
    ScanRanges r;
    if (!scan_ranges(document, position, r)) {
        tag.position = -1;
        return false;
    }
    text.set(document.data + r.text_start, r.text_length);
    if (r.tag_start >= 0)
        tag.parse_bytes(document.data + r.tag_text_start, r.tag_text_length);
    else
        tag.parse_bytes(nullptr, 0);
    tag.position = r.tag_start;
    return true;
}

bool html_tag_find(const String& document, const char* name, int& start, int& end)
{
    HtmlTag tag;
    String text;
    int position = start;
    while (html_tag_next(document, position, text, tag)) {
        if (tag.position >= 0 && tag.name.equals_cstr_i(name ? name : "")) {
            start += text.length;
            end = position;
            return true;
        }
        start = position;
    }
    return false;
}

int html_head_start(const String& document)
{
    int start = 0;
    int end = 0;
    return html_tag_find(document, "head", start, end) ? end : -1;
}

int html_head_end(const String& document)
{
    int start = 0;
    int end = 0;
    return html_tag_find(document, "/head", start, end) ? start : -1;
}

int html_tag_end(const String& document, int from)
{
    const int n = document.length;
    if (from < 0)
        from = 0;
    if (from >= n)
        return n;
    const void* gt = std::memchr(document.data + from, '>', static_cast<size_t>(n - from));
    return gt ? static_cast<int>(static_cast<const char*>(gt) - document.data) + 1 : n;
}

} // namespace kx
