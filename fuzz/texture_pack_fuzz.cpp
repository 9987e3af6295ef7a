// Fuzz target of the stock texture pack reader: the input is taken as the
// pack file. Every texture it accepts is copied out, decoded and its
// average colour measured, so every byte read must lie inside the input.

#include "draw/image/kx_dib.h"
#include "draw/kx_stock_textures.h"
#include "window/kx_icon.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    String bytes;
    if (size > 0)
        (void)bytes.append_bytes(data, int(size));
    if (!stock_textures_load_bytes(bytes))
        return 0;
    const int count = stock_texture_count();
    for (int i = 0; i < count && i < 64; ++i) {
        (void)stock_texture_name(i);
        if (Icon* picture = stock_texture_picture(i)) {
            uint32_t average = 0;
            picture->picture.average_colour(average);
        }
    }
    stock_textures_unload();
    return 0;
}
