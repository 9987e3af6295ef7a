#include "window/kx_framework.h"

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_memory_dc.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/runtime/pf_process.h"
#include "platform/text/pf_text.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "system/config/kx_config.h"
#include "system/errors/kx_errors.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "draw/kx_stock_textures.h"
#include "window/kx_window_menu.h"
#include "system/gdi/kx_screen.h"
#include "system/ole/kx_ole.h"
#include "window/kx_drag_image.h"
#include "system/process/kx_busy_latch.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_crash.h"
#include "system/report/kx_out_of_memory.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "system/time/kx_timer.h"
#include "system/time/kx_timer_loop.h"
#include "system/time/kx_window_timer_loop.h"
#include "core/runtime/kx_dynamic_library.h"
#include "core/text/kx_codepage.h"
#include "platform/win/pf_win_icon.h"
#include "window/kx_icon.h"
#include "window/kx_keyboard_hook.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <cmath>
#include <cstdio>

namespace kx {

const char16_t FRAMEWORK_WINDOW_CLASS[] = u"Korvex Window/W";
const char FRAMEWORK_BALLOON_CLASS[] = "Korvex Balloon Help";
const char FRAMEWORK_MENU_CLASS[] = "Korvex Menu";

namespace {

// The program's module handle: one module, at Windows' default image base.
constexpr HINSTANCE k_instance = 0x400000;
// Drop shadow, own device context, redrawn on horizontal and vertical
// size changes.
constexpr uint32_t k_popup_class_style = 0x20023;
// Own device context, redrawn on horizontal and vertical size changes.
constexpr uint32_t k_class_style = 0x23;

bool g_initialised = false;
uint32_t g_start_tick = 0;
uint32_t g_startup_time = 0;
bool g_startup_recorded = false;
uint32_t g_last_input_tick = 0;
uint32_t g_mouse_activity_tick = 0;
bool g_input_suspended = false;
bool g_session_ending = false;
WindowBase* g_main_window = nullptr;
int32_t g_caption_height = 8;
int32_t g_menubar_height = 8;
int32_t g_sizing_corner = 24;
HCURSOR g_cursors[FRAMEWORK_CURSOR_COUNT] = {};
Brush g_brush_black;
Brush g_brush_grey;
Brush g_brush_white;
Pen g_pen_black;
uint32_t g_key_up_message = 0;
uint32_t g_key_down_message = 0;
bool g_busy_latch = false;

// The relaunch request.
String g_relaunch_program;
String g_relaunch_parameters;
String g_relaunch_directory;
String g_relaunch_verb;

BalloonTickFn g_balloon_tick = nullptr;
BalloonHideFn g_balloon_hide = nullptr;
PopupMenuCloseFn g_popup_menu_close = nullptr;

// What start-up installed in place of the system's, given back at
// shutdown.
WindowTimerLoop g_timer_loop;
TimerLoop* g_timer_loop_before = nullptr;
pf_process_wait_fn g_wait_hook_before = nullptr;

// The cursor table's ids, in its order.
constexpr uint32_t k_cursor_ids[FRAMEWORK_CURSOR_COUNT] = {
    PF_IDC_ARROW,    PF_IDC_APPSTARTING, PF_IDC_NO,       PF_IDC_CROSS,  PF_IDC_IBEAM,
    PF_IDC_SIZEALL,  PF_IDC_SIZENESW,    PF_IDC_SIZENS,   PF_IDC_SIZENWSE, PF_IDC_SIZEWE,
    PF_IDC_UPARROW,  PF_IDC_WAIT,        PF_IDC_HAND,     PF_IDC_HELP,
};

// A nested wait for a started program keeps the windows alive.
void process_wait_pump() { messages_pump(); }

// A class that cannot be registered leaves the program without windows.
[[noreturn]] void class_register_failed(const char* name)
{
    const uint32_t code = pf_last_error();
    const String reason = win32_error_text(code);
    char text[512];
    std::snprintf(text, sizeof text, "Failed to register window class '%s', code %d: %s", name, int(code),
                  reason.data ? reason.data : "");
    fatal_report(text);
}

// The program's window icon (0 when the program carries none), which every
// framework class shows.
HICON g_class_icon = 0;

HICON class_icon_load()
{
    if (!icon_resources_register())
        return 0;
    const auto module = static_cast<HINSTANCE>(reinterpret_cast<uintptr_t>(app_module()));
    return pf_load_icon_a(module, pf_make_int_resource_a(PROGRAM_ICON_ID));
}

// Registration goes through a hook that tests use to make the system
// refuse a class.
ClassRegisterFn g_class_register = nullptr;

bool class_register_call(const PfWndClassA& wc)
{
    return g_class_register ? g_class_register(wc) : pf_register_class_a(wc) != 0;
}

} // namespace

void window_class_register_hook_set(ClassRegisterFn fn) { g_class_register = fn; }

namespace {
String g_default_class;
} // namespace

void window_default_class_set(const char* name)
{
    if (name && *name)
        g_default_class = String::from_cstr(name);
    else
        g_default_class.free();
}

const char* window_default_class_get() { return g_default_class.length > 0 ? g_default_class.data : "Korvex Window/W"; }

void window_class_register(const char* name, HICON icon, uint32_t style)
{
    PfWndClassA found;
    if (pf_get_class_info_a(k_instance, name, &found))
        return;
    if (style == k_class_style_default)
        style = k_class_style;
    PfWndClassA wc;
    wc.style = style;
    wc.proc = window_procedure;
    wc.instance = k_instance;
    wc.cursor = pf_load_cursor(PF_IDC_ARROW);
    wc.icon = icon ? icon : pf_load_icon_a(0, pf_make_int_resource_a(PF_IDI_APPLICATION));
    wc.class_name = name;
    pf_last_error_set(0);
    if (class_register_call(wc))
        return;
    // A system that refuses the drop shadow gets the class without it.
    if (style & PF_CS_DROPSHADOW) {
        wc.style = style & ~PF_CS_DROPSHADOW;
        pf_last_error_set(0);
        if (class_register_call(wc))
            return;
    }
    class_register_failed(name);
}

void window_class_register_w(const char* name, HICON icon)
{
    String wide;
    (void)string_to_wide(String::from_cstr(name), wide, CP_WINDOWS_1252);
    if (!wide.data) {
        window_class_register(name, icon, k_class_style_default);
        return;
    }
    PfWndClassW found;
    if (pf_get_class_info_w(k_instance, wide.data_w(), &found))
        return;
    PfWndClassW wc;
    wc.style = k_class_style;
    wc.proc = window_procedure;
    wc.instance = k_instance;
    wc.cursor = pf_load_cursor(PF_IDC_ARROW);
    wc.icon = icon ? icon : pf_load_icon_a(0, pf_make_int_resource_a(PF_IDI_APPLICATION));
    wc.class_name = wide.data_w();
    pf_last_error_set(0);
    if (pf_register_class_w(wc))
        return;
    class_register_failed(name);
}

namespace {

bool busy_latch_hook_take() { return framework_busy_latch_take(); }

void busy_latch_hook_release() { framework_busy_latch_release(); }

} // namespace

// --- The program's entry ---

int WinMain(AppMain app_main, int argc, char** argv)
{
    g_start_tick = tick_count();
    const int result = app_main ? app_main(argc, argv) : 0;
    // No other thread may touch framework state while it goes down.
    sound_thread_stop();
    sound_thread_wait();
    balloon_help_timer_kill();
    balloon_help_hide();
    popup_menu_close();
    files_delete_at_exit_run();
    framework_shutdown();
    elevated_relaunch_run();
    crash_handler_install(nullptr);
    running_flag_clear();
    return result;
}

// --- Start-up and shutdown ---

void framework_init()
{
    if (g_initialised)
        return;
    g_initialised = true;
    // A new run: loops may run again (a program starts with the flag
    // clear; a test that ran the framework before starts it again).
    quit_request_clear();
    pf_set_cursor(pf_load_cursor(PF_IDC_APPSTARTING));
    crash_handler_install(crash_dialog);
    out_of_memory_report_install();
    ole_initialize();
    // The display: X11 when the environment names one, else headless. A
    // display asked for by name that cannot be opened ends the program
    // rather than leaving it running with windows nobody sees.
    if (!pf_display_start(nullptr))
        fatal_report("The display could not be opened (KORVEX_DISPLAY asks for X11; is DISPLAY set?)");
    measure_dc_attach_screen();
    monitors_read();
    framework_folders_init();
    access_failure_report();
    setting_define_all();
    // The settings files brought up to date and loaded, the look last used
    // back.
    settings_files_init();
    // The stock textures before the skin, whose surfaces may tile them.
    stock_textures_load();
    skin_settings_load();
    skin_reload_if_newer();
    command_handler_register();
    stock_images_bind();
    g_class_icon = class_icon_load();
    window_class_register_w("Korvex Window/W", g_class_icon);
    window_class_register(FRAMEWORK_BALLOON_CLASS, g_class_icon, k_popup_class_style);
    window_class_register(FRAMEWORK_MENU_CLASS, g_class_icon, k_popup_class_style);
    screen_metrics_refresh();
    cursor_table_load(nullptr);
    pf_set_cursor(g_cursors[CURSOR_ARROW]);
    g_brush_black.create_solid(0x000000);
    g_brush_grey.create_solid(0x808080);
    g_brush_white.create_solid(0xFFFFFF);
    g_pen_black.create_solid(0x000000, 1);
    g_key_up_message = pf_register_window_message_a("Korvex KeyUp");
    g_key_down_message = pf_register_window_message_a("Korvex KeyDown");
    message_map_build();
    // The interface hot keys, only when both of their messages exist.
    keyboard_hook_install();
    // Drags show their picture in a window of ours.
    drag_image_hooks_install();
    // The subsystem-3 services that wait for the window system.
    g_timer_loop_before = timer_loop_set(&g_timer_loop);
    g_wait_hook_before = pf_process_wait_hook_set(process_wait_pump);
    busy_latch_hooks_set(busy_latch_hook_take, busy_latch_hook_release);
    last_input_tick_touch();
}

void framework_shutdown()
{
    if (!g_initialised)
        return;
    quit_request();
    keyboard_hook_remove();
    balloon_help_timer_kill();
    stock_images_release();
    drag_image_release();
    measure_dc_detach();
    ole_uninitialize();
    pf_display_stop();
    pf_set_cursor(g_cursors[CURSOR_ARROW] ? g_cursors[CURSOR_ARROW] : pf_load_cursor(PF_IDC_ARROW));
    message_map_clear();
    command_handlers_clear();
    settings_files_reset();
    timer_loop_set(g_timer_loop_before);
    pf_process_wait_hook_set(g_wait_hook_before);
    busy_latch_hooks_set(nullptr, nullptr);
    g_busy_latch = false;
    g_brush_black.destroy();
    g_brush_grey.destroy();
    g_brush_white.destroy();
    g_pen_black.destroy();
    g_main_window = nullptr;
    // The program's classes go with the display.
    g_default_class.free();
    focus_owner_set(nullptr);
    g_initialised = false;
}

bool framework_initialised() { return g_initialised; }

HINSTANCE framework_instance() { return k_instance; }

uint32_t framework_code_page() { return 1252; }

// --- The main window ---

WindowBase* main_window_get() { return g_main_window; }

void main_window_set(WindowBase* window) { g_main_window = window; }

// --- Input ticks ---

uint32_t last_input_tick_get() { return g_last_input_tick; }

void last_input_tick_set(uint32_t tick) { g_last_input_tick = tick; }

uint32_t input_idle_time_get() { return ticks_since(g_last_input_tick); }

void last_input_tick_touch()
{
    g_last_input_tick = tick_count();
    g_mouse_activity_tick = g_last_input_tick;
}

uint32_t mouse_activity_tick_get() { return g_mouse_activity_tick; }

void mouse_activity_tick_set(uint32_t tick) { g_mouse_activity_tick = tick; }

bool input_suspend_begin()
{
    if (g_input_suspended)
        return false;
    g_input_suspended = true;
    return true;
}

void input_suspend_end() { g_input_suspended = false; }

bool input_suspended() { return g_input_suspended; }

// --- Session end ---

bool session_ending_get() { return g_session_ending; }

void session_ending_set(bool ending) { g_session_ending = ending; }

bool system_shutting_down() { return g_session_ending || pf_get_system_metrics(PF_SM_SHUTTINGDOWN) != 0; }

bool shutdown_pending() { return quit_requested() || system_shutting_down(); }

// --- Start-up time ---

uint32_t start_tick_get() { return g_start_tick; }

uint32_t startup_time_get() { return g_startup_time; }

void startup_time_record()
{
    if (g_startup_recorded)
        return;
    g_startup_recorded = true;
    g_startup_time = ticks_since(g_start_tick);
}

// --- Screen-dependent metrics ---

int32_t caption_height_compute(double caption_height_setting, double f)
{
    const double h = std::trunc((caption_height_setting + 33.0) * f * 0.0175);
    return h < 8.0 ? 8 : int32_t(h);
}

int32_t menubar_height_compute(double menubar_height_setting, double f)
{
    const double h = std::trunc((menubar_height_setting + 33.0) * f * 0.016);
    return h < 8.0 ? 8 : int32_t(h);
}

int32_t caption_height_get() { return g_caption_height; }

int32_t menubar_height_get() { return g_menubar_height; }

int32_t sizing_corner_get() { return g_sizing_corner; }

void screen_metrics_refresh()
{
    const int dpi_before = screen_dpi_y();
    monitors_read();
    screen_metrics_read();
    if (screen_dpi_y() != dpi_before) {
        // The desktop's DPI changed while the program runs: the measuring
        // surface and the back buffer were made at the old one, so fonts
        // measured or drawn through them would keep their old size.
        (void)measure_dc_attach_screen();
        back_buffer_release();
    }
    const double f = measure_dc_get().factor_get() * setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    g_caption_height = caption_height_compute(setting_get_double(SETTING_ID_CAPTION_HEIGHT), f);
    g_menubar_height = menubar_height_compute(setting_get_double(SETTING_ID_MENUBAR_HEIGHT), f);
    g_sizing_corner = screen_dpi_x() / 4;
}

// --- Cursors, brushes, pen ---

void cursor_table_load(CursorLoader loader)
{
    if (!loader)
        loader = pf_load_cursor;
    for (int i = 0; i < FRAMEWORK_CURSOR_COUNT; ++i)
        g_cursors[i] = loader(k_cursor_ids[i]);
    // Systems without the hand or the help cursor show the arrow there.
    if (!g_cursors[CURSOR_HAND])
        g_cursors[CURSOR_HAND] = g_cursors[CURSOR_ARROW];
    if (!g_cursors[CURSOR_HELP])
        g_cursors[CURSOR_HELP] = g_cursors[CURSOR_ARROW];
}

HCURSOR framework_cursor(int index)
{
    return index >= 0 && index < FRAMEWORK_CURSOR_COUNT ? g_cursors[index] : 0;
}

HBRUSH stock_brush_black() { return g_brush_black.handle; }

HBRUSH stock_brush_grey() { return g_brush_grey.handle; }

HBRUSH stock_brush_white() { return g_brush_white.handle; }

HPEN stock_pen_black() { return g_pen_black.handle; }

uint32_t framework_key_up_message() { return g_key_up_message; }

uint32_t framework_key_down_message() { return g_key_down_message; }

// --- Exit-time services ---

void file_delete_at_exit_w(const char16_t* path)
{
    if (!path || !path[0])
        return;
    String wide;
    wide.set_w(path, KX_ALL);
    String narrow;
    path_to_narrow(wide, narrow, PATH_NARROW_ASCII_OR_UTF8);
    file_delete_at_exit(narrow);
}

void files_delete_at_exit_run() { files_delete_at_exit_now(); }

void elevated_relaunch_queue(const String& program_path, const String& working_directory)
{
    g_relaunch_program = program_path;
    g_relaunch_parameters = String::from_cstr("/register");
    g_relaunch_directory = working_directory;
    g_relaunch_verb = String::from_cstr("runas");
}

bool elevated_relaunch_pending() { return g_relaunch_program.length > 0; }

void elevated_relaunch_run()
{
    if (g_relaunch_program.length == 0)
        return;
    // Registering as the default mail program needs no administrator here
    // (the association is the user's own): nothing is started, and the
    // request is forgotten so that it never runs twice.
    g_relaunch_program.free();
}

namespace {

struct CloseOthers {
    int asked = 0;
};

bool close_other(HWND hwnd, LPARAM data)
{
    auto* state = reinterpret_cast<CloseOthers*>(data);
    WindowBase* w = window_from_handle(hwnd);
    if (!w || w == g_main_window || w->parent)
        return true;
    if (pf_post_message(hwnd, PF_WM_COMMAND, COMMAND_EXIT, 0))
        ++state->asked;
    return true;
}

} // namespace

int other_windows_close()
{
    CloseOthers state;
    pf_enum_windows(close_other, reinterpret_cast<LPARAM>(&state));
    return state.asked;
}

// --- The busy latch ---

bool framework_busy_latch_take()
{
    if (g_busy_latch)
        return false;
    g_busy_latch = true;
    return true;
}

void framework_busy_latch_release() { g_busy_latch = false; }

bool framework_busy_latch_held() { return g_busy_latch; }

// --- Balloon help and the popup menu ---

void balloon_help_tick_set(BalloonTickFn tick) { g_balloon_tick = tick; }

void balloon_help_tick()
{
    if (g_balloon_tick) {
        g_balloon_tick();
        return;
    }
    // No balloon window: nothing to show or hide, the timer stops.
    balloon_timer_stop();
}

void balloon_help_hide_set(BalloonHideFn hide) { g_balloon_hide = hide; }

void balloon_help_timer_kill() { balloon_timer_stop(); }

void balloon_help_hide()
{
    if (g_balloon_hide)
        g_balloon_hide();
}

void popup_menu_close_set(PopupMenuCloseFn close) { g_popup_menu_close = close; }

void popup_menu_close()
{
    if (g_popup_menu_close)
        g_popup_menu_close();
}

} // namespace kx
