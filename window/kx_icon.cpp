/*
 * Keeps one picture and derives from it, on demand, device bitmaps (renditions) per size, depth
 * and brightness, and native window icons per size and depth. The picture may come from a resource
 * that is loaded at the first is_empty, which the getters call before anything else. Both caches
 * depend on the picture, so replacing it through dib_assign empties them. Renditions are evicted
 * oldest first; a bitmap in use is pinned so that neither a trim nor a low-memory pass frees it
 * under its user. The end of the code registers the program's own icon resources with the
 * platform.
 */
#include "window/kx_icon.h"

#include "core/runtime/kx_dynamic_library.h"
#include "core/runtime/kx_resource.h"
#include "draw/image/kx_image.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_icon.h"

#include <cmath>
#include <vector>

namespace kx {

// --- IconResource ---

IconResource::IconResource(const IconResource& other)
{
    *this = other;
}

// Makes its own copy of the handle, even when the source does not own its icon, so the two objects
// never destroy the same one. If the copy fails, this object is left empty.
IconResource& IconResource::operator=(const IconResource& other)
{
    if (&other == this)
        return *this;
    destroy();
    if (other.icon) {
        icon = HICON(pf_copy_image(other.icon, PF_IMAGE_ICON, 0, 0, 0));
        owns = icon != 0;
    }
    return *this;
}

// A borrowed handle is only forgotten, not destroyed. Both fields are reset, so a second call does
// nothing.
void IconResource::destroy()
{
    if (icon && owns)
        pf_destroy_icon(icon);
    icon = 0;
    owns = false;
}

// --- Icon ---

Icon::Icon() : owner_(std::this_thread::get_id()) {}

// The copy belongs to the thread that makes it, whichever thread owns the source;
// release_renditions works only on that thread.
Icon::Icon(const Icon& other) : LowMemoryReleaser(), owner_(std::this_thread::get_id()) { assign(other); }

Icon::~Icon()
{
    // Out of the registry before the tables go: a pass on another thread
    // must not find a half-destroyed Icon.
    low_memory_unregister(this);
    caches_clear();
}

// Copies the picture and the resource settings but none of the cached bitmaps or icons, which are
// made again when asked for. A source that has not loaded its resource yet passes the pending id
// on, and the copy then loads it for itself.
void Icon::assign(const Icon& other)
{
    if (&other == this)
        return;
    picture.clear();
    dib_assign(other.picture);
    rendition_limit = other.rendition_limit;
    resource_id = other.resource_id;
    resource_kind = other.resource_kind;
}

// Passing the icon's own picture skips the copy but still drops the caches, which is what a caller
// needs after changing the picture in place.
void Icon::dib_assign(const DIB& dib)
{
    if (&dib != &picture)
        picture.assign(dib);
    caches_clear();
}

void Icon::caches_clear()
{
    renditions.clear();
    window_icons.clear();
    // The pins point into the rendition table just cleared, so they must go with it.
    pin_count_ = 0;
}

void Icon::resource_reset()
{
    rendition_limit = 5;
    resource_id = -1;
    resource_kind = ICON_RESOURCE_BITMAP;
}

// Does nothing without a resource id or when a picture is already there. A failed load leaves the
// icon empty, and it stays so until a new id or picture is set.
void Icon::load_if_needed()
{
    if (resource_id < 0 || picture.width() >= 1)
        return;
    const uint32_t id = uint32_t(resource_id);
    // One attempt only, whatever comes of it.
    resource_id = -1;
    DIB loaded;
    bool ok = false;
    if (resource_kind == ICON_RESOURCE_BITMAP)
        ok = loaded.load_bitmap_resource(id);
    else if (resource_kind == ICON_RESOURCE_IMAGE || resource_kind == ICON_RESOURCE_IMAGE2)
        ok = image_load_resource(id, loaded);
    if (ok && !loaded.is_empty())
        dib_assign(loaded);
}

// Not a mere query: it may load the resource and so clear the caches. The getters rely on it to
// make the picture's size valid before they read it.
bool Icon::is_empty()
{
    load_if_needed();
    return picture.width() < 1;
}

// --- Renditions ---

uint64_t Icon::rendition_key(Size size, int depth, double brightness)
{
    // Four 16-bit fields: brightness in 1/256 steps, width, height, depth. For 16 x 16 at depth 32
    // and brightness 1.0 the key is 0x0100001000100020. Brightness values that truncate to the
    // same step share a rendition.
    const uint64_t b = uint64_t(int64_t(std::trunc(brightness * 256.0))) & 0xFFFF;
    const uint64_t w = uint64_t(size.width > 0 ? size.width : 0) & 0xFFFF;
    const uint64_t h = uint64_t(size.height > 0 ? size.height : 0) & 0xFFFF;
    const uint64_t d = uint64_t(depth > 1 ? depth : 1) & 0xFFFF;
    return b << 48 | w << 32 | h << 16 | d;
}

uint64_t Icon::rendition_key_alpha(Size size, double brightness)
{
    // The depth field becomes 0x8020, that is 32 with the top bit set, so an alpha rendition never
    // meets the plain 32-bit one of the same size and brightness.
    return (rendition_key(size, 1, brightness) & ~uint64_t(0xFFFF)) | 0x8020;
}

void Icon::pin(const DDBitmap* bitmap)
{
    if (bitmap && pin_count_ < PINS_MAX)
        pins_[pin_count_++] = bitmap;
}

// Takes away one pin, the latest for this bitmap. A bitmap pinned twice, by nested users, stays
// pinned until the second call.
void Icon::unpin(const DDBitmap* bitmap)
{
    for (int i = pin_count_ - 1; i >= 0; --i) {
        if (pins_[i] == bitmap) {
            for (int j = i; j + 1 < pin_count_; ++j)
                pins_[j] = pins_[j + 1];
            --pin_count_;
            return;
        }
    }
}

bool Icon::is_pinned(const DDBitmap* bitmap) const
{
    for (int i = 0; i < pin_count_; ++i)
        if (pins_[i] == bitmap)
            return true;
    return false;
}

// Walks from the oldest entry and stops once the count is down to keep. The newest and the pinned
// entries are passed over, so more than keep may remain.
int Icon::renditions_trim(int keep)
{
    int removed = 0;
    Bucket<DDBitmap, uint64_t>* b = renditions.oldest;
    while (b && renditions.count > keep) {
        // Read before the removal, which ends the bucket's life.
        Bucket<DDBitmap, uint64_t>* next = b->next;
        if (b != renditions.newest && !is_pinned(&b->value)) {
            renditions.remove_bucket(b);
            ++removed;
        }
        b = next;
    }
    return removed;
}

void Icon::rendition_remove(DDBitmap* bitmap)
{
    for (Bucket<DDBitmap, uint64_t>* b = renditions.oldest; b; b = b->next) {
        if (&b->value == bitmap) {
            unpin(bitmap);
            renditions.remove_bucket(b);
            return;
        }
    }
}

DDBitmap* Icon::rendition_add(uint64_t key)
{
    // The chains are made for one entry more than the limit, because the new entry goes in before
    // the trim: a limit of 5 gives int(6 x 1.25) = 7 chains.
    if (renditions.buckets.count < 1)
        renditions.init(int((rendition_limit + 1) * 1.25));
    Bucket<DDBitmap, uint64_t>* b = renditions.find_or_insert(key);
    if (!b)
        return nullptr;
    DDBitmap* made = &b->value;
    // The new entry is the newest: the trim keeps it.
    renditions_trim(rendition_limit > 1 ? rendition_limit : 1);
    if (picture.transparent != DIB_NONE && picture.bits_per_pixel() <= 8)
        made->transparent_colour = picture.transparent_colour_get();
    else
        made->transparent_colour = picture.transparent_colour;
    return made;
}

// A width or height of INT32_MIN stands for the picture's own and is written back to size, so the
// caller learns what it got. The bitmap stays the table's: a later addition may evict it, so a
// caller that asks for further renditions while using it has to pin it.
DDBitmap* Icon::rendition_get(const DeviceContext& reference, Size& size, double brightness)
{
    if (is_empty())
        return nullptr;
    if (size.width == INT32_MIN)
        size.width = picture.width();
    if (size.height == INT32_MIN)
        size.height = picture.rows();
    if (size.width < 1 || size.height < 1)
        return nullptr;
    const int depth = reference.bits_per_pixel();
    const uint64_t key = rendition_key(size, depth, brightness);
    if (DDBitmap* found = renditions.find_value(key))
        return found;
    DDBitmap* made = rendition_add(key);
    if (!made)
        return nullptr;
    bool filled;
    {
        // Held only while the bitmap is filled from this icon, so that a trim or low-memory pass
        // in the meantime leaves it alone.
        RenditionPin pin(*this, made);
        filled = depth == 32 ? made->from_icon_32(reference, *this, size, brightness)
                             : made->from_icon(reference, *this, size, brightness);
    }
    // A failed entry is taken out again; left in, it would be found under its key next time and
    // returned as if it were good.
    if (!filled) {
        rendition_remove(made);
        return nullptr;
    }
    return made;
}

DDBitmap* Icon::rendition_alpha_get(Size size, double brightness)
{
    if (is_empty() || size.width < 1 || size.height < 1)
        return nullptr;
    const uint64_t key = rendition_key_alpha(size, brightness);
    if (DDBitmap* found = renditions.find_value(key))
        return found;
    DDBitmap* made = rendition_add(key);
    if (!made)
        return nullptr;
    bool filled = false;
    {
        RenditionPin pin(*this, made);
        DIB pixels;
        // Premultiplied, as AlphaBlend takes them.
        if (picture.resample_32(size.width, size.height, &pixels, 1, brightness) && pixels.bits_per_pixel() == 32 &&
            pixels.width() == size.width && pixels.rows() == size.height) {
            std::vector<uint32_t> rows(size_t(size.width) * size_t(size.height));
            for (int y = 0; y < size.height; ++y) {
                const uint8_t* row = pixels.row(y);
                if (row)
                    std::memcpy(&rows[size_t(y) * size_t(size.width)], row, size_t(size.width) * 4);
            }
            filled = made->create(size, 32, rows.data());
            // Replaces the key colour that rendition_add set: here the alpha channel alone carries
            // the transparency.
            made->transparent_colour = COLOR_NONE;
        }
    }
    if (!filled) {
        rendition_remove(made);
        return nullptr;
    }
    return made;
}

bool Icon::release_renditions()
{
    // The renditions belong to the GUI thread; a pass on another thread
    // must not free bitmaps that thread may be drawing.
    if (std::this_thread::get_id() != owner_)
        return false;
    if (renditions.count < 2)
        return false;
    // With nothing pinned the newest rendition survives. With pins only the pinned ones do, and
    // even the newest goes if it is not among them.
    if (pin_count_ == 0)
        return renditions.keep_last(1) > 0;
    // Only what is in use stays.
    int removed = 0;
    for (Bucket<DDBitmap, uint64_t>* b = renditions.oldest; b;) {
        Bucket<DDBitmap, uint64_t>* next = b->next;
        if (!is_pinned(&b->value)) {
            renditions.remove_bucket(b);
            ++removed;
        }
        b = next;
    }
    return removed > 0;
}

// --- Window icons ---

HICON Icon::window_icon_get(const DeviceContext& reference, Size size)
{
    if (is_empty() || size.width < 1 || size.height < 1 || !reference.hdc_get())
        return 0;
    const int depth = reference.bits_per_pixel();
    // With alpha, the pixels keep their alpha values and the mask stays all zero. Otherwise
    // transparency is decided pixel by pixel and written to the mask.
    const bool alpha = depth == 32 && picture.bits_per_pixel() == 32;
    String key;
    if (alpha)
        key.format("%d~%d~32", size.width, size.height);
    else
        key.format("%d~%d~%d", size.width, size.height, depth < 16 ? 16 : depth);
    if (IconResource* found = window_icons.find_value(key))
        return found->icon;

    const size_t count = size_t(size.width) * size_t(size.height);
    std::vector<uint32_t> colour(count);
    const int mask_stride = dib_mask_stride(size.width);
    std::vector<uint8_t> mask(size_t(mask_stride) * size_t(size.height), 0);

    // The pixels of a rendition, 32-bit top-down.
    auto read = [&](DDBitmap* bitmap) {
        PfBitmapInfo256 info{};
        info.header.width = size.width;
        info.header.height = -size.height;
        info.header.bit_count = 32;
        // Fewer rows than asked for count as a failure, so no half-filled icon is made.
        return pf_get_di_bits(bitmap->dc.hdc_get(), bitmap->dc.bitmap, 0, uint32_t(size.height), colour.data(), &info,
                              PF_DIB_RGB_COLORS) == size.height;
    };

    if (alpha) {
        DDBitmap* rendition = rendition_alpha_get(size, 1.0);
        if (!rendition)
            return 0;
        RenditionPin pin(*this, rendition);
        if (!read(rendition))
            return 0;
    } else {
        Size used = size;
        DDBitmap* rendition = rendition_get(reference, used, 1.0);
        if (!rendition)
            return 0;
        // Pinned because rendition_alpha_get below adds another entry: with a limit of 1 its trim
        // would otherwise evict this rendition, whose key colour is still read afterwards.
        RenditionPin pin(*this, rendition);
        DDBitmap* with_alpha = picture.bits_per_pixel() == 32 ? rendition_alpha_get(size, 1.0) : nullptr;
        if (!read(with_alpha ? with_alpha : rendition))
            return 0;
        const uint32_t key_colour = rendition->transparent_colour;
        const bool keyed = picture.bits_per_pixel() == 32 || key_colour != COLOR_NONE;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                uint32_t& p = colour[size_t(y) * size_t(size.width) + size_t(x)];
                // A one-bit mask has no partial transparency, so alpha below 0x5A (90 of 255)
                // becomes fully transparent and anything above is drawn.
                bool transparent = with_alpha && (p >> 24) < 0x5A;
                if (!transparent && keyed && key_colour != COLOR_NONE) {
                    // p is 0xAARRGGBB; the key 0x00BBGGRR.
                    const Color c(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
                    // Near matches count too, so colours slightly off the key do not stay behind
                    // as a fringe.
                    transparent = c.distance(Color(key_colour)) < 8;
                }
                if (transparent) {
                    // One bit per pixel, leftmost pixel in the highest bit: x = 10 sets 0x20 in
                    // the row's second byte. The colour is zeroed along with it.
                    mask[size_t(y) * size_t(mask_stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                    p = 0;
                } else if (!with_alpha) {
                    p &= 0xFFFFFF; // drawn by the mask
                }
            }
        }
    }
    const HICON made = pf_create_icon(size.width, size.height, 1, 32, mask.data(),
                                      reinterpret_cast<const uint8_t*>(colour.data()));
    if (!made)
        return 0;
    if (window_icons.buckets.count < 1)
        window_icons.init(4);
    Bucket<IconResource, String>* entry = window_icons.find_or_insert(key);
    if (!entry) {
        // Without an entry nothing would own the new handle, so it is destroyed here.
        pf_destroy_icon(made);
        return 0;
    }
    entry->value.destroy();
    entry->value.icon = made;
    // The cache keeps ownership of the handle it returns; callers must not destroy it, nor use it
    // once the picture has been replaced.
    entry->value.owns = true;
    return made;
}

// --- The program's icon resources ---

bool icon_resource_register(uint32_t id)
{
    const auto instance = static_cast<HINSTANCE>(reinterpret_cast<uintptr_t>(app_module()));
    uint32_t size = 0;
    const void* bytes = resource_load(nullptr, id, "ICON", &size);
    // Registered once: a second call finds the number taken.
    return bytes &&
           (pf_icon_resource_add(instance, id, bytes, size) || pf_last_error() == PF_ERROR_ALREADY_EXISTS);
}

// A failed icon does not stop the loop: the rest are still registered, and the answer is true only
// when all succeeded.
bool icon_resources_register()
{
    static const uint32_t ids[] = {PROGRAM_ICON_ID};
    bool all = true;
    for (uint32_t id : ids)
        if (!icon_resource_register(id))
            all = false;
    return all;
}

} // namespace kx
