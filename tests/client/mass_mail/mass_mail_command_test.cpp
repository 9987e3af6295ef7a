// The Mass Mail command headless, with scripted windows and a scripted
// engine run: the result-code table (each code to its box, the compose
// window again, or the end), a locked mailbox, an address book without
// groups (no recipient dialog), a group nobody is in, the server settled
// from the mailbox or from the domain's MX host (the login only over TLS
// verified for that host), the address book reaching the engine as text in
// memory (no list file written anywhere), and the compose window's fields
// going into the mailing.

#include "client/mass_mail/mass_mail_command.h"
#include "client/mass_mail/mass_mail_compose.h"

#include "client/compose/compose_open.h"
#include "client/compose/compose_request.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/mailbox.h"
#include "dialogs/kx_dialog_window.h"
#include "net/kx_server_tests_smtp.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using kx::String;

namespace {

// Null data or a zero length gives an empty string, so unset fields can be compared and printed
// like any other.
std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }
String str(const char* s) { return String::from_cstr(s); }

// Replaces only the run itself and the report window. The command still fills in sources, servers
// and recipients as usual, so tests can read them from this object without any mail being sent.
class RunOperation : public MassMailOperation {
public:
    std::vector<int> codes; // one per run, in turn
    std::vector<bool> stopped;
    // Index into both scripts. It keeps counting over the attempts because the command reuses one
    // operation: a fresh one for each attempt would start again at the first code.
    size_t runs = 0;
    void report_window_show(const std::string&) override {}

protected:
    int main_loop() override
    {
        const size_t i = runs++;
        // A script of stops shorter than the codes is allowed; the runs past its end count as not
        // stopped.
        run_stopped = i < stopped.size() && stopped[i];
        // Code 5 is the Q-Merge error, whose box is built from both the position and the text, so
        // both are set here as the engine would leave them.
        if (i < codes.size() && codes[i] == 5) {
            log.error_position_set(12);
            log.error_text_set("Unknown function \"nope\".");
        }
        if (i < codes.size() && codes[i] == 4)
            log.error_text_set("The SMTP server refused the mailing.");
        // Past the end of the script the run returns 10, which the result table maps to the end,
        // so an unexpected extra run finishes the command and does not loop.
        return i < codes.size() ? codes[i] : 10;
    }
};

// Answers each question of the command from a field and notes it in events. The tests then compare
// the order of those notes, so a step that is added, dropped or moved shows up as a different
// list.
class ScriptedUi : public MassMailUi {
public:
    Mailbox* mailbox = nullptr;
    AddressBook* book = nullptr;
    std::vector<std::string> events;
    // Zero is neither the cancel nor the test answer, so by default the command goes on with the
    // server it offered.
    int server_answer = 0;
    bool test_answer = true;
    int recipients_answer = MASS_MAIL_RECIPIENTS_CONTINUE;
    MassMailRecipients recipients;
    String mx_host = str("mx.example.test");
    bool mx_found = true;
    // Counted down by each compose. The refused one is still recorded, so a limit of 4 gives five
    // "compose" events when the command keeps coming back.
    int composes_allowed = 10;
    std::vector<int> merge_templates;
    // Not owned: the command holds the operation, and the pointer dangles once the command
    // returns. Read through it only from inside a callback.
    RunOperation* made = nullptr;
    std::vector<int> codes;
    std::vector<bool> stopped;
    std::string server_seen;
    int port_seen = 0;

    kx::WindowBase* main_window() override { return reinterpret_cast<kx::WindowBase*>(this); }
    Mailbox* default_mailbox() override { return mailbox; }
    AddressBook* address_book() override { return book; }
    void contact_edit_commit() override { events.push_back("commit"); }
    MailboxControl* first_folder(Mailbox&) override { return nullptr; }
    void box(const char* title, const char* text) override { events.push_back(std::string(title) + "|" + text); }
    void error(const char* text) override { events.push_back(std::string("Error|") + text); }
    // The host is filled in even when the answer is false, so the command has to go by the return
    // value and not by whether a host came back.
    bool mx_locate(const String& domain, String& host) override
    {
        events.push_back("mx " + narrow(domain));
        host = mx_host;
        return mx_found;
    }
    int server_dialog(Mailbox&, const std::string& server, int port) override
    {
        server_seen = server;
        port_seen = port;
        events.push_back("server " + server + ":" + std::to_string(port));
        return server_answer;
    }
    bool server_test(Mailbox&, const std::string&, int) override
    {
        events.push_back("test");
        return test_answer;
    }
    // The event carries the number of distinct groups offered, and the scripted selection is
    // written out even when the answer is a cancel.
    int recipients_dialog(const kx::Vector<String, false>& groups, MassMailRecipients& out) override
    {
        events.push_back("recipients " + std::to_string(groups.count));
        out = recipients;
        return recipients_answer;
    }
    // Stands in for the user filling in the window. The event and the template flag are noted
    // before the limit is checked, so a refused compose leaves its trace too; only an accepted one
    // writes to the mailing.
    bool compose(ComposeRequest& request) override
    {
        merge_templates.push_back(request.merge_template);
        events.push_back("compose");
        if (composes_allowed-- <= 0)
            return false;
        EXPECT_EQ(request.mode, COMPOSE_MODE_MASS_MAIL);
        EXPECT_EQ(request.mailing, made);
        made->from = str("Sender <sender@example.com>");
        made->subject = str("Hello [[FirstName]]");
        made->text_body = str("Dear [[FirstName]],\r\nnews.\r\n");
        return true;
    }
    // The scripts are copied into the operation, so they must be set on the ui before the command
    // starts. The raw pointer is taken before ownership passes to the caller.
    std::unique_ptr<MassMailOperation> operation_make() override
    {
        auto op = std::make_unique<RunOperation>();
        op->codes = codes;
        op->stopped = stopped;
        op->log.path.clear();
        made = op.get();
        return op;
    }
    void report(MassMailOperation&) override { events.push_back("report"); }
};

class MassMailCommandTest : public kx::prompt_world::PromptTest {
public:
    Mailbox mailbox;
    AddressBook book;
    ScriptedUi ui;

    void SetUp() override
    {
        PromptTest::SetUp();
        (void)mailbox.mailbox_state_set(0);
        mailbox.name = str("Work");
        mailbox.email = str("sender@example.com");
        // Zero means the mailbox's own server is used; the MX test sets it to 1 to have the host
        // looked up from the domain.
        mailbox.auto_detect_out = 0;
        // The blanks around the name are deliberate: the tests expect "smtp.example.com:587", so
        // the command must trim it.
        mailbox.smtp_name = str("  smtp.example.com ");
        mailbox.smtp_port = 587;
        mailbox.smtp_auth_type = 1;
        mailbox.smtp_auth_user = str("sender");
        mailbox.smtp_auth_pass = str("secret");
        ui.mailbox = &mailbox;
        ui.book = &book;
    }
    void contact_add(const char* first, const char* email, const char* groups)
    {
        // An empty contact is added first and then filled in place through the book, so the last
        // index has to be taken after the add.
        book.add(KXAB_Contact());
        KXAB_Contact& c = *book.at(book.count - 1);
        c.field_set(CONTACT_FIRST_NAME, wide_from(first));
        c.field_set(CONTACT_EMAIL, wide_from(email));
        c.field_set(CONTACT_GROUPS, wide_from(groups));
    }
    int events_count(const std::string& e) const
    {
        int n = 0;
        for (const std::string& x : ui.events)
            n += x == e ? 1 : 0;
        return n;
    }
};

// Code 7 stands twice, with and without the stop, because the compose window must come back either
// way; the other codes are tried unstopped only.
TEST(MassMailResultTable, EachCodeLeadsWhereItShould)
{
    struct Row {
        int code;
        bool stopped;
        MassMailNext next;
    } rows[] = {
        {5, false, MassMailNext::qmerge_error_then_compose}, {4, false, MassMailNext::error_then_compose},
        {11, false, MassMailNext::error_then_compose},       {15, false, MassMailNext::error_then_compose},
        {17, false, MassMailNext::error_then_compose},       {7, false, MassMailNext::compose_again},
        {7, true, MassMailNext::compose_again},                        {10, false, MassMailNext::end},
        {12, false, MassMailNext::end},                      {6, false, MassMailNext::report_then_end},
        {8, false, MassMailNext::report_then_end},           {9, false, MassMailNext::report_then_end},
        {13, false, MassMailNext::report_then_end},          {14, false, MassMailNext::report_then_end},
        {16, false, MassMailNext::report_then_end},          {0, false, MassMailNext::report_then_end},
        {3, false, MassMailNext::report_then_end},           {18, false, MassMailNext::report_then_end},
    };
    for (const Row& r : rows)
        EXPECT_EQ(mass_mail_result_next(r.code, r.stopped), r.next) << r.code << " " << r.stopped;
}

TEST_F(MassMailCommandTest, ALockedMailboxIsRefused)
{
    // Asserted, since a lock that did not take would let the command run on and the test would
    // fail for the wrong reason.
    ASSERT_TRUE(mailbox.mailbox_state_set(MAILBOX_LOCKED));
    mass_mail_command(ui);
    // The box is the only event: the lock is checked even before the contact being edited is
    // committed.
    EXPECT_EQ(ui.events, (std::vector<std::string>{"Mass Mail|You must first unlock the default mailbox."}));
}

TEST_F(MassMailCommandTest, TheRunsResultsBringTheComposeBackOrEndIt)
{
    contact_add("Kenji", "kenji@example.com", "");
    contact_add("Amal", "amal@example.com", "");
    // A Q-Merge error, an engine error, the preview closed, then the
    // preview refused over the limit: each brings the compose window back
    // with the work, and the user cancels the last one.
    ui.codes = {5, 4, 7, 7};
    // Paired by position with the codes, so only the fourth run, the second 7, counts as stopped.
    ui.stopped = {false, false, false, true};
    // One compose for each of the four runs; the fifth is refused, and that ends the command.
    ui.composes_allowed = 4;
    // Counts the entries directly in the temporary folder, not those below it. The same count
    // afterwards shows that the addresses were not left there as a list file.
    const auto before = std::filesystem::directory_iterator(std::filesystem::temp_directory_path());
    size_t files_before = 0;
    for (const auto& e : before) {
        (void)e;
        ++files_before;
    }
    mass_mail_command(ui);
    // The server is settled once, although the compose window opens five times. There is no
    // "recipients" event as neither contact has a group, and both runs with code 7 go back to
    // compose without a box.
    const std::vector<std::string> expected{
        "commit",
        "server smtp.example.com:587",
        "compose",
        "Q-Merge Error|Location: 12\r\nUnknown function \"nope\".",
        "compose",
        "Error|The SMTP server refused the mailing.",
        "compose",
        "compose",
        "compose",
    };
    EXPECT_EQ(ui.events, expected);
    // The first compose starts from the template, the later ones show the
    // mailing as the engine holds it.
    EXPECT_EQ(ui.merge_templates, (std::vector<int>{1, 0, 0, 0, 0}));
    size_t files_after = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        (void)e;
        ++files_after;
    }
    EXPECT_EQ(files_after, files_before);
}

TEST_F(MassMailCommandTest, TheAddressBookReachesTheEngineAsTextAndTheServerAsConfigured)
{
    contact_add("Kenji", "kenji@example.com", "");
    ui.codes = {6};
    mass_mail_command(ui);
    // Code 6 is one of those that show the report and then end.
    EXPECT_EQ(events_count("report"), 1);
    EXPECT_EQ(events_count("recipients 0"), 0); // no groups: no dialog
    ASSERT_NE(ui.made, nullptr);
    // ui.made is gone with the command; what it was given is checked below
    // through a second run kept alive by the compose refusing.
}

TEST_F(MassMailCommandTest, TheOperationIsConfiguredForEachAttempt)
{
    contact_add("Kenji", "kenji@example.com", "");
    // Read the configuration at the second compose, which the test refuses.
    struct Peek : ScriptedUi {
        std::vector<std::string> sources, servers;
        bool compose(ComposeRequest& request) override
        {
            // While the mailing has no sources the base class accepts the compose and the run goes
            // ahead. Once they are there, their settings are copied out and the refusal ends the
            // command.
            if (made && !(made->sources.count == 0)) {
                // The prefix tells a list given as a file from one given as text, which is the
                // point of the check below.
                for (int i = 0; i < made->sources.count; ++i)
                    sources.push_back((made->sources.at(i)->is_file ? "file:" : "text:") +
                                      narrow(made->sources.at(i)->text));
                for (int i = 0; i < made->smtp_servers.count; ++i) {
                    const kx::SMTP_Server& s = *made->smtp_servers.at(i);
                    servers.push_back(narrow(s.host) + ":" + std::to_string(s.port) + " auth=" +
                                      std::to_string(s.authenticate) + " " + narrow(s.user) + " tls=" +
                                      std::to_string(made->smtp_encryption));
                }
                return false;
            }
            return ScriptedUi::compose(request);
        }
    } peek;
    peek.mailbox = &mailbox;
    peek.book = &book;
    // Code 7 leads back to the compose window, which gives the test its second look at the
    // configured operation.
    peek.codes = {7};
    mass_mail_command(peek);
    ASSERT_EQ(peek.sources.size(), 1u);
    // rfind from position 0 can match only at the start, so this asks whether the source begins
    // with "text:".
    EXPECT_EQ(peek.sources[0].rfind("text:", 0), 0u);
    EXPECT_NE(peek.sources[0].find("kenji@example.com"), std::string::npos);
    // The mailbox's own server keeps its login even with tls=0, unlike a host found through MX.
    EXPECT_EQ(peek.servers, (std::vector<std::string>{"smtp.example.com:587 auth=1 sender tls=0"}));
}

TEST_F(MassMailCommandTest, AnMxHostGetsTheLoginOnlyOverVerifiedTls)
{
    contact_add("Kenji", "kenji@example.com", "");
    // From here on the configured server name and port are passed over: the host comes from
    // mx_locate and the port is 25.
    mailbox.auto_detect_out = 1;
    // Disabled TLS means no login at all, hence the two spaces where the user would stand.
    // Optional is raised to the same mode 3 as required, because the login may go only to a host
    // whose certificate was checked.
    struct Row {
        int32_t tls;
        const char* server;
    } rows[] = {
        {TLS_DISABLED, "mx.example.test:25 auth=0  tls=0"},
        {TLS_OPTIONAL, "mx.example.test:25 auth=1 sender tls=3"},
        {TLS_REQUIRED, "mx.example.test:25 auth=1 sender tls=3"},
    };
    for (const Row& r : rows) {
        mailbox.outgoing_tls = r.tls;
        // A new one for each row, so its events start empty and the fixed positions 1 and 2
        // checked below hold every time.
        struct Peek : ScriptedUi {
            std::string server;
            bool compose(ComposeRequest& request) override
            {
                if (made && made->smtp_servers.count > 0) {
                    const kx::SMTP_Server& s = *made->smtp_servers.at(0);
                    server = narrow(s.host) + ":" + std::to_string(s.port) + " auth=" + std::to_string(s.authenticate) +
                             " " + narrow(s.user) + " tls=" + std::to_string(made->smtp_encryption);
                    // Leaving the login off is not enough: the password must not even be stored in
                    // the server entry.
                    EXPECT_TRUE(s.authenticate == 1 || s.password.length == 0);
                    return false;
                }
                return ScriptedUi::compose(request);
            }
        } peek;
        peek.mailbox = &mailbox;
        peek.book = &book;
        peek.codes = {7};
        mass_mail_command(peek);
        EXPECT_EQ(peek.server, r.server) << r.tls;
        // "Test SMTP Server" tries the same entry the mailing gets.
        kx::SmtpServerTest* test = mass_mail_server_test_make(mailbox, "mx.example.test", 25);
        ASSERT_EQ(test->connection.servers.count, 1);
        // A reference into the test object, so release has to wait until after its last use.
        const kx::SMTP_Server& s = *test->connection.servers.at(0);
        EXPECT_EQ(narrow(s.host) + ":" + std::to_string(s.port) + " auth=" + std::to_string(s.authenticate) + " " +
                      narrow(s.user) + " tls=" + std::to_string(test->connection.tls_mode),
                  r.server);
        EXPECT_TRUE(s.authenticate == 1 || s.password.length == 0);
        test->release();
        EXPECT_EQ(peek.events[1], "mx example.com");
        EXPECT_EQ(peek.events[2], "server mx.example.test:25");
    }

    // No address, no domain, no MX host: the command ends there.
    mailbox.email = str("   ");
    mass_mail_command(ui);
    // An address of blanks only counts as none. The MX lookup is still switched on from above,
    // which is why the address matters here.
    EXPECT_EQ(ui.events.back(), "Error|No email address was specified.");
    mailbox.email = str("nobody");
    mass_mail_command(ui);
    EXPECT_EQ(ui.events.back(), "Error|Failed to extract the domain from email address \"nobody\".");
    mailbox.email = str("sender@example.com");
    ui.mx_found = false;
    ui.events.clear();
    mass_mail_command(ui);
    // A failed lookup ends the command without a box or a server dialog of its own, although the
    // scripted ui did hand back a host.
    EXPECT_EQ(ui.events, (std::vector<std::string>{"commit", "mx example.com"}));
}

// A button ends the dialog with its index plus one: the test button at index 3 gives 4. That
// leaves 0 free for the close box, which must count as a cancel.
TEST(MassMailServerDialog, TheWayItEndedGivesItsAnswer)
{
    // The test button is the form's fourth control (after three texts).
    const int test_button = 3;
    struct Row {
        int32_t ended;
        int answer;
    } rows[] = {
        {test_button + 1, MASS_MAIL_SERVER_TEST},
        {kx::DIALOG_RESULT_OK, kx::DIALOG_RESULT_OK},
        {kx::DIALOG_RESULT_CANCEL, MASS_MAIL_SERVER_CANCEL},
        {kx::DIALOG_RESULT_ESCAPE, MASS_MAIL_SERVER_CANCEL},
        {0, MASS_MAIL_SERVER_CANCEL}, // the close box
    };
    for (const Row& r : rows)
        EXPECT_EQ(mass_mail_server_answer(r.ended, test_button), r.answer) << r.ended;
}

TEST_F(MassMailCommandTest, TheMailboxsOwnServerIsTestedWithItsLogin)
{
    // For the mailbox's own server the TLS setting is passed on unchanged and has no say in
    // whether the login is used.
    for (const int32_t tls : {TLS_DISABLED, TLS_REQUIRED}) {
        mailbox.outgoing_tls = tls;
        kx::SmtpServerTest* test = mass_mail_server_test_make(mailbox, "smtp.example.com", 587);
        const kx::SMTP_Server& s = *test->connection.servers.at(0);
        EXPECT_EQ(narrow(s.host) + ":" + std::to_string(s.port) + " " + std::to_string(s.authenticate) + " " +
                      narrow(s.user) + " " + narrow(s.password),
                  "smtp.example.com:587 1 sender secret");
        EXPECT_EQ(test->connection.tls_mode, uint32_t(tls));
        test->release();
    }
    mailbox.smtp_auth_type = 0;
    kx::SmtpServerTest* test = mass_mail_server_test_make(mailbox, "smtp.example.com", 587);
    EXPECT_EQ(test->connection.servers.at(0)->authenticate, 0u);
    // The mailbox still holds its password at this point; with authentication off it must not be
    // copied into the entry.
    EXPECT_EQ(test->connection.servers.at(0)->password.length, 0);
    test->release();
}

TEST_F(MassMailCommandTest, TheServerDialogAndTheGroups)
{
    contact_add("Kenji", "kenji@example.com", "Friends");
    contact_add("Amal", "amal@example.com", "Work");
    // Cancel at the server.
    ui.server_answer = MASS_MAIL_SERVER_CANCEL;
    mass_mail_command(ui);
    EXPECT_EQ(ui.events.back(), "server smtp.example.com:587");
    // The server test failing ends; passing goes straight on.
    ui.server_answer = MASS_MAIL_SERVER_TEST;
    ui.test_answer = false;
    ui.events.clear();
    mass_mail_command(ui);
    // The failed test is the last event, so neither the recipients nor the compose window was
    // reached.
    EXPECT_EQ(ui.events.back(), "test");
    ui.test_answer = true;
    ui.server_answer = 0;
    // The recipient dialog cancelled.
    ui.recipients_answer = MASS_MAIL_SERVER_CANCEL;
    ui.events.clear();
    mass_mail_command(ui);
    // Friends and Work, one contact in each, make two groups, and now that there are groups the
    // recipient dialog is shown.
    EXPECT_EQ(ui.events.back(), "recipients 2");
    // A group nobody is in.
    ui.recipients_answer = MASS_MAIL_RECIPIENTS_CONTINUE;
    ui.recipients.in_group = true;
    ui.recipients.groups_w = wide_from("Family");
    ui.events.clear();
    mass_mail_command(ui);
    // The selection is checked against the contacts before the compose window opens, so nobody
    // writes a mailing that has no one to go to.
    EXPECT_EQ(ui.events.back(), "Mass Mail|There are no contacts who are members of the specified group(s).");
    EXPECT_EQ(events_count("compose"), 0);
    // A known group, in another letter case: the mailing goes on with it.
    ui.recipients.groups_w = wide_from("family, friends");
    ui.codes = {10};
    ui.events.clear();
    mass_mail_command(ui);
    // Code 10 ends the command after the run, so exactly one compose is expected.
    EXPECT_EQ(events_count("compose"), 1);
}

// Calls the two conversions directly, without the command: setup fills the window from the request
// and the operation, and store writes the edited fields back into the operation.
TEST_F(MassMailCommandTest, TheComposeWindowsFieldsGoIntoTheMailing)
{
    RunOperation op;
    ComposeRequest request;
    request.mode = COMPOSE_MODE_MASS_MAIL;
    request.from = str("sender@example.com");
    request.mailing = &op;
    ComposeWindowSetup setup;
    mass_mail_compose_setup(request, op, setup);
    EXPECT_FALSE(setup.fields.to_enabled);
    EXPECT_FALSE(setup.send_immediately_offered);
    EXPECT_EQ(narrow(setup.fields.from), "sender@example.com");
    // The last two characters are outside ASCII, given as UTF-8 bytes, so the subject has to be
    // encoded before it can go into a header.
    setup.fields.subject = str("Hello [[FirstName]] \xE6\x97\xA5\xE6\x9C\xAC");
    setup.fields.cc = str("boss@example.com");
    setup.fields.text_body = str("Dear [[FirstName]]");
    setup.fields.importance_check = true;
    setup.fields.importance = 2;
    mass_mail_compose_store(setup, request, op);
    EXPECT_EQ(narrow(op.cc), "boss@example.com");
    EXPECT_EQ(narrow(op.text_body), "Dear [[FirstName]]");
    EXPECT_EQ(narrow(op.text_body_charset), "UTF-8");
    // Importance 2 becomes High, and the line carries its own CRLF because custom headers are
    // stored as ready header text.
    EXPECT_EQ(narrow(op.custom_headers), "Importance: High\r\n");
    const std::string subject = narrow(op.subject);
    // The encoded subject must stay on one line, without a folding break in it.
    EXPECT_EQ(subject.find('\r'), std::string::npos);
    EXPECT_NE(subject.find("=?UTF-8?"), std::string::npos) << subject;

    // Edited again: the window shows the mailing as it is held.
    request.merge_template = 0;
    ComposeWindowSetup again;
    mass_mail_compose_setup(request, op, again);
    EXPECT_EQ(narrow(again.fields.cc), "boss@example.com");
    EXPECT_EQ(narrow(again.fields.text_body), "Dear [[FirstName]]");
    // The subject comes back exactly as it was stored, in its encoded form.
    EXPECT_EQ(narrow(again.fields.subject), subject);
}

} // namespace
