/*
 * Runs the HTML editing functions on small documents and compares the resulting bytes. They change
 * a String in place, so a test that calls two of them on the same input loads the document again
 * in between. Most checks are tables of input, expected text and a note that names the failing
 * row. The image tests also need real files in a temporary folder, and one line break test lets
 * python3 parse the document before and after. Small helpers write those files, split text into
 * lines and take inserted breaks out again.
 */
#include "html/kx_html_edit.h"

#include "core/containers/kx_vector.h"
#include "tests/support/command_output.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

// Writes the bytes unchanged, replacing an existing file. Returns false if the file can't be
// opened, is written short or fails on closing.
bool write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

// Splits at runs of CR and LF, so "a\r\n\r\nb" gives "a" and "b" without an empty line between
// them. A break at the end adds no further line, and an empty text gives one empty line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find_first_of("\r\n", start);
        lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return lines;
        // Skips the whole run, whatever its mix of CR and LF. If nothing follows, the text ended
        // with a break and the list is complete.
        start = text.find_first_not_of("\r\n", at);
        if (start == std::string::npos)
            return lines;
    }
}

// Undoes html_line_breaks_insert for comparison. If the result equals the original, CR LF pairs
// are the only thing that was added.
std::string removing_inserted_breaks(const std::string& broken, const std::string& original)
{
    // Every CR LF the function inserted sits where the input has none:
    // walking both, skip the CR LF pairs the input lacks.
    std::string out;
    // The position in original. It moves only when a byte is kept, so it falls behind i by two for
    // each inserted pair. With "a \r\nb" and "a b", the pair is found while j is 2, where original
    // has "b", and is skipped.
    size_t j = 0;
    for (size_t i = 0; i < broken.size(); ++i) {
        // A CR LF that original also has at j is kept. Where an inserted pair stands next to an
        // original one, the first is matched and the second skipped, which gives the same text
        // either way.
        if (broken.compare(i, 2, "\r\n") == 0 && original.compare(j, 2, "\r\n") != 0) {
            // Steps over the CR; the loop's own increment then steps over the LF.
            ++i;
            continue;
        }
        out += broken[i];
        ++j;
    }
    return out;
}

} // namespace

// Start and end inserts share their rows because they fall back in a similar way: from the body
// tags to the head or html tags, and then to the ends of the document. An unfinished "<body" makes
// both insert at the end.
TEST(HtmlEdit, BodyInserts)
{
    struct Row {
        std::string document;
        std::string start_result; // after html_body_start_insert of "X"
        std::string end_result;   // after html_body_end_insert of "X"
        const char* note;
    };
    static const Row rows[] = {
        {"<html><BODY bgcolor=white>a</body></html>", "<html><BODY bgcolor=white>Xa</body></html>",
         "<html><BODY bgcolor=white>aX</body></html>", "body tag in capitals"},
        {"a fragment", "Xa fragment", "a fragmentX", "no body, head or html: at 0 and at the end"},
        {"<html><head></head>a</html>", "<html><head></head>Xa</html>", "<html><head></head>aX</html>",
         "no body: after </head>, before </html>"},
        {"<body>a</body>b</body>", "<body>Xa</body>b</body>", "<body>a</body>bX</body>",
         "two </body>: before the last"},
        {"<body", "<bodyX", "<bodyX", "a body tag without its end: the document's length"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String doc = s8(row.document);
        html_body_start_insert(doc, "X");
        EXPECT_EQ(str(doc), row.start_result);
        // Loaded again because the first insert changed doc; otherwise the end result would hold
        // two X.
        doc = s8(row.document);
        html_body_end_insert(doc, s8("X"));
        EXPECT_EQ(str(doc), row.end_result);
    }
}

// What is left is the content between the body tags without the break and blanks in front and the
// blanks after </p>, ending in one CR LF. Without a body the function returns false and leaves the
// text alone.
TEST(HtmlEdit, BodyExtract)
{
    String doc = s8("<html><head><title>t</title></head><body>\r\n  <p>x</p>  \r\n</body></html>");
    EXPECT_TRUE(html_body_extract(doc));
    EXPECT_EQ(str(doc), "<p>x</p>\r\n");
    doc = s8("plain");
    EXPECT_FALSE(html_body_extract(doc));
    EXPECT_EQ(str(doc), "plain");
}

// Where there is no head, one is created: after <html> if that exists, otherwise at the very
// start. The new head puts its own line breaks around the text, while an insert into an existing
// head adds none.
TEST(HtmlEdit, HeadInserts)
{
    String doc = s8("<html><body>x</body></html>");
    html_head_insert_at_end(doc, s8("T"));
    EXPECT_EQ(str(doc), "<html><head>\r\nT</head>\r\n<body>x</body></html>");
    doc = s8("<html><head><title>t</title></head></html>");
    html_head_insert_at_end(doc, s8("T"));
    EXPECT_EQ(str(doc), "<html><head><title>t</title>T</head></html>");
    // The insert at the start goes after a line break that follows <head>, so the tag keeps its
    // line. CR LF and LF CR both count as that break.
    doc = s8("<head>\r\n<title>t</title></head>");
    html_head_insert_at_start(doc, s8("T"));
    EXPECT_EQ(str(doc), "<head>\r\nT<title>t</title></head>");
    doc = s8("<head>\n\r<title>t</title></head>");
    html_head_insert_at_start(doc, s8("T"));
    EXPECT_EQ(str(doc), "<head>\n\rT<title>t</title></head>");
    doc = s8("x");
    html_head_insert_at_start(doc, s8("T"));
    EXPECT_EQ(str(doc), "<head>\r\nT</head>\r\nx");
}

// The new tag goes to the end of the head, and the charset tag that is already there stays as it
// was.
TEST(HtmlEdit, MetaCharset)
{
    const std::string base = "<html><head><meta http-equiv=content-type content=\"text/html; charset=x\"></head></html>";
    String doc = s8(base);
    html_meta_charset_set(doc, "utf-8");
    EXPECT_EQ(str(doc), "<html><head><meta http-equiv=content-type content=\"text/html; charset=x\">"
                        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\r\n</head></html>");
    // Blanks, nothing, or a name that could leave the attribute: no change.
    for (const char* name : {"utf 8", "", " ", "a\tb", "x\"><script>alert(1)</script>", "x'y"}) {
        SCOPED_TRACE(name);
        // Each name starts from the same document, so a change made for one can't carry over to
        // the next.
        doc = s8(base);
        html_meta_charset_set(doc, name);
        EXPECT_EQ(str(doc), base);
    }
}

// The return value tells whether the tag was added. A second call on the same document must return
// false and change nothing, so the function can be called repeatedly.
TEST(HtmlEdit, XUaCompatible)
{
    String doc = s8("<html><head><title>t</title>\r\n</head><body></body></html>");
    EXPECT_TRUE(html_x_ua_compatible_ensure(doc));
    const std::string once = "<html><head><title>t</title>\r\n<meta http-equiv=\"X-UA-Compatible\" "
                             "content=\"IE=edge\">\r\n</head><body></body></html>";
    EXPECT_EQ(str(doc), once);
    EXPECT_FALSE(html_x_ua_compatible_ensure(doc));
    EXPECT_EQ(str(doc), once);

    // Here no line break stands before </head>, so one is put in front of the tag. In the first
    // document the existing break served, and no second one was added.
    doc = s8("<head></head>");
    EXPECT_TRUE(html_x_ua_compatible_ensure(doc));
    EXPECT_EQ(str(doc), "<head>\r\n<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n</head>");
    // A tag that is already present counts whatever its value, so IE=9 is not raised to edge. Its
    // name is matched without quotes and in any case.
    doc = s8("<head><META HTTP-EQUIV=x-ua-compatible content=IE=9></head>");
    EXPECT_FALSE(html_x_ua_compatible_ensure(doc));
    // A head that is never closed, or no head at all as in the next document, means no change.
    // Unlike html_head_insert_at_end, this function creates no head.
    doc = s8("<head><title>never closed");
    EXPECT_FALSE(html_x_ua_compatible_ensure(doc));
    doc = s8("<html></html>");
    EXPECT_FALSE(html_x_ua_compatible_ensure(doc));
}

// A name that is not safe is replaced by the 32 hex digits of its MD5, followed by the extension
// if that is safe itself. The digest covers the whole name with its extension.
TEST(HtmlEdit, ImageFileNameSafe)
{
    struct Row {
        std::u16string name;
        std::u16string expected;
        const char* note;
    };
    // The digests: python3 hashlib.md5(name.encode('utf-16-le')).
    static const Row rows[] = {
        {u"logo.png", u"logo.png", "safe as it is"},
        {u"photo 1.jpg", u"f71ff41da2e2adbe16175a98e32d6ae8.jpg", "a blank: digest and extension"},
        {u"photo 1", u"3ff6831de7603c27623254c9ffbb8a6e", "no dot, not safe: the digest alone"},
        {u"a.j pg", u"eed46911ee6062739c471e95c814371d", "an unsafe extension is dropped"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String s = s16(row.name);
        html_image_file_name_safe_w(s);
        EXPECT_EQ(ustr(s), row.expected);
    }
    // The 8-bit version must give the same digest as the wide one for the same name, so the digest
    // is that of the UTF-16 form here too.
    String narrow = s8("photo 1.jpg");
    html_image_file_name_safe(narrow);
    EXPECT_EQ(str(narrow), "f71ff41da2e2adbe16175a98e32d6ae8.jpg");
    narrow = s8("a_b.gif");
    html_image_file_name_safe(narrow);
    // An underscore is enough to make a name unsafe. 36 is 32 digits plus the four characters of
    // ".gif".
    EXPECT_EQ(str(narrow).size(), 36u);
    EXPECT_EQ(str(narrow).substr(32), ".gif");
}

// Only files named in the inserted list may become cid: references, even if others exist on disk.
// The test follows one list through three calls: filling it, a call with nothing inserted, and
// reuse by a second document.
TEST(HtmlEdit, LocalImagesOnlyTheInsertedOnes)
{
    const std::string folder = test_world::temp_folder("cid");
    // Must stop here on failure: with an empty folder name the paths below would start at the root
    // of the file system.
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(mkdir((folder + "/a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/b").c_str(), 0700), 0);
    const std::string a_logo = folder + "/a/logo.png";
    // Differs from a/logo.png in folder and letter case only, which forces a clash of content ids.
    const std::string b_logo = folder + "/b/LOGO.png";
    const std::string spaced = folder + "/a/x y+z.png";
    // Exists on disk like the others but is left out of the inserted list, so its reference has to
    // survive unchanged.
    const std::string secret = folder + "/secret.png";
    for (const std::string& path : {a_logo, b_logo, spaced, secret})
        ASSERT_TRUE(write_file(path, "img"));

    // Names local files in each supported way: file URL and plain path, src and background, single
    // and double quotes, and a %20 beside a literal '+'. The last three images are not local files
    // and must stay.
    const std::string doc_text = "<html><body>"
                                 "<img src=\"file://" + a_logo + "\">"
                                 "<table background=\"" + b_logo + "\"><tr><td background='file://" + folder +
                                 "/a/x%20y+z.png'>t</td></tr></table>"
                                 "<img alt=again src=\"file://" + a_logo + "\">"
                                 "<img src=\"file://" + secret + "\">"
                                 "<img src=\"http://example.com/logo.png\"><img src=\"data:image/png;base64,AAAA\">"
                                 "<img src=\"cid:logo.png\"></body></html>";
    String doc = s8(doc_text);
    const std::string inserted = a_logo + "\r\n" + b_logo + "\r\n" + spaced + "\r\n";
    String list;
    // Counts replaced attributes, not files: logo.png twice, LOGO.png and the spaced name once
    // each make 4, while the list gets 3 entries.
    EXPECT_EQ(html_local_images_to_cid(doc, s8(inserted), list), 4);

    Vector<String, false> ids;
    // The ids follow the order of the list, so index 1 belongs to the second path. The list has CR
    // LF between its entries and none at the end.
    ASSERT_EQ(html_local_image_content_ids(list, ids), 3);
    EXPECT_EQ(str(list), a_logo + "\r\n" + b_logo + "\r\n" + spaced);
    EXPECT_EQ(str(*ids.at(0)), "logo.png");
    // Another file of the same name (case ignored): the digest of its path.
    EXPECT_EQ(str(*ids.at(1)).size(), 32u + 4u);
    EXPECT_EQ(str(*ids.at(1)).substr(32), ".png");
    EXPECT_EQ(str(*ids.at(2)).substr(32), ".png"); // a blank in the name

    const std::string out = str(doc);
    // A tag with a replaced reference is written anew, with its values in double quotes: alt=again
    // becomes alt="again", and the single-quoted background changes its quotes. Tags without a
    // replacement stay byte for byte.
    EXPECT_EQ(out, "<html><body><img src=\"cid:logo.png\"><table background=\"cid:" + str(*ids.at(1)) +
                       "\"><tr><td background=\"cid:" + str(*ids.at(2)) +
                       "\">t</td></tr></table><img alt=\"again\" src=\"cid:logo.png\">"
                       "<img src=\"file://" + secret + "\">"
                       "<img src=\"http://example.com/logo.png\"><img src=\"data:image/png;base64,AAAA\">"
                       "<img src=\"cid:logo.png\"></body></html>");

    // Nothing inserted: received HTML names local files, none is taken.
    doc = s8(doc_text);
    String none;
    // The same document with an empty inserted list: no replacement, no rewritten tag and no list
    // entry.
    EXPECT_EQ(html_local_images_to_cid(doc, String(), none), 0);
    EXPECT_EQ(str(doc), doc_text);
    EXPECT_EQ(none.length, 0);

    // A second document against the same list reuses the entries and ids.
    String second = s8("<img src=\"" + b_logo + "\">");
    // The path is already in the list, so its digest id is used again and no entry is added. One
    // list can thus serve several documents that share their images.
    EXPECT_EQ(html_local_images_to_cid(second, s8(inserted), list), 1);
    EXPECT_EQ(str(second), "<img src=\"cid:" + str(*ids.at(1)) + "\">");
    EXPECT_EQ(str(list), a_logo + "\r\n" + b_logo + "\r\n" + spaced);
}

// A break goes after a tag's end if one lies within the width, else after the last blank, else at
// the first place beyond the width. In "<b>x</b><i>y</i> zzzz" at width 10, the second line could
// take the blank as its ninth character but ends after </i>, at eight.
TEST(HtmlEdit, LineBreaksSpecCases)
{
    struct Row {
        std::string document;
        int width;
        std::string expected;
        const char* note;
    };
    // The first row counts the blank before the break: "aaaa bbbb " is exactly 10 characters. A
    // line may grow past the width where no place to break exists, as with the 25 digits.
    static const Row rows[] = {
        {"aaaa bbbb cccc dddd", 5, "aaaa bbbb \r\ncccc dddd", "width 5 works as 10"},
        {"aaaa bbbb cccc dddd", 10, "aaaa bbbb \r\ncccc dddd", "the last blank within the width"},
        {"0123456789012345678901234", 10, "0123456789012345678901234", "no blank, no tag: never inside a word"},
        {"0123456789012345 x", 10, "0123456789012345 \r\nx", "the first place after the width"},
        {"<b>x</b><i>y</i> zzzz", 10, "<b>x</b>\r\n<i>y</i>\r\n zzzz", "a tag's end is preferred"},
        {"aaaaaaaaaa\r\nbbbbbbbbbb", 10, "aaaaaaaaaa\r\nbbbbbbbbbb", "lines of exactly the width"},
        {"&nbsp;&nbsp;&nbsp;&amp;", 10, "&nbsp;&nbsp;&nbsp;&amp;", "never inside a reference"},
        {"<a href=\"http://e.com/a b c d e f\">x</a>", 10, "<a \r\nhref=\"http://e.com/a b c d e f\">\r\nx</a>",
         "between attributes, never inside a quoted value"},
        {"<pre>a b c d e f g h i j k</pre> x y", 10, "<pre>a b c d e f g h i j k</pre>\r\n x y",
         "nothing inside pre"},
        {"<script>if (a > b) { c(); d(); }</script>", 10, "<script>if (a > b) { c(); d(); }</script>",
         "nothing inside script"},
        {"<p title='a > b c'>xxxxx yyyyy</p>", 10, "<p \r\ntitle='a > b c'>\r\nxxxxx \r\nyyyyy</p>",
         "a '>' inside a quoted value ends no tag"},
        {"<!-- a b c d e f g -->x y z w", 10, "<!-- a b c d e f g -->\r\nx y z w", "nothing inside a comment"},
        {"x< y y y y y y y y", 10, "x< y y y \r\ny y y y y", "a '<' that opens no tag is text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String doc = s8(row.document);
        html_line_breaks_insert(doc, row.width);
        EXPECT_EQ(str(doc), row.expected);
    }
    // Lines stay within the mail line limit whatever the width asked.
    std::string words;
    // 3000 characters in a single line, with a place to break after every fifth, so the limit can
    // be kept.
    for (int i = 0; i < 600; ++i)
        words += "word ";
    String doc = s8(words);
    // The largest int as width: it must be cut down to the mail limit and must not overflow when
    // added to a position.
    html_line_breaks_insert(doc, 0x7FFFFFFF);
    // 998 is the mail limit for a line without its CR LF, which lines_of has already removed.
    for (const std::string& line : lines_of(str(doc)))
        EXPECT_LE(line.size(), 998u);
}

TEST(HtmlEdit, LineBreaksKeepWhatPythonParses)
{
    // A document with every kind of place a break must not go; python3's
    // html.parser must read the same tags, attributes and text (outside
    // pre, blanks and line breaks count as one) before and after.
    std::string doc = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                      "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head><title>A title with words</title>"
                      "<style>p { font-family: 'Times New Roman', serif; content: 'a b c d e f g' }</style>"
                      "<script>var s = \"<b> x y z </b>\"; if (a < b && c > d) { f(1, 2, 3); }</script></head>"
                      "<body><p class=\"one two three\" title='x > y and more words'>Caf\xc3\xa9 "
                      "na\xc3\xafve \xe2\x82\xac&nbsp;&amp;&#233; text with many many words in it</p>"
                      "<pre>  keep   this\r\n  text as it is  with  its  blanks  </pre>"
                      "<textarea>  a  b  c  d  e  f  </textarea><b>bold</b><i>it</i><span>s</span>"
                      "<a href=\"http://example.com/a?b=c&amp;d=e f\">link text goes here</a></body></html>";
    std::string long_doc;
    // Five copies in a row shift the line starts, so the breaks meet the same constructs at
    // different columns.
    for (int i = 0; i < 5; ++i)
        long_doc += doc;
    String s = s8(long_doc);
    html_line_breaks_insert(s, 40);
    const std::string broken = str(s);
    // Makes sure that breaks were inserted at all; an unchanged document would pass the
    // comparisons below without testing anything.
    EXPECT_NE(broken, long_doc);
    // Shows that only CR LF pairs were added. Whether they stand in harmless places is left to the
    // parser below.
    EXPECT_EQ(removing_inserted_breaks(broken, long_doc), long_doc);

    const std::string folder = test_world::temp_folder("breaks");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(write_file(folder + "/a.html", long_doc));
    ASSERT_TRUE(write_file(folder + "/b.html", broken));
    // Blanks and line breaks outside pre, textarea, script and style count
    // as one space; a run of them between two tags as none, since the
    // breaks go between tags.
    ASSERT_TRUE(write_file(folder + "/events.py",
                           "import html.parser, sys\n"
                           "RAW = ('pre', 'textarea', 'script', 'style')\n"
                           "class P(html.parser.HTMLParser):\n"
                           "    def __init__(self):\n"
                           "        super().__init__(convert_charrefs=False)\n"
                           "        self.out = []\n"
                           "        self.raw = 0\n"
                           "    def handle_starttag(self, tag, attrs):\n"
                           "        self.out.append(('start', tag, attrs))\n"
                           "        self.raw += tag in RAW\n"
                           "    def handle_endtag(self, tag):\n"
                           "        self.out.append(('end', tag))\n"
                           "        self.raw -= tag in RAW\n"
                           "    def handle_data(self, data):\n"
                           "        if not self.raw:\n"
                           "            data = ' '.join(data.split())\n"
                           "        if data:\n"
                           "            self.out.append(('data', data))\n"
                           "    def handle_entityref(self, name):\n"
                           "        self.out.append(('ref', name))\n"
                           "    def handle_charref(self, name):\n"
                           "        self.out.append(('ref', name))\n"
                           "    def handle_decl(self, decl):\n"
                           "        self.out.append(('decl', ' '.join(decl.split())))\n"
                           "def events(path):\n"
                           "    p = P()\n"
                           "    p.feed(open(path, encoding='utf-8').read())\n"
                           "    p.close()\n"
                           "    return p.out\n"
                           "a = events(sys.argv[1])\n"
                           "b = events(sys.argv[2])\n"
                           "print('same' if a == b else 'differ')\n"
                           "for x, y in zip(a, b):\n"
                           "    if x != y:\n"
                           "        print(x, y)\n"
                           "        break\n"));
    // The script turns both files into lists of tags, attributes, references and text and compares
    // them. Character references are reported on their own, so a break inside one would show. It
    // prints "same" or "differ", and after "differ" the first unequal pair, unless one list is
    // just the beginning of the other.
    const std::string verdict = test_support::command_output("/usr/bin/python3 " + folder + "/events.py " + folder +
                                                             "/a.html " + folder + "/b.html");
    // Only the first four characters are compared because the output goes on after the word. A
    // mismatch prints the whole output with the differing pair.
    EXPECT_EQ(verdict.substr(0, 4), "same") << verdict;

    // Every line that holds a place to break fits the width.
    for (const std::string& line : lines_of(broken)) {
        // A longer line is accepted only if it holds a sign of a place that can't be broken: a raw
        // element's tag, a quoted value, or "keep", which marks the first line inside pre.
        if (line.size() > 40) {
            SCOPED_TRACE(line);
            EXPECT_TRUE(line.find("<pre>") != std::string::npos || line.find("<script>") != std::string::npos ||
                        line.find("<style>") != std::string::npos || line.find("<textarea>") != std::string::npos ||
                        line.find("keep") != std::string::npos || line.find("</pre>") != std::string::npos || line.find("\"") != std::string::npos ||
                        line.find('\'') != std::string::npos);
        }
    }
}

// First the conversion from UTF-16, then the one that recognises the encoding of a byte text by
// its leading mark.
TEST(HtmlEdit, SevenBitHtml)
{
    struct Row {
        std::u16string text;
        std::string expected;
        const char* note;
    };
    // References are decimal code points: U+00E9 is 233 and U+20AC is 8364. U+1F600 is stored as
    // D83D DE00, which gives 0x10000 + 0x3D * 0x400 + 0x200 = 128512. A surrogate without its
    // partner becomes U+FFFD, 65533.
    static const Row rows[] = {
        {u"", "", "empty"},
        {u"\ufeffa<b>", "a<b>", "a leading mark dropped, ASCII copied"},
        {u"caf\u00e9 \u20ac", "caf&#233; &#8364;", "numeric references"},
        {u"\U0001F600", "&#128512;", "a surrogate pair is one reference"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "&#65533;x", "a lone surrogate is no character"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Filled beforehand to show that the function replaces the output and does not append to
        // it, even when the text is empty.
        String out = s8("old");
        html_from_wide_7bit(s16(row.text), out);
        EXPECT_EQ(str(out), row.expected);
    }

    struct Bom {
        std::string bytes;
        bool converted;
        std::string expected;
        const char* note;
    };
    // The UTF-16 rows give their length, 6, because a plain C string would end at the first zero
    // byte. The literals are split before the "a" where needed, since it would otherwise be read
    // as another digit of the hex escape.
    static const Bom boms[] = {
        {std::string("\xff\xfe" "a\0\xe9\0", 6), true, "a&#233;", "UTF-16 little-endian"},
        {std::string("\xfe\xff\0a\0\xe9", 6), true, "a&#233;", "UTF-16 big-endian"},
        {"\xef\xbb\xbf" "a\xc3\xa9", true, "a&#233;", "UTF-8"},
        {"a\xe9", false, "a\xe9", "no mark: unchanged"},
    };
    for (const Bom& row : boms) {
        SCOPED_TRACE(row.note);
        String s = s8(row.bytes);
        // Without a mark the encoding is unknown, so the function returns false and the byte E9
        // stays as it is.
        EXPECT_EQ(html_unicode_text_to_7bit(s), row.converted);
        EXPECT_EQ(str(s), row.expected);
    }
}

// The 8-bit result prefers the ANSI code page: %C3%A9 becomes the single byte E9. If one character
// doesn't fit, as U+0416 in the fifth row, the whole path stays UTF-8 behind a '|', including the
// euro signs that would have fitted.
TEST(HtmlEdit, FileUrlToPath)
{
    struct Row {
        std::string url;
        std::string expected;
        const char* note;
    };
    // A path from the root keeps its slash, but the slash before a drive letter goes. The last row
    // shows that text without a file URL is left alone.
    static const Row rows[] = {
        {"file:///home/u/a%20b.png", "/home/u/a b.png", "the root stays"},
        {"file:///home/u/c++.txt", "/home/u/c++.txt", "a '+' is a '+'"},
        {"FILE:///C:/Docs/x.htm", "C:/Docs/x.htm", "a Windows drive URL"},
        {"file:///home/caf%C3%A9.png", "/home/caf\xe9.png", "UTF-8 escapes to the 8-bit path"},
        {"file:///tmp/%E2%82%AC%E2%82%AC%D0%96.png", "|/tmp/\xe2\x82\xac\xe2\x82\xac\xd0\x96.png",
         "what the ANSI code page lacks: marked UTF-8"},
        {"/plain/path", "/plain/path", "no URL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String s = s8(row.url);
        file_url_to_path(s);
        EXPECT_EQ(str(s), row.expected);
    }
    // The wide version decodes the same escapes to UTF-16, where U+00E9 needs neither a code page
    // nor a mark.
    String w = s16(u"file:///home/caf%C3%A9%20x.png");
    file_url_to_path_w(w);
    EXPECT_EQ(ustr(w), u"/home/caf\u00e9 x.png");
}

TEST(HtmlEdit, LocalImageNamedInUtf8)
{
    // A document without a declared charset names a file in UTF-8: read as
    // the ANSI code page first, the name is repaired from its bytes.
    const std::string folder = test_world::temp_folder("cid8");
    ASSERT_FALSE(folder.empty());
    // The name on disk is UTF-8, with C3 A9 for U+00E9. The document uses these bytes, while the
    // inserted list has the single byte E9, so both must be brought to one form before they match.
    const std::string utf8_path = folder + "/caf\xc3\xa9.png";
    ASSERT_TRUE(write_file(utf8_path, "img"));
    String doc = s8("<img src=\"" + utf8_path + "\">");
    String list;
    // The inserted list holds the 8-bit path form (the ANSI code page).
    EXPECT_EQ(html_local_images_to_cid(doc, s8(folder + "/caf\xe9.png"), list), 1);
    // The entry takes the 8-bit form of the inserted list, not the bytes found in the document.
    EXPECT_EQ(str(list), folder + "/caf\xe9.png");
    Vector<String, false> ids;
    ASSERT_EQ(html_local_image_content_ids(list, ids), 1);
    const std::string id = str(*ids.at(0));
    // The accented letter makes the name unsafe, so the id is a digest of 32 digits plus ".png".
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(str(doc), "<img src=\"cid:" + id + "\">");
}
