/*
 * Converts paths between UTF-16 and an 8-bit form that is either code page text or, behind a
 * leading '|', UTF-8, and checks the file error codes and the code page conversions as well. The
 * path tests go to the narrow form and back, so the marker must carry enough to restore the
 * original. Single-byte code pages are compared with iconv as an independent reference, while
 * multi-byte ones use fixed byte sequences.
 */
#include "files/paths/kx_narrow_path.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_string.h"
#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

using namespace kx;

using namespace path_test;

namespace {

TEST(NarrowPath, ToNarrowAndBack)
{
    // Code page 0 gives Windows-1252 bytes in these rows. Plain ASCII gets no marker even with -1,
    // since its bytes are the same either way. In the last row U+0416 becomes the single byte C6
    // of code page 1251, so no marker is needed there.
    static const struct {
        const char* utf8;     // the UTF-16 path, written as UTF-8
        int codepage;
        const char* narrow;   // expected 8-bit form
    } rows[] = {
        {"", 0, ""},
        {"C:\\data\\x.txt", 0, "C:\\data\\x.txt"},
        {"/home/u/x.txt", -1, "/home/u/x.txt"},
        // Windows-1252 holds it: ANSI text, unless -1 asks for UTF-8.
        {"/home/u/M\xC3\xBCller \xE2\x82\xAC.txt", 0, "/home/u/M\xFCller \x80.txt"},
        {"/home/u/M\xC3\xBCller.txt", -1, "|/home/u/M\xC3\xBCller.txt"},
        // Outside Windows-1252: the marker and UTF-8.
        {"C:\\\xE6\x96\x87\xE6\xA1\xA3\\a.txt", 0, "|C:\\\xE6\x96\x87\xE6\xA1\xA3\\a.txt"},
        {"/m/\xF0\x9F\x93\xA7", 0, "|/m/\xF0\x9F\x93\xA7"},
        {"/m/\xD0\x96", 1251, "/m/\xC6"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.narrow);
        String wide = sw(r.utf8), out;
        path_to_narrow(wide, out, r.codepage);
        EXPECT_EQ(t8(out), r.narrow);
        String back;
        // -1 is a request for the narrowing direction only. On the way back the marker itself
        // announces UTF-8, so 0 is passed instead.
        EXPECT_TRUE(path_to_wide(out, back, r.codepage == -1 ? 0 : r.codepage));
        EXPECT_EQ(tw(back), u16(r.utf8));
        // This overwrites wide, so it has to follow the conversion that reads it.
        path_to_narrow_in_place(wide, r.codepage);
        EXPECT_EQ(t8(wide), r.narrow);
    }
    // A code page that changes the text on the way back is not used.
    String w = sw("\xC5\x81"), out; // L with stroke: 1250 holds it, 1252 does not
    path_to_narrow(w, out, 1252);
    EXPECT_EQ(t8(out), "|\xC5\x81");
}

TEST(NarrowPath, ToWide)
{
    String out;
    // A marker with nothing behind it is an empty path, not an error.
    EXPECT_TRUE(path_to_wide(s8("|"), out, 0));
    EXPECT_EQ(out.length, 0);
    String p = s8("|a\xC3\xA9");
    EXPECT_TRUE(path_to_wide_in_place(p, 0));
    EXPECT_EQ(tw(p), u"a\u00E9");
    // Without the marker the code page decides.
    EXPECT_TRUE(path_to_wide(s8("a\xC3\xA9"), out, 0));
    // Here C3 and A9 are two characters of Windows-1252, whereas behind the marker they were the
    // one character U+00E9.
    EXPECT_EQ(tw(out), u"a\u00C3\u00A9");
    // Invalid UTF-8 behind the marker gives U+FFFD.
    EXPECT_TRUE(path_to_wide(s8("|a\xFF"), out, 0));
    EXPECT_EQ(tw(out), u"a\uFFFD");
    // The refused conversion also empties the output, which still held the result of the call
    // before.
    EXPECT_FALSE(path_to_wide(s8("abc"), out, 4711));
    EXPECT_EQ(out.length, 0);
}

TEST(NarrowPath, Lists)
{
    String out;
    // Only the third entry gets the marker, because the dagger fits Windows-1252 as byte 86 and
    // the Chinese character does not. The separators ';', CR LF and LF CR all come through
    // unchanged.
    path_list_to_narrow(sw("a;b\xE2\x80\xA0;\xE6\x96\x87\r\nd\n\rlast"), out);
    // Each entry converts on its own, keeping its separator.
    EXPECT_EQ(t8(out), "a;b\x86;|\xE6\x96\x87\r\nd\n\rlast");
    String wide;
    path_list_to_wide(out, wide);
    EXPECT_EQ(tw(wide), u16("a;b\xE2\x80\xA0;\xE6\x96\x87\r\nd\n\rlast"));
    String in_place = out;
    path_list_to_wide_in_place(in_place);
    EXPECT_EQ(tw(in_place), tw(wide));

    String lines = sw("C:\\a\r\n/home/\xE6\x96\x87\nM\xC3\xBC");
    path_lines_to_narrow_in_place(lines, 0);
    EXPECT_EQ(t8(lines), "C:\\a\r\n|/home/\xE6\x96\x87\nM\xFC");
}

TEST(NarrowPath, FileErrorTexts)
{
    // Codes outside 0 to 22, negative ones included, fall back to the sentence of code 1.
    static const struct {
        int code;
        const char* text;
    } rows[] = {
        {0, "Success."},
        {1, "An unknown error occurred."},
        {2, "The filename is invalid."},
        {5, "The file is locked by another application."},
        {13, "The file's Read-Only attribute is set."},
        {20, "The device is not ready (usually because no disk is inserted)."},
        {22, "Erasure verification failed."},
        {23, "An unknown error occurred."},
        {99, "An unknown error occurred."},
        {-1, "An unknown error occurred."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_STREQ(file_error_text(r.code), r.text);
        // The texts are plain ASCII, so widening byte by byte gives the right UTF-16.
        const std::string t = r.text;
        EXPECT_EQ(tw(file_error_string(r.code)), std::u16string(t.begin(), t.end()));
    }
    // Every code has its own sentence.
    for (int a = 1; a <= 22; ++a)
        for (int b = a + 1; b <= 22; ++b)
            EXPECT_STRNE(file_error_text(a), file_error_text(b)) << a << " " << b;
}

TEST(NarrowPath, FileErrorFromSystem)
{
    // The mapping is many to one: 51, 53, 64, 65, 67 and 1203 all give 19, and 80 and 183 both
    // give 10. It cannot be turned back into a system code.
    static const struct {
        uint32_t system;
        int code;
    } rows[] = {
        {0, 0},    {2, 3},    {3, 4},    {4, 8},    {5, 12},  {15, 21},  {21, 20},  {32, 5},
        {51, 19},  {53, 19},  {64, 19},  {65, 19},  {67, 19}, {1203, 19}, {80, 10}, {183, 10},
        {87, 9},   {123, 2},  {206, 2},  {112, 1},  {1117, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.system);
        EXPECT_EQ(file_error_from_system(r.system), r.code);
    }
}

// --- Code pages ---

std::u16string iconv_decode(const char* name, const std::string& in, bool& ok)
{
    // Set first so that the early return for an encoding iconv does not know also reports failure.
    ok = false;
    // Naming the byte order keeps iconv from writing a byte order mark ahead of the text.
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Ample for the callers here, which decode one byte at a time.
    char16_t out[64];
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = reinterpret_cast<char*>(out);
    size_t ol = sizeof out;
    ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    // ol counts the bytes left over. One decoded unit leaves 126 of 128, and (128 - 126) / 2 gives
    // length 1.
    return std::u16string(out, (sizeof out - ol) / 2);
}

TEST(Codepage, Windows1252AgreesWithIconvExceptItsFiveUndefinedBytes)
{
    for (int b = 0x80; b < 0x100; ++b) {
        SCOPED_TRACE(b);
        const std::string in(1, static_cast<char>(b));
        String out;
        ASSERT_TRUE(multibyte_to_wide(in.data(), 1, out, 1252));
        bool ok;
        const std::u16string expected = iconv_decode("CP1252", in, ok);
        // iconv rejects these five, but multibyte_to_wide must accept them and keep their value,
        // so 81 becomes U+0081.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(tw(out), std::u16string(1, static_cast<char16_t>(b)));
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(tw(out), expected);
        }
    }
}

TEST(Codepage, SingleByteCodePagesAgreeWithIconvAndRoundTrip)
{
    static const struct {
        int codepage;
        const char* iconv_name;
    } rows[] = {{1250, "CP1250"},   {1251, "CP1251"}, {1253, "CP1253"},     {437, "CP437"},
                {850, "CP850"},     {866, "CP866"},   {28591, "ISO-8859-1"}, {28595, "ISO-8859-5"},
                {28605, "ISO-8859-15"}, {20866, "KOI8-R"}, {10000, "MACINTOSH"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codepage);
        for (int b = 0x20; b < 0x100; ++b) {
            const std::string in(1, static_cast<char>(b));
            bool ok;
            const std::u16string expected = iconv_decode(r.iconv_name, in, ok);
            // A byte that iconv leaves undefined has no reference value to compare with.
            if (!ok)
                continue;
            String wide;
            ASSERT_TRUE(multibyte_to_wide(in.data(), 1, wide, r.codepage));
            EXPECT_EQ(tw(wide), expected) << b;
            String back;
            // A character that could not be mapped back would turn into "?" and fail the
            // comparison for every byte but 3F.
            ASSERT_TRUE(wide_string_to_multibyte(wide, back, r.codepage, "?", 0));
            EXPECT_EQ(t8(back), in) << b;
        }
    }
}

TEST(Codepage, MultiByteAndSpecialCases)
{
    // 54936 turns a surrogate pair into four bytes. 65000 is UTF-7: the euro sign's bits 20AC
    // split into 001000, 001010 and 110000, which Base64 writes as IKw between '+' and '-'. The
    // literals are split before "d" because a hex escape would otherwise swallow that letter as
    // another digit.
    static const struct {
        int codepage;
        const char* utf8;
        const char* bytes;
    } rows[] = {
        {932, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},
        {936, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {949, "\xED\x95\x9C", "\xC7\xD1"},
        {950, "\xE4\xB8\xAD", "\xA4\xA4"},
        {54936, "\xF0\x9F\x93\xA7", "\x94\x39\xE0\x35"},
        {65000, "A\xE2\x82\xAC", "A+IKw-"},
        {1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codepage);
        String wide;
        ASSERT_TRUE(multibyte_to_wide(r.bytes, KX_ALL, wide, r.codepage));
        EXPECT_EQ(tw(wide), u16(r.utf8));
        String back;
        ASSERT_TRUE(wide_string_to_multibyte(sw(r.utf8), back, r.codepage, "?", 0));
        EXPECT_EQ(t8(back), r.bytes);
    }
    // No transliteration: the euro sign has no Latin-1 byte and becomes the
    // default character, never "EUR"; 437 lacks it too.
    String out;
    ASSERT_TRUE(wide_string_to_multibyte(sw("5 \xE2\x82\xAC"), out, 28591, "?", 0));
    EXPECT_EQ(t8(out), "5 ?");
    ASSERT_TRUE(wide_to_multibyte(u"\u20AC", 1, out, 437, "?", 0));
    EXPECT_EQ(t8(out), "?");
    ASSERT_TRUE(wide_to_multibyte(u"\u20AC", KX_ALL, out, 1252, "?", 0));
    EXPECT_EQ(t8(out), "\x80");
    // Bytes that form no character become U+FFFD; the rest goes on.
    ASSERT_TRUE(multibyte_to_wide("a\x82\x20" "b", KX_ALL, out, 932));
    // Only both ends and the presence of a replacement are checked, so the fate of the space after
    // the broken lead byte stays open.
    EXPECT_EQ(tw(out)[0], u'a');
    EXPECT_EQ(tw(out).back(), u'b');
    EXPECT_NE(tw(out).find(u'\uFFFD'), std::u16string::npos);
    ASSERT_TRUE(multibyte_to_wide("a\xE2\x82", KX_ALL, out, 65001));
    // The two bytes of the cut-off sequence give one replacement character together, not one each.
    EXPECT_EQ(tw(out), u"a\uFFFD");
    // An unknown code page is refused.
    EXPECT_FALSE(multibyte_to_wide("abc", 3, out, 4711));
    EXPECT_FALSE(wide_to_multibyte(u"abc", 3, out, 4711, "?", 0));
    // The output held text from the UTF-8 case, so a refused call must not leave an old result
    // behind.
    EXPECT_EQ(out.length, 0);
}

} // namespace
