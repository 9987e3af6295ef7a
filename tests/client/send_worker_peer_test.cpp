// The send worker against the recording SMTP server of the test peers
// (tests/peers/smtpd.py) and their DNS server (unbound): an Outbox file
// goes out with its BCC addresses in the envelope and not in the text,
// scripted refusals give one report each, a stop during the transfer gives
// 5 and no report, "SMTPName" is cut at ";", an encrypted file goes out
// decrypted, the strict server needs STARTTLS before AUTH, and AutoDetectOut
// asks the test zone for the MX host and connects to it on port 25.

#include "client/workers/send_worker.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "net/kx_dns_cache.h"
#include "net/kx_tls.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include "tests/client/support/client_world.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using test_support::recorded_messages;
using test_support::unique_address;

namespace {

// Stops at the first NUL byte, because only the C string is handed over.
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
// Goes by length and not by a terminating NUL, and a String without data gives an empty
// std::string instead of a null pointer.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// Holds its own copy of the text, so a posted job can still be examined after the next get has
// reused the GenericCommand.
struct Posted {
    uint32_t command;
    std::string text;
};

// Empties the queue as it reads, so a second call returns only what was posted in between. Tests
// therefore keep the result in a variable, and the fixture calls it just to drop leftovers.
std::vector<Posted> ui_take()
{
    std::vector<Posted> out;
    GenericCommand job;
    while (ui_queue.get(job))
        out.push_back({job.command, str(job.text)});
    return out;
}

int count_of(const std::vector<Posted>& jobs, uint32_t command)
{
    int n = 0;
    for (const Posted& p : jobs)
        n += p.command == command;
    return n;
}

// Each call with a working environment also installs the peers' CA as the trust store, so asking
// for a port or directory is enough to have it in place. With a broken environment it leaves the
// store alone and SetUp reports the error.
const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

class SendWorkerPeerTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox box;
    std::string outbox;

    // The defaults are a direct, TLS-only connection to the recording server; tests change single
    // fields afterwards. If the peers are not running, the fatal assertion ends SetUp and
    // googletest skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(peers().ok()) << peers().error;
        (void)ui_take();
        box.name = s8("Peers");
        box.email = s8("sender@example.test");
        box.folders.add_new();
        // The control that becomes the Outbox is the second one added; the one before it gets no
        // path.
        MailboxControl* out = box.folders.add_new();
        outbox = world.root + "/Outbox";
        ::mkdir(outbox.c_str(), 0700);
        out->folder_set(s8(outbox));
        box.auto_detect_out = 0;
        box.smtp_name = s8("localhost");
        box.smtp_port = peers().port("SMTP_PORT");
        box.outgoing_tls = TLS_REQUIRED;
        // Sending depends on this flag: with 0, mailbox_send_file returns SEND_NOT_POSSIBLE, as
        // the last test shows.
        email_client().running = 1;
    }
    // The running and stop flags, the progress observer and the UI queue are shared by the whole
    // process and outlive the fixture. Without this reset, a test that ends early could leave its
    // stop or its observer to the next one.
    void TearDown() override
    {
        email_client().running = 0;
        email_client().send_stop = 0;
        progress_observer_set(nullptr);
        (void)ui_take();
    }

    // Binary mode keeps the CRLF line ends as given. The stream closes on return, so the file is
    // complete before a send reads it, and an existing file of the same name is replaced.
    void outbox_file(const std::string& name, const std::string& text)
    {
        std::ofstream f(outbox + "/" + name, std::ios::binary);
        f << text;
    }
    // The extra text lands between To: and Subject:, so it must consist of whole header lines,
    // each ending in CRLF, with no blank line. The Message-ID is the same in every message, which
    // is why tests find their mail by its unique address.
    static std::string message(const std::string& to, const std::string& extra = "")
    {
        return "From: Sender <sender@example.test>\r\nTo: <" + to + ">\r\n" + extra +
               "Subject: From the Outbox\r\nMessage-ID: <m1@example.test>\r\n\r\nLine one\r\n.dot line\r\n";
    }
    // The dir argument is the name of an environment entry, not a path; the strict server records
    // into a directory of its own.
    std::vector<test_support::RecordedMessage> recorded(const std::string& to, const char* dir = "SMTP_DIR")
    {
        return recorded_messages(peers().value(dir), to);
    }
};

TEST_F(SendWorkerPeerTest, BccGoesIntoTheEnvelopeOnly)
{
    const std::string to = unique_address("to");
    const std::string cc = unique_address("cc");
    const std::string bcc = unique_address("bcc");
    // The BCC header is made awkward on purpose: a display name, a trailing comma and a second
    // address on a continuation line that starts with a tab. Both lines belong to one header and
    // must vanish together.
    outbox_file("EM000001.eml", message(to, "CC: " + cc + "\r\nBCC: Hidden <" + bcc + ">,\r\n\t" +
                                                unique_address("bcc2") + "\r\n"));
    // A listed path to some other folder is read from the Outbox by its name.
    ASSERT_EQ(mailbox_send_file(&box, "/elsewhere/EM000001.eml"), SEND_OK) << str(box.error_text);
    const auto got = recorded(bcc);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.find("BCC"), std::string::npos);
    EXPECT_EQ(got[0].data.find("Bcc"), std::string::npos);
    // Catches a removal that cuts only the first line of the folded header and leaves the tabbed
    // continuation in the text.
    EXPECT_EQ(got[0].data.find("bcc2"), std::string::npos);
    // In SMTP a leading dot is doubled by the sender and reduced again by the receiver; a sender
    // that skipped the doubling would lose this one.
    EXPECT_NE(got[0].data.find(".dot line"), std::string::npos);
    for (const std::string& a : {to, cc, bcc})
        EXPECT_NE(got[0].envelope.find(a), std::string::npos) << a;
    EXPECT_EQ(recorded(to).size(), 1u);
    const std::vector<Posted> posted = ui_take();
    ASSERT_EQ(count_of(posted, UI_SENT_LINE), 1);
    for (const Posted& p : posted)
        if (p.command == UI_SENT_LINE) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // "begins with" test.
            EXPECT_EQ(p.text.rfind("SENT:", 0), 0u);
            EXPECT_NE(p.text.find("\t<" + to + ">\t<m1@example.test>\r\n"), std::string::npos) << p.text;
        }
}

TEST_F(SendWorkerPeerTest, ScriptedRefusalsGiveOneReportEach)
{
    struct Row {
        const char* note;
        std::string to;
    } rows[] = {{"RCPT refused", unique_address("rcpt-550")}, {"DATA refused", unique_address("data-451")}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Both names are written anew in each round. The second file has an ordinary recipient, so
        // only the first failure can keep it from being sent.
        outbox_file("EM000002.eml", message(r.to));
        outbox_file("EM000003.eml", message(unique_address("after")));
        // The job takes a list of names separated by CRLF and its outcome is read from the UI
        // queue, whereas mailbox_send_file takes one name and returns a code.
        mailbox_send_job(&box, s8("EM000002.eml\r\nEM000003.eml\r\n"));
        const std::vector<Posted> posted = ui_take();
        EXPECT_EQ(count_of(posted, UI_SEND_ERROR), 1);
        EXPECT_EQ(count_of(posted, UI_FILE_SENT), 0); // the run stops at the first failure
        EXPECT_EQ(posted.back().command, UI_SEND_FINISHED);
        for (const Posted& p : posted)
            if (p.command == UI_SEND_ERROR) {
                // Both rows expect the same number, although one refusal comes at RCPT and the
                // other at DATA.
                EXPECT_NE(p.text.find("Send error #3\r\n"), std::string::npos) << p.text;
                EXPECT_NE(p.text.find("Transcript:"), std::string::npos);
                EXPECT_NE(p.text.find("Server: localhost\r\n"), std::string::npos);
            }
    }
}

TEST_F(SendWorkerPeerTest, AStopDuringTheTransferGivesFiveAndNoReport)
{
    const std::string to = unique_address("stopped");
    // 4000 lines of 72 bytes add 288,000 bytes, which makes the transfer long enough to report
    // progress before it ends.
    std::string body;
    for (int i = 0; i < 4000; ++i)
        body += std::string(70, 'x') + "\r\n";
    outbox_file("EM000004.eml", message(to) + body);
    // The user presses Stop once the message body is on its way.
    progress_observer_set([](uint32_t job, int64_t value, int64_t scale, const char*) {
        // On a scale of 10000 the stop comes at 19 percent. The scale is compared too, so progress
        // counted in other units cannot trigger it.
        if (job == UI_SEND_PROGRESS && scale == 10000 && value >= 1900)
            email_client().send_stop = 1;
    });
    mailbox_send_job(&box, s8("EM000004.eml"));
    const std::vector<Posted> posted = ui_take();
    EXPECT_EQ(count_of(posted, UI_SEND_ERROR), 0);
    EXPECT_EQ(count_of(posted, UI_FILE_SENT), 0);
    EXPECT_EQ(posted.back().command, UI_SEND_FINISHED);
    EXPECT_TRUE(recorded(to).empty());
    // Both must be undone before the second send: the flag would still ask for a stop, and the
    // observer would set it again at 1900. The same file then goes out, so a stop does not use it
    // up.
    email_client().send_stop = 0;
    progress_observer_set(nullptr);
    EXPECT_EQ(mailbox_send_file(&box, "EM000004.eml"), SEND_OK) << str(box.error_text);
}

TEST_F(SendWorkerPeerTest, OnlyTheFirstOfSeveralServersIsUsed)
{
    // The blanks have to go as well as the second name: "  localhost;unreachable.invalid " must
    // become exactly "localhost". Names under .invalid are reserved and never resolve, so using
    // the second one could not succeed.
    box.smtp_name = s8("  localhost;unreachable.invalid ");
    const std::string to = unique_address("first-host");
    outbox_file("EM000005.eml", message(to));
    ASSERT_EQ(mailbox_send_file(&box, "EM000005.eml"), SEND_OK) << str(box.error_text);
    EXPECT_EQ(str(box.outgoing_server_used), "localhost");
    EXPECT_EQ(recorded(to).size(), 1u);
}

TEST_F(SendWorkerPeerTest, AnEncryptedOutboxFileGoesOutDecrypted)
{
    const std::string to = unique_address("encrypted");
    String text = s8(message(to));
    // Encrypts the string in place, with the same mailbox that later sends the file.
    ASSERT_TRUE(box.message_text_encrypt(text));
    outbox_file("EM000006.eml", str(text));
    ASSERT_EQ(mailbox_send_file(&box, "EM000006.eml"), SEND_OK) << str(box.error_text);
    const auto got = recorded(to);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].data.find("Subject: From the Outbox\r\n"), std::string::npos);
    EXPECT_NE(got[0].data.find("Line one\r\n"), std::string::npos);
}

TEST_F(SendWorkerPeerTest, TheStrictServerWantsStarttlsBeforeAuth)
{
    box.smtp_port = peers().port("SMTP_STRICT_PORT");
    box.smtp_auth_type = 1;
    box.smtp_auth_user = s8(peers().value("SMTP_USER"));
    box.smtp_auth_pass = s8(peers().value("SMTP_PASSWORD"));
    const std::string to = unique_address("strict");
    outbox_file("EM000007.eml", message(to));
    ASSERT_EQ(mailbox_send_file(&box, "EM000007.eml"), SEND_OK) << str(box.error_text);
    const auto got = recorded(to, "SMTP_STRICT_DIR");
    ASSERT_EQ(got.size(), 1u);
    // The recorded envelope is searched as text. The login uses SMTP_USER, so that entry has to be
    // "alice" for this to match.
    EXPECT_NE(got[0].envelope.find("\"auth\": \"alice\""), std::string::npos) << got[0].envelope;
    // Without TLS the server offers no login, and the password never goes out.
    box.outgoing_tls = TLS_DISABLED;
    // The login data and the strict port stay set; only TLS differs from the successful send, so
    // the refusal must come from that.
    const std::string refused = unique_address("strict-plain");
    outbox_file("EM000008.eml", message(refused));
    EXPECT_NE(mailbox_send_file(&box, "EM000008.eml"), SEND_OK);
    EXPECT_TRUE(recorded(refused, "SMTP_STRICT_DIR").empty());
    EXPECT_EQ(str(box.error_text).find(peers().value("SMTP_PASSWORD")), std::string::npos);
}

// The resolver's settings point at unbound while it lives.
class UnboundSettings {
public:
    // Starts from freshly defined defaults and then overrides them. Automatic detection and the
    // system's DNS are switched off so that neither can replace the given address and port. The
    // caches are cleared last, so answers obtained under earlier settings cannot be used.
    explicit UnboundSettings(int port)
    {
        setting_table_clear();
        setting_define_all();
        const uint32_t mode = SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST;
        setting_write(SETTING_ID_DNS_ADDRESS, mode, Var("127.0.0.1"));
        setting_write(SETTING_ID_DNS_PORT, mode, Var(port));
        setting_write(SETTING_ID_AUTO_DETECT_DNS, mode, Var(false));
        setting_write(SETTING_ID_USE_OS_DNS, mode, Var(false));
        setting_write(SETTING_ID_DNS_TIMEOUT, mode, Var(10000));
        dns_caches_clear();
    }
    // Drops the test zone's answers along with the settings. The table is left empty; whatever it
    // held before construction is not restored.
    ~UnboundSettings()
    {
        dns_caches_clear();
        setting_table_clear();
    }
};

TEST_F(SendWorkerPeerTest, AutoDetectOutConnectsToTheDomainsMxOnPort25)
{
    UnboundSettings dns(peers().port("DNS_PORT"));
    box.auto_detect_out = 1;
    // A server that would work is configured on purpose: if detection were ignored, the mail would
    // go there and the server name checked below would be "localhost".
    box.smtp_name = s8("localhost");
    box.smtp_port = peers().port("SMTP_PORT");
    box.outgoing_tls = TLS_DISABLED;
    outbox_file("EM000009.eml", message(unique_address("mx")));
    // The code is kept instead of asserted because it depends on whether the machine has a
    // listener on port 25; the checks on the lookup hold either way.
    const int code = mailbox_send_file(&box, "EM000009.eml");
    // The zone's MX for example.test; nothing of SMTPName or SMTPPort is used.
    EXPECT_EQ(str(box.outgoing_server_used), "mail.example.test");
    const std::vector<Posted> posted = ui_take();
    bool resolving = false, connecting = false;
    for (const Posted& p : posted) {
        resolving |= p.text == "sender@example.test - resolving";
        connecting |= p.text == "mail.example.test - connecting";
    }
    EXPECT_TRUE(resolving);
    EXPECT_TRUE(connecting);
    if (code != SEND_OK) { // nothing listens on port 25 here: the connect fails
        EXPECT_EQ(code, SEND_CONNECT_FAILED) << str(box.error_text);
    }

    // The message's From: header still says example.test, so the domain named in the error shows
    // that the lookup goes by the mailbox's address.
    box.email = s8("sender@nxdomain-for-sure.invalid");
    EXPECT_EQ(mailbox_send_file(&box, "EM000009.eml"), SEND_SERVER_NOT_FOUND);
    EXPECT_NE(str(box.error_text).find("Error determining mail server for domain \"nxdomain-for-sure.invalid\""),
              std::string::npos)
        << str(box.error_text);
}

TEST_F(SendWorkerPeerTest, SmimeSigningUsesTheCertificateFile)
{
    const std::string dir = world.root;
    // Makes a self-signed certificate for the mailbox's address and packs it with its key into a
    // password-protected PKCS#12 file. The commands are joined by &&, so a failure of any step
    // gives a nonzero result and ends the test.
    ASSERT_EQ(std::system(("cd '" + dir +
                           "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 2 "
                           "-subj '/CN=Sender/emailAddress=sender@example.test' >/dev/null 2>&1 && "
                           "openssl pkcs12 -export -inkey k.pem -in c.pem -out s.p12 -passout pass:pfx-pw >/dev/null 2>&1")
                              .c_str()),
              0);
    box.smime_used = 1;
    box.smime_location = 0;
    box.smime_fp = s8(dir + "/s.p12");
    box.smime_pwd = s8("pfx-pw");
    const std::string to = unique_address("signed");
    outbox_file("EM000011.eml", message(to));
    ASSERT_EQ(mailbox_send_file(&box, "EM000011.eml"), SEND_OK) << str(box.error_text);
    const auto got = recorded(to);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].data.find("multipart/signed"), std::string::npos);
    {
        std::ofstream f(dir + "/signed.eml", std::ios::binary);
        f << got[0].data;
    }
    // Checks the message as the server recorded it, so a change in transit would break the
    // signature. The -noverify option skips only the check of the signer's certificate, which is
    // self-signed; the signature itself is still checked.
    EXPECT_EQ(std::system(("cd '" + dir + "' && openssl smime -verify -noverify -in signed.eml -out out.txt "
                                          ">/dev/null 2>&1")
                              .c_str()),
              0);
    // A wrong password finds no certificate: the message goes out unsigned.
    box.smime_pwd = s8("wrong");
    const std::string plain = unique_address("unsigned");
    outbox_file("EM000012.eml", message(plain));
    ASSERT_EQ(mailbox_send_file(&box, "EM000012.eml"), SEND_OK) << str(box.error_text);
    const auto unsigned_got = recorded(plain);
    ASSERT_EQ(unsigned_got.size(), 1u);
    EXPECT_EQ(unsigned_got[0].data.find("multipart/signed"), std::string::npos);
}

TEST_F(SendWorkerPeerTest, AMessageToEncryptNeverGoesOutInTheClear)
{
    // No S/MIME settings and no certificate for the recipient.
    const std::string to = unique_address("encrypt-me");
    // The request to encrypt travels as a header in the Outbox file.
    outbox_file("EM000013.eml", message(to, "X-Ostrel-Encrypt: 1\r\n"));
    EXPECT_EQ(mailbox_send_file(&box, "EM000013.eml"), SEND_DELIVERY_FAILED);
    EXPECT_TRUE(recorded(to).empty());
    EXPECT_NE(str(box.error_text).find("S/MIME"), std::string::npos) << str(box.error_text);
}

TEST_F(SendWorkerPeerTest, FilesThatCannotBeReadOrSentAnywhere)
{
    EXPECT_EQ(mailbox_send_file(&box, "EM999999.eml"), SEND_READ_FAILED);
    EXPECT_NE(str(box.error_text).find("Failed to load file"), std::string::npos);
    // A name of nothing but blanks counts as no name.
    box.smtp_name = s8(" \t ");
    outbox_file("EM000010.eml", message(unique_address("noserver")));
    EXPECT_EQ(mailbox_send_file(&box, "EM000010.eml"), SEND_CONNECT_FAILED);
    EXPECT_EQ(str(box.error_text), "No mail server name was specified.");
    // The server name is still blank, yet the code changes from SEND_CONNECT_FAILED to
    // SEND_NOT_POSSIBLE: the running flag takes precedence over the missing server.
    email_client().running = 0;
    EXPECT_EQ(mailbox_send_file(&box, "EM000010.eml"), SEND_NOT_POSSIBLE);
}

} // namespace
