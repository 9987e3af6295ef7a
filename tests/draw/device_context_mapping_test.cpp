// Scaling between device pixels and logical units, window origins, mapping
// modes and the interface gap, on headless memory DCs at 96, 144 and 300
// dots per inch (a memory DC compatible with the screen has the screen's
// resolution, as a printer's has its own).

#include "draw/kx_device_context.h"

#include "platform/gdi/pf_gdi.h"
#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

enum class Mapping { none, twips, extents };

struct MappingSetup {
    int dpi;
    Mapping mapping;
    Size viewport; // for Mapping::extents
    Size window;
};

// A device context over a new memory DC at the setup's resolution, mapped
// as it says. The world lives as long as the context.
struct Mapped {
    explicit Mapped(const MappingSetup& s) : world(s.dpi)
    {
        dc.hdc_adopt(pf_create_compatible_dc(0));
        if (s.mapping == Mapping::twips) {
            dc.twips_mapping_set();
        } else if (s.mapping == Mapping::extents) {
            dc.mapping_mode_anisotropic();
            dc.mapping_extents_set(s.viewport, s.window);
        }
    }
    DrawWorld world;
    DeviceContext dc;
};

TEST(DeviceContextMapping, TwipsAndExtentsGiveTheScalesUnitsAndFactor)
{
    struct Row {
        const char* note;
        MappingSetup setup;
        double scale;
        int unit;
        double factor;
    };
    const Row rows[] = {
        {"twips at 300 dpi: 1440 / 300", {300, Mapping::twips, {}, {}}, 4.8, 5, 20.0},
        {"twips at 96 dpi: 1440 / 96", {96, Mapping::twips, {}, {}}, 15.0, 15, 20.0},
        {"twips at 144 dpi: 1440 / 144", {144, Mapping::twips, {}, {}}, 10.0, 10, 20.0},
        {"extents 96 to 192: two units a pixel", {96, Mapping::extents, {96, 96}, {192, 192}}, 2.0, 2, 96 * 0.01388888888889},
        {"extents shrinking: a unit never below 1", {96, Mapping::extents, {96, 96}, {48, 48}}, 0.5, 1, 96 * 0.01388888888889},
        {"no mapping: the identity", {96, Mapping::none, {}, {}}, 1.0, 1, 96 * 0.01388888888889},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Mapped m(row.setup);
        EXPECT_EQ(m.dc.scaling_get(), row.setup.mapping != Mapping::none);
        EXPECT_DOUBLE_EQ(m.dc.x_scale_get(), row.scale);
        EXPECT_DOUBLE_EQ(m.dc.y_scale_get(), row.scale);
        EXPECT_EQ(m.dc.units_get(), Size(row.unit, row.unit));
        EXPECT_DOUBLE_EQ(m.dc.factor_get(), row.factor);
    }
}

TEST(DeviceContextMapping, ConversionsRoundHalvesAwayFromZero)
{
    enum Op { point_scale, point_unscale, rect_scale_edges, rect_scale, rect_unscale_outer };
    struct Row {
        const char* note;
        MappingSetup setup;
        Op op;
        Rect in; // a point is (left, top)
        Rect out;
    };
    const MappingSetup twips300{300, Mapping::twips, {}, {}};
    const MappingSetup two{96, Mapping::extents, {96, 96}, {192, 192}};
    const MappingSetup plain{96, Mapping::none, {}, {}};
    const Row rows[] = {
        {"twips at 300 dpi: 10 pixels are 48 units", twips300, point_scale, {10, 10, 0, 0}, {48, 48, 0, 0}},
        {"twips at 300 dpi: 48 units are 10 pixels", twips300, point_unscale, {48, 48, 0, 0}, {10, 10, 0, 0}},
        {"twips at 300 dpi: each edge by itself", twips300, rect_scale_edges, {1, 2, 3, 4}, {5, 10, 14, 19}},
        {"scales 2.0: 7 and -7 halve away from zero", two, point_unscale, {7, -7, 0, 0}, {4, -4, 0, 0}},
        {"scales 2.0: every edge divided", two, rect_scale, {1, 3, -1, -3}, {1, 2, -1, -2}},
        {"scales 2.0: the outer rectangle covers the area", two, rect_unscale_outer, {1, 1, 5, 5}, {0, 0, 3, 3}},
        {"scales 2.0: negative edges round outward", two, rect_unscale_outer, {-3, -3, -1, -1}, {-2, -2, 0, 0}},
        {"no scaling: points unchanged", plain, point_scale, {7, -7, 0, 0}, {7, -7, 0, 0}},
        {"no scaling: rectangles unchanged", plain, rect_unscale_outer, {1, 1, 5, 5}, {1, 1, 5, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Mapped m(row.setup);
        Rect r = row.in;
        Point p(row.in.left, row.in.top);
        switch (row.op) {
        case point_scale:
            m.dc.point_scale(p);
            r.set(p.x, p.y, 0, 0);
            break;
        case point_unscale:
            m.dc.point_unscale(p);
            r.set(p.x, p.y, 0, 0);
            break;
        case rect_scale_edges:
            m.dc.rect_scale_edges(r);
            break;
        case rect_scale:
            m.dc.rect_scale(r);
            break;
        case rect_unscale_outer:
            m.dc.rect_unscale_outer(r);
            break;
        }
        EXPECT_EQ(r, row.out) << rect_text(r);
    }
}

TEST(DeviceContextMapping, LengthConversions)
{
    Mapped two({96, Mapping::extents, {96, 96}, {192, 192}});
    EXPECT_EQ(two.dc.y_scale(5), 10);
    EXPECT_EQ(two.dc.x_unscale(5), 3) << "2.5 rounds away from zero";
    EXPECT_EQ(two.dc.y_unscale(-5), -3);
    EXPECT_EQ(two.dc.x_scale_round(1.25), 3) << "2.5 rounds up";
    EXPECT_EQ(DeviceContext::x_scale_round(nullptr, 2.5), 3);
    EXPECT_EQ(DeviceContext::x_scale_round(nullptr, -2.5), -3);
    EXPECT_DOUBLE_EQ(two.dc.factor_scale(10.0), 10.0 * 96 * 0.01388888888889);
    two.dc.factor_set(0.0);
    EXPECT_EQ(two.dc.factor_get(), 0.00001) << "never below the floor";
    double x = 0, y = 0;
    two.dc.scales_get(&x, nullptr);
    two.dc.scales_get(nullptr, &y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 2.0);

    Mapped plain({96, Mapping::none, {}, {}});
    EXPECT_EQ(plain.dc.y_scale(5), 5);
    EXPECT_EQ(plain.dc.x_unscale(5), 5);
    EXPECT_EQ(plain.dc.x_scale_round(2.5), 3);
}

TEST(DeviceContextMapping, AnExtentWithoutWidthLeavesTheScales)
{
    Mapped two({96, Mapping::extents, {96, 96}, {192, 192}});
    two.dc.scale_set(Size(0, 96), Size(10, 10));
    EXPECT_EQ(two.dc.x_scale_get(), 2.0);
    two.dc.scale_set(Size(96, -1), Size(10, 10));
    EXPECT_EQ(two.dc.y_scale_get(), 2.0);
}

TEST(DeviceContextMapping, WindowOriginsStackAndComeBack)
{
    Mapped m({96, Mapping::none, {}, {}});
    DeviceContext& dc = m.dc;
    EXPECT_EQ(dc.window_origin_pop(), Point(0, 0)) << "an empty stack answers the current origin";
    EXPECT_EQ(dc.window_origin_push(Point(10, 20)), Point(0, 0));
    EXPECT_EQ(dc.window_origin_push(Point(30, 40)), Point(10, 20));
    dc.window_origin_save();
    EXPECT_EQ(dc.origin_depth(), 3);
    EXPECT_EQ(dc.window_origin_get(), Point(30, 40));
    EXPECT_EQ(dc.window_origin_pop(), Point(30, 40));
    EXPECT_EQ(dc.window_origin_pop(), Point(10, 20));
    EXPECT_EQ(dc.window_origin_get(), Point(10, 20));
    EXPECT_EQ(dc.window_origin_pop(), Point(0, 0));
    EXPECT_EQ(dc.window_origin_get(), Point(0, 0));
    EXPECT_EQ(dc.origin_depth(), 0);
    dc.window_origin_set(Point(3, 4));
    EXPECT_EQ(dc.window_origin_pop(), Point(3, 4)) << "the current origin, left as it is";
    EXPECT_EQ(dc.window_origin_get(), Point(3, 4));
    EXPECT_EQ(dc.window_origin_reset(), Point(3, 4));
    EXPECT_EQ(dc.window_origin_get(), Point(0, 0));
}

TEST(DeviceContextMapping, OriginsInDevicePixelsFollowTheScale)
{
    Mapped two({96, Mapping::extents, {96, 96}, {192, 192}});
    DeviceContext& dc = two.dc;
    // 5 pixels are 10 units; the previous origin comes back in pixels.
    EXPECT_EQ(dc.origin_push(5, 6), Point(0, 0));
    EXPECT_EQ(dc.window_origin_get(), Point(10, 12));
    EXPECT_EQ(dc.logical_origin_get(), Point(5, 6));
    EXPECT_EQ(dc.origin_push(1, 1), Point(5, 6));
    dc.window_origin_pop();
    Point p(20, 30);
    dc.point_offset_sub(p);
    EXPECT_EQ(p, Point(15, 24));
    dc.point_offset_add(p);
    EXPECT_EQ(p, Point(20, 30));
    Rect r(10, 10, 20, 20);
    dc.rect_origin_sub(r);
    EXPECT_EQ(r, Rect(5, 4, 15, 14));
    dc.rect_origin_add(r);
    EXPECT_EQ(r, Rect(10, 10, 20, 20));
    // Logical units to device pixels: scaled, then the origin taken off.
    Rect d(20, 20, 40, 40);
    dc.rect_to_device(d);
    EXPECT_EQ(d, Rect(5, 4, 15, 14));
    Point q(20, 20);
    dc.point_to_device(q);
    EXPECT_EQ(q, Point(5, 4));
}

TEST(DeviceContextMapping, OriginsOfATwipsContextAt300Dpi)
{
    Mapped m({300, Mapping::twips, {}, {}});
    DeviceContext& dc = m.dc;
    // 10 pixels are 48 twips; the origin is kept in twips.
    EXPECT_EQ(dc.origin_push(10, 10), Point(0, 0));
    EXPECT_EQ(dc.window_origin_get(), Point(48, 48));
    EXPECT_EQ(dc.logical_origin_get(), Point(10, 10));
    // 25 pixels are 120 twips; the previous origin comes back in pixels.
    EXPECT_EQ(dc.origin_push(25, 25), Point(10, 10));
    EXPECT_EQ(dc.window_origin_pop(), Point(48, 48));
    Rect r(96, 96, 143, 143);
    dc.rect_to_device(r);
    EXPECT_EQ(r, Rect(10, 10, 20, 20)) << "20 to 30 pixels, less the origin's 10";
}

TEST(DeviceContextMapping, MappingModesArePushedAndPoppedWithTheirFontLevels)
{
    Mapped m({300, Mapping::none, {}, {}});
    DeviceContext& dc = m.dc;
    const double screen_factor = dc.factor_get();
    dc.mapping_mode_pop();
    EXPECT_EQ(dc.font_cache_level_count(), 1) << "an empty stack: nothing";

    dc.mapping_mode_push();
    EXPECT_EQ(dc.font_cache_level_count(), 2);
    dc.twips_mapping_set();
    EXPECT_EQ(dc.factor_get(), 20.0);
    dc.mapping_mode_push_text();
    EXPECT_EQ(dc.font_cache_level_count(), 3);
    EXPECT_FALSE(dc.scaling_get());
    EXPECT_EQ(dc.x_scale_get(), 1.0);
    EXPECT_EQ(dc.units_get(), Size(1, 1));
    // MM_TEXT takes the measuring surface's (the screen's) factor.
    EXPECT_DOUBLE_EQ(dc.factor_get(), measure_dc_get().factor_get());

    dc.mapping_mode_pop();
    EXPECT_TRUE(dc.scaling_get()) << "the twips mapping came back";
    EXPECT_EQ(pf_get_map_mode(dc.hdc_get()), PF_MM_ANISOTROPIC);
    EXPECT_DOUBLE_EQ(dc.x_scale_get(), 4.8);
    EXPECT_EQ(dc.factor_get(), 20.0);
    EXPECT_EQ(dc.window_extent_get(), Size(1440, 1440));
    EXPECT_EQ(dc.viewport_extent_get(), Size(300, 300));
    dc.mapping_mode_pop();
    EXPECT_FALSE(dc.scaling_get());
    EXPECT_EQ(dc.factor_get(), screen_factor);
    EXPECT_EQ(dc.font_cache_level_count(), 1);
    EXPECT_EQ(dc.mapping_depth(), 0);
}

TEST(DeviceContextMapping, ASavedModeOtherThanAnisotropicComesBackAsText)
{
    Mapped m({96, Mapping::none, {}, {}});
    DeviceContext& dc = m.dc;
    pf_set_map_mode(dc.hdc_get(), PF_MM_LOMETRIC);
    dc.mapping_mode_push();
    dc.twips_mapping_set();
    dc.mapping_mode_pop();
    EXPECT_EQ(pf_get_map_mode(dc.hdc_get()), PF_MM_TEXT);
    EXPECT_FALSE(dc.scaling_get());
}

TEST(DeviceContextMapping, APopNeverRemovesTheBottomFontLevel)
{
    DrawWorld world;
    DeviceContext dc; // no HDC: the push still records, so the pop pairs
    dc.mapping_mode_push();
    EXPECT_EQ(dc.mapping_depth(), 1);
    EXPECT_EQ(dc.font_cache_level_count(), 2);
    dc.mapping_mode_pop();
    EXPECT_EQ(dc.font_cache_level_count(), 1);
    dc.mapping_mode_pop();
    EXPECT_EQ(dc.font_cache_level_count(), 1);
}

TEST(DeviceContextMapping, TheMappingOfAnotherContextIsCopied)
{
    Mapped source({96, Mapping::twips, {}, {}});
    Mapped plain({96, Mapping::none, {}, {}});
    DeviceContext copy;
    copy.hdc_adopt(pf_create_compatible_dc(0));
    copy.mapping_copy(source.dc);
    EXPECT_TRUE(copy.scaling_get());
    EXPECT_EQ(copy.x_scale_get(), 15.0);
    EXPECT_EQ(copy.factor_get(), 20.0);
    copy.mapping_copy(plain.dc);
    EXPECT_FALSE(copy.scaling_get());
    EXPECT_EQ(copy.x_scale_get(), 1.0);
}

TEST(DeviceContextMapping, PointsMappingAndRefresh)
{
    Mapped m({96, Mapping::none, {}, {}});
    DeviceContext& dc = m.dc;
    dc.points_mapping_set(Size(72, 72));
    EXPECT_DOUBLE_EQ(dc.x_scale_get(), 0.75);
    EXPECT_DOUBLE_EQ(dc.factor_get(), 72 * 0.01388888888889);
    // The extents changed behind the context's back: read them again.
    pf_set_window_ext_ex(dc.hdc_get(), 192, 192, nullptr);
    dc.scales_refresh();
    EXPECT_DOUBLE_EQ(dc.x_scale_get(), 2.0);
    dc.mapping_mode_text();
    dc.factor_set(5.0);
    dc.scales_refresh();
    EXPECT_EQ(dc.x_scale_get(), 1.0);
}

// The gap between controls: the factor's order of operations decides it.
TEST(DeviceContextMapping, TheInterfaceGap)
{
    struct Row {
        const char* note;
        int dpi;
        double font_size;
        double gap;
        int expected;
    };
    const Row rows[] = {
        {"96 dpi, size 10: 4.000000000000321 rounds up to 5, not 4", 96, 10.0, 0.25, 5},
        {"96 dpi, size 9: 3.6000000000003", 96, 9.0, 0.25, 4},
        {"144 dpi, size 10: 6.0000000000005", 144, 10.0, 0.25, 7},
        {"a font size of 0 still gives 1", 96, 0.0, 0.25, 1},
        {"a gap factor of 0 still gives 1", 96, 10.0, 0.0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawWorld world(row.dpi, row.font_size, row.gap);
        DeviceContext dc;
        dc.hdc_adopt(pf_create_compatible_dc(0));
        EXPECT_EQ(dc.line_size_x(), row.expected);
        EXPECT_EQ(dc.line_size_y(), row.expected);
        EXPECT_EQ(dc.line_size_get(), Size(row.expected, row.expected));
        EXPECT_EQ(line_size_default(), row.expected);
    }
}

} // namespace
} // namespace kx
