// The universal domain throttle by groups against unbound's test zone: two
// domains whose exchangers share a host share one throttle; a domain
// without exchangers gets a group of its own; an exchanger suffix of the
// fixed groups gives that group. User rules naming an exchanger, and a
// waiting worker's recycled connection against the SMTP recorder.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "message/kx_email.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace massmail_test;

TEST(DomainThrottlesPeer, DomainsSharingAnExchangerShareOneThrottle)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    CountingOperation op;
    kx::Vector<kx::IP_Address> servers;
    servers.add(kx::IP_Address(127, 0, 0, 1));
    op.resolver.set_servers(servers);
    op.resolver.set_port(peers.port("DNS_PORT"));
    op.resolver.mode = 0;
    op.resolver.timeout_ms = 5000;
    op.udt_count = 2;
    op.udt_seconds = 60;
    op.udt_detect_broad = true;
    op.throttle_state_reset();
    int rule = -1;
    String one = mm_string("prov1.example.test");
    String two = mm_string("PROV2.example.test");
    String lone = mm_string("nowhere-at-all.example.test");
    DomainThrottle* a = op.domain_throttle_find(one, rule, op.resolver, 1);
    DomainThrottle* b = op.domain_throttle_find(two, rule, op.resolver, 1);
    DomainThrottle* c = op.domain_throttle_find(lone, rule, op.resolver, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "shared.prov.example.test is an exchanger of both";
    EXPECT_NE(c, a);
    EXPECT_EQ(a->users.load(), 2);
    EXPECT_EQ(op.udt_next_id, 1002);
    const int* group = op.udt_domains.find_value(mm_string("mx2.prov.example.test"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(*group, 1000);
    EXPECT_NE(op.udt_addresses.find_value(mm_string("127.0.0.11")), nullptr);
    // Two messages per minute for the group: the third is held.
    EXPECT_EQ(a->take(false), 0u);
    EXPECT_EQ(b->take(false), 0u);
    EXPECT_NE(a->take(true), 0u);
    // The fixed groups stay when idle; the suffix of a fixed group gives it.
    op.udt_group_ids[UDT_GROUP_FILTER_B] = 7;
    EXPECT_EQ(op.udt_suffix_group(mm_string("mx.a.pphosted.com")), 7);
    EXPECT_EQ(op.udt_suffix_group(mm_string("mx.example.test")), -1);
    // Two domains whose exchangers differ by name but share an address.
    String three = mm_string("prov3.example.test");
    String four = mm_string("prov4.example.test");
    DomainThrottle* d = op.domain_throttle_find(three, rule, op.resolver, 1);
    DomainThrottle* e = op.domain_throttle_find(four, rule, op.resolver, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, e) << "mx.prov3 and mx.prov4 are both 127.0.0.14";
    EXPECT_NE(d, a);
}

// A user rule that names an exchanger host throttles every domain whose
// first exchanger it is, and the domain becomes the host, which the wait's
// status then names.
TEST(DomainThrottlesPeer, ARuleNamingAnExchangerMatchesItsDomains)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    CountingOperation op;
    kx::Vector<kx::IP_Address> servers;
    servers.add(kx::IP_Address(127, 0, 0, 1));
    op.resolver.set_servers(servers);
    op.resolver.set_port(peers.port("DNS_PORT"));
    op.resolver.mode = 0;
    op.resolver.timeout_ms = 5000;
    op.domain_throttles.emplace_back();
    op.domain_throttles.back().set_per_span(1, 60000);
    op.domain_throttle_index.init(8);
    (void)op.domain_throttle_index.set(mm_string("shared.prov.example.test"), 0);
    int rule = -1;
    String two = mm_string("prov2.example.test");
    DomainThrottle* t = op.domain_throttle_find(two, rule, op.resolver, 1);
    ASSERT_EQ(t, &op.domain_throttles[0]) << "shared.prov.example.test is prov2's first exchanger";
    EXPECT_EQ(rule, 0);
    EXPECT_EQ(mm_text(two), "shared.prov.example.test");
    // prov1's first exchanger is mx1: no rule, and no universal throttle.
    String one = mm_string("prov1.example.test");
    rule = -1;
    EXPECT_EQ(op.domain_throttle_find(one, rule, op.resolver, 1), nullptr);
    EXPECT_EQ(rule, -1);
    EXPECT_EQ(mm_text(one), "prov1.example.test");
}

namespace {

// Notes whether the waiting worker's connection was still open at each
// progress callback of a throttle wait.
class RecycledMailing : public CountingOperation {
public:
    std::mutex lock;
    std::vector<bool> open_at_progress;
    bool worker_throttle_progress(int worker, double) override
    {
        const bool open = jobs[static_cast<size_t>(worker)].connection.socket.handle >= 0;
        std::lock_guard<std::mutex> g(lock);
        open_at_progress.push_back(open);
        return false;
    }
};

} // namespace

// A recycled connection is closed (QUIT) before the worker waits on a
// closed domain throttle: it is never held open while the worker waits.
TEST(DomainThrottlesPeer, AWaitingWorkerHasClosedItsConnectionFirst)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    RecycledMailing op;
    op.log.collect();
    op.rejection_reasons.init(8);
    op.failure_reasons.init(8);
    kx::SMTP_Server server;
    server.set(mm_string("127.0.0.1"), uint32_t(peers.port("SMTP_PORT")), 0, kx::String(), kx::String());
    op.smtp_servers.add(server);
    op.smtp_timeout_ms = 20000;
    op.ehlo_domain = mm_string("client.example.test");
    op.threads = 1;
    op.recycle_connection = true;
    op.domain_throttles.emplace_back();
    op.domain_throttles.back().set_per_span(1, 1200);
    op.domain_throttle_index.init(8);
    (void)op.domain_throttle_index.set(mm_string("example.test"), 0);
    const std::string first = test_support::unique_address("recycled"), second = test_support::unique_address("recycled");
    for (const std::string& to : {first, second}) {
        Email* m = op.email_new();
        m->from = mm_string("sender@example.test");
        m->subject = mm_string("Paced");
        m->text = mm_string("Body\r\n");
        m->recipients.add(mm_string(to));
        op.message_queue(m, 1);
    }
    op.workers_finish();
    EXPECT_EQ(op.message_successes, 2) << mm_text(op.log.collected);
    std::lock_guard<std::mutex> g(op.lock);
    ASSERT_FALSE(op.open_at_progress.empty()) << "the second message waited";
    EXPECT_FALSE(op.open_at_progress.front()) << "closed before the first progress callback";
    EXPECT_EQ(test_support::recorded_messages(peers.value("SMTP_DIR"), second).size(), 1u);
}
