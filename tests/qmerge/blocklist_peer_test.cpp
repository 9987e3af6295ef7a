// blacklist_check against unbound's test zone on loopback (tests/peers):
// the address the zone lists, one it does not, the list's error answer,
// and a text that is no IPv4 address, which asks no question at all.

#include "qmerge_test_host.h"

#include "net/kx_dns_cache.h"
#include "net/kx_dns_statistics.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/support/dig_answers.h"
#include "tests/support/peers_env.h"
#include "tests/system/config/catalogue_world.h"

#include <gtest/gtest.h>

using namespace qmerge_test;

namespace {

TEST(QMergeBlocklistPeer, AnswersAsTheZoneSays)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("DNS_PORT");
    ASSERT_NE(port, 0);
    kx::CatalogueWorld world;
    kx::setting_write(kx::SETTING_ID_AUTO_DETECT_DNS, 0, Var(false));
    kx::setting_write(kx::SETTING_ID_USE_OS_DNS, 0, Var(false));
    kx::setting_write(kx::SETTING_ID_DNS_ADDRESS, 0, Var("127.0.0.1"));
    kx::setting_write(kx::SETTING_ID_DNS_PORT, 0, Var(port));
    kx::dns_caches_clear();

    // The reference: dig sees the listing and the error answer.
    ASSERT_EQ(test_support::dig_short(port, "1.2.0.192.bl.example.test A"), std::vector<std::string>{"127.0.0.2"});
    ASSERT_EQ(test_support::dig_short(port, "2.2.0.192.bl.example.test A"),
              std::vector<std::string>{"127.255.255.254"});

    const std::vector<Case> cases = {
        {"listed", "[[blacklist_check(\"192.0.2.1\", \"bl.example.test\")]]", "1"},
        {"not in the zone", "[[blacklist_check(\"192.0.2.9\", \"bl.example.test\")]]", "0"},
        {"the list's error answer lists nothing", "[[blacklist_check(\"192.0.2.2\", \"bl.example.test\")]]", "0"},
        {"0.0.0.0 is never listed", "[[blacklist_check(\"0.0.0.0\", \"bl.example.test\")]]", "0"},
    };
    run_cases(cases);

    kx::dns_statistics_reset();
    TestHost host;
    EXPECT_EQ(merge(host, "[[blacklist_check(\"mail.example.test\", \"bl.example.test\")]]"
                          "[[blacklist_check(\"192.0.2.1x\", \"bl.example.test\")]]")
                  .text,
              "00");
    EXPECT_EQ(kx::dns_statistics().queries.load(), 0u) << "no question for a text that is no address";
    kx::dns_caches_clear();
}

} // namespace
