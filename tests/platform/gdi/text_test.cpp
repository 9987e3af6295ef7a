// Text output: where ExtTextOut puts the ink, what it fills and clips, and
// how alignment, explicit advances, the current position, rotation and 8-bit
// text behave. Expected places come from the font's own ABC widths and
// metrics; the checks look at boxes of ink, never at snapshots.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/support/font_reference.h"

namespace kx {
namespace {

using namespace font_test;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;

// A canvas with an Arial font selected, black text on a transparent
// background.
struct TextCanvas : Canvas {
    HFONT font = 0;
    HGDIOBJ old_font = 0;
    PfTextMetricA tm;
    TextCanvas(int32_t w, int32_t h, HFONT f) : Canvas(w, h), font(f) {
        old_font = pf_select_object(dc, font);
        pf_get_text_metrics_a(dc, &tm);
        pf_set_bk_mode(dc, PF_TRANSPARENT);
        pf_set_text_color(dc, 0);
    }
    ~TextCanvas() {
        pf_select_object(dc, old_font);
        pf_delete_object(font);
    }
    PfAbc abc(char16_t c) const {
        PfAbc out;
        pf_get_char_abc_widths_w(dc, c, c, &out);
        return out;
    }
    int32_t extent(const std::u16string& text) const {
        PfSize size;
        pf_get_text_extent_point32_w(dc, text.data(), int32_t(text.size()), &size);
        return size.cx;
    }
};

bool inside(const PfRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(GdiText, OpaqueRectangleIsBackgroundOutsideTheInk) {
    TextCanvas c(60, 32, font_make("Arial", -20));
    pf_set_bk_color(c.dc, kRed);
    PfRect rect{2, 2, 50, 30};
    ASSERT_TRUE(pf_ext_text_out_w(c.dc, 5, 3, PF_ETO_OPAQUE, &rect, u"Hi", 2, nullptr));
    PfRect ink = ink_box(c, kRed, kWhite);
    ASSERT_LT(ink.left, ink.right);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            COLORREF p = c.at(x, y);
            if (!inside(rect, x, y)) {
                EXPECT_EQ(p, kWhite) << x << "," << y;
            } else if (!inside(ink, x, y)) {
                EXPECT_EQ(p, kRed) << x << "," << y;
            }
        }
    // The text stands on its baseline, one ascent below the top.
    EXPECT_EQ(ink.bottom, 3 + c.tm.ascent);
    EXPECT_NEAR(ink.left, 5 + c.abc('H').a, 1);
    // An opaque rectangle with no text is only the fill.
    Canvas empty(8, 8);
    pf_set_bk_color(empty.dc, kGreen);
    PfRect small{1, 1, 4, 3};
    ASSERT_TRUE(pf_ext_text_out_w(empty.dc, 0, 0, PF_ETO_OPAQUE, &small, nullptr, 0, nullptr));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(empty.at(x, y), inside(small, x, y) ? kGreen : kWhite);
}

TEST(GdiText, ClippedTextStaysInTheRectangle) {
    for (uint32_t options : {PF_ETO_CLIPPED, PF_ETO_CLIPPED | PF_ETO_OPAQUE}) {
        TextCanvas c(60, 40, font_make("Arial", -24));
        pf_set_bk_color(c.dc, kRed);
        PfRect rect{6, 8, 30, 22};
        ASSERT_TRUE(pf_ext_text_out_w(c.dc, 0, 0, options, &rect, u"WWWW", 4, nullptr));
        PfRect ink = ink_box(c, kRed, kWhite);
        EXPECT_LT(ink.left, ink.right);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                if (!inside(rect, x, y)) {
                    EXPECT_EQ(c.at(x, y), kWhite) << x << "," << y;
                }
            }
    }
    // Without ETO_CLIPPED the same text runs past the rectangle.
    TextCanvas c(60, 40, font_make("Arial", -24));
    PfRect rect{6, 8, 30, 22};
    ASSERT_TRUE(pf_ext_text_out_w(c.dc, 0, 0, 0, &rect, u"WWWW", 4, nullptr));
    PfRect ink = ink_box(c, kWhite);
    EXPECT_LT(ink.left, rect.left);
    EXPECT_GT(ink.right, rect.right);
}

TEST(GdiText, AlignmentPlacesTheTextAboutThePoint) {
    struct Case {
        uint32_t align;
        int horizontal;  // 0 left, 1 right, 2 centre
        int vertical;    // 0 top, 1 bottom, 2 baseline
    };
    const Case cases[] = {
        {PF_TA_LEFT | PF_TA_TOP, 0, 0},      {PF_TA_RIGHT | PF_TA_TOP, 1, 0},    {PF_TA_CENTER | PF_TA_TOP, 2, 0},
        {PF_TA_LEFT | PF_TA_BOTTOM, 0, 1},   {PF_TA_RIGHT | PF_TA_BASELINE, 1, 2}, {PF_TA_CENTER | PF_TA_BASELINE, 2, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.align);
        TextCanvas c(100, 80, font_make("Arial", -22));
        const int32_t x = 50, y = 40;
        EXPECT_EQ(pf_set_text_align(c.dc, k.align), 0u);
        ASSERT_TRUE(pf_text_out_w(c.dc, x, y, u"HH", 2));
        int32_t w = c.extent(u"HH");
        PfAbc h = c.abc('H');
        int32_t start = k.horizontal == 0 ? x : k.horizontal == 1 ? x - w : x - w / 2;
        int32_t baseline = k.vertical == 0 ? y + c.tm.ascent : k.vertical == 1 ? y - c.tm.descent : y;
        PfRect ink = ink_box(c, kWhite);
        EXPECT_NEAR(ink.left, start + h.a, 1);
        EXPECT_NEAR(ink.right, start + w - h.c, 1);
        EXPECT_EQ(ink.bottom, baseline);
    }
}

TEST(GdiText, OpaqueModeFillsTheCell) {
    TextCanvas c(60, 36, font_make("Arial", -18));
    pf_set_bk_mode(c.dc, PF_OPAQUE);
    pf_set_bk_color(c.dc, kGreen);
    ASSERT_TRUE(pf_text_out_a(c.dc, 4, 5, "Hi!", 3));
    PfRect cell{4, 5, 4 + c.extent(u"Hi!"), 5 + c.tm.height};
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            COLORREF p = c.at(x, y);
            if (inside(cell, x, y)) {
                EXPECT_NE(p, kWhite) << x << "," << y;
            } else {
                EXPECT_EQ(p, kWhite) << x << "," << y;
            }
        }
    // The cell's corners carry no ink: pure background.
    EXPECT_EQ(c.at(cell.left, cell.top), kGreen);
    EXPECT_EQ(c.at(cell.right - 1, cell.bottom - 1), kGreen);
}

// Columns holding ink, as runs [start, end).
std::vector<std::pair<int32_t, int32_t>> ink_runs(const Canvas& c) {
    std::vector<std::pair<int32_t, int32_t>> runs;
    bool in = false;
    for (int32_t x = 0; x < c.width; ++x) {
        bool any = false;
        for (int32_t y = 0; y < c.height && !any; ++y) any = c.at(x, y) != kWhite;
        if (any && !in) runs.push_back({x, x});
        if (!any && in) runs.back().second = x;
        in = any;
    }
    if (in) runs.back().second = c.width;
    return runs;
}

TEST(GdiText, ExplicitAdvancesPlaceEachCharacter) {
    TextCanvas c(120, 30, font_make("Arial", -20));
    const int32_t dx[] = {31, 17, 5};
    ASSERT_TRUE(pf_ext_text_out_w(c.dc, 3, 2, 0, nullptr, u"III", 3, dx));
    auto runs = ink_runs(c);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].first - runs[0].first, 31);
    EXPECT_EQ(runs[2].first - runs[1].first, 17);
    // In 8-bit text as well, and scaled by the mapping.
    TextCanvas s(120, 30, font_make("Arial", -10));
    pf_set_map_mode(s.dc, PF_MM_ANISOTROPIC);
    pf_set_window_ext_ex(s.dc, 1, 1, nullptr);
    pf_set_viewport_ext_ex(s.dc, 2, 2, nullptr);
    ASSERT_TRUE(pf_ext_text_out_a(s.dc, 1, 1, 0, nullptr, "III", 3, dx));
    pf_set_map_mode(s.dc, PF_MM_TEXT);  // read back in device pixels
    runs = ink_runs(s);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].first - runs[0].first, 62);
    EXPECT_EQ(runs[2].first - runs[1].first, 34);
}

TEST(GdiText, CurrentPositionMovesPastTheText) {
    TextCanvas c(100, 30, font_make("Arial", -16));
    int32_t w = c.extent(u"ab");
    pf_set_text_align(c.dc, PF_TA_UPDATECP);
    pf_move_to_ex(c.dc, 10, 5, nullptr);
    ASSERT_TRUE(pf_text_out_w(c.dc, 70, 20, u"ab", 2));  // the point is ignored
    PfPoint cp;
    pf_get_current_position_ex(c.dc, &cp);
    EXPECT_EQ(cp, (PfPoint{10 + w, 5}));
    EXPECT_LT(ink_box(c, kWhite).right, 10 + w + 2);
    pf_set_text_align(c.dc, PF_TA_UPDATECP | PF_TA_RIGHT);
    ASSERT_TRUE(pf_text_out_w(c.dc, 0, 0, u"ab", 2));
    pf_get_current_position_ex(c.dc, &cp);
    EXPECT_EQ(cp, (PfPoint{10, 5}));
    pf_set_text_align(c.dc, PF_TA_UPDATECP | PF_TA_CENTER);
    ASSERT_TRUE(pf_text_out_w(c.dc, 0, 0, u"ab", 2));
    pf_get_current_position_ex(c.dc, &cp);
    EXPECT_EQ(cp, (PfPoint{10, 5}));
}

TEST(GdiText, EightBitTextIsWindows1252) {
    TextCanvas a(40, 30, font_make("Arial", -20));
    TextCanvas w(40, 30, font_make("Arial", -20));
    ASSERT_TRUE(pf_ext_text_out_a(a.dc, 4, 2, 0, nullptr, "\x80\x9C", 2, nullptr));
    ASSERT_TRUE(pf_ext_text_out_w(w.dc, 4, 2, 0, nullptr, u"\u20AC\u0153", 2, nullptr));
    PfRect ink = ink_box(a, kWhite);
    EXPECT_LT(ink.left, ink.right);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(a.at(x, y), w.at(x, y)) << x << "," << y;
}

TEST(GdiText, UnderlineAndStrikeOutSpanTheText) {
    for (bool underline : {true, false}) {
        SCOPED_TRACE(underline);
        HFONT font = pf_create_font_a(-20, 0, 0, 0, 400, 0, underline ? 1 : 0, underline ? 0 : 1, 0, 0, 0,
                                      PF_NONANTIALIASED_QUALITY, 0, "Arial");
        TextCanvas c(80, 30, font);
        ASSERT_TRUE(pf_text_out_w(c.dc, 7, 2, u"o o", 3));
        int32_t w = c.extent(u"o o");
        // The line runs the whole advance, so it sets the ink's ends.
        PfRect ink = ink_box(c, kWhite);
        EXPECT_EQ(ink.left, 7);
        EXPECT_EQ(ink.right, 7 + w);
        int32_t row = underline ? ink.bottom - 1 : -1;
        if (!underline) {
            // The stroke crosses the gap between the two letters.
            int32_t gap = 7 + c.extent(u"o") + 1;
            for (int32_t y = 0; y < c.height && row < 0; ++y)
                if (c.at(gap, y) != kWhite) row = y;
        }
        ASSERT_GE(row, 0);
        for (int32_t x = 7; x < 7 + w; ++x) EXPECT_EQ(c.at(x, row), 0u) << x;
        EXPECT_EQ(underline, row >= 2 + c.tm.ascent);
    }
}

TEST(GdiText, EscapementTurnsTheText) {
    for (int32_t escapement : {900, 2700}) {
        SCOPED_TRACE(escapement);
        HFONT font = pf_create_font_a(-20, 0, escapement, escapement, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        TextCanvas c(80, 90, font);
        pf_set_text_align(c.dc, PF_TA_BASELINE);
        const int32_t x = 40, y = 45;
        ASSERT_TRUE(pf_text_out_w(c.dc, x, y, u"HH", 2));
        int32_t w = c.extent(u"HH");
        PfAbc h = c.abc('H');
        PfRect ink = ink_box(c, kWhite);
        if (escapement == 900) {
            // Reading upwards: the baseline is the ink's right edge.
            EXPECT_EQ(ink.right, x);
            EXPECT_NEAR(ink.bottom, y - h.a, 1);
            EXPECT_NEAR(ink.top, y - (w - h.c), 1);
        } else {
            EXPECT_EQ(ink.left, x);
            EXPECT_NEAR(ink.top, y + h.a, 1);
            EXPECT_NEAR(ink.bottom, y + (w - h.c), 1);
        }
    }
}

// Text collected in a path is the same shape wherever it stands on the
// surface: no glyph is left out for lying far from the surface's origin.
TEST(GdiText, TextInAPathKeepsEveryGlyphWhereverItStands) {
    const std::u16string text = u"Mail and news";
    auto filled = [&](int32_t x, int32_t y) {
        TextCanvas c(640, 360, font_make("Arial", -24, PF_FW_BOLD));
        pf_select_object(c.dc, pf_get_stock_object(PF_NULL_PEN));
        pf_select_object(c.dc, pf_get_stock_object(PF_BLACK_BRUSH));
        EXPECT_TRUE(pf_begin_path(c.dc));
        EXPECT_TRUE(pf_text_out_w(c.dc, x, y, text.data(), int32_t(text.size())));
        EXPECT_TRUE(pf_end_path(c.dc));
        EXPECT_TRUE(pf_fill_path(c.dc));
        PfRect ink = ink_box(c, kWhite);
        int32_t inked = 0;
        for (int32_t yy = 0; yy < c.height; ++yy)
            for (int32_t xx = 0; xx < c.width; ++xx) inked += c.at(xx, yy) != kWhite;
        pf_select_object(c.dc, pf_get_stock_object(PF_BLACK_PEN));
        pf_select_object(c.dc, pf_get_stock_object(PF_WHITE_BRUSH));
        return std::make_pair(PfRect{ink.left - x, ink.top - y, ink.right - x, ink.bottom - y}, inked);
    };
    const auto [near, near_ink] = filled(2, 2);
    ASSERT_GT(near_ink, 200);
    struct Row {
        int32_t x, y;
        const char* note;
    };
    const Row rows[] = {
        {250, 20, "across, on the first rows"},
        {20, 200, "down, at the left edge"},
        {420, 320, "near the far corner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const auto [box, inked] = filled(row.x, row.y);
        EXPECT_EQ(inked, near_ink);
        EXPECT_EQ(box.left, near.left);
        EXPECT_EQ(box.top, near.top);
        EXPECT_EQ(box.right, near.right);
        EXPECT_EQ(box.bottom, near.bottom);
    }
}

TEST(GdiText, InformationContextsDoNotDraw) {
    HDC ic = pf_create_display_ic();
    pf_last_error_set(0);
    EXPECT_FALSE(pf_text_out_w(ic, 0, 0, u"x", 1));
    EXPECT_NE(pf_last_error(), 0u);
    pf_delete_dc(ic);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_text_out_a(0x4321, 0, 0, "x", 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace kx
