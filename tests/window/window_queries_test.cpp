// What a window's state allows, the automatic font quality, the shared
// back buffer's refusal of an empty size, the default show, session-end
// and broadcast handling, and the small window services.

#include "framework_world.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/win/pf_win_icon.h"
#include "system/config/kx_config.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_proc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

// The ordinary window of these tests. Passing it to style_set also creates the native window,
// which the live queries need.
constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                             WINDOW_STYLE_MAXIMIZE_BOX | WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_SHOW;
// The same set without the sizing border, so a difference between the two comes from the border
// alone.
constexpr uint32_t k_fixed_frame = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_MAXIMIZE_BOX |
                                   WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_SHOW;

// Takes every queued message; a waiting paint is validated (it would come
// back otherwise). The commands posted to the window are counted.
int commands_taken(HWND hwnd, uint32_t command)
{
    // Messages are removed but never dispatched: a counted command has not run. Messages for other
    // windows are lost as well, so a caller must not still need them.
    int n = 0;
    PfMsg m;
    // The limit ends the loop even if something keeps filling the queue.
    for (int i = 0; i < 10000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++i) {
        if (m.message == PF_WM_PAINT)
            pf_validate_rect(m.hwnd, nullptr);
        n += m.hwnd == hwnd && m.message == PF_WM_COMMAND && m.wparam == command;
    }
    return n;
}

class QueriesTest : public ::testing::Test {
protected:
    // Built before the body of each test and destroyed after its local windows, so the framework
    // outlives them.
    FrameworkWorld world;
};

TEST_F(QueriesTest, WhatEachStateAllows)
{
    // One state and the six answers it must give, in the order in which they are checked below.
    // The set step runs after the native window has been created, so it changes a live window.
    struct Row {
        const char* note;
        uint32_t style;
        std::function<void(WindowBase&)> set;
        bool move, size, size_frame, maximize, minimize, state_free;
    };
    // The rows show that the queries are independent. Switching the sizing option off forbids
    // sizing and maximising but leaves the sizing frame, while a missing border forbids all three.
    // A maximised window may still answer true to sizing but not to its frame.
    const Row rows[] = {
        {"a plain sizable window", k_plain, [](WindowBase&) {}, true, true, true, true, true, true},
        {"maximised: cannot move, but is state-free", k_plain,
         [](WindowBase& w) { w.flags_set(WINDOW_MAXIMIZED); }, false, true, false, true, true, true},
        {"minimised", k_plain, [](WindowBase& w) { w.flags_set(WINDOW_MINIMIZED); }, false, false, false, false,
         false, false},
        {"a popup menu window never counts as minimised", k_plain,
         [](WindowBase& w) {
             w.window_kind = WINDOW_KIND_MENU;
             w.flags_set(WINDOW_MINIMIZED);
         },
         true, true, true, true, true, true},
        {"fixed", k_plain, [](WindowBase& w) { w.flags_set(WINDOW_FIXED_SIZE); }, false, false, false, false, false,
         false},
        {"no sizing border", k_fixed_frame, [](WindowBase&) {}, true, false, false, false, true, true},
        {"the sizing option off", k_plain, [](WindowBase& w) { w.sizing_option_set(false); }, true, false, true,
         false, true, true},
        {"no minimise box", k_plain, [](WindowBase& w) { w.no_minimize_set(true); }, true, true, true, true, false,
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new window for each row, since flags and options set by one row would otherwise add
        // up.
        WindowBase w;
        ASSERT_TRUE(w.style_set(r.style));
        r.set(w);
        EXPECT_EQ(w.can_move(), r.move);
        EXPECT_EQ(w.can_size(), r.size);
        EXPECT_EQ(w.can_size_frame(), r.size_frame);
        EXPECT_EQ(w.can_maximize(), r.maximize);
        EXPECT_EQ(w.can_minimize(), r.minimize);
        EXPECT_EQ(w.state_free(), r.state_free);
    }
    // Without a native window the live queries are false.
    WindowBase none;
    EXPECT_FALSE(none.can_move());
    EXPECT_FALSE(none.can_size());
    EXPECT_FALSE(none.state_free());
    // The sizing option's opposite also forbids maximising, and comes back.
    WindowBase w;
    // This window has no native window yet; the option is plain state and works before one exists.
    w.sizing_option_set(false);
    EXPECT_TRUE(w.no_maximize_key());
    EXPECT_TRUE(w.flags2 & WINDOW2_NO_MAXIMIZE_OPTION);
    w.sizing_option_set(true);
    EXPECT_FALSE(w.no_maximize_key());
    EXPECT_FALSE(w.flags2 & WINDOW2_NO_MAXIMIZE_OPTION);
}

TEST_F(QueriesTest, AutomaticQualityFollowsTheScreensSmoothingOncePerWindow)
{
    // Here 255 means automatic. The two write flags keep the change out of the stored settings and
    // send no broadcast to other windows.
    setting_write(SETTING_ID_ANTIALIAS3, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(255));
    // The override returns the previous smoothing type, which is kept to be put back at the end.
    const uint32_t before = pf_font_smoothing_type_override(PF_FONT_SMOOTHING_STANDARD);
    WindowBase standard;
    EXPECT_EQ(standard.font_quality(), DC_KIND_ANTIALIASED) << "255 with standard smoothing gives 4";
    pf_font_smoothing_type_override(PF_FONT_SMOOTHING_CLEARTYPE);
    EXPECT_EQ(standard.font_quality(), DC_KIND_ANTIALIASED) << "asked once and kept";
    // A second window is needed because the first has already kept its answer and would not ask
    // the screen again.
    WindowBase cleartype;
    EXPECT_EQ(cleartype.font_quality(), DC_KIND_CLEARTYPE);
    setting_write(SETTING_ID_ANTIALIAS3, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(3));
    // The same window answered ClearType a moment ago, so only the automatic choice is kept; the
    // setting itself is read again on each call.
    EXPECT_EQ(cleartype.font_quality(), 3) << "any other value is the quality itself";
    pf_font_smoothing_type_override(before);
}

TEST_F(QueriesTest, AnEmptyBackBufferIsRefusedAndStartsNoTimer)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    EXPECT_FALSE(w.offscreen_ensure(Size(200, 0)));
    EXPECT_FALSE(w.offscreen_ensure(Size(0, 200)));
    // An interval of 0 means that no timer with this id is running.
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, TIMER_OFFSCREEN_RELEASE), 0u);
}

// Writes down the broadcasts it hears, then handles them as every window.
class BroadcastWindow : public WindowBase {
public:
    // Borrowed, not owned, and used without a null check: it must be set before the first
    // broadcast and outlive the window. Both windows of the test share one list, so it also
    // records their order.
    std::vector<std::string>* heard = nullptr;
    std::string name;
    void on_broadcast(WPARAM code, LPARAM value) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %X %ld", name.c_str(), unsigned(code), long(value));
        heard->push_back(text);
        // The base handling passes the broadcast on; without this call the owned window would hear
        // nothing. Writing the entry first puts the owner ahead of the owned window.
        WindowBase::on_broadcast(code, value);
    }
};

TEST_F(QueriesTest, BroadcastsReachTheOwnedWindowsInTheirFollowingForm)
{
    // A setting that asks for no refresh at all.
    int quiet = -1;
    // Ids are tried from 1 until one is unknown. Settings with an empty key are skipped, and -1
    // remains if none fits.
    for (int id = 1; setting_get(id); ++id) {
        if (setting_flags(id) == 0 && *setting_get(id)->key) {
            quiet = id;
            break;
        }
    }
    ASSERT_GE(quiet, 0);
    std::vector<std::string> heard;
    BroadcastWindow owner;
    owner.heard = &heard;
    owner.name = "owner";
    ASSERT_TRUE(owner.style_set(k_plain));
    BroadcastWindow owned;
    owned.heard = &heard;
    owned.name = "owned";
    // The owner is set before the style, so it is already known when the native window is created.
    owned.parent_set(&owner);
    ASSERT_TRUE(owned.style_set(k_plain));
    struct Row {
        uint32_t code;
        uint32_t passed;
        const char* note;
    };
    const Row rows[] = {
        {BROADCAST_SETTING_CHANGED, BROADCAST_SETTING_REFRESH, "a changed setting: reloaded here, a refresh below"},
        {BROADCAST_SETTING_REFRESH, BROADCAST_SETTING_REFRESH, "a refresh passes as it is"},
        {BROADCAST_REDRAW, BROADCAST_REDRAW, "a redraw passes as it is"},
        {0x1234, 0x1234, "another code is only passed on"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        heard.clear();
        owner.on_broadcast(r.code, quiet);
        // Runs whatever the owner queued, so a passed-on broadcast has arrived before the lists
        // are compared.
        messages_pump();
        char first[64], second[64];
        std::snprintf(first, sizeof first, "owner %X %d", unsigned(r.code), quiet);
        std::snprintf(second, sizeof second, "owned %X %d", unsigned(r.passed), quiet);
        // The whole list is compared, so each window must hear exactly one broadcast. With code
        // 0x1234 and setting 5, for example, the entries are "owner 1234 5" and "owned 1234 5".
        EXPECT_EQ(heard, (std::vector<std::string>{first, second}));
    }
}

// Whether a WM_QUIT is waiting (everything else is taken on the way).
bool quit_posted()
{
    PfMsg m;
    // The quit message found is removed too, so a second call does not report the same one again.
    for (int i = 0; i < 10000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++i) {
        if (m.message == PF_WM_QUIT)
            return true;
        if (m.message == PF_WM_PAINT)
            pf_validate_rect(m.hwnd, nullptr);
    }
    return false;
}

class SessionWindow : public WindowBase {
public:
    int closings = 0;
    void on_closing() override { ++closings; }
};

TEST_F(QueriesTest, TheSessionsEndClosesWithoutAskingAndQuits)
{
    // INT32_MIN stands for no override, which leaves 0 and negative numbers usable as exit codes.
    struct Row {
        int32_t override_code;
        int32_t result;
        const char* note;
    };
    const Row rows[] = {
        {INT32_MIN, 3, "the window's own result"},
        {9, 9, "the override becomes the result"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        SessionWindow w;
        ASSERT_TRUE(w.style_set(k_plain));
        w.result = 3;
        w.exit_code_override = r.override_code;
        // A first parameter of 1 says that the session really ends; the earlier question whether
        // it may end is a different message.
        pf_send_message(w.hwnd, PF_WM_ENDSESSION, 1, 0);
        EXPECT_EQ(w.hwnd, HWND(0)) << "closed";
        EXPECT_EQ(w.closings, 1);
        EXPECT_EQ(w.result, r.result);
        EXPECT_TRUE(session_ending_get());
        EXPECT_TRUE(quit_posted());
        // The ending flag and the quit request are not part of the window, so both are cleared for
        // the next row and the next test.
        session_ending_set(false);
        quit_request_clear();
    }
}

TEST_F(QueriesTest, HidingEndsTheFramesHoverAndAShownMinimisedWindowIsRestored)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    // Hover and press are set directly, as if the mouse were holding the close button when the
    // window is hidden.
    w.hover_code = FRAME_PART_CLOSE;
    w.pressed_code = FRAME_PART_CLOSE;
    EXPECT_FALSE(w.on_show(false, 0));
    EXPECT_EQ(w.hover_code, 0);
    EXPECT_EQ(w.pressed_code, 0);
    FrameworkWorld::drain();

    // Shown while it counts as minimised: its top-level owner is asked to
    // come back (command 11188).
    WindowBase owned;
    owned.parent_set(&w);
    ASSERT_TRUE(owned.style_set(k_plain));
    FrameworkWorld::drain();
    // The flag is on the owner only. The owned window counts as minimised through it, so showing
    // the owned window must post the command to w.
    w.flags_set(WINDOW_MINIMIZED);
    EXPECT_FALSE(owned.on_show(true, 0));
    EXPECT_EQ(commands_taken(w.hwnd, 11188), 1);
    w.flags_clear(WINDOW_MINIMIZED);
}

TEST_F(QueriesTest, SmallServices)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    FrameworkWorld::drain();
    // The small icon reaches the native window (the desktop reads it from
    // there); a window without one takes nothing.
    const HICON icon = pf_load_icon_a(0, pf_make_int_resource_a(PF_IDI_APPLICATION));
    ASSERT_NE(icon, HICON(0));
    w.small_icon_set(icon);
    EXPECT_EQ(HICON(pf_send_message(w.hwnd, PF_WM_GETICON, PF_ICON_SMALL, 0)), icon);
    WindowBase none;
    // Nothing to compare here: the call simply has to return for a window that has no native
    // handle.
    none.small_icon_set(icon);

    // The size of inclusive edges.
    w.rect_set(Rect(100, 50, 419, 289));
    Size size;
    w.size_get(size);
    // Both edges count: 419 - 100 + 1 = 320, and 289 - 50 + 1 = 240 for the height.
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 240);

    // Command 11532 is posted once until it has run.
    auto posted = [&](uint32_t command) { return commands_taken(w.hwnd, command); };
    w.one_time_command_post();
    w.one_time_command_post();
    EXPECT_EQ(posted(11532), 1);
    // Counting took the command off the queue without running it, so it still counts as posted.
    // Running it by hand is what allows the next post.
    w.command(11532);
    w.one_time_command_post();
    EXPECT_EQ(posted(11532), 1) << "again after the command ran";
    w.nc_hover_refresh_post();
    EXPECT_EQ(posted(11542), 1);

    // Widths in average characters, truncated.
    const double unit = w.text_width_unit();
    // The conversion cuts the fraction off: with a unit of 6.5, say, 10.5 units are 68.25 and give
    // 68.
    EXPECT_EQ(w.text_units_to_pixels_x(10.5), int32_t(10.5 * unit));

    // The native window to come is a Unicode one.
    WindowBase u;
    u.unicode_set();
    EXPECT_EQ(u.style & WINDOW_STYLE_UNICODE, WINDOW_STYLE_UNICODE);

    // Text is measured on the window while it paints, else on the global
    // measuring context.
    EXPECT_EQ(&measure_dc_get(nullptr), &measure_dc_get());
    EXPECT_EQ(&measure_dc_get(&u), &measure_dc_get()) << "no device context outside its paint";
    // A memory context stands in for the one a paint would supply.
    const HDC paint = pf_create_compatible_dc(0);
    u.hdc_set(paint);
    EXPECT_EQ(&measure_dc_get(&u), static_cast<DeviceContext*>(&u));
    // Taken away before the context is deleted, so the window never holds a dead handle.
    u.hdc_set(0);
    pf_delete_dc(paint);
    EXPECT_EQ(&measure_dc_get(&u), &measure_dc_get());

    // Both limits are kept as they are: 2.0 and 200.0 come back unchanged, and anything outside
    // moves to the nearer one.
    struct Clamp {
        double in, out;
    } clamps[] = {{1.0, 2.0}, {2.0, 2.0}, {57.5, 57.5}, {200.0, 200.0}, {1e9, 200.0}, {-3.0, 2.0}};
    for (const Clamp& c : clamps) {
        SCOPED_TRACE(c.in);
        double v = c.in;
        clamp_double_2_200(v);
        EXPECT_EQ(v, c.out);
    }
}

} // namespace
} // namespace kx
