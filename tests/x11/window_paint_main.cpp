// A framework window that paints itself, for the X11 tests: titled "Korvex
// paint test", a plain grey background and a blue 20 x 20 mark in the
// bottom-right corner of its client area, wherever that is after a
// resize. It runs until the window manager closes it.

#include "tests/x11/program_start.h"

namespace {

using namespace kx;

constexpr uint32_t k_grey = 0xE0E0E0;
constexpr uint32_t k_blue = 0xFF0000; // 0x00BBGGRR
constexpr int k_mark = 20;

class MarkWindow : public WindowBase {
public:
    void client_paint(DeviceContext& dc, const Rect&) override
    {
        const Rect c = client_rect_get();
        dc.rect_fill(Rect(c.right - k_mark + 1, c.bottom - k_mark + 1, c.right, c.bottom), k_blue);
    }
};

int app_main(int, char**)
{
    if (!x11_program::start(true, "window_paint: no X display"))
        return 2;
    MarkWindow window;
    window.background.solid_set(Color(k_grey));
    window.title_w.append_cstr_w(u"Korvex paint test");
    // The system's frame: the X window is then the client area alone, which
    // is what the test reads back.
    window.frame_mode = 2;
    if (!window.style_set(WINDOW_STYLE_DEFAULT))
        return 3;
    window.rect_set(Rect(60, 60, 459, 359));
    return window.run();
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
