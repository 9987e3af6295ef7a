#pragma once
// Where the concrete controls measure their texts: the window's own surface
// while it holds one (in its paint pass), else the framework's measuring
// surface, so that a control lays itself out before its window first paints.

#include "controls/base/kx_control.h"
#include "draw/kx_device_context.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

inline DeviceContext* control_measuring_dc(WindowBase* w)
{
    if (w && w->hdc_get())
        return w;
    return &measure_dc_get();
}

// The control's line height, measured on the measuring surface when the
// window could not measure it.
inline void control_line_height_ensure(Control& c)
{
    if (c.line_height_get() > 1 || !c.parent_get())
        return;
    const int h = control_measuring_dc(c.parent_get())->font_height(c.font_get());
    if (h > 1)
        c.line_height_set(h);
}

} // namespace kx
