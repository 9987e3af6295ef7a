// Look-ups on several threads at once, each with its own DNS_Resolver, all
// asking one scripted server and sharing the caches, the query identifiers
// and the counters (run under ThreadSanitizer).

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_dns_statistics.h"

#include "dns_script_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

// The host number in a question for "h<n>.example.test" (A) or
// "d<n>.example.test" (MX); the answer's address or exchange carries it.
int number_in(const std::string& query)
{
    return std::atoi(query.substr(14).c_str());
}

} // namespace

TEST(DnsLookupThreads, ResolversOnManyThreadsShareCachesAndCounters)
{
    dns_caches_clear();
    dns_statistics_reset();
    test_net::DnsScriptPeer peer([](const std::string& query, int) {
        const int n = number_in(query);
        const int type = static_cast<uint8_t>(query[query.size() - 3]);
        std::string record;
        if (type == DNS_TYPE_MX)
            record = test_net::dns_record(DNS_TYPE_MX, std::string("\0\x0A", 2) +
                                                           test_net::dns_wire_name("mx" + std::to_string(n) + ".example.test"));
        else
            record = test_net::dns_record(DNS_TYPE_A, std::string{char(10), char(0), char(n / 256), char(n % 256)});
        return std::vector<test_net::DnsScriptPeer::Reply>{{test_net::dns_answer(query, 0, 1, record), false}};
    });
    constexpr int k_threads = 4;
    constexpr int k_rounds = 60;
    std::vector<std::thread> workers;
    for (int t = 0; t < k_threads; t++)
        workers.emplace_back([t, &peer] {
            DNS_Resolver r;
            r.set_server(IP_Address(127, 0, 0, 1));
            r.set_port(peer.port());
            r.timeout_ms = 5000;
            r.mode = 0;
            for (int i = 0; i < k_rounds; i++) {
                // Half the names are shared by every thread, half are the thread's own.
                const int n = i % 2 ? i : 1000 + t * 100 + i;
                IP_Address out;
                ASSERT_EQ(r.lookup_a(String::from_cstr(("h" + std::to_string(n) + ".example.test").c_str()), out, 0), 0);
                EXPECT_EQ(out.to_value(), IP_Address(10, 0, n / 256, n % 256).to_value());
                String list;
                ASSERT_EQ(r.lookup_mx(String::from_cstr(("d" + std::to_string(n % 7) + ".example.test").c_str()), list, 0), 0);
                EXPECT_EQ(std::string(list.data, list.length), "mx" + std::to_string(n % 7) + ".example.test");
                if (i % 20 == 0)
                    dns_caches_purge();
            }
        });
    for (std::thread& w : workers)
        w.join();
    const DnsStatistics& s = dns_statistics();
    EXPECT_EQ(s.a_lookups.load(), static_cast<uint32_t>(k_threads * k_rounds));
    EXPECT_EQ(s.mx_lookups.load(), static_cast<uint32_t>(k_threads * k_rounds));
    EXPECT_EQ(s.failures.load(), 0u);
    // Every look-up was either a query or a cache hit.
    EXPECT_EQ(s.queries.load() + s.a_cache_hits.load() + s.mx_cache_hits.load(), 2u * k_threads * k_rounds);
    EXPECT_EQ(s.queries.load(), static_cast<uint32_t>(peer.queries().size()));
    dns_caches_clear();
    dns_statistics_reset();
}
