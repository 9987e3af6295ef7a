#pragma once
// Icon: the framework's picture object. The pictures of buttons, menu
// options, message windows, list entries and skin surfaces are Icons.
//
// An Icon holds one device-independent picture (a DIB) and may name a
// resource of the program from which that picture is loaded the first time
// it is needed, once: a load that fails is not tried again, and the Icon
// then draws as nothing.
//
// Beside the picture it keeps renditions: off-screen bitmaps already
// scaled to a size, brightened or dimmed and matched to a colour depth, so
// that drawing the same picture again is one or two blits. At most
// rendition_limit (5) are kept; the oldest go first. It also keeps the
// window-icon handles made from it, by size. Every Icon gives its
// renditions back when memory runs short, all but one.
//
// A rendition in use is pinned (RenditionPin): neither the trimming after
// an addition nor a low-memory pass frees an entry that is pinned, being
// filled or drawn, so a low-memory pass that runs inside the drawing of an
// Icon never pulls its bitmap away.
//
// Shared Icons (the program's fixed pictures) are lent to their users
// through RDynamo<Icon> holders in borrowing mode; a user that needs a
// private picture owns an Icon of its own. GUI thread only: a low-memory
// pass on another thread leaves the renditions alone.

#include "core/containers/kx_hash_table.h"
#include "core/runtime/kx_memory.h"
#include "core/string/kx_string.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_memory_dc.h"

#include <cstdint>
#include <thread>

namespace kx {

// A window-icon handle kept by an Icon; an owned handle is destroyed with
// the entry. A copy owns a copy of the icon.
struct IconResource {
    HICON icon = 0;
    bool owns = false;

    IconResource() = default;
    IconResource(const IconResource& other);
    IconResource& operator=(const IconResource& other);
    ~IconResource() { destroy(); }
    void destroy();
};

// Resource kinds.
enum : uint32_t {
    ICON_RESOURCE_BITMAP = 0, // a bitmap resource of the program
    ICON_RESOURCE_IMAGE = 1,  // an image in a "BINARY" resource
    ICON_RESOURCE_IMAGE2 = 2, // loads as 1
};

class Icon final : public LowMemoryReleaser {
public:
    DIB picture;
    int32_t rendition_limit = 5;  // the most renditions kept at once
    int32_t resource_id = -1;     // the resource to load the picture from; -1 none
    // 0 a bitmap resource; 1 or 2 an image in a "BINARY" resource; other
    // values load nothing.
    uint32_t resource_kind = ICON_RESOURCE_BITMAP;
    HashTable<DDBitmap, uint64_t> renditions;  // by rendition key, oldest first
    HashTable<IconResource, String> window_icons;

    Icon();
    // An empty Icon, then assign: a copy of an Icon that was never loaded
    // loads itself on first use, and never shares renditions.
    Icon(const Icon& other);
    Icon& operator=(const Icon& other)
    {
        assign(other);
        return *this;
    }
    ~Icon();

    // The picture with both its buffers, the rendition limit, the resource
    // id and kind; the caches are emptied.
    void assign(const Icon& other);
    // The picture becomes a copy of the given one; the caches are emptied,
    // so no rendition outlives the picture it was made from.
    void dib_assign(const DIB& dib);
    // Loads the picture from its resource unless it has one or is bound to
    // none; the resource is forgotten whatever the outcome.
    void load_if_needed();
    // load_if_needed, then whether the picture is less than a pixel wide.
    bool is_empty();
    // Rendition limit 5, no resource.
    void resource_reset();
    // Empties the rendition and window-icon tables.
    void caches_clear();

    // The rendition key: trunc(brightness x 256) in bits 48-63, width in
    // 32-47, height in 16-31, depth (at least 1) in 0-15.
    static uint64_t rendition_key(Size size, int depth, double brightness);
    // The same with 0x8020 in bits 0-15: never an ordinary rendition's.
    static uint64_t rendition_key_alpha(Size size, double brightness);
    // The rendition of the size (a side of 0x80000000 is the picture's
    // own, written back) at the reference DC's depth and the brightness,
    // made on first need; null for an empty Icon, a side below 1, or a
    // bitmap that cannot be made.
    DDBitmap* rendition_get(const DeviceContext& reference, Size& size, double brightness);
    // The 32-bit rendition with alpha, resampled at the brightness.
    DDBitmap* rendition_alpha_get(Size size, double brightness);
    // A new empty rendition under the key, the table trimmed to the limit
    // (never the new one nor a pinned one); its transparent colour is the
    // picture's.
    DDBitmap* rendition_add(uint64_t key);
    // A window-icon handle of the size for the reference DC, made once per
    // size and depth; 0 when it cannot be made.
    HICON window_icon_get(const DeviceContext& reference, Size size);
    // The low-memory release: with 2 or more renditions all but one go
    // (the pinned ones, else the newest, stay); true when any went.
    bool release_renditions();
    bool release() override { return release_renditions(); }

    // Pins (see RenditionPin).
    void pin(const DDBitmap* bitmap);
    void unpin(const DDBitmap* bitmap);
    bool is_pinned(const DDBitmap* bitmap) const;

private:
    static constexpr int PINS_MAX = 4;
    const DDBitmap* pins_[PINS_MAX] = {};
    int pin_count_ = 0;
    std::thread::id owner_;

    // Removes the oldest entries beyond `keep`, never a pinned one nor the
    // newest; the number removed.
    int renditions_trim(int keep);
    void rendition_remove(DDBitmap* bitmap);
};

// The program's window icon: icon resource 3305.
constexpr uint32_t PROGRAM_ICON_ID = 3305;
// Hands the program's "ICON" resources (the .ico files the build embeds)
// to the system's icon table, so that LoadIcon finds them; false when one
// is missing or refused. Start-up calls it once.
bool icon_resources_register();
// One more "ICON" resource handed to the system's icon table (a window of
// its own icon registers it before loading it); true when it is there.
bool icon_resource_register(uint32_t id);

// Keeps a rendition from being freed while it is filled or drawn.
class RenditionPin {
public:
    RenditionPin(Icon& icon, const DDBitmap* bitmap) : icon_(icon), bitmap_(bitmap) { icon_.pin(bitmap_); }
    ~RenditionPin() { icon_.unpin(bitmap_); }
    RenditionPin(const RenditionPin&) = delete;
    RenditionPin& operator=(const RenditionPin&) = delete;

private:
    Icon& icon_;
    const DDBitmap* bitmap_;
};

} // namespace kx
