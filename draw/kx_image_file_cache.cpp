#include "draw/kx_image_file_cache.h"

#include "core/containers/kx_hash_table.h"
#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_never_destroyed.h"
#include "draw/image/kx_image.h"
#include "draw/kx_image_caches.h"
#include "draw/kx_skin_image.h"
#include "window/kx_icon.h"

namespace kx {

namespace {

// Its part of a low-memory pass: the pictures are in use by the skin's
// surfaces, so nothing is freed.
class ImageFileCacheReleaser final : public LowMemoryReleaser {
public:
    bool release() override { return false; }
};

struct ImageFileCache {
    HashTable<Samplex, String> table;
    ImageFileCacheReleaser releaser;

    // Surfaces hold pointers to the values: a rebuild would move them.
    ImageFileCache() { table.grows_by_load = false; }
};

// Painting at exit may still reach the skin's surfaces, which borrow these
// pictures: never destroyed.
ImageFileCache& cache()
{
    static NeverDestroyed<ImageFileCache> instance;
    return instance.get();
}

} // namespace

Icon* image_cache_find(const String& path) { return cache().table.find_value(path); }

bool image_cache_prepare()
{
    HashTable<Samplex, String>& table = cache().table;
    if (table.buckets.count > 0)
        return false;
    table.init(IMAGE_FILE_CACHE_CHAINS);
    return true;
}

Icon* image_cache_add(const String& path)
{
    HashTable<Samplex, String>& table = cache().table;
    Bucket<Samplex, String>* b = table.find_or_insert(path);
    if (!b)
        return nullptr;
    table.move_to_tail(b);
    return &b->value;
}

bool image_cache_remove(const String& path) { return cache().table.remove_key(path); }

int image_cache_count() { return cache().table.count; }

Icon* skin_image_file_get(const String& path)
{
    if (path.length < 1)
        return nullptr;
    if (Icon* found = image_cache_find(path))
        return found;
    image_cache_prepare();
    Icon* icon = image_cache_add(path);
    if (!icon)
        return nullptr;
    String bytes;
    DIB picture;
    if (skin_image_file_read(path, bytes) && image_load_memory(bytes, picture) && !picture.is_empty()) {
        icon->dib_assign(picture);
        if (!icon->is_empty())
            return icon;
    }
    image_cache_remove(path);
    return nullptr;
}

} // namespace kx
