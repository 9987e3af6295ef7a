// Message editing and writing back: each edit of a parsed message, written
// back as MIME text and read by python3's email package, which must find
// the edited parts changed and every other part byte for byte as it was.

#include "message/kx_message_edit.h"

#include "core/text/kx_transfer.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_header.h"
#include "message/kx_transfer_coding.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// One part of a message as python3's email package (compat32, as mail
// clients read it) sees it, walk order.
struct PyPart {
    // python gives the type in lower case and supplies a default where the header is missing, so
    // this need not be text found in the message.
    std::string type;
    std::string charset;
    std::string filename;
    std::string headers; // every header line of the part, "name: value" joined by LF
    std::string raw;     // the payload as in the message (empty for a multipart)
    std::string decoded; // the payload transfer-decoded
    // Compares all six fields, so one EXPECT_EQ on two parts covers headers, stored payload and
    // decoded payload together.
    bool operator==(const PyPart& o) const
    {
        return type == o.type && charset == o.charset && filename == o.filename && headers == o.headers &&
               raw == o.raw && decoded == o.decoded;
    }
};

// Prints one line for each part with six fields between tabs. Headers and payloads go out as
// hexadecimal, so tabs, line breaks and bytes beyond ASCII in them cannot break the format. An
// empty value is written as '-', because the reader would lose an empty last field and count five.
// surrogateescape turns the bytes that python could not decode back into what they were.
const char k_parts_script[] = R"PY(
import sys, email
from email import policy
data = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(data, policy=policy.compat32)
def hx(b): return b.hex() if b else '-'
for part in msg.walk():
    heads = '\n'.join('%s: %s' % (k, v) for k, v in part.items()).encode('utf-8', 'surrogateescape')
    if part.is_multipart():
        raw = b''
        dec = b''
    else:
        # The payload as stored: get_payload() would decode it by its charset.
        payload = part._payload
        raw = payload.encode('ascii', 'surrogateescape') if isinstance(payload, str) else b''
        dec = part.get_payload(decode=True) or b''
    print('\t'.join([part.get_content_type(), part.get_content_charset() or '-', part.get_filename() or '-',
                     hx(heads), hx(raw), hx(dec)]))
)PY";

// Undoes hx() of the script: "436166" becomes "Caf", and the '-' that stands for nothing becomes
// an empty string. An odd digit at the end would be ignored.
std::string unhex(const std::string& h)
{
    if (h == "-")
        return std::string();
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Asks whether this user may execute the file at this fixed path; a python3 found elsewhere does
// not count.
bool have_python()
{
    return access("/usr/bin/python3", X_OK) == 0;
}

// Returns false when the script cannot be run or a line does not have its six fields. After a
// failed run parts keeps its old content, and after a bad line it holds the parts read up to
// there, so callers must check the result first.
bool python_parts(const std::string& message, std::vector<PyPart>& parts)
{
    std::string out;
    if (!python_pipe::run(k_parts_script, message, out))
        return false;
    parts.clear();
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() != 6)
            return false;
        // In the first three fields '-' means that python reported no value. The type always has
        // one, so only the charset and the file name are translated; unhex() does the same for the
        // rest.
        parts.push_back({f[0], f[1] == "-" ? "" : f[1], f[2] == "-" ? "" : f[2], unhex(f[3]), unhex(f[4]),
                         unhex(f[5])});
    }
    return true;
}

// Line breaks as LF alone: the comparisons of decoded text do not depend
// on how a decoder ends its lines.
std::string lf(std::string text)
{
    // Erasing the CR leaves i on the LF, where the next search goes on: "a\r\nb" becomes "a\nb". A
    // CR without an LF stays.
    for (size_t i = 0; (i = text.find("\r\n", i)) != std::string::npos;)
        text.erase(i, 1);
    return text;
}

std::string base64_of(const std::string& bytes)
{
    String s = s8(bytes);
    base64_encode(s, true);
    return str(s);
}

// The tests whose result python3 reads.
class MessageEditReadByPython : public ::testing::Test {
protected:
    // Skipping in SetUp() keeps the test body from running, so the tests of this fixture are
    // reported as skipped, not failed, on a machine without python3.
    void SetUp() override
    {
        if (!have_python())
            GTEST_SKIP() << "python3 is not available";
    }
};

// A report with a text and an HTML body, three attachments and one file
// inside the alternative, a preamble and an epilogue.
const std::string k_report =
    "From: a@example.com\r\n"
    "To: b@example.com\r\n"
    "Subject: report\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\r\n"
    "\r\n"
    "This is a multi-part message in MIME format.\r\n"
    "\r\n"
    "--mix\r\n"
    "Content-Type: multipart/alternative;\r\n"
    "\tboundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Caf=E9 report=20\r\n"
    "second line\r\n"
    "--alt\r\n"
    "Content-Type: text/html; charset=\"iso-8859-1\"\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "<html><body><p>Caf=E9 report</p></body></html>\r\n"
    "--alt\r\n"
    "Content-Type: application/pdf; name=\"inside.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"inside.pdf\"\r\n"
    "\r\n"
    "PDF-INSIDE\r\n"
    "--alt--\r\n"
    "\r\n"
    "--mix\r\n"
    "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n" +
    base64_of(std::string("PDF-A\x00\xff binary", 15)) +
    "\r\n--mix\r\n"
    "Content-Type: application/octet-stream; name=\"B.PDF\"\r\n"
    "Content-Disposition: attachment; filename=\"B.PDF\"\r\n"
    "\r\n"
    "PDF-B\r\n"
    "--mix\r\n"
    "Content-Type: text/plain; name=\"notes.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
    "\r\n"
    "notes\r\n"
    "--mix--\r\n"
    "epilogue text\r\n";

// Walk indexes of k_report's parts as python sees them.
enum ReportPart { R_ROOT, R_ALT, R_TEXT, R_HTML, R_INSIDE, R_A, R_B, R_NOTES };

// The end of the last header line is not included, so two results can be compared directly. Only
// the outermost headers are taken, up to the first blank line; without a blank line the result is
// the whole message.
std::string headers_of(const std::string& message)
{
    return message.substr(0, message.find("\r\n\r\n"));
}

// What an edit must leave: the untouched parts kept, in order, each either
// byte for byte or with the decoded body given.
struct Kept {
    // Index of the part in the untouched message, in the walk order that ReportPart names.
    int original;
    const char* decoded; // null: raw payload unchanged
};

struct EditCase {
    const char* note;
    // Edits the message in place. Operations that return a bool are cast to int, so that they
    // share the result column with those that return a count.
    std::function<int(String&)> edit; // the operation's result as int
    // A 0 also promises that the message was not touched, and the test then compares it as a
    // whole.
    int result;
    // Must be in walk order and complete, since entry i is compared with part i of the written
    // message.
    std::vector<Kept> kept;
};

TEST_F(MessageEditReadByPython, EditsChangeTheirPartAndLeaveEveryOtherByteForByte)
{
    std::vector<PyPart> before;
    ASSERT_TRUE(python_parts(k_report, before));
    ASSERT_EQ(before.size(), 8u);
    // Shows what the edits start from: =E9 is the byte E9 and =20 a space at the line's end. The
    // line break before the delimiter is not part of the body, so the text ends at "second line"
    // and an appended text has to bring its own break.
    ASSERT_EQ(lf(before[R_TEXT].decoded), "Caf\xe9 report \nsecond line");

    // Each entry sits at the index of its own part, which lets with() address it by the ReportPart
    // value.
    const std::vector<Kept> all = {{R_ROOT, nullptr}, {R_ALT, nullptr}, {R_TEXT, nullptr}, {R_HTML, nullptr},
                                   {R_INSIDE, nullptr}, {R_A, nullptr}, {R_B, nullptr}, {R_NOTES, nullptr}};
    // A full list in which one part alone is expected to have a new decoded body.
    auto with = [&](int index, const char* decoded) {
        std::vector<Kept> k = all;
        k[static_cast<size_t>(index)].decoded = decoded;
        return k;
    };
    // Leaves out the listed parts and keeps the others in order, as they must appear after a
    // removal.
    auto without = [&](std::vector<int> gone) {
        std::vector<Kept> k;
        for (const Kept& p : all)
            if (std::find(gone.begin(), gone.end(), p.original) == gone.end())
                k.push_back(p);
        return k;
    };
    // The first case makes no edit, so it tests the writer alone. The expected bodies are written
    // as decoded text: an HTML addition lands inside the body element, before </body> or after
    // <body>. The extension to strip is matched without regard to case and may carry its dot:
    // ".PDF" takes a.pdf and B.PDF and returns 2. inside.pdf survives, being a child of the
    // alternative, even when null asks for every attachment.
    const EditCase cases[] = {
        {"written back unchanged",
         [](String& m) {
             CrackedEmail e;
             e.crack(m);
             return int(e.mime_text_build(m));
         },
         1, all},
        {"text appended, re-encoded as quoted-printable",
         [](String& m) { return int(message_text_append(m, "\r\nSig \xe9")); }, 1,
         with(R_TEXT, "Caf\xe9 report \r\nsecond line\r\nSig \xe9")},
        {"text prepended", [](String& m) { return int(message_text_prepend(m, "Top\r\n")); }, 1,
         with(R_TEXT, "Top\r\nCaf\xe9 report \r\nsecond line")},
        {"text set", [](String& m) { return int(message_text_set(m, "new text")); }, 1, with(R_TEXT, "new text")},
        {"empty text appended", [](String& m) { return int(message_text_append(m, "")); }, 0, all},
        {"HTML appended before the closing body tag",
         [](String& m) { return int(message_html_append(m, "<p>end</p>")); }, 1,
         with(R_HTML, "<html><body><p>Caf\xe9 report</p><p>end</p></body></html>")},
        {"HTML prepended after the body tag", [](String& m) { return int(message_html_prepend(m, "<p>top</p>")); }, 1,
         with(R_HTML, "<html><body><p>top</p><p>Caf\xe9 report</p></body></html>")},
        {"HTML set", [](String& m) { return int(message_html_set(m, "<p>new</p>")); }, 1, with(R_HTML, "<p>new</p>")},
        {"pdf attachments stripped, not the one in the alternative",
         [](String& m) { return message_attachments_strip(m, ".PDF"); }, 2, without({R_A, R_B})},
        {"every attachment stripped", [](String& m) { return message_attachments_strip(m, nullptr); }, 3,
         without({R_A, R_B, R_NOTES})},
        {"no attachment of the extension", [](String& m) { return message_attachments_strip(m, "doc"); }, 0, all},
        {"to text: the text body is kept, the HTML goes", [](String& m) { return int(message_convert_to_text(m)); }, 1,
         without({R_HTML})},
        {"to HTML: the HTML body is kept, the text goes", [](String& m) { return int(message_convert_to_html(m)); }, 1,
         without({R_TEXT})},
        {"no signature to strip", [](String& m) { return int(message_smime_signature_strip(m)); }, 0, all},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.note);
        // Each case edits a fresh copy, so no case sees the result of another.
        String message = s8(k_report);
        EXPECT_EQ(c.edit(message), c.result);
        const std::string written = str(message);
        if (c.result == 0) {
            // Nothing to do means nothing written back: even the epilogue, which the writer drops,
            // must still be there.
            EXPECT_EQ(written, k_report);
            continue;
        }
        EXPECT_EQ(headers_of(written), headers_of(k_report));
        // A rebuilt message ends with its last delimiter, and the text after it is not carried
        // over. This holds for the case without any edit too.
        EXPECT_EQ(written.find("epilogue"), std::string::npos);
        std::vector<PyPart> after;
        ASSERT_TRUE(python_parts(written, after));
        // A part too few or too many would put the comparison below out of step or read past the
        // end.
        ASSERT_EQ(after.size(), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) {
            const PyPart& was = before[static_cast<size_t>(c.kept[i].original)];
            SCOPED_TRACE("part " + std::to_string(i) + " " + was.type);
            if (!c.kept[i].decoded) {
                // Multiparts: their children are compared on their own.
                EXPECT_EQ(after[i].raw, was.raw);
                EXPECT_EQ(after[i].decoded, was.decoded);
            } else {
                // Both sides are reduced to LF, because the expected strings have CR LF and the
                // decoder's line ends are not what is tested.
                EXPECT_EQ(lf(after[i].decoded), lf(c.kept[i].decoded));
            }
            EXPECT_EQ(after[i].type, was.type);
            // Holds for the edited part as well: its transfer encoding and charset stay as
            // declared, so the new body has to be encoded in the way the old header says.
            EXPECT_EQ(after[i].headers, was.headers);
            EXPECT_EQ(after[i].filename, was.filename);
        }
        // Our own parser reads what we wrote as python does.
        CrackedEmail again;
        EXPECT_TRUE(again.crack(message));
    }
}

TEST_F(MessageEditReadByPython, Base64BodyIsEncodedAgainInLinesOf72)
{
    // The length is chosen so that the result fills two lines and starts a third: 100 bytes plus a
    // line break and "appended" are 110, which makes 37 groups of 4 characters, 72 + 72 + 4.
    const std::string text(100, 'x');
    const std::string message = "Subject: b64\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" +
                                base64_of(text);
    String edited = s8(message);
    ASSERT_TRUE(message_text_append(edited, "\r\nappended"));
    const std::string written = str(edited);
    EXPECT_EQ(headers_of(written), headers_of(message));
    std::istringstream lines(written.substr(written.find("\r\n\r\n") + 4));
    std::string line;
    std::vector<size_t> lengths;
    // getline() removes the LF only, so a CR left at the end is taken off the length. A line break
    // after the last line adds no further entry.
    while (std::getline(lines, line, '\n'))
        lengths.push_back(line.size() - (line.empty() || line.back() != '\r' ? 0 : 1));
    EXPECT_EQ(lengths, (std::vector<size_t>{72, 72, 4})); // 110 bytes: 148 characters
    std::vector<PyPart> parts;
    ASSERT_TRUE(python_parts(written, parts));
    ASSERT_EQ(parts.size(), 1u);
    // Compared without lf(), since base64 must bring back each byte, the CR included.
    EXPECT_EQ(parts[0].decoded, text + "\r\nappended");
}

TEST_F(MessageEditReadByPython, UuencodedBodyKeepsItsBeginAndEndLines)
{
    String data = s8("hello");
    ASSERT_TRUE(uuencode(data));
    // uuencode() gives the data lines alone. The begin line, the line for zero bytes (a grave
    // accent) and the end line are put around them here, as a decoder expects them.
    const std::string message = "Content-Type: text/plain\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n"
                                "begin 644 note.txt\r\n" +
                                str(data) + "\r\n`\r\nend\r\n";
    String edited = s8(message);
    ASSERT_TRUE(message_text_append(edited, " world"));
    std::vector<PyPart> parts;
    ASSERT_TRUE(python_parts(str(edited), parts));
    ASSERT_EQ(parts.size(), 1u);
    // The addition has to end up inside the encoded data. Put behind the end line as plain text,
    // it would not be decoded.
    EXPECT_EQ(parts[0].decoded, "hello world");
    CrackedEmail again;
    again.crack(edited);
    // The message has a single part, so its body is in the message object itself.
    EXPECT_EQ(str(again.decoded), "hello world");
}

TEST_F(MessageEditReadByPython, ConvertingToTextMakesUtf8Text)
{
    // The whole Content-Type value is compared, so the place of the charset and the parameters
    // around it count too. In the first case the text part holds just a space, which passes for
    // empty, so its text is made from the HTML.
    struct Case {
        const char* note;
        std::string message;
        const char* content_type; // of the text part afterwards
    } cases[] = {
        {"empty text part beside HTML: the HTML's text in UTF-8, charset replaced",
         "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
         "Content-Type: text/plain; charset=\"iso-8859-1\"; format=flowed\r\n\r\n \r\n--a\r\n"
         "Content-Type: text/html; charset=windows-1252\r\n\r\n<p>Caf\xe9 &amp; cr\xe8me</p>\r\n--a--\r\n",
         "text/plain; charset=utf-8; format=flowed"},
        {"HTML only: the part becomes text/plain in place, its parameters kept",
         "MIME-Version: 1.0\r\nContent-Type: text/html; charset=\"windows-1252\"; x-mark=kept\r\n\r\n"
         "<p>Caf\xe9 &amp; cr\xe8me</p>\r\n",
         "text/plain; charset=utf-8; x-mark=kept"},
        {"HTML without a charset parameter",
         "Content-Type: text/html\r\n\r\n<html><head><meta charset=\"windows-1252\"></head>"
         "<body><p>Caf\xe9 &amp; cr\xe8me</p></body></html>",
         "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        String message = s8(c.message);
        ASSERT_TRUE(message_convert_to_text(message));
        CrackedEmail email;
        email.crack(message);
        ASSERT_NE(email.text_part, nullptr);
        // The HTML part must be gone in all three cases, whether it was removed beside a text part
        // or turned into one.
        EXPECT_EQ(email.html_part, nullptr);
        EXPECT_EQ(str(email.text_part->header_get("Content-Type")), c.content_type);
        std::vector<PyPart> parts;
        ASSERT_TRUE(python_parts(str(message), parts));
        // The last part is the text in each case: the only child left in the alternative, or the
        // message itself when it has no children.
        const PyPart& text = parts.back();
        EXPECT_EQ(text.type, "text/plain");
        EXPECT_EQ(text.charset, "utf-8");
        // The byte E9 of windows-1252 becomes C3 A9 in UTF-8, E8 becomes C3 A8, and &amp; becomes
        // a plain ampersand. In the third case only the meta element names the charset.
        EXPECT_NE(text.decoded.find("Caf\xc3\xa9 & cr\xc3\xa8me"), std::string::npos) << text.decoded;
    }
}

TEST(MessageEdit, ConvertingToHtml)
{
    String message = s8("Subject: t\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\na < b & caf\xe9\r\n");
    ASSERT_TRUE(message_convert_to_html(message));
    CrackedEmail email;
    email.crack(message);
    ASSERT_NE(email.html_part, nullptr);
    EXPECT_EQ(email.text_part, nullptr);
    // The type changes and the charset parameter stays as it was.
    EXPECT_EQ(str(email.header_get("Content-Type")), "text/html; charset=iso-8859-1");
    const std::string html = str(email.html_part->decoded);
    EXPECT_NE(html.find("<html>"), std::string::npos) << html;
    // The markup characters are escaped, so "a < b" cannot open a tag, and the byte E9 is read as
    // iso-8859-1 and written as a named entity.
    EXPECT_NE(html.find("a &lt; b &amp; caf&eacute;"), std::string::npos) << html;

    // Each conversion returns false when the message already has only the wanted kind of body, and
    // the text message below must then keep its exact bytes.
    String html_only = s8("Content-Type: text/html\r\n\r\n<p>x</p>");
    EXPECT_FALSE(message_convert_to_html(html_only));
    String text_only = s8("Content-Type: text/plain\r\n\r\nx");
    EXPECT_FALSE(message_convert_to_text(text_only));
    EXPECT_EQ(str(text_only), "Content-Type: text/plain\r\n\r\nx");
}

TEST_F(MessageEditReadByPython, SignatureRemovedFromSignedMessage)
{
    const std::string signed_message =
        "From: a@example.com\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; "
        "boundary=\"sig\"\r\n\r\n"
        "--sig\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
        "signed text\r\n"
        "--sig\r\n"
        "Content-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n"
        "MIAGCSqGSIb3DQEHAqCAMIACAQEx\r\n"
        "--sig--\r\n";
    String message = s8(signed_message);
    ASSERT_TRUE(message_smime_signature_strip(message));
    std::vector<PyPart> before, after;
    ASSERT_TRUE(python_parts(signed_message, before));
    ASSERT_TRUE(python_parts(str(message), after));
    // The multipart itself stays around the text, so two parts remain of three.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].type, "multipart/mixed");
    // Equal in every field: the part that was signed is kept with its headers and its stored
    // payload.
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(str(message).find("smime.p7s"), std::string::npos);
    // Only the type is replaced. The boundary parameter has to survive, because the delimiters in
    // the body still use it; the other parameters stay with it.
    EXPECT_EQ(str(raw_header_value(message, "Content-Type")),
              std::string("multipart/mixed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; "
                          "boundary=\"sig\""));
}

// No edit is made here: each message is parsed and written again, and python compares the two
// texts.
TEST_F(MessageEditReadByPython, WritingBackKeepsPartsTheParserSplitOff)
{
    struct Case {
        const char* note;
        std::string message;
    } cases[] = {
        {"a part without headers",
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n\r\nbare body\r\n--b\r\n"
         "Content-Type: text/plain\r\n\r\nsecond\r\n--b--\r\n"},
        {"a part with headers and no body",
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n--b--\r\n"},
        {"a multipart with no parts", "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\npreamble only\r\n"},
        {"LF line breaks",
         "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n"
         "line one\nline two\n--b--\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        CrackedEmail email;
        email.crack(s8(c.message));
        String written;
        ASSERT_TRUE(email.mime_text_build(written));
        std::vector<PyPart> before, after;
        ASSERT_TRUE(python_parts(c.message, before));
        ASSERT_TRUE(python_parts(str(written), after));
        ASSERT_EQ(after.size(), before.size()) << str(written);
        // Starts behind the root, so the multipart with no parts is checked by the number of parts
        // alone.
        for (size_t i = 1; i < after.size(); ++i) {
            // The LF message's bodies come back with CR LF only where the
            // writer puts its own line breaks.
            EXPECT_EQ(after[i].decoded, before[i].decoded) << i;
            EXPECT_EQ(after[i].type, before[i].type) << i;
        }
    }
}

TEST_F(MessageEditReadByPython, DeepNestingIsWrittenBackWhole)
{
    // Nested deeper than the parser splits: the innermost levels stay one
    // body and are written back as they came.
    std::string message;
    // Goes beyond the limit by five levels, so some multiparts are certain to remain unsplit
    // inside a body.
    const int depth = CRACK_MAX_DEPTH + 5;
    // Each level opens the next one inside its first part, with a boundary of its own; the closing
    // delimiters further down run backwards, innermost first.
    for (int i = 0; i < depth; ++i)
        message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                   std::to_string(i) + "\r\n";
    message += "Content-Type: text/plain\r\n\r\ndeep\r\n";
    for (int i = depth - 1; i >= 0; --i)
        message += "--b" + std::to_string(i) + "--\r\n";
    CrackedEmail email;
    email.crack(s8(message));
    String written;
    ASSERT_TRUE(email.mime_text_build(written));
    std::vector<PyPart> before, after;
    ASSERT_TRUE(python_parts(message, before));
    ASSERT_TRUE(python_parts(str(written), after));
    // python descends without the parser's limit, so equal counts mean that the levels kept as one
    // body came back with their structure.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.back().decoded, "deep");
}

TEST(MessageEdit, StrippingAnAttachmentHoldingTheTextPartForgetsIt)
{
    // The text body python and we find first lies inside an attached
    // multipart: stripping it must not leave the message pointing into it.
    const std::string message =
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
        "Content-Type: multipart/mixed; boundary=\"in\"\r\nContent-Disposition: attachment\r\n\r\n"
        "--in\r\nContent-Type: text/plain\r\n\r\ninner text\r\n--in\r\nContent-Type: text/html\r\n\r\n<p>in</p>\r\n"
        "--in--\r\n\r\n--m--\r\n";
    CrackedEmail email;
    email.crack(s8(message));
    ASSERT_NE(email.text_part, nullptr);
    ASSERT_NE(email.html_part, nullptr);
    // The attached multipart counts once; the text and the HTML inside it are not counted.
    EXPECT_EQ(email.attachments_strip(nullptr), 1);
    EXPECT_EQ(email.text_part, nullptr);
    EXPECT_EQ(email.html_part, nullptr);
    // With both pointers cleared the edits have nothing to work on and return false.
    EXPECT_FALSE(email.text_append("x"));
    EXPECT_FALSE(email.convert_to_text());
    String written;
    // A multipart left without children can still be written.
    EXPECT_TRUE(email.mime_text_build(written));
}

TEST(MessageEdit, CharsetAndContentTypeOfASection)
{
    // An existing value is replaced where it stands, and the spelling of the parameter name and
    // the spacing after it are kept. A missing parameter is added at the end. A charset that is
    // already UTF-8 in capitals is left as written.
    struct CharsetCase {
        const char* content_type; // null: no Content-Type header
        const char* expected;     // null: still no header
    } charset_cases[] = {
        {"text/plain; charset=iso-8859-1", "text/plain; charset=utf-8"},
        {"text/plain; charset=\"iso-8859-1\"; format=flowed", "text/plain; charset=utf-8; format=flowed"},
        {"text/plain; charset=us-ascii;format=flowed", "text/plain; charset=utf-8;format=flowed"},
        {"text/plain; format=flowed", "text/plain; format=flowed; charset=utf-8"},
        {"text/plain; Charset=us-ascii", "text/plain; Charset=utf-8"},
        {"text/plain; charset=UTF-8", "text/plain; charset=UTF-8"},
        {nullptr, nullptr},
    };
    for (const CharsetCase& c : charset_cases) {
        SCOPED_TRACE(c.content_type ? c.content_type : "(none)");
        CrackedEmail email;
        // For null the header line is left out altogether, which is not the same as an empty
        // value.
        email.crack(s8(std::string("Subject: s\r\n") +
                       (c.content_type ? std::string("Content-Type: ") + c.content_type + "\r\n" : "") + "\r\nx"));
        email.charset_set_utf8();
        // The charset field is set in every case, even where there is no Content-Type header to
        // change.
        EXPECT_EQ(str(email.charset), "utf-8");
        String value;
        // The result tells whether the header exists, so the null case shows that none was added.
        EXPECT_EQ(raw_header_get(email.header_text, "Content-Type", value, 0), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(str(value), c.expected);
            // The raw header text and the value from header_get() must agree, or a later read
            // would differ from what is written back.
            EXPECT_EQ(str(email.header_get("Content-Type")), c.expected);
        }
    }

    // The new type replaces the old one up to the parameters, which stay. A missing header is
    // created. A value without a slash, such as "plain", changes nothing, neither the header nor
    // the two fields.
    struct TypeCase {
        const char* content_type;
        const char* set;
        const char* expected;
        const char* type;
        const char* subtype;
    } type_cases[] = {
        {"text/html; charset=x", "text/plain", "text/plain; charset=x", "text", "plain"},
        {"text/html", "text/plain", "text/plain", "text", "plain"},
        {nullptr, "text/plain", "text/plain", "text", "plain"},
        {"text/html; charset=x", "plain", "text/html; charset=x", "text", "html"},
    };
    for (const TypeCase& c : type_cases) {
        SCOPED_TRACE(std::string(c.content_type ? c.content_type : "(none)") + " <- " + c.set);
        CrackedEmail email;
        email.crack(s8(std::string("Subject: s\r\n") +
                       (c.content_type ? std::string("Content-Type: ") + c.content_type + "\r\n" : "") + "\r\nx"));
        email.content_type_set(c.set);
        EXPECT_EQ(str(raw_header_value(email.header_text, "Content-Type")), c.expected);
        EXPECT_EQ(str(email.type), c.type);
        EXPECT_EQ(str(email.subtype), c.subtype);
        String written;
        ASSERT_TRUE(email.mime_text_build(written));
        // A header that existed is changed in its place, so Subject stays first. A new one goes in
        // front of it, and rfind() at position 0 then finds nothing.
        EXPECT_EQ(str(written).rfind("Subject: s", 0), c.content_type ? 0u : std::string::npos);
        // The blank line must still part the headers from the body after a header was added or
        // changed.
        EXPECT_NE(str(written).find("\r\n\r\nx"), std::string::npos);
    }
}

TEST(MessageEdit, ReadOnlyCompanions)
{
    const std::string message = "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
                                "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nPlain caf\xe9\r\n--a\r\n"
                                "Content-Type: text/html\r\n\r\n<p>Hello</p>\r\n--a--\r\n";
    const String m = s8(message);
    String out;
    EXPECT_TRUE(message_html_get(m, out));
    EXPECT_EQ(str(out), "<p>Hello</p>");
    // The raw form keeps the byte E9 as the message has it; the calls below give the same text as
    // UTF-8, where it is C3 A9, and as UTF-16. All of them use the same out, and each must replace
    // what the last one left.
    EXPECT_TRUE(message_text_get_raw(m, out));
    EXPECT_EQ(str(out), "Plain caf\xe9");
    EXPECT_TRUE(message_text_get_utf8(m, out));
    EXPECT_EQ(str(out), "Plain caf\xc3\xa9");
    EXPECT_TRUE(message_text_get_w(m, out));
    EXPECT_EQ(test_world::ustr(out), u"Plain caf\u00e9");

    message_content_text(m, out);
    const std::string text = str(out);
    // The text of the HTML comes first. The search for the plain text starts here, so it also
    // checks the order and the blank line between the two.
    const size_t hello = text.find("Hello");
    ASSERT_NE(hello, std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\nPlain caf\xe9", hello), std::string::npos) << text;
    // "Plain caf" and the one byte E9 are 10 bytes, so nothing may follow the plain text.
    EXPECT_EQ(text.substr(text.size() - 10), "Plain caf\xe9");

    EXPECT_FALSE(message_html_get(s8("Subject: x\r\n\r\ntext"), out));
    // out still held the text from the call before, so a failed call has to empty it.
    EXPECT_EQ(out.length, 0);
    message_content_text(s8("Subject: x\r\n\r\nonly text"), out);
    // With no HTML body the text stands alone, without a blank line before it.
    EXPECT_EQ(str(out), "only text");
}

} // namespace
