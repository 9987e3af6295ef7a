// Against the real peers (tests/peers): the common server tests over a
// provider table of three rows that share the loopback host test it once
// per protocol (Dovecot's POP3 and IMAP4, the SMTP recorder), in the two
// windows titled as the command titles them (recorded through the server
// test windows' hooks); and the Create Mailbox wizard's MX look-up through
// unbound's test zone.

#include "client/common_servers.h"
#include "client/create_mailbox_wizard.h"
#include "client/mail_provider.h"
#include "net/kx_dns_cache.h"
#include "net/kx_tls.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/net/net_windows_fake.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

std::string str(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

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

std::vector<std::string> g_titles;
bool titled_result(WindowBase* owner, const char* title, const Icon* icon, const char* document, const char* topic,
                   const char* transcript, const char* tally, int kind)
{
    g_titles.push_back(title ? title : "");
    return net_fake::result_show(owner, title, icon, document, topic, transcript, tally, kind);
}

TEST(CommonServersPeer, ThreeRowsSharingOneHostTestItOncePerProtocol)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    UnboundResolver dns(peers.port("DNS_PORT"));
    net_fake::FakeNetWindows windows;
    windows.calls_.result_show = titled_result;
    (void)net_window_calls_set(&windows.calls_);
    g_titles.clear();
    // Dovecot's POP3 and IMAP4 with STLS/STARTTLS, the recorder's SMTP with
    // STARTTLS: the same host in every row, one row with SMTP only.
    const int pop3 = peers.port("POP3_PORT"), imap = peers.port("IMAP_PORT"), smtp = peers.port("SMTP_PORT");
    const MailProvider rows[] = {
        {"one.example.test", "localhost", pop3, "localhost", imap, "localhost", smtp},
        {"two.example.test", "localhost", pop3, "localhost", imap, " localhost ", smtp},
        {"three.example.test", "", 0, "", 0, "localhost", smtp},
        {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    provider_table_set(rows);
    common_servers_test(nullptr);
    provider_table_set(nullptr);

    const net_fake::State& s = net_fake::state();
    EXPECT_EQ(g_titles, (std::vector<std::string>{"Test Common Incoming", "Test Common SMTP"}));
    ASSERT_EQ(s.results.size(), 2u);
    const std::string& in = s.results[0];
    EXPECT_EQ(occurrences(in, "Server: localhost\r\n"), 2) << in;
    EXPECT_EQ(occurrences(in, "Protocol: POP3\r\n"), 1) << in;
    EXPECT_EQ(occurrences(in, "Protocol: IMAP4\r\n"), 1) << in;
    EXPECT_NE(in.find("IP (port): 127.0.0.1 (" + std::to_string(pop3) + ")"), std::string::npos) << in;
    // Both answered over TLS; with no login given neither counts as passed.
    EXPECT_EQ(occurrences(in, "SSL TLSv1."), 2) << in;
    const std::string& out = s.results[1];
    EXPECT_EQ(occurrences(out, "Server: localhost\r\n"), 1) << out;
    EXPECT_EQ(s.latch_taken, 2);
    EXPECT_EQ(s.latch_released, 2);
}

TEST(CommonServersPeer, TheWizardsMxLookUpTakesTheZonesHostsAndNeverTheDomainItself)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    UnboundResolver dns(peers.port("DNS_PORT"));
    MailboxWizardHost& host = mailbox_wizard_host();
    const String both = host.mx_lookup(String::from_cstr("example.test"));
    EXPECT_EQ(str(both), "mail.example.test;mx2.example.test");
    EXPECT_EQ(str(mx_first_host(both)), "mail.example.test");
    // An address only (no MX records): nothing is proposed.
    EXPECT_EQ(str(host.mx_lookup(String::from_cstr("mail.example.test"))), "");
    // A null MX: the domain takes no mail.
    EXPECT_EQ(str(host.mx_lookup(String::from_cstr("nullmx.example.test"))), "");
}

} // namespace
