// Check boxes and radio buttons on a headless window: the lock of a
// checked box, the state a disabled box shows, silent value exchange
// against the notification order of a click, the dependents' panel, the
// borderless setting, radio groups and the arrow keys, the enabling rules
// they drive and the diagnostic lines.

#include "tests/controls/controls_world.h"

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace kx {
namespace {

using namespace controls_world;

// Drives check boxes and radio buttons through clicks, keys, hot keys and direct setters, then
// compares the state they end in with the notices they sent. The controls, the recording owner and
// the window write into one log; joined() returns its notes in order and leaves it empty, so two
// expectations in a row see separate events. Several tests walk a table and build fresh controls
// for a row, so that one case cannot colour the next. Layout, border and enabling results are read
// only after the call that applies them.
constexpr int32_t k_change = 4101;

// A check box that writes down its own notification.
class NotedBox : public CheckboxControl {
public:
    // Adds the box's own note to the log under a prefix of its own, so a row can tell the box's
    // hook from those of the owner and the window and check which came first.
    void subcontrol_checked(Control*, bool on) override { note_state("box.checked", on); }
};

class CheckboxTest : public ControlsTest {};

TEST_F(CheckboxTest, EdgeCases)
{
    // One case: act runs on a fresh, placed box, and the other fields are what must hold
    // afterwards. An empty string or list is a real expectation, namely that nothing was notified,
    // posted or played.
    struct Row {
        const char* note;
        std::function<void(CheckboxTest&, NotedBox&)> act;
        bool checked;
        const char* hooks;
        // k_change fits into the braces of this unsigned list because it is a non-negative
        // constant; a plain int32_t variable there would be a narrowing error.
        std::vector<uint32_t> commands;
        const char* sounds;
    };
    const std::vector<Row> rows = {
        {"a click notifies the box, its owner, the window, then posts the change command",
         [](CheckboxTest& t, NotedBox& b) { t.click_at(b); }, true, "box.checked 1 owner.checked 1 window.checked 1",
         {k_change}, ""},
        {"value_set changes the state silently", [](CheckboxTest&, NotedBox& b) { b.value_set(Var(true)); }, true, "",
         {}, ""},
        {"Space toggles; Shift+Space does not",
         [](CheckboxTest&, NotedBox& b) {
             // The first press is taken and the second refused. If Shift+Space toggled too, the
             // box would end unchecked and the hooks would list a second round of notices.
             EXPECT_TRUE(b.key_down(32, 0));
             EXPECT_FALSE(b.key_down(32, 1));
         },
         true, "box.checked 1 owner.checked 1 window.checked 1", {k_change}, ""},
        {"a checked box with flag 0x80 ignores clicks, Space and its hot key",
         [](CheckboxTest& t, NotedBox& b) {
             // The lock holds only a box that is already checked, so the state comes first. It is
             // set through value_set because that is silent and leaves the log empty for the three
             // attempts below.
             b.value_set(Var(true));
             b.check_flags |= CHECK_LOCKED;
             b.hotkey_id = 9;
             t.click_at(b);
             b.key_down(32, 0);
             b.hotkey_command(9);
         },
         true, "", {}, ""},
        {"a click with a modifier plays the error sound and changes nothing",
         [](CheckboxTest& t, NotedBox& b) { t.click_at(b, MOUSE_CTRL); }, false, "", {}, "SystemHand"},
        {"a disabled box sounds on a click",
         [](CheckboxTest& t, NotedBox& b) {
             b.enabled_set(false);
             t.click_at(b);
         },
         false, "", {}, "SystemHand"},
        {"the hot key toggles a visible, enabled box",
         [](CheckboxTest&, NotedBox& b) {
             // The command is matched by id, so the box must carry the same 9 that is sent to it.
             b.hotkey_id = 9;
             EXPECT_TRUE(b.hotkey_command(9));
         },
         true, "box.checked 1 owner.checked 1 window.checked 1", {k_change}, ""},
        {"a disabled box is left alone with flag 8",
         [](CheckboxTest&, NotedBox& b) {
             // Disabling has to come before the call, since CHECKED_SET_IF_ENABLED looks at the
             // state the box has at that moment. The request is then dropped without a notice or a
             // sound.
             b.enabled_set(false);
             b.checked_set(true, CHECKED_SET_IF_ENABLED);
         },
         false, "", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Declared before the box, so that the box, which is made a subcontrol of the owner, is
        // destroyed first.
        RecordingOwner owner;
        NotedBox b;
        b.text_set("Keep a copy");
        b.change_command = k_change;
        put(owner, Rect(0, 0, 300, 100));
        put(b);
        owner.subcontrol_add(&b);
        // Whatever placing and adopting the box may have noted is dropped here, so the row sees
        // only what act caused.
        log.clear();
        row.act(*this, b);
        EXPECT_EQ(b.is_checked(), row.checked);
        EXPECT_EQ(joined(), row.hooks);
        EXPECT_EQ(posted_commands(), row.commands);
        EXPECT_EQ(sounds(), row.sounds);
    }
}

TEST_F(CheckboxTest, ValuesAndTheShownState)
{
    CheckboxControl b;
    put(b);
    Var v;
    b.value_get(v);
    EXPECT_FALSE(v.as_bool());
    EXPECT_TRUE(b.is_default());
    // A new box is unchecked and counts as default; checking it ends that, and default_restore
    // brings the unchecked state back.
    b.value_set(Var(true));
    b.value_get(v);
    EXPECT_TRUE(v.as_bool());
    EXPECT_FALSE(b.is_default());
    b.default_restore();
    EXPECT_FALSE(b.is_checked());

    // The flags choose the picture of a disabled box, not its state. In the third row the box
    // holds CHECK_CHECKED and still shows unchecked, because it is disabled and has 0x8.
    struct Row {
        const char* note;
        uint32_t flags;
        bool checked;
        bool disabled;
        bool shown;
    };
    const Row rows[] = {
        {"enabled shows its state", CHECK_DISABLED_CHECKED, false, false, false},
        {"disabled with 0x10 shows checked", CHECK_DISABLED_CHECKED, false, true, true},
        {"disabled with 0x8 shows unchecked", CHECK_DISABLED_UNCHECKED, true, true, false},
        {"disabled without either shows its state", 0, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CheckboxControl c;
        // The state is a bit of check_flags, so one assignment sets both the state and the display
        // flags. It replaces the whole word, including whatever the constructor put there.
        c.check_flags = row.flags | (row.checked ? CHECK_CHECKED : 0);
        put(c);
        c.enabled_set(!row.disabled);
        EXPECT_EQ(c.shown_checked_get(), row.shown);
    }
}

TEST_F(CheckboxTest, TheBorderlessSettingDecidesForStyleMinusOne)
{
    // In the last row the setting asks for borderless while the control's own style asks for a
    // border, so a control that read the setting first would fail it.
    struct Row {
        const char* note;
        int setting;
        int32_t style;
        bool borderless;
        bool transparent;
    };
    const Row rows[] = {
        {"setting 0: bordered", 0, CHECKBOX_STYLE_SETTING, false, false},
        {"setting 1: borderless", 1, CHECKBOX_STYLE_SETTING, true, false},
        {"setting 2: flat, transparent", 2, CHECKBOX_STYLE_SETTING, true, true},
        {"an own style wins over the setting", 1, CHECKBOX_STYLE_BORDERED, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The setting lives outside the control and outlasts a row, so every row writes it anew
        // before the control is built.
        setting_get(SETTING_ID_BORDERLESS_CHECKBOXES)->current_value = Var(int32_t(row.setting));
        CheckboxControl c;
        c.style = row.style;
        put(c);
        // Works out the two control flags from the style and, for CHECKBOX_STYLE_SETTING, from the
        // current setting. The flags are compared only after this call.
        c.border_update();
        EXPECT_EQ(c.flag_test(CONTROL_BORDERLESS), row.borderless);
        EXPECT_EQ(c.flag_test(CONTROL_TRANSPARENT), row.transparent);
        if (row.borderless) {
            EXPECT_EQ(c.border_width_get(), 0);
        }
    }
    // Radio buttons follow their own setting.
    setting_get(SETTING_ID_BORDERLESS_CHECKBOXES)->current_value = Var(int32_t(0));
    // The two settings get different values on purpose: a radio button that read the check box
    // setting would answer 0 instead of 1.
    setting_get(SETTING_ID_BORDERLESS_RADIOS)->current_value = Var(int32_t(1));
    RadioControl r;
    EXPECT_EQ(r.style_get(), 1);
}

TEST_F(CheckboxTest, DependentsShowOnlyWhileCheckedWithFlag0x800)
{
    CheckboxControl box;
    box.text_set("Sign outgoing mail");
    box.check_flags |= CHECK_DEPENDENTS_WHILE_CHECKED;
    ButtonControl a, b;
    a.text_set("Certificate");
    b.text_set("Options");
    put(box, Rect(10, 10, 309, 129));
    // The list ends at the entry with a null control. The box is already on the window, which
    // becomes the parent of the dependents.
    box.dependents_add({{&a, 0}, {&b, 0}, {nullptr, 0}});
    EXPECT_TRUE(a.flag_test(CONTROL_DEPENDENT));
    EXPECT_TRUE(a.flag_test(CONTROL_OWN_FOCUS_CHAIN));
    EXPECT_EQ(a.subcontrol_owner_get(), &box);
    // A dependent is a sibling of its box on the window, not its child; only the owner link leads
    // back to the box.
    EXPECT_EQ(a.parent_get(), &w);
    EXPECT_EQ(box.style_get(), CHECKBOX_STYLE_FLAT) << "a box with dependents is flat";

    // The height for a width of 300 while unchecked, kept as the base for the comparison after the
    // check.
    const int closed = box.min_height_get(300);
    // The hidden flag of the dependents is brought up to date by the layout, so the test runs one
    // after a change of state and before it looks at them.
    box.layout();
    EXPECT_TRUE(a.flag_test(CONTROL_HIDDEN)) << "hidden while unchecked";
    EXPECT_TRUE(b.flag_test(CONTROL_HIDDEN));

    box.checked_set(true, 0);
    EXPECT_GT(box.min_height_get(300), closed) << "the panel adds its height";
    box.layout();
    EXPECT_FALSE(a.flag_test(CONTROL_HIDDEN)) << "shown while checked";
    // The panel has to start strictly below the header and may end on the last row of the box,
    // hence GT here and LE for the bottom.
    EXPECT_GT(a.outer_rect().top, box.header_rect_get().bottom) << "under the text";
    EXPECT_LE(a.outer_rect().bottom, box.outer_rect().bottom);

    // A click on the panel is no click on the box.
    EXPECT_FALSE(box.hit_test(a.outer_rect().left + 1, a.outer_rect().top + 1));
    // Two pixels inside the top left corner lies in the header, which still belongs to the box
    // while the panel is open.
    EXPECT_TRUE(box.hit_test(box.outer_rect().left + 2, box.outer_rect().top + 2));

    box.checked_set(false, 0);
    box.layout();
    EXPECT_TRUE(a.flag_test(CONTROL_HIDDEN));

    // Copies share the dependents.
    CheckboxControl copy(box);
    // The entries of the copy point to the same controls; the buttons themselves are not
    // duplicated.
    EXPECT_EQ(copy.dependents.count, box.dependents.count);
    EXPECT_EQ(copy.dependents.get(0)->control, &a);
}

TEST_F(CheckboxTest, AUserCheckActivatesTheNextControlWithFlag0x100)
{
    // Writes its name in place of acting, so the log shows which control was activated and that it
    // came after the window's notice.
    struct Activated : ButtonControl {
        void activate() override { note(name_get().data); }
    };
    CheckboxControl box;
    Activated next, target;
    next.name_set("next");
    target.name_set("target");
    put(box, Rect(10, 10, 200, 30));
    put(next, Rect(10, 40, 200, 60));
    put(target, Rect(10, 70, 200, 90));
    box.check_flags |= CHECK_ACTIVATES_NEXT;
    // toggle stands for the user's action here. No activation_target is set yet, so the choice
    // falls on the control placed after the box.
    box.toggle(0);
    EXPECT_EQ(joined(), "window.checked 1 next");
    box.toggle(0);
    EXPECT_EQ(joined(), "window.checked 0") << "an uncheck activates the box itself";
    // An explicit target takes the place of the following control: the last expectation names
    // target and no longer next.
    box.activation_target = &target;
    box.checked_set(true, 0);
    EXPECT_EQ(joined(), "window.checked 1") << "only a user check activates";
    // Quiet, so that the box is unchecked again without a note and the toggle below is once more a
    // check.
    box.checked_set(false, CHECKED_SET_QUIET);
    box.toggle(0);
    EXPECT_EQ(joined(), "window.checked 1 target");
}

TEST_F(CheckboxTest, DiagnosticLines)
{
    CheckboxControl b;
    b.text_set("Diagnose");
    put(b);
    // Written straight into the fields, with no layout before the report is made, so that the
    // report must print exactly these eight numbers.
    b.text_rect = Rect(1, 2, 3, 4);
    b.text_extent_rect = Rect(5, 6, 7, 8);
    String out;
    b.diagnostic_text_append(out);
    // The paddings depend on the window's measures, so the expected text takes them from the
    // control instead of fixing them.
    const Rect m = b.text_layout.margins.rect_px(&w);
    char expected[400];
    std::snprintf(expected, sizeof expected,
                  "Text rect1: 1,2,3,4\r\nText rect2: 5,6,7,8\r\nText padding: %d,%d,%d,%d\r\nCheckbox padding: %d,%d\r\n",
                  m.left, m.top, m.right, m.bottom, b.indent_px(), b.gap_px());
    EXPECT_TRUE(out.equals_cstr(expected)) << std::string(out.data ? out.data : "", size_t(out.length));
}

TEST_F(CheckboxTest, MarkerModeBlanksTheMarkerWhileUnchecked)
{
    // The marker and its blanks are equally long, so the text does not shift when the state
    // changes. In the last row "Flag", one separating blank and three blanks for "(*)" make four
    // blanks at the end.
    struct Row {
        const char* note;
        uint32_t flags;
        uint32_t box_position;
        bool checked;
        const char* shown;
    };
    const Row rows[] = {
        {"unchecked: blanks of the same length", 0, CHECKBOX_BOX_LEFT, false, "   "},
        {"checked: the marker", 0, CHECKBOX_BOX_LEFT, true, "(*)"},
        {"joined before the text", CHECK_MARKER_JOINS_TEXT, CHECKBOX_BOX_LEFT, true, "(*) Flag"},
        {"joined after the text with the box right", CHECK_MARKER_JOINS_TEXT, CHECKBOX_BOX_RIGHT, false, "Flag    "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CheckboxControl b;
        b.check_flags |= CHECK_MARKER | row.flags;
        b.box_position = row.box_position;
        b.marker_text.set("(*)", 3);
        put(b);
        b.text_set("Flag");
        b.checked_set(row.checked, CHECKED_SET_QUIET);
        // This is the text the layout draws, not the title: without CHECK_MARKER_JOINS_TEXT it
        // holds the marker alone, although the title is "Flag".
        EXPECT_STREQ(b.text_layout.text_ptr(), row.shown);
    }
}

TEST_F(CheckboxTest, TheBoxSize)
{
    CheckboxControl b;
    put(b);
    struct Row {
        int line;
        int box;
    };
    // line height less 20% of it truncated and made even.
    const Row rows[] = {{10, 8}, {14, 12}, {16, 14}, {19, 17}, {20, 16}, {25, 21}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        b.line_height_set(row.line);
        EXPECT_EQ(b.box_size_get(), row.box);
    }
    // Without a box the size is 0, whatever line height was set last.
    b.check_flags |= CHECK_NO_BOX;
    EXPECT_EQ(b.box_size_get(), 0);
}

class RadioTest : public ControlsTest {};

TEST_F(RadioTest, GroupsKeepToThemselves)
{
    RadioControl a, b, c, other;
    a.group = b.group = c.group = 1;
    other.group = 2;
    put(a, Rect(10, 10, 100, 30));
    put(b, Rect(10, 40, 100, 60));
    put(c, Rect(10, 70, 100, 90));
    put(other, Rect(10, 100, 100, 120));
    // Checked before a is, so the test would notice if checking a button of group 1 cleared one of
    // group 2.
    other.checked_set(true, 0);
    a.checked_set(true, 0);
    log.clear();
    click_at(c);
    EXPECT_FALSE(a.is_checked());
    EXPECT_FALSE(b.is_checked());
    EXPECT_TRUE(c.is_checked());
    EXPECT_TRUE(other.is_checked()) << "group 2 keeps its state";
    EXPECT_EQ(joined(), "window.radio 0 window.radio 1") << "the unchecked one first, then the checked";

    // Clicking a checked radio button sends nothing and keeps it.
    click_at(c);
    EXPECT_TRUE(c.is_checked());
    EXPECT_EQ(joined(), "");

    // value_set(false) unchecks without checking another.
    c.value_set(Var(false));
    EXPECT_FALSE(a.is_checked() || b.is_checked() || c.is_checked());
    EXPECT_EQ(joined(), "");
}

TEST_F(RadioTest, ArrowKeysMoveWithinTheGroup)
{
    RadioControl a, b, c, d;
    a.group = b.group = c.group = d.group = 1;
    put(a, Rect(10, 10, 100, 30));
    put(b, Rect(10, 40, 100, 60));
    put(c, Rect(10, 70, 100, 90));
    put(d, Rect(10, 100, 100, 120));
    d.checked_set(true, 0);
    // The arrow keys move the check and the focus together, so the walk starts with the focus on
    // the checked button.
    ASSERT_TRUE(w.control_focus(&d, false));
    EXPECT_TRUE(d.key_down(KEY_CODE_DOWN, 0));
    EXPECT_TRUE(a.is_checked()) << "Down on the last wraps to the first";
    EXPECT_FALSE(d.is_checked());
    EXPECT_EQ(w.focused_control_get(), &a);

    // With b out of the way, Right goes from a to c and Up from c goes back to a, so the skip
    // works in both directions.
    b.enabled_set(false);
    EXPECT_TRUE(a.key_down(KEY_CODE_RIGHT, 0));
    EXPECT_TRUE(c.is_checked()) << "the disabled one is skipped";
    EXPECT_FALSE(b.is_checked());
    EXPECT_TRUE(c.key_down(KEY_CODE_UP, 0));
    EXPECT_TRUE(a.is_checked());
    EXPECT_TRUE(a.key_down(KEY_CODE_LEFT, 0));
    EXPECT_TRUE(d.is_checked()) << "Up on the first wraps to the last";
    EXPECT_FALSE(d.key_down(KEY_CODE_DOWN, KEY_MNEMONIC_CTRL)) << "not with a modifier";

    // Space checks an unchecked radio button.
    EXPECT_TRUE(a.key_down(32, 0));
    EXPECT_TRUE(a.is_checked());
    EXPECT_FALSE(d.is_checked());

    // a was checked by the Space press above and is alone in group 0 after this, so the window
    // answers with its value.
    a.value = 7;
    a.group = 0;
    EXPECT_EQ(w.radio_group_value(), 7);
}

TEST_F(RadioTest, ChecksDriveTheEnablingRules)
{
    CheckboxControl box;
    ButtonControl after_box;
    RadioControl radio;
    ButtonControl after_radio;
    CheckboxControl owner_box;
    ButtonControl dependent;
    put(box, Rect(10, 10, 200, 30));
    put(after_box, Rect(10, 40, 200, 60));
    put(radio, Rect(10, 70, 200, 90));
    put(after_radio, Rect(10, 100, 200, 120));
    put(owner_box, Rect(10, 130, 200, 200));
    owner_box.dependents_add({{&dependent, 0}, {nullptr, 0}});
    // The codes tie a control's enabling to another one's state: 2 follows the check box, 3 the
    // radio button and 33 the check box that owns the dependent.
    after_box.dependency_code_set(2);
    after_radio.dependency_code_set(3);
    dependent.dependency_code_set(33);

    struct Row {
        const char* note;
        bool box, radio, owner;
    };
    const Row rows[] = {
        {"all unchecked", false, false, false},
        {"the check box", true, false, false},
        {"the radio button", false, true, false},
        {"the dependents' owner", false, false, true},
        {"all checked", true, true, true},
    };
    // Each row sets all three states, so it does not depend on the row before. The quiet setter
    // sends no notices, and enable_states_update then applies the rules in one go.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        box.checked_set(row.box, CHECKED_SET_QUIET);
        radio.checked_set(row.radio, CHECKED_SET_QUIET);
        owner_box.checked_set(row.owner, CHECKED_SET_QUIET);
        w.enable_states_update();
        EXPECT_EQ(!after_box.flag_test(CONTROL_DISABLED), row.box);
        EXPECT_EQ(!after_radio.flag_test(CONTROL_DISABLED), row.radio);
        EXPECT_EQ(!dependent.flag_test(CONTROL_DISABLED), row.owner);
    }
    // The last row left all three checked. Both helpers take a plain control pointer, and the
    // setter is tried on a radio button as well as the getter on a check box.
    EXPECT_TRUE(checkbox_checked_get(&owner_box));
    EXPECT_TRUE(checkbox_checked_set(&radio, false) == false);
}

} // namespace
} // namespace kx
