#include "tests/x11/x11_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <sstream>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win_backend.h"

namespace x11_test {

namespace {

// The names of the keys the server holds down: only XTEST presses keys
// on this server, so each is one a case pressed and never let go.
std::vector<std::string> keys_held(Display* d) {
    char keys[32] = {};
    XQueryKeymap(d, keys);
    std::vector<std::string> names;
    for (int code = 0; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8)))) continue;
        const KeySym sym = XkbKeycodeToKeysym(d, KeyCode(code), 0, 0);
        const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr;
        names.push_back(name ? name : std::to_string(code));
    }
    return names;
}

// Lets go of every key the server holds down: a held Return or letter
// turns the next case's clicks and keys into other ones.
void keys_release(Display* d) {
    for (const std::string& name : keys_held(d)) run_tool({"xdotool", "keyup", name.c_str()});
}

// What a case that stopped half-way may have left on the shared server for
// the next one: the desktop's resources (a DPI), a work area, monitors of
// its own, a keyboard layout or options, held buttons and modifiers. Each
// case starts from the server as display-start made it.
void server_tidy(Display* d) {
    const ::Window root = DefaultRootWindow(d);
    XDeleteProperty(d, root, XInternAtom(d, "RESOURCE_MANAGER", False));
    XDeleteProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False));
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(d, root, False, &count)) {
        for (int i = 0; i < count; ++i)
            if (!monitors[i].automatic) XRRDeleteMonitor(d, root, monitors[i].name);
        XRRFreeMonitors(monitors);
    }
    // The layout's names: rules, model, layout, variant, options.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(d, root, XInternAtom(d, "_XKB_RULES_NAMES", False), 0, 1024, False, XA_STRING, &type,
                           &format, &items, &after, &data) == Success && data) {
        const char* p = reinterpret_cast<const char*>(data);
        for (unsigned long at = 0; at < items; at += std::strlen(p + at) + 1) names.emplace_back(p + at);
        XFree(data);
    }
    names.resize(5);
    if (names[2] != "us" || !names[3].empty() || !names[4].empty())
        run_tool({"setxkbmap", "-display", DisplayString(d), "-layout", "us", "-variant", "", "-option", ""});
    ::Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
    if (mask & (Button1Mask | Button2Mask | Button3Mask))
        run_tool({"xdotool", "mouseup", "1", "mouseup", "2", "mouseup", "3"});
    // The pointer goes to the screen's corner, off where programs place
    // their windows: left where the last case clicked, it would rest on a
    // control of the next case's window as that shows (see pointer_park).
    XWarpPointer(d, None, root, 0, 0, 0, 0, 0, 0);
    keys_release(d);
    XSync(d, False);
}

// The display file of this case. Run with the fixture's resource file,
// ctest hands each case one of the fixture's servers ("id:N,slots:1"):
// that server's folder. A case run without one (as the suite runs them)
// takes the first server and holds a lock on it for the life of its
// process, so cases started side by side still take the display one at a
// time.
std::string display_file_of_case(const char* file) {
    std::string path(file);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (const char* group = std::getenv("CTEST_RESOURCE_GROUP_0_XDISPLAY")) {
        // "id:2,slots:1"
        std::string text(group);
        const size_t at = text.find("id:");
        if (at != std::string::npos) {
            const std::string id = text.substr(at + 3, text.find(',', at) - (at + 3));
            return folder + "/" + id + "/display";
        }
    }
    static int lock = -1;
    if (lock < 0) {
        lock = ::open((folder + "/display.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock >= 0) {
            while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    return path;
}

}  // namespace

std::string display_name() {
    const char* file = std::getenv("KX_TEST_DISPLAY_FILE");
    if (!file || !*file) {
        ADD_FAILURE() << "KX_TEST_DISPLAY_FILE is not set: run these tests through ctest, whose fixture "
                         "x11_display_start starts Xvfb";
        return "";
    }
    const std::string path = display_file_of_case(file);
    std::ifstream in(path);
    std::string name;
    in >> name;
    if (name.empty()) {
        ADD_FAILURE() << "no display in " << path << ": Xvfb did not start (see x11_display_start's output)";
        return "";
    }
    ::setenv("DISPLAY", name.c_str(), 1);
    // Once, at the case's start (ctest runs each case in a process of its
    // own): later calls come while the case itself holds keys or has set
    // the server up.
    static bool tidied = false;
    if (!tidied) {
        tidied = true;
        if (Display* d = XOpenDisplay(name.c_str())) {
            server_tidy(d);
            XCloseDisplay(d);
        }
    }
    return name;
}

std::string run_tool(std::initializer_list<const char*> args) {
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    // The output's head: a tool that says more (xprop reading an icon) is
    // cut here, as the length counts everything it wrote.
    std::vector<char> out(64 * 1024);
    size_t length = 0;
    int code = -1;
    if (!kx::pf_process_output(argv.data(), nullptr, out.data(), out.size(), &length, &code) || code != 0) return "";
    return std::string(out.data(), std::min(length, out.size()));
}

// The sanitizer trees run the same programs unoptimised and instrumented,
// some three to four times slower: a bound stretches with them, so that a
// loaded machine leaves them the margin it leaves the release tree.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define X11_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define X11_TEST_SANITIZED 1
#endif
#ifdef X11_TEST_SANITIZED
constexpr int k_build_slowness = 4;
#else
constexpr int k_build_slowness = 1;
#endif

bool wait_until(const std::function<bool()>& check, const std::function<void()>& pump,
                std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit * k_build_slowness;
    for (;;) {
        if (pump) pump();
        if (check()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::set<::Window> viewable_windows(Display* d) {
    std::set<::Window> out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) out.insert(children[i]);
        }
        if (children) XFree(children);
    }
    return out;
}

namespace {

// Whether the server shows the window; false, without an X error ending
// the test, when it is gone.
bool viewable(Display* d, ::Window w) {
    auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes a{};
    const bool shown = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    XSync(d, False);
    XSetErrorHandler(old);
    return shown;
}

// Whether the keyboard's focus is w or a window inside it.
bool focus_in(Display* d, ::Window w) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    bool inside = false;
    for (int depth = 0; focus > PointerRoot && depth < 16 && !inside; ++depth) {
        if (focus == w) {
            inside = true;
            break;
        }
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, focus, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        if (parent == root) break;
        focus = parent;
    }
    XSync(d, False);
    XSetErrorHandler(old);
    return inside;
}

}  // namespace

bool wait_viewable(Display* d, ::Window w, std::chrono::milliseconds limit) {
    return w && wait_until([&] { return viewable(d, w); }, nullptr, limit);
}

bool focus_wait(Display* d, ::Window w, std::chrono::milliseconds limit) {
    if (!wait_viewable(d, w, limit)) return false;
    // Asked for again whenever no window holds the focus while w shows, as
    // a window manager gives it to a window mapped anew: the server drops
    // the focus to the root window when a program hides a window of its own
    // and shows it again (some do as they start). The focus another window
    // holds (a dialog of the program's) is left alone.
    return wait_until(
        [&] {
            if (focus_in(d, w)) return true;
            ::Window now = 0;
            int revert = 0;
            XGetInputFocus(d, &now, &revert);
            if ((now == None || now == PointerRoot || now == DefaultRootWindow(d)) && viewable(d, w)) {
                auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
                XSetInputFocus(d, w, RevertToParent, CurrentTime);
                XSync(d, False);
                XSetErrorHandler(old);
            }
            return false;
        },
        nullptr, limit);
}

bool wait_focused(Display* d, ::Window w, std::chrono::milliseconds limit) {
    return w && wait_until([&] { return focus_in(d, w); }, nullptr, limit);
}

bool wait_painted(Display* d, ::Window w, std::chrono::milliseconds limit) {
    return wait_viewable(d, w, limit) && wait_until(
                                             [&] {
                                                 auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
                                                 XWindowAttributes a{};
                                                 XImage* image = XGetWindowAttributes(d, w, &a)
                                                                     ? XGetImage(d, w, 0, 0, unsigned(a.width),
                                                                                 unsigned(a.height), AllPlanes, ZPixmap)
                                                                     : nullptr;
                                                 XSync(d, False);
                                                 XSetErrorHandler(old);
                                                 if (!image) return false;
                                                 const unsigned long first = XGetPixel(image, 0, 0);
                                                 bool more = false;
                                                 for (int y = 0; y < a.height && !more; y += 2)
                                                     for (int x = 0; x < a.width && !more; x += 2)
                                                         more = XGetPixel(image, x, y) != first;
                                                 XDestroyImage(image);
                                                 return more;
                                             },
                                             nullptr, limit);
}

::Window wait_new_window(Display* d, const std::set<::Window>& before, std::chrono::milliseconds limit) {
    ::Window found = 0;
    (void)wait_until(
        [&] {
            for (::Window w : viewable_windows(d))
                if (!before.count(w)) found = w;
            return found != 0;
        },
        nullptr, limit);
    return found;
}

bool wait_rect(Display* d, ::Window w, int left, int top, int right, int bottom, std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
            auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            XWindowAttributes a{};
            int x = 0, y = 0;
            ::Window child = 0;
            const bool known = XGetWindowAttributes(d, w, &a) &&
                               XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child);
            XSync(d, False);
            XSetErrorHandler(old);
            return known && a.map_state == IsViewable && x == left && y == top && x + a.width - 1 == right &&
                   y + a.height - 1 == bottom;
        },
        nullptr, limit);
}

void BackendTest::SetUp() {
    std::string name = display_name();
    ASSERT_FALSE(name.empty());
    observer = XOpenDisplay(name.c_str());
    ASSERT_NE(observer, nullptr);
    ASSERT_TRUE(kx::pf_display_start_x11(name.c_str())) << "cannot open " << name;
}

void BackendTest::TearDown() {
    kx::pf_display_stop();
    if (observer) XCloseDisplay(observer);
}

void close_request(Display* observer, ::Window window) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(observer, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(observer, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(observer, window, False, NoEventMask, &e);
    XFlush(observer);
}

void ProgramTest::SetUp() {
    display = display_name();
    ASSERT_FALSE(display.empty());
    ::setenv("KORVEX_DISPLAY", "x11", 1);
    // The observer looks at another program's windows, which come and go
    // as it likes: a BadWindow between listing a window and asking about it
    // means "gone", not the end of this process. Xlib's own handler would
    // end it, and the program under test, still holding ctest's output,
    // would keep the case waiting for its whole time limit.
    previous_errors_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    observer = XOpenDisplay(display.c_str());
    ASSERT_NE(observer, nullptr);
}

void ProgramTest::TearDown() {
    // A key left down is this case's fault (a key sent to a window that
    // went away on the press, whose release then went nowhere): it is
    // named here and let go, so the next case starts with none.
    if (observer) {
        const std::vector<std::string> held = keys_held(observer);
        if (!held.empty()) {
            std::string names;
            for (const std::string& name : held) names += (names.empty() ? "" : ", ") + name;
            ADD_FAILURE() << "the case left keys held down on the server: " << names;
            keys_release(observer);
        }
    }
    if (observer) XCloseDisplay(observer);
    observer = nullptr;
    XSetErrorHandler(previous_errors_);
}

ScreenDpi::ScreenDpi(Display* d, int dpi) : d_(d) {
    const std::string text = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "RESOURCE_MANAGER", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    XSync(d, False);
}

ScreenDpi::~ScreenDpi() {
    XDeleteProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "RESOURCE_MANAGER", False));
    XSync(d_, False);
}

SpareKeys::SpareKeys(Display* d, const std::string& utf8) : d_(d) {
    int low = 0, high = 0;
    XDisplayKeycodes(d, &low, &high);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
    if (!map) return;
    auto has = [&](KeySym sym) {
        for (int i = 0; i < (high - low + 1) * per; ++i)
            if (map[i] == sym) return true;
        return false;
    };
    auto spare = [&](int code) {
        for (int i = 0; i < per; ++i)
            if (map[(code - low) * per + i] != NoSymbol) return false;
        return true;
    };
    int code = high;
    const std::u16string units = kx::pf_utf16_string(utf8);
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        // Latin-1 characters are their own key symbols, the rest Unicode's.
        const KeySym sym = c < 0x100 ? KeySym(c) : KeySym(0x01000000 | c);
        if (c < 0x80 || has(sym)) continue;
        while (code >= low && !spare(code)) --code;
        if (code < low) break;
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(d, code, 2, both, 1);
        for (int k = 0; k < per; ++k) map[(code - low) * per + k] = k < 2 ? sym : NoSymbol;
        codes_.push_back(code--);
    }
    XFree(map);
    XSync(d, False);
}

SpareKeys::~SpareKeys() {
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (int code : codes_) XChangeKeyboardMapping(d_, code, 2, none, 1);
    XSync(d_, False);
}

void move_to(int x, int y) {
    // xdotool's --sync waits for the pointer to move, so a move to where
    // it already is would stall until the tool's time ran out.
    if (Display* d = XOpenDisplay(nullptr)) {
        ::Window root = DefaultRootWindow(d), r = 0, child = 0;
        int rx = -1, ry = -1, wx = 0, wy = 0;
        unsigned mask = 0;
        const bool there = XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask) && rx == x && ry == y;
        XCloseDisplay(d);
        if (there) return;
    }
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(x).c_str(), std::to_string(y).c_str()});
}

bool double_click(unsigned button) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    bool ok = XTestQueryExtension(d, &event, &error, &major, &minor);
    // Buffered by Xlib and written to the server at once: the server takes
    // the four one after another and gives each its own time as it does.
    for (int i = 0; ok && i < 2; ++i)
        ok = XTestFakeButtonEvent(d, button, True, CurrentTime) && XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

void pointer_park() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 0, 0);
    XSync(d, False);
    XCloseDisplay(d);
}

bool click(unsigned button) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    bool ok = XTestQueryExtension(d, &event, &error, &major, &minor);
    ok = ok && XTestFakeButtonEvent(d, button, True, CurrentTime) && XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

bool chord(std::initializer_list<const char*> keys) {
    return chord(std::vector<std::string>(keys.begin(), keys.end()));
}

bool chord(const std::vector<std::string>& keys) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    bool ok = XTestQueryExtension(d, &event, &error, &major, &minor);
    std::vector<KeyCode> codes;
    for (const std::string& name : keys) {
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        if (!code) ok = false;
        codes.push_back(code);
    }
    // Pressed in order and let go in the reverse, in one write: a held-back
    // tool that lets the modifier go first leaves the last key alone down
    // long enough for the server to repeat it without the modifier.
    for (size_t i = 0; ok && i < codes.size(); ++i) ok = XTestFakeKeyEvent(d, codes[i], True, CurrentTime);
    for (size_t i = codes.size(); ok && i-- > 0;) ok = XTestFakeKeyEvent(d, codes[i], False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

void keys(std::initializer_list<const char*> presses) {
    for (const char* press : presses) {
        const std::string text = press;
        if (text.find('+') == std::string::npos) {
            run_tool({"xdotool", "key", press});
            continue;
        }
        std::vector<std::string> names;
        for (size_t from = 0;;) {
            const size_t plus = text.find('+', from);
            std::string name = text.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
            if (name == "ctrl") name = "Control_L";
            else if (name == "alt") name = "Alt_L";
            else if (name == "shift") name = "Shift_L";
            else if (name == "super") name = "Super_L";
            names.push_back(name);
            if (plus == std::string::npos) break;
            from = plus + 1;
        }
        EXPECT_TRUE(chord(names)) << press;
    }
}

namespace {

// A window looked at may go meanwhile (a popup closing): its BadWindow
// answers "not there" instead of ending the test program.
int quiet_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool focus_wait(Display* d, const std::string& id) {
    return focus_wait(d, ::Window(std::strtoul(id.c_str(), nullptr, 10)));
}

bool xclip_offer(Display* observer, const std::string& file, const std::string& target) {
    const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(observer, clipboard);
    const std::string cmd = "xclip -selection clipboard -i " + (target.empty() ? "" : "-t '" + target + "' ") + "'" +
                            file + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    return wait_until([&] {
        const ::Window owner = XGetSelectionOwner(observer, clipboard);
        return owner != None && owner != before;
    });
}

::Window top_window_at(Display* observer, int x, int y) {
    ::Window root = DefaultRootWindow(observer), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(observer, root, &root, &parent, &children, &n)) return 0;
    ::Window found = 0;
    auto old = XSetErrorHandler(quiet_errors);
    // Bottom to top: the last viewable one holding the point is on top.
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, children[i], &a) || a.map_state != IsViewable) continue;
        if (x >= a.x && y >= a.y && x < a.x + a.width + 2 * a.border_width && y < a.y + a.height + 2 * a.border_width)
            found = children[i];
    }
    XSetErrorHandler(old);
    if (children) XFree(children);
    return found;
}

::Window input_window_at(Display* observer, int x, int y) {
    const ::Window root = DefaultRootWindow(observer);
    ::Window child = 0;
    int tx = 0, ty = 0;
    // The server's translation names the child that holds the point within
    // its bounding and input shapes.
    return XTranslateCoordinates(observer, root, root, x, y, &tx, &ty, &child) ? child : 0;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

void LogProgramTest::SetUp() {
    ProgramTest::SetUp();
    if (HasFatalFailure())
        return;
    ASSERT_NE(::mkdtemp(folder), nullptr);
    log = std::string(folder) + "/log";
}

void LogProgramTest::TearDown() {
    // A failed case shows its program's log, whether or not the case
    // asked for it after the failure.
    if (!log_dumped_) dump_log_on_failure();
    if (!log.empty()) {
        std::remove(log.c_str());
        ::rmdir(folder);
    }
    ProgramTest::TearDown();
}

bool LogProgramTest::wait_line(size_t from, const std::function<bool(const std::string&)>& match,
                               std::string* found, std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
        const std::vector<std::string> got = lines_of(log);
        for (size_t i = from; i < got.size(); ++i) {
            if (match(got[i])) {
                if (found)
                    *found = got[i];
                return true;
            }
        }
        return false;
        },
        nullptr, limit);
}

bool LogProgramTest::wait_line_is(size_t from, const std::string& wanted, std::chrono::milliseconds limit) {
    return wait_line(from, [&](const std::string& line) { return line == wanted; }, nullptr, limit);
}

std::map<std::string, std::pair<int, int>> LogProgramTest::places() {
    std::map<std::string, std::pair<int, int>> out;
    for (const std::string& line : lines_of(log)) {
        std::istringstream in(line);
        std::string word, tag;
        int x = 0, y = 0;
        if (in >> word >> tag >> x >> y && word == "place")
            out[tag] = {x, y};
    }
    return out;
}

int LogProgramTest::count_of(const std::string& text) {
    int n = 0;
    for (const std::string& line : lines_of(log))
        n += line == text;
    return n;
}

bool LogProgramTest::wait_count(const std::string& text, int n) {
    return wait_until([&] { return count_of(text) >= n; });
}

size_t LogProgramTest::count_tagged(const std::string& tag) {
    size_t n = 0;
    for (const std::string& line : lines_of(log))
        n += line.rfind(tag + " ", 0) == 0;
    return n;
}

std::string LogProgramTest::last_state(const std::string& tag) {
    std::string found;
    for (const std::string& l : lines_of(log))
        if (l.rfind(tag + " ", 0) == 0) found = l.substr(tag.size() + 1);
    return found;
}

std::string LogProgramTest::state_field(const std::string& state, const std::string& name) {
    std::istringstream in(state);
    std::string word;
    while (in >> word)
        if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
    return "";
}

void LogProgramTest::input_release_all() {
    run_tool({"xdotool", "keyup", "ctrl", "alt", "shift", "super", "Control_L", "Alt_L", "Shift_L"});
    run_tool({"xdotool", "mouseup", "1"});
}

void LogProgramTest::dump_log_on_failure() {
    if (HasFailure()) {
        log_dumped_ = true;
        for (const std::string& line : lines_of(log))
            std::fprintf(stderr, "log: %s\n", line.c_str());
    }
}

WindowProgram::WindowProgram(std::initializer_list<const char*> args, const char* title) {
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    child_ = kx::pf_child_start(argv.data(), nullptr, kx::pf_child_priority::normal);
    if (!child_) return;
    // xdotool's search ends with an X error when a window it looks at is
    // destroyed under it (another program's windows closing), so it is asked
    // again while the program runs and the time is not up.
    wait_until([&] {
        const std::string out = run_tool({"timeout", "5", "xdotool", "search", "--sync", "--name", title});
        // One window only: the first line.
        id = out.substr(0, out.find_first_of("\r\n "));
        int code = 0;
        if (!id.empty() || kx::pf_child_wait(child_, 0, &code) == 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
    });
}

WindowProgram::~WindowProgram() {
    if (!child_) return;
    int code = 0;
    if (kx::pf_child_wait(child_, 0, &code) != 1) {
        const std::string pid = std::to_string(kx::pf_child_id(child_));
        const char* kill_argv[] = {"kill", pid.c_str(), nullptr};
        int ignored = 0;
        (void)kx::pf_process_spawn(kill_argv, nullptr, kx::PF_PROCESS_WAIT, &ignored);
        (void)kx::pf_child_wait(child_, 30000, &code);
    }
    kx::pf_child_release(child_);
}

// The names of the screen's viewable top-level windows, for a failure's
// message: a window still open (a question, a modal dialog) is most often
// why a program did not end when asked.
std::string viewable_window_names(Display* observer) {
    ::Window root = DefaultRootWindow(observer), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(observer, root, &root, &parent, &children, &n)) return {};
    std::string out;
    auto old = XSetErrorHandler(quiet_errors);
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, children[i], &a) || a.map_state != IsViewable) continue;
        char* name = nullptr;
        if (XFetchName(observer, children[i], &name) && name) {
            out += std::string(out.empty() ? "" : ", ") + "\"" + name + "\"";
            XFree(name);
        }
    }
    XSetErrorHandler(old);
    if (children) XFree(children);
    return out;
}

::Window wait_named_window(Display* d, const std::string& title, std::chrono::milliseconds limit) {
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    ::Window found = 0;
    (void)wait_until(
        [&] {
            auto old = XSetErrorHandler(quiet_errors);
            for (::Window w : viewable_windows(d)) {
                Atom type = None;
                int format = 0;
                unsigned long n = 0, after = 0;
                unsigned char* data = nullptr;
                std::string name;
                if (XGetWindowProperty(d, w, net_name, 0, 4096, False, utf8, &type, &format, &n, &after, &data) ==
                        Success &&
                    data) {
                    if (type == utf8 && format == 8) name.assign(reinterpret_cast<const char*>(data), n);
                    XFree(data);
                }
                if (name == title) {
                    found = w;
                    break;
                }
            }
            XSync(d, False);
            XSetErrorHandler(old);
            return found != 0;
        },
        nullptr, limit);
    return found;
}

int WindowProgram::close(Display* observer) {
    if (!child_ || id.empty()) return -1;
    close_request(observer, xid());
    int code = -1;
    // Wide: in the sanitizer tree the text editor closing a document of
    // ten megabytes takes most of a minute.
    if (kx::pf_child_wait(child_, 120000, &code) == 1) return code;
    std::fprintf(stderr, "the program did not end when its window was asked to close; windows shown: %s\n",
                 viewable_window_names(observer).c_str());
    // A box in the way says why: its text, copied as a message box copies
    // it (Ctrl+C), goes to the case's output.
    for (::Window w : viewable_windows(observer)) {
        if (w == xid()) continue;
        const std::string wid = std::to_string(w);
        (void)run_tool({"timeout", "5", "xdotool", "windowfocus", "--sync", wid.c_str()});
        (void)run_tool({"timeout", "5", "xdotool", "key", "--clearmodifiers", "ctrl+c"});
        const std::string text = run_tool({"timeout", "5", "xclip", "-selection", "clipboard", "-o"});
        if (!text.empty()) std::fprintf(stderr, "window %s holds: %s\n", wid.c_str(), text.c_str());
    }
    return -1;
}

int WindowProgram::wait_exit() {
    int code = -1;
    return child_ && kx::pf_child_wait(child_, 30000, &code) == 1 ? code : -1;
}

bool WindowProgram::running() {
    int code = 0;
    return child_ && kx::pf_child_wait(child_, 0, &code) == 0;
}

::Window WindowProgram::xid() const { return ::Window(std::strtoul(id.c_str(), nullptr, 10)); }

std::string bytes_of(kx::pf_global* block) {
    if (!block) return {};
    const void* p = kx::pf_global_lock(block);
    std::string out(static_cast<const char*>(p), kx::pf_global_size(block));
    (void)kx::pf_global_unlock(block);
    return out;
}

std::string utf16le(const std::u16string& text) {
    std::string out;
    for (char16_t u : text) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    }
    out.append(2, '\0');
    return out;
}

std::string hdrop(const std::vector<std::u16string>& paths) {
    std::string out(20, '\0');
    out[0] = 20;   // offset of the names
    out[16] = 1;   // wide names
    for (const auto& p : paths) out += utf16le(p);
    out.append(2, '\0');
    return out;
}

}  // namespace x11_test
