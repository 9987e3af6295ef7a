// An editbox's web address and calculator on a real display, as a user
// drives them with xdotool: a host name typed into a field and its "Open"
// button clicked reaches the desktop's opener (a recording fake) with
// "http://" in front; Ctrl+L in an amount field opens the calculator (a
// stand-in that doubles the value) and its result replaces the text. With
// OSTREL_SCREENSHOT_DIR set, screenshots of the window at 96 and 144 dots
// per inch are left there to be looked at.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_opener.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class EditboxWebsite : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    bool has_text(const std::string& tag, const std::string& want)
    {
        return x11_test::wait_until([&] { return state_field(last_state(tag), "text") == want; });
    }
    // A "place" or "button" line's point.
    std::pair<int, int> point(const std::string& kind, const std::string& tag)
    {
        for (const std::string& line : lines_of(log)) {
            std::istringstream in(line);
            std::string word, t;
            int x = 0, y = 0;
            if (in >> word >> t >> x >> y && word == kind && t == tag)
                return {x, y};
        }
        return {-1, -1};
    }
    void click_at(std::pair<int, int> p)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(p.first).c_str(), std::to_string(p.second).c_str()});
        run_tool({"xdotool", "click", "1"});
    }
    void screenshot(const std::string& id, const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
    // The whole walk: a host name opened, an amount doubled.
    void walk(const char* shot)
    {
        test_world::FakeOpener opener("korvex-website-x11");
        ASSERT_FALSE(opener.folder.empty());
        x11_test::WindowProgram p({EDITBOX_WEBSITE_PROGRAM, log.c_str()}, "^Korvex editbox website test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const auto web = point("place", "web");
        const auto open = point("button", "web");
        const auto calc = point("place", "calc");
        ASSERT_GE(open.first, 0);

        click_at(web);
        run_tool({"xdotool", "type", "--delay", "40", "example.org"});
        ASSERT_TRUE(has_text("web", "example.org")) << last_state("web");
        screenshot(p.id, shot);
        click_at(open);
        EXPECT_TRUE(x11_test::wait_until([&] { return opener.ran(); })) << "the opener was not started";
        // The fake writes its argument whole before it ends.
        EXPECT_TRUE(x11_test::wait_until([&] {
            std::ifstream in(opener.record, std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return all == std::string("http://example.org") + '\0';
        }));

        click_at(calc);
        const size_t from = lines_of(log).size();
        x11_test::keys({"ctrl+l"});
        EXPECT_TRUE(wait_line_is(from, "calculator start=21"));
        EXPECT_TRUE(has_text("calc", "42")) << last_state("calc");
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(EditboxWebsite, HostNameOpenedAndAmountDoubled) { walk("editbox-website-96dpi.png"); }

TEST_F(EditboxWebsite, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("editbox-website-144dpi.png");
}

} // namespace
