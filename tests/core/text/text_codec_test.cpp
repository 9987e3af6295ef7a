#include "core/text/kx_text_codec.h"

#include "core/text/kx_codepage.h"
#include "platform/runtime/pf_alloc.h"
#include "platform/text/pf_text.h"

#include "tests/core/support/string_test_support.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

using namespace kx;

namespace {

using namespace std::string_literals;
using string_test::make;
using string_test::make_w;
using string_test::text;

// ---------------------------------------------------------------------------
// The codecs by kind

struct CodecRow {
    int kind, flags;
    std::string input;
    bool result;
    std::string expected;
};

void check_codec_rows(const CodecRow* rows, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        const CodecRow& row = rows[k];
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " flags " + std::to_string(row.flags) + " on " + row.input);
        String s = make(row.input);
        EXPECT_EQ(text_codec_apply(row.kind, s, row.flags), row.result);
        EXPECT_EQ(text(s), row.expected);
    }
}

TEST(TextCodec, KindsAndTheirFlags)
{
    static const CodecRow rows[] = {
        // Kinds without a codec leave the text alone.
        {7, 0, "a'b", false, "a'b"},
        {0, 0x10, "a'b", false, "a'b"},
        {14, 0, "a'b", false, "a'b"},
        {-1, 0, "a'b", false, "a'b"},
        // 9: SQL apostrophes.
        {9, 0, "O'Brien", true, "O''Brien"},
        {9, 0x10, "O''Brien", true, "O'Brien"},
        {9, 0x10, "'''", true, "''"},
        // 13: the double-quote style.
        {13, 0, "a,b", true, "\"a,b\""},
        {13, 0, "a\"b", true, "\"a\\\"b\""},
        {13, 0, " a", true, "\" a\""},
        {13, 0, "a\t", true, "\"a\t\""},
        {13, 0, "it's", true, "it's"},
        {13, 0, "a\\b", true, "a\\\\b"},
        {13, 0x04, "", true, "\"\""},
        {13, 0x20, "a\r\nb\0c"s, true, "a\\0D\\0Ab\\00c"},
        {13, 0, "a\r\nb", true, "a\r\nb"},
        {13, 0, "\na", true, "\"\na\""},
        {13, 0x18, "\"\\41\"", true, "A"},
        {13, 0x18, "\\z", true, "z"},
        {13, 0x10, "\\\\x\\\"", true, "\\x\""},
        {13, 0x10, "\"a\"", true, "\"a\""},
        {13, 0x18, "\"", true, "\""},
        {13, 0x10, "ab\\", true, "ab\\"},
        // 8: the apostrophe style.
        {8, 0, "it's \"x\" \\", true, "it\\'s \\\"x\\\" \\\\"},
        {8, 0x04, "a", true, "'a'"},
        {8, 0x20, "\r\n", true, "\\0D\\0A"},
        {8, 0, "\r\n", true, "\r\n"},
        {8, 0x18, "'it\\'s'", true, "it's"},
        {8, 0x10, "'a'", true, "'a'"},
        {8, 0x10, "\\zyx", true, "x"},
        {8, 0x10, "\\41\\0d", true, "A\r"},
        // A dropped escape takes the byte after it along unread.
        {8, 0x10, "\\zy\\41", true, "\\41"},
        // Near the end: the backslash and what there is after it go; a
        // backslash that ends the text stays.
        {8, 0x10, "ab\\z", true, "ab"},
        {8, 0x10, "ab\\zy", true, "ab"},
        {8, 0x10, "ab\\", true, "ab\\"},
        {8, 0x10, "ab\\4", true, "ab"},
        // 12: XML.
        {12, 0, "\x3C\x26\xE9\x09", true, "&lt;&amp;&#233;&#9;"},
        {12, 0x02, "\x3C\x26\xE9\x09", true, "&lt;&amp;\xE9&#9;"},
        {12, 0x02, "\"'>\r\n\0"s, true, "&quot;&apos;&gt;\r\n&#9216;"},
        {12, 0x10, "a&amp;b&#65;&#x42;&#300;", true, "a&bAB?"},
        {12, 0x10, "Tom & Jerry &amp; friends", true, "Tom & Jerry & friends"},
        // 6: URL coding.
        {6, 0, "a b/c?d=\xE9", true, "a%20b%2Fc%3Fd%3D%E9"},
        {6, 0x40, "a b/c?d=\xE9", true, "a%20b/c%3Fd%3D%E9"},
        {6, 0, "%?&#<>()[];:@=+\\|~^'*!\"", true,
         "%25%3F%26%23%3C%3E%28%29%5B%5D%3B%3A%40%3D%2B%5C%7C%7E%5E%27%2A%21%22"},
        {6, 0, "az09-_.,{}`$\x7F", true, "az09-_.,{}`$\x7F"},
        {6, 0x10, "a+b%41%4", true, "a bA%4"},
        {6, 0x10, "%e9%E9%g1%", true, "\xE9\xE9%g1%"},
        {6, 0x10, "a%00b", true, "a\0b"s},
        // The decoder reads up to the first zero byte.
        {6, 0x10, "a+\0b+"s, true, "a "},
    };
    check_codec_rows(rows, std::size(rows));
}

TEST(TextCodec, DecodedUrlIsSizedExactly)
{
    String s = make("%41%42%43");
    s.reserve(1000);
    url_decode(s, 0);
    EXPECT_EQ(text(s), "ABC");
    EXPECT_EQ(s.capacity, 5);
}

// Percent decoding for paths and data addresses: a '+' stays, and the whole
// text is read, zero bytes included; the UTF-16 form gives the unit 0x00XX.
TEST(TextCodec, PercentDecodeKeepsPlusAndReadsTheWholeText)
{
    static const struct {
        const char* note;
        std::string input, expected;
    } rows[] = {
        {"escapes of either case", "%41%e9%E9", "A\xE9\xE9"},
        {"a '+' is a '+'", "a+b%2B", "a+b+"},
        {"a lone or short '%' is copied", "%g1%4%", "%g1%4%"},
        {"a '%' two from the end is copied", "ab%4", "ab%4"},
        {"a zero byte read past", "a\0%41"s, "a\0A"s},
        {"an escaped zero byte", "a%00b", "a\0b"s},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        String bytes = make(row.input);
        percent_decode(bytes);
        EXPECT_EQ(text(bytes), row.expected);

        std::u16string units(row.input.begin(), row.input.end());
        for (char16_t& u : units)
            u = static_cast<unsigned char>(u);
        String wide = make_w(units);
        percent_decode_w(wide);
        std::u16string expected_w;
        for (unsigned char c : row.expected)
            expected_w += static_cast<char16_t>(c);
        EXPECT_EQ(test_world::ustr(wide), expected_w);
    }
    String fullwidth = make_w(u"%\uFF14\uFF11");
    percent_decode_w(fullwidth);
    EXPECT_EQ(fullwidth.length, 6) << "only ASCII hexadecimal digits make an escape";
}

bool keep_letters(int c) { return c >= 'a' && c <= 'z'; }

TEST(TextCodec, EscapeRuleModes)
{
    static const struct {
        int mode;
        char escape;
        std::string input, expected;
    } rows[] = {
        {0, '%', "a b\xE9", "a%20b%E9"},
        {1, '&', "a b\xE9", "a&32b&-23"},
        {2, '_', "a b\xE9", "a_b_"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        String out = make("old");
        text_escape(out, row.input.data(), static_cast<int>(row.input.size()), keep_letters,
                    EscapeRule{row.mode, row.escape});
        EXPECT_EQ(text(out), row.expected);
    }
    String out = make("old");
    text_escape(out, "a b", KX_ALL, keep_letters, EscapeRule{});
    EXPECT_EQ(text(out), "a%20b");
    text_escape(out, nullptr, KX_ALL, keep_letters, EscapeRule{});
    EXPECT_EQ(out.length, 0);
    // The source may lie inside the target.
    out = make("a b");
    url_encode(out, out, 0);
    EXPECT_EQ(text(out), "a%20b");
}

// ---------------------------------------------------------------------------
// XML with code pages

TEST(TextCodec, XmlEscapeByCodePage)
{
    static const struct {
        int codepage;
        std::string input, expected;
    } rows[] = {
        {-1, "\x80\xE9\xFF", "&#128;&#233;&#255;"},
        {1252, "\x80\xE9\x81\x9F", "&#8364;&#233;&#129;&#376;"},
        {0, "\x80", "&#8364;"},
        // A lone byte of a multi-byte code page is no character.
        {65001, "\xC3\xA9", "&#65533;&#65533;"},
        // A code page that cannot convert gives '?'.
        {123456, "\xE9", "&#63;"},
        {1252, "<a & b>\x01", "&lt;a &amp; b&gt;&#9217;"},
        {1252, "plain", "plain"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.codepage);
        String s = make(row.input);
        EXPECT_TRUE(xml_escape_codepage(s, row.codepage));
        EXPECT_EQ(text(s), row.expected);
    }
}

TEST(TextCodec, XmlUnescapeByCodePage)
{
    static const struct {
        int codepage;
        std::string input, expected;
    } rows[] = {
        {-1, "&#233;&#xe9;&#255;&#256;", "\xE9\xE9\xFF?"},
        {1252, "&#8364;&#x20ac;&#233;&#x178;&#1234;", "\x80\x80\xE9\x9F?"},
        {0, "&#8364;", "\x80"},
        {65001, "&#65;&#233;", "A?"},
        {123456, "&#65;&#233;", "??"},
        // Only the low 16 bits count, however long the number.
        {-1, "&#65601;&#x10041;", "AA"},
        {-1, "&#99999999999999999999999999999999999999;&#xFFFFFFFFFFFFFFFF0041", "?A"},
        // Surrogate halves are no characters.
        {1252, "&#xD800;&#55296;", "??"},
        {-1, "&#0;", "\0"s},
        // Only a lower-case x, only lower-case names, and the ';' is optional.
        {-1, "&#X41;&AMP;&amp&#65&#x42x", "&#X41;&AMP;&ampABx"},
        {-1, "&#;&#x;&#xg;&&amp;&", "&#;&#x;&#xg;&&&"},
        {-1, "&", "&"},
        {-1, "&#", "&#"},
        {-1, "&#x", "&#x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        String s = make(row.input);
        EXPECT_TRUE(xml_unescape_codepage(s, row.codepage));
        EXPECT_EQ(text(s), row.expected);
    }
}

// XML 1.0 has no character for the control bytes but TAB, LF and CR, not
// even as a reference ("&#1;" makes a document unreadable to xmllint): each
// escape writes the byte's picture U+2400 + the byte instead, and the
// reader turns it, and the "&#1;" of older files, back into the byte.
TEST(TextCodec, XmlControlBytesBecomeTheirPictures)
{
    static const struct {
        const char* note;
        int codepage; // -2: xml_escape with flag 0x02 (high bytes kept)
        std::string input, expected;
    } rows[] = {
        {"NUL, SOH, BS, VT, FF, US", -1, "\0\x01\x08\x0B\x0C\x1F"s, "&#9216;&#9217;&#9224;&#9227;&#9228;&#9247;"},
        {"the same with a code page", 1252, "\0\x01\x08\x0B\x0C\x1F"s, "&#9216;&#9217;&#9224;&#9227;&#9228;&#9247;"},
        {"the same, high bytes kept", -2, "\0\x01\x1F\xE9"s, "&#9216;&#9217;&#9247;\xE9"},
        {"TAB stays a reference, CR and LF stay as they are", -1, "a\tb\r\nc", "a&#9;b\r\nc"},
        {"high bytes kept: TAB, CR, LF", -2, "a\tb\r\nc", "a&#9;b\r\nc"},
        {"ESC between entities", 1252, "<\x1B>", "&lt;&#9243;&gt;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        String s = make(row.input);
        if (row.codepage == -2)
            EXPECT_TRUE(xml_escape(s, 0x02));
        else
            EXPECT_TRUE(xml_escape_codepage(s, row.codepage));
        EXPECT_EQ(text(s), row.expected);
        // And back, whatever the code page.
        for (int back : {-1, CP_WINDOWS_1252, 0}) {
            String r = s;
            EXPECT_TRUE(xml_unescape_codepage(r, back));
            EXPECT_EQ(text(r), row.input) << back;
        }
    }
    static const struct {
        const char* note;
        std::string input, expected;
    } reads[] = {
        {"pictures, decimal and hexadecimal", "&#9216;&#x2401;&#x241f;&#x241F;", "\0\x01\x1F\x1F"s},
        {"plain references of older files", "a&#1;b&#x1f;c&#0;", "a\x01" "b\x1F" "c\0"s},
        {"the pictures of TAB, LF and CR", "&#9225;&#9226;&#9229;", "\t\n\r"},
        {"just outside the block: no byte", "&#9215;&#9248;&#x2424;", "???"},
    };
    for (const auto& row : reads) {
        SCOPED_TRACE(row.note);
        for (int codepage : {-1, CP_WINDOWS_1252, 0, 850}) {
            String s = make(row.input);
            EXPECT_TRUE(xml_unescape_codepage(s, codepage));
            EXPECT_EQ(text(s), row.expected) << codepage;
        }
    }
}

// Character references against python3's html.unescape. The rows were made
// by a script that wrote numeric references (decimal and hexadecimal, with
// and without ';', some zero-padded, alone and in text) for characters
// where HTML's decoding and ours agree: printable ASCII and the BMP from
// U+00A0, leaving out the surrogates, the noncharacters, the C1 range that
// HTML maps to Windows-1252, and '&'; then the five named references and
// text that holds no reference. The second column is html.unescape of the
// first.
struct ReferenceRow {
    const char* input;
    const char16_t* python;
};

const ReferenceRow k_python_references[] = {
    {"x &#x41; y", u"x A y"},
    {"x &#32 y", u"x   y"},
    {"&#x00007e;&#x00007e;", u"~~"},
    {"&#0000160;;", u"\u00A0;"},
    {"a&#xe9;b", u"a\u00E9b"},
    {"x &#xff y", u"x \u00FF y"},
    {"x &#x100; y", u"x \u0100 y"},
    {"&#x000152;;", u"\u0152;"},
    {"&#0008364;&#0008364;", u"\u20AC\u20AC"},
    {"a&#x002122;b", u"a\u2122b"},
    {"&#x00d7ff;", u"\uD7FF"},
    {"x &#xe000; y", u"x \uE000 y"},
    {"a&#0065533;b", u"a\uFFFDb"},
    {"&#7509&#7509", u"\u1D55\u1D55"},
    {"a&#xab69;b", u"a\uAB69b"},
    {"&#x172;&#x172;", u"\u0172\u0172"},
    {"&#87;;", u"W;"},
    {"&#49;;", u"1;"},
    {"a&#263b", u"a\u0107b"},
    {"&#164&#164", u"\u00A4\u00A4"},
    {"a&#0000061;b", u"a=b"},
    {"&#0000113;", u"q"},
    {"&#xD0;", u"\u00D0"},
    {"a&#x002122;b", u"a\u2122b"},
    {"&#x546A;;", u"\u546A;"},
    {"&#0000329;;", u"\u0149;"},
    {"&#x164;", u"\u0164"},
    {"a&#x000116;b", u"a\u0116b"},
    {"a&#0000093;b", u"a]b"},
    {"x &#327; y", u"x \u0147 y"},
    {"a&#x005f92;b", u"a\u5F92b"},
    {"&#381", u"\u017D"},
    {"&#0000112;;", u"p;"},
    {"a&#8230;b", u"a\u2026b"},
    {"&#x27&#x27", u"''"},
    {"&#209", u"\u00D1"},
    {"&#220;", u"\u00DC"},
    {"x &#0000339; y", u"x \u0153 y"},
    {"&#x00011a;", u"\u011A"},
    {"x &#x152 y", u"x \u0152 y"},
    {"&#8211", u"\u2013"},
    {"&#0002702;", u"\u0A8E"},
    {"x &#299; y", u"x \u012B y"},
    {"&#54706;;", u"\uD5B2;"},
    {"&#x14D;&#x14D;", u"\u014D\u014D"},
    {"&#x118;", u"\u0118"},
    {"x &#x28; y", u"x ( y"},
    {"a&#x0000d5;b", u"a\u00D5b"},
    {"a&#x2018b", u"a\U0002018B"},
    {"a&#115;b", u"asb"},
    {"a&#xFF;b", u"a\u00FFb"},
    {"x &#xBD; y", u"x \u00BD y"},
    {"&#64;", u"@"},
    {"&#376;&#376;", u"\u0178\u0178"},
    {"x &#x000174; y", u"x \u0174 y"},
    {"&#0000305;", u"\u0131"},
    {"x &#43; y", u"x + y"},
    {"&#8212", u"\u2014"},
    {"a&#0000061;b", u"a=b"},
    {"&#86;&#86;", u"VV"},
    {"&#xa8;&#xa8;", u"\u00A8\u00A8"},
    {"&#315;", u"\u013B"},
    {"x &#8482 y", u"x \u2122 y"},
    {"&#x153;&#x153;", u"\u0153\u0153"},
    {"&#x7a", u"z"},
    {"a&#106b", u"ajb"},
    {"&#x141&#x141", u"\u0141\u0141"},
    {"&#366&#366", u"\u016E\u016E"},
    {"x &#0008218; y", u"x \u201A y"},
    {"&#366;", u"\u016E"},
    {"&#0035308;", u"\u89EC"},
    {"&#x74;", u"t"},
    {"&#xDC;&#xDC;", u"\u00DC\u00DC"},
    {"&#x15c&#x15c", u"\u015C\u015C"},
    {"x &#xF4; y", u"x \u00F4 y"},
    {"x &#x22; y", u"x \" y"},
    {"&#x5c&#x5c", u"\\\\"},
    {"&#0000227;", u"\u00E3"},
    {"&#345;", u"\u0159"},
    {"&#x164;;", u"\u0164;"},
    {"&#x131;&#x131;", u"\u0131\u0131"},
    {"&#x4a", u"J"},
    {"&#0008249;;", u"\u2039;"},
    {"&#282;;", u"\u011A;"},
    {"&#0000241;;", u"\u00F1;"},
    {"a&#x115b", u"a\u115B"},
    {"&#20536;;", u"\u5038;"},
    {"&#x152;", u"\u0152"},
    {"x &#x001bc6; y", u"x \u1BC6 y"},
    {"&#0000096;", u"`"},
    {"&#0000052;&#0000052;", u"44"},
    {"&#xad32;", u"\uAD32"},
    {"a&#x00005f;b", u"a_b"},
    {"&#0008250;&#0008250;", u"\u203A\u203A"},
    {"&#x5D;", u"]"},
    {"&#0000271;", u"\u010F"},
    {"&#x00004e;", u"N"},
    {"&#x000072;&#x000072;", u"rr"},
    {"&#338", u"\u0152"},
    {"&#x000103;", u"\u0103"},
    {"&#x000140;", u"\u0140"},
    {"&#59105", u"\uE6E1"},
    {"&#x0000e2;;", u"\u00E2;"},
    {"&#x53;", u"S"},
    {"&#x2019", u"\u2019"},
    {"x &#0037694; y", u"x \u933E y"},
    {"&#72&#72", u"HH"},
    {"&#0000185;", u"\u00B9"},
    {"&#0051748;&#0051748;", u"\uCA24\uCA24"},
    {"x &#48; y", u"x 0 y"},
    {"&#x153;;", u"\u0153;"},
    {"&#20921;", u"\u51B9"},
    {"&#0015722;", u"\u3D6A"},
    {"&#x00005c;;", u"\\;"},
    {"&#26242", u"\u6682"},
    {"x &#47992 y", u"x \uBB78 y"},
    {"&#x0060d4;&#x0060d4;", u"\u60D4\u60D4"},
    {"a&#72b", u"aHb"},
    {"&#x000167;&#x000167;", u"\u0167\u0167"},
    {"&#x653D;&#x653D;", u"\u653D\u653D"},
    {"x &#x15C; y", u"x \u015C y"},
    {"&#xd0c8;", u"\uD0C8"},
    {"&#x8435;;", u"\u8435;"},
    {"&#x123;", u"\u0123"},
    {"&#x000139;", u"\u0139"},
    {"&#x3d;", u"="},
    {"x &#0008220; y", u"x \u201C y"},
    {"&#x7d;", u"}"},
    {"&#183", u"\u00B7"},
    {"&#62&#62", u">>"},
    {"&#0000214;", u"\u00D6"},
    {"&#x75;&#x75;", u"uu"},
    {"&#x000047;", u"G"},
    {"&#x4f;", u"O"},
    {"&#30574", u"\u776E"},
    {"&#x3A;", u":"},
    {"&#0013906;;", u"\u3652;"},
    {"&#x003bc5;&#x003bc5;", u"\u3BC5\u3BC5"},
    {"&#26341;;", u"\u66E5;"},
    {"a&#x20;b", u"a b"},
    {"&quot;", u"\""},
    {"&amp;", u"&"},
    {"&lt;", u"<"},
    {"&gt;", u">"},
    {"&apos;", u"'"},
    {"a&amp;b&lt;c", u"a&b<c"},
    {"Tom & Jerry &amp; friends", u"Tom & Jerry & friends"},
    {"&", u"&"},
    {"&&", u"&&"},
    {"&#", u"&#"},
    {"&#;", u"&#;"},
    {"&#x;", u"&#x;"},
    {"&#xg;", u"&#xg;"},
    {"&# 65;", u"&# 65;"},
    {"&;", u"&;"},
    {"& amp;", u"& amp;"},
    {"x&#", u"x&#"},
    {"&#x", u"&#x"},
    {"&#65&#66;", u"AB"},
    {"&#x41&#x42", u"AB"},
    {"&lt;&#60;&#x3c;", u"<<<"},
};

// The code points of a UTF-16 text.
std::u32string code_points(const char16_t* s)
{
    std::u32string out;
    for (; *s; ++s) {
        char32_t c = *s;
        if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
            ++s;
            c = 0x10000 + ((c - 0xD800) << 10) + (*s - 0xDC00u);
        }
        out += c;
    }
    return out;
}

TEST(TextCodec, ReferencesAgreeWithPython)
{
    for (const ReferenceRow& row : k_python_references) {
        SCOPED_TRACE(row.input);
        // python's characters as the code page holds them, '?' for the rest.
        std::string in_1252, in_bytes;
        for (char32_t c : code_points(row.python)) {
            const int b = pf_unicode_to_cp1252(c);
            in_1252 += static_cast<char>(b < 0 ? '?' : b);
            in_bytes += static_cast<char>(c <= 0xFF ? c : '?');
        }
        String s = make(row.input);
        xml_unescape_codepage(s, CP_WINDOWS_1252);
        EXPECT_EQ(text(s), in_1252);
        s = make(row.input);
        xml_unescape_codepage(s, -1);
        EXPECT_EQ(text(s), in_bytes);
    }
}

// ---------------------------------------------------------------------------
// Round trips on random bytes

TEST(TextCodec, RoundTripsOnRandomBytes)
{
    static const struct {
        const char* name;
        int kind, encode_flags, decode_flags;
    } trips[] = {
        {"apostrophes", 8, 0, 0x10},
        {"apostrophes, line breaks", 8, 0x20, 0x10},
        {"apostrophes, quoted", 8, 0x24, 0x18},
        {"double quotes", 13, 0x20, 0x18},
        {"double quotes, quoted", 13, 0x04, 0x18},
        {"sql", 9, 0, 0x10},
        {"xml", 12, 0, 0x10},
        {"xml, high bytes kept", 12, 0x02, 0x10},
        {"url", 6, 0, 0x10},
        {"url, slash kept", 6, 0x40, 0x10},
    };
    std::mt19937 rng(142);
    // Half of the bytes from those the codecs treat specially.
    static const char k_special[] = "\\'\"\r\n\t ,&#;x0A%+/<>";
    for (int round = 0; round < 400; ++round) {
        std::string bytes(rng() % 64, '\0');
        for (char& c : bytes)
            c = rng() % 2 ? k_special[rng() % (sizeof k_special - 1)] : static_cast<char>(rng() % 256);
        for (const auto& trip : trips) {
            SCOPED_TRACE(trip.name);
            String s = make(bytes);
            ASSERT_TRUE(text_codec_apply(trip.kind, s, trip.encode_flags));
            ASSERT_TRUE(text_codec_apply(trip.kind, s, trip.decode_flags));
            ASSERT_EQ(text(s), bytes);
        }
        // The XML escapes with a code page that holds every byte.
        String s = make(bytes);
        xml_escape_codepage(s, CP_WINDOWS_1252);
        xml_unescape_codepage(s, CP_WINDOWS_1252);
        ASSERT_EQ(text(s), bytes);
    }
}

// An encoded text holds no byte that would end it early in its syntax.
TEST(TextCodec, EncodedTextsAreSafeInTheirSyntax)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(rng() % 40, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() % 256);
        String s = make(bytes);
        squoted_escape(s, 0x20);
        for (int i = 0; i < s.length; ++i) {
            ASSERT_NE(s.data[i], 0);
            ASSERT_NE(s.data[i], '\r');
            ASSERT_NE(s.data[i], '\n');
            if (s.data[i] == '\'' || s.data[i] == '"') {
                ASSERT_EQ(s.data[i - 1], '\\');
            }
        }
        s = make(bytes);
        xml_escape(s, 0);
        for (int i = 0; i < s.length; ++i) {
            const auto c = static_cast<unsigned char>(s.data[i]);
            ASSERT_TRUE(c >= 32 ? c < 128 && c != '<' && c != '>' && c != '"' && c != '\'' : c == '\r' || c == '\n');
        }
        s = make(bytes);
        url_encode_in_place(s, 0);
        for (int i = 0; i < s.length; ++i) {
            const auto c = static_cast<unsigned char>(s.data[i]);
            ASSERT_TRUE(c > 32 && c < 128 && c != '&' && c != '=' && c != '+' && c != '/');
        }
    }
}

// The decoders work in place and only shorten the text: they need no
// memory, so an allocator that refuses everything cannot make them end the
// program, even when the shorter text would give memory back.
void* always_fail(void*, size_t) { return nullptr; }

TEST(TextCodec, DecodersNeedNoMemory)
{
    static const struct {
        int kind, flags;
        const char* piece; // repeated 2,000 times
        const char* decoded;
    } rows[] = {
        {TEXT_CODEC_URL, CODEC_DECODE, "%41", "A"},
        {TEXT_CODEC_SQUOTED, CODEC_DECODE, "\\41", "A"},
        {TEXT_CODEC_DQUOTED, CODEC_DECODE | CODEC_STRIP_QUOTES, "\\41", "A"},
        {TEXT_CODEC_SQL, CODEC_DECODE, "''", "'"},
        {TEXT_CODEC_XML, CODEC_DECODE, "&amp;", "&"},
        {TEXT_CODEC_XML, CODEC_DECODE, "&#x41;", "A"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.piece);
        std::string in, out;
        for (int i = 0; i < 2000; ++i) {
            in += row.piece;
            out += row.decoded;
        }
        String s = make(in);
        pf_realloc_hook_set(always_fail);
        const bool ok = text_codec_apply(row.kind, s, row.flags);
        pf_realloc_hook_set(nullptr);
        EXPECT_TRUE(ok);
        EXPECT_EQ(text(s), out);
    }
}

TEST(TextCodec, MenuLabelsDoubleTheirAmpersands)
{
    static const struct {
        std::u16string in, out;
    } rows[] = {{u"Save & Exit", u"Save && Exit"}, {u"&&&", u"&&&&&&"}, {u"none", u"none"}, {u"", u""}};
    for (const auto& row : rows) {
        String s = string_test::make_w(row.in);
        EXPECT_TRUE(menu_text_escape_ampersands_w(s));
        EXPECT_EQ(std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)), row.out);
    }
}

} // namespace
