// The pie chart headless: fractions and angles, the legend texts with
// their placeholders, the palette past its end, the legend font's shrink
// limits, rendering at 400 x 300 with its pixels probed (slices where
// their angles put them, the uncut disc, white legend ground) and the
// on-screen layout restored, and the hover pop-out on the test clock.

#include "dialogs/kx_pie_chart.h"

#include "draw/image/kx_dib.h"
#include "tests/controls/controls_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kx {
namespace {

using namespace controls_world;

std::string pie_utf8(const String& s)
{
    std::string out;
    for (int i = 0; i < s.length / 2; ++i)
        out.push_back(char(s.data_w()[i]));
    return out;
}

struct PieRgb {
    int r, g, b;
};

// The colour at (x, y) of a rendered chart as R, G, B.
PieRgb pie_pixel(const DIB& d, int x, int y)
{
    const Color c(d.colour_at(x, y));
    return PieRgb{c.red(), c.green(), c.blue()};
}

class PieChartTest : public ControlsTest {
public:
    void TearDown() override
    {
        chart.parent_set(nullptr);
        ControlsTest::TearDown();
    }
    OwnerDrawnControl chart;
};

TEST_F(PieChartTest, FractionsAndAngles)
{
    struct Case {
        std::vector<double> values;
        std::vector<double> fractions;
    } cases[] = {
        {{1, 1, 2}, {0.25, 0.25, 0.5}},
        {{0, 0, 0, 0}, {0.25, 0.25, 0.25, 0.25}},
        {{5}, {1.0}},
        {{3, -1, 1}, {1.0, -1.0 / 3, 1.0 / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        OwnerDrawnControl pie;
        for (double v : c.values)
            pie.slice_add(u"x", v);
        pie.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(pie.slices[i]->fraction, c.fractions[i], 1e-9) << i;
    }
    OwnerDrawnControl pie;
    pie.slice_add(u"a", 1);
    pie.slice_add(u"b", 1);
    pie.slice_add(u"c", 2);
    pie.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
    EXPECT_DOUBLE_EQ(pie.slices[0]->start_angle, 0.0);
    EXPECT_DOUBLE_EQ(pie.slices[1]->start_angle, 90.0);
    EXPECT_DOUBLE_EQ(pie.slices[2]->start_angle, 180.0);
    EXPECT_DOUBLE_EQ(pie.slices[2]->end_angle, 360.0);
}

TEST_F(PieChartTest, NegativeValueKeepsRowButNoSlice)
{
    chart.slice_add(u"up", 3);
    chart.slice_add(u"down", -1);
    chart.slice_add(u"rest", 1);
    chart.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
    EXPECT_EQ(chart.slices[1]->region.handle, HRGN(0));
    EXPECT_FALSE(chart.slices[1]->row.is_empty());
    // The slice after it starts where the first ended.
    EXPECT_DOUBLE_EQ(chart.slices[2]->start_angle, chart.slices[0]->end_angle);
}

TEST_F(PieChartTest, LegendPlaceholders)
{
    struct Case {
        const char16_t* label;
        double value;
        int decimals;
        const char* legend;
    } cases[] = {
        {u"%p%", 1, 0, " 25"},
        {u"Share %p% %", 3, 0, " Share 75 %"},
        {u"%v% mails", 1234567.891, 2, " 1,234,567.89 mails"},
        {u"%v%", 999, 0, " 999"},
        {u"%v%/%v%", 1000, 1, " 1,000.0/1,000.0"},
    };
    for (const Case& c : cases) {
        OwnerDrawnControl pie;
        pie.decimals = c.decimals;
        pie.slice_add(c.label, c.value);
        // The rest of the total makes the first slice's share a quarter or
        // three quarters.
        pie.slice_add(u"rest", c.value * (c.legend[1] == 'S' ? 1.0 / 3 : 3.0));
        pie.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
        EXPECT_EQ(pie_utf8(pie.slices[0]->legend), c.legend);
    }
}

TEST_F(PieChartTest, PaletteAndItsEnd)
{
    for (int i = 0; i < 23; ++i)
        chart.slice_add(u"s", 1);
    EXPECT_EQ(chart.slices[0]->color, Color(10, 120, 240));
    EXPECT_EQ(chart.slices[19]->color, Color(238, 128, 238));
    for (int i = 20; i < 23; ++i)
        EXPECT_EQ(chart.slices[size_t(i)]->color, Color(107, 142, 35)) << i;
}

TEST_F(PieChartTest, LongLabelShrinksTheLegendFontWithinItsLimits)
{
    chart.slice_add(u"short", 1);
    chart.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
    EXPECT_EQ(chart.legend_shrinks, 0);
    EXPECT_DOUBLE_EQ(chart.legend_font.size, chart.font_get().size);

    std::u16string longer(60, u'W');
    chart.slice_add(longer.c_str(), 1);
    chart.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
    EXPECT_GT(chart.legend_shrinks, 0);
    EXPECT_LE(chart.legend_shrinks, 50);
    // The last step may take it just below half; never a step past that.
    EXPECT_GT(chart.legend_font.size / 0.95, chart.font_get().size / 2.0);
    EXPECT_NEAR(chart.legend_font.size, chart.font_get().size * std::pow(0.95, chart.legend_shrinks), 1e-9);

    std::u16string endless(4000, u'W');
    chart.slice_add(endless.c_str(), 1);
    chart.layout_on(measure_dc_get(), Rect(0, 0, 39, 29));
    EXPECT_LE(chart.legend_shrinks, 50);
    EXPECT_GT(chart.legend_font.size / 0.95, chart.font_get().size / 2.0);
}

TEST_F(PieChartTest, RenderDrawsTheSlicesWhereTheirAnglesSay)
{
    chart.slice_add(u"blue %p%", 1);
    chart.slice_add(u"red", 1);
    chart.slice_add(u"green", 2);
    put(chart, Rect(0, 0, 199, 149));
    const Rect screen_pie = chart.pie_rect;

    DIB out;
    ASSERT_TRUE(chart.render(out, Size(400, 300)));
    ASSERT_EQ(out.width(), 400);
    ASSERT_EQ(out.height(), 300);
    // Laid out on the picture: a square pie of at most 300 at the left.
    // (The layout is back on the control afterwards.)
    EXPECT_EQ(chart.pie_rect, screen_pie);

    OwnerDrawnControl probe;
    probe.slice_add(u"blue %p%", 1);
    probe.slice_add(u"red", 1);
    probe.slice_add(u"green", 2);
    probe.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
    const Rect p = probe.pie_rect;
    EXPECT_LE(p.right - p.left + 1, 300);
    EXPECT_EQ(p.right - p.left, p.bottom - p.top);
    EXPECT_LT(p.right, probe.legend_area.left + 1);
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2, q = (p.right - p.left) / 4;

    // Top right quarter: the first slice (blue), bottom right: the second
    // (red), the left half: the third (green).
    const PieRgb tr = pie_pixel(out, cx + q, cy - q);
    const PieRgb br = pie_pixel(out, cx + q, cy + q);
    const PieRgb l1 = pie_pixel(out, cx - q, cy - q);
    const PieRgb l2 = pie_pixel(out, cx - q, cy + q);
    EXPECT_GT(tr.b, tr.r + 60);
    EXPECT_GT(br.r, br.g + 60);
    EXPECT_GT(l1.g, l1.r + 40);
    EXPECT_GT(l2.g, l2.b + 40);
    // Outside the circle and in the legend's empty ground: white.
    const PieRgb corner = pie_pixel(out, p.left + 2, p.top + 2);
    EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255);
    const PieRgb ground = pie_pixel(out, 399, 0);
    EXPECT_EQ(ground.r + ground.g + ground.b, 3 * 255);
    // The first legend swatch shows the first colour.
    const Rect row = probe.slices[0]->row;
    const PieRgb sw = pie_pixel(out, row.left + probe.swatch / 2, row.top + probe.swatch / 2);
    EXPECT_GT(sw.b, sw.r + 60);
}

TEST_F(PieChartTest, SingleSliceIsAWholeDisc)
{
    chart.slice_add(u"all", 7);
    DIB out;
    ASSERT_TRUE(chart.render(out, Size(400, 300)));
    OwnerDrawnControl probe;
    probe.slice_add(u"all", 7);
    probe.layout_on(measure_dc_get(), Rect(0, 0, 399, 299));
    const Rect p = probe.pie_rect;
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2, q = (p.right - p.left) / 3;
    const int points[][2] = {{0, -q}, {q, 0}, {0, q}, {-q, 0}, {q / 2, q / 2}, {-q / 2, -q / 2}};
    for (const auto& at : points) {
        const PieRgb c = pie_pixel(out, cx + at[0], cy + at[1]);
        EXPECT_GT(c.b, c.r + 60) << at[0] << "," << at[1];
    }
}

TEST_F(PieChartTest, HoverPopsTheSliceOutOnTheClock)
{
    chart.slice_add(u"one", 1);
    chart.slice_add(u"two", 3);
    put(chart, Rect(0, 0, 399, 299));
    ASSERT_GT(chart.pop_distance, 0);
    const Rect row = chart.slices[0]->row;
    chart.mouse_move(row.left + 1, row.top + 1, 0);
    EXPECT_EQ(chart.hot, 0);
    EXPECT_EQ(chart.window_requests_get() & (PIE_REQUEST_ANIMATION | PIE_REQUEST_HOT),
              PIE_REQUEST_ANIMATION | PIE_REQUEST_HOT);
    EXPECT_EQ(chart.slice_offset(0), Point(0, 0));

    // Half way: logistic(0.5) is one half, along the slice's middle (45
    // degrees: right and up).
    g_clock += 250;
    const int d = int(0.5 * chart.pop_distance);
    const Point half = chart.slice_offset(0);
    EXPECT_EQ(half, Point(int(std::lround(std::sin(M_PI / 4) * d)), int(std::lround(-std::cos(M_PI / 4) * d))));
    g_clock += 1000;
    const Point full = chart.slice_offset(0);
    EXPECT_GE(full.x, half.x);
    EXPECT_LT(full.y, 0);

    // Off the rows: the slice slides back from where it stood.
    chart.mouse_move(row.left + 1, chart.legend_area.bottom + 50, 0);
    EXPECT_EQ(chart.hot, -1);
    EXPECT_TRUE(chart.slices[0]->collapsing);
    EXPECT_EQ(chart.window_requests_get() & PIE_REQUEST_HOT, 0u);
    g_clock += 250;
    EXPECT_EQ(chart.slice_offset(0), half);
    g_clock += 300;
    EXPECT_EQ(chart.slice_offset(0), Point(0, 0));
    EXPECT_FALSE(chart.slices[0]->collapsing);

    // A disabled chart does not react.
    chart.flags_set(CONTROL_DISABLED);
    chart.mouse_move(row.left + 1, row.top + 1, 0);
    EXPECT_EQ(chart.hot, -1);
}

} // namespace
} // namespace kx
