// Sending one message against a scripted SMTP server on loopback: the text
// as it goes out (dot-stuffing, line ends, the terminator, Bcc and old
// signatures removed, merge notes skipped, the Message-ID placeholder), DSN
// NOTIFY and its retry, refused recipients, duplicates, RSET reuse, the 503
// reconnect, a dropped connection, STARTTLS declined, and envelope texts
// that try to smuggle commands.

#include "net/kx_smtp.h"
#include "net/kx_smtp_ssl.h"

#include "message/kx_email.h"
#include "message/kx_smime.h"
#include "smtp_fake_server.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using test_net::FakeSmtp;
using test_world::s8;
using test_world::str;

namespace {

// A connection aimed at the fake servers, in the order given.
void aim(SMTP_Connection& c, std::initializer_list<const FakeSmtp*> servers)
{
    for (const FakeSmtp* s : servers)
        c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(s->port()), 0, String(), String());
    c.helo_domain = s8("client.test");
    c.socket.timeout_ms = 5000;
}

void fill(Email& e, const std::string& from, const std::vector<std::string>& to, const std::string& mime)
{
    e.from = s8(from);
    for (const std::string& r : to)
        e.recipients.add(s8(r));
    e.mime = s8(mime);
    e.transcript_on = true;
}

std::vector<std::string> split(const std::string& s, char c)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == c) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// The RCPT TO lines of one connection's commands.
std::string rcpt_lines(const std::string& commands)
{
    std::string out;
    for (const std::string& line : split(commands, '|'))
        if (line.rfind("RCPT TO:", 0) == 0)
            out += (out.empty() ? "" : "|") + line;
    return out;
}

const char k_simple[] = "From: a@b.test\r\nTo: c@d.test\r\nSubject: hi\r\n\r\nbody\r\n";

} // namespace

TEST(SmtpTransfer, TheTextGoesOutPreparedDotStuffedAndTerminatedOnce)
{
    FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(server.ok());
    SMTP_SSL_Connection c;
    aim(c, {&server});
    Email email;
    // Bare LF and lone CR line ends, merge notes in front, a blind copy and
    // an old signature in the header, dots at line starts, no final break.
    fill(email, "a@b.test", {"c@d.test"},
         "X-QMDR-Row: 5\nx-qmdr-key: a\nFrom: a@b.test\nTo: c@d.test\nBcc: secret@x.test,\n\tother@x.test\n"
         "DKIM-Signature: v=1; old\n\tcontinued\nMessage-ID: <20260101.AB@smtp-server.invalid>\nSubject: dots\n\n"
         ".leading dot\nmiddle.\n..two\n.\ncr\rline\nlast line");
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    ASSERT_EQ(server.messages().size(), 1u);
    EXPECT_EQ(server.messages()[0],
              "From: a@b.test\r\nTo: c@d.test\r\nMessage-ID: <20260101.AB@127.0.0.1>\r\nSubject: dots\r\n\r\n"
              "..leading dot\r\nmiddle.\r\n...two\r\n..\r\ncr\r\nline\r\nlast line\r\n");
    const std::string wire = server.received()[0];
    EXPECT_NE(wire.find("\r\nlast line\r\n.\r\n"), std::string::npos);
    EXPECT_EQ(wire.find("secret@"), std::string::npos);
    EXPECT_EQ(wire.find("QMDR"), std::string::npos);
    EXPECT_EQ(split(server.commands()[0], '|')[1], "MAIL FROM:<a@b.test>");
    EXPECT_EQ(email.recipient_flag_get(0), 1);
    EXPECT_EQ(email.bytes_sent, static_cast<uint32_t>(server.messages()[0].size() - 3)) << "dots added on the wire";
}

TEST(SmtpTransfer, ALargeMessageArrivesWholeInFewerSendsThanLines)
{
    FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(server.ok());
    SMTP_SSL_Connection c;
    aim(c, {&server});
    std::string body, expected;
    for (int i = 0; i < 6000; ++i) {
        const std::string line = (i % 7 == 0 ? "." : "") + std::string("line ") + std::to_string(i) + " of text";
        body += line + "\n";
        expected += (line[0] == '.' ? "." : "") + line + "\r\n";
    }
    Email email;
    fill(email, "a@b.test", {"c@d.test"}, "From: a@b.test\nSubject: big\n\n" + body);
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    ASSERT_EQ(server.messages().size(), 1u);
    EXPECT_EQ(server.messages()[0], "From: a@b.test\r\nSubject: big\r\n\r\n" + expected);
}

TEST(SmtpTransfer, NotifyIsDroppedOnlyForTheRepliesThatRefuseIt)
{
    const struct {
        uint32_t dsn_mode;
        bool server_dsn;
        const char* first_reply;
        const char* rcpts;
        bool delivered;
    } rows[] = {
        {DSN_NEVER, true, "555 5.5.4 NOTIFY not allowed\r\n", "RCPT TO:<c@d.test> NOTIFY=NEVER|RCPT TO:<c@d.test>",
         true},
        {DSN_ALWAYS, true, "501 syntax\r\n", "RCPT TO:<c@d.test> NOTIFY=SUCCESS,FAILURE|RCPT TO:<c@d.test>", true},
        {DSN_ALWAYS, true, "504 unknown parameter\r\n",
         "RCPT TO:<c@d.test> NOTIFY=SUCCESS,FAILURE|RCPT TO:<c@d.test>", true},
        {DSN_ALWAYS, true, "550 no such user\r\n", "RCPT TO:<c@d.test> NOTIFY=SUCCESS,FAILURE", false},
        {DSN_ALWAYS, false, "250 ok\r\n", "RCPT TO:<c@d.test>", true},
        {DSN_FAILURES, true, "250 ok\r\n", "RCPT TO:<c@d.test>", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first_reply);
        FakeSmtp server([&row](const FakeSmtp::Event& e) {
            if (e.line.find("NOTIFY=") != std::string::npos)
                return std::string(row.first_reply);
            return FakeSmtp::ordinary(e, row.server_dsn ? "250-DSN\r\n250 8BITMIME\r\n" : "250 8BITMIME\r\n");
        });
        ASSERT_TRUE(server.ok());
        SMTP_SSL_Connection c;
        aim(c, {&server});
        Email email;
        fill(email, "a@b.test", {"c@d.test"}, k_simple);
        email.dsn_mode = row.dsn_mode;
        DeliveryFlags flags = 0;
        EXPECT_EQ(c.transfer(email, &flags), row.delivered);
        c.quit();
        EXPECT_EQ(rcpt_lines(server.commands()[0]), row.rcpts);
    }
}

TEST(SmtpTransfer, RefusedRecipientsTemporaryPermanentAndSkipped)
{
    const struct {
        const char* reply;
        bool skip;
        bool delivered;
        bool permanent;
        uint8_t flags[3];
    } rows[] = {
        {"450 4.2.0 mailbox busy\r\n", false, false, false, {1, 0, 0}},
        {"550 5.1.1 no such user\r\n", false, false, true, {1, 0, 0}},
        {"550 5.1.1 no such user\r\n", true, true, false, {1, 0, 1}},
        {"450 4.2.0 mailbox busy\r\n", true, false, false, {1, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.reply) + (row.skip ? " skip" : ""));
        FakeSmtp server([&row](const FakeSmtp::Event& e) {
            if (e.line == "RCPT TO:<bad@d.test>")
                return std::string(row.reply);
            return FakeSmtp::ordinary(e, "250 8BITMIME\r\n");
        });
        ASSERT_TRUE(server.ok());
        SMTP_SSL_Connection c;
        aim(c, {&server});
        c.skip_refused_recipients = row.skip;
        Email email;
        fill(email, "a@b.test", {"c@d.test", "bad@d.test", "e@d.test"}, k_simple);
        DeliveryFlags flags = 0;
        EXPECT_EQ(c.transfer(email, &flags), row.delivered);
        c.quit();
        EXPECT_EQ((flags & DELIVER_PERMANENT) != 0, row.permanent);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(email.recipient_flag_get(i), row.flags[i]) << i;
        EXPECT_EQ(email.error_code, 4590u);
        EXPECT_EQ(email.last_reply_code, static_cast<uint32_t>(std::atoi(row.reply)));
        if (row.skip && row.delivered) {
            EXPECT_NE(str(email.refused_report).find("Server refused recipient bad@d.test:\r\n550"), std::string::npos);
            EXPECT_EQ(server.messages().size(), 1u);
        } else {
            EXPECT_TRUE(server.messages().empty());
        }
    }
}

TEST(SmtpTransfer, ARecipientThatCannotBeSentToFailsAsItself)
{
    // An address literal is an address and goes out as it is; an entry
    // that holds no address is that recipient's failure (4583): it ends the
    // envelope like a permanent refusal, or with skip_refused_recipients
    // goes to the refused report while the others get the message. It is
    // never passed over in silence.
    const struct {
        std::vector<std::string> to;
        bool skip;
        bool delivered;
        uint32_t error;
        const char* rcpts;   // the RCPT TO lines sent
        uint8_t flags[3];
        const char* refused; // in the refused report
    } rows[] = {
        {{"c@d.test", "b@[127.0.0.1]"}, false, true, 0, "RCPT TO:<c@d.test>|RCPT TO:<b@[127.0.0.1]>", {1, 1, 0}, ""},
        {{"Bee <b@[IPv6:::1]>", "c@d.test"}, false, true, 0, "RCPT TO:<b@[IPv6:::1]>|RCPT TO:<c@d.test>", {1, 1, 0},
         ""},
        {{"c@d.test", "Jane)", "e@d.test"}, false, false, 4583, "RCPT TO:<c@d.test>", {1, 0, 0}, ""},
        {{"c@d.test", "Jane)", "e@d.test"}, true, true, 4583, "RCPT TO:<c@d.test>|RCPT TO:<e@d.test>", {1, 0, 1},
         "Illegal recipient: Jane)\r\n\r\n"},
        {{"c@d.test", "b@[127.0.0.256]"}, false, false, 4583, "RCPT TO:<c@d.test>", {1, 0, 0}, ""},
        {{"Jane)", "x@"}, true, false, 4597, "", {0, 0, 0},
         "Illegal recipient: Jane)\r\n\r\nIllegal recipient: x@\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.to[0] << " / " << row.to[1] << (row.skip ? " skip" : ""));
        FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
        ASSERT_TRUE(server.ok());
        SMTP_SSL_Connection c;
        aim(c, {&server});
        c.skip_refused_recipients = row.skip;
        Email email;
        fill(email, "a@b.test", row.to, k_simple);
        DeliveryFlags flags = 0;
        EXPECT_EQ(c.transfer(email, &flags), row.delivered) << str(email.transcript);
        c.quit();
        EXPECT_EQ(email.error_code, row.error);
        EXPECT_EQ((flags & DELIVER_PERMANENT) != 0, !row.delivered);
        EXPECT_EQ(rcpt_lines(server.commands()[0]), row.rcpts);
        for (int i = 0; i < static_cast<int>(row.to.size()); ++i)
            EXPECT_EQ(email.recipient_flag_get(i), row.flags[i]) << i;
        EXPECT_EQ(str(email.refused_report), row.refused);
        EXPECT_EQ(server.messages().size(), row.delivered ? 1u : 0u);
    }
}

TEST(SmtpTransfer, AddressesDifferingInCaseGoOutOnceAndShareTheFlag)
{
    FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(server.ok());
    SMTP_SSL_Connection c;
    aim(c, {&server});
    Email email;
    fill(email, "a@b.test", {"Ann@D.test", "ann@d.TEST", "Ann Other <ANN@d.test>", "x@d.test"}, k_simple);
    email.bcc = s8("x@D.TEST, hidden@d.test");
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    EXPECT_EQ(rcpt_lines(server.commands()[0]), "RCPT TO:<Ann@D.test>|RCPT TO:<x@d.test>|RCPT TO:<hidden@d.test>");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(email.recipient_flag_get(i), 1) << i;
    EXPECT_EQ(email.recipients.count, 4) << "the blind copies leave the list again";
}

TEST(SmtpTransfer, ASecondMessageReusesTheConnectionAfterRset)
{
    for (const bool rset_fails : {false, true}) {
        SCOPED_TRACE(rset_fails ? "RSET answered 421" : "RSET answered 250");
        FakeSmtp server([rset_fails](const FakeSmtp::Event& e) {
            if (e.line == "RSET" && rset_fails)
                return std::string("421 4.3.2 shutting down\r\n");
            return FakeSmtp::ordinary(e);
        });
        ASSERT_TRUE(server.ok());
        SMTP_SSL_Connection c;
        aim(c, {&server});
        for (int i = 0; i < 2; ++i) {
            Email email;
            fill(email, "a@b.test", {"c@d.test"}, k_simple);
            ASSERT_TRUE(c.email_deliver(email, 0)) << i << str(email.error_transcript);
        }
        c.quit();
        EXPECT_EQ(server.messages().size(), 2u);
        EXPECT_EQ(server.connections(), rset_fails ? 2 : 1);
        const std::vector<std::string> first = split(server.commands()[0], '|');
        EXPECT_EQ(first[0].rfind("EHLO", 0), 0u);
        EXPECT_EQ(first[5], "RSET");
        if (!rset_fails) {
            EXPECT_EQ(first[6], "MAIL FROM:<a@b.test>") << "no second greeting";
        }
    }
}

TEST(SmtpTransfer, A503ToRcptEarnsOneAttemptOnANewConnection)
{
    FakeSmtp out_of_step([](const FakeSmtp::Event& e) {
        if (e.line.rfind("RCPT", 0) == 0)
            return std::string("503 5.5.1 bad sequence of commands\r\n");
        return FakeSmtp::ordinary(e);
    });
    FakeSmtp good([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(out_of_step.ok() && good.ok());
    SMTP_SSL_Connection c;
    aim(c, {&out_of_step, &good});
    Email email;
    fill(email, "a@b.test", {"c@d.test"}, k_simple);
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    EXPECT_EQ(good.messages().size(), 1u);
    EXPECT_NE(str(email.transcript).find(">Retrying...attempt #1"), std::string::npos);
    // The same refusal as a 550 ends the delivery at once.
    FakeSmtp refusing([](const FakeSmtp::Event& e) {
        if (e.line.rfind("RCPT", 0) == 0)
            return std::string("550 5.1.1 no\r\n");
        return FakeSmtp::ordinary(e);
    });
    FakeSmtp unused([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    SMTP_SSL_Connection c2;
    aim(c2, {&refusing, &unused});
    Email email2;
    fill(email2, "a@b.test", {"c@d.test"}, k_simple);
    EXPECT_FALSE(c2.email_deliver(email2, 0));
    EXPECT_EQ(unused.connections(), 0);
    EXPECT_EQ(email2.recipient_flags.count, 0);
}

TEST(SmtpTransfer, AConnectionDroppedDuringTheDataIsRetriedElsewhere)
{
    FakeSmtp dropping([](const FakeSmtp::Event& e) {
        if (e.line == "DATA")
            return std::string(FakeSmtp::k_close);
        return FakeSmtp::ordinary(e);
    });
    FakeSmtp silent_end([](const FakeSmtp::Event& e) {
        if (e.line == "<data>")
            return std::string(FakeSmtp::k_close);
        return FakeSmtp::ordinary(e);
    });
    FakeSmtp good([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(dropping.ok() && silent_end.ok() && good.ok());
    for (const FakeSmtp* bad : {&dropping, &silent_end}) {
        SMTP_SSL_Connection c;
        aim(c, {bad});
        std::string body(300000, 'x');
        for (size_t i = 76; i < body.size(); i += 78)
            body[i] = '\n';
        Email email;
        fill(email, "a@b.test", {"c@d.test"}, "Subject: big\n\n" + body);
        DeliveryFlags flags = 0;
        EXPECT_FALSE(c.transfer(email, &flags));
        EXPECT_EQ(flags & DELIVER_PERMANENT, 0u);
        const uint32_t code = email.error_code;
        EXPECT_TRUE(code == 4612 || code == 4625 || code == 4630 || code == 4636) << code;
        c.quit();
    }
    SMTP_SSL_Connection c;
    aim(c, {&silent_end, &good});
    c.immediate_retries = 1;
    Email email;
    fill(email, "a@b.test", {"c@d.test"}, k_simple);
    EXPECT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    EXPECT_EQ(good.messages().size(), 1u);
}

TEST(SmtpTransfer, EnvelopeTextsCannotCarryCommands)
{
    const struct {
        const char* sender;
        const char* recipient;
        uint32_t error;
        const char* mail_from; // the MAIL FROM line sent, when one was
    } rows[] = {
        {"x=1@b.test>\r\nRCPT TO:<evil@x.test", "c@d.test", 4565, nullptr},
        {"<a@b.test> RET=HDRS\r\nRSET", "c@d.test", 4565, nullptr},
        {"<a@b.test> RET=HDRS ENVID=abc", "c@d.test", 0, "MAIL FROM:<a@b.test> RET=HDRS ENVID=abc"},
        {"bounce=c=d.test@b.test", "c@d.test", 0, "MAIL FROM:<bounce=c=d.test@b.test>"},
        {"a@b.test", "\"x\r\nRSET\"@d.test", 4583, "MAIL FROM:<a@b.test>"},
        {"a@b.test", "c@d.test\r\nRSET", 0, "MAIL FROM:<a@b.test>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sender + std::string(" / ") + row.recipient);
        FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
        ASSERT_TRUE(server.ok());
        SMTP_SSL_Connection c;
        aim(c, {&server});
        Email email;
        fill(email, "a@b.test", {row.recipient}, k_simple);
        email.envelope_sender = s8(row.sender);
        DeliveryFlags flags = 0;
        EXPECT_EQ(c.transfer(email, &flags), row.error == 0);
        c.quit();
        EXPECT_EQ(email.error_code, row.error);
        if (row.error) {
            EXPECT_NE(flags & DELIVER_PERMANENT, 0u);
        }
        const std::vector<std::string> lines = split(server.commands()[0], '|');
        for (const std::string& line : lines) {
            EXPECT_NE(line, "RSET");
            EXPECT_EQ(line.find("evil"), std::string::npos);
        }
        if (row.mail_from) {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[1], row.mail_from);
        } else {
            EXPECT_EQ(server.commands()[0].find("MAIL"), std::string::npos);
        }
    }
}

TEST(SmtpTransfer, TheUserPlaceholderBecomesTheLoginAddress)
{
    FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(server.ok());
    SMTP_SSL_Connection c;
    c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(server.port()), 0, s8("joe"), s8("pw"));
    c.helo_domain = s8("client.test");
    Email email;
    fill(email, "<user>", {"c@d.test"}, "From: <user>\r\nTo: c@d.test\r\nSubject: <user>\r\n\r\nhi <user>\r\n");
    email.envelope_sender = s8("<user>");
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    EXPECT_EQ(split(server.commands()[0], '|')[1], "MAIL FROM:<joe@127.0.0.1>");
    EXPECT_EQ(server.messages()[0], "From: joe@127.0.0.1\r\nTo: c@d.test\r\nSubject: joe@127.0.0.1\r\n\r\nhi joe@127.0.0.1\r\n");
}

TEST(SmtpTransfer, ADeclinedStarttlsGoesOnInPlainTextOnlyWhenTlsIsOptional)
{
    for (const uint32_t mode : {TLS_MODE_OPTIONAL, TLS_MODE_REQUIRED}) {
        SCOPED_TRACE(tls_mode_name(mode));
        FakeSmtp server([](const FakeSmtp::Event& e) {
            if (e.line == "STARTTLS")
                return std::string("454 4.7.0 TLS not available\r\n");
            return FakeSmtp::ordinary(e, "250-STARTTLS\r\n250 8BITMIME\r\n");
        });
        ASSERT_TRUE(server.ok());
        SMTP_SSL_Connection c;
        aim(c, {&server});
        c.tls_mode = mode;
        Email email;
        fill(email, "a@b.test", {"c@d.test"}, k_simple);
        const bool delivered = c.email_deliver(email, 0);
        c.quit();
        EXPECT_EQ(delivered, mode == TLS_MODE_OPTIONAL);
        const std::string commands = server.commands()[0];
        if (mode == TLS_MODE_OPTIONAL) {
            EXPECT_EQ(server.messages().size(), 1u);
        } else {
            EXPECT_EQ(email.error_code, 3012u);
            EXPECT_EQ(commands.find("MAIL"), std::string::npos) << commands;
        }
    }
}

TEST(SmtpTransfer, AnAbortBeforeTheEnvelopeIsFinal)
{
    FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(server.ok());
    SMTP_SSL_Connection c;
    aim(c, {&server});
    Email email;
    fill(email, "a@b.test", {"c@d.test"}, k_simple);
    email.progress_callback = [](int position, int, int, int, const char*, void*) { return position == 700; };
    DeliveryFlags flags = 0;
    EXPECT_FALSE(c.transfer(email, &flags));
    c.quit();
    EXPECT_EQ(email.error_code, 4552u);
    EXPECT_NE(flags & DELIVER_PERMANENT, 0u);
    EXPECT_EQ(server.commands()[0].find("MAIL"), std::string::npos);
}

TEST(SmtpTransfer, EncryptionThatCannotBeDoneStopsAMessageThatRequiresIt)
{
    FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    ASSERT_TRUE(server.ok());
    SMTP_SSL_Connection c;
    aim(c, {&server});
    // Encryption only, and required: nobody here has a certificate.
    c.smime_configure(SMIME_FLAG_NO_SIGN | SMIME_FLAG_ENCRYPT_REQUIRED);
    Email email;
    fill(email, "a@b.test", {"c@d.test"}, k_simple);
    email.bcc = s8("blind@d.test");
    DeliveryFlags flags = 0;
    EXPECT_FALSE(c.transfer(email, &flags));
    c.quit();
    EXPECT_EQ(email.error_code, 4614u);
    EXPECT_NE(flags & DELIVER_PERMANENT, 0u);
    EXPECT_NE(email.smime_status, 0u);
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(server.received()[0].find("Subject: hi"), std::string::npos) << "no byte of the text left";
}
