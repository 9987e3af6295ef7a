#pragma once
// Drop targets: RegisterDragDrop / RevokeDragDrop. A window registers the
// object that takes drops on it (an IDropTarget, held here as its
// IUnknown); the drag-and-drop transport (XDND with the display backend)
// finds it with pf_drop_target_get.
//
// The registration is kept with the window and holds one reference to the
// target until it is revoked; as on Windows, a window destroyed without a
// revoke keeps that reference. Results are COM results.

#include <cstdint>

#include "platform/ole/pf_com.h"
#include "platform/win/pf_win_types.h"

namespace kx {

constexpr uint32_t PF_DRAGDROP_E_NOTREGISTERED = 0x80040100u;
constexpr uint32_t PF_DRAGDROP_E_ALREADYREGISTERED = 0x80040101u;
constexpr uint32_t PF_DRAGDROP_E_INVALIDHWND = 0x80040102u;

// S_OK; E_INVALIDARG for a null target, E_OUTOFMEMORY on a thread that has
// not initialised OLE (Windows' answer), DRAGDROP_E_INVALIDHWND for a dead
// window, DRAGDROP_E_ALREADYREGISTERED when the window has a target.
uint32_t pf_register_drag_drop(HWND hwnd, PfUnknown* target);
// S_OK, releasing the target; DRAGDROP_E_INVALIDHWND for a dead window,
// DRAGDROP_E_NOTREGISTERED when it has none.
uint32_t pf_revoke_drag_drop(HWND hwnd);
// The window's target with a new reference for the caller; null for none.
PfUnknown* pf_drop_target_get(HWND hwnd);

}  // namespace kx
