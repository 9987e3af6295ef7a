// The compose window's road to a message, headless: the header texts of
// pasted field text, the send checks, and the message built from the
// fields, read back by Python's email parser, its ZIP opened by Python's
// zipfile and Debian's unzip, its DKIM signature checked by dkimpy.

#include "client/compose/compose_send_checks.h"
#include "client/compose/email_build.h"

#include "client/mailbox.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"
#include "files/io/kx_temp_file.h"
#include "message/kx_email.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <strings.h>
#include <string>

using namespace kx;
using namespace ostrel;
using test_world::s8;
using test_world::str;

namespace {

// The baseline that most tests start from: valid sender and recipient, a subject and a two-line
// text body, with no HTML and no attachments. Tests overwrite single members after the call. A
// change to these values reaches assertions further down that quote the body, the recipient or the
// whole From text.
ComposeFields plain_fields()
{
    ComposeFields f;
    f.from = s8("Ann Smith <ann@example.test>");
    f.to = s8("bob@example.net");
    f.subject = s8("Quarterly figures");
    f.text_body = s8("Hello Bob,\nthe figures are attached.\n");
    return f;
}

// Runs the builder and hands back the finished MIME text. A failed build is recorded with
// EXPECT_TRUE, since gtest's fatal assertions compile only in functions that return void; the
// caller therefore goes on with whatever the Email holds after the failure.
std::string build(const ComposeFields& f, uint32_t flags = 0)
{
    Email m;
    String error;
    EXPECT_TRUE(compose_email_build(f, m, flags, error)) << str(error);
    return str(m.mime);
}

// Python's email package on the message: one "key=value" line per fact.
std::string python_read(const std::string& mime, const std::string& body)
{
    // The default policy makes the parser return the newer message class, which the bodies need
    // for get_body, iter_attachments and get_content. say() prints the repr of a value, so line
    // ends and no-break spaces show as escapes and a fact stays on one output line. The caller's
    // body runs after this prefix and can use m and say.
    const std::string script = "import sys, email, email.policy\n"
                               "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                               "def say(k, v): print(k + '=' + repr(v))\n" +
                               body;
    std::string out;
    EXPECT_TRUE(python_pipe::run(script, mime, out)) << out;
    return out;
}

// A set makes two snapshots comparable whatever order readdir gives. The entries "." and ".." are
// kept, which does not matter when both snapshots hold them. A folder that cannot be opened gives
// an empty set, not a failure.
std::set<std::string> temp_folder_files()
{
    std::set<std::string> names;
    const std::string folder = str(temp_folder());
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

// A line end left in a header value would start a new header line, so pasted text must lose its
// line ends in address fields and in other fields alike. The Bcc row shows the point: the pasted
// second line ends up as one more piece of the same field's text, not as a header of its own.
TEST(ComposeHeaderText, PastedTextNeverBreaksAHeader)
{
    struct Case {
        const char* text;
        bool address;
        const char* header;
    } const cases[] = {
        {"  bob@example.net \t", true, "bob@example.net"},
        {"a@x.test\r\nb@y.test\n\nc@z.test", true, "a@x.test, b@y.test, c@z.test"},
        {"a@x.test;\r\nb@y.test", true, "a@x.test; b@y.test"},
        {"Line one\r\nline two", false, "Line one line two"},
        {"tab\there\x01", false, "tab here"},
        {"\r\n\r\n", true, ""},
        {"a@x.test\r\nBcc: evil@y.test", true, "a@x.test, Bcc: evil@y.test"},
    };
    for (const Case& c : cases) {
        const std::string h = str(compose_header_text(s8(c.text), c.address));
        EXPECT_EQ(h, c.header) << c.text;
        // The rule itself, checked apart from the expected text, so a row added with a line end in
        // its header column would still fail.
        EXPECT_EQ(h.find_first_of("\r\n"), std::string::npos);
    }
    // Words outside ASCII become UTF-8 encoded words; the address stays readable.
    const std::string h = str(compose_header_text(s8("J\xC3\xBCrgen <jurgen@example.test>"), true));
    // Only the display name may be encoded. An encoded word is not allowed inside an address, so
    // the part in angle brackets has to come through as typed.
    EXPECT_NE(h.find("=?UTF-8?B?"), std::string::npos) << h;
    EXPECT_NE(h.find("<jurgen@example.test>"), std::string::npos) << h;
}

TEST(ComposeSendChecks, CasesInOrder)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool to_enabled;
        bool validate;
        const char* text;
        ComposeCheckOutcome outcome;
        ComposeField field;
        const char* message;
    } const cases[] = {
        {"good", "ann@example.test", "bob@example.net", true, true, "Hi", ComposeCheckOutcome::passed,
         ComposeField::none, nullptr},
        {"from outside ascii", "J\xC3\xBCrgen <jurgen@example.test>", "bob@example.net", true, true, "Hi",
         ComposeCheckOutcome::passed, ComposeField::none, nullptr},
        {"from blank", " \r\n\t", "bob@example.net", true, true, "Hi", ComposeCheckOutcome::refused,
         ComposeField::from, "The From: header must be specified."},
        {"from bad", "ann at example", "bob@example.net", true, true, "Hi", ComposeCheckOutcome::refused,
         ComposeField::from, "The From: header does not contain a legal email address."},
        {"to blank", "ann@example.test", "   ", true, true, "Hi", ComposeCheckOutcome::refused, ComposeField::to,
         "Please enter the recipient's email address in the To: field."},
        {"to one malformed", "ann@example.test", "bob@@example", true, true, "Hi", ComposeCheckOutcome::refused,
         ComposeField::to, "The To: email address is not valid."},
        {"to two, one malformed", "ann@example.test", "bob@example.net, not an address", true, true, "Hi",
         ComposeCheckOutcome::passed, ComposeField::none, nullptr},
        {"to pasted on two lines", "ann@example.test", "bob@example.net\r\ncarol@example.net", true, true, "Hi",
         ComposeCheckOutcome::passed, ComposeField::none, nullptr},
        {"to disabled and empty", "ann@example.test", "", false, true, "Hi", ComposeCheckOutcome::passed,
         ComposeField::none, nullptr},
        {"nothing checked", "", "", true, false, "", ComposeCheckOutcome::passed, ComposeField::none, nullptr},
        {"blank body", "ann@example.test", "bob@example.net", true, true, " \r\n", ComposeCheckOutcome::ask_blank_body,
         ComposeField::text_body, "There is no message body.  Send anyway?"},
    };
    for (const Case& c : cases) {
        // Each row starts from new fields, so nothing carries over from the row before. The
        // subject is not set, and the passing rows show that the check does not ask for one. No
        // HTML is set either, which leaves the text alone to decide the blank body row.
        ComposeFields f;
        f.from = s8(c.from);
        f.to = s8(c.to);
        f.to_enabled = c.to_enabled;
        f.validate_on_send = c.validate;
        f.text_body = s8(c.text);
        const ComposeCheckResult r = compose_send_check(f);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.field, c.field) << c.name;
        // EXPECT_STREQ takes two null pointers as equal and null as different from any text, so
        // nullptr in the table states that a passing check carries no message.
        EXPECT_STREQ(r.message, c.message) << c.name;
    }
    ComposeFields f = plain_fields();
    f.text_body.clear();
    // The question about a blank message looks at both bodies. With the text cleared and no HTML
    // it is asked under this title; giving the HTML some content, with the text still empty, is
    // enough for the check to pass.
    EXPECT_STREQ(compose_send_check(f).title, "Send blank message?");
    f.html = s8("<p>Hi</p>");
    EXPECT_EQ(compose_send_check(f).outcome, ComposeCheckOutcome::passed);
    f.to = s8("a@x.test,\r\nb@y.test");
    // The result also carries the To text in its header form. The comma and the line end after it
    // merge into one ", " and do not produce an empty entry between the addresses.
    EXPECT_EQ(str(compose_send_check(f).to_header), "a@x.test, b@y.test");
}

TEST(ComposeEmailBuild, DeliveryNotificationIsTheFirstLine)
{
    ComposeFields f = plain_fields();
    f.dsn_check = true;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the message begins with this line, ahead of the other headers.
    EXPECT_EQ(build(f).rfind("X-DSN: 2\r\n", 0), 0u);
    f.dsn_check = false;
    EXPECT_EQ(build(f).find("X-DSN"), std::string::npos);
    // With the option not shown the box is not read.
    f.dsn_check = true;
    f.dsn_option_shown = false;
    EXPECT_EQ(build(f).find("X-DSN"), std::string::npos);
}

TEST(ComposeEmailBuild, ImportanceAndSensitivityOnlyWhenChecked)
{
    // The entries are list positions counted from 0: Low, Normal, High for importance and
    // Personal, Private, Company-Confidential for sensitivity. They are filled in even where the
    // box is off, so the first row, with entries 2 and 1, shows that an unchecked box makes its
    // entry irrelevant. Position 0 is a real choice and must not be read as "not set".
    struct Case {
        bool importance;
        int importance_entry;
        bool sensitivity;
        int sensitivity_entry;
        const char* importance_line;
        const char* sensitivity_line;
    } const cases[] = {
        {false, 2, false, 1, nullptr, nullptr},
        {true, 0, false, 1, "Importance: Low\r\n", nullptr},
        {true, 2, true, 2, "Importance: High\r\n", "Sensitivity: Company-Confidential\r\n"},
        {false, 1, true, 0, nullptr, "Sensitivity: Personal\r\n"},
        {true, 1, true, 1, "Importance: Normal\r\n", "Sensitivity: Private\r\n"},
    };
    for (const Case& c : cases) {
        ComposeFields f = plain_fields();
        f.importance_check = c.importance;
        f.importance = c.importance_entry;
        f.sensitivity_check = c.sensitivity;
        f.sensitivity = c.sensitivity_entry;
        const std::string mime = build(f);
        // The cut at the first blank line keeps body text from matching. The 2 added to it keeps
        // the line end of the last header, so a line searched together with its "\r\n" is found
        // even when it comes last.
        const std::string head = mime.substr(0, mime.find("\r\n\r\n") + 2);
        if (c.importance_line) {
            EXPECT_NE(head.find(c.importance_line), std::string::npos) << head;
        } else {
            EXPECT_EQ(head.find("Importance:"), std::string::npos) << head;
        }
        if (c.sensitivity_line) {
            EXPECT_NE(head.find(c.sensitivity_line), std::string::npos) << head;
        } else {
            EXPECT_EQ(head.find("Sensitivity:"), std::string::npos) << head;
        }
        if (c.importance_line && c.sensitivity_line) {
            // The order means something only when both lines are present: find gives npos for a
            // missing one, and the comparison would then say nothing about position.
            EXPECT_LT(head.find("Importance:"), head.find("Sensitivity:"));
        }
    }
}

TEST(ComposeEmailBuild, HeaderFieldsReceiptAndReplyTo)
{
    ComposeFields f = plain_fields();
    f.cc = s8("carol@example.net");
    f.reply_to = s8("replies@example.test");
    Email m;
    String error;
    ASSERT_TRUE(compose_email_build(f, m, 0, error));
    // The fields hold a Cc address as well, yet the count is 1: recipients takes the To entries
    // only.
    ASSERT_EQ(m.recipients.count, 1);
    EXPECT_EQ(str(*m.recipients.at(0)), "bob@example.net");
    EXPECT_TRUE(m.reply_to.length == 0); // its box is not checked
    EXPECT_TRUE(m.disposition_notification_to.length == 0);
    // The fields of this test never touch the delivery notification box, so 1 is the mode of the
    // defaults. A checked box shows up as "X-DSN: 2" in the test above.
    EXPECT_EQ(m.dsn_mode, 1u);

    f.reply_to_check = true;
    f.receipt_check = true;
    // A new Email for each build, so that a value found in it can only come from that build. The
    // receipt has no address field of its own: it goes to the From text as a whole, display name
    // included.
    Email m2;
    ASSERT_TRUE(compose_email_build(f, m2, 0, error));
    EXPECT_EQ(str(m2.reply_to), "replies@example.test");
    EXPECT_EQ(str(m2.disposition_notification_to), "Ann Smith <ann@example.test>");

    // A blank To adds no recipient.
    f.to = s8("  ");
    Email m3;
    ASSERT_TRUE(compose_email_build(f, m3, 0, error));
    // The build succeeds all the same. Refusing a blank To is the work of compose_send_check, so a
    // caller that skips the check gets a message without recipients.
    EXPECT_EQ(m3.recipients.count, 0);
}

// An empty text body is filled from the HTML, unless COMPOSE_BUILD_KEEP_TEXT_EMPTY asks for it to
// stay empty. Wrapping applies to the text whichever way it came about: the last row wraps the
// user's own words at 20. The width counts only while the wrap box is checked.
TEST(ComposeEmailBuild, TextBodyFromTheHtmlWrappedAtTheLineLength)
{
    struct Case {
        const char* text;
        uint32_t flags;
        bool wrap;
        int width;
        bool from_html;
        bool empty;
    } const cases[] = {
        {"", 0, false, 76, true, false},
        {"", 0, true, 20, true, false},
        {"", COMPOSE_BUILD_KEEP_TEXT_EMPTY, true, 20, false, true},
        {"own words own words own words own words own words", 0, true, 20, false, false},
    };
    for (const Case& c : cases) {
        ComposeFields f = plain_fields();
        f.text_body = s8(c.text);
        f.html = s8("<html><body><p>The quick brown fox jumps over the lazy dog and runs far away.</p>"
                    "<a name=CARET></a></body></html>");
        f.wrap_check = c.wrap;
        f.line_length = c.width;
        Email m;
        String error;
        ASSERT_TRUE(compose_email_build(f, m, c.flags, error));
        const std::string text = str(m.text);
        // Charset names do not depend on case, so the comparison ignores it.
        EXPECT_EQ(strcasecmp(m.text_charset.data, "UTF-8"), 0);
        // The anchor named CARET must not leave with the message. It is taken out of the HTML
        // unless COMPOSE_BUILD_HTML_AS_IS is given, as the end of this test shows.
        EXPECT_EQ(str(m.html).find("CARET"), std::string::npos);
        if (c.empty) {
            EXPECT_TRUE(text.empty()) << text;
            continue;
        }
        if (c.from_html) {
            EXPECT_NE(text.find("quick brown"), std::string::npos) << text;
        }
        size_t longest = 0, start = 0;
        // Finds the longest line, counting only "\r\n" as a line end. For "ab\r\ncde" the first
        // turn measures 2 and moves start to 4; the second finds no line end, takes the text's
        // size 7 as the end, measures 3 and moves start to 9, which ends the loop. The last line
        // is thus measured without a line end of its own.
        while (start <= text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            longest = std::max(longest, end - start);
            start = end + 2;
        }
        if (c.wrap) {
            EXPECT_LE(longest, static_cast<size_t>(c.width)) << text;
        } else {
            // The sentence in the HTML has 62 characters, so unwrapped text must hold a line well
            // over 40. Without this lower bound a builder that always wrapped would go unnoticed.
            EXPECT_GT(longest, 40u) << text;
        }
    }
    // Kept exactly as held with flag 0x2.
    ComposeFields f = plain_fields();
    f.html = s8("<p>x</p><a name=CARET></a>");
    Email m;
    String error;
    ASSERT_TRUE(compose_email_build(f, m, COMPOSE_BUILD_HTML_AS_IS, error));
    EXPECT_EQ(str(m.html), "<p>x</p><a name=CARET></a>");
}

// Every text part names its charset and its bytes read in it; the HTML's
// meta charset says the same. The editor writes a character below 0x100
// as its Windows-1252 byte (a no-break space before a picture among them)
// and the rest as references; a template may declare windows-1252, a
// loaded message its own charset, a merged one be UTF-8 already.
TEST(ComposeEmailBuild, HtmlAndTextPartsAreUtf8ThatSaysSo)
{
    // Five spellings of one text, all expected to give the same output. In the fourth the bytes
    // are UTF-8 and outrank the windows-1252 that the tag declares; in the last the declared
    // charset matters, as byte A4 is the euro sign in ISO-8859-15. The literals are split before
    // "e" because a hex escape takes in every hex digit that follows, and "e" is one.
    struct Case {
        const char* note;
        std::string html;
    } const cases[] = {
        {"the editor's bytes under the template's meta",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
         "<body><p>Gr\xFC\xDF" "e &#8364; &#26085;&#26412; &#x4E2D;</p><p>\xA0<img src=\"a.png\"></p></body></html>"},
        {"the editor's bytes, the meta dropped",
         "<html><head><title></title></head><body><p>Gr\xFC\xDF" "e &#8364; &#26085;&#26412; &#x4E2D;</p>"
         "<p>\xA0<img src=\"a.png\"></p></body></html>"},
        {"a fragment without head",
         "<p>Gr\xFC\xDF" "e &#8364; &#26085;&#26412; &#x4E2D;</p><p>\xA0<img src=\"a.png\"></p>"},
        {"UTF-8 under a meta charset tag that says windows-1252",
         "<html><head><meta charset='windows-1252'></head><body><p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC "
         "\xE6\x97\xA5\xE6\x9C\xAC \xE4\xB8\xAD</p><p>\xC2\xA0<img src=\"a.png\"></p></body></html>"},
        {"a loaded message in ISO-8859-15",
         "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-15\"></head>"
         "<body><p>Gr\xFC\xDF" "e \xA4 &#26085;&#26412; &#x4E2D;</p><p>&nbsp;<img src=\"a.png\"></p></body></html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ComposeFields f = plain_fields();
        // With the text body empty the plain part is derived from the HTML, so the words read from
        // text/plain test the same conversion of bytes and references.
        f.text_body = String();
        f.html = s8(c.html.c_str());
        // Each text part is decoded with the charset it names itself, so a label that does not fit
        // the bytes raises an error or gives wrong words. Tags and &nbsp; become spaces and runs
        // of white space, no-break spaces included, shrink to one, which removes the layout
        // differences between the rows.
        const std::string got = python_read(
            build(f),
            "import re\n"
            "for p in m.walk():\n"
            "    if p.get_content_maintype() != 'text': continue\n"
            "    cs = p.get_param('charset')\n"
            "    raw = p.get_payload(decode=True)\n"
            "    t = raw.decode(cs)\n"
            "    say(p.get_content_type(), cs)\n"
            "    say('words', re.sub(r'\\s+', ' ', re.sub(r'<[^>]*>|&nbsp;', ' ', t)).strip())\n"
            "    if p.get_content_subtype() == 'html':\n"
            "        say('meta', re.findall(r'charset=[\"\\']?([-\\w]+)', t))\n"
            "        say('refs', re.findall(r'&#', t))\n"
            "        say('space before the picture', '\\xa0<img' in t or '&nbsp;<img' in t)\n");
        // One entry in meta means that an old declaration was replaced, not joined by a second,
        // and that one was added where the HTML had none. An empty refs means that the numeric
        // references became real characters. The plain part has to come before the HTML part.
        EXPECT_EQ(got,
                  "text/plain='utf-8'\n"
                  "words='Grüße € 日本 中'\n"
                  "text/html='utf-8'\n"
                  "words='Grüße € 日本 中'\n"
                  "meta=['utf-8']\n"
                  "refs=[]\n"
                  "space before the picture=True\n")
            << got;
    }
}

// The password is filled in for every row, so the empty results show that it reaches the message
// only when ZIP and encryption are both checked. Encryption without the ZIP box does nothing. The
// name "Attachments.zip" is the default, as no row sets one.
TEST(ComposeEmailBuild, ZipNameAndPassword)
{
    struct Case {
        bool zip;
        bool encrypt;
        const char* name;
        const char* password;
    } const cases[] = {
        {false, false, "", ""},
        {false, true, "", ""},
        {true, false, "Attachments.zip", ""},
        {true, true, "Attachments.zip", "s3cret"},
    };
    for (const Case& c : cases) {
        ComposeFields f = plain_fields();
        f.zip_check = c.zip;
        f.encrypt_check = c.encrypt;
        f.zip_password = s8("s3cret");
        Email m;
        String error;
        ASSERT_TRUE(compose_email_build(f, m, 0, error));
        EXPECT_EQ(str(m.zip_name), c.name);
        EXPECT_EQ(str(m.zip_password), c.password);
    }
}

// Gives each test a directory of its own, which holds the files to attach and the archives Python
// writes out, and removes it with its contents afterwards.
class ComposeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters in place, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-compose-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp failed on a fatal assertion. In that case dir is
        // still empty and there is nothing to remove.
        if (!dir.empty())
            (void)test_support_remove(dir);
    }
    static int test_support_remove(const std::string& path)
    {
        const std::string cmd = "rm -rf '" + path + "'";
        return std::system(cmd.c_str());
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        test_world::write_file(path, bytes);
        return path;
    }
    // The two kinds of attachment row. The first has only a path: its bytes are read from disk and
    // its name is taken from the file, "figures.csv". The second has no file: its bytes are held
    // in data, and name, type and charset are given explicitly. The subject's dash lies outside
    // ASCII, so the header has to be encoded.
    ComposeFields with_attachments()
    {
        ComposeFields f = plain_fields();
        f.subject = s8("Figures \xE2\x80\x93 Q3");
        ComposeAttachment* a = f.attachments.add_new();
        a->path = s8(file("figures.csv", "quarter,total\r\nQ3,1200\r\n"));
        ComposeAttachment* b = f.attachments.add_new();
        b->name = s8("notes.txt");
        b->data = s8("held in the window\r\n");
        b->content_type = s8("text/plain");
        b->encoding = s8("utf-8");
        return f;
    }
    std::string dir;
};

TEST_F(ComposeFiles, PythonReadsSubjectBodyAndAttachments)
{
    const std::string mime = build(with_attachments());
    const std::string out =
        python_read(mime, "say('subject', str(m['subject']))\n"
                          "say('body', m.get_body(('plain',)).get_content())\n"
                          "for p in m.iter_attachments(): say(p.get_filename(), p.get_content())\n");
    EXPECT_NE(out.find("subject='Figures \xE2\x80\x93 Q3'"), std::string::npos) << out;
    EXPECT_NE(out.find("body='Hello Bob,\\nthe figures are attached.\\n"), std::string::npos) << out;
    // The expected text holds repr's escapes, hence the doubled backslashes: both attachments must
    // come back with their CR LF line ends unchanged. The body above is matched without its
    // closing quote, so what follows its last line is left open.
    EXPECT_NE(out.find("figures.csv='quarter,total\\r\\nQ3,1200\\r\\n'"), std::string::npos) << out;
    EXPECT_NE(out.find("notes.txt='held in the window\\r\\n'"), std::string::npos) << out;
}

TEST_F(ComposeFiles, ZipOpensWithZipfileAndUnzip)
{
    ComposeFields f = with_attachments();
    f.zip_check = true;
    // Taken after the attachment file is written and directly before the build, so that a name
    // left over in the second snapshot points to the build.
    const std::set<std::string> before = temp_folder_files();
    const std::string mime = build(f);
    // The ZIP's temporary file is gone, and the folder is the user's alone.
    EXPECT_EQ(temp_folder_files(), before);
    struct stat st{};
    ASSERT_EQ(stat(str(temp_folder()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string zip_path = dir + "/out.zip";
    // The script also saves the archive to zip_path, where unzip reads it below. A count of 1
    // shows that the ZIP stands in place of the two separate attachments. The entry names are
    // sorted, so the order inside the archive does not matter.
    const std::string out =
        python_read(mime, "import zipfile, io\n"
                          "parts = list(m.iter_attachments())\n"
                          "say('count', len(parts))\n"
                          "say('name', parts[0].get_filename())\n"
                          "open('" + zip_path + "', 'wb').write(parts[0].get_content())\n"
                          "z = zipfile.ZipFile(io.BytesIO(parts[0].get_content()))\n"
                          "for n in sorted(z.namelist()): say(n, z.read(n))\n");
    EXPECT_NE(out.find("count=1"), std::string::npos) << out;
    EXPECT_NE(out.find("name='Attachments.zip'"), std::string::npos) << out;
    EXPECT_NE(out.find("figures.csv=b'quarter,total\\r\\nQ3,1200\\r\\n'"), std::string::npos) << out;
    EXPECT_NE(out.find("notes.txt="), std::string::npos) << out;
    // unzip -t unpacks the entries without writing them and compares their checksums, a second
    // reading by a program independent of Python's.
    const std::string unzip = test_support::command_output("unzip -t '" + zip_path + "' 2>&1");
    EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
}

TEST_F(ComposeFiles, EncryptedZipNeedsThePassword)
{
    ComposeFields f = with_attachments();
    f.zip_check = true;
    f.encrypt_check = true;
    f.zip_password = s8("s3cret");
    const std::string mime = build(f);
    const std::string zip_path = dir + "/sealed.zip";
    (void)python_read(mime, "open('" + zip_path + "', 'wb').write(list(m.iter_attachments())[0].get_content())\n");
    // With -p the file's content goes to the output, so the CSV text is the sign of a successful
    // decryption. Its absence alone could also mean a broken archive or a wrong entry name; the
    // same command with the right password rules that out. Entry names are not encrypted, so
    // figures.csv can be asked for either way.
    const std::string wrong = test_support::command_output("unzip -P wrong -p '" + zip_path + "' figures.csv 2>&1");
    EXPECT_EQ(wrong.find("Q3,1200"), std::string::npos) << wrong;
    const std::string right = test_support::command_output("unzip -P s3cret -p '" + zip_path + "' figures.csv 2>&1");
    EXPECT_NE(right.find("Q3,1200"), std::string::npos) << right;
}

TEST_F(ComposeFiles, VanishedAttachmentLeavesEverything)
{
    ComposeFields f = with_attachments();
    const std::string gone = dir + "/gone.pdf";
    // The row names a file that was never created. It comes after two good rows, so the builder
    // meets the failure only once there is work it could have stored already.
    f.attachments.add_new()->path = s8(gone);
    Email m;
    String error;
    EXPECT_FALSE(compose_email_build(f, m, 0, error));
    EXPECT_NE(str(error).find("gone.pdf"), std::string::npos) << str(error);
    // The build is all or nothing: the Email stays empty on failure. A builder that filled in the
    // headers first and met the missing file later would leave From set here.
    EXPECT_EQ(m.mime.length, 0);
    EXPECT_EQ(m.from.length, 0);
    EXPECT_EQ(m.constructed_attachments.count, 0);
    // The fields are the caller's, unchanged: once the file is back the send works.
    test_world::write_file(gone, "%PDF-1.4\n");
    // The same fields and the same Email are used again, so neither may carry anything over from
    // the failed attempt. The three attachments are the CSV, the held text and the PDF.
    EXPECT_TRUE(compose_email_build(f, m, 0, error)) << str(error);
    EXPECT_EQ(m.constructed_attachments.count, 3);
}

TEST_F(ComposeFiles, SignedAsTheMailboxSignsVerifiesWithDkimpy)
{
    String private_pem, public_pem;
    ASSERT_TRUE(rsa_key_pair_generate(2048, private_pem, public_pem));
    // The value a DNS server would publish for this key. It is handed to the verifier below, so
    // the test needs no network.
    const std::string record = str(dkim_dns_record_value(public_pem));
    Mailbox box;
    box.dkim_used = 1;
    box.dkim_domain = s8("example.test");
    box.dkim_selector = s8("sel");
    box.dkim_key = private_pem;

    std::string mime = build(with_attachments());
    String text = s8(mime);
    DKIM_Signer signer;
    signer.domain = box.dkim_domain;
    signer.selector = box.dkim_selector;
    signer.private_key = box.dkim_key;
    // sign returns 0 for success and puts the signature into the text it was given. From here on
    // text is the signed message, while mime stays unsigned.
    ASSERT_EQ(signer.sign(text), 0);
    // The record goes into the script as a Python bytes literal, which works because it holds no
    // quote or backslash. The dns function answers only for selector, "_domainkey" and domain with
    // the closing dot; another name gets None, so a signature that names a wrong selector or
    // domain does not verify.
    const std::string script = "import sys, dkim\n"
                               "record = " + std::string("b'") + record + "'\n"
                               "def dns(name, timeout=5):\n"
                               "    return record if name == b'sel._domainkey.example.test.' else None\n"
                               "print(dkim.verify(open(sys.argv[1], 'rb').read(), dnsfunc=dns))\n";
    std::string out;
    ASSERT_TRUE(python_pipe::run(script, str(text), out)) << "python3-dkim missing?";
    EXPECT_EQ(out, "True\n");
}

TEST_F(ComposeFiles, EmbeddedRowsAndInsertedPictures)
{
    // 48 bytes, the PNG signature and 40 filler bytes, none of them NUL: not a picture to draw,
    // but enough to be carried as an image part.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x07');
    const std::string inserted = file("chart.png", png);
    const std::string other = file("secret.png", png);
    ComposeFields f = plain_fields();
    f.embedded_column_shown = true;
    ComposeAttachment* row = f.attachments.add_new();
    row->name = s8("logo.png");
    row->data = s8(png);
    row->embedded = true;
    f.inserted_pictures = s8(inserted);
    // Three pictures reach the builder in three ways. logo.png is a row marked as embedded and
    // already referred to by cid. chart.png is a file listed in inserted_pictures and referred to
    // by a file URL. secret.png exists on disk and is named in the HTML, but it is not in the
    // list.
    f.html = s8("<html><body><img src=\"cid:logo.png\"><img src=\"file://" + inserted + "\">"
                "<img src=\"" + other + "\"></body></html>");
    Email m;
    String error;
    ASSERT_TRUE(compose_email_build(f, m, 0, error)) << str(error);
    EXPECT_EQ(m.constructed_attachments.count, 0);
    // Only the row counts here. The inserted picture is kept by its path in embedded_files, and
    // its link in the HTML is rewritten to a cid made from the file's name.
    ASSERT_EQ(m.embedded_images.count, 1);
    const std::string html = str(m.html);
    EXPECT_NE(html.find("cid:chart.png"), std::string::npos) << html;
    // A picture the user did not insert is never attached.
    EXPECT_NE(html.find(other), std::string::npos) << html;
    EXPECT_EQ(str(m.embedded_files), inserted);

    const std::string out = python_read(str(m.mime), "for p in m.walk():\n"
                                                     "    if p.get_content_maintype() == 'image':\n"
                                                     "        say(p.get_filename() or '', p.get('Content-ID'))\n"
                                                     "        say('bytes', len(p.get_content()))\n");
    EXPECT_NE(out.find("logo.png="), std::string::npos) << out;
    EXPECT_NE(out.find("chart.png="), std::string::npos) << out;
    EXPECT_EQ(out.find("secret.png"), std::string::npos) << out;

    // Without the Embedded column the row is an ordinary attachment.
    f.embedded_column_shown = false;
    // The row still has embedded set to true; with the column hidden that mark is not read.
    Email plain;
    ASSERT_TRUE(compose_email_build(f, plain, 0, error));
    EXPECT_EQ(plain.constructed_attachments.count, 1);
}

// The file name and the display name must survive the whole way: encoded by the builder, decoded
// by Python, and equal to the UTF-8 that went in.
TEST_F(ComposeFiles, NamesOutsideAsciiReachTheReader)
{
    ComposeFields f = plain_fields();
    f.attachments.add_new()->path = s8(file("Bericht-\xC3\x9C.txt", "Inhalt\r\n"));
    f.cc = s8("Ren\xC3\xA9 <rene@example.test>");
    const std::string out = python_read(build(f), "say('cc', str(m['cc']))\n"
                                                  "for p in m.iter_attachments(): say('name', p.get_filename())\n");
    EXPECT_NE(out.find("cc='Ren\xC3\xA9 <rene@example.test>'"), std::string::npos) << out;
    EXPECT_NE(out.find("name='Bericht-\xC3\x9C.txt'"), std::string::npos) << out;
}
