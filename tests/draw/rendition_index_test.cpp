// A long rendition painted from its middle: the paint starts at the first
// artifact that can reach the clip box, so it must carry the colours, font,
// pen and brush set far before, and find artifacts added since the last
// paint. The picture must be the one the same lines give alone.

#include "draw/kx_rendition.h"

#include "tests/draw/font_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kx {
namespace {

std::vector<uint32_t> pixels(const FontWorld& w)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < w.surface.height(); ++y)
        for (int x = 0; x < w.surface.width(); ++x)
            out.push_back(w.surface.pixel(x, y));
    return out;
}

// The state artifacts, then lines first..last of 12-pixel rows, each a
// text run and a filled box beside it.
void lines_add(Rendition& r, int first, int last, bool state)
{
    if (state) {
        r.font_set(FontDescriptor("DejaVu Sans", FONT_BOLD, 8));
        r.text_colour_add(0x0000C0);
        r.pen_add(0, 0x00A000, 1);
        r.brush_add(BRUSH_SOLID, 0xC08000);
    }
    for (int i = first; i <= last; ++i) {
        const std::string t = "row " + std::to_string(i);
        const int y = i * 12;
        r.text_add(Rect(2, y, 60, y + 11), t.c_str(), int(t.size()), nullptr, 0);
        r.rect_add(Rect(70, y + 2, 79, y + 9));
    }
}

TEST(RenditionIndex, MiddleOfALongDocumentAsTheLinesAlone)
{
    FontWorld whole(120, 60), alone(120, 60);
    Rendition long_doc, short_doc;
    lines_add(long_doc, 0, 4999, true);
    lines_add(short_doc, 2000, 2010, true);
    for (Rendition* r : {&long_doc, &short_doc})
        r->scroll = Point(0, 2000 * 12 + 5);
    long_doc.paint(&whole.dc);
    short_doc.paint(&alone.dc);
    const std::vector<uint32_t> got = pixels(whole);
    EXPECT_EQ(got, pixels(alone));
    EXPECT_NE(std::count(got.begin(), got.end(), 0xFFFFFFu), int(got.size())) << "something was drawn";

    // Artifacts added after a paint are found by the next one.
    FontWorld later(120, 60);
    Rendition grown;
    lines_add(grown, 0, 10, true);
    grown.scroll = Point(0, 2000 * 12 + 5);
    grown.paint(&later.dc);
    const std::vector<uint32_t> blank = pixels(later);
    EXPECT_EQ(std::count(blank.begin(), blank.end(), 0xFFFFFFu), 120 * 60);
    lines_add(grown, 11, 4999, false);
    grown.paint(&later.dc);
    EXPECT_EQ(pixels(later), pixels(alone));
}

} // namespace
} // namespace kx
