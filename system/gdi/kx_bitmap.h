#pragma once
// Bitmaps and DIBs over the drawing layer: DIB headers and their sizes,
// DIB sections, copies, the edge fade of a bitmap's alpha, banded
// StretchDIBits for printers, compatible bitmaps, AlphaBlend, and icons;
// and the holders that own an icon or a GDI object.
//
// Rectangles are the core's inclusive Rect (see kx_gdi.h). All of it
// belongs to the GUI thread.

#include "core/values/kx_geometry.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include <cstddef>
#include <cstdint>

namespace kx {

// What a bitmap header says, in order.
struct DibInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;        // bits per pixel
    int32_t colors = 0;      // colour-table entries
    int32_t kind = 0;        // 4: BITMAPINFOHEADER or V5, 3: BITMAPCOREHEADER, 0: none
    int32_t header_size = 0; // header and colour table (and masks), in bytes

    // Reads the header at `header`, of which `size` bytes are readable, by
    // its first u32 (its own size): 12 a core header, 40 or 124 an info
    // header. Any other size, or a header longer than `size`, clears the
    // record and answers false.
    bool parse(const void* header, size_t size);
    void clear();
    int row_stride() const;
};

// A 40-byte BITMAPINFOHEADER of one plane, BI_RGB, with its image size.
void dib_header_init(PfBitmapInfoHeader& header, int width, int height, int bits);
// The header of a top-down DIB section (the height negated). 16 bits per
// pixel are 5-5-5: BI_BITFIELDS with the red, green and blue masks 0x7C00,
// 0x03E0 and 0x001F after the header (in that order, little-endian) and a
// used-colour count of 1; any other depth is BI_RGB with none.
void dib_info_top_down_init(PfBitmapInfo256& info, int width, int height, int bits);
// ((width x bits + 7) / 8 + 3) rounded down to a multiple of 4.
int dib_row_stride(int width, int bits);
// abs(height) x the row stride.
int dib_image_size(int width, int height, int bits);
// CreateDIBSection of that size and depth (a negative height: rows top
// down); the pixels zeroed when asked; their address into *pixels when
// given. Null on failure.
HBITMAP dib_section_create(int width, int height, int bits, bool zero_fill, void** pixels = nullptr);
// A 32-bit DIB-section copy of the bitmap (CopyImage LR_CREATEDIBSECTION);
// null for none.
HBITMAP bitmap_copy(HBITMAP bitmap);
// Width and height (GetObject); 0,0 on failure.
Size bitmap_size(HBITMAP bitmap);
// The width and height a DIB block gives, past a 14-byte file header that
// begins with "BM": from a 40-byte header's 32-bit fields or a 12-byte core
// header's 16-bit ones; 0,0 for anything else or a block too short.
Size dib_header_dimensions(const void* block, size_t size);

// Gives the pixels near each edge with a non-zero margin (left, top,
// right, bottom of margins) a rising alpha: at distance i from the edge of
// a margin n, 255 / n x i truncated, at least 1. Reads and writes the
// bitmap as a 32-bit DIB through the DC (the screen's when null); true
// when every row was written back.
bool bitmap_alpha_fade_edges(HBITMAP bitmap, const Rect& margins, HDC dc);
// StretchDIBits (SRCCOPY) of the source rectangle of the DIB to the
// destination rectangle. When the device answers ERROR_NOT_ENOUGH_MEMORY,
// as printer drivers do for large images, both are cut into n x n tiles
// for n = 2, 4 and 6 in turn and drawn tile by tile; a failing tile moves
// on to the next n. True when the last attempt drew everything.
bool stretch_dib_banded(HDC dc, const Rect& dest, const Rect& source, const void* bits, const void* info);
// The StretchDIBits that stretch_dib_banded calls (the drawing layer's
// unless replaced; null restores it). Answers the one it replaced. Lets a
// test stand in for a printer driver that runs out of memory.
using StretchDibFn = int32_t (*)(HDC, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 const void*, const void*, uint32_t, uint32_t);
StretchDibFn stretch_dib_function_set(StretchDibFn fn);

// Null for no DC or a side above 32,768.
HBITMAP gdi_create_compatible_bitmap(HDC dc, Size size);
// AlphaBlend source-over with constant alpha 255 and per-pixel alpha.
bool gdi_alpha_blend(HDC dest, HDC src, const Rect& dest_rect, const Rect& src_rect);

// CreateIcon: AND mask rows of 1 bit and colour rows of `bits` bits.
HICON icon_create(Size size, int planes, int bits, const uint8_t* and_bits, const uint8_t* xor_bits);
// LoadIcon of a numbered icon of the program's own module (the icons the
// program adds as its resources at start-up, pf_win_icon.h). The icon is
// shared: not to be destroyed. 0 on failure, the last error as LoadIcon's.
HICON icon_load(uint32_t id);
// The system's default application icon (IDI_APPLICATION), shared.
HICON icon_load_application();

// An icon and whether it is ours to destroy.
struct IconHandle {
    HICON icon = 0;
    bool owned = false;
    // Destroys the icon when owned; then {0, false}.
    void release();
};

// A GDI object (pen, brush, font, bitmap, region) and whether it is ours
// to delete. A holder starts, and is left by a reset, empty and owned.
struct GdiHandle {
    HGDIOBJ object = 0;
    bool owned = true;
    // Deletes the object when owned and forgets it.
    void release();
    // release, then empty and owned.
    void reset();
};

} // namespace kx
