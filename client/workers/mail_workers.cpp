/*
 * Runs the receive, send and spam-filter workers, each a loop that takes jobs from its own queue
 * and answers through ui_queue. A job's mailbox word is looked up first, and the mailbox then goes
 * to a function held in an atomic pointer, which may be exchanged while the workers run. Progress
 * flows out through the progress posts, whose result carries the request to stop back to the
 * caller. A receive or send job whose mailbox is found ends with a finished job, even after an
 * error or while the client closes, because the GUI waits for it to set the mailbox idle.
 */
#include "client/workers/mail_workers.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "client/workers/mailbox_registry.h"
#include "client/workers/send_worker.h"
#include "core/containers/kx_containers.h"
#include "core/streams/kx_stream.h"
#include "core/threads/kx_job_queue.h"
#include "system/time/kx_operation_report.h"

#include <cmath>

namespace ostrel {

using namespace kx;

// Each flag is claimed and released by worker_loop, which uses it to admit one thread at a time.
std::atomic<bool> receive_worker_running{false};
std::atomic<bool> send_worker_running{false};
std::atomic<bool> spam_worker_running{false};

// The scale is the share of the whole bar that the current step covers, and the offset is where
// that share begins. The defaults give one step the full bar.
double receive_progress_scale = 1.0;
double receive_progress_offset = 0.0;

namespace {

// Returning 0 makes the job go straight to its finished post without an error report.
int no_receive_engine(Mailbox*) { return 0; }

// The spam worker posts no finished job of its own, unlike the other two, so a function installed
// in place of this one has to see to that post itself.
void no_spam_filter(Mailbox* mailbox)
{
    GenericCommand job(UI_SPAM_FINISHED, 0, 0, mailbox_word(mailbox));
    ui_queue.put_taking(job);
}

std::atomic<ReceiveEngineFn> receive_engine{no_receive_engine};
std::atomic<SendFileFn> send_file{mailbox_send_file};
std::atomic<SpamFilterJobFn> spam_filter_job{no_spam_filter};
std::atomic<ProgressObserverFn> progress_observer{nullptr};

void post(uint32_t command, intptr_t c, const String& text)
{
    GenericCommand job(command, 0, 0, c);
    job.text = text;
    ui_queue.put_taking(job);
}

} // namespace

// The queue is emptied first, then sorted: jobs kept go back in their order,
// so one pass looks at each job once.
void worker_queue_drop(JobQueue& queue, uint32_t mailbox_job, uint32_t finished_job)
{
    // With the queue R1, X, R2 and R the kind to drop, two finished jobs are posted and X goes
    // back. A quit job caught in the sweep is put back too, so the worker still ends. Jobs that
    // another thread adds meanwhile may end up ahead of those put back.
    Vector<GenericCommand, false> taken;
    GenericCommand job;
    while (queue.get(job))
        taken.add(job);
    for (int i = 0; i < taken.count; ++i) {
        GenericCommand& j = *taken.at(i);
        if (j.command == mailbox_job) {
            // The mailbox word is passed on without a lookup; it may name a mailbox that is gone,
            // which the GUI's handler has to check.
            GenericCommand done(finished_job, 0, 0, j.c);
            ui_queue.put_taking(done);
        } else {
            queue.put_taking(j);
        }
    }
}

namespace {

template <class Handler>
int worker_loop(std::atomic<bool>& running, JobQueue& queue, uint32_t idle_job, Handler handle)
{
    bool expected = false;
    // Only the thread that turns the flag from false to true goes on; a second one leaves without
    // touching the queue.
    if (!running.compare_exchange_strong(expected, true))
        return 0;
    GenericCommand job;
    for (;;) {
        // Idle is posted each time the queue is found empty, also right after the start, and
        // before the thread blocks. The queue is read again after every wait, so a wake-up without
        // a job merely posts idle once more.
        if (!queue.get(job)) {
            ui_queue_post(idle_job, 0, 0, nullptr);
            queue.wait();
            continue;
        }
        // Quit takes its turn in the queue: jobs ahead of it are handled first.
        if (job.command == JOB_QUIT)
            break;
        handle(job);
    }
    // The text is freed while the flag still says running, so that it is gone by the time another
    // thread sees false.
    job.text.free();
    running.store(false);
    return 0;
}

String report_header(const char* operation)
{
    MemoryStream stream;
    (void)operation_header(operation, stream);
    return stream.data;
}

// The stop flag comes by reference so that it is read at the end: a stop requested while the
// observer runs or the job is posted still counts in this call.
bool progress_post(uint32_t command, const char* text, int64_t value, int64_t scale, const uint8_t& stop_flag)
{
    if (const ProgressObserverFn observer = progress_observer.load(std::memory_order_acquire))
        observer(command, value, scale, text);
    const EmailClient& client = email_client();
    if (client.suspended)
        return true;
    // The job carries both numbers as 32-bit values, so value and scale have to stay within that
    // range.
    GenericCommand job(command, static_cast<int32_t>(value), static_cast<int32_t>(scale));
    job.text.set(text, KX_ALL);
    ui_queue.put_taking(job);
    return stop_flag != 0;
}

} // namespace

// Null brings back the default, so the worker can call the pointer untested. The former function
// is returned for restoring later.
ReceiveEngineFn receive_engine_set(ReceiveEngineFn fn)
{
    return receive_engine.exchange(fn ? fn : no_receive_engine);
}

SendFileFn send_file_set(SendFileFn fn) { return send_file.exchange(fn ? fn : mailbox_send_file); }

SpamFilterJobFn spam_filter_job_set(SpamFilterJobFn fn) { return spam_filter_job.exchange(fn ? fn : no_spam_filter); }

// Null is kept here and means no observer, which is why progress_post tests the pointer.
ProgressObserverFn progress_observer_set(ProgressObserverFn fn) { return progress_observer.exchange(fn); }

// A drop is handled between jobs on the worker itself, so it reaches only receives still queued;
// one under way is ended through the stop flag.
int receive_worker_proc(void*)
{
    return worker_loop(receive_worker_running, receive_queue, UI_RECEIVE_IDLE, [](GenericCommand& job) {
        if (job.command == JOB_RECEIVE) {
            if (Mailbox* mailbox = mailbox_from_word(job.c))
                mailbox_receive_job(mailbox);
        } else if (job.command == JOB_RECEIVE_DROP) {
            worker_queue_drop(receive_queue, JOB_RECEIVE, UI_RECEIVE_FINISHED);
        }
    });
}

int send_worker_proc(void*)
{
    return worker_loop(send_worker_running, send_queue, UI_SEND_IDLE, [](GenericCommand& job) {
        if (job.command == JOB_SEND) {
            if (Mailbox* mailbox = mailbox_from_word(job.c))
                mailbox_send_job(mailbox, job.text);
        } else if (job.command == JOB_SEND_DROP) {
            worker_queue_drop(send_queue, JOB_SEND, UI_SEND_FINISHED);
        }
    });
}

// This worker knows no drop job; a command other than JOB_SPAM_FILTER or quit is ignored.
int spam_worker_proc(void*)
{
    return worker_loop(spam_worker_running, spam_filter_queue, UI_SPAM_IDLE, [](GenericCommand& job) {
        if (job.command == JOB_SPAM_FILTER)
            if (Mailbox* mailbox = mailbox_from_word(job.c))
                spam_filter_job.load()(mailbox);
    });
}

bool receive_progress_post(const char* text, int64_t value, int32_t scale)
{
    return progress_post(UI_RECEIVE_PROGRESS, text, value, scale, email_client().receive_stop);
}

bool receive_progress_post_ratio(int64_t done, int64_t total, const char* text)
{
    // Avoids a division by zero: 0 of 0 then counts as no progress and yields the bare offset.
    if (total < 1)
        total = 1;
    // For example, 50 of 200 with scale 0.25 and offset 0.5 is 0.25 x 0.25 + 0.5 = 0.5625, posted
    // as 5625 of 10000.
    const double f = static_cast<double>(done) / static_cast<double>(total);
    const double v = std::floor((f * receive_progress_scale + receive_progress_offset) * 10000.0);
    return receive_progress_post(text, static_cast<int64_t>(v), 10000);
}

bool send_progress_post(int64_t value, int64_t scale, const char* text)
{
    return progress_post(UI_SEND_PROGRESS, text, value, scale, email_client().send_stop);
}

String receive_error_report(const Mailbox& mailbox, int code)
{
    String report = report_header("Receive Email Operation");
    report.append_format("Mailbox: %s\r\n", mailbox.name.data ? mailbox.name.data : "");
    report.append_format("Email address: %s\r\n", mailbox.email.data ? mailbox.email.data : "");
    report.append_format("Receive error #%d\r\n", code);
    // Appended as plain text, not through a format, so percent signs in the error text stay as
    // they are.
    report.append(mailbox.error_text);
    report.append_cstr("\r\n\r\n");
    return report;
}

String send_error_report(const Mailbox& mailbox, int code)
{
    String report = report_header("Send Email Operation");
    report.append_format("Mailbox: %s\r\n", mailbox.name.data ? mailbox.name.data : "");
    report.append_format("Server: %s\r\n", mailbox.outgoing_server_used.data ? mailbox.outgoing_server_used.data : "");
    report.append_format("Send error #%d\r\n", code);
    if (mailbox.error_text.length > 0) {
        report.append(mailbox.error_text);
    }
    report.append_cstr("\r\n\r\n");
    return report;
}

void mailbox_receive_finished_post(Mailbox* mailbox) { post(UI_RECEIVE_FINISHED, mailbox_word(mailbox), String()); }

void mailbox_send_finished_post(Mailbox* mailbox) { post(UI_SEND_FINISHED, mailbox_word(mailbox), String()); }

void mailbox_receive_job(Mailbox* mailbox)
{
    if (!email_client().closing) {
        const int code = receive_engine.load()(mailbox);
        // The report is posted ahead of the finished job, so the GUI meets them in that order. Its
        // c is 0; the mailbox is named in the text only.
        if (code != 0 && code != 1 && code != 2)
            post(UI_RECEIVE_ERROR, 0, receive_error_report(*mailbox, code));
    }
    mailbox_receive_finished_post(mailbox);
}

void mailbox_send_job(Mailbox* mailbox, const String& list)
{
    if (!email_client().closing) {
        const SendFileFn send = send_file.load();
        String rest = list;
        String line;
        // Cuts one name off the front per pass and accepts CR, LF or CR LF as the line end. From
        // "a.eml", CR LF, CR LF, "b.eml" it takes a.eml, skips the empty line and takes b.eml,
        // which needs no line end.
        while (rest.length > 0) {
            int end = 0;
            while (end < rest.length && rest.data[end] != '\r' && rest.data[end] != '\n')
                ++end;
            line.set(rest.data, end);
            int next = end;
            if (next < rest.length && rest.data[next] == '\r')
                ++next;
            if (next < rest.length && rest.data[next] == '\n')
                ++next;
            rest.keep_range(next, KX_ALL);
            if (line.length == 0)
                continue;
            const int code = send(mailbox, line.data);
            if (code == SEND_OK) {
                // Posted file by file, so those sent before a later failure are still moved out of
                // the Outbox.
                post(UI_FILE_SENT, mailbox_word(mailbox), line);
                continue;
            }
            // The first failure ends the list and the names after it are not tried. A stop ends it
            // as well, but without a report.
            if (code != SEND_STOPPED)
                post(UI_SEND_ERROR, 0, send_error_report(*mailbox, code));
            break;
        }
    }
    mailbox_send_finished_post(mailbox);
}

} // namespace ostrel
