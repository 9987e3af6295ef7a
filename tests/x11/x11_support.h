#pragma once

#include <cstdlib>
// What the X11 backend's tests share: the display the fixture started
// (display-start), a backend running on it for each test, and a second
// connection of the test's own to look at what reached the server.

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/pf_global.h"
#include "platform/runtime/pf_process.h"

namespace x11_test {

// The display the fixture started (":N"), also put into DISPLAY for the
// tools the tests run; "" (and the test fails, saying why) when there is
// none.
std::string display_name();

// Runs check until it answers true or the time is up (a bound for a
// server that never answers, not a timing the test relies on); pump, when
// given, runs between the checks (a message loop's turn).
bool wait_until(const std::function<bool()>& check, const std::function<void()>& pump = nullptr,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

// Runs a tool (argv without the closing null) and answers what it wrote
// on standard output; "" when it could not run or failed.
std::string run_tool(std::initializer_list<const char*> args);

#if defined(OSTREL_PROGRAM)
// A user who made the client their mail program earlier (in the data and
// settings folders the environment names): "ostrel /reinstall", so no
// start asks about becoming the default. True when it ran.
inline bool mail_program_registered()
{
    return std::system("'" OSTREL_PROGRAM "' /reinstall >/dev/null 2>&1") == 0;
}
#endif
#if defined(CLIENT_ITEMS_PROGRAM)
// A user who has run the client before and made no mailbox: client.dat
// without mailboxes, so the start is not a first run (no welcome window,
// no block-list question). True when it was written.
inline bool client_settings_seeded()
{
    return std::system("'" CLIENT_ITEMS_PROGRAM "' seed-empty /dev/null >/dev/null 2>&1") == 0;
}
#endif

// A test with the backend running on the fixture's display and a
// connection of its own (observer) to the same server.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Display* observer = nullptr;
};

// The window manager's close request (WM_DELETE_WINDOW) to a window, as
// observer sends it.
void close_request(Display* observer, ::Window window);

// Keys for the characters of a text that the keyboard lacks, on spare key
// codes for as long as it lives. xdotool types such a character by mapping
// a spare key to it for a moment; a client on a loaded machine reads the
// mapping again only when it comes to the notice of the change, by which
// time xdotool may have put the key back, and nothing arrives. With keys
// that stay, xdotool presses them like any other.
class SpareKeys {
public:
    SpareKeys(Display* d, const std::string& utf8);
    ~SpareKeys();
    SpareKeys(const SpareKeys&) = delete;
    SpareKeys& operator=(const SpareKeys&) = delete;

private:
    Display* d_;
    std::vector<int> codes_;
};

// The desktop's dots per inch as Xft.dpi in the root window's resources,
// for as long as it lives: the resources go again at its end, also when a
// case stops on a failed assertion, so the next case starts at 96.
class ScreenDpi {
public:
    ScreenDpi(Display* d, int dpi);
    ~ScreenDpi();
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    Display* d_;
};

// Moves the pointer to a point on screen, as xdotool does for a user.
void move_to(int x, int y);

// A double click of the button where the pointer is: press, release,
// press, release, sent to the server in one write and timed by the server
// as it takes each, so however long a loaded machine holds the test back
// they stay one double click (xdotool's click --repeat 2 sends its second
// click after its own pause, which a held-back xdotool stretches into a
// new single click). False when the server lacks XTEST.
[[nodiscard]] bool double_click(unsigned button = 1);

// A single click where the pointer is, press and release sent in one
// write for the same reason: a held-back xdotool stretches the pause
// between them, and a press held long enough is no click to a program that
// times its clicks (a caption button's). False when the server lacks XTEST.
[[nodiscard]] bool click(unsigned button = 1);

// Moves the pointer to the screen's corner, off the program's windows,
// and waits until the server has it there. A pointer left resting on a
// control brings up its balloon help once the hover time is up, and a key
// pressed in the window while its balloon shows only puts the balloon
// away: a case that clicks a field and then types its keys parks the
// pointer first.
void pointer_park();

// Keys pressed together (key symbol names, the modifiers first: "Control_L",
// "v") and let go, sent to the server in one write as click() does. False
// when a name has no key or the server lacks XTEST.
[[nodiscard]] bool chord(std::initializer_list<const char*> keys);
[[nodiscard]] bool chord(const std::vector<std::string>& keys);

// Keys as xdotool names them, one after another ("ctrl+c", "Return"):
// those with a modifier ("ctrl", "alt", "shift", "super") as a chord(),
// the rest through xdotool.
void keys(std::initializer_list<const char*> presses);

// The top-level windows the server shows (mapped, and viewable).
std::set<::Window> viewable_windows(Display* d);

// Waits until the server shows the window: a framework program maps its
// windows from a thread of its own, a moment after it has logged that it
// made them, and a click or a wheel turn given before lands on whatever was
// there. False when it did not show within the bound.
bool wait_viewable(Display* d, ::Window w, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits until the server shows the window, gives it the keyboard focus and
// waits until the server says it has it: keys sent from then on reach it.
// (xdotool's windowfocus --sync gives up, quietly, on a window not yet
// shown.) The focus is asked for again while no window holds it (a window
// hidden and shown again loses it), never taken from another window. False
// when either did not come within the bound.
bool focus_wait(Display* d, ::Window w, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits until the window the server gives the keyboard to is w (or one
// inside it), without asking for it: a program that shows a window of its
// own (a chooser, a box) gives it the keys itself.
bool wait_focused(Display* d, ::Window w, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits until the server shows the window painted: more than one colour in
// it (before its program's first frame it holds its background alone; the
// frames are whole, so the first is the window laid out and made ready).
bool wait_painted(Display* d, ::Window w, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits for a top-level window shown that is not among before (a menu or a
// box the program opened); answers it, 0 when none came.
::Window wait_new_window(Display* d, const std::set<::Window>& before,
                         std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits for a viewable top-level window whose name (_NET_WM_NAME) is
// exactly title and answers it, 0 when none came. The observer's own walk:
// xdotool's search --sync ends at once on the BadWindow of any window
// destroyed while it looks at it (a menu closing as its choice opens a
// dialog) and answers nothing.
::Window wait_named_window(Display* d, const std::string& title,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits until the server has the window where the program says it put it
// (its outer rectangle on screen, right and bottom inclusive): a program's
// move reaches the server from its own thread a moment later, and a click
// aimed from the program's report lands on the window only from then on.
bool wait_rect(Display* d, ::Window w, int left, int top, int right, int bottom,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// focus_wait for the window xdotool named (its decimal id).
bool focus_wait(Display* d, const std::string& id);

// Offers a file's bytes on the CLIPBOARD selection by xclip (as the
// target given, or xclip's own text targets for ""), and waits until xclip
// owns the selection: it takes it in the background after it has ended in
// the foreground. False when it could not run or never took it.
bool xclip_offer(Display* observer, const std::string& file, const std::string& target = "");

// The names of the screen's viewable top-level windows ("A", "B"), for a
// failure's message: what was on show when a window was not.
std::string viewable_window_names(Display* observer);

// The top-most viewable top-level window at a screen point, 0 for none:
// whether a popup (a menu, a drop-down list) is on the screen where the
// pointer is about to go.
::Window top_window_at(Display* observer, int x, int y);

// The top-level window a press at a screen point reaches, 0 for none: as
// top_window_at, but the server's own answer, in which a window's shape
// counts (a point outside it lies on what is beneath).
::Window input_window_at(Display* observer, int x, int y);

// A test that runs a framework program of its own on the fixture's
// display (KORVEX_DISPLAY set to x11 for it), with a connection of its own
// (observer) to look at and close the program's window.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string display;
    Display* observer = nullptr;

private:
    XErrorHandler previous_errors_ = nullptr;
};

// The lines of a file without their ends; none when it cannot be read.
std::vector<std::string> lines_of(const std::string& path);

// A program test whose program writes its lines to a log file (log) in a
// temp folder of the test's own, removed afterwards.
class LogProgramTest : public ProgramTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Waits for a line after the first `from` that match accepts, and
    // answers it (in found when given); false when none came.
    bool wait_line(size_t from, const std::function<bool(const std::string&)>& match,
                   std::string* found = nullptr, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits for a line after the first `from` that is wanted whole.
    bool wait_line_is(size_t from, const std::string& wanted,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Each tag's latest "place TAG X Y" line: the point the program gave
    // for it on screen.
    std::map<std::string, std::pair<int, int>> places();
    // The log's lines on standard error when the test failed.
    void dump_log_on_failure();
    // How many lines are exactly the text, and a wait until at least n are.
    int count_of(const std::string& text);
    bool wait_count(const std::string& text, int n);
    // How many lines start with the tag and a blank ("TAG ...").
    size_t count_tagged(const std::string& tag);
    // The latest state line a program logged for a tag ("TAG a=1 b=2"):
    // what follows the tag; "" when none came.
    std::string last_state(const std::string& tag);
    // A field's value in a state line ("name=value"); "" when absent.
    static std::string state_field(const std::string& state, const std::string& name);
    // No modifier or button an earlier test left held reaches the keys and
    // clicks of this one.
    static void input_release_all();
    char folder[32] = "/tmp/kx-x11log-XXXXXX";
    std::string log;

private:
    bool log_dumped_ = false;
};

// A program of the framework's started as a child (argv: the program and
// its arguments), its window found by its title (an xdotool --name
// pattern) as a user's tool would find it. Whatever has not ended when the
// handle goes is killed: the fixture's server goes away after the tests.
class WindowProgram {
public:
    WindowProgram(std::initializer_list<const char*> argv, const char* title);
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;
    // The window manager's close request, then the program's exit code;
    // -1 when it did not end (or its window never appeared).
    int close(Display* observer);
    // The exit code of a program that ends by itself (its window closed
    // another way) within the bound; -1 when it did not end.
    int wait_exit();
    // Whether the program still runs (a failure's message: a program that
    // ended shows no window).
    bool running();
    ::Window xid() const;
    // The window's X id in decimal; "" when the program did not start or
    // its window did not appear within the tool's bound.
    std::string id;

private:
    kx::pf_child* child_ = nullptr;
};

// Clipboard and drop data as bytes: a global block's content, UTF-16 LE
// text with its terminating zero, and a DROPFILES record (wide names) of
// the paths.
std::string bytes_of(kx::pf_global* block);
std::string utf16le(const std::u16string& text);
std::string hdrop(const std::vector<std::u16string>& paths);

}  // namespace x11_test
