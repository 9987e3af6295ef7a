#pragma once
// The framework's vector glyphs: small one-colour symbols (crosses, bars,
// triangles, arrows, darts, chevrons...) numbered 1 to 78, that buttons,
// captions, menus and scrollbars show in place of bitmaps so that they
// scale with the interface and take the skin's colours.

#include "core/values/kx_geometry.h"

#include <cstdint>

namespace kx {

class DeviceContext;

constexpr int GLYPH_FIRST = 1;
constexpr int GLYPH_LAST = 78;

// Paints glyph n into the inclusive rectangle in the colour (0x00BBGGRR).
// Nothing for a number outside 1..78 or an inverted rectangle; the pens and
// brushes the glyph makes are its own, so the DC's selection is left as it
// was. A colour above 0xFFFFFF draws nothing.
void glyph_draw(DeviceContext& dc, int n, const Rect& rect, uint32_t colour);

} // namespace kx
