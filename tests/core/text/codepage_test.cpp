// Code pages: the symbolic numbers, byte-order marks, single characters and
// the single-byte tables.

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"

#include "tests/core/support/string_test_support.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace kx::string_test;
using namespace std::string_literals;

namespace {

using test_world::ustr;

TEST(CodePages, SymbolicNumbersResolve)
{
    static const struct {
        int given, real;
    } rows[] = {{-1, 1252}, {0, 1252}, {1, 437}, {2, 10000}, {3, 1252}, {1250, 1250}, {65001, 65001}, {4, 4}};
    for (const auto& r : rows) {
        int cp = r.given;
        codepage_resolve(cp);
        EXPECT_EQ(cp, r.real) << r.given;
    }
    // Each symbolic number converts as its real code page: 0x82 is é in
    // the OEM code page (437) and in the Macintosh one (10000) 0x8E.
    String w;
    ASSERT_TRUE(multibyte_to_wide("\x82\x8E", 2, w, 1));
    EXPECT_EQ(ustr(w), u"\u00E9\u00C4");
    ASSERT_TRUE(multibyte_to_wide("\x8E", 1, w, 2));
    EXPECT_EQ(ustr(w), u"\u00E9");
    ASSERT_TRUE(multibyte_to_wide("\x80", 1, w, 3));
    EXPECT_EQ(ustr(w), u"\u20AC");
    String out;
    ASSERT_TRUE(wide_to_multibyte(u"\u00E9", 1, out, 1, "?", 0));
    EXPECT_EQ(text(out), "\x82");
}

TEST(CodePages, WritingCharactersACodePageLacks)
{
    static const struct {
        std::u16string text;
        int codepage;
        std::string bytes;
    } rows[] = {
        {u"\u20AC", 1252, "\x80"},
        {u"\u20AC", 437, "?"},            // no best fit: the default character
        {u"a\u0430b", 1252, "a?b"},
        {u"\u0430", 1251, "\xE0"},
        {u"\u00E9", 20127, "?"},           // US-ASCII holds ASCII only
        {u"\U0001F600", 1250, "?"},        // one character, one default
        {u"\xD800x", 28591, "?x"},         // a lone surrogate
        {u"\u00E9", 28591, "\xE9"},
        {u"\u00E9\u3042", 932, "?\x82\xA0"}, // multi-byte: through the converter
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codepage);
        String out;
        ASSERT_TRUE(wide_to_multibyte(r.text.data(), static_cast<int>(r.text.size()), out, r.codepage, "?", 0));
        EXPECT_EQ(text(out), r.bytes);
    }
    String out;
    ASSERT_TRUE(wide_to_multibyte(u"x\u0430", 2, out, 1252, "#", 0));
    EXPECT_EQ(text(out), "x#");
}

TEST(CodePages, ByteOrderMarksDecide)
{
    static const struct {
        std::string bytes;
        int codepage;
        std::u16string text;
    } rows[] = {
        {"\xEF\xBB\xBF\x41", 1252, u"A"},
        {"\xEF\xBB\xBF\x41", 1251, u"A"},
        {"\xFF\xFE\x41\x00\xAC\x20"s, 0, u"A\u20AC"},
        {"\xFE\xFF\x00\x41"s, 0, u"A"},
        {"\xEF\xBB", 1252, u"\u00EF\u00BB"}, // two bytes are no UTF-8 mark
        {"\xE9", 1252, u"\u00E9"},
        {"\xE9", 1251, u"\u0439"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes.size());
        String w;
        ASSERT_TRUE(text_to_wide_bom(r.bytes.data(), static_cast<int>(r.bytes.size()), w, r.codepage));
        EXPECT_EQ(ustr(w), r.text);
    }
    String s = make("\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x82\xAC\xD0\x96");
    String out;
    ASSERT_TRUE(bom_text_to_multibyte(s, out, 1252));
    EXPECT_EQ(text(out), "caf\xE9 \x80?");
    ASSERT_TRUE(bom_text_to_multibyte(make("\xFF\xFE\xE9\x00"s), out, 1252));
    EXPECT_EQ(text(out), "\xE9");
    s = make("no mark \xC3\xA9");
    ASSERT_TRUE(bom_text_to_multibyte(s, s, 1252)); // copied as it is
    EXPECT_EQ(text(s), "no mark \xC3\xA9");
    ASSERT_TRUE(utf8_to_codepage_in_place(s, 1252));
    EXPECT_EQ(text(s), "no mark \xE9");
    s = make("\xD0\x96\xE2\x82\xAC");
    ASSERT_TRUE(utf8_to_codepage_in_place(s, 1251));
    EXPECT_EQ(text(s), "\xC6\x88");
}

TEST(CodePages, SingleCharacters)
{
    static const struct {
        char byte;
        int codepage;
        bool ok;
        char16_t unit;
    } to_wide[] = {
        {'A', 932, true, u'A'},
        {'\xE9', 1252, true, u'\u00E9'},
        {'\x81', 1252, true, u'\u0081'},
        {'\xE9', 1251, true, u'\u0439'},
        {'\x82', 932, false, u'?'},        // a lead byte alone is no character
        {'\xA1', 932, true, u'\uFF61'},    // half-width katakana: one byte
        {'\x81', 1253, false, u'?'},       // a byte the code page leaves out
        {'\xE9', 65001, false, u'?'},
        {'\xE9', 4711, false, u'?'},
    };
    for (const auto& r : to_wide) {
        SCOPED_TRACE(r.codepage);
        char16_t u = 0;
        EXPECT_EQ(multibyte_char_to_wide(r.byte, u, r.codepage), r.ok);
        EXPECT_EQ(u, r.unit);
    }
    static const struct {
        char16_t unit;
        int codepage;
        bool ok;
        char byte;
    } to_byte[] = {
        {u'A', 65001, true, 'A'},
        {u'\u20AC', 1252, true, '\x80'},
        {u'\u20AC', 0, true, '\x80'},
        {u'\u20AC', 437, false, '?'},
        {u'\u0416', 1251, true, '\xC6'},
        {u'\u00E9', 65001, false, '?'},    // two bytes in UTF-8
        {u'\u3042', 932, false, '?'},      // two bytes in Shift-JIS
        {u'\uFF61', 932, true, '\xA1'},
        {u'\u00E9', 20127, false, '?'},
        {u'\xDC00', 1252, false, '?'},
    };
    for (const auto& r : to_byte) {
        SCOPED_TRACE(r.codepage);
        char b = 0;
        EXPECT_EQ(wide_char_to_multibyte_char(r.unit, b, r.codepage), r.ok);
        EXPECT_EQ(b, r.byte);
    }
}

// A long text goes through the tables in one call exactly as its
// characters do one by one, in both directions.
TEST(CodePages, BulkConversionMatchesSingleCharacters)
{
    for (const int codepage : {1252, 1250, 1251, 437, 850, 866, 20866, 28592, 28605, 37, 1026, 10000}) {
        SCOPED_TRACE(codepage);
        std::string all;
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        String w;
        ASSERT_TRUE(multibyte_to_wide(all.data(), 256, w, codepage));
        ASSERT_EQ(w.length, 512);
        String back;
        ASSERT_TRUE(wide_string_to_multibyte(w, back, codepage, "?", 0));
        ASSERT_EQ(back.length, 256);
        // The single-character forms take bytes and units below 128 as
        // ASCII in every code page, so only the others can be compared.
        for (int b = 128; b < 256; ++b) {
            char16_t u;
            const bool ok = multibyte_char_to_wide(static_cast<char>(b), u, codepage);
            EXPECT_EQ(w.data_w()[b], ok ? u : 0xFFFD) << b;
            if (w.data_w()[b] != 0xFFFD && w.data_w()[b] >= 128) {
                char again;
                EXPECT_TRUE(wide_char_to_multibyte_char(w.data_w()[b], again, codepage)) << b;
                EXPECT_EQ(back.data[b], again) << b;
            }
        }
    }
}

} // namespace
