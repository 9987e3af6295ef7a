// The concrete controls' library: its start.

#include "controls/kx_controls.h"

#include "controls/edit/kx_editbox.h"

namespace kx {

void controls_register()
{
    // Each class with a type code adds its registration here, one line each.
    control_type_register(CONTROL_TYPE_EDITBOX, editbox_create, editbox_copy);
}

} // namespace kx
