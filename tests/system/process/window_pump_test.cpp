// The nested pumps over the window layer's queue: everything dispatched,
// or input taken and dropped.

#include "system/process/kx_pump.h"
#include "system/process/kx_window_pump.h"

#include "platform/win/pf_win.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kx;

namespace {

std::vector<uint32_t> g_seen;

LRESULT seeing_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp)
{
    if (m >= PF_WM_KEYFIRST || m == PF_WM_NCMOUSEMOVE)
        g_seen.push_back(m);
    return pf_def_window_proc_w(h, m, wp, lp);
}

class WindowPumpTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        PfWndClassW wc;
        wc.proc = seeing_proc;
        wc.class_name = u"Pump Test";
        ASSERT_NE(pf_register_class_w(wc), 0);
        hwnd_ = pf_create_window_ex_w(0, u"Pump Test", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(hwnd_, 0u);
        previous_ = message_dispatch_hook_set(nullptr);
        window_pump_install();
    }
    void TearDown() override
    {
        message_dispatch_hook_set(previous_);
        pf_destroy_window(hwnd_);
        pf_unregister_class_w(u"Pump Test", 0);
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
    HWND hwnd_ = 0;
    MessageDispatchFn previous_ = nullptr;
};

TEST_F(WindowPumpTest, InputIsDroppedWhenAsked)
{
    post_mix();
    EXPECT_EQ(messages_pump_no_input(), 6);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{PF_WM_USER, PF_WM_USER + 1}));
    EXPECT_FALSE(message_dispatch_one());
}

TEST_F(WindowPumpTest, EverythingIsTranslatedAndDispatched)
{
    post_mix();
    EXPECT_EQ(messages_pump(), 7); // the key down typed an 'a'
    std::vector<uint32_t> expected{PF_WM_KEYDOWN, PF_WM_USER, PF_WM_MOUSEMOVE, PF_WM_NCMOUSEMOVE,
                                   pf_register_window_message_a("Korvex KeyUp"), PF_WM_USER + 1, PF_WM_CHAR};
    EXPECT_EQ(g_seen, expected);
}

} // namespace
