// Code-page and charset tables, the system's code-page names, and the
// mapping between GDI character sets, code pages and languages.

#include "system/text/kx_codepage_names.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

using test_world::ustr;
std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

TEST(CodepageNames, TheTableOf141)
{
    ASSERT_NE(codepage_name_entry(0), nullptr);
    EXPECT_EQ(codepage_name_entry(0)->codepage, 37);
    EXPECT_STREQ(codepage_name_entry(0)->name, "IBM037");
    ASSERT_NE(codepage_name_entry(140), nullptr);
    EXPECT_STREQ(codepage_name_entry(140)->name, "UTF-8");
    EXPECT_EQ(codepage_name_entry(141), nullptr);
    EXPECT_EQ(codepage_name_entry(-1), nullptr);
    EXPECT_STREQ(codepage_name_of(10010), "x-mac-romanian");
    EXPECT_STREQ(codepage_name_of(1201), "unicodeFFFE");
    EXPECT_STREQ(codepage_name_of(50222), "iso-2022-jp");
    EXPECT_EQ(codepage_name_of(4711), nullptr);
    ASSERT_NE(codepage_name_find(65000), nullptr);
    EXPECT_STREQ(codepage_name_find(65000)->name, "UTF-7");
    EXPECT_STREQ(ansi_codepage_name(), "windows-1252");
}

TEST(CodepageNames, SystemAndDisplayNames)
{
    static const struct {
        int codepage;
        std::u16string system;
        std::u16string display;
    } rows[] = {
        {1252, u"1252  (ANSI - Latin I)", u"ANSI - Latin I"},
        {437, u"437   (OEM - United States)", u"OEM - United States"},
        {65001, u"65001 (UTF-8)", u"UTF-8"},
        {65000, u"65000 (UTF-7)", u"UTF-7"},
        {870, u"870   (IBM EBCDIC - Multilingual/ROECE (Latin-2))", u"IBM EBCDIC - Multilingual/ROECE (Latin-2)"},
        {1200, u"Unicode LE", u"Unicode LE"},
        {1201, u"Unicode BE", u"Unicode BE"},
        {20105, u"", u""}, // a code page this system does not convert
        {4711, u"", u""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codepage);
        EXPECT_EQ(ustr(codepage_system_name_w(r.codepage)), r.system);
        EXPECT_EQ(ustr(codepage_display_name(r.codepage)), r.display);
    }
    EXPECT_EQ(narrow(codepage_system_name(1251)), "1251  (ANSI - Cyrillic)");
}

TEST(CodepageNames, CharsetTableInOrder)
{
    int pos = -1;
    const CharsetData* c = charset_iter_start(pos);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "");
    EXPECT_STREQ(c->description, "System Default");
    EXPECT_EQ(c->charset, 1);
    EXPECT_EQ(c->codepage, 0);
    int count = 1, listed = c->listed ? 1 : 0;
    const CharsetData* last = c;
    const CharsetData* iso_8859_10 = nullptr;
    while ((c = charset_iter_next(pos)) != nullptr) {
        if (c->listed) {
            EXPECT_EQ(listed, count) << "listed charsets come first";
        }
        listed += c->listed ? 1 : 0;
        ++count;
        last = c;
        if (std::strcmp(c->name, "ISO-8859-10") == 0)
            iso_8859_10 = c;
    }
    EXPECT_EQ(count, 81);
    EXPECT_EQ(listed, 15);
    EXPECT_STREQ(last->name, "X-MAC-TURKISH");
    ASSERT_NE(iso_8859_10, nullptr);
    EXPECT_EQ(iso_8859_10->codepage, -1);
    EXPECT_EQ(charset_iter_next(pos), nullptr); // stays at the end
}

TEST(CodepageNames, CharsetsCodePagesAndLanguages)
{
    static const struct {
        int charset, codepage;
    } to_codepage[] = {{-1, -1}, {1, 1252}, {77, 10000}, {255, 437}, {0, 1252}, {128, 932}, {238, 1250},
                       {204, 1251}, {163, 1258}, {2, 42}, {3, -1}, {300, -1}};
    for (const auto& r : to_codepage)
        EXPECT_EQ(charset_to_codepage(r.charset), r.codepage) << r.charset;
    static const struct {
        int codepage, charset;
    } to_charset[] = {{10000, 77}, {1252, 0}, {932, 128}, {1361, 130}, {874, 222}, {65001, -1}, {437, -1}};
    for (const auto& r : to_charset)
        EXPECT_EQ(codepage_to_charset(r.codepage), r.charset) << r.codepage;
    EXPECT_EQ(ansi_charset(), 0);
    static const struct {
        int charset, language;
    } languages[] = {{0, 9},    {1, 1033},  {2, 1033}, {77, 1033}, {255, 1033}, {128, 17},  {129, 18},
                     {130, 18}, {134, 2052}, {136, 1028}, {161, 8}, {162, 31},  {163, 42},  {177, 13},
                     {178, 1},  {186, 38},  {204, 25}, {222, 30},  {238, 24},   {3, 0},     {256, 0}};
    for (const auto& r : languages)
        EXPECT_EQ(charset_to_language(r.charset), r.language) << r.charset;
}

TEST(CodepageNames, UnicodeBlocks)
{
    ASSERT_NE(unicode_block_entry(0), nullptr);
    EXPECT_EQ(unicode_block_entry(0)->first, 0x0000);
    EXPECT_EQ(unicode_block_entry(0)->last, 0x007F);
    EXPECT_STREQ(unicode_block_entry(0)->name, "ASCII");
    const UnicodeBlock* last = unicode_block_entry(147);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->first, 0xFFF0);
    EXPECT_EQ(last->last, 0xFFFF);
    EXPECT_STREQ(last->name, "Specials");
    EXPECT_EQ(unicode_block_entry(148), nullptr);
    // Ascending and never overlapping.
    for (int i = 1; i < 148; ++i) {
        EXPECT_LE(unicode_block_entry(i)->first, unicode_block_entry(i)->last) << i;
        EXPECT_GT(unicode_block_entry(i)->first, unicode_block_entry(i - 1)->last) << i;
    }
}

} // namespace
