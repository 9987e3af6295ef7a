#pragma once
// Inside the picture code only: the guarded entry points into FreeImage
// that the image helpers share. The library's types stay in the .cpp
// files; its bitmap is only named here.

#include <cstdint>

struct FIBITMAP;

namespace kx {

class String;

namespace image_library {

// Starts the library once for the process.
void start();
// The bytes decoded in the library format given, with the load flags,
// after the pixel limit was checked on the header (or, for GIF, on the
// size of every frame); null for a format whose size cannot be known
// before it is decoded, a picture over the limit, or bytes the library
// cannot read.
FIBITMAP* load(int format, const void* bytes, int64_t length, int flags);
// Page `page` of a multi-page picture (GIF, TIFF, ICO) in the bytes, as a
// bitmap of its own; null as above.
FIBITMAP* load_page(int format, const void* bytes, int64_t length, int page, int flags);
// Whether a GIF's frames, all added up, are within the pixel limit.
bool gif_frames_within_limit(const void* bytes, int64_t length);
// Whether the picture's size is within the pixel limit.
bool within_limit(FIBITMAP* bitmap);
// The bitmap encoded in the format with the save flags into out (emptied
// on failure).
bool save(FIBITMAP* bitmap, int format, int flags, String& out);

} // namespace image_library
} // namespace kx
