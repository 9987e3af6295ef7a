// The compose command from its entry points to the Outbox: the fields the
// window is given (a recording window stands in for it), the messages a
// windowless forward queues, Recompose in place and in Sent, and the
// answered message's text never run as a template.

#include "client/compose/compose_command.h"

#include "client/client_settings.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_request.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "core/text/kx_codepage.h"
#include "message/kx_cracked_email.h"

#include "tests/client/support/client_world.h"
#include "tests/support/command_output.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

// Copies by length, so zero bytes inside the text survive, and copes with an empty String whose
// data pointer is null.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

// What the window was given, and what it answers.
struct Opened {
    std::string title, from, to, cc, subject, text, html;
    bool is_html = false;
    int page = 0;
    bool merge_failed = false;
    std::vector<std::string> attachments;
    std::vector<std::string> image_files; // existed while the window ran
};
std::vector<Opened> g_opened;
int g_answer = COMPOSE_OPEN_CANCEL;
std::string g_clipboard;
std::vector<std::string> g_boxes;
ComposeFormat g_format = ComposeFormat::automatic;
int g_template = -1; // -1: the offered one

// Takes the place of the compose window: copies what it was given into plain strings, since the
// setup and its image files need not outlive the call, and answers at once with g_answer. The
// fields are left as they came, so after COMPOSE_OPEN_SEND the command builds the message from
// exactly what it offered.
int open_recording(ComposeWindowSetup& setup)
{
    Opened o;
    o.title = setup.title;
    o.from = str(setup.fields.from);
    o.to = str(setup.fields.to);
    o.cc = str(setup.fields.cc);
    o.subject = str(setup.fields.subject);
    o.text = str(setup.fields.text_body);
    o.html = str(setup.fields.html);
    o.is_html = setup.html;
    o.page = setup.body_page;
    o.merge_failed = setup.merge_failed;
    for (int i = 0; i < setup.fields.attachments.count; ++i)
        o.attachments.push_back(str(setup.fields.attachments.at(i)->name));
    // The image list may be null. A path is recorded only if the file exists at this moment with
    // mode exactly 0600, so a copy that others could read is missing from image_files and fails
    // the count in the test that expects it.
    if (setup.images)
        for (int i = 0; i < setup.images->paths.count; ++i) {
            const std::string p = str(*setup.images->paths.at(i));
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600)
                o.image_files.push_back(p);
        }
    g_opened.push_back(o);
    // The tests look for the finished message as a file in the Outbox folder, so the window asks
    // for it to be queued and not sent at once.
    setup.send_immediately = false;
    return g_answer;
}

// The clipboard hook delivers wide text, while the tests write theirs as UTF-8, so it is converted
// here.
String clipboard_fake()
{
    String w;
    (void)string_to_wide(s8(g_clipboard), w, CP_UTF8_CODEPAGE);
    return w;
}

// Records the text of a message box and returns at once, so that no test waits for a user. The
// first argument is not kept.
void box_recording(const char*, const char* text) { g_boxes.push_back(text); }

// Accepts the template choice. With g_template at -1 the index that the command proposed stays in
// place, while the format is overwritten each time. Tests that need a certain template set
// g_template first.
bool choose_fake(ComposeTemplateChoice& choice)
{
    if (g_template >= 0)
        choice.template_index = g_template;
    choice.format = g_format;
    return true;
}

// Reads the file byte for byte, so CR LF line ends can be compared. A file that cannot be opened
// gives an empty string.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists the full paths of the .eml files in a folder. readdir promises no order, so a test that
// expects several messages must not rely on their positions. A name has to be longer than its
// extension to count, and a folder that cannot be opened gives an empty list.
std::vector<std::string> messages_in(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".eml")
                out.push_back(dir + "/" + n);
        }
        ::closedir(d);
    }
    return out;
}

// One message with the parts that replies and forwards treat differently: HTML that shows a
// picture by its Content-ID, the picture itself, a PDF attachment and a signature part. Its
// Message-ID m1 and the earlier m0 in References are what the reply has to carry on.
const char k_html_source[] =
    "From: \"Bob Lee\" <bob@example.test>\r\n"
    "To: ann@example.test\r\n"
    "Subject: Pictures\r\n"
    "Message-ID: <m1@example.test>\r\n"
    "References: <m0@example.test>\r\n"
    "Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/related; boundary=\"rel\"\r\n"
    "\r\n"
    "--rel\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<html><body><p>See</p><img src=\"cid:pic1@example.test\"></body></html>\r\n"
    "--rel\r\n"
    "Content-Type: image/png; name=\"pic.png\"\r\n"
    "Content-ID: <pic1@example.test>\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw0KGgo=\r\n"
    "--rel--\r\n"
    "--outer\r\n"
    "Content-Type: application/pdf; name=\"report.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--outer\r\n"
    "Content-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
    "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAAA\r\n"
    "--outer--\r\n";

// Template syntax in a received body: shown literally, nothing run.
const char k_text_source[] =
    "From: Eve <eve@example.test>\r\n"
    "To: ann@example.test\r\n"
    "Subject: [[Subject]]\r\n"
    "Message-ID: <t1@example.test>\r\n"
    "Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "Hi [[file_write(\"/tmp/owned\", \"x\")]] and [[OriginalFrom]]\r\n";

class ComposeCommandTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    Mailbox* box = nullptr;
    std::string dir;

    void SetUp() override
    {
        EmailClient& c = email_client();
        // Removing the first entry until none is left needs no index that shifts as the list
        // shrinks.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        // The command refuses to compose while this is 0, as the test of refused requests shows.
        c.running = 1;
        // The client keeps a pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is gone.
        c.settings = &settings;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        dir = world.root + "/box";
        box->folder_set(make(dir));
        box->email = s8("\"Ann Smith\" <ann@example.test>");
        box->stock_folders_add();
        // Added in index order, so that templates.at(TEMPLATE_NEW), TEMPLATE_REPLY and the others
        // find the stock template of that kind.
        for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
            box->templates.add(stock_template_default(i));
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // The directories are created up front, as the tests place files in them directly and read
        // the queued messages back from them.
        for (int k = 0; k < box->folders.count; ++k)
            ASSERT_EQ(std::system(("mkdir -p '" + str(folder_directory(box->folders.at(k))) + "'").c_str()), 0);
        g_opened.clear();
        g_boxes.clear();
        g_answer = COMPOSE_OPEN_CANCEL;
        g_clipboard.clear();
        g_format = ComposeFormat::automatic;
        g_template = -1;
        (void)compose_open_set(open_recording);
        (void)compose_clipboard_set(clipboard_fake);
        (void)compose_box_set(box_recording);
        (void)compose_template_choose_set(choose_fake);
    }
    void TearDown() override
    {
        (void)compose_open_set(nullptr);
        (void)compose_clipboard_set(nullptr);
        (void)compose_box_set(nullptr);
        (void)compose_template_choose_set(nullptr);
        // The hooks are already back to null here. The mailboxes go next, which leaves the
        // fixture's box pointer without an object, and then the client's pointer to the settings.
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
        c.settings = nullptr;
    }
    MailboxControl* pane(int kind) { return mailbox_folder_of_kind(box, kind); }
    std::string outbox_dir() { return str(folder_directory(pane(FOLDER_KIND_OUTBOX))); }
};

TEST_F(ComposeCommandTest, RecipientsAndParametersOfANewMessage)
{
    struct Row {
        const char* note;
        const char* to;
        const char* clipboard;
        const char* want_to;
        const char* want_cc;
        const char* want_subject;
        const char* body_has; // plain body holds it
    };
    const Row rows[] = {
        {"an empty To takes the clipboard's address", "", "Bob <bob@example.test>, carol@example.test",
         "\"Bob\" <bob@example.test>", "carol@example.test", "", nullptr},
        {"clipboard text without an address", "", "no address here", "", "", "", nullptr},
        {"the second address moves to CC once", "a@example.test, B@Example.test", "", "<a@example.test>",
         "B@Example.test", "", nullptr},
        {"only parameters: subject and a plain body, nothing merged", "?subject=Hello%20you&body=Line%201", "", "",
         "", "Hello you", "Line 1"},
        {"%40 from the command line", "x%40example.test", "", "<x@example.test>", "", "", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_opened.clear();
        g_clipboard = r.clipboard;
        // SetUp leaves the answer at cancel, so the command returns false. What counts in this
        // test is what the window was given.
        EXPECT_FALSE(compose_to_address_text(s8(r.to))) << "cancelled";
        ASSERT_EQ(g_opened.size(), 1u);
        const Opened& o = g_opened[0];
        EXPECT_EQ(o.title, "Compose");
        EXPECT_EQ(o.to, r.want_to);
        EXPECT_EQ(o.cc, r.want_cc);
        EXPECT_EQ(o.subject, r.want_subject);
        // Only the row with a body parameter looks at the body. The text must equal the parameter
        // exactly, so a template merged around it would fail the row.
        if (r.body_has) {
            EXPECT_FALSE(o.is_html);
            EXPECT_EQ(o.text, r.body_has);
        }
    }
    // Five cancelled windows must leave nothing in the Outbox.
    EXPECT_TRUE(messages_in(outbox_dir()).empty());
}

TEST_F(ComposeCommandTest, TwoAddressesWithTheSecondAlreadyInCc)
{
    ComposeRequest request;
    request.mode = COMPOSE_MODE_NEW;
    request.folder = pane(FOLDER_KIND_INBOX);
    request.from = box->email;
    request.to = s8("a@example.test, b@example.test");
    request.cc = s8("B@EXAMPLE.TEST");
    (void)email_client().compose(request);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].cc, "B@EXAMPLE.TEST");
}

TEST_F(ComposeCommandTest, TemplateFormatsAndStockFallback)
{
    // The contact template made HTML; Text takes its plain version.
    box->templates.at(TEMPLATE_CONTACT)->flags |= TEMPLATE_FLAG_HTML;
    box->templates.at(TEMPLATE_CONTACT)->text = s8("PLAIN [[Subject]]");
    box->templates.at(TEMPLATE_CONTACT)->html = s8("<p>HTML</p>");
    // The template is marked as HTML and holds both versions. Text takes the text member in spite
    // of the mark, HTML takes the html member, and automatic follows the mark when no contact has
    // a say.
    struct Row {
        const char* note;
        ComposeFormat format;
        bool html;
        const char* has;
    };
    const Row rows[] = {
        {"Text", ComposeFormat::text, false, "PLAIN"},
        {"HTML", ComposeFormat::html, true, "<p>HTML</p>"},
        {"Auto without a contact follows the template", ComposeFormat::automatic, true, "<p>HTML</p>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_opened.clear();
        g_format = r.format;
        g_template = TEMPLATE_CONTACT;
        (void)compose_command(1, 1);
        ASSERT_EQ(g_opened.size(), 1u);
        EXPECT_EQ(g_opened[0].is_html, r.html);
        EXPECT_NE((r.html ? g_opened[0].html : g_opened[0].text).find(r.has), std::string::npos);
        // The page that the window opens on has to go with the format, or the user would face the
        // body that was not filled.
        EXPECT_EQ(g_opened[0].page, r.html ? COMPOSE_PAGE_HTML : COMPOSE_PAGE_TEXT);
    }

    // A cleared stock template: the built-in text of the same kind.
    g_opened.clear();
    // The template now has neither the HTML mark nor a text. A body that is still filled, and
    // merged without an error, therefore comes from the built-in text.
    box->templates.at(TEMPLATE_NEW)->flags = 0;
    box->templates.at(TEMPLATE_NEW)->text = String();
    (void)compose_to_address_text(s8("x@example.test"));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_FALSE(g_opened[0].is_html);
    EXPECT_FALSE(g_opened[0].text.empty());
    EXPECT_FALSE(g_opened[0].merge_failed);
}

TEST_F(ComposeCommandTest, TextReplyOnAMessageWithoutHtml)
{
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(k_text_source)));
    // The message answered has no HTML part, while the reply template is marked as HTML. The
    // TextReply setting decides between them: with it on, the reply is plain text to match the
    // source; with it off, the template's mark wins.
    box->templates.at(TEMPLATE_REPLY)->flags |= TEMPLATE_FLAG_HTML;
    for (bool text_reply : {true, false}) {
        SCOPED_TRACE(text_reply);
        settings.find("TextReply")->checked_set(text_reply);
        g_opened.clear();
        (void)compose_reply(pane(FOLDER_KIND_INBOX), source, String(), String(), s8(k_text_source));
        ASSERT_EQ(g_opened.size(), 1u);
        EXPECT_EQ(g_opened[0].title, "Compose Reply");
        EXPECT_EQ(g_opened[0].is_html, !text_reply);
        // The bare name in the source's From comes back in quotes, so To does not match the header
        // byte for byte.
        EXPECT_EQ(g_opened[0].to, "\"Eve\" <eve@example.test>");
    }
}

// The reply template brings in text from the received message, and that text must not be evaluated
// in turn. If it were, file_write would create a file and [[OriginalFrom]] would become Eve's
// address.
TEST_F(ComposeCommandTest, ReceivedTemplateSyntaxStaysLiteral)
{
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(k_text_source)));
    // Without the HTML mark the reply is plain text, so the quoted body can be compared without
    // HTML escapes.
    box->templates.at(TEMPLATE_REPLY)->flags = 0;
    (void)compose_reply(pane(FOLDER_KIND_INBOX), source, String(), String(), s8(k_text_source));
    ASSERT_EQ(g_opened.size(), 1u);
    const Opened& o = g_opened[0];
    // Checked as well as the literal text: it shows that the bracketed text was not tried and
    // rejected, since a failed merge would also leave brackets in the body.
    EXPECT_FALSE(o.merge_failed);
    EXPECT_NE(o.text.find("[[file_write(\"/tmp/owned\", \"x\")]]"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("[[OriginalFrom]]"), std::string::npos) << o.text;
    // The subject takes the same path as the body: the received [[Subject]] stands there as text
    // behind the "Re:" prefix.
    EXPECT_EQ(o.subject, "Re:[[Subject]]");
}

// An error in a template does not keep the window from opening. The user gets the template's text
// as written, at the start of the body, with the error report after it, and merge_failed tells the
// window about it.
TEST_F(ComposeCommandTest, FailingTemplateOpensUnmergedWithTheError)
{
    box->templates.at(TEMPLATE_NEW)->flags = 0;
    box->templates.at(TEMPLATE_NEW)->text = s8("Dear [[no_such_function()]]");
    (void)compose_to_address_text(s8("x@example.test"));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_TRUE(g_opened[0].merge_failed);
    EXPECT_EQ(g_opened[0].text.rfind("Dear [[no_such_function()]]", 0), 0u) << g_opened[0].text;
    EXPECT_NE(g_opened[0].text.find("*** Template Error ***"), std::string::npos);
}

TEST_F(ComposeCommandTest, ReplyShowsTheCidImageFromAPrivateFileAndSendsReferences)
{
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(k_html_source)));
    box->templates.at(TEMPLATE_REPLY)->flags |= TEMPLATE_FLAG_HTML;
    // [[OriginalBody]] brings the received HTML into the reply, and with it the picture's cid link
    // that the checks below follow.
    box->templates.at(TEMPLATE_REPLY)->html = s8("<p>Reply</p>[[OriginalBody]]");
    // Answering with send takes the command past the window, so it returns true and queues a
    // message that can be read back.
    g_answer = COMPOSE_OPEN_SEND;
    EXPECT_TRUE(compose_reply(pane(FOLDER_KIND_INBOX), source, String(), String(), s8(k_html_source)));
    ASSERT_EQ(g_opened.size(), 1u);
    const Opened& o = g_opened[0];
    EXPECT_TRUE(o.is_html);
    EXPECT_EQ(o.html.find("cid:pic1"), std::string::npos) << o.html;
    ASSERT_EQ(o.image_files.size(), 1u) << "one private (0600) copy while the window runs";
    EXPECT_NE(o.html.find(o.image_files[0]), std::string::npos);
    struct stat st {};
    EXPECT_NE(::stat(o.image_files[0].c_str(), &st), 0) << "removed when the compose returns";
    EXPECT_TRUE(o.attachments.empty()) << "a reply attaches nothing";

    const std::vector<std::string> queued = messages_in(outbox_dir());
    ASSERT_EQ(queued.size(), 1u);
    const std::string sent = file_text(queued[0]);
    EXPECT_NE(sent.find("In-Reply-To: <m1@example.test>"), std::string::npos) << sent;
    // The source's own id goes to the end of the references it came with, so m1 follows m0.
    EXPECT_NE(sent.find("<m0@example.test> <m1@example.test>"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Subject: Re:Pictures"), std::string::npos) << sent;
}

// The folder pane answers with the mailbox's address, a display name and
// all: the reply's From field and the sent From carry the name, as a new
// message's do.
TEST_F(ComposeCommandTest, AReplyIsFromTheMailboxWithItsDisplayName)
{
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(k_text_source)));
    g_answer = COMPOSE_OPEN_SEND;
    EXPECT_TRUE(compose_reply(pane(FOLDER_KIND_INBOX), source, box->email, String(), s8(k_text_source)));
    EXPECT_TRUE(compose_to_address_text(s8("bob@example.test")));
    // Two messages in one test, a reply and a new one, because both must carry the same From text.
    ASSERT_EQ(g_opened.size(), 2u);
    for (const Opened& o : g_opened)
        EXPECT_EQ(o.from, "\"Ann Smith\" <ann@example.test>") << o.title;
    const std::vector<std::string> queued = messages_in(outbox_dir());
    ASSERT_EQ(queued.size(), 2u);
    for (const std::string& path : queued) {
        const std::string sent = file_text(path);
        // The line end is part of the search, so nothing may follow the address on this line. The
        // files come in no fixed order, which does not matter, as both are held to the same line.
        EXPECT_NE(sent.find("From: \"Ann Smith\" <ann@example.test>\r\n"), std::string::npos) << sent;
    }
}

TEST_F(ComposeCommandTest, ReferencesNotAppendedWhenPresentOrTooLong)
{
    // One id of 920 characters: 1 for the opening bracket, 905 letters and 14 for the rest. That
    // puts it over the limit of 900 while the header stays well formed.
    const std::string long_refs = "<" + std::string(905, 'r') + "@example.test>";
    struct Row {
        const char* note;
        std::string references;
        bool appended;
        bool too_long;
    };
    const Row rows[] = {
        {"already holding the id", "<m0@example.test> <m1@example.test>", false, false},
        {"900 characters or more", long_refs, false, true},
        {"short and without it", "<m0@example.test>", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Removes the message of the row before, so that the count of queued files speaks for this
        // row alone.
        for (const std::string& f : messages_in(outbox_dir()))
            ::unlink(f.c_str());
        std::string text = std::string("From: bob@example.test\r\nSubject: s\r\nMessage-ID: <m1@example.test>\r\n") +
                           "References: " + r.references + "\r\n\r\nbody\r\n";
        CrackedEmail source;
        ASSERT_TRUE(source.crack(s8(text)));
        g_answer = COMPOSE_OPEN_SEND;
        EXPECT_TRUE(compose_reply(pane(FOLDER_KIND_INBOX), source, String(), String(), s8(text)));
        const std::vector<std::string> queued = messages_in(outbox_dir());
        ASSERT_EQ(queued.size(), 1u);
        const std::string sent = file_text(queued[0]);
        // Once in In-Reply-To; once more only in References.
        int ids = 0;
        for (size_t at = sent.find("<m1@example.test>"); at != std::string::npos;
             at = sent.find("<m1@example.test>", at + 1))
            ++ids;
        // With the id already in References there are two occurrences, one of them in In-Reply-To;
        // appending it again would make three. In the short row the second occurrence is the
        // appended one. With references that are too long nothing is appended, and only
        // In-Reply-To has the id.
        EXPECT_EQ(ids, r.too_long ? 1 : 2) << sent;
        if (r.appended) {
            EXPECT_NE(sent.find("<m0@example.test> <m1@example.test>"), std::string::npos) << sent;
        }
    }
}

TEST_F(ComposeCommandTest, ForwardWithoutAWindowQueuesAndListsTheFile)
{
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(k_html_source)));
    box->templates.at(TEMPLATE_FORWARD)->flags |= TEMPLATE_FLAG_HTML;
    box->templates.at(TEMPLATE_FORWARD)->html = s8("<p>FW</p>[[OriginalBody]]");
    // The caller's list is added to and not replaced: the earlier name has to be there next to the
    // new file's.
    String list = s8("earlier.eml");
    EXPECT_TRUE(compose_forward(pane(FOLDER_KIND_INBOX), source, String(), s8("fwd@example.test"),
                                COMPOSE_FLAG_NO_WINDOW, &list, s8(k_html_source)));
    EXPECT_TRUE(g_opened.empty()) << "nothing shown";
    const std::vector<std::string> queued = messages_in(outbox_dir());
    ASSERT_EQ(queued.size(), 1u);
    // The bare file name is searched for, which is found whether the list holds names or whole
    // paths.
    const std::string name = queued[0].substr(queued[0].rfind('/') + 1);
    EXPECT_NE(str(list).find("earlier.eml"), std::string::npos);
    EXPECT_NE(str(list).find(name), std::string::npos) << str(list);
    const std::string sent = file_text(queued[0]);
    EXPECT_NE(sent.find("report.pdf"), std::string::npos) << "the other parts are attached";
    // The PDF travels with the forward while the signature part is dropped: it covers the original
    // content and would not fit the new message.
    EXPECT_EQ(sent.find("smime.p7s"), std::string::npos) << "never the signature";
    EXPECT_NE(sent.find("fwd@example.test"), std::string::npos);
    // The HTML shows a picture by cid. Whatever local copy the command makes of it, its path must
    // not end up in the message.
    EXPECT_EQ(sent.find("file:"), std::string::npos) << "no local path leaves: " << sent;
    EXPECT_TRUE(box->pending_sends.count == 0) << "listed for the caller, not the mailbox";
}

// A forwarded part keeps the type its name's extension gives; where the
// table has none (an OpenDocument text), the type the source message gave
// it, read back by Python's email parser; a type that is no type text
// leaves the part application/octet-stream.
TEST_F(ComposeCommandTest, AForwardedPartOfAKindTheTableLacksKeepsItsType)
{
    // Three attachments for three outcomes. For minutes.odt the type given by the source is used,
    // report.pdf gets its type from the extension, and the quote in odd.abc's type makes it
    // unusable.
    const std::string source_text =
        "From: Eve <eve@example.test>\r\nTo: ann@example.test\r\nSubject: Minutes\r\n"
        "Message-ID: <odt1@example.test>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe minutes.\r\n"
        "--b\r\nContent-Type: application/vnd.oasis.opendocument.text; name=\"minutes.odt\"\r\n"
        "Content-Disposition: attachment; filename=\"minutes.odt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "UEsDBA==\r\n"
        "--b\r\nContent-Type: application/PDF; name=\"report.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "JVBERi0xLjQK\r\n"
        "--b\r\nContent-Type: x\"y/z; name=\"odd.abc\"\r\n"
        "Content-Disposition: attachment; filename=\"odd.abc\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "AAAA\r\n"
        "--b--\r\n";
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(source_text)));
    String list;
    EXPECT_TRUE(compose_forward(pane(FOLDER_KIND_INBOX), source, String(), s8("fwd@example.test"),
                                COMPOSE_FLAG_NO_WINDOW, &list, s8(source_text)));
    const std::vector<std::string> queued = messages_in(outbox_dir());
    ASSERT_EQ(queued.size(), 1u);
    // The script stands in double quotes for the shell, so its own strings use single quotes, and
    // the line breaks inside it reach Python as they are. The attachments are listed in message
    // order, which has to be that of the source.
    const std::string out = test_support::command_output("/usr/bin/python3 -c \"import sys, email, email.policy\n"
                                "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                                "for a in m.iter_attachments(): print(a.get_filename(), a.get_content_type())\" '" +
                                queued[0] + "'");
    EXPECT_EQ(out, "minutes.odt application/vnd.oasis.opendocument.text\n"
                   "report.pdf application/pdf\n"
                   "odd.abc application/octet-stream\n");
}

TEST_F(ComposeCommandTest, StandardAttachmentsByModeAndSetting)
{
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it. The mailbox names it without a path, which is resolved against the
    // mailbox's folder, where it has just been written.
    std::ofstream(dir + "/card.vcf") << "BEGIN:VCARD\r\nEND:VCARD\r\n";
    box->attachments = s8("card.vcf");
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(k_text_source)));
    // A new message takes the mailbox's standard attachments even with attachments_reply at 0.
    // That setting counts for replies only.
    struct Row {
        const char* note;
        int attachments_reply;
        bool reply;
        size_t want;
    };
    const Row rows[] = {
        {"a new message", 0, false, 1},
        {"a reply with AttachmentsReply on", 1, true, 1},
        {"a reply with it off", 0, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_opened.clear();
        box->attachments_reply = uint8_t(r.attachments_reply);
        if (r.reply)
            (void)compose_reply(pane(FOLDER_KIND_INBOX), source, String(), String(), s8(k_text_source));
        else
            (void)compose_to_address_text(s8("x@example.test"));
        ASSERT_EQ(g_opened.size(), 1u);
        // Fatal on purpose: the next check reads the first element, which must not happen on an
        // empty list.
        ASSERT_EQ(g_opened[0].attachments.size(), r.want);
        if (r.want) {
            EXPECT_EQ(g_opened[0].attachments[0], "card.vcf");
        }
    }
}

// Starts from the raw text of a message, with no folder pane and no parsed message from the
// caller. The command opens the window and does not queue on its own. The From text is used as
// given: it is the mailbox's address, but no display name is added.
TEST_F(ComposeCommandTest, ForwardAnIncomingScriptAsks)
{
    EXPECT_FALSE(compose_forward_text(s8(k_text_source), s8("to@example.test"), s8("ann@example.test")));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].title, "Compose Forward");
    EXPECT_EQ(g_opened[0].to, "<to@example.test>");
    EXPECT_EQ(g_opened[0].from, "ann@example.test");
}

// Each request here must be turned down before a window opens, so g_opened is checked after every
// step. The steps change one thing at a time and put the earlier one right again, which leaves a
// single reason for each refusal.
TEST_F(ComposeCommandTest, MassMailIsRefusedWithoutItsEngine)
{
    ComposeRequest request;
    request.mode = COMPOSE_MODE_MASS_MAIL;
    request.folder = pane(FOLDER_KIND_INBOX);
    EXPECT_FALSE(email_client().compose(request));
    EXPECT_TRUE(g_opened.empty());
    request.mode = 12345;
    EXPECT_FALSE(email_client().compose(request)) << "a mode outside the table";
    EXPECT_TRUE(g_opened.empty());
    // The pane points to a real mailbox but is not one of its folders. The refusal shows that the
    // pane has to be found in the client, and that a valid mailbox pointer is not enough.
    MailboxControl stray;
    stray.mailbox = box;
    request.mode = COMPOSE_MODE_NEW;
    request.folder = &stray;
    EXPECT_FALSE(email_client().compose(request)) << "a pane that is no folder of the client";
    EXPECT_TRUE(g_opened.empty());
    // The folder and the mode are valid again, so only the stopped client can cause the refusal.
    // SetUp sets the flag back for the next test.
    email_client().running = 0;
    request.folder = pane(FOLDER_KIND_INBOX);
    EXPECT_FALSE(email_client().compose(request)) << "before the start-up has finished";
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(ComposeCommandTest, RecomposeReplacesInPlaceExceptInSent)
{
    const char* stored = "From: ann@example.test\r\nTo: bob@example.test\r\nSubject: Draft\r\n"
                         "Content-Type: text/plain\r\n\r\nOld body\r\n";
    // In the Outbox the draft is rewritten under its own name; in Sent the old message is a
    // record, so it stays byte for byte and the new version is queued separately.
    for (int kind : {FOLDER_KIND_OUTBOX, FOLDER_KIND_SENT}) {
        SCOPED_TRACE(kind);
        // The Outbox turn leaves its rebuilt draft there, and the Sent turn would count it as a
        // second queued message.
        for (const std::string& f : messages_in(outbox_dir()))
            ::unlink(f.c_str());
        const std::string path = str(folder_directory(pane(kind))) + "/draft.eml";
        std::ofstream(path, std::ios::binary) << stored;
        g_opened.clear();
        g_answer = COMPOSE_OPEN_SEND;
        EXPECT_TRUE(compose_recompose(pane(kind), s8(path)));
        ASSERT_EQ(g_opened.size(), 1u);
        EXPECT_EQ(g_opened[0].title, "Recompose");
        EXPECT_EQ(g_opened[0].subject, "Draft");
        EXPECT_NE(g_opened[0].text.find("Old body"), std::string::npos);
        const std::string after = file_text(path);
        const std::vector<std::string> queued = messages_in(outbox_dir());
        if (kind == FOLDER_KIND_SENT) {
            EXPECT_EQ(after, stored) << "the sent copy stays";
            ASSERT_EQ(queued.size(), 1u) << "a new message is queued";
            EXPECT_NE(file_text(queued[0]).find("Subject: Draft"), std::string::npos);
        } else {
            EXPECT_NE(after, stored) << "rebuilt in place";
            EXPECT_NE(after.find("Subject: Draft"), std::string::npos);
            // The draft lies in the folder being listed, so a count of 1 means that it was
            // replaced and no second file was added.
            EXPECT_EQ(queued.size(), 1u) << "only the file itself";
        }
    }
    // A file that cannot be written back: reported, the message kept, and
    // still counted as composed.
    const std::string locked_dir = str(folder_directory(pane(FOLDER_KIND_INBOX)));
    const std::string locked = locked_dir + "/kept.eml";
    // The file is made read-only and its directory closed to new entries, so neither writing over
    // the file nor putting a new one in its place can succeed.
    std::ofstream(locked, std::ios::binary) << stored;
    ::chmod(locked.c_str(), 0400);
    ::chmod(locked_dir.c_str(), 0500);
    // Root is not held back by permission bits, so the save would succeed there. access tells
    // whether the lock has any effect for the user running the test, and the block is left out if
    // not.
    if (::access(locked.c_str(), W_OK) != 0) { // not as root
        // True although the save failed: the return value says that the user finished composing.
        // The failure is reported by the one message box, and the file keeps its old content.
        EXPECT_TRUE(compose_recompose(pane(FOLDER_KIND_INBOX), s8(locked)));
        EXPECT_EQ(file_text(locked), stored);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].rfind("Failed to save file \"", 0), 0u) << g_boxes[0];
        g_boxes.clear();
    }
    ::chmod(locked_dir.c_str(), 0700);

    g_opened.clear();
    EXPECT_FALSE(compose_recompose(pane(FOLDER_KIND_INBOX), s8(dir + "/missing.eml")));
    EXPECT_TRUE(g_opened.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("Failed to open the file \"", 0), 0u) << g_boxes[0];
}

// Both refusals explain themselves in a message box, in this order, and no window opens. The first
// call has a mailbox but a null message.
TEST_F(ComposeCommandTest, NoMailboxAndNoShownMessage)
{
    EXPECT_FALSE(mailbox_phishing_report(pane(FOLDER_KIND_INBOX), nullptr, String()));
    EmailClient& c = email_client();
    // Once this has run, box and the panes reached through it no longer exist, so nothing after it
    // may use them. The loop in TearDown then finds an empty list.
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(0);
    EXPECT_FALSE(compose_to_address_text(s8("x@example.test")));
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0], "Please select an email first.");
    EXPECT_EQ(g_boxes[1], "A new mailbox must first be created.");
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(ComposeCommandTest, PhishingReportAndReadingConfirmation)
{
    CrackedEmail source;
    // The extra header goes in front of the others, where it is still part of the header block.
    const std::string text = std::string("Disposition-Notification-To: Bob <bob@example.test>\r\n") + k_text_source;
    ASSERT_TRUE(source.crack(s8(text)));
    // The phishing report is addressed to this setting and not to anyone named in the message.
    settings.find("PhishAddress")->text_set(s8("phish@example.test"));
    EXPECT_FALSE(mailbox_phishing_report(pane(FOLDER_KIND_INBOX), &source, s8(text)));
    EXPECT_FALSE(compose_reading_confirmation(pane(FOLDER_KIND_INBOX), source, box->email));
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[0].title, "Compose Phishing Report");
    EXPECT_EQ(g_opened[0].subject, "Phishing Attempt");
    EXPECT_EQ(g_opened[0].to, "<phish@example.test>");
    EXPECT_EQ(g_opened[1].title, "Compose Reading Confirmation");
    // The confirmation goes to the address that asked for it in Disposition-Notification-To, which
    // is Bob here, and not to Eve, who is in the source's From.
    EXPECT_EQ(g_opened[1].to, "\"Bob\" <bob@example.test>");
}

} // namespace
