// Sending through the recording SMTP server of the test peers (aiosmtpd,
// tests/peers/smtpd.py): every message the recorder stored is compared byte
// for byte with the text handed in (less its Bcc line) and read back by
// python3's email parser; plain, STARTTLS (Required and Certified) and
// implicit TLS on port 465; DSN NOTIFY and its retry after 555; the
// recorder's scripted faults (450/550 to RCPT, a cut DATA, a dropped end of
// message); RSET reuse; AUTH on the strict recorder after STARTTLS.

#include "net/kx_smtp.h"
#include "net/kx_smtp_ssl.h"

#include "message/kx_email.h"
#include "message/kx_email_header.h"
#include "net/kx_tls.h"
#include "tests/message/python_pipe.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/string_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace kx;
using test_support::recorded_messages;
using test_support::unique_address;
using test_world::s8;
using test_world::str;

namespace {

const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

void aim(SMTP_SSL_Connection& c, const char* host, int port, uint32_t tls_mode)
{
    c.server_add(s8(host), static_cast<uint32_t>(port), 0, String(), String());
    c.helo_domain = s8("client.example.test");
    c.tls_mode = tls_mode;
    c.socket.timeout_ms = 20000;
}

// A message built by Email itself: To, a Bcc (which Email writes into the
// header), lines with dots, a bare LF, an 8-bit subject.
void compose(Email& e, const std::string& to, const std::string& bcc, const std::string& subject)
{
    e.from = s8("Sender <sender@example.test>");
    e.to = s8(to);
    e.bcc = s8(bcc);
    e.recipients.add(s8(to));
    e.subject = s8(subject);
    e.text = s8("First line\r\n.a line with a dot\r\n..two dots\r\n.\r\nlast\nline without CR\r\n");
    e.transcript_on = true;
}

// What the recorder should hold: the built text less its Bcc header.
std::string expected_text(Email& e)
{
    EXPECT_TRUE(e.mime_get());
    String text = e.mime;
    raw_headers_remove(text, "BCC", nullptr);
    text.crlf_normalize();
    return str(text);
}

// python3's email parser over the recorded bytes: the header names, the
// Subject and the decoded body.
std::string parsed(const std::string& data)
{
    std::string out;
    EXPECT_TRUE(python_pipe::run("import sys,email,email.policy\n"
                                 "m=email.message_from_bytes(open(sys.argv[1],'rb').read(),policy=email.policy.default)\n"
                                 "print('|'.join(m.keys()))\n"
                                 "print(m['subject'])\n"
                                 "print(m.get_content().replace('\\r\\n','\\n'),end='')\n",
                                 data, out));
    return out;
}

// Relays one connection from address:465 to 127.0.0.1:port, so that the
// client sees the implicit-TLS port number it keys on.
class Relay465 {
public:
    Relay465(const char* address, int port) : target_(port)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(465);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 1) != 0) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Relay465()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    bool ok() const { return listener_ >= 0; }

private:
    void run()
    {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1)
            return;
        const int a = ::accept(listener_, nullptr, nullptr);
        const int b = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(target_));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (a >= 0 && ::connect(b, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            char buf[65536];
            while (!stop_) {
                pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
                if (::poll(fds, 2, 100) <= 0)
                    continue;
                bool closed = false;
                for (int i = 0; i < 2 && !closed; ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                    closed = n <= 0 || ::send(fds[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n;
                }
                if (closed)
                    break;
            }
        }
        if (a >= 0)
            ::close(a);
        ::close(b);
    }

    int target_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

TEST(SmtpSendPeer, MessagesArriveByteForByteWithoutTheirBccOverEveryTransport)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const struct {
        const char* name;
        uint32_t tls_mode;
        bool tls;
    } rows[] = {
        {"plain", TLS_MODE_DISABLED, false},
        {"starttls", TLS_MODE_REQUIRED, true},
        {"certified", TLS_MODE_CERTIFIED, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string to = unique_address(row.name);
        const std::string bcc = unique_address(std::string(row.name) + "-blind");
        SMTP_SSL_Connection c;
        aim(c, "localhost", env.port("SMTP_PORT"), row.tls_mode);
        Email email;
        // 8-bit header text is in the ANSI code page (1252): an encoded word.
        compose(email, to, bcc, std::string("Caf\xe9 ") + row.name);
        ASSERT_TRUE(email.mime_get());
        ASSERT_TRUE(raw_header_exists(email.mime, "BCC")) << "Email writes the blind copies into the header";
        const std::string expected = expected_text(email);
        ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript) << str(email.transcript);
        c.quit();
        for (const std::string& who : {to, bcc}) {
            const auto got = recorded_messages(env.value("SMTP_DIR"), who);
            ASSERT_EQ(got.size(), 1u) << who;
            EXPECT_EQ(got[0].data, expected);
            EXPECT_EQ(got[0].data.find("-blind-"), std::string::npos) << "the blind copy's address";
            EXPECT_NE(got[0].envelope.find(row.tls ? "\"tls\": true" : "\"tls\": false"), std::string::npos)
                << got[0].envelope;
            const std::string p = parsed(got[0].data);
            EXPECT_EQ(p.find("Bcc"), std::string::npos) << p;
            EXPECT_NE(p.find(std::string("\nCaf\xc3\xa9 ") + row.name + "\n"), std::string::npos) << p;
            EXPECT_NE(p.find("\n.a line with a dot\n..two dots\n.\nlast\nline without CR\n"), std::string::npos) << p;
        }
    }
}

TEST(SmtpSendPeer, ImplicitTlsOnPort465)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    // Port 465 speaks TLS from the first byte: "Optional" checks the
    // certificate there as "Required" does, since there is no plain
    // dialogue to fall back to. The server's certificate names 127.0.0.1,
    // not 127.35.4.1.
    struct Row {
        const char* address;
        bool delivered;
        const char* note;
    };
    const Row rows[] = {
        {"127.0.0.1", true, "the address the certificate names"},
        {"127.35.4.1", false, "an address the certificate does not name: nothing is sent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Relay465 relay(row.address, env.port("SMTPS_PORT"));
        if (!relay.ok())
            GTEST_SKIP() << "port 465 on " << row.address << " cannot be bound here";
        const std::string to = unique_address("implicit");
        SMTP_SSL_Connection c;
        aim(c, row.address, 465, TLS_MODE_OPTIONAL);
        Email email;
        compose(email, to, "", "implicit");
        const std::string expected = expected_text(email);
        EXPECT_EQ(c.email_deliver(email, 0), row.delivered) << str(email.error_transcript) << str(email.transcript);
        c.quit();
        const auto got = recorded_messages(env.value("SMTP_DIR"), to);
        if (row.delivered) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].data, expected);
            EXPECT_NE(got[0].envelope.find("\"tls\": true"), std::string::npos) << got[0].envelope;
            EXPECT_EQ(str(email.transcript).find("STARTTLS"), std::string::npos);
            EXPECT_NE(c.tls_text.length, 0);
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(email.error_code, static_cast<uint32_t>(SMTP_STARTTLS_FAILED));
            const std::string t = str(email.transcript);
            EXPECT_NE(t.find(">SSL certificate verification error 64: IP address mismatch\r\n"), std::string::npos)
                << t;
            EXPECT_EQ(t.find("EHLO"), std::string::npos) << t;
            EXPECT_EQ(t.find("MAIL FROM"), std::string::npos) << t;
        }
    }
}

TEST(SmtpSendPeer, NotifyAndItsRetryAfter555)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const std::string plain = unique_address("dsn");
    const std::string refuses = unique_address("notify-555");
    SMTP_SSL_Connection c;
    aim(c, "localhost", env.port("SMTP_PORT"), TLS_MODE_DISABLED);
    Email email;
    compose(email, plain, "", "dsn");
    email.recipients.add(s8(refuses));
    email.dsn_mode = DSN_ALWAYS;
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript) << str(email.transcript);
    c.quit();
    const auto got = recorded_messages(env.value("SMTP_DIR"), plain);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].envelope.find("\"NOTIFY=SUCCESS,FAILURE\""), std::string::npos) << got[0].envelope;
    EXPECT_EQ(recorded_messages(env.value("SMTP_DIR"), refuses).size(), 1u);
    EXPECT_NE(str(email.transcript).find("RCPT TO:<" + refuses + ">\r\n"), std::string::npos);
}

TEST(SmtpSendPeer, ScriptedFaultsAndTheirOutcomes)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const struct {
        const char* fault;
        bool skip;
        bool delivered;
        bool permanent;
        uint32_t error;
    } rows[] = {
        {"rcpt-450", false, false, false, 4590},
        {"rcpt-550", false, false, true, 4590},
        {"rcpt-550", true, true, false, 4590},
        {"data-cut", false, false, false, 0},
        {"dot-drop", false, false, false, 4636},
        {"dot-554", false, false, true, 4640},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.fault) + (row.skip ? " skipped" : ""));
        const std::string good = unique_address("fault-ok");
        const std::string bad = unique_address(row.fault);
        SMTP_SSL_Connection c;
        aim(c, "localhost", env.port("SMTP_PORT"), TLS_MODE_DISABLED);
        c.skip_refused_recipients = row.skip;
        Email email;
        compose(email, good, "", row.fault);
        email.recipients.add(s8(bad));
        DeliveryFlags flags = 0;
        EXPECT_EQ(c.transfer(email, &flags), row.delivered) << str(email.transcript);
        c.quit();
        EXPECT_EQ((flags & DELIVER_PERMANENT) != 0, row.permanent);
        if (row.error) {
            EXPECT_EQ(email.error_code, row.error);
        } else {
            EXPECT_NE(email.error_code, 0u);
        }
        EXPECT_EQ(recorded_messages(env.value("SMTP_DIR"), good).size(), row.delivered ? 1u : 0u);
    }
}

TEST(SmtpSendPeer, AnAddressLiteralIsARecipientAndNoRecipientIsDroppedInSilence)
{
    // aiosmtpd takes a recipient at an address literal like any other; an
    // entry without an address is that recipient's failure: the message
    // goes nowhere (or, when refused recipients are skipped, to the others
    // with the entry in the refused report).
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const struct {
        bool skip;
        bool illegal_entry;
        bool delivered;
        uint32_t error;
    } rows[] = {
        {false, false, true, 0},
        {false, true, false, 4583},
        {true, true, true, 4583},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.illegal_entry ? "with an entry that is no address" : "addresses")
                                        << (row.skip ? ", refused recipients skipped" : ""));
        const std::string plain = unique_address("lit-a");
        const std::string literal = unique_address("lit-b", "[127.0.0.1]");
        SMTP_SSL_Connection c;
        aim(c, "localhost", env.port("SMTP_PORT"), TLS_MODE_DISABLED);
        c.skip_refused_recipients = row.skip;
        Email email;
        compose(email, plain, "", "literal");
        if (row.illegal_entry)
            email.recipients.add(s8("Doe, Jane)"));
        email.recipients.add(s8("Bee <" + literal + ">"));
        DeliveryFlags flags = 0;
        EXPECT_EQ(c.transfer(email, &flags), row.delivered) << str(email.transcript);
        c.quit();
        EXPECT_EQ(email.error_code, row.error);
        const auto to_plain = recorded_messages(env.value("SMTP_DIR"), plain);
        const auto to_literal = recorded_messages(env.value("SMTP_DIR"), literal);
        ASSERT_EQ(to_plain.size(), row.delivered ? 1u : 0u);
        ASSERT_EQ(to_literal.size(), row.delivered ? 1u : 0u);
        if (row.delivered) {
            EXPECT_NE(to_literal[0].envelope.find("\"" + literal + "\""), std::string::npos) << to_literal[0].envelope;
            EXPECT_EQ(to_literal[0].name, to_plain[0].name) << "one message for both";
        }
        if (row.illegal_entry) {
            EXPECT_EQ(str(email.refused_report).find("Illegal recipient: Doe, Jane)") != std::string::npos, row.skip);
        }
    }
}

TEST(SmtpSendPeer, ASecondMessageTravelsOnTheSameConnection)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const std::string to = unique_address("reuse");
    SMTP_SSL_Connection c;
    aim(c, "localhost", env.port("SMTP_PORT"), TLS_MODE_REQUIRED);
    for (int i = 0; i < 2; ++i) {
        Email email;
        compose(email, to, "", "reuse " + std::to_string(i));
        ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript) << str(email.transcript);
        if (i == 1) {
            EXPECT_EQ(str(email.transcript).rfind(">RSET\r\n250", 0), 0u) << str(email.transcript);
        }
    }
    c.quit();
    const auto got = recorded_messages(env.value("SMTP_DIR"), to);
    ASSERT_EQ(got.size(), 2u);
    const auto connection_of = [](const std::string& json) {
        const size_t at = json.find("\"connection\": ");
        return at == std::string::npos ? std::string() : json.substr(at, json.find(',', at) - at);
    };
    EXPECT_EQ(connection_of(got[0].envelope), connection_of(got[1].envelope));
    EXPECT_NE(got[1].envelope.find("\"in_connection\": 2"), std::string::npos) << got[1].envelope;
}

TEST(SmtpSendPeer, TheStrictRecorderAfterStarttlsAndLogin)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const std::string to = unique_address("strict");
    SMTP_SSL_Connection c;
    c.server_add(s8("localhost"), static_cast<uint32_t>(env.port("SMTP_STRICT_PORT")), 1, s8(env.value("SMTP_USER")),
                 s8(env.value("SMTP_PASSWORD")));
    c.helo_domain = s8("client.example.test");
    c.tls_mode = TLS_MODE_REQUIRED;
    Email email;
    compose(email, to, "", "strict");
    const std::string expected = expected_text(email);
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript) << str(email.transcript);
    c.quit();
    const auto got = recorded_messages(env.value("SMTP_STRICT_DIR"), to);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, expected);
    EXPECT_NE(got[0].envelope.find("\"auth\": \"alice\""), std::string::npos) << got[0].envelope;
    EXPECT_NE(got[0].envelope.find("\"tls\": true"), std::string::npos) << got[0].envelope;
}
