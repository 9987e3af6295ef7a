// The framework-drawn frame: its layout and hit test, the caption buttons'
// shrinking, the menu bar's scroll arrows, the titles, and its pictures at
// 96 and 144 dots per inch.

#include "draw/kx_skin.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_metrics.h"
#include "tests/support/pixel_golden.h"
#include "tests/window/window_frame_world.h"
#include "window/kx_icon.h"
#include "window/kx_window_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kx {
namespace {

// One point to test, in window coordinates: (0, 0) is the top-left pixel of the frame, and a
// 320-pixel-wide window ends at x 319.
struct HitCase {
    const char* note;
    int x;
    int y;
    int32_t code;
};

// The parts must have been laid out for the window's present size and state, so each caller runs
// frame_nc_paint first.
void expect_codes(FrameWindow& w, const HitCase* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].note);
        EXPECT_EQ(w.hit_test(cases[i].x, cases[i].y), cases[i].code);
    }
}

TEST(WindowFrame, HitTestNamesEveryPartOfANormalWindow)
{
    FrameWorld world;
    FrameWindow w;
    ASSERT_TRUE(w.make(100, 100, 320, 240, 4));
    ASSERT_TRUE(w.frame_nc_paint());
    const int h = caption_height_get();
    const int c = sizing_corner_get(); // 24 at 96 dpi
    // Pins the value that the corner cases build on. On the top border x 0 to 23 belong to the
    // left corner, 24 to 296 are plain border, and the right corner begins at 297.
    ASSERT_EQ(c, 24);
    // CaptionButtonWidth 0.25: a button is as wide as the caption is high.
    ASSERT_EQ(frame_caption_button_width(h), h);
    // Rectangles include their last pixel: with a border of 4, the client area ends at 320 - 4 - 1
    // = 315 across and at 240 - 4 - 1 = 235 down.
    EXPECT_EQ(w.client_rect_in_window, Rect(4, 4 + h, 315, 235));
    // Halfway down the caption, clear of the top border, where the sizing codes would answer
    // instead.
    const int cy = 4 + h / 2;
    const HitCase cases[] = {
        {"the client area", 160, 120, FRAME_PART_CLIENT},
        {"the caption", 160, cy, FRAME_PART_CAPTION},
        {"the caption icon", 6, cy, FRAME_PART_ICON},
        {"close, rightmost", 315 - h / 2, cy, FRAME_PART_CLOSE},
        {"maximize beside it", 315 - h - h / 2, cy, FRAME_PART_MAXIMIZE},
        {"minimize next (no size buttons by default)", 315 - 2 * h - h / 2, cy, FRAME_PART_MINIMIZE},
        {"left of the buttons: caption", 315 - 3 * h - 2, cy, FRAME_PART_CAPTION},
        {"top border within the corner length", c - 1, 1, FRAME_PART_TOP_LEFT},
        {"top border past the corner", c, 1, FRAME_PART_TOP},
        {"top border at w - c", 320 - c, 1, FRAME_PART_TOP},
        {"top border past w - c", 320 - c + 1, 1, FRAME_PART_TOP_RIGHT},
        {"left border near the top", 1, c - 1, FRAME_PART_TOP_LEFT},
        {"left border", 1, 120, FRAME_PART_LEFT},
        {"right border", 318, 120, FRAME_PART_RIGHT},
        {"right border near the bottom", 318, 239 - 5, FRAME_PART_BOTTOM_RIGHT},
        {"bottom border", 160, 238, FRAME_PART_BOTTOM},
        {"bottom-left", 5, 238, FRAME_PART_BOTTOM_LEFT},
        {"bottom-right", 318, 238, FRAME_PART_BOTTOM_RIGHT},
        {"left of the window", -1, 120, FRAME_PART_NONE},
        {"right of the window", 320, 120, FRAME_PART_NONE},
    };
    expect_codes(w, cases, std::size(cases));

    // The window procedure answers the system with the same parts: borders
    // as sizing edges, the buttons as caption (the framework runs them).
    struct Native {
        const char* note;
        int x, y;
        LRESULT hit;
    } natives[] = {
        {"top-left corner", 1, 1, PF_HTTOPLEFT},
        {"left border", 1, 120, PF_HTLEFT},
        {"close button", 315 - h / 2, cy, PF_HTCAPTION},
        {"client", 160, 120, PF_HTCLIENT},
    };
    for (const Native& n : natives) {
        SCOPED_TRACE(n.note);
        // The hit-test message carries screen coordinates, whereas the table is written in window
        // coordinates.
        const Point s = w.screen_of(n.x, n.y);
        EXPECT_EQ(pf_send_message(w.hwnd, PF_WM_NCHITTEST, 0, pf_make_lparam(s.x, s.y)), n.hit);
    }

    // This overrides the layout: the same point answered as client area in the table above.
    w.hit_transparent = true;
    EXPECT_EQ(w.hit_test(160, 120), FRAME_PART_TRANSPARENT);
}

TEST(WindowFrame, AMaximizedWindowHasNoBorderCodes)
{
    FrameWorld world;
    FrameWindow w;
    ASSERT_TRUE(w.make(100, 100, 320, 240, 4));
    w.flags_set(WINDOW_MAXIMIZED);
    // Setting the flag does not lay the frame out by itself. The two calls that follow do, and the
    // hit test is asked only after them.
    w.reframe();
    ASSERT_TRUE(w.frame_nc_paint());
    // A maximized window's caption and buttons are inset by the system's sizing frame and not by
    // the border of 4 that the window was made with.
    const int b = pf_get_system_metrics(PF_SM_CXSIZEFRAME);
    const int h = caption_height_get();
    const HitCase cases[] = {
        {"where the left border was", 1, 120, FRAME_PART_CLIENT},
        {"the top-left corner", 0, 0, FRAME_PART_CLIENT},
        {"the bottom edge", 160, 239, FRAME_PART_CLIENT},
        {"the caption", 160, b + h / 2, FRAME_PART_CAPTION},
        {"close", 319 - b - h / 2, b + h / 2, FRAME_PART_CLOSE},
    };
    expect_codes(w, cases, std::size(cases));
    // Full height only is not maximised to the work area: its borders size.
    w.maximize_mode = 0x28;
    // WINDOW_MAXIMIZED is still set here, so the flag alone does not take the borders away;
    // maximize_mode decides as well.
    w.reframe();
    ASSERT_TRUE(w.frame_nc_paint());
    EXPECT_EQ(w.hit_test(1, 120), FRAME_PART_LEFT);
}

TEST(WindowFrame, ButtonsTooWideForTheCaptionShrinkEvenly)
{
    struct Case {
        const char* note;
        int width, count, space, expected;
    } cases[] = {
        {"they fit", 20, 5, 100, 20},
        {"one pixel short: each loses one", 20, 5, 99, 19},
        {"ten short: each loses two", 20, 5, 90, 18},
        {"eleven short: each loses three (rounded up)", 20, 5, 89, 17},
        {"no buttons", 20, 0, 0, 20},
    };
    // Each button loses the missing width divided by the count, rounded up. Five of 20 need 100:
    // with 89 they are 11 short, 11 / 5 rounds up to 3, and five of 17 take 85. Without buttons
    // the width comes back unchanged, and there must be no division by the count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(frame_buttons_shrink(c.width, c.count, c.space), c.expected);
    }

    FrameWorld world;
    FrameWorld::set(SETTING_ID_SHOW_SIZE_BUTTONS, Var(true));
    // A tall caption: the system keeps windows wider than a few buttons.
    FrameWorld::set(SETTING_ID_CAPTION_HEIGHT, Var(200.0));
    // The caption height is read only after this, so that h and the window's width are worked out
    // from the new setting.
    screen_metrics_refresh();
    FrameWindow w;
    const int h = caption_height_get();
    // Room for the icon and three and a half buttons.
    const int width = 8 + h + 3 * h + h / 2;
    // The 8 in the width is the two borders of 4. What remains holds the icon, taken as one
    // caption height wide, and three and a half buttons, while five are wanted.
    ASSERT_TRUE(w.make(100, 100, width, 200, 4));
    ASSERT_TRUE(w.frame_nc_paint());
    const int space = w.client_rect_in_window.right - w.caption_icon_rect.right;
    // The same rounding up in whole numbers. With h 40 and space 140, five buttons are 60 short,
    // (60 + 4) / 5 is 12, and each is 28 wide.
    const int each = h - (5 * h - space + 4) / 5;
    // If the window came out wider than asked for, the buttons would fit and the formula above
    // would no longer describe them.
    ASSERT_LT(space, 5 * h) << "the window is narrow enough to shrink the buttons; width " << width;
    int left = w.client_rect_in_window.right + 1;
    // The order on screen from right to left, which is not the order of the codes. Each button
    // must end one pixel before its right-hand neighbour begins, so the row has neither gaps nor
    // overlaps; the first ends at the client area's right edge.
    for (int code : {FRAME_PART_CLOSE, FRAME_PART_MAXIMIZE, FRAME_PART_ENLARGE, FRAME_PART_SHRINK, FRAME_PART_MINIMIZE}) {
        SCOPED_TRACE(code);
        // The rectangles are stored by code, counted from the close button, whatever their place
        // on screen.
        const Rect& r = w.caption_button_rects[code - FRAME_PART_CLOSE];
        EXPECT_EQ(r.right, left - 1);
        EXPECT_EQ(r.right - r.left + 1, each);
        left = r.left;
        EXPECT_EQ(w.hit_test((r.left + r.right) / 2, (r.top + r.bottom) / 2), code);
    }
    EXPECT_GT(w.button_group_left, w.caption_icon_rect.right);
}

TEST(WindowFrame, AMenuBarTooNarrowForItsItemsScrolls)
{
    FrameWorld world;
    FrameWindow w;
    // Seven menus in a window 160 pixels wide cannot all be shown, which is what brings out the
    // arrows.
    w.menus_set({"File", "Edit", "View", "Message", "Tools", "Window", "Help"});
    ASSERT_TRUE(w.make(100, 100, 160, 200, 4));
    ASSERT_TRUE(w.frame_nc_paint());
    const int mh = menubar_height_get();
    EXPECT_EQ(w.menu_bar_rect.bottom - w.menu_bar_rect.top + 1, mh);
    ASSERT_TRUE(w.menu_bar_scrollable);
    EXPECT_GT(w.menu_bar_scroll_max, 0);
    const int y = (w.menu_bar_rect.top + w.menu_bar_rect.bottom) / 2;
    const HitCase cases[] = {
        {"the left arrow", w.menu_bar_rect.left + 1, y, FRAME_PART_SCROLL_LEFT},
        {"the right arrow", w.menu_bar_rect.right - 1, y, FRAME_PART_SCROLL_RIGHT},
        {"between them", (w.menu_bar_rect.left + w.menu_bar_rect.right) / 2, y, FRAME_PART_MENU_BAR},
    };
    expect_codes(w, cases, std::size(cases));

    // Wide enough: no arrows, the whole bar is the menu bar.
    pf_set_window_pos(w.hwnd, 0, 0, 0, 900, 200, PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    // Lays the bar out again for the new width. The height stays at 200, so the y taken from the
    // narrow window still falls inside the bar.
    ASSERT_TRUE(w.frame_nc_paint());
    EXPECT_FALSE(w.menu_bar_scrollable);
    EXPECT_EQ(w.hit_test(w.menu_bar_rect.left + 1, y), FRAME_PART_MENU_BAR);
}

TEST(WindowFrame, OneTitleAtATime)
{
    FrameWorld world;
    FrameWindow w;
    ASSERT_TRUE(w.make(100, 100, 320, 240, 4));
    w.title_set_w(u"Wide");
    // The length counts bytes, not characters: four UTF-16 units make 8. This is why the
    // comparisons below halve it.
    EXPECT_EQ(w.title_w.length, 8);
    w.title_set("Narrow");
    EXPECT_EQ(w.title.length, 6);
    EXPECT_EQ(w.title_w.length, 0) << "the 8-bit title empties the wide one";
    w.title_set_w(u"Again");
    EXPECT_EQ(w.title.length, 0) << "and the other way round";
    w.title_set_parts_w(u"Inbox", u"Ostrel");
    EXPECT_EQ(std::u16string(w.title_w.data_w(), size_t(w.title_w.length / 2)), u"Inbox - Ostrel");
    // With an empty first part the separator goes too, and the second part stands alone.
    w.title_set_parts_w(u"", u"Ostrel");
    EXPECT_EQ(std::u16string(w.title_w.data_w(), size_t(w.title_w.length / 2)), u"Ostrel");
    // The caption text goes to the window list only.
    w.caption_text_set("Listed");
    EXPECT_EQ(std::string(w.window_text_get().data, size_t(w.window_text_get().length)), "Listed");
    EXPECT_EQ(std::u16string(w.title_w.data_w(), size_t(w.title_w.length / 2)), u"Ostrel");
}

TEST(WindowFrame, TheIconBecomesTheNativeIconButNotOnAModalChildWithTheFrameworksFrame)
{
    struct Case {
        const char* note;
        bool framework_frame;
        bool modal_child;
        bool own_icon;
        bool applied;
    } cases[] = {
        {"a window of its own", true, false, true, true},
        {"a modal child with the framework's frame keeps its icon", true, true, true, false},
        {"a modal child with the system's frame takes it", false, true, true, true},
        {"no Icon of its own: nothing", true, false, false, false},
    };
    // The native icon is set when the window has an icon of its own, unless it is a modal child
    // and also has the framework's frame. Either of those two alone does not prevent it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        FrameWorld world;
        FrameWindow owner;
        ASSERT_TRUE(owner.make(40, 40, 400, 300, 4));
        FrameWindow w;
        ASSERT_TRUE(w.make(100, 100, 320, 240, 4));
        w.custom_frame_set(c.framework_frame);
        if (c.modal_child) {
            w.parent = &owner;
            w.flags_set(WINDOW_SHOWN_MODAL);
            // Makes sure that the owner and the flag together really give a modal child; otherwise
            // the two modal rows would pass or fail for the wrong reason.
            ASSERT_TRUE(w.is_modal_child());
        }
        // The small picture is made for the window's own device context.
        w.hdc_adopt(pf_create_compatible_dc(0));
        Icon icon;
        DIB picture;
        ASSERT_TRUE(picture.create(32, 32, 24));
        icon.dib_assign(picture);
        if (c.own_icon)
            w.icon_set(&icon);
        w.icon_apply();
        // Asks the native window and not the framework object, so a zero handle shows that no
        // small icon was set.
        const HICON now = HICON(pf_send_message(w.hwnd, PF_WM_GETICON, PF_ICON_SMALL, 0));
        EXPECT_EQ(now != 0, c.applied);
        // The icon is declared after the window and so is destroyed before it. The window has to
        // let go of the pointer first.
        w.icon_set(nullptr);
        w.parent = nullptr;
        w.release();
    }
}

TEST(WindowFrame, TheBlackEdgeFollowsAShapedWindowsShape)
{
    FrameWorld world;
    FrameWindow w;
    ASSERT_TRUE(w.make(100, 100, 200, 150, 4));
    struct Case {
        const char* note;
        bool shaped;
        bool replaced;
        bool corner_black; // the top-left pixel
    } cases[] = {
        {"a plain window: a black rectangle", false, false, true},
        {"a rounded window: the corner lies outside the outlined shape", true, false, false},
        {"its shape replaced for sizing: the rectangle again", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The ellipse of 40 x 40 rounds each corner with a radius of 20, which leaves pixel (0, 0)
        // outside the shape. A zero region takes the shape away. The system owns a region once it
        // is set, so it is not deleted here.
        pf_set_window_rgn(w.hwnd, c.shaped ? pf_create_round_rect_rgn(0, 0, 201, 151, 40, 40) : 0, false);
        // In the last case the window still has its rounded region; this flag alone makes the
        // border go round the full rectangle.
        w.region_replaced = c.replaced;
        // Filled with magenta, so that a black pixel can only come from the border being painted.
        test_pixels::Surface surface(200, 150, 0xFF00FF);
        DeviceContext dc;
        dc.hdc_set(surface.dc());
        w.frame_border_paint(dc, 0);
        dc.hdc_set(0);
        EXPECT_EQ(surface.pixel(0, 0) == 0, c.corner_black);
        // x 100 lies on the straight part of the top edge, well past the rounding, so it belongs
        // to the outline in all three cases.
        EXPECT_EQ(surface.pixel(100, 0), 0x000000u) << "the top edge is black either way";
    }
}

TEST(WindowFrame, TheTitleFollowsCaptionJustify)
{
    struct Case {
        const char* note;
        int justify;
    } cases[] = {{"left", 96}, {"centred", 97}, {"right", 98}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        FrameWorld world;
        FrameWorld::set(SETTING_ID_CAPTION_JUSTIFY, Var(c.justify));
        FrameWindow w;
        ASSERT_TRUE(w.make(100, 100, 400, 200, 4));
        w.title_set("Inbox");
        w.always_active_look = true;
        test_pixels::Surface surface(400, 200, 0xFF00FF);
        DeviceContext dc;
        dc.hdc_set(surface.dc());
        w.frame_paint(dc);
        dc.hdc_set(0);
        // The title's ink: the dark pixels between the icon and the buttons.
        int first = -1, last = -1;
        // Goes column by column from the left: the first column with ink is kept, and the last is
        // overwritten until the end. A pixel counts as ink when all three channels are below 128,
        // which the magenta fill does not meet.
        for (int x = w.title_rect.left; x <= w.title_rect.right; ++x)
            for (int y = w.caption_rect.top; y <= w.caption_rect.bottom; ++y)
                if ((surface.pixel(x, y) & 0x808080) == 0) {
                    first = first < 0 ? x : first;
                    last = x;
                }
        // Still -1 when no dark pixel was found, and the distances below would then mean nothing.
        ASSERT_GE(first, 0) << "no title drawn";
        // The ink of a text need not begin or end exactly at the edge of its box, so a few pixels
        // of difference are allowed.
        const int slack = 4;
        if (c.justify == 96) {
            EXPECT_LE(first - w.title_rect.left, slack);
        } else if (c.justify == 98) {
            EXPECT_LE(w.title_rect.right - last, slack);
        } else {
            const int ink_centre = (first + last) / 2, rect_centre = (w.title_rect.left + w.title_rect.right) / 2;
            EXPECT_LE(std::abs(ink_centre - rect_centre), slack);
        }
    }
}

// A caption icon with alpha keeps the caption's colour where it is clear:
// a picture clear all over leaves the icon's place as the caption beside it.
TEST(WindowFrame, AClearCaptionIconShowsTheCaptionThrough)
{
    FrameWorld world;
    FrameWindow w;
    ASSERT_TRUE(w.make(100, 100, 400, 200, 4));
    w.title_set("Inbox");
    w.always_active_look = true;
    Icon icon;
    DIB picture;
    ASSERT_TRUE(picture.create(32, 32, 32));
    // The alpha needs a picture with 32 bits per pixel; with 24 there would be nothing to mark it
    // as clear.
    ASSERT_EQ(picture.bits_per_pixel(), 32);
    // Every pixel black and fully clear.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            picture.pixel_set(x, y, 0x00000000u);
    // Black under a clear alpha makes a mistake visible: if the alpha were ignored, the icon's
    // place would turn black.
    icon.dib_assign(picture);
    w.icon_set(&icon);
    test_pixels::Surface surface(400, 200, 0xFF00FF);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    w.frame_paint(dc);
    dc.hdc_set(0);
    ASSERT_LT(w.caption_icon_rect.left, w.caption_icon_rect.right) << "the caption shows an icon";
    const int y = (w.caption_icon_rect.top + w.caption_icon_rect.bottom) / 2;
    // Both samples come from the same row, so a caption shaded from top to bottom cannot make them
    // differ.
    const uint32_t beside = surface.pixel(w.title_rect.right - 2, y);
    const uint32_t middle = surface.pixel((w.caption_icon_rect.left + w.caption_icon_rect.right) / 2, y);
    EXPECT_EQ(middle, beside) << "the clear picture let the caption through";
    w.icon_set(nullptr);
}

// --- Pictures ---

// The frame of a 200 x 70 window with a menu bar too narrow for its items,
// painted once per button state (none, each button hovered, each pressed)
// into one column of frames; the client area shows the skin's background.
void frame_states_paint(int dpi, const char* golden)
{
    FrameWorld world(dpi);
    FrameWorld::set(SETTING_ID_CAPTION_BUTTON_TRANS, Var(true));
    // The enlarge and shrink buttons are not shown by default. Without them their hovered and
    // pressed states would have no button to show on.
    FrameWorld::set(SETTING_ID_SHOW_SIZE_BUTTONS, Var(true));
    FrameWindow w;
    w.menus_set({"&File", "&Edit", "&View", "&Message", "&Tools", "&Window", "&Help"});
    // Everything grows with the dots per inch: at 96 a frame is 200 x 64 with a border of 4, at
    // 144 it is 300 x 96 with a border of 6.
    const int width = 200 * dpi / 96, height = 64 * dpi / 96;
    ASSERT_TRUE(w.make(50, 50, width, height, 4 * dpi / 96));
    w.title_set("Inbox");
    w.always_active_look = true;
    struct State {
        int32_t hover, pressed;
    };
    // A code of 0 means that no part is hovered or pressed, so the first frame shows the buttons
    // at rest.
    std::vector<State> states = {{0, 0}};
    for (int code = FRAME_PART_CLOSE; code <= FRAME_PART_SHRINK; ++code)
        states.push_back({code, 0});
    for (int code = FRAME_PART_CLOSE; code <= FRAME_PART_SHRINK; ++code)
        states.push_back({0, code});
    // Comes last, after the button states. The arrow exists only while the bar is too narrow for
    // its items, which is checked after the painting.
    states.push_back({FRAME_PART_SCROLL_RIGHT, 0});
    test_pixels::Surface surface(width, height * int(states.size()), 0xFF00FF);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    for (size_t i = 0; i < states.size(); ++i) {
        w.hover_code = states[i].hover;
        w.pressed_code = states[i].pressed;
        // Moves the origin down by one frame per state, so that the same window coordinates land
        // in the next frame of the column. At 96 dpi the third frame starts at row 128.
        pf_set_viewport_org_ex(surface.dc(), 0, int(i) * height, nullptr);
        Rect client = w.client_rect_in_window;
        if (const Surface* s = skin_element_get(SKIN_WINDOW_BACKGROUND))
            dc.surface_paint(client, *s, 0, 1.0);
        // The background comes first, then the frame, then the black edge, so that the edge ends
        // up on top at the rim.
        w.frame_paint(dc);
        w.frame_border_paint(dc, 0);
    }
    dc.hdc_set(0);
    EXPECT_TRUE(w.menu_bar_scrollable);
    // Magenta that is left over would show a gap between the client area, the frame and the edge.
    EXPECT_EQ(surface.count(0xFF00FF), 0) << "every pixel of every frame is painted";
    EXPECT_TRUE(test_pixels::matches_golden(surface, test_pixels::golden_path(golden), 24, width * 3));
}

TEST(WindowFramePixels, CaptionButtonStatesAt96Dpi) { frame_states_paint(96, "window/data/frame_states_96.png"); }

TEST(WindowFramePixels, CaptionButtonStatesAt144Dpi) { frame_states_paint(144, "window/data/frame_states_144.png"); }

} // namespace
} // namespace kx
