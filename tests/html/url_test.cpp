/*
 * Checks the URL helpers against fixed strings: percent encoding and decoding, query parameter
 * lookup and the clean-up of link targets. Narrow and wide text is built with s8 and s16 and read
 * back with str and ustr. The two table-driven tests name the current row in a trace, so a failure
 * shows which input caused it.
 */
#include "html/kx_url.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

using namespace std::string_literals;

TEST(Url, EncodesAndDecodes)
{
    String out;
    url_encode(out, s8("a b/c?d=\xE9"), 0);
    EXPECT_EQ(str(out), "a%20b%2Fc%3Fd%3D%E9");
    // With 0x40 the slash stays bare, while the space, ? and = are still escaped. Reusing out also
    // shows that a result replaces the old text.
    url_encode(out, s8("a b/c?d=\xE9"), 0x40);
    EXPECT_EQ(str(out), "a%20b/c%3Fd%3D%E9");
    url_encode_file(out, "C:\\dir/a b:c.txt", KX_ALL);
    EXPECT_EQ(str(out), "C:\\dir%2Fa%20b:c.txt");
    // Wide text is escaped as UTF-8, so U+00E9 gives %C3%A9, where the narrow byte E9 above gives
    // %E9.
    String w = s16(u"r\u00E9sum\u00E9 1.pdf");
    EXPECT_TRUE(url_encode_file_w(w));
    EXPECT_EQ(str(w), "r%C3%A9sum%C3%A9%201.pdf");

    // The cut-off %4 has no second digit and stays as it is.
    String d = s8("a+b%41%4");
    EXPECT_TRUE(url_decode(d, 0));
    EXPECT_EQ(str(d), "a bA%4");
    // The + that comes from %2B must not turn into a space in the same pass.
    url_decode_copy(out, "x%2By%zz");
    EXPECT_EQ(str(out), "x+y%zz");
    String dw = s16(u"%E9+%41\u00E9%4");
    EXPECT_TRUE(url_decode_w(dw));
    EXPECT_EQ(ustr(dw), u"\u00E9 A\u00E9%4"); // no UTF-8 reading

    // An existing % is left alone, so text that already holds escapes is not escaped twice.
    String np = s8("a b\x01%\x7F\xE9~");
    EXPECT_TRUE(url_escape_nonprintable(np));
    EXPECT_EQ(str(np), "a%20b%01%%7F%E9~");
    EXPECT_TRUE(is_printable_ascii('!'));
    EXPECT_FALSE(is_printable_ascii(' '));
    EXPECT_FALSE(is_printable_ascii(127));
}

TEST(Url, QueryParameters)
{
    // Names match whole and without regard to case, a bare "a" gives way to a later a=5, and text
    // without a ? is itself read as the query.
    static const struct {
        std::string url;
        const char* name;
        std::string value;
    } rows[] = {
        {"http://h/p?A=1&b=x%20y", "a", "1"},
        {"http://h/p?A=1&b=x%20y", "b", "x y"},
        {"http://h/p?A=1&b=x%20y", "c", ""},
        {"http://h/p?a&a=5", "a", "5"},
        {"http://h/p?ab=1&b=2", "b", "2"},
        {"http://h/p?a=", "a", ""},
        {"a=1+2", "a", "1 2"},
        {"http://h/p?a=1", "", ""},
        {"", "a", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url + " " + row.name);
        // Starting from "old" proves that a parameter that is not found empties the output.
        String out = s8("old");
        url_query_param_get(out, s8(row.url), row.name);
        EXPECT_EQ(str(out), row.value);
    }
}

TEST(Url, NormalisesLinkTargets)
{
    static const struct {
        std::string in;
        int codepage;
        std::string out;
    } rows[] = {
        {" \r\nhttp://h/a?x=1&amp;y=2&nbsp; ", 1252, "http://h/a?x=1&y=2"},
        {"http://h/caf\xE9 page", 1252, "http://h/caf%C3%A9%20page"},
        {"http://h/\xE9%41", 1252, "http://h/%C3%A9A"}, // a high character: escapes read too
        {"http://h/%41", 1252, "http://h/%41"},          // none: escapes stay
        {"http://h/a\r\nb", 1252, "http://h/ab"},
        {"http://h/&#x263A;", 1252, "http://h/%E2%98%BA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        String s = s8(row.in);
        EXPECT_TRUE(url_normalize_w(s, row.codepage));
        EXPECT_EQ(str(s), row.out);
    }
    String w = s16(u" http://h/\u263A\t");
    String out;
    EXPECT_TRUE(url_from_wide(w, out));
    EXPECT_EQ(str(out), "http://h/%E2%98%BA");
}

} // namespace
