// The DNS caches and statistics: keys, the hour of life on a clock the test
// drives (across the wrap of the tick counter too), the 2,500-entry limit
// with the least recently used dropped first, the purge, and the report.

#include "net/kx_dns_cache.h"
#include "net/kx_dns_statistics.h"
#include "net/kx_unresolvable_hosts.h"
#include "platform/time/pf_time.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

uint32_t g_now = 0;
uint32_t fake_ticks() { return g_now; }

String text(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", s.length); }

// Each test starts with empty caches on a clock of its own.
class DnsCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000;
        previous_ = pf_tick_source_set(fake_ticks);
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

TEST_F(DnsCache, KeysIgnoreCaseAndLongNamesAreNotCached)
{
    dns_a_cache_add(text("Mail.Example.TEST"), IP_Address(10, 1, 2, 3));
    IP_Address found;
    ASSERT_TRUE(dns_a_cache_find(text("mail.example.test"), found, false));
    EXPECT_EQ(found.to_value(), IP_Address(10, 1, 2, 3).to_value());
    EXPECT_TRUE(dns_a_cache_find(text("MAIL.EXAMPLE.TEST"), found, false));

    struct Row {
        int length;
        bool cached;
    };
    const Row rows[] = {{0, false}, {1, true}, {98, true}, {99, false}, {200, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        const String name = text(std::string(static_cast<size_t>(row.length), 'h'));
        dns_mx_cache_add(name, text("mx.example.test"));
        String list;
        EXPECT_EQ(dns_mx_cache_find(name, list, false), row.cached);
        EXPECT_EQ(dns_a_cache_remove(name), false); // never in the other cache
    }
    // Only A-Z fold: a byte above 127 is part of the key as it is.
    dns_mx_cache_add(text("\xC4xample.test"), text("a"));
    String list;
    EXPECT_FALSE(dns_mx_cache_find(text("\xE4xample.test"), list, false));
    // An empty list is not stored.
    dns_mx_cache_add(text("empty.test"), String());
    EXPECT_FALSE(dns_mx_cache_find(text("empty.test"), list, true));
}

TEST_F(DnsCache, AnEntryAnswersForAnHourThenOnlyWhenAgeIsIgnored)
{
    // Start just before the counter wraps, so the hour spans the wrap.
    g_now = 0xFFFFFF00u;
    dns_mx_cache_add(text("example.test"), text("a.example.test;b.example.test"));
    String list;
    g_now += DNS_CACHE_LIFE_MS - 1;
    ASSERT_TRUE(dns_mx_cache_find(text("example.test"), list, false));
    EXPECT_EQ(str(list), "a.example.test;b.example.test");
    g_now += 1;
    EXPECT_FALSE(dns_mx_cache_find(text("example.test"), list, false));
    g_now += DNS_CACHE_LIFE_MS; // two hours old
    list.clear();
    ASSERT_TRUE(dns_mx_cache_find(text("example.test"), list, true));
    EXPECT_EQ(str(list), "a.example.test;b.example.test");
    // The expired entry stays until something removes it.
    EXPECT_EQ(dns_mx_cache_count(), 1);

    // Adding again renews the tick.
    dns_mx_cache_add(text("EXAMPLE.test"), text("c.example.test"));
    EXPECT_TRUE(dns_mx_cache_find(text("example.test"), list, false));
    EXPECT_EQ(str(list), "c.example.test");
    EXPECT_EQ(dns_mx_cache_count(), 1);
}

TEST_F(DnsCache, TheLeastRecentlyUsedGoesFirstAtTheLimit)
{
    auto name = [](int i) { return text("host" + std::to_string(i) + ".test"); };
    for (int i = 0; i < DNS_CACHE_LIMIT; i++)
        dns_a_cache_add(name(i), IP_Address(10, 0, i / 256, i % 256));
    EXPECT_EQ(dns_a_cache_count(), DNS_CACHE_LIMIT);
    IP_Address found;
    // Using host0 makes host1 the least recently used; re-adding host2
    // updates it where it stands, so it stays second in line.
    ASSERT_TRUE(dns_a_cache_find(name(0), found, false));
    dns_a_cache_add(name(2), IP_Address(10, 9, 9, 9));
    dns_a_cache_add(name(DNS_CACHE_LIMIT), IP_Address(10, 99, 0, 0));
    EXPECT_EQ(dns_a_cache_count(), DNS_CACHE_LIMIT);
    EXPECT_FALSE(dns_a_cache_find(name(1), found, true));
    EXPECT_TRUE(dns_a_cache_find(name(0), found, false));
    dns_a_cache_add(name(DNS_CACHE_LIMIT + 1), IP_Address(10, 99, 0, 1));
    EXPECT_FALSE(dns_a_cache_find(name(2), found, true));
    EXPECT_TRUE(dns_a_cache_find(name(3), found, false));
    EXPECT_TRUE(dns_a_cache_find(name(DNS_CACHE_LIMIT + 1), found, false));
}

TEST_F(DnsCache, PurgeRemovesTheExpiredEntriesOfBothCaches)
{
    dns_a_cache_add(text("old-a.test"), IP_Address(10, 0, 0, 1));
    dns_mx_cache_add(text("old-mx.test"), text("mx.old-mx.test"));
    g_now += DNS_CACHE_LIFE_MS / 2;
    dns_a_cache_add(text("young-a.test"), IP_Address(10, 0, 0, 2));
    // An old entry found again moves to the end of the order of use but
    // keeps its age: the purge must walk past younger entries to it.
    IP_Address found;
    EXPECT_TRUE(dns_a_cache_find(text("old-a.test"), found, false));
    g_now += DNS_CACHE_LIFE_MS / 2;
    EXPECT_EQ(dns_caches_purge(), 2);
    EXPECT_FALSE(dns_a_cache_find(text("old-a.test"), found, true));
    EXPECT_TRUE(dns_a_cache_find(text("young-a.test"), found, false));
    String list;
    EXPECT_FALSE(dns_mx_cache_find(text("old-mx.test"), list, true));
    EXPECT_EQ(dns_caches_purge(), 0);
}

TEST_F(DnsCache, RemoveAndClear)
{
    dns_mx_cache_add(String::from_cstr(DNS_TEST_DOMAIN), text("mx.test"));
    dns_mx_cache_add(text("other.test"), text("mx.other.test"));
    EXPECT_TRUE(dns_mx_cache_remove_test_domain());
    EXPECT_FALSE(dns_mx_cache_remove_test_domain());
    EXPECT_EQ(dns_mx_cache_count(), 1);

    dns_a_cache_add(text("a.test"), IP_Address(10, 0, 0, 1));
    EXPECT_TRUE(dns_a_cache_remove(text("A.TEST")));
    EXPECT_FALSE(dns_a_cache_remove(text("a.test")));

    dns_a_cache_add(text("a.test"), IP_Address(10, 0, 0, 1));
    unresolvable_host_add(text("gone.test"));
    dns_caches_clear();
    EXPECT_EQ(dns_a_cache_count(), 0);
    EXPECT_EQ(dns_mx_cache_count(), 0);
    EXPECT_FALSE(unresolvable_host_check(text("gone.test")));
}

TEST_F(DnsCache, StatisticsReport)
{
    String out;
    dns_statistics_text(out);
    EXPECT_EQ(str(out), "No DNS queries were issued.\r\n");

    DnsStatistics& s = dns_statistics();
    for (int i = 0; i < 10; i++)
        dns_count(&DnsStatistics::queries);
    dns_count(&DnsStatistics::failures);
    out.clear();
    dns_statistics_text(out);
    EXPECT_EQ(str(out), "DNS queries: 10\r\nFailures: 1 (10%)\r\n");
    EXPECT_EQ(dns_query_count(), 10);

    s.queries = 3;
    s.failures = 2;
    s.timeouts = 1;
    s.aborted_queries = 1;
    s.request_repeats = 4;
    s.internal_server_errors = 2;
    s.a_lookups = 3;
    s.a_failures = 1;
    s.a_cache_hits = 2;
    s.mx_lookups = 4;
    s.ns_lookups = 1;
    s.ns_failures = 1;
    out = text("before\r\n");
    dns_statistics_text(out);
    EXPECT_EQ(str(out), "before\r\n"
                        "DNS queries: 3\r\n"
                        "Failures: 2 (66%)\r\n"
                        "Timeouts: 1 (33%)\r\n"
                        "Aborted queries: 1 (33%)\r\n"
                        "Request repeats: 4\r\n"
                        "Internal server errors: 2\r\n"
                        "\"A\" lookups: 3\r\n"
                        "\"A\" failures: 1 (33%)\r\n"
                        "\"A\" cache hits: 2 (66%)\r\n"
                        "\"MX\" lookups: 4\r\n"
                        "\"MX\" failures: 0 (0%)\r\n"
                        "\"NS\" lookups: 1\r\n"
                        "\"NS\" failures: 1 (100%)\r\n");
    dns_statistics_reset();
    EXPECT_EQ(dns_query_count(), 0);
    EXPECT_EQ(s.ns_failures.load(), 0);
}
