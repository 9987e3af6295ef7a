#include "platform/threads/pf_thread.h"

#include "platform/runtime/pf_crash.h"
#include "platform/runtime/pf_error.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>

namespace kx {

// --- Locks ---

void pf_lock_init(pf_lock* lock)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lock->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void pf_lock_destroy(pf_lock* lock) { pthread_mutex_destroy(&lock->mutex); }

bool pf_lock_try_enter(pf_lock* lock) { return pthread_mutex_trylock(&lock->mutex) == 0; }

// --- Semaphores ---

bool pf_semaphore_open(pf_semaphore* s, int initial, int maximum)
{
    if (maximum < 1 || initial < 0 || initial > maximum) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    pthread_mutex_lock(&s->mutex);
    s->count = initial;
    s->maximum = maximum;
    s->open = true;
    pthread_mutex_unlock(&s->mutex);
    return true;
}

void pf_semaphore_close(pf_semaphore* s)
{
    pthread_mutex_lock(&s->mutex);
    s->open = false;
    s->count = 0;
    pthread_cond_broadcast(&s->available);
    pthread_mutex_unlock(&s->mutex);
}

bool pf_semaphore_wait(pf_semaphore* s)
{
    pthread_mutex_lock(&s->mutex);
    while (s->open && s->count == 0)
        pthread_cond_wait(&s->available, &s->mutex);
    const bool got = s->open;
    if (got)
        --s->count;
    pthread_mutex_unlock(&s->mutex);
    if (!got)
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
    return got;
}

int pf_semaphore_release(pf_semaphore* s)
{
    pthread_mutex_lock(&s->mutex);
    int previous = -1;
    uint32_t error = PF_ERROR_SUCCESS;
    if (!s->open) {
        error = PF_ERROR_INVALID_HANDLE;
    } else if (s->count >= s->maximum) {
        error = PF_ERROR_TOO_MANY_POSTS;
    } else {
        previous = s->count++;
        pthread_cond_signal(&s->available);
    }
    pthread_mutex_unlock(&s->mutex);
    if (error)
        pf_last_error_set(error);
    return previous;
}

// --- Priorities ---

namespace {

// The nice value the process started with: the normal class of a process
// that the user started niced stays where the user put it.
int read_nice(uint32_t tid)
{
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? n : 0;
}

const int g_base_nice = read_nice(0);

std::atomic<pf_priority_class> g_class{pf_priority_class::normal};

int class_offset(pf_priority_class cls)
{
    switch (cls) {
    case pf_priority_class::idle:
        return 10;
    case pf_priority_class::below_normal:
        return 5;
    case pf_priority_class::normal:
        return 0;
    case pf_priority_class::above_normal:
        return -5;
    case pf_priority_class::high:
        return -10;
    case pf_priority_class::realtime:
        return -20;
    }
    return 0;
}

int clamp_nice(int n) { return n < -20 ? -20 : n > 19 ? 19 : n; }

// The nice value of a thread priority in the current class; the idle and
// time-critical priorities stand at the ends of the scale in every class.
int nice_for(int priority)
{
    if (priority <= pf_priority_idle)
        return 19;
    if (priority >= pf_priority_time_critical)
        return -20;
    static const int step[] = {4, 2, 0, -2, -4}; // lowest ... highest
    const int k = priority < -2 ? 0 : priority > 2 ? 4 : priority + 2;
    return clamp_nice(g_base_nice + class_offset(g_class.load()) + step[k]);
}

bool nice_set(uint32_t tid, int nice)
{
    if (read_nice(tid) == nice)
        return true;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0)
        return true;
    pf_last_error_from_errno();
    return false;
}

} // namespace

bool pf_current_thread_priority_set(int priority) { return nice_set(pf_current_thread_id(), nice_for(priority)); }

int pf_current_thread_priority_get()
{
    const int n = read_nice(pf_current_thread_id());
    static const int order[] = {pf_priority_normal,       pf_priority_lowest,  pf_priority_below_normal,
                                pf_priority_above_normal, pf_priority_highest, pf_priority_idle,
                                pf_priority_time_critical};
    for (int p : order)
        if (nice_for(p) == n)
            return p;
    return pf_priority_normal;
}

bool pf_process_priority_class_set(pf_priority_class cls)
{
    const pf_priority_class old = g_class.load();
    const int shift = class_offset(cls) - class_offset(old);
    if (shift == 0) {
        g_class.store(cls);
        return true;
    }
    // The calling thread first: when the process may not make the change,
    // nothing has moved yet.
    const uint32_t self = pf_current_thread_id();
    if (!nice_set(self, clamp_nice(read_nice(self) + shift)))
        return false;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            const uint32_t tid = static_cast<uint32_t>(std::strtoul(e->d_name, nullptr, 10));
            if (tid != 0 && tid != self)
                nice_set(tid, clamp_nice(read_nice(tid) + shift));
        }
        closedir(dir);
    }
    g_class.store(cls);
    return true;
}

pf_priority_class pf_process_priority_class_get() { return g_class.load(); }

// --- Threads ---

struct pf_thread {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed;
    pf_thread_proc procedure = nullptr;
    void* argument = nullptr;
    int priority = pf_priority_normal;
    uint32_t tid = 0;
    uint32_t exit_code = pf_still_active;
    int references = 2; // the creator's handle and the thread itself
    bool id_known = false;
    bool suspended = false;
    bool cancelled = false; // abandoned while still suspended: never runs
    bool finished = false;

    pf_thread()
    {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&changed, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~pf_thread()
    {
        pthread_cond_destroy(&changed);
        pthread_mutex_destroy(&mutex);
    }
    // Drops one reference; the last one frees the record.
    void release()
    {
        pthread_mutex_lock(&mutex);
        const bool last = --references == 0;
        pthread_mutex_unlock(&mutex);
        if (last)
            delete this;
    }
};

namespace {

thread_local pf_thread* t_current = nullptr;
std::atomic<pf_thread_start_fn> g_start{pthread_create};

void* thread_main(void* p)
{
    auto* t = static_cast<pf_thread*>(p);
    t_current = t;
    // The signal stack the crash handler runs on, so that a worker whose own
    // stack overflows is reported like the main thread; taken down again
    // below. A thread without one just loses that report.
    (void)pf_signal_stack_install();
    pthread_mutex_lock(&t->mutex);
    const int priority = t->priority;
    pthread_mutex_unlock(&t->mutex);
    // The priority is in place before the creator learns the thread's id.
    // A priority the process may not take leaves the thread at its own, as
    // Windows does.
    (void)pf_current_thread_priority_set(priority);
    pthread_mutex_lock(&t->mutex);
    t->tid = pf_current_thread_id();
    t->id_known = true;
    pthread_cond_broadcast(&t->changed);
    while (t->suspended && !t->cancelled)
        pthread_cond_wait(&t->changed, &t->mutex);
    const bool run = !t->cancelled;
    pthread_mutex_unlock(&t->mutex);

    const uint32_t code = run ? t->procedure(t->argument) : 0;
    pf_signal_stack_remove();

    pthread_mutex_lock(&t->mutex);
    t->exit_code = code;
    t->finished = true;
    pthread_cond_broadcast(&t->changed);
    pthread_mutex_unlock(&t->mutex);
    t_current = nullptr;
    t->release();
    return nullptr;
}

} // namespace

pf_thread* pf_thread_create(pf_thread_proc procedure, void* argument, int priority, bool suspended)
{
    if (!procedure) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new (std::nothrow) pf_thread;
    if (!t) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    t->procedure = procedure;
    t->argument = argument;
    t->priority = priority;
    t->suspended = suspended;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    const int err = g_start.load()(&id, &attr, thread_main, t);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete t;
        // Windows reports a thread it cannot make as lack of memory.
        pf_last_error_set(err == EAGAIN ? PF_ERROR_NOT_ENOUGH_MEMORY : pf_error_from_errno(err));
        return nullptr;
    }
    pthread_mutex_lock(&t->mutex);
    while (!t->id_known)
        pthread_cond_wait(&t->changed, &t->mutex);
    pthread_mutex_unlock(&t->mutex);
    return t;
}

bool pf_thread_resume(pf_thread* thread)
{
    if (!thread) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    pthread_mutex_lock(&thread->mutex);
    thread->suspended = false;
    pthread_cond_broadcast(&thread->changed);
    pthread_mutex_unlock(&thread->mutex);
    return true;
}

bool pf_thread_exit_code(pf_thread* thread, uint32_t* code)
{
    if (!thread) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    pthread_mutex_lock(&thread->mutex);
    *code = thread->finished ? thread->exit_code : pf_still_active;
    pthread_mutex_unlock(&thread->mutex);
    return true;
}

bool pf_thread_wait(pf_thread* thread, uint32_t ms)
{
    if (!thread) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    pthread_mutex_lock(&thread->mutex);
    while (!thread->finished) {
        if (ms == 0xFFFFFFFFu)
            pthread_cond_wait(&thread->changed, &thread->mutex);
        else if (pthread_cond_timedwait(&thread->changed, &thread->mutex, &deadline) == ETIMEDOUT)
            break;
    }
    const bool ended = thread->finished;
    pthread_mutex_unlock(&thread->mutex);
    return ended;
}

bool pf_thread_abandon(pf_thread* thread)
{
    if (!thread) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    // A running thread cannot be stopped from outside: it is left alone.
    pthread_mutex_lock(&thread->mutex);
    if (thread->suspended) {
        thread->cancelled = true;
        pthread_cond_broadcast(&thread->changed);
    }
    pthread_mutex_unlock(&thread->mutex);
    return true;
}

void pf_thread_close(pf_thread* thread)
{
    if (thread)
        thread->release();
}

uint32_t pf_thread_id(const pf_thread* thread) { return thread ? thread->tid : 0; }

uint32_t pf_current_thread_id() { return static_cast<uint32_t>(gettid()); }

uint32_t pf_main_thread_id() { return static_cast<uint32_t>(getpid()); }

pf_thread* pf_current_thread() { return t_current; }

bool pf_thread_priority_set(pf_thread* thread, int priority)
{
    if (!thread) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    // While the record's lock is held and the thread has not finished, its
    // id still names it and no other thread.
    pthread_mutex_lock(&thread->mutex);
    bool ok = true;
    if (!thread->finished)
        ok = nice_set(thread->tid, nice_for(priority));
    pthread_mutex_unlock(&thread->mutex);
    return ok;
}

pf_thread_start_fn pf_thread_start_hook_set(pf_thread_start_fn fn)
{
    return g_start.exchange(fn ? fn : pthread_create);
}

} // namespace kx
