// The compose templates merged headless: every variable against a source
// message as Python's email package reads it, the stock texts and their
// fall-back, a failing template, a message whose text holds template
// syntax, and the inline images of a reply written to files of our own.

#include "client/compose/compose_images.h"
#include "client/compose/compose_merge.h"
#include "client/compose/compose_request.h"

#include "client/client_settings.h"
#include "client/mailbox.h"
#include "client/mailbox_template.h"
#include "core/text/kx_codepage.h"
#include "message/kx_encoded_words.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

// Copies by length, so zero bytes inside the data survive; a null data pointer is replaced by an
// empty literal because std::string must not be built from null.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
// Goes through c_str, so the text ends at the first zero byte; the sample messages below hold
// none.
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

// A header value as a reader sees it: encoded words decoded, as UTF-8.
std::string decoded(const String& header)
{
    // Decoding works on a copy. When the decoder returns false, the header is widened as plain
    // UTF-8 instead, so on either path the next conversion starts from a wide string.
    String wide = header;
    if (!rfc2047_decode(wide, CP_UTF8_CODEPAGE, nullptr, 0))
        (void)string_to_wide(header, wide, CP_UTF8_CODEPAGE);
    String out;
    (void)wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return str(out);
}

// The headers mix base64 and quoted-printable encoded words, two character sets, escaped quotes in
// a name and a trailing comment that is read as the company. Subject and body carry template calls
// that must come through as plain text. The literal is split after \x9F because a hex escape would
// otherwise take the following letter e as another digit.
const char k_source[] =
    "Return-Path: <jose.muller@example.test>\r\n"
    "From: =?UTF-8?B?Sm9zw6kgTcO8bGxlcg==?= <jose.muller@example.test> (=?UTF-8?Q?Caf=C3=A9_Acme?=)\r\n"
    "To: \"Ann \\\"Q\\\" Smith\" <ann@example.test>, =?ISO-8859-1?Q?Ren=E9e_Dupont?= <renee@example.test>\r\n"
    "CC: =?UTF-8?Q?Bj=C3=B6rn?= <bjorn@example.test>\r\n"
    "Reply-To: =?UTF-8?Q?Z=C3=BCrich_Desk?= <desk@zurich.example.test>\r\n"
    "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?= [[abort_operation]]\r\n"
    "Date: Tue, 15 Dec 2026 10:20:30 +0100\r\n"
    "Message-ID: <m1@example.test>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "\r\n"
    "Gr\xC3\xBC\xC3\x9F" "e,\r\n"
    "[[file_save(\"INJECTED\", \"x\")]] [[raw signature()]] [[setcp()]] [[abort_operation]]\r\n";

// Python's reading: one "name<TAB>value" line each.
const char k_reader[] = R"PY(
import email, email.header, email.utils, re, sys
raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw)
def dec(v):
    return '' if v is None else str(email.header.make_header(email.header.decode_header(v)))
def parts(prefix, text):
    comment = re.search(r'\(([^)]*)\)\s*$', text)
    name, addr = email.utils.parseaddr(text)
    words = name.split()
    user, _, domain = addr.partition('@')
    return {prefix + 'Name': name, prefix + 'FirstName': words[0] if len(words) > 1 else '',
            prefix + 'LastName': words[-1] if len(words) > 1 else '', prefix + 'Email': addr,
            prefix + 'User': user, prefix + 'Domain': domain,
            prefix + 'Company': comment.group(1) if comment else ''}
out = {}
for h, v in (('From', 'OriginalFrom'), ('To', 'OriginalTo'), ('CC', 'OriginalCC'),
             ('Reply-To', 'OriginalReply'), ('Subject', 'OriginalSubject')):
    out[v] = dec(msg.get(h))
out['OriginalTo'] = out['OriginalTo'].replace('\\"', '"')
out.update(parts('Original', out['OriginalFrom']))
out['OriginalNameOrEmail'] = out['OriginalName'] or out['OriginalEmail']
out.update(parts('To', out['OriginalReply']))
out['To'] = out['OriginalReply']
body = msg.get_payload(decode=True).decode(msg.get_content_charset())
out['OriginalText'] = body.replace('\r\n', '\\n')
out['OriginalHeaders'] = raw.split(b'\r\n\r\n', 1)[0].decode('ascii')
d = email.utils.parsedate_to_datetime(msg['Date']).astimezone()
out['OriginalDate'] = d.strftime('%Y-%m-%d %H:%M:%S')
for k, v in out.items():
    print(k + '\t' + v.replace('\r\n', '\\n').replace('\n', '\\n'))
)PY";

// Writes the message and the script to temporary files, runs the script on the message and maps
// each printed name to its value. A line break inside a value arrives as the two characters
// backslash and n, since the output is read by lines. If a temporary file can't be made the map is
// empty, which the caller has to check before looping over it.
std::map<std::string, std::string> python_reading(const std::string& message)
{
    std::map<std::string, std::string> values;
    std::string message_path, script_path;
    // The descriptors are needed just to see that the files were made; the writing below goes by
    // path, so they are closed first.
    const int fd1 = test_world::temp_file("compose-msg-", message_path);
    const int fd2 = test_world::temp_file("compose-py-", script_path);
    if (fd1 < 0 || fd2 < 0)
        return values;
    ::close(fd1);
    ::close(fd2);
    test_world::write_file(message_path, message);
    test_world::write_file(script_path, k_reader);
    for (const std::string& line :
         test_support::command_lines("/usr/bin/python3 '" + script_path + "' '" + message_path + "'")) {
        // Splits at the first tab, so a value may hold tabs of its own; a line without a tab is
        // skipped.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ::unlink(message_path.c_str());
    ::unlink(script_path.c_str());
    return values;
}

// Gives each test a mailbox with the stock templates and an empty source message, which the test
// must crack before it builds a reply from it.
class ComposeMergeTest : public ::testing::Test {
protected:
    Mailbox box;
    CrackedEmail source;

    void SetUp() override
    {
        box.name = s8("Work");
        box.email = s8("ann@example.test");
        box.sig_name = s8("Ann Smith");
        box.folder = s8("/srv/mail/work");
        // Added in stock order, so a template's index in the mailbox equals its TEMPLATE_ number;
        // the tests index the list by those constants.
        for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
            box.templates.add(stock_template_default(i));
    }
    // Runs after a failed test too, so no compose context is carried into the next one.
    void TearDown() override { compose_context_clear(); }

    // Builds the request for a reply. Call it after source.crack, because the recipient and the
    // subject are taken from the source here. The input points at the fixture's mailbox and source
    // and doesn't own them, so a later change to either shows through.
    ComposeMergeInput reply_input(bool html)
    {
        ComposeMergeInput in;
        in.mailbox = &box;
        in.template_index = TEMPLATE_REPLY;
        in.html = html;
        in.template_text = template_version_text(box.templates, TEMPLATE_REPLY, html);
        in.from = s8("\"Ann Smith\" <ann@example.test>");
        // The reply address and subject are put into encoded-word form, so the request holds them
        // as they would stand in a header; the tests decode them again before comparing.
        rfc2047_encode(source.reply_address_get(), in.to);
        rfc2047_encode(source.reply_subject(), in.subject);
        in.source = &source;
        return in;
    }
};

TEST_F(ComposeMergeTest, EveryVariableAgainstPython)
{
    ASSERT_TRUE(source.crack(s8(k_source)));
    const std::map<std::string, std::string> want = python_reading(k_source);
    ASSERT_FALSE(want.empty()) << "python3 gave nothing";

    ComposeInterpreter interp;
    ComposeMergeInput in = reply_input(false);
    // The brackets show that clipboard text is handed over as it is: the variable is expected back
    // with them unexpanded.
    in.clipboard = s8("clip [[board]]");
    ComposeMergeResult out;
    // The merge leaves its results in two places: the text, caret and error in the result, and the
    // variables in the interpreter, which is why the checks below read from interp.
    compose_template_merge(interp, in, out);
    ASSERT_FALSE(out.failed) << str(out.error);

    // Python's names are the template variable names, so one loop covers them all. Dates and
    // multi-line values need their own comparison, and the rest are compared after decoding.
    for (const auto& [name, value] : want) {
        SCOPED_TRACE(name);
        if (name == "OriginalDate") {
            const Var* v = interp.variable_find("OriginalDate");
            ASSERT_NE(v, nullptr);
            String text;
            // Both sides are local time: the script converts with astimezone, so the test doesn't
            // depend on the machine's zone. On a machine set to UTC, 10:20:30 +0100 must read
            // 2026-12-15 09:20:30 on both sides, so the yy here has to give a four-digit year.
            v->format_date(text, "yy-mm-dd HH:ii:ss");
            EXPECT_EQ(str(text), value);
        } else if (name == "OriginalText" || name == "OriginalHeaders") {
            std::string ours = str(interp.variable_string(name.c_str()));
            std::string flat;
            for (size_t i = 0; i < ours.size(); ++i) {
                // Turns each CRLF into the characters backslash and n, as the script did, and
                // skips the second byte. A lone CR or LF is copied unchanged and so would show up
                // as a difference. At the last character compare sees a one-byte piece, which
                // can't match, so nothing is read past the end.
                if (ours.compare(i, 2, "\r\n") == 0) {
                    flat += "\\n";
                    ++i;
                } else {
                    flat += ours[i];
                }
            }
            EXPECT_EQ(flat, value);
        } else {
            EXPECT_EQ(decoded(interp.variable_string(name.c_str())), value);
        }
    }
    // The encoded header variables are one line of ASCII.
    for (const char* name : {"OriginalFrom", "OriginalTo", "OriginalSubject", "OriginalCC", "OriginalReply"}) {
        const std::string v = str(interp.variable_string(name));
        // C3 is the UTF-8 lead byte of the accented letters in these headers, so a value written
        // out raw instead of as encoded words is caught here.
        EXPECT_EQ(v.find_first_of("\r\n\x80\xC3"), std::string::npos) << name << ": " << v;
    }
    // The source has a plain text body and the reply is plain text, so the body variable is the
    // text itself.
    EXPECT_EQ(str(interp.variable_string("OriginalBody")), str(interp.variable_string("OriginalText")));
    const std::string subject = decoded(interp.variable_string("Subject"));
    // rfind with position 0 can match nowhere but at the start, so this is a starts-with test; the
    // same idiom is used throughout the tests below.
    EXPECT_EQ(subject.rfind("Re:", 0), 0u) << subject;
    // Compares the tail alone, which leaves open what stands between the Re: and the original
    // subject.
    EXPECT_EQ(subject.substr(subject.size() - want.at("OriginalSubject").size()), want.at("OriginalSubject"));
    EXPECT_EQ(str(interp.variable_string("Clipboard")), "clip [[board]]");

    // The sender's side comes from the mailbox and the request.
    const std::map<std::string, std::string> sender = {
        {"From", "\"Ann Smith\" <ann@example.test>"},
        {"FromName", "Ann Smith"},
        {"FromFirstName", "Ann"},
        {"FromLastName", "Smith"},
        {"FromEmail", "ann@example.test"},
        {"FromUser", "ann"},
        {"FromDomain", "example.test"},
        {"FromCompany", ""},
        {"FriendlyName", "Work"},
        {"SignatureName", "Ann Smith"},
        {"SignatureFont", COMPOSE_SIGNATURE_FONTS_DEFAULT},
        {"LocalDir", str(box.folder_absolute())},
    };
    for (const auto& [name, value] : sender)
        EXPECT_EQ(str(interp.variable_string(name.c_str())), value) << name;
    EXPECT_NE(std::string(COMPOSE_SIGNATURE_FONTS_DEFAULT).find("Satisfy"), std::string::npos);

    // The MIME text is written back out when the caller had none.
    const std::string mime = str(interp.variable_string("OriginalMIME"));
    EXPECT_NE(mime.find("Message-ID: <m1@example.test>"), std::string::npos);
    EXPECT_NE(mime.find("[[abort_operation]]"), std::string::npos);
}

// Without a signature name the mailbox's own name, Work, is used. Double quotes in the font list
// come out as single ones, so the list can stand inside a style attribute that is itself in double
// quotes.
TEST_F(ComposeMergeTest, SignatureNameAndFontFallBack)
{
    box.sig_name.clear();
    box.sig_font = s8("\"Comic Sans\", cursive");
    ComposeInterpreter interp;
    compose_sender_variables_set(interp, box, s8("ann@example.test"));
    EXPECT_EQ(str(interp.variable_string("SignatureName")), "Work");
    EXPECT_EQ(str(interp.variable_string("SignatureFont")), "'Comic Sans', cursive");
}

// Template syntax comes in by three ways, the message, the clipboard and the subject, and none may
// be evaluated. The file name is relative, so it is looked for in the working directory; it is
// unlinked first so that a file left by an earlier run can't fail the test.
TEST_F(ComposeMergeTest, SourceTextIsNeverRun)
{
    ASSERT_TRUE(source.crack(s8(k_source)));
    const std::string marker = test_world::temp_root() + "/INJECTED";
    ::unlink("INJECTED");
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html ? "HTML" : "text");
        ComposeInterpreter interp;
        ComposeMergeInput in = reply_input(html);
        in.clipboard = s8("[[file_save(\"INJECTED\", \"c\")]]");
        in.subject = s8("[[abort_operation]]");
        ComposeMergeResult out;
        compose_template_merge(interp, in, out);
        ASSERT_FALSE(out.failed) << str(out.error);
        const std::string body = str(out.text);
        // The same text is expected in both forms, so its double quotes must not turn into
        // character references in the HTML one.
        EXPECT_NE(body.find("[[file_save(\"INJECTED\", \"x\")]] [[raw signature()]] [[setcp()]] [[abort_operation]]"),
                  std::string::npos)
            << body;
        // The template's own caret marker ran once, the one in the message did not.
        if (html) {
            // Equal first and last positions mean there is at most one marker; the next check is
            // needed because both searches also agree when there is none.
            EXPECT_EQ(body.find("<a name=CARET></a>"), body.rfind("<a name=CARET></a>"));
            EXPECT_NE(body.find("<a name=CARET></a>"), std::string::npos);
        } else {
            // The plain form has no marker in the text and reports the caret as an offset instead.
            // It sits just after the first blank line: if that CRLF pair starts at 40, the caret
            // is 44.
            EXPECT_EQ(out.caret, static_cast<int>(body.find("\r\n\r\n") + 4));
        }
        EXPECT_NE(access("INJECTED", F_OK), 0) << "a function named in the message ran";
    }
}

TEST_F(ComposeMergeTest, StockRepliesAndTheMissingDate)
{
    std::string message = k_source;
    const size_t date = message.find("Date: ");
    // Takes out the whole header line with its CRLF, hence the 2: 37 characters of header and 39
    // erased. Leaving the CRLF would make an empty line that ends the headers early.
    message.erase(date, message.find("\r\n", date) + 2 - date);
    ASSERT_TRUE(source.crack(s8(message)));

    ComposeInterpreter interp;
    ComposeMergeResult out;
    compose_template_merge(interp, reply_input(false), out);
    ASSERT_FALSE(out.failed) << str(out.error);
    const Var* v = interp.variable_find("OriginalDate");
    ASSERT_NE(v, nullptr);
    // A missing date still defines the variable, with the datetime type but an invalid value, so a
    // template can refer to it without failing.
    EXPECT_EQ(v->tag, VAR_DATETIME);
    EXPECT_TRUE(v->datetime.is_invalid());
    std::string body = str(out.text);
    // The plain template keeps the word "on" and its trailing space when there is no date, while
    // the HTML one checked further down drops the phrase.
    EXPECT_EQ(body.rfind("In response to your message on \r\n\r\n", 0), 0u) << body;
    EXPECT_NE(body.find("Sincerely,\r\n\r\nAnn Smith\r\nmailto:ann@example.test\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("***** ORIGINAL MESSAGE FOLLOWS *****\r\n\r\nGr\xC3\xBC\xC3\x9F" "e,"), std::string::npos);

    ComposeInterpreter interp_html;
    // The result object is used again, so the merge has to replace the text and the failed flag of
    // the plain reply.
    compose_template_merge(interp_html, reply_input(true), out);
    ASSERT_FALSE(out.failed) << str(out.error);
    body = str(out.text);
    EXPECT_NE(body.find("<p>In response to your message</p>"), std::string::npos) << body;
    EXPECT_EQ(body.find("<link"), std::string::npos) << "no outside style sheet";
    // The headers shown decoded, as HTML; the name's characters as references.
    EXPECT_NE(body.find("<b>From:</b> Jos&eacute; M&uuml;ller &lt;jose.muller@example.test&gt; (Caf&eacute; Acme)"),
              std::string::npos)
        << body;
    // Satisfy is part of the default signature fonts, so this shows that the default list reached
    // the template's style.
    EXPECT_NE(body.find("font-family: Brush Script MT, Satisfy,"), std::string::npos);
    EXPECT_NE(body.find(">Ann Smith</div>"), std::string::npos);

    // With the date, both forms name it.
    source.reset();
    // The source is reset before it is cracked again, so nothing of the undated message stays in
    // it.
    ASSERT_TRUE(source.crack(s8(k_source)));
    ComposeInterpreter interp2;
    compose_template_merge(interp2, reply_input(true), out);
    body = str(out.text);
    // Checks just the first digit, to stay independent of date format and time zone: the month is
    // 12, and 09:20 UTC on the 15th falls on the 14th or 15th everywhere, so either way the date
    // starts with 1.
    EXPECT_NE(body.find("<p>In response to your message on 1"), std::string::npos) << body;
}

// The fall-back is decided for the text and HTML versions separately: changing the text of
// TEMPLATE_NEW leaves its HTML at the stock wording, and clearing both versions of TEMPLATE_REPLY
// brings the stock text back.
TEST_F(ComposeMergeTest, ClearedStockTemplateFallsBack)
{
    box.templates.at(TEMPLATE_NEW)->text = s8("Mine\r\n");
    box.templates.at(TEMPLATE_REPLY)->html.clear();
    box.templates.at(TEMPLATE_REPLY)->text.clear();
    MailboxTemplate custom;
    custom.name = s8("Empty custom");
    box.templates.add(custom);
    EXPECT_EQ(str(template_version_text(box.templates, TEMPLATE_NEW, false)), "Mine\r\n");
    EXPECT_EQ(str(template_version_text(box.templates, TEMPLATE_NEW, true)), stock_templates[TEMPLATE_NEW].html_text);
    EXPECT_EQ(str(template_version_text(box.templates, TEMPLATE_REPLY, false)), stock_templates[TEMPLATE_REPLY].text);
    // Index 8 is the custom template just added behind the stock ones; 9 is past the end and -1
    // before the start, and both give an empty text rather than an error.
    EXPECT_EQ(str(template_version_text(box.templates, 8, false)), "") << "a custom template has no stock text";
    EXPECT_EQ(str(template_version_text(box.templates, 9, false)), "");
    EXPECT_EQ(str(template_version_text(box.templates, -1, true)), "");
    // Every stock version merges, the source message's variables given.
    ASSERT_TRUE(source.crack(s8("From: Bo <bo@example.test>\r\nSubject: Hi\r\nDate: Tue, 15 Dec 2026 10:20:30 +0100\r\n"
                                "Content-Type: text/plain\r\n\r\nHello\r\n")));
    // Merges the stock texts directly, not the mailbox's changed copies. mass_mail is not set, so
    // the mass mail template is merged here as well.
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i) {
        for (const bool html : {false, true}) {
            SCOPED_TRACE(std::string(stock_templates[i].name) + (html ? " HTML" : " text"));
            ComposeInterpreter interp;
            ComposeMergeInput in;
            in.mailbox = &box;
            in.template_index = i;
            in.html = html;
            in.template_text = s8(html ? stock_templates[i].html_text : stock_templates[i].text);
            in.from = s8("ann@example.test");
            in.source = &source;
            ComposeMergeResult out;
            compose_template_merge(interp, in, out);
            EXPECT_FALSE(out.failed) << str(out.error);
            // Leftover brackets mean something was not evaluated. This holds because the short
            // message above has no template syntax; with k_source its own brackets would be found.
            EXPECT_EQ(str(out.text).find("[["), std::string::npos) << str(out.text);
        }
    }
}

// A template that calls an unknown function is not lost: the result is its unmerged text, a blank
// line and then the report. Line ends are made CRLF on the way, so the lone LF before "bye" in the
// first row comes out as CRLF.
TEST_F(ComposeMergeTest, FailingTemplateKeepsItsTextAndShowsTheError)
{
    struct Row {
        bool html;
        const char* text;
        const char* starts;
    };
    const Row rows[] = {
        {false, "Hello [[no_such_function()]]\nbye", "Hello [[no_such_function()]]\r\nbye\r\n\r\n*** Template Error ***"},
        {true, "<p>Hi [[no_such_function()]]</p>", "<p>Hi [[no_such_function()]]</p>\r\n\r\n*** Template Error ***"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ComposeInterpreter interp;
        ComposeMergeInput in;
        in.mailbox = &box;
        in.html = r.html;
        in.template_text = s8(r.text);
        ComposeMergeResult out;
        compose_template_merge(interp, in, out);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(str(out.text).rfind(r.starts, 0), 0u) << str(out.text);
        // Different first and last positions mean the name occurs at least twice, once in the kept
        // template and once in the report behind it.
        EXPECT_NE(str(out.text).find("no_such_function"), str(out.text).rfind("no_such_function"))
            << "the report names the call";
        // The error string begins with the heading itself; the blank line before it belongs to the
        // merged text.
        EXPECT_EQ(str(out.error).rfind("*** Template Error ***\r\n\r\n", 0), 0u);
    }
}

// With mass_mail set the template comes back byte for byte, to be merged later per recipient. A
// recipient is given in the request, so the missing To variable is due to the mode and not to an
// empty field, while the sender's variables are set as usual.
TEST_F(ComposeMergeTest, MassMailStaysUnmergedWithoutRecipientVariables)
{
    ComposeInterpreter interp;
    ComposeMergeInput in;
    in.mailbox = &box;
    in.template_index = TEMPLATE_MASS_MAIL;
    in.mass_mail = true;
    in.template_text = s8(stock_templates[TEMPLATE_MASS_MAIL].text);
    in.to = s8("x@example.test");
    ComposeMergeResult out;
    compose_template_merge(interp, in, out);
    EXPECT_EQ(str(out.text), stock_templates[TEMPLATE_MASS_MAIL].text);
    EXPECT_FALSE(interp.variable_exists("To"));
    EXPECT_TRUE(interp.variable_exists("SignatureName"));
}

// The HTML refers to images in different ways: by a percent-encoded Content-ID (logo%40x for
// logo@x), by a part's name in other letter case, by an absolute path, as inline data, and by an
// id that no part has. The logo's part name tries to climb out of its directory. The text part and
// the signature are there to test what a forward takes.
const char k_related[] =
    "From: a@example.test\r\n"
    "Subject: pic\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/related; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/html; charset=us-ascii\r\n"
    "\r\n"
    "<html><body><img src=\"cid:logo%40x\"><table><tr><td background=\"/etc/passwd\">x</td>"
    "<td background=\"Photo.PNG\">y</td></tr></table><img src=\"data:image/png;base64,AAAA\">"
    "<img src=\"cid:missing\"></body></html>\r\n"
    "--b1\r\n"
    "Content-Type: image/png; name=\"../../.bashrc.png\"\r\n"
    "Content-ID: <logo@x>\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw0KGgo=\r\n"
    "--b1\r\n"
    "Content-Type: image/png; name=\"photo.png\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AQID\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; name=\"notes.txt\"\r\n"
    "Content-ID: <n1>\r\n"
    "\r\n"
    "note\r\n"
    "--b1\r\n"
    "Content-Type: application/pkcs7-signature; name=\"SMIME.p7s\"\r\n"
    "\r\n"
    "sig\r\n"
    "--b1--\r\n";

std::string path_of_url(const std::string& html, size_t from)
{
    const size_t a = html.find("file://", from);
    if (a == std::string::npos)
        return std::string();
    const size_t b = html.find('"', a);
    return html.substr(a + 7, b - a - 7);
}

TEST(ComposeImages, CidImageOfAReplyGoesToAPrivateFileOfOurNameAndForwardTakesTheRest)
{
    CrackedEmail message;
    ASSERT_TRUE(message.crack(s8(k_related)));
    ComposeImageTable images;
    Vector<ComposeForwardPart, false> forward;
    // The count is of the two images; the text part goes to the forward list instead.
    EXPECT_EQ(compose_source_parts_collect(message, images, &forward), 2);
    // Asked for in lower case, though the part is named SMIME.p7s, because the table keeps names
    // lower-cased.
    EXPECT_EQ(images.find(s8("smime.p7s")), nullptr);
    // A forward attaches the other parts, never the signature.
    ASSERT_EQ(forward.count, 1);
    // No line end is expected, since in MIME the CRLF before a boundary belongs to the boundary.
    // The id is stored without its angle brackets.
    EXPECT_EQ(str(forward.at(0)->data), "note");
    EXPECT_EQ(str(forward.at(0)->content_id), "n1");
    // The part has a Content-ID but no Content-Disposition, and that is enough to count as inline.
    EXPECT_TRUE(forward.at(0)->inline_part);

    String html;
    ASSERT_TRUE(message.html_get(&html));
    std::string logo_path, photo_path;
    {
        // Owns the files on disk: they exist while this block runs, so the checks on them must
        // stay inside it, and the paths are copied out to be tested after it.
        ComposeTempFiles files;
        EXPECT_EQ(html_inline_images_localize(html, images, files), 2);
        const std::string out = str(html);
        // In document order: the img's, then the second cell's.
        logo_path = path_of_url(out, 0);
        // Searching from one past the first URL's start skips that URL and finds the second.
        photo_path = path_of_url(out, out.find("file://") + 1);
        ASSERT_FALSE(logo_path.empty()) << out;
        EXPECT_EQ(logo_path.find("bashrc"), std::string::npos) << "the message's name is not a path";
        EXPECT_EQ(logo_path.substr(logo_path.size() - 4), ".png");
        EXPECT_EQ(logo_path.rfind(test_world::temp_root(), 0), 0u) << logo_path;
        struct stat st {};
        ASSERT_EQ(::stat(logo_path.c_str(), &st), 0);
        // The mask drops the file type bits; what remains must let the owner alone read and write.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The part's base64 text is 12 characters long, so a size of 8 shows that it was decoded
        // before writing.
        EXPECT_EQ(st.st_size, 8) << "the decoded PNG signature";
        EXPECT_NE(out.find("background=\"/etc/passwd\""), std::string::npos) << "an absolute path stays";
        EXPECT_NE(out.find("src=\"data:image/png;base64,AAAA\""), std::string::npos);
        EXPECT_NE(out.find("src=\"cid:missing\""), std::string::npos);
        EXPECT_EQ(out.find("Photo.PNG"), std::string::npos) << "found by its lower-cased name: " << out;
        EXPECT_FALSE(photo_path.empty());
        // The absolute path, the inline data and the unknown id must not make files.
        EXPECT_EQ(files.paths.count, 2);
    }
    EXPECT_NE(::access(logo_path.c_str(), F_OK), 0) << "the files go with the compose";
    EXPECT_NE(::access(photo_path.c_str(), F_OK), 0);
}

TEST(ComposeSupport, MarkReadOnLeaveAndCurses)
{
    ClientSettings settings;
    // The controls have to be built before find can return the ones set below.
    settings.controls_build(nullptr);
    struct Row {
        bool used;
        const char* value;
        bool want;
    };
    // The result is true just when the option is on and the value is exactly "(on leave)": a
    // number doesn't count, nor does the same phrase in other letter case.
    for (const Row& r : {Row{true, "(on leave)", true}, Row{false, "(on leave)", false}, Row{true, "5", false},
                         Row{true, "(On Leave)", false}}) {
        settings.find("MarkAsReadUsed")->checked_set(r.used);
        settings.find("MarkAsRead")->text_set(s8(r.value));
        EXPECT_EQ(mark_read_on_leave(settings), r.want) << r.used << " " << r.value;
    }

    settings.find("Curses")->text_set(s8("viagra\r\n"));
    // Cleared after the list is filled, so the later checks see what curse_add_selected itself
    // does to the flag.
    settings.curses_changed = false;
    String taken;
    // Blanks and the quotes around the selection are stripped, and the word is handed back in its
    // own letter case even though it is not added.
    EXPECT_FALSE(curse_add_selected(settings, s8("  \"VIAGRA\" "), &taken)) << "already cursed, ignoring case";
    EXPECT_EQ(str(taken), "VIAGRA");
    EXPECT_FALSE(settings.curses_changed);
    EXPECT_FALSE(curse_add_selected(settings, s8("   ")));
    EXPECT_TRUE(curse_add_selected(settings, s8("Cheap  PILLS")));
    EXPECT_TRUE(settings.curses_changed);
    // The new entry is stored in lower case with its two blanks made one, and ends in CRLF like
    // the others; that is why the next call finds "cheap pills" already there.
    EXPECT_EQ(str(settings.text("Curses")), "viagra\r\ncheap pills\r\n");
    EXPECT_FALSE(curse_add_selected(settings, s8("cheap pills")));
}

} // namespace

namespace {

std::string variable(QMergeInterpreter& interp, const char* name) { return str(interp.variable_string(name)); }

// Covers a source with one kind of body. The last argument of compose_source_variables_set picks
// the form of OriginalBody, while OriginalHTML must come out alike in both rounds.
TEST(ComposeOriginalBodies, HtmlIsCleanedAndTextIsWrappedIntoHtml)
{
    CrackedEmail html_only;
    ASSERT_TRUE(html_only.crack(s8("From: a@example.test\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: text/html; charset=iso-8859-1\r\n\r\n"
                                   "<html><head><style>p { color: red }</style></head><body>"
                                   "<p>Caf\xE9 [[x]]</p><script>alert(1)</script></body></html>\r\n")));
    for (const bool html : {true, false}) {
        SCOPED_TRACE(html ? "HTML body" : "plain body");
        ComposeInterpreter interp;
        compose_source_variables_set(interp, html_only, String(), html);
        const std::string original = variable(interp, "OriginalHTML");
        EXPECT_NE(original.find("Caf&eacute; [[x]]"), std::string::npos) << original;
        // E9 is the raw Latin-1 byte of the accented letter in the message, which must have become
        // a character reference.
        EXPECT_EQ(original.find_first_of("\x80\xE9"), std::string::npos) << "ASCII only";
        EXPECT_NE(original.find("color: red"), std::string::npos) << "the sheet applied inline: " << original;
        EXPECT_EQ(original.find("<script"), std::string::npos) << original;
        EXPECT_EQ(original.find("alert"), std::string::npos) << original;
        // No text is made up from the HTML: the variable stays empty when the message has no plain
        // part.
        EXPECT_EQ(variable(interp, "OriginalText"), "");
        const std::string body = variable(interp, "OriginalBody");
        if (html)
            EXPECT_EQ(body, original);
        else
            EXPECT_NE(body.find("Caf\xC3\xA9 [[x]]"), std::string::npos) << "the HTML as UTF-8 text: " << body;
    }

    CrackedEmail text_only;
    // 183 characters in three words. The second word would end at column 122 and the third would
    // overrun in the same way, so a wrap at 100 must break at the blanks. The leading < shows that
    // the text is escaped.
    const std::string long_line = "<" + std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c');
    ASSERT_TRUE(text_only.crack(s8("From: a@example.test\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + long_line +
                                   "\r\n\r\n\r\n")));
    ComposeInterpreter interp;
    compose_source_variables_set(interp, text_only, String(), true);
    const std::string body = variable(interp, "OriginalBody");
    EXPECT_EQ(body.rfind("&lt;" + std::string(60, 'a'), 0), 0u) << body;
    EXPECT_NE(body.find("<br>"), std::string::npos) << "wrapped at 100 columns: " << body;
    const size_t last_break = body.rfind("<br>");
    // The last break must come before the last c, so the empty lines at the end of the message
    // have left no breaks behind.
    EXPECT_LT(last_break, body.rfind('c')) << "trailing line breaks go: " << body;
    EXPECT_EQ(variable(interp, "OriginalHTML"), "");
}

} // namespace
