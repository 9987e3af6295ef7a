#pragma once
// AnimatedImageControl (type 27): shows a picture and plays its animation
// frames, as an animated GIF gives them. Each frame stays for its own
// display time, then the next one shows, the last followed by the first.
// The frames advance on the window's periodic tick, which runs only while
// the control is visible and has more than one frame: a still picture
// never starts it. The image viewer shows pictures in it.

#include "controls/kx_static.h"
#include "core/string/kx_string.h"
#include "draw/kx_animation.h"

#include <cstdint>

namespace kx {

constexpr uint32_t CONTROL_TYPE_ANIMATED_IMAGE = 27;

class AnimatedImageControl : public StaticControl {
public:
    AnimatedImageControl();
    AnimatedImageControl(const AnimatedImageControl& other) = default;
    AnimatedImageControl& operator=(const AnimatedImageControl&) = delete;
    ~AnimatedImageControl() override;

    AnimatedPicture image;
    int32_t fixed_height = 0;
    int32_t natural_width = 0;
    bool stretch = false;        // any width is accepted
    bool hit_image_only = false; // only the drawn image counts for the mouse
    double scale = 1.0;
    int32_t frame = -1;          // none yet
    uint32_t frame_tick = 0;     // when frame last changed

    // A new picture with its frames; shown from its first frame, the tick
    // started when it animates and the control is shown.
    void image_set(AnimatedPicture&& picture);
    // The frames of a GIF's bytes (gif_frames_decode) shown from the
    // first; false, the picture left as it was, when they do not decode.
    bool gif_set(const String& bytes);
    // The control's rectangle narrowed from the right to the picture's
    // proportions at its height (times scale), never wider than it.
    Rect image_rect_get(Rect r) const;
    bool animates() const { return image.frame_count() > 1; }
    bool ticking() const { return (window_requests_get() & CONTROL_REQUEST_ANIMATION) != 0; }

    // --- Control slots ---
    int min_height_get(int) override { return fixed_height; }
    int max_width_get() override { return stretch ? 0x7FFFFFFF : natural_width; }
    int natural_width_get() override { return natural_width; }
    void close() override;
    void shown_changed(bool shown) override;
    void timer_tick() override;
    void paint(DeviceContext& dc) override;
    void hidden_changed(bool hidden) override;
    void window_attached() override;
    bool hit_test(int x, int y) override;
    // Painted over the window's background: nothing is excluded.
    void clip_exclude(HRGN) override {}

private:
    void tick_start();
    void tick_stop();
    // Frame 0 shown now, the control's transparency the picture's.
    void first_frame_show();
};

} // namespace kx
