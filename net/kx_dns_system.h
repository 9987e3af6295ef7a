#pragma once
// The second way of answering a DNS question: the system's own DNS client
// (platform/net/pf_dns, over libresolv and the machine's resolver
// configuration), shaped into the records and texts of the resolver's own
// path. Its statuses are Windows DNS statuses; dns_system_error_to_code
// turns them into the resolver's result codes. Safe from any thread.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "net/kx_dns.h"

#include <cstdint>

namespace kx {

// The Windows status of an answer without the records asked for (the
// platform's PF_DNS_INFO_NO_RECORDS; the others are in platform/net/pf_dns.h).
constexpr int DNS_SYSTEM_NO_RECORDS = 9501;

// One question to the system resolver; the records of the type asked (TXT
// for SPF) that pass the walk's rules go into out (which is emptied first).
// flags are the look-up flags: DNS_LOOKUP_NO_CACHE_READ asks past any
// system cache, DNS_LOOKUP_ALL_HOSTS takes every record (else the first),
// DNS_LOOKUP_LOWER_CASE lower-cases NS and MX names. MX records naming
// nothing, "localhost" or the null-mail host are passed over; an SPF text
// must hold "v=spf". 9501 when nothing was taken.
int dns_system_query(const String& name, int type, Vector<DNS_Response>& out, uint32_t flags);

// dns_system_query shaped into the look-ups' texts: PTR and SPF the first
// record's text; NS and MX the names sorted (dns_response_compare_mx) and
// joined with ";" (only the most preferred without DNS_LOOKUP_ALL_HOSTS,
// chosen from every record of the answer); TXT every
// text joined with CR LF. An MX question that yields no record answers the
// name itself with status 0 unless DNS_LOOKUP_NO_DOMAIN_FALLBACK; a domain
// whose MX is the null MX of RFC 7505 (".") takes no mail and answers
// DNS_SYSTEM_NO_RECORDS whatever the flags.
int dns_system_lookup(const String& name, int type, String& out, uint32_t flags);

// The resolver's result code for a Windows DNS status.
int dns_system_error_to_code(int status);

} // namespace kx
