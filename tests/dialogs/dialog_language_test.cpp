// Dialog descriptions read into forms: each text against the controls it
// builds (type, layout flags, number, settings), every error with its
// exact message and marker, and the dependencies that the enable states
// follow when the master changes.

#include "tests/dialogs/form_world.h"

#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_fancy_text.h"
#include "controls/kx_group_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_drawer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using form_world::first_line;
using form_world::FormTest;
using form_world::layout_flags_of;
using form_world::str;
using form_world::text_of;

struct Built {
    uint32_t type;
    // Held in 64 bits so that -1 stays apart from real flags that use the top bit of 32, such as
    // the 0x80400000 of a button with brab.
    int64_t layout; // -1: not in the layout
};

// One description and the form it must give. A control's place in the list is its number in the
// form. bar-start and group-start take a number of their own, while folder-start, cb-start and the
// stop items take none, so the list can be shorter than the text's items.
struct FormRow {
    const char* text;
    std::vector<Built> controls;
    std::function<void(DialogForm&)> check;
};

// Reads each row into a fresh DialogForm and compares the number of controls, each type, each set
// of layout flags, and then runs the row's own check. An ASSERT that fails in the loop ends the
// whole test, so later rows aren't tried; one inside a check lambda leaves only that lambda.
TEST_F(FormTest, DescriptionsBuildTheirControls)
{
    // The layout numbers add up from the properties. A plain edit carries 0x400000, which samerow
    // removes, and a text adds 0x1000000. widthgroup puts its number at bit 16, so 7 with samerow
    // and indent gives 0x70000 + 0x8000000 = 0x8070000. A bare widthgroup, or the 9 tried here,
    // gives the 0x1000000 bit instead of a number.
    const std::vector<FormRow> rows = {
        {"", {}, nullptr},
        {"'Hello'",
         {{CONTROL_TYPE_TEXT, 0x1400000}},
         [](DialogForm& f) { EXPECT_EQ(text_of(f.control_get(0)), "Hello"); }},
        {"divider", {{CONTROL_TYPE_DIVIDER, 0x400000}}, nullptr},
        {"text { text='it''s' }",
         {{CONTROL_TYPE_TEXT, 0x1400000}},
         [](DialogForm& f) { EXPECT_EQ(text_of(f.control_get(0)), "it's"); }},
        {"edit { limit=5 }",
         {{CONTROL_TYPE_EDITBOX, 0x400000}},
         [](DialogForm& f) { EXPECT_EQ(static_cast<Editbox*>(f.control_get(0))->limit, 5); }},
        {"edit { widthgroup }; edit { widthgroup=9 }; edit { widthgroup=7; samerow; indent }",
         {{CONTROL_TYPE_EDITBOX, 0x1400000}, {CONTROL_TYPE_EDITBOX, 0x1400000}, {CONTROL_TYPE_EDITBOX, 0x8070000}},
         nullptr},
        {"text { widthgroup }",
         {{CONTROL_TYPE_TEXT, 0x1400000}},
         nullptr}, // the text's own fixed-width bit is the same bit, set once
        {"combo { sorted; editable; entries='b,a' }",
         {{CONTROL_TYPE_COMBOBOX, 0x400000}},
         [](DialogForm& f) {
             // Bare sorted and editable count as false, so the list keeps the written order b, a
             // and the box isn't editable. The next row leaves editable out altogether, and its
             // box is editable.
             auto* c = static_cast<ComboboxControl*>(f.control_get(0));
             EXPECT_FALSE(c->list.list_flags & LIST_SORTED) << "a bare flag property reads as false";
             EXPECT_FALSE(c->is_editable_combobox());
             EXPECT_EQ(c->list.entry_text_get(0), "b");
         }},
        {"combo { sorted='yes'; entries=' b , a,,c ,Left[96]'; text='a,c' }",
         {{CONTROL_TYPE_COMBOBOX, 0x400000}},
         [](DialogForm& f) {
             auto* c = static_cast<ComboboxControl*>(f.control_get(0));
             EXPECT_TRUE(c->list.list_flags & LIST_SORTED);
             EXPECT_TRUE(c->is_editable_combobox());
             // A plain split would give five pieces, yet there are three entries: a doubled comma
             // is a literal comma, so ' a,,c ' is the one entry "a,c". Blanks round an entry are
             // dropped, [96] becomes the value of Left, and sorting puts "a,c" before "b".
             ASSERT_EQ(c->list.count(), 3);
             EXPECT_EQ(c->list.entry_text_get(0), "a,c");
             EXPECT_EQ(c->list.entry_text_get(1), "b");
             EXPECT_EQ(c->list.entry_text_get(2), "Left");
             EXPECT_EQ(c->list.entry_value_get(2), 96);
             EXPECT_EQ(text_of(c), "a,c");
         }},
        {"combo { storage='ID'; entries='Left[96],Center[97],Right[98]'; text='97' }",
         {{CONTROL_TYPE_COMBOBOX, 0x400000}},
         [](DialogForm& f) {
             auto* c = static_cast<ComboboxControl*>(f.control_get(0));
             // With storage by id the text property names an entry's id, not its words: '97' picks
             // Center[97], the box shows Center, and control_int_get gives back 97.
             EXPECT_EQ(c->storage, COMBO_STORE_ID);
             EXPECT_FALSE(c->is_editable_combobox());
             EXPECT_EQ(text_of(c), "Center");
             EXPECT_EQ(f.control_int_get(0), 97);
         }},
        {"combo { charsetspec; samerow }",
         {{CONTROL_TYPE_COMBOBOX, 0}},
         [](DialogForm& f) {
             // The type code is that of a plain combo box, so a dynamic_cast is needed to tell
             // that the character set version was built. The null check after it must be an
             // ASSERT, since the next lines use the pointer.
             auto* c = dynamic_cast<CharsetComboboxControl*>(f.control_get(0));
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->storage, COMBO_STORE_ID);
             EXPECT_FALSE(c->is_editable_combobox());
             EXPECT_GT(c->count(), 1) << "the system's character sets";
         }},
        {"glyph { samerow }",
         {{CONTROL_TYPE_GLYPH_COMBOBOX, 0}},
         [](DialogForm& f) {
             auto* c = dynamic_cast<GlyphComboboxControl*>(f.control_get(0));
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->count(), GlyphComboboxControl::GLYPH_COUNT);
         }},
        {"checkbox { text='Bold'; checked; right; advance; bold; big }; radio { group=3; checked; samerow }",
         {{CONTROL_TYPE_CHECKBOX, 0x400000}, {CONTROL_TYPE_RADIO, 0}},
         [](DialogForm& f) {
             auto* c = static_cast<CheckboxControl*>(f.control_get(0));
             EXPECT_TRUE(c->checked_get());
             EXPECT_TRUE(c->check_flags & CHECK_ACTIVATES_NEXT);
             EXPECT_DOUBLE_EQ(c->text_zoom_get(), 1.175);
             auto* r = static_cast<RadioControl*>(f.control_get(1));
             EXPECT_EQ(r->group, 3);
             EXPECT_TRUE(r->checked_get());
         }},
        {"button { text='`Apply'; brab; default; icon=-1 }; button { text='Mid'; center; icon=12 }",
         {{CONTROL_TYPE_BUTTON, 0x80400000}, {CONTROL_TYPE_BUTTON, 0x1500080}},
         [](DialogForm& f) {
             auto* b = static_cast<ButtonControl*>(f.control_get(0));
             EXPECT_TRUE(b->default_button_is());
             EXPECT_EQ(str(b->title_get()), "Apply");
             EXPECT_EQ(static_cast<ButtonControl*>(f.control_get(1))->glyph, 12);
         }},
        {"edit { incdec='.5,100,.5'; label='Size:'; text='7'; fixed }",
         {{CONTROL_TYPE_EDITBOX, 0x400000}},
         [](DialogForm& f) {
             auto* e = static_cast<Editbox*>(f.control_get(0));
             // incdec with commas is read as minimum, maximum and step, so '.5,100,.5' gives 0.5,
             // 100 and 0.5. Inside tick marks a number may start with its point; without them .5
             // is refused, as the error rows show.
             EXPECT_DOUBLE_EQ(e->minimum, 0.5);
             EXPECT_DOUBLE_EQ(e->maximum, 100);
             EXPECT_DOUBLE_EQ(e->step, 0.5);
             EXPECT_NE(e->spin_up, nullptr);
             EXPECT_EQ(str(e->label), "Size:");
             EXPECT_EQ(text_of(e), "7");
         }},
        {"edit { incdec='2.5' }; edit { incdec='-2.5' }; edit { incdec }",
         {{CONTROL_TYPE_EDITBOX, 0x400000}, {CONTROL_TYPE_EDITBOX, 0x400000}, {CONTROL_TYPE_EDITBOX, 0x400000}},
         [](DialogForm& f) {
             // A single number in incdec goes to value_kind, rounded to a whole number: 2.5 gives
             // 3 and -2.5 gives -3. The third box, with a bare incdec, still gets its spin
             // buttons.
             EXPECT_EQ(static_cast<Editbox*>(f.control_get(0))->value_kind, 3) << "halves away from zero";
             EXPECT_EQ(static_cast<Editbox*>(f.control_get(1))->value_kind, -3);
             EXPECT_NE(static_cast<Editbox*>(f.control_get(2))->spin_up, nullptr);
         }},
        {"edit { multiline=6; text='a' }; edit { filespec=4 }; edit { dirspec }; edit { filespec; multiline }",
         {{CONTROL_TYPE_EDITBOX, 0x400000},
          {CONTROL_TYPE_COMBOBOX, 0x400000},
          {CONTROL_TYPE_COMBOBOX, 0x400000},
          {CONTROL_TYPE_EDITBOX, 0x400000}},
         [](DialogForm& f) {
             auto* e = static_cast<Editbox*>(f.control_get(0));
             EXPECT_TRUE(e->multiline());
             EXPECT_EQ(e->minimum_lines, 6);
             EXPECT_FALSE(e->flag_test(CONTROL_LAYOUT_FILL));
             // filespec and dirspec build controls whose type code is that of a combo box, so the
             // cast tells them apart. filespec=4 picks the HTML filter and with it the default
             // extension htm. In the fourth item multiline wins over filespec, and an edit box
             // results.
             auto* file = dynamic_cast<FileEditControl*>(f.control_get(1));
             ASSERT_NE(file, nullptr);
             EXPECT_EQ(std::u16string(file->filter_w), u"HTML Files (*.htm;*.html)");
             EXPECT_EQ(std::string(file->default_ext.data, size_t(file->default_ext.length)), "htm");
             EXPECT_NE(dynamic_cast<FolderEditControl*>(f.control_get(2)), nullptr);
             EXPECT_TRUE(static_cast<Editbox*>(f.control_get(3))->multiline());
         }},
        {"list { caption='Pick'; entries='x,y'; dclick; storage='index'; selection='1'; fb='add,move,bogus' }",
         {{CONTROL_TYPE_LISTBOX, 0x400000}},
         [](DialogForm& f) {
             auto* l = static_cast<Listbox*>(f.control_get(0));
             EXPECT_EQ(str(l->caption.text), "Pick");
             EXPECT_TRUE(l->list_flags & LIST_DOUBLE_CLICK_ENDS);
             // storage='index' is read as value_mode 0. selection counts from 0, so '1' selects
             // the second entry, y.
             EXPECT_EQ(l->value_mode, 0);
             EXPECT_EQ(l->selected_index_get(), 1);
             EXPECT_GE(l->feature_buttons.size(), 2u);
         }},
        {"scroll { vertical; min=10; max=20; value=15; leaptoclick='1' }; scroll { samerow }",
         {{CONTROL_TYPE_SCROLLBAR, 0x400000}, {CONTROL_TYPE_SCROLLBAR, 0}},
         [](DialogForm& f) {
             auto* s = static_cast<ScrollbarControl*>(f.control_get(0));
             EXPECT_TRUE(s->is_vertical());
             EXPECT_EQ(s->range_min, 10);
             EXPECT_EQ(s->range_max, 20);
             EXPECT_EQ(s->value, 15);
             EXPECT_TRUE(s->scroll_flags & SCROLL_LEAP_TO_CLICK);
             auto* h = static_cast<ScrollbarControl*>(f.control_get(1));
             EXPECT_FALSE(h->is_vertical());
             EXPECT_EQ(h->value, 0);
             EXPECT_FALSE(h->flag_test(CONTROL_UNFOCUSABLE));
             // result_get reads what results_collect stored, so the collection must come first. A
             // scroll bar's result is its value as text.
             f.results_collect();
             EXPECT_EQ(str(f.result_get(0)), "15");
         }},
        {"text { text='Big'; fancy; center }; text { text='T'; style=1 }; text { text='R'; right }",
         {{11, 0x1400000}, {CONTROL_TYPE_TEXT, 0x1400000}, {CONTROL_TYPE_TEXT, 0x1400000}},
         [](DialogForm& f) {
             // For a text, center and right don't reach the layout flags: all three items have the
             // usual 0x1400000, and the fancy text keeps its alignment in the control itself.
             EXPECT_EQ(static_cast<FancyTextControl*>(f.control_get(0))->fancy_align, 97);
         }},
        {"color { color='#00FF00' }; glyph; texture; edit",
         {{CONTROL_TYPE_COLOR_EDIT, 0x400000},
          {CONTROL_TYPE_GLYPH_COMBOBOX, 0x400000},
          {34, 0x400000},
          {CONTROL_TYPE_EDITBOX, 0x400000}},
         [](DialogForm& f) {
             EXPECT_EQ(static_cast<ColorEditControl*>(f.control_get(0))->color, 0x0000FF00u);
             f.control_value_set(2, Var(12));
             f.results_collect();
             EXPECT_EQ(str(f.result_get(2)), "12") << "the texture picker exchanges its number";
         }},
        {"bar-start; folder-start { text='One' }; edit; folder-start; checkbox { text='C' }; cb-start; edit; cb-stop; "
         "bar-stop { bold }; group-start { text='G' }; radio; group-stop; edit",
         {{CONTROL_TYPE_DRAWER, 0x400000},
          {CONTROL_TYPE_EDITBOX, -1},
          {CONTROL_TYPE_CHECKBOX, -1},
          {CONTROL_TYPE_EDITBOX, -1},
          {CONTROL_TYPE_GROUPBOX, 0x400000},
          {CONTROL_TYPE_RADIO, -1},
          {CONTROL_TYPE_EDITBOX, 0x400000}},
         [](DialogForm& f) {
             // The drawer counts both folder-start items, the one without a text too. Controls
             // inside the drawer, the checkbox group and the group box have layout -1, as they
             // aren't rows of the form's own layout; the drawer, the group box and the last edit
             // are.
             EXPECT_EQ(static_cast<DrawerControl*>(f.control_get(0))->folder_count_get(), 2);
             EXPECT_EQ(static_cast<CheckboxControl*>(f.control_get(2))->dependents.count, 2);
             EXPECT_EQ(str(static_cast<GroupboxControl*>(f.control_get(4))->caption), "G");
             EXPECT_TRUE(f.containers.empty());
         }},
        {"edit { name='who'; tips='The tip'; title='Head'; help='~*~'; focus; text=' Size: ' }; edit { title='x' }",
         {{CONTROL_TYPE_EDITBOX, 0x400000}, {CONTROL_TYPE_EDITBOX, 0x400000}},
         [](DialogForm& f) {
             Control* c = f.control_get(0);
             // Lookup by name is exact in its letter case, and the empty name finds nothing even
             // though the second edit has no name.
             EXPECT_EQ(f.control_find("who"), c);
             EXPECT_EQ(f.control_find(""), nullptr);
             EXPECT_EQ(f.control_find("Who"), nullptr);
             EXPECT_EQ(str(c->tip_text()), "The tip");
             EXPECT_EQ(str(c->title_get()), "Head");
             // The '~*~' in help is replaced by the control's own text without its outer blanks
             // and colon: ' Size: ' gives the topic Size.
             EXPECT_EQ(std::string(c->help_topic_get()), "Size");
             EXPECT_EQ(f.focus_control, c);
             EXPECT_EQ(str(f.control_get(1)->title_get()), "") << "a title without tips is left out";
         }},
    };
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.text);
        DialogForm f;
        // A value no position in a text can have, so the check after the parse would show a write
        // on success.
        int32_t position = -7;
        String message;
        ASSERT_TRUE(f.parse(row.text, &position, &message)) << str(message);
        EXPECT_EQ(position, -7) << "success leaves the outputs alone";
        ASSERT_EQ(f.count(), int(row.controls.size()));
        for (size_t i = 0; i < row.controls.size(); ++i) {
            SCOPED_TRACE(i);
            Control* c = f.control_get(int(i));
            if (row.controls[i].type == 0) {
                EXPECT_EQ(c, nullptr);
                continue;
            }
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->type_get(), row.controls[i].type);
            EXPECT_EQ(layout_flags_of(f, c), row.controls[i].layout);
        }
        if (row.check)
            row.check(f);
    }
}

// Follows one realistic description through the whole path: parsing, layout flags, the settings of
// each control, and a value put into the edit and collected as its result.
TEST_F(FormTest, TheWorkedExample)
{
    DialogForm f;
    ASSERT_TRUE(f.parse("text { text='Control font size:'; widthgroup=1; right; help='control font' }; edit { "
                        "samerow; incdec='3,50'; help='control font settings'; tips='The size of the control font, in "
                        "points.' }; text { text='points'; samerow }",
                        nullptr, nullptr));
    ASSERT_EQ(f.count(), 3);
    auto* label = static_cast<TextControl*>(f.control_get(0));
    auto* e = static_cast<Editbox*>(f.control_get(1));
    // 0x400000 for the new row, 1 << 16 for widthgroup=1 and 0x1000000 for a text make 0x1410000.
    // right adds nothing to it; it shows in format_code on the next line.
    EXPECT_EQ(layout_flags_of(f, label), int64_t(0x400000 + (1 << 16) + 0x1000000));
    EXPECT_EQ(label->layout_text.format_code, TEXT_FORMAT_RIGHT);
    EXPECT_EQ(std::string(label->help_topic_get()), "control font");
    EXPECT_EQ(layout_flags_of(f, e), 0);
    EXPECT_DOUBLE_EQ(e->minimum, 3);
    EXPECT_DOUBLE_EQ(e->maximum, 50);
    EXPECT_EQ(std::string(e->help_topic_get()), "control font settings");
    EXPECT_EQ(str(e->tip_text()), "The size of the control font, in points.");
    // samerow takes the row bit away, and the text's own 0x1000000 is left. The edit before it has
    // no such bit and comes to 0.
    EXPECT_EQ(layout_flags_of(f, f.control_get(2)), int64_t(0x1000000));
    e->text_set("12");
    f.results_collect();
    EXPECT_EQ(str(f.result_get(1)), "12");
}

// A group box measured before it has a window answers the tallest height
// there is, and the checkbox of this description lays out its dependents
// (the group) as it is attached, before the group is. The layout takes such
// heights without overflowing: each control's rectangle ends below its top,
// a stacked control stays below the one above it (at the far end of the
// range both meet there), and the height answered is positive.
TEST_F(FormTest, HeightsBeyondTheLayoutsRangeKeepTheirOrder)
{
    const char* description =
        "checkbox { text='On' }; cb-start; group-start { text='G' }; edit; group-stop; cb-stop; edit";
    DialogForm f;
    ASSERT_TRUE(f.parse(description, nullptr, nullptr));
    ASSERT_EQ(f.count(), 4);
    Control* group = f.control_get(1);
    Control* below = f.control_get(3);
    ASSERT_EQ(group->type_get(), CONTROL_TYPE_GROUPBOX);
    // No parent yet: this is the state in which the group box answers its largest height, and the
    // first half of the test depends on it.
    ASSERT_EQ(group->parent_get(), nullptr);
    // A two-row list made by hand, so that the group box and the edit below it are laid out
    // without the checkbox around them.
    ControlPositions entries;
    control_positions_new(entries);
    control_position_add(entries, group, 0);
    control_position_add(entries, below, LAYOUT_STACK);
    const int32_t used = w.controls_arrange_in(LAYOUT_NO_ATTACH, entries, Rect(0, 10, 199, 109));
    EXPECT_GT(used, 0);
    const Rect g = group->outer_rect();
    const Rect b = below->outer_rect();
    EXPECT_EQ(g.top, 10);
    EXPECT_GT(g.bottom, g.top);
    EXPECT_GE(b.top, g.bottom);
    EXPECT_GE(b.bottom, b.top);

    w.controls_remove_all();

    // Whole forms attached and laid out as the prompt shows them; a list
    // among a checkbox's dependents fills the unbounded height in which
    // the checkbox measures them, so two such rows reach past 32 bits.
    const char* forms[] = {
        description,
        "checkbox { text='A' }; cb-start; list; cb-stop; checkbox { text='B' }; cb-start; list; cb-stop; edit",
    };
    for (const char* text : forms) {
        SCOPED_TRACE(text);
        DialogForm whole;
        ASSERT_TRUE(whole.parse(text, nullptr, nullptr));
        whole.controls_attach(&w);
        w.enable_states_update();
        EXPECT_GT(w.controls_arrange_in(0, whole.layout, Rect(0, 10, 199, 109)), 0);
        int32_t last_top = 10;
        for (int i = 0; i < whole.layout.count; ++i) {
            const ControlPosition* p = whole.layout.get(i);
            if (!p || !p->control)
                break;
            const Rect r = p->control->outer_rect();
            EXPECT_GE(r.top, last_top) << "row " << i;
            // Allows an empty control, whose bottom is one less than its top: 50 and 49 pass. The
            // sum is done in 64 bits because bottom may be the largest 32-bit number, 2147483647,
            // and adding one to that would overflow.
            EXPECT_GE(int64_t(r.bottom) + 1, r.top) << "row " << i;
            last_top = r.top;
        }
        whole.results_collect();
        w.controls_remove_all();
    }
}

struct ErrorRow {
    const char* text;
    const char* message;
    // Counted in characters from 0. For an unknown type it is the place just after the name, so
    // "edit; Edit" gives 10. For the other errors it is where the expected thing should have
    // stood, after any blanks, so "edit { limit=5 text='a' }" gives 15.
    int32_t position;
    int controls; // built before the error
};

// The rows also fix some rules of the language: type names are case-sensitive, a stop item without
// its start isn't an error, and a description of blanks alone fails although the empty one in the
// first test builds an empty form.
TEST_F(FormTest, ErrorsGiveTheirMessageAndMarkTheirPlace)
{
    const ErrorRow rows[] = {
        {"   ", "Type name expected", 3, 0},
        {"edit;  ;", "Type name expected", 7, 1},
        {"9lives", "Type name expected", 0, 0},
        {"'open", "Type name expected", 0, 0},
        {"edit { incdec=.5 }", "Expected a property value inside tick marks.", 14, 0},
        {"edit { limit= }", "Expected a property value inside tick marks.", 14, 0},
        {"edit { text='never closed }", "Expected a property value inside tick marks.", 12, 0},
        {"edit { =5 }", "Property name expected", 7, 0},
        {"edit { limit=5 text='a' }", "Expected a semi-colon or closing brace.", 15, 0},
        {"edit { limit=5x }", "Expected a semi-colon or closing brace.", 14, 0},
        {"edit { limit=5", "Expected a semi-colon or closing brace.", 14, 0},
        {"edit {", "Property name expected", 6, 0},
        {"edit { ; }", "Property name expected", 7, 0}, // a ';' follows a property, never stands alone
        {"checkbox { text='a' } checkbox { text='b' }", "Expected a semi-colon.", 22, 1},
        {"checkbox checkbox", "'{' or ';' expected after type name.", 9, 0},
        {"box { bold }", "Invalid type: box", 3, 0},
        {"edit; Edit", "Invalid type: Edit", 10, 1},
        {"text { text='a' }; bar-stop { bold }; box", "Invalid type: box", 41, 1},
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.text);
        DialogForm f;
        int32_t position = -1;
        String message;
        EXPECT_FALSE(f.parse(row.text, &position, &message));
        EXPECT_EQ(first_line(message), row.message);
        EXPECT_EQ(position, row.position);
        const std::string t = row.text;
        // The message is its first line, a blank line, and the whole text with the mark put in at
        // the position. For "edit; Edit" the position is the text's end, so nothing follows the
        // mark.
        const std::string marked = std::string(row.message) + "\r\n\r\n" + t.substr(0, size_t(row.position)) +
                                   " <!ERROR!> " + t.substr(size_t(row.position));
        EXPECT_EQ(str(message), marked);
        EXPECT_EQ(f.count(), row.controls) << "the items before the error stay";
        // The outputs may be null.
        DialogForm g;
        EXPECT_FALSE(g.parse(row.text, nullptr, nullptr));
    }
}

// A last semicolon adds no item, so each text builds one control. The same holds inside braces,
// and empty braces are accepted. The limit is a second semicolon: "edit;  ;" is among the error
// rows.
TEST_F(FormTest, BlanksAfterTheLastSemicolonAreAllowed)
{
    const char* texts[] = {"edit;", "edit ;  \r\n\t", "edit{};", "edit { limit=4; }", "edit { limit = 4 ; } ;"};
    for (const char* t : texts) {
        DialogForm f;
        String message;
        EXPECT_TRUE(f.parse(t, nullptr, &message)) << t << ": " << str(message);
        EXPECT_EQ(f.count(), 1) << t;
    }
}

// --- Dependencies, on a window: the master changes, the enable states
// follow ---

struct DependRow {
    // Control 0 must be the master and the last control the dependent, as the helpers and the loop
    // find them that way.
    const char* text;
    std::function<void(DialogForm&)> master_on;
    std::function<void(DialogForm&)> master_off;
    // False for the inverted forms: depend_cb=2, depend_eb=2, a negative depend_combo and
    // depend='~m'. With the master off the opposite is expected, so one flag covers both states.
    bool enabled_when_on;
};

TEST_F(FormTest, DependentsFollowTheirMasters)
{
    // These three helpers make the on and off actions. Each returns a lambda that captures by
    // value, since it runs after the helper's own parameter is gone; text captures just a pointer,
    // so it must be given a string that lasts, such as a literal.
    auto check = [](bool on) {
        return [on](DialogForm& f) { f.control_get(0)->checked_set(on); };
    };
    auto text = [](const char* t) {
        return [t](DialogForm& f) { f.control_text_set(0, t); };
    };
    auto pick = [](int index) {
        return [index](DialogForm& f) { static_cast<ComboboxControl*>(f.control_get(0))->select(index); };
    };
    // In the combo rows pick takes an index while depend_combo names an id: pick(1) chooses b[2],
    // the 2 that depend_combo=2 waits for. In the first depend_eb row two blanks count as empty
    // text. A bare depend_cb behaves like depend_cb=1.
    const std::vector<DependRow> rows = {
        {"checkbox; edit { depend_cb=1 }", check(true), check(false), true},
        {"checkbox; edit { depend_cb=2 }", check(true), check(false), false},
        {"checkbox; edit { depend_cb }", check(true), check(false), true},
        {"radio; edit { depend_rb }", check(true), check(false), true},
        {"edit; edit { depend_eb }", text("x"), text("  "), true},
        {"edit; edit { depend_eb=2 }", text("x"), text(""), false},
        {"combo { entries='a[1],b[2]' }; edit { depend_combo=2 }", pick(1), pick(0), true},
        {"combo { entries='a[1],b[2]' }; edit { depend_combo=-2 }", pick(1), pick(0), false},
        {"checkbox { name='m' }; edit; edit { depend='m' }", check(true), check(false), true},
        {"checkbox { name='m' }; edit; edit { depend='~m' }", check(true), check(false), false},
        // The nearest checkbox is the later one unless it is ignored.
        {"checkbox; checkbox { depend_ignore }; edit { depend_cb }", check(true), check(false), true},
        // depend_cb=0 does not apply, so depend_rb does.
        {"radio; edit { depend_cb=0; depend_rb }", check(true), check(false), true},
    };
    for (const DependRow& row : rows) {
        SCOPED_TRACE(row.text);
        DialogForm f;
        ASSERT_TRUE(f.parse(row.text, nullptr, nullptr));
        f.controls_attach(&w);
        Control* dependent = f.control_last();
        row.master_on(f);
        w.enable_states_update();
        EXPECT_EQ(!dependent->flag_test(CONTROL_DISABLED), row.enabled_when_on);
        row.master_off(f);
        w.enable_states_update();
        EXPECT_EQ(!dependent->flag_test(CONTROL_DISABLED), !row.enabled_when_on);
        // A disabled master disables its dependents (uninverted ones).
        row.master_on(f);
        // The master was switched on again just before, so that a disabled dependent is due to the
        // master being disabled and not to it being off.
        f.control_get(0)->enabled_set(false);
        w.enable_states_update();
        if (row.enabled_when_on) {
            EXPECT_TRUE(dependent->flag_test(CONTROL_DISABLED));
        }
        // The next row attaches a new form to the same window, so this one's controls come off
        // before the form goes out of scope.
        w.controls_remove_all();
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Descriptions cut and changed at random (a fixed sequence, so every run
// reads the same texts): each either builds or fails with one of the
// reader's messages, a position inside the text and the text marked there.
TEST_F(FormTest, DamagedDescriptionsFailCleanly)
{
    const std::string seeds[] = {
        "text { text='Control font size:'; widthgroup=1; right }; edit { samerow; incdec='3,50' }; 'points'",
        "bar-start; folder-start { text='One' }; checkbox { name='on' }; cb-start; edit { depend_cb=1 }; cb-stop; "
        "group-start { text='G' }; combo { entries='a[1],b[2]'; storage='id'; text='2' }; edit { depend_combo=-2 }; "
        "group-stop; bar-stop; list { entries='x,,y'; fb='add,move'; dclick }; scroll { notches=5; value=3 }; "
        "button { text='`Go'; brab; icon=-3 }; texture; glyph; color { color='#123456' }",
    };
    const char* messages[] = {"Type name expected",
                              "'{' or ';' expected after type name.",
                              "Property name expected",
                              "Expected a property value inside tick marks.",
                              "Expected a semi-colon or closing brace.",
                              "Expected a semi-colon."};
    // Mostly characters that mean something to the reader, with digits, a few letters and two
    // bytes outside printable ASCII. Drawing from sizeof minus one leaves out the literal's
    // closing null.
    const char alphabet[] = "{};='- \r\n\t,[]~0123456789abcxyz_\x01\xff";
    uint32_t state = 12345;
    // A linear congruential generator; unsigned arithmetic wraps at 32 bits by rule. The low 8
    // bits are dropped because they repeat in short cycles. From 12345 the first state is
    // 3554416254, so the first number is 13884438 and round 0 makes 1 + 13884438 % 4 = 3 changes.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFF;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string t = seeds[round % 2];
        const int changes = 1 + int(next() % 4);
        // An erase can empty the text, and the loop must stop then, as next() % t.size() would
        // divide by zero.
        for (int k = 0; k < changes && !t.empty(); ++k) {
            const size_t at = next() % t.size();
            switch (next() % 3) {
            case 0: t.erase(at, 1 + next() % 8); break;
            case 1: t.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
            default: t[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
            }
        }
        DialogForm f;
        String text;
        text.set(t.data(), int(t.size()));
        int32_t position = -1;
        String message;
        if (f.parse(text, &position, &message))
            continue;
        SCOPED_TRACE(t);
        // These two must hold before the substr calls below, which throw for a start past the end.
        // A position equal to the size is allowed and marks the end of the text.
        ASSERT_GE(position, 0);
        ASSERT_LE(size_t(position), t.size());
        const std::string line = first_line(message);
        bool known = line.rfind("Invalid type: ", 0) == 0;
        for (const char* m : messages)
            known = known || line == m;
        EXPECT_TRUE(known) << line;
        EXPECT_EQ(str(message), line + "\r\n\r\n" + t.substr(0, size_t(position)) + " <!ERROR!> " +
                                    t.substr(size_t(position)));
        // The items before the error stay in the form, perhaps with a container still open, so the
        // half-built form is attached, updated and collected to show that it can take these steps.
        f.controls_attach(&w);
        w.enable_states_update();
        f.results_collect();
        w.controls_remove_all();
    }
}

} // namespace
} // namespace kx
