/*
 * Runs worker threads that sleep while idle and take one numbered job at a time from a pool. The
 * pool's get_free returns a slot with its lock held; the caller sets the number with assign_held
 * and must then leave the lock, because the worker's job_done needs it to make the slot idle
 * again. Other threads steer a worker by writing its state, which the loop reads between jobs.
 * Stop, quit and finished end that loop, and get_free passes over such a slot while still counting
 * it toward the limit.
 */
#include "massmail/massmail_worker_slot.h"

#include "platform/threads/pf_thread.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace ostrel {

using kx::CriticalSectionGuard;

// ---------------------------------------------------------------------------
// One slot

WorkerSlot::WorkerSlot() { lock.init(); }

WorkerSlot::~WorkerSlot()
{
    if (handle_) {
        if (!killed()) {
            quit();
            (void)pf_thread_wait(handle_, 0xFFFFFFFFu);
        }
        kx::thread_handle_close(handle_);
        handle_ = nullptr;
    }
    lock.destroy();
}

void WorkerSlot::state_set(int32_t s)
{
    {
        CriticalSectionGuard guard(lock);
        state.store(s, std::memory_order_release);
    }
    wake();
}

bool WorkerSlot::assign(int32_t number)
{
    {
        CriticalSectionGuard guard(lock);
        if (state.load(std::memory_order_relaxed) != JOB_IDLE)
            return false;
        job_number = number;
        state.store(JOB_ASSIGNED, std::memory_order_release);
    }
    wake();
    return true;
}

void WorkerSlot::assign_held(int32_t number)
{
    // No idle check here: get_free made it under the same lock. The number is written before the
    // release store, so a loop that sees the assigned state also sees its number.
    job_number = number;
    state.store(JOB_ASSIGNED, std::memory_order_release);
    wake();
}

void WorkerSlot::job_done()
{
    CriticalSectionGuard guard(lock);
    const int32_t s = state.load(std::memory_order_relaxed);
    // A quit or stop set during send_one must survive, or the loop would go back to idling instead
    // of ending.
    if (s == JOB_ASSIGNED || s == JOB_ABANDON)
        state.store(JOB_IDLE, std::memory_order_release);
}

bool WorkerSlot::abandon()
{
    CriticalSectionGuard guard(lock);
    if (state.load(std::memory_order_relaxed) != JOB_ASSIGNED)
        return false;
    // No wake is needed, as an assigned worker is not in its idle sleep. If the loop first looks
    // after this store, send_one still runs and job_done then returns the slot to idle.
    state.store(JOB_ABANDON, std::memory_order_release);
    return true;
}

void WorkerSlot::abort()
{
    {
        CriticalSectionGuard guard(lock);
        const int32_t s = state.load(std::memory_order_relaxed);
        if (s == JOB_IDLE || s == JOB_ASSIGNED || s == JOB_ABANDON)
            state.store(JOB_STOP, std::memory_order_release);
    }
    wake();
}

void WorkerSlot::stop() { state_set(JOB_STOP); }

void WorkerSlot::quit()
{
    {
        CriticalSectionGuard guard(lock);
        if (state.load(std::memory_order_relaxed) != JOB_FINISHED)
            state.store(JOB_QUIT, std::memory_order_release);
    }
    wake();
}

void WorkerSlot::kill()
{
    // Set before the state, so a loop that ends because it reads JOB_FINISHED also finds killed()
    // true and skips worker_finished.
    killed_.store(true, std::memory_order_release);
    thread.store(nullptr, std::memory_order_release);
    state_set(JOB_FINISHED);
}

void WorkerSlot::wake()
{
    // Taking the waiter's mutex orders the new state before its next look.
    { std::lock_guard<std::mutex> g(wake_mutex_); }
    wake_.notify_all();
}

void WorkerSlot::idle_wait(uint32_t ms)
{
    std::unique_lock<std::mutex> g(wake_mutex_);
    (void)wake_.wait_for(g, std::chrono::milliseconds(ms),
                         [this] { return state.load(std::memory_order_acquire) != JOB_IDLE; });
}

bool WorkerSlot::start(int priority)
{
    // Made suspended, so that `thread` shows the handle before the loop can
    // end and clear it.
    kx::ThreadHandle h = kx::thread_create(thread_proc, this, priority, 1);
    if (!h)
        return false;
    handle_ = h;
    thread.store(h, std::memory_order_release);
    kx::thread_resume(h);
    return true;
}

bool WorkerSlot::wait_ended(uint32_t ms) { return !handle_ || pf_thread_wait(handle_, ms); }

uint32_t WorkerSlot::thread_proc(void* self)
{
    static_cast<WorkerSlot*>(self)->run();
    return 0;
}

void WorkerSlot::run()
{
    uint32_t wait = 1;
    for (;;) {
        const int32_t s = state.load(std::memory_order_acquire);
        if (s == JOB_QUIT || s == JOB_STOP || s == JOB_FINISHED)
            break;
        if (s == JOB_IDLE) {
            idle_wait(wait);
            // Idle sleeps double up to the cap: 1, 2, 4 and so on to 128, then 256 from there on.
            // A finished job resets this to 1.
            wait = wait * 2 > worker_idle_wait_max_ms ? worker_idle_wait_max_ms : wait * 2;
            continue;
        }
        send_one();
        // From here the slot can be handed out again, so job_number may already be the next job's
        // while work_done runs.
        job_done();
        work_done();
        wait = 1;
    }
    // A killed slot belongs to whoever gave up on it.
    if (killed())
        return;
    try {
        worker_finished();
    } catch (...) {
        return;
    }
    // Cleared before the state is published, so whoever reads JOB_FINISHED from this path finds no
    // thread.
    thread.store(nullptr, std::memory_order_release);
    CriticalSectionGuard guard(lock);
    state.store(JOB_FINISHED, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The pool

WorkerPool::~WorkerPool() { clear(); }

WorkerSlot* WorkerPool::get_free(int32_t& threads)
{
    for (size_t i = 0; i < slots.size(); ++i) {
        WorkerSlot& slot = *slots[i];
        // A cheap look without the lock; the state can change before the lock is entered, so it is
        // tested again below.
        if (slot.state_get() != JOB_IDLE)
            continue;
        slot.lock.enter();
        if (slot.state.load(std::memory_order_relaxed) == JOB_IDLE) {
            slot.index = static_cast<int32_t>(i);
            slot_prepare(slot, false);
            return &slot;
        }
        slot.lock.leave();
    }
    if (static_cast<int64_t>(slots.size()) >= threads)
        return nullptr;
    std::unique_ptr<WorkerSlot> made = slot_make();
    if (!made)
        return nullptr;
    WorkerSlot& slot = *made;
    slot.lock.enter();
    slot.index = static_cast<int32_t>(slots.size());
    slot_prepare(slot, true);
    if (!slot.start(priority)) {
        // The lock must be left before the reset, whose destructor destroys it.
        slot.lock.leave();
        made.reset();
        // With 2 slots and a limit of 4, the limit drops to 2, so the size test above then returns
        // null before making another.
        threads = static_cast<int32_t>(slots.size());
        start_failed(threads);
        return nullptr;
    }
    slots.push_back(std::move(made));
    return &slot;
}

void WorkerPool::abort_all()
{
    for (auto& slot : slots)
        slot->abort();
}

void WorkerPool::quit_all()
{
    for (auto& slot : slots)
        slot->quit();
}

void keep_forever(void* object)
{
    // Held where the process can always reach it and never destroyed: a
    // thread that was given up may still use the object until it ends by
    // itself, at any time up to the process's exit.
    static std::mutex* lock = new std::mutex;
    static std::vector<void*>* kept = new std::vector<void*>;
    std::lock_guard<std::mutex> guard(*lock);
    kept->push_back(object);
}

void WorkerPool::clear()
{
    for (auto& slot : slots) {
        // A zero wait only polls. A killed slot whose thread has ended stays in the vector and is
        // destroyed normally; a released one leaves a null entry that clear() drops.
        if (slot->killed() && !slot->wait_ended(0))
            keep_forever(slot.release()); // its thread may still use it
    }
    slots.clear();
}

} // namespace ostrel
