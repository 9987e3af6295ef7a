#include "html/kx_html_text.h"

#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

std::string text_of(const std::string& html, int flags = 0, int width = HTML_TO_TEXT_NO_WRAP, int source_cp = 65001,
                    int result_cp = 65001)
{
    String out = s8("former content");
    html_to_text(s8(html), out, source_cp, result_cp, width, flags);
    return str(out);
}

const std::string NBSP = "\xC2\xA0";

struct Case {
    const char* html;
    std::string text;
};

void check_cases(const Case* cases, size_t count, int flags = 0, int width = HTML_TO_TEXT_NO_WRAP)
{
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].html);
        EXPECT_EQ(text_of(cases[i].html, flags, width), cases[i].text);
    }
}

} // namespace

TEST(HtmlToText, BlocksBreaksAndParagraphs)
{
    const Case cases[] = {
        {"<html><head><title>Title</title></head><body><p>Hello <b>world</b></p>"
         "<ul><li>one<li>two</ul></body></html>",
         "Hello world\r\n\r\n* one\r\n* two"},
        {"a<br>b", "a\r\nb"},
        {"a<br><br>b", "a\r\n\r\nb"},
        // A '/' ending the name marks the tag self-closing; it is still a
        // break, a paragraph, a block.
        {"a<br/>b", "a\r\nb"},
        {"a<BR/ >b", "a\r\nb"},
        {"two<p/>three", "two\r\nthree"},
        {"two<div/>three", "two\r\nthree"},
        {"<ul><li/>a<li/>b</ul/>c", "* a\r\n* b\r\n\r\nc"},
        // Only a '/' that ends the name: these are no tags the converter
        // knows.
        {"a<b/r>b", "ab"},
        {"a<br//>b", "ab"},
        {"a<BR >b", "a\r\nb"},
        {"a   <br>  \r\n b", "a\r\nb"},
        {"<p>one</p><p>two</p>", "one\r\n\r\ntwo"},
        {"<p>one<p>two", "one\r\ntwo"},
        {"<div>one</div><div>two</div>three", "one\r\ntwo\r\nthree"},
        {"<h1>Head</h1>text", "Head\r\ntext"},
        {"<fieldset><legend>L</legend>x</fieldset>y", "L\r\nx\r\ny"},
        {"<dl><dt>Term<dd>Meaning</dl>after", "Term\r\n    Meaning\r\n\r\nafter"},
        {"\r\n", ""},
        {"", ""},
        {"  <p>  x  </p>  ", "x"},
    };
    check_cases(cases, std::size(cases));
}

TEST(HtmlToText, Lists)
{
    const Case cases[] = {
        {"<ol><li>a<li>b</ol><ul><li>c</ul>", "1. a\r\n2. b\r\n\r\n* c"},
        {"<ol><li>a</ol><ol><li>b</ol>", "1. a\r\n\r\n1. b"},
        // The list kind is shared: after a nested list the items stay
        // unordered.
        {"<ol><li>a<ul><li>b</ul><li>c</ol>", "1. a\r\n* b\r\n\r\n* c"},
        {"<li>loose", "* loose"},
    };
    check_cases(cases, std::size(cases));
}

TEST(HtmlToText, Links)
{
    const Case cases[] = {
        {"<a href=\"http://x.org/\">site</a> end", "site (" + NBSP + "http://x.org/" + NBSP + ") end"},
        {"<a href=\"http://X.org\">http://x.ORG</a>", "http://x.ORG"},
        {"<a href=\"mailto:a@b.c\">a@b.c</a>", "a@b.c"},
        {"<a href=\"mailto:a@b.c\">A@b.c</a>", "A@b.c (" + NBSP + "mailto:a@b.c" + NBSP + ")"},
        {"<a name=x>text</a>", "text (" + NBSP + NBSP + ")"},
        {"<a name=x></a>z", "z"},
        // The link text is compared without its blanks.
        {"<a href=ab>a b</a>", "a b"},
        // A stray end tag does not repeat the last target.
        {"<a href=u>t</a></a>", "t (" + NBSP + "u" + NBSP + ")"},
        {"<a\r\nhref='u?a=1&amp;b=2'>t</a>", "t (" + NBSP + "u?a=1&b=2" + NBSP + ")"},
    };
    check_cases(cases, std::size(cases));

    const Case no_targets[] = {
        {"<a href=\"http://x.org/\">site</a> end", "site end"},
        {"<a name=x>text</a>", "text"},
    };
    check_cases(no_targets, std::size(no_targets), HTML_TO_TEXT_NO_LINK_TARGETS);
}

TEST(HtmlToText, BlanksPreAndQuotes)
{
    const Case cases[] = {
        {"a  \r\n  b", "a b"},
        {"a\tb\x01\x1F" "c", "a bc"},
        {"<pre>a  \r\n  b</pre>c", "a  \r\n  b\r\nc"},
        {"<blockquote>one<br>two</blockquote>three", "one\r\n  two\r\n\r\nthree"},
        {"x<blockquote><blockquote>deep<br>er</blockquote></blockquote>", "x\r\n\r\n    deep\r\n    er"},
        {"</blockquote>a<br>b", "a\r\nb"},
    };
    check_cases(cases, std::size(cases));
}

TEST(HtmlToText, TablesScriptsStylesComments)
{
    const Case cases[] = {
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\r\nc"},
        {"<table><tr><th>a</th><th>b</th></tr></table>", "ab"},
        {"<body><script>var x=1;</script>t", "var x=1;t"},
        {"a<style type=text/css>p { x: 1 }</STYLE>b", "ab"},
        {"a<style>p { x: 1 }", "a"},
        {"a<!-- <p> > -->b", "ab"},
        {"a<!-- open", "a"},
        {"a<b", "a"},
        {"a <p class", "a"},
        {"<title>T</title>x", "Tx"},
        {"<head><title>T</title></HEAD>x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(text_of(c.html), c.text);
    }
    EXPECT_EQ(text_of(std::string("a\0b", 3)), "a");
}

// Blanks collapsed to single spaces, none at either end.
static std::string words_of(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    for (std::string word; in >> word;)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(HtmlToText, LessThanThatOpensNoTagIsText)
{
    // Only a letter, '/', '!' or '?' after a '<' opens markup; any other
    // '<' is a character of the text. The words must be those html5lib's
    // HTML5 tokeniser gives (comments left out).
    const Case cases[] = {
        {"<p>x <= y and z</p>", "x <= y and z"},
        {"3 < 4 apples and 5 > 2 pears", "3 < 4 apples and 5 > 2 pears"},
        {"a <3 b", "a <3 b"},
        {"1 <2 and 2> 1", "1 <2 and 2> 1"},
        {"a <> b", "a <> b"},
        {"a <\tb", "a < b"},
        {"x<", "x<"},
        {"<<b>x</b>", "<x"},
        {"a <= b <b>bold</b>", "a <= b bold"},
        {"if (a< b) c", "if (a< b) c"},
        {"caf\xC3\xA9 <\xC3\xA9", "caf\xC3\xA9 <\xC3\xA9"},
        // Markup still opens as before, to the end of the text when no '>'
        // closes it.
        {"if (a<b) c", "if (a"},
        {"a </ x> b", "a b"},
        {"a <!x> b", "a b"},
        {"<?xml version?>a", "a"},
    };
    check_cases(cases, std::size(cases));

    const std::string dir = test_world::temp_folder("html_text_html5");
    ASSERT_FALSE(dir.empty());
    std::string in;
    for (const Case& c : cases) {
        for (unsigned char b : std::string(c.html)) {
            static const char k_digits[] = "0123456789abcdef";
            in += k_digits[b >> 4];
            in += k_digits[b & 15];
        }
        in += "\n";
    }
    test_world::write_file(dir + "/in.txt", in);
    test_world::write_file(dir + "/run.py",
                           "import sys, html5lib\n"
                           "def text(e):\n"
                           "    out = e.text or '' if isinstance(e.tag, str) else ''\n"
                           "    for child in e:\n"
                           "        out += text(child) + (child.tail or '')\n"
                           "    return out\n"
                           "with open(sys.argv[1] + '/out.txt', 'w', encoding='utf-8') as f:\n"
                           "    for line in open(sys.argv[1] + '/in.txt'):\n"
                           "        html = bytes.fromhex(line.strip()).decode('utf-8')\n"
                           "        body = html5lib.parse(html, namespaceHTMLElements=False).find('body')\n"
                           "        f.write(' '.join(text(body).split()) + '\\n')\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + dir + "/run.py " + dir).c_str()), 0)
        << "python3 with html5lib must run the comparison";
    std::istringstream out(test_world::read_all(dir + "/out.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        std::string line;
        ASSERT_TRUE(std::getline(out, line));
        EXPECT_EQ(words_of(text_of(c.html)), line);
    }
}

TEST(HtmlToText, RuleAndWrapping)
{
    EXPECT_EQ(text_of("a<hr>b", 0, 20), "a\r\n" + std::string(20, '-') + "\r\nb");
    EXPECT_EQ(text_of("a<hr>b", 0, 101), "a\r\nb");
    EXPECT_EQ(text_of("a<hr>b"), "a\r\nb");
    // The core's wrap keeps the blank before the break it inserts.
    EXPECT_EQ(text_of("aaaa bbbb cccc", 0, 10), "aaaa bbbb \r\ncccc");
    // A no-break space does not end a word.
    EXPECT_EQ(text_of("aaaa bb&nbsp;cc", 0, 8), "aaaa \r\nbb" + NBSP + "cc");
}

TEST(HtmlToText, ReferencesAndCodePages)
{
    EXPECT_EQ(text_of("a&amp;b &lt;c&gt; &eacute;&#x20AC;"), "a&b <c> \xC3\xA9\xE2\x82\xAC");
    // 8-bit source, found from the meta charset; UTF-8 result.
    const std::string latin = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=iso-8859-1\"></head><body>caf\xE9</body></html>";
    EXPECT_EQ(text_of(latin, 0, HTML_TO_TEXT_NO_WRAP, -1), "caf\xC3\xA9");
    // Results in 8-bit code pages: ISO-8859-1 is written as Windows-1252,
    // characters the code page lacks become '?'.
    EXPECT_EQ(text_of("&euro; &#x4E2D;", 0, HTML_TO_TEXT_NO_WRAP, 65001, 28591), "\x80 ?");
    EXPECT_EQ(text_of("&euro;", 0, HTML_TO_TEXT_NO_WRAP, 65001, 20127), "\x80");

    // UTF-16 result.
    String wide;
    html_to_text(s8("<p>h&eacute;</p>"), wide, 65001, 1200, HTML_TO_TEXT_NO_WRAP, 0);
    EXPECT_EQ(std::u16string(wide.data_w(), static_cast<size_t>(wide.length / 2)), u"h\u00e9");
}

TEST(HtmlToText, ByteOrderMarksAndUtf16Sources)
{
    const std::string html = "<p>h\xC3\xA9llo</p><br>w";
    const std::string expected = text_of(html);
    // The paragraph's end gives two breaks, the "br" one more.
    EXPECT_EQ(expected, "h\xC3\xA9llo\r\n\r\n\r\nw");

    std::string le = "\xFF\xFE";
    std::string be = "\xFE\xFF";
    std::string le_bare;
    for (char16_t u : std::u16string(u"<p>h\u00e9llo</p><br>w")) {
        le_bare += static_cast<char>(u & 0xFF);
        le_bare += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    le += le_bare;
    EXPECT_EQ(text_of(le, 0, HTML_TO_TEXT_NO_WRAP, -1), expected);
    EXPECT_EQ(text_of(le, 0, HTML_TO_TEXT_NO_WRAP, 1252), expected);
    EXPECT_EQ(text_of(be, 0, HTML_TO_TEXT_NO_WRAP, -1), expected);
    EXPECT_EQ(text_of(le_bare, 0, HTML_TO_TEXT_NO_WRAP, 1200), expected);
    EXPECT_EQ(text_of("\xEF\xBB\xBF" + html, 0, HTML_TO_TEXT_NO_WRAP, 1252), expected);

    // A UTF-16 charset declared in 8-bit text reads as UTF-8.
    EXPECT_EQ(text_of("<meta http-equiv=Content-Type content=\"text/html; charset=utf-16\"></head>h\xC3\xA9", 0, HTML_TO_TEXT_NO_WRAP, -1), "h\xC3\xA9");
}

TEST(HtmlToText, StatefulCodePagesGoThroughUtf8)
{
    // The ISO-2022 bytes are as Python's iso2022_jp and iso2022_kr codecs
    // and glibc's ISO-2022-CN write them.
    const std::string nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82"
                                "\xB9\xE3\x83\x88";
    const std::string jis = "\x1B$BF|K\x5C\x38l$N%F%-%9%H\x1B(B";
    const std::string expected = text_of("<p>" + nihongo + "</p>a<br>b");
    EXPECT_EQ(expected, nihongo + "\r\n\r\na\r\nb");
    for (int cp : {50220, 50221, 50222}) {
        SCOPED_TRACE(cp);
        EXPECT_EQ(text_of("<p>" + jis + "</p>a<br>b", 0, HTML_TO_TEXT_NO_WRAP, cp), expected);
    }
    // Found from the meta charset.
    const std::string declared = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                 "charset=iso-2022-jp\"></head><body><p>" +
                                 jis + "</p>a<br>b</body></html>";
    EXPECT_EQ(text_of(declared, 0, HTML_TO_TEXT_NO_WRAP, -1), expected);
    // The result code page still applies.
    String back;
    html_to_text(s8(declared), back, -1, 50220, HTML_TO_TEXT_NO_WRAP, 0);
    EXPECT_EQ(str(back), jis + "\r\n\r\na\r\nb");

    // Two-byte characters holding '<' and '>' (and SO, SI: control bytes)
    // are no tags.
    const struct {
        int codepage;
        std::string html;
        std::string text;
    } cases[] = {
        // "七上、下両": "<7", ">e", "2<", "N>".
        {50220, "<p>\x1B$B<7>e!\x22\x32<N>\x1B(B</p>x", "\xE4\xB8\x83\xE4\xB8\x8A\xE3\x80\x81\xE4\xB8\x8B\xE4\xB8\xA1\r\n\r\nx"},
        // "한국어": "9>".
        {50225, "\x1B$)C<p>\x0EGQ19>n\x0F</p>x", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\r\n\r\nx"},
        // "中文".
        {50227, "<p>\x1B$)A\x0EVPND\x0F</p>x", "\xE4\xB8\xAD\xE6\x96\x87\r\n\r\nx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codepage);
        EXPECT_EQ(text_of(c.html, 0, HTML_TO_TEXT_NO_WRAP, c.codepage), c.text);
    }
}

TEST(HtmlToText, SourceMayBeTheResult)
{
    String s = s8("<p>a</p><p>b</p>");
    html_to_text(s, s, 65001, 65001, HTML_TO_TEXT_NO_WRAP, 0);
    EXPECT_EQ(str(s), "a\r\n\r\nb");
}
