#pragma once
// The client's window as the display cases against the peers read it: parts
// of it as pixels, the bands of rows and columns that hold ink (text and
// pictures) against each row's own background, and the splitters' columns.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace peer_screen {

// A part of the window as the user sees it: its pixels, row by row.
struct Shot {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[size_t(y - y0) * size_t(width) + size_t(x - x0)]; }
};

inline Shot shot(Display* d, ::Window w, int x0, int y0, int width, int height)
{
    Shot s;
    XImage* image = XGetImage(d, w, x0, y0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return s;
    s.x0 = x0, s.y0 = y0, s.width = width, s.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return s;
}

inline int lum(uint32_t p) { return int((p >> 16) & 255) * 3 + int((p >> 8) & 255) * 6 + int(p & 255); }

// The colour most of a row's pixels have (sampled): its background.
inline uint32_t row_colour(const Shot& s, int x0, int x1, int y)
{
    std::vector<std::pair<uint32_t, int>> counts;
    for (int x = x0; x < x1; x += 1 + (x1 - x0) / 64) {
        const uint32_t p = s.at(x, y);
        bool found = false;
        for (auto& c : counts)
            if (c.first == p) {
                ++c.second;
                found = true;
                break;
            }
        if (!found)
            counts.emplace_back(p, 1);
    }
    std::pair<uint32_t, int> best{0, 0};
    for (const auto& c : counts)
        if (c.second > best.second)
            best = c;
    return best.first;
}

// Bands of rows (top, bottom) holding ink: pixels that stand out from the
// row's most common colour by more than a tolerance (text and pictures draw
// them; a selection's fill counts as background).
inline std::vector<std::pair<int, int>> ink_bands(const Shot& s, int x0, int x1, int y0, int y1, int min_ink = 3)
{
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y < y1; ++y) {
        const int bg = lum(row_colour(s, x0, x1, y));
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += std::abs(lum(s.at(x, y)) - bg) > 300 ? 1 : 0;
        if (n < min_ink)
            continue;
        if (!out.empty() && y - out.back().second <= 1)
            out.back().second = y;
        else
            out.emplace_back(y, y);
    }
    return out;
}

// Whether a pixel is ink against its row's colour at x0.
inline bool inked(const Shot& s, int x0, int x, int y) { return std::abs(lum(s.at(x, y)) - lum(s.at(x0, y))) > 300; }

// The columns of the splitters: dark vertical lines crossing a row near the
// window's foot, inside its frame, and running up from it for at least
// `tall` rows (a control's frame or a glyph on that row is no splitter).
inline std::vector<int> splitter_columns(const Shot& s, int y, int tall = 60)
{
    std::vector<int> out;
    for (int x = s.x0 + 12; x < s.x0 + s.width - 12; ++x) {
        if (lum(s.at(x, y)) >= 1500 || (!out.empty() && x - out.back() <= 8))
            continue;
        bool line = true;
        for (int k = 1; k < tall && line; ++k)
            line = y - k > s.y0 && lum(s.at(x, y - k)) < 1500;
        if (line)
            out.push_back(x);
    }
    return out;
}

// The top of the splitter drawn at column x: from row y up, as far as its
// colour goes. The list/preview splitter starts below the pane's bars.
inline int splitter_top(const Shot& s, int x, int y)
{
    const uint32_t colour = s.at(x, y);
    while (y > s.y0 && s.at(x, y - 1) == colour)
        --y;
    return y;
}

// The ink's first and last column in a band of rows.
inline std::pair<int, int> ink_columns(const Shot& s, int x0, int x1, int y0, int y1)
{
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (inked(s, x0, x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace peer_screen
