#pragma once
// The line height of the concrete controls, measured where their window
// measures (measure_dc_get).

#include "controls/base/kx_control.h"
#include "draw/kx_device_context.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

// The control's line height, measured on the measuring surface when the
// window could not measure it.
inline void control_line_height_ensure(Control& c)
{
    if (c.line_height_get() > 1 || !c.parent_get())
        return;
    const int h = measure_dc_get(c.parent_get()).font_height(c.font_get());
    if (h > 1)
        c.line_height_set(h);
}

} // namespace kx
