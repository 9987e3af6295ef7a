// The HTML validator: the per-tag checks in one pass, then the open
// elements and the document's head, html and body counts.

#include "html/kx_html_validate.h"

#include "html/kx_html_attribute_check.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_tables.h"
#include "html/kx_html_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace kx {

namespace {

// The attributes every element may carry.
constexpr const char* k_global_attributes[] = {"itemid", "itemprop", "itemref", "itemscope", "itemtype", "role"};

struct OpenElement {
    std::string name;
    int32_t position;
    uint32_t flags;
};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(const char* s, int n)
{
    std::string out(s ? s : "", s ? size_t(n) : 0);
    for (char& c : out)
        c = lower_ascii(c);
    return out;
}

bool begins_ignoring_case(const String& s, const char* prefix)
{
    for (int i = 0; prefix[i]; ++i) {
        if (i >= s.length || lower_ascii(s.data[i]) != prefix[i])
            return false;
    }
    return true;
}

bool equals_ignoring_case(const String& s, const char* word)
{
    const int n = int(std::char_traits<char>::length(word));
    return s.length == n && begins_ignoring_case(s, word);
}

void add(Vector<HTML_SyntaxProblem>& problems, const std::string& text, int32_t position, bool warning)
{
    HTML_SyntaxProblem p;
    p.text.set(text.data(), int(text.size()));
    p.position = position;
    p.is_warning = warning;
    problems.add(p);
}

std::string text_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// Index of the next "</name>" from position, ignoring case; the length of
// the text when there is none.
int32_t closing_tag_find(const String& html, int32_t from, const char* name)
{
    const std::string end = std::string("</") + name + ">";
    const int32_t n = html.length;
    const int32_t m = int32_t(end.size());
    for (int32_t i = from; i + m <= n; ++i) {
        if (html.data[i] != '<')
            continue;
        int32_t k = 1;
        while (k < m && lower_ascii(html.data[i + k]) == end[size_t(k)])
            ++k;
        if (k == m)
            return i;
    }
    return n;
}

// Steps 3 and 4: the bytes and the references of the text before a tag.
void text_check(const String& text, int32_t start, Vector<HTML_SyntaxProblem>& problems)
{
    char buf[96];
    for (int32_t i = 0; i < text.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text.data[i]);
        if (c == '>' || c >= 127) {
            std::string m = "Character '";
            m.push_back(char(c));
            std::snprintf(buf, sizeof buf, "' (code %u) should be encoded", unsigned(c));
            add(problems, m + buf, start + i, true);
        } else if (c < 32 && c != '\t' && c != '\r' && c != '\n') {
            std::snprintf(buf, sizeof buf, "Illegal control code %u", unsigned(c));
            add(problems, buf, start + i, false);
        }
    }
    int32_t from = 0;
    while (from < text.length) {
        const void* hit = std::memchr(text.data + from, '&', size_t(text.length - from));
        if (!hit)
            break;
        const int32_t amp = int32_t(static_cast<const char*>(hit) - text.data);
        int32_t stop = amp + 1;
        int code = 0;
        if (!html_reference_check(text, stop, code)) {
            std::string m = "Illegal character encoding \"";
            m.append(text.data + amp, size_t(stop - amp));
            m.push_back('"');
            add(problems, m, start + amp, false);
        }
        from = std::max(stop, amp + 1);
    }
}

// Step 8 for an end tag: the open elements it closes. by_name counts the
// open entries of each name, so a stray end tag costs nothing however
// deep the nesting, and every entry is walked over once when it is removed.
void end_tag_close(std::vector<OpenElement>& open, std::unordered_map<std::string, int>& by_name,
                   const HtmlTag& tag, Vector<HTML_SyntaxProblem>& problems)
{
    const std::string name = lowered(tag.name.data + 1, tag.name.length - 1);
    auto count = by_name.find(name);
    if (count == by_name.end() || count->second == 0) {
        add(problems, "Unexpected closing tag <" + text_of(tag.name) + ">", tag.position, false);
        return;
    }
    while (!open.empty()) {
        OpenElement e = std::move(open.back());
        open.pop_back();
        --by_name[e.name];
        if (e.name == name)
            return;
        if (!(e.flags & HTML_ELEMENT_END_OPTIONAL))
            add(problems, "Unclosed element <" + e.name + ">", e.position, false);
    }
}

struct DocumentCount {
    int count = 0;
    int32_t second = 0;
    void seen(int32_t position)
    {
        if (++count == 2)
            second = position;
    }
};

} // namespace

void html_validate_attribute(HtmlTag& tag, int row, Vector<HTML_SyntaxProblem>& problems, int32_t position)
{
    const HTMLAttrib* a = html_attrib_at(row);
    if (!a)
        return;
    String* value = tag.attribute_get(a->name);
    if (!value)
        return;
    if (!html_attribute_value_check(a->type, *value, String::from_cstr(a->name))) {
        add(problems,
            "Tag <" + text_of(tag.name) + "> has an invalid value \"" + text_of(*value) + "\" for attribute \"" +
                a->name + "\"",
            position, true);
    }
    tag.attribute_remove(a->name);
}

void html_validate(const String& html, Vector<HTML_SyntaxProblem>& problems)
{
    std::vector<OpenElement> open;
    std::unordered_map<std::string, int> by_name;
    DocumentCount head, html_count, body;
    int svg_depth = 0;
    int position = 0;
    String text;
    HtmlTag tag;
    char buf[96];
    while (position >= 0 && position < html.length) {
        const int32_t text_start = position;
        if (!html_tag_next(html, position, text, tag))
            break;
        // 1. A character glued to a quoted value.
        if (tag.position >= 0 && tag.junk_after_quoted) {
            std::snprintf(buf, sizeof buf, "An illegal character '%c' is present after an attribute value.",
                          char(tag.junk_char));
            add(problems, buf, text_start, false);
        }
        // 2. Script and style contents are never checked.
        if (tag.position >= 0 && position >= 0) {
            if (equals_ignoring_case(tag.name, "style"))
                position = closing_tag_find(html, position, "style");
            else if (equals_ignoring_case(tag.name, "script"))
                position = closing_tag_find(html, position, "script");
        }
        // 3, 4. The text before the tag.
        text_check(text, text_start, problems);
        // 5. A comment.
        if (begins_ignoring_case(tag.name, "!--"))
            continue;
        // 6. The run after the last tag.
        if (tag.position < 0)
            break;
        const bool end_tag = tag.name.length > 0 && tag.name.data[0] == '/';
        const std::string element = end_tag ? lowered(tag.name.data + 1, tag.name.length - 1)
                                             : lowered(tag.name.data, tag.name.length);
        // 7. The name.
        const HTMLElementInfo* info = element.find('\0') == std::string::npos
                                          ? html_element_info_find(element.c_str())
                                          : nullptr;
        if (!info && svg_depth == 0 && !end_tag && !equals_ignoring_case(tag.name, "!doctype"))
            add(problems, "Illegal tag name <" + text_of(tag.name) + ">", tag.position, false);
        // 8. The open elements.
        if (!tag.self_closing) {
            if (end_tag) {
                end_tag_close(open, by_name, tag, problems);
            } else {
                const uint32_t flags = info ? info->flags : 0;
                if (!(flags & HTML_ELEMENT_EMPTY) && !(tag.name.length > 0 && tag.name.data[0] == '!')) {
                    open.push_back({element, tag.position, flags});
                    ++by_name[element];
                    if (element == "head")
                        head.seen(tag.position);
                    else if (element == "html")
                        html_count.seen(tag.position);
                    else if (element == "body")
                        body.seen(tag.position);
                }
            }
        }
        // 9. An svg element turns the name and attribute checks off. A
        // self-closed one holds nothing, so it leaves them on.
        if (!end_tag && !tag.self_closing && element == "svg")
            ++svg_depth;
        // 10. The attributes. A declaration ("<!DOCTYPE html>") has words,
        // not attributes.
        const bool declaration = tag.name.length > 0 && tag.name.data[0] == '!';
        if (svg_depth == 0 && !declaration) {
            if (end_tag) {
                if (tag.attributes.count > 0)
                    add(problems, "Closing tag <" + text_of(tag.name) + "> should not have attributes", tag.position,
                        true);
            } else {
                for (const char* g : k_global_attributes) {
                    if (const HTMLAttrib* a = html_attrib_find(g))
                        html_validate_attribute(tag, a->row, problems, tag.position);
                }
                if (info && info->attribs) {
                    for (const int32_t* r = info->attribs; *r >= 0 && tag.attributes.count > 0; ++r)
                        html_validate_attribute(tag, *r, problems, tag.position);
                }
                for (auto* b = tag.attributes.first_bucket(); b; b = b->next) {
                    if (begins_ignoring_case(b->key, "data-") || begins_ignoring_case(b->key, "aria-"))
                        continue;
                    add(problems,
                        "Element <" + text_of(tag.name) + "> has invalid attribute \"" + text_of(b->key) + "\"",
                        tag.position, true);
                }
            }
        }
        // 11. The end of an svg element; a stray one takes nothing.
        if (end_tag && element == "svg" && svg_depth > 0)
            --svg_depth;
    }
    // 12. What is still open, outermost first.
    for (const OpenElement& e : open) {
        if (!(e.flags & HTML_ELEMENT_END_OPTIONAL))
            add(problems, "Unclosed element <" + e.name + ">", e.position, false);
    }
    // 13. The document's elements.
    const struct {
        const DocumentCount& c;
        const char* name;
    } documents[] = {{head, "head"}, {html_count, "html"}, {body, "body"}};
    for (const auto& d : documents) {
        if (d.c.count == 0)
            add(problems, std::string("There must be a <") + d.name + "> element.", 0, false);
        else if (d.c.count > 1)
            add(problems, std::string("There cannot be more then one <") + d.name + "> element.", d.c.second, false);
    }
}

String html_validate_title(const Vector<HTML_SyntaxProblem>& problems)
{
    int errors = 0, warnings = 0;
    for (int i = 0; i < problems.count; ++i)
        (problems.at(i)->is_warning ? warnings : errors) += 1;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s - %d error%s, %d warning%s", "Validate HTML", errors, errors == 1 ? "" : "s",
                  warnings, warnings == 1 ? "" : "s");
    return String::from_cstr(buf);
}

void html_7bit_unit_offsets(const char16_t* text, int units, std::vector<int32_t>& starts)
{
    starts.assign(size_t(std::max(units, 0)) + 1, 0);
    int32_t at = 0;
    char buf[16];
    for (int i = 0; i < units; ++i) {
        starts[size_t(i)] = at;
        const unsigned u = text[i];
        if (i == 0 && u == 0xFEFF)
            continue; // the byte-order mark is dropped
        if (u < 128) {
            ++at;
            continue;
        }
        unsigned code = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            code = 0xFFFD;
        }
        at += std::snprintf(buf, sizeof buf, "&#%u;", code);
        // A pair's second unit starts nowhere inside the reference: an
        // offset in it belongs to the first.
        if (code >= 0x10000)
            starts[size_t(i)] = at;
    }
    starts[size_t(std::max(units, 0))] = at;
}

int32_t html_7bit_offset_to_unit(const std::vector<int32_t>& starts, int32_t offset)
{
    if (starts.empty())
        return 0;
    // The last unit whose copy begins at or before the offset.
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    return std::max(int32_t(it - starts.begin()) - 1, 0);
}

} // namespace kx
