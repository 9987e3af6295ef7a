#pragma once
// The drag image: a window of the program's own that shows a picture of
// what is dragged beside the pointer, as Windows' shell shows one (its
// drag-image helper). The framework makes the window (a layered, click-
// through, topmost tool popup: an override-redirect ARGB window on X11)
// and names it here with the point of its picture that sits under the
// pointer; the drag loops (XDND's, the headless one) move it wherever the
// pointer goes. The naming and the moves happen on the thread that owns
// the window; pf_drag_image_window is safe from any thread.

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

namespace kx {

// Names the drag image window (0: none) and the point of its client area
// that the pointer holds.
void pf_drag_image_window_set(HWND window, PfPoint hotspot);
// The drag image window named, 0 for none (or one destroyed since).
HWND pf_drag_image_window();
// Moves the drag image window so that its hotspot is at the screen point;
// nothing without one. It stays behind nothing else: it is shown without
// being activated.
void pf_drag_image_follow(PfPoint screen);

}  // namespace kx
