#include "system/time/kx_window_timer_loop.h"

#include "platform/win/pf_win.h"

#include <mutex>
#include <unordered_map>

namespace kx {

namespace {

// Timer id to the loop's procedure. Ids of thread timers are unique in the
// process, so one table serves every thread.
struct Procedures {
    std::mutex lock;
    std::unordered_map<uintptr_t, TimerProc> by_id;
};

Procedures& procedures()
{
    // Never destroyed: a timer may be killed after exit began.
    static auto* p = new Procedures;
    return *p;
}

dummy_TimerHandle* as_handle(uintptr_t id) { return reinterpret_cast<dummy_TimerHandle*>(id); }

// What DispatchMessage calls for the WM_TIMER of one of our timers.
void expired(HWND, uint32_t, uintptr_t id, uint32_t time)
{
    TimerProc proc = nullptr;
    {
        Procedures& p = procedures();
        std::lock_guard<std::mutex> guard(p.lock);
        auto it = p.by_id.find(id);
        if (it != p.by_id.end())
            proc = it->second;
    }
    if (proc)
        proc(as_handle(id), time);
}

} // namespace

dummy_TimerHandle* WindowTimerLoop::timer_post(uint32_t interval, TimerProc proc)
{
    if (!proc)
        return nullptr;
    const uintptr_t id = pf_set_timer(0, 0, interval == 0 ? 1 : interval, expired);
    if (id == 0)
        return nullptr;
    Procedures& p = procedures();
    std::lock_guard<std::mutex> guard(p.lock);
    p.by_id[id] = proc;
    return as_handle(id);
}

bool WindowTimerLoop::timer_kill(dummy_TimerHandle* id)
{
    const auto n = reinterpret_cast<uintptr_t>(id);
    {
        Procedures& p = procedures();
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.by_id.erase(n) == 0)
            return false;
    }
    return pf_kill_timer(0, n);
}

} // namespace kx
