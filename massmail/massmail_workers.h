#pragma once
// The provider resolver and its look-up threads: the server addresses a
// large mail provider's domains and exchangers lead to, which the universal
// domain throttle groups together. Each look-up runs on a thread of its
// own, with a copy of the operation's resolver settings; the resolver
// touches only its own objects until it has finished and the operation
// reads `addresses`.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "net/kx_dns.h"
#include "net/kx_ip_address.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class SendOperation;

// The exchangers of one domain.
class MxLookupThread : public kx::Thread {
public:
    MxLookupThread(const kx::DNS_Resolver& settings, const kx::String& name);
    kx::DNS_Resolver resolver;
    kx::String domain;
    kx::Vector<kx::String> hosts; // the exchanger host names found
    int result = 0;

protected:
    ~MxLookupThread() override = default;
    void run() override;
};

// The address of one host.
class AddressLookupThread : public kx::Thread {
public:
    AddressLookupThread(const kx::DNS_Resolver& settings, const kx::String& name);
    kx::DNS_Resolver resolver;
    kx::String host;
    kx::IP_Address address; // most significant byte first
    int result = -1;        // the resolver's result; 0 success

protected:
    ~AddressLookupThread() override = default;
    void run() override;
};

class ProviderResolver : public kx::Thread {
public:
    kx::DNS_Resolver resolver;
    kx::Vector<kx::String> domains;
    kx::HashTable<int, kx::String> hosts; // lower-case exchanger names, a set
    kx::List<kx::IP_Address> addresses;   // every address found
    int32_t group_id = 0;
    // The address look-ups started, one per distinct host name.
    std::atomic<int32_t> address_lookups{0};

    // The provider's domains, then "~", then its exchanger host names, then
    // a null. Takes the operation's resolver settings and its next group
    // number, and starts the thread; null when it cannot start. The caller
    // reads `addresses` once `finished` is set, then releases the object.
    static ProviderResolver* create(SendOperation& operation, const char* first, ...)
        __attribute__((sentinel));
    // The same from two lists.
    static ProviderResolver* create_lists(SendOperation& operation, const std::vector<std::string>& domains,
                                          const std::vector<std::string>& hosts);

protected:
    ProviderResolver() = default;
    ~ProviderResolver() override = default;
    void run() override;

private:
    void address_lookup_start(const kx::String& host, std::vector<AddressLookupThread*>& pending);
};

} // namespace ostrel
