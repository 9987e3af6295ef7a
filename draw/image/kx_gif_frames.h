#pragma once
// The frames of an animated GIF, composed once when the picture is opened:
// each frame becomes a whole 32-bit canvas at the GIF's logical screen
// size, with the page drawn at its offset over what the previous frame's
// disposal left, so that a player only shows canvas after canvas.
//
// GIFs arrive in messages: every page's size is held to the pixel limit
// before the library decodes it, and the canvases of all frames together
// to gif_frames_pixel_limit(), before any is made.

#include "core/string/kx_string.h"
#include "draw/kx_animation.h"

#include <cstdint>

namespace kx {

// The most pixels the composed canvases of one GIF may hold together
// (canvas width x height x frames): the smaller of 2^26 and the DIB pixel
// limit.
int64_t gif_frames_pixel_limit();

// Fills the holder from the bytes: the canvas size (the first page's,
// replaced by the logical screen's), the loop count when the GIF has one
// (0 becoming ANIMATION_LOOP_ENDLESS; none leaves it as it was) and one
// frame per page with its display time (10 ms when the page has none),
// disposal, offset, own size and composed canvas. True when every page was
// composed. False for empty bytes, bytes that do not open as a GIF, a page
// that cannot be decoded (the frames composed before it stay), or
// canvases over the limit (no frame is kept).
//
// Disposal: frame 0 starts from a transparent canvas. Each later frame
// starts from the previous canvas; a previous disposal of 2 clears the
// previous page's rectangle to transparent, 3 puts back what that
// rectangle held before the previous page was drawn. 0 (unspecified) is
// taken as 1, leave in place.
bool gif_frames_decode(const String& bytes, AnimatedPicture& holder);

} // namespace kx
