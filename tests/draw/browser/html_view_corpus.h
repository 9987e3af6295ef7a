#pragma once
// The hostile documents the HTML view is tested with: what has broken
// layout engines (zero spans, deep nesting, unclosed inline elements, huge
// sizes, gradients), bytes that are no text (NUL, bad UTF-8), markup cut
// short, and the active content that must never reach the engine. The
// fuzz target's seeds (fuzz/seeds/html_view_fuzz) hold the same kinds.

#include <string>
#include <utility>
#include <vector>

namespace html_view_corpus {

// A literal with its NUL bytes.
template <size_t N>
std::string bytes(const char (&s)[N])
{
    return std::string(s, N - 1);
}

inline std::string nested(const std::string& tag, int count, const std::string& text)
{
    std::string s;
    s.reserve(static_cast<size_t>(count) * (tag.size() * 2 + 5) + text.size());
    for (int i = 0; i < count; ++i)
        s += "<" + tag + ">";
    s += text;
    for (int i = 0; i < count; ++i)
        s += "</" + tag + ">";
    return s;
}

inline std::string unclosed(const std::string& tag, int count, const std::string& text)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<" + tag + ">" + text;
    return s;
}

inline std::string nested_tables(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<table border=1 width=100%><tr><td>cell " + std::to_string(i);
    return s;
}

// Tables opened in the cell before, never closed, as a message of `bytes`
// bytes (each one's cell holding one word, "cell", and a line feed).
inline std::string unclosed_tables(size_t bytes, const std::string& table = "<table border=1 width=100%>")
{
    std::string s;
    const std::string unit = table + "<tr><td>cell\n";
    while (s.size() + unit.size() <= bytes)
        s += unit;
    return s;
}

// Past the layout budget although small: 8 tables of two columns sized by
// their content (with a caption and columns), then words enough that the
// innermost levels become divs.
inline std::string tables_past_budget()
{
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "<table><caption>c</caption><colgroup><col></colgroup><tr><th>h</th><td>";
    for (int i = 0; i < 200; ++i)
        s += "word ";
    return s;
}

inline std::vector<std::pair<std::string, std::string>> hostile()
{
    std::vector<std::pair<std::string, std::string>> docs = {
        {"zero and negative spans",
         "<table><tr><td rowspan=0>a<td colspan=0>b<td rowspan=-1 colspan=99999>c</tr><tr><td>d</table>"},
        {"huge sizes", "<div style=\"font-size:99999px;border:99999px solid red;width:99999999px\">big</div>"
                       "<table border=100000 cellpadding=100000 width=99999999><tr><td height=99999999>x</table>"
                       "<font size=+99>f</font><hr size=99999>"},
        {"gradients", "<div style=\"background:linear-gradient(red,blue);height:20px\">g</div>"
                      "<p style=\"background-image:-webkit-gradient(linear, left top, left bottom, from(#fff), to(#000))\">w</p>"},
        {"NUL and bad UTF-8", bytes("a\0b\xff\xfe<b\0>c\xc3</b>\xe2\x82<p title=\"\0\xff\">d")},
        {"open comment", "text<!-- never closed <b>bold</b>"},
        {"open tags", "<div><p><b><i><u><table><tr><td><ul><li><a href=#x>"},
        {"script in every form", "<script>a()</script><SCRIPT/src=x></SCRIPT><img src=x onerror=alert(1)>"
                                 "<a href=javascript:alert(1)>j</a><body onload=x()><svg onload=x()>"},
        {"misnested formatting", "<b><i>1</b>2<p>3</i>4</p><a href=#1>5<a href=#2>6<div>7</a>8</div>"},
        {"tables in the wrong places", "<table><caption>c<table><tr><td>in</table>t<tr><b>f</b><td>1<table>"
                                       "<col><colgroup>x<col></colgroup><tbody><td>2</td></tbody></table>"},
        {"lists and headings", "<ul><li>a<li>b<ol><li>c</ul><dd>d<dt>e<h1>f<h2>g<h3>h</h1>i"},
        {"remote everything", "<body background=\"http://127.0.0.1:9/bg.png\"><img src=\"http://127.0.0.1:9/a.png\" "
                              "srcset=\"http://127.0.0.1:9/b.png 2x\"><div style=\"background:url(http://127.0.0.1:9/c.png)\">"
                              "</div><style>@import url(http://127.0.0.1:9/d.css); p{background:url('http://127.0.0.1:9/e.png')}</style>"},
        {"local files", "<img src=\"file:///etc/passwd\"><img src=\"file:///dev/zero\"><img src=\"cid:../../x\">"
                        "<img src=\"../../../../etc/shadow\"><link rel=stylesheet href=\"file:///dev/zero\">"},
        {"pre and xmp", "<pre>\n\nline</pre><xmp><b>raw</b></xmp><plaintext><i>rest</i>"},
        {"entities", "&amp;&lt;&gt;&quot;&#0;&#x0d;&#128;&#x10FFFF;&#xD800;&nbsp;&copy;&unknown;&"},
        {"attributes", "<p id=a id=b class='x' style='color:red' STYLE='color:blue' data-nid=9 onclick=y>p</p>"
                       "<a href=\"http://x/&quot;onmouseover=&quot;a\" title='\"<>&'>q</a>"},
    };
    docs.emplace_back("deep divs", nested("div", 50000, "deep"));
    docs.emplace_back("unclosed b", unclosed("b", 100000, "x"));
    docs.emplace_back("deep tables", nested_tables(300));
    docs.emplace_back("tables past the layout budget", tables_past_budget());
    return docs;
}

} // namespace html_view_corpus
