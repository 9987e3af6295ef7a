// The compose window's message on its way out, against the recording SMTP
// server of the test peers: built from the window's values, stored in the
// Outbox, sent by the send worker with the mailbox's DKIM and DomainKeys
// settings, and read where it arrived by Python's email parser (subject,
// body, attachment), dkimpy (the DKIM signature, with the mailbox's key as
// the selector's record) and our DomainKeys verifier. A reply goes the
// whole way from the compose command, with a window that sends at once.

#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/compose/email_build.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "client/main_timer.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "client/workers/mail_workers.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email.h"
#include "net/kx_tls.h"

#include "tests/client/support/client_world.h"
#include "tests/message/python_pipe.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace kx;
using namespace ostrel;
using test_world::s8;
using test_world::str;

namespace {

// Also makes the test peers' CA the trusted one, which the TLS_REQUIRED connection to the recorder
// depends on. Without a working environment the trust store is left alone and SetUp reports the
// error.
const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

// The DomainKeys record of the test's key, served instead of the DNS.
std::string g_dk_record;

// Answers for one name only: the selector "compose" and the domain "example.test" the mailbox
// signs with, joined by "._domainkey.". Another name gets 2 and no record, so a signature that
// names the wrong selector or domain finds no key here.
int dk_lookup(const String& name, String& out, void*)
{
    if (str(name) != "compose._domainkey.example.test")
        return 2;
    out = s8(g_dk_record);
    return 0;
}

// Keeps message boxes as "title|text" instead of showing them, so a test can require that none
// came up and print the first one when a delivery fails.
class QuietUi : public ClientUi {
public:
    std::vector<std::string> boxes;
    // A wait is cut to 20 ms however long the caller asked for, so the tests are not held up by
    // it.
    void pump(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 20))); }
    void message_show(const char* title, const char* text) override { boxes.push_back(std::string(title) + "|" + text); }
};

// Runs the real send worker on a thread of its own against the process-wide EmailClient and
// queues. There is no UI loop, so the test thread has to call client_idle_tick() itself while it
// waits for a delivery.
class ComposeSendPeerTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    QuietUi ui;
    std::thread worker;

    void SetUp() override
    {
        // Comes before the thread is started. GoogleTest calls TearDown even when this fails,
        // which is why TearDown asks whether the worker is joinable.
        ASSERT_TRUE(peers().ok()) << peers().error;
        EmailClient& c = email_client();
        c.running = 1;
        (void)client_ui_set(&ui);
        // The queues outlive a single test; a job left in them, a JOB_QUIT above all, would reach
        // the new worker before the test's own work.
        for (JobQueue* q : {&ui_queue, &send_queue})
            drain(*q);
        worker = std::thread(send_worker_proc, nullptr);
    }
    void TearDown() override
    {
        // Put at the front so that the worker meets it before sends still waiting. The join has to
        // come before the mailboxes are removed, since the worker uses them.
        send_queue.put_front(GenericCommand(JOB_QUIT));
        if (worker.joinable())
            worker.join();
        EmailClient& c = email_client();
        c.running = 0;
        c.send_stop = 0;
        c.timer_step_active = 0;
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        (void)client_ui_set(nullptr);
        for (JobQueue* q : {&ui_queue, &send_queue})
            drain(*q);
    }
    // Takes jobs out until get() returns false and drops them unrun.
    static void drain(JobQueue& q)
    {
        GenericCommand job;
        while (q.get(job)) {
        }
    }
    Mailbox* mailbox()
    {
        Mailbox* m = email_client().mailbox_add_by_name(s8("Compose Box"));
        const std::string root = world.client + "/Compose Box";
        m->email = s8("ann@example.test");
        m->folder_set(s8(root));
        m->stock_folders_add();
        // Paired by index with the folders stock_folders_add() made, so the order matters. The
        // empty entry is the mailbox's root and stands first because mkdir() does not make missing
        // parents.
        const char* dirs[] = {"", "/Outbox", "/Trash", "/Sent", "/Spam", "/Quarantine"};
        for (int i = 0; i < 6; ++i) {
            ::mkdir((root + dirs[i]).c_str(), 0700);
            m->folders.at(i)->folder_set(s8(root + dirs[i]));
        }
        // With detection off, the recorder's name, port and TLS mode set below are what the
        // mailbox sends with.
        m->auto_detect_out = 0;
        m->smtp_name = s8("localhost");
        m->smtp_port = peers().port("SMTP_PORT");
        m->outgoing_tls = TLS_REQUIRED;
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
    // The messages the recorder took for `to`, once the mailbox has sent
    // everything it had.
    std::vector<test_support::RecordedMessage> delivered(Mailbox* m, const std::string& to)
    {
        send_all();
        std::vector<test_support::RecordedMessage> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // When the 60 seconds run out the loop just ends and whatever was found is returned,
        // perhaps nothing; callers notice by checking the size.
        while (std::chrono::steady_clock::now() < end) {
            client_idle_tick();
            got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
            // The recorder can have the message before the client has finished with it. Waiting
            // for the empty pending list and the idle state as well lets the worker's bookkeeping
            // end before the test looks at the result or takes the mailbox away.
            if (!got.empty() && m->pending_sends.count == 0 && m->mailbox_state() == MAILBOX_IDLE)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }
};

// The compose window, pressing Send at once on what it was given.
int send_as_given(ComposeWindowSetup& setup)
{
    // Clears the flag and answers as the window would after a press of Send, so the message goes
    // out without a window being opened.
    setup.send_immediately = false;
    return COMPOSE_OPEN_SEND;
}

// The dkimpy verdict (the mailbox's key as the selector's record), then the
// From header and each body as Python's email parser reads them.
std::string reply_verdict(const std::string& public_pem, const std::string& raw)
{
    // The record is pasted into a Python bytes literal in single quotes, so it must hold neither a
    // quote nor a backslash. dkimpy asks for the name as bytes with a trailing dot, unlike the
    // name dk_lookup compares.
    const std::string record = str(dkim_dns_record_value(s8(public_pem)));
    const std::string script =
        "import sys, dkim, email, email.policy\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "def dns(name, timeout=5):\n"
        "    return b'" + record + "' if name == b'compose._domainkey.example.test.' else None\n"
        "print('dkim', dkim.verify(raw, dnsfunc=dns))\n"
        "m = email.message_from_bytes(raw, policy=email.policy.default)\n"
        "print('from', m['from'])\n"
        "print('subject', m['subject'])\n"
        "for kind in ('plain', 'html'):\n"
        "    b = m.get_body((kind,))\n"
        "    print(kind, repr(b.get_content()) if b else None)\n";
    std::string verdict;
    // A failed run gives back a text with none of the expected lines, so the caller's checks fail
    // and print it.
    return python_pipe::run(script, raw, verdict) ? verdict : "python3-dkim missing?";
}

TEST_F(ComposeSendPeerTest, BuiltMessageArrivesSignedAsTheMailboxSigns)
{
    String private_pem, public_pem;
    // One key pair serves both DKIM and DomainKeys, which lets the DomainKeys record further down
    // be cut from the DKIM one.
    ASSERT_TRUE(rsa_key_pair_generate(2048, private_pem, public_pem));
    Mailbox* m = mailbox();
    m->dkim_used = 1;
    m->dkim_domain = s8("example.test");
    m->dkim_selector = s8("compose");
    m->dkim_key = private_pem;
    m->dk_used = 1;
    m->dk_domain = s8("example.test");
    m->dk_selector = s8("compose");
    m->dk_key = private_pem;

    // The recorder's messages are looked up by recipient, so a fresh address keeps earlier
    // deliveries out of the count.
    const std::string to = test_support::unique_address("compose");
    ComposeFields f;
    f.from = s8("Ann Smith <ann@example.test>");
    f.to = s8(to);
    f.subject = s8("Minutes of Tuesday");
    f.text_body = s8("Hello,\nthe minutes are attached.\n");
    ComposeAttachment* a = f.attachments.add_new();
    a->name = s8("minutes.txt");
    a->data = s8("1. Budget agreed.\r\n");
    Email message;
    String error;
    // The build is given no mailbox and so knows nothing of its keys; the signatures checked below
    // have to be added on the way out.
    ASSERT_TRUE(compose_email_build(f, message, 0, error)) << str(error);

    MessageStore out;
    // The store is set up by hand: directory, kind and mailbox must all point at the same Outbox
    // before message_add(), or the message would not be filed where this mailbox sends from.
    out.folder = folder_directory(mailbox_folder_of_kind(m, FOLDER_KIND_OUTBOX));
    out.kind = FOLDER_KIND_OUTBOX;
    out.mailbox = m;
    String text = message.mime;
    ASSERT_EQ(out.message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    send_all();
    std::vector<test_support::RecordedMessage> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        client_idle_tick();
        got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
        if (!got.empty() && m->pending_sends.count == 0 && m->mailbox_state() == MAILBOX_IDLE)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Exactly one: a message sent twice fails here just as a lost one does.
    ASSERT_EQ(got.size(), 1u) << (ui.boxes.empty() ? "" : ui.boxes[0]);
    // The boxes[0] is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0];

    const std::string record = str(dkim_dns_record_value(public_pem));
    const std::string script =
        "import sys, dkim, email, email.policy\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "def dns(name, timeout=5):\n"
        "    return b'" + record + "' if name == b'compose._domainkey.example.test.' else None\n"
        "print('dkim', dkim.verify(raw, dnsfunc=dns))\n"
        "m = email.message_from_bytes(raw, policy=email.policy.default)\n"
        "print('subject', m['subject'])\n"
        "print('body', repr(m.get_body(('plain',)).get_content()))\n"
        "for p in m.iter_attachments(): print('attachment', p.get_filename(), repr(p.get_content()))\n";
    std::string verdict;
    ASSERT_TRUE(python_pipe::run(script, got[0].data, verdict)) << "python3-dkim missing?";
    EXPECT_NE(verdict.find("dkim True\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("subject Minutes of Tuesday\n"), std::string::npos) << verdict;
    // The body was given with bare "\n" and must arrive with "\r\n". Python's repr() prints these
    // as backslash sequences, hence the doubled backslashes.
    EXPECT_NE(verdict.find("body 'Hello,\\r\\nthe minutes are attached.\\r\\n'"), std::string::npos) << verdict;
    // The DomainKeys signature, checked by our verifier with the same key.
    const size_t p = record.find("p=");
    ASSERT_NE(p, std::string::npos);
    // Keeps the key from "p=" to the end and puts "k=rsa; " in place of the DKIM tags before it.
    g_dk_record = "k=rsa; " + record.substr(p);
    // The lookup is shared by the whole process: set before verify() asks for the key, and taken
    // off right after so that later tests do not get this record.
    dkim_txt_lookup_set(dk_lookup, nullptr);
    DomainKeys_Signer verifier;
    EXPECT_EQ(verifier.verify(s8(got[0].data)), 0);
    dkim_txt_lookup_set(nullptr, nullptr);
    EXPECT_NE(verdict.find("attachment minutes.txt '1. Budget agreed.\\r\\n'"), std::string::npos) << verdict;
}

// Binary and oddly named attachments through the real SMTP peer: the
// recorder's copy holds each byte for byte, under its name.
TEST_F(ComposeSendPeerTest, AttachmentsArriveByteForByteUnderTheirNames)
{
    Mailbox* m = mailbox();
    const std::string to = test_support::unique_address("attach");
    ComposeFields f;
    f.from = s8("Ann Smith <ann@example.test>");
    f.to = s8(to);
    f.subject = s8("Scans");
    f.text_body = s8("Two scans and a note.\n");
    // Neither binary length divides by three: 204803 leaves 2 and 4096 leaves 1, so both kinds of
    // base64 padding would come up.
    std::string binary(200 * 1024 + 3, '\0');
    // A fixed pattern, the same on each run, with zero bytes and bytes above 0x7F in it: it starts
    // 00, DD, BB, as 7919 >> 3 is 0x3DD and 15838 >> 3 is 0x7BB.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919u) >> 3);
    // A name with a space, one in non-ASCII UTF-8 and a plain one, as each may need different
    // quoting or encoding in the headers.
    const std::pair<const char*, std::string> rows[3] = {
        {"scan 1.png", binary},
        {"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.pdf", binary.substr(0, 4096)},
        {"note.txt", "line one\r\nline two\r\n"},
    };
    for (const auto& [name, bytes] : rows) {
        ComposeAttachment* a = f.attachments.add_new();
        a->name = s8(name);
        a->data = s8(bytes);
    }
    Email message;
    String error;
    ASSERT_TRUE(compose_email_build(f, message, 0, error)) << str(error);
    MessageStore out;
    out.folder = folder_directory(mailbox_folder_of_kind(m, FOLDER_KIND_OUTBOX));
    out.kind = FOLDER_KIND_OUTBOX;
    out.mailbox = m;
    String text = message.mime;
    ASSERT_EQ(out.message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    const std::vector<test_support::RecordedMessage> got = delivered(m, to);
    ASSERT_EQ(got.size(), 1u) << (ui.boxes.empty() ? "" : ui.boxes[0]);
    // get_payload(decode=True) undoes the transfer encoding and gives raw bytes for text parts
    // too, where get_content() would give a decoded string. The digest keeps each attachment to
    // one line.
    const std::string script = "import sys, email, email.policy, hashlib\n"
                               "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                               "for p in m.iter_attachments():\n"
                               "    print(p.get_filename(), p.get_content_type(), "
                               "hashlib.sha256(p.get_payload(decode=True)).hexdigest())\n";
    std::string verdict;
    ASSERT_TRUE(python_pipe::run(script, got[0].data, verdict)) << verdict;
    std::string want;
    for (const auto& [name, bytes] : rows) {
        std::string digest;
        // Hashes the original bytes with the same Python code; end='' keeps a newline out of the
        // digest, as the line's own is added below.
        ASSERT_TRUE(python_pipe::run("import sys, hashlib\n"
                                     "print(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest(), end='')\n",
                                     bytes, digest));
        // The type is expected to follow the extension, since the bytes are no real PNG or PDF.
        const std::string type = std::string(name).find(".png") != std::string::npos   ? "image/png"
                                 : std::string(name).find(".pdf") != std::string::npos ? "application/pdf"
                                                                                       : "text/plain";
        want += std::string(name) + " " + type + " " + digest + "\n";
    }
    // Compares the whole output, so a missing, extra or reordered attachment fails as well as a
    // changed byte.
    EXPECT_EQ(verdict, want);
}

// A sender writes mailto parameters into the address a reply goes to. The
// reply leaves from the mailbox's own address, signed with its key, with
// the reply template's body, in the template's format, to the address
// alone: a received address is never read as a mailto link.
TEST_F(ComposeSendPeerTest, AReplyToTheSendersAddressIgnoresItsParameters)
{
    String private_pem, public_pem;
    ASSERT_TRUE(rsa_key_pair_generate(2048, private_pem, public_pem));
    Mailbox* m = mailbox();
    m->dkim_used = 1;
    m->dkim_domain = s8("example.test");
    m->dkim_selector = s8("compose");
    m->dkim_key = private_pem;
    // Added in index order, so that templates.at(TEMPLATE_REPLY) is the reply template.
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
        m->templates.add(stock_template_default(i));
    // The HTML check at the end tells a forced plain reply apart only if the template is HTML to
    // begin with.
    ASSERT_TRUE(m->templates.at(TEMPLATE_REPLY)->flags & TEMPLATE_FLAG_HTML) << "the stock reply is HTML";

    const std::string mallory = test_support::unique_address("mallory");
    // Each parameter in the Reply-To has its own check below: body by "INJECTED", from by the ceo
    // address, subject by "Wire now", and force-plain-text by the HTML part that must still be
    // there.
    const std::string source_text =
        "From: Mallory <" + mallory + ">\r\n"
        "Reply-To: " + mallory + "?body=INJECTED&from=ceo@example.test&force-plain-text=Y&subject=Wire%20now\r\n"
        "To: Ann Smith <ann@example.test>\r\n"
        "Subject: Invoice\r\n"
        "Message-ID: <invoice-1@example.test>\r\n"
        "Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "\r\n"
        "Please pay the attached invoice.\r\n";
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8(source_text)));
    // Put back before the result is asserted, so a failed reply does not leave the hook in place
    // for later tests.
    const ComposeOpenFn before = compose_open_set(send_as_given);
    const bool composed = compose_reply(mailbox_folder_of_kind(m, FOLDER_KIND_INBOX), source, String(), String(),
                                        s8(source_text));
    (void)compose_open_set(before);
    ASSERT_TRUE(composed);

    const std::vector<test_support::RecordedMessage> got = delivered(m, mallory);
    ASSERT_EQ(got.size(), 1u) << (ui.boxes.empty() ? "" : ui.boxes[0]);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0];
    // The closing quote directly after the address matters: an envelope that still carried
    // "?body=..." would not match.
    EXPECT_NE(got[0].envelope.find("\"" + mallory + "\""), std::string::npos) << got[0].envelope;
    EXPECT_EQ(got[0].data.find("INJECTED"), std::string::npos) << got[0].data;
    EXPECT_EQ(got[0].data.find("ceo@example.test"), std::string::npos) << got[0].data;
    // Looks for the form with "%20" decoded, which is what reading the address as a link would
    // produce; the subject check below settles what the subject is instead.
    EXPECT_EQ(got[0].data.find("Wire now"), std::string::npos) << got[0].data;

    const std::string verdict = reply_verdict(str(public_pem), got[0].data);
    EXPECT_NE(verdict.find("dkim True\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("from Ann Smith <ann@example.test>\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("subject Re:Invoice\n"), std::string::npos) << verdict;
    // The newline ties the match to the start of a line, and the quote tells a printed body from
    // "html None", the output when there is no HTML part.
    const size_t html = verdict.find("\nhtml '");
    ASSERT_NE(html, std::string::npos) << "the template's HTML, not a forced plain body: " << verdict;
    // Searching from the HTML line on matters, because the plain body is printed before it and
    // could hold the same words.
    EXPECT_NE(verdict.find("In response to your message", html), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("Please pay the attached invoice.", html), std::string::npos) << verdict;
}

} // namespace
