#include "net/kx_dns_system.h"

#include "net/kx_dns_lookup.h"
#include "platform/net/pf_dns.h"

namespace kx {

namespace {

// The records of one answer as the platform hands them over.
struct Collected {
    Vector<DNS_Response> records;
};

void collect(const PfDnsRecord& record, void* data)
{
    DNS_Response* r = static_cast<Collected*>(data)->records.add_new();
    r->type = record.type;
    r->ttl = record.ttl;
    r->preference = record.preference;
    r->text.set(record.text, record.text_length);
}

bool blank_only(const String& text)
{
    for (int i = 0; i < text.length; i++)
        if (text.data[i] != ' ' && text.data[i] != '\t')
            return false;
    return true;
}

// An MX exchange that names no mail host: nothing, blanks, the root (the
// null MX), the null-mail host or this machine.
bool mx_unusable(const String& exchange)
{
    return blank_only(exchange) || exchange.equals_cstr(".") || exchange.equals_cstr(DNS_NULL_MAIL_HOST) ||
           exchange.equals_cstr("localhost");
}

// Sorting hands the comparison the addresses of two element slots.
int compare_mx_slots(const void* a, const void* b)
{
    return dns_response_compare_mx(**static_cast<const DNS_Response* const*>(a),
                                   **static_cast<const DNS_Response* const*>(b));
}

// Whether the MX answer holds the null MX of RFC 7505 (a lone "."): the
// domain declares that it takes no mail.
bool null_mx_in(const Vector<DNS_Response>& records)
{
    for (int i = 0; i < records.count; i++) {
        const DNS_Response& r = *records.at(i);
        if (r.type == DNS_TYPE_MX && r.text.equals_cstr("."))
            return true;
    }
    return false;
}

// The question as asked and the records taken from its answer. null_mx is
// set when an MX answer held the null MX.
int system_query(const String& name, int type, Vector<DNS_Response>& out, uint32_t flags, bool* null_mx)
{
    out.clear();
    const int asked = type == DNS_TYPE_SPF ? DNS_TYPE_TXT : type;
    Collected answer;
    int status = pf_dns_query(name.data ? name.data : "", asked,
                              (flags & DNS_LOOKUP_NO_CACHE_READ) ? PF_DNS_QUERY_BYPASS_CACHE : 0, collect, &answer);
    if (status != 0)
        return status;
    if (null_mx && type == DNS_TYPE_MX)
        *null_mx = null_mx_in(answer.records);
    for (int i = 0; i < answer.records.count; i++) {
        DNS_Response& r = *answer.records.at(i);
        if (r.type != asked)
            continue;
        switch (type) {
        case DNS_TYPE_NS:
            if (r.text.length == 0)
                continue;
            break;
        case DNS_TYPE_MX:
            if (mx_unusable(r.text))
                continue;
            break;
        case DNS_TYPE_SPF:
            if (!r.text.contains_cstr("v=spf", true))
                continue;
            r.type = DNS_TYPE_SPF;
            break;
        default: break;
        }
        if ((flags & DNS_LOOKUP_LOWER_CASE) && (type == DNS_TYPE_NS || type == DNS_TYPE_MX))
            r.text.to_lower_ascii();
        out.add(r);
        if (!(flags & DNS_LOOKUP_ALL_HOSTS))
            break;
    }
    return out.count > 0 ? 0 : DNS_SYSTEM_NO_RECORDS;
}

} // namespace

int dns_system_query(const String& name, int type, Vector<DNS_Response>& out, uint32_t flags)
{
    return system_query(name, type, out, flags, nullptr);
}

int dns_system_lookup(const String& name, int type, String& out, uint32_t flags)
{
    out.clear();
    Vector<DNS_Response> records;
    bool null_mx = false;
    // Names are sorted before the first is chosen, so the walk takes them
    // all: the first of the answer is not the most preferred.
    const bool sorted = type == DNS_TYPE_NS || type == DNS_TYPE_MX;
    int status = system_query(name, type, records, sorted ? flags | DNS_LOOKUP_ALL_HOSTS : flags, &null_mx);
    // RFC 7505: the domain takes no mail, so it must not stand in for its
    // own mail server either.
    if (type == DNS_TYPE_MX && null_mx)
        return DNS_SYSTEM_NO_RECORDS;
    if (records.count > 0) {
        switch (type) {
        case DNS_TYPE_NS:
        case DNS_TYPE_MX:
            records.sort(compare_mx_slots);
            for (int i = 0; i < records.count; i++) {
                if (i > 0 && !(flags & DNS_LOOKUP_ALL_HOSTS))
                    break;
                if (i > 0)
                    out.append_cstr(";");
                out.append(records.at(i)->text);
            }
            break;
        case DNS_TYPE_TXT:
            for (int i = 0; i < records.count; i++) {
                if (i > 0)
                    out.append_cstr("\r\n");
                out.append(records.at(i)->text);
            }
            break;
        default: out = records.at(0)->text; break;
        }
        if (status == 0 && out.length == 0)
            status = DNS_SYSTEM_NO_RECORDS;
        return status;
    }
    if (type == DNS_TYPE_MX && !(flags & DNS_LOOKUP_NO_DOMAIN_FALLBACK)) {
        out = name;
        return 0;
    }
    return status == 0 ? DNS_SYSTEM_NO_RECORDS : status;
}

int dns_system_error_to_code(int status)
{
    switch (status) {
    case PF_DNS_SUCCESS: return DNS_SUCCESS;
    case PF_DNS_ERROR_INVALID_NAME:
    case 9556: // a name that breaks the RFCs
    case 9560: // a character no name may hold
        return DNS_ERROR_INVALID_DOMAIN;
    case PF_DNS_ERROR_TIMEOUT: return DNS_ERROR_TIMEOUT;
    case 9001: return DNS_ERROR_FORMAT;
    case 9002: return DNS_ERROR_SERVER_FAILURE;
    case 9003: return DNS_ERROR_NAME;
    case 9004: return DNS_ERROR_NOT_IMPLEMENTED;
    case 9005: return DNS_ERROR_REFUSED;
    case 9006: return DNS_ERROR_YXDOMAIN;
    case 9007: return DNS_ERROR_YXRRSET;
    case 9008: return DNS_ERROR_NXRRSET;
    case 9009: return DNS_ERROR_NOTAUTH;
    case 9010: return DNS_ERROR_NOTZONE;
    case PF_DNS_INFO_NO_RECORDS: return DNS_ERROR_NO_INFORMATION;
    case PF_DNS_ERROR_NO_DNS_SERVERS: return DNS_ERROR_NO_INTERNET;
    case PF_DNS_ERROR_CONNECTION_RESET: return DNS_ERROR_CONNECTION_RESET;
    default: return DNS_ERROR_UNKNOWN;
    }
}

} // namespace kx
