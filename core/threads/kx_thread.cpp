#include "core/threads/kx_thread.h"

#include "core/runtime/kx_fatal.h"
#include "core/string/kx_format.h"
#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_never_destroyed.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/time/pf_time.h"

#include <cstdarg>
#include <cstdlib>

namespace kx {

// --- Priorities ---

namespace {

int thread_priority_for_level(int level)
{
    switch (level) {
    case 0:
        return pf_priority_idle;
    case 1:
        return pf_priority_lowest;
    case 2:
        return pf_priority_below_normal;
    case 4:
        return pf_priority_above_normal;
    case 5:
        return pf_priority_highest;
    case 6:
        return pf_priority_time_critical;
    default:
        return pf_priority_normal;
    }
}

pf_priority_class process_class_for_level(int level)
{
    switch (level) {
    case 0:
    case 1:
        return pf_priority_class::idle;
    case 2:
        return pf_priority_class::below_normal;
    case 4:
    case 5:
        return pf_priority_class::high;
    case 6:
        return pf_priority_class::realtime;
    default:
        return pf_priority_class::normal;
    }
}

} // namespace

bool thread_priority_set(int level) { return pf_current_thread_priority_set(thread_priority_for_level(level)); }

int thread_priority_get()
{
    switch (pf_current_thread_priority_get()) {
    case pf_priority_idle:
        return 0;
    case pf_priority_lowest:
        return 1;
    case pf_priority_below_normal:
        return 2;
    case pf_priority_above_normal:
        return 4;
    case pf_priority_highest:
        return 5;
    case pf_priority_time_critical:
        return 6;
    default:
        return 3;
    }
}

bool process_priority_set(int level) { return pf_process_priority_class_set(process_class_for_level(level)); }

int process_priority_get()
{
    switch (pf_process_priority_class_get()) {
    case pf_priority_class::idle:
        return 0;
    case pf_priority_class::below_normal:
        return 2;
    case pf_priority_class::above_normal:
    case pf_priority_class::high:
        return 4;
    case pf_priority_class::realtime:
        return 6;
    default:
        return 3;
    }
}

bool thread_priority_set_handle(ThreadHandle handle, int level)
{
    return handle && pf_thread_priority_set(handle, thread_priority_for_level(level));
}

// --- Thread handles ---

ThreadHandle thread_create(ThreadProcedure procedure, void* argument, int priority, uint32_t flags)
{
    ThreadHandle h = pf_thread_create(procedure, argument, thread_priority_for_level(priority), (flags & 1) != 0);
    if (h)
        thread_silent_set_id(pf_thread_id(h), false);
    return h;
}

bool thread_is_running(ThreadHandle handle)
{
    uint32_t code = 0x80000000u;
    if (!handle || !pf_thread_exit_code(handle, &code))
        code = 0x80000000u;
    return code == thread_still_active;
}

bool thread_terminate(ThreadHandle handle) { return pf_thread_abandon(handle); }

void thread_resume(ThreadHandle handle)
{
    // Only a null handle fails, and that is tested here.
    if (handle)
        (void)pf_thread_resume(handle);
}

bool thread_wait(ThreadHandle handle) { return !handle || pf_thread_wait(handle, 4000); }

void thread_handle_close(ThreadHandle handle) { pf_thread_close(handle); }

// --- The main thread ---

// The thread that builds the global objects is the process's initial
// thread, so its id needs no recording (and a forked child, whose only
// thread is its initial one, gets its own).
uint32_t main_thread_id() { return pf_main_thread_id(); }

bool is_main_thread() { return pf_current_thread_id() == pf_main_thread_id(); }

uint32_t current_thread_id() { return pf_current_thread_id(); }

// --- Silent threads ---

namespace {

// Any thread may start threads or ask whether it is silent until the
// process is gone, so the set outlives them all.
constinit NeverDestroyed<CriticalSection> g_silent_lock_storage;
constinit NeverDestroyed<HashTable<bool, unsigned int>> g_silent_storage;
constinit CriticalSection& g_silent_lock = g_silent_lock_storage.get();
constinit HashTable<bool, unsigned int>& g_silent = g_silent_storage.get();

} // namespace

void thread_silent_set_id(uint32_t id, bool flag)
{
    CriticalSectionGuard hold(g_silent_lock);
    if (flag) {
        if (g_silent.buckets.count == 0)
            g_silent.init(63);
        g_silent.set(id, true);
    } else if (g_silent.buckets.count > 0) {
        g_silent.remove_key(id);
    }
}

void thread_silent_set(bool flag) { thread_silent_set_id(pf_current_thread_id(), flag); }

bool thread_is_silent()
{
    if (!running_flag_get())
        return false;
    CriticalSectionGuard hold(g_silent_lock);
    return g_silent.find(pf_current_thread_id()) != nullptr;
}

// --- Operation report hooks ---

namespace {

std::atomic<OperationHeaderFn> g_report_header{nullptr};
std::atomic<OperationCompletedFn> g_report_completed{nullptr};

constexpr int k_format_room = 65536; // one formatting call yields at most 65,535 characters

// Formats into a heap buffer: worker stacks need not hold 64 KB.
void append_vformat(String& out, const char* format, va_list args)
{
    char* buf = static_cast<char*>(mem_realloc(nullptr, k_format_room));
    const int n = format_vbounded(buf, k_format_room, format, args);
    out.append_bytes(buf, n);
    std::free(buf);
}

} // namespace

void thread_report_hooks_set(OperationHeaderFn header, OperationCompletedFn completed)
{
    g_report_header.store(header);
    g_report_completed.store(completed);
}

// --- Thread ---

namespace {

// The Thread whose run the calling thread carries, if any.
thread_local Thread* t_run = nullptr;

} // namespace

Thread::~Thread() noexcept(false)
{
    if (handle_) {
        // Only a misused object gets here with a thread still attached:
        // it cannot be stopped, only let go.
        thread_handle_close(handle_);
        handle_ = nullptr;
    }
}

void Thread::add_ref() { interlocked_increment(references); }

void Thread::release()
{
    if (interlocked_decrement(references) != 0)
        return;
    try {
        delete this;
    } catch (...) {
    }
}

bool Thread::start(int priority)
{
    on_starting();
    ThreadHandle h = thread_create(&Thread::procedure, this, priority, 1);
    if (!h) {
        on_finished();
        return false;
    }
    handle_set(h);
    thread_resume(h);
    return true;
}

void Thread::on_starting()
{
    add_ref(); // the running thread's
    finished = false;
    stop_requested_ = false;
    start_tick = pf_tick_count();
}

void Thread::on_finished()
{
    // Called by the ending run, or by start when no thread was made. Only
    // the current run, the one whose handle the object holds, ends the
    // object's run: a run that terminate let go of finds no handle, or a
    // later run's, in its place (also while a restart has not yet recorded
    // its handle) and only drops its reference.
    const bool from_run = t_run == this;
    lock.enter();
    const ThreadHandle h = handle_;
    const bool own = from_run ? h != nullptr && h == pf_current_thread() : h == nullptr;
    if (own) {
        handle_ = nullptr;
        finished = true;
    }
    lock.leave();
    if (own && h)
        thread_handle_close(h);
    release(); // may delete this
}

bool Thread::stop_is_requested()
{
    if (stop_requested_.load())
        return true;
    if (t_run != this)
        return false;
    // A run that is no longer the current one has been let go of: its stop
    // request stands even though a later start cleared the flag.
    CriticalSectionGuard hold(lock);
    return handle_ != pf_current_thread();
}

uint32_t Thread::procedure(void* self)
{
    auto* t = static_cast<Thread*>(self);
    t_run = t;
    t->run();
    const int32_t code = t->exit_code; // read first: on_finished may delete t
    t->on_finished();
    t_run = nullptr;
    return static_cast<uint32_t>(code);
}

bool Thread::terminate()
{
    lock.enter();
    const ThreadHandle h = handle_;
    if (!h) {
        lock.leave();
        return false;
    }
    // No forced end: the run is asked to stop and keeps its reference, so
    // the object outlives it. (start resumes the thread before it returns,
    // and the run always runs, so that reference is always dropped.)
    stop_requested_ = true;
    handle_ = nullptr;
    finished = true;
    lock.leave();
    thread_handle_close(h);
    return true;
}

void Thread::run() { internal_fatal_error("kx_thread", 468); }

ThreadHandle Thread::handle_get()
{
    CriticalSectionGuard hold(lock);
    return handle_;
}

void Thread::handle_set(ThreadHandle h)
{
    CriticalSectionGuard hold(lock);
    handle_ = h;
}

uint32_t Thread::elapsed_ms() const { return pf_tick_count() - start_tick; }

void Thread::status_get(String& out)
{
    CriticalSectionGuard hold(lock);
    out = status;
}

void Thread::status_clear()
{
    CriticalSectionGuard hold(lock);
    status.free();
}

void Thread::status_append(const String& text)
{
    CriticalSectionGuard hold(lock);
    status.append(text);
}

void Thread::status_append_cstr(const char* text)
{
    CriticalSectionGuard hold(lock);
    status.append_cstr(text);
}

void Thread::status_format(const char* format, ...)
{
    String text;
    va_list args;
    va_start(args, format);
    append_vformat(text, format, args);
    va_end(args);
    CriticalSectionGuard hold(lock);
    status.append(text);
}

void Thread::status_append_strs(const char* first, ...)
{
    CriticalSectionGuard hold(lock);
    va_list args;
    va_start(args, first);
    for (const char* s = first; s; s = va_arg(args, const char*))
        status.append_cstr(s);
    va_end(args);
}

void Thread::log_append(const char* operation)
{
    CriticalSectionGuard hold(lock);
    if (OperationHeaderFn header = g_report_header.load())
        header(operation, status);
    else
        status.append_cstr(operation);
    status.append_cstr("\r\n");
}

void Thread::log_completed()
{
    const uint32_t elapsed = elapsed_ms();
    CriticalSectionGuard hold(lock);
    if (OperationCompletedFn completed = g_report_completed.load())
        completed(status, elapsed);
}

void Thread::job_post_format(uint32_t command, const char* format, ...)
{
    GenericCommand job(command);
    va_list args;
    va_start(args, format);
    append_vformat(job.text, format, args);
    va_end(args);
    first_queue.put_taking(job);
}

} // namespace kx
