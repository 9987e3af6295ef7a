#pragma once
// FullScreenWindow: a bare window over the parent's whole monitor that any
// key or click closes, except the input already pending when it opened
// (the key or click that opened it). FullScreenPictureWindow shows one
// picture in it as large as it fits, with black bars where its proportions
// differ from the monitor's. The attachment viewer opens it for pictures.

#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

class DIB;
class DeviceContext;

// Where a picture of the given size goes in a W x H rectangle: the full
// height and width w x H / h centred across when the rectangle is
// relatively wider, else the full width and height h x W / w centred
// down (integer maths). The whole rectangle for equal proportions; an
// empty rectangle for a picture without width or height.
Rect full_screen_picture_rect(const Rect& window, int width, int height);

class FullScreenWindow : public WindowBase {
public:
    FullScreenWindow();
    ~FullScreenWindow() override;

    bool closable = true;

    // Shows the window over the parent's monitor, drops the input pending
    // then and runs its loop until input closes it.
    void run(WindowBase* parent);
    // The first half of run: the window made, placed and shown, not yet
    // closable; false when it cannot be made.
    bool open(WindowBase* parent);
    // The second half: pending input dropped, then the loop.
    void input_loop();
    // Destroys the window when closable; the input counts as handled.
    bool close_on_input();

    using WindowBase::run;
    bool close_vetoed() override { return !closable; }
    bool key_down(int32_t key, uint32_t modifiers) override;
    bool on_left_click(int32_t x, int32_t y, uint32_t state) override;
};

class FullScreenPictureWindow : public FullScreenWindow {
public:
    DIB* picture = nullptr; // borrowed

    void picture_set(DIB* dib);
    // Paints the picture (or black) over the rectangle.
    void picture_paint(DeviceContext& dc, const Rect& r);
    void client_paint(DeviceContext& dc, const Rect& r) override;
};

} // namespace kx
