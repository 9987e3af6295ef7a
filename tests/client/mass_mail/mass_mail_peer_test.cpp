// The Mass Mail command against the real peers: the automatic server
// through unbound's test zone (the mailbox's domain gives its MX host of
// the lowest preference, on port 25, and the login is not handed to it
// unless the connection is TLS verified for that name), and whole mailings
// of the address book through the engine into the SMTP recorder, read back
// by python3's email package: the three contacts of one of two groups
// (Japanese and Arabic names, a Japanese group name), the preview answered
// Send and the report reached; 101 and 10,000 contacts refused at the
// limit with nothing sent; a contact field holding a line break reaching
// no header. The preview gets merged headers outside ASCII as encoded
// words, shows them decoded and stores them back unchanged, and its
// single test send reaches the test address alone. The server dialog's "Test SMTP Server" against the strict
// recorder: a passing test (the mailbox's login over STARTTLS) goes
// straight on to the mailing, a refused login or a closed port ends the
// command with nothing sent.

#include "client/mass_mail/mass_mail_command.h"
#include "client/mass_mail/mass_mail_compose.h"
#include "client/mass_mail/mass_mail_record.h"

#include "client/compose/compose_open.h"
#include "client/compose/compose_request.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/data_folder.h"
#include "client/mailbox.h"
#include "client/send_preview_window.h"
#include "core/text/kx_codepage.h"
#include "massmail/massmail_crash.h"
#include "message/kx_email.h"
#include "net/kx_domain_locator.h"
#include "net/kx_tls.h"
#include "platform/time/pf_time.h"
#include "system/time/kx_operation_report.h"
#include "system/time/kx_ticks.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/net/net_windows_fake.h"
#include "tests/net/smtp_fake_server.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ostrel;
using kx::String;

namespace {

std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

class PeerUi : public MassMailUi {
public:
    Mailbox* mailbox = nullptr;
    AddressBook* book = nullptr;
    int dns_port = 0;
    std::string server;
    int port = 0;
    std::string entry;

    kx::WindowBase* main_window() override { return reinterpret_cast<kx::WindowBase*>(this); }
    Mailbox* default_mailbox() override { return mailbox; }
    AddressBook* address_book() override { return book; }
    void contact_edit_commit() override {}
    MailboxControl* first_folder(Mailbox&) override { return nullptr; }
    void box(const char*, const char*) override {}
    void error(const char*) override {}
    void locator_configure(kx::DomainLocator& locator) override
    {
        kx::Vector<kx::IP_Address> servers;
        servers.add(kx::IP_Address(127, 0, 0, 1));
        locator.resolver.set_servers(servers);
        locator.resolver.set_port(dns_port);
        locator.resolver.timeout_ms = 5000;
        locator.show_failure = false;
        locator.show_progress = false;
    }
    int server_dialog(Mailbox&, const std::string& s, int p) override
    {
        server = s;
        port = p;
        return 0;
    }
    int recipients_dialog(const kx::Vector<String, false>&, MassMailRecipients&) override { return -3; }
    // Reads what the operation was given and stops there.
    bool compose(ComposeRequest& request) override
    {
        SendOperation& op = *request.mailing;
        if (op.smtp_servers.count > 0) {
            const kx::SMTP_Server& s = *op.smtp_servers.at(0);
            entry = narrow(s.host) + ":" + std::to_string(s.port) + " auth=" + std::to_string(s.authenticate) +
                    " user=" + narrow(s.user) + " password=" + std::to_string(s.password.length);
            return false;
        }
        op.from = String::from_cstr("sender@example.test");
        op.subject = String::from_cstr("Hello");
        op.text_body = String::from_cstr("Hello");
        return true;
    }
};

class RunOnce : public MassMailOperation {
protected:
    int main_loop() override { return 7; }
};

TEST(MassMailPeer, TheMailboxsDomainGivesItsMxHostAndNoLoginWithoutVerifiedTls)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    Mailbox mailbox;
    ASSERT_TRUE(mailbox.mailbox_state_set(0));
    mailbox.email = String::from_cstr("sender@example.test");
    mailbox.auto_detect_out = 1;
    mailbox.smtp_auth_type = 1;
    mailbox.smtp_auth_user = String::from_cstr("sender");
    mailbox.smtp_auth_pass = String::from_cstr("secret");
    mailbox.outgoing_tls = TLS_DISABLED;
    AddressBook book;
    book.add(KXAB_Contact());
    book.at(0)->field_set(CONTACT_EMAIL, wide_from("kenji@example.test"));
    struct Ui : PeerUi {
        std::unique_ptr<MassMailOperation> operation_make() override { return std::make_unique<RunOnce>(); }
    } ui;
    ui.mailbox = &mailbox;
    ui.book = &book;
    ui.dns_port = peers.port("DNS_PORT");
    mass_mail_command(ui);
    // example.test: MX 10 mail.example.test, MX 20 mx2.example.test.
    EXPECT_EQ(ui.server, "mail.example.test");
    EXPECT_EQ(ui.port, 25);
    EXPECT_EQ(ui.entry, "mail.example.test:25 auth=0 user= password=0");
}

// ---------------------------------------------------------------------------
// Whole mailings into the SMTP recorder

// The operation as the program makes it, but for the windows a user
// answers: the preview is answered Send, the limit box and the report are
// recorded (the box through the world's recorder, as the program shows it).
class RecordingOperation : public MassMailOperation {
public:
    std::vector<std::string>* events = nullptr;
    std::vector<std::string> previewed; // the To of each previewed message
    std::string report;
    int successes = -1;

    int preview_window_run(MailingPreview& preview) override
    {
        events->push_back("preview " + std::to_string(preview.count()));
        for (int i = 0; i < preview.count(); ++i)
            previewed.push_back(narrow(preview.at(i)->to));
        return PREVIEW_RESULT_SEND;
    }
    void limit_box_show() override
    {
        events->push_back("limit");
        MassMailOperation::limit_box_show();
    }
    void report_window_show(const std::string& text) override
    {
        events->push_back("report");
        report = text;
        successes = message_successes;
    }
};

// The program's command with the user's answers scripted: the server dialog
// continued, the groups chosen, the compose window filled with a template
// and sent as the compose window stores it.
class MailingUi : public MassMailUi {
public:
    Mailbox* mailbox = nullptr;
    AddressBook* book = nullptr;
    MassMailRecipients recipients;
    std::vector<std::string> events;
    RecordingOperation* made = nullptr;
    std::vector<std::string> previewed;
    std::string report_text;
    int successes = -1;

    kx::WindowBase* main_window() override { return reinterpret_cast<kx::WindowBase*>(this); }
    Mailbox* default_mailbox() override { return mailbox; }
    AddressBook* address_book() override { return book; }
    void contact_edit_commit() override {}
    MailboxControl* first_folder(Mailbox&) override { return nullptr; }
    void box(const char* title, const char* text) override { events.push_back(std::string(title) + "|" + text); }
    void error(const char* text) override { events.push_back(std::string("Error|") + text); }
    // The server dialog's answer: Continue, or "Test SMTP Server".
    int server_answer = 0;
    int server_dialog(Mailbox&, const std::string& server, int port) override
    {
        events.push_back("server " + server + ":" + std::to_string(port));
        return server_answer;
    }
    // The program's own test, in the result window's stand-in.
    bool server_test(Mailbox& m, const std::string& server, int port) override
    {
        const bool passed = MassMailUi::server_test(m, server, port);
        events.push_back(passed ? "test passed" : "test failed");
        return passed;
    }
    int recipients_dialog(const kx::Vector<String, false>& groups, MassMailRecipients& out) override
    {
        events.push_back("recipients " + std::to_string(groups.count));
        out = recipients;
        return MASS_MAIL_RECIPIENTS_CONTINUE;
    }
    // A compose window that comes back (not the first) is recorded with the
    // subject and text it shows, and is cancelled when cancel_again says so.
    bool cancel_again = false;
    bool compose(ComposeRequest& request) override
    {
        events.push_back("compose");
        ComposeWindowSetup setup;
        mass_mail_compose_setup(request, *request.mailing, setup);
        if (!request.merge_template) {
            events.push_back("shows " + narrow(setup.fields.subject) + "|" + narrow(setup.fields.text_body));
            if (cancel_again)
                return false;
        }
        setup.fields.subject = String::from_cstr("Hello [[FirstName]]");
        setup.fields.text_body = String::from_cstr("Dear [[FirstName]],\r\nnews of the week.\r\n");
        setup.fields.html = String::from_cstr("<p>Dear <b>[[FirstName]]</b></p>");
        mass_mail_compose_store(setup, request, *request.mailing);
        return true;
    }
    std::unique_ptr<MassMailOperation> operation_make() override
    {
        auto op = std::make_unique<RecordingOperation>();
        op->events = &events;
        op->smtp_timeout_ms = 20000;
        made = op.get();
        return op;
    }
    // The question after a mailing cut short: 1 skip, 0 send to all.
    int resume_answer = 1;
    int resume_ask(const MailingCutShort& cut) override
    {
        events.push_back("ask " + mass_mail_cut_short_text(cut));
        return resume_answer;
    }
    void report(MassMailOperation& op) override
    {
        MassMailUi::report(op);
        previewed = made->previewed;
        report_text = made->report;
        successes = made->successes;
    }
};

std::string run_output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Each recorded message of the addresses as python3's email package reads
// it: "count<TAB>To<TAB>Subject<TAB>header names<TAB>text<TAB>HTML", the
// To and Subject decoded by email.header, the text's line breaks shown as
// "|".
std::map<std::string, std::string> read_back(const std::string& dir, const std::vector<std::string>& addresses,
                                             const std::string& folder)
{
    std::string list;
    for (const std::string& a : addresses)
        list += a + "\t" + dir + "/rcpt/" + test_support::recorded_folder_name(a) + "\n";
    test_world::write_file(folder + "/addresses.txt", list);
    const std::string script = folder + "/read.py";
    test_world::write_file(
        script, "import email, email.header, glob, sys\n"
                "def dec(v):\n"
                "    return str(email.header.make_header(email.header.decode_header(v))) if v is not None else '-'\n"
                "for line in open(sys.argv[1]):\n"
                "    a, d = line.rstrip('\\n').split('\\t')\n"
                "    files = sorted(glob.glob(d + '/*.eml'))\n"
                "    if not files:\n"
                "        print(a + '\\t0'); continue\n"
                "    m = email.message_from_binary_file(open(files[0], 'rb'))\n"
                "    part = next(p for p in m.walk() if p.get_content_type() == 'text/plain')\n"
                "    body = part.get_payload(decode=True).decode(part.get_content_charset() or 'ascii')\n"
                "    body = body.replace('\\r\\n', '|').replace('\\n', '|')\n"
                "    html = next(p for p in m.walk() if p.get_content_type() == 'text/html')\n"
                "    body += '\\t' + html.get_payload(decode=True).decode(html.get_content_charset() or 'ascii')\n"
                "    names = ','.join(k for k in m.keys() if k.lower() not in ('received', 'message-id', 'date', "
                "'mime-version', 'content-type', 'content-transfer-encoding', 'x-mailer'))\n"
                "    print('\\t'.join([a, str(len(files)), dec(m['To']), dec(m['Subject']), names, body]))\n");
    std::map<std::string, std::string> out;
    const std::string text =
        run_output("PYTHONIOENCODING=utf-8 python3 '" + script + "' '" + folder + "/addresses.txt'");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            out[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return out;
}

class MassMailMailingPeer : public kx::prompt_world::PromptTest {
public:
    std::string folder;
    Mailbox mailbox;
    AddressBook book;
    MailingUi ui;

    void SetUp() override
    {
        PromptTest::SetUp();
        // The mailings run on the real clock: their workers wait for real
        // servers by it, and on the test clock each of the operation's short
        // sleeps while it waits for them would count without waiting, so a
        // reply slowed by a loaded machine would pass the time-out at once.
        kx::pf_tick_source_set(previous_clock);
        kx::pf_sleep_hook_set(previous_sleep);
        folder = test_world::temp_folder("mass_mail_peer");
        std::filesystem::create_directories(folder + "/data");
        ASSERT_TRUE(client_data_folder_redirect((folder + "/data").c_str()));
        ASSERT_TRUE(mailbox.mailbox_state_set(0));
        mailbox.name = String::from_cstr("Work");
        mailbox.email = String::from_cstr("sender@example.test");
        mailbox.auto_detect_out = 0;
        mailbox.smtp_name = String::from_cstr("127.0.0.1");
        mailbox.smtp_port = test_peers::env().port("SMTP_PORT");
        mailbox.smtp_auth_type = 0;
        mailbox.outgoing_tls = TLS_DISABLED;
        ui.mailbox = &mailbox;
        ui.book = &book;
    }
    void TearDown() override
    {
        (void)client_data_folder_redirect(nullptr);
        PromptTest::TearDown();
    }
    void contact_add(const char* first, const std::string& email, const char* groups)
    {
        book.add(KXAB_Contact());
        KXAB_Contact& c = *book.at(book.count - 1);
        c.field_set(CONTACT_FIRST_NAME, wide_from(first, kx::CP_UTF8_CODEPAGE));
        c.field_set(CONTACT_EMAIL, wide_from(email.c_str()));
        c.field_set(CONTACT_GROUPS, wide_from(groups, kx::CP_UTF8_CODEPAGE));
    }
};

TEST_F(MassMailMailingPeer, OneGroupOfTheBookGetsOneMergedMessageEachAndTheReport)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    struct Row {
        const char* first;
        const char* groups;
        std::string address;
    } rows[] = {
        // A Japanese name, an Arabic one, one holding a line break, in the
        // group (a Japanese name); two outside it.
        {"\xE5\x81\xA5\xE4\xBA\x8C", "\xE5\x8F\x8B\xE9\x81\x94", test_support::unique_address("mm-kenji")},
        {"\xD8\xA3\xD9\x85\xD9\x84", "Work, \xE5\x8F\x8B\xE9\x81\x94", test_support::unique_address("mm-amal")},
        {"Eve\r\nBcc: stolen@example.test", "\xE5\x8F\x8B\xE9\x81\x94", test_support::unique_address("mm-eve")},
        {"Otto", "Work", test_support::unique_address("mm-otto")},
        {"Lena", "", test_support::unique_address("mm-lena")},
    };
    std::vector<std::string> addresses;
    for (const Row& r : rows) {
        contact_add(r.first, r.address, r.groups);
        addresses.push_back(r.address);
    }
    addresses.push_back("stolen@example.test");
    ui.recipients.in_group = true;
    ui.recipients.groups_w = wide_from("\xE5\x8F\x8B\xE9\x81\x94", kx::CP_UTF8_CODEPAGE);
    const auto before = read_back(peers.value("SMTP_DIR"), {"stolen@example.test"}, folder);
    mass_mail_command(ui);
    const std::string log = test_support::read_whole_file(folder + "/data/massmail.log");

    EXPECT_EQ(ui.events, (std::vector<std::string>{"server 127.0.0.1:" + std::to_string(mailbox.smtp_port),
                                                   "recipients 2", "compose", "preview 3", "report"}))
        << log;
    EXPECT_EQ(ui.previewed, (std::vector<std::string>{rows[0].address, rows[1].address, rows[2].address}));
    EXPECT_EQ(ui.successes, 3) << ui.report_text;
    // The report counts the two outside the group as rejected.
    EXPECT_EQ(ui.report_text.rfind("3 emails sent successfully\r\nNo failures\r\n2 recipients rejected\r\n", 0), 0u)
        << ui.report_text;
    const auto got = read_back(peers.value("SMTP_DIR"), addresses, folder);
    ASSERT_EQ(got.size(), addresses.size());
    const std::string headers = "From,To,Subject\t";
    // Each name merged whole into the subject, the text and the HTML.
    const auto merged = [&](const Row& r) {
        const std::string name = r.first;
        return "1\t" + r.address + "\tHello " + name + "\t" + headers + "Dear " + name +
               ",|news of the week.|\t<p>Dear <b>" + name + "</b></p>";
    };
    EXPECT_EQ(got.at(rows[0].address), merged(rows[0]));
    EXPECT_EQ(got.at(rows[1].address), merged(rows[1]));
    // The line break of the name is in no header: the subject is one line
    // and no Bcc header was made; the body keeps the text as it is.
    const std::string eve = got.at(rows[2].address);
    EXPECT_EQ(eve.rfind("1\t" + rows[2].address + "\tHello Eve", 0), 0u) << eve;
    EXPECT_NE(eve.find("\t" + headers), std::string::npos) << eve;
    EXPECT_EQ(eve.find("Subject,Bcc"), std::string::npos) << eve;
    EXPECT_EQ(got.at(rows[3].address), "0");
    EXPECT_EQ(got.at(rows[4].address), "0");
    EXPECT_EQ(got.at("stolen@example.test"), before.at("stolen@example.test"));
    for (int i = 0; i < 3; ++i) {
        const auto recorded = test_support::recorded_messages(peers.value("SMTP_DIR"), rows[i].address);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_NE(recorded[0].envelope.find("\"rcpt_tos\": [\"" + rows[i].address + "\"]"), std::string::npos)
            << recorded[0].envelope;
        const std::string head = recorded[0].data.substr(0, recorded[0].data.find("\r\n\r\n"));
        EXPECT_EQ(head.find("\nBcc:"), std::string::npos) << head;
    }

    // The log: in the user's data folder, the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/data/massmail.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MassMailMailingPeer, ThePreviewShowsAndKeepsMergedHeadersAndTestSendsOneAlone)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::vector<std::string> to = {test_support::unique_address("mm-pv-kenji"),
                                         test_support::unique_address("mm-pv-amal")};
    contact_add("\xE5\x81\xA5\xE4\xBA\x8C", to[0], "");
    contact_add("\xD8\xA3\xD9\x85\xD9\x84", to[1], "");
    const std::string tester = test_support::unique_address("mm-pv-tester");
    std::vector<std::u16string> shown;
    struct Op : RecordingOperation {
        std::function<void(MailingPreview&)> look;
        int preview_window_run(MailingPreview& p) override
        {
            look(p);
            return RecordingOperation::preview_window_run(p);
        }
    };
    struct Ui : MailingUi {
        std::function<void(MailingPreview&)> look;
        std::unique_ptr<MassMailOperation> operation_make() override
        {
            auto op = std::make_unique<Op>();
            op->events = &events;
            op->smtp_timeout_ms = 20000;
            op->look = look;
            made = op.get();
            return op;
        }
    } preview_ui;
    preview_ui.mailbox = &mailbox;
    preview_ui.book = &book;
    preview_ui.look = [&](MailingPreview& p) {
        for (int i = 0; i < p.count(); ++i) {
            kx::Email& e = *p.at(i);
            shown.push_back(preview_header_decode(e.subject));
            // What the window stores back of a message it showed.
            e.subject = preview_header_encode(preview_header_decode(e.subject));
        }
        // The window's single test send of the first message.
        kx::Email& e = *p.at(0);
        p.test_mode_set(true);
        kx::Vector<String> saved = std::move(e.recipients);
        e.recipients.clear();
        e.recipient_add(String::from_cstr(tester.c_str()));
        std::vector<std::string> own;
        own.swap(p.test_addresses());
        EXPECT_EQ(p.send_one(0), 1);
        p.test_addresses().swap(own);
        e.recipients = std::move(saved);
        e.mime.clear();
        p.test_mode_set(false);
    };
    mass_mail_command(preview_ui);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Hello \u5065\u4E8C", u"Hello \u0623\u0645\u0644"}));
    const std::string dir = peers.value("SMTP_DIR");
    const auto tested = test_support::recorded_messages(dir, tester);
    ASSERT_EQ(tested.size(), 1u) << test_support::read_whole_file(folder + "/data/massmail.log");
    EXPECT_NE(tested[0].envelope.find("\"rcpt_tos\": [\"" + tester + "\"]"), std::string::npos) << tested[0].envelope;
    const auto got = read_back(dir, to, folder);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.at(to[0]).rfind("1\t" + to[0] + "\tHello \xE5\x81\xA5\xE4\xBA\x8C\t", 0), 0u) << got.at(to[0]);
    EXPECT_EQ(got.at(to[1]).rfind("1\t" + to[1] + "\tHello \xD8\xA3\xD9\x85\xD9\x84\t", 0), 0u) << got.at(to[1]);
}

TEST_F(MassMailMailingPeer, AReplyInPiecesWhileTheOperationWaitsForItsWorkerIsNoTimeout)
{
    // The worker reads the EHLO reply in two pieces, and the first is held
    // while the operation's thread waits for the worker, sleeping between
    // its looks. Only real time counts against the reply: the clock that
    // the worker reads must not run on with the operation's sleeps.
    constexpr uint32_t timeout_ms = 20000;
    std::atomic<int> waits{0};
    struct Op : RecordingOperation {
        std::atomic<int>* waits = nullptr;
        bool waiting_for_completion() override
        {
            waits->fetch_add(1);
            return RecordingOperation::waiting_for_completion();
        }
    };
    struct Ui : MailingUi {
        std::atomic<int>* waits = nullptr;
        std::unique_ptr<MassMailOperation> operation_make() override
        {
            auto op = std::make_unique<Op>();
            op->events = &events;
            op->smtp_timeout_ms = timeout_ms;
            op->waits = waits;
            made = op.get();
            return op;
        }
    } held_ui;
    held_ui.mailbox = &mailbox;
    held_ui.book = &book;
    held_ui.waits = &waits;
    using steady = std::chrono::steady_clock;
    using test_net::FakeSmtp;
    std::atomic<int> waits_when_held{-1};
    FakeSmtp server([&](const FakeSmtp::Event& e) -> std::string {
        if (e.connection != 0 || FakeSmtp::upper(e.line.substr(0, 4)) != "EHLO")
            return FakeSmtp::ordinary(e);
        const uint32_t asked = kx::tick_count();
        // Held until the operation's thread waits for the worker ...
        for (const auto begun = steady::now(); waits.load() == 0 && steady::now() - begun < std::chrono::seconds(10);)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waits_when_held.store(waits.load());
        // ... and then until the program's clock has passed the time-out or
        // a real second has gone: on the real clock the second comes first.
        for (const auto held = steady::now();
             kx::tick_count() - asked <= timeout_ms && steady::now() - held < std::chrono::seconds(1);)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        e.send("250-fake.test greets you\r\n");
        // The rest once the worker has given up (it quits or closes), else
        // after another real second.
        (void)e.client_waits(1000);
        return "250 SIZE 10240000\r\n";
    });
    ASSERT_TRUE(server.ok());
    mailbox.smtp_port = server.port();
    const std::string to = test_support::unique_address("mm-held");
    contact_add("Kenji", to, "");
    mass_mail_command(held_ui);
    const std::string log = test_support::read_whole_file(folder + "/data/massmail.log");
    EXPECT_GT(waits_when_held.load(), 0);
    // One preview and one delivery on the first connection: the message
    // did not fail and come back to the preview.
    EXPECT_EQ(held_ui.events, (std::vector<std::string>{"server 127.0.0.1:" + std::to_string(server.port()), "compose",
                                                        "preview 1", "report"}))
        << log;
    EXPECT_EQ(held_ui.successes, 1) << log;
    EXPECT_EQ(server.connections(), 1) << log;
    EXPECT_EQ(server.messages().size(), 1u) << log;
}

// The recipient whose message the killed run's server took before its
// result was recorded.
std::string g_killed_at;

void kill_when_delivered(MailingStep step, const char* recipient)
{
    if (step == MailingStep::delivered && g_killed_at == recipient)
        ::raise(SIGKILL);
}

// The program killed in the middle of a mailing: the next start finds it
// cut short, names it and how many it reached; the same mailing sent again
// asks, and skipping sends to the others alone, so each contact has one
// copy; the record is gone once that run ended. Answered "send to every
// recipient", the mailing goes to all again.
TEST_F(MassMailMailingPeer, AMailingCutShortIsNamedAtTheNextStartAndSentAgainReachesEachContactOnce)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string dir = peers.value("SMTP_DIR");
    for (const int answer : {1, 0}) {
        SCOPED_TRACE(answer == 1 ? "skip" : "send to all");
        std::vector<std::string> addresses;
        book.clear();
        for (int i = 0; i < 8; ++i) {
            addresses.push_back(test_support::unique_address("mm-cut"));
            contact_add("Member", addresses.back(), "");
        }
        g_killed_at = addresses[4];
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)mailing_crash_set(kill_when_delivered);
            mass_mail_command(ui);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        int reached = 0;
        for (const std::string& a : addresses)
            reached += int(test_support::recorded_messages(dir, a).size());
        EXPECT_EQ(reached, 5);

        const MailingCutShort cut = mass_mail_cut_short();
        EXPECT_TRUE(cut.cut_short);
        EXPECT_EQ(cut.subject, "Hello [[FirstName]]");
        EXPECT_EQ(cut.sent, 5);
        EXPECT_EQ(mass_mail_cut_short_text(cut), "The mass mailing \"Hello [[FirstName]]\" was cut short: 5 recipients were sent.");

        ui.events.clear();
        ui.resume_answer = answer;
        mass_mail_command(ui);
        EXPECT_EQ(ui.events, (std::vector<std::string>{"server 127.0.0.1:" + std::to_string(mailbox.smtp_port), "compose",
                                                       "ask " + mass_mail_cut_short_text(cut),
                                                       "preview " + std::to_string(answer == 1 ? 3 : 8), "report"}));
        for (size_t i = 0; i < addresses.size(); ++i)
            EXPECT_EQ(test_support::recorded_messages(dir, addresses[i]).size(), answer == 1 || i > 4 ? 1u : 2u)
                << addresses[i];
        EXPECT_FALSE(mass_mail_cut_short().cut_short);
        for (const char* name : {MASS_MAIL_RECORD_NAME, MASS_MAIL_SENT_NAME, MASS_MAIL_SENDING_NAME, MASS_MAIL_FAILED_NAME})
            EXPECT_FALSE(std::filesystem::exists(mass_mail_record_path(name))) << name;
    }
}

TEST_F(MassMailMailingPeer, MoreThanAHundredContactsStopAtTheLimitAndNothingIsSent)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    for (const int contacts : {101, 10000}) {
        book.clear();
        ui.events.clear();
        std::vector<std::string> addresses;
        for (int i = 1; i <= contacts; ++i) {
            addresses.push_back(test_support::unique_address("mm-limit"));
            contact_add(("Member " + std::to_string(i)).c_str(), addresses.back(), "");
        }
        ui.cancel_again = true;
        mass_mail_command(ui);
        // No groups: no recipient dialog; the limit box, then the compose
        // window again with the mailing the user wrote (the user may
        // choose groups or cancel), and no report.
        EXPECT_EQ(ui.events, (std::vector<std::string>{"server 127.0.0.1:" + std::to_string(mailbox.smtp_port),
                                                       "compose", "limit", "compose",
                                                       "shows Hello [[FirstName]]|Dear [[FirstName]],\r\nnews of "
                                                       "the week.\r\n"}))
            << contacts;
        EXPECT_EQ(boxes(), (std::vector<std::string>{"Mass Mail|The limit of 100 recipients was exceeded."}));
        for (const std::string& a : addresses)
            ASSERT_TRUE(test_support::recorded_messages(peers.value("SMTP_DIR"), a).empty()) << a;
    }
}

} // namespace

namespace {

// A loopback port nothing listens on.
int closed_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// On the real clock: the server test's sessions time out by it.
class MassMailServerTestPeer : public ::testing::Test {
public:
    std::string folder;
    Mailbox mailbox;
    AddressBook book;
    MailingUi ui;

    void SetUp() override
    {
        folder = test_world::temp_folder("mass_mail_test_peer");
        std::filesystem::create_directories(folder + "/data");
        ASSERT_TRUE(client_data_folder_redirect((folder + "/data").c_str()));
        ASSERT_TRUE(mailbox.mailbox_state_set(0));
        mailbox.name = String::from_cstr("Work");
        mailbox.email = String::from_cstr("sender@example.test");
        mailbox.auto_detect_out = 0;
        ui.mailbox = &mailbox;
        ui.book = &book;
    }
    void TearDown() override { (void)client_data_folder_redirect(nullptr); }
    void contact_add(const char* first, const std::string& email)
    {
        book.add(KXAB_Contact());
        KXAB_Contact& c = *book.at(book.count - 1);
        c.field_set(CONTACT_FIRST_NAME, wide_from(first));
        c.field_set(CONTACT_EMAIL, wide_from(email.c_str()));
    }
};

TEST_F(MassMailServerTestPeer, TestSmtpServerGoesOnWhenItPassesAndEndsWhenItFails)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    kx::tls_trust_store_set(peers.value("PEERS_CA").c_str());
    kx::operation_reports_install();
    net_fake::FakeNetWindows windows;
    // The strict recorder takes mail only after a login, and the login only
    // after STARTTLS.
    mailbox.smtp_name = String::from_cstr("localhost");
    mailbox.smtp_port = peers.port("SMTP_STRICT_PORT");
    mailbox.outgoing_tls = TLS_REQUIRED;
    mailbox.smtp_auth_type = 1;
    mailbox.smtp_auth_user = String::from_cstr(peers.value("SMTP_USER").c_str());
    ui.server_answer = MASS_MAIL_SERVER_TEST;
    const std::string dir = peers.value("SMTP_STRICT_DIR");
    const std::string strict = std::to_string(mailbox.smtp_port);
    struct Row {
        const char* what;
        std::string password;
        int port;
        std::vector<std::string> events;
        size_t sent;
        const char* transcript;
    } rows[] = {
        {"passing", peers.value("SMTP_PASSWORD"), mailbox.smtp_port,
         {"server localhost:" + strict, "test passed", "compose", "preview 2", "report"}, 1, "Result: OK"},
        {"a refused login", "not-the-password", mailbox.smtp_port, {"server localhost:" + strict, "test failed"}, 0,
         "Result: FAILED"},
        {"a closed port", peers.value("SMTP_PASSWORD"), closed_port(), {}, 0, "Result: FAILED"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_GT(r.port, 0);
        if (r.events.empty())
            r.events = {"server localhost:" + std::to_string(r.port), "test failed"};
        mailbox.smtp_port = r.port;
        mailbox.smtp_auth_pass = String::from_cstr(r.password.c_str());
        book.clear();
        ui.events.clear();
        net_fake::state().results.clear();
        const std::vector<std::string> to = {test_support::unique_address("mm-test"),
                                             test_support::unique_address("mm-test")};
        for (const std::string& a : to)
            contact_add("Kenji", a);
        mass_mail_command(ui);
        EXPECT_EQ(ui.events, r.events);
        // The test's transcript in the result window: the one server, its
        // result, and never the password.
        ASSERT_EQ(net_fake::state().results.size(), 1u);
        const std::string& t = net_fake::state().results[0];
        EXPECT_NE(t.find(r.transcript), std::string::npos) << t;
        EXPECT_EQ(t.find(r.password), std::string::npos) << t;
        for (const std::string& a : to)
            EXPECT_EQ(test_support::recorded_messages(dir, a).size(), r.sent) << a;
        if (r.sent > 0) {
            const auto got = test_support::recorded_messages(dir, to[0]);
            EXPECT_NE(got[0].envelope.find("\"auth\": \"" + peers.value("SMTP_USER") + "\""), std::string::npos)
                << got[0].envelope;
        }
    }
}

} // namespace
