// The tinted glyph caches, and the check boxes, radio buttons, direction
// arrows and X marks drawn from them.

#include "draw/kx_glyph_cache.h"

#include "core/runtime/kx_memory.h"
#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"

#include <memory>

namespace kx {

namespace {

// The Icon sits behind a pointer so that its address survives when entries move within the array;
// references given out by glyph_icon_get depend on that. A key of 0 is an ordinary key (black), so
// the cache's count, not the key, tells which slots are in use.
struct Entry {
    uint64_t key = 0;
    std::unique_ptr<Icon> icon;
};

// One cache: its entries oldest first.
struct Cache {
    Entry entries[GLYPH_CACHE_KEEP + 1];
    int count = 0;

    Icon* find(uint64_t key)
    {
        for (int i = 0; i < count; ++i)
            if (entries[i].key == key) {
                // Asked for again: it becomes the newest.
                Entry e = std::move(entries[i]);
                // The entries after the match close the gap and the match goes last: A, B, C
                // becomes B, C, A when A is asked for.
                for (int j = i; j + 1 < count; ++j)
                    entries[j] = std::move(entries[j + 1]);
                entries[count - 1] = std::move(e);
                return entries[count - 1].icon.get();
            }
        return nullptr;
    }
    // Keeps the newest `keep` entries; the newest is always kept.
    int trim(int keep)
    {
        // Keeping at least one protects the picture most recently handed out.
        keep = keep < 1 ? 1 : keep;
        const int drop = count - keep;
        if (drop <= 0)
            return 0;
        // With five entries and keep 4, slots 0 to 3 take over entries 1 to 4 and slot 4 is reset.
        // The overwritten oldest entry frees its Icon.
        for (int i = 0; i < count; ++i)
            entries[i] = i + drop < count ? std::move(entries[i + drop]) : Entry();
        count = keep;
        return drop;
    }
    // Expects that find has just missed this key, since it does not look for duplicates. The Icon
    // it returns has no picture until glyph_build loads one.
    Icon& add(uint64_t key)
    {
        // Room is made before the new entry goes in, so the trimming can
        // never take the entry being built.
        trim(GLYPH_CACHE_KEEP - 1);
        Entry& e = entries[count++];
        e.key = key;
        e.icon = std::make_unique<Icon>();
        return *e.icon;
    }
    // Unlike trim this drops the newest entry too, so references obtained earlier no longer point
    // to a live Icon.
    void clear()
    {
        for (int i = 0; i < count; ++i)
            entries[i] = Entry();
        count = 0;
    }
};

// Indexed by the GlyphCacheKind values.
Cache g_caches[GLYPH_CACHE_COUNT];

// Lets a low-memory pass reach the caches; its answer tells whether an entry was freed.
class GlyphCacheReleaser final : public LowMemoryReleaser {
public:
    bool release() override { return glyph_caches_release(); }
};

void releaser_ensure()
{
    // A function static is built once, on the first call, and lasts until the program ends.
    static GlyphCacheReleaser releaser;
    (void)releaser;
}

// The mask keeps the top byte clear, as a set bit there would make the shade count as no colour.
uint32_t shade(uint32_t colour, double f) { return Color(colour).lightened(f).value & 0xFFFFFF; }

// Loads the resource into the Icon's picture and rewrites its palette.
void glyph_build(Icon& icon, int kind, uint32_t c1, uint32_t c2)
{
    // When the resource does not load, the Icon stays in the cache under its key with its palette
    // untouched.
    DIB& dib = icon.picture;
    switch (kind) {
    case GLYPH_CACHE_CHECK:
        if (!dib.load_binary_resource(GLYPH_RESOURCE_CHECK))
            return;
        // Here c1 is the box behind the mark and c2 the mark. No entry is made transparent, so the
        // picture brings its own background.
        dib.palette_set(0, c1);
        dib.palette_set(1, c2);
        dib.palette_set(2, shade(c2, 0.15));
        dib.palette_set(3, shade(c2, -0.15));
        break;
    case GLYPH_CACHE_CROSS:
        if (!dib.load_binary_resource(GLYPH_RESOURCE_CROSS))
            return;
        dib.transparent_set(0);
        dib.palette_set(1, c1);
        dib.palette_set(2, shade(c1, 0.15));
        dib.palette_set(3, shade(c1, -0.15));
        break;
    case GLYPH_CACHE_RADIO_CHECKED:
    case GLYPH_CACHE_RADIO_UNCHECKED:
        if (!dib.load_binary_resource(GLYPH_RESOURCE_RADIO))
            return;
        // Both radio kinds load the same bitmap and differ only in the colours passed in.
        dib.transparent_set(17);
        dib.palette_set(18, c1);
        dib.palette_set(6, c2);
        dib.palette_set(12, shade(c1, 0.6));
        dib.palette_set(0, shade(c1, -0.25));
        break;
    default:
        // The kinds and the resources run in the same order: kind 6 is two past the up arrow and
        // loads GLYPH_RESOURCE_ARROW_UP + 2, the down arrow.
        if (!dib.load_binary_resource(GLYPH_RESOURCE_ARROW_UP + uint32_t(kind - GLYPH_CACHE_ARROW_UP)))
            return;
        dib.transparent_set(0);
        dib.palette_set(1, c1);
        break;
    }
    // The palette changed after loading: the transparent colour follows.
    if (dib.transparent != DIB_NONE)
        dib.transparent_set(dib.transparent);
}

} // namespace

Icon& glyph_icon_get(int kind, uint32_t c1, uint32_t c2)
{
    releaser_ensure();
    // An unknown kind becomes the X, which also keeps the array index below in range.
    if (kind < 0 || kind >= GLYPH_CACHE_COUNT)
        kind = GLYPH_CACHE_CROSS;
    // For the other kinds the second colour does not affect the picture, so it is left out of the
    // key and calls that differ only in it share one entry.
    const bool pair = kind == GLYPH_CACHE_CHECK || kind == GLYPH_CACHE_RADIO_CHECKED ||
                      kind == GLYPH_CACHE_RADIO_UNCHECKED;
    // The first colour fills the upper half and the second the lower: 0x0000FF with 0xFFFFFF gives
    // 0x000000FF00FFFFFF.
    const uint64_t key = (uint64_t{c1 & 0xFFFFFF} << 32) | (pair ? (c2 & 0xFFFFFF) : 0);
    Cache& cache = g_caches[kind];
    if (Icon* icon = cache.find(key))
        return *icon;
    Icon& icon = cache.add(key);
    // The colours are masked exactly as in the key, so the picture matches the entry it is stored
    // under.
    glyph_build(icon, kind, c1 & 0xFFFFFF, c2 & 0xFFFFFF);
    return icon;
}

int glyph_cache_count(int kind) { return kind >= 0 && kind < GLYPH_CACHE_COUNT ? g_caches[kind].count : 0; }

bool glyph_caches_release()
{
    bool any = false;
    // trim stands before the ||, because the other way round the first cache that freed something
    // would keep the rest from being trimmed.
    for (Cache& c : g_caches)
        any = c.trim(1) > 0 || any;
    return any;
}

void glyph_caches_clear()
{
    for (Cache& c : g_caches)
        c.clear();
}

// --- Drawing ---

bool DeviceContext::check_box_draw(uint32_t box, uint32_t mark, uint32_t flags, const Rect& r)
{
    if (!hdc_ || colour_is_none(box) || r.is_empty())
        return false;
    const int height = r.bottom - r.top + 1;
    // The frame is a twentieth of the height but at least one pixel: height 40 gives 2, height 13
    // gives 1.
    const int fw = std::max(1, height / 20);
    bool ok = rect_fill_framed(r, box, 0x000000, fw);
    if (!(flags & SHAPE_CHECKED))
        return ok;
    Rect inner = r;
    // The mark stays clear of the frame by a further tenth of the height; for height 40 that is 4
    // + 2 = 6 pixels.
    inner.deflate(height / 10 + fw);
    Icon& icon = glyph_icon_get(GLYPH_CACHE_CHECK, box, mark);
    // The mark is drawn before ok is looked at, so a failed box fill does not suppress it.
    return icon_draw_rendition(icon, inner, 0, 1.0) && ok;
}

bool DeviceContext::radio_button_draw(uint32_t face, uint32_t checked, uint32_t flags, const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    const bool on = (flags & SHAPE_CHECKED) != 0;
    // An unchecked button paints its dot in the face colour, which makes it disappear into the
    // face.
    const uint32_t dot = on ? checked : face;
    Icon& icon = glyph_icon_get(on ? GLYPH_CACHE_RADIO_CHECKED : GLYPH_CACHE_RADIO_UNCHECKED, face, dot);
    if (flags & SHAPE_RADIO_RENDITION)
        return icon_draw_rendition(icon, r, DRAW_TRANSPARENT, 1.0);
    return icon_draw_blended(icon, r, DRAW_TRANSPARENT, 1.0);
}

bool DeviceContext::arrow_draw(const Rect& r, int direction, uint32_t flags, uint32_t fill, uint32_t outline)
{
    if (!hdc_ || r.is_empty())
        return false;
    const int w = r.right - r.left + 1;
    const int h = r.bottom - r.top + 1;
    // The bitmap has one colour and no outline, so it serves only small square arrows without
    // flags whose fill and outline agree. Anything else, or a failed bitmap draw, goes on to the
    // triangle below.
    if (flags == 0 && fill == outline && w == h && w < 60 && direction >= 1 && direction <= 4) {
        Icon& icon = glyph_icon_get(GLYPH_CACHE_ARROW_UP + direction - 1, fill, fill);
        if (icon_draw_blended(icon, r, DRAW_TRANSPARENT, 1.0))
            return true;
    }
    Pen pen;
    Brush brush;
    // Leaving before either push keeps both stacks balanced.
    if (!pen.create_solid(outline, 1) || !brush.create_solid(fill))
        return false;
    pen_push(pen.handle);
    brush_push(brush.handle);
    const bool ok = triangle_fit_draw(direction, flags, r);
    // Both are popped before the local holders go out of scope and delete their handles.
    brush_pop();
    pen_pop();
    return ok;
}

bool DeviceContext::cross_glyph_draw(const Rect& r, uint32_t colour)
{
    if (!hdc_ || colour_is_none(colour))
        return false;
    Icon& icon = glyph_icon_get(GLYPH_CACHE_CROSS, colour, colour);
    return icon_draw_blended(icon, r, DRAW_TRANSPARENT, 1.0);
}

} // namespace kx
