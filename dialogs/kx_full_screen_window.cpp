// FullScreenWindow and FullScreenPictureWindow: the monitor-sized window,
// its input gate and the letterboxed picture.

#include "dialogs/kx_full_screen_window.h"

#include "dialogs/kx_prompt_windows.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "system/process/kx_pump.h"

#include <algorithm>

namespace kx {

namespace {
// Covers a monitor with a bare window that refuses to close until the input already queued is
// gone, then lets a key or left click end it. run calls open and then input_loop: open clears
// closable, input_loop sets it again after the pump, and both the input handlers and the close
// veto read that one flag. The picture window borrows its DIB and works out the bars anew at each
// paint.
constexpr uint32_t FULL_SCREEN_STYLE = 32;
constexpr uint32_t FULL_SCREEN_BLACK = 0;
} // namespace

Rect full_screen_picture_rect(const Rect& window, int width, int height)
{
    // Right and bottom are inclusive, hence the plus one. The sizes are 64-bit so the products
    // below don't overflow an int.
    const int64_t W = int64_t(window.right) - window.left + 1, H = int64_t(window.bottom) - window.top + 1;
    if (width <= 0 || height <= 0 || W <= 0 || H <= 0)
        return Rect(0, 0, -1, -1);
    // Compared as products, so equal proportions never differ by a rounding.
    const int64_t wide = W * height, tall = int64_t(width) * H;
    if (wide == tall)
        return window;
    // An 800 x 600 picture on 1920 x 1080 compares 1152000 with 864000, so w is 1440 and the
    // picture spans 240 to 1679.
    if (wide > tall) {
        // A picture too thin for a pixel still gets a line of one.
        const int64_t w = std::max<int64_t>(1, int64_t(width) * H / height);
        const int left = int(window.left + (W - w) / 2);
        return Rect(left, window.top, int(left + w - 1), window.bottom);
    }
    const int64_t h = std::max<int64_t>(1, int64_t(height) * W / width);
    const int top = int(window.top + (H - h) / 2);
    return Rect(window.left, top, window.right, int(top + h - 1));
}

FullScreenWindow::FullScreenWindow() = default;
FullScreenWindow::~FullScreenWindow() = default;

bool FullScreenWindow::open(WindowBase* parent_window)
{
    // The calls below can end with the window gone, so self is asked before hwnd or another member
    // is read.
    const WindowRef self(this);
    closable = false;
    parent_set(parent_window);
    if (!style_set(FULL_SCREEN_STYLE) || !self.alive() || !hwnd)
        return false;
    const Rect monitor = parent_window ? parent_window->monitor_area_get() : monitor_area_get();
    rect_set(monitor);
    if (!self.alive() || !hwnd)
        return false;
    shown_set(true);
    raise();
    focus_take();
    return self.alive() && hwnd != 0;
}

void FullScreenWindow::input_loop()
{
    const WindowRef self(this);
    messages_pump_no_input();
    if (!self.alive() || !hwnd)
        return;
    // Set only after the pump; set earlier, the click that opened the window could also close it.
    closable = true;
    (void)prompt_window_loop(*this);
}

void FullScreenWindow::run(WindowBase* parent_window)
{
    if (open(parent_window))
        input_loop();
}

bool FullScreenWindow::close_on_input()
{
    if (closable && hwnd)
        destroy(CLOSE_NO_ASK);
    return true;
}

bool FullScreenWindow::key_down(int32_t, uint32_t) { return close_on_input(); }

bool FullScreenWindow::on_left_click(int32_t, int32_t, uint32_t) { return close_on_input(); }

void FullScreenPictureWindow::picture_set(DIB* dib)
{
    picture = dib;
    // The picture may be set before the window exists; the first paint then picks it up.
    if (hwnd)
        invalidate();
}

void FullScreenPictureWindow::picture_paint(DeviceContext& dc, const Rect& r)
{
    if (r.is_empty())
        return;
    if (!picture || picture->width() <= 0 || picture->height() <= 0) {
        dc.rect_fill(r, FULL_SCREEN_BLACK);
        return;
    }
    const Rect at = full_screen_picture_rect(r, picture->width(), picture->height());
    // The fitted rectangle touches two opposite edges of r, so one pair of bars at most is drawn,
    // and none overlaps the picture.
    if (at.left > r.left)
        dc.rect_fill(Rect(r.left, r.top, at.left - 1, r.bottom), FULL_SCREEN_BLACK);
    if (at.right < r.right)
        dc.rect_fill(Rect(at.right + 1, r.top, r.right, r.bottom), FULL_SCREEN_BLACK);
    if (at.top > r.top)
        dc.rect_fill(Rect(r.left, r.top, r.right, at.top - 1), FULL_SCREEN_BLACK);
    if (at.bottom < r.bottom)
        dc.rect_fill(Rect(r.left, at.bottom + 1, r.right, r.bottom), FULL_SCREEN_BLACK);
    dc.dib_draw(*picture, at, 0);
}

void FullScreenPictureWindow::client_paint(DeviceContext& dc, const Rect&)
{
    // The update rectangle is ignored because the fit depends on the whole client area.
    picture_paint(dc, client_rect_get());
}

} // namespace kx
