/*
 * Checks the integer geometry types: a stepper that splits a total into near-equal parts, then
 * points, sizes and rectangles. Rectangle edges are inclusive, so a width is right - left + 1 and
 * a single pixel has equal edges; a good part of the expected numbers follows from that. Rounding
 * differs between operations, and the tables fix each case with odd or negative values. Single
 * rectangle edits run through one table of small functions, while edits that report success or
 * change have their own tests. The last test feeds extreme edges through a chain of calls to show
 * that they finish.
 */
#include "core/values/kx_geometry.h"

#include "platform/runtime/pf_fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ostream>
#include <vector>

using namespace kx;

// Found by argument-dependent lookup, so they sit beside the types.
namespace kx {

static std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

// GoogleTest calls PrintTo when a comparison fails, so points and sizes show as coordinates and
// not as raw bytes. The attribute keeps the compiler quiet if no assertion uses the overload.
[[maybe_unused]] static void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
[[maybe_unused]] static void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }

} // namespace kx

namespace {

using testing::HasSubstr;

void expect_rect(const Rect& r, int l, int t, int rt, int b)
{
    EXPECT_EQ(r, Rect(l, t, rt, b)) << "got " << r;
}

// --- DivisionStepper ---

TEST(DivisionStepper, StepsFromTheTable)
{
    // After k steps the parts add up to the truncated k / n share of the total: 10 over 3 has
    // running sums 3, 6 and 10, hence 3, 3, 4. A negative step count gives as many steps as its
    // magnitude and flips the sign. The last row checks only the first three of its steps.
    static const struct {
        int total, steps;
        std::vector<int> expected;
    } rows[] = {
        {10, 3, {3, 3, 4}},
        {-7, 2, {-3, -4}},
        {7, -2, {-3, -4}},
        {-7, -2, {3, 4}},
        {0, -3, {0, 0, 0}},
        {5, 10, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
        {2, 3, {0, 1, 1}},
        {INT_MAX, 2, {1073741823, 1073741824}},
        {INT_MIN, 2, {-1073741824, -1073741824}},
        {INT_MIN, -1, {INT_MIN}}, // +2^31 does not fit and wraps
        {INT_MAX - 1, INT_MAX, {0, 1, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.total << " over " << r.steps);
        DivisionStepper s(r.total, r.steps);
        for (const int e : r.expected)
            EXPECT_EQ(s.next(), e);
    }
}

TEST(DivisionStepper, StepsAlwaysSumToTheTotal)
{
    // The ranges cover both signs, zero totals and more steps than units, so a remainder that is
    // lost or handed out twice shows in the sum.
    for (int total = -60; total <= 60; ++total) {
        for (int steps = -9; steps <= 9; ++steps) {
            if (steps == 0)
                continue;
            SCOPED_TRACE(testing::Message() << total << " over " << steps);
            DivisionStepper s(total, steps);
            // Divides by the magnitude first and applies the sign afterwards, so q is the quotient
            // truncated toward zero. A single step may differ from it by at most one.
            const int q = total / (steps < 0 ? -steps : steps) * (steps < 0 ? -1 : 1);
            int sum = 0;
            for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
                const int v = s.next();
                EXPECT_TRUE(v == q || v == q + 1 || v == q - 1);
                sum += v;
            }
            EXPECT_EQ(sum, steps < 0 ? -total : total);
        }
    }
}

TEST(DivisionStepperDeathTest, ZeroStepsIsAnInternalFatalError)
{
    // The statement runs in a child process, so the handler set inside does not affect other
    // tests. It writes to stderr because that is the stream the matcher reads, and the markers
    // show that the message has nothing before or after it.
    EXPECT_EXIT(
        {
            pf_fatal_handler_set([](const char* m) { std::fprintf(stderr, "[report]%s[/report]", m); });
            DivisionStepper s(10, 0);
            (void)s.next();
        },
        testing::ExitedWithCode(1), HasSubstr("[report]Internal Fatal Error\r\nModule: kx_core\r\nLine: 33533[/report]"));
}

// --- Point and Size ---

TEST(GeometryPoint, ScalingAndLimits)
{
    Point p(3, -3);
    p.negate();
    EXPECT_EQ(p, Point(-3, 3));
    p.scale(1.5); // -4.5 and 4.5 round away from zero
    EXPECT_EQ(p, Point(-5, 5));
    // The factors apply per axis: -5 x 2 = -10, and 5 x 0.1 = 0.5 rounds up to 1.
    p.scale_xy(2, 0.1);
    EXPECT_EQ(p, Point(-10, 1));
    p = Point(5, -5);
    // Division by zero leaves the point as it is. Otherwise halves round away from zero, so 5 / 2
    // becomes 3 and -5 / 2 becomes -3.
    p.divide_by(0);
    EXPECT_EQ(p, Point(5, -5));
    p.divide_by(2);
    EXPECT_EQ(p, Point(3, -3));
    p = Point(5, 10);
    // One zero divisor cancels the whole call: x stays 5 although its own divisor is valid.
    p.divide_by_xy(2, 0);
    EXPECT_EQ(p, Point(5, 10));
    p.divide_by_xy(2, 4);
    EXPECT_EQ(p, Point(3, 3));

    p = Point(1, 8);
    // max_xy takes the larger value on each axis, so it sets a lower bound: x rises from 1 to 4
    // and 8 stays. min_xy is the opposite and caps.
    p.max_xy(4, 4);
    EXPECT_EQ(p, Point(4, 8));
    p.min_xy(5, 5);
    EXPECT_EQ(p, Point(4, 5));
    p.max_with(Point(0, 9));
    EXPECT_EQ(p, Point(4, 9));
    p.min_with(Point(2, 20));
    EXPECT_EQ(p, Point(2, 9));

    p = Point(7, -7);
    p.mod_by(Point(3, 3));
    EXPECT_EQ(p, Point(1, -1)); // the sign of the dividend
    p = Point(7, -7);
    // Here the axes are independent, unlike divide_by_xy: the zero divisor leaves x at 7 while y
    // still becomes 0.
    p.mod_by(Point(0, -1));
    EXPECT_EQ(p, Point(7, 0));
    p = Point(INT_MIN, INT_MIN);
    p.mod_by(Point(-1, -1)); // would trap as a division
    EXPECT_EQ(p, Point(0, 0));

    // Unlike mod_by, wrapping gives a result from 0 up to size - 1: -7 in a width of 3 becomes 2,
    // and 9 in a height of 4 becomes 1. An exact multiple such as -3 gives 0, and a size of zero
    // leaves the coordinate alone.
    static const struct {
        Point p;
        Size s;
        Point expected;
    } wraps[] = {
        {{-7, 9}, {3, 4}, {2, 1}}, {{-3, -4}, {3, 4}, {0, 0}}, {{5, 5}, {0, 0}, {5, 5}}, {{-1, -1}, {1, 5}, {0, 4}},
    };
    for (const auto& r : wraps) {
        Point q = r.p;
        q.wrap_into(r.s);
        EXPECT_EQ(q, r.expected) << r.p.x << "," << r.p.y;
    }

    Size s(10, 20);
    s.scale(0.5);
    EXPECT_EQ(s, Size(5, 10));
    s.negate();
    EXPECT_EQ(s, Size(-5, -10));
}

TEST(GeometryPoint, DistancesAndBearings)
{
    EXPECT_DOUBLE_EQ(Point(0, 0).distance_to(Point(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(Point(1, 1).distance_squared_to(Point(4, 5)), 25.0);
    // The difference is 2^32 - 1, which does not fit in an int, so the subtraction has to be done
    // in a wider type.
    EXPECT_DOUBLE_EQ(Point(INT_MIN, 0).distance_squared_to(Point(INT_MAX, 0)), 4294967295.0 * 4294967295.0);

    // The limit is inclusive: 3,4 is exactly 5 away and passes with 5 but fails with 4. The last
    // row has a difference of 2^32 - 1, which must not wrap to a small number and pass.
    static const struct {
        Point a, b;
        int d;
        bool within;
    } near[] = {
        {{0, 0}, {3, 4}, 5, true},  {{0, 0}, {3, 4}, 4, false}, {{0, 0}, {3, 4}, 2, false},
        {{0, 0}, {1, 1}, 2, true},  {{0, 0}, {-4, -3}, 5, true}, {{0, 0}, {0, 0}, 0, true},
        {{INT_MIN, 0}, {INT_MAX, 0}, INT_MAX, false},
    };
    for (const auto& r : near)
        EXPECT_EQ(Point::within_distance(r.a, r.b, r.d), r.within) << r.b.x << "," << r.b.y << " d " << r.d;

    // Bearings are degrees clockwise from straight up, and y grows downward, so 0,-5 is 0 and 5,0
    // is 90. Coincident points have no direction and report 90.
    static const struct {
        Point to;
        double bearing;
    } bearings[] = {
        {{1, -1}, 45},  {{1, 1}, 135}, {{-1, 1}, 225}, {{-1, -1}, 315}, {{0, -5}, 0},           {{0, 5}, 180},
        {{5, 0}, 90},   {{-5, 0}, 270}, {{0, 0}, 90},  {{1, -2}, 26.56505117707799}, {{-1, -2}, 333.434948822922},
    };
    for (const auto& r : bearings)
        EXPECT_NEAR(Point(0, 0).bearing_to(r.to), r.bearing, 1e-6) << r.to.x << "," << r.to.y;

    // Uses the same compass: at 45 degrees a distance of 10 gives 7.07 on each axis, kept as 7 and
    // -7. A negative distance moves the opposite way.
    static const struct {
        double angle;
        int d;
        Point expected;
    } moves[] = {
        {0, 10, {0, -10}}, {90, 10, {10, 0}}, {180, 10, {0, 10}}, {270, 10, {-10, 0}}, {45, 10, {7, -7}},
        {135, 3, {2, 2}},  {90, -4, {-4, 0}},
    };
    for (const auto& r : moves) {
        Point p(0, 0);
        p.move_bearing(r.angle, r.d);
        EXPECT_EQ(p, r.expected) << r.angle;
    }
    Point p(0, 0);
    // The target is 50 away, so a move of 5 covers a tenth of 30 and 40.
    p.move_towards(Point(30, 40), 5);
    EXPECT_EQ(p, Point(3, 4));
    p = Point(10, 10);
    p.move_towards(Point(10, 0), 4);
    EXPECT_EQ(p, Point(10, 6));
}

TEST(GeometrySize, FitWithin)
{
    // Only shrinks, keeping proportions: 50x50 is not enlarged to 100x100. The other side is
    // rounded, so 199x3 becomes 100 by 3 x 100 / 199 = 1.5, giving 2. A size with a zero side is
    // left alone.
    static const struct {
        Size s, max, expected;
    } rows[] = {
        {{400, 200}, {100, 100}, {100, 50}}, {{0, 50}, {10, 10}, {0, 50}},    {{50, 0}, {10, 10}, {50, 0}},
        {{50, 50}, {100, 100}, {50, 50}},    {{300, 100}, {100, 100}, {100, 33}}, {{101, 1000}, {100, 100}, {10, 100}},
        {{199, 3}, {100, 100}, {100, 2}},    {{200, 100}, {100, 100}, {100, 50}},
    };
    for (const auto& r : rows) {
        Size s = r.s;
        s.fit_within(r.max);
        EXPECT_EQ(s, r.expected) << r.s.width << "x" << r.s.height;
    }
}

// --- Rect ---

TEST(GeometryRect, InclusiveEdgesAndTests)
{
    const Rect r(0, 0, 9, 9);
    EXPECT_TRUE(r.contains(Point(9, 9)));
    EXPECT_TRUE(r.contains(Point(0, 0)));
    EXPECT_FALSE(r.contains(Point(10, 9)));
    EXPECT_FALSE(r.contains(Point(0, -1)));
    Rect sq = r;
    EXPECT_EQ(sq.make_square_keep_origin(), 10); // W = H = 10
    // Adds the squares of the inclusive width and height: 10 x 10 + 10 x 10 = 200, where plain
    // edge differences would give 162.
    EXPECT_EQ(r.diagonal_squared(), 200);
    EXPECT_EQ(Rect(0, 0, 2, 3).diagonal_squared_call(), 25);

    EXPECT_TRUE(r.contains_rect(Rect(0, 0, 9, 9)));
    EXPECT_FALSE(r.contains_rect(Rect(0, 0, 10, 9)));
    // Sharing the single pixel 9,9 already counts as intersecting, and the area below is then 1.
    // Starting at 10 leaves no common pixel.
    EXPECT_TRUE(r.intersects(Rect(9, 9, 20, 20)));
    EXPECT_FALSE(r.intersects(Rect(10, 0, 20, 9)));
    EXPECT_EQ(r.intersection_area(Rect(5, 5, 14, 14)), 25);
    EXPECT_EQ(r.intersection_area(Rect(9, 9, 20, 20)), 1);
    EXPECT_EQ(r.intersection_area(Rect(10, 10, 20, 20)), 0);
    // Each edge may differ by one in either direction; a difference of two on a single edge is
    // enough to fail.
    EXPECT_TRUE(r.nearly_equals(Rect(1, -1, 10, 8)));
    EXPECT_FALSE(r.nearly_equals(Rect(2, 0, 9, 9)));
    EXPECT_TRUE(r == Rect(0, 0, 9, 9));
    EXPECT_TRUE(r != Rect(0, 0, 9, 8));
    EXPECT_EQ(Rect::from_points(Point(1, 2), Point(3, 4)), Rect(1, 2, 3, 4));
    EXPECT_EQ(r.offset_copy(Point(5, -5)), Rect(5, -5, 14, 4));
    // Starts at 4 - 4 / 2 = 2 and 4 - 6 / 2 = 1. set_width_centered places the same width one
    // pixel further right, as the table below shows.
    EXPECT_EQ(r.with_size_centered(Size(4, 6)), Rect(2, 1, 5, 6));
    // 0.5 x 9 = 4.5 rounds to 5, and the fraction 2.0 is limited to 1, which is the bottom edge.
    EXPECT_EQ(r.point_at_fraction(0.5, 2.0), Point(5, 9));
}

TEST(GeometryRect, EmptyOnlyWhenAnEdgeCrossesItsOpposite)
{
    const struct {
        const char* note;
        Rect r;
        bool empty;
    } rows[] = {
        {"one pixel: the edges are inclusive", Rect(3, 3, 3, 3), false},
        {"the default rectangle is the pixel at the origin", Rect(), false},
        {"right left of left", Rect(5, 0, 4, 9), true},
        {"bottom above top", Rect(0, 5, 9, 4), true},
        {"both crossed", Rect(2, 2, 1, 1), true},
        {"negative coordinates", Rect(-9, -9, -1, -1), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(row.r.is_empty(), row.empty);
    }
}

struct RectRow {
    const char* name;
    Rect start;
    // A plain function pointer, so the lambdas in the table cannot capture anything; arguments
    // have to be written inside them.
    void (*op)(Rect&);
    Rect expected;
};

// The centring calls differ when the spare room is odd or even: on 0 to 9, set_width_centered(4)
// starts at (10 - 4) / 2 = 3, but set_size_centered starts at 2. The latter truncates toward zero,
// so on -9 to 0 it starts at -6, not -7. move_left_to and move_top_to centre the rectangle on the
// coordinate: 20 with width 10 gives 15 to 24. In set_width_aligned, 'c' keeps the left edge, 'a'
// centres and 'b' keeps the right edge.
const RectRow k_rect_rows[] = {
    {"set", {}, [](Rect& r) { r.set(1, 2, 3, 4); }, {1, 2, 3, 4}},
    {"assign_points", {}, [](Rect& r) { r.assign_points(Point(5, 6), Point(7, 8)); }, {5, 6, 7, 8}},
    {"clear", {1, 2, 3, 4}, [](Rect& r) { r.clear(); }, {0, 0, 0, 0}},
    {"unite", {0, 0, 9, 9}, [](Rect& r) { r.unite(Rect(5, -5, 20, 4)); }, {0, -5, 20, 9}},
    {"intersect", {0, 0, 9, 9}, [](Rect& r) { r.intersect(Rect(5, -5, 20, 4)); }, {5, 0, 9, 4}},
    {"offset", {0, 0, 9, 9}, [](Rect& r) { r.offset(Point(3, -2)); }, {3, -2, 12, 7}},
    {"offset_back", {0, 0, 9, 9}, [](Rect& r) { r.offset_back(Point(3, -2)); }, {-3, 2, 6, 11}},
    {"offset_xy", {0, 0, 9, 9}, [](Rect& r) { r.offset_xy(1, 2); }, {1, 2, 10, 11}},
    {"shift", {0, 1, 9, 10}, [](Rect& r) { r.shift(-1); }, {-1, 0, 8, 9}},
    {"move_to_origin", {5, 6, 14, 26}, [](Rect& r) { r.move_to_origin(); }, {0, 0, 9, 20}},
    {"set_left_keep_width", {5, 6, 14, 26}, [](Rect& r) { r.set_left_keep_width(0); }, {0, 6, 9, 26}},
    {"set_top_keep_height", {5, 6, 14, 26}, [](Rect& r) { r.set_top_keep_height(-6); }, {5, -6, 14, 14}},
    {"set_x_span", {0, 0, 9, 9}, [](Rect& r) { r.set_x_span(10, 5); }, {8, 0, 12, 9}},
    {"set_vertical_centered", {0, 0, 9, 9}, [](Rect& r) { r.set_vertical_centered(10, 4); }, {0, 8, 9, 11}},
    {"move_left_to", {0, 0, 9, 9}, [](Rect& r) { r.move_left_to(20); }, {15, 0, 24, 9}},
    {"move_top_to", {0, 0, 9, 8}, [](Rect& r) { r.move_top_to(20); }, {0, 16, 9, 24}},
    {"center_on", {0, 0, 9, 9}, [](Rect& r) { r.center_on(Point(50, 50)); }, {45, 45, 54, 54}},
    {"center_on odd", {0, 0, 8, 8}, [](Rect& r) { r.center_on(Point(50, 50)); }, {46, 46, 54, 54}},
    {"set_pos_size", {}, [](Rect& r) { r.set_pos_size(10, 20, 5, 1); }, {10, 20, 14, 20}},
    {"set_width_centered", {0, 0, 9, 9}, [](Rect& r) { r.set_width_centered(4); }, {3, 0, 6, 9}},
    {"set_height_centered", {0, 0, 9, 9}, [](Rect& r) { r.set_height_centered(5); }, {0, 2, 9, 6}},
    {"set_size_centered", {0, 0, 9, 9}, [](Rect& r) { r.set_size_centered(Size(4, 5)); }, {2, 2, 5, 6}},
    {"set_size_centered negative", {-9, -9, 0, 0}, [](Rect& r) { r.set_size_centered(Size(4, 4)); }, {-6, -6, -3, -3}},
    {"set_width_aligned c", {0, 0, 9, 9}, [](Rect& r) { r.set_width_aligned('c', 4); }, {0, 0, 3, 9}},
    {"set_width_aligned c wide", {0, 0, 9, 9}, [](Rect& r) { r.set_width_aligned('c', 40); }, {0, 0, 9, 9}},
    {"set_width_aligned a", {0, 0, 9, 9}, [](Rect& r) { r.set_width_aligned('a', 4); }, {3, 0, 6, 9}},
    {"set_width_aligned b", {0, 0, 9, 9}, [](Rect& r) { r.set_width_aligned('b', 4); }, {6, 0, 9, 9}},
    {"set_width_aligned b no room", {0, 0, 9, 9}, [](Rect& r) { r.set_width_aligned('b', 10); }, {0, 0, 9, 9}},
    {"set_square_around", {}, [](Rect& r) { r.set_square_around(Point(10, 10), 5); }, {8, 8, 12, 12}},
    {"make_centered_square", {0, 0, 9, 9}, [](Rect& r) { r.make_centered_square(4); }, {2, 2, 5, 5}},
    {"make_square_keep_origin", {0, 0, 19, 9}, [](Rect& r) { r.make_square_keep_origin(); }, {0, 0, 9, 9}},
    {"make_square wide", {0, 0, 19, 9}, [](Rect& r) { r.make_square(); }, {5, 0, 14, 9}},
    {"make_square tall", {0, 0, 9, 20}, [](Rect& r) { r.make_square(); }, {0, 5, 9, 14}},
    {"square_to_bottom tall", {0, 0, 9, 29}, [](Rect& r) { r.square_to_bottom(); }, {0, 20, 9, 29}},
    {"square_to_bottom wide", {0, 0, 29, 9}, [](Rect& r) { r.square_to_bottom(); }, {10, 0, 19, 9}},
    {"fit_aspect 16:9", {0, 0, 99, 99}, [](Rect& r) { r.fit_aspect(Size(16, 9)); }, {0, 22, 99, 77}},
    {"fit_aspect 9:16", {0, 0, 99, 99}, [](Rect& r) { r.fit_aspect(Size(9, 16)); }, {22, 0, 77, 99}},
    {"fit_aspect same", {0, 0, 199, 99}, [](Rect& r) { r.fit_aspect(Size(2, 1)); }, {0, 0, 199, 99}},
    {"fit_aspect no size", {0, 0, 99, 99}, [](Rect& r) { r.fit_aspect(Size(0, 9)); }, {0, 0, 99, 99}},
    {"fit_aspect reversed", {99, 0, 0, 99}, [](Rect& r) { r.fit_aspect(Size(16, 9)); }, {99, 0, 0, 99}},
    {"deflate", {0, 0, 9, 9}, [](Rect& r) { r.deflate(2); }, {2, 2, 7, 7}},
    {"deflate crossing", {0, 0, 9, 9}, [](Rect& r) { r.deflate(6); }, {4, 4, 4, 4}},
    {"deflate negative", {0, 0, 9, 9}, [](Rect& r) { r.deflate(-1); }, {-1, -1, 10, 10}},
    {"deflate_x crossing", {0, 0, 9, 9}, [](Rect& r) { r.deflate_x(5); }, {4, 0, 4, 9}},
    {"deflate_x midpoint rounds down", {-10, 0, -3, 0}, [](Rect& r) { r.deflate_x(4); }, {-7, 0, -7, 0}},
    {"deflate_y", {0, 0, 9, 9}, [](Rect& r) { r.deflate_y(1); }, {0, 1, 9, 8}},
    {"deflate_xy", {0, 0, 9, 9}, [](Rect& r) { r.deflate_xy(1, 3); }, {1, 3, 8, 6}},
    {"deflate_by", {0, 0, 9, 9}, [](Rect& r) { r.deflate_by(Rect(1, 2, 3, 4)); }, {1, 2, 6, 5}},
    {"deflate_by crossing", {0, 0, 9, 9}, [](Rect& r) { r.deflate_by(Rect(8, 0, 8, 0)); }, {8, 0, 1, 9}},
    {"deflate_by_fraction", {0, 0, 99, 49}, [](Rect& r) { r.deflate_by_fraction(0.1); }, {10, 5, 89, 44}},
    {"deflate_x_by_fraction", {0, 0, 99, 49}, [](Rect& r) { r.deflate_x_by_fraction(0.25); }, {25, 0, 74, 49}},
    {"deflate_y_by_fraction", {0, 0, 99, 49}, [](Rect& r) { r.deflate_y_by_fraction(0.25); }, {0, 13, 99, 36}},
    {"scale", {1, 1, 3, 3}, [](Rect& r) { r.scale(1.5); }, {2, 2, 5, 5}},
    {"scale negative", {-3, -1, 1, 3}, [](Rect& r) { r.scale(0.5); }, {-2, -1, 1, 2}},
    {"scale_xy", {1, 1, 3, 3}, [](Rect& r) { r.scale_xy(2, 3); }, {2, 3, 6, 9}},
    {"scale_down", {1, 1, 3, 3}, [](Rect& r) { r.scale_down(2, 2); }, {1, 1, 2, 2}},
    {"scale_down by 0", {1, 1, 3, 3}, [](Rect& r) { r.scale_down(2, 0); }, {1, 1, 3, 3}},
    {"divide_by_xy", {1, 1, 3, 3}, [](Rect& r) { r.divide_by_xy(2, 2); }, {0, 0, 2, 2}},
    {"divide_by_xy negative", {-3, -3, -1, -1}, [](Rect& r) { r.divide_by_xy(2, 2); }, {-2, -2, 0, 0}},
    {"divide_by_xy by 0", {1, 1, 3, 3}, [](Rect& r) { r.divide_by_xy(0, 2); }, {1, 1, 3, 3}},
    {"scale_width", {0, 0, 9, 9}, [](Rect& r) { r.scale_width(0.5); }, {0, 0, 4, 9}},
    {"scale_height", {0, 0, 9, 9}, [](Rect& r) { r.scale_height(2); }, {0, 0, 9, 19}},
    {"scale_width_from_right", {0, 0, 9, 9}, [](Rect& r) { r.scale_width_from_right(0.5); }, {5, 0, 9, 9}},
    {"scale_height_from_bottom", {0, 0, 9, 9}, [](Rect& r) { r.scale_height_from_bottom(0.25); }, {0, 7, 9, 9}},
    {"scale_width_centered", {0, 0, 9, 9}, [](Rect& r) { r.scale_width_centered(0.5); }, {2, 0, 6, 9}},
    {"scale_height_centered", {0, 0, 9, 9}, [](Rect& r) { r.scale_height_centered(2); }, {0, -5, 9, 14}},
    {"interpolate_to half", {0, 0, 10, 10}, [](Rect& r) { r.interpolate_to(Rect(10, 10, 20, 20), 0.5); }, {5, 5, 15, 15}},
    {"interpolate_to quarter", {0, 0, 10, 10}, [](Rect& r) { r.interpolate_to(Rect(10, -10, 20, 0), 0.25); }, {3, -3, 13, 7}},
    {"normalize", {9, 9, 0, 0}, [](Rect& r) { r.normalize(); }, {0, 0, 9, 9}},
    {"normalize_x", {9, 9, 0, 0}, [](Rect& r) { r.normalize_x(); }, {0, 9, 9, 0}},
    {"normalize_y", {9, 9, 0, 0}, [](Rect& r) { r.normalize_y(); }, {9, 0, 0, 9}},
    {"clip_to_extent", {-3, -3, 10, 10}, [](Rect& r) { r.clip_to_extent(-5, -5, 5, 6); }, {0, 0, 5, 6}},
    {"clamp_to", {-5, 3, 20, 4}, [](Rect& r) { r.clamp_to(Rect(0, 0, 9, 9)); }, {0, 3, 9, 4}},
    {"clamp_to below", {-5, -8, -3, -4}, [](Rect& r) { r.clamp_to(Rect(0, 0, 9, 9)); }, {0, 0, 0, 0}},
    {"exclude right strip", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(90, -10, 120, 200)); }, {0, 0, 89, 99}},
    {"exclude left strip", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(-10, -10, 20, 200)); }, {21, 0, 99, 99}},
    {"exclude top strip", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(-10, -10, 200, 20)); }, {0, 21, 99, 99}},
    {"exclude bottom strip", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(-10, 80, 200, 200)); }, {0, 0, 99, 79}},
    {"exclude covering", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(-10, -10, 200, 200)); }, {0, 0, 99, 99}},
    {"exclude hole", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(40, 40, 60, 60)); }, {0, 0, 99, 39}},
    {"exclude corner", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(80, 80, 120, 120)); }, {0, 0, 99, 79}},
    {"exclude apart", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(100, 0, 120, 99)); }, {0, 0, 99, 99}},
    {"exclude top left", {0, 0, 99, 99}, [](Rect& r) { r.exclude(Rect(-5, -5, 10, 30)); }, {11, 0, 99, 99}},
};

// exclude keeps the largest full strip beside the removed area: cutting -5,-5,10,30 from 100 x 100
// leaves 89 columns on the right or 69 rows below, so the right strip wins. For the hole and the
// corner the top strip ties with the left one and is chosen. When nothing would remain, the
// rectangle stays unchanged.
TEST(GeometryRect, Operations)
{
    for (const auto& row : k_rect_rows) {
        SCOPED_TRACE(row.name);
        // Works on a copy because the table is const and the operations edit in place.
        Rect r = row.start;
        row.op(r);
        // Check rounding before reusing an operation: scale_down rounds every edge to nearest, so
        // 1,1,3,3 halved is 1,1,2,2, while divide_by_xy rounds outward and gives 0,0,2,2. deflate
        // collapses to the midpoint when edges would cross, but deflate_by lets them cross, giving
        // 8,0,1,9.
        EXPECT_EQ(r, row.expected) << "got " << r;
    }
}

TEST(GeometryRect, IfRoomAndFitting)
{
    Rect r(0, 0, 9, 9);
    EXPECT_FALSE(r.set_width_centered_if_room(10)); // the width already equals w
    EXPECT_FALSE(r.set_height_centered_if_room(10));
    EXPECT_FALSE(r.set_width_from_right_if_room(10));
    expect_rect(r, 0, 0, 9, 9);
    // The spare pixel stays on the right: (10 - 9) / 2 = 0, so the left edge does not move.
    EXPECT_TRUE(r.set_width_centered_if_room(9));
    expect_rect(r, 0, 0, 8, 9);
    EXPECT_TRUE(r.set_height_centered_if_room(4));
    expect_rect(r, 0, 3, 8, 6);
    r.set(0, 0, 9, 9);
    EXPECT_TRUE(r.set_width_from_right_if_room(4));
    expect_rect(r, 6, 0, 9, 9);
    r.set(0, 0, 9, 3);
    // The steps are not undone on failure: the width has already shrunk when a height of 4 finds
    // no room in 4 rows, so a false result can still mean a changed rectangle.
    EXPECT_FALSE(r.set_size_centered_if_room(Size(4, 4))); // width done, height refused
    expect_rect(r, 3, 0, 6, 3);
    r.set(0, 0, 9, 9);
    EXPECT_TRUE(r.set_size_centered_if_room(Size(4, 4)));
    expect_rect(r, 3, 3, 6, 6);

    EXPECT_EQ(Rect(0, 0, 19, 9).make_square(), 10);
    EXPECT_EQ(Rect(0, 0, 9, 29).square_to_bottom(), 10);

    // A rectangle that fits is moved without changing its size, and one that is too large is cut
    // to the bounds on that axis. In the last row x shrinks to 0 to 49, while y keeps its 11 rows
    // and slides up to 39 to 49.
    static const struct {
        Rect r, within, expected;
        bool changed;
    } fits[] = {
        {{0, 0, 9, 9}, {5, 5, 50, 50}, {5, 5, 14, 14}, true},
        {{0, 0, 99, 9}, {0, 0, 49, 49}, {0, 0, 49, 9}, true},
        {{40, 0, 59, 9}, {0, 0, 49, 49}, {30, 0, 49, 9}, true},
        {{10, 10, 20, 20}, {0, 0, 49, 49}, {10, 10, 20, 20}, false},
        {{-100, 60, 200, 70}, {0, 0, 49, 49}, {0, 39, 49, 49}, true},
    };
    for (const auto& f : fits) {
        SCOPED_TRACE(testing::Message() << f.r);
        Rect q = f.r;
        EXPECT_EQ(q.fit_within(f.within), f.changed);
        EXPECT_EQ(q, f.expected) << "got " << q;
    }
    r.set(0, 0, 9, 9);
    // False means that nothing had to change, not that fitting failed: x is already inside, while
    // y moves to 100 and keeps its height.
    EXPECT_FALSE(r.fit_x_within(Rect(0, 100, 49, 120)));
    EXPECT_TRUE(r.fit_y_within(Rect(0, 100, 49, 120)));
    expect_rect(r, 0, 100, 9, 109);
}

TEST(GeometryRect, FractionsAndAnchors)
{
    const Rect r(10, 100, 20, 200);
    // Fractions run between the edges and not over the inclusive width: 0.25 gives 10 + 2.5,
    // rounded to 13. Values outside 0 to 1 stop at the nearer edge.
    static const struct {
        double f;
        int x, y;
    } fractions[] = {{0.5, 15, 150}, {0.25, 13, 125}, {1.5, 20, 200}, {-1, 10, 100}, {0, 10, 100}, {1, 20, 200}};
    for (const auto& f : fractions) {
        EXPECT_EQ(r.x_at_fraction(f.f), f.x) << f.f;
        EXPECT_EQ(r.y_at_fraction(f.f), f.y) << f.f;
    }

    const Rect a(0, 0, 9, 19); // cx 4, cy 9
    // Codes 1 to 8 run clockwise from the top middle to the top left corner; 0 and 9 both give the
    // centre.
    static const struct {
        int code;
        Point p;
    } anchors[] = {{1, {4, 0}},  {2, {9, 0}},  {3, {9, 9}}, {4, {9, 19}}, {5, {4, 19}},
                   {6, {0, 19}}, {7, {0, 9}},  {8, {0, 0}}, {0, {4, 9}},  {9, {4, 9}}};
    for (const auto& x : anchors)
        EXPECT_EQ(a.anchor_point(x.code), x.p) << x.code;
    EXPECT_EQ(Rect(-9, -9, 0, 0).anchor_point(0), Point(-5, -5)); // arithmetic shift
}

TEST(GeometryRect, ParsingText)
{
    // parse skips leading text up to the first number and then reads comma-separated fields, where
    // an empty or non-numeric field counts as 0. Numbers too large for int stop at its limits.
    // Fewer than four fields fail.
    static const struct {
        const char* text;
        bool ok;
        Rect r;
    } rows[] = {
        {"pos: 10, 20, 300, 400", true, {10, 20, 300, 400}},
        {"10, 20", false, {}},
        {"-5,-6 , -7,8", true, {-5, -6, -7, 8}},
        {"x 1,2,3,4xyz", true, {1, 2, 3, 4}},
        {"1,,2,3", true, {1, 0, 2, 3}},
        {"left=1, top= 2,\t3 ,4", true, {1, 0, 3, 4}}, // atoi(" top= 2") is 0
        {"99999999999,0,0,-99999999999", true, {INT_MAX, 0, 0, INT_MIN}},
        {"abc", false, {}},
        {"", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(null)");
        // The sevens are values no row expects, so a failed parse that had stored some of its
        // fields would be noticed.
        Rect r(7, 7, 7, 7);
        EXPECT_EQ(r.parse(row.text), row.ok);
        EXPECT_EQ(r, row.ok ? row.r : Rect(7, 7, 7, 7)) << "got " << r;
    }

    // parse_text is stricter: text before the first number, a missing comma or a field that is not
    // a number fails, though a plus sign, blanks, newlines and trailing text are accepted.
    static const struct {
        const char* text;
        bool ok;
        Rect r;
    } text_rows[] = {
        {"10 , 20 , 300 , 400", true, {10, 20, 300, 400}},
        {" 1,2,3,4 trailing", true, {1, 2, 3, 4}},
        {"+1, -2,\n3,4", true, {1, -2, 3, 4}},
        {"1,2,3", false, {}},
        {"1;2;3;4", false, {}},
        {"1, 2, x, 4", false, {}},
        {"pos 1,2,3,4", false, {}},
        {"1 2 3 4", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& row : text_rows) {
        SCOPED_TRACE(row.text ? row.text : "(null)");
        Rect r(7, 7, 7, 7);
        EXPECT_EQ(r.parse_text(row.text), row.ok);
        EXPECT_EQ(r, row.ok ? row.r : Rect(7, 7, 7, 7)) << "got " << r;
    }
}

// Edges at the ends of the int range wrap and never trap (the suite also
// runs under UBSan).
TEST(GeometryRect, ExtremeEdgesDoNotTrap)
{
    const Rect wide(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(wide.intersection_area(wide), 0); // 2^32 x 2^32 wraps to 0
    // Width and height are each 2^32 and wrap to 0 before squaring, so the sum is 0 as well.
    EXPECT_EQ(wide.diagonal_squared(), 0);
    EXPECT_TRUE(wide.contains(Point(0, 0)));
    // The low bit of k picks the widest or the fully reversed rectangle, and k below 4 picks the
    // deflate amount, so each pairing occurs. Results are not compared; each call works on
    // whatever extreme edges the one before left, so the order decides which values are exercised.
    for (int k = 0; k < 8; ++k) {
        Rect r = k % 2 ? wide : Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        r.deflate(k < 4 ? INT_MIN : INT_MAX);
        r.set_width_centered(INT_MIN);
        r.make_square();
        r.square_to_bottom();
        r.center_on(Point(INT_MAX, INT_MIN));
        // The products are far beyond int, so this exercises the conversion from double back to an
        // edge, not only integer wrapping.
        r.scale(1e12);
        r.scale_width(1e12);
        r.fit_aspect(Size(INT_MAX, 1));
        r.exclude(wide);
        // The bounds are reversed as well, so neither the rectangle nor its limits need be in
        // normal order.
        r.fit_within(Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN));
        r.interpolate_to(Rect(INT_MIN, INT_MAX, INT_MIN, INT_MAX), 0.75);
        r.offset_back(Point(INT_MIN, INT_MIN));
        (void)r.x_at_fraction(2.5);
        (void)r.point_at_fraction(-3, 1e9);
        // INT_MIN has no positive counterpart in int, so negate must cope with a result that does
        // not fit. The negative extents then go through wrap_into, where dividing by -1 is the
        // risky case.
        Point p(INT_MIN, INT_MAX);
        p.negate();
        p.wrap_into(Size(INT_MIN, -1));
        p.move_bearing(45, INT_MAX);
        (void)p.bearing_to(Point(INT_MAX, INT_MIN));
        (void)Point::within_distance(Point(INT_MIN, INT_MIN), Point(INT_MAX, INT_MAX), INT_MAX);
    }
}

} // namespace
