// The notification-area icon: what reaches the notification area (the
// record's message, icon and tip), the animation's timer and frames, a new
// icon while the window sits there, the taskbar re-created, the icon's
// clicks (Ctrl held, a popup already open, a modal chain) and a modal
// window inheriting its parent's choice.

#include "tests/window/framework_world.h"

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_tray.h"
#include "system/config/kx_config.h"
#include "window/kx_icon.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

constexpr uint32_t k_shown = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_MAXIMIZE_BOX |
                             WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_SHOW;
constexpr uint32_t k_hidden = k_shown & ~WINDOW_STYLE_SHOW;
// Mouse messages as the notification area reports them: they arrive as the last parameter of the
// tray callback message, with the icon's id in the one before.
constexpr uint32_t k_mouse_left_up = 0x202;
constexpr uint32_t k_mouse_right_up = 0x205;

// A clock that moves just when a test adds to it. It is not set back between tests, so times have
// to be taken relative to its current value.
uint32_t g_now = 100000;
uint32_t fake_ticks() { return g_now; }

std::u16string tip_in_tray(HWND hwnd, uint32_t id)
{
    PfTrayIcon icon;
    if (!pf_tray_icon_get(hwnd, id, &icon))
        return u"<none>";
    return std::u16string(icon.tip);
}

// Gives 0 both for a missing icon and for one without a picture; where the difference matters, the
// tests also look at the tip or the icon count.
HICON icon_in_tray(HWND hwnd, uint32_t id)
{
    PfTrayIcon icon;
    return pf_tray_icon_get(hwnd, id, &icon) ? icon.icon : HICON(0);
}

// The menu window stand-in: counts what opens, and can click the icon
// again while its menu is open.
struct PopupProbe {
    int opened = 0;
    WindowBase* window = nullptr;
    Point at;
    uint32_t flags = 0;
    // Used for one click: the probe clears it before sending, so it has to be set again for
    // another.
    WindowBase* click_again = nullptr;
    bool closed = false;
} g_popup;

// Installed as the function that opens window menus. It notes its arguments and returns null, so
// the caller gets no chosen option to carry out.
MenuOption* popup_probe(WindowBase* window, const Point* at, const Rect*, Menu*, uint32_t flags, Control*)
{
    ++g_popup.opened;
    g_popup.window = window;
    g_popup.at = at ? *at : Point();
    g_popup.flags = flags;
    if (WindowBase* w = g_popup.click_again) {
        // Cleared before the message goes out; if the click did open a second menu, the probe
        // would otherwise send clicks without end.
        g_popup.click_again = nullptr;
        // Sent, not posted, so the click is handled while the first menu's call has not returned,
        // just as with a menu still open on the screen.
        pf_send_message(w->hwnd, framework_tray_message(), TRAY_ID_FIXED, k_mouse_right_up);
    }
    return nullptr;
}

// The popup hooks, the Ctrl key, the tick source and the tray's availability are process-wide, so
// the fixture sets or resets them for each test.
class TrayTest : public ::testing::Test {
protected:
    TrayTest()
    {
        g_popup = PopupProbe();
        popup_menu_open_set(popup_probe);
        popup_menu_close_set([] { g_popup.closed = true; });
        pf_tray_available_set(true);
    }
    ~TrayTest() override
    {
        popup_menu_open_set(nullptr);
        popup_menu_close_set(nullptr);
        // A test that stops early at a failed ASSERT may leave Ctrl down, the fake clock in place
        // or the tray off; undoing it here covers that case as well.
        pf_key_state_set(PF_VK_CONTROL, false);
        pf_tick_source_set(nullptr);
        pf_tray_available_set(true);
        FrameworkWorld::drain();
    }
    FrameworkWorld world;
};

// Follows one icon through adding, replacing, changing its tip and dropping. Windows holds the tip
// in a buffer of 128 units, which leaves 127 before the terminator.
TEST_F(TrayTest, TheRecordCarriesTheCallbackTheIconAndAtMost127UnitsOfTip)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_shown));
    struct Row {
        const char* note;
        std::u16string tip;
        std::u16string shown;
    };
    const Row rows[] = {
        {"no tip", u"", u""},
        {"a short tip", u"Ostrel", u"Ostrel"},
        {"200 characters: the first 127", std::u16string(200, u'x'), std::u16string(127, u'x')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const HICON icon = 77;
        // The icon goes in by pointer, so a null pointer can stand for no icon given; further
        // down, both that and a pointer to 0 are accepted.
        ASSERT_TRUE(w.tray_icon_add(5, &icon, r.tip.c_str()));
        PfTrayIcon shown;
        ASSERT_TRUE(pf_tray_icon_get(w.hwnd, 5, &shown));
        EXPECT_EQ(shown.callback_message, framework_tray_message());
        EXPECT_EQ(shown.icon, icon);
        EXPECT_EQ(std::u16string(shown.tip), r.shown);
        w.tray_icon_drop(5);
        EXPECT_EQ(tip_in_tray(w.hwnd, 5), u"<none>");
    }
    // Adding an id that is shown replaces it; an icon of 0 adds no picture.
    const HICON none = 0;
    ASSERT_TRUE(w.tray_icon_add(5, &none, nullptr));
    ASSERT_TRUE(w.tray_icon_add(5, nullptr, u"again"));
    // The second add gave no icon and took over the id: the picture stays 0 and the tip changes
    // from nothing to "again".
    EXPECT_EQ(icon_in_tray(w.hwnd, 5), HICON(0));
    EXPECT_EQ(tip_in_tray(w.hwnd, 5), u"again");
    w.tray_icon_drop(5);

    // The tip set as Windows-1252 text follows on the shown icon.
    w.tray_icon_handle = 77;
    ASSERT_TRUE(w.tray_icon_show());
    // An icon shown from a handle has the id TRAY_ID_FIXED, one shown from an animation
    // TRAY_ID_ANIMATED; 0 means that none is shown.
    EXPECT_EQ(w.tray_icon_id, TRAY_ID_FIXED);
    // In Windows-1252 the byte 0x80 is the euro sign, U+20AC, so copying bytes straight to UTF-16
    // would fail here although it would do for 0xE9. The space after an escape also ends it, as a
    // hex escape takes in all hex digits that follow.
    w.tray_tip_set("Caf\xE9 \x80 5");
    EXPECT_EQ(tip_in_tray(w.hwnd, TRAY_ID_FIXED), u"Caf\u00E9 \u20AC 5");
    w.tray_icon_remove();
    EXPECT_EQ(w.tray_icon_id, 0u);
    EXPECT_EQ(pf_tray_icon_count(), 0u);

    // Without a native window nothing is added.
    WindowBase bare;
    bare.tray_icon_handle = 77;
    EXPECT_FALSE(bare.tray_icon_add(1, nullptr, u"x"));
    EXPECT_FALSE(bare.tray_icon_show());
}

// A refused show must leave nothing behind: no id, no icon and no running timer.
TEST_F(TrayTest, WithNothingToShowOrNoFramesNoIconIsShown)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_shown));
    EXPECT_FALSE(w.tray_icon_show()) << "neither a handle nor an animation";
    IconAnimation empty;
    w.tray_animation = &empty;
    EXPECT_FALSE(w.tray_icon_show()) << "an animation without frames";
    EXPECT_EQ(w.tray_icon_id, 0u);
    EXPECT_EQ(pf_tray_icon_count(), 0u);
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, TIMER_TRAY_ANIMATION), 0u);
}

// One timer serves all frames, so it runs at the shortest interval, with -1 counting as 250 ms and
// 1,000 ms as the longest wait. For 200, 100 and -1 that is the least of 200, 100 and 250, so 100;
// for two frames of 3,000 it is cut to 1,000.
TEST_F(TrayTest, TheAnimationTimerRunsAsOftenAsItsQuickestFrame)
{
    struct Row {
        const char* note;
        std::vector<int32_t> intervals;
        uint32_t timer;
    };
    const Row rows[] = {
        {"200, 100 and the default 250: every 100 ms", {200, 100, -1}, 100},
        {"all 3,000: every 1,000 ms", {3000, 3000}, 1000},
        {"only the default", {-1}, 250},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        WindowBase w;
        ASSERT_TRUE(w.style_set(k_shown));
        IconAnimation a;
        for (size_t i = 0; i < r.intervals.size(); ++i)
            a.frames.add(IconAnimationFrame{r.intervals[i], nullptr, HICON(10 + i)});
        // Puts the animation away from its start, in the two shorter rows even past the last
        // frame, so showing it must reset the index before a frame is read.
        a.frame = 2;
        w.tray_animation = &a;
        ASSERT_TRUE(w.tray_icon_show());
        EXPECT_EQ(w.tray_icon_id, TRAY_ID_ANIMATED);
        EXPECT_EQ(a.frame, 0) << "starts from the first frame";
        EXPECT_EQ(icon_in_tray(w.hwnd, TRAY_ID_ANIMATED), HICON(10));
        EXPECT_EQ(pf_timer_interval_get(w.hwnd, TIMER_TRAY_ANIMATION), r.timer);
        w.tray_icon_remove();
        EXPECT_EQ(pf_timer_interval_get(w.hwnd, TIMER_TRAY_ANIMATION), 0u) << "stopped with the icon";
        // Removing the icon also takes the animation off the list of those the timer steps.
        EXPECT_EQ(w.tray_animations.count, 0);
    }
}

// The timer can fire more often than a frame changes, so each step compares the ticks since
// last_tick with the current frame's interval. The test calls the step itself and moves the clock
// by hand.
TEST_F(TrayTest, EachFrameWaitsItsOwnIntervalAndItsPictureBecomesTheWindowsIcon)
{
    pf_tick_source_set(fake_ticks);
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_shown));
    Icon second;
    {
        DIB d;
        ASSERT_TRUE(d.create(8, 8, 24));
        second.dib_assign(d);
    }
    IconAnimation a;
    a.frames.add(IconAnimationFrame{3000, nullptr, HICON(21)});
    a.frames.add(IconAnimationFrame{3000, &second, HICON(22)});
    // Starts the first frame's wait at the present tick; from 100000 the frame is due at 103000.
    a.last_tick = g_now;
    w.tray_animation = &a;
    ASSERT_TRUE(w.tray_icon_show());
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, TIMER_TRAY_ANIMATION), 1000u);
    // At 101000 and 102000 just 1,000 and 2,000 of the 3,000 ms have passed, so the timer's steps
    // change nothing.
    for (int step = 1; step <= 2; ++step) {
        g_now += 1000;
        w.tray_animation_step();
        EXPECT_EQ(a.frame, 0) << "after " << step << " s";
    }
    // The third second completes the interval: 103000 - 100000 = 3000, and a wait equal to the
    // interval is enough.
    g_now += 1000;
    w.tray_animation_step();
    EXPECT_EQ(a.frame, 1);
    EXPECT_EQ(icon_in_tray(w.hwnd, TRAY_ID_ANIMATED), HICON(22));
    EXPECT_EQ(w.icon, &second) << "the caption follows the animation";
    // Frame 1 counts from its own start at 103000, so it is over at 106000.
    g_now += 3000;
    w.tray_animation_step();
    EXPECT_EQ(a.frame, 0) << "wraps";
    EXPECT_EQ(icon_in_tray(w.hwnd, TRAY_ID_ANIMATED), HICON(21));
    EXPECT_EQ(w.icon, &second) << "a frame without a picture leaves the window's icon";

    // The timer finds nothing to step: it stops and the icon goes.
    w.tray_animations.clear();
    // With an empty list the step cleans up after itself; otherwise the timer would go on firing
    // for an icon nobody animates.
    w.tray_animation_step();
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, TIMER_TRAY_ANIMATION), 0u);
    EXPECT_EQ(w.tray_icon_id, 0u);
    EXPECT_EQ(pf_tray_icon_count(), 0u);
    // The icon object was declared after the window and is destroyed before it, so the window must
    // not keep the pointer.
    w.icon = nullptr;
}

// The setters always store the new icon, but touch the notification area just while the window is
// minimised there. The test replaces a handle by a handle, a handle by an animation, and an
// animation by a handle after the restore.
TEST_F(TrayTest, ANewIconReplacesTheShownOneAtOnceOnlyWhileInTheTray)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.tray_on_minimize = 1;
    w.tray_icon_handle_set(31);
    EXPECT_EQ(pf_tray_icon_count(), 0u) << "not minimised: only stored";
    ASSERT_TRUE(w.minimized_set(true, 1));
    // The window left the screen altogether, which shows that it went to the tray and not to the
    // taskbar.
    EXPECT_FALSE(pf_is_window_visible(w.hwnd));
    EXPECT_EQ(icon_in_tray(w.hwnd, TRAY_ID_FIXED), HICON(31));
    w.tray_tip_set("Tip");
    w.tray_icon_handle_set(32);
    EXPECT_EQ(icon_in_tray(w.hwnd, TRAY_ID_FIXED), HICON(32));
    // Replacing the icon must carry the stored tip along, as the new record would otherwise come
    // up without one.
    EXPECT_EQ(tip_in_tray(w.hwnd, TRAY_ID_FIXED), u"Tip");

    // An animation takes the handle's place, from its first frame.
    IconAnimation a;
    a.frames.add(IconAnimationFrame{-1, nullptr, HICON(41)});
    a.frames.add(IconAnimationFrame{-1, nullptr, HICON(42)});
    a.frame = 1;
    // A window shows a handle or an animation, not both, so this clears the handle, drops the
    // fixed icon and adds the animated one under its own id.
    w.tray_animation_set(&a);
    EXPECT_EQ(w.tray_icon_handle, HICON(0));
    EXPECT_EQ(w.tray_icon_id, TRAY_ID_ANIMATED);
    EXPECT_EQ(a.frame, 0);
    EXPECT_EQ(icon_in_tray(w.hwnd, TRAY_ID_FIXED), HICON(0));
    EXPECT_EQ(icon_in_tray(w.hwnd, TRAY_ID_ANIMATED), HICON(41));
    // A lookup that gives 0 cannot prove that the old icon is gone; the count of one can.
    EXPECT_EQ(pf_tray_icon_count(), 1u);

    // A left click brings the window back and takes the icon away.
    pf_send_message(w.hwnd, framework_tray_message(), TRAY_ID_ANIMATED, k_mouse_left_up);
    EXPECT_FALSE(w.is_minimized());
    EXPECT_TRUE(pf_is_window_visible(w.hwnd));
    EXPECT_EQ(w.tray_icon_id, 0u);
    EXPECT_EQ(pf_tray_icon_count(), 0u);
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, TIMER_TRAY_ANIMATION), 0u);
    // The window is back on the screen by now, so the handle is stored and displaces the
    // animation, and no icon appears.
    w.tray_icon_handle_set(33);
    EXPECT_EQ(w.tray_animation, nullptr);
    EXPECT_EQ(pf_tray_icon_count(), 0u);
}

// When Explorer restarts, Windows forgets the icons and sends the registered message
// "TaskbarCreated" to top-level windows. A window that sits in the tray has to add its icon again,
// or the user could not get it back.
TEST_F(TrayTest, AfterTheTaskbarIsRecreatedTheIconComesBack)
{
    WindowBase tray, plain;
    ASSERT_TRUE(tray.style_set(k_shown));
    ASSERT_TRUE(plain.style_set(k_shown));
    tray.tray_on_minimize = 1;
    tray.tray_icon_handle = 51;
    plain.tray_icon_handle = 52;
    ASSERT_TRUE(tray.minimized_set(true, 1));
    ASSERT_EQ(pf_tray_icon_count(), 1u);
    // Explorer goes and comes back: the icons are gone.
    pf_tray_available_set(false);
    // Switching the area off and on loses its icons but does not tell the windows, so the message
    // is sent by hand below.
    pf_tray_available_set(true);
    EXPECT_EQ(pf_tray_icon_count(), 0u);
    // Registering the same text gives the same message number everywhere, which is how the test
    // gets the one the windows listen for.
    const uint32_t created = pf_register_window_message_w(u"TaskbarCreated");
    pf_send_message(tray.hwnd, created, 0, 0);
    pf_send_message(plain.hwnd, created, 0, 0);
    EXPECT_EQ(icon_in_tray(tray.hwnd, TRAY_ID_FIXED), HICON(51));
    // The second window has an icon handle as well; it is left out because it is not minimised to
    // the tray.
    EXPECT_EQ(pf_tray_icon_count(), 1u) << "a window not in the tray adds nothing";
    EXPECT_TRUE(tray.is_minimized());
    // Closing the window takes its icon with it.
    tray.destroy(CLOSE_NO_ASK);
    EXPECT_EQ(pf_tray_icon_count(), 0u);
}

// If the icon cannot be added, hiding the window would leave the user no way to reach it, so it
// becomes an ordinary minimised window and the call answers false.
TEST_F(TrayTest, WithoutANotificationAreaTheWindowGoesToTheTaskbar)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.tray_on_minimize = 1;
    w.tray_icon_handle = 61;
    pf_tray_available_set(false);
    // The refused add is tried again after half a second.
    EXPECT_FALSE(w.minimized_set(true, 1));
    EXPECT_TRUE(w.is_minimized());
    EXPECT_TRUE(pf_is_iconic(w.hwnd));
    // Iconic and still visible means a taskbar button; in the tray the window would be hidden.
    EXPECT_TRUE(pf_is_window_visible(w.hwnd)) << "on the taskbar";
    EXPECT_EQ(w.tray_icon_id, 0u);
}

// A right click opens a menu just when the window sits in the tray, Ctrl is up and no menu is
// open. In a modal chain the click arrives at the root, but the menu belongs to the chain's last
// window.
TEST_F(TrayTest, ARightClickOpensTheWindowMenuOfTheChainsLastWindow)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.tray_on_minimize = 1;
    w.tray_icon_handle = 71;
    // The tray message carries no position, so the menu opens at the cursor; the point is checked
    // below.
    pf_set_cursor_pos(600, 5);
    const auto right_click = [&] {
        pf_send_message(w.hwnd, framework_tray_message(), TRAY_ID_FIXED, k_mouse_right_up);
    };
    right_click();
    EXPECT_EQ(g_popup.opened, 0) << "not in the tray";
    ASSERT_TRUE(w.minimized_set(true, 1));

    pf_key_state_set(PF_VK_CONTROL, true);
    right_click();
    EXPECT_EQ(g_popup.opened, 0) << "Ctrl held";
    pf_key_state_set(PF_VK_CONTROL, false);

    right_click();
    EXPECT_EQ(g_popup.opened, 1);
    EXPECT_EQ(g_popup.window, &w);
    EXPECT_EQ(g_popup.at, Point(600, 5));
    EXPECT_EQ(g_popup.flags & POPUP_KEYBOARD, POPUP_KEYBOARD);

    // A second right click while the menu is open only closes it.
    g_popup.click_again = &w;
    g_popup.closed = false;
    right_click();
    // Two clicks happened but the count rose by one: the inner click, sent from within the probe,
    // closed the menu instead of opening another.
    EXPECT_EQ(g_popup.opened, 2);
    EXPECT_TRUE(g_popup.closed);

    // With a modal window over it, the menu is the modal window's.
    ASSERT_TRUE(w.minimized_set(false, 1));
    WindowBase modal;
    modal.parent = &w;
    ASSERT_TRUE(modal.style_set(k_shown | WINDOW_STYLE_MODAL));
    // Minimising the modal window sends the root of its chain to the tray, so the icon and its id
    // belong to w.
    ASSERT_TRUE(modal.minimized_set(true, 1));
    EXPECT_EQ(w.tray_icon_id, TRAY_ID_FIXED) << "the chain's root sits in the tray";
    right_click();
    EXPECT_EQ(g_popup.opened, 3);
    EXPECT_EQ(g_popup.window, &modal);
    modal.destroy(CLOSE_NO_ASK);
}

// The choice and the icon are taken over when style_set makes the modal window, so its parent has
// to be set before that call.
TEST_F(TrayTest, AModalWindowInheritsItsParentsIconAndChoice)
{
    WindowBase parent;
    ASSERT_TRUE(parent.style_set(k_shown));
    parent.tray_on_minimize = 1;
    parent.tray_icon_handle = 81;
    parent.tray_tip_set("Parent");
    WindowBase modal;
    modal.parent = &parent;
    ASSERT_TRUE(modal.style_set(k_hidden | WINDOW_STYLE_MODAL));
    EXPECT_EQ(modal.tray_on_minimize, 1);
    EXPECT_EQ(modal.tray_icon_handle, HICON(81));
    EXPECT_EQ(modal.tray_tip.length, 0) << "not the tip";
    // The inherited handle alone is enough for the modal window to count as having an icon; none
    // has been shown yet.
    EXPECT_TRUE(modal.tray_icon_present());
    // A window without a parent of its own offers the choice in its menu;
    // the modal window does not.
    Menu menu;
    parent.window_menu_fill(&menu, false);
    // Option 11225 is the entry for the tray choice. Just the parent's menu has it, as the modal
    // window follows its parent's setting.
    EXPECT_NE(menu.option_find(11225), nullptr);
    Menu modal_menu;
    modal.window_menu_fill(&modal_menu, false);
    EXPECT_EQ(modal_menu.option_find(11225), nullptr);
    modal.destroy(CLOSE_NO_ASK);
}

} // namespace
} // namespace kx
