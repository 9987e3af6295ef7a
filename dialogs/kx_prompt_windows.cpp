// The stock question windows' shared steps and the dialog kit's slots.

#include "dialogs/kx_prompt_windows.h"

#include "dialogs/kx_system_service_windows.h"

#include "dialogs/kx_capture_dialog.h"
#include "dialogs/kx_framework_tools.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_net_tool_windows.h"
#include "dialogs/kx_file_picker.h"
#include "dialogs/kx_files_paste_dialog.h"
#include "dialogs/kx_paragraphs_discard_dialog.h"
#include "dialogs/kx_picker_choice_slots.h"
#include "dialogs/kx_picker_windows.h"
#include "dialogs/kx_search_replace_window.h"
#include "dialogs/kx_table_window.h"
#include "dialogs/kx_csv_column_map_window.h"
#include "dialogs/kx_desk_tools.h"
#include "dialogs/kx_print_windows.h"
#include "dialogs/kx_set_column_dialog.h"
#include "dialogs/kx_trim_column_dialog.h"
#include "dialogs/kx_shell_picker.h"
#include "dialogs/kx_table_csv_windows.h"
#include "dialogs/kx_power_tools.h"
#include "dialogs/kx_color_picker.h"
#include "dialogs/kx_image_preview.h"
#include "platform/win/pf_win.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_framework.h"
#include "window/kx_message_loop.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

PromptShownHook g_shown_hook = nullptr;

// The text prompt slot: a one-line input window. The proposal comes in as
// the initial value, selected, so typing replaces it.
bool text_prompt_window(const TextPromptRequest& request, String& text)
{
    InputWindow w;
    const String initial = text;
    if (!w.run(request.parent, request.title, request.prompt, request.max_length > 0 ? request.max_length : 0,
               INPUT_SELECT_ALL, &initial))
        return false;
    text = w.value_get();
    return true;
}

// The number prompt slot: a number input window with its label beside
// the field and the proposal selected. The range is left to the caller,
// which tells the user in its own words when a number falls outside it.
// The field takes one character more than the digits asked for: a full
// field refuses a typed character after deleting the selection, so typing
// over a proposal of as many digits would leave the field empty.
bool number_prompt_window(const NumberPromptRequest& request, int32_t& value)
{
    NumberInputWindow w;
    if (request.label)
        w.label.text_set(request.label);
    return w.run(request.parent, request.title, request.prompt, value,
                 request.max_digits > 0 ? request.max_digits + 1 : 0, INPUT_SELECT_ALL);
}

} // namespace

uint32_t prompt_window_style(const WindowBase& window, bool owned, bool fixed_size, bool close_always)
{
    uint32_t s = owned ? 63u : 31u;
    if (fixed_size)
        s |= WINDOW_STYLE_FIXED_SIZE;
    if (!(window.flags2 & WINDOW2_ESCAPE_CLOSES) && !close_always)
        s |= WINDOW_STYLE_NO_CLOSE;
    return s;
}

void prompt_window_main_unmark(WindowBase& window)
{
    if (window.hwnd && main_window_handle() == window.hwnd) {
        main_window_handle_set(0);
        main_window_set(nullptr);
    }
}

namespace {

int32_t loop_run(WindowBase& window, bool since_known, uint32_t shown_tick)
{
    const WindowRef self(&window);
    if (!window.hwnd)
        return 0;
    window.result = 0;
    // Keys and clicks made before the window appeared are not meant for it;
    // those made since are (typed the moment it showed, while this thread
    // was still opening it).
    if (!since_known && pf_is_window_visible(window.hwnd))
        since_known = window_shown_tick(window.hwnd, shown_tick);
    if (since_known)
        messages_pump_no_input_before(shown_tick, window.hwnd);
    else
        messages_pump_no_input();
    if (!self.alive() || !window.hwnd)
        return self.alive() ? window.result : 0;
    if (g_shown_hook)
        g_shown_hook(window);
    if (!self.alive())
        return 0;
    const bool outermost = message_loop_depth() == 0;
    const int code = window.hwnd ? window.run() : 0;
    if (!self.alive())
        return 0;
    // The loop ended on a quit while the window still stands: the quit
    // belongs to the program, and the outermost loop would swallow it.
    if (outermost && window.hwnd && !window.flag_test(WINDOW_CLOSING) && !quit_requested())
        pf_post_quit_message(code);
    // A window still standing after its loop (a quit) was not answered.
    if (window.hwnd)
        window.destroy(CLOSE_FINAL);
    return self.alive() ? window.result : 0;
}

} // namespace

int32_t prompt_window_loop(WindowBase& window) { return loop_run(window, false, 0); }

int32_t prompt_window_loop(WindowBase& window, uint32_t shown_tick) { return loop_run(window, true, shown_tick); }

PromptShownHook prompt_shown_hook_set(PromptShownHook hook)
{
    const PromptShownHook old = g_shown_hook;
    g_shown_hook = hook;
    return old;
}

void dialog_windows_install()
{
    DialogSlots slots = dialog_slots();
    slots.text_prompt = text_prompt_window;
    slots.datetime_format_choose = datetime_format_choose;
    slots.capture_dialog = window_capture_dialog;
    slots.file_created = file_created_message_show_narrow;
    slots.number_prompt = number_prompt_window;
    slots.paragraphs_discard_dialog = paragraphs_discard_dialog;
    slots.files_paste_dialog = files_paste_dialog;
    slots.busy_open = paragraphs_busy_open;
    slots.busy_close = paragraphs_busy_close;
    slots.column_fill_dialog = set_column_dialog;
    slots.column_trim_dialog = trim_column_dialog;
    table_csv_windows_install(slots);
    picker_choice_slots_install(slots);
    power_tools_install(slots);
    slots.search_window = search_window_slot;
    slots.table_report = table_report_slot;
    slots.csv_column_map = csv_column_map_slot;
    desk_tools_install(slots);
    print_windows_install(slots);
    framework_tools_install(slots);
    color_picker_windows_install(slots);
    slots.files_choose = files_choose_window;
    dialog_slots_set(slots);
    control_capture_hooks_install();
    dialog_shell_picker_install();
    picker_windows_install();
    system_service_windows_install();
    net_tool_windows_install();
    image_preview_install();
}

void dialog_windows_uninstall()
{
    DialogSlots slots = dialog_slots();
    if (slots.text_prompt == text_prompt_window)
        slots.text_prompt = nullptr;
    if (slots.datetime_format_choose == datetime_format_choose)
        slots.datetime_format_choose = nullptr;
    if (slots.capture_dialog == window_capture_dialog)
        slots.capture_dialog = nullptr;
    if (slots.file_created == file_created_message_show_narrow)
        slots.file_created = nullptr;
    if (slots.number_prompt == number_prompt_window)
        slots.number_prompt = nullptr;
    if (slots.paragraphs_discard_dialog == paragraphs_discard_dialog)
        slots.paragraphs_discard_dialog = nullptr;
    if (slots.files_paste_dialog == files_paste_dialog)
        slots.files_paste_dialog = nullptr;
    if (slots.busy_open == paragraphs_busy_open) {
        slots.busy_open = nullptr;
        slots.busy_close = nullptr;
    }
    if (slots.column_fill_dialog == set_column_dialog)
        slots.column_fill_dialog = nullptr;
    if (slots.column_trim_dialog == trim_column_dialog)
        slots.column_trim_dialog = nullptr;
    table_csv_windows_uninstall(slots);
    picker_choice_slots_uninstall(slots);
    power_tools_uninstall(slots);
    framework_tools_uninstall(slots);
    if (slots.search_window == search_window_slot)
        slots.search_window = nullptr;
    if (slots.table_report == table_report_slot)
        slots.table_report = nullptr;
    if (slots.csv_column_map == csv_column_map_slot)
        slots.csv_column_map = nullptr;
    desk_tools_uninstall(slots);
    if (slots.files_choose == files_choose_window)
        slots.files_choose = nullptr;
    color_picker_windows_uninstall(slots);
    print_windows_uninstall(slots);
    dialog_slots_set(slots);
    control_capture_hooks_uninstall();
    dialog_shell_picker_uninstall();
    picker_windows_uninstall();
    system_service_windows_uninstall();
    net_tool_windows_uninstall();
    image_preview_uninstall();
}

} // namespace kx
