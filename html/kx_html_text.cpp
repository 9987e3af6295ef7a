#include "html/kx_html_text.h"

#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"

#include <cstdio>
#include <cstring>

namespace kx {

namespace {

inline bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool line_break(unsigned char c) { return c == '\r' || c == '\n'; }

// What a recognised tag does to the text.
enum class TagAction {
    Ignore,
    Block,        // div, h1-h6, fieldset: close the line
    Break,        // br and block ends: always a line break
    ParagraphEnd, // /p
    Paragraph,    // p
    Style,
    Rule,
    Pre,
    PreEnd,
    OrderedList,
    UnorderedList,
    ListItem,
    ListEnd,
    Term,
    Definition,
    Table,
    CellEnd,
    RowEnd,
    Quote,
    QuoteEnd,
    Link,
    LinkEnd,
};

struct TagName {
    const char* name;
    TagAction action;
};

constexpr TagName TAG_NAMES[] = {
    {"div", TagAction::Block},
    {"h1", TagAction::Block},
    {"h2", TagAction::Block},
    {"h3", TagAction::Block},
    {"h4", TagAction::Block},
    {"h5", TagAction::Block},
    {"h6", TagAction::Block},
    {"fieldset", TagAction::Block},
    {"br", TagAction::Break},
    {"/div", TagAction::Break},
    {"/h1", TagAction::Break},
    {"/h2", TagAction::Break},
    {"/h3", TagAction::Break},
    {"/h4", TagAction::Break},
    {"/h5", TagAction::Break},
    {"/h6", TagAction::Break},
    {"/legend", TagAction::Break},
    {"/fieldset", TagAction::Break},
    {"/p", TagAction::ParagraphEnd},
    {"p", TagAction::Paragraph},
    {"style", TagAction::Style},
    {"hr", TagAction::Rule},
    {"pre", TagAction::Pre},
    {"/pre", TagAction::PreEnd},
    {"ol", TagAction::OrderedList},
    {"ul", TagAction::UnorderedList},
    {"li", TagAction::ListItem},
    {"/ul", TagAction::ListEnd},
    {"/ol", TagAction::ListEnd},
    {"/dl", TagAction::ListEnd},
    {"dt", TagAction::Term},
    {"dd", TagAction::Definition},
    {"table", TagAction::Table},
    {"/td", TagAction::CellEnd},
    {"/tr", TagAction::RowEnd},
    {"blockquote", TagAction::Quote},
    {"/blockquote", TagAction::QuoteEnd},
    {"a", TagAction::Link},
    {"/a", TagAction::LinkEnd},
};

// The longest name above.
constexpr int TAG_NAME_MAX = 11;

TagAction action_of(const char* name, int n)
{
    if (n < 1 || n > TAG_NAME_MAX)
        return TagAction::Ignore;
    for (const TagName& t : TAG_NAMES)
        if (std::strlen(t.name) == static_cast<size_t>(n) && std::memcmp(t.name, name, static_cast<size_t>(n)) == 0)
            return t.action;
    return TagAction::Ignore;
}

// Index of the first occurrence of needle (lower case) at or after from,
// ignoring ASCII case; -1 when there is none.
int find_i(const char* d, int n, int from, const char* needle)
{
    const int k = static_cast<int>(std::strlen(needle));
    for (int i = from; i + k <= n; ++i) {
        int j = 0;
        while (j < k && char_lower_ascii(static_cast<unsigned char>(d[i + j])) == static_cast<unsigned char>(needle[j]))
            ++j;
        if (j == k)
            return i;
    }
    return -1;
}

// A '<' opens markup only when a letter, '/', '!' or '?' follows it (as
// HTML5 tokenisation reads it); otherwise it is text, as in "x <= y" or
// "3 < 4". next: the index after the '<'.
bool starts_markup(const char* d, int next, int n)
{
    if (next >= n)
        return false;
    const unsigned char c = static_cast<unsigned char>(d[next]);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
}

// The output and its rules for breaks.
class TextOut {
public:
    String text;

    unsigned char last() const
    {
        return text.length > 0 ? static_cast<unsigned char>(text.data[text.length - 1]) : 0;
    }
    void put(char c) { text.append_bytes(&c, 1); }
    void put(const char* s, int n) { text.append_bytes(s, n); }
    void crlf() { text.append_bytes("\r\n", 2); }
    void trim_spaces()
    {
        int n = text.length;
        while (n > 0 && text.data[n - 1] == ' ')
            --n;
        if (n != text.length)
            text.remove_last(text.length - n);
    }
    void close_line()
    {
        trim_spaces();
        if (text.length > 0 && !line_break(last()))
            crlf();
    }
    void close_paragraph()
    {
        trim_spaces();
        if (text.length < 1)
            return;
        while (trailing_breaks() < 2)
            crlf();
    }

private:
    // Line breaks ending the text: CR LF and LF CR count as one, so do a
    // lone CR and a lone LF.
    int trailing_breaks() const
    {
        int count = 0;
        int i = text.length;
        while (i > 0 && line_break(static_cast<unsigned char>(text.data[i - 1])) && count < 2) {
            const char c = text.data[i - 1];
            --i;
            if (i > 0 && line_break(static_cast<unsigned char>(text.data[i - 1])) && text.data[i - 1] != c)
                --i;
            ++count;
        }
        return count;
    }
};

// The ISO-2022 code pages, whose escape sequences shift between character
// sets.
bool stateful_codepage(int codepage)
{
    return codepage == 50220 || codepage == 50221 || codepage == 50222 || codepage == 50225 || codepage == 50227;
}

// Brings the copy of the source to 8-bit text and gives its code page.
void prepare_source(const String& source, String& text, int& codepage)
{
    text = source;
    bool swapped_mark = false;
    if (text.starts_with_cstr("\xEF\xBB\xBF", 3)) {
        text.remove_first(3);
        codepage = CP_UTF8_CODEPAGE;
    }
    if (text.starts_with_cstr("\xFF\xFE", 2)) {
        text.remove_first(2);
        codepage = CP_UTF16LE;
    }
    if (text.starts_with_cstr("\xFE\xFF", 2)) {
        text.remove_first(2);
        text.byte_swap_w();
        String utf8;
        wide_to_multibyte(text.data_w(), text.length / 2, utf8, CP_UTF8_CODEPAGE, "?", 0);
        text.take(utf8);
        codepage = CP_UTF8_CODEPAGE;
        swapped_mark = true;
    }
    if (swapped_mark)
        return;
    if (codepage == -1) {
        codepage = document_codepage_detect(source);
        // A charset of UTF-16 declared inside the document can only have
        // been read from 8-bit text (the declaration would not be found in
        // UTF-16 bytes without a mark): the text is no UTF-16, and browsers
        // read such a document as UTF-8.
        if (codepage == CP_UTF16LE || codepage == CP_UTF16BE)
            codepage = CP_UTF8_CODEPAGE;
    }
    if (codepage == CP_UTF16LE || codepage == CP_UTF16BE) {
        if (codepage == CP_UTF16BE)
            text.byte_swap_w();
        String utf8;
        wide_to_multibyte(text.data_w(), text.length / 2, utf8, CP_UTF8_CODEPAGE, "?", 0);
        text.take(utf8);
        codepage = CP_UTF8_CODEPAGE;
    }
    // The byte pass would drop the escape sequences that shift these code
    // pages, and their two-byte characters can hold '<' and '>': the text
    // goes through UTF-8 first. Should the platform refuse the code page,
    // the bytes stay as they are.
    if (stateful_codepage(codepage)) {
        String wide;
        if (!multibyte_to_wide(text.data ? text.data : "", text.length, wide, codepage))
            return;
        String utf8;
        wide_to_multibyte(wide.data_w(), wide.length / 2, utf8, CP_UTF8_CODEPAGE, "?", 0);
        text.take(utf8);
        codepage = CP_UTF8_CODEPAGE;
    }
}

} // namespace

void html_to_text(const String& source, String& result, int source_codepage, int result_codepage, int width,
                  int flags)
{
    String src;
    int codepage = source_codepage;
    prepare_source(source, src, codepage);

    const char* d = src.data ? src.data : "";
    const int n = src.length;
    int pos = 0;
    // Everything before "</head>" goes (the tag itself is passed over later).
    const int head_end = find_i(d, n, 0, "</head>");
    if (head_end > 0)
        pos = head_end;

    TextOut out;
    out.text.reserve(n / 2 + 16);
    String link_text;
    String link_target;
    HtmlTag tag;
    bool in_link = false;
    bool in_pre = false;
    int quote_depth = 0;
    bool ordered = false;
    int counter = 0;

    const auto skip_blanks = [&] {
        while (pos < n && blank(static_cast<unsigned char>(d[pos])))
            ++pos;
    };

    while (pos < n && d[pos]) {
        const unsigned char c = static_cast<unsigned char>(d[pos++]);
        if (c == '<' && starts_markup(d, pos, n)) {
            if (n - pos >= 3 && d[pos] == '!' && d[pos + 1] == '-' && d[pos + 2] == '-') {
                const void* end = nullptr;
                for (int i = pos + 3; i + 2 < n; ++i)
                    if (d[i] == '-' && d[i + 1] == '-' && d[i + 2] == '>') {
                        end = d + i;
                        break;
                    }
                if (!end)
                    break;
                pos = static_cast<int>(static_cast<const char*>(end) - d) + 3;
                continue;
            }
            const void* gt = std::memchr(d + pos, '>', static_cast<size_t>(n - pos));
            if (!gt)
                break;
            const int tag_start = pos;
            const int tag_end = static_cast<int>(static_cast<const char*>(gt) - d);
            pos = tag_end + 1;

            char name[TAG_NAME_MAX + 1];
            int name_len = 0;
            int i = tag_start;
            while (i < tag_end && !blank(static_cast<unsigned char>(d[i]))) {
                if (name_len <= TAG_NAME_MAX)
                    name[name_len] = static_cast<char>(char_lower_ascii(static_cast<unsigned char>(d[i])));
                ++name_len;
                ++i;
            }
            // A '/' that ends the name marks the tag self-closing ("br/"):
            // it is no part of the name.
            if (name_len > 1 && name_len <= TAG_NAME_MAX + 1 && name[name_len - 1] == '/')
                --name_len;
            switch (action_of(name, name_len)) {
            case TagAction::Ignore:
                break;
            case TagAction::Block:
            case TagAction::Term:
            case TagAction::Table:
            case TagAction::RowEnd:
                out.close_line();
                skip_blanks();
                break;
            case TagAction::Break:
                out.trim_spaces();
                out.crlf();
                skip_blanks();
                break;
            case TagAction::ParagraphEnd:
            case TagAction::ListEnd:
                out.close_paragraph();
                skip_blanks();
                break;
            case TagAction::Paragraph:
                if (out.text.length > 0) {
                    out.close_line();
                    skip_blanks();
                }
                break;
            case TagAction::Style: {
                const int end = find_i(d, n, pos, "</style>");
                pos = end < 0 ? n : end + 8;
                break;
            }
            case TagAction::Rule:
                out.close_line();
                if (width <= 100) {
                    for (int k = 0; k < width; ++k)
                        out.put('-');
                    out.crlf();
                }
                break;
            case TagAction::Pre:
                in_pre = true;
                break;
            case TagAction::PreEnd:
                in_pre = false;
                out.close_line();
                skip_blanks();
                break;
            case TagAction::OrderedList:
                ordered = true;
                counter = 0;
                break;
            case TagAction::UnorderedList:
                ordered = false;
                break;
            case TagAction::ListItem:
                out.close_line();
                skip_blanks();
                ++counter;
                if (ordered) {
                    char buf[16];
                    const int k = std::snprintf(buf, sizeof buf, "%d. ", counter);
                    out.put(buf, k);
                } else {
                    out.put("* ", 2);
                }
                break;
            case TagAction::Definition:
                out.close_line();
                out.put("    ", 4);
                break;
            case TagAction::CellEnd:
                out.put(' ');
                skip_blanks();
                break;
            case TagAction::Quote:
                out.close_paragraph();
                skip_blanks();
                ++quote_depth;
                break;
            case TagAction::QuoteEnd:
                out.close_paragraph();
                skip_blanks();
                --quote_depth;
                break;
            case TagAction::Link: {
                in_link = true;
                tag.parse_bytes(d + tag_start, tag_end - tag_start);
                const String* href = tag.attribute_get("href");
                if (href)
                    link_target = *href;
                else
                    link_target.clear();
                link_text.clear();
                break;
            }
            case TagAction::LinkEnd: {
                // Only a link that is open shows its target: a stray end
                // tag would otherwise repeat the last one.
                const bool was_open = in_link;
                in_link = false;
                if (!was_open || (flags & HTML_TO_TEXT_NO_LINK_TARGETS))
                    break;
                if (link_text.equals_i(link_target))
                    break;
                if (link_target.starts_with_cstr("mailto:", 7) &&
                    link_text.equals_bytes(link_target.data + 7, link_target.length - 7))
                    break;
                if (!blank(out.last()))
                    out.put(' ');
                out.put("(&nbsp;", 7);
                out.text.append(link_target);
                out.put("&nbsp;) ", 8);
                break;
            }
            }
            continue;
        }
        if (!in_pre) {
            if (blank(c)) {
                if (!blank(out.last()))
                    out.put(' ');
                continue;
            }
            if (c < 32)
                continue;
        }
        if (quote_depth > 0 && line_break(out.last()))
            for (int k = 0; k < quote_depth; ++k)
                out.put("  ", 2);
        out.put(static_cast<char>(c));
        if (in_link)
            link_text.append_bytes(&c, 1);
    }

    // Leading spaces, one leading line break, leading spaces again; then
    // every trailing blank.
    String& t = out.text;
    int lead = 0;
    while (lead < t.length && t.data[lead] == ' ')
        ++lead;
    if (lead < t.length && line_break(static_cast<unsigned char>(t.data[lead]))) {
        const char first = t.data[lead++];
        if (lead < t.length && line_break(static_cast<unsigned char>(t.data[lead])) && t.data[lead] != first)
            ++lead;
    }
    while (lead < t.length && t.data[lead] == ' ')
        ++lead;
    int end = t.length;
    while (end > lead && blank(static_cast<unsigned char>(t.data[end - 1])))
        --end;

    String wide;
    html_entities_decode_w(wide, t.data ? t.data + lead : "", end - lead, codepage);
    if (width >= 1 && width < HTML_TO_TEXT_NO_WRAP)
        wide.wrap_w(width);
    if (result_codepage == CP_UTF16LE) {
        result.take(wide);
        return;
    }
    int target = result_codepage;
    if (target == 28591 || target == CP_US_ASCII)
        target = CP_WINDOWS_1252;
    String converted;
    wide_string_to_multibyte(wide, converted, target, "?", 0);
    result.take(converted);
}

} // namespace kx
