// One mailing of the client's mass-mail operation through the engine's own
// run on a real display, as a user goes through it, at 96 and 144 dots per
// inch: the messages are merged and built with the progress dialog up, the
// send preview comes up over them (a Japanese and an Arabic name, a long
// subject), "Send Emails" is clicked, the sending dialog's Pause holds the
// engine until it is clicked again, the three messages are written, and
// the "Operation Complete" report closes with Enter. Every wait is on a
// line the program logs or a window the server shows.

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

#ifdef MASS_MAIL_WALK_PROGRAM

namespace {

using x11_test::run_tool;

class MassMailWalkDisplay : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string root(folder);
        for (const char* d : {"/data", "/config"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        dump_log_on_failure();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        (void)std::system(("rm -rf '" + std::string(folder) + "/data' '" + std::string(folder) + "/config'").c_str());
        x11_test::LogProgramTest::TearDown();
    }
    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
    // The shown window of that title.
    ::Window shown(const char* title)
    {
        ::Window found = 0;
        (void)x11_test::wait_until([&] {
            const std::string ids = run_tool({"xdotool", "search", "--onlyvisible", "--name", title});
            found = ids.empty() ? 0 : ::Window(std::stoul(ids));
            return found != 0;
        });
        return found;
    }
    // A click at the place the program last gave for the tag, once a
    // press there reaches the window.
    void click(const std::string& tag, ::Window w)
    {
        const auto place = places();
        ASSERT_EQ(place.count(tag), 1u) << tag;
        const int x = place.at(tag).first, y = place.at(tag).second;
        ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::input_window_at(observer, x, y) == w; }))
            << "a press at " << x << "," << y << " never reached the window of " << tag;
        x11_test::move_to(x, y);
        ASSERT_TRUE(x11_test::click());
    }

    void walk(const std::string& dpi)
    {
        x11_test::WindowProgram p({MASS_MAIL_WALK_PROGRAM, log.c_str()}, "^Preview$");
        ASSERT_FALSE(p.id.empty()) << "the preview did not appear";
        ASSERT_TRUE(wait_line_is(0, "building"));
        ::Window preview = shown("^Preview$");
        ASSERT_NE(preview, 0u);
        ASSERT_TRUE(x11_test::wait_viewable(observer, preview));
        // Laid out for its place on the screen: the Send Emails button
        // inside the window the server shows.
        ASSERT_TRUE(wait_line(0, [&](const std::string& l) {
            int x = 0, y = 0;
            return std::sscanf(l.c_str(), "place send %d %d", &x, &y) == 2 &&
                   x11_test::input_window_at(observer, x, y) == preview;
        })) << "the preview was never laid out where the server shows it";
        EXPECT_EQ(count_of("sending"), 0) << "nothing is sent before the user says so";
        look(preview, "mass-mail-preview-" + dpi + ".png");

        // "Send Emails": the preview goes and the sending dialog comes.
        const size_t from = x11_test::lines_of(log).size();
        click("send", preview);
        ASSERT_TRUE(wait_line_is(from, "sending")) << "Send Emails did not send";
        ::Window sending = shown("^Sending$");
        ASSERT_NE(sending, 0u);
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("place pause ", 0) == 0; }));
        look(sending, "mass-mail-sending-" + dpi + ".png");
        // Pause holds the engine until it is pressed again.
        click("pause", sending);
        ASSERT_TRUE(wait_line_is(from, "paused"));
        look(sending, "mass-mail-paused-" + dpi + ".png");
        EXPECT_EQ(count_of("resumed"), 0) << "the pause did not hold the engine";
        click("pause", sending);
        ASSERT_TRUE(wait_line_is(from, "resumed")) << "unpausing did not let the engine go on";

        // The report, closed with Enter.
        ASSERT_TRUE(wait_line_is(from, "report"));
        ::Window report = shown("^Operation Complete$");
        ASSERT_NE(report, 0u);
        look(report, "mass-mail-report-" + dpi + ".png");
        ASSERT_TRUE(x11_test::focus_wait(observer, report)) << "the report never had the keys";
        run_tool({"xdotool", "key", "Return"});
        EXPECT_TRUE(wait_line_is(from, "written 3"));
        EXPECT_TRUE(wait_line_is(from, "result 0"));
        EXPECT_EQ(p.wait_exit(), 0);
    }
};

TEST_F(MassMailWalkDisplay, PreviewSendPauseAndReportAt96Dpi) { walk("96dpi"); }

TEST_F(MassMailWalkDisplay, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace

#endif
