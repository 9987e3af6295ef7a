// The window that holds controls, on a headless framework window: its key
// route (Tab order, the default button, mnemonics, Ctrl+Alt+G), the
// enabling rules between controls, busy operations, capture, ticks, the
// end of the native window, pointer routing, radio groups and the
// controls' paint pass. Test controls with fixed places write down what
// reached them.

#include "tests/support/call_notes.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "draw/kx_skin.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_session.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_paint.h"
#include "system/gdi/kx_gdi.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using call_notes::g_clock;
using call_notes::g_log;
using call_notes::note;
using call_notes::test_clock;

// A control whose answers come from plain fields and whose overrides write "tag.event" into the
// shared log. The tests compare the joined log with a string, so both the calls and their order
// are checked. Overrides that also call the base write their note first, so notes caused by the
// base's work follow it.
class Item : public Control {
public:
    // The type belongs to the base class and so cannot stand in the initialiser list; it is set in
    // the body.
    explicit Item(std::string t = "c", uint32_t code = 0) : tag(std::move(t)) { type = code; }

    std::string tag;
    // 0 means that the control has no mnemonic and declines whatever letter it is asked about.
    char16_t mnemonic = 0;
    bool is_default = false;
    bool checked = false;
    int32_t group = 0;
    int32_t value = 0;
    // The default is far from the compare value 7 that the enabling rules use, so a control
    // without a list value of its own cannot match by accident.
    int32_t list_value = INT32_MIN;
    bool takes_wheel = false;
    bool takes_move = false;
    // Paints are counted and not noted, so that a paint pass leaves the route in the log
    // undisturbed.
    int paints = 0;
    int fonts_built = 0;

    void font_update() override
    {
        ++fonts_built;
        Control::font_update();
    }

    // The comparison is exact, so the window has to raise the letter to upper case before it asks:
    // a typed b meets u'B'. A refusal leaves no note, and the log then shows only the control that
    // took the letter.
    bool mnemonic_accepts(char16_t ch) override
    {
        if (!mnemonic || ch != mnemonic)
            return false;
        note(tag + ".mnemonic");
        return true;
    }
    bool default_button_is() const override { return is_default; }
    void default_press() override { note(tag + ".press"); }
    bool checked_get() const override { return checked; }
    // Sets the check mark as a radio group needs it. Tests that only want a start state write the
    // field checked directly and so skip the unchecking.
    void checked_set(bool on) override
    {
        // A radio unchecks the others of its group, as radios do.
        if (on && type == CONTROL_TYPE_RADIO && parent_get()) {
            for (Control* c = parent_get()->control_first(); c; c = c->next_get()) {
                // The cast relies on the children of these test windows being Items. The group is
                // read only after the type has been found to be a radio.
                auto* other = static_cast<Item*>(c);
                if (c->type_get() == CONTROL_TYPE_RADIO && other->group == group)
                    other->checked = false;
            }
        }
        // This must come after the loop, which walks over this control as well and would clear its
        // mark again.
        checked = on;
    }
    int32_t radio_group_get() const override { return group; }
    int32_t radio_value_get() const override { return value; }
    int32_t list_value_get() override { return list_value; }
    // A press is always taken, so the search for a control under the pointer ends at the first one
    // that is asked.
    bool mouse_down(int, int, uint32_t) override { return rec("down"); }
    // Notes that it was asked before it answers, so a control that declines the wheel still shows
    // up in the route.
    bool mouse_wheel_own(int, int, double) override
    {
        note(tag + ".wheel");
        return takes_wheel;
    }
    bool mouse_move(int, int, uint32_t) override
    {
        note(tag + ".move");
        return takes_move;
    }
    void mouse_leave() override { note(tag + ".leave"); }
    Point painted_origin;
    // Draws nothing. It keeps the origin of the surface, from which the tests tell in whose
    // coordinates the control was painted.
    void paint(DeviceContext& dc) override
    {
        ++paints;
        painted_origin = dc.window_origin_get();
    }
    void tab_focus_arrived() override { note(tag + ".entry"); }
    void window_closing() override { note(tag + ".closing"); }
    void system_changed() override { note(tag + ".system"); }
    bool remembers = false;
    bool text_remembers() override { return remembers; }
    void text_remember() override { note(tag + ".remember"); }
    bool notes_popups = false;
    // Silent unless a test asks for it; only the walk over the controls turns it on, so the other
    // logs stay free of these notes.
    void popups_close() override
    {
        if (notes_popups)
            note(tag + ".popups");
    }
    void status_command_set(int32_t id) override { note(tag + ".hint " + std::to_string(id)); }
    // The note precedes the base call that changes the flag, so a paint that follows from the
    // change is logged after it.
    void highlight_set(bool on, uint32_t flags) override
    {
        note(tag + (on ? ".lit" : ".unlit"));
        Control::highlight_set(on, flags);
    }
    // Tells the two setting codes apart by name; a different code would appear as ".other" and
    // fail the comparison.
    void framework_setting_changed(uint32_t code, int) override
    {
        note(tag + (code == BROADCAST_SETTING_CHANGED ? ".changed" : code == BROADCAST_SETTING_REFRESH ? ".refresh" : ".other"));
    }

private:
    // Returns true so that an override can note the call and report it as taken in one statement.
    bool rec(const char* what)
    {
        note(tag + "." + what);
        return true;
    }
};

// The window under test. It adds a count of the diagnostics requests in place of showing anything,
// and it takes its native window down itself.
class StandardWindow : public WindowBase {
public:
    int diagnostics = 0;
    ~StandardWindow() override
    {
        if (hwnd) {
            // The user data is cleared before the native window is destroyed, so that a message
            // sent during the destruction finds no object there: this one is already being taken
            // apart. The handle is zeroed afterwards so that the base destructor does not meet a
            // dead one.
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    void diagnostics_show() override { ++diagnostics; }
};

// Gives the tests a framework world, one attached window and a log that the controls write to.
// Controls are locals of the tests and the window outlives them, so a test must not leave a
// pointer to one in a slot of the window.
class StandardWindowTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The log and the test clock are in place before the native window is made, so that
        // whatever its creation notes or times already goes to them.
        g_log = &log;
        previous_clock = pf_tick_source_set(test_clock);
        ASSERT_NE(native_attach(w), HWND(0));
    }
    void TearDown() override
    {
        // The log is declared after the window and is therefore destroyed before it. The shared
        // pointer must be gone by then, or a note written during the window's end would go to a
        // dead vector.
        g_log = nullptr;
        // The drain still runs on the test clock, which is put back only after it.
        FrameworkWorld::drain();
        pf_tick_source_set(previous_clock);
    }
    // Attaches a control, gives it its place and shows it. The order of these calls is the order
    // of the window's controls, and with it the Tab order, the order of hit tests and that of the
    // walks. The default rectangle is 100 by 20, its edges being inclusive.
    void put(Control& c, Rect r = Rect(10, 10, 109, 29))
    {
        c.parent_set(&w);
        c.rect_set(r);
        c.shown_set(true);
    }
    // The log as one string with single blanks between the notes; an empty log gives an empty
    // string, which is how the tests say that nothing was reached.
    std::string joined() const
    {
        std::string out;
        for (const std::string& s : log)
            out += (out.empty() ? "" : " ") + s;
        return out;
    }
    std::string focused() const
    {
        // The cast holds because the tests put only Items, or classes derived from Item, into this
        // window. "-" stands for no focus, as in the rows of the key test.
        const auto* c = static_cast<const Item*>(w.focused_control_get());
        return c ? c->tag : "-";
    }

    // The order of these members matters: the world is made first and so is destroyed last, after
    // the window that lives in it.
    FrameworkWorld world;
    StandardWindow w;
    std::vector<std::string> log;
    pf_tick_source previous_clock = nullptr;
};

// --- Keys ---

TEST_F(StandardWindowTest, KeysMoveTheFocusPressTheDefaultAndFindMnemonics)
{
    enum Setup {
        NONE,       // no focusable control
        ONE,        // a alone
        THREE,      // a b c
        OUTSIDE,    // a b c, the focus on x, which is outside the order
        SUBS,       // a, a subcontrol s of a with its own chain, a subcontrol t without
        DEFAULT,    // a, a default button d
        DEFAULT_OFF // a, a disabled default button d
    };
    struct Row {
        const char* note;
        Setup setup;
        const char* start; // the focused control before the key
        uint32_t key;
        uint32_t modifiers;
        // With 2 a letter counts as a mnemonic only together with Ctrl; with 0 it counts only
        // without it.
        int32_t mnemonic_modifiers;
        bool handled;
        const char* focus;  // after the key
        const char* route;  // what the controls saw
    };
    // The focus column and the route are checked apart: a mnemonic or the default button is noted
    // in the route while the focus stays on a.
    const Row rows[] = {
        {"Tab with no focusable control is taken and moves nothing", NONE, "-", KEY_TAB, 0, 2, true, "-", ""},
        {"Tab with one control gives it the focus again", ONE, "a", KEY_TAB, 0, 2, true, "a", "a.entry"},
        {"Tab moves to the next", THREE, "a", KEY_TAB, 0, 2, true, "b", "b.entry"},
        {"Tab from the last wraps to the first", THREE, "c", KEY_TAB, 0, 2, true, "a", "a.entry"},
        {"Shift+Tab from the first wraps to the last", THREE, "a", KEY_TAB, KEY_MOD_SHIFT, 2, true, "c", "c.entry"},
        {"Tab from a control outside the order takes the first", OUTSIDE, "x", KEY_TAB, 0, 2, true, "a", "a.entry"},
        {"Shift+Tab from outside the order takes the last", OUTSIDE, "x", KEY_TAB, KEY_MOD_SHIFT, 2, true, "c",
         "c.entry"},
        {"a subcontrol with its own chain is in the order, one without is not", SUBS, "a", KEY_TAB, 0, 2, true, "s",
         "s.entry"},
        {"Tab with Ctrl is no focus move", THREE, "a", KEY_TAB, KEY_MOD_CTRL, 2, false, "a", ""},
        {"Enter presses the default button", DEFAULT, "a", KEY_ENTER, 0, 2, true, "a", "d.press"},
        {"Enter on a disabled default button is taken and clicks nothing", DEFAULT_OFF, "a", KEY_ENTER, 0, 2, true,
         "a", ""},
        {"Shift+Enter presses nothing", DEFAULT, "a", KEY_ENTER, KEY_MOD_SHIFT, 2, false, "a", ""},
        {"Ctrl+Enter presses nothing", DEFAULT, "a", KEY_ENTER, KEY_MOD_CTRL, 2, false, "a", ""},
        {"Alt+Enter presses nothing", DEFAULT, "a", KEY_ENTER, KEY_MOD_ALT, 2, false, "a", ""},
        {"Enter without a default button is not taken", THREE, "a", KEY_ENTER, 0, 2, false, "a", ""},
        {"Ctrl+letter is a mnemonic by default, raised to upper case", THREE, "a", 'b', KEY_MOD_CTRL, 2, true, "a",
         "b.mnemonic"},
        {"a plain letter is none by default", THREE, "a", 'b', 0, 2, false, "a", ""},
        {"with modifiers 0 a plain letter is a mnemonic", THREE, "a", 'b', 0, 0, true, "a", "b.mnemonic"},
        {"with modifiers 0 Ctrl+letter is none", THREE, "a", 'b', KEY_MOD_CTRL, 0, false, "a", ""},
        {"Ctrl+Alt+G shows the diagnostics", THREE, "a", 0x47, KEY_MOD_CTRL | KEY_MOD_ALT, 2, true, "a", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Made anew for each row, so flags and focus marks of one row cannot reach the next.
        Item a("a"), b("b"), c("c"), x("x"), s("s"), t("t"), d("d", CONTROL_TYPE_BUTTON);
        // Only a and b have mnemonics. With the key b the window has to pass over a, which
        // declines without a note, before it reaches b.
        a.mnemonic = u'A';
        b.mnemonic = u'B';
        switch (row.setup) {
        case NONE:
            // The control is on the window but cannot take the focus, which is not the same case
            // as an empty window.
            a.focusable_set(false);
            put(a);
            break;
        case ONE: put(a); break;
        case THREE:
        case OUTSIDE:
            put(a);
            put(b);
            put(c);
            if (row.setup == OUTSIDE) {
                // Being out of the Tab order does not keep x from holding the focus: the loop
                // below gives it the focus directly.
                x.flags_set(CONTROL_NOT_IN_TAB_ORDER);
                put(x);
            }
            break;
        case SUBS:
            put(a);
            // t is attached before s, so it would be next after a if plain subcontrols counted.
            // The expected step from a to s shows that it is skipped.
            put(t);
            put(s);
            a.subcontrol_add(&t);
            a.subcontrol_add(&s);
            s.flags_set(CONTROL_OWN_FOCUS_CHAIN);
            break;
        case DEFAULT:
        case DEFAULT_OFF:
            put(a);
            d.is_default = true;
            put(d);
            if (row.setup == DEFAULT_OFF)
                d.enabled_set(false);
            break;
        }
        w.mnemonic_modifiers = row.mnemonic_modifiers;
        // A start of "-" matches no tag and leaves the window without focus. t and d are left out
        // because no row starts on them.
        for (Item* it : {&a, &b, &c, &x, &s}) {
            if (it->tag == row.start) {
                ASSERT_TRUE(it->focus_set(true));
            }
        }
        // The counter runs on over the rows, so only the difference belongs to this one.
        const int diagnostics = w.diagnostics;
        // Setting up the row may have written notes of its own; the route must start with the key.
        log.clear();
        EXPECT_EQ(w.key_down(int32_t(row.key), row.modifiers), row.handled);
        EXPECT_EQ(focused(), row.focus);
        EXPECT_EQ(joined(), row.route);
        // 0x47 is the key of the diagnostics row alone, so in the other rows the count must not
        // move.
        EXPECT_EQ(w.diagnostics - diagnostics, row.key == 0x47 ? 1 : 0);
        // The focus is cleared and the controls are taken off while they still exist; at the end
        // of the row they go out of scope.
        w.focus_clear(false);
        w.controls_remove_all();
    }
    w.mnemonic_modifiers = KEY_MNEMONIC_CTRL;
}

// The same moves as the keys make, reached by command number: 11128 goes to the next control,
// 11129 to the one before, 11195 presses the default button and 11533 returns to the remembered
// control.
TEST_F(StandardWindowTest, TheWindowsCommandsMoveTheFocus)
{
    Item a("a"), b("b"), d("d", CONTROL_TYPE_BUTTON);
    d.is_default = true;
    put(a);
    put(b);
    put(d);
    // With no focus yet, the step to the next control takes the first.
    w.command(11128);
    EXPECT_EQ(focused(), "a");
    w.command(11128);
    EXPECT_EQ(focused(), "b");
    w.command(11129);
    EXPECT_EQ(focused(), "a");
    log.clear();
    w.command(11195);
    EXPECT_EQ(joined(), "d.press");
    w.focus_clear(true);
    EXPECT_EQ(focused(), "-");
    a.focus_set(true);
    b.focus_set(true);
    // The memory follows the focus: a was set and then b, so b is the one remembered.
    EXPECT_EQ(w.focus_memory_get(), &b);
    w.focus_clear(false); // clears the memory of the focused control
    // The memory was emptied a line earlier and is filled by hand, so that the command can only
    // have read it from here.
    w.focus_memory = &a;
    w.command(11533);
    EXPECT_EQ(focused(), "a") << "back to the remembered control";
}

// --- State ---

TEST_F(StandardWindowTest, EnablingRulesReadTheLatestControlBefore)
{
    struct Row {
        const char* note;
        std::function<void(StandardWindowTest&, Item& dependent)> build; // attaches the dependent itself
        uint32_t code;
        bool inverted;
        // Where a rule is to act, the start is the opposite of the expected state, so a rule that
        // does nothing fails the row. In the three rows where both are equal the point is that the
        // state stays.
        bool start_enabled;
        bool enabled;
    };
    // The controls are held by pointer because the window keeps their addresses, which must not
    // change when the vector grows.
    auto box = std::make_shared<std::vector<std::unique_ptr<Item>>>();
    // Makes a control of the given type, attaches it behind those already there and hands it back
    // for further settings. The reference is good until the box is cleared at the end of the row.
    auto add = [box](StandardWindowTest& t, const char* tag, uint32_t type) -> Item& {
        box->push_back(std::make_unique<Item>(tag, type));
        t.put(*box->back());
        return *box->back();
    };
    const Row rows[] = {
        {"2: a checked checkbox before it enables",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "k", CONTROL_TYPE_CHECKBOX).checked = true;
             t.put(dep);
         },
         2, false, false, true},
        {"2: an unchecked checkbox disables",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "k", CONTROL_TYPE_CHECKBOX);
             t.put(dep);
         },
         2, false, true, false},
        {"2 inverted",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "k", CONTROL_TYPE_CHECKBOX).checked = true;
             t.put(dep);
         },
         2, true, true, false},
        {"2: a disabled checked checkbox disables",
         [&](StandardWindowTest& t, Item& dep) {
             Item& k = add(t, "k", CONTROL_TYPE_CHECKBOX);
             k.checked = true;
             k.enabled_set(false);
             t.put(dep);
         },
         2, false, true, false},
        {"2: the latest checkbox before, not a later one",
         [&](StandardWindowTest& t, Item& dep) {
             // k1 is unchecked and stands before the dependent, k2 is checked and stands after it.
             // A search over the whole window would find k2 and enable.
             add(t, "k1", CONTROL_TYPE_CHECKBOX);
             t.put(dep);
             add(t, "k2", CONTROL_TYPE_CHECKBOX).checked = true;
         },
         2, false, true, false},
        {"2: with no checkbox before, the state stays",
         [&](StandardWindowTest& t, Item& dep) {
             t.put(dep);
             add(t, "k", CONTROL_TYPE_CHECKBOX).checked = true;
         },
         2, false, false, false},
        {"2: a checkbox that is never a source is skipped",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "k1", CONTROL_TYPE_CHECKBOX).checked = true;
             // k2 is nearer but flagged, so the search goes on to k1, which is checked.
             add(t, "k2", CONTROL_TYPE_CHECKBOX).flags_set(CONTROL_NOT_DEPENDENCY_SOURCE);
             t.put(dep);
         },
         2, false, false, true},
        {"3: a checked radio",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "r", CONTROL_TYPE_RADIO).checked = true;
             t.put(dep);
         },
         3, false, false, true},
        {"4: an editbox that is not blank",
         [&](StandardWindowTest& t, Item& dep) {
             // The editbox is left without text, so the rule disables.
             add(t, "e", CONTROL_TYPE_EDITBOX);
             t.put(dep);
         },
         4, false, true, false},
        {"6: the drop-down's value equals the compare value",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "l", CONTROL_TYPE_COMBOBOX).list_value = 7;
             t.put(dep);
         },
         6, false, false, true},
        {"6: another value",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "l", CONTROL_TYPE_COMBOBOX).list_value = 8;
             t.put(dep);
         },
         6, false, true, false},
        {"33: the owner is a checked checkbox",
         [&](StandardWindowTest& t, Item& dep) {
             Item& k = add(t, "k", CONTROL_TYPE_CHECKBOX);
             k.checked = true;
             t.put(dep);
             // Here the link is ownership, not order: the checkbox becomes the owner of the
             // dependent.
             k.subcontrol_add(&dep);
         },
         33, false, false, true},
        {"35: the named checkbox is checked, after the dependent",
         [&](StandardWindowTest& t, Item& dep) {
             t.put(dep);
             Item& k = add(t, "k", CONTROL_TYPE_CHECKBOX);
             k.name_set("switch");
             k.checked = true;
         },
         35, false, false, true},
        {"35: an unknown name keeps the state",
         [&](StandardWindowTest& t, Item& dep) {
             t.put(dep);
             add(t, "k", CONTROL_TYPE_CHECKBOX).name_set("other");
         },
         35, false, false, false},
        {"an unknown code leaves the control alone",
         [&](StandardWindowTest& t, Item& dep) {
             add(t, "k", CONTROL_TYPE_CHECKBOX);
             t.put(dep);
         },
         99, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Item dep("dep");
        // For rule 35 only the name is handed over; the row's number serves to choose this branch
        // and is not passed on.
        if (row.code == 35)
            dep.dependency_text_set("switch");
        else
            dep.dependency_code_set(row.code);
        // Equal to the list value 7 of the first row with code 6 and different from the 8 of the
        // second.
        dep.dependency_value_set(7);
        if (row.inverted)
            dep.flags_set(CONTROL_DEPEND_INVERTED);
        row.build(*this, dep);
        // Set after the controls are attached, so that nothing done while building the row can
        // change the start.
        dep.enabled_set(row.start_enabled);
        w.enable_states_update();
        EXPECT_EQ(!dep.flag_test(CONTROL_DISABLED), row.enabled);
        // The window must let go of the controls before the box frees them.
        w.controls_remove_all();
        box->clear();
    }
}

// An operation is known by its command number. Only the command that began it can end it, and the
// flags given at the start decide what happens to sleep and to waiting input.
TEST_F(StandardWindowTest, OneBusyOperationAtATime)
{
    // With both flags, so this operation holds off sleep and would leave the input queue alone.
    EXPECT_TRUE(w.busy_begin(500, BUSY_STAY_AWAKE | BUSY_KEEP_INPUT));
    EXPECT_FALSE(w.busy_begin(501, 0)) << "a second one fails";
    EXPECT_EQ(w.busy_command_get(), 500);
    EXPECT_EQ(pf_execution_state_get(), PF_ES_CONTINUOUS | PF_ES_SYSTEM_REQUIRED);
    EXPECT_FALSE(w.query_suspend()) << "the system may not sleep meanwhile";
    // The number belongs to the attempt that was refused above, so the operation of 500 must go
    // on.
    w.busy_end(501);
    EXPECT_EQ(w.busy_command_get(), 500) << "another command ends nothing";
    w.busy_end(500);
    EXPECT_EQ(w.busy_command_get(), BUSY_NONE);
    EXPECT_EQ(pf_execution_state_get(), PF_ES_CONTINUOUS);
    EXPECT_TRUE(w.query_suspend());

    // Without flag 2 the input that came meanwhile is dropped; other
    // messages stay.
    ASSERT_TRUE(w.busy_begin(600, 0));
    // Two input messages and one that is not input; the end of the operation has to tell them
    // apart.
    pf_post_message(w.hwnd, PF_WM_KEYDOWN, 'A', 0);
    pf_post_message(w.hwnd, PF_WM_LBUTTONDOWN, 0, 0);
    pf_post_message(w.hwnd, PF_WM_COMMAND, 4242, 0);
    w.busy_end(600);
    PfMsg m;
    // The filters cover the whole key and mouse ranges, so any input left over would be found.
    EXPECT_FALSE(pf_peek_message(&m, 0, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE));
    EXPECT_FALSE(pf_peek_message(&m, 0, PF_WM_MOUSEFIRST, PF_WM_MOUSELAST, PF_PM_REMOVE));
    EXPECT_TRUE(pf_peek_message(&m, 0, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE));
}

// Captures nest and ticks do not: a second capture is stacked on the first, while a second
// registration of the same control is refused.
TEST_F(StandardWindowTest, CaptureAndTicksPairUp)
{
    Item a("a"), b("b");
    put(a);
    put(b);
    // What a push saves is the holder before it: none for a, then a for b. The pops give them back
    // in reverse order, first a and then none.
    w.capture_push(&a);
    w.capture_push(&b);
    EXPECT_EQ(w.capture_control_get(), &b);
    w.capture_pop();
    EXPECT_EQ(w.capture_control_get(), &a);
    EXPECT_EQ(pf_get_capture(), w.hwnd) << "released only after the second pop";
    w.capture_pop();
    EXPECT_EQ(w.capture_control_get(), nullptr) << "the first holder was none";
    EXPECT_NE(pf_get_capture(), w.hwnd);
    w.capture_pop();
    EXPECT_EQ(w.capture_control_get(), nullptr) << "an empty stack pops nothing";

    EXPECT_TRUE(w.tick_register(&a));
    EXPECT_FALSE(w.tick_register(&a)) << "once";
    // Also leaves the window without a tick for a, which ends with this test.
    EXPECT_TRUE(w.tick_unregister(&a));
    EXPECT_FALSE(w.tick_unregister(&a)) << "the second removal answers false";
}

// What is emptied and what is kept when the native window goes. The pointers to single controls
// are dropped either way; detach_on_destroy decides only whether the controls stay attached.
TEST_F(StandardWindowTest, TheEndOfTheNativeWindowEmptiesTheSlots)
{
    for (const bool detach : {false, true}) {
        SCOPED_TRACE(detach ? "detach_on_destroy" : "kept for the next show");
        Item a("a"), b("b");
        put(a);
        put(b);
        a.focus_set(true);
        w.initial_focus_control = &b;
        w.detach_on_destroy = detach;
        // Called directly while the native window still exists, so the second round can use the
        // same window again.
        w.controls_native_destroyed();
        EXPECT_EQ(w.focused_control_get(), nullptr);
        EXPECT_EQ(w.focus_memory_get(), nullptr);
        EXPECT_EQ(w.initial_focus_control, nullptr);
        EXPECT_EQ(w.contains(&a), !detach);
        EXPECT_EQ(w.contains(&b), !detach);
        EXPECT_FALSE(a.flag_test(CONTROL_ON_WINDOW)) << "off the screen either way";
        if (!detach) {
            // The kept controls need no new parent or place to come back, just the call that shows
            // them.
            w.controls_shown_set(true);
            EXPECT_TRUE(a.is_visible()) << "shown again with the same controls";
        }
        // In the kept case the window still has a and b, which end with this round.
        w.controls_remove_all();
    }
}

// The flag works in one direction: hiding takes b away like a, but showing leaves it to whoever
// showed it by hand.
TEST_F(StandardWindowTest, ShowingSkipsControlsShownByHand)
{
    Item a("a"), b("b");
    put(a);
    put(b);
    b.flags_set(CONTROL_MANUAL_SHOW);
    w.controls_shown_set(false);
    EXPECT_FALSE(a.is_visible());
    EXPECT_FALSE(b.is_visible());
    w.controls_shown_set(true);
    EXPECT_TRUE(a.is_visible());
    EXPECT_FALSE(b.is_visible());
}

// --- Pointer ---

TEST_F(StandardWindowTest, PointerRouting)
{
    Item a("a"), b("b"), c("c");
    // a covers 0 to 99 and b 50 to 149, so 60,60 lies in both and 120,120 only in b.
    put(a, Rect(0, 0, 99, 99));
    put(b, Rect(50, 50, 149, 149)); // overlaps a
    put(c, Rect(200, 0, 219, 19));

    log.clear();
    EXPECT_TRUE(w.controls_pointer_moved(60, 60, 0));
    EXPECT_EQ(joined(), "a.move b.move") << "both overlapping controls see the move";

    log.clear();
    EXPECT_TRUE(w.controls_pointer_moved(120, 120, 0));
    EXPECT_EQ(joined(), "a.leave b.move") << "the control the pointer left leaves its hover";

    log.clear();
    EXPECT_TRUE(w.controls_mouse_button(60, 60, 0));
    EXPECT_EQ(joined(), "a.down") << "the hit test stops at the first";
    // The answer is false, so a caller can tell a press on the bare window from one that a control
    // took.
    EXPECT_FALSE(w.controls_mouse_button(300, 200, 0)) << "no control there";

    log.clear();
    // a is asked first and declines, so the wheel goes on to b, and both appear in the route.
    b.takes_wheel = true;
    EXPECT_TRUE(w.controls_wheel(Point(60, 60), 1.0, 0, false));
    EXPECT_EQ(joined(), "a.wheel b.wheel") << "the first that takes the wheel ends it";
    log.clear();
    a.takes_wheel = true;
    EXPECT_TRUE(w.controls_wheel(Point(60, 60), 1.0, 0, false));
    EXPECT_EQ(joined(), "a.wheel");
    log.clear();
    // The point 300,200 is outside the three controls, so only the focus can bring the wheel to c.
    c.takes_wheel = true;
    c.focus_set(true);
    EXPECT_TRUE(w.controls_wheel(Point(300, 200), 1.0, 0, false));
    EXPECT_EQ(joined(), "c.wheel") << "nothing under the point: the focused control";

    log.clear();
    w.flags_set(WINDOW_BUSY);
    // The answer is true although nobody was told, so the caller does not look for another taker.
    EXPECT_TRUE(w.controls_pointer_moved(10, 10, 0)) << "busy: handled";
    EXPECT_EQ(joined(), "") << "and routed nowhere";
    w.flags_clear(WINDOW_BUSY);

    // Leaving the window and the frame end every hover.
    w.controls_pointer_moved(60, 60, 0);
    // Checked before leaving, or the checks after it would also pass if no hover had begun.
    EXPECT_TRUE(a.hover_linked());
    EXPECT_TRUE(b.hover_linked());
    log.clear();
    w.on_mouse_leave();
    EXPECT_FALSE(a.hover_linked());
    EXPECT_FALSE(b.hover_linked());
    EXPECT_EQ(joined(), "a.leave b.leave");
    w.controls_pointer_moved(60, 60, 0);
    // A second way to end the hovers, so the pointer is brought back over both controls first.
    w.hot_controls_clear();
    EXPECT_FALSE(a.hover_linked());
    EXPECT_FALSE(b.hover_linked());

    // The capture holder gets every move alone.
    w.capture_push(&c);
    log.clear();
    // a and b lie under this point and c does not, yet only c hears of it.
    w.controls_pointer_moved(60, 60, 0);
    EXPECT_EQ(joined(), "c.move");
    w.capture_pop();

    EXPECT_EQ(w.control_of_type_at(Point(60, 60), 0), &a);
    // a and b were made with type 0, so a search for buttons finds neither.
    EXPECT_EQ(w.control_of_type_at(Point(60, 60), CONTROL_TYPE_BUTTON), nullptr);
    Point screen(60, 60);
    // The point is converted in place. The search by screen point has to undo this and arrive at
    // the same control.
    w.point_drawing_to_screen(screen);
    EXPECT_EQ(w.control_of_type_at_screen(screen, 0), &a) << "a screen point comes to the window's first";
    Point outside(300, 200);
    w.point_drawing_to_screen(outside);
    EXPECT_EQ(w.control_of_type_at_screen(outside, 0), nullptr);
}

// Choosing by value and stepping through a group. Both stay inside one group, and stepping also
// moves the focus.
TEST_F(StandardWindowTest, RadioGroups)
{
    Item r1("r1", CONTROL_TYPE_RADIO), r2("r2", CONTROL_TYPE_RADIO), r3("r3", CONTROL_TYPE_RADIO);
    Item other("o", CONTROL_TYPE_RADIO);
    r1.value = 10;
    r2.value = 20;
    r3.value = 30;
    // This radio has the same value 20 as r2 and is attached before it, so a search that ignored
    // the group would stop here.
    other.group = 1;
    other.value = 20;
    put(r1);
    put(other);
    put(r2);
    put(r3);

    EXPECT_EQ(w.radio_group_selected(), nullptr);
    EXPECT_EQ(w.radio_group_value(), INT32_MIN) << "none checked";
    EXPECT_EQ(w.radio_select_by_value(99), nullptr);
    EXPECT_FALSE(r1.checked || r2.checked || r3.checked) << "an unknown value changes nothing";

    EXPECT_EQ(w.radio_select_by_value(20), &r2) << "group 0 only";
    EXPECT_FALSE(other.checked);
    EXPECT_EQ(w.radio_group_value(), 20);

    w.radio_select_next(&r3, true);
    EXPECT_TRUE(r1.checked) << "forward from the last wraps to the first";
    EXPECT_EQ(w.focused_control_get(), &r1);
    // Stepping back from the first radio checks r3, and its checked_set takes the mark from r1.
    w.radio_select_next(&r1, false);
    EXPECT_TRUE(r3.checked) << "backward from the first wraps to the last";
    r2.enabled_set(false);
    // Forward from r1 the step passes the radio of the other group and the disabled r2, and lands
    // on r3.
    w.radio_select_next(&r1, true);
    EXPECT_TRUE(r3.checked) << "a disabled radio is skipped";
}

TEST_F(StandardWindowTest, TheScrollbarsTellTheWindow)
{
    // Writes one letter for each call. The window sorts a notice by comparing the scrollbar with
    // its two slots.
    struct Scrolls : StandardWindow {
        std::string heard;
        void scrolled(bool horizontal) override { heard += horizontal ? "h" : "v"; }
        void scrollbar_event(Control*) override { heard += "o"; }
    } s;
    Item h("h", CONTROL_TYPE_SCROLLBAR), v("v", CONTROL_TYPE_SCROLLBAR), o("o", CONTROL_TYPE_SCROLLBAR);
    // Borrowed: the window does not delete them.
    s.horizontal_scrollbar_owned = s.vertical_scrollbar_owned = false;
    s.horizontal_scrollbar = &h;
    s.vertical_scrollbar = &v;
    s.scrollbar_notify(&h);
    s.scrollbar_notify(&v);
    // This one is in neither slot, so it goes to the general handler and not to scrolled.
    s.scrollbar_notify(&o);
    EXPECT_EQ(s.heard, "hvo");
}

// --- Painting ---

TEST_F(StandardWindowTest, ThePaintPassDrawsEveryVisibleControlOnce)
{
    Item a("a"), b("b"), hidden("h");
    put(a, Rect(0, 0, 49, 49));
    put(b, Rect(60, 0, 109, 49));
    put(hidden, Rect(120, 0, 129, 9));
    hidden.hidden_set(true);
    // Only a is marked for a repaint; b is painted all the same, so the pass goes by what is
    // visible and not by the marks.
    a.invalidate();
    EXPECT_EQ(a.repaint_state_get(), CONTROL_REPAINT_WHOLE);
    w.controls_draw(nullptr);
    EXPECT_EQ(a.paints, 1);
    EXPECT_EQ(b.paints, 1);
    EXPECT_EQ(hidden.paints, 0);
    EXPECT_EQ(a.repaint_state_get(), CONTROL_REPAINT_IDLE) << "the pass clears the repaint mark";

    // A control whose owner clip lies outside it paints nothing.
    Item owner("owner");
    put(owner, Rect(0, 100, 9, 109));
    // The clip at 500,500 does not touch the control at 0,0 to 49,49. The next pass therefore
    // raises the count of b to 2 and leaves that of a at 1.
    a.owner_clip_set(Rect(500, 500, 510, 510), &owner);
    w.controls_draw(nullptr);
    EXPECT_EQ(a.paints, 1);
    EXPECT_EQ(b.paints, 2);
}

// --- A control's look ---

class ControlLookTest : public StandardWindowTest {
public:
    // Writes the value straight into the setting's entry. No broadcast is sent, so the controls
    // have to read the setting when they are asked and must not keep an old value.
    static void setting_put(int id, Var v)
    {
        Korvex_Setting* s = setting_get(id);
        ASSERT_NE(s, nullptr);
        s->current_value = v;
    }
};

// Ids in the settings table, used by setting_put. They must change together with the table.
constexpr int k_separate_hot = 24;
constexpr int k_separate_focus = 58;
constexpr int k_focus_brightness = 121;

TEST_F(ControlLookTest, ThePairInForceAndTheFocusShade)
{
    Item a("a"), b("b");
    put(a);
    put(b);
    // A flat list of pairs, the background's index at 2n and the text's at 2n + 1. The rows below
    // use pair 0 for normal, 1 for disabled, 2 for focused, 3 for hot and 4 for highlighted.
    const uint32_t* pairs = a.skin_indexes();
    struct Row {
        const char* note;
        bool highlighted, disabled, focused, hot, separate_focus;
        int pair;
    };
    // Together the rows fix the precedence: highlighted before disabled, disabled before hot. The
    // focus has a pair of its own only when the setting shows it apart; otherwise it is shown by
    // shading.
    const Row rows[] = {
        {"normal", false, false, false, false, false, 0},
        {"hot", false, false, false, true, false, 3},
        {"focused, shown apart", false, false, true, false, true, 2},
        {"focused, shaded: the normal pair", false, false, true, false, false, 0},
        {"disabled wins over hot", false, true, false, true, false, 1},
        {"highlighted wins over disabled", true, true, false, false, false, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        setting_put(k_separate_focus, Var(row.separate_focus));
        // Enabled first because an earlier row may have left it disabled. The row's own disabling
        // comes last, after the focus and the hot state are in place.
        a.enabled_set(true);
        // Flag 2 changes the highlight without asking for a repaint, which this test does not
        // need.
        a.highlight_set(row.highlighted, 2);
        if (row.focused) {
            ASSERT_TRUE(a.focus_set(true));
        }
        a.hot_set(row.hot);
        a.enabled_set(!row.disabled);
        EXPECT_EQ(a.skin_background_index(), pairs[row.pair * 2]);
        EXPECT_EQ(a.skin_text_index(), pairs[row.pair * 2 + 1]);
        EXPECT_EQ(a.skin_element_current(), skin_element_get(int(pairs[row.pair * 2])));
        Color text;
        a.text_color_current_get(text);
        EXPECT_EQ(text, skin_color_get(int(pairs[row.pair * 2 + 1])));
        // The focus and the hot state would otherwise last into the next row and change its pair.
        w.focus_clear(false);
        a.hot_set(false);
    }
    a.highlight_set(false, 2);
    a.enabled_set(true);

    setting_put(k_separate_focus, Var(false));
    const struct {
        // The factor is the brightness held between 0.2 and 2.0: 3.0 comes down to 2.0, 0.1 goes
        // up to 0.2, and 1.4 passes unchanged.
        double brightness, factor;
    } shades[] = {{3.0, 2.0}, {0.1, 0.2}, {1.4, 1.4}};
    ASSERT_TRUE(a.focus_set(true));
    for (const auto& s : shades) {
        SCOPED_TRACE(s.brightness);
        setting_put(k_focus_brightness, Var(s.brightness));
        EXPECT_DOUBLE_EQ(a.focus_shade_get(), s.factor);
        EXPECT_DOUBLE_EQ(b.focus_shade_get(), 1.0) << "without the focus";
    }
    // The highlight's element is the background of pair 4, index 8 of the list, and is given even
    // while the control is not highlighted.
    EXPECT_EQ(a.highlight_element_get(), skin_element_get(int(pairs[4 * 2])));
    // The text of the shaded control: its lightness scaled, once.
    setting_put(k_focus_brightness, Var(0.5));
    Color plain, shaded, unshaded;
    // The unshaded colour is the base of the comparison. Scaling must start from it and be done
    // one time, so 0.5 gives half its lightness and not a quarter.
    a.text_color_current_get(plain);
    a.text_color_shaded_get(shaded);
    b.text_color_shaded_get(unshaded);
    EXPECT_EQ(shaded, plain.lightness_scaled(0.5));
    // plain is filled again, now from b, because the next comparison is about that control.
    b.text_color_current_get(plain);
    EXPECT_EQ(unshaded, plain) << "a control without the focus keeps its colour";
    a.flags_set(CONTROL_NO_FOCUS_SHADE);
    EXPECT_DOUBLE_EQ(a.focus_shade_get(), 1.0);
    // Taken off again, so that the last check can owe its factor of 1.0 to the setting alone.
    a.flags_clear(CONTROL_NO_FOCUS_SHADE);
    setting_put(k_separate_focus, Var(true));
    EXPECT_DOUBLE_EQ(a.focus_shade_get(), 1.0) << "the focus shown apart is not shaded";
}

// When a control counts as hot. The steps change one condition at a time, and the order shows
// which conditions override others.
TEST_F(ControlLookTest, HotNeedsTrackingAndNoOtherHolder)
{
    Item a("a"), b("b");
    put(a, Rect(0, 0, 49, 49));
    put(b, Rect(60, 0, 109, 49));
    setting_put(k_separate_focus, Var(false));
    setting_put(k_separate_hot, Var(true));
    EXPECT_TRUE(a.hot_compute(Point(10, 10)));
    EXPECT_FALSE(a.hot_compute(Point(70, 10))) << "not under the point";
    // a is still in its initial tracking mode, where switching the setting off ends the hot state.
    setting_put(k_separate_hot, Var(false));
    EXPECT_FALSE(a.hot_compute(Point(10, 10))) << "mode 1 follows SeparateHot";
    // Mode 2 is hot under the pointer whatever the setting says; the setting is still off here.
    a.hot_tracking_set(2);
    EXPECT_TRUE(a.hot_compute(Point(10, 10)));
    w.capture_push(&b);
    EXPECT_FALSE(a.hot_compute(Point(10, 10))) << "another control holds the mouse";
    // Pressing overrides both the place and the capture: the point 70,10 is outside a, and b holds
    // the mouse.
    a.flags_set(CONTROL_PRESSING);
    EXPECT_TRUE(a.hot_compute(Point(70, 10))) << "a pressed control stays hot";
    a.flags_clear(CONTROL_PRESSING);
    w.capture_pop();
    a.enabled_set(false);
    EXPECT_FALSE(a.hot_compute(Point(10, 10)));
    a.enabled_set(true);
    // hot_compute only answers; hot_update also stores the answer, which hot_get then returns.
    a.hot_update(Point(10, 10));
    EXPECT_TRUE(a.hot_get());
}

TEST_F(ControlLookTest, HighlightAndTransparency)
{
    Item owner("owner"), sub("sub");
    put(owner, Rect(0, 0, 49, 49));
    put(sub, Rect(5, 5, 20, 20));
    // Made a subcontrol although it is attached to the window as well, so a highlight can pass
    // from the owner to it.
    owner.subcontrol_add(&sub);
    owner.highlight_set(true, 1);
    EXPECT_TRUE(owner.flag_test(CONTROL_HIGHLIGHTED));
    EXPECT_TRUE(sub.flag_test(CONTROL_HIGHLIGHTED)) << "bit 1 reaches the subcontrols";
    owner.highlight_set(false, 0);
    EXPECT_TRUE(sub.flag_test(CONTROL_HIGHLIGHTED)) << "without bit 1 only the control";
    // The paint pass clears the marks left by the earlier changes, so the next checks see only
    // their own.
    w.controls_draw(nullptr);
    EXPECT_EQ(owner.repaint_state_get(), CONTROL_REPAINT_IDLE);
    owner.highlight_set(true, 2);
    EXPECT_EQ(owner.repaint_state_get(), CONTROL_REPAINT_IDLE) << "bit 2: no repaint";
    // Without bit 2 the same kind of change marks the whole control for a repaint.
    owner.highlight_set(false, 0);
    EXPECT_EQ(owner.repaint_state_get(), CONTROL_REPAINT_WHOLE);

    owner.transparent_set(true);
    EXPECT_TRUE(owner.flag_test(CONTROL_TRANSPARENT));
    owner.transparent_set(false);
    EXPECT_FALSE(owner.flag_test(CONTROL_TRANSPARENT));
}

TEST_F(StandardWindowTest, ASettingReachesTheControlsTwice)
{
    Item a("a"), b("b");
    put(a);
    put(b);
    // Looks for a setting by its flags, so the test does not hang on one id. Settings that also
    // rebuild fonts are passed over, as fonts are checked further down.
    const int relayout_setting = [] {
        for (int id = 0; id < SETTING_COUNT; ++id) {
            if ((setting_flags(id) & SETTING_RELAYOUT) && !(setting_flags(id) & SETTING_REBUILD_FONTS))
                return id;
        }
        return -1;
    }();
    ASSERT_GE(relayout_setting, 0);
    // Clears the mark from attaching the control, so that finding it later proves the broadcast
    // set it.
    a.layout();
    ASSERT_FALSE(a.flag_test(CONTROL_LAYOUT_PENDING));
    log.clear();
    w.on_broadcast(BROADCAST_SETTING_REFRESH, relayout_setting);
    EXPECT_EQ(joined(), "a.refresh b.refresh a.changed b.changed") << "first as it came, then as a plain change";
    EXPECT_TRUE(a.flag_test(CONTROL_LAYOUT_PENDING)) << "a layout setting marks every control";

    log.clear();
    w.on_broadcast(BROADCAST_SETTING_CHANGED, relayout_setting);
    // For this code both rounds carry the same notice, so the controls hear it twice.
    EXPECT_EQ(joined(), "a.changed b.changed a.changed b.changed");

    // A font setting has every control build its font again.
    const int font_setting = [] {
        for (int id = 0; id < SETTING_COUNT; ++id)
            if (setting_flags(id) & SETTING_REBUILD_FONTS)
                return id;
        return -1;
    }();
    ASSERT_GE(font_setting, 0);
    // Attaching may already have built fonts; only those built by the broadcast are to be counted.
    a.fonts_built = b.fonts_built = 0;
    w.on_broadcast(BROADCAST_SETTING_REFRESH, font_setting);
    EXPECT_EQ(a.fonts_built, 1);
    EXPECT_EQ(b.fonts_built, 1);

    log.clear();
    w.flags_set(WINDOW_BUSY);
    w.on_broadcast(BROADCAST_SETTING_REFRESH, relayout_setting);
    // The first round, with the code as it came, still runs while the window is busy.
    EXPECT_EQ(joined(), "a.refresh b.refresh") << "a busy window keeps the second round back";
    w.flags_clear(WINDOW_BUSY);
}

// The window picks the cursor from the control under the point. A true answer means that the
// cursor is settled, false that the choice is left to the caller.
TEST_F(StandardWindowTest, TheControlUnderThePointerSetsTheCursor)
{
    Item a("a"), b("b");
    put(a, Rect(0, 0, 49, 49));
    put(b, Rect(60, 0, 109, 49));
    a.cursor_set(32649); // the hand
    b.enabled_set(false);
    // Starts from a cursor that is neither of the two expected below, so a call that sets nothing
    // is noticed.
    pf_set_cursor(pf_load_cursor(32512));
    EXPECT_TRUE(w.client_cursor_set(Point(10, 10)));
    EXPECT_EQ(pf_get_cursor(), pf_load_cursor(32649));
    EXPECT_TRUE(w.client_cursor_set(Point(70, 10)));
    EXPECT_EQ(pf_get_cursor(), pf_load_cursor(32648)) << "a disabled control: not allowed";
    // 0 takes the control's own cursor away again, and the answer becomes false although a control
    // is there.
    a.cursor_set(0);
    EXPECT_FALSE(w.client_cursor_set(Point(10, 10))) << "a control without a cursor of its own";
    EXPECT_FALSE(w.client_cursor_set(Point(200, 100))) << "no control there";
    w.flags_set(WINDOW_BUSY);
    // Set by hand before the call over the disabled b. While the window is busy that control must
    // not replace it.
    pf_set_cursor(pf_load_cursor(32514));
    EXPECT_TRUE(w.client_cursor_set(Point(70, 10)));
    EXPECT_EQ(pf_get_cursor(), pf_load_cursor(32514)) << "busy: the cursor stays";
    w.flags_clear(WINDOW_BUSY);
}

// The focus inside the window and the system focus are two things. A control may hold the first
// while the window lacks the second, unless it says that it needs an active window.
TEST_F(StandardWindowTest, AControlThatWantsAnActiveWindowBringsTheFocusThere)
{
    struct Picky : Item {
        Picky() : Item("p") {}
        bool focus_in_inactive_window() override { return false; }
    } p;
    Item a("a");
    put(a);
    put(p);
    // Takes the system focus away from the window; the assertion below makes sure that the test
    // starts from there.
    pf_set_focus(0);
    ASSERT_FALSE(w.has_focus());
    EXPECT_TRUE(a.focus_set(true)) << "a plain control takes it in an inactive window";
    EXPECT_FALSE(w.has_focus());
    EXPECT_TRUE(p.focus_set(true));
    EXPECT_TRUE(w.has_focus()) << "the window took the system focus first";
    EXPECT_EQ(focused(), "p");
}

TEST_F(StandardWindowTest, ControlsCutTheirAreasOutOfTheBackground)
{
    Item solid("solid"), clear("clear"), hidden("hidden");
    put(solid, Rect(0, 0, 49, 49));
    put(clear, Rect(60, 0, 109, 49));
    put(hidden, Rect(120, 0, 169, 49));
    clear.flags_set(CONTROL_TRANSPARENT);
    hidden.hidden_set(true);
    // The region's right and bottom edges are exclusive and those of the controls inclusive, so
    // the cut has to add one: 49,49 must go and 50,50 must stay.
    const HRGN region = pf_create_rect_rgn(0, 0, 300, 200);
    ASSERT_NE(region, HRGN(0));
    // Goes over the window's controls and cuts out those that cover their background themselves,
    // here only solid.
    w.background_region_adjust(region);
    EXPECT_FALSE(pf_pt_in_region(region, 0, 0));
    EXPECT_FALSE(pf_pt_in_region(region, 49, 49)) << "the inclusive corner goes too";
    EXPECT_TRUE(pf_pt_in_region(region, 50, 50));
    EXPECT_TRUE(pf_pt_in_region(region, 70, 10)) << "a transparent control leaves its background";
    EXPECT_TRUE(pf_pt_in_region(region, 130, 10)) << "a hidden control leaves it";

    // An owner clip limits the cut to the paint rectangle; one outside the
    // control leaves nothing to cut.
    Item owner("owner");
    put(owner, Rect(0, 100, 9, 109));
    solid.owner_clip_set(Rect(0, 0, 19, 19), &owner);
    // A new region for each case, since a cut changes the region it is given.
    const HRGN second = pf_create_rect_rgn(0, 0, 300, 200);
    // The cut of a single control. With its clip of 0 to 19 only that part goes, so 30,30 stays
    // although it lies in the control.
    solid.clip_exclude(second);
    EXPECT_FALSE(pf_pt_in_region(second, 10, 10));
    EXPECT_TRUE(pf_pt_in_region(second, 30, 30));
    solid.owner_clip_set(Rect(500, 500, 510, 510), &owner);
    const HRGN third = pf_create_rect_rgn(0, 0, 300, 200);
    solid.clip_exclude(third);
    EXPECT_TRUE(pf_pt_in_region(third, 10, 10));
    // The test made the three regions and frees them; the cuts only borrowed them.
    pf_delete_object(region);
    pf_delete_object(second);
    pf_delete_object(third);
}

// A 2x1 24-bit BMP, bottom-up, rows padded to four bytes.
String tiny_bmp()
{
    std::vector<uint8_t> b = {'B', 'M'};
    // Writes the low byte first, as the format wants it, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    // The whole size: 54 bytes of headers and one row of 8, since two pixels of three bytes make 6
    // and are padded to 8.
    u32(54 + 8);
    u32(0);
    u32(54);
    u32(40);
    u32(2);
    u32(1);
    u16(1);
    u16(24);
    u32(0);
    u32(8);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (uint8_t v : {0, 0, 255, 0, 255, 0, 0, 0})
        b.push_back(v);
    String out;
    // The length is given because the data contains zero bytes.
    out.set(reinterpret_cast<const char*>(b.data()), int(b.size()));
    return out;
}

// Loading replaces what was there. Both the id 0 and data that is no picture leave the window
// without a banner and answer false.
TEST_F(StandardWindowTest, TheBannerComesAndGoes)
{
    EXPECT_FALSE(w.banner_present());
    EXPECT_TRUE(w.banner_load_data(tiny_bmp()));
    EXPECT_TRUE(w.banner_present());
    EXPECT_FALSE(w.banner_load(0));
    EXPECT_FALSE(w.banner_present()) << "an id of 0 removes it";
    // Loaded once more, so that the failed load below has something to remove.
    EXPECT_TRUE(w.banner_load_data(tiny_bmp()));
    String junk;
    // 13 is the number of characters in the text, without its closing zero.
    junk.set("not a picture", 13);
    EXPECT_FALSE(w.banner_load_data(junk));
    EXPECT_FALSE(w.banner_present()) << "a failed load removes it";
}

TEST_F(StandardWindowTest, MenuHintsAndMessagesAtAControl)
{
    Item bar("bar"), a("a");
    put(a);
    log.clear();
    MenuOption command, plain;
    // The second option keeps the command id of a fresh MenuOption, and the expected hint for it
    // is 0.
    command.command_id = 11137;
    w.menu_option_hover(nullptr, &command);
    EXPECT_EQ(joined(), "") << "no status bar";
    put(bar);
    w.status_bar = &bar;
    w.menu_option_hover(nullptr, &command);
    w.menu_option_hover(nullptr, &plain);
    // No option at all gives -1, which the status bar can tell from the 0 of an option without a
    // command.
    w.menu_option_hover(nullptr, nullptr);
    EXPECT_EQ(joined(), "bar.hint 11137 bar.hint 0 bar.hint -1");

    log.clear();
    // In this headless run the message goes to the error output, so it is caught there and
    // compared.
    testing::internal::CaptureStderr();
    w.control_message_at_a(&a, "A wrong entry", nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "A wrong entry\n");
    EXPECT_EQ(focused(), "a");
    // The control is highlighted for the time of the message and released after it. It also has
    // the focus at the end, though the test never gave it.
    EXPECT_EQ(joined(), "a.lit a.unlit");
    // The window outlives the local bar and must not keep a pointer to it.
    w.status_bar = nullptr;
}

// A control that reaches past its window gets a native window of its own, the host. The test
// follows it from the making through place, painting and presses to the three ways it ends: on
// request, when the control is hidden and when it is destroyed.
TEST_F(StandardWindowTest, AControlBeyondItsWindowPaintsInAHostOfItsOwn)
{
    Item a("a"), sub("sub");
    put(a, Rect(250, 200, 349, 279)); // past the 320 x 240 window's edge
    put(sub, Rect(260, 210, 269, 219));
    a.subcontrol_add(&sub);
    a.unclipped_host_update(true);
    WindowBase* host = a.unclipped_host_get();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->hwnd, HWND(0));
    EXPECT_EQ(w.popup_control, &a) << "the window knows which control paints unclipped";
    char16_t name[64] = {};
    ASSERT_GT(pf_get_class_name_w(host->hwnd, name, 64), 0);
    EXPECT_EQ(std::u16string(name), u"Korvex Unclipped Control");
    EXPECT_TRUE(pf_get_window_long_ptr_w(host->hwnd, PF_GWL_EXSTYLE) & PF_WS_EX_TOPMOST);
    EXPECT_EQ(pf_get_parent(host->hwnd), w.hwnd) << "owned by the control's window";

    Rect place;
    // Compared below with the host's window rectangle, so the two must be in the same coordinates.
    a.client_rect_get(place);
    PfRect r{};
    ASSERT_TRUE(pf_get_window_rect(host->hwnd, &r));
    EXPECT_EQ(r.left, place.left);
    EXPECT_EQ(r.top, place.top);
    // The control's columns 250 to 349 are inclusive and make 100, while the native rectangle has
    // an exclusive right edge, so the plain difference is the width.
    EXPECT_EQ(r.right - r.left, 100);
    // Only the control is moved; no second call for the host is made, and it must follow by
    // itself.
    a.rect_set(Rect(240, 190, 339, 269));
    ASSERT_TRUE(pf_get_window_rect(host->hwnd, &r));
    a.client_rect_get(place);
    EXPECT_EQ(r.left, place.left) << "the host follows the control";

    // The window's own pass leaves it to its host, which paints it with
    // its subcontrols.
    w.controls_draw(nullptr);
    // Still 0 after a full pass of the window: painting here too would draw the control twice.
    EXPECT_EQ(a.paints, 0);
    host->controls_draw(nullptr);
    EXPECT_EQ(a.paints, 1);
    EXPECT_EQ(sub.paints, 1);

    // Through the host's own paint: the control paints in its own
    // coordinates, the host's corner standing for its outer corner; a
    // press at the host's corner reaches it at its corner.
    pf_invalidate_rect(host->hwnd, nullptr, false);
    pf_update_window(host->hwnd);
    EXPECT_EQ(a.paints, 2);
    // The control was moved to 240,190, and the origin is that corner, so its own coordinates stay
    // valid on the host's surface.
    EXPECT_EQ(a.painted_origin, Point(240, 190));
    log.clear();
    // 2,2 in the host is 242,192 in the window: inside a, and clear of the subcontrol that starts
    // at 260,210.
    EXPECT_TRUE(host->on_mouse_button(2, 2, 0));
    EXPECT_EQ(joined(), "a.down");

    a.unclipped_host_update(false);
    EXPECT_EQ(a.unclipped_host_get(), nullptr);
    EXPECT_EQ(w.popup_control, nullptr);

    // Made again after its removal, which also shows that a host can be asked for more than once.
    a.unclipped_host_update(true);
    ASSERT_NE(a.unclipped_host_get(), nullptr);
    a.shown_set(false);
    EXPECT_EQ(a.unclipped_host_get(), nullptr) << "leaving the screen takes the host away";
    {
        // The block ends the control's life while its host is still open; no call takes the host
        // down first.
        Item brief("brief");
        put(brief, Rect(300, 230, 339, 259));
        brief.unclipped_host_update(true);
        ASSERT_NE(brief.unclipped_host_get(), nullptr);
    }
    EXPECT_EQ(w.popup_control, nullptr) << "a destroyed control takes its host with it";
}

// A control in its host asks for repaints again and again (a drop-down
// list scrolled by End, then Home, then hovered): each is painted, its
// subcontrols' too, though its own window never paints in between.
TEST_F(StandardWindowTest, AControlInAHostIsRepaintedAtEachRequest)
{
    Item a("a"), sub("sub");
    put(a, Rect(250, 200, 349, 279));
    put(sub, Rect(260, 210, 269, 219));
    a.subcontrol_add(&sub);
    a.unclipped_host_update(true);
    WindowBase* host = a.unclipped_host_get();
    ASSERT_NE(host, nullptr);
    // Lets the host do its first paint, so that the counts taken next are a settled base.
    pf_update_window(host->hwnd);
    const int first = a.paints, first_sub = sub.paints;
    // Several rounds, since a request honoured only the first time would pass a single one. The
    // count must rise by exactly one each time.
    for (int round = 1; round <= 3; ++round) {
        a.invalidate();
        pf_update_window(host->hwnd);
        EXPECT_EQ(a.paints, first + round) << "request " << round;
    }
    for (int round = 1; round <= 2; ++round) {
        sub.invalidate();
        pf_update_window(host->hwnd);
        // The 3 are the paints the subcontrol got with its owner in the loop above; the rest are
        // its own requests.
        EXPECT_EQ(sub.paints, first_sub + 3 + round) << "the subcontrol's request " << round;
    }
    a.unclipped_host_update(false);
}

TEST_F(StandardWindowTest, WalksOverTheControls)
{
    Item a("a"), b("b", CONTROL_TYPE_RADIO), c("c", CONTROL_TYPE_RADIO), hidden("h", CONTROL_TYPE_RADIO);
    put(a);
    put(b);
    put(hidden);
    put(c);
    hidden.hidden_set(true);
    b.enabled_set(false);
    // Follows a walk from its first control by the given step and joins the tags, so the order and
    // the members of the walk are compared in one string.
    auto tags = [](Control* first, auto next) {
        std::string out;
        for (Control* x = first; x; x = next(x))
            out += static_cast<Item*>(x)->tag;
        return out;
    };
    // The walk by type takes the disabled b and the hidden h as well; it looks at nothing but the
    // type.
    EXPECT_EQ(tags(w.control_first_of_type(CONTROL_TYPE_RADIO),
                   [&](Control* x) { return w.control_next_of_type(x, CONTROL_TYPE_RADIO); }),
              "bhc");
    // A visible control may be disabled, so b stays in this walk and only h drops out. The usable
    // walk leaves out both.
    EXPECT_EQ(tags(w.control_first_visible(), [&](Control* x) { return w.control_next_visible(x); }), "abc");
    EXPECT_EQ(tags(w.control_first_usable(), [&](Control* x) { return w.control_next_usable(x); }), "ac");

    // Only c answers that it remembers its text, so the others must not be told to.
    c.remembers = true;
    log.clear();
    w.combobox_texts_remember();
    EXPECT_EQ(joined(), "c.remember");

    // The layout clears the pending mark, so that its return can be put down to the window's call.
    a.layout();
    w.controls_layout_invalidate();
    EXPECT_TRUE(a.flag_test(CONTROL_LAYOUT_PENDING));

    log.clear();
    w.on_system_change();
    EXPECT_EQ(joined(), "a.system b.system c.system") << "the shown controls";
    log.clear();
    // Unlike the system change, the closing reaches the hidden control too: it may also have
    // something to let go of.
    w.native_destroying();
    EXPECT_EQ(joined(), "a.closing b.closing h.closing c.closing");
    for (Item* x : {&a, &b, &hidden, &c})
        x->notes_popups = true;
    log.clear();
    w.on_move();
    EXPECT_EQ(joined(), "a.popups b.popups h.popups c.popups") << "a moved window closes the popups";
}

// --- The window's further passes ---

// A control that writes down the window's further calls.
class Further : public Item {
public:
    using Item::Item;
    // 0 means no identifier, and a notification for 0 must not find such a control.
    uintptr_t id = 0;
    bool editable = false;
    // The answer that drag_begin gives after noting the call, so a refusal by the control still
    // leaves a trace in the log.
    bool drags = true;
    void splitter_position_reset() override { note(tag + ".splitter-reset"); }
    void columns_refresh() override { note(tag + ".columns"); }
    void cell_edit_end() override { note(tag + ".cell-end"); }
    void skin_changed(int32_t argument) override { note(tag + ".skin " + std::to_string(argument)); }
    uintptr_t notification_id_get() const override { return id; }
    // Writes a fixed result and takes the notification, so a test can see that the control's
    // answer came back through the window.
    bool notification(uint32_t code, void*, intptr_t* result) override
    {
        note(tag + ".notify " + std::to_string(code));
        *result = 7;
        return true;
    }
    void window_shown(bool shown, int32_t reason) override
    {
        note(tag + (shown ? ".shown " : ".hidden ") + std::to_string(reason));
    }
    bool is_editable_combobox() const override { return editable; }
    void highlight_and_select(bool on) override { note(tag + (on ? ".select" : ".unselect")); }
    void hint_clear() override { note(tag + ".hint-clear"); }
    bool drag_begin(int x, int y, intptr_t argument) override
    {
        note(tag + ".drag " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(argument));
        return drags;
    }
    void pressed_clear() override { note(tag + ".unpressed"); }
    // Notes the call and lets the base still do its work, so the control stays in a real layout
    // state.
    void layout_invalidate() override
    {
        note(tag + ".relayout");
        Item::layout_invalidate();
    }
};

// Who is reached by which pass: some go to certain types, some to the visible controls and some to
// all four. hidden is a table, so it shows for the passes by type whether visibility counts.
TEST_F(StandardWindowTest, TheFurtherPassesReachTheControlsTheyConcern)
{
    Further split("split", CONTROL_TYPE_SPLITTER), table("table", CONTROL_TYPE_TABLE),
        hidden("hidden", CONTROL_TYPE_TABLE), plain("plain");
    put(split);
    put(table);
    put(hidden);
    put(plain);
    hidden.hidden_set(true);
    struct Row {
        const char* note;
        std::function<void()> call;
        const char* calls;
    };
    // In the skin row the four relayout notes all come before the first unpressed one. That is how
    // the test sees two walks and not one walk doing both.
    const Row rows[] = {
        {"the layout reset: splitters and tables, hidden or not", [&] { w.layout_reset(); },
         "split.splitter-reset table.columns hidden.columns"},
        {"command 11523 is the layout reset", [&] { w.command(11523); },
         "split.splitter-reset table.columns hidden.columns"},
        {"the skin again: every control marked and let go, in two walks", [&] { w.skin_reapply(); },
         "split.relayout table.relayout hidden.relayout plain.relayout "
         "split.unpressed table.unpressed hidden.unpressed plain.unpressed"},
        {"the menu bar afresh", [&] { w.menu_bar_reset(); },
         "split.unpressed table.unpressed hidden.unpressed plain.unpressed"},
        {"the changed skin to the visible controls", [&] { w.controls_skin_changed(5); },
         "split.skin 5 table.skin 5 plain.skin 5"},
        {"a show to the visible controls", [&] { w.on_show(true, 3); }, "split.shown 3 table.shown 3 plain.shown 3"},
        {"a hide as well", [&] { w.on_show(false, 0); }, "split.hidden 0 table.hidden 0 plain.hidden 0"},
        {"the lost focus ends the tables' cell editing", [&] { w.on_focus(false); },
         "table.cell-end hidden.cell-end"},
        {"a gained focus does not", [&] { w.on_focus(true); }, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The controls are shared by the rows; only the log starts afresh.
        log.clear();
        r.call();
        EXPECT_EQ(joined(), r.calls);
    }
    // Taken off the window by hand before they go out of scope.
    for (Further* c : {&split, &table, &hidden, &plain})
        c->parent_set(nullptr);
}

TEST_F(StandardWindowTest, NotificationsFindTheFirstShownControlWithTheirIdentifier)
{
    Further none("none"), hidden("hidden"), first("first"), second("second");
    put(none);
    put(hidden);
    put(first);
    put(second);
    hidden.id = 40;
    // hidden comes first and has the right identifier, so a search that ignored whether a control
    // is shown would stop at it.
    hidden.shown_set(false);
    first.id = 40;
    second.id = 40;
    intptr_t result = 0;
    EXPECT_TRUE(w.control_notify(40, 2, nullptr, &result));
    EXPECT_EQ(joined(), "first.notify 2") << "the first shown one only";
    // 7 is what Further writes, so the control's result has passed through to the caller.
    EXPECT_EQ(result, 7);
    log.clear();
    EXPECT_FALSE(w.control_notify(41, 2, nullptr, &result));
    EXPECT_FALSE(w.control_notify(0, 2, nullptr, &result)) << "a control without an identifier takes none";
    EXPECT_EQ(joined(), "");
    // The identifier is the second argument here and the code the third.
    EXPECT_TRUE(w.on_notify(0, 40, 9, nullptr, &result)) << "the window's native notification reaches it";
    EXPECT_EQ(joined(), "first.notify 9");
    for (Further* c : {&none, &hidden, &first, &second})
        c->parent_set(nullptr);
}

TEST_F(StandardWindowTest, DragsFocusCombosAndTheContextMenu)
{
    Further a("a"), combo("combo", CONTROL_TYPE_COMBOBOX), bar("bar");
    put(a);
    put(combo);
    put(bar);
    // The first two numbers are the point and the third an argument passed through to the control
    // unchanged.
    EXPECT_TRUE(w.control_drag_begin(3, 4, 9, &a));
    EXPECT_EQ(joined(), "a.drag 3,4 9");
    log.clear();
    // The control is still asked and refuses by itself; the checks after it are about calls that
    // must not reach it.
    a.drags = false;
    EXPECT_FALSE(w.control_drag_begin(3, 4, 9, &a)) << "the control's own answer";
    a.enabled_set(false);
    EXPECT_FALSE(w.control_drag_begin(3, 4, 9, &a)) << "a disabled control starts no drag";
    a.enabled_set(true);
    a.hidden_set(true);
    EXPECT_FALSE(w.control_drag_begin(3, 4, 9, &a)) << "nor a hidden one";
    EXPECT_FALSE(w.control_drag_begin(3, 4, 9, nullptr));
    // One note for four calls: only the refusal came from the control, and the other three were
    // stopped before it.
    EXPECT_EQ(joined(), "a.drag 3,4 9");
    a.hidden_set(false);

    // The focused combobox shows its selection again only when it can be
    // typed into.
    ASSERT_TRUE(combo.focus_set(true));
    log.clear();
    w.focused_combobox_refresh();
    EXPECT_EQ(joined(), "");
    combo.editable = true;
    w.focused_combobox_refresh();
    EXPECT_EQ(joined(), "combo.unlit combo.select") << "its highlight off, then its own with the selection";

    // Layout flag 8 takes the focus away (with notification); others keep it.
    w.layout_flags_changed(4);
    EXPECT_EQ(focused(), "combo");
    // Of the two values tried, only 8 takes the focus away; with 4 it was still on the combobox.
    w.layout_flags_changed(8);
    EXPECT_EQ(focused(), "-");

    // The context menu clears the status bar's hint first.
    log.clear();
    w.context_menu_at(Point(5, 5), false);
    EXPECT_EQ(joined(), "") << "no status bar";
    w.status_bar = &bar;
    w.context_menu_at(Point(5, 5), true);
    EXPECT_EQ(joined(), "bar.hint-clear");
    // The local bar ends with the test, so the window's pointer to it has to go first.
    w.status_bar = nullptr;
    for (Further* c : {&a, &combo, &bar})
        c->parent_set(nullptr);
}

// Assignment copies a single choice, detach_on_destroy. The native window, the controls and the
// ticks belong to one window each and stay where they are.
TEST_F(StandardWindowTest, AssigningAWindowTakesOnlyWhetherItsControlsStay)
{
    Item mine("mine"), theirs("theirs");
    put(mine);
    StandardWindow other;
    ASSERT_NE(native_attach(other), HWND(0));
    theirs.parent_set(&other);
    theirs.rect_set(Rect(0, 0, 9, 9));
    theirs.shown_set(true);
    // Gives the other window a tick, so that the check below can show it was not taken over.
    theirs.window_register();
    other.detach_on_destroy = true;
    const HWND own = w.hwnd;
    w.assign(other);
    EXPECT_TRUE(w.detach_on_destroy);
    EXPECT_EQ(w.hwnd, own) << "the native window stays its own";
    EXPECT_TRUE(w.contains(&mine));
    EXPECT_FALSE(w.contains(&theirs)) << "no controls of the other";
    EXPECT_FALSE(w.tick_unregister(&theirs)) << "nor its ticks";
    // Assigning a window to itself must leave the copied flag as it is.
    w.assign(w);
    EXPECT_TRUE(w.detach_on_destroy);
    // The other window is declared after this control and so is destroyed first; the control is
    // taken off it while both exist.
    theirs.parent_set(nullptr);
    mine.parent_set(nullptr);
}

// --- Pointing a control out ---

class Blinker : public Item {
public:
    using Item::Item;
    // Noted here and not counted, because this test is about where the paints fall between the
    // highlights and the pauses.
    void paint(DeviceContext&) override { note(tag + ".paint"); }
};

// Takes the place of the real sleep: it writes the pause into the log and moves the test clock on,
// so the test sees the time pass without waiting.
void sleep_noted(uint32_t ms)
{
    note("sleep " + std::to_string(ms));
    call_notes::g_clock += ms;
}

TEST_F(StandardWindowTest, HighlightBlinkThreeRoundsThenTheWaitingInputGoes)
{
    // The hook is shared by the process; the one before is kept and put back at the end.
    const pf_sleep_fn previous = pf_sleep_hook_set(sleep_noted);
    // Shown, because only a visible window is repainted and the paints are part of the expected
    // log.
    pf_show_window(w.hwnd, PF_SW_SHOWNA);
    Blinker a("a");
    put(a);
    // The first paint is done before the log is cleared, so it cannot slip into the first round.
    w.controls_draw(nullptr);
    log.clear();
    // A key and a click that wait in the queue, and a message that is
    // neither.
    pf_post_message(w.hwnd, PF_WM_KEYDOWN, 0x41, 0);
    pf_post_message(w.hwnd, PF_WM_LBUTTONDOWN, 0, 0);
    pf_post_message(w.hwnd, PF_WM_USER + 5, 0, 0);
    const uint32_t start = call_notes::g_clock;
    a.highlight_blink();
    const std::string round = "a.lit a.paint sleep 250 a.unlit a.paint";
    EXPECT_EQ(joined(), round + " sleep 250 " + round + " sleep 250 " + round);
    // Three pauses while the control is lit and two between the rounds make five, or 1250 ms.
    EXPECT_EQ(call_notes::g_clock - start, 5u * 250u) << "no pause after the last round";
    EXPECT_FALSE(a.flag_test(CONTROL_HIGHLIGHTED));
    PfMsg m;
    EXPECT_FALSE(pf_peek_message(&m, w.hwnd, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE));
    EXPECT_FALSE(pf_peek_message(&m, w.hwnd, PF_WM_MOUSEFIRST, PF_WM_MOUSELAST, PF_PM_REMOVE));
    EXPECT_TRUE(pf_peek_message(&m, w.hwnd, PF_WM_USER + 5, PF_WM_USER + 5, PF_PM_REMOVE)) << "other messages stay";

    // A control that is not visible does not blink, and nothing is dropped.
    a.hidden_set(true);
    log.clear();
    pf_post_message(w.hwnd, PF_WM_KEYDOWN, 0x41, 0);
    // Without a blink there is no time in which stray input could have come, so the key posted
    // before it must still be in the queue.
    a.highlight_blink();
    EXPECT_EQ(joined(), "");
    EXPECT_TRUE(pf_peek_message(&m, w.hwnd, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE));
    pf_sleep_hook_set(previous);
    a.parent_set(nullptr);
}

// --- Hot keys, the paint rectangle, and surfaces in other units ---

// A test control that writes down the surface it paints on and where a
// press or a key reached it.
class Probe : public Item {
public:
    using Item::Item;
    bool saw_scaling = false;
    double saw_scale = 0;
    Rect saw_clip;
    // Outside any control used here, so a press that never arrived is not taken for one.
    Point pressed_at{-1, -1};
    // Decides only the answer; the key is noted either way.
    bool takes_keys = true;

    // Lets the base count the paint and keep the origin, then records the scale and the clip of
    // the surface as the window prepared it.
    void paint(DeviceContext& dc) override
    {
        Item::paint(dc);
        saw_scaling = dc.scaling_get();
        saw_scale = dc.x_scale_get();
        // Reset first, so that the clip of an earlier paint cannot pass for this one's.
        saw_clip = Rect();
        dc.clip_box_get(saw_clip);
        // A control that clips itself may leave its clip behind.
        if (flag_test(CONTROL_CLIP_TO_SELF))
            dc.clip_intersect_rect(Rect(0, 0, 0, 0));
    }
    bool mouse_down(int x, int y, uint32_t) override
    {
        pressed_at = Point(x, y);
        note(tag + ".down");
        return true;
    }
    bool key_down(uint32_t key, uint32_t) override
    {
        note(tag + ".key " + std::to_string(key));
        return takes_keys;
    }
};

// The window's own DC drawing at 144 dpi on the 96-dpi screen (1.5 drawing
// units a pixel), scrolled by 30,45 drawing units (20,30 pixels).
class ScaledWindowTest : public StandardWindowTest {
public:
    void SetUp() override
    {
        // The base comes first, because the surface is taken from the window that it attaches.
        StandardWindowTest::SetUp();
        dc_ = window_dc_get(w.hwnd);
        ASSERT_NE(dc_, HDC(0));
        w.hdc_set(dc_);
        w.mapping_mode_anisotropic();
        // 144 drawing units to 96 pixels. With the origin set next, a pixel is the unit less the
        // origin, divided by 1.5: 90 across gives (90 - 30) / 1.5 = 40.
        w.mapping_extents_set(Size(96, 96), Size(144, 144));
        w.window_origin_set(Point(30, 45));
        ASSERT_TRUE(w.scaling_get());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window gives up the surface before it is released, and both
        // happen before the base ends the fixture.
        w.hdc_set(0);
        window_dc_release(w.hwnd, dc_);
        StandardWindowTest::TearDown();
    }
    // The window's update rectangle in client pixels (exclusive edges),
    // then nothing left to paint.
    PfRect update_taken(HWND h)
    {
        // Starts as zeros, so an empty rectangle comes back if the query fills in nothing.
        PfRect r{};
        pf_get_update_rect(h, &r, false);
        pf_validate_rect(h, nullptr);
        return r;
    }

private:
    HDC dc_ = 0;
};

TEST_F(StandardWindowTest, TheStandardWindowTakesTheHotKeysThroughItsKeyRoute)
{
    EXPECT_TRUE(w.hot_keys_wanted());
    // The keyboard hook sends an accepted F5 as the registered key message:
    // it takes the route of an ordinary key to the focused control.
    const uint32_t key_down = pf_register_window_message_a("Korvex KeyDown");
    // 0 would mean that the message could not be registered, and the sends below would then prove
    // nothing.
    ASSERT_NE(key_down, 0u);
    Probe a("a"), b("b");
    put(a);
    put(b, Rect(10, 40, 109, 59));
    // b has the focus although a comes first, so a key sent by order and not by focus would show
    // up under the wrong tag.
    ASSERT_TRUE(b.focus_set(true));
    log.clear();
    // Sent as the native key code and expected as the framework's own one, so the translation is
    // tested with it.
    pf_send_message(w.hwnd, key_down, WPARAM(PF_VK_F5), 0);
    EXPECT_EQ(joined(), "b.key " + std::to_string(KEY_F5));
    log.clear();
    pf_send_message(w.hwnd, key_down, WPARAM(PF_VK_DELETE), 0);
    EXPECT_EQ(joined(), "b.key " + std::to_string(KEY_DELETE));
    // A control that does not take it leaves it to the window's own steps:
    // the focus stays where it is.
    b.takes_keys = false;
    log.clear();
    pf_send_message(w.hwnd, key_down, WPARAM(PF_VK_F5), 0);
    EXPECT_EQ(joined(), "b.key " + std::to_string(KEY_F5));
    EXPECT_EQ(focused(), "b");
}

TEST_F(StandardWindowTest, ThePaintRectangleLeavesOutTheBannerAndTheScrollbars)
{
    Item vertical("v"), horizontal("h");
    // Only the sizes of the bars count: 300 to 315 is 16 wide, so the right edge goes from 319 to
    // 303. 220 to 231 is 12 high, so the bottom goes from 239 to 227.
    put(vertical, Rect(300, 0, 315, 219));
    put(horizontal, Rect(0, 220, 299, 231));
    struct Row {
        const char* note;
        bool banner;
        bool vertical;
        bool horizontal;
        bool bars_hidden;
        Rect in;
        Rect out;
    };
    const Row rows[] = {
        {"nothing to leave out", false, false, false, false, {0, 0, 319, 239}, {0, 0, 319, 239}},
        {"the top goes below the banner", true, false, false, false, {0, 0, 319, 239}, {0, 50, 319, 239}},
        {"a top below the banner stays", true, false, false, false, {0, 80, 319, 239}, {0, 80, 319, 239}},
        {"the vertical bar's width off the right", false, true, false, false, {0, 0, 319, 239}, {0, 0, 303, 239}},
        {"the horizontal bar's height off the bottom", false, false, true, false, {0, 0, 319, 239}, {0, 0, 319, 227}},
        {"all three", true, true, true, false, {0, 0, 319, 239}, {0, 50, 303, 227}},
        {"hidden bars take nothing", false, true, true, true, {0, 0, 319, 239}, {0, 0, 319, 239}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        if (row.banner) {
            ASSERT_TRUE(w.banner_load_data(tiny_bmp()));
            // The loaded picture is only 2 by 1, so the banner's place is set by hand: 50 rows,
            // which puts the first free one at 50.
            w.banner_rect = Rect(0, 0, 319, 49);
        } else {
            w.banner_load(0);
        }
        w.vertical_scrollbar = row.vertical ? &vertical : nullptr;
        w.horizontal_scrollbar = row.horizontal ? &horizontal : nullptr;
        // Set in both directions for each row, because the two bars are shared by all of them.
        vertical.hidden_set(row.bars_hidden);
        horizontal.hidden_set(row.bars_hidden);
        Rect r = row.in;
        w.paint_rect_adjust(r);
        EXPECT_EQ(r, row.out);
    }
    // Both bars are locals that end before the window does, so its slots must not point to them
    // any longer.
    w.vertical_scrollbar = nullptr;
    w.horizontal_scrollbar = nullptr;
    w.banner_load(0);
}

// Controls outside the client area are placed in pixels and must be painted without the window's
// scale and scroll. The pass changes the surface for them and has to put everything back for the
// controls that follow and for the caller.
TEST_F(ScaledWindowTest, AControlOutsideTheClientAreaPaintsInPixelsFromItsCorner)
{
    pf_show_window(w.hwnd, PF_SW_SHOWNA);
    Probe inside("in"), outside("out"), self("self"), after("after");
    put(inside, Rect(30, 45, 89, 74));
    put(outside, Rect(5, 5, 44, 24)); // client pixels
    outside.flags_set(CONTROL_OUTSIDE_CLIENT);
    put(self, Rect(100, 45, 149, 74));
    self.flags_set(CONTROL_CLIP_TO_SELF);
    put(after, Rect(160, 45, 209, 74));
    // The depths of the three stacks before the pass; equal numbers afterwards show that what was
    // pushed was popped again.
    const int clips = w.clip_depth();
    const int origins = w.origin_depth();
    const int mappings = w.mapping_depth();

    w.controls_draw(nullptr);
    EXPECT_EQ(inside.paints, 1);
    EXPECT_TRUE(inside.saw_scaling);
    EXPECT_EQ(inside.painted_origin, Point(30, 45)) << "drawing units, scrolled";
    EXPECT_EQ(outside.paints, 1);
    EXPECT_FALSE(outside.saw_scaling) << "device units";
    EXPECT_EQ(outside.painted_origin, Point(0, 0)) << "the client area's own surface: no shift";
    // The paint rectangle is 5 to 44, or 45 as an exclusive edge; one pixel more is allowed on
    // either side.
    EXPECT_GE(outside.saw_clip.left, 4);
    EXPECT_LE(outside.saw_clip.right, 46) << "clipped to its paint rectangle in pixels";
    EXPECT_EQ(self.paints, 1);
    EXPECT_EQ(after.paints, 1) << "the clip the control left behind went with it";
    EXPECT_FALSE(after.saw_clip.is_empty());
    EXPECT_TRUE(w.scaling_get());
    EXPECT_EQ(w.window_origin_get(), Point(30, 45));
    EXPECT_EQ(w.clip_depth(), clips);
    EXPECT_EQ(w.origin_depth(), origins);
    EXPECT_EQ(w.mapping_depth(), mappings);

    // On a surface of the whole window the control is moved past the
    // frame, so that one over the caption (above the client area) shows.
    outside.rect_set(Rect(0, -20, 39, -2));
    const Rect frame = w.rect_get();
    const Point client = w.client_origin_get();
    ASSERT_NE(client, Point(frame.left, frame.top)) << "the window has a frame";
    DeviceContext whole;
    ASSERT_TRUE(whole.window_full_dc_get(w.hwnd));
    // An origin that the pass would not choose by itself, so finding it again afterwards proves
    // that it was restored.
    whole.window_origin_set(Point(7, 7));
    w.controls_draw(&whole);
    EXPECT_EQ(outside.paints, 2);
    // The origin is the frame's corner seen from the client area, which is zero or negative. If
    // the client area began 30 rows down, the origin would be -30 and row -20 would land on row 10
    // of the surface.
    EXPECT_EQ(outside.painted_origin, Point(frame.left - client.x, frame.top - client.y));
    EXPECT_EQ(whole.window_origin_get(), Point(7, 7));
    EXPECT_EQ(whole.clip_depth(), 0);
    whole.window_dc_release(w.hwnd);

    // On the client area's surface it lies outside what can be drawn.
    w.controls_draw(nullptr);
    // No third paint: the rows -20 to -2 are above this surface, so the control is left out.
    EXPECT_EQ(outside.paints, 2);
    // One paint from each of the three passes in this test.
    EXPECT_EQ(inside.paints, 3);
}

TEST_F(ScaledWindowTest, RepaintRequestsOfAControlAreInItsWindowsPixels)
{
    pf_show_window(w.hwnd, PF_SW_SHOWNA);
    Probe a("a"), out("out");
    put(a, Rect(30, 45, 89, 74)); // pixels 0,0 to 39.3,19.3
    put(out, Rect(5, 5, 44, 24));
    out.flags_set(CONTROL_OUTSIDE_CLIENT);
    // Showing the window has left an area to repaint; it is taken away so that the next one comes
    // from the control alone.
    update_taken(w.hwnd);
    a.invalidate();
    const PfRect r = update_taken(w.hwnd);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // The right edge is at (89 - 30) / 1.5 = 39.3 pixels, so the exclusive edge must be at least
    // 40 for the control to be covered. The upper bound keeps the request from growing past a
    // small margin.
    EXPECT_GE(r.right, 40);
    EXPECT_LE(r.right, 42);
    EXPECT_GE(r.bottom, 20);
    EXPECT_LE(r.bottom, 22);
    out.invalidate();
    const PfRect o = update_taken(w.hwnd);
    // This control is already in pixels, so its rectangle is taken over as it is, with 44 and 24
    // becoming the exclusive edges 45 and 25.
    EXPECT_EQ(o.left, 5);
    EXPECT_EQ(o.top, 5);
    EXPECT_EQ(o.right, 45);
    EXPECT_EQ(o.bottom, 25);
}

TEST_F(ScaledWindowTest, AnUnclippedHostPaintsAndTakesPressesAtTheWindowsScale)
{
    pf_show_window(w.hwnd, PF_SW_SHOWNA);
    Probe a("a");
    // 150 x 120 drawing units from 330,345: 100 x 80 pixels from 200,200
    // of the client area (the window is scrolled by 20,30 pixels).
    put(a, Rect(330, 345, 479, 464));
    a.unclipped_host_update(true);
    WindowBase* host = a.unclipped_host_get();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->hwnd, HWND(0));
    // The host's rectangle is in screen coordinates, so the client area's corner on the screen has
    // to be added to the 200,200.
    const Point client = w.client_origin_get();
    PfRect r{};
    ASSERT_TRUE(pf_get_window_rect(host->hwnd, &r));
    EXPECT_EQ(r.left, client.x + 200);
    EXPECT_EQ(r.top, client.y + 200);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 80);

    // Its paint: the window's scale, the control's corner at the host's.
    pf_invalidate_rect(host->hwnd, nullptr, false);
    pf_update_window(host->hwnd);
    EXPECT_EQ(a.paints, 1);
    EXPECT_TRUE(a.saw_scaling);
    EXPECT_DOUBLE_EQ(a.saw_scale, 1.5);
    // The origin is the control's corner in drawing units, which puts that corner on the host's
    // first pixel; the window's scrolling plays no part in it.
    EXPECT_EQ(a.painted_origin, Point(330, 345));

    // A press 30,20 pixels into the host is 45,30 units into the control.
    log.clear();
    EXPECT_TRUE(host->on_mouse_button(30, 20, 0));
    EXPECT_EQ(joined(), "a.down");
    // 330 + 45 and 345 + 30 both come to 375: the control is given the window's drawing units, not
    // the host's pixels.
    EXPECT_EQ(a.pressed_at, Point(375, 375));
    // One past the host's last pixel column is past the control.
    EXPECT_FALSE(host->on_mouse_button(101, 20, 0));

    // A repaint request reaches the host's own pixels.
    update_taken(host->hwnd);
    // The mark is put back to idle, so that the request below counts as a new one.
    a.repaint_state_reset();
    a.invalidate();
    const PfRect u = update_taken(host->hwnd);
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.top, 0);
    // The area may be larger than the host but must cover its 100 by 80 pixels; a request left in
    // the window's coordinates would not begin at 0,0.
    EXPECT_GE(u.right, 100);
    EXPECT_GE(u.bottom, 80);
    a.unclipped_host_update(false);
}

} // namespace
} // namespace kx
