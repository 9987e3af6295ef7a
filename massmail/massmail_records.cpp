/*
 * Keeps the running records of a mailing: it drops idle throttles, counts outcomes per recipient
 * domain, remembers image sizes, and gathers sent and failed counts per time interval. The parts
 * share no state; each works on the table it is given or on its own object. Tables without buckets
 * are set up on first use. Domains and image names are lower-cased before lookup, so case makes no
 * difference. Samples need a start before the first tick, which closes the intervals that have
 * passed. Nothing here takes a lock.
 */
#include "massmail/massmail_records.h"

#include "massmail/massmail_containers.h"
#include "system/time/kx_ticks.h"

namespace ostrel {

using namespace kx;

// ---------------------------------------------------------------------------
// Throttle purges

int numbered_throttles_purge(ThrottleTable<DomainThrottle, int>& table, int first_free_number, uint32_t now)
{
    int removed = 0;
    // The purge goes from the oldest entry and stops at the first one that must stay, even if idle
    // entries lie behind it. Numbers below first_free_number are kept whatever their age.
    while (auto* e = table.oldest()) {
        if (e->key < first_free_number || !domain_throttle_idle(e->throttle) ||
            ticks_between(e->throttle.last_used, now) < numbered_throttle_idle_ms)
            break;
        table.remove_oldest();
        ++removed;
    }
    return removed;
}

int domain_throttles_purge(ThrottleTable<DomainThrottle, String>& table)
{
    int removed = 0;
    // As above, the first busy entry ends the purge, but here an idle one goes at once, however
    // recently it was used.
    while (auto* e = table.oldest()) {
        if (!domain_throttle_idle(e->throttle))
            break;
        table.remove_oldest();
        ++removed;
    }
    return removed;
}

// ---------------------------------------------------------------------------
// Worker slots

// EmailJob's operations are with the workers (massmail_workers.cpp).

// ---------------------------------------------------------------------------
// Statistics per recipient domain

HostStats::HostStats() { failure_texts.init(7); }

HostStats* host_stats_count(HashTable<HostStats, String>& table, const String& domain, int index,
                            const char* failure_text)
{
    // The index picks a counter from the array below without a further test, so this range check
    // and the array's order must match the HOST_ constants.
    if (domain.length < 1 || index < HOST_REJECTIONS || index > HOST_FAILURES)
        return nullptr;
    String key = domain;
    key.to_lower_ascii();
    if (table.buckets.count < 1)
        (void)presize(table, 0);
    auto* bucket = table.find_or_insert(key);
    if (!bucket)
        return nullptr;
    HostStats& stats = bucket->value;
    int32_t* const counters[] = {&stats.rejections, &stats.successes, &stats.failures};
    ++*counters[index];
    if (index == HOST_FAILURES && failure_text) {
        // Trailing blanks are cut so that texts differing only there share one count; a text left
        // empty is not counted.
        String text;
        text.set(failure_text, KX_ALL);
        text.trim_right();
        if (text.length > 0) {
            if (stats.failure_texts.buckets.count < 1)
                stats.failure_texts.init(7);
            if (auto* b = stats.failure_texts.find_or_insert(text))
                ++b->value;
        }
    }
    return &stats;
}

// ---------------------------------------------------------------------------
// Image sizes

bool image_size_note(ImageSizeTable& table, const String& name, int& width, int& height)
{
    String key = name;
    key.trim_left();
    key.trim_right();
    if (key.length < 1)
        return false;
    if (table.buckets.count < 1)
        table.init(26);
    key.to_lower_ascii();
    auto* bucket = table.find(key);
    if (!bucket) {
        bucket = table.find_or_insert(key);
        if (!bucket)
            return false;
        bucket->value = Size(width, height);
    }
    Size& stored = bucket->value;
    // Missing sizes are filled in both directions. With 100 by 0 stored, a call with 0 by 50 gets
    // width 100 back and leaves 100 by 50 stored. A positive stored size is not overwritten.
    if (width <= 0)
        width = stored.width;
    else if (stored.width <= 0)
        stored.width = width;
    if (height <= 0)
        height = stored.height;
    else if (stored.height <= 0)
        stored.height = height;
    return true;
}

// ---------------------------------------------------------------------------
// Performance samples

void PerformanceSamples::start(uint32_t now, uint32_t interval)
{
    failures.clear();
    sent.clear();
    interval_ms = interval;
    sample_start = now;
    sample_number = 0;
    sample_failures = 0;
    sample_sent = 0;
}

void PerformanceSamples::store()
{
    if (failures.buckets.count < 1)
        (void)presize(failures, 32);
    if (sent.buckets.count < 1)
        (void)presize(sent, 32);
    (void)failures.set(sample_number, sample_failures);
    (void)sent.set(sample_number, sample_sent);
    // The counts start again at zero, so each sample holds its own interval and not a running
    // total.
    sample_failures = 0;
    sample_sent = 0;
    ++sample_number;
}

void PerformanceSamples::tick(uint32_t now, bool final)
{
    if (interval_ms == 0)
        return;
    // With an interval of 1000 and 2500 ticks passed, two samples are stored and the start moves
    // by 2000, leaving 500 for later. The first takes all the counts, the second zeros. Beyond
    // max_catch_up the rest waits for the next tick.
    for (int caught = 0; caught < max_catch_up && ticks_between(sample_start, now) > interval_ms; ++caught) {
        store();
        sample_start += interval_ms;
    }
    // The last call stores the unfinished interval too, so its counts are not lost.
    if (final)
        store();
}

} // namespace ostrel
