#include "draw/kx_memory_dc.h"

#include "core/runtime/kx_never_destroyed.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "window/kx_icon.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace kx {

namespace {

// A 32-bit top-down DIB section of the size; its pixels through bits.
HBITMAP section_make(Size size, void** bits)
{
    if (size.width < 1 || size.height < 1)
        return 0;
    PfBitmapInfo256 info{};
    info.header.width = size.width;
    info.header.height = -size.height;
    info.header.bit_count = 32;
    info.header.compression = PF_BI_RGB;
    return pf_create_dib_section(0, &info, PF_DIB_RGB_COLORS, bits);
}

} // namespace

// --- MemoryDC ---

MemoryDC::~MemoryDC() { memory_release(); }

bool MemoryDC::create_compatible(HDC reference)
{
    HDC made = pf_create_compatible_dc(reference);
    if (!made) {
        // Device contexts may be short for a moment: free what can be
        // spared and try once more, if this object survived the pass.
        low_memory_release();
        if (is_valid())
            made = pf_create_compatible_dc(reference);
    }
    if (!made)
        return false;
    hdc_adopt(made);
    return true;
}

bool MemoryDC::create_compatible_screen() { return create_compatible(measure_dc_get().hdc_get()); }

HBITMAP MemoryDC::bitmap_create_compatible(HDC reference, Size size)
{
    if (!reference || !hdc_get() || size.width > 32768 || size.height > 32768)
        return 0;
    const HBITMAP made = pf_create_compatible_bitmap(reference, size.width, size.height);
    if (!made)
        return 0;
    if (!object_replace(made)) {
        pf_delete_object(made);
        return 0;
    }
    if (bitmap)
        pf_delete_object(bitmap);
    bitmap = made;
    page_size_set(size);
    return made;
}

HBITMAP MemoryDC::dib_create(Size size, int depth)
{
    (void)depth; // sections are kept at 32 bits
    void* bits = nullptr;
    const HBITMAP made = section_make(size, &bits);
    if (!made)
        return 0;
    if (!create_compatible(0) || !object_replace(made)) {
        pf_delete_object(made);
        return 0;
    }
    if (bitmap)
        pf_delete_object(bitmap);
    bitmap = made;
    page_size_set(size);
    return made;
}

HGDIOBJ MemoryDC::object_select(HGDIOBJ object)
{
    if (!object || !hdc_get())
        return 0;
    return pf_select_object(hdc_get(), object);
}

bool MemoryDC::object_replace(HGDIOBJ object)
{
    const HGDIOBJ old = object_select(object);
    if (!old)
        return false;
    // The stock bitmap of a new memory DC survives deletion.
    if (old != HGDIOBJ(bitmap))
        pf_delete_object(old);
    return true;
}

void MemoryDC::memory_release()
{
    release();
    hdc_set(0);
    if (bitmap) {
        pf_delete_object(bitmap);
        bitmap = 0;
    }
    page_size_set(Size(0, 0));
}

// --- DDBitmap ---

DDBitmap::DDBitmap(const DDBitmap& other) { *this = other; }

DDBitmap& DDBitmap::operator=(const DDBitmap& other)
{
    if (&other == this)
        return *this;
    release();
    transparent_colour = other.transparent_colour;
    if (other.width >= 1 && other.height >= 1 && other.dc.hdc_get() &&
        create(Size(other.width, other.height), 32)) {
        pf_bit_blt(dc.hdc_get(), 0, 0, width, height, other.dc.hdc_get(), 0, 0, PF_SRCCOPY);
    }
    return *this;
}

bool DDBitmap::create(Size size, int depth, const void* pixels)
{
    release();
    void* bits = nullptr;
    const HBITMAP made = section_make(size, &bits);
    if (!made)
        return false;
    if (!dc.create_compatible(0)) {
        pf_delete_object(made);
        return false;
    }
    if (!dc.object_replace(made)) {
        pf_delete_object(made);
        release();
        return false;
    }
    dc.bitmap = made;
    dc.page_size_set(size);
    if (pixels && bits)
        std::memcpy(bits, pixels, size_t(size.width) * size_t(size.height) * 4);
    (void)depth;
    width = size.width;
    height = size.height;
    return true;
}

bool DDBitmap::create_compatible(const DeviceContext& reference, Size size)
{
    release();
    if (size.width < 1 || size.height < 1)
        return false;
    if (!reference.hdc_get()) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!dc.create_compatible(reference.hdc_get()) || !dc.bitmap_create_compatible(reference.hdc_get(), size)) {
        release();
        return false;
    }
    width = size.width;
    height = size.height;
    return true;
}

bool DDBitmap::capture(DeviceContext& source, const Rect& r)
{
    const Size size(r.right - r.left + 1, r.bottom - r.top + 1);
    if (!source.hdc_get() || !create(size, source.bits_per_pixel()))
        return false;
    return pf_bit_blt(dc.hdc_get(), 0, 0, size.width, size.height, source.hdc_get(), r.left, r.top, PF_SRCCOPY);
}

bool DDBitmap::from_icon(const DeviceContext& reference, Icon& icon, Size size, double brightness)
{
    if (!create_compatible(reference, size))
        return false;
    return dc.dib_draw_resampled(icon.picture, Rect(0, 0, size.width - 1, size.height - 1), DRAW_KEYED, brightness);
}

bool DDBitmap::from_icon_32(const DeviceContext& reference, Icon& icon, Size size, double brightness)
{
    if (!create(size, reference.bits_per_pixel()))
        return false;
    return dc.dib_draw_resampled(icon.picture, Rect(0, 0, size.width - 1, size.height - 1), DRAW_KEYED, brightness);
}

HDC DDBitmap::mask_get(const DeviceContext& reference)
{
    if (mask.pointer)
        return mask.pointer->hdc_get();
    if (transparent_colour & 0xFF000000u)
        return 0;
    if (!dc.hdc_get() || width < 1 || height < 1)
        return 0;
    (void)reference;
    MemoryDC* made = new MemoryDC();
    if (!made->dib_create(Size(width, height), 32)) {
        delete made;
        mask.reset();
        return 0;
    }
    mask.reset();
    mask.pointer = made;
    mask.owns = true;
    // Both are 32-bit top-down sections: their pixels are read and written
    // directly rather than one GetPixel/SetPixelV call each.
    PfBitmapInfo image_info, mask_info;
    if (!pf_get_object_bitmap(dc.bitmap, &image_info) || !pf_get_object_bitmap(made->bitmap, &mask_info) ||
        !image_info.bits || !mask_info.bits) {
        mask.reset();
        return 0;
    }
    const Color key(transparent_colour);
    for (int y = 0; y < height; ++y) {
        auto* image_row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image_info.bits) +
                                                      size_t(y) * size_t(image_info.width_bytes));
        auto* mask_row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mask_info.bits) +
                                                     size_t(y) * size_t(mask_info.width_bytes));
        for (int x = 0; x < width; ++x) {
            const uint32_t p = image_row[x];
            const int distance = std::abs(int((p >> 16) & 0xFF) - key.red()) +
                                 std::abs(int((p >> 8) & 0xFF) - key.green()) + std::abs(int(p & 0xFF) - key.blue());
            if (distance < 8) {
                mask_row[x] = 0xFFFFFFu;
                image_row[x] = 0;
            } else {
                mask_row[x] = 0;
            }
        }
    }
    return made->hdc_get();
}

Size DDBitmap::bitmap_size_get() const
{
    PfBitmapInfo info;
    if (!dc.bitmap || !pf_get_object_bitmap(dc.bitmap, &info))
        return Size(0, 0);
    return Size(info.width, info.height < 0 ? -info.height : info.height);
}

void DDBitmap::release()
{
    dc.memory_release();
    mask.reset();
    width = 0;
    height = 0;
}

// --- The back buffer ---

namespace {

struct BackBuffer {
    DeviceContext dc;
    HBITMAP bitmap = 0;
    HGDIOBJ replaced = 0;
    Size size;
    int depth = 0;
};

BackBuffer& back()
{
    // Windows may still paint at exit: never destroyed.
    static NeverDestroyed<BackBuffer> buffer;
    return buffer.get();
}

} // namespace

DeviceContext& back_buffer_get() { return back().dc; }

Size back_buffer_size() { return back().size; }

void back_buffer_release()
{
    BackBuffer& b = back();
    if (b.dc.hdc_get() && b.replaced)
        pf_select_object(b.dc.hdc_get(), b.replaced);
    if (b.bitmap)
        pf_delete_object(b.bitmap);
    b.bitmap = 0;
    b.replaced = 0;
    b.dc.release();
    b.dc.hdc_set(0);
    b.size = Size(0, 0);
    b.depth = 0;
}

bool back_buffer_prepare(Size size)
{
    BackBuffer& b = back();
    const DeviceContext& measure = measure_dc_get();
    if (!measure.hdc_get() || size.width < 1 || size.height < 1)
        return false;
    const int depth = measure.bits_per_pixel();
    if (b.dc.hdc_get() && b.size.width == size.width && b.size.height == size.height && b.depth == depth)
        return true;
    back_buffer_release();
    const HDC made = pf_create_compatible_dc(0);
    if (!made)
        return false;
    void* bits = nullptr;
    const HBITMAP bitmap = depth <= 32 ? section_make(size, &bits) : 0;
    if (!bitmap) {
        pf_delete_dc(made);
        return false;
    }
    b.dc.hdc_adopt(made);
    b.replaced = pf_select_object(made, bitmap);
    b.bitmap = bitmap;
    b.size = size;
    b.depth = depth;
    b.dc.page_size_set(size);
    return true;
}

bool back_buffer_ensure(Size size)
{
    BackBuffer& b = back();
    if (!b.dc.hdc_get() || size.width < 1 || size.height < 1)
        return false;
    if (b.size.width >= size.width && b.size.height >= size.height)
        return true;
    const Size grown(std::max(b.size.width, size.width), std::max(b.size.height, size.height));
    void* bits = nullptr;
    const HBITMAP bitmap = section_make(grown, &bits);
    if (!bitmap) {
        back_buffer_release();
        return false;
    }
    pf_select_object(b.dc.hdc_get(), bitmap);
    if (b.bitmap)
        pf_delete_object(b.bitmap);
    b.bitmap = bitmap;
    b.size = grown;
    b.dc.page_size_set(grown);
    return true;
}

void font_caches_swap_buffer(DeviceContext& window) { window.font_caches_swap(back().dc); }

bool back_buffer_blit(HDC target, int x, int y, int width, int height)
{
    BackBuffer& b = back();
    if (!target || !b.dc.hdc_get())
        return false;
    const Point origin = b.dc.window_origin_get();
    PfPoint target_origin{};
    pf_get_window_org_ex(target, &target_origin);
    width = std::min(width, b.size.width);
    height = std::min(height, b.size.height);
    width = int(width * b.dc.x_scale_get());
    height = int(height * b.dc.y_scale_get());
    return pf_bit_blt(target, x + target_origin.x, y + target_origin.y, width, height, b.dc.hdc_get(), origin.x,
                      origin.y, PF_SRCCOPY);
}

// --- Scratch buffers ---

namespace {

const DDBitmap* g_scratch_in_use = nullptr;

// The table's low-memory release, on the thread that made the table (the
// GUI thread): a pass on another thread leaves its bitmaps alone.
class ScratchReleaser final : public LowMemoryReleaser {
public:
    std::thread::id owner = std::this_thread::get_id();
    bool release() override { return std::this_thread::get_id() == owner && scratch_buffers_release(); }
};

HashTable<DDBitmap, int64_t>& scratch()
{
    static NeverDestroyed<HashTable<DDBitmap, int64_t>> table;
    static NeverDestroyed<ScratchReleaser> releaser;
    HashTable<DDBitmap, int64_t>& t = table.get();
    if (t.buckets.count < 1)
        t.init(32);
    return t;
}

} // namespace

DDBitmap* scratch_buffer_get(Size picture, int depth)
{
    if (picture.width < 1 || picture.height < 1)
        return nullptr;
    HashTable<DDBitmap, int64_t>& t = scratch();
    const int64_t key = int64_t(picture.height) * (int64_t(1) << 32) + int64_t(picture.width) * (int64_t(1) << 16) + depth;
    if (DDBitmap* found = t.find_value(key)) {
        g_scratch_in_use = found;
        return found;
    }
    t.keep_last(SCRATCH_BUFFERS_MAX);
    Bucket<DDBitmap, int64_t>* b = t.find_or_insert(key);
    if (!b)
        return nullptr;
    // The new buffer is the one in use while it is made.
    g_scratch_in_use = &b->value;
    if (!b->value.create(picture, depth)) {
        g_scratch_in_use = nullptr;
        t.remove_bucket(b);
        return nullptr;
    }
    b->value.dc.stretch_quality_set(true);
    return &b->value;
}

int scratch_buffers_count() { return scratch().count; }

bool scratch_buffers_release()
{
    HashTable<DDBitmap, int64_t>& t = scratch();
    if (t.count < 2)
        return false;
    // The buffer in use (else the newest) stays.
    const DDBitmap* keep = g_scratch_in_use ? g_scratch_in_use : &t.newest->value;
    int removed = 0;
    for (Bucket<DDBitmap, int64_t>* b = t.oldest; b;) {
        Bucket<DDBitmap, int64_t>* next = b->next;
        if (&b->value != keep) {
            t.remove_bucket(b);
            ++removed;
        }
        b = next;
    }
    return removed > 0;
}

void scratch_buffers_clear()
{
    scratch().clear();
    g_scratch_in_use = nullptr;
}

} // namespace kx
