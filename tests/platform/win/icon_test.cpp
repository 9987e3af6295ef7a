// LoadIcon: the shared stock icons, and a module's icons read from .ico
// files that icoutils' icotool made from PNG images written here (BMP-form
// images at 1 to 32 bits, and PNG-form images), read back by drawing them.
// Damaged and lying files are refused cleanly.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_icon.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "tests/support/test_world.h"

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// Every test adds its icons to instances of its own: the table keeps them.
HINSTANCE fresh_instance() {
    // Steps on at each call, so no value comes twice in a run; the first one handed out is
    // 0x710000.
    static HINSTANCE next = 0x700000;
    return next += 0x10000;
}

// The width stands for both directions: the canvases are squares of this side.
int32_t icon_side() { return pf_get_system_metrics(PF_SM_CXICON); }

PfSize icon_size(HICON icon) {
    PfSize s{};
    // With no buffer and a count of 0, the call reports the size alone.
    EXPECT_TRUE(pf_icon_argb(icon, &s, nullptr, 0));
    return s;
}

// A memory DC over a top-down 32-bit DIB section filled with one colour.
struct Canvas {
    // The canvas owns the DC and the bitmap. `old` is the bitmap the DC came with, kept to be put
    // back before either is deleted.
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
    // Points into the DIB section's own memory, so drawing on the DC shows up here; it is valid as
    // long as the bitmap is.
    uint32_t* pixels = nullptr;
    int32_t width = 0;

    Canvas(int32_t w, int32_t h, uint32_t fill) : width(w) {
        PfBitmapInfoHeader header;
        header.width = w;
        // A negative height makes row 0 the top one, which is what at() relies on. At 32 bits a
        // row has no padding, so y * width + x finds the pixel.
        header.height = -h;
        header.bit_count = 32;
        void* bits = nullptr;
        bitmap = pf_create_dib_section(0, &header, PF_DIB_RGB_COLORS, &bits);
        pixels = static_cast<uint32_t*>(bits);
        for (int32_t i = 0; i < w * h; ++i) pixels[i] = fill;
        dc = pf_create_compatible_dc(0);
        old = pf_select_object(dc, bitmap);
    }
    ~Canvas() {
        // The bitmap must be out of the DC before it is deleted, so this comes first.
        pf_select_object(dc, old);
        pf_delete_dc(dc);
        pf_delete_object(bitmap);
    }
    // The top byte is dropped, because it carries no colour; results compare as 0xRRGGBB.
    uint32_t at(int32_t x, int32_t y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

// The icon drawn at its size over `background`.
std::function<uint32_t(int32_t, int32_t)> drawn(HICON icon, uint32_t background) {
    // The returned function shares the canvas. std::function may copy what it holds, and copies of
    // a Canvas itself would each release the same handles.
    auto canvas = std::make_shared<Canvas>(icon_side(), icon_side(), background);
    // The zero width and height ask for the icon's own size, and PF_DI_NORMAL for mask and image
    // together.
    EXPECT_TRUE(pf_draw_icon_ex(canvas->dc, 0, 0, icon, 0, 0, 0, 0, PF_DI_NORMAL));
    return [canvas](int32_t x, int32_t y) { return canvas->at(x, y); };
}

// Compares the three colour bytes one by one, so a difference in one cannot hide in another: with
// tolerance 2, 0x993366 is near 0x9B3366 but not near 0x9C3366.
bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int c = 0; c < 24; c += 8)
        if (std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF)) > tolerance) return false;
    return true;
}

// --- Stock icons ---

const uint32_t stock_ids[] = {PF_IDI_APPLICATION, PF_IDI_HAND,    PF_IDI_QUESTION, PF_IDI_EXCLAMATION,
                              PF_IDI_ASTERISK,    PF_IDI_WINLOGO, PF_IDI_SHIELD};

// Each stock icon is loaded by number, by wide call and by "#number" text, and must give one
// handle. The handles are gathered in `seen` to prove that different numbers give different icons.
TEST(StockIcons, SharedIconsOfTheIconSize) {
    std::vector<HICON> seen;
    for (uint32_t id : stock_ids) {
        SCOPED_TRACE(id);
        HICON icon = pf_load_icon_a(0, pf_make_int_resource_a(id));
        ASSERT_NE(icon, 0u);
        EXPECT_EQ(pf_load_icon_a(0, pf_make_int_resource_a(id)), icon) << "the same handle every time";
        EXPECT_EQ(pf_load_icon_w(0, pf_make_int_resource_w(id)), icon);
        EXPECT_EQ(pf_load_icon_a(0, ("#" + std::to_string(id)).c_str()), icon);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), icon), seen.end());
        seen.push_back(icon);

        PfSize s = icon_size(icon);
        EXPECT_EQ(s.cx, pf_get_system_metrics(PF_SM_CXICON));
        EXPECT_EQ(s.cy, pf_get_system_metrics(PF_SM_CYICON));

        // DestroyIcon of a shared icon succeeds and leaves it as it was.
        EXPECT_TRUE(pf_destroy_icon(icon));
        // The type and the repeated load show that the handle is still alive after the destroy
        // above.
        EXPECT_EQ(pf_get_object_type(icon), PF_OBJ_ICON);
        EXPECT_EQ(pf_load_icon_a(0, pf_make_int_resource_a(id)), icon);

        // Drawn: a shape on a transparent ground, corners untouched.
        auto px = drawn(icon, 0x00FF00FF);
        const int32_t n = icon_side();
        EXPECT_EQ(px(0, 0), 0xFF00FFu);
        EXPECT_EQ(px(n - 1, n - 1), 0xFF00FFu);
        // A little below the centre: at 32 pixels this is (16, 20).
        EXPECT_NE(px(n / 2, n / 2 + n / 8), 0xFF00FFu) << "something is drawn in the middle";
    }
    // Other names for numbers already in the list, so the loop above covers them.
    EXPECT_EQ(PF_IDI_ERROR, PF_IDI_HAND);
    EXPECT_EQ(PF_IDI_WARNING, PF_IDI_EXCLAMATION);
    EXPECT_EQ(PF_IDI_INFORMATION, PF_IDI_ASTERISK);
}

// Numbers just outside the stock range at both ends, a name without "#", and "#" with no digits,
// with a letter after them, or with a number too large for 32 bits.
TEST(StockIcons, UnknownNamesAreNotFound) {
    const char* names[] = {pf_make_int_resource_a(0), pf_make_int_resource_a(100), pf_make_int_resource_a(32511),
                           pf_make_int_resource_a(32519), "APPLICATION", "#", "#32512x", "#99999999999"};
    for (const char* name : names) {
        // Cleared for each name, so the error read afterwards was set by this load.
        pf_last_error_set(0);
        EXPECT_EQ(pf_load_icon_a(0, name), 0u);
        EXPECT_EQ(pf_last_error(), PF_ERROR_RESOURCE_NAME_NOT_FOUND);
    }
}

// --- .ico files made by icotool ---

struct Rgba {
    // Straight colour, not multiplied by alpha; png() does that for Cairo.
    uint8_t r, g, b, a;
};
using Painter = std::function<Rgba(int32_t x, int32_t y)>;

Painter solid(uint8_t r, uint8_t g, uint8_t b) {
    return [=](int32_t, int32_t) { return Rgba{r, g, b, 255}; };
}

// Each test works in a temporary folder of its own, where png() writes pictures and ico() packs
// them with icotool.
struct IcoFiles : ::testing::Test {
    std::string folder;
    // Shared by png() and ico(), so no file name is used twice within a test.
    int files = 0;

    void SetUp() override {
        // Skipping leaves `folder` empty, and TearDown relies on that.
        if (std::system("icotool --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "icoutils is not installed";
        folder = test_world::temp_folder("icon_");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        // An empty name means that SetUp stopped early and there is nothing to remove.
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

    // A PNG file of the picture, written by Cairo.
    std::string png(int32_t w, int32_t h, const Painter& paint) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        // Cairo wants a flush before its pixels are touched directly, and a mark_dirty after, so
        // that it sees the new ones.
        cairo_surface_flush(s);
        auto* data = cairo_image_surface_get_data(s);
        // In bytes, and possibly more than 4 * w, so the row is found on the byte pointer before
        // the cast.
        const int stride = cairo_image_surface_get_stride(s);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                Rgba c = paint(x, y);
                // Cairo's ARGB32 holds colours already multiplied by alpha. Adding 127 rounds to
                // the nearest: 255 at alpha 128 is 32767 / 255 = 128.
                auto pm = [&](uint8_t v) { return uint32_t((v * c.a + 127) / 255); };
                reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                    (uint32_t(c.a) << 24) | (pm(c.r) << 16) | (pm(c.g) << 8) | pm(c.b);
            }
        cairo_surface_mark_dirty(s);
        std::string path = folder + "/p" + std::to_string(files++) + ".png";
        EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
        return path;
    }

    // icotool -c of the PNG files: BMP-form images at `bits` per pixel, or
    // with `raw` the PNG files stored as they are.
    Bytes ico(const std::vector<std::string>& pngs, int bits, bool raw = false) {
        std::string out = folder + "/i" + std::to_string(files++) + ".ico";
        std::string command = "icotool -c -o '" + out + "'";
        if (!raw) command += " -b " + std::to_string(bits);
        // -r goes with a single file, so it is repeated before each one.
        for (const std::string& p : pngs) command += (raw ? " -r '" : " '") + p + "'";
        EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
        std::ifstream in(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
};

// One .ico of the images of several, in order (icotool sets one depth for
// all the images of a file).
Bytes combined(const std::vector<Bytes>& icos) {
    // The pointer refers to the directory entry inside the caller's file, which outlives this
    // function's work; the image is a copy.
    std::vector<std::pair<const uint8_t*, Bytes>> entries;
    for (const Bytes& f : icos)
        for (size_t i = 0; i < size_t(f[4] | (f[5] << 8)); ++i) {
            // A 6-byte header, with the number of images at bytes 4 and 5, is followed by 16 bytes
            // for each image.
            const uint8_t* e = &f[6 + i * 16];
            uint32_t size, offset;
            // Size at byte 8 of the entry and offset at byte 12; memcpy because neither need be
            // aligned.
            std::memcpy(&size, e + 8, 4);
            std::memcpy(&offset, e + 12, 4);
            entries.push_back({e, Bytes(f.begin() + offset, f.begin() + offset + size)});
        }
    // Reserved word 0, type 1 for icons, then the count, whose high byte is fixed at 0, so at most
    // 255 images.
    Bytes out = {0, 0, 1, 0, uint8_t(entries.size()), 0};
    // The first image follows the directory: with two entries at 6 + 32 = 38.
    uint32_t at = uint32_t(6 + 16 * entries.size());
    for (auto& [e, image] : entries) {
        // The first 8 bytes describe the picture and stay as they were; size and offset are
        // written anew, low byte first.
        out.insert(out.end(), e, e + 8);
        uint32_t size = uint32_t(image.size());
        for (uint32_t v : {size, at})
            for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
        at += size;
    }
    // Same order as the entries, as the offsets were added up in that order.
    for (auto& entry : entries) out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

// A fresh instance each time leaves number 1 free. Adding succeeds for damaged files too, as the
// contents are judged when the icon is loaded; the refusal tests depend on this.
HICON load(const Bytes& file) {
    HINSTANCE instance = fresh_instance();
    EXPECT_TRUE(pf_icon_resource_add(instance, 1, file.data(), file.size()));
    return pf_load_icon_a(instance, pf_make_int_resource_a(1));
}

// Each picture has a colour of its own, so the colour drawn tells which image was chosen. With 16,
// 64 and 48 on offer for 32, the 48 wins as the nearest larger; with 16 and 24 the 24 wins as the
// largest.
TEST_F(IcoFiles, TheImageThatBestFitsTheIconSize) {
    ASSERT_EQ(icon_side(), 32) << "the cases are written for 96 dots per inch";
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, grey = 0x808080;
    std::string r16 = png(16, 16, solid(255, 0, 0)), g32 = png(32, 32, solid(0, 255, 0)),
                b48 = png(48, 48, solid(0, 0, 255)), k24 = png(24, 24, solid(128, 128, 128)),
                y64 = png(64, 64, solid(255, 255, 0));
    struct Case {
        const char* what;
        Bytes file;
        uint32_t expected;
    } cases[] = {
        {"the icon size among 16, 32, 48", ico({b48, r16, g32}, 32), green},
        {"the nearest larger", ico({r16, y64, b48}, 24), blue},
        {"else the largest", ico({r16, k24}, 8), grey},
        {"a small image stretched", ico({r16}, 24), red},
        {"deepest colour of one size", combined({ico({g32}, 32), ico({png(32, 32, solid(255, 0, 0))}, 4)}), green},
        {"deepest colour, other order", combined({ico({png(32, 32, solid(255, 0, 0))}, 4), ico({g32}, 32)}), green},
        {"PNG images", ico({b48, r16, g32}, 0, true), green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HICON icon = load(c.file);
        ASSERT_NE(icon, 0u) << pf_last_error();
        // Whatever image was chosen, the icon comes out at the system size.
        EXPECT_EQ(icon_size(icon).cx, 32);
        EXPECT_EQ(icon_size(icon).cy, 32);
        auto px = drawn(icon, 0x000000);
        // Two opposite corners and a point inside, so a stretched image must fill the whole
        // square.
        for (auto [x, y] : {std::pair{0, 0}, {31, 31}, {16, 5}}) EXPECT_EQ(px(x, y), c.expected) << x << "," << y;
    }
}

TEST_F(IcoFiles, MaskAndAlphaReadBackByDrawing) {
    // Left half transparent; right half red, with its top quarter half
    // transparent; black bottom-right corner.
    Painter picture = [](int32_t x, int32_t y) {
        // Tested before the other parts, so the left half is transparent on all rows.
        if (x < 16) return Rgba{0, 0, 0, 0};
        if (y >= 28 && x >= 28) return Rgba{0, 0, 0, 255};
        return Rgba{255, 0, 0, uint8_t(y < 8 ? 128 : 255)};
    };
    // At 1 bit the colours are black and white.
    Painter mono = [](int32_t x, int32_t y) { return x < 16 ? Rgba{0, 0, 0, 0} : y >= 28 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255}; };
    struct Case {
        int bits;
        bool raw;
        // True for 32 bits and for PNG, which carry alpha for each pixel; the other depths have a
        // mask of one bit, which can merely draw or leave out.
        bool alpha;  // the half-transparent quarter blends; else the mask holds it (opaque)
    } cases[] = {{1, false, false}, {4, false, false}, {8, false, false}, {24, false, false}, {32, false, true}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << (c.raw ? " PNG" : ""));
        std::string file = png(32, 32, c.bits == 1 ? mono : picture);
        HICON icon = load(ico({file}, c.bits, c.raw));
        ASSERT_NE(icon, 0u) << pf_last_error();
        const uint32_t ink = c.bits == 1 ? 0xFFFFFF : 0xFF0000;
        auto px = drawn(icon, 0x3366CC);
        EXPECT_EQ(px(0, 0), 0x3366CCu) << "the AND mask leaves the ground";
        // Columns 15 and 16 lie on either side of the mask's edge, and row 27 is the last one
        // above the black corner.
        EXPECT_EQ(px(15, 20), 0x3366CCu);
        EXPECT_EQ(px(16, 20), ink);
        EXPECT_EQ(px(31, 27), ink);
        EXPECT_EQ(px(30, 30), 0x000000u) << "black drawn where the mask is 0";
        // Red is 255 * 128/255 + 0x33 * 127/255, about 153 or 0x99; green and blue are about half
        // of 0x66 and 0xCC. The tolerance of 2 allows for rounding.
        if (c.alpha)
            EXPECT_TRUE(near(px(20, 3), 0x993366, 2)) << std::hex << px(20, 3);  // red at 128 over the ground
        else
            EXPECT_EQ(px(20, 3), ink);
    }
}

// Each case changes one good file in a single respect and must fail to load with the same error.
TEST_F(IcoFiles, DamagedAndLyingFilesAreRefused) {
    const Bytes bmp = ico({png(32, 32, solid(9, 9, 9))}, 24);
    const Bytes raw = ico({png(32, 32, solid(9, 9, 9))}, 0, true);
    // Both files load unchanged, so the refusals below come from the edits.
    ASSERT_NE(load(bmp), 0u);
    ASSERT_NE(load(raw), 0u);
    // 6 bytes of header and one entry of 16.
    const size_t image = 22;  // where the only image starts

    // Takes the file by value, so the original stays whole and calls can be nested. The .ico and
    // BMP fields are stored low byte first.
    auto u32 = [](Bytes f, size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) f[at + b] = uint8_t(v >> (8 * b));
        return f;
    };
    auto u16 = [](Bytes f, size_t at, uint16_t v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
        return f;
    };
    // PNG numbers are stored high byte first.
    auto be32 = [](Bytes f, size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) f[at + b] = uint8_t(v >> (24 - 8 * b));
        return f;
    };
    // A PNG cut short inside its data, with the directory telling the new
    // size, so that only the decoder can see it.
    auto cut_png = [&](size_t keep) {
        Bytes f(raw.begin(), raw.begin() + long(image + keep));
        // Byte 14 is 6 + 8, the size in the entry; its offset is at 18.
        return u32(f, 14, uint32_t(keep));  // the entry's size
    };
    Bytes bad_data = raw;
    const char idat[] = "IDAT";
    // Four characters are searched for, without the string's closing zero.
    auto data_at = std::search(bad_data.begin(), bad_data.end(), idat, idat + 4);
    ASSERT_NE(data_at, bad_data.end());
    // The first four places are the chunk's name, so this is the third byte of its data; the
    // exclusive or is sure to change it.
    data_at[6] ^= 0x55;  // inside the image data

    // From `image` on, a BMP form has its width at 4, height at 8, depth at 14, compression at 16
    // and number of colours at 32. The height counts picture and mask together, 64 for 32 rows,
    // hence the odd 63. In a PNG the first chunk's length is at 8 and the width at 16. The
    // wrapping case adds 0xFFFFFFF0 and 0x20, which in 32 bits gives 0x10, inside the file.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a cursor file", u16(bmp, 2, 2)},
        {"reserved word set", u16(bmp, 0, 1)},
        {"no images", u16(bmp, 4, 0)},
        {"more entries than the file holds", u16(bmp, 4, 300)},
        {"image past the end", u32(bmp, 18, uint32_t(bmp.size()))},
        {"size past the end", u32(bmp, 14, uint32_t(bmp.size()))},
        {"offset and size wrap around", u32(u32(bmp, 18, 0xFFFFFFF0u), 14, 0x20)},
        {"image inside the directory", u32(bmp, 18, 4)},
        {"no bytes", u32(bmp, 14, 0)},
        {"header size 41", u32(bmp, image, 41)},
        {"odd height", u32(bmp, image + 8, 63)},
        {"no height", u32(bmp, image + 8, 0)},
        {"negative height", u32(bmp, image + 8, uint32_t(-64))},
        {"no width", u32(bmp, image + 4, 0)},
        {"rows larger than the image", u32(bmp, image + 4, 64)},
        {"huge width", u32(bmp, image + 4, 0x40000000)},
        {"16 bits", u16(bmp, image + 14, 16)},
        {"run-length compression", u32(bmp, image + 16, 1)},
        {"colour table past the end", u32(bmp, image + 32, 0xFFFFFFFFu)},
        {"PNG wider than any icon", be32(raw, image + 16, 100000)},
        {"PNG without its header", be32(raw, image + 8, 12)},
        {"PNG data cut short", cut_png(60)},
        {"PNG without its end", cut_png(raw.size() - image - 12)},
        {"PNG with damaged data", bad_data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf_last_error_set(0);
        EXPECT_EQ(load(c.file), 0u);
        EXPECT_EQ(pf_last_error(), PF_ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    // Every prefix of both files.
    for (const Bytes* whole : {&bmp, &raw}) {
        // One instance serves a whole file, with the prefix length as the resource number, so the
        // numbers never clash.
        HINSTANCE instance = fresh_instance();
        // From 1, because an empty resource and number 0 are both refused when added, and short of
        // the full size, which would load.
        for (size_t n = 1; n < whole->size(); ++n) {
            ASSERT_TRUE(pf_icon_resource_add(instance, uint32_t(n), whole->data(), n));
            pf_last_error_set(0);
            ASSERT_EQ(pf_load_icon_a(instance, pf_make_int_resource_a(uint32_t(n))), 0u) << n;
            ASSERT_EQ(pf_last_error(), PF_ERROR_RESOURCE_TYPE_NOT_FOUND) << n;
        }
    }
}

TEST_F(IcoFiles, ModuleIconsAreNumberedAndShared) {
    const Bytes file = ico({png(32, 32, solid(0, 128, 0))}, 32);
    const HINSTANCE instance = fresh_instance();
    EXPECT_TRUE(pf_icon_resource_add(instance, 7, file.data(), file.size()));
    // The highest number that fits in 16 bits; 65536 is refused further down.
    EXPECT_TRUE(pf_icon_resource_add(instance, 65535, file.data(), file.size()));

    HICON icon = pf_load_icon_a(instance, pf_make_int_resource_a(7));
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(pf_load_icon_w(instance, pf_make_int_resource_w(7)), icon);
    EXPECT_EQ(pf_load_icon_a(instance, "#7"), icon);
    EXPECT_EQ(pf_load_icon_w(instance, u"#7"), icon);
    EXPECT_NE(pf_load_icon_a(instance, pf_make_int_resource_a(65535)), icon) << "each resource its own icon";
    EXPECT_TRUE(pf_destroy_icon(icon));
    EXPECT_EQ(drawn(icon, 0)(10, 10), 0x008000u) << "a shared icon outlives DestroyIcon";

    // An instance with icons but not this one gives a different error from an instance with none.
    // Stock numbers are not found through a module's instance.
    struct Miss {
        HINSTANCE instance;
        const char* name;
        uint32_t error;
    } misses[] = {
        {instance, pf_make_int_resource_a(8), PF_ERROR_RESOURCE_NAME_NOT_FOUND},
        {instance, "SEVEN", PF_ERROR_RESOURCE_NAME_NOT_FOUND},
        {instance, pf_make_int_resource_a(PF_IDI_APPLICATION), PF_ERROR_RESOURCE_NAME_NOT_FOUND},
        {fresh_instance(), pf_make_int_resource_a(7), PF_ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Miss& m : misses) {
        pf_last_error_set(0);
        EXPECT_EQ(pf_load_icon_a(m.instance, m.name), 0u);
        EXPECT_EQ(pf_last_error(), m.error);
    }

    // Number 9 is never taken, so those rows fail for the reason they name; 7 is valid but already
    // in use.
    struct Refused {
        const char* what;
        HINSTANCE instance;
        uint32_t id;
        const void* bytes;
        size_t size;
        uint32_t error;
    } refused[] = {
        {"instance 0", 0, 9, file.data(), file.size(), PF_ERROR_INVALID_PARAMETER},
        {"number 0", instance, 0, file.data(), file.size(), PF_ERROR_INVALID_PARAMETER},
        {"number above 16 bits", instance, 65536, file.data(), file.size(), PF_ERROR_INVALID_PARAMETER},
        {"no bytes", instance, 9, nullptr, 10, PF_ERROR_INVALID_PARAMETER},
        {"empty", instance, 9, file.data(), 0, PF_ERROR_INVALID_PARAMETER},
        {"a number taken", instance, 7, file.data(), file.size(), PF_ERROR_ALREADY_EXISTS},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        pf_last_error_set(0);
        EXPECT_FALSE(pf_icon_resource_add(r.instance, r.id, r.bytes, r.size));
        EXPECT_EQ(pf_last_error(), r.error);
    }
    // The same handle as at the start, so the refused second add under 7 did not replace the icon.
    EXPECT_EQ(pf_load_icon_a(instance, pf_make_int_resource_a(7)), icon) << "a refused add changes nothing";
}

}  // namespace
}  // namespace kx
