#pragma once
// The worker slots of the mass-mail engine, apart from what they send: a
// slot's state machine, its thread and idle loop, and the pool that hands
// out idle slots and makes new ones up to a limit. Nothing here knows
// messages or connections (the engine's EmailJob derives from WorkerSlot and
// its pool from WorkerPool), so the thread tests build these two sources
// alone with the core library.
//
// `state` changes only under `lock`; the loop reads it without the lock,
// which is why it is atomic. The hand-out holds `lock` from the moment
// get_free returns a slot until it has assigned its work.

#include "core/threads/kx_thread.h"
#include "core/threads/kx_thread_lock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel {

// The states of a worker slot.
enum EmailJobState : int32_t {
    JOB_IDLE = 0,
    JOB_ASSIGNED = 1,
    JOB_QUIT = 2,
    JOB_FINISHED = 3,
    JOB_STOP = 4,
    JOB_ABANDON = 5, // drop the current message
};

// The longest an idle worker sleeps before it looks at its state again; an
// assignment wakes it at once.
constexpr uint32_t worker_idle_wait_max_ms = 256;

class WorkerSlot {
public:
    WorkerSlot();
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;
    // Waits for a running thread to end (it is told to quit first); a
    // killed slot whose thread may still run must never be destroyed (see
    // WorkerPool::clear).
    virtual ~WorkerSlot();

    std::atomic<int32_t> state{JOB_IDLE};
    int32_t index = 0;      // the position in the pool
    int32_t job_number = 0; // the assigned work's number in the run
    // The worker's thread; null before it is made and once it has ended.
    std::atomic<kx::ThreadHandle> thread{nullptr};
    kx::CriticalSection lock;

    int32_t state_get() const { return state.load(std::memory_order_acquire); }
    void state_set(int32_t s);
    // Idle to assigned with the work's number; false (nothing changed)
    // when the slot is not idle. Takes the lock.
    bool assign(int32_t number);
    // The same for a caller that holds `lock` (the hand-out after get_free).
    void assign_held(int32_t number);
    // The worker is done with its work: assigned or abandoning becomes
    // idle; a stop or quit that came meanwhile stays.
    void job_done();
    // Assigned becomes abandoning; false for any other state.
    bool abandon();
    // Idle, assigned or abandoning becomes stop (all workers aborted).
    void abort();
    // Stop, whatever the state was.
    void stop();
    // Quit unless finished (the end of a pass).
    void quit();
    // A hung worker given up: finished, with its thread forgotten. No thread
    // can be ended safely from outside, so the thread is left to end by
    // itself and the slot must outlive it.
    void kill();
    bool killed() const { return killed_.load(std::memory_order_acquire); }

    // Starts the thread at the priority level (0-6, 3 unchanged); false
    // when it could not be made.
    bool start(int priority);
    // Waits up to ms milliseconds for the thread to have ended; true when it
    // has (or never ran).
    bool wait_ended(uint32_t ms);
    // The worker loop, on the worker's thread.
    void run();

protected:
    // The assigned work; runs without the lock.
    virtual void send_one() = 0;
    // The work is done and the slot is free again (no lock held).
    virtual void work_done() {}
    // The loop has ended (stop or quit); a fault thrown here ends the
    // thread without marking the slot finished.
    virtual void worker_finished() {}

private:
    static uint32_t thread_proc(void* self);
    // Sleeps up to ms, or until the state leaves idle.
    void idle_wait(uint32_t ms);
    void wake();

    kx::ThreadHandle handle_ = nullptr; // kept for the wait and the close
    std::atomic<bool> killed_{false};
    std::mutex wake_mutex_;
    std::condition_variable wake_;
};

// Keeps an object a given-up thread may still use for the rest of the
// process, reachable and never destroyed.
void keep_forever(void* object);

// The slots of one pass: each made on its own, so its address stays while
// others are added.
class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    virtual ~WorkerPool();

    std::vector<std::unique_ptr<WorkerSlot>> slots;
    int32_t priority = 3; // of the threads made

    size_t size() const { return slots.size(); }
    bool empty() const { return slots.empty(); }
    WorkerSlot& at(size_t i) const { return *slots[i]; }

    // An idle slot with its lock held, or a new one (locked, its thread
    // started) while fewer than `threads` exist. Null when none is idle and
    // no more may be made. A thread that cannot be made lowers `threads` to
    // the number of slots that remain (start_failed tells), so later calls
    // never try again; with no slot at all `threads` becomes 0.
    WorkerSlot* get_free(int32_t& threads);
    // abort on every slot.
    void abort_all();
    // quit on every slot.
    void quit_all();
    // Destroys the slots, each after its thread has ended; a killed slot is
    // given up (never freed) while its thread may still use it.
    void clear();

protected:
    virtual std::unique_ptr<WorkerSlot> slot_make() = 0;
    // A slot about to be handed out: fresh (just made, thread not yet
    // started) or an idle one taken again.
    virtual void slot_prepare(WorkerSlot&, bool /*fresh*/) {}
    // A thread could not be made; `remaining` slots exist.
    virtual void start_failed(int32_t /*remaining*/) {}
};

} // namespace ostrel
