// The provider resolver against unbound on loopback (tests/peers): two
// domains whose exchangers share a host give one address look-up per
// distinct host, and every address once.

#include "massmail_test_support.h"

#include "massmail/massmail_workers.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace massmail_test;

namespace {

// Runs the provider resolver on lists of domains and hosts, then compares its look-up count and
// the addresses it found. The resolver works in the background, so the test polls its finished
// flag before reading the results. This helper turns the found addresses into sorted text, because
// the order in which answers arrive is not fixed.
std::vector<std::string> addresses_of(ProviderResolver& r)
{
    std::vector<std::string> out;
    std::vector<kx::IP_Address> all(static_cast<size_t>(r.addresses.count));
    r.addresses.to_array(all.data());
    for (const kx::IP_Address& a : all) {
        kx::String text;
        a.to_text(text);
        out.push_back(mm_text(text));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ProviderResolverPeer, OneLookUpPerDistinctHost)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("DNS_PORT");
    ASSERT_NE(port, 0);
    // Names before "~" are domains whose exchangers are looked up, names after it are hosts taken
    // directly. In the second row both hosts repeat exchangers of prov1 in another case, so the
    // count stays 2. In the third, the failed host counts as a look-up but adds no address.
    const struct {
        const char* note;
        std::vector<const char*> names; // domains, "~", hosts
        int lookups;
        std::vector<std::string> addresses;
    } rows[] = {
        {"shared exchanger", {"prov1.example.test", "prov2.example.test", "~"}, 3,
         {"127.0.0.11", "127.0.0.12", "127.0.0.13"}},
        {"given hosts in another case", {"prov1.example.test", "~", "SHARED.prov.example.test", "mx1.PROV.example.test"}, 2,
         {"127.0.0.11", "127.0.0.12"}},
        {"a host that does not resolve", {"~", "nowhere.example.test", "mx2.prov.example.test"}, 2, {"127.0.0.13"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        CountingOperation op;
        kx::Vector<kx::IP_Address> servers;
        servers.add(kx::IP_Address(127, 0, 0, 1));
        op.resolver.set_servers(servers);
        op.resolver.set_port(port);
        op.resolver.mode = 0;
        op.resolver.timeout_ms = 5000;
        // Read before create(), which takes this id for the resolver's group and moves the counter
        // on by one.
        const int32_t group = op.udt_next_id;
        std::vector<const char*> names = r.names;
        // create() takes five names, so shorter rows are filled up with null.
        names.resize(5, nullptr);
        ProviderResolver* resolver = ProviderResolver::create(op, names[0], names[1], names[2], names[3], names[4], nullptr);
        ASSERT_NE(resolver, nullptr);
        EXPECT_EQ(resolver->group_id, group);
        EXPECT_EQ(op.udt_next_id, group + 1);
        // The deadline keeps a resolver that does not finish from hanging the test; the check
        // after the loop then reports it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!resolver->finished.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(resolver->finished.load());
        EXPECT_EQ(resolver->address_lookups.load(), r.lookups);
        EXPECT_EQ(addresses_of(*resolver), r.addresses);
        // Released only after the last read of its counters and addresses.
        resolver->release();
    }
}

} // namespace
