#pragma once
// What the window-layer tests share: a log of the messages the test window
// procedures see, procedures that record and then do what the default
// procedure does (with a few knobs a test turns), classes registered for
// each test, and a tick counter of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/pf_error.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"

namespace kx::wintest {

constexpr HINSTANCE k_instance = 0x400000;

struct Rec {
    HWND hwnd = 0;
    uint32_t message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    uint32_t flags = 0;  // WINDOWPOS flags of WM_WINDOWPOSCHANGING / CHANGED
    friend bool operator==(const Rec&, const Rec&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{hwnd " << std::hex << r.hwnd << " msg 0x" << r.message << " wp 0x" << r.wparam << " lp 0x"
              << r.lparam << " flags 0x" << r.flags << std::dec << "}";
}

// Every message the recording procedures saw, from any thread.
struct Log {
    std::mutex lock;
    std::vector<Rec> recs;
    // Messages not worth a test's attention unless it asks.
    void add(const Rec& r) {
        std::lock_guard<std::mutex> guard(lock);
        recs.push_back(r);
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock);
        recs.clear();
    }
    std::vector<Rec> all() {
        std::lock_guard<std::mutex> guard(lock);
        return recs;
    }
    // The message numbers, in order (of one window when hwnd is given).
    std::vector<uint32_t> messages(HWND hwnd = 0) {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<uint32_t> out;
        for (const Rec& r : recs)
            if (!hwnd || r.hwnd == hwnd) out.push_back(r.message);
        return out;
    }
    // The records of one message number.
    std::vector<Rec> of(uint32_t message) {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Rec> out;
        for (const Rec& r : recs)
            if (r.message == message) out.push_back(r);
        return out;
    }
};

inline Log& log() {
    static Log l;
    return l;
}

// Knobs of the recording procedures.
inline std::atomic<LRESULT> g_nccreate_answer{1};
inline std::atomic<LRESULT> g_create_answer{0};
inline std::atomic<uint32_t> g_destroy_self_on{0};  // a message that makes the window destroy itself

// Records the message; true with the answer when a knob answers it, false
// to go on to the default procedure.
inline bool record(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, LRESULT* answer) {
    Rec r{hwnd, message, wparam, lparam, 0};
    if (message == PF_WM_WINDOWPOSCHANGING || message == PF_WM_WINDOWPOSCHANGED)
        r.flags = reinterpret_cast<const PfWindowPos*>(lparam)->flags;
    if (message == PF_WM_NCCREATE || message == PF_WM_CREATE || message == PF_WM_NCCALCSIZE ||
        message == PF_WM_GETMINMAXINFO || message == PF_WM_WINDOWPOSCHANGING || message == PF_WM_WINDOWPOSCHANGED ||
        message == PF_WM_STYLECHANGING || message == PF_WM_STYLECHANGED || message == PF_WM_SETTEXT ||
        message == PF_WM_GETTEXT)
        r.lparam = 0;  // pointers: not comparable
    log().add(r);
    if (message == PF_WM_NCCREATE && g_nccreate_answer != 1) return *answer = g_nccreate_answer, true;
    if (message == PF_WM_CREATE && g_create_answer != 0) return *answer = g_create_answer, true;
    if (g_destroy_self_on != 0 && message == g_destroy_self_on) {
        pf_destroy_window(hwnd);
        return *answer = 7, true;
    }
    if (message == PF_WM_USER + 1) return *answer = LRESULT(wparam * 2), true;  // a computed answer
    return false;
}

inline LRESULT record_proc_w(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    LRESULT r = 0;
    return record(hwnd, message, wparam, lparam, &r) ? r : pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

inline LRESULT record_proc_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    LRESULT r = 0;
    return record(hwnd, message, wparam, lparam, &r) ? r : pf_def_window_proc_a(hwnd, message, wparam, lparam);
}

// A counter that moves only when the test moves it.
inline std::atomic<uint32_t> g_ticks{0};
inline uint32_t fake_ticks() { return g_ticks.load(); }

// Registers the recording classes "Rec W" (Unicode) and "Rec A" (ANSI) and
// tears down what a test leaves.
class WinTest : public testing::Test {
protected:
    void SetUp() override {
        log().clear();
        g_nccreate_answer = 1;
        g_create_answer = 0;
        g_destroy_self_on = 0;
        PfWndClassW w;
        w.proc = record_proc_w;
        w.instance = k_instance;
        w.window_extra = 16;
        w.class_name = u"Rec W";
        ASSERT_NE(pf_register_class_w(w), 0);
        PfWndClassA a;
        a.proc = record_proc_a;
        a.instance = k_instance;
        a.class_name = "Rec A";
        ASSERT_NE(pf_register_class_a(a), 0);
    }
    void TearDown() override {
        g_destroy_self_on = 0;
        std::vector<HWND> tops;
        pf_enum_windows([](HWND h, LPARAM l) {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return true;
        }, LPARAM(&tops));
        for (HWND h : tops) pf_destroy_window(h);
        EXPECT_TRUE(pf_unregister_class_w(u"Rec W", k_instance));
        EXPECT_TRUE(pf_unregister_class_a("Rec A", k_instance));
        pf_tick_source_set(nullptr);
    }

    HWND make(uint32_t style, HWND parent = 0, int32_t x = 10, int32_t y = 20, int32_t cx = 300, int32_t cy = 200,
              const char16_t* title = u"", HMENU id = 0, uint32_t ex_style = 0) {
        return pf_create_window_ex_w(ex_style, u"Rec W", title, style, x, y, cx, cy, parent, id, k_instance, nullptr);
    }

    // Takes every message waiting and dispatches it; answers how many.
    int pump() {
        int n = 0;
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            pf_dispatch_message(&m);
            ++n;
        }
        return n;
    }
};

}  // namespace kx::wintest
