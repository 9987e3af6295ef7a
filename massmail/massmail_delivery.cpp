// Sending one message on a worker: the connection's settings, the envelope,
// the connection watch and its retries, the server rotation past closed
// throttles, the simulation, and the result queue the workers fill.

#include "massmail/massmail_crash.h"
#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_http_request.h"
#include "net/kx_socket.h"
#include "platform/time/pf_time.h"
#include "system/time/kx_ticks.h"
#include "core/time/kx_date.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <random>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// The name resolved to confirm that the network is back after an outage.
constexpr const char* REACHABLE_HOST = "www.google.com";

// The four errors that no retry can mend.
bool error_is_final(uint32_t code)
{
    // job_send asks this after a failed attempt that brought no server reply; a match ends its
    // retry loop at once, without the four-second wait for signs of an outage.
    return code == 3000 || code == 3001 || code == 3002 || code == 3011;
}

// Each thread gets its own generator, seeded at its first use, so workers draw numbers without a
// lock.
std::mt19937& worker_random()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

// The result runs from 0 to n - 1, so 20 gives 0 to 19. n must be above zero, since it is the
// divisor.
int random_below(int n) { return static_cast<int>(worker_random()() % static_cast<uint32_t>(n)); }

// The state is read afresh on each call, so the loops in job_send notice when the job is stopped
// or taken from the worker.
bool job_assigned(const EmailJob& job) { return job.state_get() == JOB_ASSIGNED; }

// Host names are compared without regard to case. send_smtp asks this before it disconnects, so an
// unlisted name costs no open connection.
bool server_listed(const SMTP_Connection& connection, const String& host)
{
    for (int i = 0; i < connection.servers.count; ++i)
        if (connection.servers.at(i)->host.compare_i(host) == 0)
            return true;
    return false;
}

// The message's own server narrows the list to that server; false when the
// list holds no server of that host name.
bool server_narrow(SMTP_Connection& connection, const String& host)
{
    for (int i = 0; i < connection.servers.count; ++i) {
        const SMTP_Server& server = *connection.servers.at(i);
        if (server.host.compare_i(host) != 0)
            continue;
        // server refers into the list about to be replaced, so the one-entry list is built apart
        // before it is assigned.
        Vector<SMTP_Server> one;
        one.add(server);
        connection.servers = one;
        // The old index may lie past the end of a one-entry list.
        connection.server_index = 0;
        return true;
    }
    // With no match the list and its index stay as they were.
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// The connection's settings

void SendOperation::smtp_configure(SMTP_SSL_Connection& connection, int)
{
    // Negative settings count as zero. Cast straight to unsigned, -1 would become a timeout of
    // 4,294,967,295 ms.
    connection.socket.timeout_ms = static_cast<uint32_t>(std::max(smtp_timeout_ms, 0));
    connection.immediate_retries = static_cast<uint32_t>(std::max(immediate_retries, 0));
    connection.direct_retries = static_cast<uint32_t>(std::max(direct_delivery_retries, 0));
    // An empty list leaves the resolver with the servers it already has.
    if (dns_servers.count > 0)
        connection.resolver.set_servers(dns_servers);
    connection.resolver.set_port(dns_port);
    connection.resolver.timeout_ms = dns_timeout;
    connection.helo_domain = ehlo_domain;
    connection.tls_mode = static_cast<uint32_t>(smtp_encryption);
    // The signer goes in before signing is enabled. The enable call runs either way, so a
    // connection configured earlier is also told when signing is off; DKIM below follows the same
    // pattern.
    if (domainkeys_sign)
        connection.domainkeys_signer_set(domainkeys);
    (void)connection.domainkeys_enable(domainkeys_sign);
    if (dkim_sign)
        connection.dkim_signer_set(dkim);
    (void)connection.dkim_enable(dkim_sign);
    connection.smime_on = smime;
    // This puts the full list back, also on a connection that server_narrow had cut to one server.
    connection.servers = smtp_servers;
    // Workers draw turns from one shared counter; the atomic add gives each call its own turn, and
    // nothing else depends on its order. With three servers, turns 0, 1, 2, 3 start at servers 0,
    // 1, 2, 0. The unsigned casts keep the index in range after the counter wraps to negative
    // values.
    const int32_t turn = std::atomic_ref<int32_t>(smtp_server_rotation).fetch_add(1, std::memory_order_relaxed);
    connection.server_index = smtp_servers.count > 0 ? static_cast<int32_t>(uint32_t(turn) % uint32_t(smtp_servers.count))
                                                     : 0;
}

bool SendOperation::smtp_configure(SMTP_SSL_Connection& connection, Email& email)
{
    // Without an active mailing neither the connection nor the message is touched.
    if (!mailing_active())
        return false;
    smtp_configure(connection, 0);
    // A template's own message goes the way the mailing's messages go:
    // to the recipients' mail exchangers when the mailing delivers direct.
    email.direct_delivery = direct_delivery;
    return true;
}

void SendOperation::job_smtp_configure(EmailJob& job) { smtp_configure(job.connection, job.index); }

// ---------------------------------------------------------------------------
// The envelope

const char* SendOperation::envelope_recipients_pick(Email* email, bool& test_copy)
{
    // Set before the first return, so the caller has a defined answer even for a null message.
    test_copy = false;
    if (!email)
        return nullptr;
    // Test addresses take precedence over test_mode. The alternate list is rebuilt with one test
    // address per real recipient, and the index carries on into the next message: three recipients
    // and two test addresses from index 0 give the first, second and first address, and leave the
    // index at 1.
    if (test_addresses.count > 0) {
        email->alt_recipients.clear();
        for (int i = 0; i < email->recipients.count; ++i) {
            // Checked before each use, which also catches an index left too high by a longer list.
            if (test_address_index >= test_addresses.count || test_address_index < 0)
                test_address_index = 0;
            email->alt_recipients.add(*test_addresses.at(test_address_index++));
        }
        test_copy = true;
        // The pointer leads into the message's own list, so it holds only until that list changes.
        // A message without recipients gives null.
        return email->alt_recipients.count > 0 ? email->alt_recipients.at(0)->data : nullptr;
    }
    if (!test_mode)
        return email->recipients.count > 0 ? email->recipients.at(0)->data : nullptr;
    // Test mode without test addresses uses the alternate recipients the message already carries.
    // The flag later makes send_smtp ask for delivery to that list.
    test_copy = true;
    return email->alt_recipients.count > 0 ? email->alt_recipients.at(0)->data : nullptr;
}

// ---------------------------------------------------------------------------
// The result queue

void SendOperation::result_post(Email* email, bool success, bool test_copy, String& text)
{
    SendResult entry;
    entry.kind = RESULT_MESSAGE;
    entry.email = email;
    entry.success = success;
    entry.test_copy = test_copy;
    entry.text.take(text);
    // The entry is complete before the lock is taken, so other workers wait just for the add.
    CriticalSectionGuard guard(result_queue_lock);
    result_queue.add(entry);
}

// message_hand_out calls this on each round of its wait. The flag guards against re-entry on the
// same thread; it is no lock between threads.
void SendOperation::result_queue_drain()
{
    // Releasing a message drains too; the outer drain records everything.
    if (results_draining)
        return;
    results_draining = true;
    // Workers may post while a batch is being recorded, so passes repeat until one finds the queue
    // empty.
    for (;;) {
        std::vector<SendResult> taken;
        {
            CriticalSectionGuard guard(result_queue_lock);
            for (SendResult* r = result_queue.first(); r; r = result_queue.first()) {
                // The entry is copied out before its place in the queue is removed, because r
                // points at that place.
                taken.push_back(*r);
                (void)result_queue.remove_first();
            }
        }
        if (taken.empty())
            break;
        // No lock is held while recording.
        for (SendResult& r : taken) {
            // Aborting does not end the batch: message results taken along with this entry are
            // still recorded.
            if (r.kind == RESULT_ABORT_ALL) {
                log.write("\r\nAborting all threads...\r\n");
                jobs.abort_all();
                continue;
            }
            if (r.kind != RESULT_MESSAGE)
                continue;
            result_record(r.email, r.success, r.test_copy, r.text);
        }
    }
    results_draining = false;
}

// ---------------------------------------------------------------------------
// A worker's wait on a throttle

bool EmailJob::throttle_wait(ThrottleTS* rule, const char* status)
{
    // No rule means nothing to wait for, which counts as a wait completed.
    if (!rule)
        return true;
    // take(false) returns 0 when the message may go, otherwise the tick to wait for. It is asked
    // again after each wait, because another worker sharing the rule may have taken the free place
    // meanwhile.
    for (uint32_t until = rule->take(false); until != 0; until = rule->take(false)) {
        const uint32_t start = tick_count();
        // At least one millisecond: with a deadline already past, a wait of zero would skip the
        // sleep below and ask the rule again at once.
        const uint32_t wait = std::max<uint32_t>(1, ticks_difference_or_zero(until, start));
        // The connection is closed before the wait, so it is not held idle; a recycled connection
        // ends here too.
        disconnect();
        bool first = true;
        while (ticks_since(start) < wait) {
            const double done = std::min(1.0, double(ticks_since(start)) / double(wait));
            // A true answer breaks the wait off. The job is stopped, the message marked aborted,
            // and the time of this unfinished round is not added to throttle_ms.
            if (operation && operation->worker_throttle_progress(index, done)) {
                stop();
                if (email)
                    email->aborted = true;
                return false;
            }
            // The step is at least 1 ms, because a step of zero would make this a busy loop.
            pf_sleep_ms(static_cast<uint32_t>(operation ? std::max(operation->throttle_wait_step, 1) : 133));
            // The status text goes out once per round, after the first sleep.
            if (first && operation)
                operation->worker_status(index, status);
            first = false;
        }
        // Adds the time really spent, round by round; job_send sets the sum to zero for each
        // message.
        throttle_ms += ticks_since(start);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Transmission

namespace {

// What the progress of one delivery needs to note its recipients just
// before the end-of-data line goes.
struct EndingWatch {
    SendOperation* operation = nullptr;
    Email* email = nullptr;
    // Keeps later reports of the same delivery from noting the recipients twice. A new attempt
    // brings a new watch and is noted again.
    bool noted = false;
    EmailProgressCallback callback = nullptr; // the message's own, called on
    void* context = nullptr;
};

// Gives an empty text instead of null, so callers can pass the result straight on.
const char* first_recipient_of(const Email& email)
{
    return email.recipients.count > 0 && email.recipients.at(0)->data ? email.recipients.at(0)->data : "";
}

// The SMTP session reports 9,700 of 10,000 ("Finishing with ...") right
// before it sends the block that ends with the end-of-data line, and
// nothing else between that and the server's answer.
bool ending_watch(int code, int a, int b, int c, const char* text, void* context)
{
    auto* watch = static_cast<EndingWatch*>(context);
    // b is the total and code the position. A range is tested, not the exact value: 9,750 of
    // 10,000 still triggers the note, while 10,000 itself or a report with another total does not.
    if (b == 10000 && code >= 9700 && code < 10000 && !watch->noted) {
        watch->noted = true;
        mailing_crash_at(MailingStep::sending, first_recipient_of(*watch->email));
        watch->operation->sending_note(*watch->email);
        mailing_crash_at(MailingStep::ending_noted, first_recipient_of(*watch->email));
    }
    // The message's own callback still sees each report, with its own context, and its answer is
    // handed back. Without one the answer is false, which lets the delivery go on.
    return watch->callback && watch->callback(code, a, b, c, text, watch->context);
}

} // namespace

void SendOperation::sending_note(const Email& email)
{
    // Workers share this log. The lock is held over the whole note, so the recipients of two
    // messages cannot mix.
    CriticalSectionGuard guard(sending_lock);
    if (!sending_log.is_open())
        return;
    // A note that cannot be written takes nothing from the run.
    (void)sending_log.end_line();
    // ending_watch runs this before the end-of-data line goes, so the flush after the loop puts
    // the addresses out of the program's buffer before the server can accept the message.
    for (int i = 0; i < email.recipients.count; ++i)
        (void)sending_log.append_line(email.recipients.at(i)->data ? email.recipients.at(i)->data : "");
    (void)sending_log.flush();
}

bool EmailJob::send_smtp(const char* recipient, bool test_copy)
{
    // Both pointers are used unchecked; job_send has tested them before it calls.
    Email& message = *email;
    SendOperation& op = *operation;
    message.direct_delivery = op.direct_delivery;
    if (test_copy)
        message.log_line.append_cstr("TEST ");
    message.log_line.append_cstr("SENDING ");
    message.log_line.append_cstr(op.identical_mode ? "(identical)" : (recipient ? recipient : ""));
    message.log_line.append_cstr(":");
    // A retried message and one from a prepared folder keep their MIME. message.retry is not the
    // local retry of job_send, so a repeat after an outage can pass here again.
    if (!message.retry && op.prepared_folder.length == 0)
        message.mime.clear();

    if (message.server_name.length > 0 && server_listed(connection, message.server_name)) {
        // A connection kept open from the last message may be to another
        // server: the chosen one is reached by a conversation of its own.
        if (connection.socket.handle >= 0)
            disconnect();
        (void)server_narrow(connection, message.server_name);
        // The connection now knows a single server; smtp_configure is what restores the whole
        // list.
        reconfigure = true;
    }

    // Skip servers whose throttle is closed now, asking without counting.
    const auto throttle_of = [&op](const SMTP_Server* server) -> ThrottleTS* {
        return server ? op.smtp_throttles.find(server->account_key()) : nullptr;
    };
    // Brings any index into range: with three servers, -1 gives 2 and 4 gives 1. An empty list
    // gives null, which throttle_of accepts.
    const auto current = [this]() -> SMTP_Server* {
        const int n = connection.servers.count;
        return n > 0 ? connection.servers.at(((connection.server_index % n) + n) % n) : nullptr;
    };
    // At most one full round. A server without a throttle counts as open. With three servers,
    // starting at 1 and with 1 and 2 closed, it ends on 0; if all are closed it is back at 1, and
    // the wait below is on that server.
    for (int i = 0; i < connection.servers.count; ++i) {
        ThrottleTS* t = throttle_of(current());
        if (!t || t->take(true) == 0)
            break;
        connection.server_index = (connection.server_index + 1) % connection.servers.count;
    }
    if (ThrottleTS* t = throttle_of(current())) {
        // A recycled connection is closed before a wait on a closed throttle, and the throttle is
        // then looked up again for whichever server is current.
        if (op.recycle_connection && !op.direct_delivery && t->take(true) != 0) {
            disconnect();
            t = throttle_of(current());
        }
        if (t) {
            String status = String::from_cstr("Throttling on server ");
            // current() is not null here, because throttle_of finds a throttle only for an
            // existing server.
            status.append(current()->host);
            // Unlike the questions above, this wait takes with false and so counts the message
            // against the server's throttle.
            if (!throttle_wait(t, status.data))
                return false;
        }
    }

    // Asked after the throttle wait and before anything is sent; true stops the job and marks the
    // message aborted.
    if (op.worker_starting(index, job_number, message.recipients.count, recipient)) {
        stop();
        message.aborted = true;
        return false;
    }
    DeliveryFlags flags = 0;
    if (!op.retry_direct_failures_locally)
        flags |= DELIVER_DIRECT_ONLY;
    // Sends to the list that envelope_recipients_pick filled or chose, in place of the real
    // recipients.
    if (test_copy)
        flags |= DELIVER_ALT_RECIPIENTS;
    // Starts at zero for each attempt; job_send adds what is left here to the run's total.
    connection.dns_time_ms = 0;
    // Catches a stop that came while the worker waited, before a delivery begins.
    if (state_get() == JOB_STOP) {
        message.aborted = true;
        return false;
    }

    // Takes the place of the delivery and returns before the ending watch is set, so no recipients
    // are noted. The 999 steps sleep 0 to 4 ms each, about two seconds in all, and the outcome is
    // an even draw. A true answer from the progress report ends the steps early, but the outcome
    // is still drawn.
    if (op.simulation) {
        pf_sleep_ms(static_cast<uint32_t>(random_below(400)));
        String text = String::from_cstr("Simulating ");
        text.append_cstr(recipient ? recipient : "");
        (void)message.progress_report(0, 0, 1000, 0, text.data);
        std::vector<char> scratch;
        for (int step = 1; step < 1000; ++step) {
            if (message.progress_report(step, 0, 1000, 0, nullptr))
                break;
            // Sizes run from 1 to 19,457 bytes, which makes the worker allocate memory in uneven
            // amounts.
            scratch.resize(size_t(1 + 1024 * random_below(20)));
            pf_sleep_ms(static_cast<uint32_t>(random_below(5)));
        }
        (void)message.progress_report(1000, 0, 1000, 0, "Finishing");
        const bool outcome = random_below(2) == 1;
        if (!outcome)
            message.smtp_error_set(4540, String(), "Simulated");
        message.recipient_flags_set_all(outcome ? 1 : 0);
        return outcome;
    }
    // A test copy goes to test addresses: its recipients are not noted.
    EndingWatch watch;
    watch.operation = &op;
    watch.email = &message;
    watch.callback = message.progress_callback;
    watch.context = message.progress_context;
    // The watch takes the place of the message's callback and keeps the original inside itself, so
    // reports pass through to it.
    if (!test_copy) {
        message.progress_callback = ending_watch;
        message.progress_context = &watch;
    }
    const bool delivered = connection.email_deliver(message, flags);
    // The message gets its own callback back once the delivery returns, because watch is a local
    // and its address is void after this method.
    message.progress_callback = watch.callback;
    message.progress_context = watch.context;
    if (!delivered)
        return false;
    // A message aborted during its delivery counts as not sent, even if the delivery reported
    // success.
    return !message.aborted;
}

// ---------------------------------------------------------------------------
// One assigned message

void SendOperation::job_send(EmailJob& job)
{
    if (!job.email || !job.operation || !job_assigned(job))
        return;
    Email& message = *job.email;
    bool test_copy = false;
    const char* picked = envelope_recipients_pick(&message, test_copy);
    // The text stays valid while the message's lists are not changed.
    const String recipient = String::from_cstr(picked ? picked : "");
    job.throttle_ms = 0;
    String result;
    bool success = false;
    // Taken before the waits, so thread_ms includes the time spent on throttles.
    const uint32_t started = tick_count();

    // Even a broken-off wait goes on to the end of the method, so its message is posted as a
    // failure rather than lost.
    if (!job.wait_before_send(recipient.data)) {
        // A wait broken off by the front end stops the message.
        message.aborted = true;
    } else if (write_to_directory.length > 0) {
        message.log_line.clear();
        success = job.file_to_directory(recipient.data, test_copy, result);
    } else {
        bool retry = false;
        for (;;) {
            // Read before the attempt. If it is 4 now and 5 afterwards, an outage fell into the
            // attempt, even when the connection is already back and the outage flag is clear.
            const uint64_t outages = ConnectionWatch::outages.load();
            // While the connection is gone the worker tries once a second, until it returns or the
            // job is no longer assigned. Test copies skip this watch.
            if (check_connection && !test_copy &&
                (ConnectionWatch::outage.load() || !internet_connected())) {
                worker_connection_status(job.index, "Connection Lost");
                pf_sleep_ms(1000);
                if (job_assigned(job)) {
                    retry = true;
                    continue;
                }
                message.aborted = true;
                success = false;
                break;
            }
            // After an outage the worker first waits for names to resolve: up to 20 lookups with
            // 200 ms between them. The caches are cleared after a failure so that the next lookup
            // asks anew. If all 20 fail, the send is tried anyway.
            if (retry) {
                IP_Address address;
                for (int i = 0; i < 20; ++i) {
                    // The lookup goes out by the same adapter address as the connection.
                    job.connection.resolver.local_address = job.connection.adapter_address;
                    if (job.connection.resolver.lookup_a(String::from_cstr(REACHABLE_HOST), address, 0) == 0)
                        break;
                    pf_sleep_ms(200);
                    dns_caches_clear();
                }
            }
            // Cleared for each attempt, so the log line tells of the last one alone.
            message.log_line.clear();
            try {
                success = job.send_smtp(recipient.data, test_copy);
            } catch (...) {
                // An exception becomes an ordinary failure, so the worker lives on and the message
                // still passes the retry tests below.
                success = false;
                message.log_line.append_cstr(" THREAD CRASHED");
            }
            if (success || !check_connection || test_copy || message.aborted || !job_assigned(job))
                break;
            bool again = ConnectionWatch::outage.load() || ConnectionWatch::outages.load() != outages;
            if (!again) {
                // A server reply proves that the connection worked, and a final error stays as it
                // is, so neither is tried again. For other failures the worker waits four seconds,
                // since an outage may not have been noticed yet, and then looks again.
                if (message.last_reply_code > 0 || error_is_final(message.error_code))
                    break;
                worker_connection_status(job.index, "Failed");
                pf_sleep_ms(4000);
                again = ConnectionWatch::outage.load() || ConnectionWatch::outages.load() != outages ||
                        !internet_connected();
                if (!again)
                    break;
            }
            worker_idle(job.index);
            retry = true;
        }
        // A worker given up while it hung reports nothing: its message
        // and connection were left to it, and the run went on without it.
        if (job.killed())
            return;
        // Workers add to one shared total, hence the atomic add. The connection's own count is
        // then cleared so that it cannot be added twice.
        std::atomic_ref<int64_t>(dns_ms).fetch_add(job.connection.dns_time_ms, std::memory_order_relaxed);
        job.connection.dns_time_ms = 0;
        bool keep_open = false;
        // Successful messages alone count toward the limit. With a limit of 3 the connection stays
        // open after the first and second message and closes after the third. A failure or direct
        // delivery closes it at once.
        if (success && recycle_connection && !direct_delivery) {
            ++job.connection_messages;
            keep_open = recycle_limit == SEND_NO_LIMIT || job.connection_messages < recycle_limit;
        }
        if (!keep_open)
            job.disconnect();
    }
    // Asked again because the file branch and a broken-off wait do not pass the check above.
    if (job.killed())
        return;
    if (success && !test_copy)
        mailing_crash_at(MailingStep::delivered, first_recipient_of(message));
    message.thread_ms += ticks_since(started);
    // From here the message belongs to whoever drains the queue and may be released at any time,
    // so nothing below may touch it.
    result_post(&message, success, test_copy, result);
    job.email = nullptr;
    job.throttle_stats_add();
    if (simulation)
        pf_sleep_ms(200);
    worker_idle(job.index);
}

} // namespace ostrel

namespace ostrel {

using namespace kx;

// ---------------------------------------------------------------------------
// Queueing and handing out

void SendOperation::message_queue(Email* email, int job_number)
{
    // A bad message pointer ends the whole mailing, not just this message. The log is flushed
    // first so that the line is not lost.
    if (!Email::is_valid(email)) {
        log.write("\r\nCatastrophic error #1\r\n");
        if (log.file.is_open())
            (void)log.file.flush();
        abort_request();
        return;
    }
    mailing_crash_at(MailingStep::handed, first_recipient_of(*email));
    if (write_to_mapi) {
        mapi_send(email, job_number);
        return;
    }
    // Direct delivery gives each address a message of its own. With a and b in To, c in Cc and d
    // in Bcc, the original keeps a, and copies go to b, d and c.
    if (direct_delivery && write_to_directory.length == 0) {
        const String bcc = email->bcc;
        String cc;
        // The Cc addresses are split off unless they were already left out. The flag is set before
        // the copies are made, so they carry it too and do not send to Cc again.
        if (!email->omit_cc_from_recipients) {
            cc = email->cc;
            email->omit_cc_from_recipients = true;
        }
        // Cleared before copying, so no copy carries the blind recipients.
        email->bcc.clear();
        // The list is saved before the message's own is cut down to its first address.
        Vector<String> addresses = email->recipients;
        if (addresses.count > 0) {
            email->recipients.clear();
            email->recipients.add(*addresses.at(0));
            addresses.remove_first();
        }
        address_list_split(bcc, addresses);
        address_list_split(cc, addresses);
        for (int i = 0; i < addresses.count; ++i) {
            if (abort_poll())
                return;
            Email* copy = email_new();
            copy->copy_from(*email);
            copy->recipients.clear();
            copy->recipients.add(*addresses.at(i));
            copy->split_copy = true;
            message_hand_out(copy, job_number);
        }
        if (abort_poll())
            return;
    }
    // The original goes last because the copies are made from it, and once handed out it may be
    // released by the time another copy is needed.
    message_hand_out(email, job_number);
}

void SendOperation::worker_freed()
{
    {
        // The count changes under the mutex, so a waiter cannot miss it between testing the count
        // and falling asleep.
        std::lock_guard<std::mutex> guard(worker_free_mutex);
        workers_freed.fetch_add(1);
    }
    worker_free_signal.notify_all();
}

// seen is the count read before looking for a free worker. If one was freed since, this returns
// true at once; false means the time ran out.
bool SendOperation::worker_free_wait(uint32_t ms, uint64_t seen)
{
    std::unique_lock<std::mutex> guard(worker_free_mutex);
    return worker_free_signal.wait_for(guard, std::chrono::milliseconds(ms),
                                       [&] { return workers_freed.load() != seen; });
}

void SendOperation::message_hand_out(Email* email, int job_number)
{
    if (!email || terminal_status)
        return;
    const auto now_text = [this]() {
        String pattern = date_format;
        pattern.append_cstr(" ");
        pattern.append(time_format);
        String text;
        DateTime(DateTime::now).format(text, pattern.data ? pattern.data : "");
        return text;
    };
    for (;;) {
        uint32_t wait = 50;
        bool abort_asked = false;
        bool worker_wanted = false;
        // Read before job_get_free, so a worker that finishes between that call and the wait below
        // still ends the wait.
        const uint64_t freed = workers_freed.load();
        if (check_connection && write_to_directory.length == 0 && !internet_connected()) {
            // The count rises on each round without a connection, which is how workers see that an
            // outage touched their attempt. The exchange makes the log line appear once per
            // outage.
            ConnectionWatch::outages.fetch_add(1);
            if (!ConnectionWatch::outage.exchange(true))
                log.printf("\r\nInternet connection lost (%s)\r\n\r\n", now_text().data);
            abort_asked = connection_wait_abort();
            wait = 500;
        } else {
            // The outage flag is cleared last, so workers held by it go on after the stale names
            // are gone and the second has passed.
            if (ConnectionWatch::outage.load()) {
                dns_caches_clear();
                log.printf("\r\nInternet connection restored (%s)\r\n\r\n", now_text().data);
                pf_sleep_ms(1000);
                ConnectionWatch::outage.store(false);
            }
            if (EmailJob* job = job_get_free()) {
                // The job comes with its lock held, and the run's end is tested again under it.
                // The message and adapter address are set before the job is assigned, so the
                // worker finds them in place; the lock is released either way.
                if (!terminal_status) {
                    job->email = email;
                    job->connection.adapter_address.set_from_value(email->local_address);
                    job->assign_held(job_number);
                }
                job->lock.leave();
                return;
            }
            abort_asked = waiting_for_worker();
            worker_wanted = true;
        }
        if (abort_asked) {
            // Clears the flag so that workers are not kept waiting by it during the abort.
            ConnectionWatch::outage.store(false);
            abort_request();
            return;
        }
        // Recording results here keeps the queue from growing while no worker is free.
        result_queue_drain();
        // Waiting for a worker ends as soon as one finishes its message.
        if (worker_wanted)
            (void)worker_free_wait(wait, freed);
        else
            pf_sleep_ms(wait);
        // Recording a result or the wait itself may have seen the run end.
        if (terminal_status)
            return;
    }
}

} // namespace ostrel
