// The full-screen picture window headless: the letterbox rectangle by
// integer maths (bars at the sides, above and below, none for the screen's
// own proportions, nothing for an empty picture), the painted pixels of a
// 400 x 300 picture on 1920 x 1080, the window covering the parent's whole
// monitor, and the input gate: the key pending when it opened is dropped,
// the next key closes it.

#include "dialogs/kx_full_screen_window.h"

#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_monitor.h"
#include "platform/win/pf_win_types.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/pixel_golden.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace prompt_world;

class FullScreenWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        PfMonitorDesc m;
        m.rect = PfRect{0, 0, 1920, 1080};
        m.work = PfRect{0, 0, 1920, 1040};
        m.primary = true;
        ASSERT_TRUE(pf_monitors_set(&m, 1));
    }
    void TearDown() override
    {
        pf_monitors_set(nullptr, 0);
        PromptTest::TearDown();
    }
};

TEST_F(FullScreenWindowTest, LetterboxByIntegerMaths)
{
    struct Case {
        Rect window;
        int w, h;
        Rect shown;
    } cases[] = {
        {{0, 0, 1919, 1079}, 400, 300, {240, 0, 1679, 1079}},
        {{0, 0, 1919, 1079}, 1280, 720, {0, 0, 1919, 1079}},
        {{0, 0, 1919, 1079}, 1000, 200, {0, 348, 1919, 731}},
        {{0, 0, 1919, 1079}, 1, 1000000, {959, 0, 959, 1079}},
        {{0, 0, 1919, 1079}, 1000000, 1, {0, 539, 1919, 539}},
        {{0, 0, 1919, 1079}, 0, 0, {0, 0, -1, -1}},
        {{0, 0, 1919, 1079}, 5, 0, {0, 0, -1, -1}},
        {{0, 0, -1, -1}, 400, 300, {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(full_screen_picture_rect(c.window, c.w, c.h), c.shown) << c.w << "x" << c.h;
    }
}

TEST_F(FullScreenWindowTest, PaintsThePictureBetweenBlackBars)
{
    DIB picture;
    ASSERT_TRUE(picture.create(400, 300, 24));
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            picture.pixel_set(x, y, 0x00FF00);
    FullScreenPictureWindow f;
    f.picture_set(&picture);
    test_pixels::Surface s(1920, 1080, 0x123456);
    DeviceContext dc;
    dc.hdc_set(s.dc());
    f.picture_paint(dc, Rect(0, 0, 1919, 1079));
    dc.hdc_set(0);
    EXPECT_EQ(s.pixel(0, 540), 0u);
    EXPECT_EQ(s.pixel(239, 540), 0u);
    EXPECT_EQ(s.pixel(240, 540), 0x00FF00u);
    EXPECT_EQ(s.pixel(1679, 0), 0x00FF00u);
    EXPECT_EQ(s.pixel(1680, 1079), 0u);
    EXPECT_EQ(s.count(0), 2 * 240 * 1080);

    // Without a picture: all black.
    f.picture_set(nullptr);
    s.fill(0x123456);
    dc.hdc_set(s.dc());
    f.picture_paint(dc, Rect(0, 0, 1919, 1079));
    dc.hdc_set(0);
    EXPECT_EQ(s.count(0), 1920 * 1080);
}

TEST_F(FullScreenWindowTest, CoversTheMonitorAndTheOpeningKeyDoesNotCloseIt)
{
    DIB picture;
    ASSERT_TRUE(picture.create(400, 300, 24));
    FullScreenPictureWindow f;
    f.picture_set(&picture);
    ASSERT_TRUE(f.open(&w));
    EXPECT_FALSE(f.closable);
    const Rect r = f.rect_get();
    EXPECT_EQ(r, Rect(0, 0, 1919, 1079));
    // The key that opened it, still queued, and one arriving directly while
    // it is not yet closable.
    pf_post_message(f.hwnd, PF_WM_KEYDOWN, 0x20, 0);
    f.key_down(0x20, 0);
    EXPECT_NE(f.hwnd, HWND(0));
    bool open_when_shown = false;
    g_on_shown = [&](WindowBase& win) {
        open_when_shown = win.hwnd != 0;
        auto& fs = static_cast<FullScreenWindow&>(win);
        EXPECT_TRUE(fs.closable);
        fs.key_down(0x41, 0);
    };
    f.input_loop();
    EXPECT_TRUE(open_when_shown);
    EXPECT_EQ(f.hwnd, HWND(0));
}

} // namespace
} // namespace kx
