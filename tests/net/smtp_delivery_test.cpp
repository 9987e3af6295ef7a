// Delivering a message: direct delivery to the MX hosts that a scripted DNS
// server names (preference ties, a dead first host, the retry limit, a null
// MX, a permanent refusal falling back to the configured server), the
// mandatory-direct rules, and the server list given back unchanged.
//
// The MX hosts are listened for on port 25 of addresses in 127.35.0.0/16,
// named in the zone by their dotted text so that no address look-up is
// needed; binding port 25 needs root, as the test machines run.

#include "net/kx_smtp.h"
#include "net/kx_smtp_ssl.h"

#include "dns_script_peer.h"
#include "message/kx_email.h"
#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "smtp_fake_server.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using test_net::dns_answer;
using test_net::dns_record;
using test_net::dns_wire_name;
using test_net::DnsScriptPeer;
using test_net::FakeSmtp;
using test_world::s8;
using test_world::str;

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string question_name(const std::string& query)
{
    std::string name;
    for (size_t i = 12; i < query.size() && query[i] != 0;) {
        const size_t n = static_cast<uint8_t>(query[i]);
        name += (name.empty() ? "" : ".") + query.substr(i + 1, n);
        i += n + 1;
    }
    return lower(name);
}

std::string rd_mx(int preference, const std::string& host)
{
    return std::string{char(preference >> 8), char(preference & 0xFF)} + dns_wire_name(host);
}

// MX records by domain; every other question gets an empty answer.
struct MxZone {
    std::map<std::string, std::vector<std::string>> mx;

    DnsScriptPeer::Script script() const
    {
        return [this](const std::string& query, int) {
            std::string records;
            int count = 0;
            const auto it = mx.find(question_name(query));
            const int type = (static_cast<uint8_t>(query[query.size() - 4]) << 8) |
                             static_cast<uint8_t>(query[query.size() - 3]);
            if (it != mx.end() && type == DNS_TYPE_MX)
                for (const std::string& rdata : it->second) {
                    records += dns_record(DNS_TYPE_MX, rdata);
                    count++;
                }
            return std::vector<DnsScriptPeer::Reply>{{dns_answer(query, 0, count, records), false}};
        };
    }
};

std::string ordinary(const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); }

class SmtpDelivery : public ::testing::Test {
protected:
    void SetUp() override { dns_caches_clear(); }
    void TearDown() override { dns_caches_clear(); }

    // A server on port 25 of address; the test is skipped where that port
    // cannot be had.
    std::unique_ptr<FakeSmtp> mx_host(const char* address, FakeSmtp::Script script = ordinary)
    {
        auto server = std::make_unique<FakeSmtp>(std::move(script), address, 25);
        return server;
    }

    void aim(SMTP_Connection& c, const DnsScriptPeer& dns)
    {
        c.resolver.set_server(IP_Address(127, 0, 0, 1));
        c.resolver.set_port(dns.port());
        c.resolver.timeout_ms = 3000;
        c.resolver.mode = 0;
        c.helo_domain = s8("client.test");
        c.socket.timeout_ms = 5000;
    }

    static void fill(Email& e, const std::vector<std::string>& to)
    {
        e.from = s8("a@b.test");
        for (const std::string& r : to)
            e.recipients.add(s8(r));
        e.mime = s8("From: a@b.test\r\nSubject: direct\r\n\r\nbody\r\n");
        e.transcript_on = true;
        e.direct_delivery = true;
    }
};

} // namespace

TEST_F(SmtpDelivery, TiesByNameADeadFirstHostAndTheListGivenBack)
{
    MxZone zone;
    // Equal preferences are tried in name order: .1 (nobody listens) first.
    zone.mx["ties.test"] = {rd_mx(10, "127.35.0.2"), rd_mx(10, "127.35.0.1"), rd_mx(20, "127.35.0.3")};
    DnsScriptPeer dns(zone.script());
    auto second = mx_host("127.35.0.2");
    auto third = mx_host("127.35.0.3");
    if (!second->ok() || !third->ok())
        GTEST_SKIP() << "port 25 on 127.35.0.0/16 cannot be bound here";
    FakeSmtp configured(ordinary);
    SMTP_SSL_Connection c;
    aim(c, dns);
    c.server_add(s8("relay.test"), static_cast<uint32_t>(configured.port()), 0, String(), String());
    Email email;
    fill(email, {"Someone <x@ties.test>"});
    ASSERT_TRUE(c.email_deliver(email, DELIVER_DIRECT_ONLY)) << str(email.error_transcript) << str(email.transcript);
    EXPECT_EQ(second->messages().size(), 1u);
    EXPECT_EQ(third->connections(), 0);
    EXPECT_EQ(configured.connections(), 0);
    const std::string transcript = str(email.transcript);
    EXPECT_NE(transcript.find(">Attempting direct delivery to ties.test\r\n"), std::string::npos);
    EXPECT_NE(transcript.find(">Found mail server(s): 127.35.0.1;127.35.0.2;127.35.0.3\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("for direct delivery"), std::string::npos);
    ASSERT_EQ(c.servers.count, 1);
    EXPECT_EQ(str(c.servers.at(0)->host), "relay.test");
    EXPECT_EQ(email.retry_deliveries, 0u);
}

TEST_F(SmtpDelivery, OnlyDirectRetriesPlusOneHostsAreTried)
{
    MxZone zone;
    // None of these listens.
    zone.mx["many.test"] = {rd_mx(1, "127.35.1.1"), rd_mx(2, "127.35.1.2"), rd_mx(3, "127.35.1.3"),
                            rd_mx(4, "127.35.1.4")};
    DnsScriptPeer dns(zone.script());
    FakeSmtp configured(ordinary);
    for (const bool only : {true, false}) {
        SCOPED_TRACE(only ? "direct only" : "configured server after");
        SMTP_SSL_Connection c;
        aim(c, dns);
        c.direct_retries = 1;
        c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(configured.port()), 0, String(), String());
        Email email;
        fill(email, {"x@many.test"});
        EXPECT_EQ(c.email_deliver(email, only ? DeliveryFlags(DELIVER_DIRECT_ONLY) : DeliveryFlags(0)), !only);
        const std::string transcript = str(email.transcript);
        EXPECT_NE(transcript.find("127.35.1.2"), std::string::npos);
        EXPECT_EQ(transcript.find("Connecting to 127.35.1.3"), std::string::npos);
        EXPECT_EQ(transcript.find(">Connecting to 127.35.1.3"), std::string::npos);
        EXPECT_EQ(c.servers.count, 1);
        EXPECT_EQ(configured.connections(), only ? 0 : 1);
        if (only) {
            EXPECT_EQ(email.error_code, 3007u) << "the last host's connect failure";
            EXPECT_EQ(email.recipient_flags.count, 0);
        }
    }
}

TEST_F(SmtpDelivery, ANullMxIsAPermanentFailureNeverTheDomainsAddress)
{
    MxZone zone;
    zone.mx["no-mail.test"] = {rd_mx(0, "")};
    DnsScriptPeer dns(zone.script());
    FakeSmtp configured(ordinary);
    {
        SMTP_SSL_Connection c;
        aim(c, dns);
        Email email;
        fill(email, {"x@no-mail.test"});
        EXPECT_FALSE(c.email_deliver(email, DELIVER_DIRECT_ONLY));
        EXPECT_EQ(email.error_code, 4510u);
        EXPECT_EQ(email.last_reply_code, 554u);
        EXPECT_EQ(str(email.error_brief), "Failed to find mail server");
        EXPECT_EQ(str(email.transcript).find("Connecting"), std::string::npos);
    }
    {
        // Without a server of its own, the failure stays the look-up's.
        SMTP_SSL_Connection c;
        aim(c, dns);
        Email email;
        fill(email, {"x@no-mail.test"});
        EXPECT_FALSE(c.email_deliver(email, 0));
        EXPECT_EQ(email.error_code, 4510u);
    }
    {
        // A relay of the user's own still gets it (and answers for it).
        SMTP_SSL_Connection c;
        aim(c, dns);
        c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(configured.port()), 0, String(), String());
        Email email;
        fill(email, {"x@no-mail.test"});
        EXPECT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
        EXPECT_NE(str(email.transcript).find(">Retrying....\r\n"), std::string::npos);
        EXPECT_EQ(configured.messages().size(), 1u);
    }
}

TEST_F(SmtpDelivery, APermanentRefusalOnAnMxGoesStraightToTheConfiguredServer)
{
    MxZone zone;
    zone.mx["strict.test"] = {rd_mx(10, "127.35.2.1"), rd_mx(20, "127.35.2.2")};
    DnsScriptPeer dns(zone.script());
    auto refusing = mx_host("127.35.2.1", [](const FakeSmtp::Event& e) {
        if (e.line.rfind("RCPT", 0) == 0)
            return std::string("550 5.7.1 no direct mail from dynamic addresses\r\n");
        return FakeSmtp::ordinary(e);
    });
    auto never = mx_host("127.35.2.2");
    if (!refusing->ok() || !never->ok())
        GTEST_SKIP() << "port 25 on 127.35.0.0/16 cannot be bound here";
    // Two configured servers: the first of them takes the message, the
    // second is never needed.
    FakeSmtp configured(ordinary);
    FakeSmtp backup(ordinary);
    SMTP_SSL_Connection c;
    aim(c, dns);
    c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(configured.port()), 0, String(), String());
    c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(backup.port()), 0, String(), String());
    Email email;
    fill(email, {"x@strict.test"});
    ASSERT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    EXPECT_EQ(never->connections(), 0);
    EXPECT_EQ(configured.messages().size(), 1u);
    EXPECT_EQ(backup.connections(), 0);
    EXPECT_EQ(c.servers.count, 2);
    EXPECT_EQ(email.error_code, 4590u) << "the earlier attempt's error stays";
}

TEST_F(SmtpDelivery, MandatoryDirectDeliveryRules)
{
    MxZone zone;
    DnsScriptPeer dns(zone.script());
    FakeSmtp configured(ordinary);
    {
        SMTP_SSL_Connection c;
        aim(c, dns);
        c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(configured.port()), 0, String(), String());
        Email email;
        fill(email, {"x@one.test", "y@two.test"});
        EXPECT_FALSE(c.email_deliver(email, DELIVER_DIRECT_ONLY));
        EXPECT_EQ(email.error_code, 4518u);
    }
    {
        SMTP_SSL_Connection c;
        aim(c, dns);
        Email email;
        fill(email, {"nodomain"});
        EXPECT_FALSE(c.email_deliver(email, DELIVER_DIRECT_ONLY));
        EXPECT_EQ(email.error_code, 4509u);
    }
    {
        SMTP_SSL_Connection c;
        aim(c, dns);
        Email email;
        fill(email, {});
        EXPECT_FALSE(c.email_deliver(email, 0));
        EXPECT_EQ(email.error_code, 4505u);
        Email nobody;
        fill(nobody, {"x@one.test"});
        nobody.from.clear();
        EXPECT_FALSE(c.email_deliver(nobody, 0));
        EXPECT_EQ(nobody.error_code, 4504u);
    }
    EXPECT_EQ(configured.connections(), 0);
}
