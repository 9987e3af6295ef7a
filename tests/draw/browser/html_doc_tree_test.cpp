// The view's document tree: built by the HTML5 tree rules, cleaned while it
// is built, and written back so that an HTML5 parser (html5lib) reads the
// same tree.

#include "draw/browser/kx_html_doc_tree.h"

#include "tests/draw/browser/html_view_corpus.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace kx;

namespace {

// The body's content as written back, without the doctype, html, head and
// body tags.
std::string body_of(const std::string& html)
{
    // Goes through parse and a serialize with no flags, so what comes back holds neither node
    // numbers nor quirk styles. The cases compare it as an exact string, inserted tags and
    // attribute quoting included.
    HtmlDocTree tree;
    tree.parse(html);
    std::string out;
    tree.serialize(out);
    // The search leaves off the closing bracket because the body tag may carry attributes; the
    // content starts after the next closing bracket.
    const size_t open = out.find("<body");
    const size_t start = out.find('>', open) + 1;
    // Searched from the back, so that the document's own end tag is the one found and not an
    // earlier match in the content.
    const size_t end = out.rfind("</body>");
    return out.substr(start, end - start);
}

// How many tables stand one inside another at most.
int table_levels(const HtmlDocTree& tree)
{
    int deepest = 0;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        if (tree.nodes[i].name != "table")
            continue;
        int levels = 0;
        // The walk starts at the table itself, so a lone table counts 1 and a table in a cell of
        // another counts 2. The root's negative parent ends it, and a tree without tables gives 0.
        for (int32_t p = static_cast<int32_t>(i); p >= 0; p = tree.nodes[static_cast<size_t>(p)].parent)
            levels += tree.nodes[static_cast<size_t>(p)].name == "table" ? 1 : 0;
        deepest = std::max(deepest, levels);
    }
    return deepest;
}

// Counts matches that do not overlap: "aa" occurs once in "aaa". The word must not be empty, as
// the search would then find the same place again without end.
size_t count_of(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

// The text of every text node, in tree order.
std::string text_of(const HtmlDocTree& tree, int32_t id = HtmlDocTree::BODY)
{
    // A node's own text comes before that of its children, which gives document order. The
    // recursion goes as deep as the tree, so it relies on the depth cap that parse keeps. With the
    // default id, only text under the body is gathered.
    const HtmlDocNode& n = tree.nodes[static_cast<size_t>(id)];
    std::string out = n.text;
    for (int32_t kid : n.children)
        out += text_of(tree, kid);
    return out;
}

// Every table part stands where a table's part stands: a cell in a row,
// a row in a row group or table, a group or caption in a table.
bool table_parts_in_tables(const HtmlDocTree& tree)
{
    for (const HtmlDocNode& n : tree.nodes) {
        // A node without a parent has nothing to be checked against, and its negative index must
        // not reach the lookup below.
        if (n.parent < 0)
            continue;
        const std::string& up = tree.nodes[static_cast<size_t>(n.parent)].name;
        if ((n.name == "td" || n.name == "th") && up != "tr")
            return false;
        // A row right under a table is accepted too, although the parser puts a tbody between them
        // when it builds from markup.
        if (n.name == "tr" && up != "tbody" && up != "thead" && up != "tfoot" && up != "table")
            return false;
        if ((n.name == "tbody" || n.name == "thead" || n.name == "tfoot" || n.name == "caption" ||
             n.name == "colgroup") &&
            up != "table")
            return false;
    }
    return true;
}

// One input and the exact body expected from it. The html is a std::string, not a char pointer, so
// that it can hold NUL bytes. The quirks test leaves the body empty and lists the fragments it
// wants in a table of its own.
struct Case {
    const char* note;
    std::string html;
    std::string body;
};

TEST(HtmlDocTree, BuildsWhereAnHtml5ParserBuilds)
{
    // Two rows need a second look. In the b and i row, the end of b closes i as well, so i is
    // opened again around y alone. In the pre row, an HTML5 parser drops the first line feed after
    // the tag, so both must be written for one to survive the next reading.
    const Case cases[] = {
        {"a block closes the open paragraph", "<p>a<div>b</div>", "<p>a</p><div>b</div>"},
        {"a table closes it too (standards mode)", "<p>a<table><tr><td>b</table>",
         "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table>"},
        {"rows get a tbody, cells a row", "<table><td>x</table>",
         "<table><tbody><tr><td>x</td></tr></tbody></table>"},
        {"a new cell closes the open one", "<table><tr><td>a<td>b</table>",
         "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"},
        {"text a table may not hold goes before it", "<table>junk<tr><td>x</td></tr></table>",
         "junk<table><tbody><tr><td>x</td></tr></tbody></table>"},
        {"so does an element, with its content", "<table><tr><b>bold</b><td>x</table>",
         "<b>bold</b><table><tbody><tr><td>x</td></tr></tbody></table>"},
        {"a table in a row's place ends the first", "<table><tr><table><tr><td>2</table>",
         "<table><tbody><tr></tr></tbody></table><table><tbody><tr><td>2</td></tr></tbody></table>"},
        {"cells outside tables are no cells", "<td>x</td><tr>y", "xy"},
        {"a list item closes the one before", "<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
        {"but not across a nested list", "<ul><li>a<ul><li>b</ul></ul>",
         "<ul><li>a<ul><li>b</li></ul></li></ul>"},
        {"a heading right after a heading closes it", "<h1>a<h2>b", "<h1>a</h1><h2>b</h2>"},
        {"a link inside a link closes the first", "<a href=\"#1\">a<a href=\"#2\">b</a>",
         "<a href=\"#1\">a</a><a href=\"#2\">b</a>"},
        {"formatting closed by another's end opens again", "<b><i>x</b>y</i>",
         "<b><i>x</i></b><i>y</i>"},
        {"a pre's first line feed is the parser's", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
        {"xmp shows its markup as text", "<xmp><b>x</b></xmp>", "<pre>&lt;b&gt;x&lt;/b&gt;</pre>"},
        {"comments and the doctype go", "<!doctype html>a<!-- c -->b", "ab"},
        {"a stray end tag changes nothing", "a</div></p>b", "ab"},
        {"a tag cut by the end is no tag", "a<b title=\"x", "a"},
    };
    // The trace puts the case's note into a failure message, and EXPECT rather than ASSERT lets
    // the remaining cases run after one fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(body_of(c.html), c.body);
    }
}

TEST(HtmlDocTree, NothingActiveReachesTheTree)
{
    // The rows show three treatments. Scripts, objects, frames and svg go with their content; a
    // form goes but its plain text stays; a link or paragraph stays and loses just the attribute.
    // The script link starts with a blank and has a tab, written as a reference, inside its
    // scheme: it is caught only if the check looks at the decoded value and ignores such
    // characters.
    const Case cases[] = {
        {"script with its text", "<script>alert(1)</script>ok", "ok"},
        {"an unclosed script takes the rest", "ok<script>alert(1)", "ok"},
        {"event attributes", "<img src=\"a.png\" onerror=\"alert(1)\" OnLoad=x>", "<img src=\"a.png\">"},
        {"script links", "<a href=\" jav&#9;ascript:alert(1)\">x</a>", "<a>x</a>"},
        {"file links", "<a href=\"file:///etc/passwd\">x</a>", "<a>x</a>"},
        {"objects with their content", "<object data=x><param name=a>fallback</object>after", "after"},
        {"embeds and applets", "<embed src=x.swf><applet code=x>a</applet>b", "b"},
        {"frames", "<iframe src=\"http://x/\">no frames</iframe><frameset><frame src=y></frameset>z", "z"},
        {"forms keep their text, not their fields", "<form action=\"http://x/\"><input name=a>text<textarea>t</textarea></form>",
         "text"},
        {"svg and math go whole", "<svg><script>alert(1)</script><text>t</text></svg><math>m</math>z", "z"},
        {"noscript is read as markup, scripts being off", "<noscript><b>x</b></noscript>", "<b>x</b>"},
        {"our own node numbers are not taken from outside", "<p data-nid=\"7\" id=\"a\">x</p>",
         "<p id=\"a\">x</p>"},
        {"meta refresh and style sheet links", "<meta http-equiv=refresh content=\"0;url=http://x/\"><link rel=stylesheet href=http://x/a.css>t",
         "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(body_of(c.html), c.body);
    }
}

TEST(HtmlDocTree, ValuesTheEngineCannotTakeAreMended)
{
    // A linear gradient stays only directly in a background or background image and with plain
    // colours as arguments; otherwise the first colour found takes its place, so var(--a), #00f
    // gives #00f. In the row with the split name, replacing the radial gradient by its argument
    // would put "linear-gradien" right before "t(" and so form a new function. The blank written
    // between them prevents that.
    const Case cases[] = {
        {"spans of 0 and below become 1", "<table><tr><td rowspan=0 colspan=-3>x</table>",
         "<table><tbody><tr><td rowspan=\"1\" colspan=\"1\">x</td></tr></tbody></table>"},
        {"huge spans stop at 1000", "<table><tr><td colspan=99999999999>x</table>",
         "<table><tbody><tr><td colspan=\"1000\">x</td></tr></tbody></table>"},
        {"attribute sizes are clamped", "<img width=\"99999999\" height=\"50%\" border=-4 hspace=70000>",
         "<img width=\"10000\" height=\"50%\" border=\"0\" hspace=\"1000\">"},
        {"other gradients become their first colour",
         "<div style=\"background: -moz-linear-gradient(left, #f00, blue)\">x</div>",
         "<div style=\"background: #f00\">x</div>"},
        {"a linear gradient of colours stays in a background",
         "<div style=\"background: linear-gradient(to right, #f00 0%, rgb(0, 0, 255) 40px 60%, navy)\">x</div>",
         "<div style=\"background: linear-gradient(to right, #f00 0%, rgb(0, 0, 255) 40px 60%, navy)\">x</div>"},
        {"and in a background image, at an angle",
         "<div style=\"background-image: LINEAR-GRADIENT(45deg, hsl(120, 50%, 50%), #abc)\">x</div>",
         "<div style=\"background-image: LINEAR-GRADIENT(45deg, hsl(120, 50%, 50%), #abc)\">x</div>"},
        {"a gradient holding a url() is a colour", "<div style=\"background: linear-gradient(#f00, url(x.png))\">x</div>",
         "<div style=\"background: #f00\">x</div>"},
        {"and one holding var()", "<div style=\"background: linear-gradient(var(--a), #00f)\">x</div>",
         "<div style=\"background: #00f\">x</div>"},
        {"nested functions", "<div style=\"background: linear-gradient(rgb(calc(1), 0, 0), #00f)\">x</div>",
         "<div style=\"background: #00f\">x</div>"},
        {"an escape", "<div style=\"background: linear-gradient(#f00, \\75rl(x))\">x</div>",
         "<div style=\"background: #f00\">x</div>"},
        {"a colour put in joins nothing after it",
         "<div style=\"background: radial-gradient(linear-gradien)t(#f00, #00f)\">x</div>",
         "<div style=\"background: linear-gradien t(#f00, #00f)\">x</div>"},
        {"outside a background", "<div style=\"color: linear-gradient(#f00, #00f)\">x</div>",
         "<div style=\"color: #f00\">x</div>"},
        {"inside another function", "<div style=\"background: image(linear-gradient(#f00, #00f))\">x</div>",
         "<div style=\"background: image(#f00)\">x</div>"},
        {"a named first stop", "<div style=\"background-image:radial-gradient(circle at top, navy 10%, red)\">x</div>",
         "<div style=\"background-image:navy\">x</div>"},
        {"CSS lengths are clamped", "<div style=\"width:123456789px;margin:-99999em\">x</div>",
         "<div style=\"width:10000px;margin:-500em\">x</div>"},
        {"font sizes more", "<span style=\"font-size:5000px\">x</span>", "<span style=\"font-size:400px\">x</span>"},
        {"script hooks in CSS go", "<p style=\"color:red;width:expression(alert(1));x:url(javascript:a)\">x</p>",
         "<p style=\"color:red;width:none;x:url(none)\">x</p>"},
        {"references, NUL and bad bytes", html_view_corpus::bytes("a&amp;b&#0;c\0d\xff&#x110000;e&#150;"),
         "a&amp;b\xEF\xBF\xBD" "cd\xEF\xBF\xBD\xEF\xBF\xBD" "e\xE2\x80\x93"},
        {"line ends", "a\r\nb\rc", "a\nb\nc"},
    };
    // Limits depend on the unit and keep the sign: -99999em becomes -500em, while a width stops at
    // 10000px. The span of 99999999999 does not fit 32 bits and must still end at 1000. In the row
    // of references, the zero reference, the byte FF and the number past 10FFFF each become
    // U+FFFD, the raw NUL vanishes, and 150 is read as Windows-1252's en dash.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(body_of(c.html), c.body);
    }
}

TEST(HtmlDocTree, HeadKeepsTitleAndCleanedStyles)
{
    HtmlDocTree tree;
    tree.parse("<html><head><title> Hello &amp;\n  world </title><style><!-- p{color:red;x:expression(1)}"
               " a{background:linear-gradient(#0f0,#00f)} --></style></head><body bgcolor=red onload=\"x()\">t"
               "<title>second</title><style>b{font-size:90000px}</style></body></html>");
    // The reference is decoded, the line feed and blanks inside shrink to one blank, and the ends
    // are trimmed.
    EXPECT_EQ(tree.title(), "Hello & world");
    std::string out;
    tree.serialize(out);
    // The comment marks around the rules are gone but the blanks beside them stay. The expression
    // becomes none, while the gradient is kept, as it stands in a background.
    EXPECT_NE(out.find("<style> p{color:red;x:none} a{background:linear-gradient(#0f0,#00f)} </style>"),
              std::string::npos)
        << out;
    // This style stood in the body. It is written as the last thing in the head, with its font
    // size clamped like an inline one.
    EXPECT_NE(out.find("<style>b{font-size:400px}</style></head>"), std::string::npos) << out;
    // The body is left with its text alone: the handler is dropped, the style has moved to the
    // head and the second title is gone.
    EXPECT_NE(out.find("<body bgcolor=\"red\">t</body>"), std::string::npos) << out;
    EXPECT_EQ(out.find("second"), std::string::npos);
}

TEST(HtmlDocTree, DeepAndUnclosedInputStaysShallowAndKeepsItsText)
{
    const struct {
        const char* note;
        std::string html;
    } cases[] = {
        {"50,000 nested divs", html_view_corpus::nested("div", 50000, "deep")},
        {"100,000 unclosed b", html_view_corpus::unclosed("b", 100000, "bold")},
        {"nested tables", html_view_corpus::nested_tables(400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        HtmlDocTree tree;
        tree.parse(c.html);
        int deepest = 0;
        size_t text = 0;
        for (size_t i = 0; i < tree.nodes.size(); ++i) {
            // Taken over all nodes and not just the innermost one, since the cap must hold on
            // every branch.
            deepest = std::max(deepest, tree.depth(static_cast<int>(i)));
            text += tree.nodes[i].text.size();
        }
        EXPECT_LE(deepest, HTML_TREE_DEPTH_MAX + 1); // a text node under the deepest element
        EXPECT_GT(text, 0u);
    }
    // Text under the cap is all there.
    HtmlDocTree tree;
    // The letter must come out directly between two tags, whatever number of the 1000 divs is
    // kept.
    tree.parse(html_view_corpus::nested("div", 1000, "x"));
    std::string out;
    tree.serialize(out);
    EXPECT_NE(out.find(">x<"), std::string::npos);
}

// Tables laid out inside tables cost the layout engine up to three times
// more for each level: past the budget the innermost levels become divs,
// their text all kept; the outermost tables, and ordinary mail's, keep
// their boxes.
TEST(HtmlDocTree, NestedTablesPastTheLayoutBudgetBecomeDivs)
{
    // levels_max is an upper bound, not the exact depth. The budget weighs the size of the input
    // as well as its nesting: 192 KB of bordered tables may keep two levels, 1 MB of them just
    // one.
    const struct {
        const char* note;
        std::string html;
        int levels_max;
    } past[] = {
        {"192 KB of unclosed bordered tables", html_view_corpus::unclosed_tables(192 * 1024), 2},
        {"1 MB of them", html_view_corpus::unclosed_tables(1024 * 1024), 1},
        {"192 KB of unclosed tables sized by their content", html_view_corpus::unclosed_tables(192 * 1024, "<table>"),
         1},
        {"eight tables of two columns around 200 words", html_view_corpus::tables_past_budget(), 6},
    };
    for (const auto& c : past) {
        SCOPED_TRACE(c.note);
        HtmlDocTree tree;
        tree.parse(c.html);
        EXPECT_LE(table_levels(tree), c.levels_max);
        // A table that becomes a div must take its rows and cells along: a cell left under a div
        // fails here.
        EXPECT_TRUE(table_parts_in_tables(tree));
        // The marks in the tree's text are counted against those in the source, so text lost in
        // the change to divs shows up. An input without one of the marks gives 0 on both sides,
        // which lets both checks run on every case.
        EXPECT_EQ(count_of(text_of(tree), "cell\n"), count_of(c.html, "cell\n"));
        EXPECT_EQ(count_of(text_of(tree), "word "), count_of(c.html, "word "));
    }

    // Over 1 MB, yet one level deep: size alone must not cost a table its box.
    std::string side_by_side;
    while (side_by_side.size() < 1024 * 1024)
        side_by_side += "<table width=600 cellpadding=8><tr><td width=150><b>Section</b><ul><li>a point</li>"
                        "<li>another point</li></ul></td><td><p>A heading paragraph for this part.</p><p>Lorem "
                        "ipsum dolor sit amet, consectetur adipiscing elit.</p></td></tr></table>";
    std::string newsletter = "<table width=100%><tr><td align=center><table width=600><tr><td>"
                             "<table width=100%><tr><td><table><tr><td>";
    // Each pass fills the open cell, adds a picture cell and opens the first cell of the next row.
    // The innermost table thus ends with 201 rows, the last holding only the closing "end" cell.
    for (int i = 0; i < 200; ++i)
        newsletter += "<p>Item " + std::to_string(i) + ": a paragraph of news with <a href=\"https://x.test/\">a "
                      "link</a> and a few more words.</p></td><td><img src=cid:pic width=80></td></tr><tr><td>";
    newsletter += "end</td></tr></table></td></tr></table></td></tr></table></td></tr></table>";
    // The eight tables are left open, so each nests in the cell before it. They hold 20000 words
    // of five bytes, 100,000 bytes in all, and still keep their boxes, having a fixed width and
    // one column.
    std::string fixed_columns;
    for (int i = 0; i < 8; ++i)
        fixed_columns += "<table width=500><tr><td>";
    for (int i = 0; i < 20000; ++i)
        fixed_columns += "word ";
    const struct {
        const char* note;
        std::string html;
        int levels;
    } ordinary[] = {
        {"a newsletter four tables deep", newsletter, 4},
        {"1 MB of tables side by side", side_by_side, 1},
        {"eight one-column tables of fixed width around 100 KB of text", fixed_columns, 8},
        {"a table in a table",
         "<table border=1><tr><td><table><tr><td>in</td><td>x</td></tr></table></td></tr></table>", 2},
    };
    for (const auto& c : ordinary) {
        SCOPED_TRACE(c.note);
        HtmlDocTree tree;
        tree.parse(c.html);
        // Exact here, where the inputs past the budget had only an upper bound: no level may be
        // lost.
        EXPECT_EQ(table_levels(tree), c.levels);
        size_t tables = 0;
        for (const HtmlDocNode& n : tree.nodes)
            tables += n.name == "table" ? 1 : 0;
        // The depth alone would miss a table turned into a div beside a deeper one, so the number
        // of tables must match the source too.
        EXPECT_EQ(tables, count_of(c.html, "<table"));
    }
}

TEST(HtmlDocTree, QuirksBecomeInlineStyle)
{
    const Case cases[] = {
        {"body colours", "<body bgcolor=ffcc00 text=\"#123456\">x", ""},
        {"font sizes count from 3", "<font size=+2 face=Arial color=red>x</font><font size=-9>y</font><font size=5>z</font>", ""},
        {"cell height, padding from the table", "<table cellpadding=7><tr><td height=40 valign=top style=\"padding:1px\">x</table>", ""},
        {"a table inside a centring block", "<div align=center><table><tr><td>x</table></div><center><table align=left><tr><td>y</table></center>", ""},
    };
    // Rows pair with the cases above by index, and an empty string means no further fragment. Font
    // sizes: +2 gives 3 + 2 = 5, so 24px like a plain 5; -9 gives -6, which is held at 1, so 10px.
    // In the cell, the derived height and alignment come before the author's own padding, so a
    // later declaration of the author's wins. The left-aligned table floats instead of taking the
    // centring margins.
    const char* const wanted[][3] = {
        {"<body bgcolor=\"ffcc00\" text=\"#123456\" style=\"background-color:#ffcc00;color:#123456;\">", "", ""},
        {"<font style=\"color:red;font-family:Arial;font-size:24px;\">", "<font style=\"font-size:10px;\">",
         "<font style=\"font-size:24px;\">"},
        {"<td data-kx-cellpadding=\"7px\" height=\"40\" valign=\"top\" style=\"height:40px;vertical-align:top;padding:1px\">",
         "", ""},
        {"<table style=\"margin-left:auto;margin-right:auto;\">", "<table align=\"left\" style=\"float:left;\">", ""},
    };
    // The number of cases drives the loop, so a new case needs its row in wanted as well, or the
    // index runs past the end.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].note);
        HtmlDocTree tree;
        tree.parse(cases[i].html);
        std::string out;
        tree.serialize(out, HTML_TREE_QUIRKS);
        for (const char* w : wanted[i]) {
            // An empty fragment would be found in any output and prove nothing.
            if (*w) {
                EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out;
            }
        }
    }
}

// Every document of the hostile corpus, written back with node numbers and
// read by html5lib, gives the tree we hold, node numbers in their places.
TEST(HtmlDocTree, Html5libReadsOurTreeBack)
{
    // The import is tried in the same interpreter that runs the script below. Anything but the
    // printed 1, such as a missing python or module, skips the test instead of failing it.
    if (test_support::command_output("/usr/bin/python3 -c 'import html5lib; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "python3-html5lib is not installed (scripts/setup.sh --test)";
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/html_tree_reparse.html";
    const std::string script = std::string(OSTREL_TESTS_SOURCE_DIR) + "/draw/browser/html5lib_tree.py";
    for (const auto& doc : html_view_corpus::hostile()) {
        SCOPED_TRACE(doc.first);
        HtmlDocTree tree;
        tree.parse(doc.second);
        std::string html;
        // The node numbers travel inside the markup, so the comparison also catches a node that
        // html5lib puts in another place though the tags look alike.
        tree.serialize(html, HTML_TREE_NIDS);
        {
            // The inner block closes the stream, and so writes the file out, before python opens
            // it. Binary mode keeps the bytes as serialized.
            std::ofstream f(path, std::ios::binary);
            f << html;
        }
        std::string ours;
        tree.dump(ours, true);
        const std::string theirs = test_support::command_output("/usr/bin/python3 '" + script + "' '" + path + "'");
        // The two dumps are compared as plain text, so the tree's dump and the script must keep to
        // one format. The message shows only the first 2000 bytes, as corpus documents can be
        // large.
        EXPECT_EQ(theirs, ours) << html.substr(0, 2000);
    }
}

} // namespace
