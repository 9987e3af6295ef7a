// The portrait crop window headless: the displayed size in half the work
// area, the integer coordinate rules both ways, the square rule (the
// longer side wins, in every direction), and runs of the window driven by
// clicks and drags on its picture: each of the results 0-4 with the
// picture cut or left whole, Ctrl+D and the picture's "Deselect" clearing
// the selection, a moved selection kept inside the picture, a 0 x 0
// picture never shown.

#include "dialogs/kx_crop_portrait.h"

#include "draw/image/kx_dib.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kx {
namespace {

using namespace prompt_world;

class CropPortraitTest : public PromptTest {
public:
    // A picture of w x h whose pixel values name their place.
    static void picture_make(DIB& d, int w, int h)
    {
        ASSERT_TRUE(d.create(w, h, 24));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                d.pixel_set(x, y, uint32_t(x << 8 | y));
    }
    // The window point over picture pixel (px, py).
    static Point crop_at(CropPortraitWindow& c, int px, int py)
    {
        // The first window point whose picture pixel is (px, py).
        const Rect area = c.picture_area();
        const Size size = c.picture_size();
        Point p = crop_to_control(area, size, Point(px, py));
        while (crop_to_picture(area, size, p).x < px)
            ++p.x;
        while (crop_to_picture(area, size, p).y < py)
            ++p.y;
        return p;
    }
    static void press(CropPortraitWindow& c, int px, int py)
    {
        const Point p = crop_at(c, px, py);
        c.on_mouse_button(p.x, p.y, INPUT_LEFT);
    }
    static void drag(CropPortraitWindow& c, int px, int py)
    {
        const Point p = crop_at(c, px, py);
        c.on_mouse_move(p.x, p.y, INPUT_LEFT);
    }
    static void release(CropPortraitWindow& c, int px, int py)
    {
        const Point p = crop_at(c, px, py);
        c.on_mouse_button(p.x, p.y, INPUT_RELEASED);
    }
    // Runs the window on the picture with the actions, then OK (or the
    // command given).
    int32_t crop_run(DIB& picture, const std::function<void(CropPortraitWindow&)>& actions, int32_t end = 11021)
    {
        CropPortraitWindow c;
        c.work_area_override = Rect(0, 0, 399, 399);
        g_on_shown = [&](WindowBase& win) {
            auto& d = static_cast<CropPortraitWindow&>(win);
            if (actions)
                actions(d);
            last_selection = d.selection;
            win.command_post(uint32_t(end));
        };
        return c.portrait_crop_run(&w, picture);
    }
    Rect last_selection;
};

TEST_F(CropPortraitTest, DisplayedSizeFitsHalfTheWorkArea)
{
    struct Case {
        Size work, picture, shown;
    } cases[] = {
        {{1920, 1040}, {100, 100}, {520, 520}},
        {{1920, 1040}, {400, 100}, {960, 240}},
        {{1920, 1040}, {100, 400}, {130, 520}},
        {{1920, 1040}, {3000, 2000}, {780, 520}},
        {{1920, 1040}, {0, 0}, {0, 0}},
        {{1920, 1040}, {5, 0}, {0, 0}},
        {{1920, 1040}, {2000000000, 1}, {960, 0}},
        {{1920, 1040}, {1, 2000000000}, {0, 520}},
    };
    for (const Case& c : cases) {
        const Size s = crop_display_size(c.work, c.picture);
        EXPECT_EQ(s.width, c.shown.width) << c.picture.width << "x" << c.picture.height;
        EXPECT_EQ(s.height, c.shown.height) << c.picture.width << "x" << c.picture.height;
    }
}

TEST_F(CropPortraitTest, CoordinatesBothWays)
{
    const Rect control(10, 20, 209, 69); // 200 x 50
    struct Case {
        Size picture;
        Point in, picture_point, back;
    } cases[] = {
        {{100, 25}, {10, 20}, {0, 0}, {10, 20}},
        {{100, 25}, {209, 69}, {99, 24}, {208, 68}},
        {{100, 25}, {111, 45}, {50, 12}, {110, 44}},
        {{300, 75}, {11, 21}, {1, 1}, {10, 20}},
        {{0, 0}, {50, 50}, {50, 50}, {50, 50}},
    };
    for (const Case& c : cases) {
        const Point p = crop_to_picture(control, c.picture, c.in);
        EXPECT_EQ(p, c.picture_point) << c.in.x << "," << c.in.y;
        EXPECT_EQ(crop_to_control(control, c.picture, p), c.back) << c.in.x << "," << c.in.y;
    }
    // A control without width converts nothing.
    EXPECT_EQ(crop_to_picture(Rect(5, 5, 4, 4), Size(10, 10), Point(7, 7)), Point(7, 7));
}

TEST_F(CropPortraitTest, SquareCornerTheLongerSideWins)
{
    struct Case {
        Point anchor, corner, square;
    } cases[] = {
        {{10, 10}, {40, 20}, {40, 40}},
        {{10, 10}, {20, 40}, {40, 40}},
        {{10, 10}, {0, 5}, {0, 0}},
        {{10, 10}, {5, 0}, {0, 0}},
        {{10, 10}, {30, 0}, {30, -10}},
        {{10, 10}, {10, 10}, {10, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crop_square_corner(c.anchor, c.corner), c.square) << c.corner.x << "," << c.corner.y;
}

TEST_F(CropPortraitTest, EmptyPictureIsNeverShown)
{
    DIB empty;
    bool shown = false;
    CropPortraitWindow c;
    g_on_shown = [&](WindowBase&) { shown = true; };
    EXPECT_EQ(c.portrait_crop_run(&w, empty), CROP_RESULT_EMPTY);
    EXPECT_FALSE(shown);
}

TEST_F(CropPortraitTest, ResultsOfARun)
{
    struct Case {
        const char* note;
        std::function<void(CropPortraitWindow&)> actions;
        int32_t end;
        int32_t result;
        int width, height; // the picture afterwards
        Point first;       // where its first pixel stood before the cut
    };
    const Case cases[] = {
        {"Cancel", [](CropPortraitWindow& c) { press(c, 10, 10), drag(c, 40, 20), release(c, 40, 20); }, 11022,
         CROP_RESULT_CANCELLED, 100, 100, {0, 0}},
        {"OK without a click", nullptr, 11021, CROP_RESULT_WHOLE, 100, 100, {0, 0}},
        {"a single click", [](CropPortraitWindow& c) { press(c, 30, 40), release(c, 30, 40); }, 11021,
         CROP_RESULT_CROPPED, 1, 1, {30, 40}},
        {"a square drag", [](CropPortraitWindow& c) { press(c, 10, 10), drag(c, 40, 20), release(c, 40, 20); }, 11021,
         CROP_RESULT_CROPPED, 31, 31, {10, 10}},
        {"a drag to the upper left",
         [](CropPortraitWindow& c) { press(c, 50, 50), drag(c, 30, 40), release(c, 30, 40); }, 11021,
         CROP_RESULT_CROPPED, 21, 21, {30, 30}},
        {"Ctrl+D", [](CropPortraitWindow& c) { press(c, 10, 10), drag(c, 40, 20), release(c, 40, 20),
                                                    PromptTest::key(c, 68, KEY_MOD_CTRL); },
         11021, CROP_RESULT_WHOLE, 100, 100, {0, 0}},
        {"Deselect from the picture's menu",
         [](CropPortraitWindow& c) {
             press(c, 10, 10), drag(c, 40, 20), release(c, 40, 20);
             c.command(CROP_COMMAND_DESELECT);
         },
         11021, CROP_RESULT_WHOLE, 100, 100, {0, 0}},
        {"OK in the middle of a drag",
         [](CropPortraitWindow& c) { press(c, 60, 60), drag(c, 70, 65); }, 11021, CROP_RESULT_CROPPED, 11, 11,
         {60, 60}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        DIB picture;
        picture_make(picture, 100, 100);
        EXPECT_EQ(crop_run(picture, k.actions, k.end), k.result);
        EXPECT_EQ(picture.width(), k.width);
        EXPECT_EQ(picture.height(), k.height);
        EXPECT_EQ(picture.pixel_get(0, 0), uint32_t(k.first.x << 8 | k.first.y));
    }
}

TEST_F(CropPortraitTest, MovedSelectionStaysInsideThePicture)
{
    DIB picture;
    picture_make(picture, 100, 100);
    bool moving_seen = false;
    Rect after_first_move;
    const int32_t r = crop_run(picture, [&](CropPortraitWindow& c) {
        press(c, 10, 10), drag(c, 30, 30), release(c, 30, 30);
        // Grab it in the middle and pull far past the right and bottom.
        press(c, 20, 20);
        moving_seen = c.moving;
        drag(c, 40, 25);
        after_first_move = c.selection;
        drag(c, 99, 99);
        release(c, 99, 99);
    });
    EXPECT_TRUE(moving_seen);
    EXPECT_EQ(after_first_move, Rect(30, 15, 50, 35));
    EXPECT_EQ(last_selection, Rect(79, 79, 99, 99));
    EXPECT_EQ(r, CROP_RESULT_CROPPED);
    EXPECT_EQ(picture.width(), 21);
    EXPECT_EQ(picture.pixel_get(0, 0), uint32_t(79 << 8 | 79));
}

TEST_F(CropPortraitTest, PictureMenuOffersDeselect)
{
    CropImageControl image;
    DIB picture;
    picture_make(picture, 4, 4);
    image.dib = &picture;
    Menu menu;
    image.context_menu_build(menu, 0, Point(0, 0));
    EXPECT_NE(menu.option_find(CROP_COMMAND_DESELECT), nullptr);
}

} // namespace
} // namespace kx
