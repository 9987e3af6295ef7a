#pragma once
// Off-screen drawing surfaces: MemoryDC, a DeviceContext on a memory device
// context with the bitmap it made and selected; DDBitmap, a sized
// off-screen bitmap (an Icon's rendition, a texture tile, a work buffer)
// with an optional transparency mask; and the two shared surfaces, the
// back buffer windows paint into before their pixels go to the screen, and
// the scratch buffers of blended icon drawing.
//
// The drawing layer keeps its device-independent bitmaps at 32 bits per
// pixel whatever depth is asked for: the depth still keys renditions and
// scratch buffers, as the devices they serve differ by it.
//
// GUI thread only.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_holders.h"
#include "core/runtime/kx_memory.h"
#include "draw/kx_device_context.h"

#include <cstdint>

namespace kx {

// Drawing flags of the bitmap and icon operations (an operation ignores
// those it does not name).
enum : uint32_t {
    DRAW_TRANSPARENT = 1, // the picture's transparent pixels (or mask) are left out
    DRAW_BRIGHT = 2,      // ORed with white (0xFC008A); resampling x 1.2
    DRAW_DIM = 4,         // ANDed with grey 0x808080 (0xC000CA); resampling x 0.7; wins over DRAW_BRIGHT
    DRAW_KEYED = 8,       // resampling: mostly transparent pixels take the transparent colour
    DRAW_ALPHA_OWN = 16,  // the alpha rendition at the picture's own size, stretched by the blend
    DRAW_NO_ALPHA = 32,   // blended drawing never takes the alpha path
};

class MemoryDC : public DeviceContext {
public:
    HBITMAP bitmap = 0; // made by this object and selected into its HDC

    MemoryDC() = default;
    ~MemoryDC() override;

    // CreateCompatibleDC of the reference (null: the screen); when that
    // fails, one low-memory release pass and, if this object is still
    // alive, one more try. The HDC is adopted (DeleteDC on release).
    bool create_compatible(HDC reference);
    // create_compatible with the measuring DC's HDC.
    bool create_compatible_screen();
    // A bitmap compatible with the HDC, selected by object_replace; the page
    // size becomes its size. 0 for a side above 32,768 or without an HDC.
    HBITMAP bitmap_create_compatible(HDC reference, Size size);
    // A DIB section of the size, a memory HDC compatible with the screen,
    // the section selected into it; the bitmap or 0.
    HBITMAP dib_create(Size size, int depth);
    // SelectObject; the object replaced, 0 for a null object or failure.
    HGDIOBJ object_select(HGDIOBJ object);
    // object_select, then DeleteObject of what it replaced; false when
    // nothing was replaced.
    bool object_replace(HGDIOBJ object);
    // Releases the DeviceContext, then deletes the bitmap.
    void memory_release();
};

class DDBitmap {
public:
    int32_t width = 0;
    int32_t height = 0;
    MemoryDC dc;
    RDynamo<MemoryDC> mask; // owned; made on first need
    uint32_t transparent_colour = COLOR_NONE;

    DDBitmap() = default;
    // A copy holds its own bitmap with the same pixels (and no mask yet).
    DDBitmap(const DDBitmap& other);
    DDBitmap& operator=(const DDBitmap& other);
    ~DDBitmap() { release(); }

    // A 32-bit DIB section of the size in a memory DC compatible with the
    // screen, the pixels (32-bit, top row first) copied in when given.
    bool create(Size size, int depth, const void* pixels = nullptr);
    // A bitmap compatible with the reference DC; a reference without an
    // HDC sets the last error 87 and fails.
    bool create_compatible(const DeviceContext& reference, Size size);
    // The rectangle of the source copied into a new bitmap of its size.
    bool capture(DeviceContext& source, const Rect& r);
    // The Icon's picture resampled at the size and brightness (transparent
    // pixels in the transparent colour).
    bool from_icon(const DeviceContext& reference, Icon& icon, Size size, double brightness);
    bool from_icon_32(const DeviceContext& reference, Icon& icon, Size size, double brightness);
    // The mask's HDC (white where the transparent colour is, the image
    // black there), made on first use; 0 without a transparent colour.
    HDC mask_get(const DeviceContext& reference);
    // The selected bitmap's real size; 0,0 on failure.
    Size bitmap_size_get() const;
    void release();
};

// --- The back buffer (shared by every window's painting) ---

DeviceContext& back_buffer_get();
Size back_buffer_size();
// Sized exactly and at the screen's depth; kept when it already is.
bool back_buffer_prepare(Size size);
// At least that large: it grows (each side the larger of old and new) and
// never shrinks.
bool back_buffer_ensure(Size size);
// The buffer's area at its window origin copied to (x, y) of the target.
bool back_buffer_blit(HDC target, int x, int y, int width, int height);
void back_buffer_release();
// Exchanges the window's whole font-cache stack with the back buffer's, so
// that the window's fonts serve the buffer while it paints there (called
// again afterwards to give them back).
void font_caches_swap_buffer(DeviceContext& window);

// --- Scratch buffers of blended icon drawing ---

// The buffer of that picture size and depth, made on first need; the
// table keeps at most SCRATCH_BUFFERS_MAX + 1. Null when none can be made.
constexpr int SCRATCH_BUFFERS_MAX = 50;
DDBitmap* scratch_buffer_get(Size picture, int depth);
int scratch_buffers_count();
// The low-memory release: keeps one buffer (the one in use, if any); true
// when it removed any.
bool scratch_buffers_release();
void scratch_buffers_clear();

} // namespace kx
