// MIME entity parsing: the tree, the parameters, the delimiters, the exact
// offsets, the decodings and the reader's parts of CrackedEmail.

#include "message/kx_cracked_email.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

// Dereferences the child without a check, so assert the child count first: a failed ASSERT_EQ
// leaves the test before a missing child is read. The result refers into the tree itself, which
// lets its address be compared with text_part, html_part or section_at().
const CrackedEmailSection& child(const CrackedEmailSection& s, int i) { return *s.children.at(i); }

// Cuts the source bytes of a section out of the message it was cracked from. The range is half
// open: start is the first byte of the part's headers, end the first byte past the section.
std::string bytes_of(const std::string& text, const CrackedEmailSection& s)
{
    // The offsets are ints and substr takes size_t; a negative start would turn into a huge number
    // and make substr throw.
    return text.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
}

// The message itself is the root section of the tree. Without a Content-Type both type fields stay
// empty, and the root still serves as the text part, so a reader needs no special case for plain
// old mail.
TEST(CrackedEmail, MessageWithoutContentTypeIsItsOwnTextPart)
{
    CrackedEmail email;
    EXPECT_TRUE(email.crack(s8("Subject: hi\r\n\r\nbody line\r\n")));
    EXPECT_TRUE(email.cracked);
    EXPECT_EQ(str(email.type), "");
    EXPECT_EQ(str(email.subtype), "");
    // The pointer leads back to the object itself, so a plain member copy would point into the
    // source. RemovingASectionClearsPointersIntoIt checks that copies are repointed.
    EXPECT_EQ(email.text_part, &email);
    EXPECT_EQ(email.html_part, nullptr);
    EXPECT_EQ(str(email.body), "body line\r\n"); // a single part keeps all the rest
    // The header text ends without the line break of its last line and without the blank line that
    // separates it from the body.
    EXPECT_EQ(str(email.header_text), "Subject: hi");
    EXPECT_EQ(email.attachments.count, 0);

    // Empty input counts as not cracked at all: the call returns false and the flag stays off.
    CrackedEmail empty;
    EXPECT_FALSE(empty.crack(String()));
    EXPECT_FALSE(empty.cracked);
}

// Each row is one header line and the fields expected from it. A value without a slash is treated
// in two ways: "unknown" becomes application/octet-stream, while "textplain" leaves type and
// subtype empty; neither is a failure. Of two charset parameters the later one wins, and a
// parameter without '=' marks the message failed while type and subtype are kept.
TEST(CrackedEmail, ContentTypeParameters)
{
    struct Case {
        const char* header;
        const char* type;
        const char* subtype;
        const char* charset;
        const char* boundary;
        // Expected in a single-byte code page: the UTF-8 pair C3 A9 of the encoded word comes out
        // as the one byte E9, the same byte that the raw name in the row above it already holds.
        const char* name;
        bool failed;
    } cases[] = {
        {"Content-Type: unknown", "application", "octet-stream", "", "", "", false},
        {"Content-Type: Text / HTML ; CHARSET=\"UTF-8\"", "text", "html", "utf-8", "", "", false},
        {"Content-Type: multipart/mixed; boundary=\"a;b\"; charset=x", "multipart", "mixed", "x", "a;b", "", false},
        {"Content-Type: application/pdf; name=\"r\xe9sum\xe9.pdf\"", "application", "pdf", "", "", "r\xe9sum\xe9.pdf",
         false},
        {"Content-Type: application/pdf; name==?utf-8?q?caf=C3=A9?=", "application", "pdf", "", "", "caf\xe9", false},
        {"Content-Type: text/plain; charset=a; charset=b", "text", "plain", "b", "", "", false},
        {"Content-Type: textplain", "", "", "", "", "", false},
        {"Content-Type: text/plain; format", "text", "plain", "", "", "", true},
    };
    for (const Case& c : cases) {
        CrackedEmail email;
        // The result of crack() is not looked at, since one row is meant to fail; the two failure
        // flags below tell the rows apart.
        email.crack(s8(std::string(c.header) + "\r\n\r\nx"));
        EXPECT_EQ(str(email.type), c.type) << c.header;
        EXPECT_EQ(str(email.subtype), c.subtype) << c.header;
        EXPECT_EQ(str(email.charset), c.charset) << c.header;
        EXPECT_EQ(str(email.boundary), c.boundary) << c.header;
        EXPECT_EQ(str(email.name), c.name) << c.header;
        EXPECT_EQ(email.failed, c.failed) << c.header;
        EXPECT_EQ(email.crack_failed, c.failed) << c.header;
    }
    CrackedEmail email;
    email.crack(s8("Content-Type: text/plain; format\r\n\r\nx"));
    // The message quotes the parameter as it was written and ends with its own line break, which a
    // caller that shows the text has to expect.
    EXPECT_EQ(str(email.error_text), "Attribute for Content-Type header has no '=' sign: format\r\n");
}

// The first text/plain and the first text/html child become the reader's parts, and since neither
// has a name or a disposition, the attachment list stays empty.
TEST(CrackedEmail, AlternativeGivesTextAndHtmlParts)
{
    // The base64 body decodes in groups of four characters: PGI+ gives "<b>", aGk8 gives "hi<" and
    // L2I+ gives "/b>", together "<b>hi</b>".
    const std::string text = "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
                             "This is a multi-part message in MIME format.\r\n"
                             "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n"
                             "--b1\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\nPGI+aGk8L2I+\r\n"
                             "--b1--\r\nepilogue\r\n";
    CrackedEmail email;
    ASSERT_TRUE(email.crack(s8(text)));
    ASSERT_EQ(email.children.count, 2);
    EXPECT_EQ(email.text_part, &child(email, 0));
    EXPECT_EQ(email.html_part, &child(email, 1));
    EXPECT_EQ(email.attachments.count, 0);
    // For a multipart, body is the preamble: the text between its headers and the first delimiter,
    // without the line break that belongs to that delimiter.
    EXPECT_EQ(str(email.body), "This is a multi-part message in MIME format.");
    EXPECT_EQ(str(child(email, 0).decoded), "plain");
    EXPECT_EQ(str(child(email, 1).decoded), "<b>hi</b>");
    // body keeps the encoded characters next to the decoded bytes, so the part can still be read
    // as it was sent.
    EXPECT_EQ(str(child(email, 1).body), "PGI+aGk8L2I+");
    EXPECT_TRUE(email.html_part_base64());
    EXPECT_FALSE(email.text_part_base64());
    EXPECT_TRUE(email.has_text_content());

    // Exact offsets: a leaf ends at the "--" of the next delimiter, the
    // multipart just after its closing delimiter's line (the epilogue is
    // not its own).
    EXPECT_EQ(email.start, 0);
    EXPECT_EQ(email.end, static_cast<int>(text.find("epilogue")));
    // The span still holds the CR LF before the delimiter, although decoded is just "plain":
    // offsets cover the raw bytes, and the line break is taken off the content alone.
    EXPECT_EQ(bytes_of(text, child(email, 0)), "Content-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n");
    EXPECT_EQ(child(email, 1).end, static_cast<int>(text.find("--b1--")));
}

TEST(CrackedEmail, DelimitersFollowRfc2046)
{
    // A child boundary that begins with the parent's, delimiters padded with
    // blanks, and a line that only begins like a delimiter.
    const std::string text = "Content-Type: multipart/mixed; boundary=\"=_abc\"\r\n\r\n"
                             "--=_abc \t\r\nContent-Type: multipart/alternative; boundary=\"=_abc_1\"\r\n\r\n"
                             "--=_abc_1\r\nContent-Type: text/plain\r\n\r\none\r\n--=_abcdef not a delimiter\r\n"
                             "--=_abc_1\r\nContent-Type: text/html\r\n\r\n<p>two</p>\r\n"
                             "--=_abc_1--  \r\n"
                             "--=_abc\r\nContent-Type: application/octet-stream\r\n\r\nthree\r\n"
                             "--=_abc--";
    CrackedEmail email;
    // A search that merely compared the start of a line would take "--=_abc_1" for the outer
    // "--=_abc" and end the alternative at its own first delimiter. What follows the boundary
    // decides: blanks, a line end or "--" are accepted, "_1" and "def" are not.
    ASSERT_TRUE(email.crack(s8(text)));
    ASSERT_EQ(email.children.count, 2);
    const CrackedEmailSection& alternative = child(email, 0);
    ASSERT_EQ(alternative.children.count, 2);
    // The rejected line is ordinary content, so it stays in the first part together with the line
    // break before it.
    EXPECT_EQ(str(child(alternative, 0).decoded), "one\r\n--=_abcdef not a delimiter");
    EXPECT_EQ(str(child(alternative, 1).decoded), "<p>two</p>");
    EXPECT_EQ(str(child(email, 1).decoded), "three");
    // The closing delimiter is the last thing in the text and has no line break after it, so the
    // root ends exactly at the text's size.
    EXPECT_EQ(email.end, static_cast<int>(text.size()));
}

TEST(CrackedEmail, BrokenStructuresStillGiveTheirParts)
{
    // No closing delimiter, bare LF, a part whose headers run into the next
    // delimiter, a part without headers.
    const std::string text = "Content-Type: multipart/mixed; boundary=B\n\n"
                             "--B\nContent-Type: text/plain\n--B\n\nno headers\n"
                             "--B\nContent-Type: image/gif; name=a.gif\nContent-Transfer-Encoding: base64\n\nR0lG\n";
    CrackedEmail email;
    // None of these defects counts as a failure: crack() returns true and the failed flag stays
    // off.
    EXPECT_TRUE(email.crack(s8(text)));
    EXPECT_FALSE(email.failed);
    ASSERT_EQ(email.children.count, 3);
    EXPECT_EQ(str(child(email, 0).type), "text");
    // The next delimiter follows the header line directly, without a blank line; it ends the
    // headers and leaves an empty body instead of being read as another header.
    EXPECT_EQ(str(child(email, 0).body), "");
    // This part opens with the blank line at once. It has no type of its own and its text is still
    // found.
    EXPECT_EQ(str(child(email, 1).decoded), "no headers");
    // Nothing closes the last part, so it runs to the end of the message. Its four characters R0lG
    // give the three bytes "GIF".
    EXPECT_EQ(str(child(email, 2).decoded), "GIF");
    EXPECT_EQ(str(child(email, 2).decoded), "GIF");
    ASSERT_EQ(email.attachments.count, 1);
    // section_at() counts along the attachment list and not along the children: index 0 is the
    // third child here, the one with a file name. An index past the list gives a null pointer.
    EXPECT_EQ(email.section_at(0), &child(email, 2));
    EXPECT_EQ(email.section_at(1), nullptr);
    EXPECT_TRUE(email.has_nonempty_attachment());

    // A failed child marks its ancestors failed; the tree is built anyway.
    CrackedEmail bad;
    // The parameter "flowed" has no '=', which fails the child. The failure travels up to the root
    // and makes crack() return false, yet the child stays in the tree and is still chosen as the
    // text part.
    EXPECT_FALSE(bad.crack(s8("Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
                              "Content-Type: text/plain; flowed\r\n\r\nx\r\n--B--\r\n")));
    EXPECT_TRUE(bad.failed);
    EXPECT_TRUE(bad.crack_failed);
    ASSERT_EQ(bad.children.count, 1);
    EXPECT_TRUE(child(bad, 0).failed);
    EXPECT_EQ(bad.text_part, &child(bad, 0));
}

TEST(CrackedEmail, TheLineBreakBeforeADelimiterBelongsToIt)
{
    // A part's body (and the preamble) loses the line break before the next
    // delimiter, and no more. CR LF is that one break in every message, also
    // in one whose other lines end in LF alone (a message that one tool
    // stored with LF and another added CR LF lines to, or the reverse).
    struct Row {
        const char* eol;      // the line break of every other line of the message
        const char* body;     // the part's bytes before the delimiter's line break
        const char* brk;      // the delimiter's line break
        const char* expected; // the part's body
        const char* note;
    };
    // Read a row as the bytes body + brk + "--B". In the first one "bin\r" and "\n" meet as CR LF,
    // which is one line break, so "bin" is left. LF CR depends on the message: after a first line
    // ending in LF only the CR goes and "bin\n" is left, after one ending in CR LF both go.
    static const Row k_rows[] = {
        {"\n", "bin\r", "\n", "bin", "LF-only: CR LF before the delimiter is its line break"},
        {"\n", "bin\r\n", "\n", "bin\r\n", "LF-only: a CR LF line before the delimiter's LF is data"},
        {"\n", "bin\n", "\n", "bin\n", "LF-only: a final LF is data"},
        {"\n", "bin", "\n", "bin", "LF-only: plain text"},
        {"\n", "", "\r\n", "", "LF-only: an empty body before a CR LF"},
        {"\n", "\rbin", "\n", "\rbin", "LF-only: a body that begins with CR keeps it"},
        {"\n", "bin\n\r", "\n", "bin\n", "LF-only: a CR LF after an LF line is the delimiter's"},
        {"\n", "bin\n", "\r", "bin\n", "LF-only: LF CR is no line break of its own"},
        {"\n", "one\r\ntwo", "\r\n", "one\r\ntwo", "mixed, first line LF: a CR LF part"},
        {"\n", "one\ntwo", "\r\n", "one\ntwo", "mixed, first line LF: a CR LF delimiter"},
        {"\r\n", "one\ntwo", "\n", "one\ntwo", "mixed, first line CR LF: an LF part"},
        {"\r\n", "one\ntwo\r", "\n", "one\ntwo", "mixed, first line CR LF: CR LF before the delimiter"},
        {"\r\n", "bin\r", "\r\n", "bin\r", "CR LF: a final CR is data"},
        {"\r\n", "bin\r\n", "\r\n", "bin\r\n", "CR LF: a final CR LF is data"},
        {"\r\n", "bin", "\r\n", "bin", "CR LF: plain text"},
        {"\r\n", "bin\n", "\r", "bin", "CR LF: LF CR is one line break"},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(row.note);
        const std::string eol = row.eol;
        // The row's own line break is used twice, after the preamble and after the first body, so
        // both are tested by the same rule. Everywhere else the message uses eol.
        const std::string text = "Content-Type: multipart/mixed; boundary=B" + eol + eol + "preamble" + row.brk +
                                 "--B" + eol + "Content-Type: application/octet-stream" + eol + eol + row.body +
                                 row.brk + "--B" + eol + "Content-Type: text/plain" + eol + eol + "second" + eol +
                                 "--B--" + eol;
        CrackedEmail email;
        ASSERT_TRUE(email.crack(s8(text)));
        ASSERT_EQ(email.children.count, 2);
        EXPECT_EQ(str(child(email, 0).decoded), row.expected);
        EXPECT_EQ(str(child(email, 1).decoded), "second");
        EXPECT_EQ(str(email.body), "preamble");
        // A part cracked on its own reads the line breaks the same way.
        CrackedEmailSection section;
        // The first "--B" is the opening delimiter; 3 is its length, and the line break after it
        // is skipped too. The position is thus the first header byte of the first part.
        int position = static_cast<int>(text.find("--B")) + 3 + static_cast<int>(eol.size());
        // The enclosing boundary is given by hand here, so that the section knows the delimiter at
        // which its body ends.
        section.crack(s8(text), position, "B");
        EXPECT_EQ(str(section.decoded), row.expected);
    }
}

// Nesting stops at CRACK_MAX_DEPTH: the section at that depth is still created with its headers,
// but its body is no longer divided into children.
TEST(CrackedEmail, DeepNestingIsKeptAsLeaves)
{
    std::string text;
    // Has to stay above CRACK_MAX_DEPTH. With fewer levels the innermost section would be the
    // text/plain part and the limit would not be reached.
    const int levels = 150;
    // Every round opens one more multipart inside the last one, and none is ever closed.
    for (int i = 0; i < levels; ++i)
        text += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) +
                "\r\n";
    text += "Content-Type: text/plain\r\n\r\ndeep\r\n";
    CrackedEmail email;
    email.crack(s8(text));
    const CrackedEmailSection* s = &email;
    int depth = 0;
    // Follows the first child down. The root at depth 0 has boundary b0, so the section at depth n
    // has boundary bn, which is what the check of the last boundary relies on.
    while (s->children.count > 0) {
        s = s->children.at(0);
        ++depth;
    }
    EXPECT_EQ(depth, CRACK_MAX_DEPTH);
    EXPECT_EQ(str(s->boundary), "b" + std::to_string(CRACK_MAX_DEPTH));
    // The levels that were not divided are still there as raw text in the last section's body,
    // down to the innermost word.
    EXPECT_NE(str(s->body).find("deep"), std::string::npos);
    CrackedEmail copy = email; // copies and frees the whole tree
    // The text/plain part lies below the limit and never became a section, so there is no text
    // part to point to.
    EXPECT_EQ(copy.text_part, nullptr);
}

// The same file name is kept twice, in UTF-16 and in a single-byte code page. The euro sign,
// %E2%82%AC in UTF-8, is U+20AC in the one and byte 80 in the other; the snowman of the last row
// has no such byte and becomes a blank.
TEST(CrackedEmail, FileNames)
{
    struct Case {
        const char* disposition;
        std::u16string name_w;
        const char* name;
    } cases[] = {
        // RFC 2231 continuations, the first encoded: one name, '+' kept.
        {"attachment; filename*0*=UTF-8''%E2%82%AC%20rate;\r\n filename*1*=%20+%20tax.txt", u"\u20ac rate + tax.txt",
         "\x80 rate + tax.txt"},
        {"attachment; filename*=iso-8859-1'en'caf%E9.txt", u"caf\u00e9.txt", "caf\xe9.txt"},
        {"attachment; filename*0=\"long \";\r\n filename*1=\"name.txt\"", u"long name.txt", "long name.txt"},
        {"attachment; filename=\"a;b.txt\"", u"a;b.txt", "a;b.txt"},
        {"attachment; filename==?utf-8?b?w6TDtsO8LnR4dA==?=", u"\u00e4\u00f6\u00fc.txt", "\xe4\xf6\xfc.txt"},
        {"attachment; filename=\"\xe9t\xe9.txt\"", u"\u00e9t\u00e9.txt", "\xe9t\xe9.txt"},
        {"attachment; filename*=utf-8''%E2%98%83.txt", u"\u2603.txt", " .txt"},
    };
    for (const Case& c : cases) {
        CrackedEmail email;
        // The Content-Type names the part too. The filename of the disposition has to win, so
        // "ignored" must not show up in any row.
        email.crack(s8(std::string("Content-Type: application/octet-stream; name=ignored\r\nContent-Disposition: ") +
                       c.disposition + "\r\n\r\nx"));
        EXPECT_EQ(ustr(email.filename_w), c.name_w) << c.disposition;
        EXPECT_EQ(str(email.name), c.name) << c.disposition;
        EXPECT_EQ(str(email.disposition), "attachment") << c.disposition;
    }
}

// Being listed and being a reader's part are separate matters. The first part is both, because it
// is text and has a name. The second is the HTML part and is not listed, since its disposition is
// compared with case. The last is listed and is not the text part, because an earlier one was
// already taken.
TEST(CrackedEmail, ListedPartsAndReaderParts)
{
    const std::string text =
        "Content-Type: multipart/mixed; boundary=M\r\n\r\n"
        "--M\r\nContent-Type: text/plain; name=notes.txt\r\n\r\nnotes\r\n"                   // listed and text part
        "--M\r\nContent-Type: text/html\r\nContent-Disposition: Attachment\r\n\r\n<p>x</p>\r\n" // not "attachment"
        "--M\r\nContent-Type: application/pkcs7-signature; name=SMIME.P7S\r\n\r\nsig\r\n"
        "--M\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nattached text\r\n"
        "--M--\r\n";
    CrackedEmail email;
    ASSERT_TRUE(email.crack(s8(text)));
    ASSERT_EQ(email.children.count, 4);
    EXPECT_EQ(email.text_part, &child(email, 0));
    EXPECT_EQ(email.html_part, &child(email, 1));
    ASSERT_EQ(email.attachments.count, 3);
    EXPECT_EQ(email.section_at(0), &child(email, 0));
    EXPECT_EQ(email.section_at(1), &child(email, 2));
    EXPECT_EQ(email.section_at(2), &child(email, 3));
    // The signature is found although its file name is in capitals, and its smime_kind() is 0.
    EXPECT_EQ(email.smime_signature_find(), &child(email, 2));
    EXPECT_EQ(child(email, 2).smime_kind(), 0);
    EXPECT_EQ(str(email.content_type_get()), "multipart/mixed");

    String all;
    String charset;
    // Neither "notes", whose part has a file name, nor the attached text turns up; the HTML is
    // what remains. With ALL_TEXT_NO_HTML nothing is left, and the empty result shows that the
    // second call replaces the string and does not append to it.
    email.all_text_get(all, 0, &charset);
    EXPECT_EQ(str(all), "<p>x</p>");
    email.all_text_get(all, ALL_TEXT_NO_HTML, nullptr);
    EXPECT_EQ(str(all), "");
}

TEST(CrackedEmail, RemovingASectionClearsPointersIntoIt)
{
    const std::string text = "Content-Type: multipart/mixed; boundary=M\r\n\r\n"
                             "--M\r\nContent-Type: multipart/alternative; boundary=A\r\n\r\n"
                             "--A\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                             "--A\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--A--\r\n"
                             "--M\r\nContent-Type: image/png; name=p.png\r\n\r\npng\r\n--M--\r\n";
    CrackedEmail email;
    ASSERT_TRUE(email.crack(s8(text)));
    ASSERT_NE(email.text_part, nullptr);
    ASSERT_EQ(email.attachments.count, 1);

    // A copy points into its own tree.
    CrackedEmail copy = email;
    EXPECT_EQ(copy.text_part, &child(child(copy, 0), 0));
    EXPECT_EQ(copy.html_part, &child(child(copy, 0), 1));
    EXPECT_EQ(copy.section_at(0), &child(copy, 1));

    // The alternative holds both reader parts: removing it clears both.
    EXPECT_TRUE(email.section_remove(email.children.at(0)));
    EXPECT_EQ(email.text_part, nullptr);
    EXPECT_EQ(email.html_part, nullptr);
    EXPECT_EQ(email.children.count, 1);
    EXPECT_EQ(email.attachments.count, 1);
    // A section of another tree is refused, even one that is an exact copy; sections are told
    // apart by identity and not by content.
    EXPECT_FALSE(email.section_remove(copy.children.at(0)));
    EXPECT_EQ(copy.text_part, &child(child(copy, 0), 0));
}

// Covers the way from the transfer encoding to bytes, and then from bytes and charset to text in
// UTF-16, UTF-8 or a chosen code page.
TEST(CrackedEmail, TransferEncodingsAndBodyText)
{
    struct Case {
        const char* headers;
        const char* body;
        const char* decoded;
    } cases[] = {
        {"Content-Transfer-Encoding: BASE64", "Y2Fmw6k=", "caf\xc3\xa9"},
        {"Content-Transfer-Encoding: quoted-printable", "caf=E9 =\r\nx", "caf\xe9 x"},
        {"Content-Transfer-Encoding: x-uuencode", "begin 644 a.txt\r\n#:&DA\r\n`\r\nend", "hi!"},
        {"Content-Transfer-Encoding: uuencode", "#:&DA\r\n`\r\n", "hi!"},
        {"Content-Transfer-Encoding: 8bit", "caf\xe9=41", "caf\xe9=41"},
        {"Content-Transfer-Encoding: binary", "Y2Fm", "Y2Fm"},
    };
    // In the uuencoded rows '#' stands for 35 - 32 = 3 bytes, and ":&DA" holds the values 26, 6,
    // 36 and 33, whose bits give "hi!". The "begin" line may be missing. For 8bit and binary the
    // bytes pass unchanged, even where they look like "=41" or base64.
    for (const Case& c : cases) {
        CrackedEmail email;
        email.crack(s8(std::string(c.headers) + "\r\n\r\n" + c.body));
        EXPECT_EQ(str(email.decoded), c.decoded) << c.headers;
        // The buffer holds the data and two more bytes, whichever decoding ran. Base64 and
        // quoted-printable give fewer bytes than they read, so a buffer still sized for the input
        // would show here.
        EXPECT_EQ(email.decoded.capacity, email.decoded.length + 2) << c.headers;
    }

    // A byte order mark outranks the declared charset. The UTF-16 rows keep theirs as U+FEFF in
    // the result, the UTF-8 row loses it.
    struct Text {
        const char* charset;
        // A std::string with a given length, because the UTF-16 rows contain a zero byte at which
        // a plain C string would end.
        std::string decoded;
        std::u16string text;
    } texts[] = {
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"", "caf\xe9", u"caf\u00e9"},
        {"iso-8859-1", std::string("\xff\xfe" "a\0", 4), u"\ufeffa"},
        {"", std::string("\xfe\xff\0" "a", 4), u"\ufeffa"},
        {"iso-8859-1", "\xef\xbb\xbf\xc3\xa9", u"\u00e9"},
    };
    for (const Text& t : texts) {
        CrackedEmail email;
        email.crack(s8(std::string("Content-Type: text/plain; charset=") + t.charset +
                       "\r\nContent-Transfer-Encoding: binary\r\n\r\n" + t.decoded));
        String out;
        EXPECT_TRUE(email.text_get(out)) << t.charset;
        EXPECT_EQ(ustr(out), t.text) << t.charset;
    }

    CrackedEmail email;
    email.crack(s8("Content-Type: text/plain; charset=koi8-r\r\n\r\n\xf0\xd2\xc9"));
    String utf8;
    EXPECT_TRUE(email.text_get_utf8(utf8));
    EXPECT_EQ(str(utf8), "\xd0\x9f\xd1\x80\xd0\xb8");
    String latin;
    EXPECT_TRUE(email.text_get_multibyte(latin, 1252));
    // Code page 1252 has no Cyrillic letters, so each of the three characters becomes one question
    // mark.
    EXPECT_EQ(str(latin), "???");
}

// The header says us-ascii and the HTML's own meta tag says utf-8. html_codepage() and
// html_charset() report the header, html_charset_effective() the tag, and the wide text follows
// the tag: C3 A9 becomes one character.
TEST(CrackedEmail, HtmlTextForTheReader)
{
    const std::string text =
        "Content-Type: multipart/alternative; boundary=A\r\n\r\n"
        "--A\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain caf\xc3\xa9\r\n"
        "--A\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
        "<body><p>caf\xc3\xa9</p></body></html>\r\n--A--\r\n";
    CrackedEmail email;
    ASSERT_TRUE(email.crack(s8(text)));
    EXPECT_EQ(email.html_codepage(), 20127);
    EXPECT_STREQ(email.html_charset(), "us-ascii");
    EXPECT_EQ(str(email.html_charset_effective()), "utf-8");
    String wide;
    ASSERT_TRUE(email.html_get_wide(wide));
    EXPECT_NE(ustr(wide).find(u"<p>caf\u00e9</p>"), std::u16string::npos);
    String shown;
    email.display_text_get(shown);
    EXPECT_NE(ustr(shown).find(u"caf\u00e9"), std::u16string::npos);
    // The word "plain" occurs in the text part alone, so its absence shows that the HTML part was
    // preferred for display.
    EXPECT_EQ(ustr(shown).find(u"plain"), std::u16string::npos);

    String all;
    email.all_text_get(all, ALL_TEXT_TO_ANSI | ALL_TEXT_NO_HTML, nullptr);
    // Without the HTML the text part is used, converted from UTF-8 to a single-byte code page: C3
    // A9 becomes E9.
    EXPECT_EQ(str(all), "plain caf\xe9");

    CrackedEmail plain;
    plain.crack(s8("Content-Type: text/plain\r\n\r\nonly text"));
    plain.display_text_get(shown);
    EXPECT_EQ(ustr(shown), u"only text");
    // Without an HTML part html_get() returns false, and here it is called with a null output.
    EXPECT_FALSE(plain.html_get(nullptr));
}

TEST(CrackedEmail, Rfc2231Decode)
{
    // Filled beforehand to show that a value without the charset'language' prefix returns false
    // and leaves the output alone.
    String out = s16(u"kept");
    EXPECT_FALSE(rfc2231_decode(s8("no-apostrophes"), out));
    EXPECT_EQ(ustr(out), u"kept");
    // The surrounding quotes and the language go, and %C3%A4 becomes one letter. A plus sign is no
    // blank here, and the incomplete escapes %zz and %4 stay as they are written.
    EXPECT_TRUE(rfc2231_decode(s8("\"utf-8'de'%C3%A4+%zz%4\""), out));
    EXPECT_EQ(ustr(out), u"\u00e4+%zz%4");
    // An unknown charset is no failure: the escapes are still decoded, %41 to 'A'.
    EXPECT_TRUE(rfc2231_decode(s8("unknown-charset''a%41"), out));
    EXPECT_EQ(ustr(out), u"aA");
}

TEST(CrackedEmail, ContentTypeHeaderSet)
{
    CrackedEmail email;
    email.crack(s8("Subject: s\r\nContent-Type: text/plain\r\n\r\nx"));
    email.content_type_header_set(s8("text/html; charset=utf-8"));
    EXPECT_EQ(str(email.header_get("Content-Type")), "text/html; charset=utf-8");
    // The new value takes the place of the old line. The text now ends in a line break, unlike the
    // header text that crack() leaves behind.
    EXPECT_EQ(str(email.header_text), "Subject: s\r\nContent-Type: text/html; charset=utf-8\r\n");
    EXPECT_TRUE(email.header_exists("SUBJECT"));
    EXPECT_FALSE(email.has_list_unsubscribe());
}

} // namespace
