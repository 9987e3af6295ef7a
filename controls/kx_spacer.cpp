// Spacers: a fixed height in points, or none.

#include "controls/kx_spacer.h"

#include "draw/kx_units.h"
#include "window/kx_window_base.h"

namespace kx {

// Both constructors mark an unfocusable, transparent control, and min_height_get then supplies its
// height: one class converts its points to pixels through the parent window, the other returns 0
// and sets the layout fill flag instead.
SpacerControl::SpacerControl()
{
    type = CONTROL_TYPE_SPACER;
    flags_set(CONTROL_UNFOCUSABLE | CONTROL_TRANSPARENT | CONTROL_FONT_FIXED);
}

SpacerControl::SpacerControl(double points) : SpacerControl() { spacer_size = points; }

int SpacerControl::min_height_get(int) { return points_to_pixels(parent_get(), spacer_size); }

FillSpacerControl::FillSpacerControl()
{
    type = CONTROL_TYPE_SPACER;
    flags_set(CONTROL_UNFOCUSABLE | CONTROL_TRANSPARENT | CONTROL_FONT_FIXED | CONTROL_LAYOUT_FILL);
}

int FillSpacerControl::min_height_get(int) { return 0; }

} // namespace kx
