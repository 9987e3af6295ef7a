// MAPI sending: with "Write to MAPI" each built message is written at once,
// on the operation's own thread, into the profile's message store and
// folder, waiting first for its domain throttle and the pulse; its outcome
// is recorded at once instead of through the result queue.

#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "platform/time/pf_time.h"
#include "system/time/kx_ticks.h"

#include <algorithm>

namespace ostrel {

using namespace kx;

namespace {

// Takes one message from throttling to recorded outcome on the calling thread. mapi_send drives
// it: mapi_throttles_wait passes the domain rule and then the pulse to throttle_wait, and a false
// result ends the send before the message is built. Otherwise the MIME text is built, written to
// the open MAPI target, and success or error code goes to the log line and result_record. Worker 0
// shows the progress, and pump runs between steps.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

} // namespace

bool SendOperation::throttle_wait(ThrottleTS* rule, Email* message, const char* status)
{
    if (!rule)
        return true;
    // A nonzero result is the tick to wait for and 0 lets the message go; the rule is asked again
    // after each wait, not assumed free.
    for (uint32_t until = rule->take(false); until != 0; until = rule->take(false)) {
        const uint32_t start = tick_count();
        // At least 1, because wait is a divisor below and the difference is 0 once the tick has
        // passed.
        const uint32_t wait = std::max<uint32_t>(1, ticks_difference_or_zero(until, start));
        bool first = true;
        for (uint32_t elapsed = 0; elapsed < wait; elapsed = ticks_since(start)) {
            if (worker_throttle_progress(0, std::min(1.0, double(elapsed) / double(wait)))) {
                if (message)
                    message->aborted = true;
                return false;
            }
            pump(static_cast<int>(std::min<uint32_t>(100, wait - elapsed)));
            if (aborted_flag) {
                if (message)
                    message->aborted = true;
                return false;
            }
            if (first)
                worker_status(0, status);
            first = false;
            // A front end whose pump returns at once still lets time pass
            // in steps, not in a busy loop.
            if (ticks_since(start) == elapsed)
                pf_sleep_ms(std::min<uint32_t>(100, wait - elapsed));
        }
    }
    return true;
}

bool SendOperation::mapi_throttles_wait(Email* message, const char* recipient)
{
    String domain = email_address_domain(String::from_cstr(recipient ? recipient : ""));
    int rule = -1;
    if (DomainThrottle* t = domain_throttle_find(domain, rule, resolver, 0)) {
        const String status = String::from_format("Throttling on domain %s", cstr(domain));
        const bool ok = throttle_wait(t, message, cstr(status));
        // Given back before ok is looked at, so a stopped wait also ends its use of the rule.
        t->users.fetch_sub(1);
        if (!ok)
            return false;
    }
    if (pulse.mode != 0 && !throttle_wait(&pulse, message, "Waiting for next pulse"))
        return false;
    return true;
}

void SendOperation::mapi_send(Email* message, int job_number)
{
    (void)waiting_for_worker();
    const char* first = message->recipients.count > 0 ? cstr(*message->recipients.at(0)) : "";
    if (!mapi_throttles_wait(message, first))
        return;
    (void)worker_starting(0, job_number, message->recipients.count, first);
    pump(0);
    // Results of an earlier attempt are wiped, so flags, log line and MIME text belong to this
    // one.
    message->aborted = false;
    message->bytes_sent = 0;
    message->recipient_flags_set_all(0);
    message->refused_report.clear();
    message->log_line.clear();
    message->mime.clear();
    const bool built = message->mime_build();
    (void)progress(5, 100, cstr(String::from_format("MAPI sending to %s", first)), 0);
    // A failed build skips the write but takes the same error path, with the converter's code.
    int code = built ? 0 : MAPI_CONVERTER_FAILED;
    if (built)
        code = mapi.message_write(message->mime, 0);
    (void)progress(90, 100, cstr(String::from_format("Finishing %s", first)), 0);
    bool test_copy = false;
    const char* shown = envelope_recipients_pick(message, test_copy);
    message->log_printf("%s:", shown ? shown : "");
    const bool success = code == 0;
    if (success)
        message->bytes_sent = static_cast<uint32_t>(message->mime.length);
    else
        message->log_printf("ERROR, code %d: %s\r\n", code, mapi_error_text(code));
    // The message is written as a whole, so all its recipients share one outcome.
    message->recipient_flags_set_all(success ? 1 : 0);
    // Formatted before result_record, so the last status does not depend on the message
    // afterwards.
    const String finished = String::from_format("Finished with %s", shown ? shown : "");
    String written;
    result_record(message, success, test_copy, written);
    (void)progress(100, 100, cstr(finished), 0);
    pump(0);
    worker_idle(0);
}

} // namespace ostrel
