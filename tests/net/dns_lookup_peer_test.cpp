// The DNS look-ups against unbound on loopback (tests/peers), with dig asked
// the same questions as the reference: addresses through a CNAME, MX order
// with preference ties, the null MX and a localhost-only MX, NS, PTR, TXT
// split into strings, the answer too big for UDP that is asked again over
// TCP, and a block list with its error answer; then the same look-ups
// through the system resolver path, pointed at the same server.

#include "net/kx_dns_lookup.h"

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_statistics.h"
#include "platform/net/pf_dns.h"
#include "tests/support/dig_answers.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kx;

namespace {

String text(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

int dns_port()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    EXPECT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("DNS_PORT");
    EXPECT_NE(port, 0) << "peers.env has no DNS_PORT";
    return port;
}

// dig's short answer lines for the question ("name TYPE" or "-x address").
std::vector<std::string> dig(const std::string& question) { return test_support::dig_short(dns_port(), question); }

std::string without_dot(std::string name)
{
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// dig's TXT line ("a" "b") as the client joins one record: the strings with
// one space between them.
std::string txt_as_client(const std::string& line)
{
    std::string out;
    bool in = false, first = true;
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        if (c == '"') {
            if (!in && !first)
                out += ' ';
            in = !in;
            first = false;
        } else if (in) {
            if (c == '\\' && i + 1 < line.size())
                out += line[++i];
            else
                out += c;
        }
    }
    return out;
}

// dig's MX lines sorted as the client sorts them, joined with ";".
std::string mx_as_client(const std::vector<std::string>& lines)
{
    std::vector<std::pair<int, std::string>> records;
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        records.push_back({std::stoi(line.substr(0, space)), without_dot(line.substr(space + 1))});
    }
    std::sort(records.begin(), records.end());
    std::string out;
    for (const auto& r : records)
        out += (out.empty() ? "" : ";") + r.second;
    return out;
}

class DnsLookupPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        dns_caches_clear();
        dns_statistics_reset();
        resolver.set_server(IP_Address(127, 0, 0, 1));
        resolver.set_port(dns_port());
        resolver.timeout_ms = 5000;
        resolver.mode = 0;
    }
    void TearDown() override { dns_caches_clear(); }

    DNS_Resolver resolver;
};

} // namespace

TEST_F(DnsLookupPeer, AddressesAsDigSeesThem)
{
    for (const char* name : {"mail.example.test", "mx2.example.test", "alias.example.test", "x1.bench.example.test"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> ref = dig(std::string(name) + " A");
        ASSERT_FALSE(ref.empty());
        IP_Address out, ref_address;
        if (!ref_address.parse(ref.back().c_str(), true)) {
            // Only the CNAME came (this server does not follow it): the
            // client passes it over and finds no address either.
            EXPECT_EQ(resolver.lookup_a(text(name), out, 0), DNS_ERROR_NO_INFORMATION);
            continue;
        }
        ASSERT_EQ(resolver.lookup_a(text(name), out, 0), 0);
        EXPECT_EQ(out.to_value(), ref_address.to_value());
    }
    IP_Address out;
    EXPECT_EQ(resolver.lookup_a(text("nosuch.example.test"), out, 0), DNS_ERROR_NAME);
    EXPECT_TRUE(dig("nosuch.example.test A").empty());
    // Outside the test zones the server refuses.
    EXPECT_EQ(resolver.lookup_a(text("www.debian.org"), out, 0), DNS_ERROR_REFUSED);
}

TEST_F(DnsLookupPeer, MailServersAsDigSeesThem)
{
    for (const char* domain : {"example.test", "ties.example.test"}) {
        SCOPED_TRACE(domain);
        String out;
        ASSERT_EQ(resolver.lookup_mx(text(domain), out, DNS_LOOKUP_ALL_HOSTS), 0);
        EXPECT_EQ(str(out), mx_as_client(dig(std::string(domain) + " MX")));
    }
    String out;
    ASSERT_EQ(resolver.lookup_mx(text("ties.example.test"), out, DNS_LOOKUP_ALL_HOSTS), 0);
    EXPECT_EQ(str(out), "a.ties.example.test;c.ties.example.test;b.ties.example.test");
    ASSERT_EQ(resolver.lookup_mx(text("TIES.example.test"), out, 0), 0);
    EXPECT_EQ(str(out), "a.ties.example.test");
    EXPECT_EQ(dns_statistics().mx_cache_hits.load(), 2u);

    // The null MX: dig shows "0 .", and the client refuses to fall back to
    // the domain's own address (which the zone has).
    EXPECT_EQ(dig("nullmx.example.test MX"), std::vector<std::string>{"0 ."});
    EXPECT_EQ(dig("nullmx.example.test A"), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(resolver.lookup_mx(text("nullmx.example.test"), out, 0), DNS_ERROR_NO_INFORMATION);
    EXPECT_EQ(str(out), "");

    // Only localhost: the domain itself, or 4 without the fall-back.
    EXPECT_EQ(dig("lomx.example.test MX"), std::vector<std::string>{"10 localhost."});
    ASSERT_EQ(resolver.lookup_mx(text("lomx.example.test"), out, 0), 0);
    EXPECT_EQ(str(out), "lomx.example.test");
    EXPECT_EQ(resolver.lookup_mx(text("lomx.example.test"), out, DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_NO_DOMAIN_FALLBACK),
              DNS_ERROR_NO_INFORMATION);
}

TEST_F(DnsLookupPeer, NameServersPointersAndTexts)
{
    std::vector<std::string> ns = dig("example.test NS");
    for (std::string& n : ns)
        n = without_dot(n);
    std::sort(ns.begin(), ns.end());
    std::string expected;
    for (const std::string& n : ns)
        expected += (expected.empty() ? "" : ";") + n;
    String out;
    ASSERT_EQ(resolver.lookup_ns(text("example.test"), out), 0);
    EXPECT_EQ(str(out), expected);

    const std::vector<std::string> ptr = dig("-x 127.0.0.2");
    ASSERT_EQ(ptr.size(), 1u);
    ASSERT_EQ(resolver.lookup_ptr(IP_Address(127, 0, 0, 2), out), 0);
    EXPECT_EQ(str(out), without_dot(ptr[0]));

    for (const char* name : {"split.example.test", "long.example.test", "example.test"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> ref = dig(std::string(name) + " TXT");
        ASSERT_EQ(ref.size(), 1u);
        ASSERT_EQ(resolver.lookup_txt(text(name), out), 0);
        EXPECT_EQ(str(out), txt_as_client(ref[0]));
    }
    ASSERT_EQ(resolver.lookup_spf(text("example.test"), out), 0);
    EXPECT_EQ(str(out), "v=spf1 ip4:127.0.0.0/8 -all");
    EXPECT_EQ(resolver.lookup_spf(text("split.example.test"), out), DNS_ERROR_NO_INFORMATION);
}

TEST_F(DnsLookupPeer, AnAnswerTooBigForUdpComesOverTcp)
{
    const std::vector<std::string> ref = dig("big.example.test TXT");
    ASSERT_EQ(ref.size(), 1u);
    String out;
    ASSERT_EQ(resolver.lookup_txt(text("big.example.test"), out), 0);
    EXPECT_EQ(out.length, 6 * 255 + 5);
    EXPECT_EQ(str(out), txt_as_client(ref[0]));
    EXPECT_EQ(dns_statistics().truncations.load(), 1u);
}

TEST_F(DnsLookupPeer, BlockListAnswersAsDigSeesThem)
{
    const struct {
        int last_octet;
        const char* dig_answer;
        int code;
    } rows[] = {
        {1, "127.0.0.2", 0},                          // listed
        {2, "127.255.255.254", DNS_ERROR_REFUSED},    // the list's error answer
        {3, "10.0.0.3", DNS_ERROR_BAD_RESPONSE},      // no block-list answer
        {4, "", DNS_ERROR_NAME},                      // not listed
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.last_octet);
        const std::vector<std::string> ref = dig(std::to_string(row.last_octet) + ".2.0.192.bl.example.test A");
        EXPECT_EQ(ref.empty() ? std::string() : ref[0], row.dig_answer);
        EXPECT_EQ(resolver.blocklist_check("bl.example.test", IP_Address(192, 0, 2, row.last_octet)), row.code);
    }
}

TEST_F(DnsLookupPeer, TheSystemPathCachesCountsAndShapesAlike)
{
    const uint32_t loopback = 0x7F000001;
    pf_dns_query_servers_set(&loopback, 1, dns_port());
    resolver.mode = 2; // always the system resolver
    ASSERT_TRUE(resolver.uses_system_resolver());

    String out;
    // Asked for the first host only, cached whole: a later caller wanting
    // every host gets them from the cache.
    ASSERT_EQ(resolver.lookup_mx(text("ties.example.test"), out, 0), 0);
    EXPECT_EQ(str(out), "a.ties.example.test");
    String cached;
    ASSERT_TRUE(dns_mx_cache_find(text("ties.example.test"), cached, false));
    EXPECT_EQ(str(cached), mx_as_client(dig("ties.example.test MX")));

    EXPECT_EQ(resolver.lookup_mx(text("nullmx.example.test"), out, DNS_LOOKUP_NO_CACHE_READ), DNS_ERROR_NO_INFORMATION);
    ASSERT_EQ(resolver.lookup_mx(text("lomx.example.test"), out, 0), 0);
    EXPECT_EQ(str(out), "lomx.example.test");
    EXPECT_EQ(resolver.lookup_mx(text("nosuch.example.test"), out, DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_NO_DOMAIN_FALLBACK),
              DNS_ERROR_NAME);

    ASSERT_EQ(resolver.lookup_ns(text("example.test"), out), 0);
    EXPECT_EQ(str(out), "ns1.example.test;ns2.example.test");
    ASSERT_EQ(resolver.lookup_ptr(IP_Address(127, 0, 0, 1), out), 0);
    EXPECT_EQ(str(out), "mail.example.test");
    ASSERT_EQ(resolver.lookup_spf(text("example.test"), out), 0);
    EXPECT_EQ(str(out), "v=spf1 ip4:127.0.0.0/8 -all");
    Vector<DNS_Response> records;
    ASSERT_EQ(resolver.lookup_mx_records(text("example.test"), records), 0);
    EXPECT_EQ(records.count, 2);

    const DnsStatistics& s = dns_statistics();
    EXPECT_EQ(s.queries.load(), 8u);
    EXPECT_EQ(s.mx_lookups.load(), 4u);
    // The name that does not exist is the one failure; "no records" is none.
    EXPECT_EQ(s.failures.load(), 1u);
    EXPECT_EQ(s.mx_failures.load(), 1u);
    pf_dns_query_servers_set(nullptr, 0, 0);
}
