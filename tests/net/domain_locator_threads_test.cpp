// The domain locator's worker and the waiting thread (run under
// ThreadSanitizer): look-ups that outlast the wait are let go of and finish
// later, while the next look-up of the same locator runs; a late answer
// must never land in the locator's result.

#include "net/kx_domain_locator.h"

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"

#include "dns_script_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace kx;

TEST(DomainLocatorThreads, LateAnswersOfLetGoLookupsAreIgnored)
{
    dns_caches_clear();
    // Names "slowN.example.test" are answered after 150 ms, others at once;
    // each answer names its question's own exchange.
    test_net::DnsScriptPeer peer([](const std::string& query, int) {
        const std::string label(query.data() + 13, static_cast<size_t>(static_cast<uint8_t>(query[12])));
        if (label.rfind("slow", 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const std::string record = test_net::dns_record(
            DNS_TYPE_MX, std::string("\0\x0A", 2) + test_net::dns_wire_name("mx." + label + ".example.test"));
        return std::vector<test_net::DnsScriptPeer::Reply>{{test_net::dns_answer(query, 0, 1, record), false}};
    });
    DomainLocator* locator = new DomainLocator();
    locator->resolver.set_server(IP_Address(127, 0, 0, 1));
    locator->resolver.set_port(peer.port());
    locator->resolver.mode = 0;
    locator->mx_options |= 3; // no cache: every look-up asks the server
    for (int i = 0; i < 6; i++) {
        const std::string slow = "slow" + std::to_string(i) + ".example.test";
        locator->resolver.timeout_ms = 60; // the wait gives up first
        EXPECT_FALSE(locator->locate(slow.c_str()));
        EXPECT_EQ(locator->code, DNS_ERROR_TIMEOUT);
        EXPECT_EQ(locator->result_text.length, 0);

        const std::string fast = "fast" + std::to_string(i) + ".example.test";
        locator->resolver.timeout_ms = 5000;
        ASSERT_TRUE(locator->locate(fast.c_str()));
        const std::string got(locator->result_text.data, static_cast<size_t>(locator->result_text.length));
        EXPECT_EQ(got, "mx.fast" + std::to_string(i) + ".example.test");
    }
    locator->release();
    // The let-go look-ups end on their own; wait for them before the peer goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}
