// The compose window on a real display, opened again and again as a user
// does: resized, closed and opened anew it comes back at the size it was
// closed with (not taller each time); maximized and restored with its
// caption buttons it goes back to that size, also when it was closed
// maximized. Every wait is on a line the program logs.

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <set>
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
    // has opened the next) that the server shows. Only a shown one counts:
    // a window of that name may be there unmapped for a moment (made, not
    // yet shown, or on its way out).
    ::Window newest(::Window previous = 0)
    {
        ::Window found = 0;
        std::string seen;
        (void)x11_test::wait_until([&] {
            std::istringstream ids(run_tool({"xdotool", "search", "--name", "^New Message$"}));
            const std::set<::Window> shown = x11_test::viewable_windows(observer);
            std::string id;
            seen.clear();
            while (ids >> id) {
                const ::Window w = ::Window(std::stoul(id));
                seen += " " + id + (shown.count(w) ? "(shown)" : "");
                if (w != previous && shown.count(w))
                    found = w;
            }
            return found != 0;
        });
        if (!found)
            ADD_FAILURE() << "no compose window other than " << previous << " shown; windows of that name:" << seen;
        return found;
    }
    // The latest line that starts with the tag; "" when none came.
    std::string latest(const std::string& tag)
    {
        std::string found;
        for (const std::string& l : x11_test::lines_of(log))
            if (l.rfind(tag, 0) == 0)
                found = l;
        return found;
    }
    // Waits until the server has the window where the program last put it
    // (its latest "frame" line); answers that place ("L T R B"), "" when
    // it never came.
    std::string at_frame(::Window w)
    {
        const std::string frame = latest("frame ");
        int left = 0, top = 0, right = 0, bottom = 0;
        if (std::sscanf(frame.c_str(), "frame %d %d %d %d", &left, &top, &right, &bottom) != 4) {
            ADD_FAILURE() << "no frame logged";
            return "";
        }
        if (!x11_test::wait_rect(observer, w, left, top, right, bottom)) {
            ADD_FAILURE() << "the server never had the window at " << frame;
            return "";
        }
        return frame.substr(6);
    }
    // A click on the caption's maximize (or restore) button, made once
    // what it clicks is there. The program lays its caption's buttons out
    // as it paints the frame, a moment after the window's move or resize:
    // a press before then meets the old layout. And the server takes a
    // window's new shape (its rounded outline, or the maximized window's
    // screen-sized rectangle) from the program's thread a moment after its
    // new place and size: until then a maximized window keeps the outline
    // of its old size, and a press outside that outline goes past it to
    // the screen. So the click waits until the program reports its button
    // laid out for the place the server has the window at, and until a
    // press at the button's middle reaches the window; then it is made
    // once.
    bool maximize_button(::Window w)
    {
        const std::string frame = at_frame(w);
        if (frame.empty())
            return false;
        std::string button;
        if (!x11_test::wait_until([&] {
                button = latest("maximize ");
                const size_t in = button.find(" in ");
                return in != std::string::npos && button.substr(in + 4) == frame;
            })) {
            ADD_FAILURE() << "the caption was never laid out for the window at " << frame << "; last: " << button;
            return false;
        }
        int left = 0, top = 0, right = 0, bottom = 0;
        if (std::sscanf(button.c_str(), "maximize %d %d %d %d", &left, &top, &right, &bottom) != 4 || right < left ||
            bottom < top) {
            ADD_FAILURE() << "no maximize button in " << button;
            return false;
        }
        const int x = (left + right) / 2, y = (top + bottom) / 2;
        if (!x11_test::wait_until([&] { return x11_test::input_window_at(observer, x, y) == w; })) {
            ADD_FAILURE() << "a press at " << x << "," << y << " never reached the window";
            return false;
        }
        x11_test::move_to(x, y);
        return x11_test::click();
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
    // The maximize button clicked, then the geometry wanted awaited.
    bool toggle(::Window w, size_t from, const std::string& wanted)
    {
        return maximize_button(w) && wait_geometry(from, wanted);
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
    ASSERT_FALSE(at_frame(w).empty());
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
