// The DNS look-ups against a scripted server on loopback: the local
// shortcuts, MX ordering and fall-backs (the null MX included), the caches
// and their hour on a clock the test moves, TXT, NS, PTR and SPF shaping,
// block-list answers, the system path's stale-cache rule, and the counters.

#include "net/kx_dns_lookup.h"

#include "dns_script_peer.h"
#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_statistics.h"
#include "net/kx_unresolvable_hosts.h"
#include "platform/time/pf_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace kx;
using test_net::dns_answer;
using test_net::dns_record;
using test_net::dns_wire_name;
using test_net::DnsScriptPeer;

namespace {

String text(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// The clock the caches and the exchange read: the real one plus an offset
// the test moves forward.
int64_t g_offset_ms = 0;
uint32_t shifted_ticks()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + g_offset_ms);
}

// The question of a query: its name in dotted form (as sent) and its type.
struct Question {
    std::string name;
    int type = 0;
};

Question question_of(const std::string& query)
{
    Question q;
    size_t i = 12;
    while (i < query.size() && query[i] != 0) {
        const size_t n = static_cast<uint8_t>(query[i]);
        if (!q.name.empty())
            q.name += '.';
        q.name += query.substr(i + 1, n);
        i += n + 1;
    }
    if (i + 2 < query.size())
        q.type = (static_cast<uint8_t>(query[i + 1]) << 8) | static_cast<uint8_t>(query[i + 2]);
    return q;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Record data.
std::string rd_a(int a, int b, int c, int d) { return std::string{char(a), char(b), char(c), char(d)}; }
std::string rd_mx(int preference, const std::string& host)
{
    return std::string{char(preference >> 8), char(preference & 0xFF)} + dns_wire_name(host);
}
std::string rd_txt(const std::vector<std::string>& strings)
{
    std::string out;
    for (const std::string& s : strings)
        out += static_cast<char>(s.size()) + s;
    return out;
}

// A zone the scripted server answers from: (lower-cased name, type) to the
// records, or to an RCODE when the name is listed in rcodes.
struct Zone {
    std::map<std::pair<std::string, int>, std::vector<std::pair<int, std::string>>> records;
    std::map<std::string, int> rcodes;

    void add(const std::string& name, int type, const std::string& rdata, int record_type = 0)
    {
        records[{name, type}].push_back({record_type ? record_type : type, rdata});
    }

    DnsScriptPeer::Script script() const
    {
        return [this](const std::string& query, int) {
            const Question q = question_of(query);
            const auto rc = rcodes.find(lower(q.name));
            if (rc != rcodes.end())
                return std::vector<DnsScriptPeer::Reply>{{dns_answer(query, rc->second, 0, ""), false}};
            const auto it = records.find({lower(q.name), q.type});
            std::string rrs;
            int count = 0;
            if (it != records.end())
                for (const auto& [type, rdata] : it->second) {
                    rrs += dns_record(type, rdata);
                    count++;
                }
            return std::vector<DnsScriptPeer::Reply>{{dns_answer(query, 0, count, rrs), false}};
        };
    }
};

// A resolver that asks only the scripted server.
void aim(DNS_Resolver& r, int port)
{
    r.set_server(IP_Address(127, 0, 0, 1));
    r.set_port(port);
    r.timeout_ms = 3000;
    r.mode = 0;
}

uint32_t stat(std::atomic<uint32_t> DnsStatistics::*counter) { return (dns_statistics().*counter).load(); }

class DnsLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_offset_ms = 0;
        previous_ = pf_tick_source_set(shifted_ticks);
        dns_caches_clear();
        dns_statistics_reset();
    }
    void TearDown() override
    {
        dns_caches_clear();
        dns_statistics_reset();
        pf_tick_source_set(previous_);
    }

private:
    pf_tick_source previous_ = nullptr;
};

} // namespace

TEST_F(DnsLookup, LocalhostAndDottedAddressesAnswerWithoutAQuery)
{
    DNS_Resolver r;
    r.set_server(IP_Address(127, 0, 0, 1));
    r.set_port(9); // nothing may be asked
    r.mode = 0;
    const struct {
        const char* name;
        IP_Address expected;
    } rows[] = {
        {"LocalHost", IP_Address(127, 0, 0, 1)},
        {"localhost", IP_Address(127, 0, 0, 1)},
        {"10.1.2.3", IP_Address(10, 1, 2, 3)},
    };
    for (const auto& row : rows) {
        IP_Address out;
        EXPECT_EQ(r.lookup_a(text(row.name), out, 0), 0) << row.name;
        EXPECT_EQ(out.to_value(), row.expected.to_value()) << row.name;
    }
    EXPECT_EQ(dns_query_count(), 0);
    EXPECT_EQ(stat(&DnsStatistics::a_lookups), 0u);
}

TEST_F(DnsLookup, AddressesCnamesCacheAndFailures)
{
    Zone zone;
    zone.add("www.example.test", DNS_TYPE_A, dns_wire_name("host.example.test"), DNS_TYPE_CNAME);
    zone.add("www.example.test", DNS_TYPE_A, rd_a(0, 0, 0, 0));
    zone.add("www.example.test", DNS_TYPE_A, rd_a(192, 0, 2, 7));
    zone.add("cname-only.example.test", DNS_TYPE_A, dns_wire_name("host.example.test"), DNS_TYPE_CNAME);
    zone.rcodes["nosuch.example.test"] = 3;
    DnsScriptPeer peer(zone.script());
    DNS_Resolver r;
    aim(r, peer.port());

    IP_Address out;
    // The CNAME and the null address before the real one are passed over.
    ASSERT_EQ(r.lookup_a(text("WWW.example.test"), out, 0), 0);
    EXPECT_EQ(out.to_value(), IP_Address(192, 0, 2, 7).to_value());
    out = IP_Address();
    ASSERT_EQ(r.lookup_a(text("www.example.test"), out, 0), 0);
    EXPECT_EQ(out.to_value(), IP_Address(192, 0, 2, 7).to_value());
    EXPECT_EQ(peer.queries().size(), 1u);
    EXPECT_EQ(stat(&DnsStatistics::a_cache_hits), 1u);
    // Flag 1 asks again; flag 2 leaves the cache alone.
    ASSERT_EQ(r.lookup_a(text("www.example.test"), out, DNS_LOOKUP_NO_CACHE_READ), 0);
    EXPECT_EQ(peer.queries().size(), 2u);
    dns_caches_clear();
    ASSERT_EQ(r.lookup_a(text("www.example.test"), out, DNS_LOOKUP_NO_CACHE_WRITE), 0);
    EXPECT_EQ(dns_a_cache_count(), 0);

    EXPECT_EQ(r.lookup_a(text("cname-only.example.test"), out, 0), DNS_ERROR_NO_INFORMATION);
    EXPECT_TRUE(out.is_null());
    EXPECT_EQ(r.lookup_a(text("nosuch.example.test"), out, 0), DNS_ERROR_NAME);
    EXPECT_EQ(stat(&DnsStatistics::a_lookups), 6u);
    EXPECT_EQ(stat(&DnsStatistics::a_failures), 2u);
}

TEST_F(DnsLookup, MailServersInPreferenceThenByteOrder)
{
    Zone zone;
    // Received as (20, b), (10, c), (10, a).
    zone.add("example.test", DNS_TYPE_MX, rd_mx(20, "b.example.test"));
    zone.add("example.test", DNS_TYPE_MX, rd_mx(10, "c.example.test"));
    zone.add("example.test", DNS_TYPE_MX, rd_mx(10, "a.example.test"));
    zone.add("upper.test", DNS_TYPE_MX, rd_mx(5, "MX.Upper.TEST"));
    DnsScriptPeer peer(zone.script());
    DNS_Resolver r;
    aim(r, peer.port());

    String out;
    ASSERT_EQ(r.lookup_mx(text("example.test"), out, DNS_LOOKUP_ALL_HOSTS), 0);
    EXPECT_EQ(str(out), "a.example.test;c.example.test;b.example.test");
    ASSERT_EQ(r.lookup_mx(text("example.test"), out, 0), 0);
    EXPECT_EQ(str(out), "a.example.test");

    // Lower-casing applies to an answer from the cache as well.
    ASSERT_EQ(r.lookup_mx(text("upper.test"), out, 0), 0);
    EXPECT_EQ(str(out), "MX.Upper.TEST");
    ASSERT_EQ(r.lookup_mx(text("upper.test"), out, DNS_LOOKUP_LOWER_CASE), 0);
    EXPECT_EQ(str(out), "mx.upper.test");

    Vector<String> list;
    ASSERT_EQ(r.lookup_mx_list(text("Example.Test"), list), 0);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(str(*list.get(0)), "a.example.test");
    EXPECT_EQ(str(*list.get(2)), "b.example.test");

    // The raw records come unsorted, as the server sent them.
    Vector<DNS_Response> records;
    ASSERT_EQ(r.lookup_mx_records(text("example.test"), records), 0);
    ASSERT_EQ(records.count, 3);
    EXPECT_EQ(records.get(0)->preference, 20u);
    EXPECT_EQ(str(records.get(0)->text), "b.example.test");
}

TEST_F(DnsLookup, DomainFallbackAndTheNullMx)
{
    Zone zone;
    zone.add("local-only.test", DNS_TYPE_MX, rd_mx(10, "localhost"));
    zone.add("nullhost.test", DNS_TYPE_MX, rd_mx(10, DNS_NULL_MAIL_HOST));
    zone.add("nullhost.test", DNS_TYPE_MX, rd_mx(20, "LOCALHOST")); // not exactly "localhost": kept
    zone.add("no-mail.test", DNS_TYPE_MX, rd_mx(0, "")); // RFC 7505 null MX
    zone.add("no-mail.test", DNS_TYPE_A, rd_a(192, 0, 2, 1));
    zone.add("mixed.test", DNS_TYPE_MX, rd_mx(0, ""));
    zone.add("mixed.test", DNS_TYPE_MX, rd_mx(10, "mx.mixed.test"));
    DnsScriptPeer peer(zone.script());
    DNS_Resolver r;
    aim(r, peer.port());

    const struct {
        const char* domain;
        uint32_t flags;
        int code;
        const char* list;
    } rows[] = {
        {"local-only.test", DNS_LOOKUP_NO_CACHE_READ, 0, "local-only.test"},
        {"local-only.test", DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_NO_DOMAIN_FALLBACK, 4, ""},
        {"no-records.test", DNS_LOOKUP_NO_CACHE_READ, 0, "no-records.test"},
        {"no-records.test", DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_NO_DOMAIN_FALLBACK, 4, ""},
        {"nullhost.test", DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_ALL_HOSTS, 0, "LOCALHOST"},
        // The null MX is a refusal of all mail, never a reason to use the
        // domain's own address.
        {"no-mail.test", DNS_LOOKUP_NO_CACHE_READ, 4, ""},
        {"no-mail.test", DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_ALL_HOSTS, 4, ""},
        // Beside real hosts (a broken zone) the null MX is passed over.
        {"mixed.test", DNS_LOOKUP_NO_CACHE_READ, 0, "mx.mixed.test"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.domain);
        String out;
        EXPECT_EQ(r.lookup_mx(text(row.domain), out, row.flags), row.code);
        EXPECT_EQ(str(out), row.list);
    }
    String cached;
    EXPECT_FALSE(dns_mx_cache_find(text("no-mail.test"), cached, true));
    EXPECT_TRUE(dns_mx_cache_find(text("local-only.test"), cached, false));
    EXPECT_EQ(str(cached), "local-only.test");
}

TEST_F(DnsLookup, TheMailServerCacheAnswersForAnHour)
{
    Zone zone;
    zone.add("example.test", DNS_TYPE_MX, rd_mx(10, "mx1.example.test"));
    zone.add("example.test", DNS_TYPE_MX, rd_mx(20, "mx2.example.test"));
    DnsScriptPeer peer(zone.script());
    DNS_Resolver r;
    aim(r, peer.port());

    String out;
    ASSERT_EQ(r.lookup_mx(text("example.test"), out, 0), 0);
    EXPECT_EQ(str(out), "mx1.example.test");
    // Written otherwise, within the hour: the cache answers, and it holds
    // the whole list although the first look-up wanted one host.
    g_offset_ms += DNS_CACHE_LIFE_MS - 60000;
    ASSERT_EQ(r.lookup_mx(text("EXAMPLE.Test"), out, DNS_LOOKUP_ALL_HOSTS), 0);
    EXPECT_EQ(str(out), "mx1.example.test;mx2.example.test");
    EXPECT_EQ(peer.queries().size(), 1u);
    EXPECT_EQ(stat(&DnsStatistics::mx_cache_hits), 1u);
    // After the hour the server is asked again.
    g_offset_ms += 60000;
    ASSERT_EQ(r.lookup_mx(text("example.test"), out, 0), 0);
    EXPECT_EQ(peer.queries().size(), 2u);
    EXPECT_EQ(stat(&DnsStatistics::mx_lookups), 3u);
    EXPECT_EQ(stat(&DnsStatistics::mx_cache_hits), 1u);
}

TEST_F(DnsLookup, TextNameServersPointersAndSpf)
{
    Zone zone;
    zone.add("two.example.test", DNS_TYPE_TXT, rd_txt({"first"}));
    zone.add("two.example.test", DNS_TYPE_TXT, rd_txt({"second", "part"}));
    zone.add("example.test", DNS_TYPE_TXT, rd_txt({"google-site-verification=x"}));
    zone.add("example.test", DNS_TYPE_TXT, rd_txt({"v=spf1 ", "-all"}));
    zone.add("example.test", DNS_TYPE_NS, dns_wire_name("ns2.example.test"));
    zone.add("example.test", DNS_TYPE_NS, dns_wire_name("NS1.example.test"));
    zone.add("example.test", DNS_TYPE_NS, dns_wire_name("ns1.example.test"));
    zone.add("7.2.0.192.in-addr.arpa", DNS_TYPE_PTR, dns_wire_name("host.example.test"));
    zone.add("nospf.test", DNS_TYPE_TXT, rd_txt({"hello"}));
    DnsScriptPeer peer(zone.script());
    DNS_Resolver r;
    aim(r, peer.port());

    String out;
    ASSERT_EQ(r.lookup_txt(text("two.example.test"), out), 0);
    EXPECT_EQ(str(out), "first\r\nsecond part");
    // DKIM keys: each record's strings joined without separator.
    ASSERT_EQ(r.lookup_txt_joined(text("two.example.test"), out), 0);
    EXPECT_EQ(str(out), "first\r\nsecondpart");
    EXPECT_EQ(r.lookup_txt(text("empty.example.test"), out), DNS_ERROR_NO_INFORMATION);

    ASSERT_EQ(r.lookup_spf(text("example.test"), out), 0);
    EXPECT_EQ(str(out), "v=spf1  -all");
    EXPECT_EQ(r.lookup_spf(text("nospf.test"), out), DNS_ERROR_NO_INFORMATION);

    // Sorted ignoring case, then exactly.
    ASSERT_EQ(r.lookup_ns(text("example.test"), out), 0);
    EXPECT_EQ(str(out), "NS1.example.test;ns1.example.test;ns2.example.test");
    EXPECT_EQ(r.lookup_ns(text("nons.test"), out), DNS_ERROR_NO_INFORMATION);
    EXPECT_EQ(stat(&DnsStatistics::ns_lookups), 2u);
    EXPECT_EQ(stat(&DnsStatistics::ns_failures), 1u);

    ASSERT_EQ(r.lookup_ptr(IP_Address(192, 0, 2, 7), out), 0);
    EXPECT_EQ(str(out), "host.example.test");
    EXPECT_EQ(r.lookup_ptr(IP_Address(), out), DNS_ERROR_NAME);
    bool asked_ptr = false;
    for (const std::string& q : peer.queries())
        asked_ptr |= question_of(q).name == "7.2.0.192.in-addr.arpa" && question_of(q).type == DNS_TYPE_PTR;
    EXPECT_TRUE(asked_ptr);
}

TEST_F(DnsLookup, BlockListAnswers)
{
    Zone zone;
    zone.add("4.3.2.1.bl.test", DNS_TYPE_A, rd_a(127, 0, 0, 2));
    zone.add("5.3.2.1.bl.test", DNS_TYPE_A, rd_a(127, 255, 255, 254)); // "public resolver" error
    zone.add("6.3.2.1.bl.test", DNS_TYPE_A, rd_a(127, 0, 0, 1));       // "query refused"
    zone.add("7.3.2.1.bl.test", DNS_TYPE_A, rd_a(198, 51, 100, 1));    // a rewriting resolver
    zone.rcodes["8.3.2.1.bl.test"] = 3;
    DnsScriptPeer peer(zone.script());
    DNS_Resolver r;
    aim(r, peer.port());

    const struct {
        IP_Address address;
        int code;
    } rows[] = {
        {IP_Address(1, 2, 3, 4), 0},
        {IP_Address(1, 2, 3, 5), DNS_ERROR_REFUSED},
        {IP_Address(1, 2, 3, 6), DNS_ERROR_REFUSED},
        {IP_Address(1, 2, 3, 7), DNS_ERROR_BAD_RESPONSE},
        {IP_Address(1, 2, 3, 8), DNS_ERROR_NAME},
        // Private and loopback addresses are never asked about.
        {IP_Address(127, 0, 0, 1), DNS_ERROR_NAME},
        {IP_Address(192, 168, 1, 1), DNS_ERROR_NAME},
        {IP_Address(), DNS_ERROR_NAME},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.to_value());
        EXPECT_EQ(r.blocklist_check("bl.test", row.address), row.code);
    }
    EXPECT_EQ(peer.queries().size(), 5u);

    const struct {
        IP_Address answer;
        bool listed;
    } answers[] = {
        {IP_Address(127, 0, 0, 2), true},      {IP_Address(127, 0, 0, 10), true},
        {IP_Address(127, 1, 0, 1), true},      {IP_Address(127, 0, 0, 1), false},
        {IP_Address(127, 255, 255, 252), false}, {IP_Address(127, 255, 255, 255), false},
        {IP_Address(128, 0, 0, 2), false},     {IP_Address(10, 0, 0, 2), false},
    };
    for (const auto& a : answers)
        EXPECT_EQ(dns_blocklist_answer_lists(a.answer), a.listed) << a.answer.to_value();
}

TEST_F(DnsLookup, SystemPathPrefersAStaleAnswerToAFailure)
{
    DNS_Resolver r;
    r.set_servers(Vector<IP_Address>()); // no servers: the system path
    ASSERT_TRUE(r.uses_system_resolver());
    // The memory of unresolvable names makes the system answer "no data" at
    // once, without asking the machine's resolver.
    const String name = text("stale.example.test");
    unresolvable_host_add(name);
    dns_a_cache_add(name, IP_Address(192, 0, 2, 9));
    g_offset_ms += 2 * DNS_CACHE_LIFE_MS;

    IP_Address out;
    ASSERT_EQ(r.lookup_a(name, out, 0), 0);
    EXPECT_EQ(out.to_value(), IP_Address(192, 0, 2, 9).to_value());
    EXPECT_EQ(stat(&DnsStatistics::a_cache_hits), 1u);
    EXPECT_EQ(r.lookup_a(name, out, DNS_LOOKUP_NO_CACHE_READ), DNS_ERROR_NO_INFORMATION);
    EXPECT_EQ(stat(&DnsStatistics::a_failures), 1u);
    EXPECT_EQ(stat(&DnsStatistics::queries), 2u);
    unresolvable_hosts_clear();
}

TEST_F(DnsLookup, StatisticsAfterTenQueriesWithOneFailure)
{
    Zone zone;
    for (int i = 0; i < 9; i++)
        zone.add("h" + std::to_string(i) + ".example.test", DNS_TYPE_A, rd_a(192, 0, 2, i + 1));
    zone.rcodes["gone.example.test"] = 3;
    DnsScriptPeer peer(zone.script());
    DNS_Resolver r;
    aim(r, peer.port());
    IP_Address out;
    for (int i = 0; i < 9; i++)
        ASSERT_EQ(r.lookup_a(text("h" + std::to_string(i) + ".example.test"), out, 0), 0);
    EXPECT_EQ(r.lookup_a(text("gone.example.test"), out, 0), DNS_ERROR_NAME);
    String report;
    dns_statistics_text(report);
    EXPECT_EQ(str(report).substr(0, 38), "DNS queries: 10\r\nFailures: 1 (10%)\r\n\"A");
}
