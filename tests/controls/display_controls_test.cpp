// Spacers, the progress bar and the outlined text: their sizes, the
// fraction's bounds, the strip a progress update repaints (read back from
// the window's update rectangle) and what an empty outlined text draws.

#include "tests/controls/display_world.h"
#include "tests/support/surface_world.h"

#include "controls/kx_fancy_text.h"
#include "controls/kx_progress.h"
#include "controls/kx_spacer.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_paint.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

class DisplayControlsTest : public ControlsTest {
public:
    // What the window would repaint, in its client pixels; empty when
    // nothing.
    Rect pending()
    {
        PfRect r{};
        if (!pf_get_update_rect(w.hwnd, &r, false))
            return Rect(0, 0, -1, -1);
        return Rect(r.left, r.top, r.right - 1, r.bottom - 1);
    }
    // As after the window painted: nothing pending, the control's repaint
    // state idle.
    void settle(Control& c)
    {
        pf_validate_rect(w.hwnd, nullptr);
        c.repaint_state_reset();
    }
};

TEST_F(DisplayControlsTest, Spacers)
{
    SpacerControl spacer(0.7);
    FillSpacerControl fill;
    put(spacer, Rect(0, 0, 99, 9));
    put(fill, Rect(0, 10, 99, 19));
    EXPECT_EQ(spacer.type_get(), CONTROL_TYPE_SPACER);
    EXPECT_EQ(fill.type_get(), CONTROL_TYPE_SPACER);
    EXPECT_EQ(spacer.min_height_get(100), points_to_pixels(&w, 0.7));
    EXPECT_EQ(fill.min_height_get(100), 0);
    EXPECT_TRUE(fill.flag_test(CONTROL_LAYOUT_FILL));
    EXPECT_TRUE(spacer.flag_test(CONTROL_TRANSPARENT));
    EXPECT_FALSE(spacer.can_take_focus());
}

TEST_F(DisplayControlsTest, FractionIsKeptWithinZeroAndOne)
{
    ProgressBarControl bar;
    struct Row {
        double in;
        double stored;
    };
    for (const Row& row : {Row{1.7, 1.0}, Row{-0.2, 0.0}, Row{0.25, 0.25}, Row{0.0 / 0.0, 0.0}}) {
        SCOPED_TRACE(row.in);
        bar.fraction_set(row.in);
        EXPECT_EQ(bar.fraction, row.stored);
    }
}

TEST_F(DisplayControlsTest, AnUpdateRepaintsOnlyTheStripBetweenTheEnds)
{
    ProgressBarControl bar;
    bar.borderless_set(true);
    put(bar, Rect(20, 30, 120, 45)); // 101 wide
    bar.fraction_set(0.2);
    settle(bar);
    bar.fraction_update(0.3);
    EXPECT_EQ(bar.fraction, 0.3);
    // left - 1 + trunc(101 x f): 39 for 0.2, 49 for 0.3.
    EXPECT_EQ(pending(), Rect(39, 30, 49, 45));

    settle(bar);
    bar.fraction_update(0.3);
    EXPECT_EQ(pending(), Rect(0, 0, -1, -1)) << "no change, no repaint";

    settle(bar);
    bar.fraction_update(0.1);
    EXPECT_EQ(pending(), Rect(29, 30, 49, 45)) << "going back, the ends swap";

    Rect half;
    ASSERT_TRUE(bar.strip_get(0.0, 0.5, half));
    EXPECT_EQ(half.right - half.left + 1, 50) << "101 wide at 0.5 fills 50";

    bar.progress_vertical = true;
    settle(bar);
    bar.fraction_update(0.5); // 16 high: rows 45 - 1 = 44 and 45 - 8 = 37
    EXPECT_EQ(pending(), Rect(20, 37, 120, 44));

    // A hidden bar stores the value and repaints nothing.
    bar.hidden_set(true);
    settle(bar);
    bar.fraction_update(0.9);
    EXPECT_EQ(bar.fraction, 0.9);
    EXPECT_EQ(pending(), Rect(0, 0, -1, -1));
}

TEST_F(DisplayControlsTest, PaintsWithMarksEnabledAndDisabled)
{
    ProgressBarControl bar;
    put(bar, Rect(0, 0, 99, 19));
    bar.fraction_set(0.5);
    bar.marks.add(0.25);
    bar.marks.add(0.75);
    w.invalidate();
    pf_update_window(w.hwnd);
    bar.enabled_set(false);
    bar.progress_vertical = true;
    w.invalidate();
    pf_update_window(w.hwnd);
    SUCCEED();
}

TEST_F(DisplayControlsTest, OutlinedText)
{
    FancyTextControl fancy;
    put(fancy, Rect(0, 0, 299, 59));
    EXPECT_EQ(fancy.natural_width_get(), 0) << "an empty text has no width";
    EXPECT_EQ(fancy.max_width_get(), 0x7FFFFFFF);
    EXPECT_TRUE(fancy.flag_test(CONTROL_BORDERLESS));
    EXPECT_TRUE(fancy.flag_test(CONTROL_TRANSPARENT));
    EXPECT_TRUE(fancy.text_font().face.equals_cstr("Arial Black"));
    EXPECT_GE(fancy.outline_width, 1);

    EXPECT_TRUE(fancy.text_set("Welcome"));
    String back;
    EXPECT_TRUE(fancy.text_get(back).equals_cstr("Welcome"));
    const int fancy_width = fancy.natural_width_get();
    EXPECT_GT(fancy_width, 0);
    EXPECT_GT(fancy.min_height_get(100), 0);

    FancyTextControl plain;
    plain.plain_construct();
    put(plain, Rect(0, 60, 299, 99));
    plain.text_set("Welcome");
    EXPECT_LT(plain.natural_width_get(), fancy_width) << "the plain form is the control's own, smaller font";
    w.invalidate();
    pf_update_window(w.hwnd);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The outlined text on a surface of its own: ink where the text is, none
// for an empty text.
TEST(FancyTextPixels, InksItsTextAndNothingWhenEmpty)
{
    SurfaceWorld sw(300, 60);
    FancyTextControl fancy;
    fancy.rect_set(Rect(0, 0, 299, 59));
    fancy.paint(sw.dc);
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            inked += sw.inked(x, y);
    EXPECT_EQ(inked, 0);

    fancy.text_set("Title");
    // As the window paints it: clipped to its rectangle.
    sw.dc.clip_push_rect(fancy.outer_rect());
    fancy.paint(sw.dc);
    sw.dc.clip_pop();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            inked += sw.inked(x, y);
    // Close metrics only (the display face is matched by a heavy fallback):
    // some ink, and all of it in the left half for a left-aligned word.
    EXPECT_GT(inked, 100);
    int right_half = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 200; x < 300; ++x)
            right_half += sw.inked(x, y);
    EXPECT_EQ(right_half, 0);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(DisplayControlsTest, OutlinedTextOnTheWindow)
{
    // Both words wherever the control stands, a centred title far from the
    // window's corner too.
    struct Row {
        Rect place;
        int32_t align;
        const char* note;
    };
    const Row rows[] = {
        {Rect(0, 0, 299, 49), 96, "left, at the corner"},
        {Rect(10, 120, 289, 169), 97, "centred, well down the window"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FancyTextControl fancy;
        fancy.fancy_align = row.align;
        fancy.text_set("Two words");
        put(fancy, row.place);
        w.invalidate();
        pf_update_window(w.hwnd);
        DeviceContext& buffer = back_buffer_get();
        ASSERT_TRUE(buffer.hdc_get());
        const Rect& r = row.place;
        int inked = 0, left = r.right, right = r.left;
        const uint32_t bg = pf_get_pixel(buffer.hdc_get(), r.right, r.bottom);
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                const uint32_t p = pf_get_pixel(buffer.hdc_get(), x, y);
                if (p != bg) {
                    ++inked;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        EXPECT_GT(inked, 100);
        EXPECT_GT(right - left, 60) << "both words";
        fancy.window_detach();
    }
}

} // namespace
} // namespace kx
