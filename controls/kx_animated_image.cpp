// AnimatedImageControl: the picture, its frames on the periodic tick and
// the rectangle it is drawn in.

#include "controls/kx_animated_image.h"

#include "draw/image/kx_gif_frames.h"
#include "draw/kx_device_context.h"
#include "draw/kx_memory_dc.h"
#include "system/time/kx_ticks.h"

#include <cmath>

namespace kx {

AnimatedImageControl::AnimatedImageControl() { type = CONTROL_TYPE_ANIMATED_IMAGE; }

AnimatedImageControl::~AnimatedImageControl() = default;

void AnimatedImageControl::image_set(AnimatedPicture&& picture)
{
    tick_stop();
    image = std::move(picture);
    // With -1 no frame has been shown yet. An animating picture stays at -1 until timer_tick sets
    // frame 0, and paint fills the target with colour 0 until then.
    frame = -1;
    if (is_visible()) {
        if (animates())
            tick_start();
        else
            first_frame_show();
    }
    invalidate();
}

bool AnimatedImageControl::gif_set(const String& bytes)
{
    // Decoded into a local, so a failure or a result without frames leaves the current picture,
    // frame and tick untouched.
    AnimatedPicture decoded;
    if (!gif_frames_decode(bytes, decoded) || decoded.frames.empty())
        return false;
    image_set(std::move(decoded));
    return true;
}

void AnimatedImageControl::tick_start() { window_requests_add(CONTROL_REQUEST_ANIMATION); }

void AnimatedImageControl::tick_stop() { window_requests_remove(CONTROL_REQUEST_ANIMATION); }

void AnimatedImageControl::first_frame_show()
{
    frame = 0;
    frame_tick = tick_count();
    transparent_set(image.transparent);
    invalidate();
}

void AnimatedImageControl::close()
{
    tick_stop();
    image.clear();
    frame = -1;
    StaticControl::close();
}

// An animating picture keeps its frame while it is not shown and goes on from there. A still one
// never ticks, so its frame 0 has to be set here.
void AnimatedImageControl::shown_changed(bool shown)
{
    if (!shown)
        tick_stop();
    else if (animates())
        tick_start();
    else
        first_frame_show();
    StaticControl::shown_changed(shown);
}

void AnimatedImageControl::hidden_changed(bool hidden)
{
    if (hidden)
        tick_stop();
    else if (animates() && flag_test(CONTROL_ON_WINDOW))
        tick_start();
    StaticControl::hidden_changed(hidden);
}

void AnimatedImageControl::window_attached()
{
    StaticControl::window_attached();
    borderless_set(true);
}

void AnimatedImageControl::timer_tick()
{
    if (!is_visible()) {
        tick_stop();
        return;
    }
    const int32_t count = image.frame_count();
    if (count < 1)
        return;
    const uint32_t now = tick_count();
    if (frame >= 0 && frame < count) {
        // Unsigned difference: right across the wrap of the tick count.
        const uint32_t shown_for = now - frame_tick;
        const uint32_t due = image.frames.empty() ? 0 : image.frames[size_t(frame)].display_ms;
        if (shown_for >= due) {
            // One step per tick, however late it comes: with three frames, frame 2 goes to 0.
            // Counting from now drops the delay instead of skipping frames to catch up.
            frame = frame + 1 < count ? frame + 1 : 0;
            frame_tick = now;
            invalidate();
        }
        return;
    }
    // Reached on the first tick after image_set: frame 0 gets its full display time from here, and
    // the new picture's transparency is taken over.
    frame = 0;
    frame_tick = now;
    transparent_set(image.transparent);
    invalidate();
}

Rect AnimatedImageControl::image_rect_get(Rect r) const
{
    const int32_t h = r.bottom - r.top + 1;
    const int32_t pw = image.width_get();
    const int32_t ph = image.height_get();
    int64_t w = 0;
    // Example: a rectangle 100 high, a 200 x 50 picture and scale 1 give w 400; with room for 300
    // it is cut to 300. A picture without height leaves w 0, so right becomes left - 1, which
    // paint takes as nothing to draw.
    if (ph > 0)
        w = std::llround(double(h) * double(pw) * scale / double(ph));
    const int64_t room = int64_t(r.right) - r.left + 1;
    if (w > room)
        w = room;
    if (w < 0)
        w = 0;
    r.right = int32_t(r.left + w - 1);
    return r;
}

void AnimatedImageControl::paint(DeviceContext& dc)
{
    Rect r = outer_rect();
    const int32_t b = border_width_get();
    if (b > 0) {
        paint_background(dc);
        r.deflate(b);
    }
    const Rect target = image_rect_get(r);
    if (target.right < target.left || target.bottom < target.top)
        return;
    const int32_t count = image.frame_count();
    if (frame < 0 || frame >= count) {
        dc.rect_fill(target, 0);
        return;
    }
    // A frame with a bitmap of its own is drawn from that; otherwise the shared picture is drawn,
    // see-through when it has 32 bits per pixel or the frame's transparent is not -1.
    const BitmapAnimatedFrame* f = image.frames.empty() ? nullptr : &image.frames[size_t(frame)];
    if (f && !f->image.is_empty()) {
        dc.dib_draw(f->image, target, f->image.bits_per_pixel() == 32 ? uint32_t(DRAW_TRANSPARENT) : 0u);
        return;
    }
    const bool see_through = image.picture.bits_per_pixel() == 32 || (f && f->transparent != -1);
    dc.dib_draw(image.picture, target, see_through ? uint32_t(DRAW_TRANSPARENT) : 0u);
}

bool AnimatedImageControl::hit_test(int x, int y)
{
    if (!hit_image_only)
        return StaticControl::hit_test(x, y);
    // The same steps as in paint, so the mouse area matches the drawn picture; change both
    // together.
    Rect r = outer_rect();
    r.deflate(border_width_get());
    return image_rect_get(r).contains(Point{x, y});
}

} // namespace kx
