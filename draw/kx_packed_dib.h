#pragma once
// The well-formedness check of a packed DIB (a BITMAPINFOHEADER or a later
// header, its colour table or masks, then the rows) that arrives from
// outside: a document's picture or pattern brush. Only a DIB that passes
// is handed to GDI, so that no byte beyond the held length is ever read.

#include "core/string/kx_string.h"

#include <cstddef>
#include <cstdint>

namespace kx {

// The widest and tallest picture drawn from a packed DIB.
constexpr int32_t PACKED_DIB_SIDE_MAX = 16384;

// What a checked packed DIB holds.
struct PackedDibInfo {
    int32_t width = 0;
    int32_t height = 0;      // rows; the stored height is negative for top-down rows
    bool top_down = false;
    uint16_t bit_count = 0;  // 1, 4, 8, 16, 24 or 32
    uint32_t compression = 0; // BI_RGB or BI_BITFIELDS
    int64_t bits_offset = 0; // where the rows start
    int64_t image_size = 0;  // stride x rows
};

// True when the bytes are a packed DIB that can be drawn: a known header,
// width and height of 1 .. PACKED_DIB_SIDE_MAX, one plane, a bit depth of
// 1, 4, 8, 16, 24 or 32, no compression (or bit fields at 16 and 32 bits),
// and the header, masks, colour table and stride x height rows all within
// the length. out, when given, is filled only on success.
bool packed_dib_check(const void* data, size_t length, PackedDibInfo* out = nullptr);
bool packed_dib_check(const String& dib, PackedDibInfo* out = nullptr);

} // namespace kx
