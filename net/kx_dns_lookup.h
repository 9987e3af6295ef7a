#pragma once
// DNS look-ups by record type: what the rest of the program asks of DNS.
//
// Each look-up is a method of DNS_Resolver (kx_dns.h): it chooses between
// the system resolver and the resolver's own queries, converts international
// names to their ASCII form, consults and fills the caches (kx_dns_cache.h)
// and counts what it did (kx_dns_statistics.h). Results are the resolver's
// codes (dns_error_text); a look-up never throws.
//
// The one-shot look-ups below make a temporary DNS_Resolver with the
// configured name servers, bound to the caller's local address when that is
// not 0.0.0.0, run one look-up and drop it. They are safe on any thread.

#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"

#include <cstdint>

namespace kx {

// Look-up flags.
enum : uint32_t {
    // Do not read the cache (on the system path also bypass the system
    // resolver's own cache).
    DNS_LOOKUP_NO_CACHE_READ = 1,
    // Do not add the result to the cache.
    DNS_LOOKUP_NO_CACHE_WRITE = 2,
    // MX: every host, not only the first.
    DNS_LOOKUP_ALL_HOSTS = 4,
    // MX: when the domain has no usable MX record, fail with 4 instead of
    // answering the domain itself.
    DNS_LOOKUP_NO_DOMAIN_FALLBACK = 8,
    // MX: lower-case the result.
    DNS_LOOKUP_LOWER_CASE = 16,
};

// The host name some domains publish as their MX to say that they take no
// mail; MX results pass it over like "localhost". Compared exactly.
extern const char* const DNS_NULL_MAIL_HOST;
// The block-list zone asked when the caller gives an empty one.
extern const char* const DNS_DEFAULT_BLOCKLIST_ZONE;

// DNS_Resolver::lookup_a: the address of a host ("localhost" and a dotted
// address answer at once).
int dns_resolve_host(const String& name, IP_Address& out, uint32_t flags, const IP_Address& local_address);
// DNS_Resolver::lookup_mx with DNS_LOOKUP_ALL_HOSTS: the ";"-separated mail
// servers of a domain, most preferred first.
int dns_resolve_mx(const String& domain, String& out, const IP_Address& local_address);
// DNS_Resolver::lookup_txt: every TXT record of the name, CR LF between them.
int dns_resolve_txt(const String& name, String& out, const IP_Address& local_address);
// DNS_Resolver::lookup_txt_joined: the same with each record's strings joined
// without separator (DKIM key records).
int dns_resolve_txt_joined(const String& name, String& out, const IP_Address& local_address);
// DNS_Resolver::blocklist_check: 0 when the address is listed in the zone,
// 16 when it is not, another code when the list could not tell.
int dns_blocklist_check(const char* zone, const IP_Address& address, const IP_Address& local_address);

// Whether a block list's answer lists the address: an address in 127.0.0.0/8
// other than the lists' own error answers (127.0.0.1 and 127.255.255.0/24,
// which report a refused or malformed query rather than a listing).
bool dns_blocklist_answer_lists(const IP_Address& answer);

} // namespace kx
