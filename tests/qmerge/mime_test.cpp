// The e-mail built-ins, merged as templates call them: header texts,
// messages held as MIME text read and edited in their variable (the edits
// re-read by python3's email package), addresses and address texts, and
// the recipient of a mailing through a small mailing host.

#include "qmerge_test_host.h"

#include "core/text/kx_codepage.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace qmerge_test;
using test_support::command_output;

namespace {

// Two headers here are folded, the second Received with a tab and Subject with a blank, so that
// joining and replacing continuation lines can be tested. The outer b1 holds an alternative b2
// (plain text, HTML and alt.pdf), then a.PDF and b.csv as attachments of its own. X-Fake looks
// like a header but lies in the text body. Several tests count on these numbers: two Received
// lines, three named files, two of them directly under b1.
const std::string k_message =
    "Received: from a by b; Mon, 1 Jan 2024 00:00:00 +0000\r\n"
    "Received: from c\r\n"
    "\tby d; Mon, 1 Jan 2024 00:00:01 +0000\r\n"
    "Subject: first line\r\n"
    " second line\r\n"
    "From: A <a@example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: multipart/alternative; boundary=\"b2\"\r\n"
    "\r\n"
    "--b2\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Hello body\r\n"
    "X-Fake: in the body\r\n"
    "--b2\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<p>Hello</p>\r\n"
    "--b2\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename=\"alt.pdf\"\r\n"
    "\r\n"
    "ALT\r\n"
    "--b2--\r\n"
    "--b1\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename=\"a.PDF\"\r\n"
    "\r\n"
    "PDF1\r\n"
    "--b1\r\n"
    "Content-Type: text/csv\r\n"
    "Content-Disposition: attachment; filename=\"b.csv\"\r\n"
    "\r\n"
    "x,y\r\n"
    "--b1--\r\n";

// The message after the statements ran on it in the variable m.
std::string edited(const std::string& statements, const std::string& message = k_message)
{
    // A new host for each call means that every edit starts from the message given, not from the
    // result of an earlier edit.
    TestHost host;
    host.bind({{"m", txt(message.c_str())}});
    const Merged merged = merge(host, statements);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and don't
    // compile in a function that returns a string. After a failed merge the variable is still
    // returned as it then stands.
    EXPECT_EQ(merged.status, QM_OK) << merged.message;
    return text(host.variable_find("m")->as_string());
}

// What python3's email package reads from a message: the script's lines.
std::string python_reads(const std::string& message, const std::string& body)
{
    const std::string folder = test_world::temp_folder("qm_mime");
    test_world::write_file(folder + "/m.eml", message);
    // The body runs after m has been parsed, so it only has to print. The file is opened as bytes
    // to keep its CRLFs, and the compat32 policy leaves the line breaks of folded headers in their
    // values.
    test_world::write_file(folder + "/read.py",
                           "import email, sys\nfrom email import policy\n"
                           "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.compat32)\n" +
                               body);
    return command_output("/usr/bin/python3 " + folder + "/read.py " + folder + "/m.eml");
}

// The tests that use this ask only after their C++ checks, so those still run on a machine without
// python3, and just the second reading is skipped.
bool have_python() { return access("/usr/bin/python3", X_OK) == 0; }

TEST(QMergeMime, HeadersReadFromTheHeaderBlockOnly)
{
    // A row holds a name, the template, the expected text, the expected error message (nullptr for
    // none) with a number, and the variables. A template that should give nothing ends in "|", so
    // the expected "|" shows that the merge went on past the empty result. The bodies are expected
    // without a last CRLF, since in MIME the line break before a boundary line belongs to the
    // boundary.
    const std::vector<Case> cases = {
        {"two Received values on lines of their own", "[[mime_get_header(m, \"received\")]]",
         "from a by b; Mon, 1 Jan 2024 00:00:00 +0000\r\nfrom c by d; Mon, 1 Jan 2024 00:00:01 +0000", nullptr, -1,
         {{"m", txt(k_message.c_str())}}},
        {"a folded value joined", "[[mime_get_header(m, \"Subject\")]]", "first line second line", nullptr, -1,
         {{"m", txt(k_message.c_str())}}},
        {"a header only in a body is not there", "[[mime_get_header(m, \"X-Fake\")]]|", "|", nullptr, -1,
         {{"m", txt(k_message.c_str())}}},
        {"an empty name", "[[mime_get_header(m, \"\")]]|", "|", nullptr, -1, {{"m", txt(k_message.c_str())}}},
        {"the bodies", "[[mime_get_text_body(m)]]|[[mime_get_html_body(m)]]",
         "Hello body\r\nX-Fake: in the body|<p>Hello</p>", nullptr, -1, {{"m", txt(k_message.c_str())}}},
        {"no HTML part", "[[mime_get_html_body(m)]]|", "|", nullptr, -1,
         {{"m", txt("Subject: x\r\n\r\nplain\r\n")}}},
        {"encoded words decoded to the code page", "[[decode_header(\"=?UTF-8?B?w6l0w6k=?= x\")]]", "\xE9t\xE9 x"},
        {"a text without encoded words stays", "[[decode_header(\"=? plain\")]]", "=? plain"},
        {"encoded from the code page as UTF-8", "[[encode_header(\"\xE9t\xE9\")]]", "=?UTF-8?B?w6l0w6k=?="},
        {"already encoded stays", "[[encode_header(\"=?UTF-8?B?w6l0w6k=?=\")]]", "=?UTF-8?B?w6l0w6k=?="},
        {"header text as HTML", "[[header_to_html(\"=?UTF-8?B?PGI+w6k=?=\")]]|[[header_to_html(\"a < b\")]]",
         "&lt;b&gt;&eacute;|a &lt; b"},
        {"outside a mailing", "[[unicode_to_header(\"Name\")]]", "",
         "Cannot fetch unicode without a database or Vavezi-Dizez mailing list.", 27},
    };
    run_cases(cases);
}

TEST(QMergeMime, HeaderEditsKeepTheRestByteForByte)
{
    // A folded Subject replaced: its continuation line goes, python reads
    // one Subject.
    const std::string changed = edited("[[mime_change_header(m, \"subject\", \"New one\")]]");
    EXPECT_EQ(changed.find("second line"), std::string::npos);
    EXPECT_NE(changed.find("Subject: New one\r\n"), std::string::npos) << "the name keeps its spelling";
    // The folded Subject is cut from the original and the new one from the result. If what is left
    // is equal, the edit touched no other byte, the bodies and boundary lines included.
    std::string rest = k_message;
    const std::string folded = "Subject: first line\r\n second line\r\n";
    rest.replace(rest.find(folded), folded.size(), "");
    std::string changed_rest = changed;
    // 18 is the length of "Subject: New one" (16) plus its CRLF (2).
    changed_rest.replace(changed_rest.find("Subject: New one\r\n"), 18, "");
    EXPECT_EQ(changed_rest, rest) << "nothing else changed";
    // Absent: a new line before the first.
    EXPECT_EQ(edited("[[mime_change_header(m, \"Subject\", \"Hi\")]]", "From: a@b\r\n\r\nbody\r\n"),
              "Subject: Hi\r\nFrom: a@b\r\n\r\nbody\r\n");
    EXPECT_EQ(edited("[[mime_change_header(m, \" \", \"Hi\")]]"), k_message) << "a blank name";
    // Deleting the first occurrence, then every one.
    TestHost host;
    // One host serves the next merges, so the deletions add up in m: the first call takes one
    // Received line, and the second value is then the only one left to read.
    host.bind({{"m", txt(k_message.c_str())}});
    EXPECT_EQ(merge(host, "[[mime_delete_header(m, \"Received\")]]").text, "1");
    EXPECT_EQ(merge(host, "[[mime_get_header(m, \"Received\")]]").text, "from c by d; Mon, 1 Jan 2024 00:00:01 +0000");
    // The names match whatever their case, as "FROM" removes From. mime_delete_headers prints
    // nothing, so the "0" is the answer of mime_delete_header, which finds no X-Fake header to
    // delete.
    EXPECT_EQ(merge(host, "[[mime_delete_headers(m, \"received\", \"FROM\")]][[mime_delete_header(m, \"X-Fake\")]]").text,
              "0");
    const std::string left = text(host.variable_find("m")->as_string());
    EXPECT_EQ(left.find("Received"), std::string::npos);
    EXPECT_EQ(left.find("From:"), std::string::npos);
    EXPECT_NE(left.find("X-Fake: in the body"), std::string::npos) << "the body's line is no header";
    if (!have_python())
        GTEST_SKIP() << "python3 is not available";
    // A leftover continuation line or a second Subject would show in the list. The count of 2
    // shows that the folded Received still reads as one header.
    EXPECT_EQ(python_reads(changed, "print(m.get_all('Subject'))\nprint(len(m.get_all('Received')))\n"),
              "['New one']\n2\n");
}

TEST(QMergeMime, BodyEdits)
{
    // Adding an empty text must not rewrite the part, so the result is compared with the whole
    // original.
    EXPECT_EQ(edited("[[mime_text_append(m, \"\")]][[mime_html_prepend(m, \"\")]]"), k_message);
    const std::string text_only_message = "Subject: x\r\n\r\nplain\r\n";
    // Neither setting nor appending HTML creates a part where the message has none.
    EXPECT_EQ(edited("[[mime_html_set(m, \"<b>x</b>\")]][[mime_html_append(m, \"y\")]]", text_only_message),
              text_only_message)
        << "no HTML part to edit";
    TestHost host;
    host.bind({{"m", txt(k_message.c_str())}});
    // Setting an empty text empties the part but does not remove it: the prepend two lines below
    // still finds it, and "top" becomes its whole content. ASSERT is used because the following
    // merges read the m left by this one.
    ASSERT_EQ(merge(host, "[[mime_text_set(m, \"\")]][[mime_html_append(m, \"<i>end</i>\")]]").status, QM_OK);
    EXPECT_EQ(merge(host, "[[mime_get_text_body(m)]]|[[mime_get_html_body(m)]]").text, "|<p>Hello</p><i>end</i>");
    EXPECT_EQ(merge(host, "[[mime_text_prepend(m, \"top\")]][[mime_get_text_body(m)]]").text, "top");
    // To text: the HTML part goes, the text stays.
    const std::string text_only = edited("[[mime_convert_to_text(m)]]");
    EXPECT_EQ(text_only.find("<p>Hello</p>"), std::string::npos);
    EXPECT_NE(text_only.find("Hello body"), std::string::npos);
    const std::string html_only = edited("[[mime_convert_to_html(m)]]");
    EXPECT_EQ(html_only.find("Hello body"), std::string::npos);
    EXPECT_NE(html_only.find("<p>Hello</p>"), std::string::npos);
    if (!have_python())
        GTEST_SKIP() << "python3 is not available";
    // walk() also yields the containers, so the list shows that only the text/html part went: both
    // PDFs, the CSV and both multiparts remain. Sorting keeps the check free of the order of the
    // parts.
    EXPECT_EQ(python_reads(text_only, "print(sorted(p.get_content_type() for p in m.walk()))\n"),
              "['application/pdf', 'application/pdf', 'multipart/alternative', 'multipart/mixed', 'text/csv', "
              "'text/plain']\n");
}

TEST(QMergeMime, StrippingAttachmentsByExtension)
{
    // The extension is compared ignoring case, with or without its dot: "pdf" removes a.PDF, and
    // ".PDF" must give the very same bytes.
    const std::string by_pdf = edited("[[mime_strip_attachments(m, \"pdf\")]]");
    EXPECT_EQ(edited("[[mime_strip_attachments(m, \".PDF\")]]"), by_pdf);
    EXPECT_EQ(edited("[[mime_strip_attachments(m, \"zip\")]]"), k_message) << "nothing to strip";
    // Without an extension every attachment directly under the mixed part goes, here a.PDF and
    // b.csv.
    const std::string all = edited("[[mime_strip_attachments(m)]]");
    if (!have_python())
        GTEST_SKIP() << "python3 is not available";
    // Containers and the two body parts have no file name, so the filter leaves just the
    // attachments.
    const char* names = "print([p.get_filename() for p in m.walk() if p.get_filename()])\n";
    EXPECT_EQ(python_reads(by_pdf, names), "['alt.pdf', 'b.csv']\n") << "the one under the alternative stays";
    EXPECT_EQ(python_reads(all, names), "['alt.pdf']\n");
    // The value comes back with its fold, so stripping did not rejoin or refold the header.
    EXPECT_EQ(python_reads(all, "print(m.get('Subject'))\n"), "first line\r\n second line\n");
}

TEST(QMergeMime, AddressesNamesAndPaths)
{
    // Shorter rows leave out the error and the variables. In "?xa=1&a=3" the text "a=" first
    // occurs inside "xa=1", but a field name counts only at the start of an item, so the answer is
    // 3. The Canadian rows cover a code with and without its inner blank, and a city with no comma
    // after it.
    const std::vector<Case> cases = {
        {"bare address of a name", "[[extract_simple(\"Ann Lee <ann@example.com>\")]]", "ann@example.com"},
        {"no address", "[[extract_simple(\"nothing here\")]]|", "|"},
        {"domain", "[[extract_domain(\"Ann <ann@Mail.example.com>\")]]", "Mail.example.com"},
        {"no at sign", "[[extract_domain(\"ann\")]]|", "|"},
        {"valid", "[[is_address_valid(\"Ann <ann@example.com>\")]] [[is_address_valid(\"ann@\")]]", "1 0"},
        {"first and last names", "[[extract_first_name(\"  Ann  B. Lee \")]]|[[extract_last_name(\"Ann B. Lee  \")]]",
         "Ann|Lee"},
        {"city, state, US code", "[[extract_city(\"Springfield, IL 62704\")]]|[[extract_state(\"Springfield, IL "
                                 "62704\")]]|[[extract_zip(\"Springfield, IL 62704-1234\")]]",
         "Springfield|IL|62704-1234"},
        {"Canadian code", "[[extract_zip(\"Ottawa, ON K1A 0B1\")]]|[[extract_city(\"Ottawa ON K1A0B1\")]]",
         "K1A 0B1|Ottawa"},
        {"no comma and no blank", "[[extract_state(\"Paris\")]]|", "|"},
        {"URL field, ignoring case", "[[extract_url_field(\"http://x/y?a=1&b=2\", \"B\")]]", "2"},
        {"decoded", "[[extract_url_field(\"a=x%20y&c=1\", \"a\")]]", "x y"},
        {"only at an item's start", "[[extract_url_field(\"?xa=1&a=3\", \"a\")]]", "3"},
        {"no such field", "[[extract_url_field(\"?a=1\", \"b\")]]|", "|"},
        {"a path with slashes", "[[extract_filename(\"c:/dir/name.txt\")]]", "name.txt"},
        {"a file URL", "[[extract_filename(\"file:///c:/dir/a.htm\")]]", "a.htm"},
        {"a web URL", "[[extract_filename(\"https://example.com/a/b/c.png?x=1\")]]", "c.png"},
        {"a UTF-8 mark kept", "[[extract_filename(\"|c:\\\\d\\\\e.txt\")]]", "|e.txt"},
        {"a blank middle argument", "[[build_email_list(\" a@b \", \"  \", \"c@d\")]]", "a@b, c@d"},
        {"outside a mailing", "[[is_aol()]]|[[get_recipient_list()]]|[[get_recipient_filename()]]",
         "0||"},
        {"a variable", "[[field_exists(\"x\")]] [[field_exists(\"y\")]]", "1 0", nullptr, -1, {{"x", num(1)}}},
    };
    run_cases(cases);
}

// A mailing host with one recipient and its list.
class MailingHost : public QMergeHost {
public:
    // Sums the counts reported over the life of the host, so a second strip would add to the
    // first.
    int removed = 0;
    String recipient_list_text() override { return String::from_cstr("a@b.example; c@d.example"); }
    // The name comes back through out, and the return value tells that there is one.
    bool recipient_file_name_get(String& out) override
    {
        out = String::from_cstr("/lists/one.txt");
        return true;
    }
    void attachments_stripped(int n) override { removed += n; }
};

TEST(QMergeMime, TheRecipientOfAMailing)
{
    TestHost host;
    MailingHost mailing;
    EXPECT_EQ(merge(host, "[[recipient(0)]]|").text, "|") << "no mailing";
    // The test host keeps only a pointer, so mailing has to live as long as merges run on it.
    host.host = &mailing;
    host.recipient_wide_set("ann@aol.com", String());
    kx::String wide;
    // The bytes E9 and F4 are read as Windows-1252, giving a wide text that the calls below turn
    // into several forms. It replaces the address set before, and recipient() returns this one.
    kx::string_to_wide(String::from_cstr("\"J\xE9r\xF4me <x>\" <j@aol.com>"), wide, 1252);
    host.recipient_wide = wide;
    host.variable_define("-Domain-", txt("AOL.com"));
    EXPECT_EQ(merge(host, "[[recipient(0)]]").text, "\"J\xE9r\xF4me <x>\" <j@aol.com>");
    // 65001 is the Windows number of the UTF-8 code page: the single byte E9 becomes C3 A9, and F4
    // becomes C3 B4.
    EXPECT_EQ(merge(host, "[[recipient(65001)]]").text, "\"J\xC3\xA9r\xC3\xB4me <x>\" <j@aol.com>");
    // -3 gives the text as HTML, with the quotes and angle brackets escaped and the accented
    // letters as entities.
    EXPECT_EQ(merge(host, "[[recipient(-3)]]").text, "&quot;J&eacute;r&ocirc;me &lt;x&gt;&quot; &lt;j@aol.com&gt;");
    // -2 gives the header form. The encoded word begins at index 1, so one character stands before
    // it and the name is encoded rather than the whole text.
    EXPECT_EQ(merge(host, "[[recipient(-2)]]").text.find("=?UTF-8?B?"), 1u);
    EXPECT_EQ(merge(host, "[[is_aol()]]").text, "1");
    EXPECT_EQ(merge(host, "[[get_recipient_list()]]|[[get_recipient_filename()]]").text,
              "a@b.example; c@d.example|/lists/one.txt");
    host.bind({{"m", txt(k_message.c_str())}});
    ASSERT_EQ(merge(host, "[[mime_strip_attachments(m)]]").status, QM_OK);
    // The host hears of a.PDF and b.csv. alt.pdf stays in the alternative part and is not counted.
    EXPECT_EQ(mailing.removed, 2);
    // A mailing host alone is not enough for this call: the error is the same as with no mailing
    // at all.
    EXPECT_EQ(merge(host, "[[unicode_to_header(\"Name\")]]").message,
              "Cannot fetch unicode without a database or Vavezi-Dizez mailing list.");
}

} // namespace

namespace {

// Received mail is outside input: huge header lines, deep nesting and
// broken structure cost time, never a crash, and every call answers.
TEST(QMergeMime, HostileMessagesEndWithAnAnswer)
{
    // Each turn opens a part of the level above and declares the next boundary: i = 1 writes
    // "--q0" and then boundary "q1". The last turn is i = 2999, which makes 3000 multiparts inside
    // one another, none of them closed.
    std::string deep = "Subject: deep\r\nContent-Type: multipart/mixed; boundary=\"q0\"\r\n\r\n";
    for (int i = 1; i < 3000; ++i)
        deep += "--q" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"q" + std::to_string(i) +
                "\"\r\n\r\n";
    // In order: a header value of 1 MiB (1 << 20 bytes), 1 MiB of blanks, the deep nesting, an
    // empty boundary, a multipart that names no boundary, malformed encoded words with a
    // continuation line, and NUL bytes around an empty line. The last needs its length of 6, as a
    // plain literal would end at its first byte.
    const std::vector<std::string> messages = {
        "X-Long: " + std::string(1 << 20, 'a') + "\r\nSubject: s\r\n\r\nbody\r\n",
        std::string(1 << 20, ' ') + "\r\n",
        deep,
        "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n--\r\n",
        "Content-Type: multipart/mixed\r\n\r\n--x\r\nContent-Type: text/plain\r\n",
        "Subject: =?UTF-8?B?====?= =?X?Q?=ZZ?=\r\n continuation\r\n",
        std::string("\0\r\n\r\n\0", 6),
    };
    // The reads come first, while the message is still as received. Each edit then works on what
    // the one before it left, so the later calls also meet messages the built-ins have rewritten
    // themselves.
    const std::string script =
        "[[mime_get_header(Message, \"Subject\")]][[mime_get_text_body(Message)]][[mime_content(Message)]]"
        "[[decode_header(mime_get_header(Message, \"X-Long\"))]]"
        "[[mime_change_header(Message, \"Subject\", \"x\")]][[mime_delete_headers(Message, \"X-Long\")]]"
        "[[mime_text_append(Message, \"t\")]][[mime_html_prepend(Message, \"h\")]]"
        "[[mime_strip_attachments(Message)]][[mime_convert_to_text(Message)]][[mime_convert_to_html(Message)]]";
    for (const std::string& message : messages) {
        TestHost host;
        Var v;
        // The length is passed because one message starts with a NUL byte, where a C string would
        // end and leave nothing to test.
        v.set_string_n(message.data(), static_cast<int>(message.size()));
        host.variable_define("Message", v);
        const Merged m = merge(host, script);
        // An error is as good an answer as a success here. What counts is that merge() returns at
        // all, for every message.
        EXPECT_TRUE(m.status == QM_OK || m.status == QM_ERROR) << m.message;
    }
}

} // namespace
