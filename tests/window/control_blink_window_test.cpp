// The message window that points a control out: shown, its 400 ms timer
// flips the control's highlight on each tick; closed (or deleted), the
// highlight is off and the timer gone. The ticks are the timer's messages
// as the window procedure dispatches them.

#include "framework_world.h"

#include "window/kx_control_blink_window.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU;

bool lit(const Control& c) { return c.flag_test(CONTROL_HIGHLIGHTED); }

// Gives each test a fresh framework world, which is declared in the base so that it outlives the
// windows and controls the tests make as locals.
class ControlBlinkTest : public ::testing::Test {
protected:
    FrameworkWorld world;

    // Reads the period back from the platform's timer for this window; 0 means that no such timer
    // is running.
    static uint32_t blink_period(const WindowBase& w) { return pf_timer_interval_get(w.hwnd, TIMER_CONTROL_BLINK); }
};

TEST_F(ControlBlinkTest, ShownItBlinksAndClosedItLeavesTheControlPlain)
{
    Control c;
    ControlBlinkMessageWindow w(&c);
    EXPECT_FALSE(w.flag_test(WINDOW_NO_EXIT)) << "the user may close it";
    EXPECT_FALSE(w.close_disabled());
    ASSERT_TRUE(w.style_set(k_plain));
    EXPECT_EQ(blink_period(w), 0u) << "nothing before it shows";
    pf_show_window(w.hwnd, PF_SW_SHOW);
    if (blink_period(w) == 0)
        w.on_show(true, 0); // a platform that does not send the show notice at once
    EXPECT_EQ(blink_period(w), CONTROL_BLINK_PERIOD_MS);

    struct Row {
        const char* note;
        bool highlighted;
    } rows[] = {
        {"the first tick lights the control", true},
        {"the second puts it out", false},
        {"the third lights it again", true},
    };
    // Ticks are delivered by calling the window's timer handler directly, so no time has to pass.
    // The odd number of rows leaves the control lit, which gives the close below a highlight to
    // remove.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_TRUE(w.timer(TIMER_CONTROL_BLINK));
        EXPECT_EQ(lit(c), row.highlighted);
    }
    EXPECT_TRUE(w.destroy(CLOSE_NO_ASK | CLOSE_NO_FADE));
    EXPECT_FALSE(lit(c)) << "closing switches the highlight off";
    EXPECT_EQ(w.hwnd, HWND(0));
}

// Each row starts from the same state, shown and lit after one tick, then does one thing to the
// control or the window.
TEST_F(ControlBlinkTest, EdgeCases)
{
    struct Row {
        const char* note;
        void (*act)(std::unique_ptr<Control>& c, std::unique_ptr<ControlBlinkMessageWindow>& w);
        bool lit_after;
    } rows[] = {
        {"a window deleted without its close leaves the control plain",
         [](std::unique_ptr<Control>&, std::unique_ptr<ControlBlinkMessageWindow>& w) { w.reset(); }, false},
        {"a control deleted while it blinks: ticks and the close touch nothing",
         [](std::unique_ptr<Control>& c, std::unique_ptr<ControlBlinkMessageWindow>& w) {
             // The window outlives its control here. It must notice the deletion and give up its
             // pointer, or the next tick would flip a flag in freed memory; the tick is still
             // reported as handled.
             c.reset();
             EXPECT_TRUE(w->timer(TIMER_CONTROL_BLINK));
             EXPECT_EQ(w->control_get(), nullptr);
             EXPECT_TRUE(w->destroy(CLOSE_NO_ASK | CLOSE_NO_FADE));
         },
         false},
        {"another timer is not the blink's",
         [](std::unique_ptr<Control>&, std::unique_ptr<ControlBlinkMessageWindow>& w) { w->timer(TIMER_CONTROL_BLINK + 1); },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        auto c = std::make_unique<Control>();
        auto w = std::make_unique<ControlBlinkMessageWindow>(c.get());
        ASSERT_TRUE(w->style_set(k_plain));
        // The show notice is given by hand, which starts the blinking without depending on when
        // the platform sends it.
        w->on_show(true, 0);
        ASSERT_TRUE(w->timer(TIMER_CONTROL_BLINK));
        ASSERT_TRUE(c->flag_test(CONTROL_HIGHLIGHTED));
        row.act(c, w);
        // In the row that deletes the control there is nothing left to look at, so its lit_after
        // is not checked.
        if (c) {
            EXPECT_EQ(lit(*c), row.lit_after);
        }
        w.reset();
    }
}

} // namespace
} // namespace kx
