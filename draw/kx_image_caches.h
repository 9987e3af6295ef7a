#pragma once
// The drawing code's caches of recoloured stock images: small tables of
// pictures already tinted for a colour (or a pair of colours), so that the
// glyphs and stock pictures drawn again and again in the same colours are
// recoloured once. Each keeps at most five pictures and makes room by
// dropping the one added first, however recently it was used: the colours
// a window draws with come and go together, and a plain order is cheapest.
//
// The pictures stay empty until the drawing code that tints them fills a
// new entry. GUI thread only.

#include "core/containers/kx_hash_table.h"
#include "core/runtime/kx_memory.h"
#include "window/kx_icon.h"

#include <cstdint>

namespace kx {

// A picture value with the contents of an Icon: copying one copies the
// picture.
using Samplex = Icon;

template <class K>
class RecolouredImageCache {
public:
    static constexpr int CHAINS = 7;
    static constexpr int KEPT = 5;

    RecolouredImageCache() { table.init(CHAINS); }
    RecolouredImageCache(const RecolouredImageCache&) = delete;
    RecolouredImageCache& operator=(const RecolouredImageCache&) = delete;

    // The picture of the key; a new key gets an empty one (added true),
    // which the caller fills, and the oldest beyond five go.
    Samplex* get_or_add(K key, bool& added)
    {
        if (Bucket<Samplex, K>* found = table.find(key)) {
            added = false;
            return &found->value;
        }
        Bucket<Samplex, K>* made = table.find_or_insert(key);
        added = made != nullptr;
        if (!made)
            return nullptr;
        table.keep_last(KEPT);
        return &made->value;
    }
    Samplex* find(K key) const { return table.find_value(key); }
    int count() const { return table.count; }

    HashTable<Samplex, K> table;
};

// The key of a pair of colours: the second in the high half.
inline uint64_t colour_pair_key(uint32_t first, uint32_t second)
{
    return (static_cast<uint64_t>(second) << 32) | first;
}

// The five caches keyed by one colour (0..4) and the three keyed by two
// (0..2); any other index is a programming error and ends the program.
RecolouredImageCache<uint32_t>& recoloured_images(int which);
RecolouredImageCache<uint64_t>& recoloured_image_pairs(int which);

// The caches' part of a low-memory pass: each of the eight keeps only the
// picture added last; true when one was dropped. One global instance is
// registered when a cache is first asked for.
class StockImageCacheReleaser final : public LowMemoryReleaser {
public:
    bool release() override;
};

} // namespace kx
