// The Clipboard Inspector on a real display, the clipboard filled by
// xclip: it lists another program's text under the formats the platform
// maps its targets to, follows a picture put on the clipboard, and a burst
// of changes gives one refresh once it has settled.

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

int refreshes(const std::string& path)
{
    int n = 0;
    for (const std::string& l : lines_of(path))
        n += l.rfind("refresh ", 0) == 0 ? 1 : 0;
    return n;
}

std::string last_refresh(const std::string& path)
{
    std::string last;
    for (const std::string& l : lines_of(path))
        if (l.rfind("refresh ", 0) == 0)
            last = l;
    return last;
}

class PowerTools : public x11_test::ProgramTest {
protected:
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(folder), nullptr);
    }
    void TearDown() override
    {
        for (const char* f : {"/log", "/text", "/picture.png", "/other.png"})
            std::remove((std::string(folder) + f).c_str());
        ::rmdir(folder);
        x11_test::ProgramTest::TearDown();
    }
    std::string path(const char* name) const { return std::string(folder) + "/" + name; }
    char folder[32] = "/tmp/kx-powertools-XXXXXX";
};

TEST_F(PowerTools, InspectorFollowsTheClipboard)
{
    std::ofstream(path("text"), std::ios::binary) << "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87";
    ASSERT_TRUE(x11_test::xclip_offer(observer, path("text"), "UTF8_STRING"));
    const std::string log = path("log");
    x11_test::WindowProgram p({POWER_TOOLS_PROGRAM, "inspector", log.c_str()}, "^Korvex power tools test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] { return refreshes(log) >= 1; }));
    EXPECT_EQ(last_refresh(log), "refresh CF_UNICODETEXT | CF_OEMTEXT,CF_TEXT,CF_UNICODETEXT");

    // A picture from another program: the inspector follows by itself.
    (void)x11_test::run_tool({"convert", "-size", "16x8", "xc:#336699", path("picture.png").c_str()});
    (void)x11_test::run_tool({"convert", "-size", "4x4", "xc:#993366", path("other.png").c_str()});
    const int before = refreshes(log);
    // A burst: three owners one after another, then the picture.
    ASSERT_TRUE(x11_test::xclip_offer(observer, path("other.png"), "image/png"));
    ASSERT_TRUE(x11_test::xclip_offer(observer, path("text"), "UTF8_STRING"));
    ASSERT_TRUE(x11_test::xclip_offer(observer, path("picture.png"), "image/png"));
    ASSERT_TRUE(x11_test::wait_until([&] { return refreshes(log) > before; }));
    EXPECT_EQ(last_refresh(log), "refresh CF_DIB | CF_BITMAP,CF_DIB,CF_DIBV5");
    // The burst settled into that one refresh: none follows once the
    // clipboard is quiet for longer than the delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(refreshes(log), before + 1);
    EXPECT_EQ(p.close(observer), 0);
    // No xclip is left serving the selection to a later test: a window of
    // the test's takes it (xclip ends) and goes.
    const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
    const ::Window taker = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(observer, clipboard, taker, CurrentTime);
    XSync(observer, False);
    XDestroyWindow(observer, taker);
    XSync(observer, False);
    EXPECT_TRUE(x11_test::wait_until([&] { return XGetSelectionOwner(observer, clipboard) == None; }));
}

} // namespace
