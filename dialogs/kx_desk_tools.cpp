// Installs the desk tools' windows into the dialog slots.

#include "dialogs/kx_desk_tools.h"

#include "dialogs/kx_calculator_window.h"
#include "dialogs/kx_calendar_window.h"
#include "dialogs/kx_charmap_window.h"
#include "window/kx_dialog_slots.h"

namespace kx {

void desk_tools_install(DialogSlots& slots)
{
    calculator_windows_install(slots);
    calendar_windows_install(slots);
    charmap_windows_install(slots);
}

void desk_tools_uninstall(DialogSlots& slots)
{
    calculator_windows_uninstall(slots);
    calendar_windows_uninstall(slots);
    charmap_windows_uninstall(slots);
}

} // namespace kx
