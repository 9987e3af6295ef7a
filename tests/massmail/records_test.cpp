// The engine's records: worker slots and their states, the result entries,
// host statistics, image sizes, performance samples, throttle purges, the
// follow-up messages and the clauses of the recipient filter.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "qmerge/qmerge_clause.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

using namespace massmail_test;

namespace {

// Checks the records a mailing keeps for its workers, hosts, images, samples and throttles, each
// built directly in a test without a run around it. The assertions here settle at compile time
// which records may be copied; the tests then drive state changes and counters and compare the
// results. Clock values are passed in as plain numbers where samples and idle throttles are
// tested, so nothing has to wait. Several tests build on the state left by their earlier steps, so
// the order of the calls within them matters.
static_assert(!std::is_copy_constructible_v<EmailJob> && !std::is_copy_assignable_v<EmailJob>);
// A copy of a throttle would count its users and its turns apart from the one in the table.
static_assert(!std::is_copy_constructible_v<DomainThrottle> && !std::is_copy_assignable_v<DomainThrottle>);
static_assert(!std::is_copy_constructible_v<ThrottleTS>);
static_assert(std::is_copy_constructible_v<FollowupMessage> && std::is_copy_constructible_v<HostStats>);

TEST(MassMailRecords, WorkerSlotsAreMadeInPlace)
{
    std::vector<std::unique_ptr<EmailJob>> jobs;
    // Refers to the slot itself and not to the pointer in the vector. When the vector grows it
    // moves the pointers, and the slots they own keep their addresses.
    EmailJob& first = *jobs.emplace_back(std::make_unique<EmailJob>());
    EXPECT_EQ(first.state_get(), JOB_IDLE);
    EXPECT_EQ(first.email, nullptr);
    EXPECT_EQ(first.operation, nullptr);
    EXPECT_EQ(first.thread.load(), nullptr);
    EXPECT_EQ(first.connection_messages, 0);
    EXPECT_FALSE(first.reconfigure);
    for (int i = 0; i < 40; ++i)
        jobs.emplace_back(std::make_unique<EmailJob>())->index = i + 1;
    EXPECT_EQ(jobs.front().get(), &first) << "a slot stays where it is while others are added";
}

TEST(MassMailRecords, WorkerStates)
{
    const struct {
        const char* note;
        int32_t from;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*act)(EmailJob&);
        int32_t to;
    } rows[] = {
        {"abandon only an assigned job", JOB_ASSIGNED, [](EmailJob& j) { (void)j.abandon(); }, JOB_ABANDON},
        {"abandon leaves idle alone", JOB_IDLE, [](EmailJob& j) { (void)j.abandon(); }, JOB_IDLE},
        {"done: assigned to idle", JOB_ASSIGNED, [](EmailJob& j) { j.job_done(); }, JOB_IDLE},
        {"done: abandoning to idle", JOB_ABANDON, [](EmailJob& j) { j.job_done(); }, JOB_IDLE},
        {"done keeps a stop", JOB_STOP, [](EmailJob& j) { j.job_done(); }, JOB_STOP},
        {"done keeps a quit", JOB_QUIT, [](EmailJob& j) { j.job_done(); }, JOB_QUIT},
        {"abort: idle to stop", JOB_IDLE, [](EmailJob& j) { j.abort(); }, JOB_STOP},
        {"abort: abandoning to stop", JOB_ABANDON, [](EmailJob& j) { j.abort(); }, JOB_STOP},
        {"abort keeps quit", JOB_QUIT, [](EmailJob& j) { j.abort(); }, JOB_QUIT},
        {"abort keeps finished", JOB_FINISHED, [](EmailJob& j) { j.abort(); }, JOB_FINISHED},
        {"stop whatever it was", JOB_FINISHED, [](EmailJob& j) { j.stop(); }, JOB_STOP},
    };
    // The rows show which state wins: job_done returns an assigned or abandoning slot to idle but
    // leaves stop and quit, and abort turns idle or abandoning into stop but leaves quit and
    // finished.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        EmailJob job;
        job.state_set(r.from);
        r.act(job);
        EXPECT_EQ(job.state_get(), r.to);
    }
    EmailJob job;
    // Gives a pointer that is not null and easy to recognise without building a message. It must
    // not be dereferenced, since no kx::Email lies there.
    auto* message = reinterpret_cast<kx::Email*>(&job); // only its address is kept
    EXPECT_TRUE(job.assign(message, 12));
    EXPECT_EQ(job.email, message);
    EXPECT_EQ(job.job_number, 12);
    EXPECT_EQ(job.state_get(), JOB_ASSIGNED);
    EXPECT_FALSE(job.assign(nullptr, 13)) << "a busy slot takes no second message";
    // The refused call must leave the slot as it was, so the number is still 12 and not 13.
    EXPECT_EQ(job.job_number, 12);
}

TEST(MassMailRecords, WorkerStatesUnderManyThreads)
{
    EmailJob job;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&job] {
            for (int i = 0; i < 2000; ++i) {
                // Four threads compete for one slot, and just the one whose assign succeeded calls
                // job_done. A refused attempt is dropped and not repeated. As every success is
                // paired with a release, the slot must be idle after the joins.
                if (job.assign(nullptr, i))
                    job.job_done();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(job.state_get(), JOB_IDLE);
}

TEST(MassMailRecords, HostStatistics)
{
    HashTable<HostStats, kx::String> table;
    EXPECT_EQ(host_stats_count(table, mm_string(""), HOST_SUCCESSES, nullptr), nullptr) << "no domain, no record";
    EXPECT_EQ(table.count, 0);
    HostStats* s = host_stats_count(table, mm_string("Example.COM"), HOST_SUCCESSES, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->failure_texts.buckets.count, 7);
    (void)host_stats_count(table, mm_string("example.com"), HOST_REJECTIONS, nullptr);
    (void)host_stats_count(table, mm_string("example.com"), HOST_FAILURES, "550 No such user");
    (void)host_stats_count(table, mm_string("example.com"), HOST_FAILURES, "550 No such user \t ");
    (void)host_stats_count(table, mm_string("example.com"), HOST_FAILURES, "   ");
    (void)host_stats_count(table, mm_string("example.com"), HOST_FAILURES, " 550 No such user");
    EXPECT_EQ(table.count, 1) << "one record per domain in lower case";
    s = table.find_value(mm_string("example.com"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rejections, 1);
    EXPECT_EQ(s->successes, 1);
    EXPECT_EQ(s->failures, 4) << "a blank text still counts as a failure";
    EXPECT_EQ(s->failure_texts.count, 2) << "trailing blanks counted once; leading ones are another text";
    ASSERT_NE(s->failure_texts.find_value(mm_string("550 No such user")), nullptr);
    // Of the four failures, two share this text once the trailing blanks are cut, one has a
    // leading blank and is kept apart, and the blank one stores no text. That makes two texts with
    // this one at 2.
    EXPECT_EQ(*s->failure_texts.find_value(mm_string("550 No such user")), 2);

    HostStats copy = *s;
    EXPECT_EQ(copy.failures, 4);
    EXPECT_EQ(copy.failure_texts.count, 2);
    EXPECT_EQ(mm_text(copy.failure_texts.first_bucket()->key), "550 No such user") << "the source's order";
}

TEST(MassMailRecords, HostStatisticsInDomainOrder)
{
    HashTable<HostStats, kx::String> table;
    for (const char* domain : {"b2", "B10", "a9"})
        (void)host_stats_count(table, mm_string(domain), HOST_SUCCESSES, nullptr);
    (void)host_stats_count(table, mm_string("b10"), HOST_FAILURES, "550 gone");
    table.sort_by_key();
    std::vector<std::string> keys;
    for (auto* b = table.first_bucket(); b; b = b->next)
        keys.push_back(mm_text(b->key));
    EXPECT_EQ(keys, (std::vector<std::string>{"a9", "b10", "b2"})) << "text order, as LC_ALL=C sort -f";
    // Sorting changes the order of the walk and must leave lookup by key working, so a key is
    // searched again afterwards.
    ASSERT_NE(table.find_value(mm_string("b10")), nullptr);
    EXPECT_EQ(table.find_value(mm_string("b10"))->failures, 1);
    HostStats* s = table.find_value(mm_string("b10"));
    // A count of 5 against 1 for "550 gone" puts this text first, so sort_by_count goes from high
    // to low.
    s->failure_texts.set(mm_string("421 later"), 5);
    s->failure_texts.sort_by_count();
    EXPECT_EQ(mm_text(s->failure_texts.first_bucket()->key), "421 later");
}

TEST(MassMailRecords, ImageSizes)
{
    ImageSizeTable table;
    int w = 0, h = 0;
    EXPECT_FALSE(image_size_note(table, mm_string("  "), w, h));
    EXPECT_EQ(table.buckets.count, 0);
    w = 0;
    h = 40;
    EXPECT_TRUE(image_size_note(table, mm_string(" Logo.PNG "), w, h));
    EXPECT_EQ(table.buckets.count, 26);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 40);
    // The stored size is 0 by 40 at this point. The new width fills the stored 0, and the missing
    // height is given back from the entry, so both sides end at 120 by 40.
    w = 120;
    h = 0;
    EXPECT_TRUE(image_size_note(table, mm_string("logo.png"), w, h)) << "another case, the same entry";
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(h, 40) << "completed from the stored size";
    EXPECT_EQ(w, 120);
    const kx::Size* stored = table.find_value(mm_string("logo.png"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->width, 120) << "a stored 0 takes the first positive value";
    EXPECT_EQ(stored->height, 40);
    // A positive value from the caller stays his own, so w remains 300 although the entry says
    // 120. The height of -1 counts as missing and is filled with 40.
    w = 300;
    h = -1;
    EXPECT_TRUE(image_size_note(table, mm_string("LOGO.png"), w, h));
    EXPECT_EQ(stored->width, 120) << "a positive stored value stays";
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 40);
}

TEST(MassMailRecords, PerformanceSamplesCatchUp)
{
    PerformanceSamples samples;
    samples.start(1000, 100);
    samples.sample_sent = 3;
    samples.sample_failures = 1;
    samples.tick(1100, false);
    EXPECT_EQ(samples.sent.count, 0) << "one whole interval is not yet more than one";
    samples.tick(1101, false);
    EXPECT_EQ(samples.sent.count, 1);
    EXPECT_EQ(*samples.sent.find_value(0.0), 3.0);
    EXPECT_EQ(*samples.failures.find_value(0.0), 1.0);
    EXPECT_EQ(samples.sample_sent, 0);
    // The first sample moved the start to 1100. At 1401 three more intervals have passed, to 1200,
    // 1300 and 1400, and the 1 ms left over starts no further one, so samples 1 to 3 are stored
    // and the count is 4.
    samples.tick(1100 + 100 * 3 + 1, false);
    EXPECT_EQ(samples.sent.count, 4) << "missed intervals are caught up";
    EXPECT_EQ(*samples.sent.find_value(3.0), 0.0);
    samples.sample_sent = 2;
    // Only 50 ms have passed since 1400, too little for an ordinary tick. The final flag stores
    // the 2 messages as sample 4 all the same.
    samples.tick(1450, true);
    EXPECT_EQ(samples.sent.count, 5) << "the final call stores the partial sample";
    EXPECT_EQ(*samples.sent.find_value(4.0), 2.0);

    PerformanceSamples far;
    far.start(0, 10);
    // 20,000 intervals are due at once. The first call stops at 5,000 and remembers how far it
    // got, so the same time passed again adds the next 5,000.
    far.tick(10 * 20000, false);
    EXPECT_EQ(far.sent.count, 5000) << "at most 5,000 in one call";
    far.tick(10 * 20000, false);
    EXPECT_EQ(far.sent.count, 10000);

    PerformanceSamples off;
    off.start(0, 0);
    off.tick(100000, true);
    EXPECT_EQ(off.sent.count, 0) << "an interval of 0 switches sampling off";
}

TEST(MassMailRecords, ThrottlePurges)
{
    ThrottleTable<DomainThrottle, int> numbered;
    bool added = false;
    // A built-in group (below the first free number), then three found later.
    for (int id : {1000, 1003, 1004, 1005}) {
        DomainThrottle* t = numbered.find_or_add(id, added);
        ASSERT_TRUE(added);
        t->set_per_span(5, 60000);
        t->last_used = 50000;
    }
    EXPECT_EQ(numbered.find_or_add(1004, added), numbered.find(1004));
    EXPECT_FALSE(added);
    const uint32_t later = 50000 + numbered_throttle_idle_ms;
    // The three later throttles have been idle long enough, but 1000 is met first and ends the
    // walk, so nothing is removed.
    EXPECT_EQ(numbered_throttles_purge(numbered, 1003, later), 0) << "the walk stops at the built-in group";

    ThrottleTable<DomainThrottle, int> found;
    for (int id : {1003, 1004, 1005, 1006})
        found.find_or_add(id, added)->last_used = 50000;
    found.find(1005)->users = 1;
    // Makes 1006 the longest idle of the four. It still survives the purge below, because the walk
    // ends at 1005, which is in use.
    found.find(1006)->last_used = 0;
    EXPECT_EQ(numbered_throttles_purge(found, 1003, later - 1), 0) << "idle for less than 180,000 ms";
    EXPECT_EQ(numbered_throttles_purge(found, 1003, later), 2) << "up to the throttle a worker holds";
    EXPECT_EQ(found.count(), 2);
    EXPECT_NE(found.find(1005), nullptr);
    EXPECT_EQ(found.find(1003), nullptr);
    found.find(1005)->users = 0;
    // A closed rule is never purged, however long it was idle.
    DomainThrottle* held = found.find(1005);
    // One turn per hour, used up by the take that follows, closes the rule. With users back at 0,
    // being closed is the one thing that keeps 1005 in the table.
    held->set_per_span(1, 3600000);
    (void)held->take(false);
    EXPECT_FALSE(held->is_open());
    EXPECT_EQ(numbered_throttles_purge(found, 1003, later + 1000000), 0);

    ThrottleTable<DomainThrottle, kx::String> domains;
    domains.find_or_add(mm_string("a.example"), added);
    domains.find_or_add(mm_string("b.example"), added)->users = 2;
    domains.find_or_add(mm_string("c.example"), added);
    // Domain throttles are purged without regard to time, but the walk also ends at the first one
    // in use: a.example goes, b.example is held, and c.example stays behind it. Once b.example is
    // released, both go.
    EXPECT_EQ(domain_throttles_purge(domains), 1);
    EXPECT_EQ(domains.count(), 2);
    domains.find(mm_string("b.example"))->users = 0;
    EXPECT_EQ(domain_throttles_purge(domains), 2);
}

TEST(MassMailRecords, MadeRecords)
{
    FollowupMessage f;
    EXPECT_EQ(f.days, 0);
    EXPECT_EQ(f.name.length + f.subject.length + f.text_body.length + f.html_body.length, 0);
    f.days = 3;
    f.name = mm_string("second");
    FollowupMessage copy = f;
    EXPECT_EQ(copy.days, 3);
    EXPECT_EQ(mm_text(copy.name), "second");

    SendResult r;
    EXPECT_EQ(r.kind, RESULT_MESSAGE);
    EXPECT_FALSE(r.success || r.test_copy || r.server_flag);

    MailDatabaseClause clause;
    // -1 marks the number and the comparison as not set, since 0 could be a real value.
    EXPECT_EQ(clause.clause_number, -1);
    EXPECT_EQ(clause.column.length, 0);
    EXPECT_EQ(clause.comparison, -1);
    EXPECT_EQ(clause.value.tag, kx::VAR_NULL);
}

} // namespace
