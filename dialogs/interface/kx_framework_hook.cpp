/*
 * Carries out interface commands for any window by sorting a command number into two ranges and a
 * set of single commands. The ranges are tested first, and each turns the number into an offset
 * from its first command: a place in the sorted skin list, or a setting id. Everything else goes
 * through a switch that opens a tool window or steps the skin or the font size. The answer tells
 * the caller whether the command was dealt with, so false leaves it to other handlers. Installing
 * and uninstalling set and clear the hook and the report's greeting together.
 */
#include "dialogs/interface/kx_framework_hook.h"

#include "core/time/kx_date.h"
#include "core/values/kx_var.h"
#include "dialogs/interface/kx_interface_editor.h"
#include "dialogs/interface/kx_skin_browser.h"
#include "dialogs/interface/kx_system_tools.h"
#include "dialogs/kx_calculator_window.h"
#include "dialogs/kx_calendar_window.h"
#include "dialogs/kx_charmap_window.h"
#include "dialogs/kx_clipboard_inspector.h"
#include "dialogs/kx_color_picker.h"
#include "dialogs/kx_diagnostics_report.h"
#include "dialogs/kx_regex_tester.h"
#include "dialogs/kx_system_service_windows.h"
#include "dialogs/kx_unicode_charmap_window.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/report/kx_update_check.h"
#include "window/kx_error_box.h"
#include "window/kx_help_launch.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "window/kx_window_menu.h"

namespace kx {

namespace {

// The name the Skins submenu shows for the command: the option's text in
// the window's menu bar; a window whose interface menu is not on a bar
// (its window menu, a popup) listed the same sorted names, so the name is
// taken from that list. Empty when neither knows the command.
String skin_name_for_command(WindowBase* window, int command)
{
    if (window->menu_bar)
        if (const MenuOption* o = window->menu_bar->option_find(command))
            return o->text;
    Vector<String> names;
    skin_names_sorted(names, SKIN_MENU_LIMIT);
    // The caller has checked the range, so the offset is never negative: COMMAND_SKIN_FIRST + 2
    // gives 2, the third name. The list is built afresh here and may be shorter than when the menu
    // was filled, hence the test against its count.
    const int at = command - COMMAND_SKIN_FIRST;
    return at < names.count ? *names.get(at) : String();
}

bool skin_command_run(WindowBase* window, int command)
{
    WaitCursor wait;
    const String name = skin_name_for_command(window, command);
    // An empty name skips the load and goes straight to the error box.
    if (name.length > 0 && skin_load(name))
        return true;
    error_box_format(window, nullptr, "Failed to import skin \"%s\".", name.data ? name.data : "");
    return false;
}

bool setting_toggle(int id)
{
    // A number in the toggle range that belongs to no setting answers false, so the command counts
    // as not handled.
    if (!setting_get(id))
        return false;
    setting_write(id, 0, Var(!setting_get_bool(id)));
    return true;
}

} // namespace

bool framework_command_hook(WindowBase* window, int command, uint32_t argument)
{
    if (!window)
        return false;
    // The upper bound is excluded here but included in the toggle range below: command 14124 is
    // still a toggle, for setting 124.
    if (command >= COMMAND_SKIN_FIRST && command < COMMAND_SKIN_FIRST + SKIN_MENU_LIMIT)
        return skin_command_run(window, command);
    if (command >= COMMAND_PREFERENCE_FIRST && command <= COMMAND_PREFERENCE_LAST)
        return setting_toggle(command - COMMAND_PREFERENCE_FIRST);
    // These cases drop the result of the call: true means the command was recognised, even when
    // the user cancels the window it opened.
    switch (command) {
    case COMMAND_NEXT_SKIN: (void)skin_step(1); return true;
    case COMMAND_PREVIOUS_SKIN: (void)skin_step(-1); return true;
    case COMMAND_ENLARGE_INTERFACE: setting_control_font_size_add(0.5); return true;
    case COMMAND_SHRINK_INTERFACE: setting_control_font_size_add(-0.5); return true;
    // The editor has no use for the argument: one editor serves every window.
    case COMMAND_INTERFACE_EDITOR: interface_editor_open(window); return true;
    case COMMAND_CALCULATOR: (void)calculator_run(window); return true;
    case COMMAND_CALENDAR: (void)calendar_date_choose(window, Date()); return true;
    case COMMAND_CHARMAP_ASCII: (void)character_map_run(window); return true;
    case COMMAND_CHARMAP_UNICODE: unicode_charmap_show(window); return true;
    case COMMAND_INTERFACE_HELP: (void)framework_help_show("interface menu"); return true;
    case COMMAND_COLOR_PICKER: {
        uint32_t colour = 0;
        (void)color_picker_run(window, colour);
        return true;
    }
    case COMMAND_CONTACT: feedback_dialog(window); return true;
    case COMMAND_UPDATE_CHECK_HOOK: (void)check_for_update(window, argument); return true;
    case COMMAND_SKIN_BROWSER: skin_browser_show(window); return true;
    case COMMAND_SYSTEM_TOOLS: system_tools_show(window); return true;
    case COMMAND_CLIPBOARD_INSPECTOR: clipboard_inspector_show(window); return true;
    case COMMAND_REGEX_TESTER: regex_tester_run(window); return true;
    default: return false;
    }
}

void framework_command_hook_install()
{
    framework_command_hook_set(framework_command_hook);
    // The report's "Show Korvex Greeting" is the first run's skin choice.
    (void)diagnostics_greeting_set(first_run_skin_choice);
}

void framework_command_hook_uninstall()
{
    framework_command_hook_set(nullptr);
    (void)diagnostics_greeting_set(nullptr);
}

} // namespace kx
