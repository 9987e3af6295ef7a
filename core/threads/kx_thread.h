#pragma once
// Worker threads.
//
// Thread is the base of the workers that carry a status text or report to
// a window; plain threads are started with thread_create. Both talk to the
// GUI thread only through JobQueues.
//
// A Thread is reference-counted: its creator holds the first reference and
// the running thread a second one, taken by start and dropped when the run
// ends (or at once when the system thread could not be made); whichever
// lets go last deletes the object. Every worker allocates its object with
// new and overrides the destructor and run only.
//
// A thread cannot be killed here. terminate asks the run to stop, marks the
// object finished and lets the owner go on; the run's own reference keeps
// the object alive until the run really returns. The object may be started
// again meanwhile, so two runs can live side by side for a while: each run
// is known by its system thread's handle, and only the run whose handle the
// object holds is the current one. A run polls stop_is_requested, which
// stays true for a run that was let go of whatever later runs do, and the
// end of such a run leaves the object's state (handle, finished) alone.

#include "core/threads/kx_job_queue.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"

#include <atomic>
#include <cstdint>

namespace kx {

// --- Thread handles ---

using ThreadHandle = pf_thread*;
using ThreadProcedure = uint32_t (*)(void* argument);

// The exit code of a thread that still runs.
constexpr uint32_t thread_still_active = 259;

// Starts a system thread that runs procedure(argument); suspended when bit 0
// of flags is set; the priority level (0-6) is applied when it is not 3.
// The new thread's id leaves the set of silent threads. Null on failure.
ThreadHandle thread_create(ThreadProcedure procedure, void* argument, int priority, uint32_t flags);
// True while the thread's exit code reads as still active.
bool thread_is_running(ThreadHandle handle);
// Gives up on a thread (see pf_thread_abandon); false for a null handle.
bool thread_terminate(ThreadHandle handle);
void thread_resume(ThreadHandle handle);
// Waits up to 4,000 ms for the thread to end; true unless that timed out,
// and for a null handle.
bool thread_wait(ThreadHandle handle);
// Gives the handle back; the thread goes on.
void thread_handle_close(ThreadHandle handle);

// --- Priorities: levels 0 to 6, 3 normal ---

bool thread_priority_set(int level);
int thread_priority_get();
bool process_priority_set(int level);
int process_priority_get();
// The priority of another thread; nothing for a null handle.
bool thread_priority_set_handle(ThreadHandle handle, int level);

// --- The main thread ---

// The id of the thread that ran the global initialisers.
uint32_t main_thread_id();
bool is_main_thread();
uint32_t current_thread_id();

// --- Silent threads: faults the crash handler swallows without a report ---

void thread_silent_set(bool flag);
void thread_silent_set_id(uint32_t id, bool flag);
// False once the program no longer runs.
bool thread_is_silent();

// --- Operation reports in the status text ---

// The operation report header line and completion text come from the
// system layer, which installs them at start-up (operation_reports_install).
// Until then the header is the operation name alone and the completion text
// is left out.
using OperationHeaderFn = void (*)(const char* operation, String& out);
using OperationCompletedFn = void (*)(String& log, int64_t elapsed_ms);
void thread_report_hooks_set(OperationHeaderFn header, OperationCompletedFn completed);

// --- Thread ---

class Thread {
public:
    String status;        // status and log text, under lock
    CriticalSection lock; // guards status and handle
    int32_t references = 1;
    int32_t exit_code = 0;    // left by run
    uint32_t start_tick = 0;  // tick count at the last start
    JobQueue first_queue;
    JobQueue second_queue;
    std::atomic<bool> finished{false};
    std::atomic<bool> succeeded{true};
    std::atomic<bool> busy{false};

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void add_ref();
    // Drops a reference; the last deletes the object (a fault thrown by its
    // destructor is dropped).
    void release();

    // Starts the run on a new system thread at the priority level; false,
    // with finished set, when the thread could not be made.
    bool start(int priority);
    // Asks a running thread to stop and lets go of it: false when it is not
    // running.
    bool terminate();
    // Asks the current run to stop (it polls stop_is_requested); a start
    // clears the request for the run it begins.
    void request_stop() { stop_requested_.store(true); }
    // Polled by a run: whether it has been asked to stop, by request_stop
    // or because terminate let go of it (also after a later start). On any
    // other thread: whether a stop was asked of the current run.
    bool stop_is_requested();
    ThreadHandle handle_get();
    void handle_set(ThreadHandle h);
    // Milliseconds since the last start.
    uint32_t elapsed_ms() const;

    // Status text, each under the lock.
    void status_get(String& out);
    void status_clear();
    void status_append(const String& text);
    void status_append_cstr(const char* text);
    void status_format(const char* format, ...);
    // Appends each C string of a list that ends with a null pointer.
    void status_append_strs(const char* first, ...);
    // The operation report header line, then "\r\n".
    void log_append(const char* operation);
    // The completion text with the time since the start.
    void log_completed();

    // The first queue.
    bool job_get(GenericCommand& job) { return first_queue.get(job); }
    void job_put(const GenericCommand& job) { first_queue.put(job); }
    void job_post_text(uint32_t command, const char* text) { first_queue.post_text(command, text); }
    void job_post_int_text(uint32_t command, intptr_t a, const char* text)
    {
        first_queue.post_int_text(command, a, text);
    }
    void job_post_format(uint32_t command, const char* format, ...);
    // The second queue.
    bool reply_get(GenericCommand& job) { return second_queue.get(job); }
    void reply_post_text(uint32_t command, const char* text) { second_queue.post_text(command, text); }
    // Command 1 with a copy of the text.
    void reply_post_string(const String& text) { second_queue.post_string(1, text); }

    // The system thread's entry: runs the object and returns its exit code.
    static uint32_t procedure(void* self);

protected:
    // A worker's destructor may throw; release drops what it throws.
    virtual ~Thread() noexcept(false);
    virtual void on_finished();
    virtual void on_starting();
    // The work. The base is never meant to run: it ends the program.
    virtual void run() = 0;

private:
    ThreadHandle handle_ = nullptr; // the current run's, under lock
    std::atomic<bool> stop_requested_{false};
};

} // namespace kx
