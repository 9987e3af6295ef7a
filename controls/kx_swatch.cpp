// SurfaceControl: the swatch of one skin surface.

#include "controls/kx_swatch.h"

#include "draw/kx_device_context.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"

#include <cmath>

namespace kx {

SurfaceControl::~SurfaceControl() = default;

void SurfaceControl::surface_set(const Surface& s)
{
    surface = s;
    invalidate();
}

int SurfaceControl::min_height_get(int width)
{
    if (fixed_height == SURFACE_HEIGHT_NONE)
        return Control::min_height_get(width);
    return int(std::ceil(double(fixed_height) * scale));
}

void SurfaceControl::paint(DeviceContext& dc)
{
    Rect r = outer_rect();
    // The window leaves the whole control to it: the border is the
    // control's background, else it keeps whatever was there before (the
    // last layout's pixels when the border or the place changed).
    if (border_width_get() > 0) {
        paint_background(dc);
        r.deflate(border_width_get());
    }
    if (r.right < r.left || r.bottom < r.top)
        return;
    // The black control edge paints the surface with its dark frame.
    const uint32_t mode = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 2 : 0;
    dc.surface_paint(r, surface, mode, 1.0);
}

bool SurfaceControl::click(int, int, uint32_t flags)
{
    if (WindowBase* w = parent_get())
        w->control_clicked(this, SURFACE_COMMAND_CLICKED, flags);
    return true;
}

} // namespace kx
