// gif_frames_decode over the library's multi-page GIF reader and the
// animation tags it reports for each page (FIMD_ANIMATION).

#include "draw/image/kx_gif_frames.h"

#include "draw/image/kx_image_library.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kx {

namespace {

constexpr int64_t k_frames_pixel_cap = int64_t(1) << 26;

// The library's memory stream over bytes it only reads, closed with it.
class ReadStream {
public:
    ReadStream(const void* bytes, int64_t length)
    {
        if (bytes && length > 0 && length <= INT32_MAX)
            stream_ = FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), static_cast<DWORD>(length));
    }
    ~ReadStream()
    {
        if (stream_)
            FreeImage_CloseMemory(stream_);
    }
    ReadStream(const ReadStream&) = delete;
    ReadStream& operator=(const ReadStream&) = delete;
    FIMEMORY* get() const { return stream_; }

private:
    FIMEMORY* stream_ = nullptr;
};

class MultiPage {
public:
    explicit MultiPage(FIMULTIBITMAP* multi) : multi_(multi) {}
    ~MultiPage()
    {
        if (multi_)
            FreeImage_CloseMultiBitmap(multi_, 0);
    }
    MultiPage(const MultiPage&) = delete;
    MultiPage& operator=(const MultiPage&) = delete;
    FIMULTIBITMAP* get() const { return multi_; }

private:
    FIMULTIBITMAP* multi_;
};

// A locked page, unlocked unchanged.
class LockedPage {
public:
    LockedPage(FIMULTIBITMAP* multi, int page) : multi_(multi), page_(FreeImage_LockPage(multi, page)) {}
    ~LockedPage()
    {
        if (page_)
            FreeImage_UnlockPage(multi_, page_, FALSE);
    }
    LockedPage(const LockedPage&) = delete;
    LockedPage& operator=(const LockedPage&) = delete;
    FIBITMAP* get() const { return page_; }

private:
    FIMULTIBITMAP* multi_;
    FIBITMAP* page_;
};

// An animation tag's value when it is there with the type asked for.
const void* tag_value(FIBITMAP* page, const char* key, FREE_IMAGE_MDTYPE type)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_ANIMATION, page, key, &tag) || !tag)
        return nullptr;
    if (FreeImage_GetTagType(tag) != type || FreeImage_GetTagCount(tag) < 1)
        return nullptr;
    return FreeImage_GetTagValue(tag);
}

bool tag_u16(FIBITMAP* page, const char* key, int32_t& out)
{
    const void* v = tag_value(page, key, FIDT_SHORT);
    if (!v)
        return false;
    uint16_t x;
    std::memcpy(&x, v, sizeof x);
    out = x;
    return true;
}

bool tag_u32(FIBITMAP* page, const char* key, uint32_t& out)
{
    const void* v = tag_value(page, key, FIDT_LONG);
    if (!v)
        return false;
    std::memcpy(&out, v, sizeof out);
    return true;
}

bool tag_byte(FIBITMAP* page, const char* key, uint32_t& out)
{
    const void* v = tag_value(page, key, FIDT_BYTE);
    if (!v)
        return false;
    out = *static_cast<const uint8_t*>(v);
    return true;
}

// The page drawn onto the canvas at (left, top), clipped to it: pixels
// that are transparent leave the canvas alone, the others are blended over
// it by their alpha (a GIF's are opaque).
void page_draw(FIBITMAP* page, DIB& canvas, int32_t left, int32_t top)
{
    const int64_t pw = FreeImage_GetWidth(page), ph = FreeImage_GetHeight(page);
    const int64_t x0 = std::max<int64_t>(0, left), y0 = std::max<int64_t>(0, top);
    const int64_t x1 = std::min<int64_t>(canvas.width(), int64_t(left) + pw);
    const int64_t y1 = std::min<int64_t>(canvas.rows(), int64_t(top) + ph);
    if (x0 >= x1 || y0 >= y1)
        return;
    const unsigned bpp = FreeImage_GetBPP(page);
    if (bpp == 8 && FreeImage_GetPalette(page)) {
        // The usual page: palette indices, one of them perhaps transparent.
        uint8_t lut[256][4] = {};
        bool see_through[256];
        std::fill(std::begin(see_through), std::end(see_through), false);
        const RGBQUAD* palette = FreeImage_GetPalette(page);
        const unsigned used = std::min(256u, FreeImage_GetColorsUsed(page));
        for (unsigned i = 0; i < used; ++i) {
            lut[i][0] = palette[i].rgbBlue;
            lut[i][1] = palette[i].rgbGreen;
            lut[i][2] = palette[i].rgbRed;
            lut[i][3] = 0xFF;
        }
        // Indices past the table are drawn black, as the library draws them.
        for (unsigned i = used; i < 256; ++i)
            lut[i][3] = 0xFF;
        if (FreeImage_IsTransparent(page)) {
            const BYTE* table = FreeImage_GetTransparencyTable(page);
            const unsigned count = FreeImage_GetTransparencyCount(page);
            for (unsigned i = 0; i < count && i < 256 && table; ++i)
                see_through[i] = table[i] < 128;
        }
        for (int64_t y = y0; y < y1; ++y) {
            // The library's rows are stored bottom-up.
            const BYTE* line = FreeImage_GetScanLine(page, int(ph - 1 - (y - top)));
            uint8_t* out = canvas.row(int(y));
            if (!line || !out)
                continue;
            for (int64_t x = x0; x < x1; ++x) {
                const uint8_t index = line[x - left];
                if (!see_through[index])
                    std::memcpy(out + x * 4, lut[index], 4);
            }
        }
        return;
    }
    // Anything else through a 32-bit copy, blended by alpha.
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(page);
    if (!rgba)
        return;
    for (int64_t y = y0; y < y1; ++y) {
        const BYTE* line = FreeImage_GetScanLine(rgba, int(ph - 1 - (y - top)));
        uint8_t* out = canvas.row(int(y));
        if (!line || !out)
            continue;
        for (int64_t x = x0; x < x1; ++x) {
            const BYTE* s = line + (x - left) * 4;
            uint8_t* d = out + x * 4;
            const unsigned a = s[FI_RGBA_ALPHA];
            if (a == 0)
                continue;
            const uint8_t px[4] = {s[FI_RGBA_BLUE], s[FI_RGBA_GREEN], s[FI_RGBA_RED], uint8_t(a)};
            if (a == 255) {
                std::memcpy(d, px, 4);
                continue;
            }
            for (int c = 0; c < 4; ++c)
                d[c] = uint8_t((px[c] * a + d[c] * (255 - a) + 127) / 255);
        }
    }
    FreeImage_Unload(rgba);
}

// The rows of one canvas copied into another of the same size and depth.
bool canvas_copy(const DIB& from, DIB& to)
{
    if (from.width() != to.width() || from.height() != to.height() || from.data.length != to.data.length)
        return false;
    std::memcpy(to.data.data + to.bits_offset(), from.data.data + from.bits_offset(),
                size_t(to.data.length - to.bits_offset()));
    return true;
}

} // namespace

int64_t gif_frames_pixel_limit() { return std::min<int64_t>(k_frames_pixel_cap, dib_pixel_limit()); }

bool gif_frames_decode(const String& bytes, AnimatedPicture& holder)
{
    if (!bytes.data || bytes.length < 1)
        return false;
    image_library::start();
    // Every page's size, and all of them added up, within the limit before
    // the library allocates a page.
    if (!image_library::gif_frames_within_limit(bytes.data, bytes.length))
        return false;
    ReadStream stream(bytes.data, bytes.length);
    if (!stream.get())
        return false;
    try {
        MultiPage multi(FreeImage_LoadMultiBitmapFromMemory(FIF_GIF, stream.get(), 0));
        if (!multi.get())
            return false;
        const int pages = FreeImage_GetPageCount(multi.get());
        if (pages < 1)
            return false;
        holder.frames.assign(size_t(pages), BitmapAnimatedFrame());
        int32_t canvas_w = 0, canvas_h = 0;
        // What the rectangle of a frame with disposal 3 held before its
        // page was drawn: the next frame puts it back.
        DIB before;
        for (int i = 0; i < pages; ++i) {
            const LockedPage page(multi.get(), i);
            FIBITMAP* p = page.get();
            if (!p || !FreeImage_HasPixels(p) || !image_library::within_limit(p))
                return false;
            const int32_t pw = int32_t(FreeImage_GetWidth(p)), ph = int32_t(FreeImage_GetHeight(p));
            if (i == 0) {
                canvas_w = pw;
                canvas_h = ph;
                int32_t logical = 0;
                if (tag_u16(p, "LogicalWidth", logical) && logical > 0)
                    canvas_w = logical;
                if (tag_u16(p, "LogicalHeight", logical) && logical > 0)
                    canvas_h = logical;
                uint32_t loop = 0;
                if (tag_u32(p, "Loop", loop))
                    holder.loop_count = loop == 0 || loop > uint32_t(ANIMATION_LOOP_ENDLESS)
                                            ? ANIMATION_LOOP_ENDLESS
                                            : int32_t(loop);
                holder.logical_width = canvas_w;
                holder.logical_height = canvas_h;
                holder.transparent = true;
                // All canvases together, reckoned in 64 bits, before one is made.
                if (int64_t(canvas_w) * canvas_h > dib_pixel_limit() ||
                    int64_t(canvas_w) * canvas_h * pages > gif_frames_pixel_limit()) {
                    holder.frames.clear();
                    return false;
                }
            }
            BitmapAnimatedFrame& f = holder.frames[size_t(i)];
            f.display_ms = 10;
            f.disposal = 0;
            f.left = f.top = 0;
            f.width = pw;
            f.height = ph;
            uint32_t value = 0;
            if (tag_u32(p, "FrameTime", value))
                f.display_ms = value;
            if (tag_byte(p, "DisposalMethod", value))
                f.disposal = value;
            tag_u16(p, "FrameLeft", f.left);
            tag_u16(p, "FrameTop", f.top);
            if (!f.image.create(canvas_w, canvas_h, 32))
                return false;
            if (i == 0) {
                f.image.bits_clear();
            } else {
                const BitmapAnimatedFrame& prev = holder.frames[size_t(i - 1)];
                if (!canvas_copy(prev.image, f.image))
                    return false;
                const Rect area(prev.left, prev.top, prev.left + prev.width - 1, prev.top + prev.height - 1);
                if (prev.disposal == 2)
                    f.image.rect_clear(area);
                else if (prev.disposal == 3 && !before.is_empty())
                    f.image.blit(before, false, area.left, area.top, area.left, area.top, prev.width, prev.height);
            }
            if (f.disposal == 3)
                before.assign(f.image);
            page_draw(p, f.image, f.left, f.top);
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kx
