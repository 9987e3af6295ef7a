#pragma once
// The base of the display controls of this library (group box, image,
// spacers, progress bar, outlined text).
//
// They all build on the static control, which shows something and takes no
// input of its own.
// --- filled by r21a: StaticControl (controls/kx_static.h) takes the place
// of Control here once it exists; the classes below set what its
// constructor sets (not focusable, their own type code) themselves. ---

#include "controls/base/kx_control.h"
#include "draw/kx_device_context.h"
#include "window/kx_window_base.h"

namespace kx {

using StaticBase = Control;

// The type code of the static control and of the displays built on it.
constexpr uint32_t CONTROL_TYPE_STATIC = 11;

// The outlined text still names measure_dc_get(window) by this name.
inline DeviceContext& measuring_dc(WindowBase* w) { return measure_dc_get(w); }

} // namespace kx
