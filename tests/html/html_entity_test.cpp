/*
 * These tests pin how HTML character references are looked up, parsed, decoded and written. The
 * checks share no state: each sets up its own strings, and the small helper at the top runs the
 * byte decoder and hands back UTF-16 for comparison. Fixed rows cover the edge cases, with the
 * exact text or end position expected. Two tests also hold the table and the decoder against
 * python3's html module; when the script cannot be run they skip from that point on.
 */
#include "html/kx_html_entity.h"

#include "core/text/kx_codepage.h"

#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

using namespace std::string_literals;

// The length is passed explicitly, so the decoder gets the bytes of the string and need not look
// for a terminator. The code page says how bytes between references are read.
std::u16string decoded(const std::string& in, int codepage = 1252)
{
    String out;
    html_entities_decode_w(out, in.data(), static_cast<int>(in.size()), codepage);
    return ustr(out);
}

TEST(HtmlEntity, TableMatchesPythonsHtml4Names)
{
    const HTML_EncodedChar* t = html_entity_table();
    int rows = 0, with_byte = 0;
    std::set<std::string> names;
    std::string listing;
    // The table has no stored length here: a row with a null name ends it, so the loop depends on
    // that last row being present.
    for (; t[rows].name; ++rows) {
        names.insert(t[rows].name);
        // A zero byte marks a character without a Windows-1252 byte in the table; such rows are
        // counted out here and skip the round trip below.
        with_byte += t[rows].byte != 0;
        // Same shape as the '%s %d' lines the script prints, with the code point in decimal, so
        // the two listings can be compared as text.
        listing += std::string(t[rows].name) + " " + std::to_string(t[rows].code_point) + "\n";
        // The byte is the character's Windows-1252 byte.
        if (t[rows].byte) {
            char16_t u = 0;
            EXPECT_TRUE(multibyte_char_to_wide(static_cast<char>(t[rows].byte), u, 1252));
            EXPECT_EQ(u, t[rows].code_point) << t[rows].name;
        }
    }
    EXPECT_EQ(rows, HTML_ENTITY_COUNT);
    // The set drops repeated names, so a duplicate row would show up as a smaller size than the
    // row count.
    EXPECT_EQ(names.size(), 252u);
    EXPECT_EQ(with_byte, 124);
    // fnof is U+0192, which Windows-1252 holds at 0x83, yet the table gives that byte no name. The
    // encoder therefore writes &#131; for it, as EncodesText expects.
    int code = 0;
    ASSERT_TRUE(html_entity_lookup("fnof", code));
    EXPECT_EQ(code, 0x192);
    EXPECT_EQ(html_entity_name_of_byte(0x83), nullptr);
    std::string out;
    if (!python_pipe::run("import sys\nfrom html.entities import name2codepoint as n\n"
                          "print(''.join('%s %d\\n' % (k, n[k]) for k in sorted(n)), end='')\n",
                          "", out))
        GTEST_SKIP() << "python3 is not available";
    std::istringstream lines(listing);
    // Sets make the comparison independent of order: the script sorts by name, while the table may
    // be in another order.
    std::set<std::string> ours;
    std::string line;
    while (std::getline(lines, line))
        ours.insert(line);
    std::set<std::string> theirs;
    std::istringstream py(out);
    while (std::getline(py, line))
        theirs.insert(line);
    EXPECT_EQ(ours, theirs);
}

TEST(HtmlEntity, LookUps)
{
    int code = 0;
    EXPECT_TRUE(html_entity_lookup("Alpha", code));
    EXPECT_EQ(code, 0x391);
    EXPECT_FALSE(html_entity_lookup("AMP", code));
    // A failed lookup still writes to its output, leaving '?' there, so a caller must go by the
    // return value and not by the code.
    EXPECT_EQ(code, '?');
    // A name has to match in full and in case: neither a prefix of amp nor a longer word that
    // starts with it is found.
    EXPECT_FALSE(html_entity_lookup("am", code));
    EXPECT_FALSE(html_entity_lookup("ampx", code));
    EXPECT_FALSE(html_entity_lookup("", code));
    EXPECT_STREQ(html_entity_name_of(0xE9), "eacute");
    EXPECT_STREQ(html_entity_name_of(0x2665), "hearts");
    EXPECT_EQ(html_entity_name_of(0x41), nullptr);
    EXPECT_STREQ(html_entity_name_of_byte(0x80), "euro");
}

TEST(HtmlEntity, DecodesReferences)
{
    // Rows worth knowing: a known name may lack its ';' at the end of the input but not before
    // another letter, and &x41; and &65; count as numbers even without '#'. What is not recognised
    // stays in the text as written.
    static const struct {
        std::string in;
        std::u16string out;
    } rows[] = {
        {"a&amp;b&lt;&#65;&#x42;&Eacute;", u"a&b<AB\u00C9"},
        {"&AMP; &foo;", u"&AMP; &foo;"},
        {"&amp", u"&"},
        {"&ampx", u"&ampx"},
        {"&x41;", u"A"},
        {"&65;", u"A"},
        {"&#X41", u"A"},
        {"& &; &#; &#x;", u"& &; &#; &#x;"},
        {"&#128512;", u"\U0001F600"},
        {"&#x1F600;", u"\U0001F600"},
        // Outside Unicode and surrogates: the replacement character.
        {"&#xD800;&#57343;&#x110000;&#99999999999999;", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"&#0;x", u"\0x"s},
        {"&thetasym;&thetasymx;", u"\u03D1\u03D1x;"},
        {"\xE9&euro;", u"\u00E9\u20AC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(decoded(row.in), row.out);
        // The same from UTF-16 input.
        std::u16string wide;
        // Widening one byte at a time works because the rows hold ASCII and 0xE9, whose
        // Windows-1252 code point has the same value as the byte.
        for (unsigned char c : row.in)
            wide += c == 0xE9 ? u'\u00E9' : static_cast<char16_t>(c);
        String w = s16(wide);
        EXPECT_TRUE(html_entities_decode_to_wide(w, 1200));
        EXPECT_EQ(ustr(w), row.out);
    }
    // Text between references in its own code page.
    EXPECT_EQ(decoded("\xC6&amp;\xC7", 1251), u"\u0416&\u0417");
    // The in-place form has to fit its result back into bytes: 8364 is U+20AC and becomes 0x80,
    // while U+263A has no such byte and becomes '?'.
    String s = s8("caf&eacute; &#8364; &#x263A;");
    EXPECT_TRUE(html_entities_decode_in_place(s));
    EXPECT_EQ(str(s), "caf\xE9 \x80 ?");
}

TEST(HtmlEntity, ParsesAndChecksReferenceBodies)
{
    // The end column is where parsing leaves the position: on the ';' and not past it, so "amp;"
    // gives 3. An unknown name stops after eight characters, the length of thetasym. Checking is
    // stricter than parsing: "1a;" parses as 1 but fails the check because 'a' follows the number.
    static const struct {
        std::string in;
        bool parsed;
        int code, end;
        bool checked;
    } rows[] = {
        {"amp;", true, '&', 3, true},   {"#65;", true, 65, 3, true},     {"#x41;", true, 0x41, 4, true},
        {"amp", true, '&', 3, false},   {";", false, 0, 0, false},       {"1a;", true, 1, 1, false},
        {"abcdefghi;", false, 0, 8, false}, {"thetasym;", true, 0x3D1, 8, true}, {"#xZ;", false, 0, 3, false},
        {"#;", false, 0, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        String s = s8(row.in);
        int pos = 0, code = 0;
        EXPECT_EQ(html_reference_parse(s, pos, code), row.parsed);
        if (row.parsed) {
            EXPECT_EQ(code, row.code);
        }
        EXPECT_EQ(pos, row.end);
        // Parsing has moved the position, so it goes back to the start before the check reads the
        // same body.
        pos = 0;
        EXPECT_EQ(html_reference_check(s, pos, code), row.checked);
        if (row.checked) {
            // A passed check has consumed the ';' too, which puts the position at the end of the
            // row.
            EXPECT_EQ(pos, static_cast<int>(row.in.size()));
        }
    }
}

TEST(HtmlEntity, EncodesText)
{
    String out;
    html_encode(out, "\x3C\xE9\x80\x83\x01\x09'", KX_ALL);
    // A byte without a name is written with its byte value, so 0x83 gives &#131; and not 402. Tab
    // and apostrophe pass through.
    EXPECT_EQ(str(out), "&lt;&eacute;&euro;&#131;&#1;\t'");
    html_encode(out, "", KX_ALL);
    EXPECT_EQ(str(out), "");
    String in_place = s8("a\"b&\x7F");
    EXPECT_TRUE(html_encode_in_place(in_place));
    EXPECT_EQ(str(in_place), "a&quot;b&amp;\x7F");

    String w;
    html_from_wide(w, u"\u00E9\u0192\u20AC<a>", KX_ALL, nullptr);
    // With a null filter ASCII passes, even '<'. Names are used for U+00E9 but not for U+0192 or
    // U+20AC, which come out as decimal numbers.
    EXPECT_EQ(str(w), "&eacute;&#402;&#8364;<a>");
    html_from_wide(w, u"\U0001F600\xD83D", KX_ALL, html_pass_ascii);
    EXPECT_EQ(str(w), "&#128512;&#65533;"); // a lone surrogate is no character
    String kept = s8("old");
    // A count of zero leaves the target as it was, whereas html_encode above empties its target
    // for an empty text.
    html_from_wide(kept, u"x", 0, nullptr);
    EXPECT_EQ(str(kept), "old");
}

TEST(HtmlEntity, TextToHtml)
{
    String out;
    text_to_html_basic(out, u"say \"hi\" <b>\r\nnext\n\rline.  end\u00A0", KX_ALL, 0);
    EXPECT_EQ(str(out), "say &quot;hi&quot; &lt;b&gt;\r\nnext\n\rline.  end&nbsp;");
    // With these flags together quotes stay, the first of two blanks becomes &nbsp;, and "\r\n",
    // "\n\r" and a lone "\r" each count as one break, written as <br> and "\r\n".
    text_to_html_basic(out, u"say \"hi\"\r\nnext\n\rline\rx.  end", KX_ALL, 0x01 | 0x20 | 0x80);
    EXPECT_EQ(str(out), "say \"hi\"<br>\r\nnext<br>\r\nline<br>\r\nx.&nbsp; end");
    String w = s16(u"a&b");
    EXPECT_TRUE(text_to_html_basic_in_place(w, 0));
    EXPECT_EQ(str(w), "a&amp;b");

    text_to_html_escape(out, "\xC6 <\"\x01\r\n", KX_ALL, 0, 1251);
    // 0xC6 is U+0416 in code page 1251, hence 1046: this function writes the code point, not the
    // byte.
    EXPECT_EQ(str(out), "&#1046; &lt;&quot;&#1;\r\n");
    text_to_html_escape(out, "\xE9\x80\"", KX_ALL, 0x01, 1252);
    EXPECT_EQ(str(out), "&eacute;&#8364;\""); // names only below 0x100
    const std::u16string wide = u"\u00E9<";
    // The length counts bytes even for UTF-16 input: two units make 4.
    text_to_html_escape(out, reinterpret_cast<const char*>(wide.data()), 4, 0, 1200);
    EXPECT_EQ(str(out), "&eacute;&lt;");
}

// Against python3's html.unescape, on references both read alike: names
// with ';' (but lang and rang), and numbers that python neither drops nor
// maps to Windows-1252.
TEST(HtmlEntity, DecodingAgreesWithPythonUnescape)
{
    // The fixed seed gives the same run of random numbers every time, so a failure can be
    // repeated.
    std::mt19937 rng(11);
    const HTML_EncodedChar* table = html_entity_table();
    // Draws a number from printable ASCII, U+00A0 to U+109F, the higher planes, the surrogates,
    // values above U+10FFFF, or U+E000 to U+FFFD. 0x7F to 0x9F is left out, since python reads
    // most of it as Windows-1252.
    auto number = [&]() -> unsigned {
        for (;;) {
            const unsigned pick = rng() % 6;
            unsigned v = pick == 0 ? 0x20 + rng() % 0x5F
                         : pick == 1 ? 0xA0 + rng() % 0x1000
                         : pick == 2 ? 0x10000 + rng() % 0x100000
                         : pick == 3 ? 0xD800 + rng() % 0x800
                         : pick == 4 ? 0x110000 + rng() % 0x1000000
                                     : 0xE000 + rng() % 0x1FFE;
            // Noncharacters are drawn again. The mask finds the last two code points of a plane:
            // 0x1FFFF & 0xFFFE is 0xFFFE.
            const bool python_drops = (v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE;
            if (!python_drops)
                return v;
        }
    };
    std::vector<std::string> lines = {"a&amp;b&lt;&#65;&#x42;&Eacute;", "& &; x&#;y", "&#x1F600;&#55296;"};
    for (int k = 0; k < 300; ++k) {
        std::string s;
        const int parts = 1 + static_cast<int>(rng() % 8);
        for (int p = 0; p < parts; ++p) {
            switch (rng() % 5) {
            case 0: {
                // HTML5, which python follows, moved lang and rang to U+27E8
                // and U+27E9; HTML 4.01 has U+2329 and U+232A.
                const char* name = table[rng() % 252].name;
                if (std::string(name) != "lang" && std::string(name) != "rang")
                    s += std::string("&") + name + ";";
                break;
            }
            case 1: s += "&#" + std::to_string(number()) + ";"; break;
            case 2: {
                // The longest result is "&#x", seven hex digits and ';', 11 characters and the
                // terminator, which fits.
                char buf[16];
                snprintf(buf, sizeof buf, "&#%c%X;", rng() % 2 ? 'x' : 'X', number());
                s += buf;
                break;
            }
            case 3: s += "& "; break;
            default: s += std::string("text ") + static_cast<char>('a' + rng() % 26); break;
            }
        }
        lines.push_back(s);
    }
    // The newline separates the cases, so no case may contain one. The script's [:-1] drops the
    // empty piece after the last newline.
    std::string in;
    for (const std::string& l : lines)
        in += l + "\n";
    std::string out;
    if (!python_pipe::run("import sys, html\n"
                          "for l in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
                          "    print(html.unescape(l).encode('utf-16-le', 'surrogatepass').hex())\n",
                          in, out))
        GTEST_SKIP() << "python3 is not available";
    std::istringstream py(out);
    for (const std::string& l : lines) {
        SCOPED_TRACE(l);
        std::string expected;
        // The script prints one line of hex per case, even for an empty one, so the two sides stay
        // in step; running short ends the test.
        ASSERT_TRUE(std::getline(py, expected));
        String ours;
        html_entities_decode_w(ours, l.data(), static_cast<int>(l.size()), 1252);
        EXPECT_EQ(python_pipe::hex(str(ours)), expected);
    }
}

} // namespace
