// The multi-thread progress window's ring of actions and its rows' fractions.

#include "dialogs/kx_multi_progress_ring.h"

#include <cstring>

namespace kx {

// Carries progress from worker threads to the thread that draws it, by two routes. Actions queue
// in order in a fixed ring: post() locks, so several workers may write, while take() does not and
// needs a single reader; a full ring refuses the new action. Fractions keep just the latest value
// per row, with a mark saying it is new. Text longer than an action holds is cut to fit.
void MultiProgressAction::text_set(const char* s)
{
    size_t n = s ? std::strlen(s) : 0;
    if (n > size_t(MULTI_TEXT_SIZE - 1))
        n = size_t(MULTI_TEXT_SIZE - 1);
    if (n)
        std::memcpy(text, s, n);
    text[n] = 0;
}

MultiProgressRing::MultiProgressRing() : slots_(new MultiProgressAction[CAPACITY]) {}

bool MultiProgressRing::post(const MultiProgressAction& action, uint32_t* queued)
{
    std::lock_guard<std::mutex> g(post_lock_);
    const uint32_t n = count_.load(std::memory_order_acquire);
    if (n >= CAPACITY) {
        if (queued)
            *queued = CAPACITY;
        return false;
    }
    slots_[write_] = action;
    write_ = (write_ + 1) % CAPACITY;
    // Raised only after the slot is written, so the reader never sees a half-copied action. take()
    // likewise lowers it after copying out.
    const uint32_t after = count_.fetch_add(1, std::memory_order_release) + 1;
    if (queued)
        *queued = after;
    return true;
}

bool MultiProgressRing::take(MultiProgressAction& out)
{
    if (count_.load(std::memory_order_acquire) == 0)
        return false;
    out = slots_[read_];
    read_ = (read_ + 1) % CAPACITY;
    count_.fetch_sub(1, std::memory_order_release);
    return true;
}

MultiProgressFractions::MultiProgressFractions()
    : values_(new std::atomic<double>[ROWS]), marks_(new std::atomic<uint8_t>[ROWS])
{
    clear();
}

bool MultiProgressFractions::set(int row, int rows, double fraction)
{
    if (row < 0 || row >= rows || row >= ROWS)
        return false;
    // An unchanged value sets no mark and causes no redraw.
    if (values_[row].load(std::memory_order_relaxed) == fraction)
        return false;
    values_[row].store(fraction, std::memory_order_relaxed);
    // Value, row mark, common flag: in this order, a reader that finds the mark also finds the new
    // value.
    marks_[row].store(1, std::memory_order_release);
    any_.store(true, std::memory_order_release);
    return true;
}

bool MultiProgressFractions::changed_take(int row, double& out)
{
    if (row < 0 || row >= ROWS)
        return false;
    if (!marks_[row].exchange(0, std::memory_order_acq_rel))
        return false;
    out = values_[row].load(std::memory_order_relaxed);
    return true;
}

double MultiProgressFractions::get(int row) const
{
    return row >= 0 && row < ROWS ? values_[row].load(std::memory_order_relaxed) : 0.0;
}

void MultiProgressFractions::clear()
{
    for (int i = 0; i < ROWS; ++i) {
        values_[i].store(0.0, std::memory_order_relaxed);
        marks_[i].store(0, std::memory_order_relaxed);
    }
    any_.store(false, std::memory_order_release);
}

} // namespace kx
