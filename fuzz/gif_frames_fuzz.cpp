// Fuzz target of the GIF frame decoder: the input is a GIF as it arrives
// in a message. Every page's size and all the canvases together must be
// held to the limits before anything is allocated, pages drawn at any
// offset must stay inside the canvas, and each canvas composed must be a
// well-formed 32-bit picture of the logical screen's size.

#include "draw/image/kx_gif_frames.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // Within a fuzzing run's memory budget.
    dib_pixel_limit_set(1 << 20);
    // An exact copy, so that a read past the input is a read past its block.
    String bytes;
    bytes.set(data, int(size));
    AnimatedPicture holder;
    gif_frames_decode(bytes, holder);
    for (const BitmapAnimatedFrame& f : holder.frames) {
        if (f.image.is_empty())
            continue;
        if (!f.image.is_well_formed() || f.image.bits_per_pixel() != 32 || f.image.width() != holder.logical_width ||
            f.image.rows() != holder.logical_height)
            __builtin_trap();
        volatile uint32_t sink = f.image.pixel_get(f.image.width() - 1, f.image.rows() - 1);
        (void)sink;
    }
    return 0;
}
