// The rendition control headless, on a rendition of Latin, CJK and Arabic
// paragraphs recorded in twips: view to document units at two zooms, the
// click, drag, threshold and quick-release rules on the test clock, the
// three selection modes copied, a backward selection painted and copied as
// the forward one, search highlights, no rendition, the mode menu, the tick's
// auto-scroll and the diagnostics lines.

#include "dialogs/kx_rendition_control.h"

#include "draw/kx_device_context.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/controls/controls_world.h"
#include "tests/support/pixel_golden.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// At 96 dpi a pixel is 1440 / 96 = 15 twips, so a line is 20 pixels high and each byte 10 pixels
// wide. The pixel positions in the tests are worked out from these two numbers.
constexpr int32_t LINE = 300; // twips
constexpr int32_t ADVANCE = 150;

std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// One text run per line, a line break between; every byte ADVANCE wide.
void document_build(Rendition& r, const std::vector<std::string>& lines)
{
    // Emptied first because a test may rebuild the same rendition with other lines, as the
    // seven-inch case does.
    r.reset();
    int32_t y = 0;
    for (const std::string& line : lines) {
        // One advance for each byte, not each character: the three CJK characters are nine bytes
        // and so take 9 * 150 = 1350 twips.
        std::vector<int32_t> adv(line.size(), ADVANCE);
        // The rectangle's right and bottom are inclusive, hence the - 1: "Hello world" covers 0 to
        // 1649 across and 0 to 299 down, and the next line starts at 300.
        r.text_add(Rect(0, y, int32_t(line.size()) * ADVANCE - 1, y + LINE - 1), line.c_str(), int32_t(line.size()),
                   adv.data(), 0);
        // A break follows each run, so runs have even element indexes: line n is element 2 * n.
        // The search test relies on this when it expects hits in elements 2 and 6.
        r.line_break_add();
        y += LINE;
    }
}

// Offsets in the tests count bytes of these strings. In the last line the Arabic letters take
// bytes 0 to 9 and the space byte 10, so "arabic" is bytes 11 to 16.
const std::vector<std::string> LINES = {
    "Hello world",
    "second line line",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text",             // CJK
    "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 arabic words", // Arabic
};

// Holds a fresh document and control for each test. The helpers drive the control through its
// mouse entry points with points relative to its inner corner, and read results back through the
// clipboard, the selection text or painted pixels.
class RenditionControlTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        document_build(doc, LINES);
        c.rendition = &doc;
        put(c, Rect(0, 0, 399, 199));
        // Twips per pixel from the measuring context's own resolution, so that expected positions
        // follow the machine's dpi instead of assuming 96.
        scale = 1440.0 / measure_dc_get().dpi_x();
    }
    void TearDown() override
    {
        // The control is a member and outlives this call, so it is taken off its parent before the
        // base fixture tears its world down.
        c.parent_set(nullptr);
        ControlsTest::TearDown();
    }
    // A view point (pixels from the inner corner) in window coordinates.
    Point at(int vx, int vy) const { return Point(c.inner_rect().left + vx, c.inner_rect().top + vy); }
    // Flags of 0 mean the button going down; release() sends the same call with MOUSE_RELEASE and
    // MOUSE_CLICK. Neither touches the clock, so a test must advance g_clock between them to give
    // the press a duration.
    void press(int vx, int vy)
    {
        const Point p = at(vx, vy);
        c.mouse_button_deliver(p.x, p.y, 0);
    }
    void move(int vx, int vy)
    {
        const Point p = at(vx, vy);
        c.mouse_move(p.x, p.y, 0x8);
    }
    void release(int vx, int vy)
    {
        const Point p = at(vx, vy);
        c.mouse_button_deliver(p.x, p.y, MOUSE_RELEASE | MOUSE_CLICK);
    }
    std::string copied()
    {
        String empty;
        // The clipboard is emptied first, so text left by an earlier copy cannot pass for the
        // result of this one.
        clipboard_set_text(empty);
        if (!c.copy())
            return "<none>";
        String s;
        clipboard_get_text(s);
        return str(s);
    }
    // The selection's text straight from the control, without the changes the clipboard makes to
    // it.
    std::string selected()
    {
        String s;
        c.selection_text_get(s);
        return str(s);
    }
    // The control painted alone; its pixels as 0x00RRGGBB.
    std::vector<uint32_t> painted(test_pixels::Surface& surface)
    {
        DeviceContext dc;
        dc.hdc_set(surface.dc());
        c.paint(dc);
        // The handle belongs to the surface, so the context gives it up before going out of scope;
        // the pixels are then read from the surface row by row.
        dc.hdc_set(0);
        std::vector<uint32_t> out;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                out.push_back(surface.pixel(x, y));
        return out;
    }

    Rendition doc;
    RenditionControl c;
    double scale = 15.0;
};

TEST_F(RenditionControlTest, DocumentUnitsAtTwoZooms)
{
    // At zoom 1.5 and 96 dpi a pixel is 15 / 1.5 = 10 twips, so pixel 10 maps to 100. At zoom 1.0
    // with offsets 30 and -60 it maps to 150 - 30 = 120 across and 150 + 60 = 210 down.
    struct Row {
        double zoom;
        int32_t offset_x, offset_y, scroll;
    } rows[] = {{1.0, 0, 0, 0}, {1.5, 0, 0, 0}, {1.0, 30, -60, 0}, {1.5, 0, 0, 40}};
    doc.content_bottom = 4 * LINE;
    // A height of 1000 pixels in a control 200 high leaves room to scroll, so the last row's 40 is
    // kept whole.
    c.pixel_height = 1000;
    c.scrollbar_update();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zoom);
        c.zoom = row.zoom;
        c.offset_x = row.offset_x;
        c.offset_y = row.offset_y;
        c.layout();
        c.scroll_y_set(row.scroll);
        EXPECT_EQ(c.scroll_y_get(), row.scroll);
        const double s = scale / row.zoom;
        EXPECT_DOUBLE_EQ(c.x_scale, s);
        EXPECT_EQ(c.document_x(10), int32_t(std::lround(10 * s)) - row.offset_x);
        // The scroll is in view pixels and is added before scaling, while the offset is in
        // document units and is subtracted after rounding. For the last row this is (40 + 10) * 10
        // = 500.
        EXPECT_EQ(c.document_y(10), int32_t(std::lround((row.scroll + 10) * s)) - row.offset_y);
    }
}

TEST_F(RenditionControlTest, ClickDragAndQuickRelease)
{
    // 10-pixel advances at 96 dpi: a press at 5 px is on 'H', a move to 45 px
    // on the fifth letter.
    const int px = int(ADVANCE / scale);
    // Two conditions decide the outcome: the pointer must have moved, and the button must have
    // been held long enough. The last two rows bracket the time limit, with 150 ms dropped and 200
    // ms kept.
    struct Row {
        const char* note;
        bool moves;
        uint32_t held_ms;
        bool selection;
    } rows[] = {{"a click", false, 300, false}, {"a drag", true, 300, true}, {"released at 150 ms", true, 150, false},
                {"released at 200 ms", true, 200, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Half an advance in puts the point in the middle of a letter, clear of the boundary where
        // a hit could go to either neighbour.
        press(px / 2, 5);
        EXPECT_TRUE(c.selecting);
        if (row.moves)
            move(px * 4 + px / 2, 5);
        g_clock += row.held_ms;
        // The button comes up at 45 pixels even in the click row, which has had no move. That row
        // still expects no selection, so the release position alone must not count as a drag.
        release(px * 4 + px / 2, 5);
        EXPECT_FALSE(c.selecting);
        EXPECT_EQ(c.has_selection, row.selection);
        // The letter under the pointer is included: 5 to 45 pixels covers bytes 0 to 4, "Hello".
        EXPECT_EQ(copied(), row.selection ? "Hello" : "<none>");
    }
    // Copy puts the selection on the clipboard.
    press(px / 2, 5);
    // 105 pixels is byte 10 and y 25 falls in the second line (20 to 39), so the end is the last
    // letter of "second line" and the break between the lines is copied as \r\n.
    move(px * 10 + px / 2, 25);
    g_clock += 500;
    release(px * 10 + px / 2, 25);
    EXPECT_EQ(copied(), "Hello world\r\nsecond line");
    // Esc deselects.
    EXPECT_TRUE(c.key_down(KEY_ESCAPE, 0));
    EXPECT_FALSE(c.has_selection);
    EXPECT_EQ(copied(), "<none>");
}

TEST_F(RenditionControlTest, ThresholdIsStrict)
{
    // The squared distance over the x scale: 3.0 is still a click.
    c.selection_mode = RENDITION_SELECT_RECTANGLE;
    // Fixed by hand so that the quotients do not depend on the dpi. The second and fourth moves
    // that select give (36 + 16) / 15, about 3.47, just over the limit; squaring makes the
    // negative one equal to the positive.
    c.x_scale = 15.0;
    struct Row {
        int32_t dx, dy;
        bool selection;
    } rows[] = {{6, 3, true}, {0, 0, false}, {6, 4, true}, {-6, -4, true}};
    rows[0].selection = false; // 36 + 9 = 45; 45 / 15 = 3.0
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dx * 100 + row.dy);
        // The drag's state is written directly and drag_end() called alone, which tests the
        // distance rule without pointer positions being converted or rounded.
        c.selecting = true;
        c.has_selection = false;
        c.anchor_x = 100;
        c.anchor_y = 200;
        c.drag_x = 100 + row.dx;
        c.drag_y = 200 + row.dy;
        c.drag_end();
        EXPECT_EQ(c.has_selection, row.selection);
        EXPECT_FALSE(c.selecting);
    }
}

TEST_F(RenditionControlTest, BackwardSelectionPaintsAndCopiesTheSame)
{
    RenditionPosition a, b;
    // 3 * 150 + 10 = 460 twips is inside byte 3 and the forward hit begins there, giving "lo
    // world". The backward hit at 8 * 150 + 10 = 1210 ends after byte 8, giving "second li".
    ASSERT_TRUE(doc.hit_test(&a, HIT_FORWARD, true, 3 * ADVANCE + 10, 10));
    ASSERT_TRUE(doc.hit_test(&b, HIT_BACKWARD, true, 8 * ADVANCE + 10, LINE + 10));
    c.has_selection = true;
    c.selection_start = a;
    c.selection_end = b;
    // Two surfaces of the same size and starting content, so a difference in pixels can come only
    // from the order of the two ends.
    test_pixels::Surface s1(400, 200), s2(400, 200);
    const std::vector<uint32_t> forward = painted(s1);
    const std::string forward_text = copied();
    c.selection_start = b;
    c.selection_end = a;
    EXPECT_EQ(painted(s2), forward);
    EXPECT_EQ(copied(), forward_text);
    EXPECT_EQ(forward_text, "lo world\r\nsecond li");
    // The selection is filled pure red before the text is drawn over it:
    // the band between the lines' text is red across the view.
    const Rect in = c.inner_rect();
    // 5 * 150 / 15 = 50 pixels is the left edge of the space at byte 5, where no glyph covers the
    // fill. The selection starts at byte 3, pixel 30, so pixel 1 on the next line of the test is
    // still background.
    EXPECT_EQ(s1.pixel(in.left + int(5 * ADVANCE / scale), in.top + 2), 0xFF0000u);
    EXPECT_EQ(s1.pixel(in.left + 1, in.top + 2), 0xFFFFFFu) << "before the start: white";
}

TEST_F(RenditionControlTest, BlockRectangleAndSelectAll)
{
    const int line_px = int(LINE / scale);
    // Block: the rows between the press and the drag.
    c.selection_mode = RENDITION_SELECT_BLOCK;
    // Both points have the same x, 5, and lie in the first and second lines, so only the vertical
    // span can account for the text selected.
    press(5, 5);
    move(5, line_px + 5);
    g_clock += 300;
    release(5, line_px + 5);
    ASSERT_TRUE(c.has_selection);
    String block;
    // The anchor and drag points remain after the release. They are put in order here because
    // lines_text() is given the top first, and a drag may run upward.
    doc.lines_text(std::min(c.anchor_y, c.drag_y), std::max(c.anchor_y, c.drag_y), block);
    EXPECT_EQ(copied(), str(block));
    // Without this the comparison above would also hold if both texts were empty.
    EXPECT_NE(str(block).find("second line line"), std::string::npos);
    // Rectangle: the characters inside the two corners.
    c.selection_mode = RENDITION_SELECT_RECTANGLE;
    // From pixel 62 to 108, which is inside bytes 6 to 10, "world". "Hello" ends at pixel 49 and
    // must be left out although it is on a line the rectangle touches.
    press(int(ADVANCE / scale) * 6 + 2, 5);
    move(int(ADVANCE / scale) * 11 - 2, line_px + 5);
    g_clock += 300;
    release(int(ADVANCE / scale) * 11 - 2, line_px + 5);
    ASSERT_TRUE(c.has_selection);
    const std::string rect = copied();
    EXPECT_NE(rect.find("world"), std::string::npos) << rect;
    EXPECT_EQ(rect.find("Hello"), std::string::npos) << rect;
    // Select all, in each mode, takes in every paragraph, CJK and Arabic too.
    doc.content_bottom = 4 * LINE - 1;
    for (int32_t mode : {RENDITION_SELECT_CHARACTER, RENDITION_SELECT_BLOCK, RENDITION_SELECT_RECTANGLE}) {
        SCOPED_TRACE(mode);
        c.selection_mode = mode;
        EXPECT_TRUE(c.key_down('A', 2));
        EXPECT_TRUE(c.has_selection);
        // The runs' own bytes (the clipboard's clean-up reads them as
        // Windows-1252, so UTF-8 is compared before it).
        const std::string all = selected();
        for (const std::string& line : LINES)
            EXPECT_NE(all.find(line), std::string::npos) << line;
        EXPECT_NE(copied().find("Hello world"), std::string::npos);
    }
    // A last line wider than seven inches still ends the selection.
    document_build(doc, {"first", std::string(100, 'w')});
    doc.content_bottom = 2 * LINE - 1;
    c.selection_mode = RENDITION_SELECT_CHARACTER;
    c.select_all();
    // The document ends with a line break too, but the selection stops at the last letter and no
    // \r\n follows it.
    EXPECT_EQ(copied(), "first\r\n" + std::string(100, 'w'));
    // The mode menu drops the selection and keeps the new mode.
    c.selection_mode = RENDITION_SELECT_RECTANGLE;
    // select_all() above left a selection, so the flag going false is this command's doing.
    EXPECT_TRUE(c.menu_command(RENDITION_COMMAND_MODE));
    EXPECT_FALSE(c.has_selection);
    EXPECT_EQ(c.selection_mode, RENDITION_SELECT_RECTANGLE);
}

TEST_F(RenditionControlTest, DoubleClickSelectsAWord)
{
    const int px = int(ADVANCE / scale);
    // Pixel 80 is byte 8, the 'r' of "world". The word runs from the space at byte 5 to the end of
    // the run.
    const Point p = at(px * 8, 5); // in "world"
    c.mouse_button_deliver(p.x, p.y, 0);
    c.mouse_button_deliver(p.x, p.y, MOUSE_RELEASE | MOUSE_CLICK);
    // A full click comes first, as it does with a real mouse, so the word must be selected even
    // after that click has left nothing selected.
    EXPECT_TRUE(c.double_click(p.x, p.y, 0));
    EXPECT_TRUE(c.has_selection);
    EXPECT_EQ(copied(), "world");
}

TEST_F(RenditionControlTest, SearchHighlights)
{
    struct Row {
        const char* search;
        // The range is half open: "world" is 6 to 11. The colour is the term's place in the
        // search, and the rows show that case is ignored, that a term with a minus takes no colour
        // number, and that hits come in the order of the terms.
        std::vector<std::vector<int32_t>> hits; // element, first, end, colour
    } rows[] = {
        {"\"world\" hello", {{0, 6, 11, 0}, {0, 0, 5, 1}}},
        {"line", {{2, 7, 11, 0}}}, // twice in the run: once
        {"-hello world", {{0, 6, 11, 0}}},
        {"ARABIC nothing", {{6, 11, 17, 0}}},
        {"", {}},
        {"((((", {}},
        {"\"\"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.search);
        String s;
        s.set(row.search, int(std::strlen(row.search)));
        c.hilites_set(s);
        std::vector<std::vector<int32_t>> got;
        for (const RenditionHilite& h : c.hilites)
            got.push_back({h.index, h.first, h.end, h.colour});
        EXPECT_EQ(got, row.hits);
    }
    // The ninth term takes the first term's colour.
    String nine;
    // Numbering from 0, the second "Hello" is term 8. "zz" matches nothing but still uses up
    // number 7, and the repeated word gets a highlight of its own, which is the last in the list.
    const char* terms = "Hello world second line text arabic words zz Hello";
    nine.set(terms, int(std::strlen(terms)));
    c.hilites_set(nine);
    ASSERT_FALSE(c.hilites.empty());
    EXPECT_EQ(c.hilites.back().colour, 8);
    EXPECT_EQ(rendition_hilite_colour(8), rendition_hilite_colour(0));
    // Painted under the text in the term's colour.
    String one;
    one.set("world", 5);
    c.hilites_set(one);
    ASSERT_EQ(c.hilites.size(), 1u);
    // In twips this is 900 to 1650 across: the right edge is where the next byte would start, not
    // one less as in the runs' rectangles.
    EXPECT_EQ(c.hilites[0].rect, Rect(6 * ADVANCE, 0, 11 * ADVANCE, LINE - 1));
    test_pixels::Surface s(400, 200);
    painted(s);
    const Rect in = c.inner_rect();
    const uint32_t bgr = rendition_hilite_colour(0);
    // The colour has red in its low byte while the surface's pixels have it in the high one, so
    // red and blue change places: 0x0000FF becomes 0xFF0000.
    const uint32_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    EXPECT_EQ(s.pixel(in.left + int(6 * ADVANCE / scale) + 2, in.top + 1), rgb);
    c.hilites_clear();
    EXPECT_TRUE(c.hilites.empty());
}

TEST_F(RenditionControlTest, NoRenditionAndDiagnostics)
{
    c.rendition = nullptr;
    c.has_selection = true; // even so, nothing to copy
    EXPECT_EQ(copied(), "<none>");
    c.has_selection = false;
    c.select_all();
    EXPECT_FALSE(c.has_selection);
    press(5, 5);
    EXPECT_FALSE(c.selecting) << "the press is taken, nothing else";
    // The surface starts in a colour that is not white, so white pixels prove that the control
    // painted its background with no rendition set.
    test_pixels::Surface s(400, 200, 0x123456);
    const std::vector<uint32_t> px = painted(s);
    const Rect in = c.inner_rect();
    // Every seventh pixel is enough for a plain fill; the inner rectangle's right and bottom are
    // inclusive, hence <=.
    for (int y = in.top; y <= in.bottom; y += 7)
        for (int x = in.left; x <= in.right; x += 7)
            ASSERT_EQ(s.pixel(x, y), 0xFFFFFFu) << x << "," << y;

    c.rendition = &doc;
    c.offset_x = 12;
    c.offset_y = -3;
    String d;
    c.diagnostic_text_append(d);
    EXPECT_EQ(str(d), "Rendition offset: 12,-3\r\nRendition scroll y: 0\r\n");
}

TEST_F(RenditionControlTest, ContextMenu)
{
    // Turns a menu into lines that compare easily: text, "=" and command id, then the submenu's
    // entries with a star after a checked one. An empty list means the control refused to build a
    // menu.
    const auto entries = [&](bool focused) {
        Menu menu;
        c.flag_put(CONTROL_FOCUSED, focused);
        const Rect r = c.outer_rect();
        std::vector<std::string> out;
        if (!c.context_menu_build(menu, 0, Point(r.left + 5, r.top + 5)))
            return out;
        for (int i = 0; i < menu.count(); ++i) {
            const MenuOption* o = menu.at(i);
            std::string t = str(o->text) + "=" + std::to_string(o->command_id);
            if (o->submenu)
                for (int k = 0; k < o->submenu->count(); ++k)
                    t += " " + str(o->submenu->at(k)->text) +
                         ((o->submenu->at(k)->flags & MENU_CHECKED) ? "*" : "");
            out.push_back(t);
        }
        return out;
    };
    c.selection_mode = RENDITION_SELECT_RECTANGLE;
    EXPECT_EQ(entries(false), (std::vector<std::string>{"Select &all=11184",
                                                        "Selection mode=11202 Block Character Rectangle*"}));
    // The second menu differs in two ways: there is now a selection, which brings Copy and
    // Deselect, and the control is focused, which brings the shortcut texts.
    c.select_all();
    ASSERT_TRUE(c.has_selection);
    EXPECT_EQ(entries(true), (std::vector<std::string>{"Copy\tCtrl+C=11219", "Deselect\tEsc=11318",
                                                       "Select &all\tCtrl+A=11184",
                                                       "Selection mode=11202 Block Character Rectangle*"}));
    c.flag_put(CONTROL_FOCUSED, false);
    Menu outside;
    // Ten pixels right of the control, so the menu is refused; the selection survives this and is
    // there for the deselect command below.
    EXPECT_FALSE(c.context_menu_build(outside, 0, Point(c.outer_rect().right + 10, 5)));
    EXPECT_TRUE(c.menu_command(RENDITION_COMMAND_DESELECT));
    EXPECT_FALSE(c.has_selection);
}

TEST_F(RenditionControlTest, TickScrollsWhileDraggingBelow)
{
    c.pixel_height = 2000;
    c.scrollbar_update();
    // The inner rectangle is inclusive, so its height is the difference plus one. One tick with
    // the pointer outside is expected to scroll exactly this much.
    const int32_t page = c.inner_rect().bottom - c.inner_rect().top + 1;
    press(5, 5);
    ASSERT_TRUE(c.selecting);
    // The tick polls the button's state, which press() does not set because it only delivers the
    // event.
    pf_key_state_set(PF_VK_LBUTTON, true);
    Rect screen = c.outer_rect();
    // The cursor is set in screen coordinates, so the control's rectangle must be converted before
    // positions above and below it are taken from it.
    w.rect_window_to_screen(screen);
    pf_set_cursor_pos(screen.left + 5, screen.bottom + 20);
    c.timer_tick();
    EXPECT_EQ(c.scroll_y_get(), page);
    pf_set_cursor_pos(screen.left + 5, screen.top + 5);
    c.timer_tick();
    EXPECT_EQ(c.scroll_y_get(), page) << "inside: no scrolling";
    pf_set_cursor_pos(screen.left + 5, screen.top - 5);
    c.timer_tick();
    EXPECT_EQ(c.scroll_y_get(), 0);
    // The button let go: the drag ends.
    pf_key_state_set(PF_VK_LBUTTON, false);
    // No release is delivered here: the tick itself notices that the button is up and ends the
    // drag, which covers a release the control never received.
    c.timer_tick();
    EXPECT_FALSE(c.selecting);
}

} // namespace
} // namespace kx
