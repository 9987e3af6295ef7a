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
#include "platform/ole/pf_data_object.h"
#include "platform/win/pf_win_types.h"

namespace kx {

inline constexpr PfGuid PF_IID_IDROPTARGET{0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// DROPEFFECT_*.
constexpr uint32_t PF_DROPEFFECT_NONE = 0;
constexpr uint32_t PF_DROPEFFECT_COPY = 1;
constexpr uint32_t PF_DROPEFFECT_MOVE = 2;
constexpr uint32_t PF_DROPEFFECT_LINK = 4;

// IDropTarget: what the transport calls on the window's own thread while
// something is dragged over it. *effect comes in as the effects the source
// allows and goes out as the one the target would take (DROPEFFECT_NONE:
// refused). The point is in screen coordinates; key_state holds MK_*
// bits.
class PfDropTarget : public PfUnknown {
public:
    virtual uint32_t drag_enter(PfDataObject* data, uint32_t key_state, PfPoint point, uint32_t* effect) = 0;
    virtual uint32_t drag_over(uint32_t key_state, PfPoint point, uint32_t* effect) = 0;
    virtual uint32_t drag_leave() = 0;
    virtual uint32_t drop(PfDataObject* data, uint32_t key_state, PfPoint point, uint32_t* effect) = 0;

protected:
    ~PfDropTarget() = default;
};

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

// The drag source's side over the display (XDND with the X11 backend), for
// DoDragDrop: offers the data object's formats (text, HTML, file lists,
// pictures, RTF, CSV) to the window under the pointer while the mouse
// button is held, and drops there when it is released. Runs a modal loop
// on the calling thread (its messages are dispatched meanwhile) until the
// drop is done or refused. DRAGDROP_S_DROP with *effect the effect the
// target took, DRAGDROP_S_CANCEL with DROPEFFECT_NONE when released over
// no window that takes it; E_UNEXPECTED when no display runs, E_INVALIDARG
// for a null data object or no allowed effect.
constexpr uint32_t PF_DRAGDROP_S_DROP = 0x00040100u;
constexpr uint32_t PF_DRAGDROP_S_CANCEL = 0x00040101u;
constexpr uint32_t PF_DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102u;
uint32_t pf_x11_drag_run(PfDataObject* data, uint32_t allowed_effects, uint32_t* effect);

// IDropSource: asked by the drag loop after every change of the keys and
// buttons whether the drag goes on (PF_S_OK), drops (DRAGDROP_S_DROP) or is
// cancelled (DRAGDROP_S_CANCEL); told the effect the target would take.
class PfDropSource : public PfUnknown {
public:
    virtual uint32_t query_continue_drag(bool escape, uint32_t key_state) = 0;
    virtual uint32_t give_feedback(uint32_t effect) = 0;

protected:
    ~PfDropSource() = default;
};

// DoDragDrop. With the X11 backend the drag goes over XDND
// (pf_x11_drag_run). Headless, the drag runs between the windows of this
// process: the loop holds the mouse on a hidden window of its own and reads
// the calling thread's input (other messages are dispatched meanwhile);
// after every mouse or key message it asks the source, and the registered
// target of the window under the pointer (or of the nearest parent that has
// one) gets DragEnter and DragOver when the pointer comes over it,
// DragOver as it moves, DragLeave when it goes, and Drop at the release
// when its last answer took an effect. With no message waiting and no
// button held the drag drops where the pointer is, as Windows' ends at once
// when the button is already up. DRAGDROP_S_DROP with *effect the effect
// the target's Drop answered (within the allowed ones); DRAGDROP_S_CANCEL
// with DROPEFFECT_NONE when cancelled or released over no taker;
// E_INVALIDARG for a null data object, source or effect, or no allowed
// effect.
uint32_t pf_do_drag_drop(PfDataObject* data, PfDropSource* source, uint32_t allowed_effects, uint32_t* effect);

}  // namespace kx
