// The editbox's painting as pixel checks on a memory bitmap: the selection
// hidden without the focus and shown darkened with bit 0x2; no selection
// for an anchor equal to the caret; no cue text in a disabled field; ruled
// lines at every line height, text or not; a label of blanks neither drawn
// nor cut out of the window's clip; the caption band; the left icon taking
// precedence over the glyph; a tiled background moving with the text; the
// text in the control's font, whatever changed it.

#include "tests/controls/edit/edit_world.h"

#include "draw/kx_font.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "draw/image/kx_dib.h"
#include "window/kx_icon.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace kx::edit_test {
namespace {

class EditPaint : public EditTest {
public:
    MemoryDC dc;
    void SetUp() override
    {
        EditTest::SetUp();
        ASSERT_NE(dc.dib_create(Size(420, 220), 32), HBITMAP(0));
    }
    void TearDown() override
    {
        dc.memory_release();
        EditTest::TearDown();
    }
    // White first, then the editbox.
    void paint(Editbox& e)
    {
        dc.rect_fill(Rect(0, 0, 419, 219), 0xFFFFFF);
        e.paint(dc);
    }
    uint32_t pixel(int x, int y) { return pf_get_pixel(dc.hdc_get(), x, y) & 0xFFFFFF; }
    // How many pixels of a row of the text area have the colour.
    int count_in_row(Editbox& e, int y, uint32_t colour)
    {
        int n = 0;
        for (int x = e.text_rect.left; x < e.text_rect.left + 120; ++x)
            n += pixel(x, y) == colour;
        return n;
    }
    int mid_y(Editbox& e) { return e.text_rect.top + std::max(1, e.layout_text.line_height()) / 2; }
    // The bounding box of the ink in the text area (a transparent field on
    // white), and in count the inked pixels.
    Rect text_ink(Editbox& e, int* count)
    {
        Rect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        int n = 0;
        for (int y = e.text_rect.top; y <= std::min(e.text_rect.bottom, 219); ++y)
            for (int x = e.text_rect.left; x <= std::min(e.text_rect.right, 419); ++x)
                if (pixel(x, y) != 0xFFFFFF) {
                    ++n;
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        *count = n;
        return box;
    }
};

TEST_F(EditPaint, SelectionShowsOnlyWithFocusOrBit2)
{
    const uint32_t highlight = skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value & 0xFFFFFF;
    const uint32_t darkened = skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).lightened(-0.15).value & 0xFFFFFF;
    ASSERT_NE(highlight, darkened);
    struct Row {
        const char* note;
        bool focused;
        bool always;
        int32_t anchor, caret;
        bool plain_shown, darkened_shown;
    };
    const Row rows[] = {
        {"focused: the highlight", true, false, 0, 6, true, false},
        {"no focus: nothing", false, false, 0, 6, false, false},
        {"no focus with bit 0x2: darkened", false, true, 0, 6, false, true},
        {"anchor equal to the caret: nothing", true, false, 3, 3, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make();
        e.text_set("WWWWWWWWWW");
        if (r.always)
            e.options |= EDIT_SELECTION_ALWAYS_SHOWN;
        e.selection_set(r.anchor, r.caret);
        if (r.anchor == r.caret) {
            e.select_mode = EDIT_SELECT_ORDINARY;
            e.anchor = r.anchor;
        }
        if (r.focused)
            e.focus_state_set(true, false);
        paint(e);
        EXPECT_EQ(count_in_row(e, mid_y(e), highlight) > 0, r.plain_shown);
        EXPECT_EQ(count_in_row(e, mid_y(e), darkened) > 0, r.darkened_shown);
        if (r.focused)
            e.focus_state_set(false, false);
    }
}

// The blink phase flips on the window's animation ticks 200 ms apart (the
// tick's time is set back rather than waited for) and darkens the
// selection; without a selection the blinking stops.
TEST_F(EditPaint, BlinkingSelection)
{
    const uint32_t highlight = skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value & 0xFFFFFF;
    const uint32_t darkened = skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).lightened(-0.15).value & 0xFFFFFF;
    Editbox& e = make();
    e.options2 |= EDIT2_SELECTION_BLINKS;
    e.text_set("WWWWWWWWWW");
    e.focus_state_set(true, false);
    e.selection_set(0, 6);
    EXPECT_TRUE(e.window_requests_get() & CONTROL_REQUEST_ANIMATION);
    e.blink_tick = tick_count();
    e.timer_tick();
    EXPECT_FALSE(e.options2 & EDIT2_BLINK_PHASE) << "not before 200 ms";
    e.blink_tick = tick_count() - 200;
    e.timer_tick();
    EXPECT_TRUE(e.options2 & EDIT2_BLINK_PHASE);
    paint(e);
    EXPECT_GT(count_in_row(e, mid_y(e), darkened), 0);
    EXPECT_EQ(count_in_row(e, mid_y(e), highlight), 0);
    e.selection_clear();
    e.timer_tick();
    EXPECT_FALSE(e.window_requests_get() & CONTROL_REQUEST_ANIMATION);
    EXPECT_FALSE(e.options2 & EDIT2_BLINK_PHASE);
    e.focus_state_set(false, false);
}

TEST_F(EditPaint, CueTextOnlyWhenEnabled)
{
    int changed[2] = {0, 0};
    for (int disabled = 0; disabled < 2; ++disabled) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        Editbox& e = make();
        e.cue_text.set("Search mail", 11);
        if (disabled)
            e.enabled_set(false);
        paint(e);
        const uint32_t ground = pixel(e.text_rect.left + 1, e.text_rect.top + 1);
        for (int y = e.text_rect.top; y <= e.text_rect.bottom && y < 220; ++y)
            for (int x = e.text_rect.left; x <= e.text_rect.right && x < 420; ++x)
                changed[disabled] += pixel(x, y) != ground;
    }
    EXPECT_GT(changed[0], 10) << "the cue text is drawn";
    EXPECT_EQ(changed[1], 0) << "an empty, disabled field shows no cue text";
}

// A cue wider than a multi-line box wraps onto lines of its own inside
// the text area instead of running off its edge; a single-line box keeps
// one line.
TEST_F(EditPaint, AWideCueWrapsInAMultiLineBox)
{
    for (int multi = 0; multi < 2; ++multi) {
        SCOPED_TRACE(multi ? "multi-line" : "single line");
        Editbox& e = make(multi != 0);
        e.rect_set(Rect(10, 10, 129, 209));
        e.layout();
        e.cue_text.set("Drop or paste files here, or click Browse.", 42);
        paint(e);
        const uint32_t ground = pixel(e.text_rect.left + 1, e.text_rect.top + 1);
        int bands = 0;
        bool inked_before = false;
        for (int y = e.text_rect.top; y <= e.text_rect.bottom && y < 220; ++y) {
            bool inked = false;
            for (int x = e.text_rect.left; x <= e.text_rect.right; ++x)
                inked = inked || pixel(x, y) != ground;
            bands += inked && !inked_before;
            inked_before = inked;
        }
        if (multi)
            EXPECT_GE(bands, 2) << "the cue runs over two lines or more";
        else
            EXPECT_EQ(bands, 1);
    }
}

TEST_F(EditPaint, RuledLinesAtEveryLineHeight)
{
    Editbox& e = make(true);
    e.options2 |= EDIT2_RULED_LINES;
    e.text_set("one");
    paint(e);
    const int32_t lh = e.layout_text.line_height();
    ASSERT_GT(lh, 0);
    const uint32_t rule = skin_color_get(int(e.skin_background_index())).lightened(-0.15).value & 0xFFFFFF;
    const int x = e.text_rect.left + 200; // right of the text
    int lines = 0;
    for (int32_t y = e.text_rect.top + lh; y < e.inner_rect().bottom; y += lh) {
        SCOPED_TRACE(y);
        EXPECT_EQ(pixel(x, y), rule);
        EXPECT_NE(pixel(x, y + lh / 2), rule) << "only on the multiples";
        ++lines;
    }
    EXPECT_GE(lines, 3) << "lines below the text too";
}

TEST_F(EditPaint, BlankLabelNeitherDrawnNorExcluded)
{
    struct Row {
        const char* note;
        const char* label;
        bool excluded_at_left;
    };
    const Row rows[] = {{"blanks only", " \t ", true}, {"a real label", "Name:", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make();
        e.label.set(r.label, int(std::char_traits<char>::length(r.label)));
        e.label_width_cache = -1;
        EXPECT_EQ(e.label_shown(), !r.excluded_at_left);
        const HRGN region = pf_create_rect_rgn(0, 0, 1000, 1000);
        e.clip_exclude(region);
        const Rect o = e.outer_rect();
        EXPECT_EQ(!pf_pt_in_region(region, o.left + 1, o.top + 1), r.excluded_at_left)
            << "a label's strip keeps the window's background behind it";
        EXPECT_FALSE(pf_pt_in_region(region, o.right - 1, o.bottom - 1));
        pf_delete_object(region);
    }
}

// The band's place; its text needs a window with a device to measure the
// font (the x11 cases), which this headless window has not.
TEST_F(EditPaint, CaptionBandAcrossTheTop)
{
    Editbox& plain = make();
    const Rect none = plain.caption_rect_get();
    EXPECT_LT(none.bottom, none.top) << "no band for an empty caption";
    Editbox& e = make();
    e.flags_set(CONTROL_TRANSPARENT);
    e.caption.text_set("Subject");
    const Rect cr = e.caption_rect_get();
    ASSERT_GE(cr.bottom, cr.top);
    EXPECT_EQ(cr.top, e.outer_rect().top);
    EXPECT_EQ(cr.left, e.outer_rect().left);
    EXPECT_EQ(cr.right, e.outer_rect().right);
    EXPECT_EQ(cr.bottom - cr.top + 1, e.caption.height_get(e));
    paint(e);
    int below = 0;
    for (int x = cr.left; x <= cr.right; ++x)
        below += pixel(x, cr.bottom + 3) != 0xFFFFFF;
    EXPECT_EQ(below, 0) << "a transparent field draws nothing below its band";
}

TEST_F(EditPaint, IconBeforeGlyph)
{
    DIB picture;
    ASSERT_TRUE(picture.create(8, 8, 24));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.pixel_set(x, y, 0x0000FF);
    Icon icon;
    icon.dib_assign(picture);
    struct Row {
        const char* note;
        bool with_icon;
        int32_t glyph;
        bool red;
    };
    const Row rows[] = {
        {"an icon alone", true, 0, true},
        {"an icon wins over a glyph", true, 5, true},
        {"a glyph alone is no icon", false, 5, false},
        {"neither", false, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make();
        e.icon_rect = Rect(20, 20, 35, 35);
        e.icon = r.with_icon ? &icon : nullptr;
        e.left_glyph = r.glyph;
        paint(e);
        EXPECT_EQ(pixel(27, 27) == 0x0000FF, r.red);
        EXPECT_EQ(pixel(21, 34) == 0x0000FF, r.red);
        e.icon = nullptr;
    }
}

// An editbox whose background is a tile of 8 x 8 pixels, each of its own
// colour.
class TiledEditbox : public Editbox {
public:
    Surface surface;
    DIB picture;
    TiledEditbox()
    {
        EXPECT_TRUE(picture.create(8, 8, 24));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                picture.pixel_set(x, y, uint32_t(0x100000 + x * 0x1F + y * 0x1F00));
        surface.solid_set(Color(200, 200, 200));
        surface.image_type = SURFACE_IMAGE_TILE;
        surface.image_set(&picture);
    }
    const Surface* skin_element_current() override { return &surface; }
};

TEST_F(EditPaint, TiledBackgroundMovesWithTheText)
{
    TiledEditbox* made = new TiledEditbox;
    boxes.emplace_back(made);
    TiledEditbox& e = *made;
    e.multiline_set(true);
    e.parent_set(&w);
    e.rect_set(Rect(10, 10, 409, 209));
    e.shown_set(true);
    const int32_t lh = e.layout_text.line_height();
    ASSERT_GT(lh, 0);
    const Rect in = e.inner_rect();
    const int x0 = in.left + 10, y0 = in.top + 10;
    paint(e);
    const uint32_t still = pixel(x0, y0);
    const uint32_t right = pixel(x0 + 3, y0);
    const uint32_t down = pixel(x0, y0 + lh);
    ASSERT_NE(still, right);
    struct Row {
        const char* note;
        int32_t h_scroll, top_line;
        uint32_t expected;
    };
    const Row rows[] = {
        {"unscrolled", 0, 0, still},
        {"three pixels sideways: the texture moves with the text", 3, 0, right},
        {"one line down: the texture moves up a line height", 0, 1, down},
        {"a whole tile sideways looks unscrolled", 8, 0, still},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        e.layout_text.h_scroll = r.h_scroll;
        e.layout_text.top_line = r.top_line;
        paint(e);
        EXPECT_EQ(pixel(x0, y0), r.expected);
        EXPECT_EQ(e.surface.offset_x, 0) << "the skin's own origin is left as it was";
        EXPECT_EQ(e.surface.offset_y, 0);
    }
}

// Whatever changes the control's font reaches the text: the layout measures
// and draws in it, so a zoomed, bold, fixed-pitch or stepped editbox shows
// so, and a font given directly is followed too.
TEST_F(EditPaint, TheTextIsDrawnInTheControlsFont)
{
    const char* text = "iiiiiiii Wide";
    Editbox& plain = make();
    plain.flags_set(CONTROL_TRANSPARENT);
    plain.text_set(text);
    ASSERT_TRUE(plain.layout_text.font == plain.font_get()) << "taken when the window attached it";
    paint(plain);
    int plain_ink = 0;
    const Rect plain_box = text_ink(plain, &plain_ink);
    ASSERT_GT(plain_ink, 0);
    const int plain_w = plain_box.right - plain_box.left + 1;
    const int plain_h = plain_box.bottom - plain_box.top + 1;
    const int plain_line = plain.layout_text.line_height();

    struct Row {
        const char* note;
        std::function<void(Editbox&)> change;
        double min_width_factor; // the ink at least this much wider
        bool taller;             // the line and the ink taller
    };
    const Row rows[] = {
        {"zoom 1.5", [](Editbox& e) { e.text_zoom_set(1.5); e.font_update(); }, 1.3, true},
        {"bold", [](Editbox& e) { e.font_style_add(FONT_BOLD); e.font_update(); }, 1.02, false},
        {"fixed pitch: narrow letters take a full cell",
         [](Editbox& e) { e.flags_set(CONTROL_FIXED_PITCH); e.font_update(); }, 1.2, false},
        {"font-size step Large", [](Editbox& e) { e.font_size_step_apply(2, true); }, 1.25, true},
        {"a font given directly, twice the size",
         [](Editbox& e) {
             FontDescriptor f = e.font_get();
             f.size *= 2;
             e.font_set(f);
         },
         1.7, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make();
        e.flags_set(CONTROL_TRANSPARENT);
        e.label_width_cache = 5;
        e.text_set(text);
        row.change(e);
        EXPECT_TRUE(e.layout_text.font == e.font_get());
        EXPECT_FALSE(e.layout_text.font == plain.font_get());
        EXPECT_EQ(e.label_width_cache, -1) << "the label is measured again";
        paint(e);
        int ink = 0;
        const Rect box = text_ink(e, &ink);
        ASSERT_GT(ink, 0);
        EXPECT_GE(box.right - box.left + 1, int(plain_w * row.min_width_factor));
        EXPECT_GT(ink, plain_ink);
        if (row.taller) {
            EXPECT_GT(e.layout_text.line_height(), plain_line);
            EXPECT_GT(box.bottom - box.top + 1, plain_h);
        }
    }
}


} // namespace
} // namespace kx::edit_test
