// A font's kerning pairs are read the first time a pair is needed, not when
// its metrics are loaded: what is measured with them is the same as when
// they were read at once from the device the font was pushed on, whatever
// that device has selected since; a scaled mapping reads them at once in
// its own units; a reset font reads none.

#include "draw/kx_font.h"

#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "system/gdi/kx_font_cache.h"
#include "tests/draw/font_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

FontDescriptor face(const char* name, double size, uint32_t style = 0) { return FontDescriptor(name, style, size); }

// The pairs of the font selected in hdc, as the platform gives them there.
std::vector<PfKerningPair> pairs_on(HDC hdc)
{
    const uint32_t n = pf_get_kerning_pairs_w(hdc, 0, nullptr);
    std::vector<PfKerningPair> pairs(n);
    if (n)
        pairs.resize(pf_get_kerning_pairs_w(hdc, n, pairs.data()));
    return pairs;
}

// The 8-bit width of text from the tables and the platform's pairs.
int width_with(const FontData* f, const std::vector<PfKerningPair>& pairs, const std::string& text)
{
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto a = static_cast<uint8_t>(text[i]);
        width += f->advance[a];
        if (i + 1 < text.size())
            for (const PfKerningPair& p : pairs)
                if (p.first == a && p.second == static_cast<uint8_t>(text[i + 1]))
                    width += p.amount;
    }
    return width;
}

TEST(FontKerningLazy, MeasuresAsThePairsReadAtOnceWould)
{
    const std::string texts[] = {"AVATAR", "To Wa, Ty. LT", "Yo! P.", "AV"};
    const struct {
        const char* face;
        double size;
        uint32_t style;
    } fonts[] = {{"Arial", 10.0, 0}, {"Arial", 20.0, 0}, {"Arial", 9.0, FONT_BOLD}, {"Arial", 14.0, FONT_ITALIC},
                 {"Times New Roman", 12.0, 0}, {"DejaVu Sans", 11.0, 0}};
    for (const auto& font : fonts) {
        SCOPED_TRACE(std::string(font.face) + " " + std::to_string(font.size) + " style " +
                     std::to_string(font.style));
        FontWorld w;
        FontData* f = w.dc.font_push(face(font.face, font.size, font.style), true);
        ASSERT_TRUE(f && f->loaded);
        EXPECT_TRUE(f->kerning_pending) << "loading the metrics reads no pairs";
        EXPECT_EQ(f->kerning.count, 0);
        const std::vector<PfKerningPair> pairs = pairs_on(w.hdc());
        // Another font on the device before the first pair is asked for:
        // the pairs are still this font's.
        FontData* other = w.dc.font_push(face("Courier New", 30.0), true);
        ASSERT_TRUE(other);
        for (const std::string& text : texts) {
            EXPECT_EQ(f->text_width(text.c_str(), int(text.size())), width_with(f, pairs, text)) << text;
            std::vector<int> widths(text.size());
            int overhang = 0;
            int total = f->advances(text.c_str(), int(text.size()), widths.data(), &overhang);
            std::u16string wide(text.begin(), text.end());
            std::vector<int> widths_w(text.size());
            EXPECT_EQ(f->advances_w(wide.c_str(), int(wide.size()), widths_w.data(), &overhang, w.hdc()), total);
            EXPECT_EQ(widths_w, widths) << text;
            EXPECT_EQ(f->text_width_w(wide.c_str(), int(wide.size()), w.hdc()), f->text_width(text.c_str(), int(text.size())));
        }
        EXPECT_FALSE(f->kerning_pending);
        int stored = 0;
        for (const PfKerningPair& p : pairs) {
            EXPECT_EQ(f->kerning_get(p.first, p.second), p.amount) << char(p.first) << char(p.second);
            stored += p.amount != 0;
        }
        EXPECT_EQ(f->kerning.count, stored) << "every non-zero pair, nothing else";
        w.dc.font_pop();
        w.dc.font_pop();
    }
}

TEST(FontKerningLazy, ArialKernsAVAfterTheLazyRead)
{
    // The pairs are really there: a pending table that never loaded would
    // pass the comparison above for a font without pairs.
    FontWorld w;
    FontData* f = w.dc.font_push(face("Arial", 20.0), true);
    ASSERT_TRUE(f);
    EXPECT_LT(f->kerning_get('A', 'V'), 0);
    EXPECT_GT(f->kerning.count, 0);
    w.dc.font_pop();
}

TEST(FontKerningLazy, AScaledMappingReadsItsPairsAtOnceInItsUnits)
{
    FontWorld w;
    w.dc.mapping_mode_push();
    w.dc.twips_mapping_set();
    FontData* f = w.dc.font_push(face("Arial", 20.0), true);
    ASSERT_TRUE(f && f->loaded);
    EXPECT_FALSE(f->kerning_pending);
    const std::vector<PfKerningPair> pairs = pairs_on(w.hdc());
    ASSERT_FALSE(pairs.empty());
    for (const PfKerningPair& p : pairs)
        EXPECT_EQ(f->kerning_get(p.first, p.second), p.amount);
    w.dc.font_pop();
    w.dc.mapping_mode_pop();
}

TEST(FontKerningLazy, NoKerningAndResetFontsReadNone)
{
    FontWorld w;
    FontData* plain = w.dc.font_push(face("Arial", 20.0, FONT_NO_KERNING), true);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->kerning_pending);
    EXPECT_EQ(plain->kerning_get('A', 'V'), 0);
    EXPECT_EQ(plain->kerning.count, 0);
    w.dc.font_pop();

    FontData* f = w.dc.font_push(face("Arial", 21.0), true);
    ASSERT_TRUE(f && f->kerning_pending);
    f->reset();
    EXPECT_FALSE(f->kerning_pending) << "the font's use is given back: nothing left to read from";
    EXPECT_EQ(f->kerning_get('A', 'V'), 0);
    w.dc.font_pop();
}

} // namespace
} // namespace kx
