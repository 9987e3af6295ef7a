// Delivering one message: the envelope sender and recipient list, direct
// delivery to the MX hosts of the recipient's domain when the message asks
// for it, then the attempt loop over the configured servers with its
// retries, server rotation and pauses. Each attempt is one transfer.

#include "net/kx_smtp.h"

#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "net/kx_dns.h"
#include "net/kx_dns_lookup.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"

namespace kx {

namespace {

constexpr const char k_interrupted[] = "Interrupted by user";

bool progress(Email& email, int position, const char* text)
{
    return email.progress_report(position, 0, 10000, 0, text);
}

void fail(Email& email, int code, const char* detail, const char* brief)
{
    String text;
    text.set(detail, KX_ALL);
    email.smtp_error_set(code, text, brief);
}

// The resolver asks the message's progress callback whether to give up.
bool resolver_abort(int64_t elapsed_ms, int64_t timeout_ms, int32_t, void* data)
{
    Email* email = static_cast<Email*>(data);
    return email->progress_report(static_cast<int>(elapsed_ms), static_cast<int>(elapsed_ms >> 32),
                                  static_cast<int>(timeout_ms), static_cast<int>(timeout_ms >> 32), nullptr);
}

bool blank_only(const String& text)
{
    for (int i = 0; i < text.length; ++i)
        if (text.data[i] != ' ' && text.data[i] != '\t' && text.data[i] != '\r' && text.data[i] != '\n')
            return false;
    return true;
}

} // namespace

bool SMTP_Connection::email_deliver(Email& email, DeliveryFlags flags)
{
    email.smtp_error_set(0, String(), nullptr);
    email.smime_status = 0;
    if (email.transcript_on && !(flags & DELIVER_KEEP_TRANSCRIPT))
        email.transcript.clear();

    envelope_sender = email.envelope_sender;
    if (blank_only(envelope_sender))
        envelope_sender = email.from;
    if (blank_only(envelope_sender)) {
        fail(email, 4504, "The message has no \"From:\" nor \"Sender:\" field.", nullptr);
        return false;
    }
    sender_domain = email_address_domain(envelope_sender);

    recipients = (flags & DELIVER_ALT_RECIPIENTS) ? &email.alt_recipients : &email.recipients;
    recipient_count = recipients->count;
    if (recipient_count == 0) {
        first_recipient.clear();
        fail(email, 4505, "The message has no recipients.", nullptr);
        return false;
    }
    first_recipient = *recipients->at(0);
    const int saved_index = server_index;
    const int saved_count = servers.count;
    int mx_count = 0;
    // The MX hosts go in front of the configured servers for the direct
    // attempts and come out again whatever happens.
    auto restore_servers = [&] {
        server_index = saved_index;
        if (servers.count > saved_count)
            servers.remove_range(0, servers.count - saved_count - 1);
    };

    if (email.direct_delivery && recipient_count == 1) {
        quit();
        String domain = email_address_domain(first_recipient);
        if (blank_only(domain)) {
            if (flags & DELIVER_DIRECT_ONLY) {
                fail(email, 4509, "Direct delivery was mandatory, but the recipient's email address has no domain.",
                     nullptr);
                return false;
            }
        } else {
            String stage;
            stage.set("Finding mail server for ", KX_ALL);
            stage.append(domain);
            if (progress(email, 10, stage.data)) {
                fail(email, 4508, k_interrupted, nullptr);
                return false;
            }
            if (email.transcript_on) {
                email.transcript.append_format(">Attempting direct delivery to %s", domain.data);
                if (adapter_is_set()) {
                    String adapter;
                    adapter_address.to_text(adapter);
                    email.transcript.append_format(" on adapter %s", adapter.data);
                }
                email.transcript.append_bytes("\r\n", 2);
            }
            resolver.abort_callback = email.progress_callback ? resolver_abort : nullptr;
            resolver.abort_data = &email;
            resolver.local_address = adapter_address;
            String list;
            const uint32_t lookup_start = tick_count();
            const int code = resolver.lookup_mx(domain, list, DNS_LOOKUP_ALL_HOSTS);
            dns_time_ms += ticks_since(lookup_start);
            resolver.abort_callback = nullptr;
            resolver.abort_data = nullptr;
            if (list.length == 0) {
                String detail;
                detail.format("Failed to find mail server for '%s', code %d: %s", domain.data, code,
                              dns_error_text(code));
                email.smtp_error_set(4510, detail, "Failed to find mail server");
                // Without a usable MX list the look-up answers "no
                // information" only for a null MX (RFC 7505): the domain
                // takes no mail, which is as final as a 5xx reply.
                if (dns_error_is_permanent(code) || code == DNS_ERROR_NO_INFORMATION)
                    email.smtp_reply_set(554, detail);
                if (flags & DELIVER_DIRECT_ONLY)
                    return false;
                // With no server of its own to try, the look-up's failure
                // is the answer (rather than "no server defined").
                if (servers.count == 0)
                    return false;
                if (email.transcript_on)
                    email.transcript.append_cstr(">Retrying....\r\n");
            } else {
                if (email.transcript_on)
                    email.transcript.append_format(">Found mail server(s): %s\r\n", list.data);
                int k = 0;
                int start = 0;
                for (int i = 0; i <= list.length && mx_count <= static_cast<int>(direct_retries); ++i) {
                    if (i < list.length && list.data[i] != ';')
                        continue;
                    String host;
                    host.set(list.data + start, i - start);
                    start = i + 1;
                    host.trim_left();
                    host.trim_right();
                    if (host.length == 0)
                        continue;
                    bool known = false;
                    for (int s = 0; s < servers.count && !known; ++s)
                        known = servers.at(s)->host.equals_i(host);
                    if (known)
                        continue;
                    SMTP_Server* added = servers.insert_new(k);
                    added->set(host, 25, 0, String(), String());
                    ++k;
                    ++mx_count;
                }
                if (mx_count > 0)
                    server_index = 0;
            }
        }
    }

    bool delivered = false;
    bool reconnect_used = false;
    bool first_direct = false;
    for (int attempt = 0;; ++attempt) {
        const bool direct = attempt < mx_count;
        direct_attempt = direct;
        email.direct_now = direct;
        if (!direct && email.direct_delivery && (flags & DELIVER_DIRECT_ONLY)) {
            if (recipient_count > 1 && email.error_code == 0)
                fail(email, 4518, "Cannot send via direct delivery when there is more than one recipient.", nullptr);
            break;
        }
        if (attempt == 0)
            first_direct = direct;
        DeliveryFlags outcome = flags & ~DELIVER_RECONNECT;
        if (transfer(email, &outcome)) {
            delivered = true;
            if (attempt > 0 && !direct && !first_direct)
                ++email.retry_deliveries;
            break;
        }
        quit();
        flags = outcome;
        // After the MX hosts leave the list, server_index is the caller's
        // again and already names the next server: the first configured one
        // is tried, not skipped.
        bool restored = false;
        if (direct) {
            if (attempt == mx_count - 1) {
                if (flags & DELIVER_DIRECT_ONLY)
                    break;
                restore_servers();
                restored = true;
            }
        } else if (attempt >= static_cast<int>(immediate_retries) + mx_count) {
            if ((flags & DELIVER_RECONNECT) && !reconnect_used)
                reconnect_used = true;
            else
                break;
        }
        if (flags & DELIVER_PERMANENT) {
            if (!direct || (flags & DELIVER_DIRECT_ONLY))
                break;
            restore_servers();
            restored = true;
            attempt = mx_count - 1;
        }
        if (servers.count == 0)
            break;
        if (servers.count <= 1 && !direct_attempt && !email.direct_now) {
            const uint32_t pause_start = tick_count();
            bool aborted = false;
            for (uint32_t elapsed = 0; elapsed <= 2000; elapsed = ticks_since(pause_start)) {
                if (email.progress_report(static_cast<int>(elapsed), 0, 2000, 0, "Pausing before immediate retry")) {
                    aborted = true;
                    break;
                }
                sleep_ms(80);
            }
            if (aborted) {
                fail(email, 4542, k_interrupted, nullptr);
                break;
            }
        }
        sleep_ms(20);
        if (email.transcript_on)
            email.transcript.append_format("\r\n>Retrying...attempt #%d\r\n", attempt + 1);
        if (!restored)
            ++server_index;
    }
    if (mx_count > 0)
        restore_servers();
    if (!delivered)
        email.recipient_flags.clear();
    return delivered;
}

} // namespace kx
