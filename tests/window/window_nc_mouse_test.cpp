// The mouse on the framework-drawn frame: caption-button clicks by press
// and release times, double clicks on caption and borders, the right click,
// the scroll arrows' repeat and the cursors. The mouse is the layer's own
// input (pointer moves and buttons), and the clock is the test's.

#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "controls/base/kx_control.h"
#include "tests/window/window_frame_world.h"
#include "window/kx_window_frame.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

struct Buttons {
    FrameWorld world;
    FrameWindow w;
    int h = 0;
    explicit Buttons(int width = 320)
    {
        FrameWorld::set(SETTING_ID_SHOW_SIZE_BUTTONS, Var(true));
        if (!w.make(100, 100, width, 240, 4))
            ADD_FAILURE() << "no window";
        w.frame_nc_paint();
        h = caption_height_get();
    }
    Point centre_of(int32_t code) const
    {
        const Rect& r = w.caption_button_rects[code - FRAME_PART_CLOSE];
        return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void move_to(Point window_point)
    {
        const Point s = w.screen_of(window_point.x, window_point.y);
        pf_input_mouse_move(s.x, s.y);
        FrameWorld::pump();
    }
    void button(bool down)
    {
        pf_input_mouse_button(PF_VK_LBUTTON, down);
        FrameWorld::pump();
    }
};

TEST(WindowNcMouse, ACaptionButtonActsOnReleaseOverItWithinHalfASecond)
{
    struct Case {
        const char* note;
        int32_t press, release;
        uint32_t held_ms;
        const char* calls;
    } cases[] = {
        {"close, released at once", FRAME_PART_CLOSE, FRAME_PART_CLOSE, 100, "close"},
        {"close, released at 499 ms", FRAME_PART_CLOSE, FRAME_PART_CLOSE, 499, "close"},
        {"close, released at 500 ms: too late", FRAME_PART_CLOSE, FRAME_PART_CLOSE, 500, ""},
        {"close, released after 600 ms", FRAME_PART_CLOSE, FRAME_PART_CLOSE, 600, ""},
        {"minimize pressed, released on close", FRAME_PART_MINIMIZE, FRAME_PART_CLOSE, 50, ""},
        {"maximize", FRAME_PART_MAXIMIZE, FRAME_PART_MAXIMIZE, 50, "maximize 1 32"},
        {"minimize", FRAME_PART_MINIMIZE, FRAME_PART_MINIMIZE, 50, "minimize 1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Buttons b;
        b.move_to(b.centre_of(c.press));
        EXPECT_EQ(b.w.hover_code, c.press);
        b.button(true);
        EXPECT_EQ(b.w.pressed_code, c.press) << "the press only marks the button";
        EXPECT_EQ(b.w.joined(), "");
        frame_test_now() += c.held_ms;
        b.move_to(b.centre_of(c.release));
        if (c.release != c.press) {
            EXPECT_EQ(b.w.pressed_code, 0) << "moving to another part cancels the press";
        }
        b.button(false);
        EXPECT_EQ(b.w.joined(), c.calls);
        EXPECT_EQ(b.w.pressed_code, 0);
    }
}

TEST(WindowNcMouse, AMaximizeNoLongerOfferedRefusesThePress)
{
    Buttons b;
    const Point at = b.centre_of(FRAME_PART_MAXIMIZE);
    // No longer offered, but the frame not yet laid out again: the press
    // still finds the button.
    b.w.frame_paint_suspended = true;
    b.w.flags_set(WINDOW_NO_MAXIMIZE_BOX);
    b.move_to(at);
    b.button(true);
    EXPECT_EQ(b.w.pressed_code, 0);
    EXPECT_EQ(pf_get_cursor(), framework_cursor(CURSOR_NOT_ALLOWED));
    b.button(false);
    EXPECT_EQ(b.w.joined(), "");
}

TEST(WindowNcMouse, DoubleClicksOnCaptionAndBorders)
{
    struct Case {
        const char* note;
        bool maximized;
        bool minimize_on_double;
        int x, y; // window coordinates
        const char* calls;
    } cases[] = {
        {"caption of a normal window maximises", false, false, 160, 10, "maximize 1 32"},
        {"caption of a maximised window restores", true, false, 160, 10, "maximize 0 32"},
        {"or minimises with MinimizeOnDClick", true, true, 160, 10, "minimize 1 32"},
        {"top border: full height only", false, false, 160, 1, "maximize 1 40"},
        {"bottom border: full height only", false, false, 160, 238, "maximize 1 40"},
        {"left border: full width only", false, false, 1, 120, "maximize 1 48"},
        {"right border: full width only", false, false, 318, 120, "maximize 1 48"},
        {"a corner: nothing", false, false, 1, 1, ""},
        {"the client: nothing", false, false, 160, 120, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Buttons b;
        FrameWorld::set(SETTING_ID_MINIMIZE_ON_DCLICK, Var(c.minimize_on_double));
        if (c.maximized)
            b.w.flags_set(WINDOW_MAXIMIZED);
        const Point s = b.w.screen_of(c.x, c.y);
        b.w.on_nc_left_double(s.x, s.y);
        EXPECT_EQ(b.w.joined(), c.calls);
    }
}

TEST(WindowNcMouse, RightClickOnTheCaptionOpensTheWindowMenuOrClosesTheOpenOne)
{
    Buttons b;
    b.move_to(Point(160, 10));
    pf_input_mouse_button(PF_VK_RBUTTON, true);
    pf_input_mouse_button(PF_VK_RBUTTON, false);
    FrameWorld::pump();
    const Point s = b.w.screen_of(160, 10);
    EXPECT_EQ(b.w.joined(), "window menu " + std::to_string(s.x) + "," + std::to_string(s.y));

    // The same click while a popup menu is open (inside the menu window's
    // loop) only closes it.
    static int closes = 0;
    closes = 0;
    popup_menu_close_set([] { ++closes; });
    popup_menu_open_set([](WindowBase*, const Point*, const Rect*, Menu*, uint32_t, Control*) -> MenuOption* {
        pf_input_mouse_button(PF_VK_RBUTTON, true);
        pf_input_mouse_button(PF_VK_RBUTTON, false);
        FrameWorld::pump();
        return nullptr;
    });
    b.w.calls.clear();
    Menu menu;
    menu.option_add("Item", 11000, nullptr, 0);
    const Point at(0, 0);
    b.w.popup_menu_open(&at, nullptr, &menu, 0, nullptr);
    popup_menu_open_set(nullptr);
    popup_menu_close_set(nullptr);
    EXPECT_EQ(b.w.joined(), "");
    EXPECT_EQ(closes, 1);
}

TEST(WindowNcMouse, AHeldScrollArrowScrollsAtOnceThenEvery200Ms)
{
    FrameWorld world;
    FrameWindow w;
    w.menus_set({"File", "Edit", "View", "Message", "Tools", "Window", "Help"});
    ASSERT_TRUE(w.make(100, 100, 160, 200, 4));
    ASSERT_TRUE(w.frame_nc_paint());
    ASSERT_TRUE(w.menu_bar_scrollable);
    const int mh = menubar_height_get();
    const Rect& arrow = w.menu_bar_arrow_right;
    const Point s = w.screen_of((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2);
    pf_input_mouse_move(s.x, s.y);
    FrameWorld::pump();
    EXPECT_EQ(w.hover_code, FRAME_PART_SCROLL_RIGHT);
    pf_input_mouse_button(PF_VK_LBUTTON, true);
    FrameWorld::pump();
    const std::string step = "scroll " + std::to_string(mh);
    EXPECT_EQ(w.joined(), step) << "the first step comes with the press";
    EXPECT_EQ(w.pressed_arrow, FRAME_PART_SCROLL_RIGHT);

    struct Tick {
        uint32_t advance;
        const char* note;
        bool scrolls;
    } ticks[] = {
        {66, "66 ms after the step", false},
        {66, "132 ms", false},
        {68, "200 ms", true},
        {100, "100 ms after that", false},
        {100, "200 ms after it", true},
    };
    std::string expected = step;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.note);
        frame_test_now() += t.advance;
        w.menubar_scroll_tick();
        if (t.scrolls)
            expected += ";" + step;
        EXPECT_EQ(w.joined(), expected);
    }
    pf_input_mouse_button(PF_VK_LBUTTON, false);
    FrameWorld::pump();
    EXPECT_EQ(w.pressed_arrow, 0);
    frame_test_now() += 500;
    w.menubar_scroll_tick();
    EXPECT_EQ(w.joined(), expected) << "released: no more steps";
}

TEST(WindowNcMouse, EachPartShowsItsCursor)
{
    Buttons b;
    const int h = b.h;
    struct Case {
        const char* note;
        bool maximized;
        int x, y;
        int32_t answer;
        int cursor; // -1: not looked at
    } cases[] = {
        {"caption: move", false, 160, 4 + h / 2, 0, CURSOR_SIZE_ALL},
        {"caption of a maximised window: arrow", true, 160, 4 + h / 2, 0, CURSOR_ARROW},
        {"close: hand", false, 315 - h / 2, 4 + h / 2, 0, CURSOR_HAND},
        {"icon: hand", false, 6, 4 + h / 2, 0, CURSOR_HAND},
        {"top", false, 160, 1, 0, CURSOR_SIZE_NS},
        {"bottom", false, 160, 238, 0, CURSOR_SIZE_NS},
        {"top-left", false, 1, 1, 0, CURSOR_SIZE_NWSE},
        {"bottom-right", false, 318, 238, 0, CURSOR_SIZE_NWSE},
        {"top-right", false, 318, 1, 0, CURSOR_SIZE_NESW},
        {"bottom-left", false, 1, 238, 0, CURSOR_SIZE_NESW},
        {"left", false, 1, 120, 0, CURSOR_SIZE_WE},
        {"right", false, 318, 120, 0, CURSOR_SIZE_WE},
        {"the client: the window's cursor, the arrow", false, 160, 120, 0, CURSOR_ARROW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        if (c.maximized)
            b.w.flags_set(WINDOW_MAXIMIZED);
        else
            b.w.flags_clear(WINDOW_MAXIMIZED);
        pf_set_cursor(0);
        const Point s = b.w.screen_of(c.x, c.y);
        EXPECT_EQ(b.w.cursor_for_point(s.x, s.y), c.answer);
        if (c.cursor >= 0) {
            EXPECT_EQ(pf_get_cursor(), framework_cursor(c.cursor));
        }
    }
    // Without a cursor of its own the client area is left to the window.
    b.w.cursor = 0;
    b.w.flags_clear(WINDOW_MAXIMIZED);
    const Point inside = b.w.screen_of(160, 120);
    EXPECT_EQ(b.w.cursor_for_point(inside.x, inside.y), 1);
    // A maximised window is not sized by its (former) borders.
    b.w.flags_set(WINDOW_MAXIMIZED);
    const Point s = b.w.screen_of(160, 120);
    EXPECT_EQ(b.w.nc_action(FRAME_PART_LEFT, s.x, s.y), true);
    b.w.flags_clear(WINDOW_MAXIMIZED);
    EXPECT_EQ(b.w.nc_action(FRAME_PART_LEFT, s.x, s.y), false) << "the system sizes it";
}

TEST(WindowNcMouse, LeavingTheButtonsClearsTheirHover)
{
    Buttons b;
    b.move_to(b.centre_of(FRAME_PART_CLOSE));
    EXPECT_EQ(b.w.hover_code, FRAME_PART_CLOSE);
    EXPECT_TRUE(b.w.mouse_tracked);
    // Still over the window, away from the buttons.
    pf_input_mouse_move(b.w.screen_of(160, 120).x, b.w.screen_of(160, 120).y);
    b.w.hover_code = FRAME_PART_CLOSE; // as when the move was not seen
    b.w.mouse_leave_tick();
    EXPECT_EQ(b.w.hover_code, 0);
    EXPECT_TRUE(b.w.mouse_tracked);
    // Off the window: the tracking ends.
    pf_input_mouse_move(5, 5);
    b.w.hover_code = FRAME_PART_MINIMIZE;
    b.w.mouse_leave_tick();
    EXPECT_FALSE(b.w.mouse_tracked);
    EXPECT_EQ(b.w.hover_code, 0);
}

// The balloon requests the frame makes, as the balloon window would be
// handed them; the hook taken out again at the end.
struct BalloonRecorder {
    struct Request {
        std::string text;
        Rect anchor;
        Rect rest;
        WindowBase* window;
    };
    static std::vector<Request>& requests()
    {
        static std::vector<Request> r;
        return r;
    }
    BalloonRecorder()
    {
        requests().clear();
        ControlBalloonHooks hooks;
        hooks.show = [](const BalloonTip& tip) {
            requests().push_back({std::string(tip.text.data, size_t(tip.text.length)), tip.anchor, tip.control_rect,
                                  tip.window});
            return true;
        };
        control_balloon_hooks_set(hooks);
    }
    ~BalloonRecorder() { control_balloon_hooks_set(ControlBalloonHooks()); }
    BalloonRecorder(const BalloonRecorder&) = delete;
    BalloonRecorder& operator=(const BalloonRecorder&) = delete;
};

TEST(WindowNcMouse, ACaptionButtonOffersItsNameToBalloonHelp)
{
    struct Case {
        int32_t code;
        bool maximized;
        const char* text;
    } cases[] = {
        {FRAME_PART_CLOSE, false, "Exit"},         {FRAME_PART_MAXIMIZE, false, "Maximize"},
        {FRAME_PART_MAXIMIZE, true, "Unmaximize"}, {FRAME_PART_MINIMIZE, false, "Minimize"},
        {FRAME_PART_ENLARGE, false, "Enlarge"},    {FRAME_PART_SHRINK, false, "Shrink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BalloonRecorder balloons;
        Buttons b(480);
        FrameWorld::set(SETTING_ID_BALLOON_HELP_CAPTIONS, Var(true));
        if (c.maximized) {
            b.w.flags_set(WINDOW_MAXIMIZED);
            b.w.frame_nc_paint();
        }
        ASSERT_FALSE(b.w.caption_button_rects[c.code - FRAME_PART_CLOSE].is_empty());
        b.move_to(b.centre_of(c.code));
        ASSERT_EQ(b.w.hover_code, c.code);
        ASSERT_EQ(BalloonRecorder::requests().size(), 1u);
        const BalloonRecorder::Request& r = BalloonRecorder::requests()[0];
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.window, &b.w);
        // Anchored to the button, on the screen.
        const Rect& button = b.w.caption_button_rects[c.code - FRAME_PART_CLOSE];
        const Point corner = b.w.screen_of(button.left, button.top);
        const Rect on_screen(corner.x, corner.y, corner.x + button.right - button.left,
                             corner.y + button.bottom - button.top);
        EXPECT_EQ(r.anchor, on_screen);
        EXPECT_EQ(r.rest, on_screen);
        // Moving inside the same button asks nothing more.
        b.move_to(Point(button.left + 1, button.top + 1));
        EXPECT_EQ(BalloonRecorder::requests().size(), 1u);
    }
}

TEST(WindowNcMouse, NoCaptionBalloonWhenSwitchedOffOrOffTheButtons)
{
    {
        SCOPED_TRACE("BalloonHelpCaptions off (its default)");
        BalloonRecorder balloons;
        Buttons b;
        b.move_to(b.centre_of(FRAME_PART_CLOSE));
        EXPECT_EQ(b.w.hover_code, FRAME_PART_CLOSE);
        EXPECT_TRUE(BalloonRecorder::requests().empty());
    }
    {
        SCOPED_TRACE("the caption and the client are no buttons");
        BalloonRecorder balloons;
        Buttons b;
        FrameWorld::set(SETTING_ID_BALLOON_HELP_CAPTIONS, Var(true));
        b.move_to(Point(40, 10));
        EXPECT_EQ(b.w.hover_code, FRAME_PART_CAPTION);
        b.move_to(Point(160, 120));
        EXPECT_TRUE(BalloonRecorder::requests().empty());
    }
    {
        SCOPED_TRACE("a hover code the pointer is no longer in");
        BalloonRecorder balloons;
        Buttons b;
        FrameWorld::set(SETTING_ID_BALLOON_HELP_CAPTIONS, Var(true));
        b.move_to(Point(160, 120));
        const Point c = b.centre_of(FRAME_PART_MINIMIZE);
        EXPECT_TRUE(b.w.nc_hover_update(c.x, c.y, FRAME_PART_MINIMIZE));
        EXPECT_EQ(b.w.hover_code, FRAME_PART_MINIMIZE);
        EXPECT_TRUE(BalloonRecorder::requests().empty());
    }
    {
        SCOPED_TRACE("the system's frame draws its own buttons");
        BalloonRecorder balloons;
        Buttons b;
        FrameWorld::set(SETTING_ID_BALLOON_HELP_CAPTIONS, Var(true));
        const Point c = b.centre_of(FRAME_PART_CLOSE);
        b.w.custom_frame_set(false);
        b.w.nc_hover_update(c.x, c.y, FRAME_PART_CLOSE);
        EXPECT_TRUE(BalloonRecorder::requests().empty());
    }
}

TEST(WindowNcMouse, TheWindowIsLeftOnlyOnceItsBalloonHasGone)
{
    Buttons b;
    b.move_to(b.centre_of(FRAME_PART_CLOSE));
    ASSERT_TRUE(b.w.mouse_tracked);
    static WindowBase* showing = nullptr;
    showing = &b.w;
    balloon_help_owner_set([] { return showing; });
    pf_input_mouse_move(5, 5);
    b.w.mouse_leave_tick();
    EXPECT_TRUE(b.w.mouse_tracked) << "a balloon still up";
    showing = nullptr;
    b.w.mouse_leave_tick();
    EXPECT_FALSE(b.w.mouse_tracked);
    balloon_help_owner_set(nullptr);
}

TEST(WindowNcMouse, AWindowHoldingTheCaptureIsNotLeft)
{
    Buttons b;
    b.move_to(b.centre_of(FRAME_PART_CLOSE));
    ASSERT_TRUE(b.w.mouse_tracked);
    pf_set_capture(b.w.hwnd);
    // Off the window, but every move is still the window's.
    pf_input_mouse_move(5, 5);
    b.w.mouse_leave_tick();
    EXPECT_TRUE(b.w.mouse_tracked);
    // The capture let go: the next check finds the pointer gone.
    pf_release_capture();
    b.w.mouse_leave_tick();
    EXPECT_FALSE(b.w.mouse_tracked);
}

TEST(WindowNcMouse, EnlargeShrinkAndTheCaptionIcon)
{
    struct Case {
        const char* note;
        int32_t code;
        bool maximized;
        bool alt;
        bool handled;
        Rect rect;          // the window rectangle afterwards (inclusive)
        const char* calls;  // "icon" stands for the window menu at the icon
    } cases[] = {
        {"enlarge: 5 % of the size on every side", FRAME_PART_ENLARGE, false, false, true, Rect(84, 88, 435, 351), ""},
        {"shrink: 5 % off every side", FRAME_PART_SHRINK, false, false, true, Rect(116, 112, 403, 327), ""},
        {"shrink a maximised window: restored", FRAME_PART_SHRINK, true, false, true, Rect(100, 100, 419, 339),
         "maximize 0 32"},
        {"the icon opens the window menu below it", FRAME_PART_ICON, false, false, true, Rect(100, 100, 419, 339),
         "icon"},
        {"not while Alt is held", FRAME_PART_ICON, false, true, false, Rect(100, 100, 419, 339), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Buttons b;
        if (c.maximized)
            b.w.flags_set(WINDOW_MAXIMIZED);
        uint8_t keys[256] = {};
        keys[PF_VK_MENU] = c.alt ? 0x80 : 0;
        pf_set_keyboard_state(keys);
        EXPECT_EQ(b.w.nc_action(c.code, 0, 0), c.handled);
        keys[PF_VK_MENU] = 0;
        pf_set_keyboard_state(keys);
        b.w.flags_clear(WINDOW_MAXIMIZED);
        EXPECT_EQ(b.w.rect_get(), c.rect);
        std::string expected = c.calls;
        if (expected == "icon") {
            const Point at = b.w.screen_of(b.w.caption_icon_rect.left, b.w.caption_icon_rect.bottom + 1);
            expected = "window menu " + std::to_string(at.x) + "," + std::to_string(at.y);
        }
        EXPECT_EQ(b.w.joined(), expected);
    }
}

// The menu bar's items under the mouse: the item under it is made hot; with
// a menu of the bar open, sliding onto another item opens that one instead.
class MenuBarWindow : public FrameWindow {
public:
    int32_t item_under = -1;
    bool bar_popup_open = false;
    int32_t menu_bar_item_at(Point) const override { return item_under; }
    bool menu_bar_popup_open() const override { return bar_popup_open; }
};

TEST(WindowNcMouse, HoverOverTheMenuBarMovesTheHotItem)
{
    FrameWorld world;
    MenuBarWindow w;
    w.menus_set({"File", "Edit", "View"});
    ASSERT_TRUE(w.make(100, 100, 400, 200, 4));
    ASSERT_TRUE(w.frame_nc_paint());
    const Point on_bar((w.menu_bar_rect.left + w.menu_bar_rect.right) / 2, (w.menu_bar_rect.top + w.menu_bar_rect.bottom) / 2);
    ASSERT_EQ(w.hit_test(on_bar.x, on_bar.y), FRAME_PART_MENU_BAR);
    static int closes = 0;
    closes = 0;
    popup_menu_close_set([] { ++closes; });

    w.item_under = 1;
    w.on_nc_mouse_move(on_bar.x, on_bar.y);
    EXPECT_EQ(w.menu_bar_hot, 1);
    EXPECT_EQ(closes, 0);
    // Off the bar with no menu open: nothing is hot.
    w.on_nc_mouse_move(160, 10 + caption_height_get() / 2);
    EXPECT_EQ(w.menu_bar_hot, -1);
    // A menu of the bar is open on item 1; the mouse slides onto item 2.
    w.menu_bar_hot = 1;
    w.bar_popup_open = true;
    w.item_under = 2;
    FrameWorld::pump();
    w.on_nc_mouse_move(on_bar.x + 1, on_bar.y);
    EXPECT_EQ(closes, 1) << "the open menu closes";
    EXPECT_EQ(w.menu_bar_hot, 2);
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, w.hwnd, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE));
    EXPECT_EQ(pf_loword(m.wparam), 11419) << "the new item's menu opens next";
    EXPECT_EQ(m.lparam, 2);
    popup_menu_close_set(nullptr);
}

// A window that says when the system's move or size loop begins.
class DragWindow : public FrameWindow {
public:
    std::atomic<bool> in_loop{false};
    void on_enter_size_move() override { in_loop = true; }
};

// Without a window manager to take it, a drag of the caption or of a border
// runs the layer's own loop: the window follows the pointer until the button
// comes up. The pointer is moved from a second thread, as the user's hand
// would, once the loop runs.
TEST(WindowNcMouse, DraggingTheCaptionMovesTheWindowAndABorderSizesIt)
{
    struct Case {
        const char* note;
        int x, y; // where the drag starts, window coordinates
        int dx, dy;
        PfRect expected; // from the window at (100, 100), 320 x 240
    } cases[] = {
        {"the caption moves it", 160, 10, 40, 25, {140, 125, 460, 365}},
        {"the right border widens it", 318, 120, 30, 9, {100, 100, 450, 340}},
        {"the bottom-left corner", 1, 238, -20, 15, {80, 100, 420, 355}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        FrameWorld world;
        DragWindow w;
        ASSERT_TRUE(w.make(100, 100, 320, 240, 4));
        ASSERT_TRUE(w.frame_nc_paint());
        const Point from = w.screen_of(c.x, c.y);
        pf_input_mouse_move(from.x, from.y);
        FrameWorld::pump();
        std::atomic<bool> let_go{false};
        std::thread hand([&] {
            while (!w.in_loop)
                std::this_thread::yield();
            pf_input_mouse_move(from.x + c.dx / 2, from.y + c.dy / 2);
            pf_input_mouse_move(from.x + c.dx, from.y + c.dy);
            pf_input_mouse_button(PF_VK_LBUTTON, false);
            let_go = true;
        });
        pf_input_mouse_button(PF_VK_LBUTTON, true);
        FrameWorld::pump();
        // Without a loop the hand is let go all the same.
        const bool looped = w.in_loop.exchange(true);
        // The loop ends once it sees the button up, which can be before the
        // release has found its window: that hit test is sent to this
        // thread, which must go on answering until the hand is done.
        while (!let_go) {
            FrameWorld::pump();
            std::this_thread::yield();
        }
        hand.join();
        EXPECT_TRUE(looped);
        FrameWorld::pump();
        PfRect r{};
        ASSERT_TRUE(pf_get_window_rect(w.hwnd, &r));
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(WindowNcMouse, AReleaseTheWindowNeverSawEndsTheDrag)
{
    // Pressed on the caption, moved off every window and released there
    // before the drag began: the release reaches no window, and the drag
    // ends all the same instead of waiting for it.
    FrameWorld world;
    DragWindow w;
    ASSERT_TRUE(w.make(100, 100, 320, 240, 4));
    ASSERT_TRUE(w.frame_nc_paint());
    const Point on_caption = w.screen_of(160, 10);
    pf_input_mouse_move(on_caption.x, on_caption.y);
    FrameWorld::pump();
    pf_input_mouse_button(PF_VK_LBUTTON, true);
    pf_input_mouse_move(1500, 900);
    pf_input_mouse_button(PF_VK_LBUTTON, false);
    FrameWorld::pump();
    EXPECT_TRUE(w.in_loop);
    EXPECT_EQ(pf_get_capture(), 0) << "the drag gave the mouse back";
    PfRect r{};
    ASSERT_TRUE(pf_get_window_rect(w.hwnd, &r));
    EXPECT_EQ(r.left, 100) << "moves the window never saw move nothing";
}

} // namespace
} // namespace kx
