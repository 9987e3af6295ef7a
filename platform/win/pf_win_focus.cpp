// Activation, the foreground window and the keyboard focus, with Windows'
// message sequences; what a window leaving (hidden, destroyed, disabled,
// minimised) hands on; owned windows kept above their owner.

#include "platform/win/pf_win_focus.h"

#include <algorithm>

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_internal.h"

namespace kx::win {
namespace {

// The foreground window, under the table's lock.
HWND g_foreground = 0;

using Lock = std::lock_guard<std::mutex>;

// Whether hwnd is ancestor or lies inside it; under the table's lock.
bool inside_locked(HWND hwnd, HWND ancestor) {
    for (Window* w = window_locked(hwnd); w; w = window_locked(w->parent))
        if (w->hwnd == ancestor) return true;
    return false;
}

Window* root_locked(Window* w) {
    while (w->parent)
        if (Window* up = window_locked(w->parent)) w = up; else break;
    return w;
}

// The owner chain can be made to loop (SetWindowLongPtr with
// GWLP_HWNDPARENT); the walks stop after as many steps as there are
// windows.
Window* root_owner_locked(Window* w) {
    w = root_locked(w);
    for (size_t n = table().slots.size(); n > 0; --n) {
        Window* o = window_locked(w->owner);
        if (!o) break;
        w = o;
    }
    return w;
}

bool owned_by_locked(const Window* w, HWND owner) {
    size_t n = table().slots.size();
    for (Window* up = window_locked(w->owner); up && n > 0; up = window_locked(up->owner), --n)
        if (up->hwnd == owner) return true;
    return false;
}

HWND live_locked(HWND hwnd) { return window_locked(hwnd) ? hwnd : 0; }

WPARAM activate_wparam(HWND hwnd, uint32_t state) {
    Lock guard(table().lock);
    Window* w = window_locked(hwnd);
    bool minimized = w && (w->style & PF_WS_MINIMIZE);
    return WPARAM(state | (minimized ? 0x10000u : 0u));
}

void send_activate_app(uint32_t thread, bool active, uint32_t other_thread) {
    std::vector<HWND> list;
    {
        Lock guard(table().lock);
        for (HWND h : table().top)
            if (Window* w = window_locked(h); w && w->thread == thread) list.push_back(h);
    }
    for (HWND h : list) send(h, PF_WM_ACTIVATEAPP, active ? 1 : 0, LPARAM(other_thread), true);
}

// Moves the calling thread's focus to hwnd (0: none); answers the window
// that had it. The focus is set before WM_KILLFOCUS goes out, as Windows
// sets it, so the window losing it already reads the new one.
HWND focus_move(Queue& q, HWND hwnd) {
    HWND old;
    {
        Lock guard(table().lock);
        old = live_locked(q.focus);
        if (old == hwnd) return old;
        q.focus = hwnd;
    }
    if (old) send(old, PF_WM_KILLFOCUS, WPARAM(hwnd), 0, true);
    bool still;
    {
        Lock guard(table().lock);
        still = hwnd && q.focus == hwnd && window_locked(hwnd);
    }
    if (still) send(hwnd, PF_WM_SETFOCUS, WPARAM(old), 0, true);
    return old;
}

// The calling thread's active window gives up the activation with nothing
// to take it: the thread leaves the foreground when it held it.
HWND deactivate(Queue& q) {
    HWND old;
    {
        Lock guard(table().lock);
        old = live_locked(q.active);
    }
    if (!old) return 0;
    send(old, PF_WM_NCACTIVATE, 0, 0, true);
    send(old, PF_WM_ACTIVATE, activate_wparam(old, PF_WA_INACTIVE), 0, true);
    bool was_foreground = false;
    {
        Lock guard(table().lock);
        if (q.active == old) q.active = 0;
        if (g_foreground == old) {
            g_foreground = 0;
            was_foreground = true;
        }
    }
    if (was_foreground) send_activate_app(q.thread, false, 0);
    focus_move(q, 0);
    return old;
}

// Makes a live top-level window its thread's active window and the
// foreground window with Windows' sequence; answers the window that was
// active in its thread.
HWND activate(HWND hwnd, uint32_t how) {
    std::shared_ptr<Queue> qn, qo;
    HWND old_active = 0, old_foreground = 0;
    uint32_t old_thread = 0;
    bool focus_missing = false;
    {
        Lock guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return 0;
        qn = w->queue;
        old_active = live_locked(qn->active);
        old_foreground = live_locked(g_foreground);
        if (Window* f = window_locked(old_foreground)) {
            old_thread = f->thread;
            if (f->queue != qn) qo = f->queue;
        }
        if (old_active == hwnd && old_foreground == hwnd) {
            // Already active: a restored window takes the focus back.
            focus_missing = !live_locked(qn->focus) && !(w->style & PF_WS_MINIMIZE);
        }
    }
    if (old_active == hwnd && old_foreground == hwnd) {
        if (focus_missing && qn == current_queue()) focus_move(*qn, hwnd);
        return hwnd;
    }
    HWND previous = old_active ? old_active : old_foreground;
    if (old_active && old_active != hwnd) {
        send(old_active, PF_WM_NCACTIVATE, 0, 0, true);
        send(old_active, PF_WM_ACTIVATE, activate_wparam(old_active, PF_WA_INACTIVE), LPARAM(hwnd), true);
    }
    if (qo) {
        // The thread in the foreground loses it: its active window goes
        // inactive and its focus goes.
        send(old_foreground, PF_WM_NCACTIVATE, 0, 0, true);
        send(old_foreground, PF_WM_ACTIVATE, activate_wparam(old_foreground, PF_WA_INACTIVE), LPARAM(hwnd), true);
        HWND lost_focus;
        {
            Lock guard(table().lock);
            if (qo->active == old_foreground) qo->active = 0;
            lost_focus = live_locked(qo->focus);
            qo->focus = 0;
        }
        send_activate_app(qo->thread, false, qn->thread);
        if (lost_focus) send(lost_focus, PF_WM_KILLFOCUS, 0, 0, true);
    }
    {
        Lock guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return old_active;
        qn->active = hwnd;
        g_foreground = hwnd;
        root_owner_locked(w)->last_active = hwnd;
    }
    if (old_thread != qn->thread) send_activate_app(qn->thread, true, old_thread);
    set_window_pos(hwnd, PF_HWND_TOP, 0, 0, 0, 0, PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOACTIVATE);
    {
        Lock guard(table().lock);
        if (qn->active != hwnd || !window_locked(hwnd)) return old_active;
    }
    send(hwnd, PF_WM_NCACTIVATE, 1, 0, true);
    send(hwnd, PF_WM_ACTIVATE, activate_wparam(hwnd, how), LPARAM(previous), true);
    // A focus left in another top-level window (a procedure that did not
    // let the default processing set it) goes: keys must not reach an
    // inactive window.
    if (qn == current_queue()) {
        bool stray;
        {
            Lock guard(table().lock);
            HWND focus = live_locked(qn->focus);
            stray = focus && qn->active == hwnd && !inside_locked(focus, hwnd);
        }
        if (stray) focus_move(*qn, 0);
    }
    return old_active;
}

bool usable_locked(const Window* w) {
    return w && (w->style & PF_WS_VISIBLE) && !(w->style & PF_WS_DISABLED) && !w->destroying;
}

// Who is activated when w, the active window, goes: its owner, else the
// next visible, enabled top-level window of the thread in z-order that is
// not minimised.
HWND next_active_locked(const Window& w) {
    if (Window* o = window_locked(w.owner); usable_locked(o)) return o->hwnd;
    for (HWND h : table().top) {
        Window* c = window_locked(h);
        if (h == w.hwnd || !usable_locked(c) || c->queue != w.queue || (c->style & PF_WS_MINIMIZE)) continue;
        return h;
    }
    return 0;
}

// SetFocus of the calling thread, after its checks.
HWND set_focus(HWND hwnd) {
    std::shared_ptr<Queue> q = current_queue();
    if (!hwnd) return focus_move(*q, 0);
    HWND root, before;
    bool activate_root;
    {
        Lock guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if (w->queue != q) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return 0;
        }
        for (Window* u = w; u; u = window_locked(u->parent))
            if (u->style & (PF_WS_MINIMIZE | PF_WS_DISABLED)) return 0;
        root = root_locked(w)->hwnd;
        before = live_locked(q->focus);
        activate_root = q->active != root || g_foreground != root;
    }
    if (activate_root) {
        activate(root, PF_WA_ACTIVE);
        Lock guard(table().lock);
        if (q->active != root || !window_locked(hwnd)) return 0;
    }
    focus_move(*q, hwnd);
    return before;
}

}  // namespace

HWND window_activate(HWND hwnd, uint32_t how) {
    std::shared_ptr<Queue> q = current_queue();
    if (!hwnd) return deactivate(*q);
    {
        Lock guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if (w->queue != q) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return 0;
        }
        if (w->parent || w->destroying) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The mouse does not activate a disabled window.
        if (how == PF_WA_CLICKACTIVE && (w->style & PF_WS_DISABLED)) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    return activate(hwnd, how);
}

void focus_window_leaving(HWND hwnd) {
    std::shared_ptr<Queue> q = current_queue();
    bool move_focus = false, hand_on = false;
    HWND focus_to = 0, next = 0;
    {
        Lock guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w || w->queue != q) return;
        bool gone = w->destroying || !(w->style & PF_WS_VISIBLE);
        hand_on = gone && !w->parent && q->active == hwnd;
        if (hand_on) next = next_active_locked(*w);
        HWND focus = live_locked(q->focus);
        // The activation moving on takes the focus along.
        move_focus = focus && inside_locked(focus, hwnd) && !hand_on;
        if (gone && w->parent) focus_to = w->parent;
    }
    if (move_focus && (!focus_to || !set_focus(focus_to))) focus_move(*q, 0);
    if (!hand_on) return;
    if (next) activate(next, PF_WA_ACTIVE);
    else deactivate(*q);
    bool stray;
    {
        Lock guard(table().lock);
        stray = q->focus && inside_locked(q->focus, hwnd);
    }
    if (stray) focus_move(*q, 0);
}

void focus_window_minimized(HWND hwnd, bool activate_next) {
    std::shared_ptr<Queue> q = current_queue();
    bool hand_on = false, move_focus = false;
    HWND next = 0;
    {
        Lock guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w || w->queue != q || w->parent) return;
        hand_on = activate_next && q->active == hwnd;
        if (hand_on) next = next_active_locked(*w);
        HWND focus = live_locked(q->focus);
        move_focus = focus && inside_locked(focus, hwnd);
    }
    if (hand_on) {
        if (next) activate(next, PF_WA_ACTIVE);
        else deactivate(*q);
    }
    if (move_focus) {
        Lock guard(table().lock);
        move_focus = q->focus && inside_locked(q->focus, hwnd);
    }
    if (move_focus) focus_move(*q, 0);
}

void owned_above_locked(const Window& w) {
    std::vector<HWND>& top = table().top;
    bool topmost = (w.ex_style & PF_WS_EX_TOPMOST) != 0;
    std::vector<HWND> owned;
    for (HWND h : top) {
        Window* o = window_locked(h);
        if (!o || h == w.hwnd || ((o->ex_style & PF_WS_EX_TOPMOST) != 0) != topmost) continue;
        if (owned_by_locked(o, w.hwnd)) owned.push_back(h);
    }
    if (owned.empty()) return;
    top.erase(std::remove_if(top.begin(), top.end(),
                             [&](HWND h) { return std::find(owned.begin(), owned.end(), h) != owned.end(); }),
              top.end());
    auto at = std::find(top.begin(), top.end(), w.hwnd);
    top.insert(at, owned.begin(), owned.end());
}

LRESULT focus_def_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM) {
    switch (message) {
        case PF_WM_ACTIVATE:
            // The window activated takes the focus, unless it is minimised.
            if (pf_loword(wparam) != PF_WA_INACTIVE && pf_hiword(wparam) == 0) set_focus(hwnd);
            return 0;
        case PF_WM_NCACTIVATE:
            return 1;
        default:
            return 0;
    }
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

HWND pf_get_focus() {
    std::shared_ptr<Queue> q = current_queue();
    Lock guard(table().lock);
    return live_locked(q->focus);
}

HWND pf_set_focus(HWND hwnd) { return set_focus(hwnd); }

HWND pf_get_active_window() {
    std::shared_ptr<Queue> q = current_queue();
    Lock guard(table().lock);
    return live_locked(q->active);
}

HWND pf_set_active_window(HWND hwnd) { return window_activate(hwnd, PF_WA_ACTIVE); }

HWND pf_get_foreground_window() {
    Lock guard(table().lock);
    return live_locked(g_foreground);
}

bool pf_set_foreground_window(HWND hwnd) {
    HWND root;
    {
        Lock guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        root = root_locked(w)->hwnd;
    }
    activate(root, PF_WA_ACTIVE);
    return true;
}

HWND pf_get_last_active_popup(HWND hwnd) {
    Lock guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    if (w->parent || window_locked(w->owner)) return hwnd;
    Window* p = window_locked(w->last_active);
    if (!p || p->destroying || !(p->style & PF_WS_VISIBLE) || root_owner_locked(p) != w) return hwnd;
    return p->hwnd;
}

}  // namespace kx
