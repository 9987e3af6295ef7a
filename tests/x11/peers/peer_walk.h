#pragma once
// What the compose walks do on the screen: find a window by its title once
// it is painted and has the keys, wait for one to go, click, type and press
// keys in one, save a picture of it, and wait until a compose window's HTML
// editor is ready.

#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace peer_client {

class PeerWalkTest : public PeerClientTest {
protected:
    static std::vector<std::string> windows_named(const std::string& pattern)
    {
        std::vector<std::string> out;
        const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
        size_t at = 0;
        while (at < list.size()) {
            size_t end = list.find('\n', at);
            if (end == std::string::npos)
                end = list.size();
            if (end > at)
                out.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    // The one window of that title not among before, once it shows painted
    // and has the keys; 0 when none did.
    ::Window awaited(const std::string& pattern, const std::set<::Window>& before = {})
    {
        ::Window w = 0;
        (void)x11_test::wait_until([&] {
            w = 0;
            for (const std::string& id : windows_named(pattern))
                if (before.count(::Window(std::stoul(id))) == 0)
                    w = ::Window(std::stoul(id));
            return w != 0;
        });
        if (w == 0 || !x11_test::wait_painted(observer, w) || !x11_test::focus_wait(observer, w))
            return 0;
        return w;
    }
    bool gone(::Window w)
    {
        return x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(w) == 0; });
    }
    void click(::Window w, int x, int y)
    {
        const std::string id = std::to_string(w), xs = std::to_string(x), ys = std::to_string(y);
        run_tool({"xdotool", "mousemove", "--sync", "--window", id.c_str(), xs.c_str(), ys.c_str()});
        ASSERT_TRUE(x11_test::click()) << "no XTEST on the server";
    }
    void type(::Window w, const std::string& text)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, w));
        run_tool({"xdotool", "type", "--delay", "20", text.c_str()});
    }
    void key(::Window w, const char* k)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, w));
        x11_test::keys({k});
    }
    using PeerClientTest::look;
    static void look(::Window w, const std::string& name) { PeerClientTest::look(std::to_string(w), name.c_str()); }
    // The compose window's loop runs with its HTML editor ready: the caret
    // blinks twice (a few pixels of the lower half change, no more).
    bool editor_blinks(::Window w, const XWindowAttributes& a)
    {
        for (int blink = 0; blink < 2; ++blink) {
            std::vector<uint32_t> before = peer_screen::shot(observer, w, 0, a.height / 3, a.width, a.height / 2).pixels;
            if (!x11_test::wait_until([&] {
                    const std::vector<uint32_t> now = peer_screen::shot(observer, w, 0, a.height / 3, a.width, a.height / 2).pixels;
                    size_t changed = 0;
                    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
                        changed += now[i] != before[i] ? 1 : 0;
                    const bool caret = changed > 0 && changed < 400 && now.size() == before.size();
                    before = now;
                    return caret;
                }))
                return false;
        }
        return true;
    }
};

} // namespace peer_client
