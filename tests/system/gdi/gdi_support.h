#pragma once
// What the framework's GDI-wrapper tests share: a window class whose
// procedure records the messages the wrappers send, windows made with it
// and torn down after each test, and a memory DC over a 32-bit bitmap whose
// pixels a test reads.

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/win/pf_win.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::gditest {

constexpr HINSTANCE k_instance = 0x410000;

struct Sent {
    HWND hwnd;
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
};

inline std::vector<Sent>& sent()
{
    static std::vector<Sent> log;
    return log;
}

// Records the messages a test looks for; everything goes on to the default
// procedure. WM_USER + 7 throws, as a faulty procedure might.
inline LRESULT recording_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    if (message == PF_WM_SETICON || message == PF_WM_SETFONT || message == 0x00D3)
        sent().push_back(Sent{hwnd, message, wparam, lparam});
    if (message == PF_WM_SETICON && lparam == 0x7777)
        throw 1;
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

class WindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        sent().clear();
        PfWndClassW wc;
        wc.proc = recording_proc;
        wc.instance = k_instance;
        wc.class_name = u"Gdi Test";
        ASSERT_NE(pf_register_class_w(wc), 0);
    }
    void TearDown() override
    {
        for (HWND h : made_)
            if (pf_is_window(h))
                pf_destroy_window(h);
        made_.clear();
        EXPECT_TRUE(pf_unregister_class_w(u"Gdi Test", k_instance));
    }
    HWND make(uint32_t style, HWND parent = 0, int x = 10, int y = 20, int cx = 300, int cy = 200,
              const char16_t* title = u"", HMENU id = 0)
    {
        const HWND h =
            pf_create_window_ex_w(0, u"Gdi Test", title, style, x, y, cx, cy, parent, id, k_instance, nullptr);
        if (h)
            made_.push_back(h);
        return h;
    }

private:
    std::vector<HWND> made_;
};

// A memory DC over a width x height 32-bit top-down DIB section.
struct Canvas {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
    uint32_t* pixels = nullptr;
    int width = 0;

    Canvas(int w, int h, uint32_t fill = 0x00FFFFFF) : width(w)
    {
        PfBitmapInfoHeader header;
        header.width = w;
        header.height = -h;
        header.bit_count = 32;
        void* bits = nullptr;
        bitmap = pf_create_dib_section(0, &header, PF_DIB_RGB_COLORS, &bits);
        pixels = static_cast<uint32_t*>(bits);
        for (int i = 0; i < w * h; ++i)
            pixels[i] = fill;
        dc = pf_create_compatible_dc(0);
        old = pf_select_object(dc, bitmap);
    }
    ~Canvas()
    {
        pf_select_object(dc, old);
        pf_delete_dc(dc);
        pf_delete_object(bitmap);
    }
    // 0x00RRGGBB of the pixel, alpha left out.
    uint32_t at(int x, int y) const { return pixels[y * width + x] & 0x00FFFFFF; }
};

} // namespace kx::gditest
