// Mouse input fed on one thread for the windows of another: the capture
// another thread holds routes it, and the hit test waits for the window's
// thread as SendMessage does.

#include <condition_variable>
#include <thread>

#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win_mouse.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

using MouseThreads = WinTest;

TEST_F(MouseThreads, InputReachesTheWindowsOfAnotherThread) {
    std::mutex lock;
    std::condition_variable changed;
    HWND hwnd = 0;
    std::vector<PfMsg> got;
    std::thread worker([&] {
        HWND h = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 100, 100, 0, 0,
                                       k_instance, nullptr);
        pf_set_capture(h);
        {
            std::lock_guard<std::mutex> guard(lock);
            hwnd = h;
        }
        changed.notify_all();
        PfMsg m;
        while (pf_get_message(&m, 0, 0, 0) > 0) {
            if (m.message != PF_WM_MOUSEMOVE && m.message != PF_WM_NCMOUSEMOVE) {
                pf_dispatch_message(&m);
                continue;
            }
            size_t n;
            {
                std::lock_guard<std::mutex> guard(lock);
                n = got.size() + 1;
            }
            // The first move came through the capture; the second through
            // the hit test, which this loop answers.
            if (n == 1) pf_release_capture();
            if (n == 2) pf_post_quit_message(0);
            {
                std::lock_guard<std::mutex> guard(lock);
                got.push_back(m);
            }
            changed.notify_all();
        }
        pf_destroy_window(h);
    });
    auto wait_for = [&](auto done) {
        std::unique_lock<std::mutex> lk(lock);
        return changed.wait_for(lk, std::chrono::seconds(20), done);
    };
    ASSERT_TRUE(wait_for([&] { return hwnd != 0; }));
    EXPECT_EQ(pf_get_capture(), 0u);  // the capture is the worker thread's
    EXPECT_TRUE(pf_input_mouse_move(500, 400));
    ASSERT_TRUE(wait_for([&] { return got.size() == 1; }));
    // Released: the pointer over the window asks it where it is.
    EXPECT_TRUE(pf_input_mouse_move(30, 40));
    ASSERT_TRUE(wait_for([&] { return got.size() == 2; }));
    worker.join();
    EXPECT_EQ(got[0].hwnd, hwnd);
    EXPECT_EQ(got[0].lparam, pf_make_lparam(500, 400));
    EXPECT_EQ(got[1].message, PF_WM_MOUSEMOVE);
    EXPECT_EQ(got[1].lparam, pf_make_lparam(30, 40));
    EXPECT_EQ(log().of(PF_WM_NCHITTEST).size(), 1u);
}

}  // namespace
}  // namespace kx::wintest
