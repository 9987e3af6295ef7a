// Active-content stripping, URL attributes and link hosts; the stripper's
// output re-read by an HTML5 parser (python3-html5lib) on hostile samples.

#include "html/kx_html_strip.h"
#include "html/kx_html_tag.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

std::string stripped(const std::string& html, uint32_t options)
{
    String s = s8(html);
    html_active_content_strip(s, options);
    return str(s);
}

struct Case {
    uint32_t options;
    std::string in;
    std::string out;
    const char* note;
};

void run_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(stripped(c.in, c.options), c.out);
    }
}

std::string data_dir()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/') + 1) + "data/";
}

} // namespace

TEST(HtmlStrip, OptionRules)
{
    run_cases({
        {0, "<script>x</script><p onclick=a>", "<script>x</script><p onclick=a>", "no options: nothing changes"},
        {0x1, "<IMG SRC=a.png alt=x><img alt=y>", "<img alt=\"x\"><img alt=y>",
         "img loses src; an img without src stays unchanged"},
        {0x2, "<iframe src=x width=5></iframe>", "<iframe width=\"5\"></iframe>", "iframe loses src"},
        {0x8, "a<object data=x><param name=p value=v/><embed src=y></object>b<embed src=z></embed>c", "abc",
         "object with its content, a self-closing param inside does not end the wait; embed tags go"},
        {0x8, "a<applet code=x/>b", "ab", "a self-closing applet starts no wait"},
        {0x8, "a<object>b", "a", "no end tag: the rest goes"},
        {0x10, "a<script src=\"x.js\" />b<i>c</i>", "ab<i>c</i>", "a self-closing script goes alone"},
        {0x10, "a<script>x<b>y", "a", "no </script>: the rest goes"},
        {0x10, "a<SCRIPT>if (a<b) x();</ScRiPt>b", "ab", "the end tag is found ignoring case"},
        {0x10, "<p class=x onclick=\"a()\" onload='b()'>t</p>", "<p class=\"x\">t</p>", "event attributes go"},
        {0x10, "<img src=x onclick=a() onload=b() OnError=c()>", "<img src=\"x\">",
         "the table's event attributes go, and so does every other name beginning with on"},
        {0x10, "<P  CLASS=x>t</P>", "<P  CLASS=x>t</P>", "a tag without events stays byte for byte"},
        {0x20, "<a href=\"#top\">x</a>", "<a href=\"#top\">x</a>", "an anchor in the page is unchanged"},
        {0x20, "<a href=http://x.test/ target=_self title=t>x</a>",
         "<a href=\"http://x.test/\" target=\"_blank\" title=\"t\">x</a>", "an existing target is replaced in its place"},
        {0x20, "<area href=\"\"><a name=x>", "<area href=\"\"><a name=x>", "empty or missing href: unchanged"},
        {0x40, "a<meta http-equiv=Content-Type content=x><meta charset=y>b", "a<meta charset=y>b",
         "meta with http-equiv goes"},
        {0x400, "<meta http-equiv=REFRESH content=0><meta http-equiv=x>", "<meta http-equiv=x>",
         "only the refresh meta goes"},
        {0x200, "<link rel=StyleSheet href=a.css><link rel=icon href=b>", "<link rel=icon href=b>",
         "stylesheet links go"},
        {0x80, "a<!-- x -->b<!--y-->", "ab", "every comment goes"},
        {0x100, "<!-- a --><!DOCTYPE html><!-- b --><html><!-- c --></html>", "<!DOCTYPE html><html><!-- c --></html>",
         "comments before the first element go, the doctype does not end that"},
        {0x800, "<body class=x>t</BODY>", "t", "body tags go, the content stays"},
        {0x1000, "<html lang=en><p>t</html>", "<p>t", "html tags go"},
        {0x2000, "<html><head><title>t</title><meta charset=x /></head><body>", "<html><body>",
         "the head with its content, a self-closing meta inside included"},
        {0x4000, "a<style>p{}</style>b<style>.x{content:\"</p>\"}</style>c", "abc", "style elements go"},
        {0x8000, "<body bgcolor=#fff>t</body>", "<div bgcolor=\"#fff\">t</div>", "body becomes div, re-quoted"},
        {0x10000, std::string("a\0b<b>c</b>&#0;", 15), "a b<b>c</b> ", "zero bytes and &#0; become spaces"},
        {0x10080, std::string("a\0<!--x-->", 10), "a ", "the text before a dropped comment is fixed"},
        {0x10000, std::string("a\0<!--x-->", 10), std::string("a\0<!--x-->", 10),
         "the text before a comment that stays is copied as it is"},
        {0xF6D8, "<html><head><style>x</style></head><body onload=f() bgcolor=red><p>t</p></body></html>",
         "<div bgcolor=\"red\"><p>t</p></div>", "the compose of a reply: the body becomes a div"},
        {0x3800, "<html><head><title>t</title></head><body><b>sig</b></body></html>", "<b>sig</b>",
         "the template signature"},
    });
}

// Where the tag scanner and a browser read markup differently, the stripper
// follows the browser.
TEST(HtmlStrip, ReadsMarkupAsBrowsersDo)
{
    run_cases({
        {0x1, "<img/src=x alt=y>", "<img alt=\"y\">", "a '/' after the name separates"},
        {0x10, "a<script/src=//e.test/x.js></script>b", "ab", "script/src is a script"},
        {0x10, "<a title=\">\" onclick=alert(1)>x</a>", "<a title=\">\">x</a>", "a quoted '>' stays in the tag"},
        {0x10, "<div title=\"x\"onclick=\"f()\">", "<div title=\"x\">", "an attribute right after a quote"},
        {0x10, "<!--><img src=x onerror=f()>-->", "<!--><img src=\"x\">-->", "<!--> is a whole comment"},
        {0x10, "<a href=\"jav&#x09;ascript:f()\">x</a><a href=' VBScript:f()'>",
         "<a>x</a><a>", "script addresses go, references and blanks inside included"},
        {0x10, "<a href=\"javascript&colon;f()\" title=\"javascript: a tutorial\">",
         "<a title=\"javascript: a tutorial\">", "HTML5's &colon;; a title is text, not an address"},
        {0x10, "<iframe srcdoc=\"&lt;script&gt;f()&lt;/script&gt;\"></iframe>", "<iframe></iframe>", "srcdoc goes"},
        {0x10, "<p onclick=f()", "", "a tag cut off by the end goes"},
        {0x10, "<svg><style><img src=x onerror=f()></style></svg>", "<svg><style>&lt;img src=x onerror=f()></style></svg>",
         "text-only content that SVG reads as markup is made inert"},
        {0x10, "<style><img onerror=f()></style>", "<style><img onerror=f()></style>",
         "style content in plain HTML is text and stays"},
        {0x10, "<svg><![CDATA[<a title=\"]]><img src=x onerror=f()>\">]]></svg>",
         "<svg>&lt;![CDATA[<a title=\"]]><img src=x onerror=f()>\">]]></svg>",
         "a CDATA section in SVG is written as text, so the markup after it reads the same both ways"},
        {0x4000, "a<style><!--</style>b-->c", "ab-->c", "a style element ends at the first </style>"},
        {0x10, "<<script>x</script>script>alert(1)</script>", "&lt;script>alert(1)</script>", "a removal joins no new tag"},
    });
}

TEST(HtmlStrip, TagUrlAttribute)
{
    struct Row {
        const char* tag;
        bool result;
        const char* value;
    } rows[] = {
        {"td background=\"bg.gif\"", true, "bg.gif"}, {"link href=a.css", false, ""},
        {"A HREF=x", true, "x"},                      {"area href", false, ""},
        {"img src='y.png'", true, "y.png"},            {"form action=/post", true, "/post"},
        {"input type=image src=i", true, "i"},         {"table", false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tag);
        HtmlTag tag;
        tag.parse(s8(r.tag));
        String value = s8("junk");
        EXPECT_EQ(html_tag_url_attribute(tag, value), r.result);
        EXPECT_EQ(str(value), r.value);
    }
}

TEST(HtmlStrip, LinkHosts)
{
    struct Row {
        const char* html;
        int limit;
        std::vector<std::string> hosts;
        int count;
        const char* note;
    } rows[] = {
        {"<a href=\"http://a.example.com/x\">see www.exa<wbr>mple.<wbr>org now</a>", 200,
         {"a.example.com", "www.example.org"}, 0, "a host split by wbr reads whole"},
        {"<img src=\"cid:part1@x.example.com\">", 200, {}, 0, "cid: adds nothing"},
        {"<a href=\"http://t.example.com/r?u=http://v.example.net/&amp;w.example.org=1\">x</a>", 200,
         {"t.example.com", "v.example.net", "w.example.org"}, 1, "parameter values and names"},
        {"<a href=\"http://t.example.com/r?a.example.org=1&amp;b.example.org=2\">", 1,
         {"t.example.com", "a.example.org"}, 1, "the limit counts parameter names"},
        {"<a href=\"user@example.com\">x</a> mail me@host.example.net", 200,
         {"example.com", "host.example.net"}, 0, "a bare address as target"},
        {"<a href=\"nowhere\">x</a>", 200, {}, 0, "no scheme, no address"},
        {"<a href=\"http://ex&#97;mple.com/\">", 200, {"example.com"}, 0, "references decoded"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Vector<String> list;
        EXPECT_EQ(html_link_hosts_collect(s8(r.html), list, r.limit), r.count);
        std::vector<std::string> got;
        for (int i = 0; i < list.count; ++i)
            got.push_back(str(*list.get(i)));
        EXPECT_EQ(got, r.hosts);
    }
}

// The hostile samples (data/strip_hostile.txt, one sample a line, "\n" and
// "\0" written as escapes) stripped under each option set and re-read by
// html5lib: with the script option on, no script element, event
// attribute, srcdoc or javascript:/vbscript: address may come out.
TEST(HtmlStrip, Html5ParserFindsNoActiveContent)
{
    if (test_support::command_output("/usr/bin/python3 -c 'import html5lib; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "python3-html5lib is not installed";
    std::vector<std::string> samples;
    for (const std::string& line : test_support::text_lines(test_world::read_all(data_dir() + "strip_hostile.txt"))) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string sample;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == '0')) {
                sample += line[i + 1] == 'n' ? '\n' : '\0';
                ++i;
            } else {
                sample += line[i];
            }
        }
        samples.push_back(sample);
    }
    ASSERT_GT(samples.size(), 80u);

    const uint32_t sets[] = {0x1FFFB, 0x10, 0x073A, 0x0138, 0x0338, 0x1073A, 0xF6D8};
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/strip_html5_XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    std::string all;
    for (uint32_t options : sets)
        for (const std::string& s : samples) {
            all += stripped(s, options);
            all += '\x01'; // samples hold no 0x01
        }
    ASSERT_EQ(write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    close(fd);
    const auto lines =
        test_support::command_lines("/usr/bin/python3 " + data_dir() + "strip_html5_check.py " + path + " 2>&1");
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), samples.size() * (sizeof sets / sizeof sets[0]));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("options " + std::to_string(sets[i / samples.size()]) + ", sample: " + samples[i % samples.size()]);
        EXPECT_EQ(lines[i], "ok");
    }
}
