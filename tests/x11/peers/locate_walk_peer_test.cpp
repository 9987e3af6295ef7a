// Locate Mail Server on the display, as a new user runs it against the
// test zone in unbound, at 96 and at 144 dots per inch: the whole window
// on the screen, its servers' group scrolled with the wheel where it
// cannot show them all; the domain of the address on
// the clipboard offered and taken with Enter; "Copy Report" read back with
// xclip while the window stays; the third mail server's Test button opens
// the SMTP test's result window (port 25 of 127.0.0.3, where nothing
// listens on loopback: "Failed", and no probe sent), its Copy read back
// with xclip, Repeat running the test again, Exit closing it; then Refresh
// with an edited domain fetches that domain, and the close box ends it.
// With OSTREL_SCREENSHOT_DIR set, the windows are left there as
// screenshots.

#include "tests/support/peers_env.h"
#include "tests/x11/x11_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using x11_test::run_tool;

class LocateWalk : public x11_test::LogProgramTest {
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
    void click_at(const std::pair<int, int>& p)
    {
        x11_test::move_to(p.first, p.second);
        ASSERT_TRUE(x11_test::click());
    }
    // The window shown with the title, 0 while there is none.
    ::Window window_named(const char* title)
    {
        const std::string pattern = std::string("^") + title + "$";
        const std::string ids = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
        return ::Window(std::strtoul(ids.c_str(), nullptr, 10));
    }
    std::string clipboard() { return run_tool({"xclip", "-o", "-selection", "clipboard"}); }
    void walk(const std::string& dpi);
};

void LocateWalk::walk(const std::string& dpi)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string port = std::to_string(peers.port("DNS_PORT"));
    x11_test::WindowProgram p({MAIL_SERVICES_PROGRAM, log.c_str(), "walk", port.c_str()}, "^Locate Mail Server$");
    ASSERT_FALSE(p.id.empty()) << "the domain prompt did not appear";
    ASSERT_TRUE(wait_line_is(0, "shown Locate Mail Server"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the prompt never had the keys";
    screenshot("locate-walk-prompt-" + dpi + ".png");
    run_tool({"xdotool", "key", "Return"});

    // The offered domain's records.
    ASSERT_TRUE(wait_line_is(0, "locate locate.example.test")) << "the clipboard's domain was not looked up";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ::Window tool = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return (tool = window_named("Locate Mail Server")) != 0; }));
    ASSERT_TRUE(x11_test::wait_painted(observer, tool));
    ASSERT_TRUE(x11_test::focus_wait(observer, tool)) << "the tool's window never had the keys";
    screenshot("locate-walk-window-" + dpi + ".png");
    // The whole window on the screen: its buttons below the servers'
    // group, however many servers there are.
    const std::string geometry = run_tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(tool).c_str()});
    const std::string screen = run_tool({"xdotool", "getdisplaygeometry"});
    const int screen_height = std::atoi(screen.substr(screen.find(' ') + 1).c_str());
    auto place = places();
    for (const char* button : {"copy", "refresh"}) {
        EXPECT_GT(place[button].second, place["servers"].second) << button;
        EXPECT_LT(place[button].second, screen_height) << button << " off the screen; " << geometry;
    }
    // The third mail server's Test button, scrolled into view with the
    // wheel when the group cannot show it (at 144 dots per inch).
    std::string seen;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l == "test visible" || l == "test hidden"; }, &seen));
    for (int notch = 0; seen == "test hidden" && notch < 20; ++notch) {
        const size_t before = x11_test::lines_of(log).size();
        x11_test::move_to(place["servers"].first, place["servers"].second);
        run_tool({"xdotool", "click", "5"});
        ASSERT_TRUE(wait_line(before, [](const std::string& l) { return l.rfind("servers offset ", 0) == 0; }))
            << "the servers' group did not scroll";
        for (const std::string& l : x11_test::lines_of(log))
            if (l == "test visible" || l == "test hidden")
                seen = l;
    }
    ASSERT_EQ(seen, "test visible");
    place = places();
    click_at(place["copy"]);
    std::string report;
    EXPECT_TRUE(x11_test::wait_until([&] {
        report = clipboard();
        return report.find("Domain:\nlocate.example.test (127.0.0.3)\n") != std::string::npos;
    })) << report;
    EXPECT_NE(report.find("Mail servers:\n"), std::string::npos) << report;
    EXPECT_NE(window_named("Locate Mail Server"), 0u) << "Copy Report closed the window";

    // mxa's Test: the result window, read back, repeated and closed.
    size_t from = x11_test::lines_of(log).size();
    click_at(place["test"]);
    ASSERT_TRUE(wait_line_is(from, "result Test SMTP Server Failed")) << "no result window";
    ::Window result = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return (result = window_named("Test SMTP Server")) != 0; }));
    ASSERT_TRUE(x11_test::wait_painted(observer, result));
    screenshot("locate-walk-result-" + dpi + ".png");
    place = places();
    click_at(place["result_copy"]);
    std::string transcript;
    EXPECT_TRUE(x11_test::wait_until([&] {
        transcript = clipboard();
        return transcript.find("Server: 127.0.0.3\n") != std::string::npos;
    })) << transcript;
    EXPECT_NE(transcript.find("Failed to connect to 127.0.0.3:25"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("MAIL FROM"), std::string::npos) << transcript;
    from = x11_test::lines_of(log).size();
    click_at(place["result_repeat"]);
    ASSERT_TRUE(wait_line_is(from, "result Test SMTP Server Failed")) << "Repeat ran no test";
    ASSERT_TRUE(x11_test::wait_until([&] { return (result = window_named("Test SMTP Server")) != 0; }));
    ASSERT_TRUE(x11_test::wait_painted(observer, result));
    click_at(places()["result_exit"]);
    EXPECT_TRUE(x11_test::wait_until([&] { return window_named("Test SMTP Server") == 0; })) << "Exit left it";

    // Refresh with an edited domain.
    ASSERT_TRUE(x11_test::focus_wait(observer, tool)) << "the tool's window never had the keys back";
    from = x11_test::lines_of(log).size();
    click_at(place["domain"]);
    x11_test::keys({"ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "30", "ties.example.test"});
    click_at(place["refresh"]);
    ASSERT_TRUE(wait_line_is(from, "locate ties.example.test")) << "Refresh did not fetch the edited domain";
    ASSERT_TRUE(wait_line_is(from, "ready"));
    ASSERT_TRUE(x11_test::wait_until([&] { return (tool = window_named("Locate Mail Server")) != 0; }));
    ASSERT_TRUE(x11_test::wait_painted(observer, tool));
    screenshot("locate-walk-refreshed-" + dpi + ".png");
    // Its close box ends the tool, and with it the program.
    x11_test::close_request(observer, tool);
    EXPECT_EQ(p.wait_exit(), 0);
    dump_log_on_failure();
}

TEST_F(LocateWalk, ReportTestRepeatAndRefreshAt96Dpi) { walk("96dpi"); }

TEST_F(LocateWalk, ReportTestRepeatAndRefreshAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
