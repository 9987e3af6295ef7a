// The main window's classes, its tree splitter kept in the state file, and
// the window icon and tip that follow the unread count.

#include "client/main_window.h"

#include "client/client_dat.h"
#include "client/client_images.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/icon_animation.h"
#include "client/main_string_messages.h"
#include "client/main_window_state.h"
#include "client/product_info.h"
#include "controls/kx_controls.h"
#include "core/values/kx_var.h"
#include "draw/kx_device_context.h"
#include "files/store/kx_globfile.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_metrics.h"
#include "window/kx_framework.h"
#include "window/kx_icon.h"
#include "window/kx_message_box.h"
#include "window/kx_string_message.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;

namespace {

// The tests build real windows and inspect them through their handles, control rectangles and
// public members, beside the values the platform reports for the same handles. Much of what they
// touch belongs to the process and not to one window: the default class name, the icon animation,
// the email client's counters and the installed hooks. The fixture therefore resets the start-up
// and client data around each test and swaps in stubs that answer message boxes and the close
// question. Time and input are passed in by hand, as tick values, mouse calls and a message loop
// run by the test.
int quiet_box(const MessageBoxRequest&) { return 0; }
bool close_at_once() { return true; }

// Asks the platform for the class behind the handle, so it checks the real registration and not
// just the name the object reports. Each unit is cut to a char, which is right for ASCII names; if
// no name is returned, the result is empty.
std::string class_of(HWND h)
{
    char16_t buf[128] = {};
    const int n = pf_get_class_name_w(h, buf, 128);
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char(buf[i]));
    return s;
}

// Null gives an empty string, and a unit of 128 or above becomes '?', so unexpected text shows up
// as a failed comparison.
std::string narrow(const char16_t* w)
{
    std::string s;
    for (; w && *w; ++w)
        s.push_back(*w < 128 ? char(*w) : '?');
    return s;
}

// Comparing its result with the icon shown relies on the same id and size giving the same handle
// each time.
HICON small_handle(int32_t id)
{
    const Size size(pf_get_system_metrics(PF_SM_CXSMICON), pf_get_system_metrics(PF_SM_CYSMICON));
    return client_window_icon(id)->window_icon_get(measure_dc_get(), size);
}

class MainWindowPanelTest : public ::testing::Test {
protected:
    ClientWorld world;
    // Declared after world, so it is built after it and destroyed before it.
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;
    CloseAskFn saved_close = nullptr;

    void SetUp() override
    {
        controls_register();
        client_icon_resources_assign();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
        saved_close = client_close_ask_set(close_at_once);
    }
    // The windows are locals of the test bodies, so they are already destroyed when this runs. It
    // runs after a failed ASSERT too, which is why the hooks are put back here.
    void TearDown() override
    {
        EmailClient& c = email_client();
        // The email client outlives the test; a count left above zero would bring the error letter
        // into the next one.
        c.receive_error_windows = 0;
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
        client_close_ask_set(saved_close);
    }
    std::string state_file() const { return world.client + "/" + MAIN_WINDOW_STATE_FILE; }
};

TEST_F(MainWindowPanelTest, TheMainClassAndTheDefaultClass)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EXPECT_STREQ(w.class_name_get(), "Korvex Email Client Window Class/Main");
    EXPECT_EQ(class_of(w.hwnd), "Korvex Email Client Window Class/Main");
    // Both classes show the animation's first frame.
    ASSERT_FALSE(client_icon_animation().frames.empty());
    EXPECT_NE(w.class_icon_get(), HICON(0));
    // (The class keeps the handle of its first registration in this
    // process, so only the first test to make it could compare handles.)
    // Any other window of the program that names no class is made with
    // the sub class.
    EXPECT_STREQ(window_default_class_get(), "Korvex Email Client Window Class/Sub");
    WindowBase other;
    other.title_set("Other");
    ASSERT_TRUE(other.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU));
    EXPECT_STREQ(other.class_name_get(), "Korvex Email Client Window Class/Sub");
    EXPECT_EQ(class_of(other.hwnd), "Korvex Email Client Window Class/Sub");
    EXPECT_EQ(other.class_icon_get(), w.class_icon_get());
}

TEST_F(MainWindowPanelTest, TheFrameworksClassWhenTheProgramSetsNone)
{
    window_default_class_set(nullptr);
    EXPECT_STREQ(window_default_class_get(), "Korvex Window/W");
    WindowBase plain;
    // No create() is called: the handle must exist once style_set returns.
    ASSERT_TRUE(plain.style_set(WINDOW_STYLE_CAPTION));
    EXPECT_EQ(class_of(plain.hwnd), "Korvex Window/W");
}

// Dragging the splitter and closing: the next start has the tree at the
// same width; a stored value outside the splitter's range gives 0.3.
TEST_F(MainWindowPanelTest, TheSplitterIsKeptAcrossARestart)
{
    // Kept outside the blocks, each of which is the lifetime of one window or file, so the file
    // and the second window are compared with the same number.
    double dragged = 0;
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        w.layout();
        EXPECT_DOUBLE_EQ(w.splitter.position, TREE_SPLIT_FRACTION);
        EXPECT_DOUBLE_EQ(w.splitter.default_value_get().as_double(), TREE_SPLIT_FRACTION);
        const Rect content = w.content_rect_get();
        // Rect edges are inclusive: left 0 and right 999 make a width of 1000.
        const int width = content.right - content.left + 1;
        const int tree_width = w.tree.outer_rect().right - w.tree.outer_rect().left + 1;
        EXPECT_NEAR(double(tree_width) / width, 0.3, 0.02);
        ASSERT_EQ(w.splitter.drag_span, width);
        // A drag by a fifth of the width.
        const Rect r = w.splitter.outer_rect();
        // The span equals the content width, so width / 5 pixels add about 0.2 to the 0.3 at the
        // start. With a width of 1003, the move is 200 pixels, or 0.1994, hence the tolerance.
        ASSERT_TRUE(w.splitter.mouse_down(r.left, r.top + 10, 0));
        (void)w.splitter.mouse_move(r.left + width / 5, r.top + 10, 8);
        (void)w.splitter.mouse_up(r.left + width / 5, r.top + 10, 0);
        dragged = w.splitter.position;
        EXPECT_NEAR(dragged, 0.5, 0.01);
        // The tree is measured again only after a new layout has applied the dragged position.
        w.layout();
        const int wider = w.tree.outer_rect().right - w.tree.outer_rect().left + 1;
        EXPECT_NEAR(double(wider) / width, 0.5, 0.02);
        EXPECT_GT(w.pane.outer_rect().left, w.splitter.outer_rect().right);
        EXPECT_TRUE(w.close_request(true));
    }
    {
        GlobFile g;
        // Reading the record directly checks the saving apart from the window's own loading.
        ASSERT_TRUE(g.open_record(state_file().c_str(), true, 0));
        Var v;
        ASSERT_TRUE(g.value(TREE_SPLITTER_KEY, v));
        EXPECT_DOUBLE_EQ(v.as_double(), dragged);
        (void)g.close();
    }
    // The process goes on, so forgetting the start-up state stands in for a restart; the next
    // window has to get its position from the file.
    client_startup_forget();
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        EXPECT_DOUBLE_EQ(w.splitter.position, dragged);
        // Stored out of range.
        w.splitter.position = 0.99;
        MainWindowState s;
        s.controls.push_back(&w.splitter);
        ASSERT_TRUE(main_window_state_save(state_file().c_str(), s));
        // Differs from both the stored 0.99 and the default, so a load that left the position
        // alone would be noticed.
        w.splitter.position = 0.5;
        // The load still succeeds with a value out of range; the splitter takes its default and
        // not the nearest limit.
        ASSERT_TRUE(main_window_state_load(state_file().c_str(), s));
        EXPECT_DOUBLE_EQ(w.splitter.position, TREE_SPLIT_FRACTION);
    }
}

TEST_F(MainWindowPanelTest, TheSplitFractionIsHeldToTheUnitRange)
{
    MainWindow w;
    // Here, unlike a stored position, a value out of range is clamped: -0.5 becomes 0 and 7
    // becomes 1. The window is not created first, so this must work before create().
    for (auto [asked, kept] : {std::pair{-0.5, 0.0}, {0.42, 0.42}, {7.0, 1.0}}) {
        w.panel_split_fraction_set(asked);
        EXPECT_DOUBLE_EQ(w.splitter.default_value_get().as_double(), kept) << asked;
    }
}

// Nothing unread: the still letter; unread mail: the animation, whose
// second frame comes on the very next step; a receive error window: the
// error letter, and no step moves it. The tip is the title throughout.
TEST_F(MainWindowPanelTest, TheIconAndTipFollowTheUnreadCount)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EmailClient& c = email_client();
    const std::string title = std::string("[0] ") + program_product_info.product_name;
    EXPECT_EQ(client_icon_shown(), small_handle(ICON_NO_UNREAD));
    EXPECT_EQ(narrow(client_tray_tip()), title);
    const HICON still = client_icon_shown();
    // The step takes the time as an argument, so a later moment can be tried without waiting.
    icon_animation_step(pf_tick_count() + 5000);
    EXPECT_EQ(client_icon_shown(), still) << "no unread mail: no animation";

    ostrel::IconAnimation& a = client_icon_animation();
    c.unread_total = 3;
    // The counters are plain fields; the test calls this after each change to bring the icon up to
    // date.
    client_icon_update();
    EXPECT_EQ(a.current, 0);
    EXPECT_EQ(client_icon_shown(), a.frames[0].icon);
    const uint32_t start = a.last_tick + uint32_t(CLIENT_ICON_FIRST_FRAME_TIME);
    icon_animation_step(start);
    EXPECT_EQ(a.current, 1);
    EXPECT_EQ(client_icon_shown(), small_handle(3201));
    // Frame 1 appeared at start, so its time runs from there: one tick short of a full frame time
    // nothing moves, and at the full time frame 2 comes.
    icon_animation_step(start + CLIENT_ICON_FRAME_TIME - 1);
    EXPECT_EQ(a.current, 1);
    icon_animation_step(start + CLIENT_ICON_FRAME_TIME);
    EXPECT_EQ(a.current, 2);
    EXPECT_EQ(client_icon_shown(), small_handle(3202));

    // unread_total is still 3, so this also shows that the error letter takes precedence over the
    // animation.
    c.receive_error_windows = 1;
    client_icon_update();
    EXPECT_EQ(client_icon_shown(), small_handle(ICON_RECEIVE_ERROR));
    icon_animation_step(start + 10 * CLIENT_ICON_FRAME_TIME);
    EXPECT_EQ(client_icon_shown(), small_handle(ICON_RECEIVE_ERROR));
    // The animation is held, not rewound: it stays at frame 2 even ten frame times after start.
    EXPECT_EQ(a.current, 2);
    c.receive_error_windows = 0;
    c.unread_total = 0;
    client_icon_update();
    EXPECT_EQ(client_icon_shown(), still);
    // The window's tray icon (when minimised to the tray) is the one shown.
    EXPECT_EQ(w.tray_icon_handle, still);
}

std::vector<std::pair<uint32_t, std::string>> g_string_messages;
// The hook gets no context argument, so the calls are gathered in a global. Null data is recorded
// as "", since a std::string must not be built from a null pointer.
void string_message_recorder(uint32_t command, const String& text)
{
    g_string_messages.emplace_back(command, text.data ? text.data : "");
}

// The three string messages of this process reach their services (the
// wide form as UTF-8); any other command is not taken.
TEST_F(MainWindowPanelTest, TheMainWindowsStringMessages)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(string_messages_register());
    g_string_messages.clear();
    const StringMessageFn saved = main_string_message_set(string_message_recorder);
    EXPECT_TRUE(hwnd_message_post_string(w.hwnd, 16410, "a@example.com; b@example.com"));
    EXPECT_TRUE(hwnd_message_post_string(w.hwnd, 16437, "friend@example.com"));
    EXPECT_TRUE(hwnd_message_post_string_w(w.hwnd, 16517, u"/tmp/\u65e5.eml"));
    // Posting succeeds even for a command nobody takes; the refusal shows only on delivery, as a
    // missing record.
    EXPECT_TRUE(hwnd_message_post_string(w.hwnd, 16999, "ignored"));
    PfMsg m;
    // The strings are posted, so nothing is recorded until the queue is run. The limit of 1000
    // keeps the test from hanging if messages go on arriving.
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        (void)pf_dispatch_message(&m);
    // Put back before the ASSERT below, which would leave the test early and the recorder
    // installed.
    main_string_message_set(saved);
    ASSERT_EQ(g_string_messages.size(), 3u);
    EXPECT_EQ(g_string_messages[0], (std::pair<uint32_t, std::string>{16410, "a@example.com; b@example.com"}));
    EXPECT_EQ(g_string_messages[1], (std::pair<uint32_t, std::string>{16437, "friend@example.com"}));
    // The one character U+65E5 arrives as the three bytes E6 97 A5.
    EXPECT_EQ(g_string_messages[2], (std::pair<uint32_t, std::string>{16517, "/tmp/\xe6\x97\xa5.eml"}));
    // Called directly, the handler tells by its result whether it took the command: 0 for the
    // unknown one, 1 for a known one.
    EXPECT_EQ(w.on_string_message(16999, "x"), 0);
    EXPECT_EQ(w.on_string_message(16437, "x"), 1);
}

} // namespace
