// The full-screen picture and the image preview on a real display, at 96
// and at 144 dpi, used with xdotool as a user would: the picture fills
// the monitor between black bars and a key closes it; the preview steps a
// three-frame GIF made by ImageMagick and zooms in from its toolbar.
// Screenshots go to OSTREL_SCREENSHOT_DIR.

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// Each test runs once per dpi parameter. A test starts the helper program in one of its modes,
// waits on the lines it logs, then drives it with xdotool and judges the result from the log or
// from screen pixels.
class PictureWindowsX11 : public x11_test::LogProgramTest, public ::testing::WithParamInterface<int> {
protected:
    void shot(const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir) {
            run_tool({"sleep", "0.6"});
            run_tool({"import", "-window", "root",
                      (std::string(dir) + "/" + name + "_" + std::to_string(GetParam()) + ".png").c_str()});
        }
    }
    // The colour of a screen pixel as "R,G,B".
    static std::string pixel(int x, int y)
    {
        // A crop of one pixel: x 100 and y 540 give "1x1+100+540".
        const std::string crop = std::to_string(1) + "x1+" + std::to_string(x) + "+" + std::to_string(y);
        // ImageMagick's txt output is a header and then a line per pixel, so tail keeps the
        // pixel's line and sed reduces its "(255,0,0)" to "255,0,0". When nothing matches, sed
        // prints nothing and the answer is empty, which equals no expected colour.
        std::string out = run_tool({"sh", "-c",
                                    ("import -window root -crop " + crop + " -depth 8 txt:- | tail -1 | "
                                     "sed -n 's/.*(\\([0-9]*\\),\\([0-9]*\\),\\([0-9]*\\).*/\\1,\\2,\\3/p'")
                                        .c_str()});
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    // Stays null at 96, where the screen is left as it is.
    std::unique_ptr<x11_test::ScreenDpi> dpi;
    void SetUp() override
    {
        LogProgramTest::SetUp();
        if (GetParam() != 96)
            dpi = std::make_unique<x11_test::ScreenDpi>(observer, GetParam());
    }
    void TearDown() override
    {
        // Dropped before the base class tears down, because it was built on the observer display.
        dpi.reset();
        LogProgramTest::TearDown();
    }
};

TEST_P(PictureWindowsX11, TheFullScreenPictureFillsTheMonitorAndAKeyClosesIt)
{
    x11_test::WindowProgram p({PICTURE_WINDOWS_PROGRAM, log.c_str(), "full"}, "^Korvex picture test$");
    // The title is the main window's; the full-screen window is followed through the log instead.
    ASSERT_FALSE(p.id.empty()) << "the main window did not appear";
    std::string shown;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("shown ", 0) == 0; }, &shown));
    // Skips the six characters of "shown " to leave the four numbers.
    std::istringstream in(shown.substr(6));
    int x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    shot("full_screen");
    // 400 x 300 on 1920 x 1080: 1440 x 1080 between bars of 240.
    EXPECT_TRUE(x11_test::wait_until([&] { return pixel(100, 540) == "0,0,0"; })) << pixel(100, 540);
    // The picture covers x 240 to 1679 and its colours meet at 960, so 1800 lies in the right bar,
    // 600 in the red half and 1300 in the blue half.
    EXPECT_EQ(pixel(1800, 540), "0,0,0");
    EXPECT_EQ(pixel(600, 540), "255,0,0");
    EXPECT_EQ(pixel(1300, 540), "0,0,255");
    x11_test::keys({"space"});
    EXPECT_TRUE(wait_line_is(0, "closed")) << (dump_log_on_failure(), "a key closes it");
}

TEST_P(PictureWindowsX11, ThePreviewStepsAGifAndZooms)
{
    if (run_tool({"sh", "-c", "command -v convert"}).empty())
        GTEST_SKIP() << "ImageMagick's convert is missing";
    const std::string gif = std::string(folder) + "/frames.gif";
    // Three colours make three frames, the "of=3" expected below.
    run_tool({"convert", "-size", "60x40", "xc:red", "xc:lime", "xc:blue", gif.c_str()});
    x11_test::WindowProgram p({PICTURE_WINDOWS_PROGRAM, log.c_str(), "preview", gif.c_str()}, "^Preview Image$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("state ", 0) == 0; }));
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("next") == 1; }));
    EXPECT_EQ(state_field(last_state("state"), "of"), "3");
    shot("image_preview");
    auto at = places();
    x11_test::move_to(at["next"].first, at["next"].second);
    ASSERT_TRUE(x11_test::click(1));
    // The log counts frames from 1, so one step from the first frame gives 2.
    EXPECT_TRUE(x11_test::wait_until([&] { return state_field(last_state("state"), "frame") == "2"; }))
        << last_state("state");
    // Compared with itself rather than a fixed number, so the check holds whatever scale the
    // preview starts at.
    const double before = std::atof(state_field(last_state("state"), "scale").c_str());
    x11_test::move_to(at["zoom_in"].first, at["zoom_in"].second);
    ASSERT_TRUE(x11_test::click(1));
    EXPECT_TRUE(x11_test::wait_until(
        [&] { return std::atof(state_field(last_state("state"), "scale").c_str()) > before; }))
        << last_state("state");
    shot("image_preview_zoomed");
    EXPECT_EQ(p.close(observer), 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, PictureWindowsX11, ::testing::Values(96, 144));

} // namespace
