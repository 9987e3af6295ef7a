// Balloon help on the test clock: when a request comes up and goes down
// (the switch and force, the window's age and BalloonDelay, no waiting,
// the same text, movement, leaving, the timeout, a window just closed),
// which way the pointer points and where its base stays, the icon column,
// the fixed height, and the hooks through which the lower levels reach it.

#include "tests/controls/windows/windows_world.h"

#include "controls/windows/kx_balloon.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_framework.h"
#include "window/kx_window_input.h"

#include "system/gdi/kx_gdi.h"

#include <functional>
#include <string>

namespace kx::windows_test {
namespace {

class Anchor : public AttachedWindow {};

class BalloonTest : public WindowsTest {
public:
    void SetUp() override
    {
        WindowsTest::SetUp();
        balloon_help_install();
        ASSERT_NE(native_attach(anchor), HWND(0));
        pf_show_window(anchor.hwnd, PF_SW_SHOWNORMAL);
        pf_set_active_window(anchor.hwnd);
        pf_set_focus(anchor.hwnd);
        // An anchor window made long ago.
        anchor.created_tick = call_notes::g_clock - 10000;
        button = Rect(300, 300, 379, 323);
        cursor(340, 310);
    }
    void TearDown() override
    {
        balloon_help_uninstall();
        WindowsTest::TearDown();
    }

    static void cursor(int x, int y) { pf_set_cursor_pos(x, y); }
    static void setting(int id, const Var& v) { setting_get(id)->current_value = v; }

    BalloonTip tip(const char* text, uint32_t flags = 0)
    {
        BalloonTip t;
        t.window = &anchor;
        text_store(t.text, text);
        t.anchor = button;
        t.control_rect = button;
        t.flags = flags;
        return t;
    }

    // Moves the clock by ms in 200 ms ticks; the time (from now) at which
    // the balloon was first seen up, -1 when it never was.
    int run_ticks(int ms)
    {
        int first_up = -1;
        for (int t = 200; t <= ms; t += 200) {
            call_notes::g_clock += 200;
            balloon_help_tick();
            if (first_up < 0 && balloon_help_up())
                first_up = t;
        }
        return first_up;
    }

    Anchor anchor;
    Rect button;
};

TEST_F(BalloonTest, WhenARequestComesUp)
{
    struct Row {
        const char* note;
        std::function<void(BalloonTip&)> prepare;
        bool taken;
        int up_at; // ms after the request; -1 never within 3 s
    } rows[] = {
        {"resting mouse, old window: the first tick past BalloonDelay", [](BalloonTip&) {}, true, 200},
        {"switched off: refused", [](BalloonTip&) { setting(SETTING_ID_BALLOON_HELP_ENABLED, Var(false)); }, false, -1},
        {"switched off but forced",
         [](BalloonTip& t) {
             setting(SETTING_ID_BALLOON_HELP_ENABLED, Var(false));
             t.force = true;
         },
         true, 200},
        // The tick sees the mouse move at its first round.
        {"BalloonDelay 1000 after a move",
         [](BalloonTip&) {
             setting(SETTING_ID_BALLOON_DELAY, Var(1000));
             cursor(345, 312);
         },
         true, 1200},
        {"BalloonDelay 1000, the mouse at rest long enough", [](BalloonTip&) { setting(SETTING_ID_BALLOON_DELAY, Var(1000)); }, true, 200},
        {"a window 500 ms old waits to be 2000 ms old",
         [this](BalloonTip&) { anchor.created_tick = call_notes::g_clock - 500; }, true, 1600},
        {"no waiting (0x8) for a young window",
         [this](BalloonTip& t) {
             anchor.created_tick = call_notes::g_clock - 10;
             t.flags |= BALLOON_NO_WAIT;
         },
         true, 200},
        {"the mouse outside the anchor", [](BalloonTip&) { cursor(10, 10); }, true, -1},
        {"the mouse outside, anywhere (0x80)",
         [](BalloonTip& t) {
             cursor(10, 10);
             t.flags |= BALLOON_ANYWHERE;
         },
         true, 400},
        {"the mouse where a window just closed",
         [](BalloonTip&) { balloon_help_mouse_remember(); }, true, -1},
        {"an inactive anchor", [](BalloonTip&) { pf_set_active_window(0); pf_set_focus(0); }, true, -1},
        {"an inactive anchor, shown anyway (0x400)",
         [](BalloonTip& t) {
             pf_set_active_window(0);
             pf_set_focus(0);
             t.flags |= BALLOON_INACTIVE_TOO;
         },
         true, 200},
        {"no text", [](BalloonTip& t) { t.text = String(); }, false, -1},
        {"no window", [](BalloonTip& t) { t.window = nullptr; }, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        setting(SETTING_ID_BALLOON_HELP_ENABLED, Var(true));
        setting(SETTING_ID_BALLOON_DELAY, Var(200));
        anchor.created_tick = call_notes::g_clock - 10000;
        pf_set_active_window(anchor.hwnd);
        pf_set_focus(anchor.hwnd);
        balloon_help_mouse_forget();
        cursor(340, 310);
        // The mouse comes to rest here first.
        run_ticks(1000);
        BalloonTip t = tip("Saves the message.");
        row.prepare(t);
        EXPECT_EQ(balloon_help_show(t), row.taken);
        EXPECT_EQ(balloon_help_timer_running(), row.taken);
        EXPECT_EQ(run_ticks(3000), row.up_at);
        balloon_help_hide();
        EXPECT_FALSE(balloon_help_up());
    }
}

TEST_F(BalloonTest, WhenTheBalloonGoesDown)
{
    struct Row {
        const char* note;
        bool hide_on_move;
        uint32_t flags;
        Point move_to;
        bool stays;
    } rows[] = {
        {"moving inside the anchor keeps it", false, 0, Point(305, 305), true},
        {"moving inside the anchor hides it with HideOnMove", true, 0, Point(305, 305), false},
        {"HideOnMove is not asked with 0x40", true, BALLOON_KEEP_ON_MOVE, Point(305, 305), true},
        {"leaving the anchor hides it", false, 0, Point(10, 10), false},
        {"leaving is allowed with 0x80", false, BALLOON_ANYWHERE, Point(10, 10), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        setting(SETTING_ID_BALLOON_HELP_HIDE_ON_MOVE, Var(row.hide_on_move));
        cursor(340, 310);
        run_ticks(200);
        ASSERT_TRUE(balloon_help_show(tip("Saves the message.", row.flags)));
        ASSERT_EQ(run_ticks(200), 200);
        cursor(row.move_to.x, row.move_to.y);
        run_ticks(400);
        EXPECT_EQ(balloon_help_up(), row.stays);
        balloon_help_hide();
    }
    // Onto the balloon itself: it stays.
    setting(SETTING_ID_BALLOON_HELP_HIDE_ON_MOVE, Var(false));
    cursor(340, 310);
    ASSERT_TRUE(balloon_help_show(tip("Saves the message.")));
    ASSERT_EQ(run_ticks(400), 400);
    const Rect b = balloon_help_window_get()->rect_get();
    cursor((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    run_ticks(400);
    EXPECT_TRUE(balloon_help_up());
    EXPECT_TRUE(balloon_help_hovered());
    balloon_help_hide();
}

TEST_F(BalloonTest, TheTimeoutAndTheSameText)
{
    setting(SETTING_ID_USE_BALLOON_TIMEOUT, Var(true));
    setting(SETTING_ID_BALLOON_TIMEOUT, Var(15));
    ASSERT_TRUE(balloon_help_show(tip("Saves the message.")));
    ASSERT_EQ(run_ticks(200), 200);
    BalloonHelpWindow* w = balloon_help_window_get();
    const HWND first = w->hwnd_get();
    // The same text for the same window leaves it up: the same native
    // window, no flicker.
    EXPECT_TRUE(balloon_help_show(tip("Saves the message.")));
    EXPECT_EQ(w->hwnd_get(), first);
    EXPECT_TRUE(balloon_help_up());
    // Up 14 800 ms later still; gone at the tick that reaches 15 000.
    run_ticks(14800);
    EXPECT_TRUE(balloon_help_up());
    run_ticks(200);
    EXPECT_FALSE(balloon_help_up());
    EXPECT_FALSE(balloon_help_timer_running());

    // A different text hides the one up and waits for the delay again.
    setting(SETTING_ID_USE_BALLOON_TIMEOUT, Var(false));
    ASSERT_TRUE(balloon_help_show(tip("Saves the message.")));
    ASSERT_EQ(run_ticks(200), 200);
    ASSERT_TRUE(balloon_help_show(tip("Deletes the message.")));
    EXPECT_FALSE(balloon_help_up());
    EXPECT_EQ(run_ticks(400), 200);
    String shown;
    balloon_help_window_get()->text_part().text_get(shown);
    EXPECT_EQ(std::string(shown.data, size_t(shown.length)), "Deletes the message.");
}

TEST_F(BalloonTest, PointerAndShape)
{
    const Rect work = anchor.monitor_work_area_get();
    struct Row {
        const char* note;
        Rect anchor_rect;
        bool points_down;
    } rows[] = {
        {"room below: under the anchor, pointing up", Rect(300, 300, 379, 323), false},
        {"no room below: above it, pointing down",
         Rect(300, work.bottom - 30, 379, work.bottom - 6), true},
        {"at the left edge", Rect(work.left, 200, work.left + 9, 223), false},
        {"at the right edge", Rect(work.right - 9, 200, work.right, 223), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        button = row.anchor_rect;
        cursor((button.left + button.right) / 2, (button.top + button.bottom) / 2);
        run_ticks(200);
        ASSERT_TRUE(balloon_help_show(tip("A balloon with a pointer toward its anchor.")));
        ASSERT_EQ(run_ticks(200), 200);
        BalloonHelpWindow& b = *balloon_help_window_get();
        const Rect r = b.rect_get();
        EXPECT_EQ(b.points_down, row.points_down);
        EXPECT_EQ(row.points_down ? r.bottom < button.top : r.top > button.bottom, true);
        // The pointer's base stays at least half its width inside the
        // outline, and its tip ends at the edge toward the anchor.
        const int32_t w = r.right - r.left;
        EXPECT_GE(b.pointer_base_left, 0);
        EXPECT_LE(b.pointer_base_right, w);
        EXPECT_EQ(b.pointer_tip.y, row.points_down ? r.bottom - r.top : 0);
        // The outline is the window's shape: the corners are cut away, the
        // tip is in.
        HRGN shape = b.region_get();
        ASSERT_NE(shape, HRGN(0));
        EXPECT_FALSE(pf_pt_in_region(shape, 0, 0));
        EXPECT_FALSE(pf_pt_in_region(shape, w, row.points_down ? 0 : r.bottom - r.top));
        // The pointer's middle: a third of the way from its base to its tip.
        const int base_y = row.points_down ? b.pointer_tip.y - 2 * b.line_height() : 2 * b.line_height();
        const int mid_x = (b.pointer_base_left + b.pointer_base_right + b.pointer_tip.x) / 3;
        const int mid_y = (2 * base_y + b.pointer_tip.y) / 3;
        EXPECT_TRUE(pf_pt_in_region(shape, mid_x, mid_y));
        // Beside the pointer, level with its middle, the outline is cut.
        const int beside_x = b.pointer_tip.x < b.pointer_base_left ? b.pointer_base_right + 4 : b.pointer_base_left - 4;
        EXPECT_FALSE(pf_pt_in_region(shape, beside_x, mid_y));
        pf_delete_object(shape);
        // Painted: the outline framed in the border colour at the middle of
        // its left side, the inside filled with the background.
        pf_invalidate_rect(b.hwnd_get(), nullptr, false);
        pf_update_window(b.hwnd_get());
        const int mid = row.points_down ? (r.bottom - r.top - 2 * b.line_height()) / 2
                                        : (r.bottom - r.top + 2 * b.line_height()) / 2;
        uint32_t px[2] = {0, 0};
        ASSERT_TRUE(pf_win_surface_pixels(b.hwnd_get(), PfRect{0, mid, 2, mid + 1}, px));
        EXPECT_EQ(px[0] & 0xFFFFFF, 0x2D2D2Du);
        EXPECT_EQ(px[1] & 0xFFFFFF, 0xFDFDCFu & 0xFFFFFF) << std::hex << px[1];
        balloon_help_hide();
    }
}

TEST_F(BalloonTest, IconColumnAndFixedHeight)
{
    // A glyph without an icon gives an icon column; neither gives none.
    for (const int glyph : {0, 77}) {
        SCOPED_TRACE(glyph);
        BalloonTip t = tip("With or without a picture.");
        t.glyph = glyph;
        ASSERT_TRUE(balloon_help_show(t));
        ASSERT_EQ(run_ticks(200), 200);
        BalloonHelpWindow& b = *balloon_help_window_get();
        Rect text;
        b.text_part().rect_get(text);
        if (glyph) {
            EXPECT_GT(b.icon_rect.right, b.icon_rect.left);
            EXPECT_GT(text.left, b.icon_rect.right);
        } else {
            EXPECT_LT(text.left, b.icon_size());
        }
        balloon_help_hide();
    }
    // Mode 0 with a fixed height of 40: 40 pixels high, one line centred.
    BalloonTip t = tip("One line");
    t.mode = BALLOON_MODE_PLAIN;
    t.fixed_height = 40;
    ASSERT_TRUE(balloon_help_show(t));
    ASSERT_EQ(run_ticks(200), 200);
    BalloonHelpWindow& b = *balloon_help_window_get();
    EXPECT_EQ(height_of(b.rect_get()), 40);
    Rect text;
    b.text_part().rect_get(text);
    EXPECT_NEAR(text.top, 39 - text.bottom, 1);
    EXPECT_EQ(text.bottom - text.top + 1,
              b.text_part().layout_text.line_height() + 2 * b.text_part().border_width_get());
    // A plain rectangle: no outline of its own.
    HRGN shape = b.region_get();
    Rect box;
    if (shape) {
        EXPECT_TRUE(region_box(shape, box));
        EXPECT_EQ(box, Rect(0, 0, width_of(b.rect_get()) - 1, 39));
        pf_delete_object(shape);
    }
}

// A control that hears when its balloon comes down.
class Owned : public Control {
public:
    int hidden = 0;
    void balloon_hidden() override { ++hidden; }
};

TEST_F(BalloonTest, ACaptionButtonsNameComesUpOverIt)
{
    setting(SETTING_ID_BALLOON_HELP_CAPTIONS, Var(true));
    setting(SETTING_ID_SHOW_SIZE_BUTTONS, Var(true));
    setting(SETTING_ID_BALLOON_DELAY, Var(200));
    anchor.custom_frame_set(true);
    anchor.own_border_width = 4;
    pf_set_window_pos(anchor.hwnd, 0, 0, 0, 480, 240,
                      PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE | PF_SWP_FRAMECHANGED);
    struct Row {
        int32_t code;
        bool maximized;
        const char* text;
    } rows[] = {
        {FRAME_PART_CLOSE, false, "Exit"},       {FRAME_PART_MAXIMIZE, false, "Maximize"},
        {FRAME_PART_MINIMIZE, false, "Minimize"}, {FRAME_PART_ENLARGE, false, "Enlarge"},
        {FRAME_PART_SHRINK, false, "Shrink"},    {FRAME_PART_MAXIMIZE, true, "Unmaximize"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.maximized)
            anchor.flags_set(WINDOW_MAXIMIZED);
        anchor.frame_nc_paint();
        PfRect outer{};
        pf_get_window_rect(anchor.hwnd, &outer);
        // From the caption (no tip), where any balloon up goes down.
        cursor(outer.left + 40, outer.top + 10);
        anchor.on_nc_mouse_move(40, 10);
        run_ticks(400);
        ASSERT_FALSE(balloon_help_up());
        // Onto the button; the pointer rests there.
        const Rect& b = anchor.caption_button_rects[row.code - FRAME_PART_CLOSE];
        ASSERT_FALSE(b.is_empty());
        const Point at((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        cursor(outer.left + at.x, outer.top + at.y);
        anchor.on_nc_mouse_move(at.x, at.y);
        ASSERT_EQ(anchor.hover_code, row.code);
        EXPECT_GE(run_ticks(1000), 0) << "the balloon came up";
        ASSERT_TRUE(balloon_help_up());
        String shown;
        balloon_help_window_get()->text_part().text_get(shown);
        EXPECT_EQ(std::string(shown.data, size_t(shown.length)), row.text);
        EXPECT_EQ(balloon_help_owner(), &anchor);
    }
}

TEST_F(BalloonTest, TheHooksReachIt)
{
    // The controls' hook takes requests; the owner hears of the hide; the
    // key path's owner query answers the anchor while it is up.
    Owned owner;
    owner.parent_set(&anchor);
    BalloonTip t = tip("Through the hook.");
    t.control = &owner;
    ASSERT_NE(control_balloon_hooks().show, nullptr);
    EXPECT_TRUE(control_balloon_hooks().show(t));
    EXPECT_EQ(balloon_help_owner(), nullptr);
    ASSERT_EQ(run_ticks(200), 200);
    EXPECT_EQ(balloon_help_owner(), &anchor);
    EXPECT_EQ(control_balloon_hooks().owner_control(), &owner);
    // A key in the anchor takes it down (the window's hider).
    anchor.key_down_vk(PF_VK_DOWN);
    EXPECT_FALSE(balloon_help_up());
    EXPECT_EQ(owner.hidden, 1);
    // A control taking the focus under the balloon takes it down; one
    // taking it elsewhere leaves it up.
    ASSERT_TRUE(balloon_help_show(tip("Over a field.")));
    ASSERT_EQ(run_ticks(200), 200);
    Control far_field;
    far_field.parent_set(&anchor);
    far_field.rect_set(Rect(0, 0, 3, 3));
    far_field.focusable_set(true);
    far_field.shown_set(true);
    const Rect b = balloon_help_window_get()->rect_get();
    Control covered;
    covered.parent_set(&anchor);
    PfPoint corner{0, 0};
    pf_client_to_screen(anchor.hwnd, &corner);
    covered.rect_set(Rect(b.left - corner.x, b.top - corner.y, b.right - corner.x, b.bottom - corner.y));
    covered.focusable_set(true);
    covered.shown_set(true);
    Rect far_rect;
    ASSERT_TRUE(far_field.inner_rect_screen_get(far_rect).bottom < b.top);
    far_field.focus_set(true);
    ASSERT_TRUE(far_field.flag_test(CONTROL_FOCUSED));
    EXPECT_TRUE(balloon_help_up()) << "a field away from the balloon";
    covered.focus_set(true);
    EXPECT_FALSE(balloon_help_up()) << "a field under the balloon";
    far_field.parent_set(nullptr);
    covered.parent_set(nullptr);
    // A window closing takes a request for it along.
    ASSERT_TRUE(balloon_help_show(tip("Again.")));
    ASSERT_EQ(run_ticks(200), 200);
    pf_set_window_long_ptr_w(anchor.hwnd, PF_GWLP_USERDATA, 0);
    pf_destroy_window(anchor.hwnd);
    anchor.hwnd = 0;
    run_ticks(400);
    EXPECT_FALSE(balloon_help_up());
    owner.parent_set(nullptr);
}

} // namespace
} // namespace kx::windows_test
