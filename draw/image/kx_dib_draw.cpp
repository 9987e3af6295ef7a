// Drawing a DIB on a device context: the device context's bitmap drawing
// does the work (draw/kx_bitmap_draw.cpp).

#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_memory_dc.h"

namespace kx {

void DIB::draw(DeviceContext* dc, const Rect& dest, const Rect& source)
{
    if (!dc || is_empty() || dest.is_empty())
        return;
    dc->dib_draw_part(*this, dest, source, DRAW_TRANSPARENT);
}

void DIB::draw(DeviceContext* dc, const Rect& dest) { draw(dc, dest, Rect(0, 0, info.width - 1, rows() - 1)); }

void DIB::draw_raw(DeviceContext* dc, const Rect& dest)
{
    if (!dc || is_empty())
        return;
    dc->dib_draw(*this, dest, 0);
}

} // namespace kx
