#pragma once
// Keyboard and mouse state, the cursor, the wait cursor and the busy state.
//
// The queries answer the state as the input last reported it: the *_down
// forms GetAsyncKeyState's "held now", the *_state forms GetKeyState's "held
// when the current message was sent". They cannot fail.
//
// The cursor the program last set is remembered, so that the wait cursor
// can stand in for it while work runs and give it back afterwards. The wait
// cursor counts nested requests; suppression (during a modal loop that must
// show the real cursor) counts too. All of it belongs to the GUI thread and
// takes no lock.

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

// GetAsyncKeyState's high bit: the key is held now.
bool key_down_async(int32_t vk);
bool alt_key_down();
bool ctrl_key_down();
bool shift_key_down();
// Alt, Ctrl or Shift.
bool modifier_key_down();
// GetKeyState's high bit: the key was held when the current message was sent.
bool key_state_down(int32_t vk);
bool alt_key_state();
bool ctrl_key_state();
bool shift_key_state();
// Num Lock is toggled on.
bool num_lock_on();

// The pointer in screen coordinates.
PfPoint mouse_position_get();
// Button 0 primary, 1 secondary, 2 middle: held now. The primary and
// secondary buttons follow the user's swapped buttons; false for any other
// number.
bool mouse_button_down(int button);
bool mouse_primary_down();
bool mouse_secondary_down();
// The pointer lies in the rectangle, its edges included.
bool cursor_in_rect(const PfRect& rect);

// Lines a wheel notch scrolls; 3 when the system does not say.
uint32_t wheel_scroll_lines();
// 0 font smoothing off; else 2 standard, 3 ClearType, 1 another kind.
int font_smoothing_kind();

// LoadCursor of a stock IDC_* id; SetCursor.
HCURSOR cursor_load_system(uint32_t id);
HCURSOR cursor_set_handle(HCURSOR cursor);
// Remembers the cursor (0: keeps the one remembered, the arrow at first)
// and shows it, or the wait cursor while one is asked for and not
// suppressed.
void cursor_set(HCURSOR cursor);
// The arrow becomes the remembered cursor.
void cursor_reset_default();

// BlockInput and DwmFlush, bound by name: false with last error 120 where
// the system lacks them.
bool block_input(bool on);
bool dwm_flush();

// --- Wait cursor ---

// One more request: the wait cursor shows unless suppressed.
void wait_cursor_push();
// One request less, when any is left; the last gives back the remembered
// cursor.
void wait_cursor_pop();
bool wait_cursor_active();
int32_t wait_cursor_count();
// Suppression, counted: the first level shows the remembered cursor.
void wait_cursor_suppress_begin();
void wait_cursor_suppress_end();
bool wait_cursor_suppressed();

// Pushes the wait cursor for its lifetime (or from begin to end), once.
class WaitCursor {
public:
    explicit WaitCursor(bool start = true)
    {
        if (start)
            begin();
    }
    ~WaitCursor() { end(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void begin();
    void end();

private:
    uint8_t active = 0;
};

// The program is busy: the wait cursor (unless no_cursor) for its lifetime
// or from begin to end, once.
class BusyIndicator {
public:
    explicit BusyIndicator(bool no_cursor_ = false, bool start = true) : no_cursor(no_cursor_ ? 1 : 0)
    {
        if (start)
            begin();
    }
    ~BusyIndicator() { end(); }
    BusyIndicator(const BusyIndicator&) = delete;
    BusyIndicator& operator=(const BusyIndicator&) = delete;

    void begin();
    void end();

private:
    uint8_t active = 0;
    uint8_t no_cursor = 0;
};

} // namespace kx
