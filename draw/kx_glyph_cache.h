#pragma once
// The tinted glyph pictures: the check mark, the X, the radio button and
// the four direction triangles are bitmaps of the program's resources whose
// palettes are rewritten for each colour (or pair of colours) asked for.
// Each recoloured picture is an Icon kept in one of eight small caches
// (check, cross, radio checked and unchecked, and one per direction), at
// most five per cache; the entry just made or asked for is the newest and
// is never the one trimmed. A low-memory pass trims every cache to one
// entry. GUI thread only: the caches are unlocked globals.

#include "window/kx_icon.h"

#include <cstdint>

namespace kx {

// The glyph resources.
constexpr uint32_t GLYPH_RESOURCE_CHECK = 2127;
constexpr uint32_t GLYPH_RESOURCE_CROSS = 2134;
constexpr uint32_t GLYPH_RESOURCE_RADIO = 2146;
constexpr uint32_t GLYPH_RESOURCE_ARROW_UP = 2174; // then right, down, left
constexpr int GLYPH_CACHE_KEEP = 5;

enum GlyphCacheKind : int {
    GLYPH_CACHE_CHECK = 0,
    GLYPH_CACHE_CROSS = 1,
    GLYPH_CACHE_RADIO_CHECKED = 2,
    GLYPH_CACHE_RADIO_UNCHECKED = 3,
    GLYPH_CACHE_ARROW_UP = 4, // then right, down, left
    GLYPH_CACHE_COUNT = 8,
};

// The recoloured picture for the colours (the second is used by the check
// mark and the radio button only), made on first need; it stays valid
// until five newer entries of its cache are asked for or memory runs short.
Icon& glyph_icon_get(int kind, uint32_t colour1, uint32_t colour2);
// How many entries a cache holds.
int glyph_cache_count(int kind);
// Trims every cache to its newest entry; true when any went.
bool glyph_caches_release();
// Empties every cache (tests).
void glyph_caches_clear();

} // namespace kx
