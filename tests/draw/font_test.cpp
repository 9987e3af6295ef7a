// Fonts on a device context with real faces: the descriptor's rules, the
// font stack and its caches, and the width arithmetic of FontData (ABC
// widths, kerning pairs, surrogate pairs, justified lists), as one table of
// the edge cases; then the rule that trimming the cache after a font could
// not be made never drops an entry an open push names.

#include "draw/kx_font.h"

#include "core/values/kx_var.h"
#include "draw/kx_device_context.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/time/pf_time.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_font_cache.h"
#include "system/gdi/kx_gdi.h"
#include "tests/draw/font_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace kx {
namespace {

std::string key_of(const FontDescriptor& d, int quality, uint32_t extra)
{
    String k;
    d.key_text(k, quality, extra);
    return std::string(k.data, static_cast<size_t>(k.length));
}

// The LOGFONT the platform made a pushed font from.
PfLogFontA logfont_of(const FontData* f)
{
    PfLogFontA lf;
    if (f && f->resource && f->resource->handle)
        pf_get_object_font(f->resource->handle, &lf);
    return lf;
}

// The 8-bit tables by character.
int adv(const FontData* f, char c) { return f->advance[static_cast<uint8_t>(c)]; }
AbcWidths& abc_of(FontData& f, char c) { return f.abc[static_cast<uint8_t>(c)]; }

FontDescriptor arial(double size = 10.0, uint32_t style = 0) { return FontDescriptor("Arial", style, size); }

// A FontData of made-up widths: every character 10 wide with the given
// ABC of 'i' and 'f'.
void fill_synthetic(FontData& f)
{
    for (int i = 0; i < 256; ++i) {
        f.abc[i] = AbcWidths{0, 10, 0};
        f.advance[i] = 10;
    }
}

struct Row {
    const char* note;
    std::function<void(FontWorld&)> check;
};

TEST(Font, EdgeCases)
{
    const Row rows[] = {
        {"sizes are clamped to 2..200 points by the constructor, not by arial_set",
         [](FontWorld&) {
             EXPECT_EQ(FontDescriptor("Arial", 0, 1.0).size, 2.0);
             EXPECT_EQ(FontDescriptor("Arial", 0, 500.0).size, 200.0);
             FontDescriptor d;
             d.arial_set(1.0);
             EXPECT_EQ(d.size, 1.0);
             EXPECT_TRUE(d.face.equals_cstr("Arial"));
         }},
        {"key texts: printf's %s~%.2f~%d%c%d, compared byte for byte",
         [](FontWorld&) {
             EXPECT_EQ(key_of(FontDescriptor(), 3, 0), "~10.00~0D1");
             EXPECT_EQ(key_of(arial(10.0, FONT_BOLD), 3, 0), "Arial~10.00~1D1");
             EXPECT_EQ(key_of(arial(10.0, FONT_BOLD), 3, FONT_ANISOTROPIC), "Arial~10.00~129D1");
             EXPECT_EQ(key_of(arial(8.125), 4, 0), "Arial~8.12~0E1") << "a tie rounds to even, as printf does";
             EXPECT_EQ(key_of(arial(8.135), 4, 0), "Arial~8.13~0E1") << "8.135 is just below its tie";
             FontDescriptor d = arial();
             d.charset = 204;
             d.style = 0x80000000u;
             EXPECT_EQ(key_of(d, 5, 0), "Arial~10.00~-2147483648F204");
         }},
        {"faces differing in case: equal descriptors, two keys, two entries and two GDI fonts",
         [](FontWorld& w) {
             FontDescriptor lower("arial", 0, 10.0);
             EXPECT_TRUE(lower == arial());
             FontData* a = w.dc.font_push(arial(), true);
             FontData* b = w.dc.font_push(lower, true);
             ASSERT_TRUE(a && b);
             EXPECT_NE(a, b);
             EXPECT_EQ(w.dc.font_cache_top().count, 2);
             EXPECT_NE(a->resource, b->resource);
             w.dc.font_pop();
             w.dc.font_pop();
         }},
        {"styles to weights: heavy wins over bold",
         [](FontWorld& w) {
             const std::pair<uint32_t, int32_t> cases[] = {{0x21, 900}, {0x20, 900}, {0x01, 700}, {0x00, 400}};
             for (const auto& [style, weight] : cases) {
                 FontData* f = w.dc.font_push(arial(10.0, style), false);
                 EXPECT_EQ(logfont_of(f).weight, weight) << style;
                 w.dc.font_pop();
             }
         }},
        {"the LOGFONT: cell height from the point factor, quality, precision, italic, underline",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(10.0, FONT_ITALIC | FONT_UNDERLINE | FONT_STRIKE_OUT), false);
             const PfLogFontA lf = logfont_of(f);
             EXPECT_EQ(lf.height, 13) << "10 x 96 x 0.01388888888889, truncated";
             EXPECT_EQ(lf.quality, 3);
             EXPECT_EQ(lf.out_precision, PF_OUT_TT_PRECIS);
             EXPECT_EQ(lf.italic, 1);
             EXPECT_EQ(lf.underline, 1);
             EXPECT_EQ(lf.strike_out, 1);
             EXPECT_STREQ(lf.face_name, "Arial");
             w.dc.font_pop();
         }},
        {"rotation 0x1000: escapement and orientation 2700 whatever is stored, TA_BOTTOM, restored on pop",
         [](FontWorld& w) {
             pf_set_text_align(w.hdc(), PF_TA_RIGHT);
             FontDescriptor d = arial(10.0, FONT_ROTATE_270);
             d.escapement = 450;
             d.orientation = 450;
             EXPECT_EQ(d.escapement_get(), 2700);
             EXPECT_EQ(d.orientation_get(), 2700);
             EXPECT_TRUE(d.is_vertical());
             FontData* f = w.dc.font_push(d, false);
             EXPECT_EQ(logfont_of(f).escapement, 2700);
             EXPECT_EQ(logfont_of(f).orientation, 2700);
             EXPECT_EQ(pf_get_text_align(w.hdc()), PF_TA_BOTTOM);
             w.dc.font_pop();
             EXPECT_EQ(pf_get_text_align(w.hdc()), PF_TA_RIGHT);
             pf_set_text_align(w.hdc(), 0);
         }},
        {"push A, push B, pop: A is current again although B was looked up last",
         [](FontWorld& w) {
             FontData* a = w.dc.font_push(arial(10.0), true);
             const HGDIOBJ a_font = pf_get_current_object(w.hdc(), PF_OBJ_FONT);
             FontData* b = w.dc.font_push(arial(12.0), true);
             EXPECT_EQ(w.dc.font_data_get(), b);
             w.dc.font_pop();
             EXPECT_EQ(w.dc.font_data_get(), a);
             EXPECT_EQ(pf_get_current_object(w.hdc(), PF_OBJ_FONT), a_font);
             w.dc.font_pop();
             EXPECT_EQ(w.dc.font_depth(), 0);
         }},
        {"the same descriptor again finds its FontData and does not measure it again",
         [](FontWorld& w) {
             FontData* first = w.dc.font_push(arial(11.0), true);
             ASSERT_TRUE(first && first->loaded);
             first->height = 12345; // a reload would overwrite it
             w.dc.font_pop();
             FontData* again = w.dc.font_push(arial(11.0), true);
             EXPECT_EQ(again, first);
             EXPECT_EQ(again->height, 12345);
             w.dc.font_pop();
         }},
        {"a fixed-pitch face: n x the average width, no kerning, ink width equal",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(FontDescriptor("Courier New", 0, 10.0), true);
             ASSERT_TRUE(f);
             EXPECT_GT(f->fixed_width, 0);
             EXPECT_EQ(f->fixed_width, f->average_char_width);
             EXPECT_EQ(f->text_width("abc", 3), 3 * f->average_char_width);
             EXPECT_EQ(f->text_width("AVA", 3), 3 * f->average_char_width);
             EXPECT_EQ(f->ink_width("abc", 3), f->text_width("abc", 3));
             w.dc.font_pop();
         }},
        {"n is cut at the text's end; 0 gives 0",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(), true);
             EXPECT_EQ(f->text_width("abc", 10), f->text_width("abc", 3));
             EXPECT_EQ(f->text_width("abc", 0), 0);
             EXPECT_EQ(f->text_width(nullptr, 5), 0);
             EXPECT_EQ(f->text_width_w(u"abc", 10, w.hdc()), f->text_width_w(u"abc", 3, w.hdc()));
             w.dc.font_pop();
         }},
        {"kerning pair AV: narrower than the sum of the advances, in both widths",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(20.0), true);
             const int kern = f->kerning_get('A', 'V');
             EXPECT_LT(kern, 0);
             EXPECT_EQ(f->text_width("AV", 2), adv(f, 'A') + adv(f, 'V') + kern);
             EXPECT_EQ(f->text_width_w(u"AV", 2, w.hdc()), f->text_width("AV", 2));
             EXPECT_EQ(f->kerning_get('V', 'A'), f->kerning_get(0x10056, 0x20041)) << "taken as 16-bit units";
             w.dc.font_pop();
             FontData* plain = w.dc.font_push(arial(20.0, FONT_NO_KERNING), true);
             EXPECT_EQ(plain->kerning.count, 0) << "style 0x40 loads no pairs";
             EXPECT_EQ(plain->text_width("AV", 2), adv(plain, 'A') + adv(plain, 'V'));
             w.dc.font_pop();
         }},
        {"advances: the last character's C only when positive; kerning to the next; the first A as overhang",
         [](FontWorld&) {
             FontData f;
             fill_synthetic(f);
             abc_of(f, 'f') = AbcWidths{-2, 8, 1};
             abc_of(f, 'i') = AbcWidths{1, 3, -1};
             int widths[2] = {};
             int overhang = 0;
             EXPECT_EQ(f.advances("fi", 2, widths, &overhang), 7 + 4);
             EXPECT_EQ(widths[0], 7);
             EXPECT_EQ(widths[1], 4) << "C of -1 left out at the end";
             EXPECT_EQ(overhang, 2);
             abc_of(f, 'i') = AbcWidths{1, 3, 1};
             f.advances("fi", 2, widths, &overhang);
             EXPECT_EQ(widths[1], 5) << "C of +1 kept";
         }},
        {"a surrogate pair: one character, its width on the high unit, 0 on the low, no kerning after",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(14.0), true);
             const char16_t grin[] = u"\U0001F600";
             const int pair = text_char_pair_width_w(w.hdc(), grin);
             ASSERT_GT(pair, 0);
             const char16_t text[] = u"\U0001F600A";
             int widths[3] = {};
             const int total = f->advances_w(text, 3, widths, nullptr, w.hdc());
             EXPECT_EQ(widths[0], pair);
             EXPECT_EQ(widths[1], 0);
             EXPECT_EQ(widths[2], adv(f, 'A'));
             EXPECT_EQ(total, pair + adv(f, 'A'));
             EXPECT_EQ(f->text_width_w(text, 3, w.hdc()), total) << "the text width counts the pair once";
             EXPECT_TRUE(f->wide_widths.find(0x1F600)) << "cached by code point";
             w.dc.font_pop();
         }},
        {"widest line: runs of breaks are one, empty lines skipped",
         [](FontWorld& w) {
             FontData* f = w.dc.font_push(arial(), true);
             EXPECT_EQ(f->widest_line("ab\r\n\r\nlonger"), f->ink_width("longer", 6));
             EXPECT_EQ(f->widest_line(""), 0);
             EXPECT_EQ(f->widest_line_w(u"ab\r\n\r\nlonger", KX_ALL, w.hdc()), f->ink_width("longer", 6));
             w.dc.font_pop();
         }},
        {"justified widths: 30 to 32 over three entries adds 0, 1 and 1; an empty list stays empty",
         [](FontWorld&) {
             FontData f;
             fill_synthetic(f);
             Vector<int> list;
             EXPECT_EQ(f.widths_list_justified(list, 32, "abc", 3), 32);
             ASSERT_EQ(list.count, 3);
             EXPECT_EQ(*list.at(0), 10);
             EXPECT_EQ(*list.at(1), 11);
             EXPECT_EQ(*list.at(2), 11);
             EXPECT_EQ(f.widths_list_justified(list, 32, "", 0), 0);
             EXPECT_EQ(list.count, 0);
         }},
        {"typical, maximum widths and a third of the leading",
         [](FontWorld&) {
             FontData f;
             fill_synthetic(f);
             f.average_char_width = 9;
             EXPECT_FLOAT_EQ(f.typical_width(), (9 + 8 * 10) * 0.111111f);
             abc_of(f, 'W') = AbcWidths{-1, 17, 2};
             EXPECT_EQ(f.max_width_get(), 19) << "B + max(A, 0) + max(C, 0)";
             f.internal_leading = 5;
             EXPECT_EQ(f.leading_third(), 1);
         }},
        {"the point factor is never below 0.00001",
         [](FontWorld& w) {
             DeviceContext dc;
             dc.factor_set(0.0);
             EXPECT_EQ(dc.factor_get(), 0.00001);
             EXPECT_NEAR(w.dc.factor_get(), 96 * 0.01388888888889, 1e-12);
         }},
        {"a mapping-mode level has fonts of its own; popping it leaves the device's",
         [](FontWorld& w) {
             FontData* outer = w.dc.font_push(arial(), true);
             w.dc.mapping_mode_push();
             FontData* inner = w.dc.font_push(arial(), true);
             EXPECT_NE(inner, outer);
             w.dc.font_pop();
             w.dc.mapping_mode_pop();
             EXPECT_EQ(w.dc.font_data_get(), outer);
             w.dc.font_pop();
         }},
        {"the control font, the menu fonts and the menu-bar font come from the settings",
         [](FontWorld& w) {
             DrawWorld::set(SETTING_ID_CONTROL_FONT_FACE, Var(String::from_cstr("Times New Roman")));
             FontData* control = w.dc.font_push_default();
             ASSERT_TRUE(control);
             EXPECT_TRUE(control->descriptor.face.equals_cstr("Times New Roman"));
             EXPECT_EQ(control->descriptor.size, 9.0);
             EXPECT_TRUE(control->loaded);
             w.dc.font_pop();
             FontData* italic = w.dc.font_push_menu_italic(1.0);
             EXPECT_EQ(italic->descriptor.style, FONT_ITALIC);
             w.dc.font_pop();
             // (MenubarFontSize + 0.5) x the menu-bar height x 0.75 over the
             // factor, within 2..200 points.
             FontData* bar = w.dc.font_push_menubar();
             ASSERT_TRUE(bar);
             const double expected = (setting_get_double(SETTING_ID_MENUBAR_FONT_SIZE) + 0.5) * menubar_height_px() *
                                     0.75 / w.dc.factor_get();
             EXPECT_DOUBLE_EQ(bar->descriptor.size, std::clamp(expected, 2.0, 200.0));
             EXPECT_EQ(bar->descriptor.style, menubar_font_style());
             w.dc.font_pop();
             EXPECT_EQ(menubar_height_px(), std::max(8, static_cast<int>((setting_get_double(SETTING_ID_MENUBAR_HEIGHT) +
                                                                          33.0) * (96 * 0.01388888888889 * 9.0) * 0.016)));
             EXPECT_DOUBLE_EQ(measure_points_to_pixels(9.0), 12.0);
         }},
        {"an anisotropic mapping marks the key, so its fonts never mix with the device's",
         [](FontWorld& w) {
             w.dc.mapping_mode_push();
             w.dc.mapping_mode_anisotropic();
             ASSERT_TRUE(w.dc.anisotropic_get());
             w.dc.font_push(arial(10.0, FONT_BOLD), false);
             const String& key = w.dc.font_cache_top().newest->key;
             EXPECT_EQ(std::string(key.data, static_cast<size_t>(key.length)), "Arial~10.00~129D1");
             w.dc.font_pop();
             w.dc.mapping_mode_pop();
             EXPECT_FALSE(w.dc.anisotropic_get());
         }},
        {"without an HDC nothing is pushed, a pop does nothing and the height is -1",
         [](FontWorld&) {
             DeviceContext dc;
             EXPECT_EQ(dc.font_push(arial(), true), nullptr);
             dc.font_pop();
             EXPECT_EQ(dc.font_depth(), 0);
             EXPECT_EQ(dc.font_height(arial()), -1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FontWorld w;
        row.check(w);
        EXPECT_EQ(w.dc.font_depth(), 0) << "every push was popped";
    }
}

TEST(Font, CopyingAFontDataEndsTheProgram)
{
    EXPECT_DEATH(
        {
            FontData a;
            FontData b(a);
        },
        "");
}

// The system's drawing objects, taken until none is left, and given back.
class ExhaustedObjects {
public:
    ExhaustedObjects()
    {
        for (int i = 0; i < 70000; ++i) {
            const HBRUSH b = pf_create_solid_brush(0x102030);
            if (!b)
                break;
            held.push_back(b);
        }
    }
    ~ExhaustedObjects()
    {
        for (HBRUSH b : held)
            pf_delete_object(b);
    }
    std::vector<HBRUSH> held;
};

// The platform's tick count held at one moment.
uint32_t g_standing_tick = 0;
uint32_t standing_ticks() { return g_standing_tick; }

// The process-wide font cache without the fonts earlier cases left idle,
// and a clock that stands still for as long as it lives. A failed font
// purges the fonts idle for more than 10 s; were there any, their objects
// would come free and the font be made after all, so whether it fails
// would hang on how long the cases before took. With the clock standing
// no font comes of age meanwhile.
class NoIdleFonts {
public:
    NoIdleFonts()
    {
        g_standing_tick = pf_tick_count() + 10001;
        previous_ = pf_tick_source_set(standing_ticks);
        font_cache_purge();
    }
    ~NoIdleFonts() { pf_tick_source_set(previous_); }
    NoIdleFonts(const NoIdleFonts&) = delete;
    NoIdleFonts& operator=(const NoIdleFonts&) = delete;

private:
    pf_tick_source previous_ = nullptr;
};

TEST(Font, TrimmingAfterAFailedFontKeepsWhatAnOpenPushNames)
{
    NoIdleFonts no_idle;
    FontWorld w;
    // A, the oldest entry, is named by the open push of B.
    FontData* a = w.dc.font_push(arial(9.0), true);
    FontData* b = w.dc.font_push(arial(9.5), true);
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(w.dc.font_push(arial(10.0 + i), true));
        w.dc.font_pop();
    }
    ASSERT_EQ(w.dc.font_cache_top().count, 42);
    ASSERT_EQ(&w.dc.font_cache_top().oldest->value, a);

    {
        ExhaustedObjects exhausted;
        ASSERT_FALSE(exhausted.held.empty());
        FontData* failed = w.dc.font_push(arial(77.0), true);
        ASSERT_NE(failed, nullptr) << "a font that cannot be made is still pushed";
        EXPECT_TRUE(failed->resource && !failed->resource->handle);
        EXPECT_FALSE(failed->loaded);
        EXPECT_EQ(w.dc.font_cache_top().count, 32) << "trimmed, the oldest entry kept since B's push names it";
        w.dc.font_pop();
    }
    // A survived the trim: popping B makes it current again.
    EXPECT_EQ(w.dc.font_data_get(), b);
    w.dc.font_pop();
    EXPECT_EQ(w.dc.font_data_get(), a);
    EXPECT_TRUE(a->descriptor == arial(9.0));
    w.dc.font_pop();
}

// A font a context could not make while the system was out of objects is
// made on its next push once it can be, and its metrics loaded then.
TEST(Font, AFontThatFailedIsMadeOnItsNextPush)
{
    NoIdleFonts no_idle;
    FontWorld w;
    {
        ExhaustedObjects exhausted;
        ASSERT_FALSE(exhausted.held.empty());
        FontData* failed = w.dc.font_push(arial(61.0), true);
        ASSERT_NE(failed, nullptr);
        EXPECT_TRUE(failed->resource && !failed->resource->handle);
        w.dc.font_pop();
    }
    FontData* made = w.dc.font_push(arial(61.0), true);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->resource && made->resource->handle) << "the failure was kept";
    EXPECT_TRUE(made->loaded);
    EXPECT_GT(made->height, 0);
    EXPECT_EQ(made->resource->use_count, 1) << "one use for the one entry naming it";
    EXPECT_STREQ(logfont_of(made).face_name, "Arial");
    w.dc.font_pop();
}

TEST(Font, EmptiedCachesAreForgottenByOpenPushes)
{
    FontWorld w;
    ASSERT_TRUE(w.dc.font_push(arial(9.0), true));
    ASSERT_TRUE(w.dc.font_push(arial(10.0), true));
    // Binding another HDC empties the cache the open pushes name; their pops
    // must not touch the entries that went.
    MemoryDc other;
    w.dc.hdc_set(other.dc);
    w.dc.font_pop();
    w.dc.font_pop();
    EXPECT_EQ(w.dc.font_data_get(), nullptr);
    EXPECT_EQ(w.dc.font_depth(), 0);
}

TEST(Font, CachesMoveBetweenContextsWhole)
{
    FontWorld w;
    FontData* mine = w.dc.font_push(arial(), true);
    w.dc.font_pop();
    DeviceContext buffer;
    buffer.hdc_set(w.hdc());
    w.dc.font_caches_swap(buffer);
    EXPECT_EQ(buffer.font_data_get(), mine);
    EXPECT_EQ(buffer.font_push(arial(), true), mine) << "the window's fonts serve the buffer";
    buffer.font_pop();
    EXPECT_EQ(w.dc.font_data_get(), nullptr);
    w.dc.font_caches_swap(buffer);
    EXPECT_EQ(w.dc.font_data_get(), mine);
    buffer.hdc_detach();

    // A control's own cache pushed for a paint and taken back after.
    FontCache* own = new FontCache;
    w.dc.font_cache_push(own);
    EXPECT_EQ(w.dc.font_cache_level_count(), 2);
    FontData* in_own = w.dc.font_push(arial(13.0), true);
    w.dc.font_pop();
    FontCache* taken = w.dc.font_cache_take();
    EXPECT_EQ(taken, own);
    EXPECT_EQ(taken->count, 1);
    EXPECT_EQ(&taken->newest->value, in_own);
    EXPECT_EQ(w.dc.font_cache_take(), nullptr) << "the last cache stays";
    delete taken;
}

} // namespace
} // namespace kx
