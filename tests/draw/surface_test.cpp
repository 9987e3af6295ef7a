// The skin surface value: defaults, the colours each type paints with and
// their average, the image holder, and the size an image is drawn at.

#include "draw/kx_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace kx {
namespace {

const Color red(255, 0, 0);
const Color green(0, 255, 0);
const Color blue(0, 0, 255);

// A picture of the size; a negative height stores rows top-down.
DIB picture(int width, int height)
{
    DIB d;
    d.create(width, height < 0 ? -height : height, 24);
    if (height < 0) {
        std::memcpy(d.data.data + 8, &height, 4);
        d.validate();
    }
    return d;
}

TEST(Surface, ANewSurface)
{
    Surface s;
    EXPECT_EQ(s.colour_type, SURFACE_SOLID);
    EXPECT_EQ(s.image_type, SURFACE_IMAGE_NONE);
    EXPECT_EQ(s.colour1, Color(0u));
    EXPECT_EQ(s.colour4, Color(0u));
    EXPECT_EQ(s.width, SURFACE_SIZE_UNSET);
    EXPECT_EQ(s.height, SURFACE_SIZE_UNSET);
    EXPECT_EQ(s.stock_texture, -1);
    EXPECT_EQ(s.brightness, 1.0);
    EXPECT_EQ(s.width_factor, 1.0f);
    EXPECT_FALSE(s.width_factor_given);
    EXPECT_EQ(s.image.pointer, nullptr);
    EXPECT_TRUE(s.image.owns) << "an empty holder that will own what it gets";
    EXPECT_EQ(s.average_colour(), Color(0u));
    EXPECT_TRUE(s.is_plain_colour(Color(0u)));
    EXPECT_FALSE(s.is_plain_colour(red));
    EXPECT_EQ(s.image_average_colour(), Color(COLOR_NONE));
}

TEST(Surface, TheColoursEachTypePaintsWith)
{
    struct Row {
        int32_t type;
        bool colour3;
        bool colour4;
        Color average; // of red, blue, green, white
    };
    const Color white(255, 255, 255);
    const Row rows[] = {
        {0, false, false, red},
        {1, false, false, Color(127, 0, 127)},
        {2, false, false, Color(127, 0, 127)},
        {3, true, true, Color(127, 127, 127)},
        // The middle colour counts twice: (255 + 0 + 0 + 0) / 4 and so on.
        {4, true, false, Color(63, 63, 127)},
        {5, true, false, Color(63, 63, 127)},
        {6, true, true, Color(85, 127, 127)},
        {7, true, true, Color(85, 127, 127)},
        {8, true, true, Color(127, 127, 127)},
        {9, true, true, Color(127, 127, 127)},
        {10, false, false, Color(127, 0, 127)},
        {11, true, true, Color(127, 127, 127)},
        {12, true, false, Color(63, 63, 127)},
        {13, true, false, Color(63, 63, 127)},
        // Not a type: colour 1 alone, neither colour 3 nor 4.
        {14, false, false, red},
        {-1, false, false, red},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        Surface s;
        s.colour_type = row.type;
        s.colour1 = red;
        s.colour2 = blue;
        s.colour3 = green;
        s.colour4 = white;
        EXPECT_EQ(s.uses_colour3(), row.colour3);
        EXPECT_EQ(s.uses_colour4(), row.colour4);
        EXPECT_EQ(s.average_colour(), row.average);
    }
}

TEST(Surface, TheSizeAnImageIsDrawnAt)
{
    struct Row {
        const char* note;
        int32_t width, height;
        bool width_factor_given;
        float width_factor;
        bool height_factor_given;
        float height_factor;
        int image_w, image_h; // 0: no image held
        Size area;
        Size expected;
    };
    const int32_t U = SURFACE_SIZE_UNSET;
    const Row rows[] = {
        {"-50 is half of a 300 area", -50, U, false, 1, false, 1, 0, 0, {300, 200}, {150, U}},
        {"a size in pixels whatever the area", 40, 30, false, 1, false, 1, 0, 0, {300, 200}, {40, 30}},
        {"unset with an image: the image's own", U, U, false, 1, false, 1, 64, 48, {300, 200}, {64, 48}},
        {"a top-down image's height is its own", U, U, false, 1, false, 1, 64, -32, {300, 200}, {64, 32}},
        {"a factor of 0.5 on 33: 16.5 rounds to 17", 999, U, true, 0.5f, false, 1, 33, 10, {300, 200}, {17, 10}},
        {"a height factor on a top-down image", U, 5, false, 1, true, 0.5f, 20, -30, {300, 200}, {20, 15}},
        {"-25 of a height, truncated", U, -25, false, 1, false, 1, 0, 0, {100, 33}, {U, 8}},
        {"a percentage of a huge area stays in range", INT_MIN + 1, U, false, 1, false, 1, 0, 0,
         {INT_MAX, 10}, {INT_MAX, U}},
        {"a huge factor stays in range", U, U, true, 3.0e38f, false, 1, 64, 64, {10, 10}, {INT_MAX, 64}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Surface s;
        s.width = row.width;
        s.height = row.height;
        s.width_factor_given = row.width_factor_given;
        s.width_factor = row.width_factor;
        s.height_factor_given = row.height_factor_given;
        s.height_factor = row.height_factor;
        if (row.image_w) {
            const DIB p = picture(row.image_w, row.image_h);
            s.image_set(&p);
        }
        EXPECT_EQ(s.image_size(row.area), row.expected);
    }
}

TEST(Surface, TheImageHolder)
{
    Surface s;
    const DIB p = picture(8, 8);
    s.image_set(&p);
    ASSERT_NE(s.image.pointer, nullptr);
    EXPECT_TRUE(s.image.owns);
    EXPECT_NE(s.image.pointer->picture.data.data, p.data.data) << "a copy of the picture";
    // reset keeps a loaded image; clear drops it.
    s.reset();
    EXPECT_NE(s.image.pointer, nullptr);
    s.image_clear();
    EXPECT_EQ(s.image.pointer, nullptr);
    EXPECT_TRUE(s.image.owns);

    const DIB empty;
    s.image_set(&p);
    s.image_set(&empty);
    EXPECT_EQ(s.image.pointer, nullptr) << "an empty picture drops the image";
    s.image_set(&p);
    s.image_set(nullptr);
    EXPECT_EQ(s.image.pointer, nullptr);

    Icon shared;
    s.image_borrow(&shared);
    EXPECT_EQ(s.image.pointer, &shared);
    EXPECT_FALSE(s.image.owns);
    s.image_new();
    EXPECT_NE(s.image.pointer, &shared);
    EXPECT_TRUE(s.image.owns);
    EXPECT_TRUE(s.image.pointer->is_empty());

    // Copying a surface: an owned image is copied, a borrowed one lent.
    Surface owner;
    owner.image_set(&p);
    Surface copy(owner);
    ASSERT_NE(copy.image.pointer, nullptr);
    EXPECT_NE(copy.image.pointer, owner.image.pointer);
    EXPECT_TRUE(copy.image.owns);
    EXPECT_EQ(copy.image.pointer->picture.width(), 8);
    Surface lender;
    lender.image_borrow(&shared);
    copy = lender;
    EXPECT_EQ(copy.image.pointer, &shared);
    EXPECT_FALSE(copy.image.owns);

    Surface from;
    from.image_set(&p);
    Surface to;
    to.image_copy(from);
    ASSERT_NE(to.image.pointer, nullptr);
    EXPECT_NE(to.image.pointer, from.image.pointer);
    to.image_copy(to);
    EXPECT_NE(to.image.pointer, nullptr) << "a copy of itself changes nothing";
}

TEST(Surface, Setters)
{
    Surface s;
    s.colour_type = 9;
    s.image_type = 3;
    s.colour2 = blue;
    s.brightness = 2.0;
    s.solid_set(red);
    EXPECT_EQ(s.colour_type, SURFACE_SOLID);
    EXPECT_EQ(s.image_type, SURFACE_IMAGE_NONE);
    EXPECT_EQ(s.colour1, red);
    EXPECT_EQ(s.colour2, blue) << "nothing else changes";
    EXPECT_EQ(s.brightness, 2.0);
    s.gradient4_set(red, green, blue, red);
    EXPECT_EQ(s.colour_type, SURFACE_TRIPLE_VERTICAL);
    EXPECT_EQ(s.colour3, blue);
    const DIB p = picture(4, 4);
    s.image_set(&p);
    s.reset_keep_color();
    EXPECT_EQ(s.colour1, red);
    EXPECT_EQ(s.colour_type, SURFACE_SOLID);
    EXPECT_EQ(s.brightness, 1.0);
    EXPECT_EQ(s.image.pointer, nullptr);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(SurfaceImageAverage, ThePictureSAverageOrNone)
{
    Surface s;
    EXPECT_EQ(s.image_average_colour(), Color(COLOR_NONE)) << "no picture";
    s.image_new();
    EXPECT_EQ(s.image_average_colour(), Color(COLOR_NONE)) << "an empty picture";
    DIB d;
    ASSERT_TRUE(d.create(3, 2, 24));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            d.pixel_set(x, y, 0x336699);
    s.image_set(&d);
    EXPECT_EQ(s.image_average_colour(), Color(0x336699u));
}

} // namespace
} // namespace kx
