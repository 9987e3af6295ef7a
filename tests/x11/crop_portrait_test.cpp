// The portrait crop window on a real display, driven by xdotool as a user
// would: a drag on the picture that is wider than high makes a square
// selection (the longer side wins), OK cuts the picture to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class CropPortraitDisplayTest : public x11_test::LogProgramTest {
protected:
    std::vector<int> crop_numbers(const std::string& tag)
    {
        std::string v;
        for (const std::string& line : x11_test::lines_of(log))
            if (line.rfind(tag + " ", 0) == 0)
                v = line.substr(tag.size() + 1);
        std::vector<int> out;
        std::istringstream in(v);
        int n;
        while (in >> n)
            out.push_back(n);
        return out;
    }
};

TEST_F(CropPortraitDisplayTest, DragASquareAndCrop)
{
    x11_test::WindowProgram p({CROP_PORTRAIT_PROGRAM, log.c_str()}, "^Crop Portrait$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    auto at = places();
    ASSERT_EQ(at.count("image"), 1u);
    const std::vector<int> size = crop_numbers("size");
    ASSERT_EQ(size.size(), 2u);
    const int x0 = at["image"].first, y0 = at["image"].second;
    // From a tenth in to (0.5, 0.3) of the picture: wider than high.
    const int ax = x0 + size[0] / 10, ay = y0 + size[1] / 10;
    const int bx = x0 + size[0] / 2, by = y0 + size[1] * 3 / 10;
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(ax).c_str(), std::to_string(ay).c_str()});
    run_tool({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 4; ++step)
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(ax + (bx - ax) * step / 4).c_str(),
                  std::to_string(ay + (by - ay) * step / 4).c_str()});
    run_tool({"xdotool", "mouseup", "1"});
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
        run_tool({"import", "-window", "root", (std::string(dir) + "/crop_portrait.png").c_str()});
    ASSERT_EQ(at.count("ok"), 1u) << (dump_log_on_failure(), "");
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(at["ok"].first).c_str(),
              std::to_string(at["ok"].second).c_str()});
    run_tool({"xdotool", "click", "1"});
    std::string found;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("result ", 0) == 0; }, &found))
        << (dump_log_on_failure(), "");
    const std::vector<int> r = crop_numbers("result");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], r[2]) << "a square";
    // The drag was 0.4 of the picture's width: 120 of its 300 pixels.
    EXPECT_NEAR(r[1], 121, 4);
}

} // namespace
