#pragma once
// Cursors: the stock cursors by id (LoadCursor with no module), the
// current cursor (SetCursor, GetCursor), its display count (ShowCursor)
// and the pointer's position (GetCursorPos, SetCursorPos).
//
// A stock cursor's handle keeps its IDC_ id; the display (the X11 step)
// shows the matching image and reports the pointer's moves with
// pf_cursor_pos_report. Headless, the position is only remembered. The
// current cursor and the display count belong to the process, where
// Windows keeps them per input queue: the program has one GUI thread.
//
// Every call is safe from any thread.

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_keys.h"

namespace kx {

using HCURSOR = uint32_t;

// The kind byte of stock cursor handles (the drawing layer's handle table
// uses the kinds below 0x41).
constexpr uint32_t PF_CURSOR_KIND = 0x41;

// The stock cursor of an IDC_* id; the same handle every time. 0 with
// last error 1814 for an id that is not a stock cursor.
HCURSOR pf_load_cursor(uint32_t id);
// The IDC_* id of a stock cursor handle, 0 for any other handle.
uint32_t pf_cursor_stock_id(HCURSOR cursor);

// Makes `cursor` current (0: none, the pointer is hidden) and answers the
// one it replaces. A stock cursor or an icon of the drawing layer's table
// is taken; anything else is refused: 0 with last error 1402 and no change.
HCURSOR pf_set_cursor(HCURSOR cursor);
// The current cursor: the arrow until something else is set.
HCURSOR pf_get_cursor();

// ShowCursor: adds 1 or takes 1 from the display count and answers the new
// count; the cursor shows while the count is 0 or more. It starts at 0, as
// with a mouse present.
int32_t pf_show_cursor(bool show);

// The pointer's position in screen coordinates; it starts at the middle of
// the primary monitor. False (87) for a null output.
bool pf_get_cursor_pos(PfPoint* position);
// Moves the pointer. A point outside every monitor is brought to the
// nearest pixel of the nearest monitor, as Windows keeps the pointer on
// the desktop.
bool pf_set_cursor_pos(int32_t x, int32_t y);
// The display reports where the pointer went (no moving back onto a
// monitor: the display knows where it is).
void pf_cursor_pos_report(PfPoint position);

}  // namespace kx
