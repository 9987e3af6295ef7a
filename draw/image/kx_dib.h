#pragma once
// DIB: the framework's in-memory picture, kept as the bytes Windows itself
// uses for a packed device-independent bitmap (a BITMAPINFOHEADER or
// BITMAPCOREHEADER, the colour table, then the pixel rows) together with a
// decoded summary of that header, an optional transparency (a transparent
// pixel value, a transparent colour, or a one-bit mask) and a cached
// average colour.
//
// This is the data holder: construction, the header summary and its
// accessors, the row layout, creating an empty picture of a size and
// taking bytes in. Rows are ((width x bits + 7) / 8 + 3) rounded down to a
// multiple of 4 bytes; a positive height stores the bottom row first, a
// negative one the top row first. Sizes are reckoned in 64 bits, and every
// row handed out lies wholly inside the bytes, whatever a header claims.
//
// A DIB has no lock; one thread owns it at a time (in practice the GUI
// thread).

#include "core/string/kx_string.h"
#include "system/gdi/kx_bitmap.h"

#include <cstdint>

namespace kx {

class DIB {
public:
    DibInfo info;                          // the header, decoded
    int32_t mask_bits_offset = 0;          // where the mask's rows begin in mask (48 once there is one)
    uint32_t transparent = 0xFFFFFFFF;     // the raw pixel value drawn as transparent; none
    String data;                           // header, colour table and rows, as a packed DIB
    String mask;                           // a one-bit packed DIB of the same size, or empty
    uint32_t average_cache = 0xFFFFFFFF;   // below 0x1000000 when computed
    uint32_t transparent_colour = 0xFFFFFFFF; // a colour drawn as transparent; none
    uint8_t mask_applied = 0;              // the mask has been burnt into the pixels

    DIB() = default;
    DIB(const DIB& other) { assign(other); }
    DIB(DIB&& other) noexcept { take(other); }
    DIB& operator=(const DIB& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }
    DIB& operator=(DIB&& other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }

    // The fields as a new DIB has them; the bytes are left alone.
    void reset();
    // Frees both byte buffers, then reset.
    void clear();
    // Copies every field and both buffers; the average is computed again.
    void assign(const DIB& other);
    // Clears this one and moves the other's fields and buffers over, leaving
    // the other empty.
    void take(DIB& other);

    // A new picture of the size: a 40-byte header, a colour table of 2^bits
    // entries for 8 bits or fewer, rows (neither cleared). False, the DIB
    // unchanged, unless both sides are at least 1, the depth is 1, 2, 4, 8,
    // 16, 24 or 32 and the whole fits a String.
    bool create(int width, int height, int bits);
    // Decodes data's header into the summary and forgets the mask and the
    // average. Data shorter than 13 bytes, or a header that is neither 12,
    // 40 nor 124 bytes, clears the DIB and fails.
    bool validate();
    // n bytes of a packed DIB (n at least 1), then validate.
    bool set_bytes(const void* bytes, int n);

    bool is_empty() const { return info.width < 1; }
    int width() const { return info.width; }
    // Signed: positive for rows stored bottom-up.
    int height() const { return info.height; }
    int bits_per_pixel() const { return info.bits; }
    // Colour-table entries, and the size of one (3 for a core header).
    int colours() const { return info.colors; }
    int entry_size() const { return info.kind; }
    // Where the rows begin in data: header and colour table (and masks).
    int bits_offset() const { return info.header_size; }
    // The bytes of one row; 0 for an empty DIB.
    int stride() const;
    // The header's size field (12, 40 or 124); 0 for an empty DIB.
    uint32_t header_size() const;
    // Row y counted from the top; null outside the picture, or when the
    // bytes end before the row does.
    uint8_t* row(int y);
    const uint8_t* row(int y) const;
};

// ((width x bits + 7) / 8 + 3) rounded down to a multiple of 4, in 64 bits;
// 0 for a width or depth below 1.
int64_t dib_stride64(int64_t width, int64_t bits);

} // namespace kx
