// The display controls on a real display, driven with xdotool: the wheel
// over a group too small for its items scrolls them, and a key makes a
// group slide its items in until they rest at its top.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

class DisplayControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = x11_test::display_name();
        ASSERT_FALSE(display.empty());
        ::setenv("KORVEX_DISPLAY", "x11", 1);
        ASSERT_NE(::mkdtemp(folder), nullptr);
        log = std::string(folder) + "/log";
    }
    void TearDown() override
    {
        std::remove(log.c_str());
        ::rmdir(folder);
    }
    // The first line after `from` that begins with the prefix, or "".
    std::string line_after(size_t from, const std::string& prefix)
    {
        std::string found;
        x11_test::wait_until([&] {
            const std::vector<std::string> got = lines_of(log);
            for (size_t i = from; i < got.size(); ++i) {
                if (got[i].rfind(prefix, 0) == 0) {
                    found = got[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::string display;
    char folder[32] = "/tmp/kx-display-XXXXXX";
    std::string log;
};

TEST_F(DisplayControlsTest, AGroupScrollsUnderTheWheelAndAnotherSlidesOpen)
{
    x11_test::WindowProgram p({DISPLAY_CONTROLS_PROGRAM, log.c_str()}, "^Korvex display controls$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_FALSE(line_after(0, "ready").empty());
    std::map<std::string, std::pair<std::string, std::string>> place;
    for (const std::string& line : lines_of(log)) {
        std::istringstream in(line);
        std::string word, tag, x, y;
        in >> word >> tag >> x >> y;
        if (word == "place")
            place[tag] = {x, y};
    }
    ASSERT_EQ(place.count("folders"), 1u);
    run_tool({"xdotool", "windowfocus", "--sync", p.id.c_str()});

    size_t from = lines_of(log).size();
    run_tool({"xdotool", "mousemove", "--sync", place["folders"].first.c_str(), place["folders"].second.c_str()});
    run_tool({"xdotool", "click", "5"});
    // A notch is a line: a tenth of the group's inside.
    const std::string down = line_after(from, "scrolled");
    ASSERT_EQ(down.rfind("scrolled ", 0), 0u) << "one notch down scrolls the items up";
    const int offset = std::atoi(down.c_str() + 9);
    EXPECT_GT(offset, 5);
    EXPECT_LT(offset, 60);
    from = lines_of(log).size();
    run_tool({"xdotool", "click", "4"});
    EXPECT_EQ(line_after(from, "scrolled"), "scrolled 0");

    from = lines_of(log).size();
    run_tool({"xdotool", "key", "o"});
    EXPECT_EQ(line_after(from, "slid"), "slid 0") << "the slide ends with the items at the top";

    if (HasFailure()) {
        for (const std::string& line : lines_of(log))
            std::fprintf(stderr, "log: %s\n", line.c_str());
    }
}

} // namespace
