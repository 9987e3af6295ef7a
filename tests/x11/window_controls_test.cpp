// A framework window with three test controls on a real display, used
// with xdotool as a user would: the hover, a click, the wheel, Tab,
// Shift+Tab and Enter reach the control they are meant for.

#include <X11/Xlib.h>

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

class WindowControlsTest : public ::testing::Test {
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
    // Waits until a line after the first `from` is the one expected.
    bool log_gets(size_t from, const std::string& expected)
    {
        return x11_test::wait_until([&] {
            const std::vector<std::string> got = lines_of(log);
            for (size_t i = from; i < got.size(); ++i) {
                if (got[i] == expected)
                    return true;
            }
            return false;
        });
    }
    std::string display;
    char folder[32] = "/tmp/kx-controls-XXXXXX";
    std::string log;
};

TEST_F(WindowControlsTest, PointerAndKeysReachTheirControls)
{
    x11_test::WindowProgram p({WINDOW_CONTROLS_PROGRAM, log.c_str()}, "^Korvex controls test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(log_gets(0, "ready"));
    std::map<std::string, std::pair<std::string, std::string>> place;
    for (const std::string& line : lines_of(log)) {
        std::istringstream in(line);
        std::string word, tag, x, y;
        in >> word >> tag >> x >> y;
        if (word == "place")
            place[tag] = {x, y};
    }
    ASSERT_EQ(place.size(), 3u);
    run_tool({"xdotool", "windowfocus", "--sync", p.id.c_str()});
    // The pointer starts outside the window wherever an earlier test left
    // it, so that the move onto a control is an entry.
    run_tool({"xdotool", "mousemove", "--sync", "0", "0"});

    size_t from = lines_of(log).size();
    run_tool({"xdotool", "mousemove", "--sync", place["b"].first.c_str(), place["b"].second.c_str()});
    EXPECT_TRUE(log_gets(from, "b enter")) << "the hover reaches the control under the pointer";

    from = lines_of(log).size();
    run_tool({"xdotool", "click", "5"});
    EXPECT_TRUE(log_gets(from, "b wheel"));

    from = lines_of(log).size();
    run_tool({"xdotool", "mousemove", "--sync", place["a"].first.c_str(), place["a"].second.c_str()});
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(log_gets(from, "a down"));
    EXPECT_TRUE(log_gets(from, "a click"));

    struct Row {
        const char* keys;
        const char* line;
    };
    // Nothing has the focus yet: Tab takes the first control.
    const Row rows[] = {{"Tab", "a focus"}, {"Tab", "b focus"}, {"Tab", "d focus"}, {"Tab", "a focus"},
                        {"shift+Tab", "d focus"}, {"Return", "d press"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        from = lines_of(log).size();
        run_tool({"xdotool", "key", r.keys});
        EXPECT_TRUE(log_gets(from, r.line));
    }
    if (HasFailure()) {
        for (const std::string& line : lines_of(log))
            std::fprintf(stderr, "log: %s\n", line.c_str());
    }
}

} // namespace
