#pragma once
// The one window procedure of every framework window, the process-wide
// message map behind it and the table of the framework's own timers.
//
// The procedure finds the WindowBase that owns the native window (its user
// data must name a live window whose handle is this one), looks the message
// number up in the map and calls the handler; a message the map does not
// hold goes to the window's on_message, then to the system's default
// processing. A message for a native window without a live owner goes to
// the system unchanged. Handlers are small adapters: they unpack the
// message into framework values and call the window's operations; after
// any call that can pump messages they ask the live registry again before
// they touch the window.
//
// The map is keyed by the Win32 message numbers the platform delivers; it
// is built once at start-up and only read afterwards. GUI thread only.

#include "core/values/kx_geometry.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

class WindowBase;

// WM_COMPACTING: the system runs short of memory.
constexpr uint32_t WM_COMPACTING_MESSAGE = 0x41;
// The taskbar's request for the window menu.
constexpr uint32_t WM_POPUP_SYSTEM_MENU = 0x313;
// WM_DEVICECHANGE's and WM_POWERBROADCAST's refusal.
constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

// The framework's commands the window procedure posts.
constexpr uint32_t COMMAND_MAXIMIZE_LOST = 11541;   // restored from maximised by the system
constexpr uint32_t COMMAND_MAXIMIZE_RESIZED = 11552; // a maximised window was resized
constexpr uint32_t COMMAND_FOCUS_BACK = 11457;      // a child takes the focus back
constexpr uint32_t COMMAND_RENDER_SPEED = 11054;
constexpr uint32_t COMMAND_RELAYOUT = 11112;        // runs a pending re-layout
constexpr uint32_t COMMAND_FRAME_REPAINT = 11011;   // repaints the framework-drawn frame

// The framework's own timers on a window.
constexpr uint32_t TIMER_MENUBAR_SCROLL = 11306;    // the menu bar's scroll-arrow repeat
constexpr uint32_t TIMER_MOUSE_LEAVE = 11320;       // has the pointer left the window
constexpr uint32_t TIMER_TRAY_ANIMATION = 11326;    // the notification-area icon's next frame
constexpr uint32_t TIMER_OFFSCREEN_RELEASE = 11445; // the back buffer's release
constexpr uint32_t TIMER_CONTROL_TICK = 11114;      // the controls' periodic service, every 75 ms
constexpr uint32_t OFFSCREEN_RELEASE_MS = 30000;    // its period, and the idle time it waits for

using MessageHandler = LRESULT (*)(WindowBase* window, WPARAM wparam, LPARAM lparam);
using TimerCallback = void (*)(WindowBase* window);

LRESULT window_procedure(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
// The live framework window of a native window, or null.
WindowBase* window_from_handle(HWND hwnd);

// When ShowWindow last showed the window (its WM_SHOWWINDOW), while it has
// not been hidden since: a modal loop opening on it keeps the input made
// from then on, which the user meant for it. False when not known.
bool window_shown_tick(HWND hwnd, uint32_t& tick);

// Builds the map in the framework's order (start-up); the handlers of the
// registered messages only for those that registered (number not 0).
void message_map_build();
// Empties the map and the timer table (shutdown).
void message_map_clear();
// Adds or replaces one entry; false for message 0.
bool message_map_add(uint32_t message, MessageHandler handler);
MessageHandler message_map_find(uint32_t message);
int message_map_count();
// The framework's own timers: WindowBase::timer calls the callback of an id
// found here instead of the window's on_timer.
void timer_callback_add(uint32_t id, TimerCallback callback);
// The callback of a framework timer, or null.
TimerCallback timer_callback_find(uint32_t id);
// Fills the table with the window system's own timers (start-up).
void framework_timers_add();

// The framework's input state word from a mouse message's MK_* bits, Alt
// from the key state: Shift 1, Ctrl 2, Alt 4, left 8, right 0x10.
uint32_t input_state_from_mouse_keys(uint32_t mk);
// WM_APPCOMMAND's key state: the same and middle 0x100.
uint32_t input_state_from_app_keys(uint32_t mk);
// The framework window that last received the focus, or null.
WindowBase* focus_owner_get();
void focus_owner_set(WindowBase* window);
// The hit-test answer of a frame-part code (0 to 20) with the framework's
// frame or the system's; -1 for codes outside.
int32_t hit_test_of_frame_part(int32_t code, bool framework_frame);

// The number the "MSWHEEL_ROLLMSG" registration gave, when it mapped.
uint32_t wheel_roll_message();
// The input state word (as input_state_from_mouse_keys gives it) of the
// vertical wheel message this thread is handling; 0 outside one.
uint32_t wheel_state_current();

} // namespace kx
