// The nested pumps over the window layer's queue: messages and timers of a
// window handled during long work, input taken and dropped by the pumps
// that take none, the quitting flag, and the discards.

#include "system/process/kx_pump.h"

#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keys.h"
#include "system/process/kx_process.h"
#include "system/sound/kx_sound_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace kx;

namespace {

std::vector<uint32_t> g_seen;

LRESULT seeing_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp)
{
    if (m >= PF_WM_KEYFIRST || m == PF_WM_NCMOUSEMOVE || m == PF_WM_COMMAND)
        g_seen.push_back(m);
    return pf_def_window_proc_w(h, m, wp, lp);
}

// A clock of the test's own: each pause of the pumps moves it on by the
// pause, and may bring events with it.
uint32_t g_now = 0;
std::vector<uint32_t> g_pauses;
std::function<void(size_t)> g_on_pause;

uint32_t fake_ticks() { return g_now; }
void fake_sleep(uint32_t ms)
{
    g_pauses.push_back(ms);
    g_now += ms;
    if (g_on_pause)
        g_on_pause(g_pauses.size());
}

class PumpTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_pauses.clear();
        g_on_pause = nullptr;
        g_now = 0xFFFFFF00u; // across the wrap
        previous_ticks_ = pf_tick_source_set(fake_ticks);
        previous_sleep_ = pf_sleep_hook_set(fake_sleep);
        PfWndClassW wc;
        wc.proc = seeing_proc;
        wc.class_name = u"Pump Test";
        ASSERT_NE(pf_register_class_w(wc), 0);
        hwnd_ = pf_create_window_ex_w(0, u"Pump Test", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(hwnd_, 0u);
    }
    void TearDown() override
    {
        pf_destroy_window(hwnd_);
        pf_unregister_class_w(u"Pump Test", 0);
        pf_tick_source_set(previous_ticks_);
        pf_sleep_hook_set(previous_sleep_);
        g_on_pause = nullptr;
    }
    void post_mix()
    {
        pf_post_message(hwnd_, PF_WM_KEYDOWN, 'A', 0);
        pf_post_message(hwnd_, PF_WM_USER, 0, 0);
        pf_post_message(hwnd_, PF_WM_MOUSEMOVE, 0, 0);
        pf_post_message(hwnd_, PF_WM_NCMOUSEMOVE, 0, 0);
        pf_post_message(hwnd_, pf_register_window_message_a("Korvex KeyUp"), 0, 0);
        pf_post_message(hwnd_, PF_WM_USER + 1, 0, 0);
    }
    static int pending()
    {
        PfMsg m;
        std::vector<PfMsg> taken;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            taken.push_back(m);
        for (const PfMsg& t : taken)
            pf_post_message(t.hwnd, t.message, t.wparam, t.lparam);
        return static_cast<int>(taken.size());
    }
    HWND hwnd_ = 0;
    pf_tick_source previous_ticks_ = nullptr;
    pf_sleep_fn previous_sleep_ = nullptr;
};

TEST_F(PumpTest, DispatchesAtMost100APass)
{
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(pf_post_message(hwnd_, PF_WM_USER, 0, 0));
    EXPECT_EQ(messages_pump(), 100);
    EXPECT_EQ(messages_pump_no_input(), 100);
    EXPECT_EQ(messages_pump_for(0), 50); // one pass
    EXPECT_EQ(messages_pump(), 0);
    EXPECT_EQ(g_seen.size(), 250u);
    EXPECT_FALSE(message_dispatch_one());
    EXPECT_TRUE(g_pauses.empty());
}

TEST_F(PumpTest, AQuitIsLeftForTheThreadsOwnLoop)
{
    ASSERT_TRUE(pf_post_message(hwnd_, PF_WM_USER, 0, 0));
    pf_post_quit_message(7);
    EXPECT_EQ(messages_pump(), 1);
    EXPECT_FALSE(message_dispatch_one());
    // The loop the program returns to still ends, with the code.
    PfMsg m;
    EXPECT_EQ(pf_get_message(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.message, uint32_t(PF_WM_QUIT));
    EXPECT_EQ(m.wparam, WPARAM(7));
}

TEST_F(PumpTest, InputIsDroppedWhenAsked)
{
    post_mix();
    EXPECT_EQ(messages_pump_no_input(), 6);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{PF_WM_USER, PF_WM_USER + 1}));
    EXPECT_FALSE(message_dispatch_one_no_input());
}

// A window that appeared at a tick keeps the input made since (typed the
// moment it showed), across the tick counter's wrap; earlier input goes,
// and so do the repeats of a key held since before.
TEST_F(PumpTest, InputMadeSinceAWindowShowedIsKept)
{
    g_now = 0xFFFFFFF0u;
    pf_post_message(hwnd_, PF_WM_KEYDOWN, 'A', 0);
    pf_post_message(hwnd_, PF_WM_LBUTTONUP, 0, 0);
    pf_post_message(hwnd_, PF_WM_USER, 0, 0);
    const uint32_t shown = g_now + 0x20; // past the wrap
    g_now = shown - 1;
    pf_post_message(hwnd_, PF_WM_KEYUP, 'A', 0);
    g_now = shown;
    pf_post_message(hwnd_, PF_WM_MOUSEMOVE, 0, 0);
    g_now = shown + 5;
    pf_post_message(hwnd_, PF_WM_KEYDOWN, 'B', 0);
    // The key held since before repeats: still not meant for the window.
    pf_post_message(hwnd_, PF_WM_KEYDOWN, 'A', LPARAM(1u << 30));
    EXPECT_EQ(messages_pump_no_input_before(shown), 8); // the B typed a 'b'
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{PF_WM_USER, PF_WM_MOUSEMOVE, PF_WM_KEYDOWN, PF_WM_CHAR}));
}

// A window answered by what was typed the moment it showed (its Return
// closes it) takes no more: the keys typed after the answer stay queued
// for the window beneath until the caller has taken the answer.
LRESULT answered_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp)
{
    if (m == PF_WM_KEYDOWN && wp == WPARAM(PF_VK_RETURN)) {
        pf_destroy_window(h);
        return 0;
    }
    return pf_def_window_proc_w(h, m, wp, lp);
}

TEST_F(PumpTest, AWindowAnsweredTheMomentItShowedLeavesTheKeysThatFollowQueued)
{
    PfWndClassW wc;
    wc.proc = answered_proc;
    wc.class_name = u"Pump Test Answered";
    ASSERT_NE(pf_register_class_w(wc), 0);
    const HWND prompt =
        pf_create_window_ex_w(0, u"Pump Test Answered", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(prompt, 0u);
    const uint32_t shown = g_now;
    pf_post_message(prompt, PF_WM_KEYDOWN, WPARAM(PF_VK_RETURN), 0);
    pf_post_message(hwnd_, PF_WM_KEYDOWN, 'B', 0);
    pf_post_message(hwnd_, PF_WM_KEYUP, 'B', 0);
    EXPECT_EQ(messages_pump_no_input_before(shown, prompt), 1);
    EXPECT_FALSE(pf_is_window(prompt));
    EXPECT_TRUE(g_seen.empty());
    // Once the caller is back, its window's loop takes them.
    EXPECT_EQ(messages_pump(), 3); // the B typed a 'b'
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{PF_WM_KEYDOWN, PF_WM_KEYUP, PF_WM_CHAR}));
    pf_unregister_class_w(u"Pump Test Answered", 0);
}

TEST_F(PumpTest, EverythingIsTranslatedAndDispatched)
{
    post_mix();
    EXPECT_EQ(messages_pump(), 7); // the key down typed an 'a'
    std::vector<uint32_t> expected{PF_WM_KEYDOWN, PF_WM_USER, PF_WM_MOUSEMOVE, PF_WM_NCMOUSEMOVE,
                                   pf_register_window_message_a("Korvex KeyUp"), PF_WM_USER + 1, PF_WM_CHAR};
    EXPECT_EQ(g_seen, expected);
}

TEST_F(PumpTest, ALongTaskKeepsTheWindowAlive)
{
    // A timer ticks and a message and a key arrive while the pump waits out
    // its second; the key is not for it.
    ASSERT_EQ(pf_set_timer(hwnd_, 7, 200, nullptr), 7u);
    g_on_pause = [this](size_t n) {
        if (n == 3) {
            pf_post_message(hwnd_, PF_WM_USER, 0, 0);
            pf_post_message(hwnd_, PF_WM_KEYDOWN, 'B', 0);
        }
    };
    const uint32_t start = g_now;
    const int n = messages_pump_no_input_for(1000);
    EXPECT_GE(g_now - start, 1000u);
    EXPECT_LT(g_now - start, 1100u);
    int timers = 0, users = 0;
    for (uint32_t m : g_seen) {
        timers += m == PF_WM_TIMER;
        users += m == PF_WM_USER;
        EXPECT_NE(m, PF_WM_KEYDOWN);
    }
    EXPECT_EQ(users, 1);
    EXPECT_GE(timers, 4); // every 200 ms of the second
    EXPECT_LE(timers, 5);
    EXPECT_EQ(n, users + timers + 1); // the key was taken too
    // Idle pauses grow by 2 ms from 25 and start again after a round that
    // found something.
    ASSERT_GE(g_pauses.size(), 4u);
    EXPECT_EQ(g_pauses[0], 25u);
    EXPECT_EQ(g_pauses[1], 27u);
    EXPECT_EQ(g_pauses[2], 29u);
    EXPECT_EQ(g_pauses[3], 25u); // after the message and the key
    for (uint32_t p : g_pauses)
        EXPECT_LE(p, 100u);
    EXPECT_TRUE(pf_kill_timer(hwnd_, 7));
}

TEST_F(PumpTest, LongIdlePausesStopAt100)
{
    EXPECT_EQ(messages_pump_for(3000), 0);
    ASSERT_GT(g_pauses.size(), 40u);
    EXPECT_EQ(g_pauses[37], 99u);
    EXPECT_EQ(g_pauses[38], 100u);
    EXPECT_EQ(g_pauses.back(), 100u);
}

TEST_F(PumpTest, DiscardsCountWhatTheyRemove)
{
    post_mix();
    pf_post_message(hwnd_, PF_WM_NCMBUTTONDBLCLK, 0, 0);
    pf_post_message(hwnd_, PF_WM_NCXBUTTONDOWN, 0, 0); // beyond the discarded non-client range
    EXPECT_EQ(key_messages_discard(), 2);              // the key down and "Korvex KeyUp"
    EXPECT_EQ(mouse_messages_discard(), 3);
    EXPECT_EQ(pending(), 3);
    post_mix();
    EXPECT_EQ(input_messages_discard(), 4);
    EXPECT_EQ(pending(), 5);
}

TEST_F(PumpTest, PostingAndSendingHelpers)
{
    EXPECT_FALSE(post_message(0, PF_WM_USER, 0, 0));
    EXPECT_EQ(message_send(0, PF_WM_USER, 0, 0), 0);
    EXPECT_FALSE(command_post(0, 5));
    EXPECT_TRUE(command_post(hwnd_, 40001));
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.message, PF_WM_COMMAND);
    EXPECT_EQ(m.wparam, 40001u);
    EXPECT_TRUE(broadcast_message_post(PF_WM_USER + 9, 1, 2));
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.hwnd, hwnd_);
    EXPECT_EQ(m.message, PF_WM_USER + 9);
    EXPECT_EQ(window_message_register(""), 0u);
    EXPECT_EQ(window_message_register("Korvex KeyDown"), pf_register_window_message_a("korvex keydown"));
}

// A window on a thread of its own that answers the string message.
TEST(StringMessage, SentWithATimeOut)
{
    EXPECT_FALSE(string_message_send_timeout(0, 0xC001));
    const uint32_t message = pf_register_window_message_a("Korvex String Message W");
    static std::atomic<uint32_t> s_message{0};
    s_message = message;
    std::atomic<HWND> hwnd{0};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        PfWndClassW wc;
        wc.proc = [](HWND h, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == s_message.load())
                return wp == 16026 ? LRESULT(lp) * 2 : -1;
            return pf_def_window_proc_w(h, m, wp, lp);
        };
        wc.class_name = u"String Message Test";
        pf_register_class_w(wc);
        hwnd = pf_create_window_ex_w(0, u"String Message Test", u"", PF_WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
        PfMsg m;
        while (!stop.load()) {
            while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
                pf_dispatch_message(&m);
            std::this_thread::yield();
        }
        pf_destroy_window(hwnd.load());
    });
    while (hwnd.load() == 0)
        std::this_thread::yield();
    // The sender is a GUI thread too: one that owns a window may wait for
    // another thread's window.
    HWND own = pf_create_window_ex_w(0, u"String Message Test", u"", PF_WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
    uintptr_t reply = 0;
    EXPECT_TRUE(string_message_send_timeout(hwnd.load(), 0xC010, &reply));
    EXPECT_EQ(reply, 0xC010u * 2);
    EXPECT_TRUE(string_message_send_timeout(hwnd.load(), 0xC011)); // no reply wanted
    stop = true;
    other.join();
    EXPECT_FALSE(string_message_send_timeout(hwnd.load(), 0xC012, &reply)); // gone
    pf_destroy_window(own);
}

TEST(PumpDeathTest, NothingIsDispatchedOnceQuitting)
{
    EXPECT_EXIT(
        {
            int n = 0;
            for (int i = 0; i < 10; ++i)
                n += pf_post_message(0, PF_WM_USER, 0, 0) ? 1 : 0;
            quit_request();
            bool ok = quit_requested() && messages_pump() == 0 && messages_pump_no_input() == 0 &&
                      messages_pump_for(0) == 0;
            PfMsg m;
            int left = 0;
            while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
                ++left;
            ok = ok && left == n;
            std::_Exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Pump, QuittingClearedLetsPumpsRunAgain)
{
    quit_request();
    ASSERT_TRUE(pf_post_message(0, PF_WM_USER, 0, 0));
    EXPECT_EQ(messages_pump(), 0);
    quit_request_clear();
    EXPECT_FALSE(quit_requested());
    EXPECT_EQ(messages_pump(), 1);
    // The quit of post_quit carries its code, after what was posted first.
    ASSERT_TRUE(pf_post_message(0, PF_WM_USER, 0, 0));
    post_quit(9);
    PfMsg m;
    ASSERT_EQ(pf_get_message(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, PF_WM_USER);
    EXPECT_EQ(pf_get_message(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.wparam, 9u);
}

TEST(Process, ThreadPriorityNames)
{
    static const char* const k_names[] = {"Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical"};
    for (int level = 0; level <= 6; ++level)
        EXPECT_STREQ(thread_priority_name(level), k_names[level]);
    EXPECT_STREQ(thread_priority_name(-1), "Unknown");
    EXPECT_STREQ(thread_priority_name(7), "Unknown");
}

// A sound thread that records what it is asked to play and ends on 11140.
class RecordingSoundThread : public Thread {
public:
    std::atomic<intptr_t> played{0};

protected:
    void run() override
    {
        GenericCommand job;
        for (;;) {
            while (reply_get(job)) {
                if (job.command == 11140)
                    return;
                if (job.command == 3)
                    played = job.a;
            }
            second_queue.wait();
        }
    }
};

TEST(SoundThread, PlaysTheDefaultSoundAndIsWaitedFor)
{
    ASSERT_EQ(sound_thread, nullptr);
    sound_thread_wait();  // none installed: returns at once
    sound_play_default(); // and does nothing

    auto* t = new RecordingSoundThread;
    sound_thread = t;
    ASSERT_TRUE(t->start(3));
    sound_play_default();
    for (int i = 0; i < 2000 && t->played.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(t->played.load(), 3450);
    t->add_ref(); // whoever posts to a thread holds a reference meanwhile
    std::thread([t] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        t->second_queue.post(11140);
        t->release();
    }).detach();
    const auto start = std::chrono::steady_clock::now();
    sound_thread_wait();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_TRUE(t->finished);
    sound_thread_wait(); // finished: at once
    sound_thread = nullptr;
    t->release();
}

} // namespace
