/*
 * Keeps one atomic hook that the setter swaps and the step check calls.
 */
#include "client/receive/receive_crash.h"

#include <atomic>

namespace ostrel {

namespace {

std::atomic<ReceiveCrashFn> crash_hook{nullptr};

} // namespace

ReceiveCrashFn receive_crash_set(ReceiveCrashFn fn) { return crash_hook.exchange(fn); }

bool receive_crash_at(ReceiveStep step)
{
    // Loaded once, so disarming meanwhile cannot null fn between test and call.
    const ReceiveCrashFn fn = crash_hook.load(std::memory_order_acquire);
    return fn && fn(step);
}

} // namespace ostrel
