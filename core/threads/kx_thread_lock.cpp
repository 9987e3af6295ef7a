#include "core/threads/kx_thread_lock.h"

#include "platform/runtime/pf_error.h"
#include "platform/time/pf_time.h"

#include <atomic>

namespace kx {

// --- CriticalSection ---

bool CriticalSection::try_enter_for()
{
    const uint32_t first = pf_tick_count();
    for (;;) {
        if (try_enter())
            return true;
        if (pf_tick_count() - first >= 25)
            return false;
        pf_sleep_ms(1);
    }
}

// --- Semaphore ---

Semaphore::~Semaphore()
{
    signal();
    pf_semaphore_close(&handle_);
}

bool Semaphore::create()
{
    pf_semaphore_close(&handle_);
    return pf_semaphore_open(&handle_, 1, 1);
}

bool Semaphore::wait() { return pf_semaphore_wait(&handle_); }

int Semaphore::release() { return pf_semaphore_release(&handle_); }

void Semaphore::signal()
{
    // Already set: nothing to add. A reset that races with this call is
    // ordered after it; JobQueue resets only under its list lock, which a
    // producer has taken and left after its append, so it reads a reset
    // that came before the append.
    if (signalled_.load(std::memory_order_acquire) == 1)
        return;
    CriticalSectionGuard hold(lock_);
    if (signalled_.load(std::memory_order_relaxed) == 0) {
        signalled_.store(1, std::memory_order_release);
        release();
    }
}

void Semaphore::reset()
{
    CriticalSectionGuard hold(lock_);
    if (signalled_.load(std::memory_order_relaxed) == 1) {
        signalled_.store(0, std::memory_order_release);
        wait();
    }
}

// --- NamedMutex ---

bool NamedMutex::create(const char* name, bool want_ownership)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    close();
    pf_last_error_set(PF_ERROR_SUCCESS);
    bool existed = false;
    bool owned = false;
    handle_ = pf_named_mutex_create(name, want_ownership, &existed, &owned);
    if (!handle_)
        return false;
    if (existed)
        pf_last_error_set(PF_ERROR_ALREADY_EXISTS);
    if (!want_ownership)
        return true;
    if (existed)
        return false;
    owned_ = owned ? 1 : 0;
    return owned;
}

bool NamedMutex::acquire()
{
    if (owned_)
        return true;
    if (!handle_)
        return false;
    if (!pf_named_mutex_wait(handle_, 10000))
        return false;
    owned_ = 1;
    return true;
}

void NamedMutex::release()
{
    if (owned_) {
        // Fails only when not owned, which owned_ rules out.
        (void)pf_named_mutex_release(handle_);
        owned_ = 0;
    }
}

void NamedMutex::close()
{
    release();
    pf_named_mutex_close(handle_);
    handle_ = nullptr;
}

// --- Atomic counters ---

int32_t interlocked_increment(int32_t& counter)
{
    const int32_t before = std::atomic_ref<int32_t>(counter).fetch_add(1);
    return static_cast<int32_t>(static_cast<uint32_t>(before) + 1u);
}

int32_t interlocked_decrement(int32_t& counter)
{
    const int32_t before = std::atomic_ref<int32_t>(counter).fetch_sub(1);
    return static_cast<int32_t>(static_cast<uint32_t>(before) - 1u);
}

int32_t interlocked_exchange_add(int32_t& counter, int32_t n)
{
    return std::atomic_ref<int32_t>(counter).fetch_add(n);
}

} // namespace kx
