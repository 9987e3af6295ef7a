#include "net/kx_dns_lookup.h"

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_statistics.h"
#include "net/kx_dns_system.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_socket.h"
#include "platform/net/pf_socket.h"

#include <cstring>

namespace kx {

const char* const DNS_NULL_MAIL_HOST = "nullmail";
const char* const DNS_DEFAULT_BLOCKLIST_ZONE = "zen.spamhaus.org";

namespace {

// The system resolver's statuses the look-ups tell apart (Windows' numbers,
// which the system path keeps).
constexpr int k_system_missing = 120;    // no system resolver at all
constexpr int k_system_timeout = 1460;   // the system's time-out
constexpr int k_system_no_records = 9501; // the name has no such record

String ascii_name(const String& name)
{
    String ascii = name;
    // A name that does not convert is asked as it is.
    idn_to_ascii(ascii);
    return ascii;
}

// The name the caches are asked with before anything is converted. For a
// name of ASCII bytes the conversion changes at most the case of letters,
// which the caches' keys ignore, so the name serves as it is and a cache hit
// costs no conversion; any other name is converted first.
String cache_name(const String& name)
{
    for (int i = 0; i < name.length; i++)
        if (static_cast<unsigned char>(name.data[i]) >= 0x80)
            return ascii_name(name);
    return name;
}

bool is_localhost(const String& name)
{
    static const char k_localhost[] = "localhost";
    if (name.length != 9)
        return false;
    for (int i = 0; i < 9; i++) {
        char c = name.data[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != k_localhost[i])
            return false;
    }
    return true;
}

void lower_ascii(String& text)
{
    for (int i = 0; i < text.length; i++)
        if (text.data[i] >= 'A' && text.data[i] <= 'Z')
            text.data[i] = static_cast<char>(text.data[i] - 'A' + 'a');
}

// A host list cut after its first host.
void first_host_only(String& list)
{
    for (int i = 0; i < list.length; i++)
        if (list.data[i] == ';') {
            list.set_length(i);
            return;
        }
}

// A cached mail-server list shaped as the caller's flags ask.
void shape_mx_list(String& list, uint32_t flags)
{
    if (!(flags & DNS_LOOKUP_ALL_HOSTS))
        first_host_only(list);
    if (flags & DNS_LOOKUP_LOWER_CASE)
        lower_ascii(list);
}

bool text_equals(const String& text, const char* literal)
{
    const int n = static_cast<int>(strlen(literal));
    return text.length == n && memcmp(text.data, literal, static_cast<size_t>(n)) == 0;
}

// Counts a system look-up that ended with status; the code it maps to.
// per_kind is the kind's failure counter, or null.
int system_result(int status, std::atomic<uint32_t> DnsStatistics::*per_kind)
{
    if (status != 0 && status != k_system_no_records) {
        dns_count(&DnsStatistics::failures);
        if (per_kind)
            dns_count(per_kind);
        if (status == k_system_timeout)
            dns_count(&DnsStatistics::timeouts);
    }
    return dns_system_error_to_code(status);
}

// Asks the system resolver for one record list and counts the answer. False
// when the machine has no system resolver at all: the caller then asks on
// its own, with out emptied.
bool system_lookup(const String& name, int type, String& out, uint32_t flags,
                   std::atomic<uint32_t> DnsStatistics::*per_kind, int& code)
{
    const int status = dns_system_lookup(name, type, out, flags);
    if (status == k_system_missing) {
        out.clear();
        return false;
    }
    dns_count(&DnsStatistics::queries);
    code = system_result(status, per_kind);
    return true;
}

String reverse_name(const IP_Address& address)
{
    String name;
    address.to_text_reversed(name);
    return name;
}

} // namespace

bool dns_blocklist_answer_lists(const IP_Address& answer)
{
    if (answer.octets[0] != 127)
        return false;
    // 127.0.0.1 is the "query refused" answer of several lists and, by RFC
    // 5782, never a listing; 127.255.255.0/24 holds Spamhaus' error answers
    // (public resolver, too many queries, malformed query).
    if (answer.octets[1] == 0 && answer.octets[2] == 0 && answer.octets[3] == 1)
        return false;
    return !(answer.octets[1] == 255 && answer.octets[2] == 255);
}

int DNS_Resolver::lookup_a(const String& name, IP_Address& out, uint32_t flags)
{
    if (is_localhost(name)) {
        out.set(127, 0, 0, 1);
        return DNS_SUCCESS;
    }
    if (out.parse(name, true))
        return DNS_SUCCESS;
    dns_count(&DnsStatistics::a_lookups);
    if (uses_system_resolver()) {
        const String ascii = ascii_name(name);
        dns_count(&DnsStatistics::queries);
        if (host_resolve_ipv4(ascii, out)) {
            if (!(flags & DNS_LOOKUP_NO_CACHE_WRITE))
                dns_a_cache_add(ascii, out);
            return DNS_SUCCESS;
        }
        const int error = pf_wsa_get_last_error();
        // A stale answer serves better than none while the system fails.
        if (!(flags & DNS_LOOKUP_NO_CACHE_READ) && dns_a_cache_find(ascii, out, true)) {
            dns_count(&DnsStatistics::a_cache_hits);
            return DNS_SUCCESS;
        }
        dns_count(&DnsStatistics::a_failures);
        if (error == PF_WSAETIMEDOUT)
            return DNS_ERROR_TIMEOUT;
        if (error == PF_WSAHOST_NOT_FOUND)
            return domain_name_is_valid(ascii) ? DNS_ERROR_NAME : DNS_ERROR_INVALID_DOMAIN;
        return DNS_ERROR_NO_INFORMATION;
    }
    out = IP_Address();
    if (!(flags & DNS_LOOKUP_NO_CACHE_READ) && dns_a_cache_find(cache_name(name), out, false)) {
        dns_count(&DnsStatistics::a_cache_hits);
        return DNS_SUCCESS;
    }
    const String ascii = ascii_name(name);
    DNS_AnswerList answers;
    const int code = query(DNS_TYPE_A, ascii, answers);
    if (code != DNS_SUCCESS) {
        dns_count(&DnsStatistics::a_failures);
        return code;
    }
    // CNAME records ahead of the address are passed over.
    for (int i = 0; i < answers.answers.count; i++) {
        const DNS_Response& r = *answers.answers.get(i);
        if (r.type == DNS_TYPE_A && !r.address.is_null()) {
            out = r.address;
            if (!(flags & DNS_LOOKUP_NO_CACHE_WRITE))
                dns_a_cache_add(ascii, out);
            return DNS_SUCCESS;
        }
    }
    dns_count(&DnsStatistics::a_failures);
    return DNS_ERROR_NO_INFORMATION;
}

int DNS_Resolver::lookup_mx(const String& domain, String& out, uint32_t flags)
{
    dns_count(&DnsStatistics::mx_lookups);
    out.clear();
    if (uses_system_resolver()) {
        const String ascii = ascii_name(domain);
        // The system path is asked for every host, so that the cache holds
        // the whole list whatever this caller wants; the list is cut below.
        String list;
        const int status = dns_system_lookup(ascii, DNS_TYPE_MX, list, flags | DNS_LOOKUP_ALL_HOSTS);
        if (status != k_system_missing) {
            dns_count(&DnsStatistics::queries);
            if (status == 0) {
                if (!(flags & DNS_LOOKUP_NO_CACHE_WRITE))
                    dns_mx_cache_add(ascii, list);
                out = list;
                shape_mx_list(out, flags);
                return DNS_SUCCESS;
            }
            if (!(flags & DNS_LOOKUP_NO_CACHE_READ) && dns_mx_cache_find(ascii, out, true)) {
                dns_count(&DnsStatistics::mx_cache_hits);
                shape_mx_list(out, flags);
                return DNS_SUCCESS;
            }
            return system_result(status, &DnsStatistics::mx_failures);
        }
    }
    if (!(flags & DNS_LOOKUP_NO_CACHE_READ) && dns_mx_cache_find(cache_name(domain), out, false)) {
        dns_count(&DnsStatistics::mx_cache_hits);
        shape_mx_list(out, flags);
        return DNS_SUCCESS;
    }
    const String ascii = ascii_name(domain);
    DNS_AnswerList answers;
    const int code = query(DNS_TYPE_MX, ascii, answers);
    if (code != DNS_SUCCESS && code != DNS_ERROR_NO_INFORMATION) {
        dns_count(&DnsStatistics::mx_failures);
        return code;
    }
    Vector<DNS_Response>& records = answers.answers;
    records.sort([](const void* a, const void* b) {
        return dns_response_compare_mx(**static_cast<DNS_Response* const*>(a), **static_cast<DNS_Response* const*>(b));
    });
    bool null_mx = false;
    for (int i = 0; i < records.count; i++) {
        const DNS_Response& r = *records.get(i);
        if (r.type != DNS_TYPE_MX)
            continue;
        // RFC 7505: an exchange of "." (the root, decoded as an empty name)
        // says the domain takes no mail at all.
        if (r.text.length == 0) {
            null_mx = true;
            continue;
        }
        if (text_equals(r.text, "localhost") || text_equals(r.text, DNS_NULL_MAIL_HOST))
            continue;
        if (out.length > 0)
            out.append_bytes(";", 1);
        out.append(r.text);
    }
    if (out.length == 0) {
        // A null MX must never turn into the domain's own address: mail for
        // it would go where the domain said none should go.
        if (null_mx || (flags & DNS_LOOKUP_NO_DOMAIN_FALLBACK))
            return DNS_ERROR_NO_INFORMATION;
        out = ascii;
    }
    if (!(flags & DNS_LOOKUP_NO_CACHE_WRITE))
        dns_mx_cache_add(ascii, out);
    shape_mx_list(out, flags);
    return DNS_SUCCESS;
}

int DNS_Resolver::lookup_mx_list(const String& domain, Vector<String>& out)
{
    out.clear();
    String list;
    const int code = lookup_mx(domain, list, DNS_LOOKUP_ALL_HOSTS | DNS_LOOKUP_NO_DOMAIN_FALLBACK | DNS_LOOKUP_LOWER_CASE);
    if (code != DNS_SUCCESS)
        return code;
    int start = 0;
    for (int i = 0; i <= list.length; i++)
        if (i == list.length || list.data[i] == ';') {
            if (i > start) {
                String host;
                host.set(list.data + start, i - start);
                out.add(host);
            }
            start = i + 1;
        }
    return DNS_SUCCESS;
}

int DNS_Resolver::lookup_mx_records(const String& domain, Vector<DNS_Response>& out)
{
    out.clear();
    const String ascii = ascii_name(domain);
    if (uses_system_resolver()) {
        const int status = dns_system_query(ascii, DNS_TYPE_MX, out, DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_ALL_HOSTS);
        if (status != k_system_missing) {
            dns_count(&DnsStatistics::queries);
            return system_result(status, &DnsStatistics::mx_failures);
        }
        out.clear();
    }
    DNS_AnswerList answers;
    const int code = query(DNS_TYPE_MX, ascii, answers);
    out = answers.answers;
    return code;
}

int DNS_Resolver::lookup_ns(const String& name, String& out)
{
    dns_count(&DnsStatistics::ns_lookups);
    out.clear();
    const String ascii = ascii_name(name);
    int code = 0;
    if (uses_system_resolver() &&
        system_lookup(ascii, DNS_TYPE_NS, out, DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_ALL_HOSTS,
                      &DnsStatistics::ns_failures, code))
        return code;
    DNS_AnswerList answers;
    code = query(DNS_TYPE_NS, ascii, answers);
    if (code != DNS_SUCCESS) {
        dns_count(&DnsStatistics::ns_failures);
        return code;
    }
    Vector<String> hosts;
    for (int i = 0; i < answers.answers.count; i++) {
        const DNS_Response& r = *answers.answers.get(i);
        if (r.type == DNS_TYPE_NS && r.text.length > 0)
            hosts.add(r.text);
    }
    if (hosts.count == 0) {
        dns_count(&DnsStatistics::ns_failures);
        return DNS_ERROR_NO_INFORMATION;
    }
    hosts.sort_text(false);
    for (int i = 0; i < hosts.count; i++) {
        if (i > 0)
            out.append_bytes(";", 1);
        out.append(*hosts.get(i));
    }
    return DNS_SUCCESS;
}

int DNS_Resolver::lookup_ptr(const IP_Address& address, String& out)
{
    out.clear();
    if (address.is_null())
        return DNS_ERROR_NAME;
    String name = reverse_name(address);
    name.append_cstr(".in-addr.arpa.");
    int code = 0;
    if (uses_system_resolver() && system_lookup(name, DNS_TYPE_PTR, out, 0, nullptr, code))
        return code;
    DNS_AnswerList answers;
    code = query(DNS_TYPE_PTR, name, answers);
    if (code != DNS_SUCCESS)
        return code;
    for (int i = 0; i < answers.answers.count; i++) {
        const DNS_Response& r = *answers.answers.get(i);
        if (r.type == DNS_TYPE_PTR && r.text.length > 0) {
            out = r.text;
            return DNS_SUCCESS;
        }
    }
    return DNS_ERROR_NO_INFORMATION;
}

int DNS_Resolver::lookup_txt(const String& name, String& out) { return txt_lookup(name, false, out); }

int DNS_Resolver::lookup_txt_joined(const String& name, String& out) { return txt_lookup(name, true, out); }

int DNS_Resolver::txt_lookup(const String& name, bool joined, String& out)
{
    out.clear();
    const String ascii = ascii_name(name);
    int code = 0;
    // The system resolver joins a record's strings without separator already.
    if (uses_system_resolver() && system_lookup(ascii, DNS_TYPE_TXT, out, DNS_LOOKUP_ALL_HOSTS, nullptr, code))
        return code;
    DNS_AnswerList answers;
    code = query(DNS_TYPE_TXT, ascii, answers);
    if (code != DNS_SUCCESS)
        return code;
    for (int i = 0; i < answers.answers.count; i++) {
        const DNS_Response& r = *answers.answers.get(i);
        const String& text = joined ? r.text_joined : r.text;
        if (r.type != DNS_TYPE_TXT || text.length == 0)
            continue;
        if (out.length > 0 && out.data[out.length - 1] != '\r' && out.data[out.length - 1] != '\n')
            out.append_bytes("\r\n", 2);
        out.append(text);
    }
    return out.length > 0 ? DNS_SUCCESS : DNS_ERROR_NO_INFORMATION;
}

int DNS_Resolver::lookup_spf(const String& domain, String& out)
{
    out.clear();
    const String ascii = ascii_name(domain);
    int code = 0;
    if (uses_system_resolver() && system_lookup(ascii, DNS_TYPE_SPF, out, DNS_LOOKUP_NO_CACHE_READ, nullptr, code))
        return code;
    DNS_AnswerList answers;
    code = query(DNS_TYPE_TXT, ascii, answers);
    if (code != DNS_SUCCESS)
        return code;
    for (int i = 0; i < answers.answers.count; i++) {
        const DNS_Response& r = *answers.answers.get(i);
        if (r.type == DNS_TYPE_TXT && r.text.find("v=spf") >= 0) {
            out = r.text;
            return DNS_SUCCESS;
        }
    }
    return DNS_ERROR_NO_INFORMATION;
}

int DNS_Resolver::blocklist_check(const char* zone, const IP_Address& address)
{
    if (address.is_null() || address.is_private())
        return DNS_ERROR_NAME;
    String name = reverse_name(address);
    name.append_bytes(".", 1);
    name.append_cstr(zone && *zone ? zone : DNS_DEFAULT_BLOCKLIST_ZONE);
    IP_Address answer;
    const int code = lookup_a(name, answer, 0);
    if (code != DNS_SUCCESS)
        return code;
    if (dns_blocklist_answer_lists(answer))
        return DNS_SUCCESS;
    // An error answer of the list says it would not tell; any other address
    // is no answer a block list gives (a resolver that rewrites unknown
    // names, say).
    return answer.octets[0] == 127 ? DNS_ERROR_REFUSED : DNS_ERROR_BAD_RESPONSE;
}

int dns_resolve_host(const String& name, IP_Address& out, uint32_t flags, const IP_Address& local_address)
{
    DNS_Resolver resolver;
    resolver.local_address = local_address;
    return resolver.lookup_a(name, out, flags);
}

int dns_resolve_mx(const String& domain, String& out, const IP_Address& local_address)
{
    DNS_Resolver resolver;
    resolver.local_address = local_address;
    return resolver.lookup_mx(domain, out, DNS_LOOKUP_ALL_HOSTS);
}

int dns_resolve_txt(const String& name, String& out, const IP_Address& local_address)
{
    DNS_Resolver resolver;
    resolver.local_address = local_address;
    return resolver.lookup_txt(name, out);
}

int dns_resolve_txt_joined(const String& name, String& out, const IP_Address& local_address)
{
    DNS_Resolver resolver;
    resolver.local_address = local_address;
    return resolver.lookup_txt_joined(name, out);
}

int dns_blocklist_check(const char* zone, const IP_Address& address, const IP_Address& local_address)
{
    DNS_Resolver resolver;
    resolver.local_address = local_address;
    return resolver.blocklist_check(zone, address);
}

} // namespace kx
