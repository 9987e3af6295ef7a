// A laid-out topic painted through its Rendition on a headless surface, in
// the real fonts (Liberation Sans stands for Arial): every shape kind, a
// bordered table with cell backgrounds and a bullet list, at 96 and 144
// dots per inch, against golden pictures within a tolerance.

#include "qdf_listing.h"

#include "tests/support/surface_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace kx;

namespace {

const char qdf_pixels_source[] =
    "\\il10\\ir10\\b+ Shapes\\b\n"
    "\\pen1,\"0,0,255\",0\\brush1,\"0,200,0\"\\block10,30,40,50\\rect50,30,80,50\\line90,30,120,50"
    "\\ellipse130,30,160,50\\oval170,30,200,50\\circle220,40,10\\disk250,40,10\\sety60 "
    "inline \\disk5 and \\block-20,8 end\n"
    "\\list1 first item\\li second \\colorf\"200,0,0\" red\\colorf\"0,0,0\"\\list0\n"
    "\\table\"border=2;bcolor='0,0,128';dividerx=1;dividery=1;padding=2;nc=2\" "
    "\\cellb\"255,255,200\" Name\\tc Value\\tc\\tr \\cellb\"220,220,255\" mail\\tc 42\\tc\\tend"
    "\\link\"topic:1\" a link\\link\n";

void qdf_pixels_at(int dpi, const char* golden)
{
    SurfaceWorld w(300, 220, 0xFFFFFF, dpi);
    MemoryStream source;
    source.data.set(qdf_pixels_source, static_cast<int>(sizeof qdf_pixels_source - 1));
    QDFDocument doc;
    doc.source = &source;
    doc.layout_device = &w.dc;
    ASSERT_TRUE(doc.compile_source());
    doc.layout_width = 300;
    ASSERT_TRUE(doc.topic_layout(0, false));
    Rendition& page = doc.topics.at(0)->page;
    ASSERT_GT(page.count, 20);
    page.paint(&w.dc);
    EXPECT_TRUE(test_pixels::matches_golden(w.surface, test_pixels::golden_path(golden), 48, 120));
}

} // namespace

TEST(QdfLayoutPixels, EveryKindAt96Dpi) { qdf_pixels_at(96, "qdf/golden/layout_96.png"); }

TEST(QdfLayoutPixels, EveryKindAt144Dpi) { qdf_pixels_at(144, "qdf/golden/layout_144.png"); }

TEST(QdfLayoutPixels, LiberationSansAdvances)
{
    // Arial resolves to Liberation Sans; at 10 points and 96 dpi (13
    // pixels) hb-shape gives "Mail folder" the unhinted advances
    // 11 7 3 3 4 4 7 3 7 7 4 (60 pixels). The layout takes the font data's
    // hinted widths, which may each be a pixel narrower.
    SurfaceWorld w(200, 40, 0xFFFFFF, 96);
    MemoryStream source;
    source.data.set("\\il0 Mail folder", 16);
    QDFDocument doc;
    doc.source = &source;
    doc.layout_device = &w.dc;
    ASSERT_TRUE(doc.compile_source());
    doc.layout_width = 400;
    ASSERT_TRUE(doc.topic_layout(0, false));
    const Rendition& page = doc.topics.at(0)->page;
    static const int hb[] = {11, 7, 3, 3, 4, 4, 7, 3, 7, 7, 4};
    std::vector<int> advances;
    int total = 0;
    for (int i = 0; i < page.count; ++i) {
        const Artifact* a = page.at(i);
        if (a->kind != ARTIFACT_TEXT)
            continue;
        for (int k = 0; k < a->advances.count; ++k) {
            advances.push_back(*a->advances.at(k));
            total += *a->advances.at(k);
        }
        EXPECT_EQ(a->rect.right - a->rect.left + 1, Rendition::text_x(*a, a->advances.count));
    }
    ASSERT_EQ(advances.size(), 11u);
    for (size_t k = 0; k < 11; ++k)
        EXPECT_LE(std::abs(advances[k] - hb[k]), 1) << "character " << k;
    EXPECT_NEAR(total, 60, 4);
}
