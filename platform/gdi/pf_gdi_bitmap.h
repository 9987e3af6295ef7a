#pragma once
// Bitmaps in their device-independent form (DIBs and DIB sections), the
// blits between device contexts with GDI's ternary raster operations,
// AlphaBlend and TransparentBlt, and icons.
//
// A DIB travels as GDI lays it out: a BITMAPINFO (a header whose first
// field is its size: BITMAPCOREHEADER 12 bytes, BITMAPINFOHEADER 40,
// BITMAPV4HEADER 108 or BITMAPV5HEADER 124; then the colour table, or the
// three BI_BITFIELDS masks after a 40-byte header) and rows of pixels, each
// padded to 4 bytes, bottom row first unless the height is negative. A
// packed DIB is the two in one block. Depths 1, 4, 8, 16, 24 and 32 with
// BI_RGB, and BI_BITFIELDS at 16 and 32, are read; run-length and embedded
// JPEG/PNG compressions are refused (87), as are DIB_PAL_COLORS tables.
//
// Where GDI trusts a DIB's header, the layer checks it first: the sizes of
// header, table and rows are computed in 64 bits and held against the
// length of a packed DIB, so a crafted header is refused rather than read
// past its buffer.
//
// Raster operations are GDI's: the top byte of the 32-bit code is ignored,
// its third byte indexes a truth table over pattern P, source S and
// destination D, bit ((P << 2) | (S << 1) | D) of it giving each bit of each
// colour channel of the result. Pixels whose colour comes from a
// monochrome bitmap follow Windows' rules: a colour source drawn onto a
// monochrome surface is white where it equals the source DC's background
// colour and black elsewhere; a monochrome source on a colour surface
// takes the destination's text colour for 0 and its background colour for
// 1.

#include <cstddef>
#include <cstdint>

#include "platform/gdi/pf_gdi.h"

namespace kx {

// Header structures, laid out byte for byte as Windows' (little-endian).
struct PfBitmapCoreHeader {
    uint32_t size = 12;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t planes = 1;
    uint16_t bit_count = 0;
};
static_assert(sizeof(PfBitmapCoreHeader) == 12);

struct PfBitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;  // negative: rows stored top row first
    uint16_t planes = 1;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t size_image = 0;
    int32_t x_pels_per_meter = 0;
    int32_t y_pels_per_meter = 0;
    uint32_t clr_used = 0;
    uint32_t clr_important = 0;
};
static_assert(sizeof(PfBitmapInfoHeader) == 40);

struct PfCieXyz {
    int32_t x = 0, y = 0, z = 0;
};

struct PfBitmapV5Header {
    uint32_t size = 124;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t size_image = 0;
    int32_t x_pels_per_meter = 0;
    int32_t y_pels_per_meter = 0;
    uint32_t clr_used = 0;
    uint32_t clr_important = 0;
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    uint32_t alpha_mask = 0;
    uint32_t cs_type = 0;
    PfCieXyz endpoints[3];
    uint32_t gamma_red = 0;
    uint32_t gamma_green = 0;
    uint32_t gamma_blue = 0;
    uint32_t intent = 0;
    uint32_t profile_data = 0;
    uint32_t profile_size = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(PfBitmapV5Header) == 124);

struct PfRgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};
static_assert(sizeof(PfRgbQuad) == 4);

// A BITMAPINFOHEADER followed by room for a full colour table (or the three
// BI_BITFIELDS masks): what a caller of GetDIBits hands in.
struct PfBitmapInfo256 {
    PfBitmapInfoHeader header;
    PfRgbQuad colors[256];
};

constexpr uint32_t PF_BI_RGB = 0;
constexpr uint32_t PF_BI_RLE8 = 1;
constexpr uint32_t PF_BI_RLE4 = 2;
constexpr uint32_t PF_BI_BITFIELDS = 3;
constexpr uint32_t PF_DIB_RGB_COLORS = 0;
constexpr uint32_t PF_DIB_PAL_COLORS = 1;

// What a DIB header says, checked (pf_dib_format_read). Offsets count from
// the start of the BITMAPINFO.
struct PfDibFormat {
    int32_t width = 0;
    int32_t height = 0;        // as stored: negative for top-down rows
    uint16_t bits_pixel = 0;
    uint32_t compression = 0;  // BI_RGB or BI_BITFIELDS
    uint32_t header_size = 0;
    uint32_t colors = 0;       // colour-table entries
    uint32_t color_size = 4;   // 3 for a core header's RGBTRIPLEs
    uint32_t masks[4] = {};    // red, green, blue, alpha at 16 and 32 bits
    int64_t table_offset = 0;  // the colour table (or masks after a 40-byte header)
    int64_t bits_offset = 0;   // the rows, in a packed DIB
    int64_t stride = 0;        // bytes per row, padded to 4
    int64_t image_size = 0;    // stride x |height|
    bool top_down = false;
};

// Reads and checks a BITMAPINFO of which `size` bytes are readable (its
// header and colour table must fit); false with error 87 for a header GDI
// would refuse or this layer does not read.
bool pf_dib_format_read(const void* info, size_t size, PfDibFormat* out);
// The same for a packed DIB, whose rows must fit in `size` too.
bool pf_packed_dib_check(const void* packed, size_t size, PfDibFormat* out);

// DIB sections: 32 bits per pixel, BI_RGB or BI_BITFIELDS with the masks
// 0xFF0000, 0xFF00, 0xFF. *bits receives the first stored row (the bottom
// one of a bottom-up section), as from Windows; the rows start zeroed.
// Other depths are refused (87): the layer keeps one pixel format, and a
// DIB of another depth goes into a 32-bit section through SetDIBits. There
// are no file-mapping sections here.
HBITMAP pf_create_dib_section(HDC dc, const void* info, uint32_t usage, void** bits);

// GetDIBits. With `bits` null: a header whose bit count is 0 is filled with
// the bitmap's own format (width, height, bit count 1 or 32, BI_RGB,
// size_image); one with a bit count gets size_image and, at 1 bit, its
// colour table. With `bits`: scan lines `start` .. start + lines - 1 (from
// the bottom for a positive height) are written in the header's format
// (1, 16, 24 or 32 bits; BI_BITFIELDS at 16 and 32 writes its masks after
// a 40-byte header), the rest of each row left as it is. Answers the
// number of lines written, nonzero for a header query, 0 on failure.
int32_t pf_get_di_bits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, void* info, uint32_t usage);
// SetDIBits: scan lines of a DIB into a bitmap (scan 0 is the DIB's bottom
// row for a positive height); answers the number of lines set.
int32_t pf_set_di_bits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, const void* bits, const void* info, uint32_t usage);
// SetDIBitsToDevice: `bits` holds `lines` scan lines from `start_scan` on;
// the source rectangle (x_src, y_src from the DIB's lower left corner for a
// bottom-up DIB) is copied unstretched to (x_dest, y_dest). Answers the
// number of scan lines set.
int32_t pf_set_di_bits_to_device(HDC dc, int32_t x_dest, int32_t y_dest, uint32_t width, uint32_t height, int32_t x_src,
                                 int32_t y_src, uint32_t start_scan, uint32_t lines, const void* bits, const void* info,
                                 uint32_t usage);
// StretchDIBits with any raster operation, stretched by the DC's stretch
// mode; the source rectangle counts from the DIB's lower left corner for a
// bottom-up DIB, as Windows' does. Answers the source height in scan
// lines, 0 on failure.
int32_t pf_stretch_di_bits(HDC dc, int32_t x_dest, int32_t y_dest, int32_t dest_width, int32_t dest_height, int32_t x_src,
                           int32_t y_src, int32_t src_width, int32_t src_height, const void* bits, const void* info,
                           uint32_t usage, uint32_t rop);
// CreateDIBPatternBrushPt of a packed DIB of `size` bytes (checked; GDI's
// own takes no length). The brush's style reads BS_DIBPATTERN.
HBRUSH pf_create_dib_pattern_brush_pt(const void* packed, size_t size, uint32_t usage);

// Raster operations.
constexpr uint32_t PF_SRCCOPY = 0x00CC0020;
constexpr uint32_t PF_SRCPAINT = 0x00EE0086;
constexpr uint32_t PF_SRCAND = 0x008800C6;
constexpr uint32_t PF_SRCINVERT = 0x00660046;
constexpr uint32_t PF_SRCERASE = 0x00440328;
constexpr uint32_t PF_NOTSRCCOPY = 0x00330008;
constexpr uint32_t PF_NOTSRCERASE = 0x001100A6;
constexpr uint32_t PF_MERGECOPY = 0x00C000CA;  // P and S: the dimmed drawing
constexpr uint32_t PF_MERGEPAINT = 0x00BB0226;
constexpr uint32_t PF_PATCOPY = 0x00F00021;
constexpr uint32_t PF_PATPAINT = 0x00FB0A09;
constexpr uint32_t PF_PATINVERT = 0x005A0049;
constexpr uint32_t PF_DSTINVERT = 0x00550009;
constexpr uint32_t PF_BLACKNESS = 0x00000042;
constexpr uint32_t PF_WHITENESS = 0x00FF0062;
constexpr uint32_t PF_ROP_PSO = 0x00FC008A;    // P or S: the brightened drawing

// Every bit of every colour channel of one pixel through a ROP3 code.
uint32_t pf_rop3(uint32_t rop, uint32_t pattern, uint32_t source, uint32_t destination);

// Blits. Coordinates are logical in each DC. A destination without pixels
// (a printer's page) takes the operations that do not read the
// destination as an image; see pf_gdi_rop.cpp for the others.
bool pf_bit_blt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src, int32_t y_src,
                uint32_t rop);
// Negative extents on one side mirror the image along that axis.
bool pf_stretch_blt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src, int32_t y_src,
                    int32_t src_width, int32_t src_height, uint32_t rop);
// PatBlt: operations of pattern and destination only (others: 87).
bool pf_pat_blt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);
// TransparentBlt: source pixels of the colour `transparent` are left out;
// stretched by nearest pixel; negative extents are refused (87).
bool pf_transparent_blt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src,
                        int32_t y_src, int32_t src_width, int32_t src_height, COLORREF transparent);

constexpr uint8_t PF_AC_SRC_OVER = 0;
constexpr uint8_t PF_AC_SRC_ALPHA = 1;
struct PfBlendFunction {
    uint8_t blend_op = PF_AC_SRC_OVER;
    uint8_t blend_flags = 0;
    uint8_t source_constant_alpha = 255;
    uint8_t alpha_format = 0;
};
// AlphaBlend, by Windows' formula per channel (alpha included), rounded
// to nearest:
//   without AC_SRC_ALPHA: D = S * SCA / 255 + D * (255 - SCA) / 255
//   with AC_SRC_ALPHA (S premultiplied): S' = S * SCA / 255 (each channel
//   and alpha), D = S' + D * (255 - S'.alpha) / 255, at most 255.
// The source rectangle must lie inside the source, extents must be
// positive and a rectangle may not overlap itself on one surface (87).
// Stretched by nearest pixel, or averaged under HALFTONE.
bool pf_alpha_blend(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src, int32_t y_src,
                    int32_t src_width, int32_t src_height, PfBlendFunction blend);

// Icons: a colour image with an AND mask, or 32-bit pixels with alpha.
struct PfIconInfo {
    bool icon = true;
    uint32_t x_hotspot = 0;
    uint32_t y_hotspot = 0;
    HBITMAP mask = 0;   // monochrome; twice the height when `color` is 0
    HBITMAP color = 0;
};
// CreateIcon: `and_bits` rows of 1 bit per pixel and `xor_bits` rows of
// `bits_pixel` (1, 24 or 32) bits, top row first, each row padded to 16
// bits. 32-bit pixels whose alpha bytes are not all 0 draw by their alpha.
HICON pf_create_icon(int32_t width, int32_t height, uint8_t planes, uint8_t bits_pixel, const uint8_t* and_bits,
                     const uint8_t* xor_bits);
HICON pf_create_icon_indirect(const PfIconInfo& info);
// New bitmaps the caller deletes: a 32-bit colour bitmap and a monochrome
// mask.
bool pf_get_icon_info(HICON icon, PfIconInfo* out);
bool pf_destroy_icon(HICON icon);
// The icon's size and its pixels as 0xAARRGGBB, top row first (straight
// alpha; masked pixels transparent), for the window layer's window icons.
// With `pixels` null only the size is answered; `count` is their room.
bool pf_icon_argb(HICON icon, PfSize* size, uint32_t* pixels, size_t count);

constexpr uint32_t PF_DI_MASK = 0x1;
constexpr uint32_t PF_DI_IMAGE = 0x2;
constexpr uint32_t PF_DI_NORMAL = 0x3;
// DrawIconEx: the mask ANDed, then the image XORed (DI_NORMAL); an icon
// with alpha blends instead. A width or height of 0 takes the icon's own;
// a flicker-free brush fills the rectangle first.
bool pf_draw_icon_ex(HDC dc, int32_t x, int32_t y, HICON icon, int32_t width, int32_t height, uint32_t step,
                     HBRUSH flicker_free, uint32_t flags);

constexpr uint32_t PF_IMAGE_BITMAP = 0;
constexpr uint32_t PF_IMAGE_ICON = 1;
constexpr uint32_t PF_LR_MONOCHROME = 0x1;
constexpr uint32_t PF_LR_COPYRETURNORG = 0x4;
constexpr uint32_t PF_LR_COPYDELETEORG = 0x8;
constexpr uint32_t PF_LR_CREATEDIBSECTION = 0x2000;
// CopyImage of a bitmap (LR_CREATEDIBSECTION gives a 32-bit DIB section)
// or an icon, at width by height (0: the image's own), stretched by
// nearest pixel.
uint32_t pf_copy_image(uint32_t image, uint32_t type, int32_t width, int32_t height, uint32_t flags);

}  // namespace kx
