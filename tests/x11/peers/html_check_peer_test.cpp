// Hand-written HTML checked on the display as a new user does, at 96 and
// at 144 dots per inch: Validate lists the page's three faults, and a
// click on each row with Jump (the last with a double click) puts the
// editor's caret at the finding; Verify Links checks the twelve links on
// the test web server on ten rows, the two that never answer are ended
// with their rows' Abort buttons, and a double click on a missing page in
// the list of bad links chooses it. With OSTREL_SCREENSHOT_DIR set, the
// windows are left there as screenshots.

#include "tests/support/peers_env.h"
#include "tests/x11/x11_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using x11_test::run_tool;

class HtmlCheckWalk : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        LogProgramTest::TearDown();
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    void move_to(const std::pair<int, int>& p) { x11_test::move_to(p.first, p.second); }
    void click_at(const std::pair<int, int>& p)
    {
        move_to(p);
        ASSERT_TRUE(x11_test::click());
    }
    ::Window window_named(const std::string& title)
    {
        const std::string pattern = "^" + title + "$";
        const std::string ids = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
        return ::Window(std::strtoul(ids.c_str(), nullptr, 10));
    }
    // The lines that start with the tag and a blank, after the first from.
    std::vector<std::string> tagged(size_t from, const std::string& tag)
    {
        std::vector<std::string> out;
        const std::vector<std::string> lines = x11_test::lines_of(log);
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(tag + " ", 0) == 0)
                out.push_back(lines[i].substr(tag.size() + 1));
        return out;
    }

    void walk(const std::string& dpi)
    {
        const test_peers::PeersEnv& peers = test_peers::env();
        ASSERT_TRUE(peers.ok()) << peers.error;
        const std::string port = peers.value("HTTP_PORT");
        x11_test::WindowProgram p({HTML_CHECK_PROGRAM, log.c_str(), port.c_str()}, "^Korvex HTML check test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
        auto place = places();

        // Validate: three faults, each jumped to.
        size_t from = x11_test::lines_of(log).size();
        click_at(place["validate"]);
        const std::string title = "Validate HTML - 3 errors, 0 warnings";
        ASSERT_TRUE(wait_line_is(from, "shown " + title)) << "no problems window";
        ASSERT_TRUE(wait_line_is(from, "problems 3"));
        const std::vector<std::string> found = tagged(from, "problem");
        ASSERT_EQ(found.size(), 3u);
        const ::Window problems = window_named(title);
        ASSERT_NE(problems, 0u);
        ASSERT_TRUE(x11_test::wait_painted(observer, problems));
        screenshot("html-check-problems-" + dpi + ".png");
        place = places();
        // The faults are on lines 3, 4 and 5 of the page, as the table says.
        const char* lines[] = {"3", "4", "5"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::string position = found[size_t(i)].substr(found[size_t(i)].find(' ') + 1);
            ASSERT_TRUE(x11_test::focus_wait(observer, problems)) << "the problems window never had the keys";
            from = x11_test::lines_of(log).size();
            if (i < 2) {
                click_at(place["row" + std::to_string(i)]);
                click_at(place["jump"]);
            } else {
                move_to(place["row" + std::to_string(i)]);
                ASSERT_TRUE(x11_test::double_click());
            }
            EXPECT_TRUE(wait_line_is(from, "caret " + position + " line " + lines[i])) << "the caret did not go there";
        }
        screenshot("html-check-jumped-" + dpi + ".png");
        x11_test::close_request(observer, problems);
        ASSERT_TRUE(x11_test::wait_until([&] { return window_named(title) == 0; }));

        // Verify Links: ten rows at work, the two silent links ended by
        // their rows' Abort, the list of bad links.
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
        from = x11_test::lines_of(log).size();
        click_at(place["verify"]);
        ASSERT_TRUE(wait_line_is(from, "held")) << "the links were not all handed out";
        const ::Window progress = window_named("Verify Links");
        ASSERT_NE(progress, 0u);
        // The window of ten rows grows after it is placed; at 144 dots per
        // inch too it stays within the screen, its buttons on it.
        ASSERT_TRUE(x11_test::wait_painted(observer, progress));
        screenshot("html-check-progress-" + dpi + ".png");
        const std::vector<std::string> running = tagged(from, "running");
        ASSERT_EQ(running.size(), 2u) << "two rows at work";
        place = places();
        const std::string screen = run_tool({"xdotool", "getdisplaygeometry"});
        const int screen_height = std::atoi(screen.substr(screen.find(' ') + 1).c_str());
        XWindowAttributes at{};
        ASSERT_TRUE(XGetWindowAttributes(observer, progress, &at));
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(observer, progress, DefaultRootWindow(observer), 0, 0, &x, &y, &child);
        EXPECT_GE(y, 0);
        EXPECT_LE(y + at.height, screen_height) << "the window's foot is off the screen";
        EXPECT_LT(place["abort_all"].second, screen_height);
        for (const std::string& r : running) {
            EXPECT_NE(r.find("/silent?"), std::string::npos) << r;
            click_at(place["abort" + r.substr(0, r.find(' '))]);
        }
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("listed ", 0) == 0; }))
            << "no list of bad links";
        const std::vector<std::string> bad = tagged(from, "bad");
        ASSERT_EQ(bad.size(), 4u);
        int missing = -1, aborted = 0;
        for (size_t i = 0; i < bad.size(); ++i) {
            if (bad[i].find("/status/404?") != std::string::npos) {
                EXPECT_NE(bad[i].find("   (404: Not found)"), std::string::npos) << bad[i];
                missing = int(i);
            }
            if (bad[i].find("/silent?") != std::string::npos && bad[i].find("(1006: Aborted by the user)") != std::string::npos)
                ++aborted;
        }
        EXPECT_EQ(aborted, 2);
        ASSERT_GE(missing, 0);
        const ::Window list = window_named("Verify Links");
        ASSERT_NE(list, 0u);
        ASSERT_TRUE(x11_test::wait_painted(observer, list));
        screenshot("html-check-bad-links-" + dpi + ".png");
        place = places();
        move_to(place["bad" + std::to_string(missing)]);
        ASSERT_TRUE(x11_test::double_click());
        const std::string chosen = bad[size_t(missing)].substr(bad[size_t(missing)].find(' ') + 1);
        EXPECT_TRUE(wait_line_is(from, "chosen " + chosen.substr(0, chosen.find("   ("))));
        EXPECT_TRUE(wait_line_is(from, "verified"));
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(HtmlCheckWalk, ValidateAndVerifyLinksAt96Dpi) { walk("96dpi"); }

TEST_F(HtmlCheckWalk, ValidateAndVerifyLinksAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
