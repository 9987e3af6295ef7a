// Dialog forms built call by call: numbering, containers, the layout list,
// the standard button row, access by number and the results.

#include "tests/dialogs/form_world.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/pages/kx_drawer.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_folder_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kx {
namespace {

using form_world::FormTest;
using form_world::layout_flags_of;
using form_world::layout_size;
using form_world::str;

// Numbers follow the order of the calls, whatever the nesting: title 0, group 1, A 2, its editbox
// 3, B 4 and the last editbox 5. The layout list holds only what was added with no container open.
TEST_F(FormTest, NestedControlsAreNumberedButOnlyTopLevelOnesAreLaidOut)
{
    DialogForm f;
    TextControl* title = f.title_add("Settings");
    GroupboxControl* group = f.group_start(FORM_NEW_ROW, "Options");
    CheckboxControl* a = f.checkbox_add(FORM_NEW_ROW, "A");
    // Opens the control added last as a container, so it has to follow checkbox_add directly.
    // Controls added from here on become dependents of A.
    ASSERT_EQ(f.checkbox_group_start(), a);
    Editbox* dependent = f.editbox_add(0);
    f.container_end(); // the checkbox
    // container_end closed only the innermost container, so the group is still open and B becomes
    // its item, not a dependent of A.
    CheckboxControl* b = f.checkbox_add(FORM_NEW_ROW, "B");
    f.container_end(); // the group
    Editbox* after = f.editbox_add(FORM_NEW_ROW);

    EXPECT_EQ(f.count(), 6);
    const Control* order[] = {title, group, a, dependent, b, after};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.control_get(i), order[i]) << i;
        EXPECT_EQ(f.control_index_of(order[i]), i);
    }
    EXPECT_EQ(layout_size(f), 3) << "the title, the group and the last editbox";
    EXPECT_EQ(layout_flags_of(f, title), int64_t(FORM_NEW_ROW));
    EXPECT_EQ(layout_flags_of(f, group), int64_t(FORM_NEW_ROW));
    // layout_flags_of answers -1 for a control that is not in the layout list, which keeps it
    // apart from an entry whose flags are 0.
    EXPECT_EQ(layout_flags_of(f, a), -1);
    EXPECT_EQ(layout_flags_of(f, dependent), -1);
    EXPECT_EQ(f.layout.get(f.layout.count - 1)->control, nullptr) << "the terminating entry stays last";
    EXPECT_NE(group->item_find(a), nullptr);
    EXPECT_NE(group->item_find(b), nullptr);
    ASSERT_EQ(a->dependents.count, 2) << "the dependent and the terminating entry";
    EXPECT_EQ(a->dependents.get(0)->control, dependent);
    EXPECT_TRUE(f.containers.empty());

    // Out of range.
    EXPECT_EQ(f.control_get(-1), nullptr);
    EXPECT_EQ(f.control_get(6), nullptr);
    EXPECT_FALSE(f.control_enabled_set(6, false));
    // The valid numbers are 0 to 5, so 5 is the last that works and 6 the first that is refused.
    EXPECT_TRUE(f.control_enabled_set(5, false));
    EXPECT_TRUE(after->flag_test(CONTROL_DISABLED));
    // An invalid number gives the lowest int32_t, -2147483648, not 0, since 0 is also what an
    // existing control without a number in its text returns.
    EXPECT_EQ(f.control_int_get(6), int32_t(0x80000000));
    EXPECT_EQ(f.control_index_of(nullptr), -1);

    // The cursor.
    int seen = 0;
    // The cursor visits nested controls as well, and the null after the last one ends the loop.
    for (Control* c = f.control_first(); c; c = f.control_next())
        ++seen;
    EXPECT_EQ(seen, 6);
    EXPECT_EQ(f.control_last(), after);

    f.clear();
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(layout_size(f), 0);
    // The terminating entry survives clear, so the raw count is 1 where layout_size, which leaves
    // that entry out, says 0.
    EXPECT_EQ(f.layout.count, 1);
}

TEST_F(FormTest, AClickChecksARadioOrCheckboxInsideAGroupBox)
{
    // The group joins the window before its items, so the window's hit
    // order finds the group first at every point of an item.
    GroupboxControl group;
    group.caption_set("Options");
    group.parent_set(&w);
    CheckboxControl check;
    check.text_set("Check");
    RadioControl radio;
    radio.text_set("Radio");
    group.item_add(&check, LAYOUT_NEW_ROW);
    group.item_add(&radio, LAYOUT_NEW_ROW);
    put(group, Rect(10, 10, 209, 149));
    // The test means something only while the group is the first control the window tries, so that
    // order is checked before any click.
    ASSERT_EQ(w.first_control, &group);
    ASSERT_TRUE(check.is_visible());
    ASSERT_TRUE(radio.is_visible());

    // Sends a press and then a release with the click flag through the window, not to the control,
    // so the group has to pass both on. The point lies 4 pixels inside the item's left edge at
    // half its height, and must also hit the group.
    auto click_through_window = [&](Control& c) {
        const Rect r = c.outer_rect();
        const int x = r.left + 4, y = (r.top + r.bottom) / 2;
        ASSERT_TRUE(group.hit_test(x, y));
        w.controls_mouse_button(x, y, 0);
        w.controls_mouse_button(x, y, MOUSE_RELEASE | MOUSE_CLICK);
    };
    click_through_window(check);
    EXPECT_TRUE(check.checked_get());
    click_through_window(radio);
    EXPECT_TRUE(radio.checked_get());
    // The radio button was clicked in between and must stay checked, as the two items hold their
    // states independently.
    click_through_window(check);
    EXPECT_FALSE(check.checked_get()) << "a second click clears the checkbox";
    EXPECT_TRUE(radio.checked_get());

    // A click on the group's caption, over no item, changes nothing.
    Rect cap;
    group.caption_rect_get(cap);
    w.controls_mouse_button(cap.left + 1, cap.top + 1, 0);
    w.controls_mouse_button(cap.left + 1, cap.top + 1, MOUSE_RELEASE | MOUSE_CLICK);
    EXPECT_FALSE(check.checked_get());
    EXPECT_TRUE(radio.checked_get());
    // The checkbox and the radio button were declared after the group and are destroyed before it,
    // so the group has to drop its references to them first.
    group.items_forget();
}

TEST_F(FormTest, ContainersOpenOnlyWhereTheyMayAndCloseByKind)
{
    DialogForm f;
    f.editbox_add(0);
    EXPECT_EQ(f.checkbox_group_start(), nullptr) << "the last control is no checkbox";
    EXPECT_TRUE(f.containers.empty());
    // A folder can only be started inside an open drawer. Without one the call opens nothing.
    f.folder_start("Nowhere");
    EXPECT_TRUE(f.containers.empty()) << "no drawer is open";

    f.group_start(FORM_NEW_ROW, nullptr);
    // bar_end closes a drawer only, whereas container_end closes whichever container is innermost,
    // here the group.
    f.bar_end();
    ASSERT_EQ(f.containers.size(), 1u) << "bar_end leaves a group open";
    f.container_end();

    DrawerControl* d = f.bar_start();
    EXPECT_EQ(layout_flags_of(f, d), int64_t(FORM_NEW_ROW));
    f.folder_start("General");
    Editbox* first = f.editbox_add(FORM_NEW_ROW);
    // A second folder_start moves on within the same drawer: the container stack keeps its single
    // entry and that entry's index goes from 0 to 1.
    f.folder_start("Advanced");
    Editbox* second = f.editbox_add(FORM_NEW_ROW);
    ASSERT_EQ(f.containers.size(), 1u);
    EXPECT_EQ(f.containers.back().kind, FORM_CONTAINER_DRAWER);
    EXPECT_EQ(f.containers.back().index, 1);
    f.bar_end();
    EXPECT_TRUE(f.containers.empty());
    EXPECT_EQ(d->folder_count_get(), 2);
    // The editbox is 0, the group 1 and the drawer 2. Folders take no number, so the first control
    // inside them is 3.
    EXPECT_EQ(f.control_index_of(first), 3);
    EXPECT_EQ(f.control_index_of(second), 4);
    EXPECT_EQ(layout_flags_of(f, first), -1);

    // A control kept out of the layout still takes its number.
    Editbox* hidden = f.editbox_add(FORM_NOT_IN_LAYOUT);
    EXPECT_EQ(f.control_index_of(hidden), 5);
    EXPECT_EQ(layout_flags_of(f, hidden), -1);
}

TEST_F(FormTest, TheStandardRowIsADividerOkAndCancelWithButtonZoom)
{
    DialogForm f;
    ButtonControl* plain = f.button_add(FORM_NEW_ROW, "`Go");
    EXPECT_DOUBLE_EQ(plain->text_zoom_get(), 1.0) << "no button row yet";
    // The backquote in the text given to button_add is not part of the title.
    EXPECT_EQ(str(plain->title_get()), "Go");
    // Returns the OK button, not the first control of the row: the divider is 1, OK 2 and Cancel
    // 3, after the plain button at 0.
    ButtonControl* ok = f.standard_buttons_add(0);
    ASSERT_EQ(f.count(), 4);
    Control* divider = f.control_get(1);
    auto* cancel = static_cast<ButtonControl*>(f.control_get(3));
    EXPECT_EQ(divider->type_get(), CONTROL_TYPE_DIVIDER);
    EXPECT_EQ(layout_flags_of(f, divider), int64_t(FORM_NEW_ROW));
    EXPECT_EQ(f.control_get(2), ok);
    // The value is unsigned before it is widened, so its top bit does not make the int64_t
    // negative and the result cannot be taken for the -1 of a missing entry.
    EXPECT_EQ(layout_flags_of(f, ok), int64_t(0x80400000u));
    EXPECT_EQ(ok->command, FORM_COMMAND_OK);
    EXPECT_EQ(str(ok->text), "OK");
    EXPECT_FALSE(ok->default_button_is());
    EXPECT_EQ(layout_flags_of(f, cancel), 0);
    EXPECT_EQ(cancel->command, FORM_COMMAND_CANCEL);
    EXPECT_EQ(str(cancel->text), "Cancel");
    EXPECT_DOUBLE_EQ(ok->text_zoom_get(), FORM_BUTTON_ZOOM);
    EXPECT_DOUBLE_EQ(cancel->text_zoom_get(), FORM_BUTTON_ZOOM);

    // One call of standard_buttons_add and what it must produce: how many controls are added,
    // whether OK is the default button, its text, and whether a help button ends the row.
    struct Row {
        uint32_t flags;
        int controls;
        bool ok_default;
        const char* ok_text;
        bool help;
    };
    const Row rows[] = {
        {0x1, 3, true, "OK", false},          // divider, OK (default), Cancel
        {0x8 | 0x40, 1, false, "OK", false},  // OK alone
        {0x20 | 0x10, 4, false, "Begin", true},
        {0x4, 4, false, "OK", false},         // spacer first
        {0x80, 4, false, "OK", false},        // a borderless group holds the row
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        // A fresh form for each row, so that numbering starts at 0 and count() is exactly what the
        // call added.
        DialogForm g;
        ButtonControl* b = g.standard_buttons_add(row.flags);
        EXPECT_EQ(g.count(), row.controls);
        EXPECT_EQ(b->default_button_is(), row.ok_default);
        EXPECT_EQ(str(b->text), row.ok_text);
        // The type is tested before the cast, because the last control need not be a button. Help
        // is looked for in last place only.
        const bool has_help = g.control_last() && g.control_last()->type_get() == CONTROL_TYPE_BUTTON &&
                              (static_cast<ButtonControl*>(g.control_last())->button_flags & BUTTON_HELP);
        EXPECT_EQ(has_help, row.help);
        // The group that 0x80 opens is closed again before the call returns, so the caller has no
        // container_end to add.
        EXPECT_TRUE(g.containers.empty());
        if (row.flags & 0x80) {
            // The divider comes first as number 0, then the group as 1, then OK and Cancel, which
            // gives the 4 controls of that row.
            EXPECT_EQ(g.control_get(1)->type_get(), CONTROL_TYPE_GROUPBOX);
            EXPECT_EQ(layout_flags_of(g, b), -1) << "inside the group";
        }
    }
}

TEST_F(FormTest, ResultsByTypeAndNumber)
{
    DialogForm f;
    f.text_add(FORM_NEW_ROW, "Label");                       // 0
    CheckboxControl* on = f.checkbox_add(FORM_NEW_ROW, "On"); // 1
    f.checkbox_add(FORM_NEW_ROW, "Off");                       // 2
    Editbox* e = f.editbox_add(FORM_NEW_ROW);                 // 3
    f.divider_add(FORM_NEW_ROW);                               // 4
    f.button_add(FORM_NEW_ROW, "Unpressed");                   // 5
    ComboboxControl* combo = f.combobox_add(FORM_NEW_ROW);     // 6
    f.texture_picker_add(FORM_NEW_ROW);                        // 7
    ComboboxControl* fixed = f.dropdown_list_add(FORM_NEW_ROW); // 8

    on->checked_set(true);
    e->text_set("typed");
    combo->entries_add({"Red", "Green"}, 0);
    // This text matches no entry of the list. An editable combobox keeps it all the same, and it
    // comes back unchanged as result 6.
    combo->value_set(Var("12 apples"));
    // The number in brackets becomes the entry's id, so setting the value 98 below selects Right.
    // With the storage set to the id, the result is "98" and not the entry's text.
    fixed->entries_add({"Left[96]", "Right[98]"}, LIST_ADD_NUMBER_BRACKETS);
    fixed->storage_set(COMBO_STORE_ID);
    Var id;
    id.set_int(98);
    fixed->value_set(id);

    ASSERT_NE(f.control_get(7), nullptr);
    EXPECT_EQ(f.control_get(7)->type_get(), 34u) << "the texture picker";
    f.control_value_set(7, Var(5));
    EXPECT_EQ(f.count(), 9);
    // Copies the controls' values into the results as text, one for each control number, so it has
    // to come after the values are set.
    f.results_collect();
    // A checked checkbox gives "X" and an unchecked one an empty text. The label, the divider and
    // the unpressed button also give an empty text, yet keep their places so that index and
    // control number stay equal.
    const char* expected[] = {"", "X", "", "typed", "", "", "12 apples", "5", "98"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(str(f.result_get(i)), expected[i]) << i;
    EXPECT_EQ(str(f.result_get(-1)), "");
    EXPECT_EQ(str(f.result_get(9)), "");
    EXPECT_EQ(f.control_int_get(6), 12) << "an editable combobox reads the number at its start";
    EXPECT_EQ(f.control_int_get(8), 98) << "a drop-down list reads its value";
    // The text "typed" does not start with a number, so it reads as 0.
    EXPECT_EQ(f.control_int_get(3), 0);

    // Numbers outside 0 to 8 are ignored and do not lengthen the list, which stays at 9.
    f.result_set(9, "ignored");
    f.result_set(-1, "ignored");
    EXPECT_EQ(f.results.count, 9);
    f.result_set(0, "first");
    EXPECT_TRUE(f.result_bool_get());

    DialogForm empty;
    EXPECT_FALSE(empty.result_bool_get());
    // The same rule holds without controls: number 0 is already out of range and no result is
    // created.
    empty.result_set(0, "no control 0");
    EXPECT_EQ(empty.results.count, 0);
}

TEST_F(FormTest, TheComboboxOperationsBuildTheirKinds)
{
    struct Row {
        const char* note;
        // Each factory takes the form as a parameter, since the loop builds a new form for every
        // row.
        std::function<ComboboxControl*(DialogForm&)> add;
        int32_t type;
        bool editable;
        int32_t storage;
        int64_t flags;
    };
    const std::vector<Row> rows = {
        {"combobox", [](DialogForm& f) { return f.combobox_add(FORM_NEW_ROW); }, CONTROL_TYPE_COMBOBOX, true,
         COMBO_STORE_TEXT, FORM_NEW_ROW},
        {"drop-down list", [](DialogForm& f) { return f.dropdown_list_add(0); }, CONTROL_TYPE_COMBOBOX, false,
         COMBO_STORE_ID, 0},
        {"wide drop-down list", [](DialogForm& f) { return f.wide_dropdown_list_add(); }, CONTROL_TYPE_COMBOBOX,
         false, COMBO_STORE_ID, 0},
        {"history", [](DialogForm& f) { return f.history_combobox_add(); }, CONTROL_TYPE_COMBOBOX, true,
         COMBO_STORE_TEXT, 0},
        {"glyph", [](DialogForm& f) { return f.glyph_combobox_add(FORM_NEW_ROW); }, CONTROL_TYPE_GLYPH_COMBOBOX,
         false, COMBO_STORE_ID, FORM_NEW_ROW},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DialogForm f;
        // The label takes number 0, so the combobox has to turn up at 1 and at its own place in
        // the layout.
        f.text_add(FORM_NEW_ROW, "Label");
        ComboboxControl* c = row.add(f);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(f.control_get(1), c);
        EXPECT_EQ(c->type_get(), row.type);
        EXPECT_EQ(c->is_editable_combobox(), row.editable);
        EXPECT_EQ(c->storage, row.storage);
        EXPECT_EQ(layout_flags_of(f, c), row.flags);
    }
    DialogForm f;
    EXPECT_TRUE(f.combobox_add(0)->combo_flags & COMBO_FIXED_LIST) << "the drop button shows without entries";
    // The type, editability and storage in the table are the same for the wide and the plain
    // drop-down list; wide() tells them apart.
    EXPECT_TRUE(f.wide_dropdown_list_add()->wide());
    // A history combobox reports the ordinary combobox type, so only its class shows that the
    // right one was built.
    EXPECT_NE(dynamic_cast<HistoryComboboxControl*>(f.history_combobox_add()), nullptr);
}

TEST_F(FormTest, PickersAndStandInsKeepNumbersAndValues)
{
    DialogForm f;
    ComboboxControl* fonts = f.font_combobox_add(FORM_NEW_ROW);
    ColorEditControl* colour = f.color_edit_add(FORM_NEW_ROW);
    Editbox* file = f.file_edit_add(FORM_NEW_ROW);
    Editbox* files = f.file_list_add(FORM_NEW_ROW);
    Editbox* folder = f.folder_edit_add(FORM_NEW_ROW);
    GlyphComboboxControl* glyph = f.glyph_combobox_add(FORM_NEW_ROW);
    EXPECT_EQ(fonts->type_get(), CONTROL_TYPE_COMBOBOX);
    // Needs at least one font family installed on the machine that runs the test.
    EXPECT_GT(fonts->list.count(), 0) << "the installed families";
    EXPECT_EQ(colour->type_get(), CONTROL_TYPE_COLOR_EDIT);
    // These calls return a plain Editbox pointer, so the cast checks which class was really
    // created.
    EXPECT_NE(dynamic_cast<FileEditControl*>(file), nullptr);
    EXPECT_TRUE(files->multiline());
    EXPECT_NE(dynamic_cast<FolderEditControl*>(folder), nullptr);
    // This control is added after the glyph combobox and takes number 6, so the numbers used below
    // do not move.
    EXPECT_TRUE(f.file_edit_add_w()->wide());
    EXPECT_EQ(glyph->type_get(), CONTROL_TYPE_GLYPH_COMBOBOX);
    // The result is the colour as a decimal number, so 0x0000FF comes back as "255".
    colour->color_set(0x0000FF, 0);
    glyph->glyph_set(42);
    f.results_collect();
    EXPECT_EQ(str(f.result_get(1)), "255") << "the colour word";
    EXPECT_EQ(str(f.result_get(5)), "42");
}

} // namespace
} // namespace kx
