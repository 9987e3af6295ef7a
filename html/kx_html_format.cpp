/*
 * Rewrites HTML and style-sheet text in place, either laid out with line breaks or made smaller.
 * Both HTML rewrites loop over html_piece_next, which hands over a tag together with the text
 * before it: the text is adjusted and appended to a fresh buffer, the tag follows, and the buffer
 * replaces the input at the end. What one tag decides about the text after it is carried to the
 * next turn in locals such as break_after, after_block and pre_depth. Compaction hands style
 * sheets in the head and style attributes to the CSS functions.
 */
#include "html/kx_html_format.h"

#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/text/kx_char.h"
#include "html/kx_css_text.h"
#include "html/kx_html_piece.h"
#include "html/kx_html_tables.h"

#include <cstring>

namespace kx {

namespace {

inline bool blank(unsigned char c) { return is_blank_char(c); }

bool name_is(const String& name, const char* want)
{
    const int n = static_cast<int>(std::strlen(want));
    return name.length == n && std::memcmp(name.data, want, static_cast<size_t>(n)) == 0;
}

bool is_comment(const HtmlPiece& piece)
{
    const String& name = piece.tag.name;
    return piece.tag_start >= 0 && name.length >= 3 && std::memcmp(name.data, "!--", 3) == 0;
}

bool is_end_tag(const String& name) { return name.length > 0 && name.data[0] == '/'; }

// The name without the end tag's '/'; the record's buffer ends with zeros.
const char* bare_name(const String& name)
{
    if (name.length < 1)
        return "";
    // The pointer leads into name's own buffer, so it holds only while name is unchanged.
    return name.data[0] == '/' ? name.data + 1 : name.data;
}

void trim_right_blanks(String& text)
{
    int n = text.length;
    while (n > 0 && blank(static_cast<unsigned char>(text.data[n - 1])))
        --n;
    if (n < text.length)
        text.keep_range(0, n);
}

void trim_right_spaces_tabs(String& text)
{
    int n = text.length;
    while (n > 0 && (text.data[n - 1] == ' ' || text.data[n - 1] == '\t'))
        --n;
    if (n < text.length)
        text.keep_range(0, n);
}

// Every tab a space, every run of spaces one space; line breaks stay.
void spaces_normalize(String& text)
{
    const int n = text.length;
    int w = 0;
    bool space = false;
    for (int r = 0; r < n; ++r) {
        char c = text.data[r];
        if (c == '\t')
            c = ' ';
        if (c == ' ' && space)
            continue;
        space = c == ' ';
        // w never passes r, so the text can be rewritten in its own buffer: "a", tab, space, "b"
        // is read as 4 characters and written as 3, and keep_range cuts the rest.
        text.data[w++] = c;
    }
    if (w < n)
        text.keep_range(0, w);
}

// Every run of blanks (space, tab, CR, LF) one space.
void blanks_collapse(String& text)
{
    const int n = text.length;
    int w = 0;
    bool space = false;
    for (int r = 0; r < n; ++r) {
        const char c = text.data[r];
        if (blank(static_cast<unsigned char>(c))) {
            if (!space)
                text.data[w++] = ' ';
            space = true;
            continue;
        }
        space = false;
        text.data[w++] = c;
    }
    if (w < n)
        text.keep_range(0, w);
}

bool ends_with_line_break(const String& text)
{
    return text.length > 0 && (text.data[text.length - 1] == '\r' || text.data[text.length - 1] == '\n');
}

bool begins_with_line_break(const String& text)
{
    return text.length > 0 && (text.data[0] == '\r' || text.data[0] == '\n');
}

} // namespace

void html_format(String& html)
{
    const int n = html.length;
    int position = 0;
    while (position < n && blank(static_cast<unsigned char>(html.data[position])))
        ++position;
    String out;
    out.reserve(n + n / 8 + 16);
    int pre_depth = 0;
    bool break_after = false;
    HtmlPiece piece;
    while (html_piece_next(html, position, piece)) {
        String& text = piece.text;
        const String& name = piece.tag.name;
        const bool end_tag = is_end_tag(name);
        // The depth changes only after this block, so the text before a "pre" tag is still
        // formatted, while the text before its "/pre" is left as it is.
        if (pre_depth == 0) {
            if (break_after) {
                trim_right_spaces_tabs(text);
                if (!begins_with_line_break(text))
                    text.replace(0, 0, "\r\n", 2);
            }
            // Start and end tags share one table row through bare_name. Without a row, or for
            // closing text with no tag, info is null and the spaces in the text stay.
            const HTMLElementInfo* info =
                piece.tag_start >= 0 && name.length > 0 ? html_element_info_find(bare_name(name)) : nullptr;
            if (info) {
                if (!(info->flags & HTML_ELEMENT_VERBATIM))
                    spaces_normalize(text);
                const bool line_before = end_tag ? (info->flags & HTML_ELEMENT_BREAK_BEFORE_END) != 0
                                                 : (info->flags & HTML_ELEMENT_BREAK_BEFORE_START) != 0;
                // After a break_after turn, a text of spaces alone has already become "\r\n", so
                // two neighbouring tags that both ask for a break get one line break, not two.
                if (line_before && !ends_with_line_break(text))
                    text.append_bytes("\r\n", 2);
                // A self-closing tag has no end tag to come, so it takes the flag for the end of
                // the element.
                if (!end_tag && !piece.tag.self_closing)
                    break_after = (info->flags & HTML_ELEMENT_BREAK_AFTER_START) != 0;
                else
                    break_after = (info->flags & HTML_ELEMENT_BREAK_AFTER_END) != 0;
            }
        }
        // A stray "/pre" does not take the depth below zero: the rest of
        // the document would never be formatted again.
        if (name_is(name, "pre"))
            ++pre_depth;
        else if (name_is(name, "/pre") && pre_depth > 0)
            --pre_depth;
        out.append(text);
        html_piece_tag_compact(html, piece, out);
    }
    trim_right_blanks(out);
    html.take(out);
}

void html_compact(String& html)
{
    const int n = html.length;
    String out;
    out.reserve(n + 16);
    bool in_head = false;
    bool after_block = true;
    int pre_depth = 0;
    int position = 0;
    HtmlPiece piece;
    for (;;) {
        // Moving position itself keeps these blanks out of the next piece. after_block starts
        // true, so blanks at the start of the document go as well.
        if (in_head || (after_block && pre_depth == 0))
            while (position < n && blank(static_cast<unsigned char>(html.data[position])))
                ++position;
        if (!html_piece_next(html, position, piece))
            break;
        String& text = piece.text;
        const String& name = piece.tag.name;
        // A script's line breaks end its "//" comments and its
        // statements: its content is left as it is.
        if (pre_depth == 0 && !(piece.raw_text && name_is(name, "/script")))
            blanks_collapse(text);
        // The text before a comment is kept, but continue passes over the writing of the tag,
        // which is how the comment disappears.
        if (is_comment(piece)) {
            out.append(text);
            after_block = true;
            continue;
        }
        bool head_ended = false;
        if (in_head) {
            // A body start tag ends a head whose end tag was left out, as
            // HTML allows; the head's rule of dropping blanks would
            // otherwise join the words of the whole body.
            if (name_is(name, "/head")) {
                in_head = false;
                // Keeps "/head" itself out of the block test below, which would otherwise run
                // because in_head is now false; after_block stays as it was. A "body" tag does go
                // through that test.
                head_ended = true;
            } else if (name_is(name, "body"))
                in_head = false;
            else if (name_is(name, "/style"))
                css_compact(text);
        }
        if (!in_head && !head_ended && pre_depth == 0) {
            after_block = html_is_block_element(bare_name(name));
            // Trims the blanks before a block tag; the skip at the top of the loop drops those
            // after it. If p is a block element, "a </p> <p>b" becomes "a</p><p>b".
            if (after_block)
                trim_right_blanks(text);
            if (name_is(name, "head"))
                in_head = true;
        }
        if (name_is(name, "pre"))
            ++pre_depth;
        else if (name_is(name, "/pre") && pre_depth > 0)
            --pre_depth;
        // The pointer leads to the value held by the tag, so the value must be compacted before
        // the tag is written out below.
        if (!piece.verbatim)
            if (String* style = piece.tag.attribute_get("style"))
                css_declarations_compact(*style);
        out.append(text);
        html_piece_tag_compact(html, piece, out);
    }
    trim_right_blanks(out);
    html.take(out);
}

void css_declarations_compact(String& list)
{
    const int n = list.length;
    const char* p = list.data;
    String out;
    out.reserve(n + 2);
    int pos = 0;
    auto skip_blanks = [&] {
        while (pos < n && blank(static_cast<unsigned char>(p[pos])))
            ++pos;
    };
    skip_blanks();
    // The ';' after a value is written only when another declaration
    // follows, so a ';' that ends a value (inside an unclosed quote) stays.
    bool separator = false;
    while (pos < n) {
        const void* hit = std::memchr(p + pos, ':', static_cast<size_t>(n - pos));
        if (!hit)
            break;
        // For "color : red ;  margin: 0 ;" the first colon is at 6 and name_end steps back to 5.
        // The value starts at 8, ends at the ';' at 12, and value_end steps back to 11. The next
        // turn starts at 15.
        const int colon = static_cast<int>(static_cast<const char*>(hit) - p);
        int name_end = colon;
        while (name_end > pos && blank(static_cast<unsigned char>(p[name_end - 1])))
            --name_end;
        if (separator)
            out.append_bytes(";", 1);
        out.append_bytes(p + pos, name_end - pos);
        out.append_bytes(":", 1);
        pos = colon + 1;
        skip_blanks();
        int end = pos;
        css_value_skip(list, end);
        int value_end = end;
        while (value_end > pos && blank(static_cast<unsigned char>(p[value_end - 1])))
            --value_end;
        out.append_bytes(p + pos, value_end - pos);
        if (end >= n || p[end] != ';')
            break;
        separator = true;
        pos = end + 1;
        skip_blanks();
    }
    list.take(out);
}

void css_compact(String& sheet)
{
    MemoryStream in;
    // The sheet's text moves into the stream, so from here on its length is read from in.data;
    // sheet is filled again only at the end.
    in.data.take(sheet);
    String out;
    out.reserve(in.data.length + 2);
    String selector;
    String body;
    while (css_rule_read(in, selector, body)) {
        out.append(selector);
        // An at-rule is written from selector alone, without braces or body. The length test comes
        // first because a rule may have an empty selector.
        if (selector.length > 0 && selector.data[0] == '@')
            continue;
        css_declarations_compact(body);
        out.append_bytes("{", 1);
        out.append(body);
        out.append_bytes("}", 1);
    }
    trim_right_blanks(out);
    sheet.take(out);
}

} // namespace kx
