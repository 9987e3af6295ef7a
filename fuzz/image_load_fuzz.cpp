// Fuzz target of the picture load path through FreeImage: the input is a
// picture file as it arrives in a message (any format the library
// detects). The pixel limit must be checked before the library allocates,
// an icon file's directory read within its bytes, and what loads copied
// into a DIB whose every pixel lies inside its bytes.

#include "draw/image/kx_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    // Within a fuzzing run's memory budget: a few bytes may describe a
    // picture as large as the limit allows.
    dib_pixel_limit_set(1 << 20);
    // An exact copy, so that a read past the input is a read past its block.
    std::vector<uint8_t> bytes(data, data + size);
    IconDirectory directory;
    directory.read(bytes.data(), int64_t(bytes.size()));
    directory.best_entry();
    Size size_seen;
    int bits = 0;
    image_info_memory(bytes.data(), int64_t(bytes.size()), size_seen, bits);
    DIB d;
    int kind = 0;
    if (image_decode(bytes.data(), int64_t(bytes.size()), d, &kind)) {
        if (!d.is_empty() && !d.is_well_formed())
            __builtin_trap();
        // Every pixel of a small picture; a big one (the library may make
        // tens of millions of pixels from a few bytes, within the limit)
        // only along its edges, to keep each input quick.
        const bool whole = int64_t(d.width()) * d.rows() <= (1 << 16);
        volatile uint32_t sink = 0;
        for (int y = 0; y < d.rows(); y += whole ? 1 : (d.rows() > 1 ? d.rows() - 1 : 1))
            for (int x = 0; x < d.width(); ++x)
                sink = sink + d.colour_at(x, y) + d.mask_bit(x, y);
    }
    return 0;
}
