#pragma once
// The DNS resolver's two process-wide caches: host addresses (filled and read
// by DNS_Resolver::lookup_a) and mail-server lists (DNS_Resolver::lookup_mx).
//
// Both answer a name for one hour after it was stored, whatever TTL the
// records carried, and hold at most DNS_CACHE_LIMIT names, dropping the one
// used least recently. Keys are the ASCII names lower-cased (A-Z only); a
// name of 0 bytes or of DNS_CACHE_KEY_LIMIT bytes or more is never cached.
//
// Each cache has its own lock, held for the whole of every operation; no
// operation holds both. The purge waits at most 25 ms for a lock and the
// clear not at all, so a worker deep in a look-up never stalls the engine
// that is trying to free memory.

#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"

#include <cstdint>

namespace kx {

// How long an entry answers without a query.
constexpr uint32_t DNS_CACHE_LIFE_MS = 3600000;
// Entries per cache.
constexpr int DNS_CACHE_LIMIT = 2500;
// Names this long or longer are not cached.
constexpr int DNS_CACHE_KEY_LIMIT = 99;

// One cached answer and the tick when it was written.
template <class T>
struct DNS_Cache_Data {
    uint32_t stored_tick = 0;
    T data{};
};

// A fresh entry for the name (or, with ignore_age, one of any age) into out;
// the entry becomes the most recently used. False when there is none.
bool dns_a_cache_find(const String& name, IP_Address& out, bool ignore_age);
// Stores the address for the name with the current tick; a name present
// keeps its place in the order of use.
void dns_a_cache_add(const String& name, const IP_Address& address);
// True when the name was cached.
bool dns_a_cache_remove(const String& name);

// The ";"-separated host list, as for the address cache.
bool dns_mx_cache_find(const String& name, String& out, bool ignore_age);
// Does nothing for an empty list.
void dns_mx_cache_add(const String& name, const String& list);
// The domain the DNS server test looks up; removing it before the test makes
// the test reach a server instead of this cache.
extern const char* const DNS_TEST_DOMAIN;
bool dns_mx_cache_remove_test_domain();

// Removes the entries an hour old or older from both caches (a cache whose
// lock is not free within 25 ms is skipped); the number removed. The
// low-memory release of the mass-mail engine.
int dns_caches_purge();
// Empties the memory of unresolvable names, then each cache whose lock is
// free at once.
void dns_caches_clear();

// The number of entries held (for tests and the statistics window).
int dns_a_cache_count();
int dns_mx_cache_count();

} // namespace kx
