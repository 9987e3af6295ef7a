// The e-mail client itself on a real display, started as a new user would
// start it: a data and a settings folder of its own, nothing in them.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// A new user's folders for the program, set in the environment it inherits.
class ClientWindowTest : public x11_test::ProgramTest {
protected:
    char root[32] = "/tmp/ostrel-x11-XXXXXX";
    std::string data;
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(root), nullptr);
        data = std::string(root) + "/data";
        const std::string config = std::string(root) + "/config", run = std::string(root) + "/run";
        for (const std::string& d : {data, config, run, config + "/Korvex"})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        // A user who has run the program before: no first-run skin choice
        // stands in front of the main window.
        FILE* globals = std::fopen((config + "/Korvex/globals.ini").c_str(), "w");
        ASSERT_NE(globals, nullptr);
        std::fputs("[Korvex]\nVersion=15.0\n", globals);
        std::fclose(globals);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // The single-instance lock lives in the runtime folder: the test's
        // own, so no client of the machine's user is in the way.
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        // Who made it their mail program and has settings: neither the
        // welcome window nor a question stands in front either.
        ASSERT_TRUE(x11_test::mail_program_registered());
        ASSERT_TRUE(x11_test::client_settings_seeded());
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        (void)std::system(("rm -rf '" + std::string(root) + "'").c_str());
        x11_test::ProgramTest::TearDown();
    }
    bool exists(const std::string& path) const
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
};

// A start shows the window titled with no unread mail; closing it
// keeps the window's state; a second start finds the first running,
// brings it to the front and ends.
TEST_F(ClientWindowTest, FirstStartSecondInstanceAndClose)
{
    const std::string state = data + "/Quorvanta/Email Client/tovranag.dat";
    x11_test::WindowProgram first({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(first.id.empty()) << "the main window did not appear";
    EXPECT_TRUE(exists(data + "/Quorvanta/Email Client"));
    EXPECT_FALSE(exists(state));
    // A second start finds the first running, brings it to the front and
    // ends with 0.
    EXPECT_EQ(run_tool({"sh", "-c", "'" OSTREL_PROGRAM "' >/dev/null 2>&1; echo $?"}), "0\n");
    EXPECT_TRUE(x11_test::wait_focused(observer, first.xid())) << "the first did not come to the front";
    // Minimised and restored, the window is still the client's.
    run_tool({"xdotool", "windowminimize", "--sync", first.id.c_str()});
    run_tool({"xdotool", "windowmap", "--sync", first.id.c_str()});
    EXPECT_EQ(first.close(observer), 0);
    EXPECT_TRUE(exists(state));
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One row of the window's pixels as the server holds them.
std::vector<unsigned long> pixel_row(Display* d, ::Window w, int y, int width)
{
    std::vector<unsigned long> row;
    XImage* image = XGetImage(d, w, 0, y, unsigned(width), 1, AllPlanes, ZPixmap);
    if (!image)
        return row;
    for (int x = 0; x < width; ++x)
        row.push_back(XGetPixel(image, x, 0));
    XDestroyImage(image);
    return row;
}

// The tree's splitter dragged to the right, the program quit: the window
// state holds the new split, and the next start keeps it (quitting again
// writes the same state back).
TEST_F(ClientWindowTest, TheDraggedSplitterIsKept)
{
    const std::string state = data + "/Quorvanta/Email Client/tovranag.dat";
    std::string untouched, dragged, again;
    {
        x11_test::WindowProgram run({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(run.id.empty());
        EXPECT_EQ(run.close(observer), 0);
        untouched = file_bytes(state);
    }
    {
        x11_test::WindowProgram run({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(run.id.empty());
        ASSERT_TRUE(x11_test::wait_viewable(observer, run.xid())) << "the main window never showed";
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(observer, run.xid(), &a));
        // The splitter stands at 0.3 of the width, below the toolbar.
        // The window's first frame is whole: once its row below the toolbar
        // shows more than one colour (tree, bar, pane) the window is laid
        // out and the drag may start; it counts once that row has changed.
        const int row_y = a.height * 2 / 3;
        std::vector<unsigned long> before;
        ASSERT_TRUE(x11_test::wait_until([&] {
            before = pixel_row(observer, run.xid(), row_y, a.width);
            return std::set<unsigned long>(before.begin(), before.end()).size() > 1;
        })) << "the main window never painted";
        const int at = int(a.width * 0.3);
        x11_test::move_to(a.x + at, a.y + row_y);
        run_tool({"xdotool", "mousedown", "1"});
        for (int i = 0; i < 8; ++i)
            run_tool({"xdotool", "mousemove_relative", "--sync", "20", "0"});
        run_tool({"xdotool", "mouseup", "1"});
        // The splitter has left the point the drag began at. (The rest of
        // the row may change for other reasons: the list filling, say.)
        const bool moved = x11_test::wait_until([&] {
            const std::vector<unsigned long> now = pixel_row(observer, run.xid(), row_y, a.width);
            return now.size() > size_t(at) && now[size_t(at)] != before[size_t(at)];
        });
        EXPECT_TRUE(moved) << "the splitter did not follow the drag";
        EXPECT_EQ(run.close(observer), 0);
        dragged = file_bytes(state);
    }
    // The split is kept as a double: 0.3 before the drag, another after.
    const double start = 0.3;
    const std::string start_bytes(reinterpret_cast<const char*>(&start), sizeof start);
    EXPECT_NE(untouched.find("TreeSplitter"), std::string::npos);
    EXPECT_NE(untouched.find(start_bytes), std::string::npos);
    EXPECT_EQ(dragged.find(start_bytes), std::string::npos) << "the drag changed the split";
    {
        x11_test::WindowProgram run({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(run.id.empty());
        EXPECT_EQ(run.close(observer), 0);
        again = file_bytes(state);
    }
    EXPECT_EQ(again, dragged) << "the next start kept the split";
}

} // namespace
