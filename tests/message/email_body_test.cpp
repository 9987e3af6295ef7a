// The body half of the message build: the MIME trees, the text and HTML
// parts, the part writers, names and Content-IDs that must not break a
// header, the zipped attachment and the failures that leave parts out or
// stop the build. Each built body is also read back by our parser.

#include "message/kx_email_body.h"

#include "core/streams/kx_stream.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "html/kx_html_edit.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kx;
using test_world::s16;
using test_world::s8;
using test_world::str;

namespace {

// Passed to the builder and appended by boundary(), so the boundaries of a built body are known in
// advance and whole bodies can be compared byte for byte.
const char* const k_suffix = "_0123ABCD.4567EF89";

// Builds into memory and hands back the raw bytes. Without ok the build's result is dropped, so a
// test about success or failure has to pass it.
std::string body_of(Email& email, bool* ok = nullptr)
{
    MemoryStream out;
    const bool built = email.mime_body_write(out, s8(k_suffix));
    if (ok)
        *ok = built;
    return str(out.data);
}

// Rebuilds the name the builder gives to the entity opened as number n, counting from zero:
// boundary(1) is "----=_NextPart_001_0013" followed by the suffix. It has to stay in step with
// mime_boundary_make. The result is 41 characters for the small numbers used here, well inside the
// buffer.
std::string boundary(int n)
{
    char b[64];
    std::snprintf(b, sizeof b, "----=_NextPart_%03d_%04d%s", n, n + 12, k_suffix);
    return b;
}

// The defaults leave type, charset and Content-ID empty, which lets tests see what the part writer
// picks by itself: "a.dat" with an empty type goes out as application/octet-stream.
void add_constructed(Email& email, const std::string& name, const std::string& data, const std::string& type = "",
                     const std::string& charset = "", const std::string& content_id = "")
{
    ConstructedAttachment a;
    a.name = s8(name);
    a.data = s8(data);
    a.mime_type = s8(type);
    a.charset = s8(charset);
    a.content_id = s8(content_id);
    email.constructed_attachments.add(a);
}

// A whole message around a body, for our parser.
void crack_body(const std::string& body, CrackedEmail& parsed)
{
    // The body starts with its own Content-Type lines, so it is joined directly to the header
    // lines with no blank line between. A failed ASSERT leaves just this helper; the calling test
    // runs on, which is why callers assert the child count before they index into it.
    ASSERT_TRUE(parsed.crack(s8("From: a@example.com\r\nMIME-Version: 1.0\r\n" + body)));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The path comes
// back even when the write failed.
std::string write_file(const std::string& folder, const std::string& name, const std::string& data)
{
    const std::string path = folder + "/" + name;
    EXPECT_EQ(file_write(path.c_str(), data.data(), static_cast<int>(data.size())), 0);
    return path;
}

// Splits at CRLF alone, so a lone CR or LF stays inside its line and counts towards its length.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The comparison includes the end of the text, so "a\r\n" gives "a" and an empty line, and an
    // empty text gives one empty line. After the last piece start is past the size and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The count includes "." and "..", and a folder that cannot be opened gives 0. It is meant for
// comparing two counts of the same folder, not as a number of files.
size_t folder_entry_count(const std::string& folder)
{
    size_t n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (readdir(dir))
            ++n;
        closedir(dir);
    }
    return n;
}

// Brings the parser's wide file names into UTF-8, so the tables below can state expected names as
// plain bytes.
std::string utf8_of(const String& wide)
{
    String out;
    wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, "?", 0);
    return str(out);
}

// The counter is passed by reference and goes up by one per call. The name made here has no
// suffix; that part is added in the body build.
TEST(MimeBoundary, CountsFromZeroWithTheCounterPlusTwelve)
{
    int counter = 0;
    EXPECT_EQ(str(mime_boundary_make(counter)), "----=_NextPart_000_0012");
    EXPECT_EQ(str(mime_boundary_make(counter)), "----=_NextPart_001_0013");
    EXPECT_EQ(counter, 2);
    // The two numbers are padded separately: 998 fills its three digits while 998 + 12 = 1010
    // fills four.
    counter = 998;
    EXPECT_EQ(str(mime_boundary_make(counter)), "----=_NextPart_998_1010");
}

// The extension is matched without regard to case, and a dot in a folder name is not taken for
// one: "dir.d/noext" falls back to octet-stream. A leading "|" marks a name as UTF-8 and does not
// disturb the lookup.
TEST(MimeTypeOfFileName, ExtensionFromTheTableElseOctetStream)
{
    EXPECT_STREQ(mime_type_of_file_name(s8("photo.JPG")), "image/jpeg");
    EXPECT_STREQ(mime_type_of_file_name(s8("/home/u/dir.d/report.pdf")), "application/pdf");
    EXPECT_STREQ(mime_type_of_file_name(s8("|r\xC3\xA9sum\xC3\xA9.txt")), "text/plain");
    EXPECT_STREQ(mime_type_of_file_name(s8("dir.d/noext")), "application/octet-stream");
    EXPECT_STREQ(mime_type_of_file_name(s8("a.unknownext")), "application/octet-stream");
    EXPECT_STREQ(mime_type_of_file_name_w(s16(u"Gr\u00FC\u00DFe.png")), "image/png");
    // An extension with a character outside ASCII must fall through to the default.
    EXPECT_STREQ(mime_type_of_file_name_w(s16(u"a.p\u00E9")), "application/octet-stream");
}

TEST(EmailBody, TextOnlyIsOnePartWithoutAnEntity)
{
    Email email;
    email.text = s8("Hello =\r\nworld");
    email.text_charset = s8("UTF-8");
    // With text_encoding left unset the part goes out quoted-printable. The "=" has to be escaped
    // as =3D, while the CRLF stays a real line break.
    EXPECT_EQ(body_of(email), "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"
                              "Content-Transfer-Encoding: quoted-printable\r\n\r\nHello =3D\r\nworld");
    EXPECT_EQ(str(email.text_charset), "utf-8"); // lower-cased in the message itself

    // A text of nothing but white space counts as no text, so not even headers are written.
    Email nothing;
    nothing.text = s8(" \r\n\t");
    EXPECT_EQ(body_of(nothing), "");
}

TEST(EmailBody, TextAndOneConstructedAttachmentIsMixed)
{
    Email email;
    email.text = s8("Hello");
    // The encoding numbers, as these tests show them, are 1 for 7bit, 2 for 8bit and 3 for base64.
    // With 8bit, "Hello" can be compared as it stands.
    email.text_encoding = 2;
    add_constructed(email, "  a.dat \r\n", "xyz");
    const std::string b = boundary(0);
    // "xyz" becomes eHl6 and a CRLF of its own. The closing boundary brings another CRLF in front,
    // hence the empty line between them.
    EXPECT_EQ(body_of(email), "Content-Type: multipart/mixed;\r\n\tboundary=\"" + b +
                                  "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n--" + b +
                                  "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\nHello"
                                  "\r\n--" + b +
                                  "\r\nContent-Type: application/octet-stream; name=\"a.dat\"\r\n"
                                  "Content-Transfer-Encoding: base64\r\n"
                                  "Content-Disposition: attachment; filename=\"a.dat\"\r\n\r\neHl6\r\n"
                                  "\r\n--" + b + "--\r\n");
    EXPECT_EQ(str(email.constructed_attachments.at(0)->name), "a.dat"); // trimmed in the message
}

TEST(EmailBody, EntitiesNestMixedRelatedAlternativeInThatOrder)
{
    const std::string folder = test_world::temp_folder("ostrel-body-");
    Email email;
    email.text = s8("plain");
    email.html = s8("<html><body><img src=\"cid:dot.gif\"></body></html>");
    // No Content-ID is set on the image, so the part takes the image's name. The check for
    // <dot.gif> below rests on that, and so does the cid: link in the HTML.
    EmbeddedImage& image = email.embedded_image_add(s8("dot.gif"));
    image.data = new String(s8("GIF89a-bytes"));
    add_constructed(email, "notes.txt", "abc", "text/plain", "utf-8");
    const std::string body = body_of(email);

    // Boundary numbers follow the order in which entities are opened, so the outermost, mixed, has
    // 0, related 1 and alternative 2. Finding each type next to its number checks the nesting as
    // well as the names.
    const size_t mixed = body.find("multipart/mixed;\r\n\tboundary=\"" + boundary(0));
    const size_t related = body.find("multipart/related;\r\n\tboundary=\"" + boundary(1));
    const size_t alternative = body.find("multipart/alternative;\r\n\tboundary=\"" + boundary(2));
    ASSERT_NE(mixed, std::string::npos);
    ASSERT_NE(related, std::string::npos);
    ASSERT_NE(alternative, std::string::npos);
    EXPECT_LT(mixed, related);
    EXPECT_LT(related, alternative);
    // Closed inside out: alternative, related, mixed last.
    const size_t close_a = body.find("--" + boundary(2) + "--");
    const size_t close_r = body.find("--" + boundary(1) + "--");
    const size_t close_m = body.find("--" + boundary(0) + "--");
    EXPECT_LT(close_a, close_r);
    EXPECT_LT(close_r, close_m);
    // The closing line is "--", the boundary, "--" and CRLF, which is the boundary's length plus
    // 6. Reaching exactly the end of the body shows that nothing follows the last close.
    EXPECT_EQ(close_m + boundary(0).size() + 6, body.size());

    CrackedEmail parsed;
    crack_body(body, parsed);
    ASSERT_EQ(parsed.children.count, 2);
    // Mixed holds the related entity first and the attachment second; related in turn holds the
    // alternative first and the image second. The root must come first in related, since readers
    // take the first part as the document to show.
    const CrackedEmailSection& rel = *parsed.children.at(0);
    EXPECT_EQ(str(rel.subtype), "related");
    ASSERT_EQ(rel.children.count, 2);
    EXPECT_EQ(str(rel.children.at(0)->subtype), "alternative");
    EXPECT_EQ(str(rel.children.at(1)->decoded), "GIF89a-bytes");
    EXPECT_EQ(str(rel.children.at(1)->header_get("Content-ID")), "<dot.gif>");
    EXPECT_EQ(str(parsed.children.at(1)->decoded), "abc");
    EXPECT_EQ(str(parsed.children.at(1)->charset), "utf-8");
}

TEST(EmailBody, ForcedAndEmptyEntitiesKeepTheirShape)
{
    {
        // force_alternative with only HTML: the first part is empty.
        Email email;
        email.force_alternative = true;
        email.html = s8("<p>x</p>");
        const std::string b = boundary(0);
        const std::string body = body_of(email);
        // The headers end in an empty line, then come the CRLF and boundary of the first part. The
        // next boundary follows at once, so the first part has neither headers nor content, and
        // the HTML keeps its place as second alternative.
        EXPECT_NE(body.find("\r\n\r\n\r\n--" + b + "\r\n\r\n--" + b + "\r\nContent-Type: text/html"), std::string::npos)
            << body;
        // The tail is CRLF, "--", the boundary, "--" and CRLF: the boundary's length plus 8.
        EXPECT_EQ(body.substr(body.size() - b.size() - 8), "\r\n--" + b + "--\r\n");
    }
    {
        // force_alternative with only text: one part, closed.
        Email email;
        email.force_alternative = true;
        email.text = s8("t");
        email.text_encoding = 2;
        const std::string b = boundary(0);
        // No empty part stands in for the missing HTML. The line about a multi-part message, which
        // mixed carries, is absent here too.
        EXPECT_EQ(body_of(email), "Content-Type: multipart/alternative;\r\n\tboundary=\"" + b + "\"\r\n\r\n\r\n--" +
                                      b + "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\nt"
                                          "\r\n--" + b + "--\r\n");
    }
    {
        // Attachments without text or HTML: the first part of mixed is empty.
        Email email;
        add_constructed(email, "a.dat", "1");
        const std::string b = boundary(0);
        // The empty first part keeps the place of the message text, so an attachment is not the
        // first thing in mixed.
        EXPECT_NE(body_of(email).find("\r\n\r\n--" + b + "\r\n\r\n--" + b + "\r\nContent-Type: application/"),
                  std::string::npos);
    }
    {
        // force_related with HTML and no images.
        Email email;
        email.force_related = true;
        email.html = s8("<p>x</p>");
        const std::string body = body_of(email);
        // Position 0 means related is the outermost entity, with no mixed around it, and so takes
        // boundary 0.
        EXPECT_EQ(body.find("Content-Type: multipart/related;"), 0u);
        EXPECT_NE(body.find("--" + boundary(0) + "--\r\n"), std::string::npos);
    }
}

TEST(EmailBody, HtmlCharsetAndTransferEncodings)
{
    struct Case {
        const char* html_charset;
        const char* html;
        const char* expect;
    };
    // "(Auto)", in either case, takes the charset from the HTML's meta tag, or writes none when
    // there is no tag. An empty charset writes none as well. A given one is used, lower-cased. The
    // expectations without a charset end in CRLF right after the type, so a stray parameter would
    // fail them.
    const Case cases[] = {
        {"(Auto)", "<p>no meta</p>", "Content-Type: text/html\r\n"},
        {"(auto)",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"></head></html>",
         "Content-Type: text/html;\r\n\tcharset=\"iso-8859-1\"\r\n"},
        {"Windows-1252", "<p>x</p>", "Content-Type: text/html;\r\n\tcharset=\"windows-1252\"\r\n"},
        {"", "<p>x</p>", "Content-Type: text/html\r\n"},
    };
    for (const Case& c : cases) {
        Email email;
        email.html_charset = s8(c.html_charset);
        email.html = s8(c.html);
        // A match at 0 also shows that HTML alone goes out as a single part, without a multipart
        // around it.
        EXPECT_EQ(body_of(email).find(c.expect), 0u) << c.html_charset;
    }

    // 7bit: the text part carries 0x7F for bytes from 128 up, the HTML part
    // keeps them.
    Email email;
    email.text = s8("caf\xE9");
    email.html = s8("<p>caf\xE9</p>");
    email.text_encoding = 1;
    email.html_encoding = 1;
    const std::string body = body_of(email);
    EXPECT_NE(body.find("Content-Transfer-Encoding: 7bit\r\n\r\ncaf\x7F\r\n--"), std::string::npos);
    EXPECT_NE(body.find("Content-Transfer-Encoding: 7bit\r\n\r\n<p>caf\xE9</p>"), std::string::npos);

    // Base64 and quoted-printable, and enriched text.
    Email b64;
    // "abc" is YWJj in base64. No CRLF follows it, unlike the data of an attachment part.
    b64.text = s8("abc");
    b64.text_encoding = 3;
    b64.text_enriched = 1;
    EXPECT_EQ(body_of(b64), "Content-Type: text/enriched\r\nContent-Transfer-Encoding: base64\r\n\r\nYWJj");
}

// A mail line may hold at most 998 bytes before its CRLF. Text asked for as 7bit or 8bit cannot be
// folded without changing it, so a longer line switches the part to quoted-printable, whose soft
// breaks the parser takes out again.
TEST(EmailBody, SevenAndEightBitBodiesWithOverlongLinesGoQuotedPrintable)
{
    for (uint32_t encoding : {1u, 2u}) {
        Email email;
        email.text = s8(std::string(1200, 'x') + "\r\nshort");
        email.text_encoding = encoding;
        const std::string body = body_of(email);
        EXPECT_NE(body.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
        // Checks the headers too, since the body text begins with them.
        for (const std::string& line : lines_of(body))
            EXPECT_LE(line.size(), 998u);
        CrackedEmail parsed;
        crack_body(body, parsed);
        // The 1200 letters must come back as one line; the soft breaks may not remain as real
        // ones.
        EXPECT_EQ(str(parsed.decoded), std::string(1200, 'x') + "\r\nshort");
    }
    // 998 bytes are allowed as they are.
    Email email;
    // The limit itself is still allowed, so the requested 8bit stays.
    email.text = s8(std::string(998, 'y'));
    email.text_encoding = 2;
    EXPECT_NE(body_of(email).find("8bit"), std::string::npos);
}

// 54 bytes make 54 / 3 * 4 = 72 characters, exactly one full base64 line. This is the edge where
// the line break after a full line and the one that ends the data both appear.
TEST(AttachmentPart, FiftyFourBytesGiveOneFullLineThenAnEmptyLine)
{
    Email email;
    add_constructed(email, "d.dat", std::string(54, 'z'));
    add_constructed(email, "e.dat", "x");
    const std::string body = body_of(email);
    // Three letters "z" encode as enp6, so this finds the empty line after the headers together
    // with the start of the data.
    const size_t data = body.find("\r\n\r\nenp6");
    ASSERT_NE(data, std::string::npos);
    // Skips the 4 bytes of the header end and the 72 of the data. Three CRLFs must follow: the
    // line's own, the one that ends the data, and the one in front of the next boundary. The last
    // two characters are the first dashes of the boundary itself.
    EXPECT_EQ(body.substr(data + 4 + 72, 8 + 2), "\r\n\r\n\r\n--" + boundary(0).substr(0, 2));
}

TEST(AttachmentPart, TextTypesTakeTheirCharsetFromTheByteOrderMark)
{
    struct Case {
        const char* data;
        // The length is given apart because two of the rows hold a zero byte, where a plain C
        // string would end.
        int length;
        const char* type;
        const char* charset;
        const char* expect; // the Content-Type line
    };
    // A charset passed in is used as given. Otherwise a byte order mark decides: EF BB BF gives
    // utf-8, FF FE utf-16 and FE FF unicodeFFFE; with no mark the part says windows-1252. This
    // applies when a text type was passed in, not when the type was found from the name.
    const Case cases[] = {
        {"\xEF\xBB\xBFhi", 5, "text/plain", "", "Content-Type: text/plain; name=\"a.txt\"; charset=\"utf-8\""},
        {"\xFF\xFEh\0", 4, "text/plain", "", "Content-Type: text/plain; name=\"a.txt\"; charset=\"utf-16\""},
        {"\xFE\xFF\0h", 4, "text/csv", "", "Content-Type: text/csv; name=\"a.txt\"; charset=\"unicodeFFFE\""},
        {"hi", 2, "text/plain", "", "Content-Type: text/plain; name=\"a.txt\"; charset=\"windows-1252\""},
        {"hi", 2, "text/plain", "koi8-r", "Content-Type: text/plain; name=\"a.txt\"; charset=\"koi8-r\""},
        {"\xEF\xBB\xBFhi", 5, "", "", "Content-Type: text/plain; name=\"a.txt\"\r\n"}, // a file: no charset
        {"hi", 2, "Text/plain", "", "Content-Type: Text/plain; name=\"a.txt\"\r\n"},   // exact bytes only
    };
    for (const Case& c : cases) {
        Email email;
        MemoryStream out;
        email.attachment_part_write(out, s8("a.txt"), s8(std::string(c.data, c.length)), s8("B"), String(),
                                    s8(c.type), s8(c.charset));
        EXPECT_NE(str(out.data).find(c.expect), std::string::npos) << c.expect << "\n" << str(out.data);
    }
}

// Names and Content-IDs from users and received mail: none may end a
// header line, and each comes back from our parser as it was meant.
TEST(AttachmentPart, NamesNeverBreakAHeaderAndReadBackWhole)
{
    struct Case {
        std::string name;     // as handed to the writer
        std::string expected; // what the parser gives back, UTF-8
        const char* form;     // a piece of the Content-Disposition line
    };
    // The 600 letters are 1200 bytes in UTF-8, and percent-encoding makes three characters of each
    // byte. At 3600 characters the name cannot fit one header line and has to be split into
    // numbered pieces.
    const std::string long_utf8 = [] {
        std::string s = "|";
        for (int i = 0; i < 600; ++i)
            s += "\xC3\xA9";
        return s + ".txt";
    }();
    // Plain names stay in quotes. A quote, a backslash or a byte outside ASCII moves the name to
    // the percent-encoded form, and CR, LF and tab are dropped. Names without a leading "|" are
    // read in the local code page, so E9 arrives as C3 A9; the bar itself is never part of the
    // name. Long names are split into numbered pieces even when they are pure ASCII.
    const Case cases[] = {
        {"report.pdf", "report.pdf", "filename=\"report.pdf\""},
        {"a \"quoted\" name.txt", "a \"quoted\" name.txt", "filename*=utf-8''a%20%22quoted%22%20name.txt"},
        {"evil.txt\"\r\nContent-Type: text/html\r\n\r\n<script>", "evil.txt\"Content-Type: text/html<script>",
         "filename*=utf-8''evil.txt%22Content-Type%3A%20text%2Fhtml%3Cscript%3E"},
        {"back\\slash.txt", "back\\slash.txt", "filename*=utf-8''back%5Cslash.txt"},
        {"r\xE9sum\xE9.txt", "r\xC3\xA9sum\xC3\xA9.txt", "filename*=utf-8''r%C3%A9sum%C3%A9.txt"},
        {"|\xE6\x97\xA5\xE6\x9C\xAC.pdf", "\xE6\x97\xA5\xE6\x9C\xAC.pdf", "filename*=utf-8''%E6%97%A5%E6%9C%AC.pdf"},
        {"|plain.txt", "plain.txt", "filename=\"plain.txt\""},
        {"tab\there.txt", "tabhere.txt", "filename=\"tabhere.txt\""},
        {long_utf8, long_utf8.substr(1), "filename*0*=utf-8''%C3%A9"},
        {std::string(950, 'n') + ".txt", std::string(950, 'n') + ".txt", "filename*0*=utf-8''nnn"},
    };
    for (const Case& c : cases) {
        Email email;
        MemoryStream out;
        // The Content-ID carries a line break as well. The writer must drop it and keep the rest,
        // so the parser later sees one joined value.
        email.attachment_part_write(out, s8(c.name), s8("data"), s8("BOUNDARY"), s8("<id\r\nX-Evil: 1@x>"), String(),
                                    String());
        const std::string part = str(out.data);
        EXPECT_NE(part.find(c.form), std::string::npos) << part;
        EXPECT_EQ(part.find("\nX-Evil"), std::string::npos);
        EXPECT_EQ(part.find("\nContent-Type: text/html"), std::string::npos);
        // Every line within 998 bytes, every encoded word within 75.
        for (const std::string& line : lines_of(part)) {
            EXPECT_LE(line.size(), 998u);
            for (size_t at = line.find("=?"); at != std::string::npos; at = line.find("=?", at + 2)) {
                // The search starts 10 characters in, the length of "=?utf-8?B?". Otherwise a "?="
                // formed by the last question mark and a first "=" of the content could pass for
                // the end.
                const size_t end = line.find("?=", at + 10);
                ASSERT_NE(end, std::string::npos);
                EXPECT_LE(end + 2 - at, 75u);
                at = end;
            }
        }
        CrackedEmail parsed;
        // The part brings its own opening boundary, so the wrapper adds just the multipart header
        // and the closing line.
        crack_body("Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n\r\n" + part + "\r\n--BOUNDARY--\r\n",
                   parsed);
        ASSERT_EQ(parsed.children.count, 1);
        EXPECT_EQ(utf8_of(parsed.children.at(0)->filename_w), c.expected);
        EXPECT_EQ(str(parsed.children.at(0)->decoded), "data");
        EXPECT_EQ(str(parsed.children.at(0)->header_get("Content-ID")), "<idX-Evil: 1@x>");
    }
}

// Wide names need no "|" mark. The first letter, U+0417, is D0 97 in UTF-8 and so %D0%97 in the
// header. A wide name that is pure ASCII keeps the quoted form.
TEST(AttachmentPart, WideNamesGoOutAsUtf8)
{
    Email email;
    MemoryStream out;
    email.attachment_part_write_w(out, s16(u"\u0417\u0430\u043C\u0435\u0442\u043A\u0438.txt"), s8("x"), s8("B"));
    const std::string part = str(out.data);
    EXPECT_NE(part.find("Content-Type: text/plain; name*=utf-8''%D0%97"), std::string::npos) << part;
    EXPECT_NE(part.find("filename*=utf-8''%D0%97%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B8.txt"), std::string::npos);
    MemoryStream plain;
    email.attachment_part_write_w(plain, s16(u"notes.txt"), s8("x"), s8("B"));
    EXPECT_NE(str(plain.data).find("filename=\"notes.txt\""), std::string::npos);
}

TEST(InlineImagePart, HeadersForPlainAndUtf8Names)
{
    Email email;
    // The image name is appended to this base as it is, so the base has to end in its own slash.
    email.content_location_base = s8("http://example.com/img/");
    {
        MemoryStream out;
        String data = s8("PNGDATA");
        // The empty last argument is the Content-ID, so the image's name is used in its place.
        ASSERT_TRUE(email.inline_image_part_write(out, s8("logo.png"), data, s8("R"), String()));
        EXPECT_EQ(str(out.data), "\r\n--R\r\nContent-Type: image/png; name=\"logo.png\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\nContent-ID: <logo.png>\r\n"
                                 "Content-Disposition: inline; filename=\"logo.png\"\r\n"
                                 "Content-Location: http://example.com/img/logo.png\r\n\r\nUE5HREFUQQ==\r\n");
    }
    {
        MemoryStream out;
        String data = s8("x");
        // One name takes two forms. The name and filename parameters use percent-encoding, while
        // Content-ID and Content-Location are not parameters and carry a base64 encoded word.
        ASSERT_TRUE(email.inline_image_part_write(out, s8("|\xC3\xA9.gif"), data, s8("R"), String()));
        const std::string part = str(out.data);
        EXPECT_NE(part.find("Content-Type: image/gif; name*=utf-8''%C3%A9.gif\r\n"), std::string::npos) << part;
        EXPECT_NE(part.find("Content-ID: <=?utf-8?B?w6kuZ2lm?=>\r\n"), std::string::npos);
        EXPECT_NE(part.find("Content-Disposition: inline; filename*=utf-8''%C3%A9.gif\r\n"), std::string::npos);
        EXPECT_NE(part.find("Content-Location: http://example.com/img/=?utf-8?B?w6kuZ2lm?=\r\n"), std::string::npos);
    }
    {
        MemoryStream out;
        String empty;
        String data = s8("x");
        // Empty data or a blank name is refused before anything reaches the stream. The length
        // check matters: a half-written part would spoil the body around it.
        EXPECT_FALSE(email.inline_image_part_write(out, s8("a.png"), empty, s8("R"), String()));
        EXPECT_FALSE(email.inline_image_part_write(out, s8("  "), data, s8("R"), String()));
        EXPECT_EQ(out.data.length, 0);
    }
}

TEST(EmailBody, EmbeddedFilesWithSafeNamesMatchTheHtmlReferences)
{
    const std::string folder = test_world::temp_folder("ostrel-body-");
    const std::string photo = write_file(folder, "photo 1.jpg", "JPEGDATA");
    const std::string logo = write_file(folder, "logo.png", "PNGDATA");
    // The HTML refers to the file with its blank as %20, while the list passed to the rewrite has
    // the real path. The two must still be matched.
    const std::string photo_url = folder + "/photo%201.jpg";
    std::string html = "<html><body><img src=\"file://" + photo_url + "\"><img src=\"file://" + logo +
                       "\"></body></html>";
    String document = s8(html);
    String list;
    // Rewrites the document in place to cid: links and fills the list of files that goes to the
    // email.
    ASSERT_EQ(html_local_images_to_cid(document, s8(photo + "\r\n" + logo), list), 2);

    Email email;
    email.html = document;
    email.embedded_files = list;
    // Makes the builder name the images by the same rule as the rewrite did. Without that match a
    // cid: link would point to no part.
    email.embedded_names_safe = true;
    const std::string body = body_of(email);

    CrackedEmail parsed;
    crack_body(body, parsed);
    ASSERT_EQ(parsed.children.count, 3);
    std::vector<std::string> ids;
    // Child 0 is the HTML; the images follow in the order of the list.
    for (int i = 1; i < 3; ++i) {
        std::string id = str(parsed.children.at(i)->header_get("Content-ID"));
        ASSERT_GE(id.size(), 2u);
        // Content-ID has angle brackets and a cid: link does not. The size check above keeps the
        // subtraction from wrapping below zero.
        ids.push_back(id.substr(1, id.size() - 2));
        EXPECT_NE(str(document).find("cid:" + ids.back()), std::string::npos) << ids.back();
    }
    // The name with a blank goes by the MD5 rule and keeps its extension.
    EXPECT_EQ(ids[0].size(), 32u + 4u);
    EXPECT_EQ(ids[0].substr(32), ".jpg");
    EXPECT_EQ(ids[1], "logo.png");
    EXPECT_EQ(str(parsed.children.at(1)->decoded), "JPEGDATA");
    EXPECT_EQ(str(parsed.children.at(2)->decoded), "PNGDATA");
}

// The names differ in case and still count as the same image. Two children, the HTML and one
// image, show that the file was not added beside the one in memory.
TEST(EmailBody, AnImageInMemoryWinsOverTheFileOfItsName)
{
    const std::string folder = test_world::temp_folder("ostrel-body-");
    const std::string path = write_file(folder, "pic.gif", "FROM-FILE");
    Email email;
    email.html = s8("<img src=\"cid:pic.gif\">");
    email.embedded_files = s8(path);
    EmbeddedImage& image = email.embedded_image_add(s8("PIC.GIF"));
    image.data = new String(s8("FROM-MEMORY"));
    image.content_id = s8("pic.gif");
    CrackedEmail parsed;
    crack_body(body_of(email), parsed);
    ASSERT_EQ(parsed.children.count, 2);
    EXPECT_EQ(str(parsed.children.at(1)->decoded), "FROM-MEMORY");
}

TEST(EmailBody, AnUnreadableEmbeddedFileFailsTheBuild)
{
    // A file that exists but cannot be read whole: past 2 GiB (sparse, so
    // it takes no room), which no part can hold.
    const std::string folder = test_world::temp_folder("ostrel-body-");
    const std::string path = folder + "/huge.png";
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The size is 2147483658 bytes, above the largest 32-bit signed length. The shift is done in
    // off_t because 1 << 31 does not fit in an int.
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 31) + 10), 0);
    close(fd);
    Email email;
    email.transcript_on = true;
    email.html = s8("<img src=\"cid:huge.png\">");
    email.embedded_files = s8(path);
    bool ok = true;
    // The returned bytes are ignored, since the result flag and the transcript are what count
    // here.
    body_of(email, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(str(email.transcript).find(">Failed to load HTML embedded file: " + path + "\r\n"), std::string::npos)
        << str(email.transcript);
    unlink(path.c_str());
}

// Unlike an embedded image that cannot be read, a missing attachment does not stop the build: it
// is noted in the transcript, and the part is left out.
TEST(EmailBody, MissingAttachmentFilesAreLeftOutAndTheMessageStillGoes)
{
    const std::string folder = test_world::temp_folder("ostrel-body-");
    write_file(folder, "here.dat", "HERE");
    Email email;
    email.transcript_on = true;
    email.text = s8("t");
    email.attachment_folder = s8(folder);
    // Names are separated by CRLF and looked up in attachment_folder. The part carries the bare
    // name, without the folder.
    email.attachment_files = s8("here.dat\r\nmissing.dat");
    bool ok = false;
    const std::string body = body_of(email, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(str(email.transcript).find(">Attached files errors:\r\n"), std::string::npos) << str(email.transcript);
    CrackedEmail parsed;
    crack_body(body, parsed);
    ASSERT_EQ(parsed.children.count, 2);
    EXPECT_EQ(str(parsed.children.at(1)->decoded), "HERE");
    EXPECT_EQ(str(parsed.children.at(1)->name), "here.dat");

    // Without a transcript nothing is written there.
    Email quiet;
    quiet.attachment_folder = s8(folder);
    quiet.attachment_files = s8("missing.dat");
    body_of(quiet);
    EXPECT_EQ(quiet.transcript.length, 0);
}

TEST(EmailBody, ZippedAttachmentsGoOutAsOneArchiveLast)
{
    const std::string folder = test_world::temp_folder("ostrel-body-");
    write_file(folder, "one.dat", "ONE");
    Email email;
    email.text = s8("t");
    email.attachment_folder = s8(folder);
    email.attachment_files = s8("one.dat");
    add_constructed(email, "two.txt", "TWO", "text/plain", "UTF-8");
    email.zip_name = s8("Attachments.zip");
    // Taken before the build, so that an archive left behind would raise the second count.
    const size_t temp_files = folder_entry_count(str(temp_folder()));
    CrackedEmail parsed;
    crack_body(body_of(email), parsed);
    // The text and one archive: neither one.dat nor two.txt goes out as a part of its own.
    ASSERT_EQ(parsed.children.count, 2);
    const CrackedEmailSection& zip = *parsed.children.at(1);
    EXPECT_EQ(str(zip.name), "Attachments.zip");
    EXPECT_EQ(str(zip.content_type_get()), "application/zip");
    // These four bytes open a zip entry, so the archive holds at least one; an empty zip starts
    // differently.
    EXPECT_EQ(str(zip.decoded).substr(0, 4), "PK\x03\x04");
    // The temporary archive is gone.
    EXPECT_EQ(folder_entry_count(str(temp_folder())), temp_files);
}

// When the sole file is missing, the archive would be empty and is dropped. One child, not none,
// shows that the multipart still stands around the text.
TEST(EmailBody, AZipWithNothingInItIsNotAttached)
{
    const std::string folder = test_world::temp_folder("ostrel-body-");
    Email email;
    email.transcript_on = true;
    email.text = s8("t");
    email.attachment_folder = s8(folder);
    email.attachment_files = s8("missing.dat");
    email.zip_name = s8("Attachments.zip");
    CrackedEmail parsed;
    crack_body(body_of(email), parsed);
    ASSERT_EQ(parsed.children.count, 1);
    EXPECT_EQ(str(parsed.children.at(0)->subtype), "plain");
}

} // namespace
