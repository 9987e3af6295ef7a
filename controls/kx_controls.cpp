// The concrete controls' library: its start.

#include "controls/kx_controls.h"

#include "controls/kx_scrollbar.h"

namespace kx {

void controls_register()
{
    // Each class with a type code adds its registration here, one line each.
    scrollbar_register();
}

} // namespace kx
