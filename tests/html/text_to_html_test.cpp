#include "html/kx_text_to_html.h"

#include "tests/support/command_output.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;

namespace {

std::string convert(const std::string& text, uint32_t options, const char* style = nullptr)
{
    String s = s8(text);
    text_to_html(s, options, style);
    return str(s);
}

std::string convert_w(const std::u16string& text, uint32_t options, const char* style = nullptr)
{
    String s = s16(text);
    text_to_html(s, options, style);
    return str(s);
}

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// What python3's html.parser makes of a fragment: one line per start tag,
// its name and its attributes as name=value, in order.
bool write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string python_start_tags(const std::string& html)
{
    const std::string folder = test_world::temp_folder("t2h");
    const std::string page = folder + "/page.html";
    const std::string script = folder + "/tags.py";
    if (folder.empty() || !write_file(page, html) ||
        !write_file(script, "import html.parser, sys\n"
                            "class P(html.parser.HTMLParser):\n"
                            "    def handle_starttag(self, tag, attrs):\n"
                            "        print(tag, ' '.join('%s=%s' % (k, v) for k, v in attrs))\n"
                            "p = P()\n"
                            "p.feed(open(sys.argv[1], encoding='latin-1').read())\n"
                            "p.close()\n"))
        return "no files";
    const std::string out = test_support::command_output("/usr/bin/python3 " + script + " " + page);
    std::remove(page.c_str());
    std::remove(script.c_str());
    std::remove(folder.c_str());
    return out;
}

} // namespace

TEST(TextToHtml, EscapingSpacesAndWrappers)
{
    struct Row {
        std::string text;
        uint32_t options;
        const char* style;
        std::string expected;
        const char* note;
    };
    static const Row rows[] = {
        {"", 0, nullptr, "<html>\r\n<body>\r\n\r\n</body>\r\n</html>", "empty text, complete document"},
        {"a < b", 3, nullptr, "a &lt; b", "escaped, no wrappers"},
        {"a\r\nb", 3, nullptr, "a<br>\r\nb", "a line break becomes <br>"},
        {"   x", 3, nullptr, "&nbsp;&nbsp;&nbsp;x", "leading spaces"},
        {"a\r\n  b", 3, nullptr, "a<br>\r\n&nbsp;&nbsp;b", "leading spaces of a later line"},
        {"a   b", 3, nullptr, "a&nbsp;&nbsp; b", "a run keeps its last space"},
        {"End.  Next", 3, nullptr, "End.&nbsp; Next", "two spaces after a period"},
        {"say \"hi\"", 3, nullptr, "say &quot;hi&quot;", "8-bit text: double quotes escaped"},
        {"x", 0x0200 | 3, "color: red", "<div style='color: red'>\r\nx\r\n</div>", "div with a style"},
        {"x", 0x0200 | 3, nullptr, "<div>\r\nx\r\n</div>", "div without a style"},
        {"a\r\nb", 0x0010 | 3, nullptr, "<pre>\r\na\r\nb\r\n</pre>", "pre keeps line breaks"},
        {"x", 0x0010, "", "<html>\r\n<body style=\"margin: 0\">\r\n<pre style=''>\r\nx\r\n</pre>\r\n</body>\r\n</html>",
         "an empty style counts"},
        {"x", 0x0020, "margin: .3em .5em",
         "<html>\r\n<body style=\"margin: 0\">\r\n<pre style='margin: .3em .5em; white-space: pre-wrap'>\r\nx\r\n</pre>\r\n"
         "</body>\r\n</html>",
         "message viewer, pre-wrap"},
        {"x", 0x0800 | 0x0002, nullptr,
         "<body style=\"margin: 0\">\r\n<div style=\"font-family: Consolas, 'Lucida Console', 'Courier New', Courier, "
         "monospace\">\r\nx\r\n</div>\r\n</body>",
         "monospace div"},
        {"x", 0x0800 | 0x1000 | 0x0002, "color: red",
         "<body style=\"color: red; margin: .2em .4em\">\r\n<div style=\"font-family: Consolas, 'Lucida Console', "
         "'Courier New', Courier, monospace; color: red\">\r\nx\r\n</div>\r\n</body>",
         "body margin keeps the style in use"},
        {"x", 0x0002, "font-family: \"A\"", "<body style='font-family: \"A\"'>\r\nx\r\n</body>",
         "a double quote in the body style: single quotes"},
        {"x", 0x0200 | 3, "font-family: 'A'", "<div style='font-family: &#39;A&#39;'>\r\nx\r\n</div>",
         "a single quote cannot end the div's style"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(convert(row.text, row.options, row.style), row.expected);
    }
}

TEST(TextToHtml, WideInput)
{
    // UTF-16: characters from 128 up as references, double quotes kept.
    EXPECT_EQ(convert_w(u"caf\u00e9 \"q\" \U0001F600\r\nx", 0x0100 | 3), "caf&eacute; \"q\" &#128512;<br>\r\nx");
    // The viewer's options: pre, new-window links, the link limit.
    EXPECT_EQ(convert_w(u"x", 0x0590, ""),
              "<html>\r\n<body style=\"margin: 0\">\r\n<pre style=''>\r\nx\r\n</pre>\r\n</body>\r\n</html>");
    // The fragment front: 1 = UTF-16, 2 = div.
    String s = s16(u"a<b");
    text_to_html_fragment(s, 1 | 2);
    EXPECT_EQ(str(s), "<div>\r\na&lt;b\r\n</div>");
}

TEST(TextToHtml, WebLinks)
{
    struct Row {
        std::string text;
        uint32_t options;
        std::string expected;
        const char* note;
    };
    static const Row rows[] = {
        {"see http://example.com/a.", 3, "see <a href=\"http://example.com/a\">http://example.com/a</a>.",
         "a sentence's period stays outside"},
        {"http://e.com/?q=1.", 3, "<a href=\"http://e.com/?q=1.\">http://e.com/?q=1.</a>", "a query keeps the period"},
        {"HTTP://EXAMPLE.COM and www.example.com", 3, "HTTP://EXAMPLE.COM and www.example.com",
         "upper-case scheme and www. are not linked"},
        {"<http://a.com/x>", 3, "&lt;<a href=\"http://a.com/x\">http://a.com/x</a>&gt;",
         "escaped here: the reference of '>' ends the address"},
        {"http://a.com  x", 3, "<a href=\"http://a.com\">http://a.com</a>&nbsp; x", "a no-break space is dropped"},
        {"https://a.com/?a=1&b=2", 3, "<a href=\"https://a.com/?a=1&amp;b=2\">https://a.com/?a=1&amp;b=2</a>",
         "an escaped ampersand continues the address"},
        {"ftp://f.org/x", 0x0400 | 3, "<a href=\"ftp://f.org/x\" target=\"_blank\">ftp://f.org/x</a>", "new window"},
        {"http://a.com", 0x0008 | 3, "http://a.com", "web links off"},
        {"http://user@example.com/", 3, "<a href=\"http://user@example.com/\">http://user@example.com/</a>",
         "the address in a web link is not linked again"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(convert(row.text, row.options), row.expected);
    }
    // The UTF-16 path escapes '>' without telling the finder, so the final
    // "&gt;" is dropped instead.
    EXPECT_EQ(convert_w(u"<http://a.com/x>", 0x0100 | 3), "&lt;<a href=\"http://a.com/x\">http://a.com/x</a>&gt;");
}

TEST(TextToHtml, MailLinks)
{
    struct Row {
        std::string text;
        std::string expected;
        const char* note;
    };
    static const Row rows[] = {
        {"write to john@example.com now", "write to <a href=\"mailto:john@example.com\">john@example.com</a> now",
         "plain address"},
        {"a@b", "a@b", "an invalid address stays text"},
        {"o'brien@example.com", "<a href=\"mailto:o%27brien@example.com\">o'brien@example.com</a>",
         "the href is percent-encoded"},
        {"a@example.com?subject=Hi&body=x y",
         "<a href=\"mailto:a@example.com?subject=Hi&amp;body=x\">a@example.com?subject=Hi&amp;body=x</a> y",
         "a query runs to the blank; its ampersand is escaped in the href"},
        {"a@example.com?x=\"onmouseover=alert(1)",
         "<a href=\"mailto:a@example.com?x=\">a@example.com?x=</a>&quot;onmouseover=alert(1)",
         "an escaped quote ends the query"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(convert(row.text, 3), row.expected);
    }
    EXPECT_EQ(convert("john@example.com", 0x0040 | 3), "john@example.com");
}

TEST(TextToHtml, MailtoQueryCannotLeaveTheAttribute)
{
    // On the UTF-16 path double quotes pass unescaped: a quote, a single
    // quote or an angle bracket in the query must end the link.
    static const char16_t* const attacks[] = {
        u"mail a@example.com?x=\"onmouseover=alert(1)// now",
        u"mail a@example.com?x='onmouseover=alert(1)// now",
        u"mail a@example.com?x=<script>alert(1)</script> now",
        u"mail a@example.com?x=%22\u00e9\"style=x now",
    };
    for (const char16_t* attack : attacks) {
        const std::string html = convert_w(attack, 0x0100 | 3);
        SCOPED_TRACE(html);
        const std::string tags = python_start_tags(html);
        // One link, with exactly one attribute: the href.
        EXPECT_EQ(count_of(tags, "\n"), 1) << tags;
        EXPECT_EQ(tags.rfind("a href=mailto:a@example.com?x=", 0), 0u) << tags;
        EXPECT_EQ(count_of(tags, "="), 2) << tags;
    }
    // The non-ASCII character of the last attack is percent-encoded as
    // UTF-8, a written "%22" stays as it is.
    EXPECT_NE(convert_w(attacks[3], 0x0100 | 3).find("href=\"mailto:a@example.com?x=%22%C3%A9\""), std::string::npos);
}

TEST(TextToHtml, LinkLimit)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "http://e.com/" + std::to_string(i) + " ";
    text += "a@example.com b@example.com";
    const std::string limited = convert(text, 0x0080 | 3);
    // 101 web links, then the e-mail step adds one more at most.
    EXPECT_EQ(count_of(limited, "<a href=\"http"), 101);
    EXPECT_EQ(count_of(limited, "<a href=\"mailto:"), 1);
    const std::string all = convert(text, 3);
    EXPECT_EQ(count_of(all, "<a href=\"http"), 150);
    EXPECT_EQ(count_of(all, "<a href=\"mailto:"), 2);
}
