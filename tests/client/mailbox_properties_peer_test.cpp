// The Mailbox Properties dialog's server tests against the real peers
// (tests/peers): dovecot for the incoming test, the smtpd recorder for the
// outgoing one, unbound's test zone for auto-detection, and a scripted
// POP3 server without secure mechanisms for the code-19 retry. The test
// objects are made from the dialog's copies as the dialog makes them; the
// result window is the recording stand-in.

#include "client/mailbox_properties.h"

#include "net/kx_dns_cache.h"
#include "net/kx_mail_session.h"
#include "net/kx_server_tests.h"
#include "net/kx_server_tests_smtp.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/time/kx_operation_report.h"
#include "tests/net/loopback_peer.h"
#include "tests/net/net_windows_fake.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace ostrel;

namespace {

String make(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

const test_peers::PeersEnv& peers_with_trust()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    if (peers.ok())
        tls_trust_store_set(peers.value("PEERS_CA").c_str());
    return peers;
}

// The resolver's settings point at unbound for the life of the object.
class UnboundResolver {
public:
    explicit UnboundResolver(int port)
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
    ~UnboundResolver()
    {
        dns_caches_clear();
        setting_table_clear();
    }
};

MailboxProperties typed(const std::string& server, int port, int protocol, int tls)
{
    MailboxProperties p;
    p.email = make("someone@example.test");
    p.auto_detect_in = false;
    p.server = make(" " + server + "\t");
    p.port = make(std::to_string(port));
    p.protocol_in = protocol;
    p.incoming_tls = tls;
    return p;
}

std::string transcript(Thread* t)
{
    String s;
    t->status_get(s);
    return str(s);
}

} // namespace

// Test Incoming Server against dovecot: IMAP4 and POP3 with STARTTLS and
// STLS required (implicit TLS is tied to port 995 itself, which the peers
// do not use).
TEST(MailboxPropertiesPeer, IncomingAgainstDovecot)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    operation_reports_install();
    net_fake::FakeNetWindows windows;
    struct Case {
        const char* port_key;
        int protocol;
        int tls;
    };
    for (const Case& c : {Case{"IMAP_PORT", 1, TLS_MODE_REQUIRED}, Case{"POP3_PORT", 0, TLS_MODE_REQUIRED}}) {
        MailboxProperties p = typed("localhost", peers.port(c.port_key), c.protocol, c.tls);
        p.user = make("alice");
        p.password = make("alicepw");
        String error;
        IncomingServerTest* test = mailbox_incoming_test_make(p, error);
        ASSERT_NE(test, nullptr) << str(error);
        test->add_ref();
        EXPECT_TRUE(server_test_run(nullptr, test, "Test Incoming Server", nullptr, nullptr, nullptr)) << c.port_key;
        EXPECT_EQ(test->servers.at(0)->result, 0) << transcript(test);
        EXPECT_EQ(str(test->servers.at(0)->host), "localhost"); // trimmed
        const std::string t = transcript(test);
        EXPECT_EQ(t.rfind("Test Incoming Server\r\n", 0), 0u) << t;
        EXPECT_NE(t.find("TLS"), std::string::npos) << t;
        EXPECT_EQ(t.find("alicepw"), std::string::npos) << t;
        EXPECT_EQ(mailbox_secure_auth_missing(*test, true), -1);
        test->release();
    }
}

// Test Outgoing Server against the strict recorder: AUTH only after
// STARTTLS, with "Login required".
TEST(MailboxPropertiesPeer, OutgoingWithLoginRequired)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    operation_reports_install();
    net_fake::FakeNetWindows windows;
    MailboxProperties p;
    p.email = make("bob@example.test");
    p.auto_detect_out = false;
    p.smtp_name = make("localhost ");
    p.smtp_port = make(std::to_string(peers.port("SMTP_STRICT_PORT")));
    p.outgoing_tls = TLS_MODE_REQUIRED;
    p.login_required = true;
    p.smtp_user = make("bob");
    p.smtp_password = make("b0b pass");
    String error;
    SmtpServerTest* test = mailbox_outgoing_test_make(p, error);
    ASSERT_NE(test, nullptr) << str(error);
    test->add_ref();
    const bool ok = server_test_run(nullptr, test, "Test Outgoing Server", nullptr, nullptr, nullptr);
    const std::string t = transcript(test);
    EXPECT_TRUE(ok) << t;
    EXPECT_EQ(test->failed_count.load(), 0) << t;
    EXPECT_NE(t.find("Authentication method used"), std::string::npos) << t;
    EXPECT_EQ(t.find("b0b pass"), std::string::npos) << t;
    test->release();
}

// Auto-detection takes the test zone's mail server: the incoming test on
// 143 whatever the port field holds, the outgoing one on 25 with the found
// name written into an empty field only; a domain without one gives the
// error text before any connection.
TEST(MailboxPropertiesPeer, AutoDetectThroughTheTestZone)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    UnboundResolver dns(peers.port("DNS_PORT"));
    MailboxProperties p = typed("ignored.example.test", 2525, 1, TLS_MODE_REQUIRED);
    p.auto_detect_in = true;
    p.auto_detect_out = true;
    p.email = make("Ann <ann@example.test>");
    String error;
    IncomingServerTest* in = mailbox_incoming_test_make(p, error);
    ASSERT_NE(in, nullptr) << str(error);
    EXPECT_EQ(str(in->servers.at(0)->host), "mail.example.test");
    EXPECT_EQ(in->servers.at(0)->port, 143u);
    EXPECT_EQ(in->tls_mode, TLS_MODE_REQUIRED);
    EXPECT_EQ(str(p.server), " ignored.example.test\t"); // not written back
    in->release();

    SmtpServerTest* out = mailbox_outgoing_test_make(p, error);
    ASSERT_NE(out, nullptr) << str(error);
    EXPECT_EQ(str(p.smtp_name), "mail.example.test");
    out->release();
    p.smtp_name = make("typed.example.test");
    out = mailbox_outgoing_test_make(p, error);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(str(p.smtp_name), "typed.example.test");
    out->release();

    p.email = make("ann@nosuch.example.test");
    EXPECT_EQ(mailbox_incoming_test_make(p, error), nullptr);
    EXPECT_EQ(str(error).rfind("Failed to determine the mail server for \"nosuch.example.test\", code ", 0), 0u)
        << str(error);
}

// A server without secure mechanisms: secure authentication asked for
// gives code 19, and the dialog's question names the server; the retry
// would run with the same TLS mode.
TEST(MailboxPropertiesPeer, NoSecureAuthenticationGivesCode19)
{
    operation_reports_install();
    net_fake::FakeNetWindows windows;
    test_net::LoopbackPeer peer([](int fd) {
        test_net::LoopbackPeer::send_all(fd, "+OK ready\r\n");
        char buf[512];
        for (int i = 0; i < 4; ++i) {
            test_net::LoopbackPeer::wait_for_client(fd);
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            const std::string line(buf, size_t(n));
            if (line.rfind("CAPA", 0) == 0)
                test_net::LoopbackPeer::send_all(fd, "+OK\r\nUSER\r\nSASL PLAIN\r\n.\r\n");
            else
                test_net::LoopbackPeer::send_all(fd, "+OK bye\r\n");
        }
    });
    MailboxProperties p = typed("127.0.0.1", peer.port(), 0, TLS_MODE_DISABLED);
    p.auth_secure = true;
    p.user = make("someone");
    p.password = make("secret-pw");
    String error;
    IncomingServerTest* test = mailbox_incoming_test_make(p, error);
    ASSERT_NE(test, nullptr);
    test->timeout = 5000;
    test->add_ref();
    EXPECT_FALSE(server_test_run(nullptr, test, "Test Incoming Server", nullptr, nullptr, nullptr));
    EXPECT_EQ(test->servers.at(0)->result, MAILBOX_NO_SECURE_AUTH) << transcript(test);
    EXPECT_EQ(mailbox_secure_auth_missing(*test, true), 0);
    EXPECT_EQ(mailbox_secure_auth_missing(*test, false), -1); // not asked: no question
    EXPECT_EQ(transcript(test).find("secret-pw"), std::string::npos);
    test->release();
}
