#pragma once
// The DNS statistics: process-wide counters of what the resolver did, shown
// by the mass-mail engine. Every counter changes only by an atomic increment
// or decrement, so any thread may count without a lock; a report read while
// others count may mix moments, which a statistic tolerates.

#include "core/string/kx_string.h"

#include <atomic>
#include <cstdint>

namespace kx {

struct DnsStatistics {
    // Exchanges of DNS_Resolver::exchange and questions put to the system
    // resolver.
    std::atomic<uint32_t> queries{0};
    // Queries that ended with a non-zero code (on the system path: other
    // than the answer that no record exists).
    std::atomic<uint32_t> failures{0};
    // Datagrams the exchange rejected: too short, not a response, wrong ID.
    std::atomic<uint32_t> bad_responses{0};
    // Datagrams sent beyond the first of each exchange.
    std::atomic<uint32_t> request_repeats{0};
    // Truncated answers that led to TCP.
    std::atomic<uint32_t> truncations{0};
    // Exchanges ended by the abort callback.
    std::atomic<uint32_t> aborted_queries{0};
    // Exchanges that ran out of time, and system questions that ended with
    // the system's time-out.
    std::atomic<uint32_t> timeouts{0};
    // Datagrams with another ID.
    std::atomic<uint32_t> wrong_request_answered{0};
    // Answers with RCODE 2 (server failure).
    std::atomic<uint32_t> internal_server_errors{0};
    // Look-ups of each kind (A: past the local shortcuts), their answers from
    // the cache and their failures.
    std::atomic<uint32_t> a_lookups{0};
    std::atomic<uint32_t> mx_lookups{0};
    std::atomic<uint32_t> ns_lookups{0};
    std::atomic<uint32_t> a_cache_hits{0};
    std::atomic<uint32_t> mx_cache_hits{0};
    std::atomic<uint32_t> a_failures{0};
    std::atomic<uint32_t> mx_failures{0};
    std::atomic<uint32_t> ns_failures{0};
};

// The process's counters. The exchange (kx_dns.cpp) feeds the first nine,
// the look-ups (kx_dns_lookup.cpp) the rest.
DnsStatistics& dns_statistics();

// Adds one to a counter: dns_count(&DnsStatistics::queries).
inline void dns_count(std::atomic<uint32_t> DnsStatistics::*counter)
{
    (dns_statistics().*counter).fetch_add(1, std::memory_order_relaxed);
}

// Appends the report, lines ending in CR LF: "No DNS queries were issued."
// when nothing was asked, else the counts and their percentages.
void dns_statistics_text(String& out);
// Sets every counter to zero.
void dns_statistics_reset();
// The queries counter.
int dns_query_count();

} // namespace kx
