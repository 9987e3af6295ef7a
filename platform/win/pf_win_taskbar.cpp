/*
 * Keeps the taskbar progress of windows in one process-wide list and offers it through a COM-style
 * object. The object holds no progress itself: its setters go through with_entry, which changes a
 * window's record under the list's lock, so separate objects see the same records.
 * pf_taskbar_progress_get reads a record back by value and drops it if the window is gone. The
 * class must be registered before it can be created by its class id.
 */
#include "platform/win/pf_win_taskbar.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"

namespace kx {

namespace {

struct Entry {
    HWND hwnd = 0;
    PfTaskbarProgress progress;
};

struct Taskbar {
    std::mutex lock;
    std::vector<Entry> entries;  // under lock; windows with progress
};

// Lives as long as the program, as the shell's record outlives the objects.
Taskbar& taskbar() {
    static auto* t = new Taskbar;
    return *t;
}

// Exactly one known state is accepted; a combination of several is refused.
bool state_valid(uint32_t state) {
    return state == PF_TBPF_NOPROGRESS || state == PF_TBPF_INDETERMINATE || state == PF_TBPF_NORMAL ||
           state == PF_TBPF_ERROR || state == PF_TBPF_PAUSED;
}

// Runs the change on the window's record under the lock; records of windows
// that are gone are dropped on the way.
template <class Change>
uint32_t with_entry(HWND hwnd, Change change) {
    if (!pf_is_window(hwnd)) return PF_E_INVALIDARG;
    Taskbar& t = taskbar();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = std::find_if(t.entries.begin(), t.entries.end(), [&](const Entry& e) { return e.hwnd == hwnd; });
    // A window without a record gets a fresh one to change. If it ends up without progress it is
    // removed again below, so the list holds only windows that show some.
    if (it == t.entries.end()) it = t.entries.insert(t.entries.end(), Entry{hwnd, {}});
    change(it->progress);
    if (it->progress.state == PF_TBPF_NOPROGRESS) t.entries.erase(it);
    return PF_S_OK;
}

class TaskbarList final : public PfObject<PfTaskbarList3> {
public:
    uint32_t hr_init() override { return PF_S_OK; }

    uint32_t set_progress_state(HWND hwnd, uint32_t state) override {
        if (!state_valid(state)) return PF_E_INVALIDARG;
        return with_entry(hwnd, [&](PfTaskbarProgress& p) {
            p.state = state;
            if (state == PF_TBPF_NOPROGRESS) p.completed = p.total = 0;
        });
    }

    uint32_t set_progress_value(HWND hwnd, uint64_t completed, uint64_t total) override {
        if (completed > total) return PF_E_INVALIDARG;
        return with_entry(hwnd, [&](PfTaskbarProgress& p) {
            p.completed = completed;
            p.total = total;
            // Giving a value turns absent or indeterminate progress into normal progress, while an
            // error or paused state stays: 30 of 100 on a paused window remains paused.
            if (p.state == PF_TBPF_NOPROGRESS || p.state == PF_TBPF_INDETERMINATE) p.state = PF_TBPF_NORMAL;
        });
    }

protected:
    void* interface_for(const PfGuid& iid) override {
        if (iid == PF_IID_ITASKBARLIST || iid == PF_IID_ITASKBARLIST2 || iid == PF_IID_ITASKBARLIST3)
            return static_cast<PfTaskbarList3*>(this);
        return nullptr;
    }
};

uint32_t taskbar_list_make(const PfGuid& iid, void** out) {
    auto* object = new TaskbarList;
    const uint32_t hr = object->query(iid, out);
    // Gives up the creator's reference: after a successful query the caller's is the one left, and
    // after a failed one the object goes away.
    object->release();
    return hr;
}

}  // namespace

bool pf_taskbar_list_class_register() { return pf_com_class_register(PF_CLSID_TASKBARLIST, taskbar_list_make); }

PfTaskbarProgress pf_taskbar_progress_get(HWND hwnd) {
    const bool live = pf_is_window(hwnd);
    Taskbar& t = taskbar();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = std::find_if(t.entries.begin(), t.entries.end(), [&](const Entry& e) { return e.hwnd == hwnd; });
    if (it == t.entries.end()) return PfTaskbarProgress();
    // A destroyed window's record is removed when it is next asked for.
    if (!live) {
        t.entries.erase(it);
        return PfTaskbarProgress();
    }
    return it->progress;
}

}  // namespace kx
