#include "system/process/kx_pump.h"

#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<MessageDispatchFn> g_dispatch{nullptr};
std::atomic<bool> g_quitting{false};

bool dispatch(bool drop_input)
{
    const MessageDispatchFn hook = g_dispatch.load();
    return hook && hook(drop_input);
}

int pump(bool drop_input)
{
    int n = 0;
    while (n < 100 && !g_quitting.load() && dispatch(drop_input))
        ++n;
    return n;
}

int pump_for(uint32_t ms, bool drop_input)
{
    if (ms == 0)
        return pump(drop_input);
    const uint32_t start = tick_count();
    uint32_t pause = 25;
    int total = 0;
    while (ticks_since(start) < ms) {
        const int n = pump(drop_input);
        total += n;
        if (n > 0) {
            pause = 25;
        } else {
            sleep_ms(pause);
            if (pause < 100)
                pause = pause + 2 > 100 ? 100 : pause + 2;
        }
    }
    return total;
}

} // namespace

MessageDispatchFn message_dispatch_hook_set(MessageDispatchFn hook) { return g_dispatch.exchange(hook); }

bool message_dispatch_one() { return dispatch(false); }

bool message_dispatch_one_no_input() { return dispatch(true); }

int messages_pump() { return pump(false); }

int messages_pump_no_input() { return pump(true); }

int messages_pump_for(uint32_t ms) { return pump_for(ms, false); }

int messages_pump_no_input_for(uint32_t ms) { return pump_for(ms, true); }

bool quit_requested() { return g_quitting.load(); }

void quit_request() { g_quitting.store(true); }

} // namespace kx
