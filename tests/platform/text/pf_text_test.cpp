#include "platform/text/pf_text.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

std::u16string to_utf16(const std::string& s)
{
    char16_t out[256];
    size_t n = pf_utf8_to_utf16(s.data(), s.size(), out, 256);
    return std::u16string(out, n);
}

std::string to_utf8(const std::u16string& s)
{
    char out[512];
    size_t n = pf_utf16_to_utf8(s.data(), s.size(), out, sizeof out);
    return std::string(out, n);
}

TEST(PfText, Utf8AndUtf16RoundTrip)
{
    const std::string samples[] = {"", "plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC 5", "\xF0\x9F\x93\xA7 mail"};
    for (const std::string& s : samples) {
        SCOPED_TRACE(s);
        EXPECT_EQ(to_utf8(to_utf16(s)), s);
    }
    EXPECT_EQ(to_utf16("\xF0\x9F\x93\xA7"), (std::u16string{0xD83D, 0xDCE7}));
}

TEST(PfText, InvalidInputBecomesTheReplacementCharacter)
{
    static const struct {
        const char* in;
        std::u16string out;
        const char* note;
    } rows[] = {
        {"a\xFF" "b", u"a\uFFFDb", "byte that never starts a sequence"},
        {"\xC3", u"\uFFFD", "truncated sequence"},
        {"\xC0\xAF", u"\uFFFD\uFFFD", "overlong form"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "encoded surrogate"},
        {"\xE2\x82" "x", u"\uFFFDx", "sequence cut by an ASCII byte: one mark"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "above U+10FFFF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(to_utf16(row.in), row.out);
    }
    EXPECT_EQ(to_utf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
}

TEST(PfText, OutputIsCutAtAWholeCharacter)
{
    char out[4];
    const char16_t euro[] = u"a\u20AC";
    EXPECT_EQ(pf_utf16_to_utf8(euro, 2, out, sizeof out), 1u);
    EXPECT_STREQ(out, "a");
    char16_t wide[3];
    EXPECT_EQ(pf_utf8_to_utf16("x\xF0\x9F\x93\xA7", 5, wide, 3), 1u);
    EXPECT_EQ(wide[1], 0);
}

// glibc's iconv knows Windows-1252 except the five bytes Windows maps to the
// C1 controls of the same number.
TEST(PfText, Cp1252AgreesWithIconvAndKeepsTheFiveUndefinedBytes)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            EXPECT_EQ(pf_cp1252_to_unicode(static_cast<unsigned char>(b)), b);
            continue;
        }
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* pin = &in;
        char* pout = reinterpret_cast<char*>(out);
        size_t left_in = 1, left_out = sizeof out;
        ASSERT_NE(iconv(cd, &pin, &left_in, &pout, &left_out), static_cast<size_t>(-1));
        const char16_t expected = static_cast<char16_t>(out[0] | out[1] << 8);
        EXPECT_EQ(pf_cp1252_to_unicode(static_cast<unsigned char>(b)), expected);
        EXPECT_EQ(pf_unicode_to_cp1252(expected), b);
    }
    iconv_close(cd);
}

TEST(PfText, Utf16ToCp1252MarksWhatItCannotHold)
{
    const std::u16string in = u"\u20ACx\u0416\U0001F4E7\u0178";
    char out[16];
    size_t n = pf_utf16_to_cp1252(in.data(), in.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\x80x??\x9F");
    char utf8[16];
    n = pf_cp1252_to_utf8("\x80\xE9", 2, utf8, sizeof utf8);
    EXPECT_EQ(std::string(utf8, n), "\xE2\x82\xAC\xC3\xA9");
}

} // namespace
