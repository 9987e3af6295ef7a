// A measured width is the width drawn: text in Latin, CJK, Arabic, Hebrew
// and an emoji is measured through FontData and drawn through the device
// context's text output on a memory DC, and the ink's bounding box must
// span the measured advance less the side bearings at its ends: within a
// pixel where FontData knows the bearing (the 8-bit table), within two
// where it does not (a character beyond it, or the end of a right-to-left
// run, whose first character is drawn rightmost).

#include "draw/kx_font.h"

#include "tests/draw/font_world.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

struct InkRow {
    const char* note;
    const char16_t* text;
    const char* face;
    uint32_t style;
    uint32_t flags;     // how it is drawn
    bool shaped;        // measured through the platform's shaping
};

TEST(TextInk, MeasuredWidthIsTheWidthDrawn)
{
    const InkRow rows[] = {
        {"Latin, kerned pairs, drawn with the font's advances", u"AVAWAY To Wave, Tomorrow", "Arial", 0,
         TEXT_NO_CLIP | TEXT_ADVANCES, false},
        {"Latin without kerning, drawn as the platform lays it out", u"Hello, wide World", "Arial",
         FONT_NO_KERNING, TEXT_NO_CLIP, false},
        {"Latin accents beyond the 8-bit table", u"\u0141\u00F3d\u017A \u0160\u00E9\u00E8\u0151", "Arial", 0,
         TEXT_NO_CLIP | TEXT_ADVANCES, false},
        {"CJK from a fallback face", u"\u4F1A\u8BAE\u8BB0\u5F55\u3002\u6765\u4FE1", "Arial", 0,
         TEXT_NO_CLIP | TEXT_ADVANCES, false},
        {"Arabic, joined and right to left", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
         "Arial", 0, TEXT_NO_CLIP | TEXT_ADVANCES, true},
        {"Arabic drawn without advances", u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645",
         "Arial", 0, TEXT_NO_CLIP, true},
        {"Hebrew, right to left", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", "Arial", 0,
         TEXT_NO_CLIP | TEXT_ADVANCES, true},
        {"an emoji between words", u"Hi \U0001F600 there", "Arial", 0, TEXT_NO_CLIP | TEXT_ADVANCES, false},
        {"Devanagari clusters", u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E",
         "Arial", 0, TEXT_NO_CLIP | TEXT_ADVANCES, true},
        {"mixed Latin and Arabic", u"Re: \u0645\u0631\u062D\u0628\u0627 AV", "Arial", 0,
         TEXT_NO_CLIP | TEXT_ADVANCES, true},
    };
    for (const InkRow& row : rows) {
        SCOPED_TRACE(row.note);
        FontWorld w(420, 60);
        FontData* f = w.dc.font_push(FontDescriptor(row.face, row.style, 14.0), true);
        ASSERT_TRUE(f && f->loaded);
        const int n = static_cast<int>(std::u16string(row.text).size());
        EXPECT_EQ(text_needs_shaping(row.text, n), row.shaped);
        const int width = f->text_width_w(row.text, n, w.hdc());
        ASSERT_GT(width, 0);

        const int x0 = 20;
        ASSERT_TRUE(w.dc.text_draw_w(Rect(x0, 10, x0, 10), row.text, row.flags, n));
        const Rect ink = w.ink();
        ASSERT_LE(ink.left, ink.right) << "something was drawn";
        // Side bearings of the first and last characters, where known.
        const AbcWidths first = f->abc_widths_get(row.text[0], w.hdc());
        const AbcWidths last = f->abc_widths_get(row.text[n - 1], w.hdc());
        const int expected_left = x0 + first.a;
        const int expected_right = x0 + width - last.c - 1;
        const int left_slack = row.text[0] < 128 && !row.shaped ? 1 : 2;
        const int right_slack = row.text[n - 1] < 128 && !row.shaped ? 1 : 2;
        EXPECT_NEAR(ink.left, expected_left, left_slack) << "measured " << width;
        EXPECT_NEAR(ink.right, expected_right, right_slack)
            << "measured " << width << ", ink " << ink.right - ink.left + 1;
        if (row.shaped) {
            // The advances handed to the platform are its own: the drawing
            // is the one it makes unaided.
            w.surface.fill(0xFFFFFF);
            ASSERT_TRUE(w.dc.text_draw_w(Rect(x0, 10, x0, 10), row.text, TEXT_NO_CLIP, n));
            const Rect unaided = w.ink();
            EXPECT_EQ(unaided.left, ink.left);
            EXPECT_EQ(unaided.right, ink.right);
        }
        w.dc.font_pop();
    }
}

TEST(TextInk, ShapedTextHasThePlatformsAdvances)
{
    FontWorld w;
    FontData* f = w.dc.font_push(FontDescriptor("Arial", 0, 12.0), true);
    ASSERT_TRUE(f);
    const char16_t arabic[] = u"\u0645\u0631\u062D\u0628\u0627";
    int widths[5] = {};
    const int total = f->advances_w(arabic, 5, widths, nullptr, w.hdc());
    int sum = 0;
    for (int v : widths)
        sum += v;
    EXPECT_EQ(total, sum);
    EXPECT_EQ(total, w.dc.text_extent_w(arabic, 5).width) << "the extent shaping gives";
    // Measured letter by letter the joined word would come out wider.
    int isolated = 0;
    for (char16_t c : std::u16string(arabic))
        isolated += f->char_advance_get(c, w.hdc());
    EXPECT_NE(isolated, total);
    w.dc.font_pop();
}

} // namespace
} // namespace kx
