#pragma once
// The window position text: where the user left a window, in one short
// line that settings files and the registry keep, and that a user may
// edit by hand:
//
//   [max |left |right |horizontal |vertical ]left,top,right,bottom
//
// The rectangle is the window's normal (restored) rectangle in screen
// coordinates, right and bottom inclusive; the word says how the window
// was maximised over it. An empty text means no position is kept.
//
// Whatever the text holds, a parsed position is well formed, and a fitted
// one lies inside a work area and is no larger than it.

#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"

#include <cstdint>

namespace kx {

enum PositionState : int {
    POSITION_NORMAL = 0,
    POSITION_MAX = 1,
    POSITION_LEFT = 2,
    POSITION_RIGHT = 3,
    POSITION_HORIZONTAL = 4,
    POSITION_VERTICAL = 5,
};

// Maximise modes (bit 0: quietly, without the sound).
constexpr uint32_t MAXIMIZE_QUIET = 0x01;
constexpr uint32_t MAXIMIZE_LEFT = 0x02;
constexpr uint32_t MAXIMIZE_RIGHT = 0x04;
constexpr uint32_t MAXIMIZE_VERTICAL = 0x08;   // the work area's full height
constexpr uint32_t MAXIMIZE_HORIZONTAL = 0x10; // the work area's full width

// The text's rectangle and state; false (out untouched, state 0) for an
// empty text, fewer than four numbers or an inside-out
// rectangle. Blanks, tabs and line ends around the text are ignored;
// numbers beyond the int range are clamped to it.
bool position_text_parse(const char* text, int length, Rect* out, int* state);
// The text for a rectangle and a state (POSITION_NORMAL: no word).
String position_text_format(const Rect& rect, int state);
// The maximise mode a state is applied with (0 for a normal window).
uint32_t position_state_mode(int state);
// The state a maximise mode is saved as: left, right, horizontal and
// vertical tested in that order, else max.
int position_mode_state(uint32_t mode);

// Parses the text and fits its rectangle into the work area of the
// monitor it belongs to (areas[i] and works[i] belong to one monitor;
// monitor_index_among chooses) (bounds, when given, instead: a modal window
// stays on its owner's monitor). False changes nothing.
bool position_text_fit(const char* text, int length, const Rect* areas, const Rect* works, int count,
                       const Rect* bounds, Rect* out, int* state);

} // namespace kx
