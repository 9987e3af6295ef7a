// Fuzz target of the DIB's BMP reader: the input is taken as the bytes of a
// .BMP file, as a picture arrives in a message, on the clipboard or in a
// shared skin. What loads must be well formed, and every pixel operation
// over it must stay inside its bytes; the same bytes taken as a packed DIB
// without the check must be just as safe to read.

#include "draw/image/kx_dib.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kx;

namespace {

// Reads every pixel through each accessor, as drawing and the averages do.
void read_all(const DIB& d)
{
    // Loops over every pixel are linear in what the header claims: only
    // small claims are read whole.
    if (d.width() < 1 || d.rows() < 1 || int64_t(d.width()) * d.rows() > (1 << 12))
        return;
    volatile uint32_t sink = 0;
    const int h = d.rows();
    for (int y = -1; y <= h; ++y)
        for (int x = -1; x <= d.width(); ++x)
            sink = sink + d.pixel_get(x, y) + d.colour_at(x, y) + d.pixel_argb(x, y) + d.is_transparent(x, y);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Within a fuzzing run's memory budget: a few bytes may describe a
    // picture as large as the limit allows.
    dib_pixel_limit_set(1 << 20);
    // An exact copy, so that a read past the input is a read past its block.
    std::vector<uint8_t> bytes(data, data + size);
    DIB d;
    if (d.from_bmp_bytes(bytes.data(), int(bytes.size()))) {
        if (!d.is_well_formed())
            __builtin_trap();
        // Keep each input quick: the operations below are linear in pixels.
        if (int64_t(d.width()) * d.rows() > (1 << 12))
            return 0;
        read_all(d);
        d.transparent_set(d.pixel_get(0, 0));
        d.mask_build();
        uint32_t average;
        d.average_colour(average);
        String file;
        d.bmp_file_bytes(file);
        DIB copy = d;
        copy.resample(7, 5, 32);
        read_all(copy);
        DIB part;
        d.crop_to(part, 1, 1, d.width() - 2, d.rows() - 2);
        d.hue_shift(100);
        d.mask_apply();
        d.resample(3, 9, 24);
        read_all(d);
    }
    // The same bytes as a packed DIB, checked only for its header's size.
    if (size > 14) {
        DIB raw;
        if (raw.set_bytes(bytes.data() + 14, int(size - 14)))
            read_all(raw);
    }
    return 0;
}
