// Text output on a memory DC with real fonts: the edge cases of placing,
// clipping and cutting as one table, checked on the ink drawn; and one
// small golden picture per flag group (centred, right, access key,
// vertical), compared within a tolerance.

#include "draw/kx_device_context.h"

#include "draw/kx_font.h"
#include "platform/gdi/pf_gdi_font.h"
#include "tests/draw/font_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kx {
namespace {

FontDescriptor arial(double size, uint32_t style = 0) { return FontDescriptor("Arial", style, size); }

bool empty(const Rect& ink) { return ink.left > ink.right; }

struct Row {
    const char* note;
    std::function<void(FontWorld&)> check;
    int width = 420; // of the surface
};

TEST(TextOutput, EdgeCases)
{
    const Row rows[] = {
        {"600 units draw their first 512",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(6.0), true);
             std::u16string text(512, u'l');
             text.append(88, u'W');
             const int cut = f->text_width_w(text.c_str(), 512, w.hdc());
             ASSERT_LT(cut + 20, w.surface.width() - 200) << "the surface shows what a longer text would add";
             ASSERT_TRUE(w.dc.text_draw_w(Rect(0, 0, 0, 0), text.c_str(), TEXT_NO_CLIP | TEXT_ADVANCES, 600));
             const Rect ink = w.ink();
             EXPECT_LE(ink.right, cut + 1);
             EXPECT_GE(ink.right, cut - 3);
         },
         1400},
        {"flag 8 with a text wider than the rectangle starts at its left",
         [](FontWorld& w) {
             w.dc.font_push(arial(14.0), true);
             ASSERT_TRUE(w.dc.text_draw_w(Rect(40, 5, 60, 40), u"WWWWWWWW", TEXT_HCENTRE | TEXT_NO_CLIP, KX_ALL));
             const Rect ink = w.ink();
             EXPECT_GE(ink.left, 40);
             EXPECT_LE(ink.left, 41);
         }},
        {"flags 8 and 16 together: 8 wins",
         [](FontWorld& w) {
             w.dc.font_push(arial(12.0), true);
             const Rect r(10, 5, 300, 40);
             w.dc.text_draw_w(r, u"Centre", TEXT_HCENTRE | TEXT_RIGHT, KX_ALL);
             const Rect both = w.ink();
             w.surface.fill(0xFFFFFF);
             w.dc.text_draw_w(r, u"Centre", TEXT_HCENTRE, KX_ALL);
             EXPECT_EQ(w.ink(), both);
             const int middle = (both.left + both.right) / 2;
             EXPECT_NEAR(middle, (r.left + r.right) / 2, 2);
         }},
        {"flag 1 draws into an empty rectangle; without it nothing is drawn",
         [](FontWorld& w) {
             w.dc.font_push(arial(12.0), true);
             EXPECT_TRUE(w.dc.text_draw_w(Rect(20, 10, 10, 5), u"Free", TEXT_NO_CLIP, KX_ALL));
             EXPECT_FALSE(empty(w.ink()));
             w.surface.fill(0xFFFFFF);
             EXPECT_FALSE(w.dc.text_draw_w(Rect(20, 10, 10, 5), u"Free", 0, KX_ALL));
             EXPECT_FALSE(w.dc.text_draw_a(20, 10, "Free", Rect(20, 10, 10, 5), 0, KX_ALL, nullptr));
             EXPECT_TRUE(empty(w.ink()));
             EXPECT_TRUE(w.dc.text_draw_a(20, 10, "Free", Rect(20, 10, 10, 5), TEXT_NO_CLIP, KX_ALL, nullptr));
             EXPECT_FALSE(empty(w.ink()));
             w.surface.fill(0xFFFFFF);
             EXPECT_FALSE(w.dc.text_draw_in_rect_a(Rect(20, 10, 10, 5), "Free", TEXT_NO_CLIP, KX_ALL, nullptr))
                 << "the rectangle form draws nothing for an empty rectangle whatever the flags";
             EXPECT_TRUE(empty(w.ink()));
         }},
        {"the rectangle clips without flag 1",
         [](FontWorld& w) {
             w.dc.font_push(arial(16.0), true);
             ASSERT_TRUE(w.dc.text_draw_w(Rect(10, 10, 30, 40), u"Clipped text", 0, KX_ALL));
             const Rect ink = w.ink();
             EXPECT_LE(ink.right, 30);
             EXPECT_GE(ink.left, 10);
         }},
        {"a length of 0 or a null text draws nothing",
         [](FontWorld& w) {
             w.dc.font_push(arial(12.0), true);
             EXPECT_FALSE(w.dc.text_draw_w(Rect(0, 0, 100, 30), u"abc", TEXT_NO_CLIP, 0));
             EXPECT_FALSE(w.dc.text_draw_w(Rect(0, 0, 100, 30), nullptr, TEXT_NO_CLIP, KX_ALL));
             EXPECT_FALSE(w.dc.text_draw_in_rect_a(Rect(0, 0, 100, 30), nullptr, 0, KX_ALL, nullptr));
             EXPECT_TRUE(empty(w.ink()));
         }},
        {"a font turned by 90 degrees is centred down by its text's width",
         [](FontWorld& w) {
             w.dc.font_push(arial(12.0, FONT_ROTATE_90), true);
             const Size extent = w.dc.text_extent_w(u"Up", 2);
             const Rect r(10, 2, 60, 61);
             ASSERT_TRUE(w.dc.text_draw_w(r, u"Up", TEXT_VCENTRE | TEXT_HCENTRE, 2));
             const Rect ink = w.ink();
             // Across, the text's height; down, its width.
             EXPECT_NEAR((ink.top + ink.bottom) / 2, (r.top + r.bottom) / 2, 2);
             EXPECT_NEAR(ink.bottom - ink.top + 1, extent.width, 3);
             EXPECT_LT(ink.right - ink.left + 1, extent.width + 2);
         }},
        {"an 8-bit label A CR LF CR LF B: three lines for centring, A and B on two lines",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(12.0), true);
             const int lh = f->line_height();
             const Rect r(0, 0, 119, 63);
             w.dc.text_lines_draw_a(r, "A\r\n\r\nB", KX_ALL);
             const Rect a = w.ink(Rect(0, 0, 59, 63));
             const Rect b = w.ink(Rect(0, 0, w.surface.width() - 1, 63));
             const int top = (r.top + r.bottom - 3 * lh) >> 1;
             // A is drawn at top, B one line below it.
             FontWorld alone;
             alone.dc.font_push(arial(12.0), true);
             alone.dc.text_draw_in_rect_a(Rect(0, top, 119, 63), "A", TEXT_HCENTRE, 1, nullptr);
             EXPECT_EQ(w.ink(Rect(0, 0, 119, top + lh - 1)), alone.ink());
             alone.surface.fill(0xFFFFFF);
             alone.dc.text_draw_in_rect_a(Rect(0, top + lh, 119, 63), "B", TEXT_HCENTRE, 1, nullptr);
             EXPECT_EQ(w.ink(Rect(0, top + lh, 119, 63)), alone.ink());
             EXPECT_FALSE(empty(a));
             EXPECT_LT(b.bottom, top + 2 * lh);
             alone.dc.font_pop();
         }},
        {"a UTF-16 label is centred as a block only with flag 4",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(12.0), true);
             w.dc.text_lines_draw_w(Rect(0, 0, 119, 63), u"one\r\ntwo", TEXT_HCENTRE, KX_ALL);
             const Rect top_aligned = w.ink();
             EXPECT_LT(top_aligned.top, f->line_height());
             w.surface.fill(0xFFFFFF);
             w.dc.text_lines_draw_w(Rect(0, 0, 119, 63), u"one\r\ntwo", TEXT_HCENTRE | TEXT_VCENTRE, KX_ALL);
             const Rect centred = w.ink();
             EXPECT_EQ(centred.top - top_aligned.top, (63 - 2 * f->line_height()) >> 1);
         }},
        {"the access key: & File draws F underlined, then ile",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(14.0), true);
             const String text = String::from_cstr("&File");
             w.dc.text_mnemonic_draw(10, 10, text);
             const int underline = 10 + f->line_height() - 2;
             const int fw = f->text_width("F", 1);
             for (int x = 10; x < 10 + fw; ++x)
                 EXPECT_EQ(w.surface.pixel(x, underline), 0x000000u) << x;
             EXPECT_EQ(w.surface.pixel(10 + fw + 2, underline), 0xFFFFFFu) << "only F is underlined";
             EXPECT_EQ(w.dc.text_mnemonic_width(text), f->text_width("File", 4));
             const Rect ink = w.ink();
             EXPECT_NEAR(ink.right, 10 + f->text_width("File", 4) - 1, 2);
         }},
        {"a text ending in & draws what comes before it and stops",
         [](FontWorld& w) {
             w.dc.font_push(arial(14.0), true);
             w.dc.text_mnemonic_draw(10, 10, String::from_cstr("abc&"));
             const Rect with = w.ink();
             w.surface.fill(0xFFFFFF);
             w.dc.text_draw_at_a(10, 10, "abc", 3);
             EXPECT_EQ(w.ink(), with);
             EXPECT_EQ(w.dc.text_mnemonic_width(String::from_cstr("abc&")), w.dc.font_data_get()->text_width("abc", 3));
         }},
        {"without a font the access-key text draws nothing",
         [](FontWorld& w) {
             w.dc.text_mnemonic_draw(10, 10, String::from_cstr("&File"));
             EXPECT_TRUE(empty(w.ink()));
             EXPECT_EQ(w.dc.text_mnemonic_width(String::from_cstr("&File")), 0);
             w.dc.font_push(arial(10.0), true);
         }},
        {"code 98: right-aligned and centred down",
         [](FontWorld& w) {
             w.dc.font_push(arial(12.0), true);
             const Rect r(10, 0, 200, 63);
             ASSERT_TRUE(w.dc.text_draw_format_w(r, u"Right", JUSTIFY_RIGHT, KX_ALL));
             const Rect ink = w.ink();
             EXPECT_NEAR(ink.right, 200, 2);
             const Size extent = w.dc.text_extent_w(u"Right", 5);
             EXPECT_GE(ink.top, (r.top + r.bottom - extent.height) >> 1);
             EXPECT_LE(ink.bottom, ((r.top + r.bottom - extent.height) >> 1) + extent.height);
         }},
        {"flag 64 lifts an 8-bit text by a third of the internal leading",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(24.0), true);
             ASSERT_GE(f->leading_third(), 1);
             const Rect r(0, 0, 150, 63);
             w.dc.text_draw_in_rect_a(r, "Lift", TEXT_VCENTRE, KX_ALL, nullptr);
             const Rect plain = w.ink();
             w.surface.fill(0xFFFFFF);
             w.dc.text_draw_in_rect_a(r, "Lift", TEXT_VCENTRE | TEXT_RAISED, KX_ALL, nullptr);
             EXPECT_EQ(plain.top - w.ink().top, f->leading_third());
         }},
        {"advances given space the characters as given",
         [](FontWorld& w) {
             w.dc.font_push(arial(12.0), true);
             const int spread[2] = {60, 0};
             ASSERT_TRUE(w.dc.text_draw_w_advances(10, 10, u"ii", Rect(0, 0, 0, 0), TEXT_NO_CLIP, 2, spread));
             const Rect ink = w.ink();
             EXPECT_GT(ink.right - ink.left, 55);
             w.surface.fill(0xFFFFFF);
             ASSERT_TRUE(w.dc.text_out_at(10, 10, u"ii", 2));
             EXPECT_LT(w.ink().right - w.ink().left, 10) << "TextOut spaces them by the font";
         }},
        {"opaque fills the rectangle with the background colour",
         [](FontWorld& w) {
             w.dc.font_push(arial(12.0), true);
             w.dc.background_color_set(0x00FF0000);
             ASSERT_TRUE(w.dc.text_draw_w(Rect(5, 5, 80, 30), u"x", TEXT_OPAQUE, KX_ALL));
             EXPECT_EQ(w.surface.pixel(79, 29), 0x0000FFu) << "blue (0x00BBGGRR), read as 0x00RRGGBB";
             EXPECT_EQ(w.surface.pixel(81, 29), 0xFFFFFFu);
         }},
        {"outlined text is stroked and filled as a path",
         [](FontWorld& w) {
             w.dc.font_push(arial(28.0, FONT_BOLD), true);
             ASSERT_TRUE(w.dc.text_outline_draw(Rect(5, 0, 200, 63), "OK", 0x0000FF, 0x000000));
             EXPECT_GT(w.surface.count(0xFF0000), 20) << "red inside";
             EXPECT_GT(w.surface.count(0x000000), 20) << "black edges";
             EXPECT_FALSE(w.dc.text_path_draw(Rect(5, 0, 4, 63), "OK", JUSTIFY_LEFT));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FontWorld w(row.width, 64);
        row.check(w);
        while (w.dc.font_depth() > 0)
            w.dc.font_pop();
    }
}

TEST(TextOutput, TheContextsWidthsAreTheExtents)
{
    FontWorld w;
    FontData* f = w.dc.font_push(arial(20.0), true);
    PfSize size;
    ASSERT_TRUE(pf_get_text_extent_point32_a(w.hdc(), "Hello", 5, &size));
    EXPECT_EQ(w.dc.text_width_a("Hello", 5), size.cx);
    EXPECT_EQ(w.dc.text_width_w(u"Hello", KX_ALL), size.cx);
    EXPECT_EQ(w.dc.text_extent_w(u"Hello", 5).height, f->height);
    // The font's own width of the same text: its advances without kerning.
    EXPECT_EQ(f->text_width("Hello", 5), size.cx);
    w.dc.font_pop();
    DeviceContext unbound;
    EXPECT_EQ(unbound.text_width_a("Hello", 5), 0);
    EXPECT_EQ(unbound.text_extent_w(u"Hello", 5), Size(0, 0));
}

// One golden picture per flag group, drawn without anti-aliasing.
struct Golden {
    const char* file;
    int width, height;
    std::function<void(FontWorld&)> draw;
};

TEST(TextOutput, GoldenPictures)
{
    const Golden goldens[] = {
        {"draw/data/text_centred.png", 96, 28,
         [](FontWorld& w) {
             w.dc.font_push(arial(10.0), true);
             w.dc.text_draw_w(Rect(0, 0, 95, 27), u"Centred", TEXT_VCENTRE | TEXT_HCENTRE | TEXT_ADVANCES, KX_ALL);
         }},
        {"draw/data/text_right.png", 96, 28,
         [](FontWorld& w) {
             w.dc.font_push(arial(10.0), true);
             w.dc.text_draw_format_a(Rect(0, 0, 93, 27), "AVA Right", JUSTIFY_RIGHT, KX_ALL);
         }},
        {"draw/data/text_mnemonic.png", 64, 24,
         [](FontWorld& w) {
             w.dc.font_push(arial(11.0), true);
             w.dc.text_mnemonic_draw(4, 3, String::from_cstr("E&xit"));
         }},
        {"draw/data/text_vertical.png", 28, 80,
         [](FontWorld& w) {
             w.dc.font_push(arial(10.0, FONT_ROTATE_90), true);
             w.dc.text_draw_w(Rect(0, 0, 27, 79), u"Upward", TEXT_VCENTRE | TEXT_HCENTRE, KX_ALL);
         }},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.file);
        FontWorld w(g.width, g.height);
        g.draw(w);
        EXPECT_TRUE(test_pixels::matches_golden(w.surface, test_pixels::golden_path(g.file), 16, 4));
        while (w.dc.font_depth() > 0)
            w.dc.font_pop();
    }
}

} // namespace
} // namespace kx
