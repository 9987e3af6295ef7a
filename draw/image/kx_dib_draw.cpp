// Drawing a DIB on a device context. The stretch, mask and alpha-blend
// operations belong to the device context's bitmap drawing; until that is
// in place a picture checks what it is asked and draws nothing, so callers
// already run their own logic around it.

#include "draw/image/kx_dib.h"

namespace kx {

void DIB::draw(DeviceContext* dc, const Rect& dest, const Rect& source)
{
    if (!dc || is_empty() || dest.left > dest.right || dest.top > dest.bottom)
        return;
    (void)source;
}

void DIB::draw(DeviceContext* dc, const Rect& dest) { draw(dc, dest, Rect(0, 0, info.width - 1, rows() - 1)); }

void DIB::draw_raw(DeviceContext* dc, const Rect& dest)
{
    if (!dc || is_empty())
        return;
    (void)dest;
}

} // namespace kx
