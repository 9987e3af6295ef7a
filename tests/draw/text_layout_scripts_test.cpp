// A TextLayout with real fonts in several scripts: caret positions and x
// turn into each other for every position (Latin, combining marks, emoji,
// CJK, Arabic, Hebrew) and never fall inside a character; the advances of
// Liberation Sans agree with hb-shape with kerning on and off; a laid-out
// line draws exactly what text output draws for the same text; and broken
// UTF-16 lays out and draws without harm.

#include "draw/kx_text_layout.h"

#include "tests/draw/font_world.h"
#include "tests/draw/text_layout_metrics.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kx {
namespace {

using test_support::command_output;

struct DrawnRun {
    int units;
    int x;
};
std::vector<DrawnRun> g_drawn;
void record_run(int32_t units, int32_t x) { g_drawn.push_back({units, x}); }

struct Script {
    const char* note;
    std::u16string text;
};

const std::vector<Script>& scripts()
{
    static const std::vector<Script> all = {
        {"Latin", u"The quick brown fox jumps over the lazy dog; AVAWAY To Tomorrow."},
        {"combining marks", u"e\u0301te\u0301 cafe\u0301 n\u0303o a\u0308b\u0308c\u0308 x\u0323\u0307 done"},
        {"emoji surrogate pairs", u"smile \U0001F600 party \U0001F389 thumbs \U0001F44D\U0001F3FD flag "
                                  u"\U0001F1EB\U0001F1F7 family \U0001F468\u200D\U0001F469\u200D\U0001F467 end"},
        {"CJK", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3092\u6298\u308A\u8FD4\u3057\u3066"
                u"\u8868\u793A\u3057\u307E\u3059\u3002\u4E2D\u6587\u6587\u672C\u6D4B\u8BD5\u3002"},
        {"Arabic", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0647\u0630\u0627 "
                   u"\u0646\u0635 \u0639\u0631\u0628\u064A \u0644\u0627 \u0644\u0644\u0627\u062E\u062A\u0628\u0627"
                   u"\u0631"},
        {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4 \u05D8\u05E7\u05E1\u05D8 "
                   u"\u05D1\u05E2\u05D1\u05E8\u05D9\u05EA abc 123"},
    };
    return all;
}

void setup_w(TextLayout& t, DeviceContext& dc, const std::u16string& text, int width)
{
    t.char_size = 2;
    t.dc_set(&dc);
    t.width_set(width);
    t.text_set_w(text.c_str());
}

// The positions where a character starts on the line, and its end.
std::vector<int> caret_stops(TextLayout& t, int line)
{
    std::vector<int> stops;
    const TextBoxLine* l = t.lines.get(line);
    for (int p = l->start; p < l->start + l->length; p += t.char_units(p))
        stops.push_back(p);
    stops.push_back(l->start + l->length);
    return stops;
}

TEST(TextLayoutScripts, CaretPositionsAndXTurnIntoEachOther)
{
    FontWorld w;
    for (const Script& s : scripts()) {
        for (int width : {120, 2000}) {
            SCOPED_TRACE(std::string(s.note) + " at width " + std::to_string(width));
            TextLayout t;
            setup_w(t, w.dc, s.text, width);
            const int lines = t.line_count();
            ASSERT_GT(lines, 0);
            if (width == 120) {
                EXPECT_GT(lines, 1) << "the text wraps";
            }
            int covered = 0;
            for (int line = 0; line < lines; ++line) {
                const std::vector<int> stops = caret_stops(t, line);
                for (int p : stops) {
                    const int x = t.x_in_line(p, line);
                    EXPECT_EQ(t.position_at_x(line, x), p) << "line " << line << " position " << p << " x " << x;
                }
                // Every x on the line lands on a character's start or the
                // line's end, never inside a character.
                const int right = t.lines.get(line)->width;
                for (int x = -3; x <= right + 3; ++x) {
                    const int p = t.position_at_x(line, x);
                    EXPECT_TRUE(std::find(stops.begin(), stops.end(), p) != stops.end())
                        << "x " << x << " gives " << p;
                }
                covered += t.lines.get(line)->consumed;
            }
            EXPECT_EQ(covered, t.length_chars()) << "the lines cover the text";
        }
    }
}

TEST(TextLayoutScripts, AdvancesAgreeWithHbShape)
{
    if (command_output("command -v hb-shape").empty() || command_output("command -v fc-match").empty())
        GTEST_SKIP() << "hb-shape or fc-match missing (scripts/setup.sh --test)";
    const std::string file = command_output("fc-match -f '%{file}' 'Liberation Sans'");
    ASSERT_FALSE(file.empty());
    const std::string line = "AVAWAY To Tomorrow, Wave: LT P. Ta Va Yo";
    for (uint32_t style : {0u, FONT_NO_KERNING}) {
        for (double size : {10.0, 14.0, 24.0}) {
            SCOPED_TRACE((style ? "kerning off at " : "kerning on at ") + std::to_string(size));
            FontWorld w;
            FontData* f = w.dc.font_push(FontDescriptor("Arial", style, size), true);
            ASSERT_TRUE(f && f->loaded);
            const int ppem = f->height - f->internal_leading;
            w.dc.font_pop();
            const std::string out =
                command_output("hb-shape --no-glyph-names --font-size=" + std::to_string(ppem) + " --features='" +
                               (style ? "-kern,-liga" : "-liga") + "' '" + file + "' '" + line + "'");
            const std::string plain = command_output("hb-shape --no-glyph-names --font-size=" + std::to_string(ppem) +
                                                     " --features='-kern,-liga' '" + file + "' '" + line + "'");
            std::vector<int> expected, unkerned;
            for (size_t at = 0; (at = out.find('+', at)) != std::string::npos;)
                expected.push_back(std::atoi(out.c_str() + ++at));
            for (size_t at = 0; (at = plain.find('+', at)) != std::string::npos;)
                unkerned.push_back(std::atoi(plain.c_str() + ++at));
            ASSERT_EQ(expected.size(), line.size());
            ASSERT_EQ(unkerned.size(), line.size());
            // A pair is kerned only when its second character is above the
            // blank: "T " keeps its plain widths.
            for (size_t i = 0; i + 1 < line.size(); ++i)
                if (line[i + 1] == ' ')
                    expected[i] = unkerned[i];

            for (int char_size : {1, 2}) {
                SCOPED_TRACE(char_size == 1 ? "8-bit" : "UTF-16");
                TextLayout t;
                t.char_size = char_size;
                t.dc_set(&w.dc);
                t.width_set(5000);
                t.font_set(FontDescriptor("Arial", style, size));
                if (char_size == 1) {
                    t.text_set(line.c_str());
                } else {
                    const std::u16string wide(line.begin(), line.end());
                    t.text_set_w(wide.c_str());
                }
                ASSERT_EQ(t.line_count(), 1);
                EXPECT_EQ(advances_of(t), expected);
            }
        }
    }
}

// The text laid out and drawn by the layout, and the same text drawn by
// text output in one call, give the same pixels: the stored advances are
// the ones drawing uses.
TEST(TextLayoutScripts, ALineDrawsWhatTextOutputDraws)
{
    for (const Script& s : scripts()) {
        SCOPED_TRACE(s.note);
        FontWorld a(900, 40);
        FontWorld b(900, 40);
        // GDI draws simple scripts without kerning: the layout's Latin
        // is compared without it too.
        const FontDescriptor font("Arial", FONT_NO_KERNING, 11.0);
        TextLayout t;
        setup_w(t, a.dc, s.text, 880);
        t.font_set(font);
        ASSERT_EQ(t.line_count(), 1);
        t.draw(&a.dc, 4, 4);

        int sum = 0;
        for (int i = 0; i < t.advances.count; ++i)
            sum += *t.advances.at(i);
        ASSERT_TRUE(b.dc.font_push(font, true));
        EXPECT_EQ(sum, b.dc.text_extent_w(s.text.c_str(), static_cast<int>(s.text.size())).width)
            << "the measured width is the width text output draws";
        b.dc.text_draw_w_advances(4, 4 + t.line_top, s.text.c_str(), Rect(0, 0, 0, 0), TEXT_NO_CLIP,
                                  static_cast<int>(s.text.size()), nullptr);
        b.dc.font_pop();

        // The layout clips to its text area, which starts at x 4: ink that
        // hangs left of it (a final Arabic letter's tail) is cut there.
        int differ = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 4; x < 900; ++x)
                differ += a.surface.pixel(x, y) != b.surface.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differ, 0);
        EXPECT_GT(a.ink().right, 4) << "something was drawn";
        EXPECT_LE(a.ink().right, 4 + t.lines.get(0)->width + 2) << "no ink beyond the measured width";
    }
}

// A fixed-pitch font holds Latin in its cells, but CJK and emoji come
// from a fallback font at their own width: the layout measures those as
// text output draws them, so nothing overlaps.
TEST(TextLayoutScripts, AFixedPitchLineMeasuresFallbackCharactersAsDrawn)
{
    const std::u16string text = u"<p>\u4E2D\u6587\u7684\u6BB5\u843D</p> &amp; x";
    FontWorld a(900, 40);
    FontWorld b(900, 40);
    const FontDescriptor font("Courier New", 0, 11.0);
    TextLayout t;
    setup_w(t, a.dc, text, 880);
    t.font_set(font);
    ASSERT_EQ(t.line_count(), 1);
    t.draw(&a.dc, 4, 4);
    int sum = 0;
    for (int i = 0; i < t.advances.count; ++i)
        sum += *t.advances.at(i);
    ASSERT_TRUE(b.dc.font_push(font, true));
    ASSERT_GT(b.dc.font_data_get()->fixed_width, 0);
    EXPECT_EQ(sum, b.dc.text_extent_w(text.c_str(), static_cast<int>(text.size())).width);
    b.dc.text_draw_w_advances(4, 4 + t.line_top, text.c_str(), Rect(0, 0, 0, 0), TEXT_NO_CLIP,
                              static_cast<int>(text.size()), nullptr);
    b.dc.font_pop();
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 4; x < 900; ++x)
            differ += a.surface.pixel(x, y) != b.surface.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0);
    // Emoji are measured as drawn as well.
    const std::u16string emoji = u"mail \U0001F600\U0001F4E7 x";
    TextLayout e;
    setup_w(e, a.dc, emoji, 880);
    e.font_set(font);
    ASSERT_EQ(e.line_count(), 1);
    sum = 0;
    for (int i = 0; i < e.advances.count; ++i)
        sum += *e.advances.at(i);
    ASSERT_TRUE(b.dc.font_push(font, true));
    EXPECT_EQ(sum, b.dc.text_extent_w(emoji.c_str(), static_cast<int>(emoji.size())).width);
    b.dc.font_pop();
}

// A selection in the middle of a line cuts it into three runs, each put
// in display order by the platform on its own: the runs follow each other
// in stored order with no gap and no overlap, and every character is drawn
// once.
TEST(TextLayoutScripts, SelectedRunsTileTheLine)
{
    FontWorld w(900, 40);
    for (const Script& s : scripts()) {
        SCOPED_TRACE(s.note);
        TextLayout t;
        setup_w(t, w.dc, s.text, 880);
        ASSERT_EQ(t.line_count(), 1);
        const int n = t.length_chars();
        t.selection_set(n / 3, 2 * n / 3, -1, -1);
        g_drawn.clear();
        const TextRunObserver previous = text_run_observer_set(record_run);
        t.draw(&w.dc, 5, 5);
        text_run_observer_set(previous);
        // A line of left-to-right text is cut at the selection's ends; one
        // holding right-to-left text is drawn whole (its pieces would each
        // be reordered alone) and its selected part again, clipped.
        const bool rtl = s.note == std::string("Arabic") || s.note == std::string("Hebrew");
        ASSERT_GE(g_drawn.size(), rtl ? 2u : 3u);
        int p = 0;
        size_t runs = 0;
        int x = 5 + t.lines.get(0)->lead;
        for (const DrawnRun& run : g_drawn) {
            if (p >= n)
                break;
            EXPECT_EQ(run.x, x) << "the run from position " << p;
            for (int k = 0; k < run.units; ++k)
                x += *t.advances.at(p + k);
            p += run.units;
            ++runs;
        }
        EXPECT_EQ(p, n) << "every character drawn once";
        if (rtl) {
            EXPECT_EQ(runs, 1u) << "drawn whole";
        }
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += *t.advances.at(i);
        EXPECT_EQ(x, 5 + t.lines.get(0)->lead + sum) << "the last run ends where the line's advances end";
    }
}

TEST(TextLayoutScripts, BrokenUtf16CountsOneCharacterPerUnit)
{
    FontWorld w(400, 200);
    struct Row {
        const char* note;
        std::u16string text;
    };
    const Row rows[] = {
        {"a lone high surrogate", std::u16string(u"ab") + char16_t(0xD83D) + u"cd"},
        {"a lone low surrogate", std::u16string(u"ab") + char16_t(0xDE00) + u"cd"},
        {"a pair the wrong way round", std::u16string(u"a") + char16_t(0xDE00) + char16_t(0xD83D) + u"b"},
        {"a high surrogate at the end", std::u16string(u"abc") + char16_t(0xD83D)},
        {"zero units", std::u16string(u"a\0b\0\0c", 6)},
        {"noncharacters", std::u16string(u"a") + char16_t(0xFFFF) + char16_t(0xFFFE) + u"b"},
        {"marks with nothing to sit on", std::u16string(u"\u0301\u0301 \u0308x")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextLayout t;
        t.char_size = 2;
        t.dc_set(&w.dc);
        t.width_set(30);
        String s;
        s.set_w(row.text.data(), static_cast<int>(row.text.size()));
        t.text_assign(s);
        ASSERT_EQ(t.length_chars(), static_cast<int>(row.text.size()));
        ASSERT_GT(t.line_count(), 0);
        int covered = 0;
        for (int i = 0; i <= t.last_line; ++i)
            covered += t.lines.get(i)->consumed;
        EXPECT_EQ(covered, t.length_chars());
        for (size_t i = 0; i < row.text.size(); ++i) {
            const char16_t u = row.text[i];
            if (u == 0 || (u >= 0xD800 && u <= 0xDFFF)) {
                EXPECT_EQ(t.char_units(static_cast<int>(i)), 1) << "unit " << i;
            }
            EXPECT_GE(t.advance_at(static_cast<int>(i)), 0);
        }
        t.selection_set(1, 3, -1, -1);
        t.draw(&w.dc, 0, 0);
        t.position_at_x(0, 5);
    }
}

} // namespace
} // namespace kx
