#include "platform/win/pf_win_drag_drop.h"

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"

namespace kx {

namespace {

// The property Windows' OLE keeps the target under.
constexpr const char* k_target_prop = "OleDropTargetInterface";

PfUnknown* target_of(HWND hwnd) { return reinterpret_cast<PfUnknown*>(pf_get_prop_a(hwnd, k_target_prop)); }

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

}  // namespace kx
