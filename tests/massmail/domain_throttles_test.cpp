// Domain throttles: the user's rules by domain (a parent domain's rule
// throttling its subdomains, cached per name), the universal throttle per
// domain with its users and its sweep, and workers filing into a folder
// held by a rule of 2 per second with the status naming the domain.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "message/kx_email.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace massmail_test;

namespace {

// Adds to the counting operation what these tests read back: the collected log and the status
// lines reported by workers. Rules are added by position, so a look-up can be checked by index as
// well as by pointer.
class ThrottledOperation : public CountingOperation {
public:
    // Workers report from their own threads, so the push below and the reading after a threaded
    // run both take this lock.
    std::mutex statuses_lock;
    std::vector<std::string> statuses;
    ThrottledOperation()
    {
        log.collect();
        rejection_reasons.init(8);
        failure_reasons.init(8);
    }
    void worker_status(int, const char* text) override
    {
        std::lock_guard<std::mutex> g(statuses_lock);
        // A null text is kept as an empty string, because a std::string may not be built from a
        // null pointer.
        statuses.push_back(text ? text : "");
    }
    // Appends a throttle of count per span_ms and files its position under the pattern, so the
    // first rule gets index 0 and the second index 1. No lock is taken here, so the tests add
    // their rules before they queue messages.
    void rule(const std::string& pattern, int count, uint32_t span_ms)
    {
        domain_throttles.emplace_back();
        domain_throttles.back().set_per_span(count, span_ms);
        // The index gets its buckets with the first rule only; a second rule must add to the table
        // that already holds the first.
        if (domain_throttle_index.buckets.count < 1)
            domain_throttle_index.init(8);
        (void)domain_throttle_index.set(mm_string(pattern), static_cast<int>(domain_throttles.size()) - 1);
    }
};

} // namespace

TEST(DomainThrottles, UserRulesMatchTheDomainItsParentsAndItsChildren)
{
    ThrottledOperation op;
    op.rule("example.test", 2, 60000);
    op.rule("other.test", 1, 1000);
    // An index of -1 stands for no rule. "notexample.test" ends with the letters of the first
    // pattern but is not a subdomain of it, so a plain suffix comparison would fail this row. Both
    // patterns lie under "test", and the rule added first is the one expected.
    const struct {
        const char* domain;
        int index;
    } rows[] = {
        {"example.test", 0}, {"Sub.Example.Test", 0}, {"deep.sub.example.test", 0},
        {"test", 0},  // a domain above the pattern is related too
        {"other.test", 1}, {"notexample.test", -1}, {"", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.domain);
        String domain = mm_string(r.domain);
        (void)domain.to_lower_ascii();
        int index = -1;
        DomainThrottle* t = op.domain_rule_lookup(domain, &index);
        EXPECT_EQ(index, r.index);
        // The pointer must be the stored throttle itself, since a copy would count its messages
        // apart from the others.
        EXPECT_EQ(t, r.index < 0 ? nullptr : &op.domain_throttles[static_cast<size_t>(r.index)]);
    }
    // Misses are cached as -1 as well.
    const int* cached = op.domain_throttle_cache.find_value(mm_string("notexample.test"));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(*cached, -1);
}

TEST(DomainThrottles, TheUniversalThrottlePerDomainIsSweptWhenIdle)
{
    ThrottledOperation op;
    // With a count of 1 a single take closes a domain's throttle, and the 60 seconds keep it
    // closed until the test is over.
    op.udt_count = 1;
    op.udt_seconds = 60;
    op.udt_detect_broad = false;
    int rule = -1;
    String a = mm_string("A.example.test");
    DomainThrottle* ta = op.domain_throttle_find(a, rule, op.resolver, 1);
    ASSERT_NE(ta, nullptr);
    // The look-up lower-cases its argument in place, which lets both spellings reach the same
    // throttle.
    EXPECT_EQ(mm_text(a), "a.example.test");
    EXPECT_EQ(rule, -1);
    EXPECT_EQ(ta->users.load(), 1);
    String again = mm_string("a.example.test");
    EXPECT_EQ(op.domain_throttle_find(again, rule, op.resolver, 1), ta);
    // Each successful look-up adds a user, even for a throttle that exists already: 1 after the
    // first call, 2 after the second. The store of 0 below stands in for both users having
    // finished.
    EXPECT_EQ(ta->users.load(), 2);
    ta->users.store(0);
    // An idle open throttle at the front goes with the next look-up; a
    // closed one stays.
    String b = mm_string("b.example.test");
    DomainThrottle* tb = op.domain_throttle_find(b, rule, op.resolver, 1);
    EXPECT_EQ(op.udt_domain_throttles.find(mm_string("a.example.test")), nullptr);
    // A result of 0 means no wait. This take uses up the count of 1, so the throttle is closed
    // when the next look-up sweeps, and it stays although it has no users.
    EXPECT_EQ(tb->take(false), 0u);
    tb->users.store(0);
    String c = mm_string("c.example.test");
    (void)op.domain_throttle_find(c, rule, op.resolver, 1);
    EXPECT_NE(op.udt_domain_throttles.find(mm_string("b.example.test")), nullptr) << "its rule is closed";
    // Off with a count of 0.
    op.udt_count = 0;
    String d = mm_string("d.example.test");
    // Callers have to expect a null pointer: it means that no throttle applies to the domain.
    EXPECT_EQ(op.domain_throttle_find(d, rule, op.resolver, 1), nullptr);
}

TEST(DomainThrottles, AWorkerWaitsForTheDomainsRule)
{
    const std::string folder = test_world::temp_folder("domain_throttle_");
    ThrottledOperation op;
    op.write_to_directory = mm_string(folder);
    op.threads = 3;
    // Three of the four messages below fall under this rule, one of them through a subdomain. Two
    // pass at once and the third waits for the 1500 ms span; the check for 1300 ms leaves some
    // slack.
    op.rule("example.test", 2, 1500);
    const auto started = std::chrono::steady_clock::now();
    for (const char* to : {"a@example.test", "b@sub.example.test", "c@example.test", "d@elsewhere.test"}) {
        Email* m = op.email_new();
        m->from = mm_string("sender@example.test");
        m->subject = mm_string("Paced");
        m->text = mm_string("Body\r\n");
        m->recipients.add(mm_string(to));
        op.message_queue(m, 1);
    }
    // The counters and the elapsed time are read only after the workers have finished.
    op.workers_finish();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(op.message_successes, 4) << mm_text(op.log.collected);
    EXPECT_GE(took, std::chrono::milliseconds(1300)) << "the third message to the domain waits for the span";
    std::lock_guard<std::mutex> g(op.statuses_lock);
    int throttled = 0;
    for (const std::string& s : op.statuses)
        if (s.rfind("Throttling on domain ", 0) == 0)
            ++throttled;
    // Only a lower bound, because the number of reports depends on how the three workers meet the
    // closed rule.
    EXPECT_GE(throttled, 1);
    for (const std::string& s : op.statuses)
        EXPECT_EQ(s.find("elsewhere"), std::string::npos) << s;
}

TEST(DomainThrottles, AMessagesOwnSendTimeIsWaitedForOnceThenCleared)
{
    ThrottledOperation op;
    // The job is wired up by hand and called on the test's own thread, so the statuses are read
    // here without the lock.
    Email* m = op.email_new();
    EmailJob job;
    job.operation = &op;
    job.email = m;
    // Passed: no wait, and the time is cleared.
    m->retry_time.set_now_utc();
    m->retry_time.add_seconds(-30);
    EXPECT_TRUE(job.wait_before_send("a@example.test"));
    EXPECT_TRUE(m->retry_time.date.is_invalid());
    EXPECT_TRUE(op.statuses.empty());
    // Two seconds ahead: waited for with its status, then cleared.
    m->retry_time.set_now_utc();
    m->retry_time.add_seconds(2);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(job.wait_before_send("a@example.test"));
    // The bound is well below the two seconds, which also allows for a time kept in whole seconds:
    // 10.9 cut to 10 gives 12, only 1.1 seconds ahead.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_TRUE(m->retry_time.date.is_invalid());
    ASSERT_FALSE(op.statuses.empty());
    EXPECT_EQ(op.statuses.front().rfind("Delaying until ", 0), 0u) << op.statuses.front();
    // The pulse is waited for too.
    op.pulse.set_per_span(1, 60000);
    EXPECT_TRUE(job.wait_before_send("a@example.test"));
    job.email = nullptr;
}
