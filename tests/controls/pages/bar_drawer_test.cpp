// The bar drawer: where the scroll buttons go and how far the captions
// scroll, a held scroll button on the test clock, the opened caption
// scrolled into view, icons from right to left, and when the pages slide
// (never in a remote session, never with flag 0x2).

#include "tests/controls/pages/pages_world.h"
#include "tests/support/self_child.h"

#include "draw/kx_animation.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace pages_world;

// Calls the placement function directly with plain numbers, so no window or font measuring takes
// part. Rects here include their right and bottom pixels: 0..199 is 200 wide, and a button 17 wide
// covers 0..16.
TEST(BarOverflow, ScrollButtonsOnlyWhenTheCaptionsDoNotFit)
{
    struct Row {
        const char* note;
        // The right pixel of the last caption, unscrolled. Captions overflow once this reaches the
        // strip's right pixel, so 198 fits in 0..199 and 199 does not.
        int last_right;
        bool overflow;
        // How far the captions can scroll: the overrun counted with its end pixel, plus both
        // buttons, because the buttons take that room from the strip. For 238 that is 238 - 199 +
        // 1 = 40, and 40 + 34 = 74.
        int scroll_max;
        Rect left_button;
        Rect right_button;
        // What is left for the captions: the whole strip when they fit, otherwise 17..182, the
        // part between the two buttons.
        Rect strip;
    };
    // A free strip 0..199, 20 high: buttons trunc(20 x 0.85) = 17 wide.
    const Rect strip(0, 0, 199, 19);
    const Row rows[] = {
        {"the last caption ends inside: no buttons", 150, false, 0, Rect(), Rect(), strip},
        {"ends one short of the strip's last pixel: fits", 198, false, 0, Rect(), Rect(), strip},
        {"39 past the edge: 40 + 2 x 17 = 74", 238, true, 74, Rect(0, 0, 16, 19), Rect(183, 0, 199, 19),
         Rect(17, 0, 182, 19)},
        {"ends on the strip's last pixel: counted one over, 1 + 34", 199, true, 35, Rect(0, 0, 16, 19),
         Rect(183, 0, 199, 19), Rect(17, 0, 182, 19)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const BarOverflow o = bar_overflow_place(row.last_right, strip, 20);
        EXPECT_EQ(o.overflow, row.overflow);
        EXPECT_EQ(o.scroll_max, row.scroll_max);
        // Checked on rows without overflow too: the width comes from the row height alone, whether
        // or not buttons are shown.
        EXPECT_EQ(o.button_width, 17);
        // The rows that fit hold empty button rects only as fillers, so the buttons are compared
        // just where they are shown.
        if (row.overflow) {
            EXPECT_EQ(o.left_button, row.left_button);
            EXPECT_EQ(o.right_button, row.right_button);
        }
        EXPECT_EQ(o.strip, row.strip);
    }
}

// Fixture that puts a bar on the pages window and owns the blocks its pages hold. The bar itself
// is local to each test, so it must be given to make before anything that needs a layout.
class BarDrawerTest : public PagesTest {
public:
    // A bar with the captions on the pages window, each page one block.
    void make(BarDrawer& b, const std::vector<const char*>& captions, Rect r)
    {
        // The loop index doubles as the folder index, which holds only for a bar that has no
        // folders yet. The folder must exist before a control can be added to it.
        for (size_t i = 0; i < captions.size(); ++i) {
            b.folder_add(captions[i], nullptr);
            blocks.push_back(std::make_unique<PageBlock>());
            b.folder_control_add(int(i), blocks.back().get(), 0);
        }
        put_pages(b, r);
        // Drops whatever the setup noted, so a test sees only its own events.
        log.clear();
    }
    // Moves the system cursor to the middle of a rect given in drawing coordinates. timer_tick
    // takes no position, so the tests steer it this way. A failed ASSERT in here returns from this
    // helper only, and the calling test goes on.
    void cursor_to(const Rect& r)
    {
        Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        pw.point_drawing_to_screen(p);
        ASSERT_TRUE(pf_set_cursor_pos(p.x, p.y));
    }
    std::vector<std::unique_ptr<PageBlock>> blocks;
};

// Eight captions that together are too wide for the 300 pixel bars below. Those tests assert the
// overflow first, since their scrolling checks mean nothing without it.
const std::vector<const char*> k_many = {"General settings", "Incoming mail", "Outgoing mail", "Templates",
                                         "Attachments",      "Security",      "Signatures",    "Last page"};

TEST_F(BarDrawerTest, CaptionsThatFitNeedNoScrolling)
{
    BarDrawer b;
    make(b, {"One", "Two"}, Rect(0, 0, 599, 199));
    // A stale offset, as if the bar had been scrolled while it was narrower. The layout has to
    // bring it back to 0, or captions that fit would be drawn shifted with no button to return
    // them.
    b.scroll_offset = 50;
    b.layout();
    EXPECT_FALSE(b.overflow);
    EXPECT_EQ(b.scroll_max, 0);
    EXPECT_EQ(b.scroll_offset, 0) << "whatever it was";
    EXPECT_EQ(b.row_count, 1);
    EXPECT_EQ(b.tab_strip_height(), b.row_height);
    EXPECT_LT(b.folder_at(0)->tab_rect.right, b.folder_at(1)->tab_rect.left);
}

TEST_F(BarDrawerTest, OpeningTheLastCaptionScrollsItIntoView)
{
    BarDrawer b;
    make(b, k_many, Rect(0, 0, 299, 199));
    ASSERT_TRUE(b.overflow);
    // The scroll range includes the width of both buttons, so any real overrun makes it larger
    // than the two together.
    ASSERT_GT(b.scroll_max, 2 * b.scroll_button_width);
    // The buttons touch the strip at each end, with neither a gap nor an overlap.
    EXPECT_EQ(b.left_button_rect.left, b.strip_rect.left - b.scroll_button_width);
    EXPECT_EQ(b.right_button_rect.right, b.strip_rect.right + b.scroll_button_width);
    ASSERT_TRUE(b.folder_last_select());
    // The caption is its tab less the strip's inset.
    const int inset = b.strip_inset;
    // Tab rects are kept unscrolled. Where a caption is seen comes from subtracting scroll_offset,
    // so the checks below do that by hand.
    const Rect t = b.folder_at(int(k_many.size()) - 1)->tab_rect;
    // Equality, not just less or equal: opening a caption scrolls by the least amount that shows
    // it, which puts its right edge on the strip's right edge.
    EXPECT_EQ(t.right - inset - b.scroll_offset, b.strip_rect.right) << "scrolled just far enough";
    EXPECT_GE(t.left + inset - b.scroll_offset, b.strip_rect.left);
    ASSERT_TRUE(b.folder_first_select());
    EXPECT_EQ(b.scroll_offset, 0);
    EXPECT_EQ(b.folder_at(0)->tab_rect.left + inset, b.strip_rect.left) << "the first in view again";
}

TEST_F(BarDrawerTest, AHeldScrollButtonStepsAtOnceAt260AndEvery70)
{
    BarDrawer b;
    make(b, k_many, Rect(0, 0, 299, 199));
    ASSERT_TRUE(b.overflow);
    const Rect right = b.right_button_rect;
    cursor_to(right);
    // The key state and the cursor are set before the press because the later ticks get no
    // arguments telling them that the button is still held.
    pf_key_state_set(PF_VK_LBUTTON, true);
    const uint32_t t0 = g_clock;
    const int x = (right.left + right.right) / 2, y = (right.top + right.bottom) / 2;
    ASSERT_TRUE(b.mouse_down(x, y, 0));
    EXPECT_EQ(b.button_state, BAR_BUTTON_RIGHT_PRESSED);
    // The press asks the window for animation ticks, which drive the repeat. The request has to go
    // again once the button is left, as the end of the test checks.
    EXPECT_TRUE(b.window_requests_get() & CONTROL_REQUEST_ANIMATION);
    struct Step {
        uint32_t at;
        int steps; // how many steps so far
    };
    // The step size is measured from the press, not written down. This works because a new bar
    // starts at offset 0.
    const int one = b.scroll_offset;
    ASSERT_GT(one, 0) << "one step at the press";
    // Times count from the press. Steps fall at 0, 260, 330 and 400, and the rows at 259, 329 and
    // 399 check that none comes a millisecond early. The rows share one press, so they must stay
    // in rising order.
    const Step steps[] = {{0, 1}, {100, 1}, {259, 1}, {260, 2}, {300, 2}, {329, 2}, {330, 3}, {399, 3}, {400, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE("at " + std::to_string(s.at) + " ms");
        g_clock = t0 + s.at;
        b.timer_tick();
        // The offset stops at scroll_max, so the expected value is capped in case the steps reach
        // the end.
        EXPECT_EQ(b.scroll_offset, std::min(one * s.steps, b.scroll_max));
    }
    // Released over the button: hot until the cursor leaves it.
    pf_key_state_set(PF_VK_LBUTTON, false);
    b.timer_tick();
    EXPECT_EQ(b.button_state, BAR_BUTTON_RIGHT_HOT);
    const int kept = b.scroll_offset;
    // Far longer than both the first delay and the repeat interval, so a repeat still running
    // would show.
    g_clock += 1000;
    b.timer_tick();
    EXPECT_EQ(b.scroll_offset, kept) << "a hot button does not scroll";
    cursor_to(b.page_rect);
    b.timer_tick();
    EXPECT_EQ(b.button_state, BAR_BUTTON_NONE);
    EXPECT_FALSE(b.window_requests_get() & CONTROL_REQUEST_ANIMATION);
}

TEST_F(BarDrawerTest, LeavingAPressedButtonStopsTheRepeat)
{
    BarDrawer b;
    make(b, k_many, Rect(0, 0, 299, 199));
    ASSERT_TRUE(b.overflow);
    // Starts at the far end, since at offset 0 the left button would have nothing to scroll back.
    b.scroll_offset_set(b.scroll_max);
    const Rect left = b.left_button_rect;
    cursor_to(left);
    pf_key_state_set(PF_VK_LBUTTON, true);
    ASSERT_TRUE(b.mouse_down((left.left + left.right) / 2, (left.top + left.bottom) / 2, 0));
    EXPECT_EQ(b.button_state, BAR_BUTTON_LEFT_PRESSED);
    const int after_press = b.scroll_offset;
    EXPECT_LT(after_press, b.scroll_max);
    // The mouse button stays down while the cursor leaves, so only the position can end the
    // repeat. The 500 ms are past the first delay, and a step would be due otherwise.
    cursor_to(b.page_rect);
    g_clock += 500;
    b.timer_tick();
    EXPECT_EQ(b.button_state, BAR_BUTTON_NONE);
    EXPECT_EQ(b.scroll_offset, after_press);
    EXPECT_EQ(b.folder_at_point(Point{left.left + 1, left.top + 1}), -1) << "a button is no caption";
}

TEST_F(BarDrawerTest, IconsGoRightToLeftAndAHiddenOneLeavesNoGap)
{
    // Declared outside the loop so that the icons outlive each bar that was given their addresses.
    Icon a_icon, b_icon, c_icon;
    for (bool hide_middle : {false, true}) {
        SCOPED_TRACE(hide_middle ? "the middle icon hidden" : "all shown");
        BarDrawer b;
        ButtonControl* first = b.icon_add(&a_icon, 101);
        ButtonControl* middle = b.icon_add(&b_icon, 102);
        ButtonControl* last = b.icon_add(&c_icon, 103);
        if (hide_middle)
            static_cast<BarDrawerIcon*>(middle)->hidden_set(true);
        make(b, {"One"}, Rect(0, 0, 599, 199));
        EXPECT_EQ(last->command, 103);
        EXPECT_LT(last->outer_rect().left, b.inner_rect().right + 1);
        if (hide_middle) {
            EXPECT_FALSE(middle->is_visible());
            // Both distances are one more than the free pixels. With icons ending at 100 and
            // starting at 105 the difference is 5 for 4 pixels between them, and the + 1 below
            // counts the end gap alike. A slot kept for the hidden icon would make this distance
            // larger by its width.
            const int between = last->outer_rect().left - first->outer_rect().right;
            const int at_end = b.inner_rect().right - b.strip_inset - last->outer_rect().right + 1;
            EXPECT_EQ(between, at_end) << "the first icon takes the hidden one's place";
        } else {
            EXPECT_TRUE(middle->is_visible());
            EXPECT_LT(first->outer_rect().right, middle->outer_rect().left);
            EXPECT_LT(middle->outer_rect().right, last->outer_rect().left);
        }
        EXPECT_LT(b.strip_rect.right, first->outer_rect().left) << "the captions stop left of the icons";
        // Frees this round's blocks, so those of earlier bars do not pile up in the fixture.
        blocks.clear();
    }
}

// Whether each change slid the pages: the group box sleeps on the test
// clock while it slides.
struct SlideRow {
    const char* note;
    int mode;
    bool setting;
    uint32_t flags;
    bool slides;
};

TEST_F(BarDrawerTest, ThePagesSlideOnlyWhenAllowed)
{
    const SlideRow rows[] = {
        {"mode 2 always slides", 2, false, 0, true},
        {"mode 1 with SlideAnimation on", 1, true, 0, true},
        {"mode 1 with SlideAnimation off", 1, false, 0, false},
        {"mode 0 (a remote session) never slides", 0, true, 0, false},
        {"flag 0x2 never slides", 2, true, FOLDER_SELECT_NO_SLIDE, false},
    };
    for (const SlideRow& row : rows) {
        SCOPED_TRACE(row.note);
        // Written before the bar is built, so both its construction and the later change of folder
        // see the row's value.
        setting_write(SETTING_ID_SLIDE_ANIMATION, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                      Var(row.setting));
        BarDrawer b;
        make(b, {"One", "Two"}, Rect(0, 0, 599, 199));
        // A bar picks its own mode when built, so the row's mode has to replace it afterwards.
        b.animation_mode = row.mode;
        // Read after the setup, so only time slept during the selection counts as a slide.
        const uint32_t before = g_clock;
        ASSERT_TRUE(b.folder_select(1, row.flags));
        EXPECT_EQ(g_clock != before, row.slides);
        // The same pages must be shown and hidden at the end whether or not the change slid.
        EXPECT_TRUE(b.folder_at(1)->page.is_visible());
        EXPECT_FALSE(b.folder_at(0)->page.is_visible());
        blocks.clear();
    }
}

// The session's word as an SSH login gives it (documentation addresses).
constexpr const char* k_remote_marker = "192.0.2.1 40000 192.0.2.2 22";

// Run alone in a second process whose environment says it is a remote
// session: prints the modes the bars chose.
TEST(BarDrawerRemoteChild, Run)
{
    const char* v = std::getenv("SSH_CONNECTION");
    // Compares the whole value, not just its presence, so an ordinary run of the tests inside a
    // real SSH login skips this too.
    if (!v || std::string(v) != k_remote_marker)
        GTEST_SKIP() << "runs as the remote session's child";
    // The modes are read straight after construction, with nothing set by the test, because the
    // choice made there is what the parent checks.
    BarDrawer b;
    ItemBarControl bar;
    std::printf("MODES %d %d %d\n", b.animation_mode, bar.animation_mode, animation_allowed() ? 1 : 0);
}

TEST(BarDrawerRemote, ARemoteSessionNeverSlides)
{
    FILE* child = test_support::self_child_start("BarDrawerRemoteChild.Run", "SSH_CONNECTION", k_remote_marker);
    ASSERT_NE(child, nullptr);
    // The child is a test program and prints its own progress lines as well, so the result is
    // found by its prefix.
    const std::string line = test_support::self_child_line(child, "MODES ");
    ::pclose(child);
    // The zeros are the two bars' modes and animation_allowed. A child that skipped prints no such
    // line, so a lost environment variable fails here and does not pass unnoticed.
    EXPECT_EQ(line, "MODES 0 0 0\n") << "both bars never slide, whatever SlideAnimation says";
}

} // namespace
} // namespace kx
