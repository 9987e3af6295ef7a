// One thread's queue: posting order and filters, PM_NOREMOVE, WM_QUIT,
// the order of generated messages, translation of keys, ANSI characters,
// registered messages and atoms, broadcasts, and timers on a tick counter
// of the test's own.

#include <thread>

#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_internal.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

class QueueTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        drain();
    }
    void TearDown() override {
        WinTest::TearDown();
        drain();
        pf_translate_key_state_set(nullptr);
    }
    // Leaves nothing behind for the next test (thread messages and the
    // quit flag outlive windows).
    static void drain() {
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
        }
    }
    std::vector<uint32_t> take_all(HWND filter = 0, uint32_t min = 0, uint32_t max = 0) {
        std::vector<uint32_t> out;
        PfMsg m;
        while (pf_peek_message(&m, filter, min, max, PF_PM_REMOVE)) out.push_back(m.message);
        return out;
    }
};

constexpr uint32_t U = PF_WM_USER;

TEST_F(QueueTest, PostedMessagesComeInOrderThroughTheirFilters) {
    HWND a = make(PF_WS_POPUP);
    HWND child = make(PF_WS_CHILD, a);
    HWND b = make(PF_WS_POPUP);
    ASSERT_TRUE(pf_post_message(a, U + 1, 0, 0));
    ASSERT_TRUE(pf_post_message(b, U + 2, 0, 0));
    ASSERT_TRUE(pf_post_message(0, U + 3, 0, 0));  // a thread message
    ASSERT_TRUE(pf_post_thread_message(pf_current_thread_id(), U + 4, 0, 0));
    ASSERT_TRUE(pf_post_message(child, U + 5, 0, 0));
    ASSERT_TRUE(pf_post_message(a, U + 6, 0, 0));
    EXPECT_EQ(take_all(0, U + 5, U + 9), (std::vector<uint32_t>{U + 5, U + 6}));
    EXPECT_EQ(take_all(HWND(-1)), (std::vector<uint32_t>{U + 3, U + 4}));
    ASSERT_TRUE(pf_post_message(child, U + 7, 0, 0));
    EXPECT_EQ(take_all(a), (std::vector<uint32_t>{U + 1, U + 7}));  // a window's filter takes its children's too
    EXPECT_EQ(take_all(), (std::vector<uint32_t>{U + 2}));
}

TEST_F(QueueTest, NoRemoveLeavesTheMessage) {
    HWND h = make(PF_WS_POPUP);
    pf_post_message(h, U + 1, 11, 22);
    pf_post_message(h, U + 2, 0, 0);
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_NOREMOVE));
    EXPECT_EQ(m.message, U + 1);
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_NOREMOVE | PF_PM_NOYIELD));
    EXPECT_EQ(m.message, U + 1);
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.wparam, 11u);
    EXPECT_EQ(m.lparam, 22);
    EXPECT_EQ(take_all(), (std::vector<uint32_t>{U + 2}));
}

TEST_F(QueueTest, QuitComesAfterThePostedMessagesWhateverTheFilter) {
    HWND h = make(PF_WS_POPUP);
    pf_post_message(h, U + 1, 0, 0);
    pf_post_quit_message(7);
    pf_post_message(h, U + 2, 0, 0);
    PfMsg m;
    EXPECT_EQ(pf_get_message(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, U + 1);
    EXPECT_EQ(pf_get_message(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, U + 2);
    // A filter that leaves WM_QUIT out does not hold it back; PM_NOREMOVE
    // leaves it for the next look.
    ASSERT_TRUE(pf_peek_message(&m, h, U + 10, U + 20, PF_PM_NOREMOVE));
    EXPECT_EQ(m.message, PF_WM_QUIT);
    EXPECT_EQ(pf_get_message(&m, 0, U, U), 0);
    EXPECT_EQ(m.message, PF_WM_QUIT);
    EXPECT_EQ(m.wparam, 7u);
    EXPECT_FALSE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));  // once
}

TEST_F(QueueTest, BadFiltersAndPosts) {
    HWND h = make(PF_WS_POPUP);
    pf_destroy_window(h);
    PfMsg m;
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_message(&m, h, 0, 0), -1);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
    HWND w = make(PF_WS_POPUP);
    struct Case {
        uint32_t message;
        uint32_t error;
    } cases[] = {{PF_WM_SETTEXT, PF_ERROR_MESSAGE_SYNC_ONLY}, {PF_WM_WINDOWPOSCHANGED, PF_ERROR_MESSAGE_SYNC_ONLY},
                 {PF_WM_COPYDATA, PF_ERROR_MESSAGE_SYNC_ONLY}};
    for (const Case& c : cases) {
        pf_last_error_set(0);
        EXPECT_FALSE(pf_post_message(w, c.message, 0, 0)) << c.message;
        EXPECT_EQ(pf_last_error(), c.error) << c.message;
    }
    pf_last_error_set(0);
    EXPECT_FALSE(pf_post_thread_message(0x7FFFFFF0, U, 0, 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_THREAD_ID);
}

TEST_F(QueueTest, QueueHoldsTenThousandPostedMessages) {
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(pf_post_message(0, U, WPARAM(i), 0)) << i;
    pf_last_error_set(0);
    EXPECT_FALSE(pf_post_message(0, U, 0, 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(take_all().size(), 10000u);
}

TEST_F(QueueTest, MessageTimeAndPosition) {
    pf_tick_source_set(fake_ticks);
    g_ticks = 5000;
    pf_set_cursor_pos(30, 40);
    HWND h = make(PF_WS_POPUP);
    pf_post_message(h, U, 0, 0);
    g_ticks = 6000;
    pf_set_cursor_pos(50, 60);
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.time, 5000u);
    EXPECT_EQ(m.pt, (PfPoint{30, 40}));  // where the pointer was when it was posted
    EXPECT_EQ(pf_get_message_time(), 5000u);
    EXPECT_EQ(pf_get_message_pos(), uint32_t(pf_make_lparam(30, 40)));
}

// Generated messages wait for everything posted: posted and input, then
// WM_PAINT, then WM_TIMER. The painting step marks windows through this
// seam; WM_PAINT stays until the window is validated.
TEST_F(QueueTest, PostedThenInputThenPaintThenTimer) {
    pf_tick_source_set(fake_ticks);
    g_ticks = 1000;
    HWND h = make(PF_WS_POPUP);
    ASSERT_EQ(pf_set_timer(h, 5, 10, nullptr), 5u);
    g_ticks = 1020;
    {
        std::lock_guard<std::mutex> guard(win::table().lock);
        win::window_paint_needed_set(*win::window_locked(h), true);
    }
    // A key goes to the focus window when it is taken.
    pf_set_focus(h);
    ASSERT_TRUE(win::queue_input_post(h, PF_WM_KEYDOWN, 'A', 1));
    pf_post_message(h, U, 0, 0);
    EXPECT_EQ(pf_get_queue_status(PF_QS_ALLINPUT) >> 16,
              PF_QS_POSTMESSAGE | PF_QS_KEY | PF_QS_PAINT | PF_QS_TIMER);
    PfMsg m;
    std::vector<uint32_t> order;
    for (int i = 0; i < 4 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++i) {
        order.push_back(m.message);
        if (m.message == PF_WM_PAINT) {
            // Not removed by taking it: a second look finds it again.
            PfMsg again;
            ASSERT_TRUE(pf_peek_message(&again, 0, 0, 0, PF_PM_REMOVE));
            EXPECT_EQ(again.message, PF_WM_PAINT);
            pf_dispatch_message(&m);  // the default procedure validates
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{U, PF_WM_KEYDOWN, PF_WM_PAINT, PF_WM_TIMER}));
    EXPECT_FALSE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
}

TEST_F(QueueTest, TranslateTypesCharacters) {
    static int16_t state[256];
    std::fill(std::begin(state), std::end(state), 0);
    pf_translate_key_state_set([](int32_t vk) { return state[vk & 0xFF]; });
    HWND h = make(PF_WS_POPUP);
    constexpr int16_t held = int16_t(0x8000), on = 1;
    struct Case {
        uint32_t message;
        uint32_t vk;
        int16_t shift, control, capital;
        uint32_t expect_message;
        char16_t expect;  // 0: no character
    } cases[] = {
        {PF_WM_KEYDOWN, 'A', 0, 0, 0, PF_WM_CHAR, u'a'},
        {PF_WM_KEYDOWN, 'A', held, 0, 0, PF_WM_CHAR, u'A'},
        {PF_WM_KEYDOWN, 'A', 0, 0, on, PF_WM_CHAR, u'A'},
        {PF_WM_KEYDOWN, 'A', held, 0, on, PF_WM_CHAR, u'a'},
        {PF_WM_KEYDOWN, 'C', 0, held, 0, PF_WM_CHAR, 3},
        {PF_WM_KEYDOWN, '1', 0, 0, 0, PF_WM_CHAR, u'1'},
        {PF_WM_KEYDOWN, '1', held, 0, 0, PF_WM_CHAR, u'!'},
        {PF_WM_KEYDOWN, 0x20, 0, 0, 0, PF_WM_CHAR, u' '},
        {PF_WM_KEYDOWN, 0x0D, 0, 0, 0, PF_WM_CHAR, u'\r'},
        {PF_WM_KEYDOWN, 0x1B, 0, 0, 0, PF_WM_CHAR, 0x1B},
        {PF_WM_KEYDOWN, 0x08, 0, 0, 0, PF_WM_CHAR, 0x08},
        {PF_WM_KEYDOWN, 0x09, held, 0, 0, PF_WM_CHAR, u'\t'},
        {PF_WM_KEYDOWN, 0xBE, held, 0, 0, PF_WM_CHAR, u'>'},
        {PF_WM_KEYDOWN, 0x70, 0, 0, 0, 0, 0},  // F1 types nothing
        {PF_WM_SYSKEYDOWN, 'F', 0, 0, 0, PF_WM_SYSCHAR, u'f'},
        {PF_WM_KEYUP, 'A', 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        state[0x10] = c.shift;
        state[0x11] = c.control;
        state[0x14] = c.capital;
        PfMsg key{h, c.message, c.vk, 0x1E0001, 0, {}};
        EXPECT_TRUE(pf_translate_message(&key)) << c.vk;  // every key message answers TRUE
        PfMsg m;
        bool got = pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE);
        EXPECT_EQ(got, c.expect != 0) << c.vk;
        if (got) {
            EXPECT_EQ(m.message, c.expect_message) << c.vk;
            EXPECT_EQ(m.wparam, WPARAM(c.expect)) << c.vk;
            EXPECT_EQ(m.lparam, 0x1E0001) << c.vk;
            EXPECT_EQ(m.hwnd, h) << c.vk;
        }
    }
    PfMsg other{h, U, 'A', 0, 0, {}};
    EXPECT_FALSE(pf_translate_message(&other));
}

TEST_F(QueueTest, AnsiCharactersAreConvertedOnTheirWay) {
    HWND w = make(PF_WS_POPUP);
    HWND a = pf_create_window_ex_a(0, "Rec A", "", PF_WS_POPUP, 0, 0, 1, 1, 0, 0, k_instance, nullptr);
    ASSERT_TRUE(pf_post_message_a(w, PF_WM_CHAR, 0x80, 0));  // the euro sign in Windows-1252
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_NOREMOVE));
    EXPECT_EQ(m.wparam, 0x20ACu);
    ASSERT_TRUE(pf_peek_message_a(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.wparam, 0x80u);
    log().clear();
    pf_dispatch_message_a(&m);  // to a Unicode procedure
    EXPECT_EQ(log().of(PF_WM_CHAR).at(0).wparam, 0x20ACu);
    log().clear();
    pf_send_message(a, PF_WM_CHAR, 0x20AC, 0);  // to an ANSI procedure
    pf_send_message(a, PF_WM_CHAR, 0x0100, 0);  // none in Windows-1252
    std::vector<Rec> chars = log().of(PF_WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wparam, 0x80u);
    EXPECT_EQ(chars[1].wparam, WPARAM('?'));
}

TEST_F(QueueTest, BroadcastReachesTopLevelWindowsOnly) {
    HWND a = make(PF_WS_POPUP);
    HWND b = make(PF_WS_OVERLAPPED);
    HWND c = make(PF_WS_CHILD, a);
    HWND owned = make(PF_WS_POPUP, a);
    uint32_t msg = pf_register_window_message_a("Korvex Broadcast Message 3");
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, msg, 1, 2));
    log().clear();
    EXPECT_EQ(pump(), 3);
    std::vector<Rec> got = log().of(msg);
    std::vector<HWND> reached;
    for (const Rec& r : got) reached.push_back(r.hwnd);
    std::sort(reached.begin(), reached.end());
    std::vector<HWND> expected{a, b, owned};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reached, expected);
    (void)c;
    log().clear();
    pf_send_message(PF_HWND_BROADCAST, msg, 3, 4);
    EXPECT_EQ(log().of(msg).size(), 3u);
}

TEST_F(QueueTest, SendNotifyOnTheSameThreadIsACall) {
    HWND h = make(PF_WS_POPUP);
    log().clear();
    EXPECT_TRUE(pf_send_notify_message(h, U + 1, 2, 0));
    EXPECT_EQ(log().messages(), (std::vector<uint32_t>{U + 1}));
    EXPECT_FALSE(pf_in_send_message());
    EXPECT_FALSE(pf_reply_message(1));
}

TEST_F(QueueTest, WaitWithATimeOut) {
    EXPECT_EQ(pf_msg_wait_for_multiple_objects(10, PF_QS_ALLINPUT), PF_WAIT_TIMEOUT);
    pf_post_message(0, U, 0, 0);
    EXPECT_EQ(pf_msg_wait_for_multiple_objects(PF_INFINITE, PF_QS_ALLINPUT), PF_WAIT_OBJECT_0);
    EXPECT_EQ(pf_msg_wait_for_multiple_objects(10, PF_QS_TIMER), PF_WAIT_TIMEOUT);
    EXPECT_TRUE(pf_wait_message());  // the post is news to it
}

TEST_F(QueueTest, AWorkerThatSendsToAWindowIsStoppedWhereItSends) {
    // On in debug and sanitizer builds; switched on here for every build.
    bool was = pf_cross_thread_send_check_set(true);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HWND h = pf_create_window_ex_w(0, u"Rec W", u"gui", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr);
    ASSERT_NE(h, 0u);
    // A worker (a thread that owns no window) that sends: the report names
    // the message and the rule.
    EXPECT_DEATH(
        {
            std::thread worker([h] { pf_send_message(h, U + 1, 0, 0); });
            worker.join();
        },
        "0x0401 sent to window .* owns no window");
    EXPECT_DEATH(
        {
            std::thread worker([h] {
                uintptr_t r = 0;
                pf_send_message_timeout(h, U + 1, 0, 0, PF_SMTO_NORMAL, 1000, &r);
            });
            worker.join();
        },
        "owns no window");
    // What a worker may do: post, and notify, which waits for nobody.
    std::thread poster([h] {
        EXPECT_TRUE(pf_post_message(h, U + 2, 0, 0));
        EXPECT_TRUE(pf_send_notify_message(h, U + 3, 0, 0));
    });
    poster.join();
    EXPECT_EQ(take_all(h, U + 2, U + 2), std::vector<uint32_t>{U + 2});
    pf_cross_thread_send_check_set(was);
}

TEST(RegisteredMessages, SameNameSameNumberIgnoringCase) {
    uint32_t a = pf_register_window_message_a("Korvex String Message");
    uint32_t w = pf_register_window_message_w(u"KORVEX string message");
    uint32_t other = pf_register_window_message_a("Korvex String Message W");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, w);
    EXPECT_NE(a, other);
    EXPECT_EQ(pf_register_window_message_a("Korvex String Message"), a);
    pf_last_error_set(0);
    EXPECT_EQ(pf_register_window_message_a(""), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST(GlobalAtoms, CountedStringsAndIntegerAtoms) {
    ATOM a = pf_global_add_atom_a("!hello world");
    ASSERT_GE(a, 0xC000);
    EXPECT_EQ(pf_global_add_atom_w(u"!HELLO WORLD"), a);  // counted twice now
    EXPECT_EQ(pf_global_find_atom_a("!Hello World"), a);
    char name[64];
    EXPECT_EQ(pf_global_get_atom_name_a(a, name, sizeof name), 12u);
    EXPECT_STREQ(name, "!hello world");
    char16_t wname[4];
    EXPECT_EQ(pf_global_get_atom_name_w(a, wname, 4), 3u);  // cut to fit
    EXPECT_EQ(std::u16string(wname), u"!he");
    EXPECT_EQ(pf_global_delete_atom(a), 0);
    EXPECT_EQ(pf_global_find_atom_a("!hello world"), a);
    EXPECT_EQ(pf_global_delete_atom(a), 0);
    pf_last_error_set(0);
    EXPECT_EQ(pf_global_find_atom_a("!hello world"), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    pf_last_error_set(0);
    EXPECT_EQ(pf_global_delete_atom(a), a);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    EXPECT_EQ(pf_global_get_atom_name_a(a, name, sizeof name), 0u);

    // Integer atoms are their own numbers, never counted.
    EXPECT_EQ(pf_global_add_atom_a("#1234"), 1234);
    EXPECT_EQ(pf_global_add_atom_a(reinterpret_cast<const char*>(uintptr_t(77))), 77);
    EXPECT_EQ(pf_global_get_atom_name_a(1234, name, sizeof name), 5u);
    EXPECT_STREQ(name, "#1234");
    EXPECT_EQ(pf_global_delete_atom(1234), 0);
    struct Bad {
        const char* what;
        std::string name;
    } bad[] = {{"empty", ""}, {"#0", "#0"}, {"#49152", "#49152"}, {"256 characters", std::string(256, 'x')}};
    for (const Bad& b : bad) {
        pf_last_error_set(0);
        EXPECT_EQ(pf_global_add_atom_a(b.name.c_str()), 0) << b.what;
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER) << b.what;
    }
    ATOM longest = pf_global_add_atom_a(std::string(255, 'y').c_str());
    EXPECT_NE(longest, 0);
    pf_global_delete_atom(longest);
}

// --- Timers ---

std::vector<std::pair<HWND, uintptr_t>> g_fired;

void on_timer(HWND h, uint32_t message, uintptr_t id, uint32_t time) {
    EXPECT_EQ(message, PF_WM_TIMER);
    EXPECT_EQ(time, g_ticks.load());
    g_fired.emplace_back(h, id);
}

class TimerTest : public QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        pf_tick_source_set(fake_ticks);
        g_ticks = 0xFFFFFF00u;  // the counter wraps during the tests
        g_fired.clear();
    }
    // The WM_TIMERs waiting now, as (window, id).
    std::vector<std::pair<HWND, uintptr_t>> due() {
        std::vector<std::pair<HWND, uintptr_t>> out;
        PfMsg m;
        while (pf_peek_message(&m, 0, PF_WM_TIMER, PF_WM_TIMER, PF_PM_REMOVE)) {
            EXPECT_EQ(m.message, PF_WM_TIMER);
            out.emplace_back(m.hwnd, m.wparam);
        }
        return out;
    }
};

using Due = std::vector<std::pair<HWND, uintptr_t>>;

TEST_F(TimerTest, DueOrderAndOnePendingPerTimer) {
    HWND h = make(PF_WS_POPUP);
    EXPECT_EQ(pf_set_timer(h, 1, 300, nullptr), 1u);
    EXPECT_EQ(pf_set_timer(h, 2, 100, nullptr), 2u);
    EXPECT_EQ(pf_set_timer(h, 3, 200, nullptr), 3u);
    EXPECT_TRUE(due().empty());
    g_ticks += 99;
    EXPECT_TRUE(due().empty());
    g_ticks += 1;
    EXPECT_EQ(due(), (Due{{h, 2}}));
    // Late by far: each timer once, earliest due first.
    g_ticks += 1000;
    EXPECT_EQ(due(), (Due{{h, 2}, {h, 3}, {h, 1}}));
    EXPECT_TRUE(due().empty());
    // The next expiry counts from the taking.
    g_ticks += 100;
    EXPECT_EQ(due(), (Due{{h, 2}}));
}

TEST_F(TimerTest, ReplaceKillAndPeriodBounds) {
    HWND h = make(PF_WS_POPUP);
    pf_set_timer(h, 7, 100, nullptr);
    g_ticks += 60;
    // The same (window, id) again starts over with the new period.
    EXPECT_EQ(pf_set_timer(h, 7, 50, nullptr), 7u);
    g_ticks += 49;
    EXPECT_TRUE(due().empty());
    g_ticks += 1;
    EXPECT_EQ(due(), (Due{{h, 7}}));
    EXPECT_TRUE(pf_kill_timer(h, 7));
    g_ticks += 1000;
    EXPECT_TRUE(due().empty());
    pf_last_error_set(0);
    EXPECT_FALSE(pf_kill_timer(h, 7));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // Periods below 10 ms are 10 ms; id 0 answers 1.
    EXPECT_EQ(pf_set_timer(h, 0, 1, nullptr), 1u);
    g_ticks += 9;
    EXPECT_TRUE(due().empty());
    g_ticks += 1;
    EXPECT_EQ(due(), (Due{{h, 0}}));
    // A destroyed window's timers go with it.
    pf_destroy_window(h);
    g_ticks += 1000;
    EXPECT_TRUE(due().empty());
}

TEST_F(TimerTest, ThreadTimersCallTheirProcedures) {
    uintptr_t a = pf_set_timer(0, 0, 100, on_timer);
    uintptr_t b = pf_set_timer(0, 0, 100, on_timer);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    // An id that names none of the thread's timers is not taken.
    uintptr_t c = pf_set_timer(0, 0x7777, 100, on_timer);
    EXPECT_NE(c, 0x7777u);
    // One that names a timer replaces it.
    EXPECT_EQ(pf_set_timer(0, a, 200, on_timer), a);
    g_ticks += 100;
    EXPECT_EQ(pump(), 2);
    EXPECT_EQ(g_fired, (Due{{0, b}, {0, c}}));
    g_ticks += 100;
    g_fired.clear();
    EXPECT_EQ(pump(), 3);
    EXPECT_EQ(g_fired.size(), 3u);
    for (uintptr_t id : {a, b, c}) EXPECT_TRUE(pf_kill_timer(0, id));
}

TEST_F(TimerTest, ForgedTimerMessageCallsNothing) {
    uintptr_t a = pf_set_timer(0, 0, 100, on_timer);
    PfMsg forged{0, PF_WM_TIMER, a + 1, LPARAM(on_timer), 0, {}};
    pf_dispatch_message(&forged);
    forged.wparam = a;
    forged.lparam = LPARAM(+[](HWND, uint32_t, uintptr_t, uint32_t) { ADD_FAILURE() << "called"; });
    pf_dispatch_message(&forged);
    EXPECT_TRUE(g_fired.empty());
    pf_kill_timer(0, a);
}

TEST_F(TimerTest, TimersWaitForPostedMessages) {
    HWND h = make(PF_WS_POPUP);
    pf_set_timer(h, 1, 10, nullptr);
    g_ticks += 10;
    pf_post_message(h, U, 0, 0);
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.message, U);
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.message, PF_WM_TIMER);
    EXPECT_EQ(m.lparam, 0);
    // Filtered out, a due timer stays due.
    g_ticks += 10;
    EXPECT_FALSE(pf_peek_message(&m, 0, U, U, PF_PM_REMOVE));
    ASSERT_TRUE(pf_peek_message(&m, h, 0, 0, PF_PM_REMOVE));
    EXPECT_EQ(m.message, PF_WM_TIMER);
}

TEST(TimerSleep, GetMessageSleepsUntilTheTimerIsDue) {
    uintptr_t id = pf_set_timer(0, 0, 20, nullptr);
    PfMsg m;
    ASSERT_EQ(pf_get_message(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, PF_WM_TIMER);
    EXPECT_EQ(m.wparam, id);
    pf_kill_timer(0, id);
}

}  // namespace
}  // namespace kx::wintest
