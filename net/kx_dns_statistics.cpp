/*
 * Holds the process's single set of DNS counters and turns it into a text report. Report, reset
 * and query count all reach the same object through dns_statistics and touch each counter by a
 * separate relaxed atomic access, without a lock. The report goes from totals to shares of the
 * queries, then plain counts, then a block for each look-up kind.
 */
#include "net/kx_dns_statistics.h"

namespace kx {

namespace {

// Rounds toward zero, so 2 of 3 gives 66; a whole of zero or less gives 0 instead of a division by
// zero. The product is taken in 64 bits because a part above 21,474,836 times 100 would overflow
// 32.
int percent(int32_t part, int32_t whole)
{
    return whole > 0 ? static_cast<int>(static_cast<int64_t>(part) * 100 / whole) : 0;
}

// The report prints the counters as Windows' signed 32-bit numbers.
int32_t read(const std::atomic<uint32_t>& counter) { return static_cast<int32_t>(counter.load(std::memory_order_relaxed)); }

// The lines of one look-up kind: its look-ups, failures and, for the kinds
// with a cache, the cache hits.
void kind_lines(String& out, const char* type, int32_t lookups, int32_t failures, int32_t cache_hits)
{
    if (lookups == 0)
        return;
    out.append_format("\"%s\" lookups: %d\r\n", type, lookups);
    out.append_format("\"%s\" failures: %d (%d%%)\r\n", type, failures, percent(failures, lookups));
    if (cache_hits > 0)
        out.append_format("\"%s\" cache hits: %d (%d%%)\r\n", type, cache_hits, percent(cache_hits, lookups));
}

} // namespace

// C++ runs the initialiser of a local static once even when threads race to the first call, so
// callers need no set-up.
DnsStatistics& dns_statistics()
{
    // Never destroyed: a worker may still count while the process ends.
    static DnsStatistics* statistics = new DnsStatistics();
    return *statistics;
}

void dns_statistics_text(String& out)
{
    const DnsStatistics& s = dns_statistics();
    const int32_t queries = read(s.queries);
    // Returning here also leaves out the look-up blocks, even if their counters are not zero.
    if (queries < 1) {
        out.append_format("No DNS queries were issued.\r\n");
        return;
    }
    out.append_format("DNS queries: %d\r\n", queries);
    const int32_t failures = read(s.failures);
    out.append_format("Failures: %d (%d%%)\r\n", failures, percent(failures, queries));
    // Both tables share this type, but the first loop passes a count and a percentage and the
    // second only a count, so a row's format must fit its table.
    struct Share {
        const char* format;
        int32_t count;
    };
    const Share shares[] = {
        {"Timeouts: %d (%d%%)\r\n", read(s.timeouts)},
        {"Bad responses: %d (%d%%)\r\n", read(s.bad_responses)},
        {"Aborted queries: %d (%d%%)\r\n", read(s.aborted_queries)},
    };
    for (const Share& share : shares)
        if (share.count != 0)
            out.append_format(share.format, share.count, percent(share.count, queries));
    const Share counts[] = {
        {"Request repeats: %d\r\n", read(s.request_repeats)},
        {"Truncations: %d\r\n", read(s.truncations)},
        {"Wrong request answered: %d\r\n", read(s.wrong_request_answered)},
        {"Internal server errors: %d\r\n", read(s.internal_server_errors)},
    };
    for (const Share& count : counts)
        if (count.count != 0)
            out.append_format(count.format, count.count);
    kind_lines(out, "A", read(s.a_lookups), read(s.a_failures), read(s.a_cache_hits));
    kind_lines(out, "MX", read(s.mx_lookups), read(s.mx_failures), read(s.mx_cache_hits));
    kind_lines(out, "NS", read(s.ns_lookups), read(s.ns_failures), 0);
}

void dns_statistics_reset()
{
    DnsStatistics& s = dns_statistics();
    // A counter added to DnsStatistics must be listed here too, or it keeps its value across a
    // reset.
    std::atomic<uint32_t>* counters[] = {
        &s.queries,         &s.failures,    &s.bad_responses, &s.request_repeats,        &s.truncations,
        &s.aborted_queries, &s.timeouts,    &s.wrong_request_answered, &s.internal_server_errors,
        &s.a_lookups,       &s.mx_lookups,  &s.ns_lookups,    &s.a_cache_hits,           &s.mx_cache_hits,
        &s.a_failures,      &s.mx_failures, &s.ns_failures,
    };
    for (std::atomic<uint32_t>* counter : counters)
        counter->store(0, std::memory_order_relaxed);
}

int dns_query_count() { return read(dns_statistics().queries); }

} // namespace kx
