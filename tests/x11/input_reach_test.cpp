// Input that must reach the program on a real display, driven with
// xdotool as a user's keyboard and another program would drive it:
// characters of any script typed on keys whose symbols are the legacy
// ones (the euro sign, Greek) or Unicode's own (Japanese, an emoji beyond
// the basic plane) arrive as themselves in an editbox and in the compose
// window's subject and body, down to the message handed over; and a second
// top-level window destroyed by another program (xdotool windowclose),
// modal or modeless, leaves the first one taking clicks and keys; and a
// balloon that comes up while the user types fast takes neither the focus
// nor a keystroke.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

// The typed text: "€ α 日本 😀" (UTF-8), its UTF-16 units, and the key
// symbols a keyboard with those characters has for them.
const char k_typed_utf8[] = "\xE2\x82\xAC \xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
const char k_typed_units[] = "20ac,20,3b1,20,65e5,672c,20,d83d,de00";
const std::vector<KeySym> k_typed_syms = {XK_EuroSign, XK_Greek_alpha, 0x10065E5, 0x100672C, 0x101F600};

// Keys for the symbols on spare key codes while it lives, as a keyboard
// layout with them has them: the keys stay, so no key is typed while its
// symbol is being changed under the program.
class LayoutKeys {
public:
    LayoutKeys(Display* d, const std::vector<KeySym>& syms) : d_(d)
    {
        int low = 0, high = 0;
        XDisplayKeycodes(d, &low, &high);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
        if (!map)
            return;
        int code = high;
        for (KeySym sym : syms) {
            auto spare = [&](int c) {
                for (int i = 0; i < per; ++i)
                    if (map[(c - low) * per + i] != NoSymbol)
                        return false;
                return true;
            };
            while (code >= low && !spare(code))
                --code;
            if (code < low)
                break;
            KeySym both[2] = {sym, sym};
            XChangeKeyboardMapping(d, code, 2, both, 1);
            codes_.push_back(code--);
        }
        XFree(map);
        XSync(d, False);
    }
    ~LayoutKeys()
    {
        KeySym none[2] = {NoSymbol, NoSymbol};
        for (int code : codes_)
            XChangeKeyboardMapping(d_, code, 2, none, 1);
        XSync(d_, False);
    }
    LayoutKeys(const LayoutKeys&) = delete;
    LayoutKeys& operator=(const LayoutKeys&) = delete;
    bool complete() const { return codes_.size() == k_typed_syms.size(); }

private:
    Display* d_;
    std::vector<int> codes_;
};

class InputReach : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    // The window mapped and holding the keyboard focus.
    bool focus(const std::string& id)
    {
        const ::Window w = ::Window(std::stoul(id));
        const bool shown = x11_test::wait_until([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(observer, w, &a) && a.map_state == IsViewable;
        });
        return shown && x11_test::wait_until([&] {
            run_tool({"xdotool", "windowfocus", "--sync", id.c_str()});
            return focused() == id;
        });
    }
    std::string focused()
    {
        const std::string got = run_tool({"xdotool", "getwindowfocus"});
        return got.substr(0, got.find_first_of("\r\n "));
    }
    // The typed text on the layout's keys: "€ α 日本 😀".
    static void type_text()
    {
        run_tool({"xdotool", "key", "--delay", "30", "EuroSign", "space", "Greek_alpha", "space", "U65E5", "U672C",
                  "space", "U1F600"});
    }
    void click_at(const std::pair<int, int>& p)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(p.first).c_str(),
                  std::to_string(p.second).c_str()});
        run_tool({"xdotool", "click", "1"});
    }
};

TEST_F(InputReach, CharactersOfAnyScriptReachAnEditbox)
{
    const LayoutKeys keys(observer, k_typed_syms);
    ASSERT_TRUE(keys.complete()) << "no spare key codes";
    x11_test::WindowProgram p({EDITBOX_TYPING_PROGRAM, log.c_str()}, "^Korvex editbox typing test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(focus(p.id));
    type_text();
    EXPECT_TRUE(x11_test::wait_until([&] { return state_field(last_state("m"), "units") == k_typed_units; }))
        << last_state("m");
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

TEST_F(InputReach, CharactersOfAnyScriptReachTheSentMessage)
{
    const LayoutKeys keys(observer, k_typed_syms);
    ASSERT_TRUE(keys.complete()) << "no spare key codes";
    const std::string out = log + ".eml";
    x11_test::WindowProgram p({COMPOSE_WINDOW_PROGRAM, log.c_str(), out.c_str()}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(focus(p.id));
    auto place = places();
    click_at(place["to"]);
    run_tool({"xdotool", "type", "--delay", "30", "bob@example.net"});
    click_at(place["subject"]);
    type_text();
    click_at(place["body"]);
    type_text();
    click_at(place["send"]);
    std::string sent;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("send ", 0) == 0; }, &sent));
    const std::string typed = k_typed_utf8;
    EXPECT_EQ(sent, "send to=bob@example.net subject=" + typed + " body=" + typed);
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("handed ", 0) == 0; }));
    EXPECT_EQ(p.wait_exit(), 0);

    // The message as a mail reader decodes it.
    const std::string script = "import email,email.header,sys\n"
                               "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                               "s=str(email.header.make_header(email.header.decode_header(m['Subject'])))\n"
                               "b=m.get_payload(decode=True).decode('utf-8').strip()\n"
                               "sys.stdout.buffer.write(('subject='+s+'\\nbody='+b+'\\n').encode('utf-8'))\n";
    const std::string py = log + ".py";
    std::ofstream(py) << script;
    const std::string parsed = run_tool({"python3", py.c_str(), out.c_str()});
    EXPECT_EQ(parsed, "subject=" + typed + "\nbody=" + typed + "\n");
    std::remove(py.c_str());
    std::remove(out.c_str());
    dump_log_on_failure();
}

// A second window, modal ('m') or modeless ('n'), destroyed by xdotool.
TEST_F(InputReach, FirstWindowWorksAfterASecondIsDestroyedFromOutside)
{
    for (const char* kind : {"m", "n"}) {
        SCOPED_TRACE(kind);
        std::remove(log.c_str());
        x11_test::WindowProgram p({OUTSIDE_CLOSE_PROGRAM, log.c_str()}, "^Korvex outside close test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(focus(p.id));
        run_tool({"xdotool", "type", kind});
        ASSERT_TRUE(wait_line_is(0, std::string("second shown ") + (*kind == 'm' ? "modal" : "modeless")));
        std::string second;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const std::string out = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Korvex second window$"});
            second = out.substr(0, out.find_first_of("\r\n "));
            return !second.empty();
        }));
        run_tool({"xdotool", "windowclose", second.c_str()});
        ASSERT_TRUE(wait_line_is(0, "second gone"));
        if (*kind == 'm') {
            ASSERT_TRUE(wait_line_is(0, "modal ended"));
        }

        // A click in the first window is handled and gives it the focus;
        // a key typed then reaches it.
        const size_t before = lines_of(log).size();
        // Each round to a point of its own: --sync waits for the pointer to
        // move, and a move to where it already is would stall.
        const std::string at = *kind == 'm' ? "60" : "80";
        run_tool({"xdotool", "mousemove", "--sync", "--window", p.id.c_str(), at.c_str(), at.c_str()});
        run_tool({"xdotool", "click", "1"});
        EXPECT_TRUE(wait_line(before, [](const std::string& l) { return l.rfind("click ", 0) == 0; }));
        EXPECT_TRUE(x11_test::wait_until([&] { return focused() == p.id; })) << focused();
        run_tool({"xdotool", "type", "z"});
        EXPECT_TRUE(wait_line_is(before, "key z"));
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
}

// The balloon comes up at the 5th character of a fast-typed line.
TEST_F(InputReach, ABalloonShownWhileTypingTakesNoKeystrokeAndNoFocus)
{
    const std::string line = "The quick brown fox jumps over the lazy dog 0123456789 again and again";
    std::string units;
    for (char c : line) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", unsigned(static_cast<unsigned char>(c)));
        units += (units.empty() ? "" : ",") + std::string(hex);
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::remove(log.c_str());
        x11_test::WindowProgram p({BALLOON_TYPING_PROGRAM, log.c_str()}, "^Korvex balloon typing test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(focus(p.id));
        run_tool({"xdotool", "type", "--delay", "5", line.c_str()});
        EXPECT_TRUE(wait_line_is(0, "units=" + units));
        EXPECT_GE(count_of("balloon up"), 1);
        for (const std::string& l : lines_of(log))
            if (l.rfind("focus ", 0) == 0) {
                EXPECT_EQ(l.find("balloon"), std::string::npos) << "the balloon took the focus or became active";
            }
        // The server's focus stayed with the window typed into.
        EXPECT_EQ(focused(), p.id);
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
}

// What a window manager sees of the balloon: a window not to be focused as
// it maps; the server's focus stays with the window typed into.
TEST_F(InputReach, ABalloonAsksTheWindowManagerForNoFocus)
{
    x11_test::WindowProgram p({BALLOON_TYPING_PROGRAM, log.c_str()}, "^Korvex balloon typing test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(focus(p.id));
    run_tool({"xdotool", "type", "--delay", "5", "Hello"});
    ASSERT_TRUE(wait_line_is(0, "balloon up"));
    ::Window balloon = 0;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const std::string out = run_tool({"xdotool", "search", "--onlyvisible", "--class", "Korvex"});
        size_t at = 0;
        while (at < out.size()) {
            const size_t end = out.find('\n', at);
            const std::string id = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!id.empty() && id != p.id)
                balloon = ::Window(std::stoul(id));
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return balloon != 0;
    }));
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(observer, balloon, XInternAtom(observer, "_NET_WM_USER_TIME", False), 0, 1, False,
                                 AnyPropertyType, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(*reinterpret_cast<long*>(data), 0);
    XFree(data);
    EXPECT_EQ(focused(), p.id);
    // The next key hides the balloon and is typed.
    run_tool({"xdotool", "type", "!"});
    EXPECT_TRUE(wait_line_is(0, "units=48,65,6c,6c,6f,21"));
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace
