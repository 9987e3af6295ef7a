#pragma once
// The desktop compositor (dwmapi): DwmIsCompositionEnabled,
// DwmSetWindowAttribute / DwmGetWindowAttribute for the non-client
// rendering policy, and DwmFlush.
//
// Windows here are composited, each on its own surface, as under Windows'
// compositor, so composition is always on. The rendering policy is kept
// with the window (it goes when the window goes) for the frame code and the
// display backend to read; DwmFlush has nothing to wait for and returns at
// once.
//
// Results are COM results (pf_error.h). Every call is safe from any thread.

#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// E_HANDLE: what the compositor answers for a window that does not exist.
constexpr uint32_t PF_E_HANDLE = 0x80070006u;

// Window attributes.
constexpr uint32_t PF_DWMWA_NCRENDERING_ENABLED = 1;  // get: BOOL
constexpr uint32_t PF_DWMWA_NCRENDERING_POLICY = 2;   // set: one of DWMNCRP_*

// Non-client rendering policies.
constexpr uint32_t PF_DWMNCRP_USEWINDOWSTYLE = 0;
constexpr uint32_t PF_DWMNCRP_DISABLED = 1;
constexpr uint32_t PF_DWMNCRP_ENABLED = 2;

// S_OK with *enabled TRUE; E_INVALIDARG for a null pointer.
uint32_t pf_dwm_is_composition_enabled(int32_t* enabled);
// DWMWA_NCRENDERING_POLICY with a 4-byte policy value: S_OK. E_HANDLE for
// a dead window; E_INVALIDARG for another attribute, a wrong size, a null
// value or a policy outside 0..2.
uint32_t pf_dwm_set_window_attribute(HWND hwnd, uint32_t attribute, const void* value, uint32_t size);
// DWMWA_NCRENDERING_ENABLED (a 4-byte BOOL): whether the compositor draws
// the window's frame: policy ENABLED, or USEWINDOWSTYLE (the default) for a
// window with a caption or a sizing border. Errors as for the setter.
uint32_t pf_dwm_get_window_attribute(HWND hwnd, uint32_t attribute, void* value, uint32_t size);
// S_OK at once.
uint32_t pf_dwm_flush();

}  // namespace kx
