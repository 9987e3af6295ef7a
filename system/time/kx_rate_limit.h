#pragma once
// RateLimit: the pacing rule that holds a stream of items (messages) back.
//
// Modes:
//   0 none: every item goes.
//   1 at most `limit` items per `span` ms: a window opens with the first
//     item, admits `limit` items, and the next window opens with the first
//     item after the span has passed (set_per_span).
//   2 a pause of `span` ms after every `limit` items.
//   3 at most `limit` items at once: give_back returns one; a full rule
//     answers take with `span`, a retry delay rather than a tick.
//   4 nothing goes until the tick `tick` (set_delay); the first take after
//     it turns the rule off (mode 0).
// Modes 2 and 3 are set by writing the fields directly.
//
// Ticks are compared wrap-safe, so a rule keeps working across the wrap of
// the millisecond counter. A "not yet" answer is a tick and never 0 (0
// means "go now"): a tick that happens to fall on 0 is answered as 1.
//
// RateLimit takes no lock. RateLimitLocked is the form shared by several
// threads: every operation runs under its own lock. Fields written directly
// on a shared rule must be written before the threads use it.

#include "core/threads/kx_thread_lock.h"

#include <cstdint>

namespace kx {

class String;

class RateLimit {
public:
    int32_t mode = 0;
    uint32_t span = 0; // milliseconds; in mode 3 the retry delay
    int32_t limit = 0;
    int32_t count = 0;
    // Mode 1: the start of the current window; mode 2: the end of the
    // pause; mode 4: the deadline.
    uint32_t tick = 0;
    uint8_t pausing = 0; // mode 2

    RateLimit() = default;
    RateLimit(const RateLimit&) = delete;
    RateLimit& operator=(const RateLimit&) = delete;
    virtual ~RateLimit() = default;

    // 0 when an item may go now, counted unless only asking; otherwise the
    // tick at which the next item may go (in mode 3 the retry delay). In
    // mode 3 asking counts too: an item admitted by asking must be given
    // back like one admitted by taking.
    virtual uint32_t take(bool only_ask);
    // Mode 3: one item fewer at once. Nothing in the other modes.
    virtual void give_back();

    // Mode 1 with that limit and span, count 0.
    virtual void set_per_span(int32_t n, uint32_t span_ms);
    // ms non-zero: mode 4 until now + ms; 0: mode 0.
    virtual void set_delay(uint32_t ms);
    // True when nothing holds the stream back now.
    virtual bool is_open();
    // The rule as text: "%d per %s", "pause %s after %d", "delay for ...",
    // or "None" (mode 3 included).
    virtual void describe(String& out);
};

class RateLimitLocked : public RateLimit {
public:
    uint32_t take(bool only_ask) override;
    void give_back() override;
    void set_per_span(int32_t n, uint32_t span_ms) override;
    void set_delay(uint32_t ms) override;
    bool is_open() override;
    void describe(String& out) override;

private:
    CriticalSection lock_;
};

} // namespace kx
