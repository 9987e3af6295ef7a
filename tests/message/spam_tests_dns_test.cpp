// The DNS tests of a spam run against a scripted DNS server on loopback:
// relays and link hosts on block lists, hosts that do not resolve, a link
// host that is also a relay, the gate before the tests, the stop at the
// limit, the cap on link hosts and the time budget.

#include "message/kx_spam.h"

#include "message/kx_cracked_email.h"
#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_unresolvable_hosts.h"

#include "tests/net/dns_script_peer.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

using test_net::dns_answer;
using test_net::dns_record;
using test_net::DnsScriptPeer;
using test_world::s8;
using test_world::str;

namespace {

std::string question_name(const std::string& query)
{
    std::string name;
    size_t i = 12;
    while (i < query.size() && query[i] != 0) {
        const size_t n = static_cast<uint8_t>(query[i]);
        if (!name.empty())
            name += '.';
        name += query.substr(i + 1, n);
        i += n + 1;
    }
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::string rd_a(int a, int b, int c, int d) { return std::string{char(a), char(b), char(c), char(d)}; }

// Names with an A record; every other name does not exist. A name mapped
// to the empty text gets no answer at all.
struct Zone {
    std::map<std::string, std::string> a;
    DnsScriptPeer::Script script() const
    {
        return [this](const std::string& query, int) {
            const auto it = a.find(question_name(query));
            if (it == a.end())
                return std::vector<DnsScriptPeer::Reply>{{dns_answer(query, 3, 0, ""), false}};
            if (it->second.empty())
                return std::vector<DnsScriptPeer::Reply>{};
            return std::vector<DnsScriptPeer::Reply>{{dns_answer(query, 0, 1, dns_record(DNS_TYPE_A, it->second)), false}};
        };
    }
};

SpamSettings dns_settings(int port)
{
    SpamSettings w;
    w.dns_servers.add(IP_Address(127, 0, 0, 1));
    w.dns_port = port;
    return w;
}

std::string message_with(const std::string& received, const std::string& body)
{
    return received + "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n" + body + "\r\n";
}

class SpamDnsTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        dns_caches_clear();
        unresolvable_hosts_clear();
        // Relays: 198.51.100.7 is on the second list, 203.0.113.1 on none.
        zone.a["7.100.51.198.bl2.test"] = rd_a(127, 0, 0, 2);
        // Link hosts.
        zone.a["listed.example"] = rd_a(203, 0, 113, 5);
        zone.a["5.113.0.203.bl1.test"] = rd_a(127, 0, 0, 4);
        zone.a["clean.example"] = rd_a(203, 0, 113, 6);
        zone.a["relay.example"] = rd_a(198, 51, 100, 7);
        // A list answering outside 127.0.0.0/8 lists nothing.
        zone.a["rewritten.example"] = rd_a(203, 0, 113, 8);
        zone.a["8.113.0.203.bl1.test"] = rd_a(198, 18, 0, 1);
    }
    void TearDown() override
    {
        dns_caches_clear();
        unresolvable_hosts_clear();
    }

    // Tests 18 and 19 on the message, with the gate between and before
    // them as the run has it.
    std::string run_dns(const std::string& text, const SpamSettings& w, int flags, int start_score)
    {
        message.crack(s8(text));
        filter.settings_set(w);
        filter.blacklists_set(s8("bl1.test; bl2.test"));
        run = std::make_unique<SpamRun>();
        filter.snapshot_take(*run);
        run->message = &message;
        run->flags = flags;
        run->score = start_score;
        filter.fields_build(*run);
        auto gate_open = [this] { return (run->flags & SPAM_RUN_FULL_REPORT) || run->score < run->dns_limit(); };
        if (gate_open())
            filter.test_route_blacklists(*run);
        if (gate_open())
            filter.test_link_hosts(*run);
        return str(run->header_text);
    }

    Zone zone;
    CrackedEmail message;
    SpamFilter filter;
    std::unique_ptr<SpamRun> run;
};

const std::string k_received = "Received: from a (a.example [198.51.100.7]) by b (b.example [203.0.113.1])\r\n"
                               "Received: from lan ([192.168.1.5]) by a\r\n";

} // namespace

TEST_F(SpamDnsTests, RelaysAndLinkHosts)
{
    DnsScriptPeer peer(zone.script());
    const std::string lines = run_dns(
        message_with(k_received, "<body><a href=\"http://Listed.example/\">a</a> <a href=\"http://clean.example/\">b</a>"
                                 " <a href=\"http://gone.example/\">c</a> <a href=\"http://relay.example/\">d</a>"
                                 " <a href=\"http://203.0.113.6/\">e</a> <a href=\"http://rewritten.example/\">f</a>"
                                 " <a href=\"http://clean.example/again\">g</a></body>"),
        dns_settings(peer.port()), SPAM_RUN_REPORT_ALL, 0);
    EXPECT_EQ(lines, "X-Spam-Clause: 90; routed through blacklisted server 198.51.100.7\r\n"
                     "X-Spam-Clause: route thru 203.0.113.1 not blacklisted\r\n"
                     "X-Spam-Clause: hyperlink to 203.0.113.6 not blacklisted\r\n"
                     "X-Spam-Clause: hyperlink to clean.example (203.0.113.6) not blacklisted\r\n"
                     "X-Spam-Clause: 65; hyperlink to gone.example does not resolve to an IP address\r\n"
                     "X-Spam-Clause: 90; hyperlink to blacklisted domain listed.example (203.0.113.5)\r\n"
                     "X-Spam-Clause: 0; hyperlink to relay.example (198.51.100.7) was already tested as a route\r\n"
                     "X-Spam-Clause: hyperlink to rewritten.example (203.0.113.8) not blacklisted\r\n");
    EXPECT_EQ(run->score, 90 + 65 + 90);
    // The private relay is never asked about, and each name once.
    for (const std::string& q : peer.queries())
        EXPECT_EQ(question_name(q).find("168.192"), std::string::npos);
}

TEST_F(SpamDnsTests, GateAndLimit)
{
    DnsScriptPeer peer(zone.script());
    const std::string body = "<body><a href=\"http://listed.example/\">a</a></body>";
    // Threshold 100 and both awards 25: a score of 150 skips both tests...
    EXPECT_EQ(run_dns(message_with(k_received, body), dns_settings(peer.port()), 0, 150), "");
    EXPECT_EQ(peer.queries().size(), 0u);
    // ...unless the full report is asked for; then each walk stops after
    // its first finding past the limit unless every finding is asked for.
    EXPECT_EQ(run_dns(message_with(k_received, body), dns_settings(peer.port()), SPAM_RUN_FULL_REPORT, 150),
              "X-Spam-Clause: 90; routed through blacklisted server 198.51.100.7\r\n"
              "X-Spam-Clause: 90; hyperlink to blacklisted domain listed.example (203.0.113.5)\r\n");
    EXPECT_EQ(run_dns(message_with(k_received, body), dns_settings(peer.port()), SPAM_RUN_FULL_REPORT | SPAM_RUN_REPORT_ALL, 150),
              "X-Spam-Clause: 90; routed through blacklisted server 198.51.100.7\r\n"
              "X-Spam-Clause: route thru 203.0.113.1 not blacklisted\r\n"
              "X-Spam-Clause: 90; hyperlink to blacklisted domain listed.example (203.0.113.5)\r\n");
    // Below the limit, the listed relay brings the score to it: the route
    // walk ends there and the link hosts are not asked.
    EXPECT_EQ(run_dns(message_with(k_received, body), dns_settings(peer.port()), 0, 70),
              "X-Spam-Clause: 90; routed through blacklisted server 198.51.100.7\r\n");
    EXPECT_EQ(run->score, 160);
}

TEST_F(SpamDnsTests, SwitchedOffParts)
{
    DnsScriptPeer peer(zone.script());
    const std::string body = "<body><a href=\"http://gone.example/\">a</a> <a href=\"http://relay.example/\">b</a></body>";
    SpamSettings w = dns_settings(peer.port());
    w.route_blacklist_penalty = 0;
    // Without the route test no address counts as a relay.
    EXPECT_EQ(run_dns(message_with(k_received, body), w, 0, 0),
              "X-Spam-Clause: 65; hyperlink to gone.example does not resolve to an IP address\r\n"
              "X-Spam-Clause: 90; hyperlink to blacklisted domain relay.example (198.51.100.7)\r\n");
    w.link_blacklist_penalty = 0;
    EXPECT_EQ(run_dns(message_with(k_received, body), w, 0, 0),
              "X-Spam-Clause: 65; hyperlink to gone.example does not resolve to an IP address\r\n");
    w.unresolvable_link_penalty = 0;
    const size_t asked = peer.queries().size();
    EXPECT_EQ(run_dns(message_with(k_received, body), w, 0, 0), "");
    EXPECT_EQ(peer.queries().size(), asked);
}

TEST_F(SpamDnsTests, LinkHostsAreCapped)
{
    DnsScriptPeer peer(zone.script());
    std::string body = "<body>";
    for (int i = 0; i < 60; ++i)
        body += "<a href=\"http://h" + std::to_string(100 + i) + ".example/\">x</a> ";
    SpamSettings w = dns_settings(peer.port());
    w.route_blacklist_penalty = 0;
    w.unresolvable_link_penalty = 1;
    run_dns(message_with("", body + "</body>"), w, SPAM_RUN_REPORT_ALL, 0);
    EXPECT_EQ(run->score, SPAM_LINK_HOSTS_MAX);
    EXPECT_EQ(peer.queries().size(), static_cast<size_t>(SPAM_LINK_HOSTS_MAX));
}

TEST_F(SpamDnsTests, TimeBudgetEndsTheWalks)
{
    // A server that never answers the link hosts: once the budget is spent
    // no further host is asked and none is called unresolvable for it.
    for (int i = 0; i < 10; ++i)
        zone.a["slow" + std::to_string(i) + ".example"] = "";
    DnsScriptPeer peer(zone.script());
    std::string body = "<body>";
    for (int i = 0; i < 10; ++i)
        body += "<a href=\"http://slow" + std::to_string(i) + ".example/\">x</a> ";
    SpamSettings w = dns_settings(peer.port());
    w.route_blacklist_penalty = 0;
    w.dns_budget_ms = 300;
    const std::string lines = run_dns(message_with("", body + "</body>"), w, 0, 0);
    EXPECT_EQ(lines, "");
    EXPECT_EQ(run->score, 0);
    EXPECT_LE(peer.queries().size(), 2u);
}
