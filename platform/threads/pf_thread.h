#pragma once
// Threads, locks and semaphores that behave as Windows' do.
//
// pf_lock is a critical section: recursive (the owning thread may enter
// again and must leave as often), usable before any constructor runs, kept
// in place. pf_semaphore is a counting semaphore with a maximum count, kept
// in place. A pf_thread is the handle of a started thread: it can be
// created suspended, reads an exit code of 259 ("still active") while the
// thread runs, and is freed once its creator has closed it and the thread
// has ended.
//
// Forced termination does not exist here: pf_thread_abandon leaves a
// running thread to finish on its own (a thread that never started, because
// it was created suspended, is ended before it runs anything).
//
// Priorities are given in the numbers the program uses: a thread's priority
// relative to its process's class (-15 idle ... +15 time critical) and the
// process's priority class. Both become nice values: the class shifts every
// thread of the process, the thread priority shifts one thread. A change
// the process is not allowed to make (raising a priority without the right
// to) is refused with the last error set, and nothing changes.

#include <pthread.h>

#include <cstdint>

namespace kx {

// --- Locks ---

struct pf_lock {
    pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Puts a destroyed lock back into service; a lock is ready without it.
void pf_lock_init(pf_lock* lock);
void pf_lock_destroy(pf_lock* lock);
inline void pf_lock_enter(pf_lock* lock) { pthread_mutex_lock(&lock->mutex); }
inline void pf_lock_leave(pf_lock* lock) { pthread_mutex_unlock(&lock->mutex); }
// True when the lock was free or already held by the calling thread.
[[nodiscard]] bool pf_lock_try_enter(pf_lock* lock);

// pf_short_lock is for data touched for a few instructions at a time (a
// queue's list): not recursive, and a thread that finds it taken spins a
// little before it sleeps, since the holder is about to let go. Usable
// before any constructor runs.
struct pf_short_lock {
    pthread_mutex_t mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

inline void pf_short_lock_enter(pf_short_lock* lock) { pthread_mutex_lock(&lock->mutex); }
inline void pf_short_lock_leave(pf_short_lock* lock) { pthread_mutex_unlock(&lock->mutex); }

// --- Semaphores ---

struct pf_semaphore {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t available = PTHREAD_COND_INITIALIZER;
    int count = 0;
    int maximum = 0;
    bool open = false; // a closed semaphore is the null handle
};

// Opens the semaphore with initial of maximum counts; false (last error 87)
// when the counts make no sense.
[[nodiscard]] bool pf_semaphore_open(pf_semaphore* s, int initial, int maximum);
// Wakes every waiter (they fail) and closes it.
void pf_semaphore_close(pf_semaphore* s);
// Waits for a count and takes it; false for a closed semaphore, or when it
// is closed while waiting.
[[nodiscard]] bool pf_semaphore_wait(pf_semaphore* s);
// Adds one count and returns the count before; -1 when the semaphore is
// closed (last error 6) or already at its maximum (last error 298).
int pf_semaphore_release(pf_semaphore* s);

// --- Threads ---

struct pf_thread;

using pf_thread_proc = uint32_t (*)(void* argument);

// The exit code a running thread reads as.
constexpr uint32_t pf_still_active = 259;

// Priorities relative to the process class.
constexpr int pf_priority_idle = -15;
constexpr int pf_priority_lowest = -2;
constexpr int pf_priority_below_normal = -1;
constexpr int pf_priority_normal = 0;
constexpr int pf_priority_above_normal = 1;
constexpr int pf_priority_highest = 2;
constexpr int pf_priority_time_critical = 15;

// Starts a thread that runs procedure(argument), suspended until
// pf_thread_resume when asked, at the given priority (pf_priority_*). The
// thread has the crash handler's signal stack (pf_signal_stack_install).
// Returns its handle, null (last error set) when it could not start.
[[nodiscard]] pf_thread* pf_thread_create(pf_thread_proc procedure, void* argument, int priority, bool suspended);
// Lets a suspended thread run; false for a null handle.
[[nodiscard]] bool pf_thread_resume(pf_thread* thread);
// The thread's exit code: pf_still_active while it runs. False for a null
// handle.
[[nodiscard]] bool pf_thread_exit_code(pf_thread* thread, uint32_t* code);
// Waits up to ms milliseconds (0xFFFFFFFF: without limit) for the thread to
// end; true when it has ended.
[[nodiscard]] bool pf_thread_wait(pf_thread* thread, uint32_t ms);
// Gives up on the thread: a thread still suspended ends without running its
// procedure (exit code 0); a running one is left to end on its own. False
// for a null handle.
[[nodiscard]] bool pf_thread_abandon(pf_thread* thread);
// Closes the creator's handle. The thread goes on; its record is freed when
// it has ended too.
void pf_thread_close(pf_thread* thread);
// The thread's system id (a Linux thread id).
uint32_t pf_thread_id(const pf_thread* thread);
uint32_t pf_current_thread_id();
// The id of the process's initial thread, the one that runs the global
// constructors and main (on Linux the process id).
uint32_t pf_main_thread_id();
// The handle of the calling thread when pf_thread_create started it, else null.
pf_thread* pf_current_thread();

// Sets a thread's priority (pf_priority_*); false (last error set) when the
// process may not, or for a null handle.
[[nodiscard]] bool pf_thread_priority_set(pf_thread* thread, int priority);
[[nodiscard]] bool pf_current_thread_priority_set(int priority);
// The calling thread's priority: one of pf_priority_*, or the nearest
// relative value when its nice value was set from outside.
int pf_current_thread_priority_get();

// Process priority classes.
enum class pf_priority_class { idle, below_normal, normal, above_normal, high, realtime };
[[nodiscard]] bool pf_process_priority_class_set(pf_priority_class cls);
pf_priority_class pf_process_priority_class_get();

// The call that starts a system thread; replaceable so that tests can make
// thread creation fail. Null restores pthread_create. Returns the previous one.
using pf_thread_start_fn = int (*)(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* arg);
pf_thread_start_fn pf_thread_start_hook_set(pf_thread_start_fn fn);

} // namespace kx
