// A dialog with a sample window inside a windowed control, on a real
// display: the sample's pixels show where the program says its box is;
// the key H hides the control (its native window goes and the dialog's own
// background shows there) and shows it again (the box is back).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// Starts the sample program, sends it keys with xdotool and checks it from outside in two ways:
// the lines of its log and the pixels on the screen. Both cases wait for "ready" and for the
// keyboard focus before the first key, as a key goes to whichever window holds the focus. They
// note the log's length before a key, so that a wait matches only later lines, and end by closing
// the program and expecting exit code 0.
constexpr unsigned long k_box = 0x3366CC;

unsigned long pixel_at(Display* d, int x, int y)
{
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFF;
    // The mask keeps 24 bits of colour, so the 0xFFFFFFFF of a failed read never equals k_box.
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

using WindowedSampleTest = x11_test::LogProgramTest;

TEST_F(WindowedSampleTest, TheSampleWindowShowsInsideTheDialogAndGoesWithItsControl)
{
    x11_test::WindowProgram p({WINDOWED_SAMPLE_PROGRAM, log.c_str()}, "^Korvex windowed sample$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    // Needs no wait: the program writes this line and the box's place before "ready".
    EXPECT_EQ(count_of("embedded 1"), 1) << "shown: the sample's native window exists";
    auto place = places();
    ASSERT_EQ(place.count("box"), 1u);
    const int x = place["box"].first, y = place["box"].second;
    EXPECT_TRUE(x11_test::wait_until([&] { return pixel_at(observer, x, y) == k_box; }))
        << "the sample window's box is on the screen, got " << std::hex << pixel_at(observer, x, y);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the dialog took the keyboard";

    size_t from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "key", "h"});
    ASSERT_TRUE(wait_line_is(from, "embedded 0")) << "hidden: its native window is gone";
    EXPECT_TRUE(x11_test::wait_until([&] { return pixel_at(observer, x, y) != k_box; }))
        << "the dialog paints where the sample was";

    from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "key", "h"});
    ASSERT_TRUE(wait_line_is(from, "embedded 1")) << "shown again: made anew";
    EXPECT_TRUE(x11_test::wait_until([&] { return pixel_at(observer, x, y) == k_box; }));

    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

TEST_F(WindowedSampleTest, AMessageAtAControlIsAnErrorBoxEscapeAnswers)
{
    x11_test::WindowProgram p({WINDOWED_SAMPLE_PROGRAM, log.c_str()}, "^Korvex windowed sample$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the dialog took the keyboard";
    const size_t from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "key", "m"});
    // Written before the box opens; "message answered" follows once the call that shows it
    // returns.
    ASSERT_TRUE(wait_line_is(from, "message"));
    std::string box;
    EXPECT_TRUE(x11_test::wait_until([&] {
        box = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Error$"});
        return !box.empty();
    })) << "the message shows as a window titled Error";
    if (!box.empty()) {
        // The search prints one id a line; the first is used. Escape must reach the box, not the
        // dialog.
        ASSERT_TRUE(x11_test::focus_wait(observer, box.substr(0, box.find('\n'))));
    }
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_line_is(from, "message answered")) << "Escape answers it";
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace
