// Window animations on the window's one animation timer, the fades of a
// layered window, and the long-loop pump's spacing. The clock is the
// test's.

#include "framework_world.h"

#include "platform/time/pf_time.h"
#include "tests/support/call_notes.h"
#include "window/kx_window_animation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using call_notes::g_clock;
using call_notes::test_clock;

constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                             WINDOW_STYLE_SHOW;
// A class without its own DC, so that its windows can be layered.
constexpr const char* k_layered_class = "Korvex Fade Test";

// Writes down each step with its elapsed time.
class StepRecorder : public WindowAnimation {
public:
    // An interval of 0 marks an animation that only draws. It gets an id and a place in the
    // window's table, but no timer is started for it.
    explicit StepRecorder(uint32_t every) { interval = every; }
    void step(uint32_t elapsed) override
    {
        // Noted before on_step runs, so that a step which stops its own animation is still
        // counted.
        steps.push_back(elapsed);
        if (on_step)
            on_step();
    }
    std::vector<uint32_t> steps;
    // May stop this animation or delete another one. It must not delete its own recorder, because
    // the function being run is stored inside it.
    std::function<void()> on_step;
};

class FadeWindow : public WindowBase {
public:
    // Both times start at 0, so a window fades only where a test gives it a duration.
    uint32_t in_ms = 0;
    uint32_t out_ms = 0;
    uint32_t fade_in_duration() override { return in_ms; }
    uint32_t fade_out_duration() override { return out_ms; }
};

// Gives 255 for a window that is not layered, and -1 when the attributes cannot be read, so that a
// failed read never passes for an expected alpha.
int alpha_of(const WindowBase& w)
{
    const uint32_t ex = uint32_t(pf_get_window_long(w.hwnd, PF_GWL_EXSTYLE));
    if (!(ex & PF_WS_EX_LAYERED))
        return 255;
    uint8_t alpha = 0;
    if (!pf_get_layered_window_attributes(w.hwnd, nullptr, &alpha, nullptr))
        return -1;
    return alpha;
}

class AnimationTest : public ::testing::Test {
protected:
    FrameworkWorld world;
    pf_tick_source previous = nullptr;

    void SetUp() override
    {
        // Every test starts at 1000, and the times in the tables below count from there: a row at
        // 1050 is 50 ms after the start.
        g_clock = 1000;
        previous = pf_tick_source_set(test_clock);
        window_class_register(k_layered_class, 0, PF_CS_HREDRAW | PF_CS_VREDRAW);
    }
    void TearDown() override { pf_tick_source_set(previous); }

    // Reads the native timer itself. A period of 0 means that the timer is not running.
    static uint32_t animation_period(const WindowBase& w) { return pf_timer_interval_get(w.hwnd, TIMER_ANIMATIONS); }
    static uint32_t fade_period(const WindowBase& w) { return pf_timer_interval_get(w.hwnd, TIMER_FADE); }
};

TEST_F(AnimationTest, OneTimerServesEveryAnimationWhileOneIsTicked)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    StepRecorder slow(100);
    StepRecorder fast(30);
    StepRecorder still(0);

    still.start(&w);
    EXPECT_EQ(still.id, 1) << "ids count from 1";
    EXPECT_EQ(animation_period(w), 0u) << "an animation that only draws starts no timer";
    slow.start(&w);
    EXPECT_EQ(animation_period(w), 50u) << "min(100, 50)";
    fast.start(&w);
    EXPECT_EQ(animation_period(w), 50u) << "the first ticked animation set the period";
    EXPECT_EQ(slow.id, 2);
    EXPECT_EQ(fast.id, 3);
    EXPECT_EQ(w.animations.count, 3);

    w.animation_remove(99);
    EXPECT_EQ(w.animations.count, 3) << "an unknown id changes nothing";
    slow.stop();
    EXPECT_EQ(animation_period(w), 50u) << "one ticked animation is left";
    EXPECT_EQ(slow.id, 0);
    EXPECT_FALSE(slow.running());
    fast.stop();
    EXPECT_EQ(animation_period(w), 0u) << "the last ticked animation stops the timer";
    EXPECT_EQ(w.animations.count, 1);
    // An animation that dies leaves the table.
    {
        StepRecorder brief(20);
        // The timer had stopped, so this animation sets the period afresh: min(20, 50) is 20. Its
        // id is 4 although 2 and 3 are free again, as ids are not handed out twice.
        brief.start(&w);
        EXPECT_EQ(brief.id, 4);
        EXPECT_EQ(animation_period(w), 20u);
    }
    EXPECT_EQ(animation_period(w), 0u);
    EXPECT_EQ(w.animations.count, 1);
}

// Each row holds the whole history so far, not just the newest step. Elapsed time runs from the
// animation's last step and not from the last tick: the fast one is passed over at 1020, so at
// 1050 it steps with 50 and not with 30.
TEST_F(AnimationTest, TicksStepOnceTheIntervalHasPassed)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    StepRecorder a(100);
    StepRecorder b(30);
    a.start(&w);
    b.start(&w);
    struct Row {
        uint32_t at;
        std::vector<uint32_t> a_steps;
        std::vector<uint32_t> b_steps;
        const char* note;
    };
    const Row rows[] = {
        {1000, {0}, {0}, "the first tick steps with 0"},
        {1020, {0}, {0}, "neither interval has passed"},
        {1050, {0}, {0, 50}, "30 ms have passed for the fast one only"},
        {1100, {0, 100}, {0, 50, 50}, "both"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_clock = r.at;
        // The timer's message, as the window procedure dispatches it.
        EXPECT_TRUE(w.timer(TIMER_ANIMATIONS));
        EXPECT_EQ(a.steps, r.a_steps);
        EXPECT_EQ(b.steps, r.b_steps);
    }
}

// The table changes while it is being walked: the first animation takes itself out, and the second
// is destroyed before its turn. The walk must therefore not hold on to an entry across a step.
TEST_F(AnimationTest, AnAnimationMayStopItselfOrAnotherWhileStepping)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    auto first = std::make_unique<StepRecorder>(10);
    auto second = std::make_unique<StepRecorder>(10);
    first->start(&w);
    second->start(&w);
    first->on_step = [&] {
        first->stop();
        second.reset();
    };
    // The clock has not moved since the start, yet the first tick steps despite the interval of
    // 10.
    w.animations_tick();
    EXPECT_EQ(first->steps.size(), 1u);
    EXPECT_FALSE(second) << "deleted during the walk, never stepped";
    EXPECT_EQ(w.animations.count, 0);
    EXPECT_EQ(animation_period(w), 0u);
}

TEST_F(AnimationTest, ALongLoopPumpsAtMostEvery26Milliseconds)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    StepRecorder a(0);
    a.start(&w);
    struct Row {
        uint32_t at;
        bool pumped;
    };
    // The spacing runs from the last call that pumped. The refused calls at 1010 and 1025 do not
    // push it back, so 1026 passes; from there 1040 is only 14 ms on, and 1052 is 26.
    const Row rows[] = {{1010, false}, {1025, false}, {1026, true}, {1040, false}, {1052, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at);
        g_clock = r.at;
        EXPECT_EQ(a.pump_no_input(), r.pumped);
    }
}

TEST_F(AnimationTest, AFadeInGoesFromInvisibleToTheWindowsOwnTransparency)
{
    FadeWindow w;
    w.class_name = String::from_cstr(k_layered_class);
    ASSERT_TRUE(w.style_set(k_plain));
    ASSERT_TRUE(w.fade_possible());
    // Set only now, so the duration was still 0 while style_set ran, and the fade measured below
    // is the one that the direct call starts.
    w.in_ms = 400;
    w.transparency = 25;
    EXPECT_FALSE(w.fade_in_on_show()) << "a fade-in started";
    EXPECT_EQ(w.fade_mode, FADE_IN);
    EXPECT_EQ(alpha_of(w), 0) << "fully transparent first";
    EXPECT_EQ(fade_period(w), 50u);
    struct Row {
        uint32_t at;
        int alpha;
        int mode;
        const char* note;
    };
    // value = 1 + t^2 x (0.25 - 1); alpha = trunc((1 - value) x 255).
    const Row rows[] = {
        {1100, 11, FADE_IN, "t 0.25: 0.046875 of the way"},
        {1300, 107, FADE_IN, "t 0.75: 0.421875"},
        {1400, 191, FADE_NONE, "at the duration: the window's own 25 %"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_clock = r.at;
        EXPECT_TRUE(w.timer(TIMER_FADE));
        EXPECT_EQ(alpha_of(w), r.alpha);
        EXPECT_EQ(w.fade_mode, r.mode);
    }
    EXPECT_EQ(fade_period(w), 0u) << "the fade's timer stops with it";
}

TEST_F(AnimationTest, AFadeOutEndsInvisibleAndAZeroTimeClosesAtOnce)
{
    FadeWindow w;
    w.class_name = String::from_cstr(k_layered_class);
    ASSERT_TRUE(w.style_set(k_plain));
    w.out_ms = 200;
    // False tells the caller that the close has to wait for the fade; true, as for the second
    // window below, lets it go on at once.
    EXPECT_FALSE(w.fade_out_on_close());
    EXPECT_EQ(w.fade_mode, FADE_OUT);
    EXPECT_EQ(fade_period(w), 50u);
    g_clock = 1100; // t 0.5: value = 1 - 0.75 x 1
    // The value is 0.25 here, so alpha is 0.75 x 255 = 191.25, cut to 191. The tick at the full
    // duration ends the fade and leaves this alpha in place.
    w.fade_tick();
    EXPECT_EQ(alpha_of(w), 191);
    g_clock = 1200;
    w.fade_tick();
    EXPECT_EQ(w.fade_mode, FADE_NONE);
    EXPECT_EQ(alpha_of(w), 191) << "a faded-out window is not made opaque again";

    // No fade-out time: nothing to wait for, the close goes through.
    FadeWindow quick;
    quick.class_name = String::from_cstr(k_layered_class);
    ASSERT_TRUE(quick.style_set(k_plain));
    EXPECT_TRUE(quick.fade_out_on_close());
    EXPECT_EQ(quick.fade_mode, FADE_NONE);
    EXPECT_TRUE(quick.destroy(CLOSE_NO_ASK));
    EXPECT_EQ(quick.hwnd, HWND(0));
    EXPECT_EQ(alpha_of(w), 191);
}

TEST_F(AnimationTest, AWindowWithItsOwnDcNeverFades)
{
    FadeWindow w;
    ASSERT_TRUE(w.style_set(k_plain));
    ASSERT_TRUE(w.flag_test(WINDOW_OWN_DC));
    // With a duration set, a missing fade cannot be put down to a time of 0; it is the window's
    // own DC that rules it out.
    w.in_ms = 300;
    EXPECT_FALSE(w.fade_possible());
    EXPECT_FALSE(w.transparency_set(0.5));
    w.fade_start(false);
    EXPECT_EQ(w.fade_mode, FADE_NONE);
    EXPECT_EQ(fade_period(w), 0u);
    EXPECT_EQ(alpha_of(w), 255);
    // Without a native window neither.
    FadeWindow none;
    EXPECT_FALSE(none.fade_possible());
}

TEST_F(AnimationTest, AnOverlayDrawsOverTheWindowAndADeadWindowIsNeverTouched)
{
    auto w = std::make_unique<WindowBase>();
    ASSERT_TRUE(w->style_set(k_plain));
    StepRecorder a(40);
    a.start(w.get());
    a.rect_set(Rect(10, 10, 59, 39));
    ASSERT_TRUE(a.overlay_open());
    ASSERT_NE(a.overlay, nullptr);
    EXPECT_NE(a.overlay->hwnd_get(), HWND(0));
    EXPECT_TRUE(a.overlay->flags2 & WINDOW2_NO_OFFSCREEN) << "no back buffer of its own";
    EXPECT_EQ(a.overlay->parent, w.get());
    a.overlay_close();
    EXPECT_EQ(a.overlay, nullptr);
    // Without a window there is nothing to draw over.
    StepRecorder idle(0);
    EXPECT_FALSE(idle.overlay_open());

    // The window goes first: stopping later leaves whatever now lives at
    // its address alone.
    w.reset();
    auto other = std::make_unique<WindowBase>();
    StepRecorder mine(0);
    // Ids count from 1 in each window, so this animation has the same id that the first one still
    // holds. If the new window also got the old address, address and id together would not tell
    // the two apart.
    mine.start(other.get());
    a.stop();
    EXPECT_FALSE(a.running());
    EXPECT_EQ(other->animations.count, 1) << "the other window's table is untouched";
}

} // namespace
} // namespace kx
