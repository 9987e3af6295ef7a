// Lines of Hebrew and Arabic, alone and with Latin inside, show their
// words in the order the `fribidi` command gives for the same line: drawn
// by text output (as a table cell is), by a laid-out TextLayout (as the
// viewer's header lines are) and by the HTML view. Left-to-right lines draw
// as before.

#include "draw/browser/kx_html_view.h"
#include "draw/kx_text_layout.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "tests/draw/draw_world.h"
#include "tests/draw/font_world.h"
#include "tests/support/fribidi_order.h"
#include "tests/support/pixel_golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kx {
namespace {

using test_support::fribidi_visual_stretches;
using test_support::fribidi_visual_words;

struct Line {
    const char* note;
    std::u16string text;
};

const std::vector<Line>& lines()
{
    static const std::vector<Line> all = {
        {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1"},
        {"Arabic", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                   u"\u0627\u0644\u062C\u0645\u064A\u0644"},
        {"Latin inside Hebrew", u"\u05E9\u05DC\u05D5\u05DD Hello World \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1"},
        {"Latin and digits inside Arabic", u"\u0645\u0631\u062D\u0628\u0627 Ostrel 2026 "
                                           u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        {"Hebrew with a full stop", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD."},
        {"Hebrew inside Latin", u"Re: \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD again"},
        {"Latin", u"Re: the quarterly report (draft 2)"},
    };
    return all;
}

const FontDescriptor k_font("Arial", FONT_NO_KERNING, 11.0);

// The line in fribidi's order: each stretch that reads one way drawn on
// its own, one after another from x.
void draw_reference(FontWorld& w, const std::u16string& text, int x, int y)
{
    const std::vector<test_support::VisualStretch> stretches = fribidi_visual_stretches(text);
    ASSERT_FALSE(stretches.empty()) << "the fribidi command (package libfribidi-bin) answers";
    ASSERT_TRUE(w.dc.font_push(k_font, true));
    for (const auto& s : stretches) {
        const uint32_t options = s.rtl ? PF_ETO_RTLREADING : 0;
        ASSERT_TRUE(pf_ext_text_out_w(w.hdc(), x, y, options, nullptr, s.text.data(),
                                      static_cast<uint32_t>(s.text.size()), nullptr));
        PfSize size{};
        pf_get_text_extent_point32_w(w.hdc(), s.text.data(), static_cast<int32_t>(s.text.size()), &size);
        x += size.cx;
    }
    w.dc.font_pop();
}

int differing(const FontWorld& a, const FontWorld& b, int width, int height)
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            n += a.surface.pixel(x, y) != b.surface.pixel(x, y) ? 1 : 0;
    return n;
}

TEST(TextReadingOrder, TextOutputShowsFribidisOrder)
{
    for (const Line& l : lines()) {
        SCOPED_TRACE(l.note);
        FontWorld drawn(600, 30);
        FontWorld expected(600, 30);
        ASSERT_TRUE(drawn.dc.font_push(k_font, true));
        // As a table draws a cell: placed in a rectangle and clipped to it.
        ASSERT_TRUE(drawn.dc.text_draw_w(Rect(4, 4, 590, 28), l.text.c_str(), 0, static_cast<int>(l.text.size())));
        drawn.dc.font_pop();
        draw_reference(expected, l.text, 4, 4);
        EXPECT_GT(drawn.ink().right, 4) << "something was drawn";
        EXPECT_EQ(differing(drawn, expected, 600, 30), 0);
    }
}

TEST(TextReadingOrder, ALaidOutLineShowsFribidisOrder)
{
    for (const Line& l : lines()) {
        SCOPED_TRACE(l.note);
        FontWorld drawn(600, 40);
        FontWorld expected(600, 40);
        TextLayout t;
        t.char_size = 2;
        t.dc_set(&drawn.dc);
        t.width_set(580);
        t.text_set_w(l.text.c_str());
        t.font_set(k_font);
        ASSERT_EQ(t.line_count(), 1);
        t.draw(&drawn.dc, 4, 4);
        draw_reference(expected, l.text, 4, 4 + t.line_top);
        EXPECT_GT(drawn.ink().right, 4) << "something was drawn";
        EXPECT_EQ(differing(drawn, expected, 600, 40), 0);
    }
}

// The HTML view places each word itself: the words of a paragraph's line,
// read left to right by where they stand, are fribidi's words.
TEST(TextReadingOrder, HtmlWordsStandInFribidisOrder)
{
    DrawWorld world;
    for (const Line& l : lines()) {
        SCOPED_TRACE(l.note);
        HtmlView view;
        view.load("<p style=\"margin:0\">" + utf8(l.text) + "</p>");
        view.layout(900);
        const HtmlLayoutMap& map = view.layout_map();
        ASSERT_EQ(map.lines.size(), 1u);
        std::vector<const HtmlMapRun*> words;
        for (const HtmlMapRun& r : map.runs)
            if (!r.space && r.count > 0)
                words.push_back(&r);
        std::sort(words.begin(), words.end(), [](const HtmlMapRun* a, const HtmlMapRun* b) { return a->x < b->x; });
        std::vector<std::u16string> shown;
        for (const HtmlMapRun* r : words)
            shown.push_back(map.text.substr(static_cast<size_t>(r->first), static_cast<size_t>(r->count)));
        const std::vector<std::u16string> expected = fribidi_visual_words(l.text);
        ASSERT_FALSE(expected.empty()) << "the fribidi command (package libfribidi-bin) answers";
        EXPECT_TRUE(shown == expected);
    }
}

// Inside a word the line's direction holds: on a right-to-left line a
// full stop after the last Hebrew word stands at that word's left, the
// line's left end, as fribidi puts it; on a left-to-right line it stays
// on the right.
TEST(TextReadingOrder, HtmlPunctuationTakesTheLinesDirection)
{
    DrawWorld world;
    struct Case {
        const char* note;
        const char* html;
        bool stop_leftmost;
    };
    const Case cases[] = {
        {"a Hebrew paragraph", "<p style=\"margin:0\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D.</p>",
         true},
        {"a paragraph with dir=rtl", "<p dir=rtl style=\"margin:0\">\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D.</p>", true},
        {"a Latin paragraph ending in Hebrew", "<p style=\"margin:0\">Re: \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D.</p>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        HtmlView view;
        view.load(c.html);
        test_pixels::Surface surface(320, 40);
        view.layout(surface.width());
        PfRect clip;
        clip.right = surface.width();
        clip.bottom = surface.height();
        view.draw(surface.dc(), 0, 0, clip);
        int left = surface.width(), right = -1, top = surface.height(), bottom = -1;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                if (surface.pixel(x, y) != 0xFFFFFF) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "something was drawn";
        // The highest ink of a column pair at an end of the line: a full
        // stop sits on the baseline, letters reach far above it.
        auto end_top = [&](int x0) {
            for (int y = 0; y < surface.height(); ++y)
                for (int x = x0; x <= x0 + 1; ++x)
                    if (surface.pixel(x, y) != 0xFFFFFF)
                        return y;
            return surface.height();
        };
        const int middle = (top + bottom) / 2;
        EXPECT_EQ(end_top(left) > middle, c.stop_leftmost) << "the line's left end";
        EXPECT_EQ(end_top(right - 1) > middle, !c.stop_leftmost) << "the line's right end";
    }
}

} // namespace
} // namespace kx
