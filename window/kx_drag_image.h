#pragma once
// The drag image: the picture of what is dragged, shown beside the pointer
// for as long as a drag runs, in a window of our own (layered, click-
// through, topmost, never activated; on X11 an override-redirect ARGB
// window). Its see-through pixels carry the colour key DRAG_IMAGE_KEY; the
// drag loops move it with the pointer (pf_drag_image_follow). This is what
// the framework has in place of Windows' shell drag-image helper. GUI
// thread only.

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

namespace kx {

// The drag image's colour key (a COLORREF): pixels of it are cut out.
constexpr uint32_t DRAG_IMAGE_KEY = 0xCB16F2;
// The stock image the default drag image is made from.
constexpr uint32_t DRAG_IMAGE_DEFAULT_ID = 2169;

// The default drag image: stock image 2169 at a height of 2 points (the
// framework's points-to-pixels, by the screen's DPI) with the width in
// proportion, its fully transparent pixels in the colour key, as a DIB
// section. Made on first use and kept for the process (the caller does not
// free it); null when the picture cannot be made.
HBITMAP drag_image_default();

// Whether drag images can be shown: the image window's class is registered
// (on first call). The framework's drag-image helpers answer with this.
bool drag_image_available();

// Shows the bitmap in the image window with its point `offset` under the
// pointer, replacing any image shown. With `take` the window owns the
// bitmap and frees it when hidden; otherwise it draws from a copy. False
// for no bitmap or an empty one, or when the window cannot be made.
bool drag_image_show(HBITMAP bitmap, PfPoint offset, bool take);
// Hides and destroys the image window (nothing when none is shown).
void drag_image_hide();
// The image window while one is shown, else 0: our image window exists.
HWND drag_image_window();

// Frees the default image and the window's class (framework shutdown).
void drag_image_release();

// Sets the framework's drag-image hooks (kx_ole_drag) to this window when
// drag images can be shown: a drag with a bitmap shows it until the drag
// ends. framework_init calls it; drag_image_release takes the hooks away.
void drag_image_hooks_install();

} // namespace kx
