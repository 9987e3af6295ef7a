// Keyboard input: injected keys into key messages, their routing to the
// focus window when a thread takes them, the thread keyboard hooks, and
// the default processing of system keys.

#include "platform/win/pf_win_keyboard.h"

#include <algorithm>

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keystate.h"

namespace kx::win {
namespace {

// The low word of a key message's lparam holds the repeat count and bits 16 to 23 the scan code;
// these flags sit above both.
constexpr uint32_t key_extended = 1u << 24;
constexpr uint32_t key_alt = 1u << 29;
constexpr uint32_t key_was_down = 1u << 30;
constexpr uint32_t key_released = 1u << 31;
constexpr uint32_t scan_right_shift = 0x36;
constexpr uint32_t scan_left_shift = 0x2A;

bool is_key(uint32_t m) {
    return m == PF_WM_KEYDOWN || m == PF_WM_KEYUP || m == PF_WM_SYSKEYDOWN || m == PF_WM_SYSKEYUP;
}

// Asks for the state as injected so far, which runs ahead of the thread's key state: that one
// follows only as messages are taken.
bool down_now(int32_t vk) { return (pf_get_async_key_state(vk) & 0x8000) != 0; }

// The left or right key a shared modifier's message stands for.
int32_t sided_key(int32_t vk, uint32_t scan, bool extended) {
    switch (vk) {
        // Both Shift keys lack the extended flag, so the scan code alone tells them apart. Any
        // scan other than 0x36, zero included, counts as the left key.
        case PF_VK_SHIFT: return scan == scan_right_shift ? PF_VK_RSHIFT : PF_VK_LSHIFT;
        case PF_VK_CONTROL: return extended ? PF_VK_RCONTROL : PF_VK_LCONTROL;
        case PF_VK_MENU: return extended ? PF_VK_RMENU : PF_VK_LMENU;
        default: return vk;
    }
}

// --- Hooks ---

struct Hook {
    HHOOK handle = 0;
    HOOKPROC proc = nullptr;
    uint32_t thread = 0;
};

// One list serves all threads; a thread's chain is the entries with its id, in list order. Handles
// come from counting last up before use, so the first is 1 and 0 stays free to mean no hook.
struct Hooks {
    std::mutex lock;
    std::vector<Hook> list;  // newest first
    HHOOK last = 0;
};

Hooks& hooks() {
    // Never deleted, so the list and its lock stay usable while statics are destroyed at exit.
    static Hooks* h = new Hooks;
    return *h;
}

// The hook whose procedure runs on this thread now (CallNextHookEx goes on
// from it).
thread_local HHOOK t_running = 0;

// The thread's hook after `after` (0: its first), if any.
bool hook_after(uint32_t thread, HHOOK after, Hook* out) {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    // With handles 3, 2, 1 on one thread, after 0 yields 3 and after 3 yields 2. If after has left
    // the list meanwhile, nothing matches and the chain ends there. The hook is copied out so that
    // the caller can run it without the lock.
    bool passed = after == 0;
    for (const Hook& k : h.list) {
        if (k.thread != thread) continue;
        if (passed) {
            *out = k;
            return true;
        }
        if (k.handle == after) passed = true;
    }
    return false;
}

LRESULT hook_run(const Hook& k, int32_t code, WPARAM wparam, LPARAM lparam) {
    // Calls nest when a procedure passes the key on, so the previous handle is put back
    // afterwards; the outer procedure then still continues from its own place in the chain.
    HHOOK saved = t_running;
    t_running = k.handle;
    LRESULT r = k.proc(code, wparam, lparam);
    t_running = saved;
    return r;
}

// Runs the calling thread's chain; nonzero when a hook took the key.
LRESULT hooks_call(uint32_t thread, int32_t code, WPARAM wparam, LPARAM lparam) {
    Hook first;
    // Only the newest hook is started here. Older ones run when it calls pf_call_next_hook_ex, and
    // its return value decides for the whole chain.
    if (!hook_after(thread, 0, &first)) return 0;
    return hook_run(first, code, wparam, lparam);
}

HHOOK set_hook(int32_t id, HOOKPROC proc, HINSTANCE module, uint32_t thread_id) {
    if (id != PF_WH_KEYBOARD) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!proc) {
        pf_last_error_set(PF_ERROR_INVALID_FILTER_PROC);
        return 0;
    }
    // Thread id 0 asks for a hook on all threads, which is refused with or without a module; only
    // the error code differs.
    if (thread_id == 0) {
        pf_last_error_set(module ? PF_ERROR_INVALID_PARAMETER : PF_ERROR_HOOK_NEEDS_HMOD);
        return 0;
    }
    // The calling thread needs no lookup; any other thread must already have a queue.
    if (thread_id != current_queue()->thread && !queue_of_thread(thread_id)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    Hook k{++h.last, proc, thread_id};
    // Inserting at the front keeps the newest-first order that hook_after walks.
    h.list.insert(h.list.begin(), k);
    return k.handle;
}

// --- Taking keys ---

// Where a key goes now: the focus window, else the active window as a
// system key; false for neither.
bool key_address(PfMsg& m, HWND focus, HWND active) {
    // Works on the caller's copy, so the queued message keeps its own window and type and is
    // addressed afresh at each look.
    if (focus) {
        m.hwnd = focus;
        return true;
    }
    if (!active) return false;
    m.hwnd = active;
    if (m.message == PF_WM_KEYDOWN) m.message = PF_WM_SYSKEYDOWN;
    if (m.message == PF_WM_KEYUP) m.message = PF_WM_SYSKEYUP;
    return true;
}

// Counts the new key presses this thread has taken, and holds for each key code the count at its
// latest press.
thread_local uint64_t t_presses = 0;
thread_local uint64_t t_press_at[256] = {};

void key_state_take(const PfMsg& m) {
    uint32_t data = uint32_t(m.lparam);
    // A repeat has the was-down bit and a release has both bits, so only a fresh press counts. The
    // index is the message's code, so both Shift keys share one slot.
    if ((data & (key_was_down | key_released)) == 0 && m.wparam < 256) t_press_at[m.wparam] = ++t_presses;
    int32_t vk = sided_key(int32_t(m.wparam), (data >> 16) & 0xFF, (data & key_extended) != 0);
    key_state_thread_set(vk, (data & key_released) == 0);
}

// Mouse buttons set the thread's key state too, as Windows keeps them.
void button_state_take(const PfMsg& m) {
    int32_t vk = 0;
    bool down = false;
    switch (m.message) {
        case PF_WM_LBUTTONDOWN: case PF_WM_LBUTTONDBLCLK: case PF_WM_NCLBUTTONDOWN: case PF_WM_NCLBUTTONDBLCLK:
            vk = PF_VK_LBUTTON, down = true; break;
        case PF_WM_LBUTTONUP: case PF_WM_NCLBUTTONUP: vk = PF_VK_LBUTTON; break;
        case PF_WM_RBUTTONDOWN: case PF_WM_RBUTTONDBLCLK: case PF_WM_NCRBUTTONDOWN: case PF_WM_NCRBUTTONDBLCLK:
            vk = PF_VK_RBUTTON, down = true; break;
        case PF_WM_RBUTTONUP: case PF_WM_NCRBUTTONUP: vk = PF_VK_RBUTTON; break;
        case PF_WM_MBUTTONDOWN: case PF_WM_MBUTTONDBLCLK: case PF_WM_NCMBUTTONDOWN: case PF_WM_NCMBUTTONDBLCLK:
            vk = PF_VK_MBUTTON, down = true; break;
        case PF_WM_MBUTTONUP: case PF_WM_NCMBUTTONUP: vk = PF_VK_MBUTTON; break;
        case PF_WM_XBUTTONDOWN: case PF_WM_XBUTTONDBLCLK: case PF_WM_NCXBUTTONDOWN: case PF_WM_NCXBUTTONDBLCLK:
        case PF_WM_XBUTTONUP: case PF_WM_NCXBUTTONUP:
            // The high word of wparam names the X button: 2 is the second, and anything else is
            // treated as the first.
            vk = pf_hiword(m.wparam) == 2 ? PF_VK_XBUTTON2 : PF_VK_XBUTTON1;
            down = m.message != PF_WM_XBUTTONUP && m.message != PF_WM_NCXBUTTONUP;
            break;
        // Other messages, such as mouse moves, must leave the key state alone.
        default: return;
    }
    key_state_thread_set(vk, down);
}

bool same(const PfMsg& a, const PfMsg& b) {
    // Queued messages have no id, so all fields are compared. Two fully equal messages are
    // interchangeable, so erasing the first match is enough.
    return a.hwnd == b.hwnd && a.message == b.message && a.wparam == b.wparam && a.lparam == b.lparam &&
           a.time == b.time && a.pt.x == b.pt.x && a.pt.y == b.pt.y;
}

// Takes a message that was looked at outside the lock; false when another
// take (a hook peeking) had it first.
bool erase_input(Queue& q, const PfMsg& m) {
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = std::find_if(q.input.begin(), q.input.end(), [&](const PfMsg& c) { return same(c, m); });
    if (it == q.input.end()) return false;
    q.input.erase(it);
    return true;
}

// Default processing of system keys: whether Alt went down and up with
// nothing between, and whether F10 went down (a menu comes up on their
// release), for the calling thread.
thread_local bool t_alt_alone = false;
thread_local bool t_f10 = false;

}  // namespace

// Looks through the calling thread's queue without taking anything. The message's code is turned
// into its left or right key first, so vk must be a sided code for modifiers; PF_VK_SHIFT itself
// never matches.
bool key_release_queued(int32_t vk) {
    std::shared_ptr<Queue> q = current_queue();
    std::lock_guard<std::mutex> guard(q->lock);
    for (const PfMsg& m : q->input) {
        if (!is_key(m.message)) continue;
        const uint32_t data = uint32_t(m.lparam);
        if ((data & key_released) && sided_key(int32_t(m.wparam), (data >> 16) & 0xFF, (data & key_extended) != 0) == vk)
            return true;
    }
    return false;
}

bool input_take(Queue& q, const Filter& f, bool remove, PfMsg* out) {
    // Each pass finds the first message that fits the filter, and starts over whenever that one
    // was discarded, dropped by a hook or taken by someone else. Hooks and press counters belong
    // to the calling thread, so q has to be its own queue.
    for (;;) {
        HWND focus, active;
        {
            // Focus and active window are read under the table lock, which is released before the
            // queue lock is taken, so the two are not nested here. A handle the table no longer
            // knows counts as none.
            std::lock_guard<std::mutex> guard(table().lock);
            focus = window_locked(q.focus) ? q.focus : 0;
            active = window_locked(q.active) ? q.active : 0;
        }
        PfMsg queued, key;
        bool routed = false;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            auto it = q.input.begin();
            for (; it != q.input.end(); ++it) {
                PfMsg m = *it;
                if (is_key(m.message)) {
                    if (key_address(m, focus, active)) {
                        routed = true;
                    } else if (remove && f.any && f.message_ok(m.message)) {
                        // Nobody to take it: it goes, as the key goes
                        // up or down all the same.
                        break;
                    } else {
                        // A key without a window stays queued when only peeking or when the filter
                        // is narrower, so a later call may still deliver it.
                        continue;
                    }
                }
                // The filter sees the message as addressed: with no focus window, a queued
                // PF_WM_KEYDOWN is tested as PF_WM_SYSKEYDOWN for the active window.
                if (!f.hwnd_ok(m.hwnd) || !f.message_ok(m.message)) {
                    routed = false;
                    continue;
                }
                // Other input skips the hooks and is returned under the lock. Button state changes
                // only on removal, so a peek leaves it as it was.
                if (!is_key(m.message)) {
                    *out = m;
                    if (remove) {
                        q.input.erase(it);
                        button_state_take(m);
                    }
                    return true;
                }
                key = m;
                break;
            }
            if (it == q.input.end()) return false;
            // Keeps the message as queued beside its addressed copy in key, because erase_input
            // can only find the unchanged one.
            queued = *it;
            // Not routed means the key is being discarded. It still updates the thread's key
            // state, or a release lost here would leave the key looking held.
            if (!routed) {
                q.input.erase(it);
                key_state_take(queued);
                continue;
            }
        }
        // The hooks run without a lock; the message is found again after.
        bool dropped = hooks_call(q.thread, remove ? PF_HC_ACTION : PF_HC_NOREMOVE, key.wparam, key.lparam) != 0;
        // A key dropped by a hook leaves the queue even on a peek, otherwise the next look would
        // find it again. A key that is peeked and then removed passes the hooks twice, first with
        // PF_HC_NOREMOVE and then with PF_HC_ACTION.
        if (remove || dropped) {
            if (!erase_input(q, queued)) continue;
            key_state_take(queued);
        }
        if (dropped) continue;
        *out = key;
        return true;
    }
}

void keyboard_thread_ended(uint32_t thread) {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    // Without this, a later thread given the same id would inherit the hooks.
    h.list.erase(std::remove_if(h.list.begin(), h.list.end(), [&](const Hook& k) { return k.thread == thread; }),
                 h.list.end());
}

LRESULT key_def_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode) {
    uint32_t data = uint32_t(lparam);
    switch (message) {
        case PF_WM_SYSKEYDOWN:
            // Pressing and releasing Alt by itself sets t_alt_alone and then sends PF_SC_KEYMENU.
            // With Alt+F4, the F4 press clears the flag and sends PF_SC_CLOSE, so releasing Alt
            // brings up no menu. A repeat of a held Alt leaves the flag unchanged.
            if (data & key_alt) {
                if (wparam != WPARAM(PF_VK_MENU)) t_alt_alone = false;
                else if (!(data & key_was_down)) t_alt_alone = true;
                t_f10 = false;
                if (wparam == WPARAM(PF_VK_F4))
                    if (HWND root = pf_get_ancestor(hwnd, PF_GA_ROOT)) send(root, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0, unicode);
            } else if (wparam == WPARAM(PF_VK_F10)) {
                t_f10 = true;
            }
            return 0;
        case PF_WM_KEYDOWN:
            // An ordinary key press in between cancels a pending menu for both Alt and F10.
            t_alt_alone = t_f10 = false;
            return 0;
        case PF_WM_KEYUP:
        case PF_WM_SYSKEYUP: {
            bool menu = (wparam == WPARAM(PF_VK_MENU) && t_alt_alone) || (wparam == WPARAM(PF_VK_F10) && t_f10);
            // The flags are cleared before sending, since the command's handler may process
            // further keys on this thread.
            t_alt_alone = t_f10 = false;
            if (menu)
                if (HWND root = pf_get_ancestor(hwnd, PF_GA_ROOT)) send(root, PF_WM_SYSCOMMAND, PF_SC_KEYMENU, 0, unicode);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

namespace {

// repeat: -1 takes the previous-state bit from the key state; 0 or 1 is
// the display server's own word on whether the press repeats a held key.
bool input_key(HWND fallback, uint32_t vk, uint32_t scan, bool down, bool extended, int repeat = -1) {
    win::SystemSender system;  // input is delivered for the system, as Windows' own
    if (vk == 0 || vk > 254) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    int32_t key = int32_t(vk);
    // Messages carry the shared modifier code, with the side told by the scan code or extended
    // flag, which sided_key later reads back. A right Shift given without a scan therefore gets
    // 0x36; for Control and Alt the caller's extended value is overridden.
    switch (key) {
        case PF_VK_LSHIFT: key = PF_VK_SHIFT; if (!scan) scan = scan_left_shift; break;
        case PF_VK_RSHIFT: key = PF_VK_SHIFT; if (!scan) scan = scan_right_shift; break;
        case PF_VK_LCONTROL: key = PF_VK_CONTROL; extended = false; break;
        case PF_VK_RCONTROL: key = PF_VK_CONTROL; extended = true; break;
        case PF_VK_LMENU: key = PF_VK_MENU; extended = false; break;
        case PF_VK_RMENU: key = PF_VK_MENU; extended = true; break;
        default: break;
    }
    // Keeps the scan within bits 16 to 23 of lparam, clear of the flags.
    scan &= 0xFF;
    int32_t sided = sided_key(key, scan, extended);
    // The old state must be read before the next line overwrites it, or every press would look
    // like a repeat.
    bool was_down = repeat < 0 ? down_now(sided) : repeat != 0;
    pf_key_state_set(sided, down);
    bool alt = down_now(PF_VK_MENU), ctrl = down_now(PF_VK_CONTROL);
    // Alt's state is read after the update, so releasing the only held Alt already shows it as up;
    // the extra term still makes that a system key. Holding Ctrl makes Alt combinations ordinary
    // keys, while F10 is a system key regardless.
    bool sys = key == PF_VK_F10 || (!ctrl && (alt || (key == PF_VK_MENU && !down)));
    // For scan 0x1E without Alt or the extended flag, a first press gives 0x001E0001, a repeat
    // 0x401E0001 and a release 0xC01E0001.
    uint32_t data = 1 | (scan << 16) | (extended ? key_extended : 0) | (alt ? key_alt : 0) |
                    (!down || was_down ? key_was_down : 0) | (down ? 0 : key_released);
    uint32_t message = down ? (sys ? PF_WM_SYSKEYDOWN : PF_WM_KEYDOWN) : (sys ? PF_WM_SYSKEYUP : PF_WM_KEYUP);
    // The foreground window comes before the caller's window. If there is neither, the result is
    // false, though the key state has already changed.
    HWND target = pf_get_foreground_window();
    if (!target) target = fallback;
    return target && queue_input_post(target, message, WPARAM(key), LPARAM(data));
}

}  // namespace

namespace win {

bool server_key_input(uint32_t vk, uint32_t scan, bool down, bool extended, bool repeat) {
    return input_key(0, vk, scan, down, extended, repeat ? 1 : 0);
}

}  // namespace win

bool pf_input_key(uint32_t vk, uint32_t scan, bool down, bool extended) { return input_key(0, vk, scan, down, extended); }

// The target is used only while there is no foreground window.
bool pf_input_key_to(HWND target, uint32_t vk, uint32_t scan, bool down, bool extended) {
    return input_key(target, vk, scan, down, extended);
}

uint64_t pf_key_presses_taken() { return t_presses; }

// A higher value means a later press: after A then B as a thread's first keys, A gives 1 and B
// gives 2. Zero means the calling thread has taken no press of that code, or the code is out of
// range.
uint64_t pf_key_press_taken_at(uint32_t vk) { return vk < 256 ? t_press_at[vk] : 0; }

HHOOK pf_set_windows_hook_ex_a(int32_t id, HOOKPROC proc, HINSTANCE module, uint32_t thread_id) {
    return set_hook(id, proc, module, thread_id);
}

HHOOK pf_set_windows_hook_ex_w(int32_t id, HOOKPROC proc, HINSTANCE module, uint32_t thread_id) {
    return set_hook(id, proc, module, thread_id);
}

// The handle argument is ignored; the place in the chain comes from the hook now running on this
// thread. Outside a hook, or after the oldest one, the result is 0, which lets the key through.
LRESULT pf_call_next_hook_ex(HHOOK, int32_t code, WPARAM wparam, LPARAM lparam) {
    if (!t_running) return 0;
    Hook next;
    if (!hook_after(current_queue()->thread, t_running, &next)) return 0;
    return hook_run(next, code, wparam, lparam);
}

bool pf_unhook_windows_hook_ex(HHOOK hook) {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    // Any thread may remove a hook by its handle. A procedure can remove its own while running,
    // since hook_run works on a copy and holds no lock.
    auto it = std::find_if(h.list.begin(), h.list.end(), [&](const Hook& k) { return k.handle == hook; });
    if (it == h.list.end()) {
        pf_last_error_set(PF_ERROR_INVALID_HOOK_HANDLE);
        return false;
    }
    h.list.erase(it);
    return true;
}

}  // namespace kx
