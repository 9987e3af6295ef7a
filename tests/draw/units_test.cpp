// Interface units at 96 and 144 dots per inch: the screen's resolution comes
// from the platform (the headless screen set by the test), never assumed,
// and the factors are multiplied in their stated order.

#include "draw/kx_units.h"

#include "platform/gdi/pf_gdi.h"
#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Units, LengthsFollowTheScreenAndTheControlFontSize)
{
    struct Row {
        const char* note;
        int dpi;
        double font_size;
        int one_unit;         // points_to_pixels(none, 1.0)
        int hairline;
        int sizable;          // SizableBorderThickness 0.25
        int fixed;            // StaticBorderThickness 0.25
        int one_line;         // line_units_to_pixels(none, 1.0), GapFactor 0.25
        int wheel;            // three lines a notch
    };
    const Row rows[] = {
        // 96 x 9 x 0.01388888888889 = 12.00000000000096; 0.067 units are
        // 0.804 pixels, raised to 1; 3.30 and 2.70 truncate.
        {"96 dpi, 9 points", 96, 9.0, 12, 1, 3, 2, 4, 36},
        // 18.0000000000014; 1.206; 4.95 and 4.05; 5.4 rounds to 5.
        {"144 dpi, 9 points", 144, 9.0, 18, 1, 4, 4, 5, 54},
        {"96 dpi, 12 points", 96, 12.0, 16, 1, 4, 3, 5, 48},
        {"144 dpi, 15 points", 144, 15.0, 30, 2, 8, 6, 9, 90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawWorld world(row.dpi, row.font_size);
        EXPECT_EQ(points_to_pixels(nullptr, 1.0), row.one_unit);
        EXPECT_EQ(DeviceContext::hairline_width(nullptr), row.hairline);
        EXPECT_EQ(kxs_window_border_thickness_sizable_get(), row.sizable);
        EXPECT_EQ(kxs_window_border_thickness_static_get(), row.fixed);
        EXPECT_EQ(line_units_to_pixels(nullptr, 1.0), row.one_line);
        EXPECT_EQ(wheel_scroll_pixels(1.0), row.wheel);
    }
}

TEST(Units, TheConstantAndTheOrderOfOperationsAreKept)
{
    DrawWorld world(96, 9.0);
    // Not 12.0: the stored constant sits a hair above 1/72.
    EXPECT_EQ(points_to_pixels_f(nullptr, 1.0), 96.0 * 1.0 * 9.0 * 0.01388888888889);
    EXPECT_GT(points_to_pixels_f(nullptr, 1.0), 12.0);
    EXPECT_EQ(line_height_factor(), 0.25 * 1.2);
}

TEST(Units, ADeviceContextAddsItsVerticalScale)
{
    DrawWorld world(96, 9.0);
    DeviceContext dc;
    dc.hdc_adopt(pf_create_compatible_dc(0));
    EXPECT_EQ(points_to_pixels(&dc, 1.0), 12);
    dc.twips_mapping_set(); // 15 units a pixel
    EXPECT_EQ(points_to_pixels(&dc, 1.0), 180);
    // Lines round through the horizontal scale: 3.6 pixels are 54 units.
    EXPECT_EQ(line_units_to_pixels(&dc, 1.0), 54);
    EXPECT_EQ(DeviceContext::hairline_width(&dc), 12) << "0.804 pixels are 12.06 units";
    EXPECT_EQ(dc.small_gap_get(), 28) << "0.16 units: 1.92 pixels, 28.8 units";
}

TEST(Units, BorderThicknessesAreClamped)
{
    struct Row {
        const char* note;
        double sizable;
        double fixed;
        int sizable_px;
        int fixed_px;
    };
    const Row rows[] = {
        {"nothing gives the thinnest border", 0.0, 0.0, 1, 1},
        {"very thick borders stop at 100 and 80", 50.0, 50.0, 100, 80},
        {"negative values give 1", -2.0, -2.0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawWorld world(96, 9.0);
        DrawWorld::set(SETTING_ID_SIZABLE_BORDER_THICKNESS, Var(row.sizable));
        DrawWorld::set(SETTING_ID_STATIC_BORDER_THICKNESS, Var(row.fixed));
        EXPECT_EQ(kxs_window_border_thickness_sizable_get(), row.sizable_px);
        EXPECT_EQ(kxs_window_border_thickness_static_get(), row.fixed_px);
    }
}

TEST(Units, ControlEdgeOnTheMeasuringSurface)
{
    struct Row {
        const char* note;
        int dpi;
        double border;
        int expected;
    };
    const Row rows[] = {
        {"96 dpi, 0.35: 1.72 truncated", 96, 0.35, 1},
        {"96 dpi, 1.0: 4.92 truncated", 96, 1.0, 4},
        {"144 dpi, 1.0: 7.38 truncated", 144, 1.0, 7},
        {"no border still draws one pixel", 96, 0.0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawWorld world(row.dpi, 9.0);
        DrawWorld::set(SETTING_ID_BORDER_THICKNESS, Var(row.border));
        EXPECT_EQ(control_edge_width(), row.expected);
    }
}

TEST(Units, DefaultFontsFromTheSettings)
{
    struct Row {
        const char* note;
        double size;
        bool bold;
        bool italic;
        int charset;
        double expected_size;
        uint32_t expected_style;
        uint32_t expected_charset;
    };
    const Row rows[] = {
        {"plain", 9.0, false, false, 1, 9.0, 0, 1},
        {"bold and italic", 10.5, true, true, 0, 10.5, FONT_BOLD | FONT_ITALIC, 0},
        {"a huge size stops at 200", 500.0, false, false, 1, 200.0, 0, 1},
        {"a tiny size stops at 2", 1.0, false, true, 1, 2.0, FONT_ITALIC, 1},
        {"a negative character set gives DEFAULT_CHARSET", 9.0, false, false, -5, 9.0, 0, 1},
        {"another character set is kept", 9.0, false, false, 204, 9.0, 0, 204},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawWorld world(96, row.size);
        DrawWorld::set(SETTING_ID_CONTROL_FONT_BOLD, Var(row.bold));
        DrawWorld::set(SETTING_ID_CONTROL_FONT_ITALICS, Var(row.italic));
        DrawWorld::set(SETTING_ID_CONTROL_FONT_CHARSET, Var(row.charset));
        DrawWorld::set(SETTING_ID_CONTROL_FONT_FACE, Var(String::from_cstr("Liberation Sans")));
        FontDescriptor d;
        d.orientation = 900;
        d.escapement = 450;
        FontDescriptor::control_default_fill(d);
        EXPECT_TRUE(d.face.equals_cstr("Liberation Sans"));
        EXPECT_EQ(d.size, row.expected_size);
        EXPECT_EQ(d.style, row.expected_style);
        EXPECT_EQ(d.charset, row.expected_charset);
        EXPECT_EQ(d.orientation, 900) << "left as it was";
        EXPECT_EQ(d.escapement, 450);
    }
}

TEST(Units, MenuFontAndMenuBarStyle)
{
    DrawWorld world(96, 9.0);
    DrawWorld::set(SETTING_ID_MENU_FONT_FACE, Var(String::from_cstr("DejaVu Sans")));
    DrawWorld::set(SETTING_ID_CONTROL_FONT_BOLD, Var(true));
    FontDescriptor d;
    d.charset = 77;
    FontDescriptor::menu_default_fill(d, 1.5);
    EXPECT_TRUE(d.face.equals_cstr("DejaVu Sans"));
    // (MenuFontSize 0.25 x 3 + 0.25) x 9 x 1.08 = 9.72 points, x 1.5.
    EXPECT_DOUBLE_EQ(d.size, 9.72 * 1.5);
    EXPECT_EQ(d.style, FONT_BOLD);
    EXPECT_EQ(d.charset, 77u) << "left as it was";
    FontDescriptor::menu_default_fill(d, 100.0);
    EXPECT_EQ(d.size, 200.0);

    EXPECT_EQ(menubar_font_style(), 0u);
    DrawWorld::set(SETTING_ID_MENUBAR_FONT_BOLD, Var(true));
    EXPECT_EQ(menubar_font_style(), FONT_BOLD);
    DrawWorld::set(SETTING_ID_MENUBAR_FONT_ITALICS, Var(true));
    EXPECT_EQ(menubar_font_style(), FONT_BOLD | FONT_ITALIC);
}

TEST(Units, FontDescriptorsCompareFacesWithoutCase)
{
    FontDescriptor a, b;
    a.face = String::from_cstr("Arial");
    b.face = String::from_cstr("ARIAL");
    EXPECT_TRUE(a == b);
    b.size = 10.5;
    EXPECT_TRUE(a != b);
    b.size = a.size;
    b.style = FONT_ROTATE_90;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(b.is_vertical());
    b.style = FONT_ROTATE_180;
    EXPECT_FALSE(b.is_vertical());
    b.style = FONT_ROTATE_270 | FONT_BOLD;
    EXPECT_TRUE(b.is_vertical());
    struct Row {
        int code;
        int back;
        uint32_t bits;
    };
    const Row rows[] = {{97, 97, FONT_CENTRED}, {98, 98, FONT_RIGHT}, {96, 96, 0}, {99, 96, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        FontDescriptor f;
        f.style = FONT_BOLD | FONT_RIGHT;
        f.justification_set(row.code);
        EXPECT_EQ(f.style & FONT_JUSTIFICATION_MASK, row.bits);
        EXPECT_EQ(f.style & FONT_BOLD, FONT_BOLD);
        EXPECT_EQ(f.justification_get(), row.back);
    }
}

} // namespace
} // namespace kx
