#pragma once
// What worker threads share with a multi-thread progress window: a ring of
// 1000 preallocated actions that any thread posts into and the GUI thread
// drains, one fraction per row with its changed mark, and the time of the
// window's last tick, which a worker moves back to have the ring drained
// at the next tick.
//
// Posting copies the action into a free slot under a lock that only the
// posters take; a full ring drops the action (a worker never waits for the
// GUI). The count of queued actions is an atomic that a poster raises with
// release order after filling its slot and the GUI thread reads with
// acquire order before reading one, and lowers (release) after it read
// the slot, so a slot is never read while it is being written, nor reused
// while it is being read. The rows' fractions and marks are atomics too:
// a worker stores, the GUI thread reads at its next tick.
//
// Only one thread drains (the GUI thread).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kx {

// The action kinds.
constexpr uint32_t MULTI_ACTION_STATUS = 1;
constexpr uint32_t MULTI_ACTION_ROW_STATE = 3;
constexpr uint32_t MULTI_ACTION_ROW_TEXT = 4;
constexpr uint32_t MULTI_ACTION_ROW_IDLE = 6;
constexpr uint32_t MULTI_ACTION_ABORTING = 7;
constexpr uint32_t MULTI_ACTION_OVERALL = 10;
constexpr uint32_t MULTI_ACTION_ROW_ABORT_BUTTON = 11;

constexpr int MULTI_TEXT_SIZE = 200;

struct MultiProgressAction {
    uint32_t kind = 0;
    int32_t thread = -1;
    double fraction = 0.0;
    char text[MULTI_TEXT_SIZE] = {};
    uint32_t value = 0;

    // The text, cut to 199 bytes.
    void text_set(const char* s);
};

class MultiProgressRing {
public:
    static constexpr uint32_t CAPACITY = 1000;
    // From this many queued actions the ring is drained early.
    static constexpr uint32_t DRAIN_AT = 950;

    MultiProgressRing();
    MultiProgressRing(const MultiProgressRing&) = delete;
    MultiProgressRing& operator=(const MultiProgressRing&) = delete;

    // Any thread. false when the ring was full and the action dropped;
    // queued receives the count after the post (CAPACITY when dropped).
    bool post(const MultiProgressAction& action, uint32_t* queued = nullptr);
    // The draining thread only: the oldest action; false when none.
    bool take(MultiProgressAction& out);
    uint32_t count() const { return count_.load(std::memory_order_acquire); }

private:
    std::unique_ptr<MultiProgressAction[]> slots_;
    std::mutex post_lock_;
    uint32_t write_ = 0; // under post_lock_
    uint32_t read_ = 0;  // the draining thread's
    std::atomic<uint32_t> count_{0};
};

// One fraction per row and its changed mark.
class MultiProgressFractions {
public:
    static constexpr int ROWS = 1024;

    MultiProgressFractions();
    // Any thread: a row inside 0..rows-1 whose stored fraction differs is
    // stored and marked; false otherwise.
    bool set(int row, int rows, double fraction);
    // The GUI thread: whether any row was marked since; clears that.
    bool any_changed_take() { return any_.exchange(false, std::memory_order_acq_rel); }
    // The GUI thread: whether the row was marked (the mark cleared); its
    // fraction in out.
    bool changed_take(int row, double& out);
    double get(int row) const;
    // Every row 0, none marked.
    void clear();

private:
    std::unique_ptr<std::atomic<double>[]> values_;
    std::unique_ptr<std::atomic<uint8_t>[]> marks_;
    std::atomic<bool> any_{false};
};

} // namespace kx
