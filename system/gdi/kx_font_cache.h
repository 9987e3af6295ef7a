#pragma once
// The process-wide font cache, the installed-face cache and the font
// queries the drawing code asks before it builds a LOGFONT.
//
// Fonts are the scarce GDI resource. The cache shares one font handle per
// distinct LOGFONT among everyone who asks for it and deletes a font only
// once nobody has used it for 10 seconds, so that windows that redraw often
// do not create and destroy fonts on every paint.
//
// All of it belongs to the GUI thread and takes no lock.

#include "platform/gdi/pf_gdi_font.h"

#include <cstdint>

namespace kx {

// One cached font. handle is 0 when the font could not be made: the caller
// then draws with the stock font.
struct FontResource {
    HFONT handle = 0;
    int32_t use_count = 0;
    uint32_t last_use = 0; // tick of the last release
};

// The entry of the LOGFONT, made (with CreateFontIndirectA) when new, with
// one more use counted. Never null. When the font cannot be made the cache
// is purged and, when that freed anything, the font is tried once more; an
// entry left without a font is tried again each time it is asked for.
FontResource* font_cache_get(const PfLogFontA& logfont);
// The release of one use: the count goes down by one and the entry's
// last-use tick is now.
void font_cache_touch(FontResource* entry);
// Removes, and deletes the font of, every entry whose use count is below 1
// and whose last use lies more than 10,000 ms back; true when any went.
bool font_cache_purge();

// Whether a face of that name (blank: false; cut to 31 characters) is
// installed, asked of the font enumeration once per name and remembered.
bool font_face_exists(const char* name);
// The first name of a comma-separated list (each name trimmed of blanks)
// that is installed; "Arial" when none is. Into out, which is returned.
class String;
String& font_first_available(const char* list, String& out);

// Filters of font_families_enum.
constexpr uint32_t FONT_FAMILIES_TRUETYPE = 1;
constexpr uint32_t FONT_FAMILIES_RASTER = 2;
constexpr uint32_t FONT_FAMILIES_DEVICE = 4;
constexpr uint32_t FONT_FAMILIES_FIXED_PITCH = 8;
constexpr uint32_t FONT_FAMILIES_VARIABLE_PITCH = 16;

// Passes the face name of each installed family of the screen that passes
// every filter bit given (0: all) to the handler.
using FontFamilyHandler = void (*)(const char* face, void* context);
void font_families_enum(FontFamilyHandler handler, void* context, uint32_t filter);

// A fixed-pitch "Courier New" of the given height: weight 400,
// DEFAULT_CHARSET, OUT_TT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH. The
// caller deletes it.
HFONT font_fixed_create(int32_t height);

} // namespace kx
