// The domain locator's worker and the waiting thread (run under
// ThreadSanitizer): look-ups that outlast the wait are let go of and finish
// later, while the next look-up of the same locator runs; a late answer
// must never land in the locator's result.

#include "net/kx_domain_locator.h"

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "platform/time/pf_time.h"

#include "dns_script_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

using namespace kx;

namespace {

// A locator that says when it is gone: the last of its runs to end, or its
// owner, deletes it.
class WatchedLocator final : public DomainLocator {
public:
    explicit WatchedLocator(std::shared_ptr<std::promise<void>> gone) : gone_(std::move(gone)) {}

protected:
    ~WatchedLocator() override { gone_->set_value(); }

private:
    std::shared_ptr<std::promise<void>> gone_;
};

// The locating thread keeps the real clock; on every other thread (the
// look-ups' workers) it stands still, so a look-up never times out on its
// own: a slow one outlasts the wait and ends only once it is let go of.
pf_tick_source g_real_ticks = nullptr;
std::thread::id g_locating;
uint32_t g_standing = 0;
uint32_t ticks_standing_for_workers()
{
    return std::this_thread::get_id() == g_locating ? g_real_ticks() : g_standing;
}

class WorkersClock {
public:
    WorkersClock()
    {
        g_locating = std::this_thread::get_id();
        g_real_ticks = pf_tick_source_set(nullptr);
        g_standing = g_real_ticks();
        pf_tick_source_set(ticks_standing_for_workers);
    }
    ~WorkersClock() { pf_tick_source_set(g_real_ticks); }
};

} // namespace

TEST(DomainLocatorThreads, LateAnswersOfLetGoLookupsAreIgnored)
{
    dns_caches_clear();
    // The answer of "slowN.example.test" is held back until the question
    // of "fastN.example.test" comes, and then sent to the slow question's
    // sender just before the fast answer: the slow look-up can only time
    // out, and its answer comes late, while the next look-up runs. Each
    // answer names its question's own exchange. The peer's thread alone
    // touches the held answers.
    std::map<std::string, std::pair<std::string, int>> held; // label: the slow question and its number
    test_net::DnsScriptPeer peer([&held](const std::string& query, int n) {
        const std::string label(query.data() + 13, static_cast<size_t>(static_cast<uint8_t>(query[12])));
        const auto answer = [&label](const std::string& question) {
            const std::string record = test_net::dns_record(
                DNS_TYPE_MX, std::string("\0\x0A", 2) + test_net::dns_wire_name("mx." + label + ".example.test"));
            return test_net::dns_answer(question, 0, 1, record);
        };
        std::vector<test_net::DnsScriptPeer::Reply> replies;
        if (label.rfind("slow", 0) == 0) {
            held[label.substr(4)] = {answer(query), n};
            return replies;
        }
        const auto late = held.find(label.substr(4));
        if (late != held.end())
            replies.push_back({late->second.first, false, late->second.second});
        replies.push_back({answer(query), false});
        return replies;
    });
    auto gone = std::make_shared<std::promise<void>>();
    std::future<void> locator_gone = gone->get_future();
    WorkersClock clock; // set before the first worker starts, kept past the last
    DomainLocator* locator = new WatchedLocator(gone);
    locator->resolver.set_server(IP_Address(127, 0, 0, 1));
    locator->resolver.set_port(peer.port());
    locator->resolver.mode = 0;
    locator->mx_options |= 3; // no cache: every look-up asks the server
    for (int i = 0; i < 6; i++) {
        const std::string slow = "slow" + std::to_string(i) + ".example.test";
        locator->resolver.timeout_ms = 60; // no answer comes within the wait, which lets go
        EXPECT_FALSE(locator->locate(slow.c_str()));
        EXPECT_EQ(locator->code, DNS_ERROR_TIMEOUT);
        EXPECT_EQ(locator->result_text.length, 0);

        const std::string fast = "fast" + std::to_string(i) + ".example.test";
        locator->resolver.timeout_ms = 30000;
        ASSERT_TRUE(locator->locate(fast.c_str()));
        const std::string got(locator->result_text.data, static_cast<size_t>(locator->result_text.length));
        EXPECT_EQ(got, "mx.fast" + std::to_string(i) + ".example.test");
    }
    locator->release();
    // The let-go look-ups end on their own and drop the locator with the
    // last of them; the peer stays until then. The bound is for a run that
    // never ends, which fails here.
    ASSERT_EQ(locator_gone.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "a let-go look-up never ended";
}
