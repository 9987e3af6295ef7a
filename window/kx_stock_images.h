#pragma once
// The framework's stock images: the shared pictures of buttons, menus and
// message windows, the program's "BINARY" resources 2000-2179. Start-up
// binds them: 2039 is loaded at once, every other one is an Icon that names
// its resource and loads it the first time it is drawn. The recoloured
// glyphs (check mark, cross, radio button, arrows) are not among them: the
// glyph caches make an Icon per colour from those. Id 2148 is the built-in
// skin's text, not a picture. GUI thread only.

#include "window/kx_icon.h"

namespace kx {

constexpr int STOCK_IMAGE_FIRST = 2000;
constexpr int STOCK_IMAGE_LAST = 2179;
// The stock image loaded at start-up rather than on first use.
constexpr int STOCK_IMAGE_LOADED_AT_START = 2039;

// Binds every stock image the program carries; once. Returns how many.
int stock_images_bind();
// The stock image of the id; null when the id is not a bound stock image.
Icon* stock_image(int id);
// Frees the stock images (framework shutdown); a later bind starts afresh.
void stock_images_release();

} // namespace kx
