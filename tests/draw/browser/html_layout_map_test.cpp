// The layout map: indexes to points and back, tree places, selections and
// their text, over documents that stress each part of the map.

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_layout_map.h"
#include "draw/browser/kx_html_tree_edit.h"
#include "draw/browser/kx_html_view.h"

#include "tests/draw/draw_world.h"
#include "tests/draw/font_world.h"
#include "tests/support/pixel_golden.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

class HtmlLayoutMapTest : public ::testing::Test {
protected:
    DrawWorld world;
};

} // namespace

TEST_F(HtmlLayoutMapTest, EveryCaretPlaceRoundTripsThroughItsPoint)
{
    const struct {
        const char* note;
        const char* html;
        const char* text; // the map's text
        int width;
    } cases[] = {
        {"a combining mark stays with its letter", "<p>cafe\xcc\x81 ok</p>", "cafe\xcc\x81 ok", 300},
        {"a right-to-left word", "<p>ab \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d cd</p>",
         "ab \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d cd", 300},
        {"an empty paragraph between two holds a place", "<p>one</p><p></p><p>two</p>", "one\n\ntwo", 300},
        {"the line after a trailing break holds a place", "<p>one<br></p><p>two</p>", "one\n\ntwo", 300},
        {"an image-only line", "<p>top</p><p><img src=\"data:,\" width=\"30\" height=\"20\"></p><p>end</p>",
         "top\n\xef\xbf\xbc\nend", 300},
        {"a wrapped link", "<p><a href=\"https://x.test/\">alpha beta gamma delta epsilon zeta</a></p>",
         "alpha beta gamma delta epsilon zeta", 80},
        {"a character beyond the BMP", "<p>x\xf0\x9f\x98\x80y</p>", "x\xf0\x9f\x98\x80y", 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        HtmlView view;
        view.load(c.html);
        view.layout(c.width);
        const HtmlLayoutMap& map = view.layout_map();
        EXPECT_EQ(utf8(map.text), c.text);
        ASSERT_FALSE(map.lines.empty());
        for (int32_t i = 0; i <= map.size(); ++i) {
            if (!map.caret_place(i))
                continue;
            int32_t x = 0;
            int32_t y = 0;
            int32_t h = 0;
            ASSERT_TRUE(map.point_of(i, x, y, &h)) << i;
            // A line feed between blocks is the end of the block before.
            if (i < map.size() && map.text[static_cast<size_t>(i)] == u'\n' && map.run_at(i) >= 0 &&
                map.runs[static_cast<size_t>(map.run_at(i))].first > i)
                continue;
            // Where a right-to-left run meets a left-to-right one, two
            // places share one point: either answers.
            const int32_t back = map.index_at(x, y + h / 2);
            int32_t bx = -1;
            int32_t by = -1;
            map.point_of(back, bx, by);
            EXPECT_TRUE(back == i || (bx == x && by == y)) << "index " << i << " at " << x << "," << y << " gave " << back;
        }
    }
}

TEST_F(HtmlLayoutMapTest, CombiningMarksAndSurrogatesAreNoCaretPlaces)
{
    HtmlView view;
    view.load("<p>e\xcc\x81x\xf0\x9f\x98\x80</p>");
    view.layout(300);
    const HtmlLayoutMap& map = view.layout_map();
    ASSERT_EQ(map.size(), 5);
    const bool places[] = {true, false, true, true, false, true};
    for (int32_t i = 0; i <= 5; ++i)
        EXPECT_EQ(map.caret_place(i), places[i]) << i;
    EXPECT_EQ(map.caret_floor(1), 0);
    EXPECT_EQ(map.caret_floor(4), 3);
}

TEST_F(HtmlLayoutMapTest, WrappedLinesAreSeparateLinesOfOneBlock)
{
    HtmlView view;
    view.load("<p style=\"margin:0\">alpha beta gamma delta epsilon zeta</p>");
    view.layout(80);
    const HtmlLayoutMap& map = view.layout_map();
    ASSERT_GE(map.lines.size(), 2u);
    for (size_t i = 1; i < map.lines.size(); ++i)
        EXPECT_GE(map.lines[i].top, map.lines[i - 1].bottom - 1);
    // No line feed inside one block.
    EXPECT_EQ(map.text.find(u'\n'), std::u16string::npos);
    // A point right of a line's end reaches the end of its last word (the
    // blank where it wraps has no width).
    const HtmlMapLine& first = map.lines[0];
    int32_t last_word = first.first_run;
    for (int32_t k = first.first_run; k < first.first_run + first.run_count; ++k)
        if (map.runs[static_cast<size_t>(k)].width > 0)
            last_word = k;
    const HtmlMapRun& last = map.runs[static_cast<size_t>(last_word)];
    const int32_t at = map.index_at(10000, first.top + 1);
    EXPECT_EQ(at, last.first + last.count);
    // The next line starts after the blank.
    EXPECT_EQ(map.text[static_cast<size_t>(at)], u' ');
    EXPECT_EQ(map.index_at(0, map.lines[1].top + 1), at + 1);
}

TEST_F(HtmlLayoutMapTest, IndexesReachTheTreesTextNodesAndBack)
{
    HtmlView view;
    view.load("<p>Hello <b>bold  world</b> end</p>");
    view.layout(400);
    const HtmlLayoutMap& map = view.layout_map();
    EXPECT_EQ(utf8(map.text), "Hello bold world end");
    const HtmlDocTree& tree = view.tree();
    const struct {
        const char* note;
        int32_t index;
        const char* node_text; // the text node it falls in
        int32_t offset;
    } cases[] = {
        {"first character", 0, "Hello ", 0},
        {"inside the first word", 3, "Hello ", 3},
        {"start of the bold text", 6, "bold  world", 0},
        {"inside the bold's second word", 12, "bold  world", 7},
        {"after the bold", 17, " end", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        int32_t node = -1;
        int32_t offset = -1;
        ASSERT_TRUE(map.node_of(c.index, node, offset));
        ASSERT_GE(node, 0);
        EXPECT_EQ(tree.nodes[static_cast<size_t>(node)].text, c.node_text);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(map.index_of(node, offset), c.index);
    }
}

TEST_F(HtmlLayoutMapTest, HitsReachTextAndSelectionsReadAndPaint)
{
    HtmlView view;
    view.load("<body style=\"margin:0\"><p style=\"margin:0\">first line</p>"
              "<p style=\"margin:0\">second <a href=\"https://x.test/\">link</a></p></body>");
    view.layout(300);
    const HtmlLayoutMap& map = view.layout_map();
    ASSERT_EQ(map.lines.size(), 2u);
    // A point inside "line" reaches the text, not only the paragraph.
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(map.point_of(7, x, y));
    int vx = 0;
    int vy = 0;
    view.document_to_view(x + 1, y + 2, vx, vy);
    const int32_t at = view.index_at(vx, vy);
    EXPECT_TRUE(at == 7 || at == 8) << at;
    const HtmlViewHit hit = view.hit(vx, vy);
    EXPECT_EQ(hit.index, at);
    ASSERT_GE(hit.text_node, 0);
    EXPECT_EQ(view.tree().nodes[static_cast<size_t>(hit.text_node)].text, "first line");
    EXPECT_EQ(hit.text_offset, at);

    view.selection_set(6, 17);
    EXPECT_EQ(utf8(view.selection_text()), "line\nsecond");
    view.selection_set(17, 6); // backwards: the same text
    EXPECT_EQ(utf8(view.selection_text()), "line\nsecond");
    view.select_all();
    EXPECT_EQ(utf8(view.selection_text()), "first line\nsecond link");

    // Painted after the document: the selected part differs from the
    // unselected picture, the rest does not.
    test_pixels::Surface plain(300, 60);
    test_pixels::Surface selected(300, 60);
    PfRect clip;
    clip.right = 300;
    clip.bottom = 60;
    view.selection_set(0, 0);
    view.draw(plain.dc(), 0, 0, clip);
    view.selection_set(0, 5);
    view.draw(selected.dc(), 0, 0, clip);
    const HtmlMapLine& line = map.lines[0];
    int changed_inside = 0;
    int changed_outside = 0;
    int32_t end_x = 0;
    int32_t end_y = 0;
    map.point_of(5, end_x, end_y);
    for (int py = 0; py < 60; ++py)
        for (int px = 0; px < 300; ++px) {
            if (plain.pixel(px, py) == selected.pixel(px, py))
                continue;
            if (py >= line.top && py < line.bottom && px <= end_x)
                ++changed_inside;
            else
                ++changed_outside;
        }
    EXPECT_GT(changed_inside, 0);
    EXPECT_EQ(changed_outside, 0);

    // A new load clears the selection.
    view.load("<p>other</p>");
    view.layout(300);
    EXPECT_TRUE(view.selection_empty());
}

TEST_F(HtmlLayoutMapTest, WordsAreFoundAroundAnIndex)
{
    HtmlView view;
    view.load("<p>one two-three four</p>");
    view.layout(400);
    const HtmlLayoutMap& map = view.layout_map();
    const struct {
        int32_t index, start, end;
    } cases[] = {{0, 0, 3}, {5, 4, 7}, {9, 8, 13}, {16, 14, 18}};
    for (const auto& c : cases) {
        int32_t s = -1;
        int32_t e = -1;
        map.word_at(c.index, s, e);
        EXPECT_EQ(s, c.start) << c.index;
        EXPECT_EQ(e, c.end) << c.index;
    }
}

TEST_F(HtmlLayoutMapTest, TreeCaretPlacesReachMapIndexesAndBack)
{
    // Every caret place of the tree shows at one index of the map, in the
    // same order, and the index leads back to it: text, an empty
    // paragraph, the line after a trailing break, a picture, an empty
    // list item and a right-to-left paragraph (logical order).
    HtmlView view;
    view.load("<p>ab</p><p></p><p>c<br></p><p>d<img src=\"data:,\" width=\"20\" height=\"10\">e</p>"
              "<ul><li></li></ul><p dir=\"rtl\">\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d</p>");
    view.layout(300);
    const HtmlLayoutMap& map = view.layout_map();
    const HtmlDocTree& tree = view.tree();
    HtmlTreeUnits units(tree);
    ASSERT_EQ(units.place_count(), 17);
    int32_t last = -1;
    for (int32_t place = 0; place < units.place_count(); ++place) {
        SCOPED_TRACE(place);
        const int32_t index = html_map_index_of(map, tree, units.pointer_at(place));
        ASSERT_GE(index, 0);
        EXPECT_GT(index, last);
        last = index;
        HtmlTreePointer back;
        ASSERT_TRUE(html_map_pointer_of(map, tree, index, back));
        EXPECT_EQ(units.place_of(back), place);
    }
}

TEST_F(HtmlLayoutMapTest, ATreePlaceStaysInsideItsTextWhereTheEngineShowsOtherCharacters)
{
    // The engine shows U+009B as U+203A (Windows-1252's character), one
    // more byte in UTF-8 than the tree holds: the end of the run is still
    // the end of the node's text, and that place maps back into the run.
    HtmlView view;
    view.load("<p>a\xc2\x9b" "b</p>");
    view.layout(300);
    const HtmlLayoutMap& map = view.layout_map();
    ASSERT_EQ(map.size(), 3);
    int32_t node = -1;
    int32_t offset = 0;
    ASSERT_TRUE(map.node_of(3, node, offset));
    EXPECT_EQ(offset, 4);
    const int32_t back = map.index_of(node, offset);
    EXPECT_GE(back, 2);
    EXPECT_LE(back, 3);
}
