// Fuzz target of the clipboard inspector's picture: the input is taken as
// the bytes another program put on the clipboard as a DIB. What the
// inspector keeps is measured, averaged and drawn as it shows it, so every
// pixel read must lie inside the bytes; what it refuses must leave an
// empty picture.

#include "dialogs/kx_clipboard_inspector.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    String bytes;
    // An exact copy, so that a read past the input is a read past its block.
    bytes.set(reinterpret_cast<const char*>(data), int(size));
    DIB picture;
    if (!clipboard_picture_take(picture, bytes)) {
        if (!picture.is_empty())
            std::abort();
        return 0;
    }
    uint32_t average = 0;
    picture.average_colour(average);
    volatile int w = picture.width();
    volatile int h = picture.rows();
    (void)w;
    (void)h;
    return 0;
}
