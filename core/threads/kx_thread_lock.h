#pragma once
// Locks, the signal that stays set, named mutexes and atomic counters.
//
// A CriticalSection is recursive: the thread that holds it may enter again
// and leaves as often as it entered. It is ready from construction (a
// global one even before any constructor runs); destroy and init take one
// out of service and put it back in place.
//
// A Semaphore is a signal that stays set until it is reset: a binary
// system semaphore (count 1 of 1, so it starts signalled) plus a flag under
// its own lock. signal adds the count only when the flag was clear and reset
// takes it only when the flag was set, so the count never exceeds 1.
//
// A NamedMutex is a mutex that other processes of the user can open by
// name ("Quorvanta file_archive()", the single-instance check). As with
// Windows' mutexes, ownership belongs to a thread: the object records the
// thread that holds it through this object, only that thread can release
// it, and a thread that owns the mutex (through this or another handle)
// acquires it again at once.

#include "platform/threads/pf_named_mutex.h"
#include "platform/threads/pf_thread.h"

#include <atomic>
#include <cstdint>

namespace kx {

class CriticalSection {
public:
    constexpr CriticalSection() = default;
    ~CriticalSection() { destroy(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void init() { pf_lock_init(&lock_); }
    void destroy() { pf_lock_destroy(&lock_); }
    void enter() { pf_lock_enter(&lock_); }
    void leave() { pf_lock_leave(&lock_); }
    // False when another thread holds the lock.
    bool try_enter() { return pf_lock_try_enter(&lock_); }
    // Tries once, then every millisecond until 25 ms have passed since the
    // first try.
    bool try_enter_for();

    pf_lock* native() { return &lock_; }

private:
    pf_lock lock_;
};

// Holds a lock for a scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
    ~CriticalSectionGuard() { cs_.leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& cs_;
};

// A lock for a list that each holder touches for a few instructions (the
// job queues' lists): not recursive, and a thread that finds it taken spins
// briefly before it sleeps, so that a producer and a consumer passing jobs
// do not put each other to sleep for every job. Ready from construction.
class ShortLock {
public:
    constexpr ShortLock() = default;
    ShortLock(const ShortLock&) = delete;
    ShortLock& operator=(const ShortLock&) = delete;

    void enter() { pf_short_lock_enter(&lock_); }
    void leave() { pf_short_lock_leave(&lock_); }

private:
    pf_short_lock lock_;
};

class Semaphore {
public:
    // Created, and signalled (constant-initialised, so a global one works
    // before any constructor runs).
    constexpr Semaphore() : handle_{PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 1, 1, true} {}
    // Signals first, so that no waiter stays blocked, then closes.
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Closes a previous semaphore and creates one with count 1 of 1; false
    // on failure.
    bool create();
    // Waits without limit; true when it got the count.
    bool wait();
    // Adds one count; the count before (-1 when it could not be added).
    int release();
    void signal();
    void reset();
    bool is_signalled() const { return signalled_.load(std::memory_order_acquire) != 0; }

private:
    pf_semaphore handle_;
    CriticalSection lock_;
    std::atomic<int32_t> signalled_{1}; // written under lock_; read without it on the fast paths
};

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex() { close(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates or opens the named mutex. Without ownership wanted, true when
    // it could be had. With ownership wanted, false when it existed already
    // (last error 183; the handle is kept, ownership is not taken).
    bool create(const char* name, bool want_ownership);
    // True at once when the calling thread owns it through this object;
    // false without a handle; else waits up to 10,000 ms for ownership (an
    // abandoned mutex counts as acquired).
    bool acquire();
    // Gives up the ownership that the calling thread holds through this
    // object. False when this object holds none (nothing changes), or, with
    // last error 288, when another thread holds it.
    bool release();
    // Releases (when the calling thread owns it here) and closes the handle.
    void close();
    bool is_owned() const { return owner_.load() != 0; }

private:
    pf_named_mutex* handle_ = nullptr;
    std::atomic<uint32_t> owner_{0}; // the thread holding ownership through this object, 0 none
};

// Atomic counters: the new value, or for exchange_add the value before.
int32_t interlocked_increment(int32_t& counter);
int32_t interlocked_decrement(int32_t& counter);
int32_t interlocked_exchange_add(int32_t& counter, int32_t n);

} // namespace kx
