// Links in running text: where they start, where they end, and the walk
// over a text, in 8-bit and UTF-16 text.

#include "net/kx_links.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;

namespace {

TEST(Links, EndCharacters)
{
    for (int c = 0; c < 0x10000; ++c) {
        const bool expected = c <= 32 || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' || c == ')' ||
                              c == '"' || c == 0xA0;
        ASSERT_EQ(is_link_end_char(c), expected) << c;
    }
}

TEST(Links, Starts)
{
    struct Row {
        const char* text;
        int position;
        int flags;
        bool starts;
    };
    static const Row k_rows[] = {
        {"http://example.com", 0, 0, true},
        {"HTTP://example.com", 0, 0, true},
        {"hTtPs://example.com", 0, 0, true},
        {"see http://x", 4, 0, true},
        {"see http://x", 3, 0, false},
        {"http:/example.com", 0, 0, false},
        {"ftp://files.example", 0, 0, true},
        {"ftp://files.example", 0, LINK_NO_FTP, false},
        {"mailto:joe@example.com", 0, 0, false},
        {"MAILTO:joe@example.com", 0, LINK_MAILTO, true},
        {"file:///c:/x.txt", 0, 0, false},
        {"file:///c:/x.txt", 0, LINK_FILE, true},
        {"file://host/x.txt", 0, LINK_FILE, false},
        {"www.example.com", 0, 0, false},
        {"www.example.com", 0, LINK_WWW, true},
        {"a www.example.com", 2, LINK_WWW, true},
        {"/www.example.com", 1, LINK_WWW, false},
        {"joe@example.com", 0, 0, false},
        {"joe@example.com", 0, LINK_BARE_ADDRESS, true},
        {"joe@example.com> more", 0, LINK_BARE_ADDRESS, true},
        {"joe@example.com, more", 0, LINK_BARE_ADDRESS, false},
        {"Joe <joe@example.com>", 5, LINK_BARE_ADDRESS, true},
        {"Joe <joe@example.com>", 4, LINK_BARE_ADDRESS, false},
        {"joe@example", 0, LINK_BARE_ADDRESS, false},
        {"http://x", 8, 0, false},
        {"http://x", -1, 0, false},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(testing::Message() << row.text << " at " << row.position << " flags " << row.flags);
        EXPECT_EQ(link_starts_at(s8(row.text), row.position, row.flags), row.starts);
        const std::string t = row.text;
        EXPECT_EQ(link_starts_at_w(s16(std::u16string(t.begin(), t.end())), row.position, row.flags), row.starts);
    }
    // A no-break space ends a bare address in both widths.
    EXPECT_TRUE(link_starts_at(s8("joe@example.com\xA0more"), 0, LINK_BARE_ADDRESS));
    EXPECT_TRUE(link_starts_at_w(s16(u"joe@example.com\u00A0more"), 0, LINK_BARE_ADDRESS));
}

TEST(Links, Ends)
{
    struct Row {
        const char* text;
        int flags;
        const char* link; // the text from 0 to link_end
    };
    static const Row k_rows[] = {
        {"http://example.com/a(b)", 0, "http://example.com/a"},
        {"http://example.com.", 0, "http://example.com."},
        {"http://example.com, next", 0, "http://example.com,"},
        {"http://example.com/x>y", 0, "http://example.com/x"},
        {"http://example.com/\"q\"", 0, "http://example.com/"},
        {"http://example.com/[1]", 0, "http://example.com/"},
        {"http://example.com/\tx", 0, "http://example.com/"},
        {"http://example.com/\xA0x", 0, "http://example.com/"},
        {"http://example.com/\xE9t\xE9", 0, "http://example.com/\xE9t\xE9"},
        // Character references in HTML text.
        {"http://e.com/?a=1&amp;b=2&lt;x", LINK_HTML, "http://e.com/?a=1&amp;b=2"},
        {"http://e.com/&quot;x", LINK_HTML, "http://e.com/"},
        {"http://e.com/&#60;x", LINK_HTML, "http://e.com/"},
        {"http://e.com/&#x22;x", LINK_HTML, "http://e.com/"},
        {"http://e.com/&nbsp;x", LINK_HTML, "http://e.com/"},
        {"http://e.com/&eacute;x", LINK_HTML, "http://e.com/&eacute;x"},
        {"http://e.com/&#12288;x", LINK_HTML, "http://e.com/&#12288;x"},
        {"http://e.com/&;x&", LINK_HTML, "http://e.com/&;x&"},
        {"http://e.com/&lt;x", 0, "http://e.com/&lt;x"},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(row.text);
        const String text = s8(row.text);
        const int end = link_end(text, 0, row.flags);
        EXPECT_EQ(std::string(row.text, static_cast<size_t>(end)), row.link);
    }
    EXPECT_EQ(link_end(s8("abc"), 3, 0), 3);
    EXPECT_EQ(link_end(s8("a b"), 1, 0), 1);
}

TEST(Links, WideEndsAndStarts)
{
    const String text = s16(u"go to http://\u4F8B\u3048.jp/\u30C6 (now) x\u3000y");
    EXPECT_EQ(link_end_w(text, 6), 20); // the blank after the link; units above 255 never end it
    EXPECT_EQ(link_start_w(text, 15), 6);
    EXPECT_EQ(link_start_w(text, 6), 6);
    EXPECT_EQ(link_start_w(text, 3), 3);
    EXPECT_EQ(link_start_w(text, 2), 0);
    EXPECT_EQ(link_end_w(text, 27), 30); // "x\u3000y" runs to the end
    EXPECT_EQ(link_start_w(text, 30), 27);
    EXPECT_EQ(link_start_w(text, 99), 27);
}

TEST(Links, FindAndCollect)
{
    const String text = s8("Visit http://a.example/x. Or (https://b.example/y) or www.c.example, "
                           "ftp://d.example and mailto:e@example.com then f@example.com now, g@example.com.");
    Vector<String> list;
    EXPECT_EQ(links_collect(text, list), 3);
    std::vector<std::string> found;
    for (int i = 0; i < list.count; ++i)
        found.push_back(str(*list.at(i)));
    EXPECT_EQ(found, (std::vector<std::string>{"http://a.example/x.", "https://b.example/y", "ftp://d.example"}));

    // A bare address runs to the next blank: "g@example.com." with its full
    // stop is no address, so it starts no link.
    int position = 0;
    String link;
    const int all = LINK_MAILTO | LINK_BARE_ADDRESS | LINK_WWW | LINK_NO_FTP;
    std::vector<std::string> walked;
    while (link_find_next(text, position, &link, all)) {
        walked.push_back(str(link));
        position += link.length;
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"http://a.example/x.", "https://b.example/y", "www.c.example,",
                                                "mailto:e@example.com", "f@example.com"}));

    position = 7;
    EXPECT_TRUE(link_find_next(text, position, nullptr, 0));
    EXPECT_EQ(position, 30);
    position = text.length;
    EXPECT_FALSE(link_find_next(text, position, &link, 0));
    EXPECT_EQ(position, text.length);
    Vector<String> none;
    EXPECT_EQ(links_collect(s8("no links here"), none), 0);
}

TEST(Links, UrlFindExactSchemes)
{
    struct Row {
        std::string text;
        int flags;
        std::vector<std::string> urls;
        const char* note;
    };
    static const Row rows[] = {
        {"HTTP://A.EXAMPLE and Https://b.example and www.c.example", 0, {}, "only lower-case schemes"},
        {"xhttp://a.example/p?q=1&amp;r=2&lt;s", 0, {"http://a.example/p?q=1&amp;r=2&lt;s"},
         "anywhere, references as bytes"},
        {"http://a.example/p?q=1&amp;r=2&lt;s", URL_FIND_HTML, {"http://a.example/p?q=1&amp;r=2"},
         "references read as their characters"},
        {"ftp://f.example/x&nbsp;y https://g.example/\"z", URL_FIND_HTML, {"ftp://f.example/x", "https://g.example/"},
         "a no-break space and a quote end it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const String text = s8(row.text);
        std::vector<std::string> found;
        int position = 0;
        String url;
        while (url_find(text, position, url, row.flags)) {
            found.push_back(str(url));
            position += url.length;
        }
        EXPECT_EQ(found, row.urls);
    }
}

} // namespace
