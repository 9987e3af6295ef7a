// Active-content stripping, URL attributes and link hosts; the cleaner's
// output re-read by an HTML5 parser (python3-html5lib) on hostile samples,
// on the mail corpus and in the code pages that hide markup from bytes.

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_strip.h"
#include "html/kx_html_tag.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// Works on its own copy, so one sample can be run under many option sets. It names no code page
// and drops the cleaner's result; a refused document would show up here only as an empty string.
// Tests that care about a refusal call the cleaner themselves.
std::string stripped(const std::string& html, uint32_t options)
{
    String s = s8(html);
    html_active_content_strip(s, options);
    return str(s);
}

// One sample with its exact expected output. Both texts are std::string because some rows contain
// zero bytes; those are built with an explicit length, such as 15 for the row with \0 and &#0;,
// since a plain literal would end at the first zero.
struct Case {
    uint32_t options;
    std::string in;
    std::string out;
    const char* note;
};

// The checks are EXPECT, not ASSERT, so a failing row does not hide those after it. The trace adds
// the row's note to the failure message, which is the only way to tell which row of a long table
// failed.
void run_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(stripped(c.in, c.options), c.out);
    }
}

// Built from the source directory fixed at compile time, so the tests find their samples from
// whatever directory they are started in. The final slash belongs to the contract: callers append
// a file name directly.
std::string data_dir()
{
    return std::string(OSTREL_SOURCE_DIR) + "/tests/html/data/";
}

} // namespace

// Most rows set a single option bit and pin what that bit does alone, including what it leaves
// untouched. The last rows combine bits that already have rows of their own, to show that the
// effects add up.
TEST(HtmlStrip, OptionRules)
{
    // A tag that has to change is written anew with every value in double quotes, so SRC=a.png
    // alt=x comes out as alt="x"; a tag that need not change keeps its bytes, odd blanks included.
    // The sums can be read off the rows: 0x3800 is 0x2000 + 0x1000 + 0x800, so head, html tags and
    // body tags go and only the signature's own markup is left. 0x10080 is 0x10000 + 0x80, where
    // the zero byte before the comment is replaced because that comment is dropped.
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
        {0x10, "<img src=http://x.test/a.png onclick=a() onload=b() OnError=c()>", "<img src=\"http://x.test/a.png\">",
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
    // Removing something must not create markup from what surrounds it. In
    // "<<script>x</script>script>" the element goes, and the first '<' would then join "script>"
    // into a new tag, so it is written as &lt;. The same holds for "a<<meta ...>b", which would
    // otherwise end as "a<b". Rows that look alike but differ in 0x10 and 0x20000 belong together:
    // with 0x10 the SVG goes whole, with 0x20000 alone it stays and its ambiguous text is escaped.
    run_cases({
        {0x1, "<img/src=x alt=y>", "<img alt=\"y\">", "a '/' after the name separates"},
        {0x10, "a<script/src=//e.test/x.js></script>b", "ab", "script/src is a script"},
        {0x10, "<a title=\">\" onclick=alert(1)>x</a>", "<a title=\">\">x</a>", "a quoted '>' stays in the tag"},
        {0x10, "<div title=\"x\"onclick=\"f()\">", "<div title=\"x\">", "an attribute right after a quote"},
        {0x10, "<!--><img src=cid:x onerror=f()>-->", "<!--><img src=\"cid:x\">-->", "<!--> is a whole comment"},
        {0x10, "<a href=\"jav&#x09;ascript:f()\">x</a><a href=' VBScript:f()'>",
         "<a>x</a><a>", "script addresses go, references and blanks inside included"},
        {0x10, "<a href=\"javascript&colon;f()\" title=\"javascript: a tutorial\">",
         "<a title=\"javascript: a tutorial\">", "HTML5's &colon;; a title is text, not an address"},
        {0x10, "<iframe srcdoc=\"&lt;script&gt;f()&lt;/script&gt;\"></iframe>", "", "an iframe goes whole, srcdoc with it"},
        {0x2, "<iframe srcdoc=\"x\" src=y></iframe>", "<iframe srcdoc=\"x\"></iframe>",
         "without the script option an iframe only loses its src"},
        {0x10, "<p onclick=f()", "", "a tag cut off by the end goes"},
        {0x10, "a<svg><style><img src=x onerror=f()></style></svg>b", "ab", "SVG goes with its content"},
        {0x20000, "<svg><style>a{color:red}/*<img src=x onerror=f()>*/</style></svg>",
         "<svg><style>a{color:red}/*&lt;img src=x onerror=f()>*/</style></svg>",
         "without the allow-list, text-only content that SVG reads as markup is made inert"},
        {0x10, "<style><img onerror=f()></style>", "<style></style>",
         "style content in plain HTML is CSS: text that makes no rule goes"},
        {0x10, "<svg><![CDATA[<a title=\"]]><img src=x onerror=f()>\">]]></svg>", "", "SVG goes, CDATA and all"},
        {0x20000, "<svg><![CDATA[<a title=\"]]><img src=x onerror=f()>\">]]></svg>",
         "<svg>&lt;![CDATA[<a title=\"]]><img src=x onerror=f()>\">]]></svg>",
         "without the allow-list, a CDATA section in SVG is written as text, so the markup after it reads the same "
         "both ways"},
        {0x4000, "a<style><!--</style>b-->c", "ab-->c", "a style element ends at the first </style>"},
        {0x10, "<<script>x</script>script>alert(1)</script>", "&lt;script>alert(1)", "a removal joins no new tag"},
        {0x20, "<<script>x</script>", "<<script>x</script>", "a '<' that begins no tag stays without the allow-list"},
        {0x0400, "a<<meta http-equiv=refresh content=0>b", "a&lt;b", "... unless what follows it was removed"},
    });
}

// The function reports at most one address for a tag, and its choice of tags is narrower than that
// of the link collector: area and link have an href here and still give false, while an area's
// href is among the links Verify Links collects.
TEST(HtmlStrip, TagUrlAttribute)
{
    // The tags are written without their angle brackets, which is the form the parser is handed
    // here. Upper-case names have to match as well, as the row with A HREF shows.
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
        // Filled beforehand so that a false result is checked too: the rows without an address
        // expect an empty value, which means the function must clear what it was given and not
        // just leave it alone.
        String value = s8("junk");
        EXPECT_EQ(html_tag_url_attribute(tag, value), r.result);
        EXPECT_EQ(str(value), r.value);
    }
}

// Two results are checked: the list of hosts in the order found, and the returned number. In these
// rows that number equals the hosts taken from parameter names; hosts from the address itself,
// from parameter values or from text do not raise it.
TEST(HtmlStrip, LinkHosts)
{
    // The limit bounds the parameter names, not the list. With limit 1 and two names that are
    // hosts, t.example.com comes from the address, a.example.org uses up the limit and
    // b.example.org is left out, so the list holds two hosts and the result is 1. The '@' rows fix
    // the order of parsing: '#' and '/' end the authority first, and only then does the last '@'
    // in it decide where the host begins.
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
        {"<a href=\"http://a@good.example.com@evil.example.net/\">x</a>", 200, {"evil.example.net"}, 0,
         "the host follows the authority's last '@'"},
        {"<a href=\"http://a@good.example.com@evil.example.net#@good.example.org/\">x</a>", 200,
         {"evil.example.net"}, 0, "a fragment ends the authority"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new list for each row, so that no host of an earlier row can end up in the comparison.
        Vector<String> list;
        EXPECT_EQ(html_link_hosts_collect(s8(r.html), list, r.limit), r.count);
        std::vector<std::string> got;
        for (int i = 0; i < list.count; ++i)
            got.push_back(str(*list.get(i)));
        EXPECT_EQ(got, r.hosts);
    }
}

// The allow-list under the message viewer's options: what is not listed
// goes, with its content where that could be read as anything but text.
TEST(HtmlStrip, AllowListKeepsOnlyWhatIsListed)
{
    // The sum of bits tested one by one above: 0x400 + 0x200 + 0x100 + 0x20 + 0x10 + 0x8 + 0x2.
    // The 0x10 part brings the allow-list; 0x20 is the one that adds a target to links, which
    // matters for rows with an href that stays.
    const uint32_t v = 0x073A;
    // Elements that go with their content are matched by depth. In
    // "a<object><object></object>b</object>c" the first end tag closes only the inner object, so b
    // goes as well and the result is "ac". A self-closing one must not add to the depth: with
    // "<svg><svg/>...</svg>c" the single end tag ends the removal, and counting <svg/> would
    // swallow the c. In srcset the comma inside a data: address does not separate candidates, so
    // "base64,AAAA 2x" has to be read as part of one image.
    run_cases({
        {v, "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>", "<a>x</a>",
         "a data: link goes (and so gets no target)"},
        {v, "<form action=http://evil.test/ method=post><p>Bank</p><input type=password name=p><button>Log in</button>"
            "</form>",
         "<p>Bank</p>Log in", "a form loses its tags and controls, its text stays"},
        {v, "<base href=\"http://evil.test/\"><a href=\"page.html\">y</a>", "<a>y</a>",
         "base goes, and a relative link with it"},
        {v, "<link rel=import href=http://evil.test/x.html><link rel=prefetch href=//evil.test/>t", "t", "link goes"},
        {v, "<p style=\"width:expression(alert(1));color:red\">t</p>", "<p style=\"color:red\">t</p>",
         "an expression() declaration goes, the rest of the style stays"},
        {0x10, "<meta http-equiv=refresh content=\"0;url=http://evil.test/\"><meta name=description content=x>", "",
         "meta goes"},
        {v, "<o:p>x</o:p><blink>y</blink><x-foo a=1>z</x-foo><font face=Arial>w</font>", "xyz<font face=Arial>w</font>",
         "unknown elements lose their tags and keep their text"},
        {0x10, "a<object><object></object>b</object>c", "ac", "an element that goes takes its nested kin with it"},
        {0x10, "a<svg><svg/><a href=#x>b</a></svg>c<math><mi>x</mi></math>d", "acd", "SVG and MathML go"},
        {v, "a<template><img src=cid:x></template>b<select><option>1</select>c", "abc", "template and select go"},
        {v, "a<textarea><b>x</b></textarea>b<xmp><i>y</i></xmp>c", "abc", "text-only elements go with their text"},
        {v, "a<plaintext>rest</plaintext>", "a", "plaintext takes the rest of the document"},
        {v, "<noscript><b>x</b></noscript>", "<b>x</b>", "noscript is what a viewer without scripts shows"},
        {v, "<td background=cid:bg width=5 nowrap foo=bar data-x=1 ARIA-label=l>",
         "<td background=\"cid:bg\" width=\"5\" nowrap=\"\" aria-label=\"l\">",
         "attributes not listed for the element go; a changed tag is written anew"},
        {v, "<img src=\"cid:a\" lowsrc=\"http://x.test/b\" srcset=\"http://x.test/a.png 1x, data:image/png;base64,AAAA 2x\">",
         "<img src=\"cid:a\" srcset=\"http://x.test/a.png 1x, data:image/png;base64,AAAA 2x\">",
         "srcset stays when each of its images may; lowsrc is not listed"},
        {v, "<img srcset=\"cid:a 1x, javascript:x 2x\" alt=a>", "<img alt=\"a\">", "one forbidden candidate takes srcset"},
        {v, "<P  CLASS=x TITLE='javascript: a tutorial'>t</P>", "<P  CLASS=x TITLE='javascript: a tutorial'>t</P>",
         "a tag whose attributes all stay keeps its bytes; a title is text, not an address"},
        {0x10, "<b>x</b onclick=y><br/>", "<b>x</b><br/>", "an end tag loses what a browser ignores in it"},
        {0x10, "<!DOCTYPE html><![if !IE]>x<![endif]><?xml x?>", "<!DOCTYPE html>x",
         "of the declarations the doctype stays"},
        {0x10, "a<!-- b", "a<!-- b-->", "a comment left open is closed"},
        {0x10, "<title>t<style>p{a:b}", "<title>t&lt;style>p{a:b}</title>", "and so are a title and a style sheet"},
        {0x10, "<style>p{a:b}", "<style>p{a:b}</style>", "... either of them"},
        {0x10, "<style>p{a:b}</style x=\"", "<style>p{a:b}</style>", "... also when the end cuts off its end tag"},
        {0x10, "a < b <3 <", "a &lt; b &lt;3 &lt;", "a '<' that begins no tag is written as text"},
        {0x10, "<p title=\"a>b\" class=c>t</p>", "<p title=\"a>b\" class=c>t</p>", "a quoted '>' stays in its tag"},
    });
}

// The allow-list's schemes, as a browser reads an address.
TEST(HtmlStrip, UrlSchemes)
{
    // Only the bit of the allow-list, so that no other option rewrites a link, for example by
    // adding a target, and the bytes of a link that stays can be compared as they are.
    const uint32_t a = 0x10;
    // An address is decoded only to judge it. "&#x68;ttp&colon;//x.test/" reads as http and stays
    // in its original spelling, while " java&Tab;script:x" loses its blank and tab in the reading,
    // is found to be a script and goes. What is allowed depends on the attribute as well: a data:
    // image may stand in an img's src, but a video's src takes no data: address.
    run_cases({
        {a, "<a href=HTTPS://x.test/>1</a><a href=\"mailto:a@b.test\">2</a><a href=#top>3</a>",
         "<a href=HTTPS://x.test/>1</a><a href=\"mailto:a@b.test\">2</a><a href=#top>3</a>",
         "http, https, mailto and places in the page stay"},
        {a, "<a href=\"ftp://x.test/\">1</a><a href=//x.test/>2</a><a href=\"file:///etc/passwd\">3</a><a href=\"\">4</a>",
         "<a>1</a><a>2</a><a>3</a><a>4</a>", "other schemes, addresses without one and empty ones go"},
        {a, "<a href=\"&#x68;ttp&colon;//x.test/\">1</a><a href=\" java&Tab;script:x\">2</a>",
         "<a href=\"&#x68;ttp&colon;//x.test/\">1</a><a>2</a>", "references are read as a browser reads them"},
        {a, "<img src=\"data:image/png;base64,iVBORw0K\"><img src=\"DATA:Image/GIF;base64,R0lG\">",
         "<img src=\"data:image/png;base64,iVBORw0K\"><img src=\"DATA:Image/GIF;base64,R0lG\">", "data: raster images stay"},
        {a, "<img src=\"data:image/svg+xml;base64,PHN2Zz4=\"><img src=\"data:text/html,x\">", "<img><img>",
         "a data: image that is a document goes"},
        {a, "<img src=\"file:///home/u/x.png\"><img src=\"\\\\host\\share\\x.png\"><img src=x.png>", "<img><img><img>",
         "local files, shares and relative addresses are no image of the mail"},
        {a, "<blockquote cite=\"javascript:x\">q</blockquote><img usemap=#m src=cid:i>",
         "<blockquote>q</blockquote><img usemap=#m src=cid:i>", "cite and usemap are links"},
        {a, "<video src=\"data:video/mp4;base64,AAAA\" poster=cid:p controls></video>",
         "<video poster=\"cid:p\" controls=\"\"></video>", "media take no data:, posters are images"},
    });
}

// Remote content blocked: nothing a viewer would fetch by itself stays,
// whatever attribute or style carries it; cid: parts, data: images and
// links stay.
TEST(HtmlStrip, RemoteContentBlocksEveryFetch)
{
    // The remote-content bit without the allow-list. Elements stay here even when nothing but
    // their address goes, so these rows show which attributes the blocking itself removes; an
    // iframe, for instance, remains as an empty tag.
    const uint32_t r = 0x20000;
    // The same bit plus 0x10, to see that the two rules work on one document without getting in
    // each other's way.
    const uint32_t both = 0x20010;
    // In a style only the offending declaration goes: "color:red;background:url(...)" keeps
    // "color:red;" with its semicolon, and the whole attribute goes only when nothing is left in
    // it. A relative address counts as remote, since a base element can turn it into any address.
    // The last two rows are the counterparts: without the bit a web image stays, and switching
    // images off takes even a cid: source.
    run_cases({
        {r, "<img src=\"http://x.test/a.png\" srcset=\"http://x.test/b.png 2x\" alt=a>", "<img alt=\"a\">",
         "img's src and srcset"},
        {r, "<img src=\"cid:a\" srcset=\"data:image/png;base64,AAAA 2x\">",
         "<img src=\"cid:a\" srcset=\"data:image/png;base64,AAAA 2x\">", "embedded images stay"},
        {r, "<picture><source srcset=\"http://x.test/a.webp\"><img src=cid:b></picture>",
         "<picture><source><img src=cid:b></picture>", "picture's sources"},
        {r, "<video poster=\"http://x.test/p.png\" src=\"http://x.test/v.mp4\" controls></video>",
         "<video controls=\"\"></video>", "a video's poster and source"},
        {r, "<input type=image src=http://x.test/i.png>", "<input type=\"image\">", "an image button"},
        {r, "<table background=\"http://x.test/bg.png\"><tr><td background=//x.test/c.png>x",
         "<table><tr><td>x", "backgrounds, also without a scheme"},
        {r, "<body background=http://x.test/b.png bgcolor=red>", "<body bgcolor=\"red\">", "the body's background"},
        {r, "<p style=\"color:red;background:url(http://x.test/t.png)\">", "<p style=\"color:red;\">",
         "url() in an inline style"},
        {r, "<div style=\"background:image-set('http://x.test/a.png' 1x)\">", "<div>",
         "image-set() in an inline style: nothing of the style stays"},
        {r, "<p style=\"color:red\" style=\"background:url(http://x.test/t.png)\">", "<p style=\"color:red\">",
         "a repeated style goes: a browser reads the first"},
        {r, "<style>p{color:red;background-image:url('http://x.test/t.png')}@import url(http://x.test/s.css);</style>",
         "<style>p{color:red;}</style>", "url() and @import in a style sheet"},
        {r, "<a href=\"http://x.test/\">link</a>", "<a href=\"http://x.test/\">link</a>", "links are not fetched"},
        {r, "<link rel=stylesheet href=http://x.test/s.css><iframe src=\"http://x.test/\"></iframe>",
         "<link rel=\"stylesheet\"><iframe></iframe>", "style sheets and frames"},
        {r, "<img src=\"a.png\">", "<img>", "a relative address (a base tag may point it anywhere)"},
        {r, "<meta http-equiv=refresh content=\"0;url=http://x.test/\">", "<meta http-equiv=\"refresh\">",
         "a refresh's address"},
        {r, "<svg><image href=\"http://x.test/a.png\"/><use xlink:href=\"http://x.test/s.svg#a\"/></svg>",
         "<svg><image /><use /></svg>", "SVG's images and uses"},
        {both, "<img src=\"http://x.test/a.png\" alt=a><img src=\"data:image/gif;base64,R0lGOD\"><img src=\"cid:x\">",
         "<img alt=\"a\"><img src=\"data:image/gif;base64,R0lGOD\"><img src=\"cid:x\">", "with the allow-list"},
        {0x10, "<img src=\"http://x.test/a.png\">", "<img src=\"http://x.test/a.png\">",
         "without the option the web's images stay"},
        {0x1, "<img src=cid:a srcset=\"cid:b 2x\" alt=c>", "<img alt=\"c\">",
         "images off: img loses srcset with src, it is the same picture"},
    });
}

// The mail's own content survives the viewer's cleaning byte for byte.
TEST(HtmlStrip, CleanMailStaysAsItWas)
{
    // Each piece sits next to a rule that must not fire. The web and mailto links already have
    // target="_blank", so adding one changes nothing; the <!-- inside the style element is style
    // text, not a comment to drop; the background and the url() point to cid: parts; and "&lt;"
    // must not be decoded or escaped again. Line ends are CRLF, so a change of those would be
    // noticed too.
    const std::string mail =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
        "<html><head><title>News &amp; offers</title>\r\n"
        "<style type=\"text/css\"><!--\r\np { margin: 0 0 8px }\r\ntd { font: 12px Arial; color: #333 }\r\n"
        "@media (max-width: 600px) { table { width: 100% } }\r\n--></style></head>\r\n"
        "<body bgcolor=\"#ffffff\" text=\"#000000\"><center>\r\n"
        "<table width=\"600\" cellpadding=\"4\" border=\"0\" background=\"cid:bg@x\"><tr>"
        "<td style=\"color:#333; background: url(cid:dots@x) repeat-x\" valign=\"top\">"
        "<p>Hello <b>there</b>, see <a href=\"https://x.test/a?b=1&amp;c=2\" target=\"_blank\">this</a>.</p>"
        "<img src=\"cid:logo@x\" width=\"20\" height=\"20\" alt=\"logo\" border=\"0\"></td></tr></table>\r\n"
        "<ul><li>one</li><li>two &lt; three</li></ul><hr size=\"1\">"
        "<font face=\"Verdana\" size=\"1\" color=\"#999999\">Unsubscribe: "
        "<a href=\"mailto:off@x.test?subject=off\" target=\"_blank\">mail us</a></font>\r\n"
        "</center></body></html>\r\n";
    // None of these sets has a bit that removes or renames html, head, body or style, so the whole
    // frame of the mail must come back. A set with 0x8000 could not be listed here, as it turns
    // the body into a div.
    for (uint32_t options : {0x073Au, 0x0138u, 0x0338u, 0x1073Au, 0x10u}) {
        SCOPED_TRACE(options);
        EXPECT_EQ(stripped(mail, options), mail);
    }
}

// The examples of what got past the old stripper: nothing of them survives
// under any option set that cleans.
TEST(HtmlStrip, KnownBypassesGoUnderEveryOptionSet)
{
    struct Row {
        const char* html;
        std::vector<const char*> gone;
    } rows[] = {
        {"<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>", {"data:"}},
        {"<form action=http://evil.test/><input type=password></form>", {"form", "input", "password"}},
        {"<base href=\"http://evil.test/\">", {"base", "evil"}},
        {"<link rel=import href=http://evil.test/x.html>", {"link", "import"}},
        {"<div style=\"width:expression(alert(1))\">x</div>", {"expression"}},
        {"<div style=\"width:exp/**/ression(alert(1))\">x</div>", {"ression"}},
        {"<div style=\"background:\\75rl(javascript:alert(1))\">x</div>", {"javascript"}},
        {"<div style=\"behavior:url(x.htc)\">x</div>", {"behavior"}},
        {"<style>@\\69mport 'http://evil.test/x.css';p{-moz-binding:url(x.xml#b)}</style>", {"mport", "binding"}},
    };
    // Every set in this list includes 0x10. What they have beyond that differs widely, which shows
    // that no other option brings back what the allow-list takes out.
    for (const Row& r : rows)
        for (uint32_t options : {0x10u, 0x073Au, 0x0138u, 0x0338u, 0x1073Au, 0xF6D8u, 0x1FFFBu, 0x3FFFBu}) {
            // The option set is printed in decimal, so a failure under 0x10 reads "under 16".
            SCOPED_TRACE(std::string(r.html) + " under " + std::to_string(options));
            const std::string out = stripped(r.html, options);
            for (const char* word : r.gone)
                EXPECT_EQ(out.find(word), std::string::npos) << out;
        }
}

namespace {

// UTF-8 text in a code page, and back.
std::string encoded(const std::string& utf8, int codepage)
{
    // Goes by way of wide characters, since each conversion has a code page on one side only. The
    // length is passed along, so zero bytes in a sample do not cut it short. A failed conversion
    // is recorded as a test failure here, but the function still returns whatever it has.
    String wide;
    String out;
    EXPECT_TRUE(multibyte_to_wide(utf8.data(), static_cast<int>(utf8.size()), wide, CP_UTF8_CODEPAGE));
    EXPECT_TRUE(wide_string_to_multibyte(wide, out, codepage, nullptr, 0));
    return str(out);
}

// The opposite way: bytes in the given code page to UTF-8, so that expected results can be written
// as readable text. A byte-order mark is decoded like any other character, which is why the UTF-16
// rows with a mark expect \xEF\xBB\xBF in front.
std::string decoded(const std::string& bytes, int codepage)
{
    String wide;
    String out;
    EXPECT_TRUE(multibyte_to_wide(bytes.data(), static_cast<int>(bytes.size()), wide, codepage));
    EXPECT_TRUE(wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0));
    return str(out);
}

// Pairs each character with a zero byte: '<' becomes 3C 00 in little-endian and 00 3C in
// big-endian order. This is right only for characters that fit in one byte. It writes no
// byte-order mark; rows that want one put it in front themselves.
std::string utf16(const std::string& ascii, bool big_endian)
{
    std::string out;
    for (char c : ascii) {
        out += big_endian ? '\0' : c;
        out += big_endian ? c : '\0';
    }
    return out;
}

} // namespace

// Cleaning reads characters, not bytes: a document is read in the code
// page the program reads it in for display, cleaned there and written back
// in it; one that cannot be decoded is refused.
TEST(HtmlStrip, CleansCharactersNotBytes)
{
    // Shared by a row's input and its expected output, because the declaration has to survive:
    // without it the cleaned bytes would no longer be read as UTF-7. In that encoding "+ADw-" is
    // '<', "+AD4-" is '>' and "+AD0-" is '=', so the script in the first row has no angle bracket
    // among its bytes.
    const std::string utf7_meta = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-7\">"
                                  "</head><body>";
    struct Row {
        std::string in;
        uint32_t options;
        // With -1 the caller names no code page, and the rows then depend on the document's own
        // mark or declaration. Otherwise the caller's page is used: under a UTF-8 caller the
        // koi8-r declaration is not followed and is removed, so that the result cannot be read
        // differently later.
        int caller;     // the caller's code page
        bool refused;
        // Not used for a refused document, where the rows put 0 and an empty text in this field
        // and the next.
        int read_as;    // the code page the result is read back in
        // One expected text spells two question marks as "?\?": followed by '<' they would form a
        // trigraph in older C++ and be read as another character.
        std::string out; // the result's characters, as UTF-8
        const char* note;
    } rows[] = {
        {utf7_meta + "+ADw-script+AD4-alert(1)+ADw-/script+AD4-+ADw-b+AD4-x+ADw-/b+AD4-</body></html>", 0x10, -1,
         false, CP_UTF7_CODEPAGE, utf7_meta + "<b>x</b></body></html>",
         "UTF-7 declared in the head: decoded, cleaned, the declaration kept"},
        {"+ADw-img src+AD0-x onerror+AD0-alert(1)+AD4-", 0x10, CP_UTF7_CODEPAGE, false, CP_UTF7_CODEPAGE, "<img>",
         "UTF-7 as the caller's charset"},
        {"\xFF\xFE" + utf16("<script>alert(1)</script><p onclick=x>t</p>", false), 0x10, -1, false, CP_UTF16LE,
         "\xEF\xBB\xBF<p>t</p>", "UTF-16LE with its byte-order mark, which stays"},
        {"\xFE\xFF" + utf16("<img src=cid:a onerror=alert(1)>", true), 0x10, -1, false, CP_UTF16BE,
         "\xEF\xBB\xBF<img src=\"cid:a\">", "UTF-16BE with its byte-order mark"},
        {utf16("<b onmouseover=alert(1)>t</b>", false), 0x10, CP_UTF16LE, false, CP_UTF16LE, "<b>t</b>",
         "UTF-16 as the caller's charset, without a mark"},
        {"<scr\x1b(Bipt>alert(1)</scr\x1b(Bipt><b>x</b>", 0x10, 50220, false, 50220, "<b>x</b>",
         "ISO-2022-JP: an escape sequence inside a name is no part of it"},
        {"<\xFF<img alt=\"><img src=http://x.test/a.png>\">", 0x20000, 50220, false, 50220,
         "<?<img alt=\"><img>\">",
         "a byte that forms no character is written '?', and the walk reads the \"<?\" that makes, which a browser "
         "ends at the '>' inside the quotes"},
        {"<i>\x1b\x1b</i><b>x</b>", 0x10, 50220, false, 50220, "<i>?\?</i><b>x</b>",
         "a stray escape of ISO-2022-JP is no character: written as itself it would shift the reading of what "
         "follows"},
        {encoded("<script>alert(1)</script><b>\xC3\xA9</b>", 37), 0x10, 37, false, 37, "<b>\xC3\xA9</b>",
         "EBCDIC, where no markup is ASCII"},
        {"<head><meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\" id=m></head>\xE1", 0x10, -1, false,
         20866, "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"></head>\xD0\x90",
         "a charset that reads ASCII as ASCII is cleaned in its bytes; its declaration stays"},
        {"<head><meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\"></head>x", 0x10, CP_UTF8_CODEPAGE,
         false, CP_UTF8_CODEPAGE, "<head></head>x", "a UTF-8 caller reads no declaration: it goes"},
        {"<head><meta http-equiv=Content-Type content=\"text/html; charset=x-iscii-de\"></head>x", 0x10, -1, true, 0,
         "", "a declared charset that cannot be decoded: refused"},
        {"<b>x</b>", 0x3800, 57002, true, 0, "", "the caller's charset cannot be decoded: refused under any options"},
        {"<b>x</b>", 0, 57002, false, CP_WINDOWS_1252, "<b>x</b>", "no options: nothing happens"},
        {"<body><meta http-equiv=Content-Type content=\"text/html; charset=utf-7\">+ADw-img src+AD0-http://x.test/a+AD4-",
         0x20800, -1, true, 0, "",
         "a removal that makes the result read in another code page twice over: refused"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        String html = s8(r.in);
        // The result tells whether the document could be cleaned at all, not whether something was
        // removed: the row with no options expects true although nothing changes.
        EXPECT_EQ(html_active_content_strip(html, r.options, r.caller), !r.refused);
        // A refused document must come back empty, so a caller that overlooks the result has no
        // uncleaned markup to show. There is nothing to decode then, and the code page of the row
        // is only a placeholder.
        if (r.refused) {
            EXPECT_EQ(html.length, 0);
            continue;
        }
        // Compared as characters after decoding, which checks two things at once: that the right
        // markup went and that the rest was written back in the code page it will be read in.
        EXPECT_EQ(decoded(str(html), r.read_as), r.out);
    }
}

namespace {

std::string data_dir_corpus() { return data_dir() + "corpus/"; }

// Python's name of a charset of the corpus.
std::string python_codec(const std::string& charset)
{
    // Parts without a charset and those marked us-ascii are read as Latin-1, because that codec
    // gives every byte a character. Python's ascii codec would stop at the first byte above 0x7F.
    return charset.empty() ? "latin-1" : charset == "us-ascii" ? "latin-1" : charset;
}

// One cleaned document for the checker. Mode and codec go into a header line separated by blanks,
// so neither may contain one; the note is not sent and only serves the failure message.
struct Record {
    std::string mode; // allow, remote, both
    std::string codec;
    std::string bytes;
    std::string note;
};

// Names the rules a cleaned document has to meet. The last branch also catches a set with neither
// bit, which would be labelled "remote", so the function is meant only for sets that have at least
// one of the two.
std::string mode_of(uint32_t options)
{
    const bool allow = options & HTML_STRIP_SCRIPTS;
    const bool remote = options & HTML_STRIP_REMOTE_CONTENT;
    return allow && remote ? "both" : allow ? "allow" : "remote";
}

// Runs the checker over the records: one "ok" line each.
void expect_html5_ok(const std::vector<Record>& records)
{
    // An unset and an empty TMPDIR both fall back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/strip_html5_XXXXXX";
    // mkstemp replaces the six X in place, so the path names the real file only after this call,
    // and the X must stay at the end of the template.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    std::string all;
    // The byte count in the header is what separates records: "allow latin-1 12", a line end, then
    // exactly 12 bytes and at once the next header. Documents may therefore contain line ends and
    // zero bytes, which any separator could be confused with.
    for (const Record& r : records)
        all += r.mode + ' ' + r.codec + ' ' + std::to_string(r.bytes.size()) + '\n' + r.bytes;
    ASSERT_EQ(write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    close(fd);
    // Error output is merged into the lines. If the checker stops with a Python traceback, the
    // number of lines is wrong and the last one, shown by the check below, says why.
    const auto lines =
        test_support::command_lines("/usr/bin/python3 " + data_dir() + "strip_html5_check.py " + path + " 2>&1");
    // Removed before the results are checked, because a failing ASSERT returns at once and would
    // leave the file behind.
    std::remove(path.c_str());
    // Has to come before the loop, which takes line i as the verdict on record i and would pair
    // them wrongly, or read past the records, if the numbers differed.
    ASSERT_EQ(lines.size(), records.size()) << (lines.empty() ? "" : lines.back());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(records[i].note);
        EXPECT_EQ(lines[i], "ok");
    }
}

// The output is "1" only when the import worked. A missing interpreter prints nothing on this
// channel and so counts as missing too, and the tests are skipped instead of failing.
bool html5lib_missing()
{
    return test_support::command_output("/usr/bin/python3 -c 'import html5lib; print(1)' 2>/dev/null") != "1\n";
}

// 0x1FFFB is all the lower 17 bits except 0x4, and 0x3FFFB adds 0x20000 to it. 0x20000 alone is
// the one entry without 0x10, so it is the only one checked for remote content without the
// allow-list. A new entry needs at least one of these two bits for its mode to be right.
const uint32_t k_cleaning_sets[] = {0x1FFFB, 0x10, 0x073A, 0x0138, 0x0338, 0x1073A, 0xF6D8, 0x20000, 0x2073A, 0x3FFFB};

} // namespace

// The filter-evasion corpus (data/strip_hostile.txt, one sample a line,
// "\n" and "\0" written as escapes) cleaned under each option set that
// cleans and re-read by html5lib: no script, event attribute, forbidden
// element or address of a forbidden scheme comes out, and with remote
// content blocked nothing that a browser would fetch by itself.
TEST(HtmlStrip, Html5ParserFindsNoActiveContent)
{
    if (html5lib_missing())
        GTEST_SKIP() << "python3-html5lib is not installed";
    std::vector<std::string> samples;
    for (const std::string& line : test_support::text_lines(test_world::read_all(data_dir() + "strip_hostile.txt"))) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string sample;
        for (size_t i = 0; i < line.size(); ++i) {
            // Only these two escapes are decoded. A backslash before anything else, or at the end
            // of the line, stays as it is, which keeps CSS escapes such as \75 intact. A sample
            // therefore cannot contain a literal backslash followed by n or 0.
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == '0')) {
                sample += line[i + 1] == 'n' ? '\n' : '\0';
                ++i;
            } else {
                sample += line[i];
            }
        }
        samples.push_back(sample);
    }
    // Keeps the test from passing on nothing: with a truncated sample file the loops below would
    // run over few records or none, and each of those could still be "ok".
    ASSERT_GT(samples.size(), 150u);

    // Every sample gives 13 records: one for each of the ten option sets, one in UTF-16 and two in
    // UTF-7. They are gathered first and checked in one go at the end.
    std::vector<Record> records;
    for (uint32_t options : k_cleaning_sets)
        for (const std::string& s : samples)
            records.push_back({mode_of(options), "latin-1", stripped(s, options),
                               "options " + std::to_string(options) + ", sample: " + s});
    // The same samples where no byte spells their markup: in UTF-16 with
    // its mark, and in UTF-7 declared in the head (read back in UTF-7, and
    // as the 8-bit bytes a reader that ignores the declaration sees).
    const std::string utf7_meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-7\">";
    for (const std::string& s : samples) {
        std::string utf8;
        // Characters from 0x80 up take two bytes in UTF-8: 0xE9 becomes 0xC3 (0xC0 with the top
        // two bits, 3) and 0xA9 (0x80 with the low six bits, 0x29). Without this step the
        // conversion to the other code pages would be given bytes that are not valid UTF-8.
        for (unsigned char c : s) // the samples' bytes as Latin-1 characters
            utf8 += c < 0x80 ? std::string(1, static_cast<char>(c))
                             : std::string{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        String html = s8("\xFF\xFE" + encoded(utf8, CP_UTF16LE));
        // An ASSERT because a refused document comes back empty: the checker would then have
        // nothing to look at, and the record would prove nothing.
        ASSERT_TRUE(html_active_content_strip(html, 0x073A, -1));
        records.push_back({"allow", "utf-16", str(html), "UTF-16, sample: " + s});
        html = s8(utf7_meta + encoded(utf8, CP_UTF7_CODEPAGE));
        ASSERT_TRUE(html_active_content_strip(html, 0x073A, -1));
        // The same cleaned bytes are recorded twice, under two codecs, because both readings have
        // to hold: markup may neither be left in its UTF-7 form nor appear when the bytes are
        // taken one by one.
        records.push_back({"allow", "utf-7", str(html), "UTF-7, sample: " + s});
        records.push_back({"allow", "latin-1", str(html), "UTF-7 read as 8-bit, sample: " + s});
    }
    expect_html5_ok(records);
}

// The mail corpus in its own charsets (UTF-16, ISO-2022-JP, Shift_JIS,
// Big5, KOI8-R, ...): each part cleaned in its code page and read back in
// it by html5lib.
TEST(HtmlStrip, Html5ParserFindsNoActiveContentInTheMailCorpus)
{
    if (html5lib_missing())
        GTEST_SKIP() << "python3-html5lib is not installed";
    std::vector<Record> records;
    std::istringstream manifest(test_world::read_all(data_dir_corpus() + "manifest.txt"));
    std::string line;
    int parts = 0;
    while (std::getline(manifest, line)) {
        // Each line is a file name, optionally followed by a blank and a charset. Without a blank,
        // find gives npos, the first substr then takes the whole line as the name, and the charset
        // stays empty.
        const size_t space = line.find(' ');
        const std::string file = line.substr(0, space);
        const std::string charset = space == std::string::npos ? "" : line.substr(space + 1);
        if (file.empty())
            continue;
        ++parts;
        const std::string bytes = test_world::read_all(data_dir_corpus() + file);
        // One set for each mode of the checker: 0x073A gives "allow", 0x3FFFB "both" and 0x20000
        // "remote".
        for (uint32_t options : {0x073Au, 0x3FFFBu, 0x20000u}) {
            // A new copy for each option set, as the cleaner changes the text in place and the
            // second set would otherwise start from the output of the first.
            String html = s8(bytes);
            // Every part of the corpus has to be in a charset the program can decode; one that is
            // refused ends the test here and names the file.
            ASSERT_TRUE(html_active_content_strip(html, options, charset_codepage(charset.c_str()))) << file;
            records.push_back({mode_of(options), python_codec(charset), str(html),
                               file + " (" + charset + ") under " + std::to_string(options)});
        }
    }
    // Guards against a manifest that is missing or cut short. At least 91 parts are needed, which
    // makes 273 records with three option sets each.
    ASSERT_GT(parts, 90);
    expect_html5_ok(records);
}
