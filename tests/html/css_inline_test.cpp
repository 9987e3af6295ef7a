/*
 * Feeds small HTML documents to the style inliner and the sheet collector and compares the exact
 * text that comes back. Most cases take one path: a sheet and a body are wrapped in a document,
 * the sheet is inlined into style attributes, and the part between the body tags is cut out and
 * compared. Cases that must leave the document alone compare the whole text instead. Import and
 * link cases first write sheets to a temporary folder, which is then passed as the base path; the
 * sources flag decides whether those files are read at all.
 */
#include "html/kx_css_inline.h"

#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using test_world::s8;
using test_world::str;

namespace {

// The document with the sheet in its head and the body after it.
std::string doc(const std::string& sheet, const std::string& body)
{
    return "<html><head><style>" + sheet + "</style></head><body>" + body + "</body></html>";
}

// The inliner edits its String in place, so the result is s after the call. With the default
// arguments no import or link is read.
std::string inlined(const std::string& html, const char* base = "", uint32_t sources = CSS_SHEETS_OWN)
{
    String s = s8(html);
    html_styles_inline(s, base, sources);
    return str(s);
}

// The body's text after inlining.
std::string body_of(const std::string& html)
{
    const size_t start = html.find("<body>");
    const size_t end = html.rfind("</body>");
    // Without both tags the whole document is returned, so a failed comparison shows all of it.
    if (start == std::string::npos || end == std::string::npos)
        return html;
    // The 6 is the length of "<body>". For "<body><p>x</p></body>" start is 0 and end is 14, so 8
    // characters from offset 6 are kept: "<p>x</p>".
    return html.substr(start + 6, end - start - 6);
}

struct Row {
    const char* sheet;
    const char* body_in;
    const char* body_out;
    const char* note;
};

template <size_t N>
void check(const Row (&rows)[N])
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The comparison is exact, so attribute order, quote style and the "; " between
        // declarations all count.
        EXPECT_EQ(body_of(inlined(doc(row.sheet, row.body_in))), row.body_out);
    }
}

TEST(CssInline, Declarations)
{
    // Sheet declarations go in front of the element's own, because in CSS the later of two equal
    // properties wins. A final ';' is dropped before joining: "color: red" and "margin: 0;" give
    // "color: red; margin: 0". Sheet text is escaped for the attribute, while the element's own
    // style keeps its bytes and its quotes.
    static const Row rows[] = {
        {"p { color: red }", "<p>Hi</p>", "<p style=\"color: red\">Hi</p>", "a type selector"},
        {"p { color: red }", "<p style=\"font-weight: bold\">Hi</p>", "<p style=\"color: red; font-weight: bold\">Hi</p>",
         "the element's own style comes last"},
        {"p { color: red } p { margin: 0; }", "<p>a</p><p>b</p>",
         "<p style=\"color: red; margin: 0\">a</p><p style=\"color: red; margin: 0\">b</p>", "rules for one selector joined"},
        {"h1, p {a:1}", "<h1>x</h1>", "<h1 style=\"a:1\">x</h1>", "a selector group"},
        {"p { font-family: \"A&B\" }", "<p>x</p>", "<p style=\"font-family: &quot;A&amp;B&quot;\">x</p>",
         "the declarations are escaped for the attribute"},
        {"p {a:1}", "<p style='x: \"q\"' title=\"t\">x</p>", "<p title=\"t\" style='a:1; x: \"q\"'>x</p>",
         "the own style is kept unchanged; style becomes the last attribute"},
        {"p {a:1}", "<p style=\"font-family: &#20013;\">x</p>", "<p style=\"a:1; font-family: &#20013;\">x</p>",
         "a character outside the 8-bit code page in the own style is kept"},
        {"p {a:1}", "<p>a < b</p>", "<p style=\"a:1\">a < b</p>", "the text a < b stays as it was"},
        {"p {a:1}", "<script>if (x<p) y();</script><p>z</p>", "<script>if (x<p) y();</script><p style=\"a:1\">z</p>",
         "a script holds no tags"},
    };
    check(rows);
}

TEST(CssInline, Selectors)
{
    // A blank between two names means direct parent here, not any ancestor: ".grid td" misses a td
    // whose parent is the tr. A class value is compared whole, so class "a b" is not met by ".a"
    // or ".b" but by the text ".a b". In the stray end tag row, popping only the span would leave
    // the div as the parent and add a:1. In the last row 5 + 10 * 5 = 55 candidates shrink to 10,
    // which loses "p" and "div#i p" and keeps "body div#i p".
    static const Row rows[] = {
        {".note {a:1} p.NOTE {b:2}", "<p class=\"Note\">x</p>", "<p class=\"Note\" style=\"a:1; b:2\">x</p>",
         "class matching ignores case"},
        {"#Top {a:1} p#top {b:2}", "<p id=\"TOP\">x</p>", "<p id=\"TOP\" style=\"a:1; b:2\">x</p>", "id matching ignores case"},
        {".a {x:1} .b {y:2} .a b {z:3}", "<p class=\"a b\">x</p>", "<p class=\"a b\" style=\"z:3\">x</p>",
         "a class attribute with two names stays one text"},
        {"br {a:1} * {b:1} p:hover {c:1} div > p {d:1} div + p {e:1} p[title] {f:1}", "<div><p title=\"t\">x<br></p></div>",
         "<div><p title=\"t\">x<br></p></div>", "selectors that never apply"},
        {"*.note {a:1}", "<p class=\"note\">x</p>", "<p class=\"note\" style=\"a:1\">x</p>", "*.note applies like .note"},
        {"table.grid tr td {a:1} .grid td {b:1}", "<table class=\"grid\"><tr><td>x</td></tr></table>",
         "<table class=\"grid\"><tr><td style=\"a:1\">x</td></tr></table>", "each element named is the next one's parent"},
        {".x p {a:1} p {b:2}", "<div class=\"x\"><span></b><p>t</p></span></div>",
         "<div class=\"x\"><span></b><p style=\"b:2\">t</p></span></div>", "a stray end tag empties the stack"},
        {"li li {x:1} ul li {y:2}", "<ul><li>a<li>b</ul>", "<ul><li style=\"y:2\">a<li style=\"y:2\">b</ul>",
         "a li after an unclosed li is its sibling"},
        {"div p {a:1}", "<div><img src=\"i\"><p>x</p></div>", "<div><img src=\"i\"><p style=\"a:1\">x</p></div>",
         "a void element is no parent"},
        {"p b {a:1}", "<p><b/>x</p><b>y</b>", "<p><b style=\"a:1\" />x</p><b>y</b>", "a self-closed tag closes at once"},
        // The child's own five candidates come first and the parent's ten
        // (its own five and body's extended), each extended five ways,
        // after them: only the last ten stay, those of "body #i" and
        // "body div#i".
        {"p {a:1} div#i p {c:3} body div#i p {b:2} zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz {d:4}",
         "<div class=\"c\" id=\"i\"><p class=\"k\" id=\"j\">x</p></div>",
         "<div class=\"c\" id=\"i\"><p class=\"k\" id=\"j\" style=\"b:2\">x</p></div>", "ten candidates at most, the newest"},
    };
    check(rows);
}

TEST(CssInline, DocumentsLeftAlone)
{
    // Each document must come back byte for byte. In order: no body tag, a rule that meets no
    // element, a sheet after the head, a sheet wrapped in an HTML comment, a sheet holding a tag,
    // a quoted title with '>' and a single quote in it, and an empty document.
    static const char* const docs[] = {
        "<html><head><style>p {a:1}</style></head><p>no body tag</p></html>",
        "<html><head><style>q {a:1}</style></head><body><p>x</p></body></html>",
        "<html><head></head><style>p {a:1}</style><body><p>x</p></body></html>",
        "<html><head><style><!-- p {a:1} --></style></head><body><p>x</p></body></html>",
        "<html><head><style>p {a:1} <b></style></head><body><p>x</p></body></html>",
        "<html><head><style>p {a:1}</style></head><body><p title=\"a><x y=z'w onmouseover=alert(1) q=>\">x</p></body>",
        "",
    };
    for (const char* d : docs) {
        SCOPED_TRACE(d);
        EXPECT_EQ(inlined(d), d);
    }
}

TEST(CssInline, CollectsTheHeadsSheets)
{
    MemoryStream out;
    // Of the three style elements the one after the head is left out, and the link is passed over
    // because only the document's own sheets are asked for. References are decoded, so "&amp;"
    // arrives as "&", and each sheet is followed by a CRLF.
    const String html = s8("<head><style>p {a:&amp;}</style><style>q{}</style><link rel=stylesheet href=x.css>"
                           "</head><style>r{}</style>");
    EXPECT_TRUE(html_stylesheets_collect(html, out, nullptr, CSS_SHEETS_OWN));
    EXPECT_EQ(str(out.data), "p {a:&}\r\nq{}\r\n");
    MemoryStream none;
    // False means that no sheet was found; a document without a head is accepted.
    EXPECT_FALSE(html_stylesheets_collect(s8("<p>x</p>"), none, nullptr, CSS_SHEETS_OWN));
}

// Files for the import and link tests, in a folder of the test's own.
class CssFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test_world::temp_folder("kx-css-");
        // With an empty dir, put would write to "/more.css" and the like. A fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_FALSE(dir.empty());
    }
    void put(const std::string& name, const std::string& text) { test_world::write_file(dir + "/" + name, text); }

    std::string dir;
};

TEST_F(CssFiles, ImportsOfComposedDocuments)
{
    // The two files carry different declarations, so the styled result tells which of them was
    // opened.
    put("more.css", "p {a:1}");
    put("url(more.css)", "p {b:2}");
    static const struct {
        const char* import;
        const char* body_out;
        const char* note;
    } rows[] = {
        {"@import more.css;", "<p style=\"a:1\">x</p>", "a bare path"},
        {"@import \"more.css\";", "<p style=\"a:1\">x</p>", "a double-quoted path"},
        {"@import 'more.css';", "<p>x</p>", "single quotes name no file"},
        {"@import url(more.css);", "<p style=\"b:2\">x</p>", "url( ) is part of the name"},
        {"@IMPORT more.css;", "<p>x</p>", "the keyword in capitals is no import"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string html = doc(row.import, "<p>x</p>");
        EXPECT_EQ(body_of(inlined(html, dir.c_str(), CSS_SHEETS_LINKED)), row.body_out);
        // Received mail reads no file.
        EXPECT_EQ(inlined(html, dir.c_str(), CSS_SHEETS_OWN), html);
    }
}

TEST_F(CssFiles, ImportCyclesEnd)
{
    // Imported rules come before those of the importing file. a.css opens b.css first, whose three
    // imports name files already read and add nothing; then follow b:2 and, back in a.css, a:1.
    put("a.css", "@import b.css; p {a:1}");
    put("b.css", "@import a.css; @import ./b.css; @import " + dir + "/a.css; p {b:2}");
    // A file already read in the call is not read again, however its
    // path is spelled.
    put("self.css", "@import ./self.css; q {c:3}");
    EXPECT_EQ(body_of(inlined(doc("@import a.css;", "<p>x</p>"), dir.c_str(), CSS_SHEETS_LINKED)),
              "<p style=\"b:2; a:1\">x</p>");
    EXPECT_EQ(body_of(inlined(doc("@import self.css;", "<q>x</q>"), dir.c_str(), CSS_SHEETS_LINKED)), "<q style=\"c:3\">x</q>");
    // A chain of distinct files ends at the depth limit.
    std::string expected;
    // Each file imports the next one; d13.css is never written. The limit is reached only while
    // CSS_IMPORT_DEPTH_MAX is below 12, so raising it that far means lengthening this chain.
    for (int k = 1; k <= 12; ++k) {
        put("d" + std::to_string(k) + ".css", "@import d" + std::to_string(k + 1) + ".css; q {d" + std::to_string(k) + ":1}");
        // Deeper files come first in the result, so each new part is put in front: after k = 2 the
        // text is "d2:1; d1:1".
        if (k <= CSS_IMPORT_DEPTH_MAX)
            expected = "d" + std::to_string(k) + ":1" + (expected.empty() ? "" : "; ") + expected;
    }
    EXPECT_EQ(body_of(inlined(doc("@import d1.css;", "<q>x</q>"), dir.c_str(), CSS_SHEETS_LINKED)),
              "<q style=\"" + expected + "\">x</q>");
}

TEST_F(CssFiles, LinkedFileSheets)
{
    put("site.css", "p {a:1}");
    put("sp ace.css", "p {b:2}");
    // The first link is relative to the base folder and its rel is matched ignoring case. The
    // second is a file URL whose %20 must become the blank in "sp ace.css". The alternate link
    // adds nothing.
    const std::string links = "<html><head><link rel=\"StyleSheet\" href=\"site.css\"><link rel=stylesheet href=\"file://" +
                              dir + "/sp%20ace.css\"><link rel=alternate href=\"site.css\"></head><body><p>x</p></body>";
    EXPECT_EQ(body_of(inlined(links, dir.c_str(), CSS_SHEETS_LINKED)), "<p style=\"a:1; b:2\">x</p>");
    EXPECT_EQ(inlined(links, dir.c_str(), CSS_SHEETS_OWN), links);
    MemoryStream out;
    EXPECT_TRUE(html_stylesheets_collect(s8(links), out, dir.c_str(), CSS_SHEETS_LINKED));
    // Linked sheets are collected in document order, with the same CRLF after each as for the
    // document's own.
    EXPECT_EQ(str(out.data), "p {a:1}\r\np {b:2}\r\n");
}

TEST(CssInline, DeepNestingAndLongSelectors)
{
    // A long chain of one selector and a deeply nested body: the chain's
    // rule applies where the chain is complete, and the work stays small.
    std::string selector;
    for (int i = 0; i < 2000; ++i)
        selector += i ? " b" : "b";
    std::string body;
    // The tags are left open, so each b is the child of the one before it.
    for (int i = 0; i < 20000; ++i)
        body += "<b>";
    const std::string out = inlined(doc(selector + " {a:1}", body));
    size_t styled = 0;
    for (size_t at = out.find("style="); at != std::string::npos; at = out.find("style=", at + 1))
        ++styled;
    // The first 1999 elements have too few parents to complete a chain of 2000 names, so not all
    // 20000 can be styled. The exact number is left open.
    EXPECT_GT(styled, 0u);
    EXPECT_LT(styled, 20000u);
}

} // namespace
