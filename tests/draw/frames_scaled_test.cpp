// The frames on a device context that maps each logical unit to one and a
// half device pixels, as a 96-dpi layout drawn at 144 dpi: the strips
// cover whole device pixels, meet without gaps, and keep their order.

#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/support/surface_world.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

struct Scaled : SurfaceWorld {
    explicit Scaled(bool scaled) : SurfaceWorld(60, 60, 0xFFFFFF, scaled ? 144 : 96)
    {
        DrawWorld::set(SETTING_ID_ENHANCED_BORDERS, Var(false));
        if (scaled) {
            dc.mapping_mode_anisotropic();
            dc.mapping_extents_set(Size(3, 3), Size(2, 2));
        }
    }
    // The colours down column x as letters.
    std::string column(int x, int from, int to, uint32_t light, uint32_t dark) const
    {
        std::string out;
        for (int y = from; y <= to; ++y) {
            const uint32_t c = rgb(surface.pixel(x, y));
            out += c == light ? 'L' : c == dark ? 'D' : c == 0 ? '#' : c == 0x808080 ? 'G' : c == 0xFFFFFF ? '.' : '?';
        }
        return out;
    }
};

TEST(FramesScaled, StripsWidenByWholeDevicePixels)
{
    const uint32_t grey = 0x808080;
    const uint32_t light = Color(grey).lightened(0.15).value, dark = Color(grey).lightened(-0.15).value;
    struct Row {
        const char* note;
        uint32_t flags;
        int width;
        const char* at96;  // down the middle column, device rows 0 to 15
        const char* at144; // device rows 0 to 22: the same logical rows
    };
    // Logical row 2 begins at device row 3 and logical row 13 ends at device
    // row 20; a unit is one and a half device pixels, so the rounding of
    // the edges gives a one-unit strip two pixels or one, and a two-unit
    // strip three pixels on every side.
    const Row rows[] = {
        {"width 1", 0, 1, "..L..........D..", "...LL...............D.."},
        {"width 2", 0, 2, "..LL........DD..", "...LLL............DDD.."},
        {"the black edge takes a unit of the width", FRAME_BLACK_EDGE, 2, "..#L........D#..", "...##L............DD#.."},
        {"sunken", FRAME_SUNKEN, 2, "..DD........LL..", "...DDD............LLL.."},
    };
    for (const Row& row : rows) {
        for (bool scaled : {false, true}) {
            SCOPED_TRACE(std::string(row.note) + (scaled ? " at 144" : " at 96"));
            Scaled s(scaled);
            ASSERT_TRUE(s.dc.frame_3d_draw(Rect(2, 2, 21, 13), grey, row.flags, row.width));
            const int x = scaled ? 17 : 11;
            EXPECT_EQ(s.column(x, 0, scaled ? 22 : 15, light, dark), scaled ? row.at144 : row.at96);
        }
    }
}

TEST(FramesScaled, DividerWedgesCoverEveryDevicePixel)
{
    // An outset divider of 4 x 6 units leaves no white pixel inside its
    // 6 x 9 device pixels.
    const uint32_t grey = 0x808080;
    Scaled s(true);
    ASSERT_TRUE(s.dc.divider_draw(2, grey, Rect(2, 2, 5, 7)));
    int white = 0;
    for (int y = 3; y < 12; ++y)
        for (int x = 3; x < 9; ++x)
            white += s.surface.pixel(x, y) == 0xFFFFFF;
    EXPECT_EQ(white, 0);
    EXPECT_EQ(s.surface.pixel(9, 6), 0xFFFFFFu);
    EXPECT_EQ(s.surface.pixel(6, 12), 0xFFFFFFu);
}

} // namespace
} // namespace kx
