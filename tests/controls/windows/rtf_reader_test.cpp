// The RTF reader on a corpus of small documents: some written by pandoc,
// some by hand for the cases pandoc never writes. The text read is checked
// exactly and against unrtf's; the HTML is re-read by an HTML5 parser
// (python3-html5lib) and its formatting and links checked there. Hostile
// input (too deep, too many fonts or colours, binary data past the end,
// characters out of range) ends plainly.

#include "core/text/kx_utf8.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"

#include "controls/windows/kx_rtf_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

// The macro has to expand to a string literal, since it is joined to the rest at compile time. The
// result ends in a slash, so callers append "rtf/" and a file name directly.
std::string data_dir() { return OSTREL_TESTS_SOURCE_DIR "/controls/data/"; }

// Joins surrogate pairs before encoding, so a character outside the 16-bit range becomes one UTF-8
// sequence. The tests compare texts in this form, which also keeps failure messages readable.
std::string utf8_of(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // The size test comes before s[i + 1], so a high surrogate in last place is not read past.
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i below uses up
        // the low half, which the loop must not visit again, and a lone surrogate goes on
        // unchanged.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        kx::utf8_append(out, uint32_t(c));
    }
    return out;
}

// How a fixture's text compares with unrtf's.
enum class Unrtf {
    same,  // equal once blanks are normalised
    ascii, // equal once blanks are normalised and both sides kept to ASCII
           // without '?': unrtf --text writes no character outside ASCII and
           // prints the \u fallback instead of the character
    none,  // unrtf --text reads this fixture wrongly (reason given)
};

// One row feeds three tests: the exact text, the comparison with unrtf and the HTML check. A new
// corpus file therefore needs only a row here and its file in the rtf folder.
struct Fixture {
    const char* file;
    std::u16string text;             // the text read, exactly
    // Each entry is a whole output line, the text and its formatting parted by a bar, and must
    // match exactly. Lines beyond those listed are accepted, so an empty list leaves only the
    // general checks on the HTML.
    std::vector<std::string> facts;  // lines the HTML check must print
    Unrtf unrtf;
    // Where unrtf prints a link's quoted URL in place of its shown text.
    std::vector<std::pair<std::string, std::string>> unrtf_links;
    // Has to be set when the row is marked none, or the unrtf test fails; other rows leave it
    // null.
    const char* no_unrtf_reason;
};

// Built on the first call and then shared by the tests, which get a reference to the same
// unchanging list.
const std::vector<Fixture>& fixtures()
{
    static const std::vector<Fixture> all = {
        {"pandoc_inline.rtf",
         u"Some bold, italic and both words, with a link to follow.\n"
         u"Second paragraph with code and gone text.\n",
         {"T Some|", "T bold|b", "T italic|i", "T both|b;i", "T link|a=https://example.com/a?b=1&c=%222%22;u",
          "T gone|s"},
         Unrtf::same,
         {{"link", "\"https://example.com/a?b=1&c=%222%22\""}},
         nullptr},
        {"pandoc_lists.rtf",
         u"\u2022\tone\n\u2022\ttwo\n\u2013\tnested\n1.\tfirst\n2.\tsecond\n",
         {"T one|ml=18;ti=-18", "T nested|ml=36;ti=-18", "T 1.|ml=18;ti=-18"},
         Unrtf::ascii,
         {},
         nullptr},
        {"pandoc_table.rtf",
         u"Name\n\tValue\n\t\nalpha\n\t1\n\t\nbeta & gamma\n\t22\n\t\n\n",
         {"T Name|cell=1.1.1", "T Value|align=right;cell=1.1.2", "T alpha|cell=1.2.1", "T 1|align=right;cell=1.2.2",
          "T beta & gamma|cell=1.3.1", "T 22|align=right;cell=1.3.2"},
         Unrtf::same,
         {},
         nullptr},
        {"cp1251.rtf",
         u"\u0430\u0431\u0432 \u0416 word\ncaf\u00e9\n",
         {"T \u0430\u0431\u0432 \u0416 word|", "T caf\u00e9|"},
         Unrtf::none,
         {},
         "unrtf --text prints other bytes for code-paged letters"},
        {"shiftjis.rtf",
         u"\u3042\u3044 sjis\n",
         {"T \u3042\u3044 sjis|"},
         Unrtf::none,
         {},
         "unrtf --text prints other bytes for code-paged letters"},
        {"unicode_uc.rtf",
         u"one \u0416\u0416 end\ntwo \u0416\uffffend\nthree \u0416 end\nfour \uFFFD\U0001F600 end\n",
         {},
         Unrtf::ascii,
         {},
         nullptr},
        {"nested.rtf",
         u"plain bold bold-italic all bi b plain deep again\nxy\n",
         {"T bold|b", "T bold-italic|b;i", "T all|b;i;u", "T bi|b;i", "T b|b", "T plain deep again|", "T x|b;i",
          "T y|"},
         Unrtf::same,
         {},
         nullptr},
        {"unknown_dest.rtf", u"before  after\nshown\n", {"T before after|"}, Unrtf::same, {}, nullptr},
        {"hyperlink.rtf",
         u"Go to the site now.\ninside and 7 and mail\n",
         {"T the site|a=http://example.org/?a=1&b=<2>;color=#ff0000;u", "T inside|a=#part2",
          "T and 7 and|", "T mail|a=mailto:a@b.example"},
         Unrtf::same,
         {{"the site", "\"http://example.org/?a=1&b=<2>\""}},
         nullptr},
        {"pict_hex.rtf", u"before  middle  after\n", {}, Unrtf::same, {}, nullptr},
        {"pict_bin.rtf", u"before  middle after\n", {"T before middle after|"}, Unrtf::none, {},
         "unrtf reads the bytes after \\bin as RTF"},
        {"unbalanced_end.rtf", u"first\nopen deeper", {"T open|b", "T deeper|b;i"}, Unrtf::same, {}, nullptr},
        {"format.rtf",
         u"centred\nright\nredbluestrucklowhighbig\nnext\ttabbed\n",
         {"T centred|align=center", "T right|align=right;ml=36;mr=18;ti=-9", "T red|align=justify;color=#ff0000",
          "T blue|align=justify;bg=#0000ff", "T struck|align=justify;s", "T low|align=justify;sub",
          "T high|align=justify;sup", "T big|align=justify;size=16", "T tabbed|align=justify"},
         Unrtf::same,
         {},
         nullptr},
    };
    return all;
}

TEST(RtfReader, ReadsTheCorpusText)
{
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.file);
        // An empty read ends the test here, so an absent or empty fixture is not mistaken for a
        // fault in the reader. The later fixtures are then not looked at.
        std::string rtf = test_world::read_all(data_dir() + "rtf/" + f.file);
        ASSERT_FALSE(rtf.empty());
        RtfReadResult r = rtf_read(rtf);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(utf8_of(r.text), utf8_of(f.text));
    }
}

// Blanks (spaces, tabs, line breaks) become one space; none at the ends.
std::string blanks_normalised(const std::string& s)
{
    // A run of blanks is only remembered, and its single space is written when the next visible
    // character arrives. Blanks at the end therefore never get out, and those at the start are
    // dropped because out is still empty: "\n a \t b\n" becomes "a b".
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string ascii_only(const std::string& s)
{
    std::string out;
    // The byte must be unsigned: where char is signed, bytes from 0x80 up would be negative and
    // pass the test below. All bytes of a multi-byte UTF-8 character are in that range, so such a
    // character vanishes whole.
    for (unsigned char c : s)
        if (c < 0x80 && c != '?')
            out += static_cast<char>(c);
    return out;
}

// unrtf's text: the body after its "-----------------" line, without its
// "###" comments (picture notes).
std::string unrtf_text(const std::string& path)
{
    // The single quotes keep blanks in the path from splitting it in the shell. Error output is
    // thrown away so that it cannot mix with the text to be compared.
    std::string all = test_support::command_output("cd \"${TMPDIR:-/tmp}\" && LC_ALL=C.UTF-8 unrtf --nopict --text '" +
                                                   path + "' 2>/dev/null");
    size_t body = all.find("-----------------\n");
    // Without the marker line the whole output is returned inside a message. It cannot equal a
    // fixture's text, so the comparison fails and shows what unrtf printed.
    if (body == std::string::npos)
        return "(no body in unrtf's output: " + all + ")";
    // 18 is the length of the marker searched for above, its dashes and the line break.
    std::string text = all.substr(body + 18);
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        // A comment runs from the hashes to the end of its line, and what stands before it on that
        // line is kept. "a### note\nb" becomes "a\nb".
        size_t hash = text.find("###", pos);
        if (hash == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, hash - pos);
        size_t eol = text.find('\n', hash);
        // A comment on a last line without a line break moves pos to the end, which stops the
        // loop.
        pos = eol == std::string::npos ? text.size() : eol + 1;
        // Puts back the line break cut with the comment, so that the words on either side do not
        // run together.
        out += '\n';
    }
    return out;
}

TEST(RtfReader, TextMatchesUnrtf)
{
    // unrtf is installed with the test tools (scripts/setup.sh --test).
    ASSERT_NE(test_support::command_output("unrtf --version 2>&1"), "")
        << "unrtf is missing: run scripts/setup.sh --test";
    // Counts the rows really compared, so that marking many of them none cannot leave the test
    // passing with little checked.
    int compared = 0;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.file);
        if (f.unrtf == Unrtf::none) {
            EXPECT_NE(f.no_unrtf_reason, nullptr);
            continue;
        }
        std::string path = data_dir() + "rtf/" + f.file;
        RtfReadResult r = rtf_read(test_world::read_all(path));
        std::string ours = utf8_of(r.text);
        for (const auto& [shown, url] : f.unrtf_links) {
            // Only the first occurrence is replaced, so the shown text must not appear earlier in
            // the fixture. In pandoc_inline.rtf "with a link to" becomes "with a", the quoted
            // address and "to", as unrtf prints it.
            size_t at = ours.find(shown);
            ASSERT_NE(at, std::string::npos) << shown;
            ours.replace(at, shown.size(), url);
        }
        std::string theirs = unrtf_text(path);
        // Done after the links are put in, and to both sides alike, so the addresses are filtered
        // the same way too.
        if (f.unrtf == Unrtf::ascii) {
            ours = ascii_only(ours);
            theirs = ascii_only(theirs);
        }
        EXPECT_EQ(blanks_normalised(ours), blanks_normalised(theirs));
        ++compared;
    }
    // Ten of the thirteen rows are compared at present; marking two more of them none would fail
    // here.
    EXPECT_GE(compared, 9);
}

// Every fixture's HTML through html5lib: nothing but the allowed elements,
// attributes and styles, no parse error, and the expected formatting.
TEST(RtfReader, HtmlCarriesTheFormatting)
{
    // Error output is folded in, so a failed import yields something other than "1" and a line
    // break and stops the test with the hint below.
    ASSERT_EQ(test_support::command_output("/usr/bin/python3 -c 'import html5lib; print(1)' 2>&1"), "1\n")
        << "python3-html5lib is missing: run scripts/setup.sh --test";
    std::string records;
    for (const Fixture& f : fixtures()) {
        RtfReadResult r = rtf_read(test_world::read_all(data_dir() + "rtf/" + f.file));
        // Each record is a line with the file name and the HTML's length in bytes, then the HTML
        // itself with nothing after it. The length marks where the record ends, since the HTML may
        // hold line breaks of its own.
        records += std::string(f.file) + " " + std::to_string(r.html.size()) + "\n" + r.html;
    }
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the file would land in the root folder.
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/rtf_html_check.txt";
    test_world::write_file(path, records);
    // With error output folded in, a Python traceback arrives as ordinary lines, and these fail
    // the test for the "T " prefix below.
    std::vector<std::string> lines =
        test_support::command_lines("/usr/bin/python3 " + data_dir() + "rtf_html_check.py " + path + " 2>&1");
    ASSERT_FALSE(lines.empty());
    std::string file;
    std::vector<std::string> seen;
    // Checks the lines gathered so far against the facts of the fixture named in file. It runs
    // whenever a header opens the next file, and once more after the loop for the last one. At the
    // first header file is still empty and matches no fixture, so nothing is checked.
    auto check = [&] {
        for (const Fixture& f : fixtures()) {
            if (file != f.file)
                continue;
            for (const std::string& fact : f.facts) {
                bool found = false;
                for (const std::string& s : seen)
                    found = found || s == fact;
                EXPECT_TRUE(found) << file << ": no line \"" << fact << "\"";
            }
        }
    };
    for (const std::string& line : lines) {
        if (line.rfind("== ", 0) == 0) {
            check();
            file = line.substr(3);
            // Without this, a line from one fixture could satisfy a fact expected of the next.
            seen.clear();
            continue;
        }
        EXPECT_NE(line.rfind("BAD ", 0), 0u) << file << ": " << line;
        EXPECT_EQ(line.rfind("T ", 0), 0u) << file << ": " << line;
        seen.push_back(line);
    }
    check();
}

TEST(RtfReader, HostileInputEndsPlainly)
{
    // Six hundred groups are opened and none closed. The text before them must survive, while the
    // word after them must not appear.
    std::string deep = "{\\rtf1 shown";
    for (int i = 0; i < 600; ++i)
        deep += "{";
    deep += "never";

    // The word after the table shows whether reading went on: past the cap the whole document is
    // given up, not just the surplus fonts. The colour table below is tested the same way.
    std::string fonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 5000; ++i)
        fonts += "{\\f" + std::to_string(i) + " F;}";
    fonts += "}never}";

    std::string colors = "{\\rtf1{\\colortbl";
    for (int i = 0; i < 5000; ++i)
        colors += "\\red1;";
    colors += "}never}";

    struct Row {
        const char* note;
        std::string rtf;
        bool ok;
        std::u16string text;
    } rows[] = {
        {"groups past the depth cap", deep, false, u"shown"},
        {"a font table past its cap", fonts, false, u""},
        {"a colour table past its cap", colors, false, u""},
        {"\\bin longer than what is left", "{\\rtf1 a\\bin99999 xyz}", false, u"a"},
        {"\\bin past the end by one", "{\\rtf1 a\\bin5 xyz}", false, u"a"},
        {"\\bin with a huge length", "{\\rtf1 a\\bin99999999999999999999 xyz}", false, u"a"},
        {"\\bin negative", "{\\rtf1 a\\bin-5 xyz}", true, u"axyz"},
        {"\\bin exactly to the end", "{\\rtf1 a\\bin3 xyz", true, u"a"},
        {"no RTF header", "plain text", false, u""},
        {"empty", "", false, u""},
        {"\\u past 65535", "{\\rtf1 \\u70000?x}", true, u"\uFFFDx"},
        {"\\u below -32768", "{\\rtf1 \\u-40000?x}", true, u"\uFFFDx"},
        {"a lone high surrogate", "{\\rtf1 \\u-10179?x}", true, u"\uFFFDx"},
        {"a lone low surrogate", "{\\rtf1 \\u-8704?x}", true, u"\uFFFDx"},
        {"a high surrogate at the end", "{\\rtf1 x\\u-10179?}", true, u"x\uFFFD"},
        {"\\' cut at the end", "{\\rtf1 x\\'4", true, u"x"},
        {"\\' with no hex", "{\\rtf1 x\\'zz}", true, u"xzz"},
        {"a zero byte", "{\\rtf1 x\\'00y}", true, u"xy"},
        {"a backslash at the end", "{\\rtf1 x\\", true, u"x"},
        {"a huge \\uc skips only up to the group's end", "{\\rtf1 {\\uc99999\\u65 abc}d}", true, u"Ad"},
        {"text after the document's group", "{\\rtf1 x}{\\rtf1 y}", true, u"x"},
        {"a huge \\fs", "{\\rtf1 \\fs99999999 x}", true, u"x"},
        {"a field nested in its own instruction",
         "{\\rtf1 {\\field{\\*\\fldinst {\\field{\\*\\fldinst HYPERLINK x}}}{\\fldrslt r}}}", true, u"r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        RtfReadResult r = rtf_read(row.rtf);
        EXPECT_EQ(r.ok, row.ok);
        // An error message must be present exactly when the reading failed.
        EXPECT_EQ(r.error.empty(), row.ok) << r.error;
        EXPECT_EQ(utf8_of(r.text), utf8_of(row.text));
        // The text was compared above; this catches input past the stopping point that reached
        // only the HTML.
        EXPECT_EQ(r.html.find("never"), std::string::npos);
    }
}

// What a link keeps: its URL, escaped, whatever the scheme: the control
// decides what opens. No other markup than the reader's own gets through.
TEST(RtfReader, TextAndUrlsAreEscaped)
{
    // The quotes inside the address are escaped twice. The reader gets two backslashes and a
    // quote; RTF turns the two into one, and in the field's instruction that one keeps the quote
    // from ending the address. So the onclick part belongs to the URL and must stay inside href.
    RtfReadResult r = rtf_read("{\\rtf1 <script>&amp;\\'3c/p\\'3e "
                               "{\\field{\\*\\fldinst HYPERLINK \"javascript:alert('x')\\\\\" onclick=\\\\\"y\"}"
                               "{\\fldrslt <b>}}}");
    ASSERT_TRUE(r.ok) << r.error;
    // The source's "&amp;" is plain text in RTF, so its ampersand is escaped again. The \'3c and
    // \'3e codes become angle brackets first and are escaped like typed ones.
    EXPECT_EQ(r.html, "<p>&lt;script&gt;&amp;amp;&lt;/p&gt; <a href=\"javascript:alert(&#39;x&#39;)&quot; "
                      "onclick=&quot;y\">&lt;b&gt;</a></p>");
    // The plain text carries the same characters without HTML escaping, and the link adds only its
    // shown text, not its address.
    EXPECT_EQ(utf8_of(r.text), "<script>&amp;</p> <b>");
}

} // namespace
} // namespace kx
