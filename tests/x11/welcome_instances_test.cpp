// The client's start as users meet it: a new user is welcomed and asked
// about block lists and about becoming the mail program; a second start
// hands its request to the running client and ends.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class ClientStartTest : public x11_test::ProgramTest {
protected:
    char root[32] = "/tmp/ostrel-x11-XXXXXX";
    std::string data, config;
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(root), nullptr);
        data = std::string(root) + "/data";
        config = std::string(root) + "/config";
        const std::string run = std::string(root) + "/run";
        for (const std::string& d : {data, config, run, config + "/Korvex"})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        // The skin was chosen before: the client's own first run is what
        // this test meets.
        std::ofstream(config + "/Korvex/globals.ini") << "[Korvex]\nVersion=15.0\n";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        (void)std::system(("rm -rf '" + std::string(root) + "'").c_str());
        x11_test::ProgramTest::TearDown();
    }
    std::string mailto_default() const
    {
        std::string out = run_tool({"xdg-mime", "query", "default", "x-scheme-handler/mailto"});
        return out.substr(0, out.find('\n'));
    }
    std::string title_of(::Window w) const
    {
        char* name = nullptr;
        std::string t;
        if (XFetchName(observer, w, &name) && name)
            t = name;
        if (name)
            XFree(name);
        return t;
    }
    // The one new top-level window of the title among those not in before.
    ::Window new_window_titled(std::set<::Window>& before, const std::string& title)
    {
        ::Window found = 0;
        (void)x11_test::wait_until([&] {
            for (::Window w : x11_test::viewable_windows(observer))
                if (!before.count(w) && title_of(w) == title)
                    found = w;
            return found != 0;
        });
        before = x11_test::viewable_windows(observer);
        return found;
    }
    // A pixel of the window as the server holds it, 0xRRGGBB.
    unsigned long pixel(::Window w, int x, int y) const
    {
        XImage* image = XGetImage(observer, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long v = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return v & 0xFFFFFF;
    }
    static void look(::Window w, const char* name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
};

// A new user: the welcome window over the main window, its picture
// painted; the program is registered as a mail program but not made the
// default; Escape closes the window, which asks about block lists, then
// about becoming the default, and Yes makes it the handler of mailto links.
TEST_F(ClientStartTest, ANewUserIsWelcomedAndAsked)
{
    std::set<::Window> before = x11_test::viewable_windows(observer);
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    const ::Window welcome = new_window_titled(before, "Welcome");
    ASSERT_NE(welcome, 0u) << "no welcome window";
    ASSERT_TRUE(x11_test::wait_painted(observer, welcome)) << "the welcome window never painted";
    // The picture's sky at the top left, below the caption: blue over red.
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, welcome, &a));
    EXPECT_TRUE(x11_test::wait_until([&] {
        const unsigned long sky = pixel(welcome, a.width / 10, a.height / 6);
        return (sky & 0xFF) > ((sky >> 16) & 0xFF) + 60;
    })) << "the picture is not under the window";
    look(welcome, "welcome.png");
    // Registered for the desktop, not its default.
    struct stat st {};
    EXPECT_EQ(::stat((data + "/applications/ostrel.desktop").c_str(), &st), 0);
    EXPECT_EQ(mailto_default(), "");

    // Escape closes it, as its Close button does.
    ASSERT_TRUE(x11_test::wait_focused(observer, welcome)) << "the welcome window never had the keys";
    x11_test::keys({"Escape"});
    EXPECT_TRUE(x11_test::wait_until([&] { return !x11_test::viewable_windows(observer).count(welcome); }))
        << "Escape did not close the welcome window";
    const ::Window dnsbl = new_window_titled(before, "Enable DNSBL?");
    ASSERT_NE(dnsbl, 0u) << "no block-list question after the welcome window";
    ASSERT_TRUE(x11_test::wait_painted(observer, dnsbl));
    ASSERT_TRUE(x11_test::wait_focused(observer, dnsbl)) << "the question never had the keys";
    run_tool({"xdotool", "key", "n"});
    const ::Window question = new_window_titled(before, "Register As Default Client?");
    ASSERT_NE(question, 0u) << "no default-client question";
    ASSERT_TRUE(x11_test::wait_painted(observer, question));
    ASSERT_TRUE(x11_test::wait_focused(observer, question)) << "the question never had the keys";
    look(question, "default_question.png");
    run_tool({"xdotool", "key", "y"});
    EXPECT_TRUE(x11_test::wait_until([&] { return mailto_default() == "ostrel.desktop"; }))
        << "Yes did not make the program the mail program";
    EXPECT_EQ(client.close(observer), 0);
}

// No to both questions, and the client started again in the same world:
// the block-list question was the first run's (it follows the welcome
// window, which only a first run shows), so the second start asks only
// whether to become the mail program, which it asks at every start until
// "My choice is permanent" is checked.
TEST_F(ClientStartTest, ASecondStartAsksOnlyAboutBecomingTheMailProgram)
{
    std::set<::Window> before = x11_test::viewable_windows(observer);
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        const ::Window welcome = new_window_titled(before, "Welcome");
        ASSERT_NE(welcome, 0u) << "no welcome window at the first start";
        ASSERT_TRUE(x11_test::wait_focused(observer, welcome));
        x11_test::keys({"Escape"});
        const ::Window dnsbl = new_window_titled(before, "Enable DNSBL?");
        ASSERT_NE(dnsbl, 0u) << "no block-list question at the first start";
        ASSERT_TRUE(x11_test::wait_focused(observer, dnsbl));
        run_tool({"xdotool", "key", "n"});
        const ::Window question = new_window_titled(before, "Register As Default Client?");
        ASSERT_NE(question, 0u) << "no default-client question at the first start";
        ASSERT_TRUE(x11_test::wait_focused(observer, question));
        run_tool({"xdotool", "key", "n"});
        EXPECT_TRUE(x11_test::wait_until([&] { return !x11_test::viewable_windows(observer).count(question); }));
        EXPECT_EQ(client.close(observer), 0);
    }
    EXPECT_EQ(mailto_default(), "");

    // Again: every window that comes up to the question is noted; the
    // question is the start's last step, after the first run's ones.
    before = x11_test::viewable_windows(observer);
    const std::set<::Window> at_start = before;
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear at the second start";
    std::set<std::string> titles;
    ::Window question = 0;
    (void)x11_test::wait_until([&] {
        for (::Window w : x11_test::viewable_windows(observer))
            if (!at_start.count(w) && w != client.xid()) {
                const std::string t = title_of(w);
                titles.insert(t);
                if (t == "Register As Default Client?")
                    question = w;
            }
        return question != 0;
    });
    ASSERT_NE(question, 0u) << "the default-client question is not asked again";
    EXPECT_FALSE(titles.count("Welcome")) << "the welcome window came back";
    EXPECT_FALSE(titles.count("Enable DNSBL?")) << "the block-list question came back after No";
    ASSERT_TRUE(x11_test::wait_focused(observer, question));
    run_tool({"xdotool", "key", "n"});
    EXPECT_TRUE(x11_test::wait_until([&] { return !x11_test::viewable_windows(observer).count(question); }));
    EXPECT_EQ(client.close(observer), 0);
}

// A running client: "ostrel -r" started again only brings it to the front
// (restored from minimised) and ends with 0; "ostrel mailto:..." opens a
// compose window in it and ends with 0.
TEST_F(ClientStartTest, ASecondStartHandsItsRequestToTheFirst)
{
    ASSERT_EQ(std::system("'" CLIENT_ITEMS_PROGRAM "' seed /dev/null >/dev/null 2>&1"), 0);
    ASSERT_TRUE(x11_test::mail_program_registered());
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    auto second = [&](const char* arg) {
        const int status = std::system(("'" OSTREL_PROGRAM "' " + std::string(arg) + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    // Minimised, then "-r": restored and in front, no window of its own.
    run_tool({"xdotool", "windowminimize", "--sync", client.id.c_str()});
    std::set<::Window> before = x11_test::viewable_windows(observer);
    EXPECT_EQ(second("-r"), 0);
    EXPECT_TRUE(x11_test::wait_viewable(observer, client.xid())) << "the running client was not restored";
    EXPECT_TRUE(x11_test::wait_focused(observer, client.xid())) << "the running client did not come to the front";
    before = x11_test::viewable_windows(observer);

    EXPECT_EQ(second("mailto:a@b.example"), 0);
    const ::Window compose = new_window_titled(before, "Compose");
    ASSERT_NE(compose, 0u) << "no compose window for the forwarded address";
    ASSERT_TRUE(x11_test::wait_painted(observer, compose));
    look(compose, "forwarded_compose.png");
    // The compose window holds the message; the program is ended by the
    // fixture.
}

} // namespace
