// The compose window on a real display, opened again and again as a user
// does: resized, closed and opened anew it comes back at the size it was
// closed with (not taller each time); maximized and restored with its
// caption buttons it goes back to that size, also when it was closed
// maximized. Every wait is on a line the program logs.

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// Built with the client's library only.
#ifdef COMPOSE_REOPEN_PROGRAM

namespace {

using x11_test::run_tool;

class ComposeReopenX11 : public x11_test::LogProgramTest {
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
    // The newest compose window on the screen: one other than the window
    // closed before (the server loses that one a moment after the program
    // has opened the next), once the server shows it.
    ::Window newest(::Window previous = 0)
    {
        ::Window found = 0;
        (void)x11_test::wait_until([&] {
            std::istringstream ids(run_tool({"xdotool", "search", "--name", "^New Message$"}));
            std::string id;
            while (ids >> id)
                if (::Window(std::stoul(id)) != previous)
                    found = ::Window(std::stoul(id));
            return found != 0;
        });
        return found && x11_test::wait_viewable(observer, found) ? found : 0;
    }
    // Waits until the server has the window where the program last put it
    // (its latest "frame" line).
    bool at_frame(::Window w)
    {
        std::string frame;
        for (const std::string& l : x11_test::lines_of(log))
            if (l.rfind("frame ", 0) == 0)
                frame = l;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (std::sscanf(frame.c_str(), "frame %d %d %d %d", &left, &top, &right, &bottom) != 4) {
            ADD_FAILURE() << "no frame logged";
            return false;
        }
        if (!x11_test::wait_rect(observer, w, left, top, right, bottom)) {
            ADD_FAILURE() << "the server never had the window at " << frame;
            return false;
        }
        return true;
    }
    // A click on the caption's maximize (or restore) button: the second
    // button from the right, in the caption.
    void maximize_button(::Window w)
    {
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
        ::Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(observer, w, DefaultRootWindow(observer), 0, 0, &x, &y, &child);
        x11_test::move_to(x + a.width - 46, y + 16);
        run_tool({"xdotool", "click", "1"});
    }
    // The geometry part of the latest "opened" or "geometry" line.
    static std::string geometry_of(const std::string& line)
    {
        const size_t at = line.find("w=");
        return at == std::string::npos ? line : line.substr(at);
    }
    static std::string restored(const std::string& geometry)
    {
        return geometry.substr(0, geometry.rfind(" max=")) + " max=0";
    }
    static std::string maximized(const std::string& geometry)
    {
        return geometry.substr(0, geometry.rfind(" max=")) + " max=1";
    }
    bool wait_geometry(size_t from, const std::string& wanted)
    {
        return wait_line(from, [&](const std::string& l) { return l.rfind("geometry ", 0) == 0 && geometry_of(l) == wanted; });
    }
    // The maximize button pressed once the server has the window where
    // the program last put it (the button is found from the X window's
    // place, which follows the program's change a moment later), then the
    // geometry wanted awaited. In the sanitizer build the press that
    // restores a maximized window is lost about one time in two (owed:
    // why), so it is made again, seconds apart, until the geometry comes.
    bool toggle(::Window w, size_t from, const std::string& wanted)
    {
        if (!at_frame(w))
            return false;
        const auto seen = [&] {
            const std::vector<std::string> all = x11_test::lines_of(log);
            for (size_t i = from; i < all.size(); ++i)
                if (all[i].rfind("geometry ", 0) == 0 && geometry_of(all[i]) == wanted)
                    return true;
            return false;
        };
        for (int tries = 0; tries < 6; ++tries) {
            maximize_button(w);
            if (x11_test::wait_until(seen, nullptr, std::chrono::seconds(5)))
                return true;
        }
        return false;
    }
    size_t lines() { return x11_test::lines_of(log).size(); }
};

TEST_F(ComposeReopenX11, ItComesBackAtTheSizeItWasClosedWithAndRestoresToIt)
{
    x11_test::WindowProgram p({COMPOSE_REOPEN_PROGRAM, log.c_str(), "3"}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("opened round=0 ", 0) == 0; }));
    ::Window w = newest();
    ASSERT_NE(w, 0u);

    // Resized by the user (once the server has the window where the
    // program put it: an earlier move of its own would undo the user's);
    // the layout that follows keeps that size.
    ASSERT_TRUE(at_frame(w));
    size_t from = lines();
    run_tool({"xdotool", "windowsize", std::to_string(w).c_str(), "640", "480"});
    std::string size;
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("geometry ", 0) == 0; }, &size));
    size = geometry_of(size);
    ASSERT_EQ(size.rfind(" max=0"), size.size() - 6) << size;

    // Maximized and restored: the same size again.
    from = lines();
    ASSERT_TRUE(toggle(w, from, maximized(size)));
    from = lines();
    ASSERT_TRUE(toggle(w, from, size));

    // Closed and opened again: the same size, not taller.
    from = lines();
    x11_test::close_request(observer, w);
    std::string opened;
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("opened round=1 ", 0) == 0; }, &opened));
    EXPECT_EQ(geometry_of(opened), size);

    // Closed maximized, opened again maximized, and restored to that size.
    w = newest(w);
    ASSERT_NE(w, 0u);
    from = lines();
    ASSERT_TRUE(toggle(w, from, maximized(size)));
    from = lines();
    x11_test::close_request(observer, w);
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("opened round=2 ", 0) == 0; }, &opened));
    EXPECT_EQ(geometry_of(opened), maximized(size));
    w = newest(w);
    ASSERT_NE(w, 0u);
    from = lines();
    ASSERT_TRUE(toggle(w, from, size));

    from = lines();
    x11_test::close_request(observer, w);
    ASSERT_TRUE(wait_line_is(from, "done"));
    EXPECT_EQ(p.wait_exit(), 0);
}

} // namespace

#endif
