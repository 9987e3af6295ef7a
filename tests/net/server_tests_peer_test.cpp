// The server tests, the domain locator and the Locate Mail Server fetch
// against the real peers (tests/peers): dovecot for the incoming test,
// unbound for the DNS test and the look-ups (compared with dig on the same
// names), plus scripted servers for what no real peer does on demand: a
// POP3 server that closes in the middle of a reply and a name server that
// never answers. The windows are stand-ins that record what was shown.

#include "net/kx_server_tests.h"

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_domain_locator.h"
#include "net/kx_locate_mail_server.h"
#include "net/kx_mail_session.h"
#include "net/kx_tls.h"
#include "platform/security/pf_crypt.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/time/kx_operation_report.h"
#include "tests/net/dns_script_peer.h"
#include "tests/net/loopback_peer.h"
#include "tests/net/net_windows_fake.h"
#include "tests/support/dig_answers.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;
using net_fake::FakeNetWindows;
using test_net::DnsScriptPeer;

namespace {

String make(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

ServerSpec spec(const std::string& host, int port, uint32_t protocol, const std::string& user,
                const std::string& password)
{
    ServerSpec s;
    s.host = make(host);
    s.port = static_cast<uint32_t>(port);
    s.protocol = protocol;
    s.user = make(user);
    s.password = make(password);
    return s;
}

// A reference the caller keeps past server_test_run's release.
template <class T>
T* kept(T* test)
{
    test->add_ref();
    return test;
}

std::string transcript_of(Thread* t)
{
    String s;
    t->status_get(s);
    return str(s);
}

std::vector<std::string> dig(int port, const std::string& question) { return test_support::dig_short(port, question); }

std::string without_dot(std::string name)
{
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

std::string unquoted(const std::string& txt)
{
    std::string out;
    for (char c : txt)
        if (c != '"')
            out += c;
    return out;
}

} // namespace

// --- The incoming-server test -------------------------------------------------------

TEST(ServerTestsPeer, IncomingGoodAndRefusedServersGiveMixedTally)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    operation_reports_install();
    FakeNetWindows windows;
    const std::string password = peers.value("MAIL_ANY_PASSWORD");

    IncomingServerTest* test = kept(new IncomingServerTest());
    test->timeout = 10000;
    test->tls_mode = TLS_MODE_REQUIRED;
    // POP3 and IMAP4, each with STLS/STARTTLS: a good login, a refused one.
    test->servers.add(spec("localhost", peers.port("POP3_PORT"), SERVER_PROTOCOL_POP3, "srvtest-pop3", password));
    test->servers.add(spec("localhost", peers.port("IMAP_PORT"), SERVER_PROTOCOL_IMAP4, "bob", "not-his-password"));
    const bool ok = server_test_run(nullptr, test, "Test Incoming Server", nullptr, nullptr, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_EQ(test->succeeded_count.load(), 1);
    EXPECT_EQ(test->failed_count.load(), 1);
    EXPECT_EQ(test->servers.at(0)->result, 0);
    EXPECT_EQ(test->servers.at(1)->result, static_cast<int>(MAIL_LOGIN_REJECTED));
    const net_fake::State& s = net_fake::state();
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.tallies[0], "1 Succeeded, 1 Failed");
    EXPECT_EQ(s.tally_kinds[0], NET_TALLY_NEUTRAL);
    EXPECT_EQ(s.latch_taken, 1);
    EXPECT_EQ(s.latch_released, 1);

    const std::string t = s.results[0];
    EXPECT_TRUE(has(t, "Server: localhost\r\nUser: srvtest-pop3\r\nIP (port): 127.0.0.1 (" +
                           std::to_string(peers.port("POP3_PORT")) + ")\r\nProtocol: POP3\r\n"))
        << t;
    EXPECT_TRUE(has(t, "SSL TLSv1.")) << t;
    EXPECT_TRUE(has(t, "Authentication method used: ")) << t;
    EXPECT_TRUE(has(t, "There are 0 emails present.\r\nResult:  OK\r\n\r\n")) << t;
    EXPECT_TRUE(has(t, "Protocol: IMAP4\r\n")) << t;
    EXPECT_TRUE(has(t, "ERROR code 3:  " + str(mail_session_error_text(MAIL_LOGIN_REJECTED)) + "\r\n")) << t;
    EXPECT_TRUE(has(t, "Operation completed: ")) << t;
    // Credentials never reach the transcript.
    EXPECT_FALSE(has(t, password)) << t;
    EXPECT_FALSE(has(t, "not-his-password")) << t;
    test->release();
}

TEST(ServerTestsPeer, IncomingFailuresEachWriteTheirLines)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    UnboundResolver dns(peers.port("DNS_PORT"));
    const int closed_port = test_net::refused_port();
    // A POP3 server that greets, accepts the user name and closes in the
    // middle of its answer to the password.
    test_net::LoopbackPeer peer([](int fd) {
        test_net::LoopbackPeer::send_all(fd, "+OK ready\r\n");
        char buf[512];
        (void)::recv(fd, buf, sizeof buf, 0); // CAPA or USER
        test_net::LoopbackPeer::send_all(fd, "-ERR no\r\n");
        (void)::recv(fd, buf, sizeof buf, 0);
        test_net::LoopbackPeer::send_all(fd, "+OK\r\n");
        (void)::recv(fd, buf, sizeof buf, 0);
        test_net::LoopbackPeer::send_all(fd, "+OK logged");
    });

    IncomingServerTest* test = kept(new IncomingServerTest());
    test->timeout = 5000;
    test->servers.add(spec("nosuch.example.test", 110, SERVER_PROTOCOL_POP3, "u", "p"));
    test->servers.add(spec("   ", 110, SERVER_PROTOCOL_POP3, "u", "p")); // skipped
    // POP3 on an IMAP4 port: the warning, and the connection still tried.
    ServerSpec wrong_port = spec("127.0.0.1", 143, SERVER_PROTOCOL_POP3, "u", "p");
    test->servers.add(wrong_port);
    test->servers.add(spec("127.0.0.1", closed_port, SERVER_PROTOCOL_POP3, "u", "p"));
    test->servers.add(spec("127.0.0.1", peer.port(), SERVER_PROTOCOL_POP3, "someone", "secret-pw"));
    EXPECT_FALSE(server_test_run(nullptr, test, "Test Incoming Server", nullptr, nullptr, nullptr));

    const std::string t = transcript_of(test);
    EXPECT_TRUE(has(t, "Server: nosuch.example.test\r\nUser: u\r\nFailed to resolve to IP address\r\n"
                       "Domain does not exist\r\n\r\n"))
        << t;
    EXPECT_EQ(test->servers.at(0)->dns_error, DNS_ERROR_NAME);
    EXPECT_FALSE(has(t, "Server:    "));
    EXPECT_TRUE(has(t, "WARNING: port 143 is for IMAP4, not POP3.  Try port 110 or 995.\r\n")) << t;
    // A dotted host has no "IP (port)" line; a refused connection names
    // the Winsock error.
    EXPECT_FALSE(has(t, "IP (port): 127.0.0.1")) << t;
    EXPECT_TRUE(has(t, "ERROR code 2:  " + str(mail_session_error_text(MAIL_CANNOT_CONNECT)) +
                           "\r\nWinsock Error 10061: "))
        << t;
    EXPECT_EQ(test->servers.at(3)->winsock_error, 10061);
    // The server that closed mid-reply failed with the session's code and
    // its protocol transcript, the password masked.
    const int broken = test->servers.at(4)->result;
    EXPECT_NE(broken, 0);
    EXPECT_TRUE(has(t, ">PASS *")) << t;
    EXPECT_FALSE(has(t, "secret-pw")) << t;
    EXPECT_EQ(test->succeeded_count.load(), 0);
    EXPECT_EQ(test->failed_count.load(), 4);
    test->release();
}

TEST(ServerTestsPeer, IncomingWithoutAnyHostSaysSo)
{
    FakeNetWindows windows;
    IncomingServerTest* test = kept(new IncomingServerTest());
    test->servers.add(spec("", 110, SERVER_PROTOCOL_POP3, "u", "p"));
    EXPECT_FALSE(server_test_run(nullptr, test, "Test Incoming Server", nullptr, nullptr, nullptr));
    EXPECT_TRUE(has(transcript_of(test), "The name of the mail server is not specified.")) << transcript_of(test);
    EXPECT_EQ(net_fake::state().tallies.at(0), "0 Succeeded, 0 Failed");
    test->release();
}

TEST(ServerTestsPeer, IncomingImapSelectsTheFolder)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    IncomingServerTest* test = kept(new IncomingServerTest());
    test->timeout = 10000;
    test->tls_mode = TLS_MODE_REQUIRED;
    // A mailbox of the test's own (made empty at first use).
    ServerSpec good = spec("localhost", peers.port("IMAP_PORT"), SERVER_PROTOCOL_IMAP4, "srvtest-imap",
                           peers.value("MAIL_ANY_PASSWORD"));
    good.folder = make("INBOX");
    test->servers.add(good);
    ServerSpec missing = good;
    missing.folder = make("No Such Folder");
    test->servers.add(missing);
    EXPECT_FALSE(server_test_run(nullptr, test, "Test Incoming Server", nullptr, nullptr, nullptr));
    const std::string t = transcript_of(test);
    EXPECT_EQ(test->servers.at(0)->result, 0) << t;
    // Dovecot refuses without [NONEXISTENT]: the session's code for other refusals.
    EXPECT_EQ(test->servers.at(1)->result, static_cast<int>(MAIL_IMPROPER_RESPONSE)) << t;
    EXPECT_TRUE(has(t, ">A004 SELECT \"No Such Folder\"\r\nA004 NO ")) << t;
    EXPECT_TRUE(has(t, "Authentication methods supported: ")) << t;
    EXPECT_TRUE(has(t, "There are 0 emails present.\r\nResult:  OK")) << t;
    EXPECT_FALSE(has(t, peers.value("MAIL_ANY_PASSWORD"))) << t;
    test->release();
}

// --- The DNS-server test ------------------------------------------------------

TEST(ServerTestsPeer, DnsTestAgainstUnboundAndASilentServer)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    UnboundResolver settings(peers.port("DNS_PORT"));
    FakeNetWindows windows;

    DnsServerTest* good = kept(new DnsServerTest());
    good->status_append_cstr(DNS_TEST_HEADING);
    good->status_append_cstr("\r\n");
    good->servers.add(IP_Address(127, 0, 0, 1));
    good->port = peers.port("DNS_PORT");
    good->probe_domain = make("example.test");
    EXPECT_TRUE(server_test_run(nullptr, good, "Test DNS Server", nullptr, nullptr, nullptr));
    std::string t = transcript_of(good);
    EXPECT_EQ(t.rfind("Test DNS Servers Operation\r\n\r\n127.0.0.1 : OK (", 0), 0u) << t;
    EXPECT_EQ(net_fake::state().tallies.at(0), "Success");
    EXPECT_EQ(net_fake::state().tally_kinds.at(0), NET_TALLY_SUCCESS);
    good->release();

    // An empty list: the resolver's own servers (the settings: unbound).
    DnsServerTest* own = kept(new DnsServerTest());
    own->port = peers.port("DNS_PORT");
    own->probe_domain = make("example.test");
    EXPECT_TRUE(server_test_run(nullptr, own, "Test DNS Server", nullptr, nullptr, nullptr));
    t = transcript_of(own);
    EXPECT_EQ(t.rfind("Testing DNS : OK (", 0), 0u) << t;
    own->release();

    // A name server that never answers, and one that refuses.
    DnsScriptPeer silent([](const std::string&, int) { return std::vector<DnsScriptPeer::Reply>{}; });
    DnsServerTest* bad = kept(new DnsServerTest());
    bad->servers.add(IP_Address(127, 0, 0, 1));
    bad->port = silent.port();
    bad->timeout = 1500;
    bad->probe_domain = make("example.test");
    EXPECT_FALSE(server_test_run(nullptr, bad, "Test DNS Server", nullptr, nullptr, nullptr));
    t = transcript_of(bad);
    EXPECT_TRUE(has(t, "127.0.0.1 : Failed, code 21: Timeout waiting for DNS server to respond\r\n")) << t;
    EXPECT_EQ(net_fake::state().tallies.back(), "Failed");
    EXPECT_EQ(net_fake::state().tally_kinds.back(), NET_TALLY_FAILURE);
    EXPECT_GE(silent.queries().size(), 1u);
    bad->release();

    DnsServerTest* refused = kept(new DnsServerTest());
    refused->servers.add(IP_Address(127, 0, 0, 1));
    refused->port = peers.port("DNS_PORT");
    refused->probe_domain = make("outside.org"); // unbound refuses every name outside its zones
    EXPECT_FALSE(server_test_run(nullptr, refused, "Test DNS Server", nullptr, nullptr, nullptr));
    t = transcript_of(refused);
    EXPECT_TRUE(has(t, "127.0.0.1 : Failed, code 18: ")) << t;
    refused->release();
}

// --- The driver ------------------------------------------------------------------

TEST(ServerTestsPeer, DriverAbortFromTheBusyWindow)
{
    DnsScriptPeer silent([](const std::string&, int) { return std::vector<DnsScriptPeer::Reply>{}; });
    FakeNetWindows windows;
    net_fake::state().abort_busy = true;
    DnsServerTest* test = kept(new DnsServerTest());
    test->servers.add(IP_Address(127, 0, 0, 1));
    test->port = silent.port();
    test->timeout = 60000;
    EXPECT_FALSE(server_test_run(nullptr, test, "Test DNS Server", nullptr, nullptr, nullptr));
    const net_fake::State& s = net_fake::state();
    ASSERT_EQ(s.busy_opened.size(), 1u); // after two seconds
    EXPECT_EQ(s.busy_opened[0], std::string("Test DNS Server|") + "Testing 127.0.0.1");
    EXPECT_EQ(s.busy_closed, 1);
    EXPECT_EQ(s.latch_released, 1);
    ASSERT_EQ(s.results.size(), 1u);
    const std::string t = s.results[0];
    EXPECT_TRUE(has(t, "127.0.0.1 : ABORTED\r\n\r\n\r\nAborted by the user.")) << t;
    test->release();
}

TEST(ServerTestsPeer, DriverQuietLatchAndRepeat)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    FakeNetWindows windows;

    // Another operation holds the busy latch: false at once, no window.
    net_fake::state().latch_held_elsewhere = true;
    DnsServerTest* blocked = new DnsServerTest();
    EXPECT_FALSE(server_test_run(nullptr, blocked, "Test DNS Server", nullptr, nullptr, nullptr));
    EXPECT_TRUE(net_fake::state().results.empty());
    net_fake::state().latch_held_elsewhere = false;

    // The repeat command runs the same test again; the DNS test keeps its
    // text and counters.
    net_fake::state().repeats = 1;
    DnsServerTest* test = kept(new DnsServerTest());
    test->servers.add(IP_Address(127, 0, 0, 1));
    test->port = peers.port("DNS_PORT");
    test->probe_domain = make("example.test");
    EXPECT_TRUE(server_test_run(nullptr, test, "Test DNS Server", nullptr, nullptr, nullptr));
    const net_fake::State& s = net_fake::state();
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.tallies[1], "Success");
    EXPECT_EQ(test->succeeded_count.load(), 2);
    const std::string t = s.results[1];
    size_t first = t.find("127.0.0.1 : OK");
    ASSERT_NE(first, std::string::npos) << t;
    EXPECT_NE(t.find("127.0.0.1 : OK", first + 1), std::string::npos) << t;
    test->release();
}

// A repeated incoming test, and a new test run after a root was added to
// the user's own trusted roots: the repeat's report starts on a line of its
// own below the elapsed time; the first run, with the test CA nowhere,
// fails the handshake and says where the issuer's certificate goes; the
// CA copied there meanwhile, the next run reads it and logs in.
TEST(ServerTestsPeer, IncomingRepeatAndARootAddedWhileRunning)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    operation_reports_install();
    FakeNetWindows windows;
    const std::string roots = std::string(std::getenv("HOME")) + "/user-roots";
    ASSERT_EQ(std::system(("rm -rf '" + roots + "' && mkdir -m 0700 '" + roots + "'").c_str()), 0);
    ASSERT_TRUE(pf_cert_user_roots_location_set(roots.c_str()));
    ASSERT_TRUE(tls_trust_store_set(nullptr));
    const std::string password = peers.value("MAIL_ANY_PASSWORD");
    const auto make_test = [&] {
        IncomingServerTest* test = kept(new IncomingServerTest());
        test->timeout = 10000;
        test->tls_mode = TLS_MODE_REQUIRED;
        test->servers.add(spec("localhost", peers.port("IMAP_PORT"), SERVER_PROTOCOL_IMAP4, "srvtest-root", password));
        return test;
    };
    net_fake::state().repeats = 1;
    IncomingServerTest* unknown = make_test();
    EXPECT_FALSE(server_test_run(nullptr, unknown, "Test Incoming Server", nullptr, nullptr, nullptr));
    unknown->release();
    const net_fake::State& s = net_fake::state();
    ASSERT_EQ(s.results.size(), 2u);
    const std::string t = s.results[1];
    EXPECT_TRUE(has(t, ">To trust the issuer, put its certificate (PEM or DER) in the folder " + roots +
                           " and try again.\r\n"))
        << t;
    EXPECT_FALSE(has(t, "There are 0 emails present.")) << t;
    const size_t elapsed = t.find("Elapsed time: ");
    ASSERT_NE(elapsed, std::string::npos) << t;
    const size_t line_end = t.find("\r\n", elapsed);
    ASSERT_NE(line_end, std::string::npos) << t;
    EXPECT_EQ(t.substr(line_end, 11), "\r\n\r\nServer:") << t;

    ASSERT_EQ(std::system(("cp '" + peers.value("PEERS_CA") + "' '" + roots + "/test-ca.pem'").c_str()), 0);
    IncomingServerTest* known = make_test();
    EXPECT_TRUE(server_test_run(nullptr, known, "Test Incoming Server", nullptr, nullptr, nullptr));
    known->release();
    ASSERT_EQ(s.results.size(), 3u);
    EXPECT_TRUE(has(s.results[2], "There are 0 emails present.\r\nResult:  OK")) << s.results[2];
    EXPECT_FALSE(has(s.results[2], "To trust the issuer")) << s.results[2];
    ASSERT_TRUE(pf_cert_user_roots_location_set(nullptr));
    ASSERT_TRUE(tls_trust_store_set(peers.value("PEERS_CA").c_str()));
}

// --- The domain locator -----------------------------------------------------------

TEST(ServerTestsPeer, DomainLocatorFindsTiedMxHostsWithoutWindows)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    UnboundResolver settings(peers.port("DNS_PORT"));
    FakeNetWindows windows;
    DomainLocator* locator = new DomainLocator();
    ASSERT_TRUE(locator->locate("locate.example.test"));
    EXPECT_EQ(locator->code, 0);
    // Preference first, equal preferences by name: as dig's lines sorted.
    std::vector<std::string> lines = dig(peers.port("DNS_PORT"), "locate.example.test MX");
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        const int pa = std::stoi(a), pb = std::stoi(b);
        return pa != pb ? pa < pb : a.substr(a.find(' ')) < b.substr(b.find(' '));
    });
    std::string expected;
    for (const std::string& l : lines)
        expected += (expected.empty() ? "" : ";") + without_dot(l.substr(l.find(' ') + 1));
    EXPECT_EQ(str(locator->result_text), expected);
    EXPECT_EQ(expected, "mxa.locate.example.test;mxb.locate.example.test;mxc.locate.example.test");
    EXPECT_TRUE(net_fake::state().boxes.empty()); // show_success is off

    locator->show_success = true;
    ASSERT_TRUE(locator->locate("example.test"));
    ASSERT_EQ(net_fake::state().boxes.size(), 1u);
    EXPECT_EQ(net_fake::state().boxes[0].kind, NET_BOX_INFORMATION);
    EXPECT_EQ(net_fake::state().boxes[0].title, "Success");
    EXPECT_EQ(net_fake::state().boxes[0].text, "Domain resolved successfully.\r\n\r\nDomain: example.test\r\n"
                                               "Result: mail.example.test;mx2.example.test");
    locator->release();
}

TEST(ServerTestsPeer, DomainLocatorTimeoutAndCancel)
{
    DnsScriptPeer silent([](const std::string&, int) { return std::vector<DnsScriptPeer::Reply>{}; });
    FakeNetWindows windows;
    DomainLocator* locator = new DomainLocator();
    locator->resolver.set_server(IP_Address(127, 0, 0, 1));
    locator->resolver.set_port(silent.port());
    locator->resolver.mode = 0;
    locator->resolver.timeout_ms = 1000;
    EXPECT_FALSE(locator->locate("slow.example.test"));
    EXPECT_EQ(locator->code, DNS_ERROR_TIMEOUT);
    ASSERT_EQ(net_fake::state().boxes.size(), 1u);
    EXPECT_EQ(net_fake::state().boxes[0].kind, NET_BOX_ERROR);
    EXPECT_EQ(net_fake::state().boxes[0].text, "The DNS operation failed.\r\n\r\nDomain: slow.example.test\r\n"
                                               "Code 21: Timeout waiting for DNS server to respond");
    EXPECT_EQ(str(locator->box_text), net_fake::state().boxes[0].text);

    // Cancel in the dialog, which opens two seconds after the first call.
    net_fake::state().cancel_progress = true;
    locator->resolver.timeout_ms = 60000;
    EXPECT_FALSE(locator->locate("slow.example.test"));
    EXPECT_EQ(locator->code, DNS_ERROR_ABORTED);
    ASSERT_EQ(net_fake::state().progress_opened.size(), 1u);
    EXPECT_EQ(net_fake::state().progress_opened[0], "Resolving Domain|Locating slow.example.test");
    EXPECT_EQ(net_fake::state().progress_closed, 1);
    ASSERT_EQ(net_fake::state().boxes.size(), 2u);
    EXPECT_EQ(net_fake::state().boxes[1].title, "Aborted");
    EXPECT_EQ(net_fake::state().boxes[1].text, "The DNS operation was aborted by the user.");
    locator->release();
}

// --- The Locate Mail Server fetch --------------------------------------------------

TEST(ServerTestsPeer, LocateReportMatchesDig)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("DNS_PORT");
    UnboundResolver settings(port);
    LocateThread* t = new LocateThread();
    t->domain = make("locate.example.test");
    t->fetch();

    // The reference, built from dig's answers for the same names.
    const std::string domain_a = dig(port, "locate.example.test A").at(0);
    const std::string domain_ptr = without_dot(dig(port, "-x " + domain_a).at(0));
    const std::string domain_spf = unquoted(dig(port, "locate.example.test TXT").at(0));
    std::string expected = "Domain:\r\nlocate.example.test (" + domain_a + ")\r\n\r\nPTR record:\r\n" + domain_ptr +
                           "\r\n\r\nSPF record:\r\n" + domain_spf + "\r\n\r\nMail servers:\r\n";
    // The records as the server gives them (unbound keeps their order).
    const std::vector<std::string> mx = dig(port, "locate.example.test MX");
    std::string errors;
    for (const std::string& line : mx) {
        const std::string host = without_dot(line.substr(line.find(' ') + 1));
        const std::string a = dig(port, host + " A").at(0);
        expected += host + " (" + a + ")";
        const std::vector<std::string> spf = dig(port, host + " TXT");
        if (!spf.empty())
            expected += "\r\n   SPF: " + unquoted(spf[0]);
        const std::vector<std::string> ptr = dig(port, "-x " + a);
        if (!ptr.empty())
            expected += "\r\n   PTR: " + without_dot(ptr[0]);
        else
            errors += "Failed to get PTR record for " + a + ": code 16: Domain does not exist\r\n";
        expected += "\r\n   Priority: " + line.substr(0, line.find(' ')) + "\r\n";
    }
    expected += "\r\nDNS Servers:\r\n";
    for (const std::string& ns : dig(port, "locate.example.test NS")) {
        const std::string name = without_dot(ns);
        const std::vector<std::string> a = dig(port, name + " A");
        expected += name + (a.empty() ? "" : " (" + a[0] + ")") + "\r\n";
        if (a.empty())
            errors += "Failed to resolve " + name + ": code 16: Domain does not exist\r\n";
    }
    EXPECT_EQ(str(t->report), expected) << str(t->errors_text());

    // The PTR verdicts (records in the zone's order mxc, mxb, mxa): mxc has
    // none, mxb's names mxa (elsewhere), mxa's points back.
    ASSERT_EQ(t->mx_names.count, 3);
    EXPECT_EQ(str(*t->mx_names.at(0)), "mxc.locate.example.test");
    EXPECT_EQ(*t->mx_ptr_verdicts.at(0), LOCATE_PTR_NONE);
    EXPECT_EQ(*t->mx_ptr_verdicts.at(1), LOCATE_PTR_MISMATCH);
    const std::string mismatch = "The PTR record mxa.locate.example.test incorrectly resolves to 127.0.0.3 when it "
                                 "should resolve to 127.0.0.4";
    EXPECT_EQ(str(*t->mx_ptr_tips.at(1)), mismatch);
    EXPECT_EQ(*t->mx_ptr_verdicts.at(2), LOCATE_PTR_OK);
    EXPECT_EQ(str(*t->mx_ptr_tips.at(2)), "The PTR record correctly resolves back to 127.0.0.3");
    EXPECT_EQ(*t->mx_priorities.at(0), 20);
    EXPECT_EQ(*t->mx_priorities.at(2), 10);
    errors += mismatch + "\r\n";
    EXPECT_EQ(str(t->errors_text()), errors);
    EXPECT_EQ(t->ns_names.count, 2);
    EXPECT_TRUE(t->ns_addresses.at(1)->is_null());
    t->release();
}

TEST(ServerTestsPeer, LocateDomainWithoutMailServers)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    UnboundResolver settings(peers.port("DNS_PORT"));
    LocateThread* t = new LocateThread();
    t->domain = make("mail.example.test");
    t->fetch();
    EXPECT_EQ(str(t->report), "Domain:\r\nmail.example.test (127.0.0.1)\r\n\r\nPTR record:\r\nmail.example.test\r\n");
    const std::string errors = str(t->errors_text());
    EXPECT_TRUE(has(errors, "Failed to obtain MX records for mail.example.test: code ")) << errors;
    EXPECT_TRUE(has(errors, "Failed to obtain NS records for mail.example.test: code ")) << errors;
    EXPECT_EQ(t->mx_names.count, 0);
    t->release();
}
