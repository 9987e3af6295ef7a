// Drawing Icons: directly or through renditions, the rendition cache and
// its limits, pins against low-memory passes, the loading of pictures from
// the program's resources, masks, resampling, window-icon handles and the
// shared back buffer.

#include "core/runtime/kx_memory.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_memory_dc.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "system/gdi/kx_bitmap.h"
#include "tests/support/surface_world.h"
#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// The pictures the test program carries as resources.
constexpr int k_bitmap_resource = 7001; // 8 x 8, 8 bits: left half red, right half blue
// Its width differs from the bitmap's 8, so the width alone shows which of the two was loaded.
constexpr int k_image_resource = 7002;  // 6 x 4 PNG, green

using IconWorld = SurfaceWorld;

// A 24-bit picture, each pixel's colour from its position.
void fill_picture(Icon& icon, int width, int height)
{
    DIB d;
    // A failed assertion here leaves this function only. The calling test goes on.
    ASSERT_TRUE(d.create(width, height, 24));
    // Pixel (0, 0) becomes (0, 0, 100), read back from a surface as 0x000064, and (15, 15) becomes
    // (120, 120, 100). Sides of up to 32 pixels keep the channels within a byte: 31 x 8 = 248.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.pixel_set(x, y, color_pack_rgb(x * 8, y * 8, 100));
    icon.dib_assign(d);
}

TEST(IconDraw, DirectAtFullBrightnessElseThroughARendition)
{
    IconWorld w;
    Icon icon;
    fill_picture(icon, 16, 16);
    EXPECT_TRUE(w.dc.icon_draw(icon, Rect(0, 0, 31, 31), 0, 0, 1.0));
    EXPECT_EQ(icon.renditions.count, 0) << "1.0 without flags stretches the picture";
    EXPECT_EQ(w.surface.pixel(0, 0), 0x000064u);

    EXPECT_TRUE(w.dc.icon_draw(icon, Rect(0, 0, 31, 31), 0, 0, 1.2));
    ASSERT_EQ(icon.renditions.count, 1);
    const DDBitmap* made = &icon.renditions.newest->value;
    // Kept for comparison with the handle after the second draw: a rendition made anew would bring
    // a new bitmap and device context.
    const HDC made_dc = made->dc.hdc_get();
    EXPECT_TRUE(w.dc.icon_draw(icon, Rect(0, 0, 31, 31), 0, 0, 1.2));
    EXPECT_EQ(icon.renditions.count, 1) << "the second draw reuses it";
    EXPECT_EQ(icon.renditions.newest->value.dc.hdc_get(), made_dc) << "no new bitmap";
    // Brighter: blue 100 x 1.2.
    EXPECT_EQ(w.surface.pixel(0, 0) & 0xFF, 120u);
    // Either flag rules out the direct way even at brightness 1.0. A new Icon for each flag makes
    // the count start at 0.
    for (uint32_t flags : {uint32_t(DRAW_BRIGHT), uint32_t(DRAW_DIM)}) {
        Icon other;
        fill_picture(other, 16, 16);
        EXPECT_TRUE(w.dc.icon_draw(other, Rect(0, 0, 31, 31), flags, 0, 1.0));
        EXPECT_EQ(other.renditions.count, 1) << "flags " << flags << " go through a rendition";
    }
}

TEST(IconDraw, TheCacheKeepsFiveAndALowMemoryPassOne)
{
    IconWorld w(128, 128);
    Icon icon;
    fill_picture(icon, 16, 16);
    // Rectangles include their right and bottom edges, so side - 1 gives pictures 10 to 15 pixels
    // wide. Six sizes go into a cache for five, and 10, the first, is dropped.
    for (int side = 10; side < 16; ++side) {
        EXPECT_TRUE(w.dc.icon_draw_rendition(icon, Rect(0, 0, side - 1, side - 1), 0, 1.0));
    }
    EXPECT_EQ(icon.renditions.count, 5) << "six sizes, five kept";
    EXPECT_EQ(icon.renditions.newest->value.width, 15);
    EXPECT_EQ(icon.renditions.oldest->value.width, 11) << "the oldest went";
    // True means that something was given back. The pass reaches this Icon without being handed
    // it, through the general release.
    EXPECT_TRUE(low_memory_release());
    EXPECT_EQ(icon.renditions.count, 1);
    EXPECT_EQ(icon.renditions.newest->value.width, 15) << "the newest stays";
    EXPECT_FALSE(icon.release_renditions()) << "one left: nothing to give";
}

TEST(IconDraw, APinnedRenditionSurvivesTrimmingAndLowMemory)
{
    IconWorld w(128, 128);
    Icon icon;
    // A limit of 2 instead of five makes the trimming start at the third size.
    icon.rendition_limit = 2;
    fill_picture(icon, 16, 16);
    // A named variable, because rendition_get may write the size it used back into it.
    Size first(8, 8);
    DDBitmap* in_use = icon.rendition_get(w.dc, first, 1.0);
    ASSERT_NE(in_use, nullptr);
    // While the pin lives, neither trimming nor a low-memory pass may free this bitmap, which the
    // pointer above still refers to.
    RenditionPin pin(icon, in_use);
    // Sizes 9 to 12 follow the pinned 8. Trimming strictly from the oldest would take 8 first and
    // leave in_use pointing at freed memory.
    for (int side = 9; side < 13; ++side) {
        Size size(side, side);
        ASSERT_NE(icon.rendition_get(w.dc, size, 1.0), nullptr);
    }
    // The oldest entry is in use: the trim takes the next ones instead.
    EXPECT_TRUE(icon.is_pinned(&icon.renditions.oldest->value));
    EXPECT_EQ(icon.renditions.oldest->value.width, 8);
    EXPECT_TRUE(icon.release_renditions());
    // An unpinned cache would keep its newest entry, 12. Here the pinned one counts as the entry
    // to keep, so 12 goes as well.
    ASSERT_EQ(icon.renditions.count, 1);
    EXPECT_EQ(&icon.renditions.oldest->value, in_use) << "the one in use stays, not the newest";
    EXPECT_TRUE(w.dc.ddbitmap_draw(*in_use, Point(0, 0)));
}

// A key packs four 16-bit fields, from the top: brightness x 256 cut to a whole number, width,
// height and colour depth. In the first row they are 0x0100, 0x0010, 0x0010 and 0x0020, that is
// 256, 16, 16 and 32.
TEST(IconDraw, RenditionKeys)
{
    struct Row {
        const char* note;
        Size size;
        int depth;
        double brightness;
        uint64_t key;
    };
    const Row rows[] = {
        {"1.0 is 256", Size(16, 16), 32, 1.0, 0x0100001000100020ull},
        {"0.99 is trunc(253.44)", Size(16, 16), 32, 0.99, 0x00FD001000100020ull},
        {"depth at least 1", Size(16, 16), 0, 1.0, 0x0100001000100001ull},
        {"negative sides count 0", Size(-3, 5), 24, 1.0, 0x0100000000050018ull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Icon::rendition_key(row.size, row.depth, row.brightness), row.key);
    }
    // The alpha key sets the top bit of the depth field, 0x0020 becoming 0x8020. Without it a
    // plain and an alpha rendition of the same size and brightness would be taken for each other
    // in the cache.
    EXPECT_EQ(Icon::rendition_key_alpha(Size(16, 16), 1.0), 0x0100001000108020ull);
    EXPECT_NE(Icon::rendition_key_alpha(Size(16, 16), 1.0), Icon::rendition_key(Size(16, 16), 32, 1.0));
}

TEST(IconDraw, RenditionEdgeCases)
{
    IconWorld w;
    Icon icon;
    fill_picture(icon, 12, 7);
    // INT32_MIN on both sides asks for the picture's own size. The sides 12 and 7 differ, so
    // exchanging them would show.
    Size own(INT32_MIN, INT32_MIN);
    DDBitmap* r = icon.rendition_get(w.dc, own, 1.0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(own, Size(12, 7)) << "the picture's own size, written back";
    EXPECT_EQ(r->width, 12);
    // A side of 0 gives no rendition, unlike INT32_MIN, which is replaced by a real size.
    Size none(0, 5);
    EXPECT_EQ(icon.rendition_get(w.dc, none, 1.0), nullptr);
    Icon empty;
    Size some(4, 4);
    EXPECT_EQ(empty.rendition_get(w.dc, some, 1.0), nullptr);
    EXPECT_FALSE(w.dc.icon_draw(empty, Rect(0, 0, 9, 9), 0, 1, 1.0));
    // A new picture empties the cache: no rendition outlives its picture.
    fill_picture(icon, 5, 5);
    EXPECT_EQ(icon.renditions.count, 0);
}

TEST(IconDraw, AMaskLeavesTheBackgroundWhereTheTransparentColourIs)
{
    IconWorld w(16, 16, 0x00FF00);
    DDBitmap plain;
    ASSERT_TRUE(plain.create(Size(4, 4), 32));
    // Colours passed to pf_set_pixel_v have red in the lowest byte, while the surface is read back
    // as 0x00RRGGBB. The red set here therefore appears below as 0xFF0000.
    pf_set_pixel_v(plain.dc.hdc_get(), 1, 1, 0x0000FF);
    EXPECT_EQ(plain.mask_get(w.dc), HDC(0)) << "no transparent colour, no mask";
    // Asking for transparency has no effect on a bitmap without a transparent colour: its black
    // pixels cover the green background.
    EXPECT_TRUE(w.dc.stretch_copy(plain, Rect(0, 0, 3, 3), DRAW_TRANSPARENT));
    EXPECT_EQ(w.surface.pixel(0, 0), 0x000000u) << "a plain copy";
    EXPECT_EQ(w.surface.pixel(1, 1), 0xFF0000u);

    DDBitmap keyed;
    ASSERT_TRUE(keyed.create(Size(4, 4), 32));
    keyed.transparent_colour = 0x000000; // the black background
    pf_set_pixel_v(keyed.dc.hdc_get(), 1, 1, 0x0000FF);
    pf_set_pixel_v(keyed.dc.hdc_get(), 2, 2, 0x020201); // within 8 of black
    // The pixels are set before this call, because the mask is made here and the same one is
    // returned from then on.
    const HDC mask = keyed.mask_get(w.dc);
    ASSERT_NE(mask, HDC(0));
    EXPECT_EQ(keyed.mask_get(w.dc), mask) << "made once";
    // Copied at its own size to (8, 8), so bitmap pixel (1, 1) lands on (9, 9) and the nearly
    // black (2, 2) on (10, 10), where the background has to show.
    EXPECT_TRUE(w.dc.stretch_copy(keyed, Rect(8, 8, 11, 11), DRAW_TRANSPARENT));
    EXPECT_EQ(w.surface.pixel(8, 8), 0x00FF00u);
    EXPECT_EQ(w.surface.pixel(9, 9), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(10, 10), 0x00FF00u);
}

// A 10 x 1 paletted picture: `opaque` red pixels from the left, the rest of
// the transparent index.
DIB half_transparent(int opaque)
{
    DIB d;
    // EXPECT and not ASSERT, because an assertion that returns cannot be used in a function with a
    // result.
    EXPECT_TRUE(d.create(10, 1, 8));
    d.palette_set(0, 0x00FF00);
    d.palette_set(1, 0x0000FF);
    for (int x = 0; x < 10; ++x)
        d.pixel_set(x, 0, x < opaque ? 1 : 0);
    // Transparency is tied to palette index 0, not to a colour. The green of that entry is seen
    // only where the transparent pixels are drawn after all.
    d.transparent_set(0);
    return d;
}

// Ten source pixels shrink to a single one, since Rect(0, 0, 0, 0) is one pixel wide and high. Its
// opaque share decides: 4 of 10 is 0.40, below the limit of 0.45, and leaves the background, while
// 5 of 10 is 0.50 and is drawn. The drawn pixel is pure red, so the transparent green does not
// bleed into it.
TEST(IconDraw, ResamplingLeavesMostlyTransparentPixelsTransparent)
{
    struct Row {
        const char* note;
        int opaque;
        bool drawn;
    };
    const Row rows[] = {
        {"40% covered stays transparent", 4, false},
        {"45% covered is drawn", 5, true}, // 5 of 10 is above 0.45
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        IconWorld w(4, 4, 0xFFFFFF);
        const DIB picture = half_transparent(row.opaque);
        EXPECT_TRUE(w.dc.dib_draw_resampled(picture, Rect(0, 0, 0, 0), 0, 1.0));
        EXPECT_EQ(w.surface.pixel(0, 0), row.drawn ? 0xFF0000u : 0xFFFFFFu);
    }
    // With DRAW_KEYED the transparent ones take the transparent colour.
    IconWorld w(4, 4, 0xFFFFFF);
    const DIB picture = half_transparent(4);
    // The picture is 40% covered as in the first row, but the pixel is now written in the green of
    // index 0 instead of being left out.
    EXPECT_TRUE(w.dc.dib_draw_resampled(picture, Rect(0, 0, 0, 0), DRAW_KEYED, 1.0));
    EXPECT_EQ(w.surface.pixel(0, 0), 0x00FF00u);
}

TEST(IconDraw, TransparentPixelsOfARenditionShowTheBackground)
{
    // The background is a colour the picture does not contain, so a pixel left alone cannot be
    // mistaken for a drawn one.
    IconWorld w(20, 10, 0x123456);
    Icon icon;
    icon.dib_assign(half_transparent(5));
    EXPECT_TRUE(w.dc.icon_draw_rendition(icon, Rect(0, 0, 9, 0), DRAW_TRANSPARENT, 1.0));
    EXPECT_EQ(w.surface.pixel(2, 0), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(7, 0), 0x123456u);
}

TEST(IconDraw, PicturesFromTheProgramsResources)
{
    struct Row {
        const char* note;
        int id;
        uint32_t kind;
        int width; // 0: nothing loads
    };
    const Row rows[] = {
        {"a bitmap resource", k_bitmap_resource, ICON_RESOURCE_BITMAP, 8},
        {"an image resource", k_image_resource, ICON_RESOURCE_IMAGE, 6},
        {"kind 2 loads as kind 1", k_image_resource, ICON_RESOURCE_IMAGE2, 6},
        {"kind 3 loads nothing", k_image_resource, 3, 0},
        {"a bitmap id of the wrong type", k_image_resource, ICON_RESOURCE_BITMAP, 0},
        {"no such resource", 4242, ICON_RESOURCE_IMAGE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Icon icon;
        icon.resource_id = row.id;
        icon.resource_kind = row.kind;
        // This call makes the loading attempt. The picture's width and the cleared id below can be
        // checked only after it.
        EXPECT_EQ(icon.is_empty(), row.width == 0);
        EXPECT_EQ(icon.picture.width(), row.width);
        EXPECT_EQ(icon.resource_id, -1) << "one attempt, whatever came of it";
        // The id is -1 by now, so a failed load is not tried again each time the Icon is asked.
        EXPECT_EQ(icon.is_empty(), row.width == 0) << "and no second";
    }

    // A copy of an unloaded Icon loads itself when drawn; its source stays
    // unloaded.
    IconWorld w;
    Icon source;
    source.resource_id = k_bitmap_resource;
    // Copies the resource id and not a picture, as none has been loaded. From here on the two load
    // separately.
    Icon copy(source);
    EXPECT_TRUE(w.dc.icon_draw(copy, Rect(0, 0, 7, 7), 0, 0, 1.0));
    EXPECT_EQ(copy.picture.width(), 8);
    EXPECT_EQ(source.resource_id, k_bitmap_resource);
    EXPECT_TRUE(source.picture.is_empty());
    // The bitmap is 8 wide and drawn at its own size, so x = 1 lies in its red left half and x = 6
    // in the blue right half.
    EXPECT_EQ(w.surface.pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(6, 1), 0x0000FFu);
}

TEST(IconDraw, ReleaseAndAssign)
{
    IconWorld w;
    struct Row {
        const char* note;
        int renditions;
        bool released;
        int left;
    };
    const Row rows[] = {
        {"none", 0, false, 0},
        {"one is kept, false", 1, false, 1},
        {"three: the newest stays", 3, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Icon icon;
        fill_picture(icon, 8, 8);
        for (int i = 0; i < row.renditions; ++i) {
            // Widths 4, 5 and 6 give each request an entry of its own, and three entries stay
            // below the cache's limit of five.
            Size size(4 + i, 4);
            ASSERT_NE(icon.rendition_get(w.dc, size, 1.0), nullptr);
        }
        EXPECT_EQ(icon.release_renditions(), row.released);
        EXPECT_EQ(icon.renditions.count, row.left);
        if (row.left) {
            // With three renditions the newest is 4 + 3 - 1 = 6 wide, the last one requested.
            EXPECT_EQ(icon.renditions.newest->value.width, 4 + row.renditions - 1);
        }
        // A copy shares no rendition; an assignment empties the target's.
        Icon copy(icon);
        EXPECT_EQ(copy.renditions.count, 0);
        Icon target;
        fill_picture(target, 8, 8);
        Size size(5, 5);
        ASSERT_NE(target.rendition_get(w.dc, size, 1.0), nullptr);
        // The target's rendition shows its old picture, so it may not outlive the assignment.
        target.assign(icon);
        EXPECT_EQ(target.renditions.count, 0);
    }
}

TEST(IconDraw, AlphaPicturesBlend)
{
    IconWorld w(8, 8, 0xFFFFFF);
    Icon icon;
    DIB d;
    ASSERT_TRUE(d.create(2, 2, 32));
    // A B G R: opaque red, half-transparent blue, fully transparent, opaque.
    d.pixel_set(0, 0, 0xFF0000FF);
    // Alpha 0x80 is 128 of 255. Over white, red comes to 255 x 127 / 255 = 127, and blue stays at
    // 255 because picture and background both have it full.
    d.pixel_set(1, 0, 0x80FF0000);
    d.pixel_set(0, 1, 0x00000000);
    d.pixel_set(1, 1, 0xFF00FF00);
    icon.dib_assign(d);
    EXPECT_TRUE(w.dc.icon_draw(icon, Rect(0, 0, 1, 1), DRAW_TRANSPARENT, 0, 1.0));
    EXPECT_EQ(w.surface.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(0, 1), 0xFFFFFFu) << "the background shows";
    EXPECT_EQ(w.surface.pixel(1, 1), 0x00FF00u);
    const uint32_t half = w.surface.pixel(1, 0);
    // Two steps of tolerance leave room for rounding in the blend. Blue needs none, as full over
    // full stays full.
    EXPECT_NEAR(int((half >> 16) & 0xFF), 127, 2);
    EXPECT_EQ(half & 0xFF, 0xFFu);
}

TEST(IconDraw, WindowIconHandles)
{
    IconWorld w;
    Icon icon;
    DIB d;
    ASSERT_TRUE(d.create(4, 4, 32));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            d.pixel_set(x, y, y < 2 ? 0xFF0000FFu : 0x00000000u); // the top half opaque red
    icon.dib_assign(d);
    const HICON handle = icon.window_icon_get(w.dc, Size(16, 16));
    ASSERT_NE(handle, HICON(0));
    EXPECT_EQ(icon.window_icon_get(w.dc, Size(16, 16)), handle) << "kept by size";
    // Handles are kept under width~height~depth, so another size or another depth gets a handle of
    // its own.
    EXPECT_NE(icon.window_icons.find_value(String::from_cstr("16~16~32")), nullptr)
        << "a 32-bit picture on a 32-bit display";
    PfSize size;
    std::vector<uint32_t> pixels(16 * 16);
    ASSERT_TRUE(pf_icon_argb(handle, &size, pixels.data(), pixels.size()));
    EXPECT_EQ(size.cx, 16);
    // The icon's pixels are read as A R G B, while the picture was set as A B G R. Opaque red is
    // 0xFF0000FF there and 0xFFFF0000 here.
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // 15 x 16 is the first pixel of the last row, in the transparent lower half. The shift leaves
    // just its alpha.
    EXPECT_EQ(pixels[15 * 16] >> 24, 0u) << "transparent below";

    // A paletted picture keys its transparency through the mask.
    Icon paletted;
    paletted.dib_assign(half_transparent(5));
    // Asked for at the picture's own size, so there is no resampling and pixels 0 and 9 come
    // straight from its two halves.
    const HICON masked = paletted.window_icon_get(w.dc, Size(10, 1));
    ASSERT_NE(masked, HICON(0));
    EXPECT_NE(paletted.window_icons.find_value(String::from_cstr("10~1~32")), nullptr);
    std::vector<uint32_t> row(10);
    ASSERT_TRUE(pf_icon_argb(masked, &size, row.data(), row.size()));
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[9] >> 24, 0u);
}

TEST(BackBuffer, GrowsAndIsShared)
{
    DrawWorld world;
    // The buffer is shared by the whole process, so one left by another test has to go before its
    // size can be checked.
    back_buffer_release();
    // Ensuring can enlarge an existing buffer but does not make the first one. That is the work of
    // back_buffer_prepare.
    EXPECT_FALSE(back_buffer_ensure(Size(10, 10))) << "nothing to grow yet";
    ASSERT_TRUE(back_buffer_prepare(Size(100, 50)));
    const HDC first = back_buffer_get().hdc_get();
    EXPECT_TRUE(back_buffer_prepare(Size(100, 50)));
    EXPECT_EQ(back_buffer_get().hdc_get(), first) << "the same size keeps it";
    EXPECT_TRUE(back_buffer_ensure(Size(20, 20)));
    EXPECT_EQ(back_buffer_size(), Size(100, 50)) << "it never shrinks";
    // The sides grow separately: 200 x 10 asked of a 100 x 50 buffer gives the larger of each, 200
    // x 50.
    EXPECT_TRUE(back_buffer_ensure(Size(200, 10)));
    EXPECT_EQ(back_buffer_size(), Size(200, 50)) << "wider only";
    EXPECT_FALSE(back_buffer_prepare(Size(0, 5)));

    // Painted in the buffer, copied to a window's surface.
    back_buffer_get().rect_fill(Rect(0, 0, 9, 9), 0x0000FF);
    test_pixels::Surface target(20, 20);
    EXPECT_TRUE(back_buffer_blit(target.dc(), 5, 5, 10, 10));
    EXPECT_EQ(target.pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(target.pixel(4, 4), 0xFFFFFFu);
    back_buffer_release();
    EXPECT_EQ(back_buffer_size(), Size(0, 0));
    // After the release there is nothing to copy, and the call says so by returning false.
    EXPECT_FALSE(back_buffer_blit(target.dc(), 0, 0, 10, 10));
}

TEST(BackBuffer, LendsItselfTheWindowsFonts)
{
    DrawWorld world;
    DeviceContext window;
    // Each push adds a level to the window's font cache, so two pushes on top of the first level
    // make three. A count of three can then be recognised on whichever side it turns up.
    window.mapping_mode_push();
    window.mapping_mode_push();
    const int own = back_buffer_get().font_cache_level_count();
    font_caches_swap_buffer(window);
    EXPECT_EQ(back_buffer_get().font_cache_level_count(), 3) << "the window's three levels serve the buffer";
    EXPECT_EQ(window.font_cache_level_count(), own);
    // The swap is its own inverse, so it has to be called in pairs. Without this second call the
    // pops below would work on the buffer's levels.
    font_caches_swap_buffer(window);
    EXPECT_EQ(window.font_cache_level_count(), 3) << "and come back";
    EXPECT_EQ(back_buffer_get().font_cache_level_count(), own);
    window.mapping_mode_pop();
    window.mapping_mode_pop();
}

TEST(ScratchBuffers, KeepTheOneInUse)
{
    DrawWorld world;
    scratch_buffers_clear();
    // Sixty different widths, so no request can be met by an earlier buffer. The number must stay
    // above SCRATCH_BUFFERS_MAX + 1, or the trimming would not be reached.
    for (int side = 1; side <= 60; ++side) {
        ASSERT_NE(scratch_buffer_get(Size(side, 3), 32), nullptr);
    }
    EXPECT_EQ(scratch_buffers_count(), SCRATCH_BUFFERS_MAX + 1);
    // The buffer handed out last counts as the one in use. It need not be the 30-wide one from the
    // loop, which may have been trimmed by now.
    DDBitmap* in_use = scratch_buffer_get(Size(30, 3), 32);
    ASSERT_NE(in_use, nullptr);
    EXPECT_TRUE(scratch_buffers_release());
    EXPECT_EQ(scratch_buffers_count(), 1);
    // Same pointer as before the release: a caller still drawing into the buffer is not left with
    // a freed one.
    EXPECT_EQ(scratch_buffer_get(Size(30, 3), 32), in_use);
    EXPECT_FALSE(scratch_buffers_release());
    scratch_buffers_clear();
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(StockImages, TheGlyphsHaveTheirSizesAndPalettes)
{
    struct Row {
        const char* note;
        int id;
        int side;
        int bits;
    };
    const Row rows[] = {
        {"check mark", 2127, 36, 4},     {"cross", 2134, 36, 4},          {"radio button", 2146, 44, 8},
        {"triangle up", 2174, 48, 8},    {"triangle right", 2175, 48, 8}, {"triangle down", 2176, 48, 8},
        {"triangle left", 2177, 48, 8},  {"the BMP placeholder", 2039, 32, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB glyph;
        ASSERT_TRUE(glyph.load_binary_resource(uint32_t(row.id)));
        // One figure serves for both width and height, as these pictures are square.
        EXPECT_EQ(glyph.width(), row.side);
        EXPECT_EQ(glyph.rows(), row.side);
        EXPECT_EQ(glyph.bits_per_pixel(), row.bits);
    }
    // Where the painters look for their colours.
    DIB radio;
    ASSERT_TRUE(radio.load_binary_resource(2146));
    EXPECT_EQ(radio.pixel_get(0, 0), 17u) << "transparent outside the circle";
    // In a paletted picture pixel_get returns the palette index, not a colour. The glyph is 44
    // pixels wide and high, so (22, 22) is its centre, and (22, 10) lies above the dot but still
    // inside the circle.
    EXPECT_EQ(radio.pixel_get(22, 22), 6u) << "the dot in the middle";
    EXPECT_EQ(radio.pixel_get(22, 10), 18u) << "the face";
    DIB up, left;
    ASSERT_TRUE(up.load_binary_resource(2174));
    ASSERT_TRUE(left.load_binary_resource(2177));
    // The picture is 48 wide, so column 24 is its middle. Row 14 is already inside the triangle
    // and row 40 is below its base, which tells up from down.
    EXPECT_EQ(up.pixel_get(24, 14), 1u) << "the apex at the top";
    EXPECT_EQ(up.pixel_get(24, 40), 0u);
    // The same point with x and y exchanged, as the triangle is turned by a quarter.
    EXPECT_EQ(left.pixel_get(14, 24), 1u) << "the apex at the left";
    DIB check;
    ASSERT_TRUE(check.load_binary_resource(2127));
    EXPECT_EQ(check.pixel_get(0, 0), 0u) << "the box";
    EXPECT_EQ(check.pixel_get(14, 27), 1u) << "the mark's corner";
}

TEST(StockImages, EveryOtherIdHasAPlaceholder)
{
    int placeholders = 0;
    for (int id = 2000; id < 2180; ++id) {
        if (id == 2148)
            continue; // the built-in skin's text, no picture
        Icon icon;
        icon.resource_id = id;
        icon.resource_kind = ICON_RESOURCE_IMAGE;
        // Asking makes the Icon load its resource, so the width on the next line is that of the
        // loaded picture.
        EXPECT_FALSE(icon.is_empty()) << id;
        if (icon.picture.width() == 32)
            ++placeholders;
    }
    // 2000 to 2179 are 180 ids. One is skipped, and eight pictures have a width other than 32,
    // which leaves 171. A new picture of another width changes the 8.
    EXPECT_EQ(placeholders, 180 - 8 - 1);
}

TEST(StockImages, TheProgramsIconLoads)
{
    ASSERT_TRUE(icon_resources_register());
    EXPECT_TRUE(icon_resources_register()) << "once is enough, twice does no harm";
    const HICON icon = icon_load(PROGRAM_ICON_ID);
    ASSERT_NE(icon, HICON(0));
    PfSize size;
    // With no pixel buffer, and a length of 0, the call reports the size alone.
    ASSERT_TRUE(pf_icon_argb(icon, &size, nullptr, 0));
    EXPECT_EQ(size.cx, pf_get_system_metrics(PF_SM_CXICON));
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(IconDraw, AnAnimationShowsItsFramesPictures)
{
    DrawWorld world;
    test_pixels::Surface surface(4, 4);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    Icon first, second;
    fill_picture(first, 8, 8);
    // The same picture as the first. The two handles still differ, because each Icon keeps its
    // own.
    fill_picture(second, 8, 8);
    IconAnimation animation;
    // Index 0 already lies outside the empty list. The answer is an empty handle, and nothing is
    // read.
    EXPECT_EQ(animation.frame_icon(dc, Size(16, 16)), HICON(0)) << "no frame";
    animation.frames.add(IconAnimationFrame{1500, &first});
    animation.frames.add(IconAnimationFrame{-1, &second});
    animation.frames.add(IconAnimationFrame{-1, nullptr});
    const HICON shown = animation.frame_icon(dc, Size(16, 16));
    ASSERT_NE(shown, HICON(0));
    EXPECT_EQ(animation.frame_icon(dc, Size(16, 16)), shown) << "made once";
    // Moved on by hand, so no timer is involved. The handle shown follows this index.
    animation.frame = 1;
    const HICON next = animation.frame_icon(dc, Size(16, 16));
    EXPECT_NE(next, HICON(0));
    EXPECT_NE(next, shown);
    animation.frame = 2;
    EXPECT_EQ(animation.frame_icon(dc, Size(16, 16)), HICON(0)) << "a frame without a picture";
    dc.hdc_set(0);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(IconDraw, BlendedDrawingComposesOverTheBackground)
{
    struct Row {
        const char* note;
        uint32_t flags;
        bool scratch; // through a scratch buffer
    };
    const Row rows[] = {
        {"on a 32-bit surface: through the alpha rendition", DRAW_TRANSPARENT, false},
        {"never the alpha path: composed in a scratch buffer", DRAW_TRANSPARENT | DRAW_NO_ALPHA, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Emptied for each row, so that the count at the end tells whether this one draw used a
        // scratch buffer.
        scratch_buffers_clear();
        IconWorld w(40, 10, 0x123456);
        Icon icon;
        icon.dib_assign(half_transparent(5));
        // Twice the picture's size: the left half red, the right the
        // background.
        EXPECT_TRUE(w.dc.icon_draw(icon, Rect(0, 0, 19, 1), row.flags, 2, 1.0));
        // At twice the size, x = 3 comes from source pixel 1, which is opaque, and x = 16 from
        // source pixel 8, which is transparent. The border between the halves lies at x = 10.
        EXPECT_EQ(w.surface.pixel(3, 0), 0xFF0000u);
        EXPECT_EQ(w.surface.pixel(16, 0), 0x123456u);
        EXPECT_EQ(scratch_buffers_count(), row.scratch ? 1 : 0);
    }
    // A picture without transparency is drawn through a rendition.
    IconWorld w(40, 10, 0x123456);
    Icon opaque;
    fill_picture(opaque, 8, 8);
    EXPECT_TRUE(w.dc.icon_draw(opaque, Rect(0, 0, 7, 7), DRAW_TRANSPARENT, 2, 1.0));
    EXPECT_EQ(opaque.renditions.count, 1);
    scratch_buffers_clear();
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(BitmapDraw, PicturesCopiedDimmedAndBrightened)
{
    struct Row {
        const char* note;
        uint32_t flags;
        uint32_t expected; // 0x00RRGGBB of a (100, 160, 40) pixel
    };
    // The pixel is 0x64, 0xA0, 0x28. Of these only 0xA0 has the bit 0x80, so dimming leaves
    // 0x008000. ORing with white sets each bit whatever was there.
    const Row rows[] = {
        {"copied", 0, 0x64A028},
        {"dimmed: ANDed with grey 0x80", DRAW_DIM, 0x008000},
        {"brightened: ORed with white", DRAW_BRIGHT, 0xFFFFFF},
        {"dim wins over bright", DRAW_DIM | DRAW_BRIGHT, 0x008000},
    };
    DIB picture;
    ASSERT_TRUE(picture.create(2, 2, 24));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            picture.pixel_set(x, y, color_pack_rgb(100, 160, 40));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        IconWorld w(8, 8, 0x000000);
        // The 2 x 2 picture is stretched to 4 x 4. (3, 3) is the last pixel inside the rectangle
        // and (4, 4) the first outside it.
        EXPECT_TRUE(w.dc.dib_draw(picture, Rect(0, 0, 3, 3), row.flags));
        EXPECT_EQ(w.surface.pixel(3, 3), row.expected);
        EXPECT_EQ(w.surface.pixel(4, 4), 0x000000u);
    }
    IconWorld w(8, 8);
    EXPECT_FALSE(w.dc.dib_draw(DIB(), Rect(0, 0, 3, 3), 0)) << "no picture";
}

TEST(BitmapDraw, APackedDibIsCheckedWhole)
{
    DIB picture;
    ASSERT_TRUE(picture.create(4, 4, 24));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.pixel_set(x, y, color_pack_rgb(0, 0, 255));
    IconWorld w(8, 8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(picture.data.data);
    // One byte less than the picture needs is enough for a refusal. The length is checked before
    // drawing, so no upper part of the picture appears either.
    EXPECT_FALSE(w.dc.packed_dib_draw(bytes, size_t(picture.data.length) - 1, Rect(0, 0, 3, 3)))
        << "a row short: refused, nothing read past the bytes";
    EXPECT_EQ(w.surface.count(0x0000FF), 0);
    EXPECT_TRUE(w.dc.packed_dib_draw(bytes, size_t(picture.data.length), Rect(0, 0, 3, 3)));
    EXPECT_EQ(w.surface.count(0x0000FF), 16);
}

TEST(BitmapDraw, ACaptureReadsTheRectangleBack)
{
    IconWorld w(8, 8);
    w.dc.rect_fill(Rect(2, 2, 5, 5), 0x00FF00);
    DIB captured;
    // The right edge lies left of the left edge, so the rectangle is empty and there is nothing to
    // capture.
    EXPECT_FALSE(w.dc.capture_to_dib(captured, Rect(3, 3, 2, 2)));
    ASSERT_TRUE(w.dc.capture_to_dib(captured, Rect(1, 1, 4, 4)));
    EXPECT_EQ(captured.width(), 4);
    EXPECT_EQ(captured.rows(), 4);
    // The capture starts at surface pixel (1, 1), one outside the filled square, so its (0, 0) is
    // white and its (1, 1) is surface pixel (2, 2), green. The mask drops the top byte, which is
    // not part of the colour.
    EXPECT_EQ(captured.colour_at(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(captured.colour_at(1, 1) & 0xFFFFFF, 0x00FF00u);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Two logical units a device pixel.
struct ScaledWorld : IconWorld {
    ScaledWorld() : IconWorld(40, 40, 0xFFFFFF)
    {
        dc.mapping_mode_anisotropic();
        // 192 logical units are spread over 96 device pixels, which makes two units a pixel.
        dc.mapping_extents_set(Size(96, 96), Size(192, 192));
    }
};

TEST(IconDraw, UnderScalingRenditionsAreMadeInDevicePixels)
{
    ScaledWorld w;
    ASSERT_TRUE(w.dc.scaling_get());
    Icon icon;
    ASSERT_TRUE(icon.picture.create(4, 4, 24));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            icon.picture.pixel_set(x, y, color_pack_rgb(0, 0, 255));
    // 40 x 40 logical units are 20 x 20 pixels at the device's (10, 10).
    EXPECT_TRUE(w.dc.icon_draw_rendition(icon, Rect(20, 20, 59, 59), 0, 1.0));
    ASSERT_EQ(icon.renditions.count, 1);
    // 20 and not 40: made in logical units, the rendition would be twice as wide as its place on
    // the device and would have to be shrunk again.
    EXPECT_EQ(icon.renditions.newest->value.width, 20);
    EXPECT_EQ(w.surface.pixel(10, 10), 0x0000FFu);
    // Twenty pixels starting at 10 end at 29, so (29, 29) is the last one covered, while (30, 30)
    // and (9, 9) keep the white background.
    EXPECT_EQ(w.surface.pixel(29, 29), 0x0000FFu);
    EXPECT_EQ(w.surface.pixel(30, 30), 0xFFFFFFu);
    EXPECT_EQ(w.surface.pixel(9, 9), 0xFFFFFFu);
    EXPECT_TRUE(w.dc.scaling_get()) << "the mapping comes back";
    // Drawing in device pixels sets the scaling aside for a while. A depth of 0 shows that nothing
    // pushed for this was left on the stack.
    EXPECT_EQ(w.dc.mapping_depth(), 0);
}

TEST(IconDraw, UnderScalingTilesAreCopiedInDevicePixels)
{
    ScaledWorld w;
    DDBitmap tile;
    ASSERT_TRUE(tile.create(Size(4, 4), 32));
    // One red pixel in a 4 x 4 tile marks where each copy starts. Copies scaled with the mapping
    // would put the marks two pixels apart and not four.
    pf_set_pixel_v(tile.dc.hdc_get(), 0, 0, 0x0000FF);
    // 20 x 20 logical units: 10 x 10 pixels, red at every fourth.
    EXPECT_TRUE(w.dc.bitmap_tile(tile, 0, 0, Rect(0, 0, 19, 19), Point(0, 0)));
    EXPECT_EQ(w.surface.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(8, 8), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(1, 1), 0x000000u);
    // 12 is a multiple of four, so a row of tiles running past the ten pixels would leave a red
    // mark right here.
    EXPECT_EQ(w.surface.pixel(12, 12), 0xFFFFFFu) << "nothing past the rectangle";
    EXPECT_TRUE(w.dc.scaling_get());
    // The clip and the origin set up for tiling have to be undone as well, or later drawing would
    // be cut off or shifted.
    EXPECT_EQ(w.dc.clip_depth(), 0);
    EXPECT_EQ(w.dc.origin_depth(), 0);
}

} // namespace
} // namespace kx
