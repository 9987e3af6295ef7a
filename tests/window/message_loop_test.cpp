// The window's message loop: idle work called while it asks for more, one
// idle sleep and then blocking, the end-idle message waking it, quit codes,
// a quit inside a nested loop ending both, a window closed or destroyed from
// a handler ending its loop, and timers served through the loop.

#include "tests/window/framework_world.h"

#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "system/config/kx_config.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_timer_loop.h"
#include "window/kx_message_loop.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// The idle sleeps of the default idle operation, counted instead of slept.
int g_sleeps = 0;
void (*g_on_sleep)(int n) = nullptr;
void counted_sleep(uint32_t ms)
{
    EXPECT_EQ(ms, 20u);
    ++g_sleeps;
    if (g_on_sleep)
        g_on_sleep(g_sleeps);
}

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sleeps = 0;
        g_on_sleep = nullptr;
        previous_ = idle_sleep_set(counted_sleep);
    }
    void TearDown() override { idle_sleep_set(previous_); }

    FrameworkWorld world_;
    IdleSleepFn previous_ = nullptr;
};

// Idle work for a given number of rounds.
class IdleWindow : public ProbeWindow {
public:
    int idle_calls = 0;
    int busy_rounds = 3;
    bool on_idle() override
    {
        ++idle_calls;
        if (idle_calls <= busy_rounds)
            return true;
        // Nothing left: the loop blocks, and the quit posted now ends it.
        post_quit(0);
        return false;
    }
};

TEST_F(LoopTest, IdleWorkIsCalledUntilItHasNoMore)
{
    IdleWindow w;
    ASSERT_NE(native_attach(w), 0u);
    EXPECT_EQ(w.run(), 0);
    EXPECT_EQ(w.idle_calls, 4) << "three rounds asking for more, then one that has none";
    EXPECT_EQ(g_sleeps, 0) << "a window with idle work of its own does not sleep";
}

TEST_F(LoopTest, TheDefaultIdleSleepsOnceThenBlocksUntilWoken)
{
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    static HWND window;
    window = w.hwnd_get();
    g_on_sleep = [](int n) {
        // First sleep: the loop is about to block; the end-idle message
        // makes it poll once more. Second: it is done.
        if (n == 1)
            pf_post_message(window, framework_end_idle_message(), 0, 0);
        else
            post_quit(5);
    };
    EXPECT_EQ(w.run(), 5);
    EXPECT_EQ(g_sleeps, 2);
}

TEST_F(LoopTest, TheQuitCodeEndsTheLoop)
{
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    // Posted messages before the quit are still dispatched.
    w.command_post(500);
    pf_post_quit_message(7);
    EXPECT_EQ(w.run(), 7);
    EXPECT_EQ(w.joined(), "command 500");
}

TEST_F(LoopTest, NoNativeWindowNoLoop)
{
    ProbeWindow w;
    pf_post_quit_message(3);
    EXPECT_EQ(w.run(), 0);
    EXPECT_EQ(message_loop_depth(), 0);
}

// A window whose command runs another window's loop, as a modal window's
// owner does.
class Owner : public ProbeWindow {
public:
    WindowBase* inner = nullptr;
    int inner_result = -1;
    int depth_inside = 0;
    void command_dispatch(uint32_t id, LPARAM lparam) override
    {
        ProbeWindow::command_dispatch(id, lparam);
        if (id == 1 && inner) {
            inner->command_post(2);
            inner_result = inner->run();
        }
    }
};

class Inner : public ProbeWindow {
public:
    int depth_inside = 0;
    void command_dispatch(uint32_t id, LPARAM lparam) override
    {
        ProbeWindow::command_dispatch(id, lparam);
        depth_inside = message_loop_depth();
        if (id == 2)
            post_quit(3);
    }
};

TEST_F(LoopTest, AQuitInsideANestedLoopEndsBothLoops)
{
    Owner outer;
    Inner inner;
    ASSERT_NE(native_attach(outer), 0u);
    ASSERT_NE(native_attach(inner), 0u);
    outer.inner = &inner;
    outer.command_post(1);
    EXPECT_EQ(outer.run(), 3) << "the quit taken by the inner loop reaches the outer one";
    EXPECT_EQ(outer.inner_result, 3);
    EXPECT_EQ(inner.depth_inside, 2);
    EXPECT_EQ(message_loop_depth(), 0);
    PfMsg m;
    EXPECT_FALSE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) << "no quit is left behind";
}

// A window that destroys, or marks as closing, itself from a handler.
class SelfClosing : public ProbeWindow {
public:
    bool mark_only = false;
    void command_dispatch(uint32_t id, LPARAM lparam) override
    {
        ProbeWindow::command_dispatch(id, lparam);
        if (id != 9)
            return;
        if (mark_only)
            flags_set(WINDOW_CLOSING);
        else
            destroy(0);
    }
};

TEST_F(LoopTest, AWindowGoneFromAHandlerEndsItsLoop)
{
    struct Case {
        const char* note;
        bool mark_only;
    };
    const Case cases[] = {
        {"destroyed from its own command", false},
        {"marked as closing while its loop waits", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        SelfClosing w;
        w.mark_only = c.mark_only;
        ASSERT_NE(native_attach(w), 0u);
        w.command_post(9);
        // Another window's message is still waiting: the loop ends at the
        // check after the handler, not when the queue is empty.
        EXPECT_EQ(w.run(), 0);
        EXPECT_EQ(w.joined(), "command 9");
        w.flags_clear(WINDOW_CLOSING);
        FrameworkWorld::drain();
    }
}

TEST_F(LoopTest, ClosingTheMainWindowEndsTheProgramsLoopWithItsResult)
{
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    main_window_handle_set(w.hwnd_get());
    main_window_set(&w);
    w.result = 12;
    pf_post_message(w.hwnd_get(), PF_WM_CLOSE, 0, 0);
    EXPECT_EQ(w.run(), 0) << "the window is gone before the quit is taken";
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.message, PF_WM_QUIT);
    EXPECT_EQ(m.wparam, 12u);
    EXPECT_EQ(main_window_get(), nullptr);
}

TEST_F(LoopTest, QuittingStopsEveryLoop)
{
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    quit_request();
    w.command_post(1);
    EXPECT_EQ(w.run(), 0);
    EXPECT_EQ(w.joined(), "") << "nothing is dispatched once the program quits";
    quit_request_clear();
}

void quit_from_timer(dummy_TimerHandle* id, uint32_t)
{
    timer_loop_get()->timer_kill(id);
    post_quit(21);
}

TEST_F(LoopTest, ThreadTimersFireInTheWindowsLoop)
{
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    TimerLoop* loop = timer_loop_get();
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(loop->timer_post(10, quit_from_timer), nullptr);
    EXPECT_EQ(w.run(), 21);
}

// The Enter that chose a menu's entry, still held as the entry's window
// starts its loop: its repeats do not press the window's default button.
// Once let go, a fresh press acts, and so do its own repeats.
TEST_F(LoopTest, RepeatsOfAKeyHeldFromBeforeTheLoopAreDropped)
{
    // The second release ends the loop.
    struct Keys : ProbeWindow {
        int ups = 0;
        bool key_up_vk(uint32_t vk) override
        {
            if (++ups == 2)
                post_quit(0);
            return ProbeWindow::key_up_vk(vk);
        }
    } w;
    const HWND h = native_attach(w);
    ASSERT_NE(h, 0u);
    // The process's first loop starts with a pump of its own (the program's
    // start-up): that one is run and ended first, as a program's main
    // window's loop would have run before any menu opens a window.
    pf_post_quit_message(0);
    (void)w.run();
    w.handles_keys = true;
    (void)pf_set_foreground_window(h);
    (void)pf_set_focus(h);
    const auto take_all = [] {
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            pf_translate_message(&m);
            pf_dispatch_message(&m);
        }
    };
    const auto key = [h](bool down) { ASSERT_TRUE(pf_input_key_to(h, PF_VK_RETURN, 0x1C, down, false)); };
    key(true);
    take_all(); // the menu's press, before the window's loop
    ASSERT_NE(w.joined().find("key_down 13"), std::string::npos);
    w.calls.clear();
    for (int i = 0; i < 3; ++i)
        key(true); // repeats
    key(false);
    key(true); // pressed afresh
    key(true); // and held
    key(false);
    EXPECT_EQ(w.run(), 0);
    EXPECT_EQ(w.joined(), "key_up 13;key_down 13;key_down 13;key_up 13");
}

TEST(RenderSpeed, TheTextAndAZeroDuration)
{
    struct Case {
        uint32_t t;
        const char* expected;
    };
    const Case cases[] = {
        {250, "Time to render window 100 times: 250 milliseconds\r\n\r\nFrame rate: 400.0"},
        // A machine faster than the tick: the rate is taken over 1 ms.
        {0, "Time to render window 100 times: 0 milliseconds\r\n\r\nFrame rate: 100000.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const String text = render_speed_text(c.t);
        EXPECT_EQ(std::string(text.data, size_t(text.length)), c.expected);
    }
}

} // namespace
} // namespace kx
