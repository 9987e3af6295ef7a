// The scrollbar and slider on a headless window with the test clock: its
// value rules, notches, presses and their repeats, the thumb drag, keys,
// wheels, the owner's offer and the notifications, the factory, the
// diagnostics, the hover fade and the focus blink.

#include "tests/controls/control_world.h"

#include "controls/kx_scrollbar.h"
#include "core/values/kx_var.h"
#include "platform/win/pf_win_metrics.h"
#include "system/input/kx_input.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kx {
namespace {

using call_notes::note;

// An owner that writes down what its scrollbar tells it and takes the
// actions a test names.
class RecordingOwner : public Control {
public:
    // An empty list, the initial state, declines every offer, so the scrollbar carries out its
    // action itself.
    std::vector<int> takes;
    bool scroll_action_offer(Control*, int action) override
    {
        // The offer is written down before the search, so the log shows declined and taken offers
        // alike.
        note("offer " + std::to_string(action));
        for (int t : takes) {
            if (t == action)
                return true;
        }
        return false;
    }
    void scrollbar_changed(Control*, int v) override { note("changed " + std::to_string(v)); }
};

// put_vertical gives the geometry most numbers below rest on. Edges are inclusive: the back arrow
// is y 10..25, the track 26..193 (168 pixels) and the forward arrow 194..209.
class ScrollbarTest : public ControlWorldTest {
public:
    // A vertical scrollbar 16 pixels wide, 200 high: arrows of 16, a track
    // of 168.
    void put_vertical(ScrollbarControl& s) { put(s, Rect(10, 10, 25, 209)); }
    // The middle of a rectangle.
    static Point middle(const Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // A click: down and up at the point with the modifiers.
    static void click(ScrollbarControl& s, Point p, uint32_t flags = 0)
    {
        s.mouse_down(p.x, p.y, flags);
        s.mouse_up(p.x, p.y, flags);
    }
};

TEST_F(ScrollbarTest, DefaultsAndTheThumbOfAPlainScrollbar)
{
    ScrollbarControl s;
    EXPECT_EQ(s.type_get(), CONTROL_TYPE_SCROLLBAR);
    EXPECT_EQ(s.range_min, 0);
    EXPECT_EQ(s.range_max, 100);
    EXPECT_EQ(s.value, 0);
    EXPECT_EQ(s.line_distance, 1);
    EXPECT_EQ(s.page_distance, 10);
    EXPECT_EQ(s.button_size, -1);
    // With a button size of -1 no view length is taken off the range, so the last start is the
    // maximum itself.
    EXPECT_EQ(s.last_start(), 100);
    EXPECT_EQ(s.wheel_mode, 2);
    EXPECT_TRUE(s.flag_test(CONTROL_UNFOCUSABLE));
    EXPECT_TRUE(s.flag_test(CONTROL_LAYOUT_FILL)) << "vertical";
    EXPECT_EQ(s.hot_tracking_get(), 2u);
    EXPECT_TRUE(s.is_vertical_scrollbar());

    put_vertical(s);
    EXPECT_EQ(s.arrow_back_rect, Rect(10, 10, 25, 25));
    EXPECT_EQ(s.arrow_forward_rect, Rect(10, 194, 25, 209));
    EXPECT_EQ(s.track_rect, Rect(10, 26, 25, 193));
    int start = -1, length = -1;
    // The start is measured from the beginning of the track, not in window coordinates: 0 here
    // means y 26.
    s.thumb_geometry(s.track_rect, start, length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 16) << "as long as the scrollbar is thick";
    s.value_set(100, false);
    s.thumb_geometry(s.track_rect, start, length);
    EXPECT_EQ(start, 168 - 16) << "the last start puts the thumb at the end";

    s.vertical_set(false);
    EXPECT_TRUE(s.is_horizontal_scrollbar()) << "the base reads the orientation through the virtual";
    EXPECT_FALSE(s.flag_test(CONTROL_LAYOUT_FILL));
}

TEST_F(ScrollbarTest, ConfigureClampsTheValueToTheLastStart)
{
    ScrollbarControl s;
    put_vertical(s);
    s.configure(0, 99, 10, 95);
    EXPECT_EQ(s.range_min, 0);
    EXPECT_EQ(s.range_max, 99);
    EXPECT_EQ(s.button_size, 10);
    // There are 100 positions and the view covers 10 of them, so a start of 90 shows 90..99. The
    // requested 95 would run past the end.
    EXPECT_EQ(s.value, 90) << "99 - 10 + 1";

    struct Row {
        const char* note;
        int32_t max, button, value;
        int32_t want_min, want_button, want_value;
    };
    // Row one: the maximum -5 pulls the minimum down, which leaves one position, so the button
    // size 3 becomes 1 and the value -5. Row two: 0..9 has 10 positions, so 50 is cut to 10, the
    // last start is 0 and the value 5 falls to 0. Row three: a button size of 1 makes the last
    // start 9, which caps 20.
    const Row rows[] = {
        {"a negative maximum is the minimum too", -5, 3, 0, -5, 1, -5},
        {"the button size is cut to the positions", 9, 50, 5, 0, 10, 0},
        {"a button size below 1 becomes 1", 9, 0, 20, 0, 1, 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        s.configure(0, r.max, r.button, r.value);
        EXPECT_EQ(s.range_min, r.want_min);
        EXPECT_EQ(s.range_max, r.max);
        EXPECT_EQ(s.button_size, r.want_button);
        EXPECT_EQ(s.value, r.want_value);
    }
}

TEST_F(ScrollbarTest, NotchesSnapTheValueAndShapeTheTrack)
{
    ScrollbarControl s;
    s.notches_set(4);
    // Four inner stops cut 0..100 into five steps of 20, and the line distance is one more than a
    // step. The surplus vanishes in the snapping: 40 + 21 = 61 snaps to 60. A page is two lines,
    // so 40 + 42 = 82 snaps to 80.
    EXPECT_EQ(s.line_distance, 21);
    EXPECT_EQ(s.page_distance, 42);
    EXPECT_TRUE(s.scroll_flags & SCROLL_NOTCHED);
    EXPECT_TRUE(s.scroll_flags & SCROLL_LEAP_TO_CLICK);
    EXPECT_TRUE(s.flag_test(CONTROL_TRANSPARENT));
    // The value goes to the nearest multiple of 20: 9 falls back to 0, 11 rises to 20, and 69 is 9
    // from 60 but 11 from 80. 50 lies exactly between 40 and 60 and goes up.
    const std::map<int, int> snaps = {{0, 0}, {9, 0}, {11, 20}, {33, 40}, {50, 60}, {69, 60}, {85, 80}, {95, 100}, {100, 100}};
    for (const auto& [given, want] : snaps) {
        SCOPED_TRACE(given);
        s.value_set(given, false);
        EXPECT_EQ(s.value, want);
    }
    s.value_set(40, false);
    s.action_run(SCROLL_LINE_FORWARD);
    EXPECT_EQ(s.value, 60) << "a line is one notch";

    // The outline: a V at each inner stop on both long edges.
    s.vertical_set(false);
    // The track is 200 pixels long and 18 thick, since both edges count.
    const Rect track(0, 0, 199, 17);
    auto depths = [&](int n) {
        s.notches_set(n);
        Vector<Point> outline;
        s.track_outline(track, outline);
        std::vector<int> out; // how deep each V on the top edge reaches
        for (int i = 0; i < outline.count; ++i) {
            const Point& p = *outline.get(i);
            // Points on the top edge itself are skipped, and the upper limit, 17 / 2 + 1 = 9,
            // keeps out the points that belong to the bottom edge. A doubled notch at depth 6
            // still passes.
            if (p.y > track.top && p.y < track.bottom / 2 + 1)
                out.push_back(p.y - track.top);
        }
        return out;
    };
    EXPECT_EQ(depths(4), (std::vector<int>{3, 3, 3, 3})) << "(18 / 2) / 3 deep, none doubled";
    EXPECT_EQ(depths(3), (std::vector<int>{3, 6, 3})) << "an odd count doubles the middle notch";
    // Zero notches turns the slider back into a plain scrollbar, so the flags that notches_set(4)
    // switched on have to be cleared as well.
    s.notches_set(0);
    EXPECT_FALSE(s.scroll_flags & SCROLL_NOTCHED);
    EXPECT_FALSE(s.flag_test(CONTROL_TRANSPARENT));
}

TEST_F(ScrollbarTest, ASliderLeapsToTheClickedPoint)
{
    ScrollbarControl s;
    put(s, Rect(10, 10, 209, 25));
    s.vertical_set(false);
    s.notches_set(4);
    // The track is read after the orientation and the notches are set, because both can change its
    // shape.
    const Rect t = s.track_rect;
    const int length = t.right - t.left + 1;
    struct Row {
        const char* note;
        double at; // share of the track
        int32_t want;
    };
    const Row rows[] = {{"three quarters snaps to 80", 0.75, 80}, {"a tenth snaps back to 0", 0.1, 0}, {"0.15 snaps to 20", 0.15, 20}, {"the far end", 0.999, 100}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The cast rounds down, so a share below 1 stays on the track: with a length of 200, 0.999
        // gives offset 199, the last pixel.
        const int x = t.left + int(length * r.at);
        s.mouse_down(x, 17, 0);
        EXPECT_EQ(s.value, r.want) << "at once, on the press";
        EXPECT_EQ(s.pressed_part, SCROLL_NONE) << "no press remains";
        // The press has already done the work, so the release must not move the value a second
        // time.
        s.mouse_up(x, 17, 0);
        EXPECT_EQ(s.value, r.want);
    }
}

TEST_F(ScrollbarTest, PressesClicksAndModifiers)
{
    struct Row {
        const char* note;
        int32_t start;
        const char* where; // back, forward, behind (the track behind the thumb)
        uint32_t flags;
        int32_t want;
    };
    // The expected values follow from the defaults: range 0..100, a line of 1 and a page of 10.
    // Shift behind the thumb gives 5 * 10 = 50. The last two rows are combinations without an
    // action, and the value stays.
    const Row rows[] = {
        {"a click on the forward arrow is a line", 0, "forward", 0, 1},
        {"a click on the back arrow is a line back", 50, "back", 0, 49},
        {"Ctrl+click on the forward arrow goes to the maximum", 0, "forward", MOUSE_CTRL, 100},
        {"Ctrl+click on the back arrow goes to the minimum", 50, "back", MOUSE_CTRL, 0},
        {"Shift+click on an arrow is a page", 0, "forward", MOUSE_SHIFT, 10},
        {"a click behind the thumb is a page", 0, "behind", 0, 10},
        {"Shift+click behind the thumb is five pages", 0, "behind", MOUSE_SHIFT, 50},
        {"Alt+click does nothing", 0, "forward", MOUSE_ALT, 0},
        {"Shift+Ctrl+click does nothing", 0, "forward", MOUSE_SHIFT | MOUSE_CTRL, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new scrollbar for each row keeps the value and the press state of one row out of the
        // next.
        ScrollbarControl s;
        put_vertical(s);
        s.value_set(r.start, false);
        const std::string where = r.where;
        Point p = where == "back" ? middle(s.arrow_back_rect) : middle(s.arrow_forward_rect);
        // At value 0 the thumb covers y 26..41, so y 191 is on the bare track well behind it.
        if (where == "behind")
            p = Point(17, s.track_rect.bottom - 2);
        s.mouse_down(p.x, p.y, r.flags);
        // This is the opposite of the slider, which moves on the press. Here the value must wait,
        // so that the release can still decide whether the click counts.
        EXPECT_EQ(s.value, r.start) << "a press acts on its release";
        s.mouse_up(p.x, p.y, r.flags);
        EXPECT_EQ(s.value, r.want);
        EXPECT_EQ(s.pressed_part, SCROLL_NONE);
        EXPECT_EQ(w.capture_control_get(), nullptr) << "the release ends the capture";
    }
}

TEST_F(ScrollbarTest, AReleaseFarFromThePressDoesNothing)
{
    ScrollbarControl s;
    put_vertical(s);
    const Point p = middle(s.arrow_forward_rect);
    s.mouse_down(p.x, p.y, 0);
    // The press is at y 201 and the release at y 161. At 96 dots an inch a tenth of an inch is
    // under 10 pixels, so 40 is clearly outside.
    s.mouse_up(p.x, p.y - 40, 0);
    EXPECT_EQ(s.value, 0) << "more than a tenth of an inch away";
}

TEST_F(ScrollbarTest, AHeldArrowRepeatsFrom200MsAndItsReleaseAddsNothing)
{
    ScrollbarControl s;
    // This bar is shorter than put_vertical's, so that its forward arrow, y 144..159, lies inside
    // the client area and the pointer can be put on it.
    put(s, Rect(10, 10, 25, 159));
    const Point p = middle(s.arrow_forward_rect);
    // The simulated pointer and button are set before the window is told of the press, because the
    // repeat depends on where the pointer is and must agree with the message.
    pointer_to(p.x, p.y);
    button(true);
    w.controls_mouse_button(p.x, p.y, 0);
    ASSERT_EQ(s.pressed_part, SCROLL_LINE_FORWARD) << "the window routed the press";
    {
        Point at;
        // These checks guard the setup: if the pointer were outside the client area or the button
        // read as up, the missing repeats below would point at the wrong cause.
        ASSERT_TRUE(w.cursor_position_get(at)) << "the client area is 200 high";
        EXPECT_EQ(at, p);
        EXPECT_TRUE(mouse_primary_down());
    }
    EXPECT_EQ(s.value, 0);
    // Two waits come to 160 ms, still short of 200. The third reaches 240 and makes the first
    // step, and each further 80 ms on the arrow adds one more.
    wait(80);
    wait(80);
    EXPECT_EQ(s.value, 0) << "no repeat before 200 ms";
    wait(80);
    EXPECT_EQ(s.value, 1);
    wait(80);
    EXPECT_EQ(s.value, 2);
    // y 28 is on the track, off the arrow. The press is still held, so the repeat pauses and goes
    // on when the pointer returns.
    pointer_to(p.x, s.track_rect.top + 2);
    wait(80);
    EXPECT_EQ(s.value, 2) << "the pointer left the arrow: no repeat";
    pointer_to(p.x, p.y);
    wait(80);
    EXPECT_EQ(s.value, 3);
    button(false);
    // The release arrives marked as a click, which on its own would be worth a line. Since the
    // repeat has already moved the value, it must not count again.
    w.controls_mouse_button(p.x, p.y, MOUSE_RELEASE | MOUSE_CLICK);
    EXPECT_EQ(s.value, 3) << "the release after a repeat adds nothing";
    EXPECT_EQ(s.pressed_part, SCROLL_NONE);
    wait(80);
    EXPECT_EQ(s.value, 3);
    // The request for repeats has to go with the press, or the window would be left with a repeat
    // wish for a part nobody holds.
    EXPECT_FALSE(s.window_requests_get() & CONTROL_REQUEST_REPEAT);
}

TEST_F(ScrollbarTest, TheThumbFollowsTheDrag)
{
    ScrollbarControl s;
    put_vertical(s);
    // A plain scrollbar: the thumb moves over 168 - 16 pixels for 101
    // positions.
    const Point grip = middle(s.thumb_rect_get());
    s.mouse_down(grip.x, grip.y, 0);
    ASSERT_EQ(s.pressed_part, SCROLL_THUMB);
    // The middle of 26..41 rounds down to 33, and 33 - 26 = 7. This offset keeps the thumb from
    // jumping under the pointer when the drag begins.
    EXPECT_EQ(s.drag_offset, 7) << "the thumb is 26..41";
    EXPECT_EQ(w.capture_control_get(), &s);
    s.mouse_move(grip.x, grip.y + 76, 8);
    // The exact result is 50.5, and the fraction is dropped.
    EXPECT_EQ(s.value, 50) << "76 * 101 / 152";
    // Moves far beyond either end are held to the range, 100 here and 0 below.
    s.mouse_move(grip.x, grip.y + 500, 8);
    EXPECT_EQ(s.value, 100);
    s.mouse_move(grip.x, grip.y - 500, 8);
    EXPECT_EQ(s.value, 0);
    // The position would give 50 again, but the last argument 0 says that the button is up. The
    // drag ends first and the value stays 0.
    s.mouse_move(grip.x, grip.y + 76, 0);
    EXPECT_EQ(s.pressed_part, SCROLL_NONE) << "a move without the button ends the drag";
    EXPECT_EQ(s.value, 0);

    // With a button size the whole track counts.
    s.configure(0, 99, 10, 0);
    const Point grip2 = middle(s.thumb_rect_get());
    s.mouse_down(grip2.x, grip2.y, 0);
    s.mouse_move(grip2.x, grip2.y + 84, 8);
    EXPECT_EQ(s.value, 50) << "84 * 100 / 168";
    s.mouse_up(grip2.x, grip2.y + 84, 0);
    // The release ends the drag without computing the value anew or counting as a click on the
    // track.
    EXPECT_EQ(s.value, 50);
}

TEST_F(ScrollbarTest, TheWheelAndItsReversal)
{
    struct Row {
        const char* note;
        int32_t mode;
        bool reversed;
        double delta;
        int32_t want;
    };
    // All rows start at 50. A mode picks the unit that delta is multiplied by: two notches in mode
    // 0 give 50 + 2, one in mode 2 gives 50 + 3 and one in mode 4 gives 50 + 10.
    const Row rows[] = {
        {"a notch forward is a line distance", 2, false, 1.0, 53},
        {"reversed it goes back", 2, true, 1.0, 47},
        {"a notch back", 2, false, -1.0, 47},
        {"mode 0 counts notches", 0, false, 2.0, 52},
        {"mode 4 counts pages", 4, false, 1.0, 60},
        {"mode 1: the system's wheel lines", 1, false, 1.0, 50 + int32_t(wheel_scroll_lines())},
        {"an unknown mode does nothing", 9, false, 1.0, 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ScrollbarControl s;
        put_vertical(s);
        // A line distance of 3 tells the modes apart: with the default 1, counting notches and
        // counting lines would give the same value.
        s.line_distance = 3;
        s.wheel_mode = r.mode;
        if (r.reversed)
            s.scroll_flags |= SCROLL_WHEEL_REVERSED;
        s.value_set(50, false);
        // The wheel is reported as handled in each row, even for the unknown mode that moves
        // nothing.
        EXPECT_TRUE(s.mouse_wheel(Point(15, 100), r.delta));
        EXPECT_EQ(s.value, r.want);
    }
    ScrollbarControl slider;
    put_vertical(slider);
    slider.notches_set(4);
    slider.value_set(40, false);
    // The line distance is 21 here, so 40 + 21 = 61 snaps to 60. The tilt below goes back the same
    // way: 60 - 21 = 39 snaps to 40.
    slider.mouse_wheel(Point(15, 100), 1.0);
    EXPECT_EQ(slider.value, 60) << "a slider moves one notch a wheel notch";
    slider.vertical_set(false);
    slider.mouse_hwheel(Point(15, 100), -1.0, 0);
    EXPECT_EQ(slider.value, 40) << "the tilt is a line";
}

TEST_F(ScrollbarTest, KeysMoveTheValue)
{
    struct Row {
        const char* note;
        uint32_t key, modifiers;
        int32_t want;
        bool handled;
    };
    // The distances are the defaults, a line of 1 and a page of 10, so from 50 a page leads to 40
    // or 60. PgUp and PgDn with a modifier go to the end of the range, while an arrow key with
    // Ctrl or Shift moves a page.
    const Row rows[] = {
        {"Home", KEY_HOME, 0, 0, true},
        {"Shift+Home is taken and moves nothing", KEY_HOME, KEY_MOD_SHIFT, 50, true},
        {"End", KEY_END, 0, 100, true},
        {"PgUp", KEY_PAGE_UP, 0, 40, true},
        {"Ctrl+PgUp", KEY_PAGE_UP, KEY_MOD_CTRL, 0, true},
        {"PgDn", KEY_PAGE_DOWN, 0, 60, true},
        {"Shift+PgDn", KEY_PAGE_DOWN, KEY_MOD_SHIFT, 100, true},
        {"Up", KEY_UP, 0, 49, true},
        {"Left", KEY_LEFT, 0, 49, true},
        {"Ctrl+Up is a page", KEY_UP, KEY_MOD_CTRL, 40, true},
        {"Down", KEY_DOWN, 0, 51, true},
        {"Shift+Right is a page", KEY_RIGHT, KEY_MOD_SHIFT, 60, true},
        {"Alt+Down is not ours", KEY_DOWN, KEY_MOD_ALT, 50, false},
        {"another key is not ours", 'a', 0, 50, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The scrollbar is not placed in a window: the keys need nothing but its value, range and
        // distances.
        ScrollbarControl s;
        s.value_set(50, false);
        // Handled and moved are separate answers. Shift+Home returns true with the value still 50,
        // while Alt+Down returns false, which leaves the key to others.
        EXPECT_EQ(s.key_down(r.key, r.modifiers), r.handled);
        EXPECT_EQ(s.value, r.want);
    }
}

TEST_F(ScrollbarTest, TheOwnerIsOfferedTheActionThenTheOwnerAndTheWindowHear)
{
    RecordingOwner owner;
    ScrollbarControl s;
    put(owner, Rect(10, 10, 200, 209));
    put_vertical(s);
    // Being a subcontrol is what makes the owner the one that gets offers and changes.
    owner.subcontrol_add(&s);

    s.action_run(SCROLL_LINE_FORWARD);
    // The order matters: the offer comes before the value changes, so that the owner can still
    // claim it, and the news goes to the owner before the window.
    EXPECT_EQ(joined(), "offer 3 changed 1 window.scrollbar");
    log.clear();

    // In the log these two actions appear as 3 and 13.
    owner.takes = {SCROLL_LINE_FORWARD, SCROLL_WHEEL_FORWARD};
    s.action_run(SCROLL_LINE_FORWARD);
    EXPECT_EQ(s.value, 1) << "an owner that takes the action leaves the value";
    s.mouse_wheel(Point(15, 100), 1.0);
    EXPECT_EQ(s.value, 1);
    // A taken action ends with the offer: no change is reported, because the scrollbar did not
    // move itself.
    EXPECT_EQ(joined(), "offer 3 offer 13");
    log.clear();

    s.action_run(SCROLL_TO_MAX);
    EXPECT_EQ(joined(), "changed 100 window.scrollbar") << "the ends are not offered";
    log.clear();
    s.value_set(100, true);
    EXPECT_EQ(joined(), "") << "no change, no news";
    // This also moves the value away from 6, so that the set below is a real change and is
    // reported.
    s.value_set(5, false);
    EXPECT_EQ(joined(), "") << "a silent set";

    // The window's own scrollbars go to its scroll handling.
    w.vertical_scrollbar = &s;
    s.value_set(6, true);
    // For the window's own bar the window hears a scroll with its direction in place of the
    // general scrollbar news. The owner is still told first.
    EXPECT_EQ(joined(), "changed 6 window.scrolled v");
    // The window deletes its own scrollbars, and this one lives on the stack, so it must be
    // unhooked before the test ends.
    w.vertical_scrollbar = nullptr;
}

// A window's own scrollbars, made by the factory: placed along the bottom
// and the right edge of the content area as thick as the system's bars, left
// out of the layout rectangle, and deleted with the window (ASan sees a
// leak or a double delete).
TEST_F(ScrollbarTest, TheWindowsOwnScrollbarsSitAlongItsEdgesAndGoWithIt)
{
    // The window is on the heap because the test ends by deleting it, which is what has to free
    // the two bars.
    auto* own = new RecordingWindow;
    ASSERT_NE(native_attach(*own), HWND(0));
    pf_set_window_pos(own->hwnd, 0, 0, 0, 300, 200, PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    own->horizontal_scrollbar = control_create_by_type(CONTROL_TYPE_SCROLLBAR);
    own->vertical_scrollbar = control_create_by_type(CONTROL_TYPE_SCROLLBAR);
    ASSERT_NE(own->horizontal_scrollbar, nullptr);
    ASSERT_NE(own->vertical_scrollbar, nullptr);
    own->horizontal_scrollbar->vertical_set(false);
    own->vertical_scrollbar->vertical_set(true);
    // Both bars get the window as parent and are shown before the layout is asked for.
    for (Control* bar : {own->horizontal_scrollbar, own->vertical_scrollbar}) {
        bar->parent_set(own);
        bar->shown_set(true);
    }
    // The content rectangle is made stale, so that the next read works it out with the bars in
    // place.
    own->content_rect_invalidate();
    const Rect content = own->content_rect_get();
    const int thick_h = pf_get_system_metrics(PF_SM_CYHSCROLL);
    const int thick_v = pf_get_system_metrics(PF_SM_CXVSCROLL);
    ASSERT_GT(thick_h, 0);
    Rect h, v;
    own->horizontal_scrollbar->rect_get(h);
    own->vertical_scrollbar->rect_get(v);
    // With content 0..299 by 0..199 and bars 17 thick, the horizontal bar is x 0..282, y 183..199
    // and the vertical one x 283..299, y 0..182. The corner where they would meet belongs to
    // neither.
    EXPECT_EQ(h, Rect(content.left, content.bottom - thick_h + 1, content.right - thick_v, content.bottom));
    EXPECT_EQ(v, Rect(content.right - thick_v + 1, content.top, content.right, content.bottom - thick_h));
    const Rect layout = own->layout_rect_get();
    EXPECT_LT(layout.right, v.left) << "the layout leaves the vertical bar out";
    EXPECT_LT(layout.bottom, h.top) << "and the horizontal one";

    // The range is set first and the log cleared after it, so the log holds the news of the value
    // alone.
    static_cast<ScrollbarControl*>(own->horizontal_scrollbar)->configure(0, 99, 10, 0);
    log.clear();
    static_cast<ScrollbarControl*>(own->horizontal_scrollbar)->value_set(4, true);
    EXPECT_EQ(joined(), "window.scrolled h");
    // No bar is deleted here by hand: the window owns them, and a second delete would be a double
    // free.
    delete own;
}

TEST_F(ScrollbarTest, TheFactoryMakesAndCopiesScrollbars)
{
    Control* made = control_create_by_type(CONTROL_TYPE_SCROLLBAR);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type_get(), CONTROL_TYPE_SCROLLBAR);
    auto* s = static_cast<ScrollbarControl*>(made);
    // The last start is 499 - 50 + 1 = 450, so 120 is kept as given. None of the three values
    // checked in the copy is a default that a fresh scrollbar would show too.
    s->configure(0, 499, 50, 120);
    s->notches_set(0);
    s->vertical_set(false);
    Control* copy = control_clone(s);
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<ScrollbarControl*>(copy);
    EXPECT_EQ(c->range_max, 499);
    EXPECT_EQ(c->button_size, 50);
    EXPECT_EQ(c->value, 120);
    EXPECT_TRUE(c->is_horizontal_scrollbar());
    // The copy is deleted first and the source after it. Both belong to the caller.
    control_delete(copy);
    control_delete(made);
}

TEST_F(ScrollbarTest, DiagnosticsAndTheVarValue)
{
    ScrollbarControl s;
    s.configure(0, 99, 10, 95);
    String text;
    s.diagnostic_text_append(text);
    // The value shows as 90, since configure had already cut 95 to the last start.
    EXPECT_TRUE(text.equals_cstr("Value: 90\r\nRange: 0-99\r\nButton size: 10\r\nLine/page distance: 1/10\r\nScrollable: 1"))
        << text.data;
    // A reset leaves the range 0..0, so nothing can be scrolled. The button size returns to -1,
    // and the line and page distances read 1 and 10.
    s.reset();
    text.clear();
    s.diagnostic_text_append(text);
    EXPECT_TRUE(text.equals_cstr("Value: 0\r\nRange: 0-0\r\nButton size: -1\r\nLine/page distance: 1/10\r\nScrollable: 0"))
        << text.data;

    ScrollbarControl v;
    // This is the overload that takes a Var, by which a value is set without knowing the control's
    // type. It has no notify argument.
    v.value_set(Var(42));
    Var got;
    v.value_get(got);
    EXPECT_EQ(got.as_int(), 42);
    v.default_value_set(Var(42));
    EXPECT_TRUE(v.is_default());
    // The value is 42 already, so success does not mean that something changed.
    EXPECT_TRUE(v.value_set(Var(42))) << "always reports success";
}

TEST_F(ScrollbarTest, HoverFadesAndTheFocusBlinksOnTheClock)
{
    ScrollbarControl s;
    put_vertical(s);
    s.hot_set(true);
    EXPECT_EQ(s.hover_state, SCROLL_HOVER_FADING_IN);
    // The clock stands at 80 ms, inside the fade of 180 ms, and the two waits below bring it to
    // 240.
    wait(80);
    EXPECT_EQ(s.hover_state, SCROLL_HOVER_FADING_IN);
    EXPECT_GT(s.hover_fraction, 0.0);
    wait(80);
    wait(80);
    EXPECT_EQ(s.hover_state, SCROLL_HOVER_HOT) << "after 180 ms";
    // With the fade finished, the scrollbar must stop asking for outline updates, or it would go
    // on being redrawn with nothing to show.
    EXPECT_FALSE(s.window_requests_get() & CONTROL_REQUEST_OUTLINE);
    s.hot_set(false);
    EXPECT_EQ(s.hover_state, SCROLL_HOVER_FADING_OUT);
    // Four waits make 320 ms, past the 250 ms of the fade out.
    for (int i = 0; i < 4; ++i)
        wait(80);
    EXPECT_EQ(s.hover_state, SCROLL_HOVER_NONE) << "after 250 ms";

    s.focus_changed(true);
    // The test calls focus_changed directly instead of moving the focus through the window, so it
    // sets the flag itself.
    s.flags_set(CONTROL_FOCUSED);
    EXPECT_FALSE(s.scroll_flags & SCROLL_BLINK_LIT);
    // Six waits make 480 ms, inside the lit phase that starts at 400. Five more reach 880, in the
    // dark phase that starts at 800.
    for (int i = 0; i < 6; ++i)
        wait(80);
    EXPECT_TRUE(s.scroll_flags & SCROLL_BLINK_LIT) << "lit from 400 ms";
    for (int i = 0; i < 5; ++i)
        wait(80);
    EXPECT_FALSE(s.scroll_flags & SCROLL_BLINK_LIT) << "dark again from 800 ms";
    s.flags_clear(CONTROL_FOCUSED);
    s.focus_changed(false);
    // Losing the focus must leave the blink dark, whatever phase it was in.
    EXPECT_FALSE(s.scroll_flags & SCROLL_BLINK_LIT);
}

TEST_F(ScrollbarTest, ADisabledOrFullScrollbarTakesNoPress)
{
    ScrollbarControl s;
    put_vertical(s);
    s.configure(0, 9, 10, 0);
    // The range has 10 positions and the button size is 10, so the last start is 0 - there is
    // nowhere to go.
    EXPECT_FALSE(s.is_scrollable()) << "the view shows every position";
    const Point p = middle(s.arrow_forward_rect);
    // A full scrollbar still takes the press, so true comes back though no part is pressed. A
    // disabled one returns false below.
    EXPECT_TRUE(s.mouse_down(p.x, p.y, 0));
    EXPECT_EQ(s.pressed_part, SCROLL_NONE);
    s.configure(0, 99, 10, 0);
    s.enabled_set(false);
    EXPECT_FALSE(s.mouse_down(p.x, p.y, 0));
    EXPECT_FALSE(s.mouse_wheel(Point(15, 100), 1.0));
    EXPECT_EQ(s.value, 0);
}

TEST_F(ScrollbarTest, PaintsOnTheWindowSurface)
{
    // Each look (plain, slider, horizontal, pressed) paints without a
    // fault; the pixels are looked at in the screenshots.
    ScrollbarControl plain, slider, across;
    put_vertical(plain);
    put(slider, Rect(40, 10, 239, 33));
    slider.vertical_set(false);
    slider.notches_set(3);
    put(across, Rect(40, 60, 239, 75));
    across.vertical_set(false);
    across.configure(0, 99, 20, 30);
    const Point p = middle(plain.arrow_forward_rect);
    // The press is held while the window paints, so that the pressed look of the arrow is drawn
    // too.
    plain.mouse_down(p.x, p.y, 0);
    pf_invalidate_rect(w.hwnd, nullptr, false);
    pf_update_window(w.hwnd);
    plain.mouse_up(p.x, p.y, 0);
    // The release still counts as a line, which shows that painting left the press alone.
    EXPECT_EQ(plain.value, 1);
}

} // namespace
} // namespace kx
