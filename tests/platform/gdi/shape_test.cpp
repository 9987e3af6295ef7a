// Printable ASCII is mapped character by character, without HarfBuzz, in
// faces where no lookup can act on it: the glyphs and advances must be the
// ones full shaping gives, in every installed family the client offers, and
// in a face whose lookups do act on ASCII the text is still shaped in full.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/gdi/pf_gdi_font_internal.h"
#include "platform/gdi/pf_gdi_internal.h"
#include "tests/platform/gdi/support/font_reference.h"

namespace kx {
namespace {

using namespace font_test;
using namespace kx::gdi;

// What one HarfBuzz call with GDI's features gives, as the full path does.
std::vector<ShapedGlyph> shaped_in_full(FontInstance& in, const std::u16string& text) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(in.hb, buffer, kGdiFeatures, kGdiFeatureCount);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    std::vector<ShapedGlyph> out;
    for (unsigned i = 0; i < n; ++i) {
        ShapedGlyph g;
        g.glyph = info[i].codepoint;
        g.cluster = info[i].cluster;
        g.x_advance = pos[i].x_advance;
        g.x_offset = pos[i].x_offset;
        g.y_offset = pos[i].y_offset;
        out.push_back(g);
    }
    hb_buffer_destroy(buffer);
    return out;
}

TEST(GdiShape, AsciiMappedDirectlyMatchesFullShaping) {
    std::u16string every;
    for (char16_t c = 0x20; c <= 0x7E; ++c) every += c;
    const std::vector<std::u16string> texts = {
        every, u"office fjord ffl Th -- ... 'quote' \"quote\" 1/2 a:b", u"Line 143 of a long help topic.", u"i", u" "};
    for (const char* face : {"Arial", "Times New Roman", "Courier New", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
                             "Noto Sans", "Noto Serif"}) {
        for (int32_t height : {-13, -74}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
            HDC dc = pf_create_compatible_dc(0);
            HFONT font = font_make(face, height);
            HGDIOBJ old = pf_select_object(dc, font);
            Dc* d = dc_get(dc);
            ASSERT_NE(d, nullptr);
            FontInstance* in = font_instance(*dc_font(*d), *d);
            ASSERT_NE(in, nullptr);
            for (const std::u16string& text : texts) {
                ShapedText ours;
                text_shape(*in, text.data(), text.size(), false, ours);
                const std::vector<ShapedGlyph> full = shaped_in_full(*in, text);
                ASSERT_EQ(ours.glyphs.size(), full.size());
                std::vector<int32_t> advances(text.size(), 0);
                for (size_t i = 0; i < full.size(); ++i) {
                    EXPECT_EQ(ours.glyphs[i].glyph, full[i].glyph) << i;
                    EXPECT_EQ(ours.glyphs[i].cluster, full[i].cluster) << i;
                    EXPECT_EQ(ours.glyphs[i].x_advance, full[i].x_advance) << i;
                    EXPECT_EQ(ours.glyphs[i].x_offset, full[i].x_offset) << i;
                    EXPECT_EQ(ours.glyphs[i].y_offset, full[i].y_offset) << i;
                    advances[full[i].cluster] += full[i].x_advance;
                }
                EXPECT_EQ(ours.advances, advances);
            }
            pf_select_object(dc, old);
            pf_delete_object(font);
            pf_delete_dc(dc);
        }
    }
}

}  // namespace
}  // namespace kx
