// The editbox's mouse: press, drag and release; a press on the selection
// that does not become a drag; double clicks on a word and past a line's
// end; Alt-drag making a rectangle in a multi-line field and an ordinary
// selection in a single-line one; surrogate pairs under the pointer;
// keeping the caret visible without horizontal scrolling under word wrap;
// the window's caret veto; the password field that never starts a drag;
// the caption band that places no caret and gives the focus on a click;
// the cursor set only over the field.

#include "tests/controls/edit/edit_world.h"

#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_input.h"

namespace kx::edit_test {
namespace {

class EditMouse : public EditTest {
public:
    // The control point over the middle of the character at pos.
    Point at(Editbox& e, int32_t pos, int32_t dx = 0)
    {
        const Point px = e.position_pixel_get(pos);
        const int32_t lh = std::max(1, e.layout_text.line_height());
        return Point{e.text_rect.left + px.x - e.layout_text.h_scroll + dx, e.text_rect.top + px.y + lh / 2};
    }
};

constexpr uint32_t LEFT_HELD = INPUT_LEFT;

TEST_F(EditMouse, PressDragRelease)
{
    Editbox& e = make();
    e.text_set("hello world");
    const Point a = at(e, 1);
    const Point b = at(e, 4);
    ASSERT_TRUE(e.mouse_down(a.x, a.y, 0));
    EXPECT_EQ(e.caret, 1);
    EXPECT_TRUE(e.mouse_selecting());
    EXPECT_TRUE(e.mouse_move(b.x, b.y, LEFT_HELD));
    EXPECT_EQ(e.selection_anchor_get(), 1);
    EXPECT_EQ(e.caret, 4);
    EXPECT_TRUE(e.mouse_up(b.x, b.y, 0));
    EXPECT_FALSE(e.mouse_selecting());
    EXPECT_EQ(e.selection_start(), 1);
    EXPECT_EQ(e.selection_end(), 4);

    // A click without moving leaves no selection.
    ASSERT_TRUE(e.mouse_down(b.x, b.y, MOUSE_SHIFT));
    ASSERT_TRUE(e.mouse_up(b.x, b.y, 0));
    const Point c = at(e, 7);
    // (No settings are defined here: dragging the text is off.)
    ASSERT_TRUE(e.mouse_down(c.x, c.y, 0));
    ASSERT_TRUE(e.mouse_up(c.x, c.y, 0));
    EXPECT_EQ(e.caret, 7);
    EXPECT_EQ(e.selection_anchor_get(), -1);

    // Shift with no selection takes the old caret as the anchor.
    const Point d = at(e, 9);
    ASSERT_TRUE(e.mouse_down(d.x, d.y, MOUSE_SHIFT));
    ASSERT_TRUE(e.mouse_up(d.x, d.y, 0));
    EXPECT_EQ(e.selection_anchor_get(), 7);
    EXPECT_EQ(e.caret, 9);

    // The button found up ends the selecting.
    ASSERT_TRUE(e.mouse_down(a.x, a.y, 0));
    EXPECT_TRUE(e.mouse_move(b.x, b.y, 0));
    EXPECT_FALSE(e.mouse_selecting());
}

TEST_F(EditMouse, PressOnSelectionThenRelease)
{
    struct Row {
        const char* note;
        bool password;
        bool drag_pending;
    };
    const Row rows[] = {{"plain field: a drag may start", false, true},
                        {"password field: never a drag", true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The framework's settings at their defaults: dragging is on.
        setting_define_all();
        settings_reset_all();
        ASSERT_EQ(setting_get_int(SETTING_ID_EDITBOX_TEXT_DRAGABLE), 1);
        Editbox& e = make();
        if (r.password)
            e.password_set();
        e.text_set("abcdefgh");
        e.selection_set(1, 6);
        // The selection rectangles come from the last drawing.
        e.layout_text.selection_set(1, 5, -1, -1);
        DeviceContext& dc = measure_dc_get();
        e.layout_text.draw(&dc, e.text_rect.left, e.text_rect.top);
        const Point p = at(e, 3);
        ASSERT_TRUE(e.layout_text.point_in_selection(p.x, p.y));
        ASSERT_TRUE(e.mouse_down(p.x, p.y, 0));
        EXPECT_EQ(e.drag_pending, r.drag_pending);
        if (r.drag_pending) {
            EXPECT_EQ(e.caret, 6) << "the press neither moves the caret";
            EXPECT_EQ(e.selection_anchor_get(), 1) << "nor drops the selection";
        }
        ASSERT_TRUE(e.mouse_up(p.x, p.y, 0));
        EXPECT_EQ(e.caret, 3) << "the release puts the caret at the point";
        EXPECT_EQ(e.selection_anchor_get(), -1);
    }
}

TEST_F(EditMouse, DoubleClicks)
{
    Editbox& e = make(true);
    e.text_set("one two\nthree");
    struct Row {
        const char* note;
        Point p;
        uint32_t flags;
        int32_t from, to;
    };
    const Point end_of_first{e.text_rect.right - 5, at(e, 0).y};
    const Row rows[] = {
        {"a word", at(e, 5), 0, 4, 7},
        {"past the line's end: the line with its break", end_of_first, 0, 0, 8},
        {"Shift: the whole line", at(e, 1), MOUSE_SHIFT, 0, 8},
        {"the last line has no break", at(e, 10), MOUSE_SHIFT, 8, 13},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ASSERT_TRUE(e.double_click(r.p.x, r.p.y, r.flags));
        EXPECT_EQ(e.selection_start(), r.from);
        EXPECT_EQ(e.selection_end(), r.to);
    }
    EXPECT_FALSE(e.double_click(at(e, 1).x, at(e, 1).y, MOUSE_CTRL));

    // The double-click press then drag extends word by word.
    const Point w = at(e, 1);
    ASSERT_TRUE(e.mouse_down(w.x, w.y, INPUT_DOUBLE_PRESS));
    EXPECT_EQ(e.select_mode, EDIT_SELECT_WORDS);
    const Point x = at(e, 5);
    e.mouse_move(x.x, x.y, LEFT_HELD);
    EXPECT_EQ(e.caret, 7) << "to the word's end";
    e.mouse_up(x.x, x.y, 0);
}

TEST_F(EditMouse, AltDrag)
{
    struct Row {
        const char* note;
        bool multi;
        int32_t mode;
    };
    const Row rows[] = {{"multi-line: a rectangle", true, EDIT_SELECT_BLOCK},
                        {"single-line: an ordinary selection", false, EDIT_SELECT_ORDINARY}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(r.multi);
        e.text_set(r.multi ? "abcdef\nghijkl" : "abcdef");
        const Point a = at(e, 1);
        const Point b = at(e, r.multi ? 11 : 4);
        ASSERT_TRUE(e.mouse_down(a.x, a.y, MOUSE_ALT));
        e.mouse_move(b.x, b.y, LEFT_HELD);
        e.mouse_up(b.x, b.y, 0);
        EXPECT_EQ(e.select_mode, r.mode);
        if (r.multi) {
            EXPECT_EQ(e.press_point.x, e.layout_point_get(a).x);
            EXPECT_EQ(e.current_point.y, e.layout_point_get(b).y);
            // Each line's slice under the rectangle (a proportional font:
            // the columns differ from line to line).
            const std::string t = test_world_str(e.selection_text_get());
            EXPECT_EQ(t.rfind("bc", 0), 0u) << t;
            EXPECT_NE(t.find("\r\nhij"), std::string::npos) << t;
        }
    }
}

TEST_F(EditMouse, SurrogatePairsAndVeto)
{
    Editbox& e = make(false, true);
    e.text_set_w(u"a\U0001F600b");
    // A point over the pair's right half never puts the caret inside it.
    for (int dx = 0; dx < 30; ++dx) {
        SCOPED_TRACE(dx);
        const Point p = at(e, 1, dx);
        e.mouse_down(p.x, p.y, 0);
        e.mouse_up(p.x, p.y, 0);
        EXPECT_NE(e.caret, 2);
    }
    // The window's veto leaves caret, selection and scroll as they were.
    e.selection_set(0, 1);
    const int32_t h = e.layout_text.h_scroll;
    w.veto_moves = true;
    const Point q = at(e, 3);
    e.mouse_down(q.x, q.y, 0);
    e.mouse_up(q.x, q.y, 0);
    EXPECT_EQ(e.caret, 1);
    EXPECT_EQ(e.layout_text.h_scroll, h);
    w.veto_moves = false;
}

TEST_F(EditMouse, CaretFollowsPointer)
{
    Editbox& e = make();
    e.text_set("abcdef");
    const Point p = at(e, 4);
    EXPECT_FALSE(e.mouse_move(p.x, p.y, 0));
    EXPECT_EQ(e.caret, 0) << "only with bit 0x10000";
    e.options |= EDIT_CARET_FOLLOWS_POINTER;
    EXPECT_FALSE(e.mouse_move(p.x, p.y, 0)) << "the move stays the window's";
    EXPECT_EQ(e.caret, 4);
    const Point q = at(e, 2);
    e.mouse_move(q.x, q.y, MOUSE_SHIFT);
    EXPECT_EQ(e.caret, 4) << "not with a modifier";
    e.selection_set(0, 1);
    e.mouse_move(q.x, q.y, 0);
    EXPECT_EQ(e.caret, 1) << "not with a selection";
}

TEST_F(EditMouse, HorizontalScrolling)
{
    {
        SCOPED_TRACE("a long single line scrolls sideways to the caret");
        Editbox& e = make();
        e.text_set(std::string(400, 'w').c_str());
        e.caret_move(400, true);
        EXPECT_GT(e.layout_text.h_scroll, 0);
        EXPECT_TRUE(e.key_down(KEY_HOME, 0));
        EXPECT_EQ(e.layout_text.h_scroll, 0);
    }
    {
        SCOPED_TRACE("keeping a selection visible ends at its caret");
        Editbox& e = make();
        e.text_set(std::string(400, 'w').c_str());
        e.selection_set(400, 0);
        e.layout_text.h_scroll = 500;
        e.selection_keep_visible();
        EXPECT_EQ(e.layout_text.h_scroll, 0);
    }
    {
        SCOPED_TRACE("word wrap never scrolls sideways");
        Editbox& e = make(true);
        e.word_wrap_set(true);
        e.text_set(std::string(400, 'w').c_str());
        e.caret_move(400, true);
        EXPECT_EQ(e.layout_text.h_scroll, 0);
    }
    {
        SCOPED_TRACE("the wheel and the scroll operations move the first line");
        Editbox& e = make(true);
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "line\n";
        e.text_set(text.c_str());
        EXPECT_TRUE(e.scroll_down(0));
        EXPECT_EQ(e.layout_text.top_line, 1);
        EXPECT_TRUE(e.scroll_up(KEY_MOD_CTRL));
        EXPECT_EQ(e.layout_text.top_line, 0);
        EXPECT_FALSE(e.scroll_up(0));
        EXPECT_TRUE(e.scroll_page_down(0));
        EXPECT_GT(e.layout_text.top_line, 1);
    }
}

TEST_F(EditMouse, CaptionBand)
{
    Editbox& e = make();
    e.text_set("hello world");
    e.caption.text_set("To");
    const Rect band = e.caption_rect_get();
    ASSERT_GE(band.bottom, band.top);
    const Point on{band.left + 5, band.top + 1};
    e.caret_move(3, true);
    ASSERT_FALSE(e.flag_test(CONTROL_FOCUSED));
    EXPECT_TRUE(e.mouse_down(on.x, on.y, 0));
    EXPECT_EQ(e.caret, 3) << "a press on the caption places no caret";
    EXPECT_FALSE(e.mouse_selecting());
    EXPECT_FALSE(e.has_selection());
    EXPECT_TRUE(e.hit_test(on.x, on.y));
    EXPECT_TRUE(e.click(on.x, on.y, 0));
    EXPECT_TRUE(e.flag_test(CONTROL_FOCUSED)) << "a click on the caption gives the focus";
    const Rect o = e.outer_rect();
    EXPECT_FALSE(e.click(o.left + 5, o.bottom - 2, 0)) << "a click below the band is not the caption's";

    Editbox& bare = make();
    bare.text_set("x");
    EXPECT_FALSE(bare.caption_contains(on)) << "no band without a caption text";
}

TEST_F(EditMouse, CursorOnlyOverTheField)
{
    Editbox& e = make();
    if (e.cursor_get() == 0)
        e.cursor_set(1);
    const Rect o = e.outer_rect();
    struct Row {
        const char* note;
        Point p;
        bool disabled;
        bool applied;
    };
    const Row rows[] = {
        {"inside, enabled: its own cursor", Point{o.left + 3, o.top + 3}, false, true},
        {"outside, enabled: nothing", Point{o.right + 5, o.top + 3}, false, false},
        {"inside, disabled: the not-allowed cursor", Point{o.left + 3, o.top + 3}, true, true},
        {"outside, disabled: nothing", Point{o.right + 5, o.bottom + 5}, true, false},
        {"left of it, disabled: nothing", Point{o.left - 1, o.top + 3}, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        e.enabled_set(!r.disabled);
        EXPECT_EQ(e.cursor_apply(r.p), r.applied);
    }
    e.enabled_set(true);
}

} // namespace
} // namespace kx::edit_test
