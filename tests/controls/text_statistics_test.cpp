// Text statistics: the report's edge cases, and the character, line, word
// and non-ASCII counts of 8-bit and UTF-16 texts against python3's own
// count of the same bytes (CR-only and CR LF breaks included).

#include "controls/kx_text_statistics.h"

#include "core/text/kx_codepage.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kx {
namespace {

// The UTF-16 text as UTF-8, for messages and comparisons.
std::string utf8_of(const String& wide)
{
    std::string out;
    const char16_t* u = wide.data_w();
    // The length of a String counts bytes, so a UTF-16 text holds half as many units.
    const int n = wide.length / 2;
    for (int i = 0; i < n; ++i) {
        uint32_t c = u[i];
        // The test for i + 1 < n keeps the look-ahead inside the text. A high surrogate with no
        // low one after it, or a low one alone, is not joined and falls through to the three-byte
        // form below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            // Each half gives ten bits. U+1F600 is stored as D83D DE00: 0x3D shifted by ten is
            // 0xF400, plus 0x200, plus 0x10000, makes 0x1F600. The extra step of i then skips the
            // low half.
            c = ((c & 0x3FF) << 10) + (u[i + 1] & 0x3FF) + 0x10000;
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // The lead byte takes the bits above the low six. U+00E9 gives 0xC0 | 3 and 0x80 |
            // 0x29, the bytes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

String narrow(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

String wide(const std::u16string& s)
{
    String out;
    // The size handed over is in UTF-16 units, while the length read back elsewhere in these tests
    // is in bytes.
    out.set_w(s.data(), int(s.size()));
    return out;
}

std::string report_of(const TextStatistics& st, const char16_t* prefix = u"")
{
    String out;
    st.report(out, prefix);
    return utf8_of(out);
}

// Builds n four-letter words with single spaces between them and none at the end, so the text is
// 5n - 1 characters long, or empty for n = 0.
std::string words_text(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += i ? " word" : "word";
    return s;
}

TEST(TextStatisticsTest, ANewRecord)
{
    TextStatistics st;
    EXPECT_EQ(st.characters, 0);
    // The largest signed 32-bit value is the start for a running minimum, so no measured sentence
    // can be longer than it.
    EXPECT_EQ(st.shortest_sentence, 0x7FFFFFFF);
    EXPECT_FALSE(st.skip_non_ascii);
    // Present characters are skipped unless a test clears this flag, as the tests that look at
    // them do before computing.
    EXPECT_TRUE(st.skip_present);
    EXPECT_EQ(st.present.length, 0);
}

TEST(TextStatisticsTest, AnEmptyTextReportsThreeZeroLines)
{
    TextStatistics st;
    // With the flag cleared, the missing Present line below comes from the empty text and not from
    // the default setting.
    st.skip_present = false;
    st.compute(narrow(""));
    EXPECT_EQ(report_of(st), "Characters:\t0\r\nCharacters/Minus line-breaks:\t0\r\nLines:\t0\r\n");
    st.compute_w(wide(u""));
    EXPECT_EQ(report_of(st), "Characters:\t0\r\nCharacters/Minus line-breaks:\t0\r\nLines:\t0\r\n");
}

TEST(TextStatisticsTest, HelloWorld)
{
    TextStatistics st;
    st.skip_present = false;
    st.compute(narrow("Hello world"));
    EXPECT_EQ(st.characters, 11);
    EXPECT_EQ(st.words, 2);
    EXPECT_EQ(st.sentences, 1);
    // Present lists each character once in code order, starting with the space. The average word
    // length leaves the space out: (5 + 5) / 2 = 5.00, though the text has 11 characters.
    EXPECT_EQ(report_of(st, u"All/"), "All/Characters:\t11\r\n"
                                      "All/Characters/Minus line-breaks:\t11\r\n"
                                      "All/Characters/Present:\t Hdelorw\r\n"
                                      "All/Lines:\t1\r\n"
                                      "All/Paragraphs:\t1\r\n"
                                      "All/Sentences:\t1\r\n"
                                      "All/Sentences/Longest:\t11\r\n"
                                      "All/Sentences/Shortest:\t11\r\n"
                                      "All/Words:\t2\r\n"
                                      "All/Words/Average length:\t5.00\r\n");
    TextStatistics w16;
    w16.skip_present = false;
    w16.compute_w(wide(u"Hello world"));
    EXPECT_EQ(report_of(w16, u"All/"), report_of(st, u"All/")) << "the UTF-16 form counts alike";
}

TEST(TextStatisticsTest, WordsAndTheReadingTime)
{
    struct Row {
        const char* note;
        int words;
        const char* reading; // the line's value, "" for no line
        bool words_line;
    };
    // The expected times fit 200 words a minute: 101 words take 101 * 60 / 200 = 30.3 seconds, and
    // 334 take 100.2 seconds, shown as 1 minute, 40 seconds. The 100 and 101 rows sit on either
    // side of the limit.
    const Row rows[] = {
        {"one word shows no Words line", 1, "", false},
        {"100 words show no reading time", 100, "", true},
        {"101 words: 30.3 seconds without its decimals", 101, "30 seconds", true},
        {"334 words: the minutes form", 334, "1 minute, 40 seconds", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TextStatistics st;
        st.compute(narrow(words_text(r.words)));
        EXPECT_EQ(st.words, r.words);
        const std::string rep = report_of(st);
        const size_t at = rep.find("Reading Time:\t");
        // An empty expected value means that the line must be absent, not that it is there with no
        // value.
        if (*r.reading)
            EXPECT_NE(rep.find(std::string("Reading Time:\t") + r.reading + "\r\n"), std::string::npos) << rep;
        else
            EXPECT_EQ(at, std::string::npos) << rep;
        // The leading line break ties the match to the start of a line, and the colon keeps
        // "Words/Average length" from matching.
        EXPECT_EQ(rep.find("\nWords:\t") != std::string::npos, r.words_line) << rep;
    }
}

TEST(TextStatisticsTest, APairCountsTwoAndIsPresentOnce)
{
    TextStatistics st;
    st.skip_present = false;
    st.compute_w(wide(u"a\U0001F600b\U0001F600"));
    // Characters are UTF-16 units here: a and b count one each and the two pairs two each, 6 in
    // all, of which the 4 surrogates are non-ASCII.
    EXPECT_EQ(st.characters, 6);
    EXPECT_EQ(st.non_ascii, 4);
    const std::u16string want = u"ab\U0001F600";
    EXPECT_EQ(std::u16string(st.present.data_w(), size_t(st.present.length / 2)), want);

    // A lone surrogate is a character of its own.
    TextStatistics lone;
    lone.skip_present = false;
    const char16_t text[] = {u'x', 0xDC01, u'y', 0xD801};
    lone.compute_w(wide(std::u16string(text, 4)));
    const char16_t present[] = {u'x', u'y', 0xD801, 0xDC01};
    EXPECT_EQ(std::u16string(lone.present.data_w(), size_t(lone.present.length / 2)), std::u16string(present, 4));
}

TEST(TextStatisticsTest, CountsAreGroupedFromFiveDigits)
{
    TextStatistics st;
    st.compute(narrow(std::string(1234, 'x')));
    EXPECT_NE(report_of(st).find("Characters:\t1234\r\n"), std::string::npos);
    // The same record is used again, so this also shows that compute starts from zero: added to
    // the first text the count would be 13,579.
    st.compute(narrow(std::string(12345, 'x')));
    EXPECT_NE(report_of(st).find("Characters:\t12,345\r\n"), std::string::npos);
}

TEST(TextStatisticsTest, TheNonAsciiLineAndParagraphs)
{
    TextStatistics st;
    // "Grüße" in code page 1252, then a second paragraph.
    st.compute(narrow("Gr\xFC\xDF" "e.\r\nNext one here.\r\n"));
    const std::string rep = report_of(st);
    // The text has 24 bytes, 4 of them in line breaks. The share is taken of the other 20, so 2 of
    // 20 is 10.0%, and the two paragraphs average 20 / 2 = 10.00.
    EXPECT_NE(rep.find("Characters/Non-ASCII:\t2 (10.0%)\r\n"), std::string::npos) << rep;
    EXPECT_NE(rep.find("Paragraphs:\t2\r\n"), std::string::npos) << rep;
    EXPECT_NE(rep.find("Paragraphs/Average length:\t10.00\r\n"), std::string::npos) << rep;
    EXPECT_NE(rep.find("Sentences:\t2\r\n"), std::string::npos) << rep;

    // The flag acts when the report is written, so the counts need not be computed again.
    st.skip_non_ascii = true;
    EXPECT_EQ(report_of(st).find("Non-ASCII"), std::string::npos);
    TextStatistics one_line;
    // The literal is split because a hex escape takes in every hex digit after it, and "e" is one.
    one_line.compute(narrow("Gr\xFC\xDF" "e"));
    EXPECT_EQ(report_of(one_line).find("Non-ASCII"), std::string::npos) << "a text without a break has no such line";
}

// python3's counts of a file's bytes: characters (bytes, or UTF-16 units),
// the CR and LF characters, lines, units of 128 and above, words and their
// characters by the same separators.
std::string python_counts(const std::string& path, bool utf16)
{
    // Latin-1 maps each byte to one character, so the 8-bit counts are byte counts. The UTF-16
    // branch turns CR LF and CR into LF before splitting, since Python's splitlines on a str would
    // also break at other characters. A break at the very end opens no further line.
    const std::string script =
        "import re,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "if sys.argv[2]=='16':\n"
        "  s=b.decode('utf-16-le','surrogatepass')\n"
        "  units=lambda t: len(t.encode('utf-16-le','surrogatepass'))//2\n"
        "  n=len(b)//2\n"
        "  high=sum(1 for i in range(0,len(b),2) if b[i]|(b[i+1]<<8)>=128)\n"
        "  t=s.replace('\\r\\n','\\n').replace('\\r','\\n')\n"
        "  lines=(len(t.split('\\n'))-(1 if t.endswith('\\n') else 0)) if t else 0\n"
        "else:\n"
        "  s=b.decode('latin-1'); units=len; n=len(b); high=sum(1 for x in b if x>=128)\n"
        "  lines=len(b.splitlines())\n"
        "brk=s.count('\\r')+s.count('\\n')\n"
        "w=[p for p in re.split('[ \\t\\r\\n,.]',s) if p]\n"
        "print(n,brk,lines,high,len(w),sum(units(p) for p in w))\n";
    const std::string folder = test_world::temp_folder("stats");
    const std::string script_path = folder + "/count.py";
    // The unnamed stream is destroyed at the end of this statement, which writes the script out
    // before python3 opens it.
    std::ofstream(script_path) << script;
    return test_support::command_output("python3 " + script_path + " " + path + (utf16 ? " 16" : " 8"));
}

TEST(TextStatisticsTest, CountsAgreeWithPython)
{
    const std::string folder = test_world::temp_folder("texts");
    ASSERT_FALSE(folder.empty());
    struct Row {
        const char* note;
        std::u16string text;
    };
    const Row rows[] = {
        {"CR LF breaks", u"First line, two.\r\nSecond line\r\nthird"},
        {"CR-only breaks", u"one\rtwo three\r\rfour."},
        {"a break at the end", u"alpha beta\n"},
        {"blank runs and separators", u"  ,. a,b.c  \t d\n\n"},
        {"non-ASCII and a pair", u"caf\u00E9 na\u00EFve \u4E2D\u6587 \U0001F600 end"},
        {"nothing but breaks", u"\r\n\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        for (bool utf16 : {false, true}) {
            SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
            String text = wide(r.text);
            if (!utf16) {
                String bytes;
                // Characters that code page 1252 lacks, such as the Chinese ones, become "?". Both
                // sides then count the same converted bytes, so the loss does not matter.
                wide_string_to_multibyte(text, bytes, CP_WINDOWS_1252, "?", 0);
                text = bytes;
            }
            const std::string path = folder + "/text.bin";
            {
                // The inner block closes the file, so that its bytes are on disk before
                // python_counts reads them.
                std::ofstream f(path, std::ios::binary);
                f.write(text.data, text.length);
            }
            TextStatistics st;
            utf16 ? st.compute_w(text) : st.compute(text);
            // The fields stand in the order the script prints them, and the final line break
            // matches the one print adds. The break count is the difference of the two character
            // counts.
            const std::string ours = std::to_string(st.characters) + " " +
                                     std::to_string(st.characters - st.characters_without_breaks) + " " +
                                     std::to_string(st.lines) + " " + std::to_string(st.non_ascii) + " " +
                                     std::to_string(st.words) + " " + std::to_string(st.word_characters) + "\n";
            EXPECT_EQ(ours, python_counts(path, utf16));
        }
    }
}

} // namespace
} // namespace kx
