// Feature buttons: the stock buttons' texts and commands, enabling by kind
// flags, the spin buttons added once, the one-shot alternative-row bit, a
// lone menu button, the column order, and the commands' route.

#include "tests/controls/edit/edit_world.h"

#include "controls/kx_button.h"

namespace kx::edit_test {
namespace {

class EditFeatures : public EditTest {};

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
    };
    const Row rows[] = {
        {"calendar", e.calendar_button_add(), "Calendar", 11156},
        {"menu", e.menu_button_add(), "", 11214},
        {"copy style 1", e.copy_button_add(1), "Copy", 11219},
        {"copy style 3", e.copy_button_add(3), "", 11219},
        {"clear", e.clear_button_add(), "", 11075},
        {"help", e.help_button_add(0), "Help", 11377},
        {"open", e.open_button_add(), "Open", 11160},
        {"paste", e.paste_button_add(), "Paste", 11196},
        {"open website", e.open_website_button_add(), "Open", 11091},
    };
    int32_t i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ASSERT_NE(r.b, nullptr);
        EXPECT_EQ(e.feature_button_get(i++), r.b);
        EXPECT_EQ(test_world_str(r.b->text), r.text);
        EXPECT_EQ(r.b->command, r.command);
    }
    EXPECT_EQ(e.feature_button_get(i), nullptr);
    EXPECT_EQ(e.feature_button_get(-1), nullptr);
    EXPECT_FALSE(e.options & EDIT_FIRST_BUTTON_IS_MENU);
}

TEST_F(EditFeatures, ClearButtonFollowsTheText)
{
    Editbox& e = make();
    ButtonControl* clear = e.clear_button_add();
    ButtonControl* help = e.help_button_add(0);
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
    const bool before = clear->flag_test(CONTROL_DISABLED);
    e.text_set("x");
    e.feature_buttons_update();
    EXPECT_EQ(clear->flag_test(CONTROL_DISABLED), before);
}

TEST_F(EditFeatures, SpinsOnceAndOneShotBit)
{
    Editbox& e = make();
    e.spin_buttons_add();
    e.value_kind = EDIT_VALUE_NONE;
    e.spin_buttons_add();
    EXPECT_EQ(e.feature_buttons.count, 2);
    EXPECT_EQ(e.value_kind, EDIT_VALUE_DECIMAL);
    ASSERT_NE(e.spin_up, nullptr);
    EXPECT_EQ(e.spin_up->command, 11364);
    EXPECT_EQ(e.spin_down->command, 11363);
    EXPECT_EQ(e.spin_up->repeat_interval, 180u);
    EXPECT_EQ(e.feature_buttons.get(0)->kind_flags, Editbox::FEATURE_NO_MARGINS);

    e.options2 |= EDIT2_NEXT_BUTTON_ALT_ROW;
    e.help_button_add(0);
    e.help_button_add(0);
    EXPECT_FALSE(e.options2 & EDIT2_NEXT_BUTTON_ALT_ROW);
    EXPECT_TRUE(e.feature_buttons.get(2)->kind_flags & Editbox::FEATURE_ALT_ROW);
    EXPECT_FALSE(e.feature_buttons.get(3)->kind_flags & Editbox::FEATURE_ALT_ROW);

    // The spin commands step the value; a copy has its own buttons.
    e.text_set("4");
    EXPECT_TRUE(e.feature_command(Editbox::EDIT_COMMAND_SPIN_UP));
    EXPECT_EQ(units(e), u"5");
    std::unique_ptr<Control> copy(control_clone(&e));
    auto* c = static_cast<Editbox*>(copy.get());
    EXPECT_EQ(c->feature_buttons.count, 4);
    EXPECT_NE(c->spin_up, e.spin_up);
    EXPECT_EQ(c->spin_up, c->feature_button_get(0));
}

TEST_F(EditFeatures, LoneMenuButtonAndColumns)
{
    {
        SCOPED_TRACE("a lone menu button in a row placement: corner box, no row");
        Editbox& e = make();
        e.button_placement = 1;
        ButtonControl* m = e.menu_button_add_first();
        EXPECT_TRUE(e.options & EDIT_FIRST_BUTTON_IS_MENU);
        EXPECT_FALSE(e.feature_buttons_shown());
        e.corner_box = Rect(390, 190, 409, 209);
        Rect r(10, 10, 409, 209);
        e.feature_buttons_place(r);
        EXPECT_EQ(m->outer_rect(), Rect(390, 190, 409, 209));
        EXPECT_EQ(r, Rect(10, 10, 409, 209));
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
        Rect r(10, 10, 409, 209);
        e.feature_buttons_place(r);
        if (placement == 0) {
            EXPECT_EQ(last->outer_rect().right, 409);
            EXPECT_LT(first->outer_rect().right, last->outer_rect().left);
            EXPECT_EQ(r.right, first->outer_rect().left - 1);
        } else {
            EXPECT_EQ(last->outer_rect().left, 10);
            EXPECT_GT(first->outer_rect().left, last->outer_rect().right);
            EXPECT_EQ(r.left, first->outer_rect().right + 1);
        }
    }
}

TEST_F(EditFeatures, CommandsReachTheDispatch)
{
    DispatchBox d;
    EXPECT_TRUE(d.feature_command(Editbox::EDIT_COMMAND_CLEAR));
    EXPECT_TRUE(d.feature_command(Editbox::EDIT_COMMAND_CALENDAR));
    EXPECT_EQ(d.seen, (std::vector<int32_t>{11075, 11156}));
    Editbox& e = make();
    EXPECT_FALSE(e.feature_command(Editbox::EDIT_COMMAND_CALENDAR));
}

} // namespace
} // namespace kx::edit_test
