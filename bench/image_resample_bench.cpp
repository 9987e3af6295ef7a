// Resampling a DIB by area averaging against FreeImage's FreeImage_Rescale
// with FILTER_BOX on the same pixels, in the same process, in alternating
// rounds (bench/paired_rounds.h); the run ends with the ratio ours /
// FreeImage per pair (below 1 means ours is faster).
//
// The work the program does most: a photo or capture cut down to a
// portrait (4000 x 3000 to 300 x 300, at 24 bits and at 32 bits with
// alpha), and icons drawn at the interface zoom (16 x 16 to 48 x 48, ten
// thousand times). Both sides make a new picture each time; the copy that
// our in-place resample needs of its source is made outside the timing.

#include "draw/image/kx_dib.h"

#include "bench/paired_rounds.h"

#include <FreeImage.h>

#include <cstring>
#include <random>

using namespace kx;

namespace {

// A picture with detail everywhere, so neither side meets runs of one
// colour: the DIB, and the same rows in a FreeImage bitmap.
struct Source {
    DIB dib;
    FIBITMAP* fi = nullptr;

    Source(int w, int h, int bits)
    {
        dib.create(w, h, bits);
        std::mt19937 random(11);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t noise = random() & 0x1F1F1F;
                const uint32_t colour = (uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x40) ^ noise;
                const uint32_t alpha = bits == 32 ? uint32_t(128 + (x + y) % 128) << 24 : 0;
                dib.pixel_set(x, y, alpha | colour);
            }
        fi = FreeImage_Allocate(w, h, bits);
        // Both keep rows bottom-up with the same stride.
        std::memcpy(FreeImage_GetBits(fi), dib.data.data + dib.bits_offset(), size_t(dib.stride()) * size_t(h));
    }
    ~Source() { FreeImage_Unload(fi); }
};

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    FreeImage_Initialise(FALSE);

    static Source photo24(4000, 3000, 24);
    static Source photo32(4000, 3000, 32);
    static Source icon(16, 16, 32);

    register_pair("4000x3000 to 300x300, 24 bits",
                  [] {
                      DIB copy = photo24.dib;
                      return time_of([&] { copy.resample(300, 300, 24); });
                  },
                  timed([] { FreeImage_Unload(FreeImage_Rescale(photo24.fi, 300, 300, FILTER_BOX)); }), 9);
    register_pair("4000x3000 to 300x300, 32 bits",
                  timed([] {
                      DIB target;
                      photo32.dib.resample_32(300, 300, &target, 0, 1.0);
                  }),
                  timed([] { FreeImage_Unload(FreeImage_Rescale(photo32.fi, 300, 300, FILTER_BOX)); }), 9);
    register_pair("16x16 to 48x48, 32 bits, x10,000",
                  timed([] {
                      for (int i = 0; i < 10000; ++i) {
                          DIB target;
                          icon.dib.resample_32(48, 48, &target, 0, 1.0);
                      }
                  }),
                  timed([] {
                      for (int i = 0; i < 10000; ++i)
                          FreeImage_Unload(FreeImage_Rescale(icon.fi, 48, 48, FILTER_BOX));
                  }),
                  9);
    return run_pairs(argc, argv, "Ours / FreeImage FILTER_BOX time ratio");
}
