#pragma once
// The plain values of the drawing layer: points, sizes, rectangles, colours
// and the handles of drawing objects, shaped as GDI's are so that the
// framework can speak in GDI's terms.

#include <cstdint>

namespace kx {

// 0x00BBGGRR, as GDI's COLORREF.
using COLORREF = uint32_t;

constexpr COLORREF pf_rgb(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t pf_red(COLORREF c) { return uint8_t(c); }
constexpr uint8_t pf_green(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t pf_blue(COLORREF c) { return uint8_t(c >> 16); }

// GDI's CLR_INVALID: what a failed colour call answers.
constexpr COLORREF PF_CLR_INVALID = 0xFFFFFFFFu;

struct PfPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const PfPoint&, const PfPoint&) = default;
};

struct PfSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const PfSize&, const PfSize&) = default;
};

// Right and bottom are exclusive, as in every GDI call.
struct PfRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const PfRect&, const PfRect&) = default;
};

// Handles of drawing objects. 0 is no object. A handle carries its object's
// kind in its top byte and a reuse count beside the slot number, so a handle
// of a deleted object is refused (error 6) rather than reaching another
// object that took its slot.
using HGDIOBJ = uint32_t;
using HDC = uint32_t;
using HPEN = uint32_t;
using HBRUSH = uint32_t;
using HFONT = uint32_t;
using HRGN = uint32_t;
using HBITMAP = uint32_t;
using HICON = uint32_t;

// Object kinds, numbered as GDI's GetObjectType answers them.
constexpr uint32_t PF_OBJ_PEN = 1;
constexpr uint32_t PF_OBJ_BRUSH = 2;
constexpr uint32_t PF_OBJ_DC = 3;
constexpr uint32_t PF_OBJ_FONT = 6;
constexpr uint32_t PF_OBJ_BITMAP = 7;
constexpr uint32_t PF_OBJ_REGION = 8;
constexpr uint32_t PF_OBJ_MEMDC = 10;
constexpr uint32_t PF_OBJ_EXTPEN = 11;
// Icons are not GDI objects on Windows (USER owns them); here they share
// the handle table under a kind of their own, below 64 so that a kind set
// (kind_bit) can name it.
constexpr uint32_t PF_OBJ_ICON = 0x3F;

}  // namespace kx
