// Text in every script, as Windows' font linking and Uniscribe give every
// program: characters the selected face lacks draw in a face that has them
// (never the missing-glyph box), measuring agrees with drawing, and
// right-to-left runs are put in display order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "tests/platform/gdi/support/font_reference.h"

namespace kx {
namespace {

using namespace font_test;

// A subject line's worth of each script the client meets.
struct Sample {
    const char* note;
    std::u16string text;
};
const std::vector<Sample>& samples() {
    static const std::vector<Sample> list = {
        {"Chinese", u"\u4E2D\u6587\u90AE\u4EF6"},
        {"Japanese", u"\u3053\u3093\u306B\u3061\u306F\u30E1\u30FC\u30EB"},
        {"Korean", u"\uC548\uB155\uD558\uC138\uC694"},
        {"Arabic", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"},
        {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {"Hindi", u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E"},
        {"Thai", u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
        {"Greek and Cyrillic", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u041F\u0440\u0438\u0432\u0435\u0442"},
        {"emoji", u"\U0001F600\U0001F4E7\u2764\uFE0F"},
    };
    return list;
}

// An Arial canvas, black text on white.
struct TextCanvas : Canvas {
    HFONT font;
    HGDIOBJ old_font;
    TextCanvas(int32_t w, int32_t h, int32_t height = -20) : Canvas(w, h), font(font_make("Arial", height)) {
        old_font = pf_select_object(dc, font);
        pf_set_bk_mode(dc, PF_TRANSPARENT);
        pf_set_text_color(dc, 0);
    }
    ~TextCanvas() {
        pf_select_object(dc, old_font);
        pf_delete_object(font);
    }
    std::vector<COLORREF> pixels() const {
        std::vector<COLORREF> all;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) all.push_back(at(x, y));
        return all;
    }
    int32_t extent(const std::u16string& t) const {
        PfSize size{};
        pf_get_text_extent_point32_w(dc, t.data(), int32_t(t.size()), &size);
        return size.cx;
    }
};

// The code points of a text, each as its UTF-16 units.
std::vector<std::u16string> characters(const std::u16string& text) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t n = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n - 1;
    }
    return out;
}

TEST(GdiScripts, CharactersTheFaceLacksDrawInAFaceThatHasThem) {
    // What Arial draws for a character no installed face has: its
    // missing-glyph box.
    TextCanvas box(40, 40);
    const std::u16string none = u"\U0010FFFD";
    ASSERT_TRUE(pf_text_out_w(box.dc, 4, 4, none.data(), int32_t(none.size())));
    ASSERT_LT(ink_box(box, 0xFFFFFF).left, box.width);
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.note);
        for (const std::u16string& c : characters(s.text)) {
            if (c == u" " || c == u"\uFE0F") continue;
            SCOPED_TRACE(int(c[0]));
            TextCanvas one(40, 40);
            ASSERT_TRUE(pf_text_out_w(one.dc, 4, 4, c.data(), int32_t(c.size())));
            EXPECT_LT(ink_box(one, 0xFFFFFF).left, one.width) << "no ink";
            EXPECT_FALSE(one.pixels() == box.pixels()) << "the missing-glyph box";
        }
    }
}

TEST(GdiScripts, MeasuringAgreesWithDrawing) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.note);
        TextCanvas c(400, 60);
        const std::u16string& t = s.text;
        int32_t cx = c.extent(t);
        EXPECT_GT(cx, int32_t(characters(t).size()) * 4);
        // The extent is the sum of the per-character extents the ex form
        // gives, and each unit's width as the characters fit.
        std::vector<int32_t> dx(t.size());
        PfSize size{};
        int32_t fit = 0;
        ASSERT_TRUE(pf_get_text_extent_ex_point_w(c.dc, t.data(), int32_t(t.size()), 10000, &fit, dx.data(), &size));
        EXPECT_EQ(size.cx, cx);
        EXPECT_EQ(dx.back(), cx);
        EXPECT_EQ(fit, int32_t(t.size()));
        // The ink stays within the measured box (a glyph may overhang its
        // advance by a pixel or two at either end).
        const int32_t x = 20;
        ASSERT_TRUE(pf_text_out_w(c.dc, x, 10, t.data(), int32_t(t.size())));
        PfRect ink = ink_box(c, 0xFFFFFF);
        ASSERT_LT(ink.left, ink.right);
        EXPECT_GE(ink.left, x - 3);
        EXPECT_LE(ink.right, x + cx + 3);
        EXPECT_GT(ink.right - ink.left, cx / 2);
    }
    // A single character the face lacks measures the same one way and the
    // other: its width as GetCharWidth32W and GetTextExtentPoint32W give it.
    TextCanvas c(10, 10);
    for (char16_t ch : {u'\u4E2D', u'\u05E9', u'\u0928'}) {
        SCOPED_TRACE(int(ch));
        int32_t width = 0;
        ASSERT_TRUE(pf_get_char_width32_w(c.dc, ch, ch, &width));
        EXPECT_EQ(width, c.extent(std::u16string(1, ch)));
        EXPECT_GT(width, 4);
    }
}

TEST(GdiScripts, RightToLeftRunsReadRightToLeft) {
    // Each row: the text in logical order, whether the paragraph reads
    // right to left (ETO_RTLREADING), and the same characters in display
    // order, left to right.
    struct Case {
        const char* note;
        std::u16string text;
        bool rtl_reading;
        std::u16string visual;
    };
    const Case cases[] = {
        {"Hebrew after Latin", u"A\u05D0\u05D1", false, u"A\u05D1\u05D0"},
        {"digits stay in order", u"\u05D0 12", false, u"12 \u05D0"},
        {"Latin inside Hebrew", u"\u05D0\u05D1 AB \u05D2", false, u"\u05D1\u05D0 AB \u05D2"},
        {"Latin inside a Hebrew paragraph", u"\u05D0\u05D1 AB \u05D2", true, u"\u05D2 AB \u05D1\u05D0"},
        {"right-to-left paragraph", u"A!", true, u"!A"},
        {"left-to-right paragraph", u"A!", false, u"A!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        TextCanvas whole(200, 40);
        uint32_t options = k.rtl_reading ? PF_ETO_RTLREADING : 0;
        ASSERT_TRUE(pf_ext_text_out_w(whole.dc, 10, 8, options, nullptr, k.text.data(), uint32_t(k.text.size()), nullptr));
        // The display order drawn one character at a time: nothing left to
        // reorder.
        TextCanvas parts(200, 40);
        int32_t x = 10;
        for (char16_t ch : k.visual) {
            ASSERT_TRUE(pf_text_out_w(parts.dc, x, 8, &ch, 1));
            x += parts.extent(std::u16string(1, ch));
        }
        EXPECT_TRUE(whole.pixels() == parts.pixels());
        EXPECT_EQ(whole.extent(k.text), x - 10);
    }
}

TEST(GdiScripts, EmojiDrawInColour) {
    TextCanvas c(80, 50, -32);
    const std::u16string face = u"\U0001F600";
    ASSERT_TRUE(pf_text_out_w(c.dc, 4, 4, face.data(), int32_t(face.size())));
    int coloured = 0;
    for (COLORREF p : c.pixels()) {
        int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
    }
    // Black text would draw grey at most: colour comes from the emoji face.
    EXPECT_GT(coloured, 100);
}

}  // namespace
}  // namespace kx
