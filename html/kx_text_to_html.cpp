// Plain text to HTML (see html/kx_text_to_html.h).

#include "html/kx_text_to_html.h"

#include "core/text/kx_codepage.h"
#include "html/kx_css_text.h"
#include "html/kx_html_entity.h"
#include "message/kx_email_address.h"
#include "net/kx_links.h"

#include <cstring>
#include <vector>

namespace kx {

namespace {

constexpr char k_nbsp[] = "&nbsp;";
constexpr int k_nbsp_len = 6;

void append_cstr_bytes(String& out, const char* s) { out.append_bytes(s, static_cast<int>(std::strlen(s))); }

// Leading spaces of every line, and all but the last space of every run of
// spaces, become "&nbsp;", so that the browser keeps the spacing.
void spaces_to_nbsp(String& text)
{
    const int n = text.length;
    const char* d = text.data;
    int spaces = 0;
    for (int i = 0; i < n; ++i)
        spaces += d[i] == ' ';
    if (spaces == 0)
        return;
    String out;
    out.reserve(n + spaces * (k_nbsp_len - 1) + 2);
    bool line_start = true;
    int last = 0; // start of the bytes not yet copied
    int i = 0;
    while (i < n) {
        const char c = d[i];
        if (c != ' ') {
            line_start = c == '\r' || c == '\n';
            ++i;
            continue;
        }
        int j = i;
        while (j < n && d[j] == ' ')
            ++j;
        if (line_start || j - i >= 2) {
            out.append_bytes(d + last, i - last);
            const int nbsp = line_start ? j - i : j - i - 1;
            for (int k = 0; k < nbsp; ++k)
                out.append_bytes(k_nbsp, k_nbsp_len);
            if (!line_start)
                out.append_bytes(" ", 1);
            last = j;
        }
        line_start = false;
        i = j;
    }
    out.append_bytes(d + last, n - last);
    text.take(out);
}

struct Range {
    int start; // the '<' of "<a"
    int end;   // just after "</a>"
};

bool ends_with_at(const char* d, int len, const char* suffix, int n)
{
    return len >= n && std::memcmp(d + len - n, suffix, static_cast<size_t>(n)) == 0;
}

// Step 4: every web address becomes a link. Returns the number of links;
// ranges receives where they stand in the new text.
int web_links_make(String& text, bool escaped_here, bool new_window, bool limit, std::vector<Range>& ranges)
{
    String out;
    String url;
    int position = 0;
    int last = 0;
    int count = 0;
    const char* target = new_window ? " target=\"_blank\"" : "";
    while (url_find(text, position, url, escaped_here ? URL_FIND_HTML : 0)) {
        const int start = position;
        int len = url.length;
        const char* d = text.data + start;
        if (len > 0 && d[len - 1] == '.' && !std::memchr(d, '?', static_cast<size_t>(len)))
            --len;
        for (;;) {
            if (ends_with_at(d, len, k_nbsp, k_nbsp_len))
                len -= k_nbsp_len;
            else if (ends_with_at(d, len, "&gt;", 4))
                len -= 4;
            else
                break;
        }
        if (out.capacity == 0)
            out.reserve(text.length + text.length / 4 + 64);
        out.append_bytes(text.data + last, start - last);
        Range r;
        r.start = out.length;
        out.append_bytes("<a href=\"", 9);
        out.append_bytes(d, len);
        out.append_bytes("\"", 1);
        append_cstr_bytes(out, target);
        out.append_bytes(">", 1);
        out.append_bytes(d, len);
        out.append_bytes("</a>", 4);
        r.end = out.length;
        ranges.push_back(r);
        ++count;
        last = start + len;
        position = start + (len > 0 ? len : 1);
        if (limit && count > TEXT_TO_HTML_LINK_LIMIT_COUNT)
            break;
    }
    if (count > 0) {
        out.append_bytes(text.data + last, text.length - last);
        text.take(out);
    }
    return count;
}

bool is_quote_or_angle(int c) { return c == '"' || c == '\'' || c == '<' || c == '>'; }

// The length of the candidate once its mailto query is cut at the first
// quote or angle bracket, written as itself or as a character reference:
// the query must not carry text out of the href or out of the link.
int mail_candidate_length(const String& text, int start, int length)
{
    const char* d = text.data + start;
    const void* q = std::memchr(d, '?', static_cast<size_t>(length));
    if (!q)
        return length;
    const int query = static_cast<int>(static_cast<const char*>(q) - d);
    for (int i = query; i < length; ++i) {
        const int c = static_cast<unsigned char>(d[i]);
        if (is_quote_or_angle(c))
            return i;
        if (c == '&') {
            int after = start + i + 1;
            int code = 0;
            if (html_reference_parse(text, after, code) && is_quote_or_angle(code))
                return i;
        }
    }
    return length;
}

bool is_hex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Bytes a mailto URL may carry as they are (RFC 6068 with RFC 3986's
// unreserved and most sub-delimiters); every other byte is percent-encoded.
// '&' stays a separator of the query's fields and is written "&amp;" in the
// attribute.
bool mailto_keeps(int c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("-._~!$*+,;=:/?@&()", c) != nullptr;
}

// The href of an e-mail link: "mailto:" and the address with its
// references decoded, as UTF-8, percent-encoded.
void mailto_href(String& out, const char* address, int n)
{
    String wide;
    html_entities_decode_w(wide, address, n, 0);
    String utf8;
    wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    static const char k_hex[] = "0123456789ABCDEF";
    out.append_bytes("mailto:", 7);
    const int len = utf8.length;
    const char* u = utf8.data;
    for (int i = 0; i < len; ++i) {
        const int c = static_cast<unsigned char>(u[i]);
        if (c == '&') {
            out.append_bytes("&amp;", 5);
        } else if (mailto_keeps(c) || (c == '%' && i + 2 < len && is_hex(u[i + 1]) && is_hex(u[i + 2]))) {
            out.append_bytes(u + i, 1);
        } else {
            const char e[3] = {'%', k_hex[c >> 4], k_hex[c & 15]};
            out.append_bytes(e, 3);
        }
    }
}

// Step 5: every valid e-mail address outside the web links becomes a
// mailto link.
void mail_links_make(String& text, const std::vector<Range>& ranges, bool limit, int count)
{
    String out;
    int last = 0;
    int position = 0;
    size_t next_range = 0;
    int end = 0;
    const int n = text.length;
    while (position < n && address_find(text.data, n, position, &end, ADDRESS_FIND_QUERY, nullptr)) {
        const int start = position;
        while (next_range < ranges.size() && ranges[next_range].end <= start)
            ++next_range;
        if (next_range < ranges.size() && ranges[next_range].start <= end) {
            position = end + 1; // inside or touching a web link
            continue;
        }
        const int len = mail_candidate_length(text, start, end - start + 1);
        String candidate;
        candidate.set(text.data + start, len);
        if (len < 1 || !email_address_is_valid(candidate)) {
            position = end + 1;
            continue;
        }
        if (out.capacity == 0)
            out.reserve(n + n / 4 + 64);
        out.append_bytes(text.data + last, start - last);
        out.append_bytes("<a href=\"", 9);
        mailto_href(out, candidate.data, candidate.length);
        out.append_bytes("\">", 2);
        out.append(candidate);
        out.append_bytes("</a>", 4);
        last = start + len;
        position = last;
        ++count;
        if (limit && count > TEXT_TO_HTML_LINK_LIMIT_COUNT)
            break;
    }
    if (last > 0) {
        out.append_bytes(text.data + last, n - last);
        text.take(out);
    }
}

// A style inside an attribute value in the given quotes: the quote
// character itself written as a reference, so the value stays one value.
void append_style_escaped(String& out, const String& style, char quote)
{
    for (int i = 0; i < style.length; ++i) {
        const char c = style.data[i];
        if (c == quote)
            append_cstr_bytes(out, quote == '\'' ? "&#39;" : "&quot;");
        else
            out.append_bytes(&c, 1);
    }
}

void enclose(String& text, const String& head, const char* tail)
{
    String out;
    out.reserve(text.length + head.length + static_cast<int>(std::strlen(tail)) + 2);
    out.append(head);
    out.append(text);
    append_cstr_bytes(out, tail);
    text.take(out);
}

} // namespace

void text_to_html(String& text, uint32_t options, const char* style)
{
    const bool pre = (options & (TEXT_TO_HTML_PRE | TEXT_TO_HTML_PRE_WRAP)) != 0;
    bool escaped_here = false;
    if (options & TEXT_TO_HTML_WIDE) {
        String out;
        if (text.length >= 2)
            html_from_wide(out, text.data_w(), text.length / 2, html_pass_keep_quotes);
        text.take(out);
        options |= TEXT_TO_HTML_ESCAPED;
        if (!pre)
            text.replace_line_breaks("<br>\r\n");
    } else if (!(options & TEXT_TO_HTML_ESCAPED)) {
        text_to_html_escape_in_place(text, HTML_TEXT_KEEP_SPACING | (pre ? 0 : HTML_TEXT_LINE_BREAKS), 0);
        escaped_here = true;
    }

    spaces_to_nbsp(text);

    const bool limit = (options & TEXT_TO_HTML_LINK_LIMIT) != 0;
    std::vector<Range> ranges;
    int links = 0;
    if (!(options & TEXT_TO_HTML_NO_WEB_LINKS))
        links = web_links_make(text, escaped_here, (options & TEXT_TO_HTML_NEW_WINDOW) != 0, limit, ranges);
    if (!(options & TEXT_TO_HTML_NO_MAIL_LINKS))
        mail_links_make(text, ranges, limit, links);

    // Wrappers, innermost first; each may change the style the next one
    // uses.
    const bool has_style = style != nullptr;
    String in_use;
    if (style)
        in_use.set(style, KX_ALL);
    String head;
    if (options & TEXT_TO_HTML_DIV) {
        head.set("<div", 4);
        if (has_style) {
            append_cstr_bytes(head, " style='");
            append_style_escaped(head, in_use, '\'');
            head.append_bytes("'", 1);
        }
        head.append_bytes(">\r\n", 3);
        enclose(text, head, "\r\n</div>");
    }
    if (options & TEXT_TO_HTML_PRE) {
        head.set("<pre", 4);
        if (has_style) {
            append_cstr_bytes(head, " style='");
            append_style_escaped(head, in_use, '\'');
            head.append_bytes("'", 1);
            in_use.set("margin: 0", 9);
        }
        head.append_bytes(">\r\n", 3);
        enclose(text, head, "\r\n</pre>");
    }
    if (options & TEXT_TO_HTML_PRE_WRAP) {
        String declarations = in_use;
        css_declarations_append(declarations, String::from_cstr("white-space: pre-wrap"));
        head.set_strs("<pre style='", nullptr);
        append_style_escaped(head, declarations, '\'');
        head.append_bytes("'>\r\n", 4);
        enclose(text, head, "\r\n</pre>");
        in_use.set("margin: 0", 9);
    }
    if (options & TEXT_TO_HTML_MONOSPACE) {
        String declarations =
            String::from_cstr("font-family: Consolas, 'Lucida Console', 'Courier New', Courier, monospace");
        css_declarations_append(declarations, in_use);
        head.set_strs("<div style=\"", nullptr);
        append_style_escaped(head, declarations, '"');
        head.append_bytes("\">\r\n", 4);
        enclose(text, head, "\r\n</div>");
        if (!(options & TEXT_TO_HTML_BODY_MARGIN))
            in_use.set("margin: 0", 9);
    }
    if (!(options & TEXT_TO_HTML_NO_BODY)) {
        String body_style = in_use;
        if (options & TEXT_TO_HTML_BODY_MARGIN)
            css_declarations_append(body_style, String::from_cstr("margin: .2em .4em"));
        if (body_style.length > 0) {
            html_attr_quote(body_style);
            head.set_strs("<body style=", nullptr);
            head.append(body_style);
        } else {
            head.set("<body", 5);
        }
        head.append_bytes(">\r\n", 3);
        enclose(text, head, "\r\n</body>");
    }
    if (!(options & TEXT_TO_HTML_NO_HTML)) {
        head.set("<html>\r\n", 8);
        enclose(text, head, "\r\n</html>");
    }
}

void text_to_html_fragment(String& text, uint8_t options)
{
    text_to_html(text, (static_cast<uint32_t>(options) << 8) | TEXT_TO_HTML_NO_BODY | TEXT_TO_HTML_NO_HTML, nullptr);
}

} // namespace kx
