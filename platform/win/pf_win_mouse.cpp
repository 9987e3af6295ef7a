// Mouse input: capture, leave and hover tracking, and the injected pointer
// moves, button presses and wheel turns turned into window messages.

#include "platform/win/pf_win_mouse.h"

#include <cstdlib>
#include <mutex>

#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_thread.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_nc.h"

namespace kx::win {
namespace {

// WM_ACTIVATE's "activated by a click".
constexpr uint32_t wa_clickactive = 2;
// The window timer that counts a hover; far from the ids programs choose.
constexpr uintptr_t hover_timer_id = 0xFFFF4D48;

PfPoint pointer_pos() {
    PfPoint p;
    pf_get_cursor_pos(&p);
    return p;
}

// Queued messages carry the pointer's position from the start.
[[maybe_unused]] const CursorPosFn g_previous_source = cursor_pos_source_set(pointer_pos);

LPARAM pack(PfPoint p) { return pf_make_lparam(p.x, p.y); }

// --- Capture ---

std::atomic<uint64_t> g_capture_seq{0};

// The window holding the capture that routes input: the latest of the
// threads' captures.
HWND capture_for_input() {
    std::lock_guard<std::mutex> guard(table().lock);
    HWND best = 0;
    uint64_t seq = 0;
    for (auto& [thread, q] : table().queues) {
        if (q->capture && window_locked(q->capture) && q->capture_seq >= seq) {
            best = q->capture;
            seq = q->capture_seq;
        }
    }
    return best;
}

std::atomic<CaptureWatchFn> g_capture_watch{nullptr};

// Tells the watcher which window holds the capture for input now.
void capture_changed() {
    if (CaptureWatchFn fn = g_capture_watch.load()) fn(capture_for_input());
}

// Takes the calling thread's capture away and gives it to hwnd (0: none);
// answers the live window that held it.
HWND capture_swap(Queue& q, HWND hwnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        old = window_locked(q.capture) ? q.capture : 0;
        q.capture = hwnd;
        q.capture_seq = ++g_capture_seq;
    }
    capture_changed();
    return old;
}

// --- Double clicks ---

struct Click {
    HWND hwnd = 0;
    int32_t button = 0;
    int32_t hit = 0;
    uint32_t time = 0;
    PfPoint at;
    bool valid = false;
};

std::mutex g_click_lock;
Click g_click;

// Whether a press makes a double click with the one before; a double
// click is not the first click of another.
bool double_click(HWND hwnd, int32_t button, int32_t hit, PfPoint at) {
    uint32_t now = input_time();
    std::lock_guard<std::mutex> guard(g_click_lock);
    const Click& c = g_click;
    bool dbl = c.valid && c.hwnd == hwnd && c.button == button && c.hit == hit &&
               uint32_t(now - c.time) <= pf_get_double_click_time() &&
               std::abs(at.x - c.at.x) <= pf_get_system_metrics(PF_SM_CXDOUBLECLK) / 2 &&
               std::abs(at.y - c.at.y) <= pf_get_system_metrics(PF_SM_CYDOUBLECLK) / 2;
    if (dbl) g_click = Click{};
    else g_click = Click{hwnd, button, hit, now, at, true};
    return dbl;
}

// --- Leave and hover tracking ---

struct Tracking {
    HWND hwnd = 0;
    uint32_t flags = 0;  // TME_HOVER, TME_LEAVE, TME_NONCLIENT
    uint32_t hover_time = 0;
    PfPoint hover_at;
};

std::mutex g_track_lock;
Tracking g_track;

uint32_t hover_default() {
    uint32_t t = 400;
    pf_system_parameters_info_w(PF_SPI_GETMOUSEHOVERTIME, 0, &t, 0);
    return t;
}

bool in_hover_rect(PfPoint a, PfPoint b) {
    uint32_t w = 4, h = 4;
    pf_system_parameters_info_w(PF_SPI_GETMOUSEHOVERWIDTH, 0, &w, 0);
    pf_system_parameters_info_w(PF_SPI_GETMOUSEHOVERHEIGHT, 0, &h, 0);
    return uint32_t(std::abs(a.x - b.x)) <= w / 2 && uint32_t(std::abs(a.y - b.y)) <= h / 2;
}

uint32_t mouse_keys() {
    uint32_t mk = 0;
    auto down = [](int32_t vk) { return (pf_get_async_key_state(vk) & 0x8000) != 0; };
    if (down(PF_VK_LBUTTON)) mk |= PF_MK_LBUTTON;
    if (down(PF_VK_RBUTTON)) mk |= PF_MK_RBUTTON;
    if (down(PF_VK_SHIFT)) mk |= PF_MK_SHIFT;
    if (down(PF_VK_CONTROL)) mk |= PF_MK_CONTROL;
    if (down(PF_VK_MBUTTON)) mk |= PF_MK_MBUTTON;
    if (down(PF_VK_XBUTTON1)) mk |= PF_MK_XBUTTON1;
    if (down(PF_VK_XBUTTON2)) mk |= PF_MK_XBUTTON2;
    return mk;
}

// WM_MOUSEHOVER / WM_NCMOUSEHOVER for the tracked window.
void post_hover(HWND hwnd, bool nonclient, PfPoint at) {
    if (nonclient) {
        int32_t hit = int32_t(send(hwnd, PF_WM_NCHITTEST, 0, pack(at), true));
        pf_post_message(hwnd, PF_WM_NCMOUSEHOVER, WPARAM(intptr_t(hit)), pack(at));
        return;
    }
    PfPoint c = at;
    pf_screen_to_client(hwnd, &c);
    pf_post_message(hwnd, PF_WM_MOUSEHOVER, mouse_keys(), pack(c));
}

void hover_timer(HWND hwnd, uint32_t, uintptr_t id, uint32_t) {
    PfPoint at = pointer_pos();
    bool fire = false, nonclient = false;
    {
        std::lock_guard<std::mutex> guard(g_track_lock);
        Tracking& t = g_track;
        if (t.hwnd == hwnd && (t.flags & PF_TME_HOVER)) {
            if (in_hover_rect(at, t.hover_at)) {
                fire = true;
                nonclient = (t.flags & PF_TME_NONCLIENT) != 0;
                t.flags &= ~PF_TME_HOVER;
            } else {
                t.hover_at = at;  // it moved on: the count starts again
                return;
            }
        }
    }
    pf_kill_timer(hwnd, id);
    if (fire) post_hover(hwnd, nonclient, at);
}

// The pointer is over hwnd's part hit (0: over no window): a tracked
// window it left hears of it, a hover count restarts when it moved.
void tracking_update(HWND hwnd, int32_t hit, PfPoint at) {
    HWND left = 0;
    bool left_nonclient = false;
    HWND restart = 0;
    uint32_t restart_time = 0;
    {
        std::lock_guard<std::mutex> guard(g_track_lock);
        Tracking& t = g_track;
        if (!t.hwnd || !(t.flags & (PF_TME_LEAVE | PF_TME_HOVER))) return;
        bool nonclient = (t.flags & PF_TME_NONCLIENT) != 0;
        bool there = hwnd == t.hwnd && (nonclient ? hit != PF_HTCLIENT : hit == PF_HTCLIENT);
        if (!there) {
            if (t.flags & PF_TME_LEAVE) {
                left = t.hwnd;
                left_nonclient = nonclient;
            }
            // Leaving ends every request.
            t = Tracking{};
        } else if ((t.flags & PF_TME_HOVER) && !in_hover_rect(at, t.hover_at)) {
            t.hover_at = at;
            restart = t.hwnd;
            restart_time = t.hover_time;
        }
    }
    if (left) pf_post_message(left, left_nonclient ? PF_WM_NCMOUSELEAVE : PF_WM_MOUSELEAVE, 0, 0);
    if (restart) pf_set_timer(restart, hover_timer_id, restart_time, hover_timer);
}

// --- Routing ---

struct ButtonMessages {
    int32_t vk;
    uint32_t down, up, dbl;
    uint32_t nc_down, nc_up, nc_dbl;
    uint16_t xbutton;
};

constexpr ButtonMessages buttons[] = {
    {PF_VK_LBUTTON, PF_WM_LBUTTONDOWN, PF_WM_LBUTTONUP, PF_WM_LBUTTONDBLCLK, PF_WM_NCLBUTTONDOWN, PF_WM_NCLBUTTONUP,
     PF_WM_NCLBUTTONDBLCLK, 0},
    {PF_VK_RBUTTON, PF_WM_RBUTTONDOWN, PF_WM_RBUTTONUP, PF_WM_RBUTTONDBLCLK, PF_WM_NCRBUTTONDOWN, PF_WM_NCRBUTTONUP,
     PF_WM_NCRBUTTONDBLCLK, 0},
    {PF_VK_MBUTTON, PF_WM_MBUTTONDOWN, PF_WM_MBUTTONUP, PF_WM_MBUTTONDBLCLK, PF_WM_NCMBUTTONDOWN, PF_WM_NCMBUTTONUP,
     PF_WM_NCMBUTTONDBLCLK, 0},
    {PF_VK_XBUTTON1, PF_WM_XBUTTONDOWN, PF_WM_XBUTTONUP, PF_WM_XBUTTONDBLCLK, PF_WM_NCXBUTTONDOWN, PF_WM_NCXBUTTONUP,
     PF_WM_NCXBUTTONDBLCLK, PF_XBUTTON1},
    {PF_VK_XBUTTON2, PF_WM_XBUTTONDOWN, PF_WM_XBUTTONUP, PF_WM_XBUTTONDBLCLK, PF_WM_NCXBUTTONDOWN, PF_WM_NCXBUTTONUP,
     PF_WM_NCXBUTTONDBLCLK, PF_XBUTTON2},
};

const ButtonMessages* button_of(int32_t vk) {
    for (const ButtonMessages& b : buttons)
        if (b.vk == vk) return &b;
    return nullptr;
}

// Where a mouse message goes.
struct Route {
    HWND hwnd = 0;
    int32_t hit = PF_HTNOWHERE;
    bool captured = false;
    bool enabled = true;
};

// past_loop: a press of the left button, which can only follow the release
// that ends a move or size loop holding the mouse (the loop takes its
// messages in order and stops at that release): such a press goes where a
// press goes once the loop is over, so that a double click on a caption or
// a border stays one however late the loop began.
Route route(PfPoint at, bool past_loop = false) {
    Route r;
    HWND cap = capture_for_input();
    if (cap && past_loop && cap == move_size_loop_window()) cap = 0;
    if (cap) {
        r.hwnd = cap;
        r.hit = PF_HTCLIENT;
        r.captured = true;
        return r;
    }
    r.hwnd = window_from_point_hit(at, true, &r.hit);
    if (r.hwnd) r.enabled = pf_is_window_enabled(r.hwnd);
    return r;
}

bool has_double_clicks(HWND hwnd) { return (pf_get_class_long(hwnd, PF_GCL_STYLE) & PF_CS_DBLCLKS) != 0; }

// Sends WM_SETCURSOR for a message on its way; a disabled window gets
// HTERROR and nothing else.
void set_cursor(const Route& r, uint32_t message) {
    if (r.captured) return;
    int32_t hit = r.enabled ? r.hit : PF_HTERROR;
    send(r.hwnd, PF_WM_SETCURSOR, WPARAM(r.hwnd), pf_make_lparam(hit, int32_t(message)), true);
}

// WM_MOUSEACTIVATE for a press in a window whose top-level window is not
// the active one of its thread, and the activation it asks for. Answers
// false when the click is to be dropped.
bool mouse_activate(const Route& r, uint32_t message) {
    if (r.captured) return true;
    HWND top = pf_get_ancestor(r.hwnd, PF_GA_ROOT);
    if (!top) return false;
    std::shared_ptr<Queue> me = current_queue();
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(top);
        if (!w) return false;
        // Only the owner thread knows its active window (see the header).
        if (w->queue != me || me->active == top) return true;
    }
    LRESULT answer = send(r.hwnd, PF_WM_MOUSEACTIVATE, WPARAM(top), pf_make_lparam(r.hit, int32_t(message)), true);
    if (answer == PF_MA_ACTIVATE || answer == PF_MA_ACTIVATEANDEAT) window_activate(top, wa_clickactive);
    return answer != PF_MA_ACTIVATEANDEAT && answer != PF_MA_NOACTIVATEANDEAT;
}

bool deliver_move(PfPoint at) {
    Route r = route(at);
    tracking_update(r.hwnd, r.hit, at);
    if (!r.hwnd) return false;
    set_cursor(r, PF_WM_MOUSEMOVE);
    if (!r.enabled) return false;
    if (r.captured || r.hit == PF_HTCLIENT) {
        PfPoint c = at;
        if (!pf_screen_to_client(r.hwnd, &c)) return false;
        return queue_input_post(r.hwnd, PF_WM_MOUSEMOVE, mouse_keys(), pack(c));
    }
    return queue_input_post(r.hwnd, PF_WM_NCMOUSEMOVE, WPARAM(intptr_t(r.hit)), pack(at));
}

bool deliver_button(const ButtonMessages& b, bool down, PfPoint at) {
    Route r = route(at, down && b.vk == PF_VK_LBUTTON);
    if (!r.hwnd) return false;
    uint32_t client_message = down ? b.down : b.up;
    if (!r.enabled) {
        set_cursor(r, client_message);
        return false;
    }
    if (down && !mouse_activate(r, client_message)) {
        set_cursor(r, client_message);
        return false;
    }
    if (!pf_is_window(r.hwnd)) return false;  // gone in its activation
    set_cursor(r, client_message);
    bool client = r.captured || r.hit == PF_HTCLIENT;
    uint32_t message = client ? client_message : (down ? b.nc_down : b.nc_up);
    if (down && double_click(r.hwnd, b.vk, r.hit, at) && (!client || has_double_clicks(r.hwnd)))
        message = client ? b.dbl : b.nc_dbl;
    if (client) {
        PfPoint c = at;
        if (!pf_screen_to_client(r.hwnd, &c)) return false;
        return queue_input_post(r.hwnd, message, mouse_keys() | (uint32_t(b.xbutton) << 16), pack(c));
    }
    return queue_input_post(r.hwnd, message, uint32_t(uint16_t(r.hit)) | (uint32_t(b.xbutton) << 16), pack(at));
}

}  // namespace

void capture_window_leaving(HWND hwnd) {
    HWND old = 0;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return;
        Queue& q = *w->queue;
        // The capture goes with its window, or with a parent of it.
        for (Window* c = window_locked(q.capture); c; c = window_locked(c->parent)) {
            if (c->hwnd == hwnd) {
                old = q.capture;
                q.capture = 0;
                break;
            }
        }
    }
    if (old) {
        capture_changed();
        send(old, PF_WM_CAPTURECHANGED, 0, 0, true);
    }
}

void mouse_pointer_left(PfPoint at) {
    pf_cursor_pos_report(at);
    tracking_update(0, PF_HTNOWHERE, at);
}

CaptureWatchFn capture_watch_set(CaptureWatchFn fn) { return g_capture_watch.exchange(fn); }

}  // namespace kx::win

namespace kx {

using namespace kx::win;

HWND pf_set_capture(HWND hwnd) {
    if (!hwnd) {
        HWND old = pf_get_capture();
        pf_release_capture();
        return old;
    }
    std::shared_ptr<Queue> q = current_queue();
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if (w->queue != q) return 0;
    }
    HWND old = capture_swap(*q, hwnd);
    if (old && old != hwnd) send(old, PF_WM_CAPTURECHANGED, 0, LPARAM(hwnd), true);
    return old;
}

bool pf_release_capture() {
    std::shared_ptr<Queue> q = current_queue();
    HWND old = capture_swap(*q, 0);
    if (old) send(old, PF_WM_CAPTURECHANGED, 0, 0, true);
    return true;
}

HWND pf_get_capture() {
    std::shared_ptr<Queue> q = current_queue();
    std::lock_guard<std::mutex> guard(table().lock);
    return window_locked(q->capture) ? q->capture : 0;
}

bool pf_track_mouse_event(PfTrackMouseEvent* event) {
    const uint32_t known = PF_TME_HOVER | PF_TME_LEAVE | PF_TME_NONCLIENT | PF_TME_QUERY | PF_TME_CANCEL;
    if (!event || event->cb_size != sizeof(PfTrackMouseEvent) || (event->flags & ~known)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (event->flags & PF_TME_QUERY) {
        std::lock_guard<std::mutex> guard(g_track_lock);
        const Tracking& t = g_track;
        event->flags = t.hwnd ? t.flags : 0;
        event->hwnd = t.hwnd;
        event->hover_time = t.hover_time;
        return true;
    }
    HWND hwnd = event->hwnd;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        if (w->thread != pf_current_thread_id()) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return false;
        }
    }
    const uint32_t asked = event->flags & (PF_TME_HOVER | PF_TME_LEAVE);
    const bool nonclient = (event->flags & PF_TME_NONCLIENT) != 0;
    if (event->flags & PF_TME_CANCEL) {
        bool kill = false;
        {
            std::lock_guard<std::mutex> guard(g_track_lock);
            Tracking& t = g_track;
            if (t.hwnd == hwnd && ((t.flags & PF_TME_NONCLIENT) != 0) == nonclient) {
                t.flags &= ~asked;
                kill = (asked & PF_TME_HOVER) != 0;
                if (!(t.flags & (PF_TME_HOVER | PF_TME_LEAVE))) t = Tracking{};
            }
        }
        if (kill) pf_kill_timer(hwnd, hover_timer_id);
        return true;
    }
    PfPoint at = pointer_pos();
    int32_t hit = PF_HTNOWHERE;
    HWND under = capture_for_input();
    if (under) hit = PF_HTCLIENT;
    else under = window_from_point_hit(at, true, &hit);
    bool there = under == hwnd && (nonclient ? hit != PF_HTCLIENT : hit == PF_HTCLIENT);
    if (!there) {
        // Not where the request looks: the leave comes at once.
        if (asked & PF_TME_LEAVE) pf_post_message(hwnd, nonclient ? PF_WM_NCMOUSELEAVE : PF_WM_MOUSELEAVE, 0, 0);
        return true;
    }
    uint32_t hover_time = event->hover_time == PF_HOVER_DEFAULT ? hover_default() : event->hover_time;
    HWND old_hover = 0;
    {
        std::lock_guard<std::mutex> guard(g_track_lock);
        Tracking& t = g_track;
        if (t.hwnd != hwnd || ((t.flags & PF_TME_NONCLIENT) != 0) != nonclient) {
            if (t.hwnd && (t.flags & PF_TME_HOVER)) old_hover = t.hwnd;
            t = Tracking{};
        }
        t.hwnd = hwnd;
        t.flags |= asked | (nonclient ? PF_TME_NONCLIENT : 0);
        if (asked & PF_TME_HOVER) {
            t.hover_time = hover_time;
            t.hover_at = at;
        }
    }
    if (old_hover && old_hover != hwnd) pf_kill_timer(old_hover, hover_timer_id);
    if ((asked & PF_TME_HOVER) && !pf_set_timer(hwnd, hover_timer_id, hover_time, hover_timer)) return false;
    return true;
}

bool pf_input_mouse_move(int32_t x, int32_t y) {
    win::SystemSender system;  // input is delivered for the system, as Windows' own
    PfPoint at{x, y};
    pf_cursor_pos_report(at);
    return deliver_move(at);
}

bool pf_input_mouse_button(int32_t button, bool down) {
    win::SystemSender system;  // input is delivered for the system, as Windows' own
    const ButtonMessages* b = button_of(button);
    if (!b) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    pf_key_state_set(button, down);
    return deliver_button(*b, down, pointer_pos());
}

bool pf_input_mouse_wheel(int32_t delta, bool horizontal) {
    win::SystemSender system;  // input is delivered for the system, as Windows' own
    PfPoint at = pointer_pos();
    Route r = route(at);
    if (!r.hwnd || !r.enabled) return false;
    WPARAM wp = mouse_keys() | (uint32_t(uint16_t(int16_t(delta))) << 16);
    return queue_input_post(r.hwnd, horizontal ? PF_WM_MOUSEHWHEEL : PF_WM_MOUSEWHEEL, wp, pack(at));
}

}  // namespace kx
