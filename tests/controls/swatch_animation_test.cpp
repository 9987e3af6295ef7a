// The surface swatch (its height, its painting and the click its window
// hears of) and the animated image: frames built in memory advance on the
// window's tick under the test clock; a still picture never starts the
// tick; hiding stops it and showing resumes it.

#include "tests/controls/display_world.h"

#include "controls/kx_animated_image.h"
#include "controls/kx_swatch.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Paints surface swatches and animated images into a test window and checks the pixels, and asks
// the controls directly for sizes, hits and clicks. Time is the shared clock in call_notes, which
// advance() moves; a frame changes when w.ticks_run() is called afterwards, and paint_now() must
// follow before pixel() can see it. Pictures are built in memory with one colour to a frame, so a
// single pixel tells which frame is showing.
class SwatchTest : public ControlsTest {
public:
    void paint_now()
    {
        w.invalidate();
        // Invalidating marks the window as needing paint; the update makes it paint now, so that
        // pixel() does not read the previous contents of the back buffer.
        pf_update_window(w.hwnd);
    }
    // The mask drops the top byte, which leaves 0x00BBGGRR and lets the result compare directly
    // with RED, GREEN and BLUE.
    uint32_t pixel(int x, int y) { return pf_get_pixel(back_buffer_get().hdc_get(), x, y) & 0xFFFFFF; }
    void advance(uint32_t ms) { call_notes::g_clock += ms; }
};

// A window that writes down the controls' clicks it is asked to act on.
class ClickWindow : public AttachedWindow {
public:
    struct Click {
        Control* control;
        int32_t command;
        uint32_t modifiers;
    };
    std::vector<Click> clicks;
    bool control_clicked(Control* c, int32_t command, uint32_t modifiers) override
    {
        // The control is kept as a bare pointer for comparing, so the control has to outlive the
        // check.
        clicks.push_back({c, command, modifiers});
        return true;
    }
};

// A 24-bit picture of one colour (0x00BBGGRR).
DIB solid_picture(int width, int height, uint32_t colour)
{
    DIB d;
    d.create(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.pixel_set(x, y, colour);
    return d;
}

// Frames with their own images in the given colours and display times.
AnimatedPicture frames_of(const std::vector<uint32_t>& colours, const std::vector<uint32_t>& times)
{
    AnimatedPicture p;
    // With no colours the picture is black, which avoids reading colours[0] of an empty list.
    p.picture = solid_picture(20, 10, colours.empty() ? 0 : colours[0]);
    for (size_t i = 0; i < colours.size(); ++i) {
        BitmapAnimatedFrame f;
        // The times are read by the colours' index, so there must be at least as many times as
        // colours.
        f.display_ms = times[i];
        f.width = 20;
        f.height = 10;
        f.image = solid_picture(20, 10, colours[i]);
        p.frames.push_back(std::move(f));
    }
    return p;
}

// The low byte is red and the high one blue, the order in which Windows returns a pixel.
constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t GREEN = 0x00FF00;
constexpr uint32_t BLUE = 0xFF0000;

TEST_F(SwatchTest, SwatchHeightFollowsTheFontUnlessFixed)
{
    SurfaceControl swatch;
    Control plain;
    put(swatch, Rect(0, 0, 99, 19));
    put(plain, Rect(0, 30, 99, 49));
    EXPECT_EQ(swatch.min_height_get(100), plain.min_height_get(100)) << "as high as any control of the font";
    struct Row {
        int32_t fixed;
        double scale;
        int height;
    };
    // A fixed height is multiplied by the scale and halves round up: 21 * 1.5 = 31.5 gives 32, and
    // 10 * 0.25 = 2.5 gives 3.
    for (const Row& row : {Row{20, 1.0, 20}, Row{21, 1.5, 32}, Row{10, 0.25, 3}}) {
        SCOPED_TRACE(row.fixed);
        swatch.fixed_height = row.fixed;
        swatch.scale = row.scale;
        EXPECT_EQ(swatch.min_height_get(100), row.height);
    }
}

TEST_F(SwatchTest, SwatchPaintsACopyOfItsSurface)
{
    SurfaceControl swatch;
    // Without a border the surface reaches the edges, so the corner pixels checked below belong to
    // it.
    swatch.borderless_set(true);
    put(swatch, Rect(10, 10, 59, 39));
    Surface s;
    s.solid_set(Color(BLUE));
    swatch.surface_set(s);
    s.solid_set(Color(RED)); // the swatch keeps its own copy
    paint_now();
    EXPECT_EQ(pixel(30, 25), BLUE);
    EXPECT_EQ(pixel(10, 10), BLUE);
    // The rectangle's right and bottom are inclusive: (59, 39) is the last pixel of the 50 by 30
    // area.
    EXPECT_EQ(pixel(59, 39), BLUE);
}

TEST_F(SwatchTest, SwatchClickAsksTheWindow)
{
    ClickWindow cw;
    ASSERT_NE(native_attach(cw), HWND(0));
    SurfaceControl swatch;
    // The swatch gets cw as its parent here, not the fixture's window, because cw is the one that
    // records clicks.
    swatch.parent_set(&cw);
    swatch.rect_set(Rect(0, 0, 49, 19));
    swatch.shown_set(true);
    EXPECT_TRUE(swatch.click(3, 3, MOUSE_CTRL));
    ASSERT_EQ(cw.clicks.size(), 1u);
    EXPECT_EQ(cw.clicks[0].control, &swatch);
    EXPECT_EQ(cw.clicks[0].command, SURFACE_COMMAND_CLICKED);
    EXPECT_EQ(cw.clicks[0].modifiers, MOUSE_CTRL);
    swatch.close();
}

TEST_F(SwatchTest, FramesAdvanceByTheirTimesAndWrap)
{
    AnimatedImageControl anim;
    put(anim, Rect(0, 0, 79, 19));
    anim.image_set(frames_of({RED, GREEN, BLUE}, {100, 0, 50}));
    ASSERT_TRUE(anim.ticking());
    // The control was put on a shown window before it got its picture; with several frames the
    // choice of the first one is left to the tick.
    EXPECT_EQ(anim.frame, -1) << "no frame until the first tick";
    paint_now();
    EXPECT_EQ(pixel(5, 5), 0u) << "without a valid frame the image area is black";
    // A 20 by 10 picture in a 20-pixel-high control is drawn 40 wide, covering x 0 to 39, so x =
    // 45 lies outside it.
    EXPECT_NE(pixel(45, 5), 0u) << "beside the 40-pixel image the window shows";

    struct Step {
        uint32_t after_ms;
        int32_t frame;
        uint32_t colour;
        const char* note;
    };
    // The waits add up over the rows: the ticks run at 0, 99, 100, 100, 149 and 150 ms after the
    // start. A frame's time counts from the tick that showed it, so BLUE, shown at 100 ms with 50
    // ms to run, gives way at 150.
    const Step steps[] = {
        {0, 0, RED, "the first tick shows frame 0"},
        {99, 0, RED, "not yet: 100 ms"},
        {1, 1, GREEN, "100 ms reached"},
        {0, 2, BLUE, "display time 0 advances on the next tick"},
        {49, 2, BLUE, "not yet: 50 ms"},
        {1, 0, RED, "after the last, the first"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.note);
        advance(s.after_ms);
        w.ticks_run();
        EXPECT_EQ(anim.frame, s.frame);
        paint_now();
        EXPECT_EQ(pixel(5, 5), s.colour);
    }
}

TEST_F(SwatchTest, TickCountWrapIsNoLongWait)
{
    AnimatedImageControl anim;
    put(anim, Rect(0, 0, 39, 19));
    anim.image_set(frames_of({RED, GREEN}, {100, 100}));
    // Set before the first tick, so frame 0 starts its 100 ms just 16 counts short of the 32-bit
    // wrap.
    call_notes::g_clock = 0xFFFFFFF0u;
    w.ticks_run();
    ASSERT_EQ(anim.frame, 0);
    advance(120); // the count wraps past zero
    // 0xFFFFFFF0 + 120 wraps to 104. Comparing the two counts directly would look like time
    // running backwards, but their unsigned difference is still 120, past the 100 ms due.
    w.ticks_run();
    EXPECT_EQ(anim.frame, 1);
}

TEST_F(SwatchTest, StillPictureNeverStartsTheTick)
{
    struct Row {
        AnimatedPicture picture;
        const char* note;
    };
    std::vector<Row> rows;
    rows.push_back({frames_of({GREEN}, {100}), "one frame"});
    AnimatedPicture bare;
    // Here frame becomes 0 although the frame list is empty, so painting has to take the picture
    // itself and must not index the list.
    bare.picture = solid_picture(20, 10, GREEN);
    rows.push_back({std::move(bare), "a picture without frames"});
    for (Row& row : rows) {
        SCOPED_TRACE(row.note);
        AnimatedImageControl anim;
        anim.image_set(std::move(row.picture));
        put(anim, Rect(0, 0, 39, 19));
        EXPECT_FALSE(anim.ticking());
        EXPECT_FALSE(anim.flag_test(CONTROL_REGISTERED));
        EXPECT_EQ(anim.frame, 0) << "shows frame 0 at once";
        paint_now();
        EXPECT_EQ(pixel(5, 5), GREEN);
        // Closed before the next row puts another control on the same rectangle of the shared
        // window.
        anim.close();
    }
}

TEST_F(SwatchTest, HidingStopsTheAnimationAndShowingResumesIt)
{
    AnimatedImageControl anim;
    put(anim, Rect(0, 0, 39, 19));
    anim.image_set(frames_of({RED, GREEN}, {10, 10}));
    w.ticks_run();
    ASSERT_EQ(anim.frame, 0);

    anim.hidden_set(true);
    EXPECT_FALSE(anim.ticking());
    advance(1000);
    w.ticks_run();
    EXPECT_EQ(anim.frame, 0) << "no frames while hidden";

    anim.hidden_set(false);
    EXPECT_TRUE(anim.ticking());
    w.ticks_run();
    // The 1000 ms spent hidden are not caught up: a hundred steps of 10 ms through two frames
    // would end on frame 0 again, while one step gives frame 1.
    EXPECT_EQ(anim.frame, 1);

    // Hidden and shown are separate switches, and the tick has to stop and restart with either of
    // them.
    anim.shown_set(false);
    EXPECT_FALSE(anim.ticking());
    EXPECT_FALSE(anim.flag_test(CONTROL_REGISTERED));
    anim.shown_set(true);
    EXPECT_TRUE(anim.ticking());
}

TEST_F(SwatchTest, ImageRectangleKeepsThePictureProportions)
{
    AnimatedImageControl anim;
    anim.image_set(frames_of({RED, GREEN}, {10, 10})); // 20 x 10
    struct Row {
        Rect r;
        double scale;
        int width;
        const char* note;
    };
    // Width is height * 20 / 10 * scale, capped at the control's width. A height of 20 at scale
    // 1.5 gives 60; the 30-wide control cuts 40 down to 30.
    const Row rows[] = {
        {Rect(0, 0, 99, 19), 1.0, 40, "20 high: 40 wide"},
        {Rect(0, 0, 99, 19), 1.5, 60, "scaled"},
        {Rect(0, 0, 29, 19), 1.0, 30, "never wider than the control"},
        {Rect(5, 0, 99, 9), 1.0, 20, "from the left edge"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        anim.scale = row.scale;
        const Rect ir = anim.image_rect_get(row.r);
        EXPECT_EQ(ir.left, row.r.left);
        EXPECT_EQ(ir.right - ir.left + 1, row.width);
        EXPECT_EQ(ir.top, row.r.top);
        EXPECT_EQ(ir.bottom, row.r.bottom);
    }
    AnimatedImageControl none;
    // A width of 0 starting at left 0 ends at right = 0 + 0 - 1, the empty form of an inclusive
    // rectangle.
    EXPECT_EQ(none.image_rect_get(Rect(0, 0, 99, 19)).right, -1) << "no picture height: no width";
}

TEST_F(SwatchTest, HitTestOnTheImageOnlyAndSizes)
{
    AnimatedImageControl anim;
    put(anim, Rect(0, 0, 99, 19));
    anim.image_set(frames_of({RED, GREEN}, {10, 10}));
    EXPECT_EQ(anim.border_width_get(), 0) << "borderless on its window";
    EXPECT_TRUE(anim.hit_test(80, 5));
    anim.hit_image_only = true;
    EXPECT_TRUE(anim.hit_test(30, 5));
    // The image covers x 0 to 39. Without the flag the same point at x = 80 was a hit, because the
    // whole control counted.
    EXPECT_FALSE(anim.hit_test(80, 5)) << "right of the 40-pixel image";

    anim.natural_width = 120;
    anim.fixed_height = 33;
    EXPECT_EQ(anim.max_width_get(), 120);
    anim.stretch = true;
    // Stretching lifts the upper limit to the largest 32-bit int, while the natural width stays
    // 120.
    EXPECT_EQ(anim.max_width_get(), 0x7FFFFFFF);
    EXPECT_EQ(anim.natural_width_get(), 120);
    EXPECT_EQ(anim.min_height_get(500), 33);

    // Closing empties the picture.
    anim.close();
    EXPECT_TRUE(anim.image.frames.empty());
    EXPECT_TRUE(anim.image.picture.is_empty());
    EXPECT_EQ(anim.frame, -1);
}

TEST_F(SwatchTest, TypeCode)
{
    AnimatedImageControl anim;
    EXPECT_EQ(anim.type_get(), CONTROL_TYPE_ANIMATED_IMAGE);
    // With neither a picture nor a fixed height there is nothing to measure, so the height is 0.
    EXPECT_EQ(anim.min_height_get(100), 0);
    EXPECT_EQ(anim.frame, -1);
}

} // namespace
} // namespace kx
