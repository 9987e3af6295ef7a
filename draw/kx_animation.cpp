#include "draw/kx_animation.h"

#include "system/registry/kx_registry_key.h"

namespace kx {

bool animation_allowed() { return !is_remote_session(); }

void BitmapAnimated::clear()
{
    DIB::clear();
    frame_height = 0;
    flag = 0;
    counter = 0;
    loop_count = ANIMATION_LOOP_ENDLESS;
}

Rect BitmapAnimated::frame_rect(int i) const
{
    return Rect(0, i * frame_height, width() - 1, (i + 1) * frame_height - 1);
}

void AnimatedPicture::clear()
{
    picture.clear();
    frames.clear();
    logical_width = 0;
    logical_height = 0;
    transparent = false;
    loop_count = ANIMATION_LOOP_ENDLESS;
}

} // namespace kx
