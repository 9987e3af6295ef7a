#pragma once
// Animation support: whether the interface animates at all, the record
// that holds every frame of an animated picture in one bitmap, frame below
// frame, and the picture with one composed canvas per frame that the
// animated image control plays.

#include "core/containers/kx_vector.h"
#include "core/values/kx_geometry.h"
#include "draw/image/kx_dib.h"

#include <cstdint>
#include <vector>

namespace kx {

// Menus, drawers and the item bar animate only outside a remote desktop
// session, where every frame would cross the wire. (Windows also required
// Windows 2000 or later, which always holds here.)
bool animation_allowed();

// One frame of an animated picture: how long it shows, how the next frame
// treats it, where its page lies on the canvas and, when the loader made
// one, the frame's whole canvas composed (32 bits at the canvas size).
struct BitmapAnimatedFrame {
    uint32_t display_ms = 10; // display time in ms
    uint32_t disposal = 0;    // 0 unspecified, 1 leave, 2 restore background, 3 restore previous
    int32_t transparent = -1; // the frame's transparent value; -1 none
    DIB image;                // empty: the frame is drawn from the picture
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

constexpr int32_t ANIMATION_LOOP_ENDLESS = 0x7fffffff;

// The frames stacked vertically: frame i occupies the rows
// i x frame_height .. (i + 1) x frame_height - 1.
class BitmapAnimated : public DIB {
public:
    Vector<BitmapAnimatedFrame> frames; // filled by the loader
    int32_t frame_height = 0;
    uint8_t flag = 0;    // the loader's, read by the playing control
    int32_t counter = 0; // likewise
    int32_t loop_count = ANIMATION_LOOP_ENDLESS;

    // Frees the bitmap's buffers and resets the numbers; the frame list is
    // left to the loader, which refills it.
    void clear();
    // The inclusive source rectangle of frame i.
    Rect frame_rect(int i) const;
};

// A picture with its frames, its logical (canvas) size and whether it has
// transparent parts: what the animated image control plays and what the
// GIF frame decoder fills.
struct AnimatedPicture {
    DIB picture;
    std::vector<BitmapAnimatedFrame> frames;
    int32_t logical_width = 0; // 0: the picture's own
    int32_t logical_height = 0;
    bool transparent = false;
    int32_t loop_count = ANIMATION_LOOP_ENDLESS;

    void clear();
    int32_t width_get() const { return logical_width > 0 ? logical_width : picture.width(); }
    int32_t height_get() const { return logical_height > 0 ? logical_height : picture.rows(); }
    // A picture without frames shows as one still frame.
    int32_t frame_count() const { return frames.empty() ? (picture.is_empty() ? 0 : 1) : int32_t(frames.size()); }
};

} // namespace kx
