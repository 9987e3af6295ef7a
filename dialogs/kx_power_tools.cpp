// The power-user tool windows' installation.

#include "dialogs/kx_power_tools.h"

#include "dialogs/kx_clipboard_inspector.h"
#include "dialogs/kx_macro_manager.h"
#include "dialogs/kx_regex_tester.h"
#include "dialogs/kx_speech_window.h"

namespace kx {

// Connects the macro manager and the speech window to the dialog slots, and opens the clipboard
// inspector or the regex tester for a command id; any other id returns false, so the caller can
// handle it.
void power_tools_install(DialogSlots& slots)
{
    slots.macro_manager = macro_manager_run;
    slots.text_speak = text_speak_slot;
}

void power_tools_uninstall(DialogSlots& slots)
{
    // Cleared only while the slot still holds this function, so a replacement set later survives.
    if (slots.macro_manager == macro_manager_run)
        slots.macro_manager = nullptr;
    if (slots.text_speak == text_speak_slot)
        slots.text_speak = nullptr;
}

bool power_tools_command(WindowBase* window, int32_t id)
{
    switch (id) {
    case COMMAND_CLIPBOARD_INSPECTOR: clipboard_inspector_show(window); return true;
    case COMMAND_REGEX_TESTER: regex_tester_run(window); return true;
    default: return false;
    }
}

} // namespace kx
