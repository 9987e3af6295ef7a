#pragma once
// DIB: the framework's in-memory picture, kept as the bytes Windows itself
// uses for a packed device-independent bitmap (a BITMAPINFOHEADER or
// BITMAPCOREHEADER, the colour table, then the pixel rows) together with a
// decoded summary of that header, an optional transparency (a transparent
// pixel value, a transparent colour, or a one-bit mask) and a cached
// average colour.
//
// Rows are ((width x bits + 7) / 8 + 3) rounded down to a multiple of 4
// bytes; a positive height stores the bottom row first, a negative one the
// top row first. Pixel values: 1 to 8 bits the colour-table index (packed
// most significant bits first below 8); 16 bits the raw 5-5-5 word; 24
// bits B << 16 | G << 8 | R from the bytes B, G, R (the Color 0x00BBGGRR);
// 32 bits A << 24 | B << 16 | G << 8 | R. A 32-bit picture carries straight
// alpha unless an operation says otherwise.
//
// Pictures come from messages, clipboards, shared skins and files, so
// nothing here trusts a header: sizes are reckoned in 64 bits, every pixel
// read or written lies inside the bytes whatever the header claims, and
// every load of bytes from outside (file, clipboard, resource) must pass
// is_well_formed, else the DIB is left empty and the load fails.
//
// The mask is a second, one-bit packed DIB of the same size (a 40-byte
// header, the entries 0x00000000 and 0xFFFFFFFF, rows from byte 48); a bit
// of 1 marks a transparent pixel.
//
// A DIB has no lock; one thread owns it at a time (in practice the GUI
// thread).

#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "system/gdi/kx_bitmap.h"

#include <cstdint>

namespace kx {

class DeviceContext;

// The most pixels a picture from outside may have. A bigger one is refused
// plainly instead of tried: an allocation that fails must never end the
// program, and one that succeeds must not let a 60-byte file claim a
// gigabyte.
constexpr int64_t DIB_PIXEL_LIMIT = int64_t(1) << 27;
// The limit in force: DIB_PIXEL_LIMIT unless lowered (tests and fuzz
// targets that must stay within a memory budget); 0 or less restores it.
int64_t dib_pixel_limit();
void dib_pixel_limit_set(int64_t pixels);
// The colour that stands for transparency where a 24-bit picture needs one
// and none was given: RGB(247, 8, 221), a colour pictures hardly use.
constexpr uint32_t DIB_KEY_COLOUR = 0xDD08F7;
// No transparent value, no colour, no cached average.
constexpr uint32_t DIB_NONE = 0xFFFFFFFF;

class DIB {
public:
    DibInfo info;                          // the header, decoded
    int32_t mask_bits_offset = 0;          // where the mask's rows begin in mask (48 once there is one)
    uint32_t transparent = DIB_NONE;       // the raw pixel value drawn as transparent; none
    String data;                           // header, colour table and rows, as a packed DIB
    String mask;                           // a one-bit packed DIB of the same size, or empty
    uint32_t average_cache = DIB_NONE;     // below 0x1000000 when computed
    uint32_t transparent_colour = DIB_NONE; // a colour drawn as transparent; none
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

    // --- Construction and storage: kx_dib.cpp ---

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
    // average. Data shorter than 13 bytes, or a header that is none of the
    // sizes Windows writes (12, 40, 52, 56, 108, 124) or longer than the
    // bytes, clears the DIB and fails. The rows are not checked here: that
    // is is_well_formed's work.
    bool validate();
    // The check every picture from outside passes: a header of 12, 40, 52,
    // 56, 108 or 124 bytes; width at least 1; height not 0; at most
    // dib_pixel_limit() pixels; 1, 2, 4, 8, 16, 24 or 32 bits; no compression
    // (BI_BITFIELDS at 16 and 32 bits with the masks of 5-5-5 words and of
    // B, G, R bytes, as the pixel values are read); for 8 bits or fewer a
    // colour table of 1 to 2^bits entries; and header, masks, colour table and rows
    // within the bytes (trailing bytes are allowed: writers pad files).
    bool is_well_formed() const;
    // n bytes of a packed DIB (n at least 1), then validate.
    bool set_bytes(const void* bytes, int n);
    // The same into an exactly sized buffer; false when memory cannot be had.
    bool set_bytes_exact(const void* bytes, int n);
    // Takes the String's buffer over without copying and validates.
    bool buffer_take(String& bytes);
    // Hands data to the caller and resets.
    void buffer_release(String& out);
    // width x h / height (integer division); 0 for a height below 1.
    int width_for_height(int h) const;

    bool is_empty() const { return info.width < 1; }
    int width() const { return info.width; }
    // Signed: positive for rows stored bottom-up.
    int height() const { return info.height; }
    // The number of rows (none for the one height that has no positive
    // counterpart).
    int rows() const { return info.height < 0 ? (info.height == INT32_MIN ? 0 : -info.height) : info.height; }
    int bits_per_pixel() const { return info.bits; }
    // Colour-table entries, and the size of one (3 for a core header).
    int colours() const { return info.colors; }
    int entry_size() const { return info.kind; }
    // Where the rows begin in data: header and colour table (and masks).
    int bits_offset() const { return info.header_size; }
    // The bytes of one row; 0 for an empty DIB.
    int stride() const;
    // The header's size field (12, 40, 52, 56, 108 or 124); 0 for an empty DIB.
    uint32_t header_size() const;
    // Whether the bytes hold every row the header claims.
    bool rows_held() const;
    // Row y counted from the top; null outside the picture, or when the
    // bytes end before the row does.
    uint8_t* row(int y);
    const uint8_t* row(int y) const;

    // --- BMP bytes, files, resources, GDI and the clipboard: kx_dib_bmp.cpp ---

    // The bytes of a .BMP file: at least 14, beginning "BM", and one byte
    // after the file header; the rest becomes data and must be well formed.
    // Where the file header places the rows further on than the colour
    // table ends, the gap is left out, so the rows are read where the file
    // says they are. Anything else resets and fails.
    bool from_bmp_bytes(const void* bytes, int n);
    // A .BMP file: the path (UTF-16 in a String) made absolute against the
    // program's folder, "bmp" added when it has no extension. The file is
    // read whole at its real size (never a size its header claims) and
    // taken as from_bmp_bytes.
    bool load_bmp_file_w(const String& path);
    // The same from an 8-bit path.
    bool load_bmp_file(const String& path);
    // out = a 14-byte file header {"BM", file size, 0, offset of the rows}
    // and data. False for an empty DIB.
    bool bmp_file_bytes(String& out) const;
    // Turns a String holding a packed DIB into .BMP file bytes in place;
    // bytes already beginning with "BM" stay as they are.
    static void bmp_file_build(String& bytes);
    // The program's BITMAP resource of that id (a packed DIB, or a whole
    // .BMP file as the build embeds it).
    bool load_bitmap_resource(uint32_t id);
    // The program's "BINARY" resource of that id, a whole .BMP file.
    bool load_binary_resource(uint32_t id);

    // A 24-bit copy of a GDI bitmap through GetDIBits, by the device context
    // given or the screen's. Clears the DIB first; false for no bitmap.
    bool from_hbitmap(HBITMAP bitmap, HDC dc);
    // A DIB section of the same size holding the pixels (the drawing layer
    // keeps sections at 32 bits; other depths are converted); null for an
    // empty DIB or one the layer cannot read.
    HBITMAP to_dib_section() const;
    // data to the clipboard as CF_DIB, with the transparent index's entry
    // white in the copy only. False for an empty DIB.
    bool clipboard_copy();
    // The clipboard's CF_DIB, which must be well formed.
    bool clipboard_paste();

    // --- Pixels, colours, colour table, transparency: kx_dib_pixels.cpp ---

    // The raw value of pixel (x, y), y from the top. Outside the picture or
    // the bytes: 0 at 8 bits and more, 0xFFFFFFFF below.
    uint32_t pixel_get(int x, int y) const;
    // Writes a raw value; nothing outside the picture or the bytes. Below 8
    // bits only the pixel's bits change.
    void pixel_set(int x, int y, uint32_t value);
    // The Color of a raw value: 16 bits from 5-5-5, 24 and 32 bits the value
    // itself, below that the colour-table entry; 0xFFFFFFFF for an index
    // outside the table.
    uint32_t colour_of(uint32_t value) const;
    uint32_t colour_at(int x, int y) const { return colour_of(pixel_get(x, y)); }
    // 32 bits: the raw value. Otherwise 0 for a transparent pixel (its value
    // is transparent or, with no transparent value, its mask bit is 1),
    // else its colour with alpha 0xFF.
    uint32_t pixel_argb(int x, int y) const;
    // 32 bits: alpha 0; else the mask bit when there is a mask; else the
    // value equals transparent (false with none).
    bool is_transparent(int x, int y) const;
    // The mask's bit for the pixel; false without a mask.
    bool mask_bit(int x, int y) const;

    // Entry index becomes the colour (bytes B, G, R); only at 8 bits or
    // fewer and an index up to 255; the table grows to index + 1 first.
    bool palette_set(int index, uint32_t colour);
    // Grows the table to n entries: zero entries inserted before the rows,
    // colours-used written. A core header cannot grow; a 40-byte one up to
    // 2^bits entries.
    bool palette_grow(int n);
    // The table's first byte, or null without one.
    uint8_t* palette_data();
    const uint8_t* palette_data() const;
    // min(own, other's) entries from the other; its transparent value too.
    void palette_copy_from(const DIB& other);

    // transparent = value, transparent_colour = its colour.
    void transparent_set(uint32_t value);
    // The colour of the transparent index at 8 bits or fewer, else none.
    uint32_t transparent_colour_get() const;
    // The transparent index's entry becomes the colour (when it is set and
    // inside the table).
    void transparent_palette_set(uint32_t colour);
    // Some pixel equals transparent, or at 32 bits has alpha below 255.
    bool has_transparency() const;

    // Makes sure a mask exists: from the transparent value, else from a
    // transparent colour. False for an empty or 32-bit DIB or with neither.
    bool mask_build();
    // Sizes the mask for this picture with its header and entries; its
    // rows' address (null when memory cannot be had).
    uint8_t* mask_alloc();
    // Only while there is no mask: one with every bit set or clear.
    void mask_fill(bool transparent_everywhere);
    // The String's bytes become the mask's rows (stride of a 1-bit row,
    // rows as the picture's), behind the header and entries.
    void mask_take(String& rows);
    // Once: at 16 bits and more the masked pixels become 0 and the
    // transparent colour is dropped; below that the transparent index's
    // entry becomes black.
    void mask_apply();

    // --- Drawing: kx_dib_draw.cpp ---

    // The picture stretched onto the device context's rectangle (inclusive
    // edges), from the source rectangle or the whole picture, with its
    // transparency; draw_raw always copies.
    void draw(DeviceContext* dc, const Rect& dest, const Rect& source);
    void draw(DeviceContext* dc, const Rect& dest);
    void draw_raw(DeviceContext* dc, const Rect& dest);

    // --- Resampling: kx_dib_resample.cpp ---

    // Resizes in place by area averaging to 24 or 32 bits. A side of
    // 0x80000000 keeps the current one. Pixels of the transparent value or
    // colour are left out; a target pixel less than 0.45 covered by the
    // others gets the key colour. Channels are truncated, not rounded.
    bool resample(int width, int height, int bits);
    // Resizes to 32 bits with alpha, into target (this one untouched) or in
    // place. Flag bit 0: premultiplied output. Intensity multiplies every
    // channel.
    bool resample_32(int width, int height, DIB* target, uint32_t flags, double intensity);

    // --- Other pixel operations: kx_dib_ops.cpp ---

    // Copies raw values from the source's rectangle at (sx, sy) to (dx, dy),
    // clipped to both pictures. With transparent and a 32-bit destination
    // the source is blended over it by its alpha; with transparent and a
    // transparent value here, source pixels of that value are skipped.
    bool blit(const DIB& source, bool transparent, int sx, int sy, int dx, int dy, int width, int height);
    bool crop(const Rect& rect);
    bool crop_to(DIB& target, int left, int top, int right, int bottom) const;
    void rect_clear(const Rect& rect);
    void bits_clear();
    void replace_value(uint32_t from, uint32_t to);
    // Moves pixels whose hue lies within 3 of the stock hue 43 to the hue
    // given, keeping their distance from it.
    void hue_shift(int hue);
    // The average colour of the visible pixels, cached. 0, not cached, for
    // an empty picture or one whose every pixel is transparent.
    void average_colour(uint32_t& out);
    // Transparency painted as a grey and white checkerboard of 4 x 4 cells.
    bool checkerboard();
    // 32 bits: alpha 0 pixels get the colour, its top byte as alpha.
    bool transparent_fill(uint32_t colour);
    // 32 to 24 bits: alpha below 115 becomes the key (DIB_KEY_COLOUR for
    // none), which becomes the transparent value.
    bool to_24_keyed(uint32_t key);
    // 32 to 24 bits over a background (white for none).
    bool to_24_over(uint32_t background);
};

// ((width x bits + 7) / 8 + 3) rounded down to a multiple of 4, in 64 bits;
// 0 for a width or depth below 1.
int64_t dib_stride64(int64_t width, int64_t bits);
// ((width + 7) / 8 + 1) & ~1: a row of an icon's AND mask, padded to 16 bits.
int dib_mask_stride(int width);
// Pixel (x, y) of rows of that width, height (signed) and depth, in
// `length` bytes; out of the bytes as DIB::pixel_get answers.
uint32_t dib_pixel_get(const uint8_t* rows, int64_t length, int width, int height, int bits, int x, int y);
void dib_pixel_set(uint8_t* rows, int64_t length, int width, int height, int bits, int x, int y, uint32_t value);

} // namespace kx
