#pragma once
// The frame of the whole process: the program's entry, the framework's
// start-up and shutdown, and the process-wide values that start-up fills
// and the window system reads (the instance handle, the main window, the
// input ticks, the session-ending flag, the caption and menu-bar heights,
// the stock cursors, brushes and pen, the framework's registered messages).
//
// The program's entry takes the application main as a parameter: the
// client hands its own over, a test or a tool its own, and the framework
// never names a level above itself.
//
// Everything here belongs to the GUI thread.

#include "core/string/kx_string.h"
#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

class WindowBase;

// --- The program's entry and the framework's life ---

// The application main: it calls framework_init before it makes any
// window, runs its windows' loops and answers the exit code.
using AppMain = int (*)(int argc, char** argv);

// Runs the application main, then stops the sound thread, takes balloon
// help and an open popup menu down, deletes the files listed for deletion
// at exit, shuts the framework down, forgets a queued relaunch, removes
// the crash handler and clears the application-running flag; answers the
// application main's result.
int WinMain(AppMain app_main, int argc, char** argv);

// Brings the framework up once; a second call does nothing.
void framework_init();
// Takes it down; nothing before framework_init or after an earlier
// shutdown.
void framework_shutdown();
bool framework_initialised();

// The program's instance handle: every class is registered and every
// native window made with it.
HINSTANCE framework_instance();
// The code page of the framework's 8-bit texts: 1252.
uint32_t framework_code_page();
// The framework's window class ("Korvex Window/W"), and the 8-bit classes
// of the balloon-help and menu windows.
extern const char16_t FRAMEWORK_WINDOW_CLASS[];
extern const char FRAMEWORK_BALLOON_CLASS[];
extern const char FRAMEWORK_MENU_CLASS[];

// Registers an 8-bit framework class unless one of that name exists;
// style k_class_style_default means 0x23. A class the system refuses with the
// drop shadow is registered without it; one that cannot be registered at
// all ends the program.
constexpr uint32_t k_class_style_default = 0xFFFFFFFFu;
void window_class_register(const char* name, HICON icon, uint32_t style);
// The same under the UTF-16 form of the name, style 0x23.
void window_class_register_w(const char* name, HICON icon);
// Replaces the system's registration of 8-bit classes (null: the system's).
using ClassRegisterFn = bool (*)(const PfWndClassA& wc);
void window_class_register_hook_set(ClassRegisterFn fn);
// The class of every window that names none of its own: the framework's
// ("Korvex Window/W") until the program makes one of its registered UTF-16
// classes the default; null or empty puts the framework's back.
void window_default_class_set(const char* name);
const char* window_default_class_get();

// --- The main window ---

WindowBase* main_window_get();
void main_window_set(WindowBase* window);

// --- Input ticks and suspended input ---

// The tick of the last keyboard or mouse input any framework window saw.
uint32_t last_input_tick_get();
void last_input_tick_set(uint32_t tick);
// Milliseconds since then (wrap-safe).
uint32_t input_idle_time_get();
// Both ticks become now.
void last_input_tick_touch();
// The tick of the last mouse move (or touch).
uint32_t mouse_activity_tick_get();
void mouse_activity_tick_set(uint32_t tick);
// While input is suspended the key, character and mouse-move handlers
// record the tick and do nothing else. begin answers false when it was
// suspended already (a nested user backs off).
bool input_suspend_begin();
void input_suspend_end();
bool input_suspended();

// --- Session end and quitting ---

bool session_ending_get();
void session_ending_set(bool ending);
// The session-ending flag, or the system reports that it shuts down.
bool system_shutting_down();
// The program is quitting or the system shuts down: long work stops.
bool shutdown_pending();

// --- Start-up time ---

// The tick the program's entry recorded.
uint32_t start_tick_get();
// Milliseconds from the start tick to the first entry into a window's
// message loop; 0 until then.
uint32_t startup_time_get();
// Records it, the first time only.
void startup_time_record();

// --- Screen-dependent metrics ---

// max(8, trunc((CaptionHeight + 33) x f x 0.0175)) and max(8,
// trunc((MenubarHeight + 33) x f x 0.016)), with f the measuring surface's
// factor x ControlFontSize.
int32_t caption_height_compute(double caption_height_setting, double f);
int32_t menubar_height_compute(double menubar_height_setting, double f);
int32_t caption_height_get();
int32_t menubar_height_get();
// The screen's horizontal dots per inch / 4: the corner zones of the
// framework-drawn frame.
int32_t sizing_corner_get();
// Re-reads what depends on the screen: monitors, the two heights, the
// sizing corner.
void screen_metrics_refresh();

// --- Cursors, stock brushes and pen ---

enum FrameworkCursor : int {
    CURSOR_ARROW = 0,
    CURSOR_APP_STARTING = 1,
    CURSOR_NOT_ALLOWED = 2,
    CURSOR_CROSS = 3,
    CURSOR_IBEAM = 4,
    CURSOR_SIZE_ALL = 5,
    CURSOR_SIZE_NESW = 6,
    CURSOR_SIZE_NS = 7,
    CURSOR_SIZE_NWSE = 8,
    CURSOR_SIZE_WE = 9,
    CURSOR_UP_ARROW = 10,
    CURSOR_WAIT = 11,
    CURSOR_HAND = 12,
    CURSOR_HELP = 13,
};
constexpr int FRAMEWORK_CURSOR_COUNT = 14;

// Loads a system cursor by its IDC_ id; 0 when the system has none.
using CursorLoader = HCURSOR (*)(uint32_t id);
// Fills the cursor table through the loader (null: the platform's);
// the hand and help cursors fall back to the arrow.
void cursor_table_load(CursorLoader loader);
// The table's entry (0 outside it, or before start-up).
HCURSOR framework_cursor(int index);

HBRUSH stock_brush_black();
HBRUSH stock_brush_grey();
HBRUSH stock_brush_white();
HPEN stock_pen_black();

// --- Registered messages ---

// "Korvex KeyUp" and "Korvex KeyDown" as start-up registered them; 0
// before, or when the registration failed.
uint32_t framework_key_up_message();
uint32_t framework_key_down_message();

// --- Exit-time services ---

// Lists a UTF-16 path for deletion at exit (kept in the 8-bit list in its
// marked UTF-8 form); a null or empty path is ignored.
void file_delete_at_exit_w(const char16_t* path);
// Deletes the files listed for deletion at exit, now.
void files_delete_at_exit_run();
// The relaunch with administrator rights that registering the program as
// the default mail program asks for. Queued as asked; running it starts
// nothing here (there is no "runas" verb on this system), it only
// forgets the request, so that it is never run twice.
void elevated_relaunch_queue(const String& program_path, const String& working_directory);
bool elevated_relaunch_pending();
void elevated_relaunch_run();

// Asks every other live top-level framework window to close (command
// 11140); answers how many were asked.
int other_windows_close();

// --- The framework's busy latch (installed into the system's at start) ---

bool framework_busy_latch_take();
void framework_busy_latch_release();
bool framework_busy_latch_held();

// --- Balloon help, until the balloon window exists ---

// The 200 ms tick of balloon help: with no balloon window it stops its
// timer. The balloon window installs its own (null: the default).
using BalloonTickFn = void (*)();
void balloon_help_tick_set(BalloonTickFn tick);
void balloon_help_tick();
// Kills the balloon's delay timer and hides it: the installed hider runs
// (nothing until the balloon window exists).
using BalloonHideFn = void (*)();
void balloon_help_hide_set(BalloonHideFn hide);
void balloon_help_timer_kill();
void balloon_help_hide();

// The open popup menu window's close (installed by the menu window; null:
// none is open).
using PopupMenuCloseFn = void (*)();
void popup_menu_close_set(PopupMenuCloseFn close);
// Closes the open popup menu, when one is.
void popup_menu_close();

} // namespace kx
