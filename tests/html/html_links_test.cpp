// The links Verify Links collects: which tags and attributes give one,
// which schemes are kept, Q-Merge links skipped, duplicates ignoring case
// dropped with the first kept, in document order.

#include "html/kx_html_links.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// Runs the collector on a sample and copies its list into standard strings, so that a mismatch
// prints readable addresses and the comparison covers both number and order.
std::vector<std::string> collected(const std::string& html)
{
    Vector<String> links;
    // The list starts with an entry no sample contains. It must be gone afterwards, also in the
    // row without links, so the collector has to empty the list it is given and not append to it.
    links.add(s8("stale"));
    html_links_collect(s8(html), links);
    std::vector<std::string> out;
    for (int i = 0; i < links.count; ++i)
        out.push_back(str(*links.at(i)));
    return out;
}

TEST(HtmlLinks, CollectedByTagSchemeAndCase)
{
    using List = std::vector<std::string>;
    struct Row {
        const char* note;
        std::string html;
        List links;
    };
    const Row rows[] = {
        {"no URL attribute anywhere", "<p>http://text.example/ <b>x</b><link href=\"http://a.example/s.css\">", {}},
        {"each tag's own attribute",
         "<a href=\"http://a/1\"><area href=\"http://a/2\"><img src=\"http://a/3\"><frame src=\"http://a/4\">"
         "<iframe src=\"http://a/5\"><input src=\"http://a/6\"><td background=\"http://a/7\">"
         "<table background=\"http://a/8\"><form action=\"http://a/9\"><img href=\"http://a/no\">",
         {"http://a/1", "http://a/2", "http://a/3", "http://a/4", "http://a/5", "http://a/6", "http://a/7",
          "http://a/8", "http://a/9"}},
        {"http, https and file:/// are kept; mailto, relative and javascript: are not",
         "<a href=\"HTTPS://a/x\"><a href=\"mailto:b@c\"><a href=\"page.html\"><a href=\"javascript:alert(1)\">"
         "<a href=\"FILE:///tmp/x\"><a href=\"file://host/x\"><a href=\"\">",
         {"HTTPS://a/x", "FILE:///tmp/x"}},
        {"a Q-Merge link is skipped", "<a href=\"http://a/[[id]]\"><a href=\"http://a/ok\">", {"http://a/ok"}},
        {"the same address in another case is checked once, the first kept",
         "<a href=\"http://A.example/P\"><img src=\"http://a.example/p\"><a href=\"http://a.example/P2\">",
         {"http://A.example/P", "http://a.example/P2"}},
        {"raw values: references not decoded", "<a href=\"http://a/?x=1&amp;y=2\">",
         {"http://a/?x=1&amp;y=2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(collected(r.html), r.links);
    }
}

} // namespace
