// Domain throttles: finding the throttle of a recipient's domain (the
// user's rules, then the universal domain throttle, per domain or per group
// of domains that share exchangers or their addresses) and the waits a
// worker makes before a message goes.

#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "core/text/kx_domain.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "net/kx_dns.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ostrel {

using namespace kx;

// Google's exchangers (the second provider's group), then Microsoft 365's
// and Proofpoint's filtering services.
const char* const udt_host_suffixes[3] = {".google.com", ".mail.protection.outlook.com", ".pphosted.com"};

namespace {

// Format calls below need a real text, so a null pointer becomes an empty one.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

// The length is tested first, so the comparison cannot start before the text. Case matters, and
// the leading dot of the suffixes means that a bare domain does not match, but a host below it
// does.
bool ends_with(const String& text, const char* suffix)
{
    const int n = static_cast<int>(std::strlen(suffix));
    return text.length >= n && std::memcmp(text.data + text.length - n, suffix, static_cast<size_t>(n)) == 0;
}

// Writes the highest byte first; the text serves as the key in udt_addresses.
String address_key(const IP_Address& address)
{
    const uint32_t v = address.to_value();
    return String::from_format("%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
}

} // namespace

int SendOperation::udt_suffix_group(const String& host) const
{
    static const int positions[3] = {UDT_GROUP_SECOND_PROVIDER, UDT_GROUP_FILTER_A, UDT_GROUP_FILTER_B};
    // Suffix and position share the index i. A matching suffix whose group has no id yet, as after
    // a reset, counts as no match.
    for (int i = 0; i < 3; ++i)
        if (ends_with(host, udt_host_suffixes[i]) && udt_group_ids[positions[i]] >= 0)
            return udt_group_ids[positions[i]];
    return -1;
}

void SendOperation::throttle_state_reset()
{
    // Names and addresses hold group ids, so they are cleared together with the throttles those
    // ids lead to. New groups count up from 1000.
    CriticalSectionGuard guard(udt_lock);
    udt_domains.clear();
    udt_throttles.clear();
    udt_addresses.clear();
    udt_next_id = 1000;
    udt_group_ids[UDT_GROUP_FIRST_ORDINARY] = 0;
    for (int i = 1; i < 5; ++i)
        udt_group_ids[i] = -1;
}

// domain_throttle_find calls this with udt_lock held. The limit is set when the throttle is new,
// so one already running keeps its count; 60 seconds become 60,000 ms.
DomainThrottle* SendOperation::udt_throttle_get(int group)
{
    bool added = false;
    DomainThrottle* t = udt_throttles.find_or_add(group, added);
    if (added)
        t->set_per_span(udt_count, static_cast<uint32_t>(std::max(udt_seconds, 0)) * 1000u);
    return t;
}

DomainThrottle* SendOperation::domain_rule_lookup(String domain, int* rule_index)
{
    if (domain.length == 0)
        return nullptr;
    int index = -1;
    bool cached = false;
    {
        CriticalSectionGuard guard(domain_throttle_lock);
        if (const int* found = domain_throttle_cache.find_value(domain)) {
            index = *found;
            cached = true;
        }
    }
    // The search runs without the lock. Two workers may search for the same domain at once, and
    // both store the result they found. The oldest related rule wins.
    if (!cached) {
        for (auto* b = domain_throttle_index.oldest; b; b = b->next) {
            if (domains_related(cstr(b->key), cstr(domain))) {
                index = b->value;
                break;
            }
        }
        CriticalSectionGuard guard(domain_throttle_lock);
        if (domain_throttle_cache.buckets.count < 1)
            domain_throttle_cache.init(32);
        (void)domain_throttle_cache.set(domain, index);
    }
    // Turns the stored -1 into null, and also an index beyond the current rules.
    if (index < 0 || index >= static_cast<int>(domain_throttles.size()))
        return nullptr;
    if (rule_index)
        *rule_index = index;
    // The pointer leads into the vector, so the rules must not be resized while a worker uses it.
    return &domain_throttles[static_cast<size_t>(index)];
}

DomainThrottle* SendOperation::domain_throttle_find(String& domain, int& rule_index, DNS_Resolver& resolver,
                                                    int worker)
{
    (void)domain.to_lower_ascii();
    // The recipient's own domain is tried first, then its first exchanger. Without user rules the
    // exchanger lookup is spared.
    if (domain_throttle_index.count > 0) {
        if (DomainThrottle* rule = domain_rule_lookup(domain, &rule_index))
            return rule;
        String exchangers;
        if (resolver.lookup_mx(domain, exchangers, 4) == DNS_SUCCESS) {
            // Takes the text before the first semicolon, or all of it when there is none.
            const int semicolon = exchangers.find_char(';', 0);
            String host;
            host.set(exchangers.data, semicolon < 0 ? exchangers.length : semicolon);
            (void)host.trim_left();
            (void)host.trim_right();
            if (host.length > 0) {
                (void)host.to_lower_ascii();
                if (DomainThrottle* rule = domain_rule_lookup(host, &rule_index)) {
                    // The caller shows this name in its status, so it is changed to the host that
                    // matched.
                    domain = host;
                    return rule;
                }
            }
        }
    }
    if (!udt_on())
        return nullptr;

    // One throttle per domain name, with no lookup of exchangers.
    if (!udt_detect_broad) {
        CriticalSectionGuard guard(udt_lock);
        bool added = false;
        DomainThrottle* t = udt_domain_throttles.find_or_add(domain, added);
        if (added)
            t->set_per_span(udt_count, static_cast<uint32_t>(std::max(udt_seconds, 0)) * 1000u);
        t->users.fetch_add(1);
        // The idle throttles at the front go; the new one has a user.
        (void)domain_throttles_purge(udt_domain_throttles);
        return t;
    }

    int group = -1;
    {
        // A known group counts if its throttle still exists; otherwise the exchangers are looked
        // up again.
        CriticalSectionGuard guard(udt_lock);
        if (const int* known = udt_domains.find_value(domain))
            if (udt_throttles.find(*known))
                group = *known;
    }
    // The lookups run without the lock because they can be slow, and other workers need the tables
    // meanwhile. What they find is checked again under the lock.
    std::vector<String> hosts;
    std::vector<IP_Address> addresses;
    if (group < 0) {
        worker_status(worker, cstr(String::from_format("Looking for throttle on %s", cstr(domain))));
        Vector<String> list;
        (void)resolver.lookup_mx_list(domain, list);
        for (int i = 0; i < list.count; ++i) {
            if (aborted_flag)
                return nullptr;
            const String& host = *list.at(i);
            hosts.push_back(host);
            IP_Address address;
            if (resolver.lookup_a(host, address, 0) == DNS_SUCCESS)
                addresses.push_back(address);
            // The first host with a known suffix settles the group, but the loop goes on to gather
            // the other names and addresses.
            if (group < 0)
                group = udt_suffix_group(host);
        }
    }

    CriticalSectionGuard guard(udt_lock);
    const uint32_t now = tick_count();
    DomainThrottle* t = nullptr;
    // With no exchangers found, another worker may have entered this domain during the lookup.
    if (const int* known = hosts.empty() && group < 0 ? udt_domains.find_value(domain) : nullptr)
        group = *known;
    if (!hosts.empty() || group < 0 || !udt_throttles.find(group)) {
        // Host names are tried before addresses, and a new id comes last. If the first domain gets
        // group 1000, a second with the same exchanger joins it, and so does a third whose
        // exchanger has another name but the same address.
        for (size_t i = 0; group < 0 && i < hosts.size(); ++i)
            if (const int* g = udt_domains.find_value(hosts[i]))
                group = *g;
        for (size_t i = 0; group < 0 && i < addresses.size(); ++i)
            if (const int* g = udt_addresses.find_value(address_key(addresses[i])))
                group = *g;
        if (group < 0)
            group = udt_next_id++;
        (void)udt_throttle_get(group);
        if (udt_domains.buckets.count < 1)
            udt_domains.init(64);
        if (udt_addresses.buckets.count < 1)
            udt_addresses.init(64);
        // Known names and addresses keep the group they have; missing ones are added.
        if (!udt_domains.find_value(domain))
            (void)udt_domains.set(domain, group);
        for (const String& host : hosts)
            if (!udt_domains.find_value(host))
                (void)udt_domains.set(host, group);
        for (const IP_Address& address : addresses) {
            const String key = address_key(address);
            if (!udt_addresses.find_value(key))
                (void)udt_addresses.set(key, group);
        }
    }
    t = udt_throttles.find(group);
    // Counted before the purge below and under the same lock, so the throttle about to be returned
    // is in use when idle ones are removed.
    t->users.fetch_add(1);
    t->last_used = now;

    // The idle groups at the front go, then the names and addresses of
    // groups that went.
    (void)numbered_throttles_purge(udt_throttles, udt_group_ids[UDT_GROUP_FIRST_ORDINARY], now);
    // Stops at the first entry whose group still exists; dead entries behind it stay until they
    // reach the front.
    while (udt_domains.oldest && !udt_throttles.find(udt_domains.oldest->value))
        (void)udt_domains.remove_key(udt_domains.oldest->key);
    while (udt_addresses.oldest && !udt_throttles.find(udt_addresses.oldest->value))
        (void)udt_addresses.remove_key(udt_addresses.oldest->key);
    return t;
}

// Waits for the message's retry time, then its domain, then the pulse. False means that a wait was
// broken off, and job_send then aborts the message.
bool EmailJob::wait_before_send(const char* recipient)
{
    if (!email || !operation)
        return true;
    SendOperation& op = *operation;
    Email& message = *email;
    DateTime& when = message.retry_time;
    if (!when.date.is_invalid() && !when.time.is_invalid()) {
        const int64_t seconds = when.seconds_until_utc();
        if (seconds > 0) {
            // A throttle of its own gives the delay the same progress display and the same way to
            // break it off as other waits.
            ThrottleTS until;
            // The cap is 2,147,483 seconds, nearly 25 days, so that the milliseconds fit a signed
            // 32-bit range; a longer delay is cut to that.
            until.set_delay(static_cast<uint32_t>(std::min<int64_t>(seconds, 0x7FFFFFFF / 1000) * 1000));
            // The time is UTC; the user reads it in the local zone.
            DateTime shown = when;
            shown.utc_to_local();
            String text;
            shown.format(text, cstr(op.time_format));
            const String status = String::from_format("Delaying until %s", cstr(text));
            if (!throttle_wait(&until, cstr(status)))
                return false;
        }
        // Cleared once the time has come, so the message does not wait for it again. A broken-off
        // wait leaves it set.
        when = DateTime();
    }
    String domain = email_address_domain(String::from_cstr(recipient ? recipient : ""));
    int rule = -1;
    if (DomainThrottle* t = op.domain_throttle_find(domain, rule, connection.resolver, index)) {
        const String status = String::from_format("Throttling on domain %s", cstr(domain));
        const bool ok = throttle_wait(t, cstr(status));
        t->users.fetch_sub(1);
        if (!ok)
            return false;
    }
    // The pulse is shared by the workers and comes last, so a message stopped in an earlier wait
    // takes no place in it.
    if (op.pulse.mode != 0 && !throttle_wait(&op.pulse, "Waiting for next pulse"))
        return false;
    return true;
}

} // namespace ostrel
