#pragma once
// Animation support: whether the interface animates at all, and the record
// that holds every frame of an animated picture in one bitmap, frame below
// frame, for the control that plays it.

#include "core/containers/kx_vector.h"
#include "core/values/kx_geometry.h"
#include "draw/image/kx_dib.h"

#include <cstdint>

namespace kx {

// Menus, drawers and the item bar animate only outside a remote desktop
// session, where every frame would cross the wire. (Windows also required
// Windows 2000 or later, which always holds here.)
bool animation_allowed();

// One frame of an animated picture as its loader fills it.
struct BitmapAnimatedFrame {
    uint32_t time = 10;    // display time in ms
    uint32_t disposal = 0; // 0 unspecified, 1 leave, 2 restore background, 3 restore previous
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

} // namespace kx
