// The DNS caches and statistics shared by every worker: threads look names
// up, add, remove, purge and count at once (run under ThreadSanitizer).

#include "net/kx_dns_cache.h"
#include "net/kx_dns_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kx;

TEST(DnsCacheThreads, WorkersShareBothCachesAndTheCounters)
{
    dns_caches_clear();
    dns_statistics_reset();
    constexpr int k_threads = 4;
    constexpr int k_rounds = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < k_threads; t++)
        workers.emplace_back([t] {
            for (int i = 0; i < k_rounds; i++) {
                const String own = String::from_cstr(("host" + std::to_string(t) + "-" + std::to_string(i) + ".test").c_str());
                const String shared = String::from_cstr(("Shared" + std::to_string(i % 10) + ".test").c_str());
                dns_a_cache_add(own, IP_Address(10, t, i / 256, i % 256));
                IP_Address found;
                EXPECT_TRUE(dns_a_cache_find(own, found, false));
                EXPECT_EQ(found.to_value(), IP_Address(10, t, i / 256, i % 256).to_value());
                dns_mx_cache_add(shared, String::from_cstr("mx1.test;mx2.test"));
                String list;
                if (dns_mx_cache_find(shared, list, false)) {
                    EXPECT_EQ(std::string(list.data, list.length), "mx1.test;mx2.test");
                }
                if (i % 3 == 0)
                    dns_a_cache_remove(own);
                if (i % 100 == 0) {
                    dns_caches_purge();
                    String report;
                    dns_statistics_text(report);
                }
                dns_count(&DnsStatistics::queries);
                dns_count(&DnsStatistics::a_lookups);
            }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(dns_a_cache_count(), k_threads * (k_rounds - k_rounds / 3));
    EXPECT_EQ(dns_mx_cache_count(), 10);
    EXPECT_EQ(dns_query_count(), k_threads * k_rounds);
    EXPECT_EQ(dns_statistics().a_lookups.load(), k_threads * k_rounds);
    dns_caches_clear();
    dns_statistics_reset();
}
