// Feature buttons: the stock buttons' texts, commands and symbols, enabling
// by kind flags (also on showing, focus and enabling), the spin buttons
// added once with their symbols from the settings, the one-shot
// alternative-row bit, a lone menu button, the column order, the commands'
// route; and the layout pass sharing the rectangle out between the caption
// band, the buttons, the scrollbars and the text.

#include "tests/controls/edit/edit_world.h"

#include "controls/kx_button.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_stock_images.h"

namespace kx::edit_test {
namespace {

class EditFeatures : public EditTest {};

// Stands in for whatever normally carries out a command: it writes down each number it is handed
// and answers handled. That lets CommandsReachTheDispatch check which commands feature_command
// passes on, and in what order, without anything being carried out.
class DispatchBox : public Editbox {
public:
    std::vector<int32_t> seen;
    bool command_dispatch(int32_t command) override
    {
        seen.push_back(command);
        return true;
    }
};

TEST_F(EditFeatures, StockButtons)
{
    Editbox& e = make();
    struct Row {
        const char* note;
        ButtonControl* b;
        const char* text;
        int32_t command;
        bool picture;
    };
    // Braced initializers run from first to last, so building the table also adds the buttons to
    // the field in row order. The loop relies on this when it counts i up along with the rows. A
    // button added between the table and the loop would only show up in the end check, and one
    // added before the table would shift every index.
    const Row rows[] = {
        {"calendar", e.calendar_button_add(), "Calendar", 11156, false},
        {"menu", e.menu_button_add(), "", 11214, false},
        {"copy style 0", e.copy_button_add(0), "Copy", 11219, false},
        {"copy style 1", e.copy_button_add(1), "Copy", 11219, true},
        {"copy style 3 (the picture alone)", e.copy_button_add(3), "", 11219, true},
        {"clear", e.clear_button_add(), "", 11075, false},
        {"help", e.help_button_add(0), "Help", 11377, false},
        {"open", e.open_button_add(), "Open", 11160, false},
        {"paste", e.paste_button_add(), "Paste", 11196, false},
        {"open website", e.open_website_button_add(), "Open", 11091, false},
    };
    int32_t i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ASSERT_NE(r.b, nullptr);
        EXPECT_EQ(e.feature_button_get(i++), r.b);
        EXPECT_EQ(test_world_str(r.b->text), r.text);
        EXPECT_EQ(r.b->command, r.command);
        // The search at position 0 matches only at the start of the note, so the picture column is
        // compared for the three copy rows alone. In the other rows its value is not looked at,
        // and rewording a copy note would drop that row's check without any failure.
        if (std::string(r.note).rfind("copy", 0) == 0) {
            EXPECT_EQ(r.b->icon.pointer != nullptr, r.picture);
        }
    }
    // After ten rows i is 10, one past the last button. An index beyond the end and a negative one
    // both have to give null, so callers can walk the buttons until null comes back.
    EXPECT_EQ(e.feature_button_get(i), nullptr);
    EXPECT_EQ(e.feature_button_get(-1), nullptr);
    // The menu button here is the second one and came in through the plain add, so the field must
    // not be marked as starting with a menu button.
    EXPECT_FALSE(e.options & EDIT_FIRST_BUTTON_IS_MENU);
}

TEST_F(EditFeatures, ClearButtonFollowsTheText)
{
    Editbox& e = make();
    ButtonControl* clear = e.clear_button_add();
    ButtonControl* help = e.help_button_add(0);
    // The update is asked for explicitly here and after clear(), while the typing in between needs
    // no such call: the clear button has to be enabled as soon as char_type returns. The help
    // button has no tie to the text, which is why it is expected to stay enabled.
    e.feature_buttons_update();
    EXPECT_TRUE(clear->flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(e.char_type('a'));
    EXPECT_FALSE(clear->flag_test(CONTROL_DISABLED));
    EXPECT_FALSE(help->flag_test(CONTROL_DISABLED));
    e.clear();
    e.feature_buttons_update();
    EXPECT_TRUE(clear->flag_test(CONTROL_DISABLED));
    // A disabled editbox leaves every button's state alone.
    e.enabled_set(false);
    // Read after the field was disabled, so that only the text change and the update are measured.
    // In an enabled field a text such as "x" would enable the clear button, as the typed 'a' did
    // above.
    const bool before = clear->flag_test(CONTROL_DISABLED);
    e.text_set("x");
    e.feature_buttons_update();
    EXPECT_EQ(clear->flag_test(CONTROL_DISABLED), before);
}

TEST_F(EditFeatures, SpinsOnceAndOneShotBit)
{
    Editbox& e = make();
    e.spin_buttons_add();
    // With the kind put back to none, the second call shows what it still does: it adds no further
    // buttons, so the count stays at 2, but it sets the kind to decimal again.
    e.value_kind = EDIT_VALUE_NONE;
    e.spin_buttons_add();
    EXPECT_EQ(e.feature_buttons.count, 2);
    EXPECT_EQ(e.value_kind, EDIT_VALUE_DECIMAL);
    ASSERT_NE(e.spin_up, nullptr);
    EXPECT_EQ(e.spin_up->command, 11364);
    EXPECT_EQ(e.spin_down->command, 11363);
    EXPECT_EQ(e.spin_up->repeat_interval, 180u);
    // Compared for equality and not as a bit test, so the first spin button may carry no other
    // kind bit besides this one.
    EXPECT_EQ(e.feature_buttons.get(0)->kind_flags, Editbox::FEATURE_NO_MARGINS);

    // The next button added uses the bit up. The spin buttons hold indexes 0 and 1, so the first
    // help button, at index 2, gets the alternative row and clears the bit, and the second, at
    // index 3, finds it cleared and gets a plain place.
    e.options2 |= EDIT2_NEXT_BUTTON_ALT_ROW;
    e.help_button_add(0);
    e.help_button_add(0);
    EXPECT_FALSE(e.options2 & EDIT2_NEXT_BUTTON_ALT_ROW);
    EXPECT_TRUE(e.feature_buttons.get(2)->kind_flags & Editbox::FEATURE_ALT_ROW);
    EXPECT_FALSE(e.feature_buttons.get(3)->kind_flags & Editbox::FEATURE_ALT_ROW);

    // The spin commands step the value; a copy has its own buttons.
    e.text_set("4");
    // One step is 1 here, and the kind is already decimal from spin_buttons_add. The text goes 4,
    // 5, 4, 5 through the three steps, so each check would notice a step that was lost or taken
    // twice.
    EXPECT_TRUE(e.feature_command(Editbox::EDIT_COMMAND_SPIN_UP));
    EXPECT_EQ(units(e), u"5");
    // A click on a spin button reaches the editbox through its owner.
    e.spin_down->command_run(0);
    EXPECT_EQ(units(e), u"4");
    e.spin_up->command_run(0);
    EXPECT_EQ(units(e), u"5");
    std::unique_ptr<Control> copy(control_clone(&e));
    auto* c = static_cast<Editbox*>(copy.get());
    // Two spin buttons and two help buttons make four. The clone's spin_up must point into the
    // clone's own list; a pointer copied over unchanged would still name the original's button,
    // and the clone would then lose track of its own.
    EXPECT_EQ(c->feature_buttons.count, 4);
    EXPECT_NE(c->spin_up, e.spin_up);
    EXPECT_EQ(c->spin_up, c->feature_button_get(0));
}

// Right and bottom belong to the rectangle, so two that share a single pixel column or row already
// overlap. A rectangle ending at 20 overlaps one that starts at 20, but not one that starts at 21.
bool overlaps(const Rect& a, const Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

std::string rect_str(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST_F(EditFeatures, LoneMenuButtonAndColumns)
{
    {
        SCOPED_TRACE("a lone menu button in a row placement: in the corner, no row, the text beside it");
        Editbox& e = make();
        // Placement 1 is a row below the text, which would cost the text some height. A lone menu
        // button must go to the corner instead, and that is why feature_buttons_shown is expected
        // to be false although a button exists.
        e.button_placement = 1;
        ButtonControl* m = e.menu_button_add_first();
        EXPECT_TRUE(e.options & EDIT_FIRST_BUTTON_IS_MENU);
        EXPECT_FALSE(e.feature_buttons_shown());
        e.layout();
        const Rect mr = m->outer_rect();
        EXPECT_EQ(mr, e.corner_box);
        EXPECT_FALSE(mr.is_empty()) << rect_str(mr);
        // The field spans 10 to 409 across, both ends included, so the button reaches the
        // outermost column and not just the inside of the border.
        EXPECT_EQ(mr.right, 409);
        EXPECT_FALSE(overlaps(mr, e.text_rect)) << rect_str(mr) << " text " << rect_str(e.text_rect);
        // No row: the text keeps the whole height.
        EXPECT_EQ(e.inner_rect().bottom, 209 - e.border_width_get());
        // A second button ends the special case: from here on the field counts as having a row of
        // buttons to show.
        e.help_button_add(0);
        EXPECT_TRUE(e.feature_buttons_shown());
    }
    {
        SCOPED_TRACE("menu button not first: the bit stays clear");
        Editbox& e = make();
        e.help_button_add(0);
        e.menu_button_add_first();
        EXPECT_FALSE(e.options & EDIT_FIRST_BUTTON_IS_MENU);
    }
    for (int32_t placement : {0, 3}) {
        SCOPED_TRACE(placement == 0 ? "column at the right" : "column at the left");
        Editbox& e = make();
        e.button_placement = placement;
        ButtonControl* first = e.help_button_add(0);
        ButtonControl* last = e.paste_button_add();
        e.layout();
        // In both columns the button added last sits at the outer edge and the first one next to
        // the text. At the right the order is text, help, paste, edge at 409; at the left it is
        // edge at 10, paste, help, text. Placing them in the order of adding on either side would
        // fail here.
        if (placement == 0) {
            EXPECT_EQ(last->outer_rect().right, 409);
            EXPECT_LT(first->outer_rect().right, last->outer_rect().left);
            EXPECT_LT(e.inner_rect().right, first->outer_rect().left);
        } else {
            EXPECT_EQ(last->outer_rect().left, 10);
            EXPECT_GT(first->outer_rect().left, last->outer_rect().right);
            EXPECT_GT(e.inner_rect().left, first->outer_rect().right);
        }
    }
}

TEST_F(EditFeatures, LayoutPassSharesTheRectangle)
{
    struct Row {
        const char* note;
        int32_t placement;
        bool caption;
        bool multi;
    };
    const Row rows[] = {
        {"column at the right under a caption band", 0, true, false},
        {"row below the text under a caption band", 1, true, false},
        {"row above the text, below the caption band", 2, true, false},
        {"column at the left, multi-line", 3, false, true},
        {"row below a multi-line text with its scrollbars", 1, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make(row.multi);
        e.button_placement = row.placement;
        if (row.caption)
            e.caption.text_set("Caption band");
        e.spin_buttons_add();
        e.help_button_add(0);
        if (row.multi) {
            // Unwrapped, the text is expected to bring up the horizontal bar, and sixty lines
            // overfill the field's 200 pixels of height, so the layout has to find room for both
            // bars as well as the buttons.
            e.word_wrap_set(false);
            std::string many;
            for (int i = 0; i < 60; ++i)
                many += "line " + std::to_string(i) + " of a text taller than the field\n";
            e.text_set(many.c_str());
        }
        e.layout();
        const Rect outer = e.outer_rect();
        const Rect band = e.caption_rect_get();
        // Each button is compared with those already collected and then collected itself, so every
        // pair is checked once: for the two spin buttons and the help button that makes three
        // comparisons.
        std::vector<Rect> taken;
        for (int32_t i = 0; i < e.feature_buttons.count; ++i) {
            const Rect b = e.feature_button_get(i)->outer_rect();
            SCOPED_TRACE("button " + std::to_string(i) + " at " + rect_str(b));
            EXPECT_FALSE(b.is_empty());
            EXPECT_TRUE(outer.contains_rect(b));
            // This holds for placement 2 as well: a row above the text still goes under the
            // caption band, giving band, buttons, text from top to bottom.
            if (row.caption) {
                EXPECT_GT(b.top, band.bottom);
            }
            EXPECT_FALSE(overlaps(b, e.text_rect)) << "text " << rect_str(e.text_rect);
            for (const Rect& other : taken)
                EXPECT_FALSE(overlaps(b, other));
            taken.push_back(b);
        }
        if (row.caption) {
            EXPECT_GT(e.text_rect.top, band.bottom);
        }
        if (row.placement == 1) {
            EXPECT_GT(e.feature_button_get(0)->outer_rect().top, e.text_rect.bottom);
        }
        if (row.placement == 2) {
            EXPECT_LT(e.feature_button_get(0)->outer_rect().bottom, e.text_rect.top);
        }
        // The text is laid out in its rectangle.
        EXPECT_EQ(e.layout_text.width_limit, e.text_rect.right - e.text_rect.left + 1);
        if (row.multi) {
            SCOPED_TRACE("the scrollbars: shown, placed beside the text, off the buttons");
            ASSERT_NE(e.vscroll, nullptr);
            ASSERT_NE(e.hscroll, nullptr);
            EXPECT_TRUE(e.vscroll->is_visible());
            EXPECT_TRUE(e.hscroll->is_visible());
            EXPECT_GT(e.vscroll->outer_rect().left, e.text_rect.right);
            EXPECT_GT(e.hscroll->outer_rect().top, e.text_rect.bottom);
            // The collected rectangles are those of the last layout pass, the same one that placed
            // the bars. This comparison therefore has to come before wrapping is switched on and
            // the field is laid out again.
            for (const Rect& b : taken) {
                EXPECT_FALSE(overlaps(b, e.vscroll->outer_rect()));
                EXPECT_FALSE(overlaps(b, e.hscroll->outer_rect()));
            }
            // Wrapped, the text needs no horizontal bar.
            e.word_wrap_set(true);
            e.layout();
            EXPECT_FALSE(e.hscroll->is_visible());
        }
    }
    {
        SCOPED_TRACE("a short multi-line text wants no vertical bar; a left glyph moves the text");
        Editbox& e = make(true);
        e.word_wrap_set(true);
        e.text_set("short");
        e.layout();
        ASSERT_NE(e.vscroll, nullptr);
        // The bar object exists even when it is not wanted; it is hidden, not removed. Code that
        // asks whether there is a vertical bar must look at its visibility and not at the pointer.
        EXPECT_FALSE(e.vscroll->is_visible());
        const int32_t left = e.text_rect.left;
        e.left_glyph = 5;
        e.layout();
        // The glyph takes a strip exactly one line height wide. With a line height of 16, a text
        // that started at 12 would start at 28, and the icon has to end before that column.
        EXPECT_EQ(e.text_rect.left, left + e.layout_text.line_height());
        EXPECT_FALSE(e.icon_rect.is_empty());
        EXPECT_LT(e.icon_rect.right, e.text_rect.left);
    }
}

TEST_F(EditFeatures, MinimumHeightHoldsLinesLabelAndButtonRow)
{
    struct Row {
        const char* note;
        bool multi;
        bool wrap;
        int32_t lines;
        bool label_above;
        int32_t placement;
    };
    const Row rows[] = {
        {"single line", false, true, 4, false, 0},
        {"multi-line, wrapped: its minimum lines", true, true, 4, false, 0},
        {"multi-line, twelve lines", true, true, 12, false, 0},
        {"multi-line, unwrapped: and the horizontal scrollbar", true, false, 4, false, 0},
        {"single line with a label above", false, true, 4, true, 0},
        {"single line with a row of buttons below", false, true, 4, false, 1},
        {"single line with a column of buttons: no row", false, true, 4, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make(row.multi);
        if (row.multi)
            e.word_wrap_set(row.wrap);
        e.minimum_lines = row.lines;
        if (row.label_above) {
            e.options |= EDIT_LABEL_ABOVE;
            e.label.set("Name:", 5);
        }
        e.button_placement = row.placement;
        // The column row is recognised by the word in its note, since its placement 0 is shared
        // with the rows that have no button. It gets a button too, which must not raise the
        // minimum height.
        if (row.placement == 1 || std::string(row.note).find("column") != std::string::npos)
            e.help_button_add(0);
        const int32_t lh = e.layout_text.line_height();
        ASSERT_GT(lh, 0);
        // The expected height is built up in the order of the table. Minimum lines count only for
        // a multi-line field; a single-line one takes one line even though its rows say 4. With a
        // 16-pixel line, margins of 4 in all and a border of 1, twelve lines want 12 * 16 + 4 + 2
        // = 198.
        int32_t want = lh * (row.multi ? row.lines : 1) + e.layout_text.margins.height_px(e.layout_text.dc) +
                       2 * e.border_width_get();
        if (row.multi && !row.wrap)
            want += e.spacing_horizontal_get();
        // A label above takes 1.2 lines, rounded to the nearest pixel: a line height of 16 gives
        // 19.2 and so 19, one of 18 gives 21.6 and so 22.
        if (row.label_above)
            want += int32_t(lh * 1.2 + 0.5);
        if (row.placement == 1)
            want += e.feature_button_height();
        EXPECT_EQ(e.min_height_get(400), want);
        // Laid out at that height, the text has room for its lines.
        const Rect o = e.outer_rect();
        // The bottom row belongs to the field, hence the - 1: with its top at 10 and a wanted
        // height of 198, the bottom is 207.
        e.rect_set(Rect(o.left, o.top, o.right, o.top + want - 1));
        e.layout();
        EXPECT_GE(e.text_rect.bottom - e.text_rect.top + 1, lh * (row.multi ? row.lines : 1));
    }
}

TEST_F(EditFeatures, EnablingFollowsShowFocusAndEnable)
{
    Editbox& e = make();
    // Hidden before the buttons are added, so that the checks after shown_set(true) look at the
    // state a button has once the field appears.
    e.shown_set(false);
    ButtonControl* clear = e.clear_button_add();
    ButtonControl* focus_only = e.feature_button_add("F", 11377, nullptr, Editbox::FEATURE_NEEDS_FOCUS, nullptr,
                                                     nullptr);
    e.shown_set(true);
    EXPECT_TRUE(clear->flag_test(CONTROL_DISABLED)) << "shown empty";
    EXPECT_TRUE(focus_only->flag_test(CONTROL_DISABLED)) << "shown without the focus";
    // Enabling the field again enables its subcontrols; the kinds still
    // hold.
    e.enabled_set(false);
    e.enabled_set(true);
    EXPECT_TRUE(clear->flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(focus_only->flag_test(CONTROL_DISABLED));
    ASSERT_TRUE(e.focus_set(true));
    EXPECT_FALSE(focus_only->flag_test(CONTROL_DISABLED));
    // Focus alone was enough for the other button; the clear button also needs something to clear.
    e.char_type('a');
    EXPECT_FALSE(clear->flag_test(CONTROL_DISABLED));
}

TEST_F(EditFeatures, SymbolsOfTheButtons)
{
    Editbox& e = make();
    e.spin_buttons_add();
    ButtonControl* clear = e.clear_button_add();
    ButtonControl* menu = e.menu_button_add();
    ButtonControl* help1 = e.help_button_add(1);
    ButtonControl* help0 = e.help_button_add(0);
    // The expected symbols are read from the settings, so the test holds for whatever the
    // catalogue gives. The two checks after them make sure the comparison means something: two
    // settings that both read as 0 would otherwise pass.
    EXPECT_EQ(e.spin_up->glyph, setting_get_int(SETTING_ID_BA_INCREMENT));
    EXPECT_EQ(e.spin_down->glyph, setting_get_int(SETTING_ID_BA_DECREMENT));
    EXPECT_GT(e.spin_up->glyph, 0);
    EXPECT_NE(e.spin_up->glyph, e.spin_down->glyph);
    EXPECT_EQ(clear->glyph, 1);
    EXPECT_EQ(menu->glyph, 77);
    EXPECT_EQ(help1->icon.pointer, stock_image(STOCK_IMAGE_HELP));
    EXPECT_EQ(help0->icon.pointer, nullptr);
    // A changed setting gives the spins their new symbols.
    const int32_t before = setting_get_int(SETTING_ID_BA_INCREMENT);
    // Written without a broadcast, so the test hands the change to the editbox itself in the next
    // call. The new glyph must come from that notice, with no button added again.
    setting_write(SETTING_ID_BA_INCREMENT, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(int32_t(20)));
    e.framework_setting_changed(BROADCAST_SETTING_CHANGED, SETTING_ID_BA_INCREMENT);
    EXPECT_EQ(e.spin_up->glyph, 20);
    // Settings do not belong to the editbox, so the value 20 would otherwise remain for tests that
    // run later. The checks before this are EXPECTs, which let the test go on after a failure, so
    // the old value is put back either way.
    setting_write(SETTING_ID_BA_INCREMENT, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(before));
    e.framework_setting_changed(BROADCAST_SETTING_CHANGED, SETTING_ID_BA_INCREMENT);
    EXPECT_EQ(e.spin_up->glyph, before);
}

TEST_F(EditFeatures, CommandsReachTheDispatch)
{
    DispatchBox d;
    EXPECT_TRUE(d.feature_command(Editbox::EDIT_COMMAND_CLEAR));
    EXPECT_TRUE(d.feature_command(Editbox::EDIT_COMMAND_CALENDAR));
    EXPECT_EQ(d.seen, (std::vector<int32_t>{11075, 11156}));
    // An editbox without the recording override finds no taker for the calendar command, and
    // feature_command passes that answer on as false.
    Editbox& e = make();
    EXPECT_FALSE(e.feature_command(Editbox::EDIT_COMMAND_CALENDAR));
}

} // namespace
} // namespace kx::edit_test
