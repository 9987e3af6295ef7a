#pragma once
// A small memory DC for drawing tests: a 32-bit bitmap of its own, white
// to begin with, and its pixels read back as a picture of characters; and
// regions' pixels read back the same way.

#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"

namespace kx::test {

constexpr COLORREF white = 0xFFFFFF;
constexpr COLORREF black = 0x000000;
constexpr COLORREF red = pf_rgb(255, 0, 0);
constexpr COLORREF green = pf_rgb(0, 255, 0);
constexpr COLORREF blue = pf_rgb(0, 0, 255);
constexpr COLORREF gray = pf_rgb(128, 128, 128);

// A memory DC with a bitmap of its own selected (32 bits unless told,
// 1 for monochrome), its pixels as the bitmap was made.
struct BitmapDc {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old_bitmap = 0;

    BitmapDc(int32_t w, int32_t h, uint32_t bits = 32) {
        dc = pf_create_compatible_dc(0);
        bitmap = pf_create_bitmap(w, h, 1, bits, nullptr);
        old_bitmap = pf_select_object(dc, bitmap);
    }
    ~BitmapDc() {
        pf_select_object(dc, old_bitmap);
        pf_delete_object(bitmap);
        pf_delete_dc(dc);
    }
    BitmapDc(const BitmapDc&) = delete;
    BitmapDc& operator=(const BitmapDc&) = delete;
};

struct DrawCanvas : BitmapDc {
    int32_t width = 0;
    int32_t height = 0;

    DrawCanvas(int32_t w, int32_t h, COLORREF background = white) : BitmapDc(w, h), width(w), height(h) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pf_set_pixel_v(dc, x, y, background);
    }
    // The stock pen and brush back in, so that the ones a test selected can
    // go before the DC does.
    ~DrawCanvas() {
        pf_select_object(dc, pf_get_stock_object(PF_BLACK_PEN));
        pf_select_object(dc, pf_get_stock_object(PF_WHITE_BRUSH));
    }
    DrawCanvas(const DrawCanvas&) = delete;
    DrawCanvas& operator=(const DrawCanvas&) = delete;

    COLORREF at(int32_t x, int32_t y) const { return pf_get_pixel(dc, x, y); }

    // The canvas as rows of characters: '.' for white, the given character
    // for each given colour, '?' for any other.
    std::vector<std::string> picture(const std::vector<std::pair<char, COLORREF>>& inks) const {
        std::vector<std::string> rows;
        for (int32_t y = 0; y < height; ++y) {
            std::string row;
            for (int32_t x = 0; x < width; ++x) {
                const COLORREF c = at(x, y);
                char ch = c == white ? '.' : '?';
                for (const auto& [mark, ink] : inks)
                    if (c == ink) ch = mark;
                row += ch;
            }
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::string> picture() const { return picture({{'#', black}}); }

    // Every pixel, to compare a state with a later one.
    std::vector<COLORREF> pixels() const {
        std::vector<COLORREF> all;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) all.push_back(at(x, y));
        return all;
    }
};

// Selects an object for the life of the holder and deletes it afterwards.
struct Selected {
    HDC dc;
    HGDIOBJ object;
    HGDIOBJ old;
    Selected(HDC d, HGDIOBJ o) : dc(d), object(o), old(pf_select_object(d, o)) {}
    ~Selected() {
        pf_select_object(dc, old);
        pf_delete_object(object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
};

// Deletes the regions a test makes.
struct Regions {
    std::vector<HRGN> all;
    HRGN operator()(HRGN r) {
        all.push_back(r);
        return r;
    }
    ~Regions() {
        for (HRGN r : all)
            if (r) pf_delete_object(r);
    }
};

// The region's pixels within (x0, y0, x0 + w, y0 + h), a row a string, 'X'
// inside.
inline std::vector<std::string> region_pixels(HRGN region, int32_t w, int32_t h, int32_t x0 = 0, int32_t y0 = 0) {
    std::vector<std::string> rows;
    for (int32_t y = y0; y < y0 + h; ++y) {
        std::string row;
        for (int32_t x = x0; x < x0 + w; ++x) row += pf_pt_in_region(region, x, y) ? 'X' : '.';
        rows.push_back(row);
    }
    return rows;
}

}  // namespace kx::test
