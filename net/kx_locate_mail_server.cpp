#include "net/kx_locate_mail_server.h"

#include "message/kx_email_address.h"
#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_dns_servers.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_net_windows.h"
#include "net/kx_server_tests.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"

#include <cstdarg>

namespace kx {

const char* const LOCATE_TITLE = "Locate Mail Server";
const char* const LOCATE_EXAMPLE_DOMAIN = "gmail.com";

namespace {

const char* cstr(const String& s) { return s.data ? s.data : ""; }

String address_text(const IP_Address& a)
{
    String t;
    a.to_text(t);
    return t;
}

} // namespace

// --- The fetch ------------------------------------------------------------------

void LocateThread::error_line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    errors.vprintf(format, args);
    va_end(args);
}

String LocateThread::errors_text() const { return errors.data; }

void LocateThread::fetch()
{
    dns_caches_clear();
    DNS_Resolver resolver;
    if (!local_address.is_null())
        resolver.local_address = local_address;
    const uint32_t no_cache_read = DNS_LOOKUP_NO_CACHE_READ;

    report.format("Domain:\r\n%s", cstr(domain));
    int code = resolver.lookup_a(domain, address, no_cache_read);
    if (code == DNS_SUCCESS)
        report.append_format(" (%s)", cstr(address_text(address)));
    else
        error_line("Failed to resolve %s: code %d: %s\r\n", cstr(domain), code, dns_error_text(code));
    report.append_cstr("\r\n");

    if (!address.is_null()) {
        code = resolver.lookup_ptr(address, ptr);
        if (code == DNS_SUCCESS)
            report.append_format("\r\nPTR record:\r\n%s\r\n", cstr(ptr));
        else
            error_line("Failed to get PTR record for %s: code %d: %s\r\n", cstr(address_text(address)), code,
                       dns_error_text(code));
    }

    if (resolver.lookup_spf(domain, spf) != DNS_SUCCESS)
        spf.clear();
    if (spf.length > 0)
        report.append_format("\r\nSPF record:\r\n%s\r\n", cstr(spf));

    canonical = domain;
    if (!idn_to_ascii(canonical))
        canonical.clear();
    if (canonical.length > 0 && !canonical.equals(domain))
        report.append_format("\r\nCanonical form:\r\n%s\r\n", cstr(canonical));

    Vector<DNS_Response> records;
    code = resolver.lookup_mx_records(domain, records);
    if (code != DNS_SUCCESS) {
        error_line("Failed to obtain MX records for %s: code %d: %s\r\n", cstr(domain), code, dns_error_text(code));
    } else {
        report.append_cstr("\r\nMail servers:\r\n");
        for (int i = 0; i < records.count; i++) {
            if (stop_is_requested())
                return;
            const DNS_Response& record = *records.at(i);
            const String& host = record.text;
            report.append(host);
            mx_names.add(host);
            mx_priorities.add(static_cast<int32_t>(record.preference));
            IP_Address host_address;
            if (resolver.lookup_a(host, host_address, no_cache_read) == DNS_SUCCESS)
                report.append_format(" (%s)", cstr(address_text(host_address)));
            else
                host_address = IP_Address();
            mx_addresses.add(host_address);

            String host_spf;
            if (resolver.lookup_spf(host, host_spf) != DNS_SUCCESS)
                host_spf.clear();
            if (host_spf.length > 0)
                report.append_format("\r\n   SPF: %s", cstr(host_spf));
            mx_spf.add(host_spf);

            String host_ptr;
            // A host without an address has no PTR record to ask for.
            code = host_address.is_null() ? DNS_SUCCESS : resolver.lookup_ptr(host_address, host_ptr);
            if (code != DNS_SUCCESS) {
                host_ptr.clear();
                error_line("Failed to get PTR record for %s: code %d: %s\r\n", cstr(address_text(host_address)),
                           code, dns_error_text(code));
            } else if (host_ptr.length > 0) {
                report.append_format("\r\n   PTR: %s", cstr(host_ptr));
            }
            mx_ptr.add(host_ptr);
            report.append_format("\r\n   Priority: %d", static_cast<int>(record.preference));

            IP_Address ptr_address;
            if (domain_name_is_valid(host_ptr, DOMAIN_NO_IPV4 | DOMAIN_NO_LOCALHOST) &&
                resolver.lookup_a(host_ptr, ptr_address, no_cache_read) != DNS_SUCCESS)
                ptr_address = IP_Address();
            mx_ptr_addresses.add(ptr_address);
            report.append_cstr("\r\n");
        }
    }

    code = resolver.lookup_ns(domain, ns_text);
    if (code != DNS_SUCCESS) {
        error_line("Failed to obtain NS records for %s: code %d: %s\r\n", cstr(domain), code, dns_error_text(code));
    } else {
        report.append_cstr("\r\nDNS Servers:\r\n");
        Vector<String> names;
        dns_host_list_split(ns_text, names);
        for (int i = 0; i < names.count; i++) {
            if (stop_is_requested())
                return;
            const String& name = *names.at(i);
            report.append(name);
            IP_Address ns_address;
            code = resolver.lookup_a(name, ns_address, no_cache_read);
            if (code == DNS_SUCCESS) {
                report.append_format(" (%s)", cstr(address_text(ns_address)));
            } else {
                ns_address = IP_Address();
                error_line("Failed to resolve %s: code %d: %s\r\n", cstr(name), code, dns_error_text(code));
            }
            ns_names.add(name);
            ns_addresses.add(ns_address);
            report.append_cstr("\r\n");
        }
    }
    ptr_verdicts_make();
}

void LocateThread::ptr_verdicts_make()
{
    mx_ptr_verdicts.clear();
    mx_ptr_tips.clear();
    for (int i = 0; i < mx_names.count; i++) {
        const String& name = *mx_ptr.at(i);
        const IP_Address& server = *mx_addresses.at(i);
        const IP_Address& back = *mx_ptr_addresses.at(i);
        String tip;
        int verdict;
        if (name.length == 0) {
            verdict = LOCATE_PTR_NONE;
        } else if (!domain_name_is_valid(name, DOMAIN_NO_IPV4 | DOMAIN_NO_LOCALHOST)) {
            verdict = LOCATE_PTR_INVALID;
            tip = String::from_cstr("The PTR record is not a valid domain name.");
        } else if (!back.is_null() && back.equals(server)) {
            verdict = LOCATE_PTR_OK;
            tip.format("The PTR record correctly resolves back to %s", cstr(address_text(server)));
        } else if (back.is_null()) {
            verdict = LOCATE_PTR_UNRESOLVED;
            tip.format("The PTR record %s does not resolve to an IP address.", cstr(name));
        } else {
            verdict = LOCATE_PTR_MISMATCH;
            tip.format("The PTR record %s incorrectly resolves to %s when it should resolve to %s", cstr(name),
                       cstr(address_text(back)), cstr(address_text(server)));
            error_line("%s\r\n", cstr(tip));
        }
        mx_ptr_verdicts.add(verdict);
        mx_ptr_tips.add(tip);
    }
}

// --- Opening the tool ---------------------------------------------------------------

String locate_domain_offered(const String& clipboard_text)
{
    String text = clipboard_text;
    text.trim_left();
    text.trim_right();
    if (domain_name_is_valid(text))
        return text;
    return email_address_domain(email_address_of(text));
}

String locate_domain_from_answer(const String& answer)
{
    String text = answer;
    text.trim_left();
    text.trim_right();
    text.remove_through_last_char('@');
    text.trim_left();
    return text;
}

void locate_mail_server(WindowBase* parent, const IP_Address* local_address, const String* domain_given)
{
    const NetWindowCalls* calls = net_window_calls();
    if (!calls || !calls->input_ask || !calls->locate_window_show)
        return;
    String domain;
    if (domain_given) {
        domain = *domain_given;
    } else {
        String clip;
        if (clipboard_get_text(clip))
            domain = locate_domain_offered(clip);
    }
    String prompt = String::from_format(
        "Enter the domain name (or email address) for which the mail server should be found (e.g. \"%s\").",
        LOCATE_EXAMPLE_DOMAIN);
    if (!calls->input_ask(parent, LOCATE_TITLE, "Domain: ", prompt.data, nullptr, domain))
        return;
    domain = locate_domain_from_answer(domain);

    for (;;) {
        LocateThread* thread = new LocateThread();
        thread->domain = domain;
        thread->domain.trim_left();
        thread->domain.trim_right();
        if (local_address)
            thread->local_address = *local_address;
        String text = String::from_cstr("Fetching DNS records for:\r\n").concat_cstr(cstr(thread->domain));
        void* busy = calls->busy_open ? calls->busy_open(parent, LOCATE_TITLE, text.data, nullptr) : nullptr;
        BusyIndicator busy_state;
        bool aborted = false;
        if (!thread->start(2)) {
            aborted = true;
        } else {
            while (!thread->finished.load()) {
                messages_pump_for(100);
                GenericCommand job;
                if (busy && thread->job_get(job) && job.text.length > 0)
                    calls->busy_text_set(busy, job.text.data);
                if (busy && calls->busy_aborted(busy)) {
                    thread->terminate();
                    aborted = true;
                    break;
                }
            }
        }
        busy_state.end();
        if (busy)
            calls->busy_close(busy);
        if (aborted) {
            thread->release();
            return;
        }
        String refreshed;
        const int how = calls->locate_window_show(parent, *thread, refreshed);
        if (how == LOCATE_WINDOW_COPY_REPORT)
            clipboard_set_text(thread->report);
        thread->release();
        if (how != LOCATE_WINDOW_REFRESH)
            return;
        domain = refreshed;
    }
}

// --- The Test buttons -----------------------------------------------------------

bool locate_test_dns(WindowBase* parent, const String& address_text_in, const IP_Address& local_address,
                     const char* help_document, const char* help_topic)
{
    IP_Address address;
    if (!address.parse(address_text_in, true) || address.is_null())
        return false;
    DnsServerTest* test = new DnsServerTest();
    test->servers.add(address);
    test->local_address = local_address;
    test->status_append_cstr(DNS_TEST_HEADING);
    test->status_append_cstr("\r\n");
    return server_test_run(parent, test, "Test DNS Server", nullptr, help_document, help_topic);
}

} // namespace kx
