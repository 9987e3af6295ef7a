#pragma once
// A control's drag out of a window: the control arms the window's drag
// detection for its press, and once the pointer leaves the control's
// no-drag rectangle (in the control's units) with the button held, after
// the window's drag delay, the window calls the control's drag_begin with
// the press point (in the control's units) and the button (0 left, 1
// right, 2 middle). Another arming of the window, a release or the drag's
// start disarms it. GUI thread only.

#include "core/values/kx_geometry.h"

#include <cstdint>

namespace kx {

class Control;
class WindowBase;

void drag_arm_control(WindowBase& window, int32_t button, const Rect& no_drag, Control* control);

} // namespace kx
