// Handing out the held messages in one pass, the preview pass that sends
// them to test addresses, and the end of a pass: the abort-all request and
// the wait for the workers.

#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "message/kx_email.h"
#include "platform/net/pf_socket.h"
#include "platform/time/pf_time.h"

#include <algorithm>
#include <vector>

namespace ostrel {

using namespace kx;

void SendOperation::abort_all_post()
{
    SendResult entry;
    entry.kind = RESULT_ABORT_ALL;
    result_queue_add(entry);
}

bool SendOperation::messages_send()
{
    log.open_append();
    aborted_flag = false;
    if (on_send_start(0))
        return false;
    log.write("\r\n");
    std::vector<Email*> snapshot;
    snapshot.reserve(messages.size());
    for (const auto& m : messages)
        snapshot.push_back(m.get());
    const int64_t total = static_cast<int64_t>(snapshot.size());
    for (size_t i = 0; i < snapshot.size() && !terminal_status; ++i) {
        Email* email = snapshot[i];
        // Test copies carry neither Cc nor Bcc.
        if (test_mode)
            email->copy_recipients_hide();
        message_queue(email, static_cast<int>(i + 1));
        progress_set(static_cast<int64_t>(i), total);
        if (aborted_flag)
            break;
    }
    workers_finish();
    if (test_mode) {
        // Test mode keeps every message; only those still held are touched.
        for (Email* email : snapshot) {
            const bool held = std::any_of(messages.begin(), messages.end(),
                                          [email](const std::unique_ptr<Email>& m) { return m.get() == email; });
            if (held)
                email->copy_recipients_restore();
        }
    }
    snmp_statistics_build();
    final_report_write(0);
    on_operation_complete(0);
    return aborted_flag;
}

bool SendOperation::preview_send(const Vector<String>& addresses)
{
    if (addresses.count < 1)
        return false;
    log.write("\r\nPreview Mode:  sending test emails to ");
    for (int i = 0; i < addresses.count; ++i) {
        log.write_string(*addresses.at(i));
        log.write(i + 1 < addresses.count ? ", " : "\r\n");
    }
    // Each message gets one address in turn as its only test recipient.
    std::vector<Vector<String>> own;
    own.reserve(messages.size());
    int next = 0;
    for (const auto& m : messages) {
        own.push_back(m->alt_recipients);
        m->alt_recipients.clear();
        m->alt_recipients.add(*addresses.at(next));
        next = (next + 1) % addresses.count;
    }
    std::vector<Email*> given;
    for (const auto& m : messages)
        given.push_back(m.get());
    Vector<String> saved_tests = test_addresses;
    test_addresses.clear();
    test_mode = true;
    const bool result = messages_send();
    test_mode = false;
    test_addresses = saved_tests;
    for (size_t i = 0; i < given.size(); ++i) {
        const bool held = std::any_of(messages.begin(), messages.end(),
                                      [&](const std::unique_ptr<Email>& m) { return m.get() == given[i]; });
        if (held)
            given[i]->alt_recipients = own[i];
    }
    return result;
}

bool SendOperation::any_worker_busy() const
{
    for (size_t i = 0; i < jobs.size(); ++i) {
        const WorkerSlot& slot = jobs.at(i);
        if (slot.state_get() == JOB_ASSIGNED && slot.thread.load() != nullptr)
            return true;
    }
    return false;
}

void SendOperation::abort_request()
{
    aborted_flag = true;
    on_abort();
}

void SendOperation::workers_finish()
{
    result_queue_drain();
    pf_sleep_ms(100);
    // A worker holding a message is waited for without a time limit.
    while (any_worker_busy()) {
        if (waiting_for_completion()) {
            abort_request();
            abort_all_post();
        }
        result_queue_drain();
        pf_sleep_ms(100);
    }
    jobs.quit_all();
    const auto running = [this]() {
        for (size_t i = 0; i < jobs.size(); ++i) {
            const WorkerSlot& slot = jobs.at(i);
            if (slot.state_get() != JOB_FINISHED && slot.thread.load() != nullptr)
                return true;
        }
        return false;
    };
    for (int i = 0; i < 100; ++i) {
        pf_sleep_ms(100);
        if (!running())
            break;
        (void)waiting_for_completion();
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        EmailJob& job = jobs[i];
        if (job.state_get() != JOB_FINISHED && job.thread.load() != nullptr) {
            log.printf("Killing hung thread %d status=%d\r\n", static_cast<int>(i) + 1, job.state_get());
            // No thread can be ended safely from outside: the hung one is
            // left to end by itself. Its socket is shut so that a wait on
            // a silent peer ends now, and its message and connection are
            // never freed, since it may still use them.
            const int socket = __atomic_load_n(&job.connection.socket.handle, __ATOMIC_ACQUIRE);
            job.kill();
            if (socket >= 0)
                (void)pf_shutdown(socket, PF_SD_BOTH);
            Email* held = job.email;
            for (auto it = messages.begin(); held && it != messages.end(); ++it) {
                if (it->get() == held) {
                    keep_forever(it->release());
                    messages.erase(it);
                    break;
                }
            }
        }
    }
    result_queue_drain();
    jobs.clear();
    const bool keep = test_mode || hold_messages || (preview_mode && !delayed_retry);
    if (!keep)
        emails_clear();
}

} // namespace ostrel
