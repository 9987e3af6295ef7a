#pragma once
// The mail workers: the receive, send and spam-filter threads and the job
// protocol between them and the GUI thread.
//
// Each worker blocks on its own queue (worker_queues.h) and reports only by
// posting jobs to ui_queue; it never touches a window. A job that concerns
// a mailbox carries it in c as a pointer-sized word, and the worker looks
// it up in the registry of live mailboxes (mailbox_registry.h) before use:
// a word that names no live mailbox is dropped.
//
// Jobs the GUI puts on the worker queues:
//   11140 any worker             quit
//   16409 receive   c mailbox    receive the mailbox
//   16407 receive (at the head)  drop the queued receives
//   16549 send      c mailbox    send the listed Outbox files (text, one per line)
//   16404 send                   drop the queued sends
//   16428 spam      c mailbox    spam-filter the mailbox's new messages
//
// Jobs the workers post to ui_queue, and what the GUI's handlers do:
//   16419 a/b, text      receive progress: the receive bar shows a/b, a
//                        non-empty text becomes its status line
//   16441 a/b, text      send progress, the same for the send bar
//   16420 text           receive error report: receiving stops; as the
//                        settings say, the report goes to the receive log
//                        and a "Receive Error" window (not while one is open)
//   16421 text           send error report: queued sends are dropped; the
//                        report goes to the send log and a "Send Error" window
//   16422 c mailbox      receive finished: bar full, check time recorded,
//                        mailbox set idle, then acquired again and 16428 queued
//   16423 c, text        one Outbox file sent (the name as listed): copy it
//                        into the Sent folder, then delete it from the Outbox
//   16492 c mailbox      sending finished: send time recorded, bar full,
//                        mailbox set idle
//   16429 c mailbox      spam filtering finished: mailbox set idle
//   16433 / 16432 / 16436  receive / send / spam worker idle: its stop flag
//                        cleared, its bar reset
//   16499 / 16485 text   a "RECV:" / "SENT:" line for the receive / send log
// A handler must look c up with mailbox_from_word and ignore a job whose
// mailbox is gone.

#include "core/string/kx_string.h"
#include "core/threads/kx_job_queue.h"

#include <atomic>
#include <cstdint>

namespace ostrel {

class Mailbox;

// Worker queue jobs.
inline constexpr uint32_t JOB_QUIT = 11140;
inline constexpr uint32_t JOB_RECEIVE = 16409;
inline constexpr uint32_t JOB_RECEIVE_DROP = 16407;
inline constexpr uint32_t JOB_SEND = 16549;
inline constexpr uint32_t JOB_SEND_DROP = 16404;
inline constexpr uint32_t JOB_SPAM_FILTER = 16428;

// ui_queue jobs.
inline constexpr uint32_t UI_RECEIVE_PROGRESS = 16419;
inline constexpr uint32_t UI_SEND_PROGRESS = 16441;
inline constexpr uint32_t UI_RECEIVE_ERROR = 16420;
inline constexpr uint32_t UI_SEND_ERROR = 16421;
inline constexpr uint32_t UI_RECEIVE_FINISHED = 16422;
inline constexpr uint32_t UI_FILE_SENT = 16423;
inline constexpr uint32_t UI_SEND_FINISHED = 16492;
inline constexpr uint32_t UI_SPAM_FINISHED = 16429;
inline constexpr uint32_t UI_RECEIVE_IDLE = 16433;
inline constexpr uint32_t UI_SEND_IDLE = 16432;
inline constexpr uint32_t UI_SPAM_IDLE = 16436;
inline constexpr uint32_t UI_RECV_LINE = 16499;
inline constexpr uint32_t UI_SENT_LINE = 16485;

// Send results (mailbox_send_file).
inline constexpr int SEND_OK = 0;
inline constexpr int SEND_CONNECT_FAILED = 1;
inline constexpr int SEND_READ_FAILED = 2;
inline constexpr int SEND_DELIVERY_FAILED = 3;
inline constexpr int SEND_NOT_POSSIBLE = 4;
inline constexpr int SEND_STOPPED = 5;
inline constexpr int SEND_SERVER_NOT_FOUND = 6;
inline constexpr int SEND_AUTH_FAILED = 7;

// True while the worker's procedure runs.
extern std::atomic<bool> receive_worker_running;
extern std::atomic<bool> send_worker_running;
extern std::atomic<bool> spam_worker_running;

// The receive progress range the receive engine sets before each message;
// used on the receive worker only.
extern double receive_progress_scale;
extern double receive_progress_offset;

// Thread procedures: the argument is ignored, the result is 0. A second
// start of one that runs returns at once.
int receive_worker_proc(void* unused);
int send_worker_proc(void* unused);
int spam_worker_proc(void* unused);

// Progress posts: true means stop (also, without posting, while the system
// suspends).
bool receive_progress_post(const char* text, int64_t value, int32_t scale);
bool receive_progress_post_ratio(int64_t done, int64_t total, const char* text);
bool send_progress_post(int64_t value, int64_t scale, const char* text);

// The jobs of one mailbox, run on their worker.
void mailbox_receive_job(Mailbox* mailbox);
void mailbox_receive_finished_post(Mailbox* mailbox);
void mailbox_send_job(Mailbox* mailbox, const kx::String& list);
void mailbox_send_finished_post(Mailbox* mailbox);

// Drops the queued jobs of one kind (mailbox_job): each gets finished_job
// with its c posted to ui_queue, so that the GUI sets its mailbox idle
// again; every other job goes back to the tail, in order.
void worker_queue_drop(kx::JobQueue& queue, uint32_t mailbox_job, uint32_t finished_job);

// The reports the job wrappers post.
kx::String receive_error_report(const Mailbox& mailbox, int code);
kx::String send_error_report(const Mailbox& mailbox, int code);

// --- Seams, each with its default ---
// The receive engine: a result code (0, 1 aborted and 2 are not reported).
// Default: none installed; nothing is received and 0 is returned.
using ReceiveEngineFn = int (*)(Mailbox* mailbox);
ReceiveEngineFn receive_engine_set(ReceiveEngineFn fn);
// Sends one Outbox file. Default: mailbox_send_file (send_worker.h).
using SendFileFn = int (*)(Mailbox* mailbox, const char* file_name);
SendFileFn send_file_set(SendFileFn fn);
// The spam filter's job for one mailbox. Default: none installed; 16429 is
// posted at once so that the GUI sets the mailbox idle.
using SpamFilterJobFn = void (*)(Mailbox* mailbox);
SpamFilterJobFn spam_filter_job_set(SpamFilterJobFn fn);
// Called by every progress post before the stop flag is read, on the
// posting thread, with the post's values. Default: none.
using ProgressObserverFn = void (*)(uint32_t job, int64_t value, int64_t scale, const char* text);
ProgressObserverFn progress_observer_set(ProgressObserverFn fn);

} // namespace ostrel
