/*
 * Hands out references to the recoloured-image caches by index, building each array on the first
 * request for one of its kind. Both accessors also make sure the low-memory releaser exists, and
 * its pass reaches the caches back through those same accessors.
 */
#include "draw/kx_image_caches.h"

#include "core/runtime/kx_fatal.h"
#include "core/runtime/kx_never_destroyed.h"

namespace kx {

namespace {

constexpr int k_single_caches = 5;
constexpr int k_pair_caches = 3;

void releaser_ensure()
{
    // A function-local static is constructed once, so the calls from both accessors share one
    // releaser.
    static NeverDestroyed<StockImageCacheReleaser> releaser;
    (void)releaser;
}

} // namespace

RecolouredImageCache<uint32_t>& recoloured_images(int which)
{
    // Drawing at exit may still ask for them: never destroyed.
    static NeverDestroyed<RecolouredImageCache<uint32_t>[k_single_caches]> caches;
    releaser_ensure();
    // Checked before indexing: 0 to 4 pass, while -1 or 5 ends in the fatal error.
    if (which < 0 || which >= k_single_caches)
        fatal_error("Vector<%s>[%d]\r\nmax_index = %d", "Samplex", which, k_single_caches - 1);
    return caches.get()[which];
}

RecolouredImageCache<uint64_t>& recoloured_image_pairs(int which)
{
    static NeverDestroyed<RecolouredImageCache<uint64_t>[k_pair_caches]> caches;
    releaser_ensure();
    if (which < 0 || which >= k_pair_caches)
        fatal_error("Vector<%s>[%d]\r\nmax_index = %d", "Samplex", which, k_pair_caches - 1);
    return caches.get()[which];
}

bool StockImageCacheReleaser::release()
{
    int dropped = 0;
    for (int i = 0; i < k_single_caches; ++i)
        dropped += recoloured_images(i).table.keep_last(1);
    for (int i = 0; i < k_pair_caches; ++i)
        dropped += recoloured_image_pairs(i).table.keep_last(1);
    return dropped > 0;
}

} // namespace kx
