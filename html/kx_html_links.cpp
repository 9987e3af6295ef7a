// The links Verify Links checks.

#include "html/kx_html_links.h"

#include "html/kx_html_strip.h"
#include "html/kx_html_tag.h"

#include <string>
#include <unordered_set>

namespace kx {

namespace {

bool begins_ignoring_case(const String& s, const char* prefix)
{
    for (int i = 0; prefix[i]; ++i) {
        if (i >= s.length)
            return false;
        char c = s.data[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string folded(const String& s)
{
    std::string out(s.data, size_t(s.length));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

} // namespace

void html_links_collect(const String& html, Vector<String>& links)
{
    links.clear();
    std::unordered_set<std::string> seen;
    int position = 0;
    String text;
    HtmlTag tag;
    String value;
    while (html_tag_next(html, position, text, tag)) {
        // A negative position marks text with no tag after it, so there is nothing more to
        // collect.
        if (tag.position < 0)
            break;
        if (!html_tag_url_attribute(tag, value) || value.length == 0)
            continue;
        if (!begins_ignoring_case(value, "http") && !begins_ignoring_case(value, "file:///"))
            continue;
        if (value.find("[[") >= 0)
            continue;
        if (seen.insert(folded(value)).second)
            links.add(value);
    }
}

} // namespace kx
