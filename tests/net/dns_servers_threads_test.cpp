// The name servers of the resolver configuration are read once an hour and
// shared: resolvers built on many threads at once wait for that one reading
// while the configuration is swapped under them (run under ThreadSanitizer).

#include "net/kx_dns_servers.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kx;

TEST(DnsServersThreads, ResolversShareOneReading)
{
    const std::string folder = test_world::temp_folder("resolv-threads");
    const std::string first = folder + "/first.conf", second = folder + "/second.conf";
    test_world::write_file(first, "nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    test_world::write_file(second, "nameserver 10.0.0.3\n");
    dns_resolver_config_path_set(first.c_str());

    constexpr int k_threads = 4;
    constexpr int k_reads = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < k_threads; t++)
        workers.emplace_back([] {
            for (int i = 0; i < k_reads; i++) {
                Vector<IP_Address> list;
                EXPECT_TRUE(dns_servers_from_registry(list));
                // One whole reading or the other, never a mix.
                const uint32_t head = list.count > 0 ? list.at(0)->to_value() : 0;
                if (head == 0x0A000001)
                    EXPECT_EQ(list.count, 2);
                else
                    EXPECT_TRUE(head == 0x0A000003 && list.count == 1) << head << " " << list.count;
            }
        });
    for (int i = 0; i < 20; i++)
        dns_resolver_config_path_set((i % 2 ? first : second).c_str());
    for (std::thread& w : workers)
        w.join();
    dns_resolver_config_path_set(nullptr);
}
