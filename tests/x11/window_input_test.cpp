// A framework window on a real display, typed at with xdotool as a user's
// keyboard would: the framework key codes and modifiers the keys arrive
// as (Ctrl+Shift+1, the keypad with and without Num Lock, Print Screen, a
// typed word), and its maximized state as the window manager is told it
// (_NET_WM_STATE).

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// The program's window, started with a log file, closed by the window
// manager's request when done.
class InputProgram : public x11_test::WindowProgram {
public:
    InputProgram(const std::string& log, const char* mode)
        : x11_test::WindowProgram({WINDOW_INPUT_PROGRAM, log.c_str(), mode}, "^Korvex input test$")
    {
    }
};

bool num_lock_on(Display* d)
{
    XkbStateRec state = {};
    XkbGetState(d, XkbUseCoreKbd, &state);
    const unsigned mask = XkbKeysymToModifiers(d, XK_Num_Lock);
    return mask && (state.locked_mods & mask);
}

void num_lock_set(Display* d, bool on)
{
    if (num_lock_on(d) != on)
        run_tool({"xdotool", "key", "Num_Lock"});
    XSync(d, False);
}

// The window's _NET_WM_STATE atoms by name.
std::string net_wm_state(Display* d, ::Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            out += (out.empty() ? "" : " ") + std::string(name ? name : "?");
            if (name)
                XFree(name);
        }
        XFree(data);
    }
    return out;
}

// The _NET_WM_STATE requests the window sent to the window manager since
// the last call: "+atom" to add, "-atom" to remove.
std::string state_requests(Display* d, ::Window w)
{
    std::string out;
    XEvent e;
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    while (XCheckTypedEvent(d, ClientMessage, &e)) {
        if (e.xclient.window != w || e.xclient.message_type != state)
            continue;
        char* name = XGetAtomName(d, Atom(e.xclient.data.l[1]));
        out += (out.empty() ? "" : " ") + std::string(e.xclient.data.l[0] == 1 ? "+" : "-") + (name ? name : "?");
        if (name)
            XFree(name);
    }
    return out;
}

class WindowInputTest : public x11_test::ProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(::mkdtemp(folder), nullptr);
        log = std::string(folder) + "/log";
        ProgramTest::SetUp();
    }
    void TearDown() override
    {
        if (observer)
            num_lock_set(observer, false);
        ProgramTest::TearDown();
        std::remove(log.c_str());
        ::rmdir(folder);
    }
    // The log's lines without the menus' anchors and the bar's painting
    // (which comes whenever the window paints).
    std::vector<std::string> key_lines()
    {
        std::vector<std::string> out;
        for (std::string& line : lines_of(log))
            if (line.rfind("anchor ", 0) != 0 && line != "bar painted" && line != "done")
                out.push_back(std::move(line));
        return out;
    }
    // Waits until the log holds the lines after the first `from` (the
    // menus' anchors and the bar's painting left out).
    bool log_has(size_t from, const std::vector<std::string>& expected)
    {
        return x11_test::wait_until([&] {
            const std::vector<std::string> got = key_lines();
            return got.size() >= from + expected.size() &&
                   std::vector<std::string>(got.begin() + long(from), got.begin() + long(from + expected.size())) ==
                       expected;
        });
    }
    // Waits until the framework has finished with every key the window
    // was offered: each "key" line has its "done".
    bool keys_done()
    {
        return x11_test::wait_until([&] {
            size_t keys = 0, done = 0;
            for (const std::string& line : lines_of(log)) {
                keys += line.rfind("key ", 0) == 0;
                done += line == "done";
            }
            return keys == done;
        });
    }
    // Gathers the window's state requests into requests until one is
    // wanted.
    bool requests_until(::Window w, const char* wanted, std::string& requests)
    {
        return x11_test::wait_until([&] {
            XSync(observer, False);
            requests += state_requests(observer, w);
            return requests.find(wanted) != std::string::npos;
        });
    }
    char folder[32] = "/tmp/kx-input-XXXXXX";
    std::string log;
};

TEST_F(WindowInputTest, KeysArriveAsTheFrameworkCodes)
{
    InputProgram p(log, "plain");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(log_has(0, {"ready"}));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    struct Row {
        const char* note;
        bool num_lock;
        const char* keys;   // xdotool key's argument
        std::vector<std::string> lines;
    };
    // The keypad's 7 key is KP_Home / KP_7 by the X keyboard map; xdotool
    // names it by the symbol it has without Num Lock.
    const Row rows[] = {
        {"Ctrl+Shift+1 is the unshifted digit", false, "ctrl+shift+1", {"key 1 3"}},
        {"keypad 7 without Num Lock is Home", false, "KP_Home", {"key Home 0"}},
        {"keypad 7 with Num Lock types 7", true, "KP_Home", {"key 7 0"}},
        {"Shift+keypad 7 with Num Lock is Home with Shift", true, "shift+KP_Home", {"key Home 1"}},
        {"Ctrl+keypad 7 with Num Lock is the keypad key", true, "ctrl+KP_Home", {"key Pad7 2"}},
        {"Print Screen is heard once", false, "Print", {"key PrtScr 0"}},
        {"Alt+F5", false, "alt+F5", {"key F5 4"}},
        {"Ctrl+keypad plus", true, "ctrl+KP_Add", {"key 0x10000021 2"}},
        {"Alt and an access key open that menu of the bar", false, "alt+e", {"key E 4", "menu &Edit"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        num_lock_set(observer, r.num_lock);
        const size_t from = key_lines().size();
        run_tool({"xdotool", "key", r.keys});
        // A marker key after the row's keys, once the framework has dealt
        // with them: everything before it has come. (Ctrl+keypad plus
        // discards the keys queued behind it, as Windows' programs do.)
        EXPECT_TRUE(log_has(from, r.lines) && keys_done());
        run_tool({"xdotool", "key", "F12"});
        std::vector<std::string> expected = r.lines;
        expected.push_back("key F12 0");
        EXPECT_TRUE(log_has(from, expected)) << "got:\n" << [&] {
            std::string all;
            const std::vector<std::string> got = key_lines();
            for (size_t i = from; i < got.size(); ++i)
                all += got[i] + "\n";
            return all;
        }();
    }
    num_lock_set(observer, false);

    // A typed word: each character once, in order.
    const size_t from = key_lines().size();
    run_tool({"xdotool", "type", "--delay", "20", "Hello, world"});
    run_tool({"xdotool", "key", "F12"});
    EXPECT_TRUE(log_has(from, {"key H 1", "key e 0", "key l 0", "key l 0", "key o 0", "key , 0", "key Space 0",
                               "key w 0", "key o 0", "key r 0", "key l 0", "key d 0", "key F12 0"}));
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(WindowInputTest, AClickOnTheMenuBarOpensThatMenuUnderIt)
{
    InputProgram p(log, "plain");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(log_has(0, {"ready"}));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    // The access key gives the bar item's place: the rectangle its menu
    // is placed against, known once the bar has been painted.
    ASSERT_TRUE(x11_test::wait_until([&] {
        const std::vector<std::string> got = lines_of(log);
        return std::find(got.begin(), got.end(), "bar painted") != got.end();
    }));
    const size_t seen = lines_of(log).size();
    x11_test::keys({"alt+e"});
    std::string anchor;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const std::vector<std::string> got = lines_of(log);
        for (size_t i = seen; i < got.size(); ++i)
            if (got[i].rfind("anchor ", 0) == 0)
                anchor = got[i];
        return !anchor.empty();
    }));
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(std::sscanf(anchor.c_str(), "anchor %d %d %d %d", &l, &t, &r, &b), 4);
    const bool placed = l < r && t < b;
    ASSERT_TRUE(placed) << "the Edit item has a place on the bar";
    // A click in its middle opens the same menu again.
    const size_t before = lines_of(log).size();
    x11_test::move_to((l + r) / 2, (t + b) / 2);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] {
        const std::vector<std::string> got = lines_of(log);
        return std::find(got.begin() + long(before), got.end(), "menu &Edit") != got.end();
    })) << "the click on Edit opened its menu";
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(WindowInputTest, MaximizedStatesReachTheWindowManager)
{
    // Maximized before its first show: the window maps maximized.
    {
        InputProgram p(log, "maximize-first");
        ASSERT_FALSE(p.id.empty());
        ASSERT_TRUE(log_has(0, {"maximized 1", "ready"}));
        // Set with the title the window was found by; the server may have
        // taken the title alone so far.
        const char* maximized = "_NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ";
        EXPECT_TRUE(x11_test::wait_until([&] { return net_wm_state(observer, p.xid()) == maximized; }));
        EXPECT_EQ(net_wm_state(observer, p.xid()), maximized);
        EXPECT_EQ(p.close(observer), 0);
    }
    std::remove(log.c_str());
    // Mapped: Ctrl+F7 asks the window manager (the root window's client
    // messages) to maximize and to restore.
    InputProgram p(log, "plain");
    ASSERT_FALSE(p.id.empty());
    ASSERT_TRUE(log_has(0, {"ready"}));
    EXPECT_EQ(net_wm_state(observer, p.xid()), "");
    XSelectInput(observer, DefaultRootWindow(observer), SubstructureNotifyMask);
    XSync(observer, False);
    state_requests(observer, p.xid());
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    x11_test::keys({"ctrl+F7"});
    ASSERT_TRUE(log_has(1, {"key F7 2", "maximized 32"}));
    std::string requests;
    EXPECT_TRUE(requests_until(p.xid(), "+_NET_WM_STATE_MAXIMIZED_HORZ", requests)) << requests;
    EXPECT_NE(requests.find("+_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << requests;
    requests.clear();
    x11_test::keys({"ctrl+F7"});
    ASSERT_TRUE(log_has(3, {"key F7 2", "restored 32"}));
    EXPECT_TRUE(requests_until(p.xid(), "-_NET_WM_STATE_MAXIMIZED_HORZ", requests)) << requests;
    EXPECT_NE(requests.find("-_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << requests;
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
