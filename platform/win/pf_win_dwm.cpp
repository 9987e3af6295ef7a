/*
 * Answers from window state alone: the setter stores a policy as a window property, and the getter
 * weighs it against the style bits read at each call, so a later style change alters the answer.
 * The two accept different attributes, so the getter yields the resulting BOOL and not the policy.
 */
#include "platform/win/pf_win_dwm.h"

#include <cstring>

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"

namespace kx {

namespace {

// The policy lives in a window property, so it goes with its window. It is
// stored plus one, since a property of 0 reads as absent.
constexpr const char* k_policy_prop = "PfDwmNcRenderingPolicy";

uint32_t policy_of(HWND hwnd) {
    const HANDLE stored = pf_get_prop_a(hwnd, k_policy_prop);
    // Stored 1, 2 and 3 read back as policies 0, 1 and 2.
    return stored ? uint32_t(stored - 1) : PF_DWMNCRP_USEWINDOWSTYLE;
}

}  // namespace

uint32_t pf_dwm_is_composition_enabled(int32_t* enabled) {
    if (!enabled) return PF_E_INVALIDARG;
    *enabled = 1;
    return PF_S_OK;
}

uint32_t pf_dwm_set_window_attribute(HWND hwnd, uint32_t attribute, const void* value, uint32_t size) {
    if (!pf_is_window(hwnd)) return PF_E_HANDLE;
    if (attribute != PF_DWMWA_NCRENDERING_POLICY || !value || size != 4) return PF_E_INVALIDARG;
    uint32_t policy;
    std::memcpy(&policy, value, 4);
    if (policy > PF_DWMNCRP_ENABLED) return PF_E_INVALIDARG;
    // The window can die after the check above, so a failed store also answers E_HANDLE.
    return pf_set_prop_a(hwnd, k_policy_prop, HANDLE(policy) + 1) ? PF_S_OK : PF_E_HANDLE;
}

uint32_t pf_dwm_get_window_attribute(HWND hwnd, uint32_t attribute, void* value, uint32_t size) {
    if (!pf_is_window(hwnd)) return PF_E_HANDLE;
    if (attribute != PF_DWMWA_NCRENDERING_ENABLED || !value || size != 4) return PF_E_INVALIDARG;
    const uint32_t policy = policy_of(hwnd);
    const uint32_t style = uint32_t(pf_get_window_long(hwnd, PF_GWL_STYLE));
    // WS_CAPTION combines two bits, WS_BORDER and WS_DLGFRAME, hence the comparison with the whole
    // mask: a border alone is no caption.
    const bool framed = (style & PF_WS_CAPTION) == PF_WS_CAPTION || (style & PF_WS_THICKFRAME);
    const int32_t enabled =
        policy == PF_DWMNCRP_ENABLED || (policy == PF_DWMNCRP_USEWINDOWSTYLE && framed) ? 1 : 0;
    std::memcpy(value, &enabled, 4);
    return PF_S_OK;
}

uint32_t pf_dwm_flush() { return PF_S_OK; }

}  // namespace kx
