// Messages between threads: sends with their answers, early replies, two
// threads sending to each other at once, sends to a thread that ends,
// time-outs, notifications, posts that wake a sleeping thread, and windows
// only their own thread may destroy.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>

#include "platform/threads/pf_thread.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

constexpr uint32_t U = PF_WM_USER;

// A thread with a window of its own. It makes the window, then, by its
// mode, runs its message loop until told to quit, waits until told to
// start it, or ends as soon as a message is sent to it, without handling
// it.
class WindowThread {
public:
    enum Mode { pump, wait, end_on_send };
    explicit WindowThread(Mode mode = pump) : mode_(mode) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lk(lock_);
        ready_.wait(lk, [this] { return hwnd_ != 0; });
    }
    ~WindowThread() { join(); }
    HWND hwnd() const { return hwnd_; }
    // Lets a waiting thread start its loop.
    void start_pumping() {
        std::lock_guard<std::mutex> guard(lock_);
        mode_ = pump;
        ready_.notify_all();
    }
    void quit() { pf_post_thread_message(id_, k_quit, 0, 0); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<int> handled{0};

private:
    static constexpr uint32_t k_quit = PF_WM_APP + 1;

    void run() {
        HWND h = pf_create_window_ex_w(0, u"Rec W", u"worker", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr);
        Mode mode;
        {
            std::lock_guard<std::mutex> guard(lock_);
            id_ = pf_current_thread_id();
            hwnd_ = h;
            mode = mode_;
            ready_.notify_all();
        }
        if (mode == end_on_send) {
            // The queue, and the window, end with the thread.
            pf_msg_wait_for_multiple_objects(PF_INFINITE, PF_QS_SENDMESSAGE);
            return;
        }
        {
            std::unique_lock<std::mutex> lk(lock_);
            ready_.wait(lk, [this] { return mode_ == pump; });
        }
        PfMsg m;
        while (pf_get_message(&m, 0, 0, 0) > 0) {
            if (m.message == k_quit) break;
            pf_dispatch_message(&m);
            ++handled;
        }
        pf_destroy_window(h);
    }

    std::mutex lock_;
    std::condition_variable ready_;
    HWND hwnd_ = 0;
    uint32_t id_ = 0;
    Mode mode_;
    std::thread thread_;
};

// A window of the calling thread for as long as it lives: what makes a
// thread a GUI thread, which may send to other threads' windows.
struct OwnWindow {
    HWND hwnd = pf_create_window_ex_w(0, u"Rec W", u"own", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr);
    ~OwnWindow() { pf_destroy_window(hwnd); }
};

// The test's own thread sends to the workers' windows: it is a GUI thread.
class ThreadQueueTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        own_ = std::make_unique<OwnWindow>();
    }
    void TearDown() override {
        own_.reset();
        WinTest::TearDown();
    }
    std::unique_ptr<OwnWindow> own_;
};

TEST_F(ThreadQueueTest, SendToAnotherThreadWaitsForItsAnswer) {
    WindowThread t;
    EXPECT_EQ(pf_send_message(t.hwnd(), U + 1, 21, 0), 42);
    uintptr_t result = 0;
    EXPECT_NE(pf_send_message_timeout(t.hwnd(), U + 1, 5, 0, PF_SMTO_NORMAL, 5000, &result), 0);
    EXPECT_EQ(result, 10u);
    // Text crosses threads and character sets.
    ASSERT_TRUE(pf_set_window_text_a(t.hwnd(), "Gr\xFC\xDF"));
    char16_t w[8];
    EXPECT_EQ(pf_get_window_text_w(t.hwnd(), w, 8), 4);
    EXPECT_EQ(std::u16string(w), u"Gr\u00fc\u00df");
    char a[3];
    EXPECT_EQ(pf_get_window_text_a(t.hwnd(), a, 3), 2);
    EXPECT_STREQ(a, "Gr");
    // The worker's window cannot be destroyed from here.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_destroy_window(t.hwnd()));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(t.handled.load(), 0);  // sends are not dispatched messages
    t.quit();
}

std::atomic<bool> g_in_send{false};

LRESULT replying_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == U + 9) {
        g_in_send = pf_in_send_message();
        EXPECT_TRUE(pf_reply_message(99));
        EXPECT_FALSE(pf_reply_message(100));  // the first answer counts
        return 5;
    }
    return record_proc_w(h, m, wp, lp);
}

TEST_F(ThreadQueueTest, ReplyMessageAnswersEarly) {
    WindowThread t;
    pf_set_window_long_ptr_w(t.hwnd(), PF_GWLP_WNDPROC, intptr_t(replying_proc));
    EXPECT_EQ(pf_send_message(t.hwnd(), U + 9, 0, 0), 99);
    EXPECT_TRUE(g_in_send.load());
    t.quit();
}

// Two windows on two threads; each procedure, asked with U + 2, asks the
// other window with U + 1 and adds one to its answer.
std::atomic<HWND> g_peer[2];

LRESULT asking_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == U + 2) {
        HWND other = g_peer[0] == h ? g_peer[1].load() : g_peer[0].load();
        return pf_send_message(other, U + 1, wp, 0) + 1;
    }
    return record_proc_w(h, m, wp, lp);
}

TEST_F(ThreadQueueTest, TwoThreadsSendingToEachOtherAtOnce) {
    WindowThread a, b;
    g_peer[0] = a.hwnd();
    g_peer[1] = b.hwnd();
    pf_set_window_long_ptr_w(a.hwnd(), PF_GWLP_WNDPROC, intptr_t(asking_proc));
    pf_set_window_long_ptr_w(b.hwnd(), PF_GWLP_WNDPROC, intptr_t(asking_proc));
    // Each sender waits for the other thread, which is itself waiting for
    // an answer: both go on handling what is sent to them meanwhile.
    for (int round = 0; round < 50; ++round) {
        std::atomic<LRESULT> ra{0}, rb{0};
        std::thread x([&] {
            OwnWindow gui;
            ra = pf_send_message(a.hwnd(), U + 2, WPARAM(round), 0);
        });
        std::thread y([&] {
            OwnWindow gui;
            rb = pf_send_message(b.hwnd(), U + 2, WPARAM(round + 1), 0);
        });
        x.join();
        y.join();
        EXPECT_EQ(ra.load(), 2 * round + 1);
        EXPECT_EQ(rb.load(), 2 * (round + 1) + 1);
    }
    // And a window's thread asking back the thread that asked it.
    HWND mine = make(PF_WS_POPUP);
    g_peer[0] = mine;
    g_peer[1] = a.hwnd();
    pf_set_window_long_ptr_w(mine, PF_GWLP_WNDPROC, intptr_t(asking_proc));
    EXPECT_EQ(pf_send_message(a.hwnd(), U + 2, 4, 0), 9);  // a asks mine while this thread waits
    a.quit();
    b.quit();
}

TEST_F(ThreadQueueTest, SendToAWindowWhoseThreadEnded) {
    HWND gone;
    {
        WindowThread t;
        gone = t.hwnd();
        t.quit();
    }
    EXPECT_FALSE(pf_is_window(gone));
    pf_last_error_set(0);
    EXPECT_EQ(pf_send_message(gone, U + 1, 1, 0), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);

    // A thread that ends while a send waits for it: the sender gets 0.
    WindowThread ending(WindowThread::end_on_send);
    HWND h = ending.hwnd();
    uintptr_t result = 1;
    pf_last_error_set(0);
    EXPECT_EQ(pf_send_message_timeout(h, U + 1, 1, 0, PF_SMTO_ERRORONEXIT, PF_INFINITE, &result), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(result, 1u);
    ending.join();
    EXPECT_FALSE(pf_is_window(h));
}

TEST_F(ThreadQueueTest, SendMessageTimeoutExpires) {
    WindowThread slow(WindowThread::wait);
    uintptr_t result = 123;
    pf_last_error_set(0);
    EXPECT_EQ(pf_send_message_timeout(slow.hwnd(), U + 1, 1, 0, PF_SMTO_NORMAL, 30, &result), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_TIMEOUT);
    EXPECT_EQ(result, 123u);
    // A text send that timed out leaves the receiver nothing of ours to
    // write into when it gets to it.
    char16_t buf[16] = u"untouched";
    EXPECT_EQ(pf_send_message_timeout(slow.hwnd(), PF_WM_GETTEXT, 16, LPARAM(buf), PF_SMTO_BLOCK, 10, &result), 0);
    EXPECT_EQ(std::u16string(buf), u"untouched");
    slow.start_pumping();
    // The late messages are still handled, answering nobody.
    EXPECT_EQ(pf_send_message(slow.hwnd(), U + 1, 4, 0), 8);
    slow.quit();
}

TEST_F(ThreadQueueTest, AbortIfHungFailsAtOnce) {
    pf_tick_source_set(fake_ticks);
    g_ticks = 1000;
    WindowThread hung(WindowThread::wait);
    g_ticks += 6000;  // it has not looked at its queue for six seconds
    pf_last_error_set(0);
    EXPECT_EQ(pf_send_message_timeout(hung.hwnd(), U + 1, 1, 0, PF_SMTO_ABORTIFHUNG, PF_INFINITE, nullptr), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_TIMEOUT);
    hung.start_pumping();
    EXPECT_EQ(pf_send_message(hung.hwnd(), U + 1, 3, 0), 6);  // once this is answered, it is pumping
    uintptr_t result = 0;
    // Pumping, it is not hung any more.
    EXPECT_NE(pf_send_message_timeout(hung.hwnd(), U + 1, 2, 0, PF_SMTO_ABORTIFHUNG, PF_INFINITE, &result), 0);
    EXPECT_EQ(result, 4u);
    hung.quit();
}

TEST_F(ThreadQueueTest, NotificationsAndPostsWakeTheThread) {
    WindowThread t;
    EXPECT_TRUE(pf_send_notify_message(t.hwnd(), U + 3, 0, 0));
    EXPECT_TRUE(pf_post_message(t.hwnd(), U + 4, 0, 0));
    for (int i = 0; i < 2000 && t.handled.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pf_send_message(t.hwnd(), U + 1, 1, 0), 2);  // all before it are done
    std::vector<uint32_t> seen;
    for (const Rec& r : log().all())
        if (r.hwnd == t.hwnd() && r.message >= U) seen.push_back(r.message);
    EXPECT_EQ(seen, (std::vector<uint32_t>{U + 3, U + 4, U + 1}));
    t.quit();
}

TEST_F(ThreadQueueTest, PostsFromManyThreadsKeepEachThreadsOrder) {
    HWND h = make(PF_WS_POPUP);
    constexpr int threads = 4, each = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([h, t] {
            for (int i = 0; i < each; ++i) pf_post_message(h, U + uint32_t(t), WPARAM(i), 0);
        });
    int next[threads] = {};
    int got = 0;
    PfMsg m;
    while (got < threads * each && pf_get_message(&m, 0, 0, 0) > 0) {
        int t = int(m.message - U);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        EXPECT_EQ(m.wparam, WPARAM(next[t]));
        ++next[t];
        ++got;
    }
    for (std::thread& p : posters) p.join();
    EXPECT_EQ(got, threads * each);
}

}  // namespace
}  // namespace kx::wintest
