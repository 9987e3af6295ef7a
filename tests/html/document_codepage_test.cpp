/*
 * Checks which code page an HTML document is read in and how it is rewritten as 7-bit text with
 * character references. A byte order mark is looked at first, then the charset in the head's
 * Content-Type meta tag; -1 means that neither gave a known code page. The conversion also takes a
 * charset name from its caller, which counts according to what the document itself says. The last
 * test runs the same bytes through iconv by way of a Python script and compares the characters.
 */
#include "html/kx_document_codepage.h"

#include "core/text/kx_charset.h"
#include "html/kx_html_entity.h"

#include "tests/core/support/string_test_support.h"
#include "tests/message/python_pipe.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

using namespace std::string_literals;
using string_test::make;
using string_test::text;

std::string head_with(const std::string& meta) { return "<html><head><title>t</title>" + meta + "</head><body>x</body></html>"; }

TEST(DocumentCodepage, ReadsTheMetaCharset)
{
    // Tag, attribute and header names are matched ignoring case, but "charset" inside the content
    // is not: "Charset=koi8-r" gives nothing. A Content-Type tag without a charset does not end
    // the search, so the big5 row is answered by its second tag. Tags outside the head are not
    // read.
    static const struct {
        std::string doc;
        std::string charset;
        int codepage;
    } rows[] = {
        {head_with("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">"), "koi8-r", 20866},
        {head_with("<meta http-equiv=content-type content='text/html; charset=\"koi8-r\"'>"), "koi8-r", 20866},
        {head_with("<META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"text/html;;  charset = 'koi8-r' ;\">"), "koi8-r", 20866},
        {head_with("<meta http-equiv=\"Content-Type\" content=\"text/html; Charset=koi8-r\">"), "", -1},
        {head_with("<meta http-equiv=\"Content-Type\" content=\"charset=koi8-r\">"), "", -1}, // the media type is skipped
        {head_with("<meta charset=\"koi8-r\">"), "", -1},
        {head_with("<meta http-equiv=\"refresh\" content=\"text/html; charset=koi8-r\">"), "", -1},
        {head_with("<meta http-equiv=\"content-type\" content=\"text/html\">"
                   "<meta http-equiv=\"content-type\" content=\"text/html; charset=big5\">"), "big5", 950},
        {head_with("<meta http-equiv=\"content-type\" content=\"text/html; charset=nonesuch\">"), "nonesuch", -1},
        {"<html><head></head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", "", -1},
        {"<body><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", "", -1},
        {"", "", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.doc);
        EXPECT_EQ(text(html_meta_charset_get(make(row.doc))), row.charset);
        // The two results can differ: "nonesuch" is returned as the declared text, yet has no code
        // page and gives -1.
        EXPECT_EQ(document_codepage_detect(make(row.doc)), row.codepage);
    }
}

TEST(DocumentCodepage, ByteOrderMarksComeFirst)
{
    const std::string meta = head_with("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">");
    // The meta tag alone would give 20866.
    EXPECT_EQ(document_codepage_detect(make("\xEF\xBB\xBF" + meta)), 65001);
    // The s suffix keeps the two zero bytes; without it the string would end before them. The four
    // bytes also form the UTF-32 little-endian mark, but the answer is UTF-16's 1200.
    EXPECT_EQ(document_codepage_detect(make("\xFF\xFE\0\0"s)), 1200);
    EXPECT_EQ(document_codepage_detect(make("\xFE\xFFx")), 1201);
    // Half a mark is no mark.
    EXPECT_EQ(document_codepage_detect(make("\xFF")), -1);
}

TEST(DocumentCodepage, ChartsetRowsInOrder)
{
    ASSERT_NE(charset_info_at(0), nullptr);
    EXPECT_STREQ(charset_info_at(0)->name, "IBM037");
    // The table has 537 rows, 0 to 536, and an index outside them gives null. Adding or moving
    // rows changes the numbers checked here.
    ASSERT_NE(charset_info_at(536), nullptr);
    EXPECT_STREQ(charset_info_at(536)->name, "CP65001");
    EXPECT_EQ(charset_info_at(537), nullptr);
    EXPECT_EQ(charset_info_at(-1), nullptr);
}

TEST(DocumentCodepage, SevenBitHtml)
{
    String out = make("old");
    // The declared charset wins over a name that is not UTF-8 or UTF-7.
    const std::string koi = head_with("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">") + "\xF0\xD2\xC9 &amp; \xE9";
    EXPECT_TRUE(html_document_to_7bit(make(koi), out, "windows-1252"));
    // In KOI8-R the bytes F0 D2 C9 are the characters 1055, 1088 and 1080; in windows-1252 the
    // first would be 240. The existing "&amp;" is not escaped again.
    EXPECT_NE(text(out).find("&#1055;&#1088;&#1080; &amp; &#1048;"), std::string::npos);
    // A UTF-8 name is kept; below 256 a name, above it a number, a pair one
    // reference.
    EXPECT_TRUE(html_document_to_7bit(make("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80<b>"), out, "UTF-8"));
    // The bytes F0 9F 98 80 are one character, 128512, and must not come out as its two UTF-16
    // halves, 55357 and 56832.
    EXPECT_EQ(text(out), "caf&eacute; &#8364; &#128512;<b>");
    // The mark wins over the given name and is not written out. Read as iso-8859-1, C3 A9 would be
    // two characters.
    EXPECT_TRUE(html_document_to_7bit(make("\xEF\xBB\xBF\xC3\xA9"), out, "iso-8859-1"));
    EXPECT_EQ(text(out), "&eacute;");
    // An unknown name: the ANSI code page.
    EXPECT_TRUE(html_document_to_7bit(make("\xE9"), out, "nonesuch"));
    // E9 is this letter in windows-1252, so the row counts on an ANSI code page that agrees with
    // it there.
    EXPECT_EQ(text(out), "&eacute;");
}

// The Cyrillic charsets against iconv: the same characters, as references.
TEST(DocumentCodepage, SevenBitAgreesWithIconv)
{
    std::string bytes;
    for (int b = 0xC0; b < 0x100; ++b)
        bytes += static_cast<char>(b);
    for (const char* charset : {"koi8-r", "windows-1251", "iso-8859-5"}) {
        SCOPED_TRACE(charset);
        std::string expected;
        // The script turns each character that iconv decodes into a decimal reference. With
        // check=True a failing iconv ends the script with an error, and the test is then skipped.
        if (!python_pipe::run(std::string("import sys, subprocess\n"
                                          "u = subprocess.run(['iconv', '-f', '") + charset +
                                  "', '-t', 'UTF-8', sys.argv[1]], capture_output=True, check=True).stdout.decode()\n"
                                  "print(''.join('&#%d;' % ord(c) for c in u), end='')\n",
                              bytes, expected))
            GTEST_SKIP() << "iconv is not available";
        String out;
        ASSERT_TRUE(html_document_to_7bit(make(bytes), out, charset));
        // Named references where HTML has names below 256, numbers for the
        // rest: as numbers, iconv's characters.
        std::string ours = text(out);
        std::string numeric;
        // Each round takes the text up to and including the next ';' as one reference, so the
        // output must consist of references alone.
        for (size_t i = 0; i < ours.size();) {
            const size_t semi = ours.find(';', i);
            ASSERT_NE(semi, std::string::npos);
            std::string ref = ours.substr(i, semi - i + 1);
            int code = 0;
            // A named reference is looked up without its '&' and ';'. In iso-8859-5 the byte FD is
            // the section sign, so "&sect;" gives "sect", then 167, and is rewritten as "&#167;"
            // to match the script's form.
            if (ref.substr(0, 2) != "&#") {
                ASSERT_TRUE(html_entity_lookup(ref.substr(1, ref.size() - 2).c_str(), code)) << ref;
                EXPECT_LT(code, 256);
                ref = "&#" + std::to_string(code) + ";";
            }
            numeric += ref;
            i = semi + 1;
        }
        EXPECT_EQ(numeric, expected);
    }
}

} // namespace
