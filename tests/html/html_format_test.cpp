/*
 * These tests pin two rewrites of HTML text, one that lays it out in lines and one that makes it
 * small, along with the compaction of style declarations and sheets. Most cases are rows of input
 * and exact output, run by one helper that applies an in-place rewrite to a fresh string. The last
 * test compares structure, not text: it writes samples and their rewritten forms to temporary
 * files, has python3-html5lib parse them, and expects the same elements, attributes and text from
 * all three forms.
 */
#include "html/kx_html_format.h"

#include "core/string/kx_string.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

using namespace kx;
using test_world::s8;
using test_world::str;

namespace {

// One case; the note says what the row shows and is printed with a failure, since the markup alone
// rarely tells.
struct Row {
    const char* in;
    const char* out;
    const char* note;
};

// Taking the array by reference lets the compiler deduce N, so rows can be added without keeping a
// count. Any in-place String rewrite with this signature can be passed.
template <size_t N>
void check(void (*rewrite)(String&), const Row (&rows)[N])
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String s = s8(row.in);
        rewrite(s);
        EXPECT_EQ(str(s), row.out);
    }
}

TEST(HtmlFormat, LineBreaksAndBlanks)
{
    // A break goes before a block even at the very start of the result, although blanks at the
    // start of the input are removed. A lone "\n" already counts as a break, so no "\r\n" is added
    // beside it. Blanks after a kept break shrink to one, but the three before the final x, after
    // an end tag, stay.
    static const Row rows[] = {
        {"<p>a</p><p>b</p>", "\r\n<p>a</p>\r\n<p>b</p>", "paragraphs on lines of their own; the first break stays"},
        {"<b>x</b>", "<b>x</b>", "inline elements change nothing"},
        {" \r\n\t<b>x</b> \r\n ", "<b>x</b>", "blanks at both ends go"},
        {"<b>a  \t  b</b>", "<b>a b</b>", "tabs and runs of spaces become one space"},
        {"<b>a\r\n  b</b>", "<b>a\r\n b</b>", "line breaks are kept"},
        {"<ul><li>a</li></ul>", "\r\n<ul>\r\n<li>a</li>\r\n</ul>", "a block container puts its content on lines of its own"},
        {"<div><b>a</b></div>", "\r\n<div><b>a</b></div>", "a block whose content stays on the tag lines"},
        {"<p>a</p>   x", "\r\n<p>a</p>\r\n   x", "a break after the end tag; only the text's end is trimmed"},
        {"<p>a</p>\n<p>b</p>", "\r\n<p>a</p>\n<p>b</p>", "no second break where one stands"},
        {"<br/>a", "<br/>a", "a self-closed tag in the short form"},
        {"<P CLASS='x' id=\"y z\">a</P>", "\r\n<p class=x id=\"y z\">a</p>", "tags lower-cased, values quoted only where needed"},
        {"<!-- a  b --><b>x</b>", "<!-- a  b --><b>x</b>", "a comment is neither element nor changed"},
    };
    check(html_format, rows);
}

TEST(HtmlFormat, PreContentStaysByteForByte)
{
    // Nesting counts: after the inner </pre> the text "  c  " is still inside the outer element
    // and keeps its blanks. A stray end tag must not upset that count, or the "a  b" after it
    // would be taken for pre content and left alone.
    static const Row rows[] = {
        {"<pre>  a\t b\r\n</pre>", "\r\n<pre>  a\t b\r\n</pre>", "the content of pre is left alone"},
        {"<pre> a <B CLASS='k'>b  c</B> </pre>", "\r\n<pre> a <b class=k>b  c</b> </pre>",
         "tags inside pre are still written short"},
        {"<pre><pre>a  b</pre>  c  </pre>", "\r\n<pre><pre>a  b</pre>  c  </pre>", "nested pre elements"},
        {"</pre><b>a  b</b>", "\r\n</pre>\r\n<b>a b</b>", "a stray end tag does not stop formatting"},
    };
    check(html_format, rows);
}

// What a browser reads is kept: the scanner's view of odd markup is never
// written back in a form that reads differently.
TEST(HtmlFormat, MarkupABrowserReadsOtherwiseIsKept)
{
    // Values lose their quotes only where the reading stays the same. Without quotes, the long
    // title would end at its first '>' or blank and onmouseover would become a real attribute; a
    // form feed also ends an unquoted value. Script and style content gets line breaks around it,
    // but its '<' characters start no tag.
    static const Row rows[] = {
        {"<b>a < b</b>", "<b>a < b</b>", "a '<' before a blank is text"},
        {"<b>1<2</b>", "<b>1<2</b>", "a '<' before a digit is text"},
        {"<b>a <= b</b><i>c</i>", "<b>a <= b</b><i>c</i>", "the tags after such a '<' are still tags"},
        {"<p title=\"a>b\">x</p>", "\r\n<p title=\"a>b\">x</p>", "a quoted '>' does not end the tag"},
        {"<b title=\"a><x y=z'w onmouseover=alert(1) q=>\">t</b>",
         "<b title=\"a><x y=z'w onmouseover=alert(1) q=>\">t</b>",
         "markup inside a quoted value never becomes an attribute"},
        {"<b>x</b><i", "<b>x</b><i", "a tag without its '>' gets none"},
        {"<b title=\"x\fy\">t</b>", "<b title=\"x\fy\">t</b>", "a value with a form feed stays quoted"},
        {"<script>if (a<b) x();</script>", "\r\n<script>\r\nif (a<b) x();\r\n</script>", "a script holds no tags"},
        {"<style>a[title=\"<x\"] {}</STYLE >", "\r\n<style>\r\na[title=\"<x\"] {}\r\n</style>", "nor does a style element"},
    };
    check(html_format, rows);
}

TEST(HtmlCompact, Documents)
{
    // A blank between inline elements shows on the page, so it stays, while blanks next to blocks
    // and in the head can go. That makes the end of the head matter: if <body> did not end it, the
    // blank between <b> and <i> would be lost. In the script row the line break ends the //
    // comment, and joining the lines would turn x() into part of it.
    static const Row rows[] = {
        {"<div>\r\n  a   b\r\n</div>\r\n<!-- c -->", "<div>a b</div>", "blanks between blocks and comments go"},
        {"<p style=\"color : red ; \">x</p>", "<p style=color:red>x</p>", "style attributes compacted"},
        {"<b>a</b> <i>b</i>", "<b>a</b> <i>b</i>", "a blank between inline elements stays"},
        {"<html><head>\r\n<title>T</title>\r\n<style>\r\np { color: red; }\r\n</style>\r\n</head>"
         "<body>\r\n<p>a  b</p>\r\n</body></html>",
         "<html><head><title>T</title><style>p{color:red}</style></head><body><p>a b</p></body></html>",
         "the head's sheets compacted, its blanks dropped"},
        {"<head><title>T</title><body><b>a</b> <i>b</i>", "<head><title>T</title><body><b>a</b> <i>b</i>",
         "a body start tag ends a head without its end tag"},
        {"<div>x</div>\r\n<pre> a\r\n  b </pre>", "<div>x</div><pre> a\r\n  b </pre>", "pre content kept"},
        {"<style><!-- p{color:red} --></style><b>x</b>", "<style><!-- p{color:red} --></style><b>x</b>",
         "the content of style is text, a comment in it too"},
        {"<script>// c\r\nx();  </script>", "<script>// c\r\nx();  </script>", "a script's content is left alone"},
        {"<b>a < b</b>", "<b>a < b</b>", "a '<' as text stays"},
        {"", "", "empty"},
    };
    check(html_compact, rows);
}

TEST(HtmlCompact, Declarations)
{
    // In the row that starts with ':' the name is empty and the first ':' ends it. The value loses
    // its leading line break and becomes ":'\n;", where the open quote takes in the ';', giving
    // "::'\n;". A final ';' is dropped only when it really ends a declaration.
    static const Row rows[] = {
        {"color : red ;  margin: 0 ;", "color:red;margin:0", "blanks and the final ';' go"},
        {"  color: red; junk", "color:red", "text after the last declaration without ':' is dropped"},
        {"content: 'a; b' ; x:1", "content:'a; b';x:1", "a ';' in quotes stays in its value"},
        {"font-family : \"A B\" , serif", "font-family:\"A B\" , serif", "blanks inside a value stay"},
        {"a:b", "a:b", "compact already"},
        {"", "", "empty"},
        {"no colon", "", "no declaration at all"},
        {":\n:'\n;", "::'\n;", "an unclosed quote runs to the end, its ';' with it"},
        {"a:'x;\n;", "a:'x;\n;", "and a second compaction changes nothing"},
    };
    check(css_declarations_compact, rows);
}

TEST(HtmlCompact, Sheets)
{
    // Rule bodies come out like compacted declarations, while the selector keeps its inner blanks,
    // as in "h1, h2". A rule is written only once its closing brace is found, so "q{c:d" leaves
    // nothing behind. The inner braces of a media block belong to it: the block runs to its
    // matching brace and is copied unchanged, and the rule after it is compacted as usual.
    static const Row rows[] = {
        {"p { color: red; }  @import url(x.css);", "p{color:red}@import url(x.css);", "a rule and an at-rule"},
        {"/* c */ h1, h2 { margin : 0 }\r\n", "h1, h2{margin:0}", "a leading comment goes; the selector stays"},
        {"p{a:b} q{c:d", "p{a:b}", "an unfinished rule is dropped"},
        {"p{a:b} /* open", "p{a:b}", "an unclosed comment ends the sheet"},
        {"@media print { p { a: b } } p { x : y }", "@media print { p { a: b } }p{x:y}", "a media block as read"},
    };
    check(css_compact, rows);
}

} // namespace

namespace {

// python3-html5lib's reading of each file: one line per file, the
// elements in document order with their attributes (values with blanks
// removed; a style attribute also without a final ';') and the text
// without blanks, comments left out. Whitespace is what the rewrites
// change; the elements and attributes a browser builds must stay.
const char* k_html5_reader = R"PY(
import html5lib, json, re, sys
def walk(e, out):
    if not isinstance(e.tag, str):
        return
    attrs = {}
    for k, v in sorted(e.attrib.items()):
        v = re.sub(r"\s+", "", v)
        if k == "style":
            v = v.rstrip(";")
        attrs[k] = v
    out.append([e.tag, attrs, re.sub(r"\s+", "", e.text or "")])
    for c in e:
        walk(c, out)
        if isinstance(c.tag, str):
            out.append(re.sub(r"\s+", "", c.tail or ""))
for path in sys.argv[1:]:
    data = open(path, "rb").read().decode("latin-1")
    out = []
    walk(html5lib.parse(data, namespaceHTMLElements=False), out)
    print(json.dumps(out))
)PY";

// Returns an empty string on success and otherwise a message for the caller to show. The output
// lines are in the order of the documents, because the script walks its arguments in turn and
// json.dumps puts no raw line break into its output.
std::string html5_structure_lines(const std::vector<std::string>& documents, std::vector<std::string>& lines)
{
    std::string arguments;
    for (const std::string& d : documents) {
        std::string path;
        const int fd = test_world::temp_file("kx-format-", path);
        if (fd < 0)
            return "no temporary file";
        ::close(fd);
        // The descriptor is closed first and the file is then written through its path, which
        // stays valid because closing does not remove it.
        test_world::write_file(path, d);
        // The paths go through a command line, so they are quoted; this holds as long as a path
        // contains no single quote itself.
        arguments += " '" + path + "'";
    }
    std::string script_path;
    const int fd = test_world::temp_file("kx-format-py-", script_path);
    if (fd < 0)
        return "no temporary file";
    ::close(fd);
    // The script goes through a file as well, because it contains both kinds of quotes and could
    // not be placed simply on the command line.
    test_world::write_file(script_path, k_html5_reader);
    lines = test_support::command_lines("/usr/bin/python3 '" + script_path + "'" + arguments);
    // A count that differs means the parser did not get through every document, for instance
    // because html5lib is not installed. The caller indexes by position, so a shorter list must
    // not pass for a result.
    return lines.size() == documents.size() ? "" : "python3-html5lib gave " + std::to_string(lines.size()) + " lines";
}

// Markup whose reading by the scanner and by a browser differ, or that a
// careless rewrite changes: formatted and compacted, each must build the
// same elements and attributes in an HTML5 parser as the input.
TEST(HtmlFormatHtml5, RewritesBuildTheSameDocument)
{
    // Several samples lean on what an HTML5 parser fills in or repairs: list items without end
    // tags, a table without tbody, a '<' that is text. Others have values holding one kind of
    // quote, or tabs and line breaks between attributes, where a changed quote or separator would
    // alter the attributes read.
    static const char* const samples[] = {
        "<p title=\"a>b\">x</p><p>y</p>",
        "<b title=\"a><x y=z'w onmouseover=alert(1) q=>\">t</b><i>u</i>",
        "<p>a < b</p><p>c</p>",
        "<b>1<2</b><i>x</i> <i>a <= b</i>",
        "<a href=\"x\fy\">l</a>",
        "<div class='a b' data-x=\"q'r\">t</div><a href='x\"y'>t</a>",
        "<table><tr><td>a</td><td>b</td></tr></table><ul><li>a<li>b</ul>",
        "<pre>  a\n  b</pre><p style=\"color : red ; margin:0\">x</p><!-- c --><p>x</p>",
        "<input value=\"a&quot;b\"><img src=\"x.png\" alt=\"\"><br/>",
        "<html><head><title>T</title><style>p { color: red }</style></head><body><p>x</p></body></html>",
        "<script>if (a<b) x();</script><style>a[title=\"<x\"] { b: c }</style><p>z</p>",
        "<P CLASS=Note ID=Top>Mixed <B>case</B></P>",
        "<div\ttitle=\"t\"\nid=x>tabs and line breaks in a tag</div>",
    };
    std::vector<std::string> documents;
    for (const char* sample : samples) {
        String formatted = s8(sample);
        html_format(formatted);
        // Compaction starts from the sample again and not from the formatted text, so a fault in
        // one rewrite cannot hide or cause one in the other.
        String compacted = s8(sample);
        html_compact(compacted);
        // The order matters for the comparison below: sample i fills places 3i for the input, 3i +
        // 1 formatted and 3i + 2 compacted, so sample 2 has 6, 7 and 8.
        documents.push_back(sample);
        documents.push_back(str(formatted));
        documents.push_back(str(compacted));
    }
    std::vector<std::string> lines;
    const std::string error = html5_structure_lines(documents, lines);
    // This has to stop the test, not just record a failure, since the loop below reads lines by
    // index and relies on there being three per sample.
    ASSERT_EQ(error, "");
    for (size_t i = 0; i < std::size(samples); ++i) {
        SCOPED_TRACE(samples[i]);
        EXPECT_EQ(lines[3 * i + 1], lines[3 * i]) << "formatted: " << documents[3 * i + 1];
        EXPECT_EQ(lines[3 * i + 2], lines[3 * i]) << "compacted: " << documents[3 * i + 2];
    }
}

} // namespace
