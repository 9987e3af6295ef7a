#include "platform/win/pf_win_drag_drop.h"

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_drag_image.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_nc.h"

namespace kx {

namespace {

// The property Windows' OLE keeps the target under.
constexpr const char* k_target_prop = "OleDropTargetInterface";

PfUnknown* target_of(HWND hwnd) { return reinterpret_cast<PfUnknown*>(pf_get_prop_a(hwnd, k_target_prop)); }

constexpr uint32_t k_any_effect = PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE | PF_DROPEFFECT_LINK;

bool held(int32_t vk) { return (pf_get_key_state(vk) & 0x8000) != 0; }

// MK_* bits of the buttons and modifiers as the thread's input has them.
uint32_t key_state_now() {
    uint32_t k = 0;
    if (held(PF_VK_LBUTTON)) k |= PF_MK_LBUTTON;
    if (held(PF_VK_RBUTTON)) k |= PF_MK_RBUTTON;
    if (held(PF_VK_MBUTTON)) k |= PF_MK_MBUTTON;
    if (held(PF_VK_SHIFT)) k |= PF_MK_SHIFT;
    if (held(PF_VK_CONTROL)) k |= PF_MK_CONTROL;
    if (held(PF_VK_MENU)) k |= 0x20;  // MK_ALT, as OLE passes it
    return k;
}

LRESULT grab_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

// The hidden window that holds the mouse while a drag runs, as OLE's own.
HWND grab_window_make() {
    static const ATOM klass = [] {
        PfWndClassW wc;
        wc.proc = grab_proc;
        wc.class_name = u"Korvex Drag Loop";
        return pf_register_class_w(wc);
    }();
    if (!klass) return 0;
    return pf_create_window_ex_w(0, u"Korvex Drag Loop", u"", PF_WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

// The target of the window at the point: the window's own or its nearest
// parent's, with a reference for the caller.
PfDropTarget* target_at(PfPoint pt, HWND* window) {
    *window = 0;
    for (HWND h = pf_window_from_point(pt); h; h = pf_get_parent(h)) {
        PfUnknown* unknown = pf_drop_target_get(h);
        if (!unknown) continue;
        void* out = nullptr;
        const uint32_t r = unknown->query(PF_IID_IDROPTARGET, &out);
        unknown->release();
        if (r == PF_S_OK && out) {
            *window = h;
            return static_cast<PfDropTarget*>(out);
        }
        return nullptr;
    }
    return nullptr;
}

// The in-process drag of the headless backend.
uint32_t local_drag_run(PfDataObject* data, PfDropSource* source, uint32_t allowed, uint32_t* effect) {
    const HWND grab = grab_window_make();
    const HWND former_capture = pf_get_capture();
    if (grab) (void)pf_set_capture(grab);
    // Where the pointer was at the input the caller is handling: moves still
    // queued come to the loop in turn.
    const uint32_t at = pf_get_message_pos();
    PfPoint pt{int32_t(int16_t(at & 0xFFFF)), int32_t(int16_t(at >> 16))};
    uint32_t keys = key_state_now();
    bool escape = false;
    bool quit = false;
    int32_t quit_code = 0;
    HWND over = 0;
    PfDropTarget* target = nullptr;
    uint32_t taken = PF_DROPEFFECT_NONE;  // the target's last answer
    uint32_t result = PF_DRAGDROP_S_CANCEL;
    *effect = PF_DROPEFFECT_NONE;
    data->add_ref();
    bool moved = true;
    for (;;) {
        if (moved) {
            // The window under the pointer now: entered, left or moved over.
            moved = false;
            pf_drag_image_follow(pt);
            HWND now = 0;
            PfDropTarget* next = target_at(pt, &now);
            if (next != target || now != over) {
                if (target) {
                    (void)target->drag_leave();
                    target->release();
                }
                target = next;
                over = now;
                taken = PF_DROPEFFECT_NONE;
                if (target) {
                    uint32_t e = allowed;
                    if (target->drag_enter(data, keys, pt, &e) == PF_S_OK) taken = e & allowed;
                }
            } else if (next) {
                next->release();
            }
            if (target) {
                uint32_t e = allowed;
                taken = target->drag_over(keys, pt, &e) == PF_S_OK ? e & allowed : PF_DROPEFFECT_NONE;
            }
            (void)source->give_feedback(taken);
        }
        uint32_t r = source->query_continue_drag(escape, keys);
        if (quit) r = PF_DRAGDROP_S_CANCEL;
        if (r == PF_DRAGDROP_S_DROP) {
            if (target && taken != PF_DROPEFFECT_NONE) {
                uint32_t e = allowed;
                (void)target->drop(data, keys, pt, &e);
                *effect = e & allowed;
                result = PF_DRAGDROP_S_DROP;
            } else if (target) {
                (void)target->drag_leave();
            }
            break;
        }
        if (r != PF_S_OK) {
            if (target) (void)target->drag_leave();
            break;
        }
        // The next input.
        PfMsg m;
        while (!pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            if (!(pf_get_async_key_state(PF_VK_LBUTTON) & 0x8000) && !(pf_get_async_key_state(PF_VK_RBUTTON) & 0x8000) &&
                !(pf_get_async_key_state(PF_VK_MBUTTON) & 0x8000)) {
                // Nothing waits and every button is up: the drag ends
                // where the pointer is.
                m.message = 0;
                break;
            }
            (void)pf_wait_message();
        }
        if (m.message == 0) {
            keys = key_state_now() & ~(PF_MK_LBUTTON | PF_MK_RBUTTON | PF_MK_MBUTTON);
            continue;
        }
        if (m.message == PF_WM_QUIT) {
            quit = true;
            quit_code = int32_t(m.wparam);
            continue;
        }
        if (m.message >= PF_WM_MOUSEFIRST && m.message <= PF_WM_MOUSELAST) {
            moved = moved || m.pt.x != pt.x || m.pt.y != pt.y;
            pt = m.pt;
        } else if ((m.message == PF_WM_KEYDOWN || m.message == PF_WM_SYSKEYDOWN) &&
                   int32_t(m.wparam) == PF_VK_ESCAPE) {
            escape = true;
        } else if (!(m.message >= PF_WM_KEYDOWN && m.message <= PF_WM_KEYLAST)) {
            (void)pf_translate_message(&m);
            (void)pf_dispatch_message(&m);
        }
        keys = key_state_now();
        // Escape held counts even when its key message went to no window
        // of ours.
        if (pf_get_async_key_state(PF_VK_ESCAPE) & 0x8000) escape = true;
    }
    if (target) target->release();
    if (grab) {
        if (pf_get_capture() == grab) (void)pf_release_capture();
        (void)pf_destroy_window(grab);
    }
    if (former_capture && pf_is_window(former_capture) && !pf_get_capture()) (void)pf_set_capture(former_capture);
    data->release();
    if (quit) pf_post_quit_message(quit_code);
    return result;
}

}  // namespace

uint32_t pf_register_drag_drop(HWND hwnd, PfUnknown* target) {
    if (!target) return PF_E_INVALIDARG;
    if (pf_ole_thread_count() == 0) return PF_E_OUTOFMEMORY;
    if (!pf_is_window(hwnd)) return PF_DRAGDROP_E_INVALIDHWND;
    if (target_of(hwnd)) return PF_DRAGDROP_E_ALREADYREGISTERED;
    target->add_ref();
    if (!pf_set_prop_a(hwnd, k_target_prop, reinterpret_cast<HANDLE>(target))) {
        target->release();
        return PF_DRAGDROP_E_INVALIDHWND;
    }
    return PF_S_OK;
}

uint32_t pf_revoke_drag_drop(HWND hwnd) {
    if (!pf_is_window(hwnd)) return PF_DRAGDROP_E_INVALIDHWND;
    auto* target = reinterpret_cast<PfUnknown*>(pf_remove_prop_a(hwnd, k_target_prop));
    if (!target) return PF_DRAGDROP_E_NOTREGISTERED;
    target->release();
    return PF_S_OK;
}

PfUnknown* pf_drop_target_get(HWND hwnd) {
    PfUnknown* target = pf_is_window(hwnd) ? target_of(hwnd) : nullptr;
    if (target) target->add_ref();
    return target;
}

uint32_t pf_do_drag_drop(PfDataObject* data, PfDropSource* source, uint32_t allowed_effects, uint32_t* effect) {
    if (effect) *effect = PF_DROPEFFECT_NONE;
    if (!data || !source || !effect || !(allowed_effects & k_any_effect)) return PF_E_INVALIDARG;
    if (pf_display_backend() == PfDisplayBackend::x11) return pf_x11_drag_run(data, allowed_effects, effect);
    return local_drag_run(data, source, allowed_effects, effect);
}

}  // namespace kx
