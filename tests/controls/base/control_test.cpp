// The control base on a headless framework window: its life and liveness,
// the factory table, geometry and hit tests, attachment, showing, hiding,
// enabling and the focus with the window's slots, the 75 ms ticks on a
// test clock, and the routes of keys, mouse buttons and wheels. Recording
// controls and a recording window write down what reached them.

#include "tests/controls/base/attached_window.h"
#include "tests/support/call_notes.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "draw/kx_skin.h"
#include "platform/ole/pf_com.h"
#include "platform/ole/pf_data_object.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_clipboard.h"
#include "platform/win/pf_win_mouse.h"
#include "system/config/kx_settings_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace kx {
namespace {

using call_notes::g_clock;
using call_notes::g_log;
using call_notes::note;
using call_notes::test_clock;

// A control that writes down the calls it gets, under its tag, and takes
// what a test tells it to.
class Probe : public Control {
public:
    // The type code is written straight into the control, so a Probe can pass for a button, an
    // edit box or a scrollbar wherever the base decides by type.
    explicit Probe(std::string t = "c", uint32_t code = 0) : tag(std::move(t)) { type = code; }
    // The default copy takes the tag and the answers along and leaves the rest to the copy
    // constructor of Control, which is what the copy test and copy_probe() examine.
    Probe(const Probe& other) = default;
    Probe& operator=(const Probe& other) = default;

    std::string tag;
    uint32_t takes_key = 0;        // key_down answers true for it
    bool takes_release = false;
    bool takes_wheel = true;
    bool takes_hwheel = false;
    bool horizontal = false;
    bool takes_subcontrol_key = false;
    int layouts = 0;
    int ticks = 0;

    bool key_down(uint32_t key, uint32_t) override
    {
        // The call is noted before the answer is worked out, so a refused key appears in the log
        // too. With takes_key at 0 the probe refuses whatever comes, key 0 included.
        note(tag + ".key");
        return takes_key && key == takes_key;
    }
    bool subcontrol_key(Control*, uint32_t, uint32_t) override
    {
        note(tag + ".subkey");
        return takes_subcontrol_key;
    }
    bool mouse_down(int, int, uint32_t) override { return rec("down"); }
    // rec() has to stand on the left of the &&: the other way round, a probe that refuses the
    // release would leave no note of having been asked.
    bool mouse_up(int, int, uint32_t) override { return rec("up") && takes_release; }
    bool click(int, int, uint32_t) override { return rec("click"); }
    bool double_click(int, int, uint32_t) override { return rec("double"); }
    bool middle_down(int, int, uint32_t) override { return rec("mdown"); }
    bool middle_up(int, int, uint32_t) override { return rec("mup") && takes_release; }
    bool middle_click(int, int, uint32_t) override { return rec("mclick"); }
    bool middle_double_click(int, int, uint32_t) override { return rec("mdouble"); }
    bool right_down(int, int, uint32_t) override { return rec("rdown"); }
    bool right_up(int, int, uint32_t) override { return rec("rup") && takes_release; }
    bool right_click_own(int, int, uint32_t) override { return rec("rclick"); }
    bool right_double_click(int, int, uint32_t) override { return rec("rdouble"); }
    bool mouse_wheel_own(int, int, double) override { return rec("wheel") && takes_wheel; }
    bool mouse_hwheel_own(int, int, double, uint32_t) override { return rec("hwheel") && takes_hwheel; }
    bool scrollbar_horizontal() const override { return horizontal; }
    void layout() override
    {
        ++layouts;
        // The probe only counts; the layout of the base still has to run.
        Control::layout();
    }
    void timer_tick() override { ++ticks; }
    void mouse_enter(int, int, uint32_t) override { note(tag + ".enter"); }
    void mouse_leave() override { note(tag + ".leave"); }
    bool mouse_move(int, int, uint32_t) override
    {
        note(tag + ".move");
        return takes_move;
    }
    bool takes_move = false;
    bool redirects = false;
    bool focus_redirect(Control*) override
    {
        note(tag + ".redirect");
        return redirects;
    }
    // A note replaces the real menu, so the key routes can be tested without opening one.
    void context_menu_show_at_control() override { note(tag + ".menu"); }

private:
    // Answers true so that the operations above can return it directly or narrow it with one of
    // the takes_ switches.
    bool rec(const char* what)
    {
        note(tag + "." + what);
        return true;
    }
};

// Writes down the focus hooks and the key hook, and lets a test run code of its own in the middle
// of a focus change through before_focus.
class TestWindow : public AttachedWindow {
public:
    std::function<void(Control*, bool)> before_focus;
    bool takes_hook_key = false;

    void focus_changing(Control* c, bool gaining) override
    {
        // The note comes before the callback, and c is not touched after it, because a test may
        // delete the control in there.
        note(std::string("window.before ") + (gaining ? "+" : "-"));
        if (before_focus)
            before_focus(c, gaining);
    }
    void focus_changed(Control*, bool gained) override { note(std::string("window.after ") + (gained ? "+" : "-")); }
    bool key_hook(int32_t, uint32_t) override
    {
        note("window.hook");
        return takes_hook_key;
    }
};

class ControlTest : public ::testing::Test {
public:
    void SetUp() override
    {
        g_log = &log;
        // From here on time stands still until a test moves g_clock, so ticks come due only when a
        // test wants them.
        previous_clock = pf_tick_source_set(test_clock);
        ASSERT_NE(native_attach(w), HWND(0));
    }
    void TearDown() override
    {
        // The log is taken away first, so that what the drain still sets off is not noted. The
        // clock goes back only after the drain, and the type table is emptied because
        // registrations would otherwise reach the next test.
        g_log = nullptr;
        FrameworkWorld::drain();
        pf_tick_source_set(previous_clock);
        control_types_clear();
    }

    // Attached, placed and shown.
    void put(Control& c, Rect r = Rect(10, 10, 109, 29))
    {
        // The window has to come first: shown_set(true) on a control without one changes nothing
        // and answers false.
        c.parent_set(&w);
        c.rect_set(r);
        c.shown_set(true);
    }
    // The commands posted to the window, in order, taken off the queue.
    std::vector<uint32_t> posted_commands() { return w.posted_commands(); }
    // Runs what is due on the queue after the clock moved.
    void pump()
    {
        PfMsg m;
        // The count puts an end to the loop even if handling one message keeps posting another.
        for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
            // A paint message keeps coming back until its area is validated, so the area is
            // validated here instead of being painted.
            if (m.message == PF_WM_PAINT) {
                pf_validate_rect(m.hwnd, nullptr);
                continue;
            }
            pf_dispatch_message(&m);
        }
    }
    std::string joined() const { return notes_joined(log); }

    FrameworkWorld world;
    TestWindow w;
    std::vector<std::string> log;
    pf_tick_source previous_clock = nullptr;
};

// --- Life ---

TEST_F(ControlTest, ADefaultControl)
{
    // No window is involved: these values must hold before the control is attached to anything.
    Control c;
    EXPECT_EQ(c.type_get(), 0u);
    EXPECT_EQ(c.hot_tracking_get(), 1u);
    EXPECT_EQ(c.border_width_get(), 0);
    EXPECT_EQ(c.cursor_get(), WINDOW_CURSOR_ARROW);
    EXPECT_EQ(c.skin_indexes()[0], uint32_t(SKIN_EDITBOX_BACKGROUND));
    EXPECT_EQ(c.skin_indexes()[1], uint32_t(SKIN_EDITBOX_TEXT));
    EXPECT_EQ(c.dependency_value_get(), INT32_MIN);
    EXPECT_EQ(c.menu_anchor_get(), 6u);
    EXPECT_EQ(c.order_value_get(), -1);
    EXPECT_NE(c.serial_get(), 0u);
    EXPECT_TRUE(c.focusable());
    c.flags_set(CONTROL_UNFOCUSABLE);
    EXPECT_FALSE(c.focusable()) << "the not-focusable state";
    c.flags_set(CONTROL_HIDDEN);
    c.flags_clear(CONTROL_UNFOCUSABLE);
    EXPECT_TRUE(c.focusable()) << "only that state counts";
}

TEST_F(ControlTest, ACopyIsAFreshControlOffEveryWindow)
{
    Probe owner("owner"), sub("sub");
    put(owner);
    owner.subcontrol_add(&sub);
    owner.tip_text_set("tip");
    owner.title_set("title");
    owner.shortcut_text_set("Ctrl+R");
    owner.name_set("name");
    owner.dependency_text_set("other");
    owner.dependency_value_set(4);
    owner.settings_key_set("Key");
    owner.flags_set(CONTROL_DOUBLE_CLICKS);

    // The copy takes over the tip, the settings key, the rectangle and behaviour flags such as
    // double clicks. What ties the source to its place stays behind: window, subcontrols, title,
    // shortcut, name and dependency.
    Probe copy(owner);
    EXPECT_NE(copy.serial_get(), owner.serial_get());
    EXPECT_TRUE(Control::is_valid(&copy));
    EXPECT_EQ(copy.parent_get(), nullptr);
    EXPECT_FALSE(w.contains(&copy));
    // The flag has to be dropped although other flags are copied: the source is on the window, the
    // copy has no parent.
    EXPECT_FALSE(copy.flag_test(CONTROL_ON_WINDOW));
    EXPECT_TRUE(copy.flag_test(CONTROL_DOUBLE_CLICKS));
    int pos = 0;
    EXPECT_EQ(copy.subcontrol_first(pos), nullptr);
    EXPECT_EQ(sub.subcontrol_owner_get(), &owner) << "the source keeps its subcontrol";
    EXPECT_TRUE(copy.tip_text().equals_cstr("tip"));
    EXPECT_TRUE(copy.title_get().equals_cstr(""));
    EXPECT_TRUE(copy.shortcut_text_get().equals_cstr(""));
    EXPECT_TRUE(copy.name_get().equals_cstr(""));
    EXPECT_EQ(copy.dependency_code_get(), 35u);
    EXPECT_EQ(copy.dependency_value_get(), INT32_MIN);
    EXPECT_TRUE(copy.dependency_text_get().equals_cstr(""));
    EXPECT_TRUE(copy.settings_key_get().equals_cstr("Key"));
    EXPECT_EQ(copy.outer_rect(), owner.outer_rect());
}

TEST_F(ControlTest, AssignmentTakesTheTargetOffItsWindowFirst)
{
    Probe source("source"), target("target");
    put(target);
    target.focus_set(true);
    ASSERT_EQ(w.focused_control_get(), &target);
    target.dependency_value_set(7);
    // The target sits in the window's chain and holds its focus, while the source belongs to no
    // window. Both links must be undone before the state is replaced, or the window would keep
    // pointing at a control that no longer knows it.
    target = source;
    EXPECT_EQ(target.parent_get(), nullptr);
    EXPECT_FALSE(w.contains(&target));
    EXPECT_EQ(w.focused_control_get(), nullptr);
    EXPECT_FALSE(target.flag_test(CONTROL_FOCUSED));
    // The copy constructor differs here: a copied control starts again at INT32_MIN.
    EXPECT_EQ(target.dependency_value_get(), 7) << "an assigned control keeps its own dependency value";
}

TEST_F(ControlTest, ADestroyedControlLeavesNoTrace)
{
    Probe first("first");
    put(first);
    {
        // The inner block destroys this control while the window still refers to it from its
        // chain, focus slot, focus memory, capture stack and tick list. The checks after the block
        // go through these one by one.
        Probe doomed("doomed");
        put(doomed);
        doomed.window_requests_add(CONTROL_REQUEST_REPEAT);
        doomed.focus_set(true);
        doomed.press_begin();
        ASSERT_EQ(w.focused_control_get(), &doomed);
        ASSERT_EQ(w.capture_control_get(), &doomed);
        ASSERT_EQ(w.tick_controls.count, 1);
        ASSERT_EQ(w.control_next(&first), &doomed);
    }
    EXPECT_EQ(w.control_first(), &first);
    EXPECT_EQ(w.control_next(&first), nullptr);
    // The end of the chain has to step back as well, or it would keep pointing at the destroyed
    // control.
    EXPECT_EQ(w.last_control, &first);
    EXPECT_EQ(w.focused_control_get(), nullptr);
    EXPECT_EQ(w.focus_memory_get(), nullptr);
    EXPECT_EQ(w.capture_control_get(), nullptr);
    EXPECT_EQ(w.capture_depth(), 0);
    EXPECT_EQ(pf_get_capture(), HWND(0));
    EXPECT_EQ(w.tick_controls.count, 0);
}

TEST_F(ControlTest, IsValidAsksTheRegistryNeverTheMemory)
{
    EXPECT_FALSE(Control::is_valid(nullptr));
    int not_a_control = 0x4E97C25A; // the stamp value itself proves nothing
    EXPECT_FALSE(Control::is_valid(&not_a_control));
    EXPECT_FALSE(Control::is_valid(&w));
    Probe* deleted = new Probe();
    // Only the address is kept. After the delete it may be looked up but not read through.
    const void* address = deleted;
    delete deleted;
    EXPECT_FALSE(Control::is_valid(address));

    // Building both probes in the same buffer makes them share an address for certain, which two
    // heap allocations could not promise.
    alignas(Probe) unsigned char room[sizeof(Probe)];
    Probe* old_one = new (room) Probe("old");
    // The reference must remember more than the address, since the address alone would match the
    // second probe as well.
    const ControlRef remembered(old_one);
    EXPECT_EQ(remembered.get(), old_one);
    old_one->~Probe();
    EXPECT_FALSE(Control::is_valid(room));
    Probe* new_one = new (room) Probe("new");
    EXPECT_TRUE(Control::is_valid(room));
    EXPECT_FALSE(remembered.alive()) << "a newcomer at the same address is not the remembered control";
    EXPECT_EQ(remembered.get(), nullptr);
    // An object made by placement new is not destroyed when the buffer goes out of scope, so its
    // destructor is called by hand; otherwise the registry would go on listing an address on a
    // dead stack frame.
    new_one->~Probe();
}

// --- The factory ---

Control* make_probe() { return new Probe("made", CONTROL_TYPE_BUTTON); }
// The cast trusts the type code: a control of another class carrying a code registered with this
// function would be miscast.
Control* copy_probe(const Control& c) { return new Probe(static_cast<const Probe&>(c)); }

TEST_F(ControlTest, TheFactoryMakesOnlyRegisteredContainerClasses)
{
    control_type_register(CONTROL_TYPE_BUTTON, make_probe, copy_probe);
    control_type_register(10, make_probe, copy_probe); // a drawer is never made by code
    control_type_register(24, make_probe, copy_probe);
    // Codes 10 and 24 are refused although they were registered just above, so an entry in the
    // table is not enough: the code must also be one that may be made this way.
    for (uint32_t code : {0u, 10u, 11u, 22u, 24u, 1000u, 2u, 23u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(control_create_by_type(code), nullptr);
    }
    Control* made = control_create_by_type(CONTROL_TYPE_BUTTON);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type_get(), CONTROL_TYPE_BUTTON);
    made->tip_text_set("tip");
    // Cloning looks up the copy function by the type of the given control and returns a new heap
    // object off every window, which the caller deletes.
    Control* clone = control_clone(made);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, made);
    EXPECT_TRUE(clone->tip_text().equals_cstr("tip"));
    EXPECT_EQ(clone->parent_get(), nullptr);

    Control base;
    Probe unregistered("u", CONTROL_TYPE_CHECKBOX);
    // Code 10 has a copy function registered, yet cloning refuses it just as creating does.
    Probe drawer("d", 10);
    EXPECT_EQ(control_clone(nullptr), nullptr);
    EXPECT_EQ(control_clone(&base), nullptr);
    EXPECT_EQ(control_clone(&unregistered), nullptr);
    EXPECT_EQ(control_clone(&drawer), nullptr);
    control_delete(clone);
    control_delete(made);
    control_delete(nullptr);
    // made is used here as an address only; the control behind it is already gone.
    EXPECT_FALSE(Control::is_valid(made));
}

TEST_F(ControlTest, ThePlaceholderReservesALine)
{
    PlaceholderControl p;
    EXPECT_EQ(p.type_get(), CONTROL_TYPE_SPACER);
    EXPECT_TRUE(p.flag_test(CONTROL_TRANSPARENT));
    EXPECT_TRUE(p.flag_test(CONTROL_UNFOCUSABLE));
    EXPECT_TRUE(p.flag_test(CONTROL_FONT_FIXED));
    EXPECT_EQ(p.hot_tracking_get(), 0u);
    p.line_height_set(12);
    EXPECT_GT(p.min_height_get(100), 0);
    // The collapsed state outweighs the line height: the same control that needed some height a
    // moment ago now needs none.
    p.collapsed_word = 1;
    EXPECT_EQ(p.min_height_get(100), 0);
    p.parent_set(&w);
    p.shown_set(true);
    // The refusal comes from the unfocusable flag, since the control is attached and shown by now.
    EXPECT_FALSE(p.focus_set(true));
}

// --- Geometry ---

TEST_F(ControlTest, GeometryEdgeCases)
{
    // Off a window there is no line height to give, so it is 0; the probe below gets one of at
    // least 1 by being attached.
    Probe loose("loose");
    EXPECT_EQ(loose.border_width_get(), 0);
    EXPECT_EQ(loose.line_height_get(), 0);

    Probe c("c");
    put(c);
    EXPECT_GE(c.line_height_get(), 1) << "measured on attaching";
    // Layouts are compared with this count, because attaching and placing the control may already
    // have caused some. A layout then follows only when the rectangle changes or one is pending.
    const int laid = c.layouts;
    c.rect_set(Rect(10, 10, 109, 29));
    EXPECT_EQ(c.layouts, laid) << "the same rectangle again lays out nothing";
    c.layout_invalidate();
    EXPECT_TRUE(c.flag_test(CONTROL_LAYOUT_PENDING));
    c.rect_set(Rect(10, 10, 109, 29));
    EXPECT_EQ(c.layouts, laid + 1);
    EXPECT_FALSE(c.flag_test(CONTROL_LAYOUT_PENDING));

    const Point inside{50, 20};
    EXPECT_TRUE(c.contains_point(inside));
    EXPECT_TRUE(c.hit_test(inside.x, inside.y));
    c.hidden_set(true);
    EXPECT_FALSE(c.contains_point(inside)) << "a hidden control contains no point";
    c.hidden_set(false);

    Probe owner("owner");
    put(owner, Rect(0, 0, 200, 100));
    owner.subcontrol_add(&c);
    c.owner_clip_remove(&owner); // never set: nothing changes
    Rect paint;
    EXPECT_EQ(c.paint_rect_get(paint), c.outer_rect());
    // This clip lies wholly to the right of and below the control, whose rectangle ends at (109,
    // 29). Nothing is left to paint, and the control takes no hits although it is shown.
    c.owner_clip_set(Rect(150, 50, 190, 90), &owner);
    EXPECT_TRUE(c.paint_rect_get(paint).is_empty());
    EXPECT_FALSE(c.contains_point(inside));
    EXPECT_FALSE(c.hit_test(inside.x, inside.y));
    // The painted part is the overlap of control and clip: (10, 10, 109, 29) with (0, 0, 49, 99)
    // gives (10, 10, 49, 29). The point (60, 20) is inside the control but right of 49, so it no
    // longer counts.
    c.owner_clip_set(Rect(0, 0, 49, 99), &owner);
    EXPECT_EQ(c.paint_rect_get(paint), Rect(10, 10, 49, 29)) << "the owner's entry is replaced";
    EXPECT_FALSE(c.contains_point(Point{60, 20}));
    c.owner_clip_set(Rect(INT32_MIN, INT32_MIN, 0x7FFFFFFF, 0x7FFFFFFF), &owner);
    EXPECT_EQ(c.paint_rect_get(paint), c.outer_rect()) << "the removal rectangle drops the entry";
    c.flags_set(CONTROL_NO_OWNER_CLIPS);
    c.owner_clip_set(Rect(150, 50, 190, 90), &owner);
    EXPECT_EQ(c.paint_rect_get(paint), c.outer_rect()) << "an owner's clip is ignored";
    EXPECT_EQ(owner.subcontrol_at(inside), &c);
    EXPECT_EQ(owner.hit_subcontrol_deep(inside), &c);

    // Ownership never comes back on itself.
    Probe grand("grand");
    grand.subcontrol_add(&owner);
    // Both calls are refused. c already stands below owner, which stands below grand, so the first
    // would close a ring of three and the second a ring of one, and a walk up the owners would
    // never reach an end.
    c.subcontrol_add(&grand);
    c.subcontrol_add(&c);
    EXPECT_EQ(grand.subcontrol_owner_get(), nullptr);
    EXPECT_EQ(c.subcontrol_owner_get(), &owner);
    EXPECT_TRUE(grand.has_subcontrol(&c));
    EXPECT_TRUE(c.is_owned_by(&grand));
    EXPECT_FALSE(c.has_subcontrol(&grand));
    EXPECT_EQ(c.window_nearest(), &w);
}

TEST_F(ControlTest, FontSizesAndSpacing)
{
    struct Case {
        double asked;
        double stored;
        bool changed;
        const char* note;
    };
    Control c;
    const Case cases[] = {
        {1.0, 2.0, true, "below the least size"},
        {1.0, 2.0, false, "the same value again"},
        {500.0, 200.0, true, "above the largest"},
        {200.0, 200.0, false, "the clamped value itself"},
        {11.5, 11.5, true, "inside"},
    };
    // One control runs through the whole table, so each row starts from the size left by the one
    // before. The answer compares the size after limiting it to 2 to 200: asking for 1.0 a second
    // time gives 2.0 again and reports no change.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        EXPECT_EQ(c.font_size_set(k.asked), k.changed);
        EXPECT_EQ(c.font_size_get(), k.stored);
    }
    Probe attached("a");
    attached.parent_set(&w);
    Korvex_Setting* size = setting_get(SETTING_ID_SCROLLBAR_SIZE);
    for (double scrollbar : {0.0, 0.01, 0.25, 1.0}) {
        SCOPED_TRACE(scrollbar);
        // The setting may be missing from the catalogue; the lower limit of 5 is then checked with
        // whatever size applies. It has to hold with a window and without one.
        if (size)
            size->current_value = Var(scrollbar);
        EXPECT_GE(c.spacing_get(), 5);
        EXPECT_GE(attached.spacing_get(), 5);
    }
}

TEST_F(ControlTest, ASecondInvalidateWaitsForThePaint)
{
    Probe c("c");
    // The comma makes the call and the reading of the state one expectation: the left side runs
    // first, the right side is compared.
    EXPECT_EQ((c.invalidate(), c.repaint_state_get()), CONTROL_REPAINT_IDLE) << "no window: nothing";
    put(c);
    c.repaint_state_reset();
    // The state only climbs, from idle to the inner part to the whole control. A request for less
    // after one for more changes nothing, and only the reset brings it back down.
    c.inner_invalidate();
    EXPECT_EQ(c.repaint_state_get(), CONTROL_REPAINT_INNER);
    c.invalidate();
    EXPECT_EQ(c.repaint_state_get(), CONTROL_REPAINT_WHOLE);
    c.inner_invalidate();
    EXPECT_EQ(c.repaint_state_get(), CONTROL_REPAINT_WHOLE);
    c.repaint_state_reset();
    c.invalidate();
    EXPECT_EQ(c.repaint_state_get(), CONTROL_REPAINT_WHOLE);
}

// --- Attachment, showing, hiding, enabling, focus ---

TEST_F(ControlTest, ShowHideEnableAndFocus)
{
    struct Row {
        const char* note;
        std::function<void(ControlTest&)> run;
    };
    // The probes of a row are locals of its function, so they are destroyed when it returns. The
    // loop at the end can therefore check after each row that the window's chain and focus are
    // empty again.
    const Row rows[] = {
        {"showing without a window changes nothing",
         [](ControlTest&) {
             Probe c;
             EXPECT_FALSE(c.shown_set(true));
             EXPECT_FALSE(c.flag_test(CONTROL_ON_WINDOW));
         }},
        {"a never_show control stays off the screen",
         [](ControlTest& t) {
             Probe c;
             // The flag bars the control from the screen, not from the window: attaching still
             // puts it into the chain.
             c.flags_set(CONTROL_NEVER_SHOW);
             c.parent_set(&t.w);
             EXPECT_FALSE(c.shown_set(true));
             EXPECT_FALSE(c.flag_test(CONTROL_ON_WINDOW));
             EXPECT_TRUE(t.w.contains(&c));
         }},
        {"a never_disabled control stays enabled",
         [](ControlTest& t) {
             Probe c;
             c.flags_set(CONTROL_NEVER_DISABLED);
             t.put(c);
             c.enabled_set(false);
             EXPECT_FALSE(c.flag_test(CONTROL_DISABLED));
         }},
        {"disabling takes the focus away and reaches the subcontrols",
         [](ControlTest& t) {
             Probe owner("owner"), sub("sub");
             t.put(owner);
             t.put(sub);
             owner.subcontrol_add(&sub);
             owner.focus_set(true);
             // The subcontrol is never disabled directly; its flag comes from the owner. A
             // disabled control also refuses the focus, which the last line of the row checks.
             owner.enabled_set(false);
             EXPECT_TRUE(owner.flag_test(CONTROL_DISABLED));
             EXPECT_TRUE(sub.flag_test(CONTROL_DISABLED));
             EXPECT_EQ(t.w.focused_control_get(), nullptr);
             EXPECT_FALSE(owner.focus_set(true));
         }},
        {"hiding an owner hides its subcontrols",
         [](ControlTest& t) {
             Probe owner("owner"), sub("sub");
             t.put(owner);
             t.put(sub);
             owner.subcontrol_add(&sub);
             // Hidden and on the window are two separate states: hiding marks the subcontrol
             // hidden, while taking the owner off the window clears the subcontrol's on-window
             // flag.
             EXPECT_TRUE(owner.hidden_set(true));
             EXPECT_TRUE(sub.flag_test(CONTROL_HIDDEN));
             EXPECT_FALSE(owner.hidden_set(true)) << "no change";
             owner.shown_set(false);
             EXPECT_FALSE(sub.flag_test(CONTROL_ON_WINDOW));
         }},
        {"an owner shown while hidden shows its subcontrols hidden",
         [](ControlTest& t) {
             Probe owner("owner"), sub("sub");
             owner.parent_set(&t.w);
             sub.parent_set(&t.w);
             owner.subcontrol_add(&sub);
             owner.hidden_set(true);
             // The subcontrol is unhidden after its owner was hidden, so the hidden mark found at
             // the end must have been set by showing the owner.
             sub.hidden_set(false);
             owner.shown_set(true);
             EXPECT_TRUE(sub.flag_test(CONTROL_ON_WINDOW));
             EXPECT_TRUE(sub.flag_test(CONTROL_HIDDEN));
             EXPECT_FALSE(sub.is_visible());
         }},
        {"an always_hidden control cannot be unhidden",
         [](ControlTest& t) {
             Probe c;
             c.flags_set(CONTROL_ALWAYS_HIDDEN);
             t.put(c);
             c.hidden_set(false);
             EXPECT_TRUE(c.flag_test(CONTROL_HIDDEN));
         }},
        {"the focus in a subcontrol is recorded in its owner; a second one takes it from the first",
         [](ControlTest& t) {
             Probe owner("owner"), a("a"), b("b");
             t.put(owner);
             t.put(a);
             t.put(b);
             owner.subcontrol_add(&a);
             owner.subcontrol_add(&b);
             // The focus is kept as a path: the window names the root of the group, each owner
             // names its focused subcontrol, and the leaf carries the focused flag. Moving from a
             // to b changes the owner's record and the two flags, while the window still names
             // owner.
             EXPECT_TRUE(a.focus_set(true));
             EXPECT_EQ(owner.focused_subcontrol_get(), &a);
             EXPECT_TRUE(a.flag_test(CONTROL_FOCUSED));
             EXPECT_EQ(t.w.focused_control_get(), &owner) << "the group's root holds the window's focus";
             EXPECT_TRUE(a.focus_in_chain());
             EXPECT_TRUE(b.focus_set(true));
             EXPECT_EQ(owner.focused_subcontrol_get(), &b);
             EXPECT_FALSE(a.flag_test(CONTROL_FOCUSED));
             EXPECT_TRUE(b.flag_test(CONTROL_FOCUSED));
             EXPECT_EQ(owner.focus_leaf_get(), &b);
         }},
        {"focus moves between plain controls through the window's slots",
         [](ControlTest& t) {
             Probe a("a"), b("b");
             t.put(a);
             t.put(b);
             EXPECT_TRUE(a.focus_set(true));
             EXPECT_TRUE(b.focus_set(true));
             EXPECT_FALSE(a.flag_test(CONTROL_FOCUSED));
             EXPECT_EQ(t.w.focused_control_get(), &b);
             EXPECT_EQ(t.w.focus_memory_get(), &b);
             // Leaving the screen must clear the window's slot as well as the control's own flag,
             // or keys would go to a control that is not shown.
             b.shown_set(false);
             EXPECT_EQ(t.w.focused_control_get(), nullptr);
             EXPECT_FALSE(b.flag_test(CONTROL_FOCUSED));
         }},
        {"unfocusable spares a scrollbar when allowing again",
         [](ControlTest& t) {
             Probe edit("edit", CONTROL_TYPE_EDITBOX), bar("bar", CONTROL_TYPE_SCROLLBAR), button("button", 1);
             t.put(edit);
             edit.subcontrol_add(&bar);
             edit.subcontrol_add(&button);
             edit.focusable_set(false);
             EXPECT_TRUE(bar.flag_test(CONTROL_UNFOCUSABLE));
             EXPECT_TRUE(button.flag_test(CONTROL_UNFOCUSABLE));
             // Allowing the focus again reaches the button but passes over the scrollbar, so the
             // two calls do not undo each other completely.
             edit.focusable_set(true);
             EXPECT_FALSE(edit.flag_test(CONTROL_UNFOCUSABLE));
             EXPECT_FALSE(button.flag_test(CONTROL_UNFOCUSABLE));
             EXPECT_TRUE(bar.flag_test(CONTROL_UNFOCUSABLE));
         }},
        {"a control destroyed in the before-focus hook is not touched again",
         [](ControlTest& t) {
             Probe* doomed = new Probe("doomed");
             t.put(*doomed);
             // The callback captures doomed by reference and sets it to null, so the row can tell
             // afterwards that the deletion really took place inside the hook.
             t.w.before_focus = [&](Control* c, bool gaining) {
                 if (gaining && c == doomed) {
                     delete doomed;
                     doomed = nullptr;
                 }
             };
             // The control dies in the middle of this call. After the hook control_focus() has to
             // find out that it is gone, answer false and leave the focus slot empty instead of
             // writing the old pointer there.
             EXPECT_FALSE(t.w.control_focus(doomed, true));
             // The callback refers to locals of this row, so it must be gone before they are.
             t.w.before_focus = nullptr;
             EXPECT_EQ(doomed, nullptr);
             EXPECT_EQ(t.w.focused_control_get(), nullptr);
             EXPECT_EQ(t.w.control_first(), nullptr);
         }},
        {"a control destroyed in the hook of its subcontrol's focus is left alone",
         [](ControlTest& t) {
             Probe owner("owner");
             Probe* sub = new Probe("sub");
             t.put(owner);
             t.put(*sub);
             owner.subcontrol_add(sub);
             owner.focus_set(true);
             t.w.before_focus = [&](Control* c, bool gaining) {
                 if (gaining && c == sub) {
                     delete sub;
                     sub = nullptr;
                 }
             };
             // Here the object whose method is running is the one deleted, so nothing after the
             // hook may touch its members, and the owner must not record it as its focused
             // subcontrol.
             sub->focus_state_set(true, true);
             t.w.before_focus = nullptr;
             EXPECT_EQ(sub, nullptr);
             EXPECT_EQ(owner.focused_subcontrol_get(), nullptr);
             int pos = 0;
             EXPECT_EQ(owner.subcontrol_first(pos), nullptr);
         }},
        {"a focus_return control gives the focus back to the subcontrol that had it",
         [](ControlTest& t) {
             Probe owner("owner"), a("a"), b("b"), elsewhere("elsewhere");
             t.put(owner);
             t.put(a);
             t.put(b);
             t.put(elsewhere);
             owner.subcontrol_add(&a);
             owner.subcontrol_add(&b);
             owner.flags_set(CONTROL_FOCUS_RETURN);
             b.focus_set(true);
             // When the focus leaves the group, owner remembers b. Focusing owner later passes the
             // focus on to b and empties the memory, so it serves once.
             elsewhere.focus_set(true);
             EXPECT_FALSE(b.flag_test(CONTROL_FOCUSED));
             EXPECT_EQ(owner.focus_return_get(), &b);
             owner.focus_set(true);
             EXPECT_TRUE(b.flag_test(CONTROL_FOCUSED));
             EXPECT_EQ(owner.focused_subcontrol_get(), &b);
             EXPECT_EQ(owner.focus_return_get(), nullptr);
         }},
        {"a destroyed subcontrol leaves no focus pointer in its owner",
         [](ControlTest& t) {
             Probe owner("owner");
             t.put(owner);
             owner.flags_set(CONTROL_FOCUS_RETURN);
             {
                 Probe sub("sub");
                 t.put(sub);
                 owner.subcontrol_add(&sub);
                 sub.focus_set(true);
                 ASSERT_EQ(owner.focused_subcontrol_get(), &sub);
                 // Clearing the focus moves sub from the focused slot into the return slot, so the
                 // end of the block tests that the destructor clears that second pointer too.
                 t.w.focus_clear(true);
                 ASSERT_EQ(owner.focus_return_get(), &sub);
             }
             EXPECT_EQ(owner.focus_return_get(), nullptr);
             EXPECT_EQ(owner.focused_subcontrol_get(), nullptr);
             EXPECT_TRUE(owner.focus_set(true));
         }},
        {"focus_give asks the owners up to the giver whether they take the request",
         [](ControlTest& t) {
             Probe top("top"), middle("middle"), leaf("leaf");
             t.put(top);
             t.put(middle);
             t.put(leaf);
             top.subcontrol_add(&middle);
             middle.subcontrol_add(&leaf);
             EXPECT_FALSE(top.focus_give(nullptr));
             t.log.clear();
             EXPECT_TRUE(top.focus_give(&leaf));
             // The owners are asked from the one nearest the leaf upwards, the giver last. Only
             // the start of the log is compared, because the window's own focus notes follow.
             EXPECT_EQ(t.joined().find("middle.redirect top.redirect"), 0u);
             EXPECT_TRUE(leaf.flag_test(CONTROL_FOCUSED));
             // The focus is taken off both levels so that the second request has to move it again
             // and cannot succeed by finding it in place.
             middle.focus_drop();
             leaf.focus_drop();
             middle.redirects = true;
             t.log.clear();
             EXPECT_TRUE(middle.focus_give(&leaf));
             // The giver is now middle, so the walk ends there and top is not asked first. Its
             // answer of true does not keep the focus from reaching the leaf.
             EXPECT_EQ(t.joined().find("middle.redirect"), 0u);
             EXPECT_TRUE(leaf.flag_test(CONTROL_FOCUSED));
             t.w.focus_clear(false);
         }},
        {"the caret shows only for the focused control and goes with the focus",
         [](ControlTest& t) {
             Probe c("c");
             t.put(c);
             EXPECT_FALSE(c.caret_show(Rect(12, 12, 13, 25)));
             EXPECT_FALSE(c.flag_test(CONTROL_CARET_SHOWN));
             c.focus_set(true);
             EXPECT_TRUE(c.caret_show(Rect(12, 12, 13, 25)));
             EXPECT_TRUE(c.flag_test(CONTROL_CARET_SHOWN));
             // Dropping the focus removes the caret without a separate call to hide it.
             c.focus_drop();
             EXPECT_FALSE(c.flag_test(CONTROL_CARET_SHOWN));
             EXPECT_FALSE(c.flag_test(CONTROL_FOCUSED));
         }},
        {"a detached control forgets its window and its focus targets",
         [](ControlTest& t) {
             Probe owner("owner"), sub("sub");
             t.put(owner);
             t.put(sub);
             owner.subcontrol_add(&sub);
             sub.focus_set(true);
             // Only the owner is detached. It has to drop its record of the focused subcontrol,
             // although that subcontrol itself was not detached by hand.
             owner.parent_set(nullptr);
             EXPECT_FALSE(t.w.contains(&owner));
             EXPECT_EQ(owner.focused_subcontrol_get(), nullptr);
             EXPECT_EQ(owner.parent_get(), nullptr);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        row.run(*this);
        // A pointer left behind by one row would make the following rows fail for the wrong
        // reason, so this is checked each time.
        EXPECT_EQ(w.control_first(), nullptr) << "every control of the row is gone from the chain";
        EXPECT_EQ(w.focused_control_get(), nullptr);
    }
}

TEST_F(ControlTest, FocusHooksRunAroundAMove)
{
    Probe a("a");
    put(a);
    // Placing the control may leave notes of its own, so the log is emptied to compare the focus
    // change alone.
    log.clear();
    a.focus_set(true);
    EXPECT_EQ(joined(), "window.before + window.after +");
    log.clear();
    w.focus_clear(true);
    EXPECT_EQ(joined(), "window.before - window.after -");
    EXPECT_FALSE(a.flag_test(CONTROL_FOCUSED));
}

// --- Ticks ---

TEST_F(ControlTest, TheFirstRegisteredControlStartsTheTicksAndTheLastStopsThem)
{
    Probe a("a"), b("b");
    put(a);
    put(b);
    // Messages left by attaching and showing are handled now, so that only the ticks remain to be
    // counted.
    pump();
    a.window_requests_add(CONTROL_REQUEST_REPEAT);
    b.window_requests_add(CONTROL_REQUEST_ANIMATION | CONTROL_REQUEST_OUTLINE);
    EXPECT_TRUE(a.flag_test(CONTROL_REGISTERED));
    EXPECT_EQ(w.tick_controls.count, 2);
    // The clock moves by 80 ms, just over the 75 ms period, so exactly one tick comes due per
    // step.
    g_clock += 80;
    pump();
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 1);

    // The requests are separate bits and the control stays registered while one is left: b had
    // animation and outline and keeps outline. It therefore gets the next tick, while a, whose
    // only request is gone, does not.
    b.window_requests_remove(CONTROL_REQUEST_ANIMATION);
    EXPECT_TRUE(b.flag_test(CONTROL_REGISTERED)) << "a request is left";
    a.window_requests_remove(CONTROL_REQUEST_REPEAT);
    EXPECT_FALSE(a.flag_test(CONTROL_REGISTERED));
    g_clock += 80;
    pump();
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 2);
    b.window_requests_remove(CONTROL_REQUEST_OUTLINE);
    EXPECT_FALSE(w.tick_unregister(&b)) << "already gone";
    // Killing a timer answers false when there is none, which shows that removing the last control
    // had already stopped it.
    EXPECT_FALSE(w.timer_kill(TIMER_CONTROL_TICK)) << "the timer stopped with the last control";
    g_clock += 80;
    pump();
    EXPECT_EQ(b.ticks, 2);

    Probe hidden("hidden");
    hidden.parent_set(&w);
    // A request made off the screen is remembered: the control is not registered yet, but showing
    // it registers it without a new request, and taking it off the window removes it from the tick
    // list.
    hidden.window_requests_add(CONTROL_REQUEST_REPEAT);
    EXPECT_FALSE(hidden.flag_test(CONTROL_REGISTERED)) << "only a control on its window registers";
    hidden.shown_set(true);
    EXPECT_TRUE(hidden.flag_test(CONTROL_REGISTERED));
    hidden.shown_set(false);
    EXPECT_EQ(w.tick_controls.count, 0);
}

// --- Keys ---

TEST_F(ControlTest, KeysTakeTheirRoute)
{
    constexpr uint32_t k_key_a = 'a';
    struct Row {
        const char* note;
        uint64_t owner_flags;
        uint64_t sub_flags;
        uint32_t key;
        uint32_t modifiers;
        const char* taker; // whose key_down takes it
        // When set, the key never reaches a control: the command is posted to the window instead
        // and the expected route is empty.
        bool shortcut;     // the receiver binds the key to 4242
        bool owner_takes_subkey;
        // The notes expected in the log, in order. A control that refuses a key still appears in
        // it, so the last name need not be the one that took it.
        const char* route;
        std::vector<uint32_t> commands;
    };
    // The route is the shortcut table, the window's hook, the owners' subcontrol_key, then the
    // key_down of the control. With the owner-first flag the owner's key_down comes before that of
    // the control. The menu keys act only after everyone has refused.
    const Row rows[] = {
        {"the shortcut table comes first", 0, 0, k_key_a, 2, "sub", true, false, "", {4242}},
        {"no_shortcuts skips the table", 0, CONTROL_NO_SHORTCUTS, k_key_a, 2, "sub", true, false,
         "window.hook owner.subkey sub.key", {}},
        {"the window's key hook, then the owners of the focused subcontrol, then the control", 0, 0, k_key_a, 0,
         "sub", false, false, "window.hook owner.subkey sub.key", {}},
        {"an owner that takes the subcontrol's key ends the route", 0, 0, k_key_a, 0, "sub", false, true,
         "window.hook owner.subkey", {}},
        {"owner first", 0, CONTROL_KEYS_TO_OWNER_FIRST, k_key_a, 0, "owner", false, false,
         "window.hook owner.subkey owner.key", {}},
        {"owner first, the owner refusing", 0, CONTROL_KEYS_TO_OWNER_FIRST, k_key_a, 0, "sub", false, false,
         "window.hook owner.subkey owner.key sub.key", {}},
        {"F1 sends Help from the control when nobody takes it: the help route, nothing posted", 0, 0,
         CONTROL_KEY_F1, 0, "", false, false, "window.hook owner.subkey sub.key", {}},
        {"F1 taken by key_down sends nothing", 0, 0, CONTROL_KEY_F1, 0, "sub", false, false,
         "window.hook owner.subkey sub.key", {}},
        {"Shift+F1 is no Help", 0, 0, CONTROL_KEY_F1, 1, "", false, false, "window.hook owner.subkey sub.key", {}},
        {"the context-menu key opens the menu", 0, 0, CONTROL_KEY_CONTEXT_MENU, 0, "", false, false,
         "window.hook owner.subkey sub.key sub.menu", {}},
        {"Shift+F10 opens the menu", 0, 0, CONTROL_KEY_F10, 1, "", false, false,
         "window.hook owner.subkey sub.key sub.menu", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Probe owner("owner"), sub("sub");
        put(owner);
        put(sub);
        owner.subcontrol_add(&sub);
        owner.flags_set(row.owner_flags);
        sub.flags_set(row.sub_flags);
        if (std::string(row.taker) == "sub")
            sub.takes_key = row.key;
        if (std::string(row.taker) == "owner")
            owner.takes_key = row.key;
        owner.takes_subcontrol_key = row.owner_takes_subkey;
        if (row.shortcut)
            sub.shortcut_add(row.key, row.modifiers, 4242);
        // Queue and log are emptied after the set-up, so that both comparisons see only what the
        // key caused.
        posted_commands();
        log.clear();
        // Only the shortcut row has commands, so only there must the answer be true; the other
        // rows are judged by their route.
        EXPECT_TRUE(sub.key_deliver(row.key, row.modifiers) || row.commands.empty());
        EXPECT_EQ(joined(), row.route);
        EXPECT_EQ(posted_commands(), row.commands);
    }

    // keys_to_focused_subcontrol: the owner receives the window's keys and
    // hands them to its focused subcontrol first.
    Probe owner("owner"), sub("sub");
    put(owner);
    put(sub);
    owner.subcontrol_add(&sub);
    sub.focus_set(true);
    owner.flags_set(CONTROL_KEYS_TO_FOCUSED_SUBCONTROL);
    sub.takes_key = k_key_a;
    log.clear();
    // key_route() starts behind the window's hook, which is why the log holds no hook note here,
    // while key_deliver() at the end of the test goes through the hook first.
    EXPECT_TRUE(owner.key_route(k_key_a, 0));
    EXPECT_EQ(joined(), "sub.key");
    owner.flags_clear(CONTROL_KEYS_TO_FOCUSED_SUBCONTROL);
    log.clear();
    EXPECT_FALSE(owner.key_route(k_key_a, 0));
    EXPECT_EQ(joined(), "owner.key");
    log.clear();
    // A key taken by the hook ends there: the owner, which is the receiver this time, gets no
    // note.
    w.takes_hook_key = true;
    EXPECT_TRUE(owner.key_deliver(k_key_a, 0));
    EXPECT_EQ(joined(), "window.hook");
}

// --- Mouse ---

TEST_F(ControlTest, ButtonsReachTheirOperations)
{
    struct Row {
        const char* note;
        uint64_t flags;
        uint32_t event;
        bool takes_release;
        const char* calls;
        bool handled;
    };
    // An event without the middle or right bit belongs to the primary button, and one without the
    // release bit is a press. A release is delivered first and the click or double click after it,
    // so a plain release counts as handled only if the control takes it.
    const Row rows[] = {
        {"primary press", 0, 0, false, "c.down", true},
        {"primary release completing a click", 0, MOUSE_RELEASE | MOUSE_CLICK, false, "c.up c.click", true},
        {"primary double click without double_clicks is a click", 0, MOUSE_RELEASE | MOUSE_DOUBLE | MOUSE_CLICK,
         false, "c.up c.click", true},
        {"primary double click with double_clicks", CONTROL_DOUBLE_CLICKS, MOUSE_RELEASE | MOUSE_DOUBLE, false,
         "c.up c.double", true},
        {"a plain release", 0, MOUSE_RELEASE, false, "c.up", false},
        {"a plain release taken", 0, MOUSE_RELEASE, true, "c.up", true},
        {"middle press", 0, MOUSE_MIDDLE, false, "c.mdown", true},
        {"middle click", 0, MOUSE_MIDDLE | MOUSE_RELEASE | MOUSE_CLICK, false, "c.mup c.mclick", true},
        {"middle double click", CONTROL_DOUBLE_CLICKS, MOUSE_MIDDLE | MOUSE_RELEASE | MOUSE_DOUBLE, false,
         "c.mup c.mdouble", true},
        {"right press", 0, MOUSE_RIGHT, false, "c.rdown", true},
        {"right click", 0, MOUSE_RIGHT | MOUSE_RELEASE | MOUSE_CLICK, false, "c.rup c.rclick", true},
        {"right double click", CONTROL_DOUBLE_CLICKS, MOUSE_RIGHT | MOUSE_RELEASE | MOUSE_DOUBLE, false,
         "c.rup c.rdouble", true},
        {"a passive control gets nothing", CONTROL_MOUSE_PASSIVE, MOUSE_RELEASE | MOUSE_CLICK, false, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Probe c("c");
        put(c);
        c.flags_set(row.flags);
        c.takes_release = row.takes_release;
        log.clear();
        // The point lies inside the rectangle that put() gives by default, (10, 10) to (109, 29).
        EXPECT_EQ(c.mouse_button_deliver(20, 20, row.event), row.handled);
        EXPECT_EQ(joined(), row.calls);
    }
}

TEST_F(ControlTest, WheelsAndTheHorizontalScrollbar)
{
    struct Row {
        const char* note;
        uint64_t flags;
        bool taken;
        const char* calls;
    };
    const Row rows[] = {
        {"an ordinary control", 0, true, "c.wheel"},
        {"mouse_passive refuses", CONTROL_MOUSE_PASSIVE, false, ""},
        {"no_wheel refuses", CONTROL_NO_WHEEL, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // This control is never attached: taking or refusing the wheel depends on its flags and
        // not on a window.
        Probe c("c");
        c.flags_set(row.flags);
        log.clear();
        EXPECT_EQ(c.mouse_wheel(Point{1, 1}, 1.0), row.taken);
        EXPECT_EQ(joined(), row.calls);
    }

    Probe edit("edit", CONTROL_TYPE_EDITBOX), vertical("vbar", CONTROL_TYPE_SCROLLBAR),
        hidden_bar("hidden", CONTROL_TYPE_SCROLLBAR), horizontal("hbar", CONTROL_TYPE_SCROLLBAR);
    put(edit);
    put(vertical);
    put(hidden_bar);
    put(horizontal);
    // A bar's direction comes from scrollbar_horizontal(), which the type code does not tell, so
    // each probe has to be set up for it.
    hidden_bar.horizontal = true;
    hidden_bar.hidden_set(true);
    horizontal.horizontal = true;
    horizontal.takes_hwheel = true;
    edit.subcontrol_add(&vertical);
    edit.subcontrol_add(&hidden_bar);
    edit.subcontrol_add(&horizontal);
    EXPECT_TRUE(horizontal.is_horizontal_scrollbar());
    EXPECT_TRUE(vertical.is_vertical_scrollbar());
    EXPECT_FALSE(edit.is_vertical_scrollbar());
    log.clear();
    // edit refuses first, then its subcontrols are searched: the vertical bar has the wrong
    // direction, the hidden one does not count, and the last one takes the wheel.
    EXPECT_TRUE(edit.mouse_hwheel(Point{1, 1}, 1.0, 0));
    EXPECT_EQ(joined(), "edit.hwheel hbar.hwheel") << "the control is asked first, then its visible bar";
    edit.flags_set(CONTROL_NO_HWHEEL);
    log.clear();
    // The flag keeps edit itself from being asked, but its bar still gets the wheel.
    EXPECT_TRUE(edit.mouse_hwheel(Point{1, 1}, 1.0, 0));
    EXPECT_EQ(joined(), "hbar.hwheel");
    horizontal.enabled_set(false);
    log.clear();
    EXPECT_FALSE(edit.mouse_hwheel(Point{1, 1}, 1.0, 0));
    EXPECT_EQ(joined(), "") << "no visible, enabled horizontal bar";
}

TEST_F(ControlTest, APressTakesTheCaptureAndGivesItBack)
{
    Probe c("c"), other("other");
    EXPECT_FALSE(c.press_begin()) << "no window";
    put(c);
    put(other);
    EXPECT_FALSE(c.press_end()) << "not pressing";
    EXPECT_TRUE(c.press_begin());
    EXPECT_TRUE(c.flag_test(CONTROL_PRESSING));
    EXPECT_EQ(pf_get_capture(), w.hwnd);
    EXPECT_EQ(w.capture_control_get(), &c);
    // The repeated press must not add a second entry, because a single press_end() has to free the
    // capture again.
    EXPECT_TRUE(c.press_begin()) << "a second press changes nothing";
    EXPECT_EQ(w.capture_depth(), 1);
    // Holders form a stack. other goes on top of c, and its press_end() uncovers c again, while
    // the system capture belongs to the window throughout and is released only with the last
    // entry.
    EXPECT_TRUE(other.press_begin());
    EXPECT_EQ(w.capture_control_get(), &other);
    EXPECT_TRUE(other.press_end());
    EXPECT_EQ(w.capture_control_get(), &c) << "the earlier holder comes back";
    EXPECT_EQ(pf_get_capture(), w.hwnd) << "the system capture stays until the last pop";
    EXPECT_TRUE(c.press_end());
    EXPECT_FALSE(c.flag_test(CONTROL_PRESSING));
    EXPECT_EQ(w.capture_control_get(), nullptr);
    EXPECT_EQ(pf_get_capture(), HWND(0));
    c.press_begin();
    // A control that disappears while pressed gets no release any more, so leaving the window has
    // to end the press for it.
    c.shown_set(false);
    EXPECT_FALSE(c.flag_test(CONTROL_PRESSING)) << "leaving the screen ends the press";
    EXPECT_EQ(pf_get_capture(), HWND(0));
}

// A dragged object offering one format, listed in a global block.
class OneFormat final : public PfObject<PfDataObject> {
public:
    explicit OneFormat(uint16_t format) : format_(format) {}
    // Reading the data always fails, so a control can judge this object only by the formats it
    // lists.
    uint32_t get_data(const PfFormatEtc&, PfStgMedium*) override { return PF_E_FAIL; }
    uint32_t enum_format_etc(uint32_t direction, PfEnumFormatEtc** out) override
    {
        // Only the formats that can be read from the object are listed; asking for the other
        // direction fails without touching out. By the rules of COM the caller owns the enumerator
        // it receives and releases it.
        if (direction != PF_DATADIR_GET)
            return PF_E_FAIL;
        *out = new Enum(format_);
        return PF_S_OK;
    }

private:
    class Enum final : public PfObject<PfEnumFormatEtc> {
    public:
        explicit Enum(uint16_t format) : format_(format) {}
        uint32_t next(uint32_t count, PfFormatEtc* out, uint32_t* fetched) override
        {
            // The single entry is given out once. Asking for two yields one and PF_S_FALSE, since
            // 1 is not 2; asking again yields none. fetched may be null, as the count is written
            // only when there is a place for it.
            uint32_t n = 0;
            if (count > 0 && !done_) {
                out[0].format = format_;
                out[0].tymed = PF_TYMED_HGLOBAL;
                done_ = true;
                n = 1;
            }
            if (fetched)
                *fetched = n;
            return n == count ? PF_S_OK : PF_S_FALSE;
        }

    private:
        uint16_t format_;
        bool done_ = false;
    };
    uint16_t format_;
};

TEST_F(ControlTest, AHolderLeavingTheWindowGivesTheCaptureBack)
{
    Probe first("first");
    put(first);
    first.press_begin();
    {
        Probe second("second");
        put(second);
        second.press_begin();
        ASSERT_EQ(w.capture_depth(), 2);
        // Detached while pressing, without the screen's press_end.
        second.window_detach();
        EXPECT_EQ(w.capture_control_get(), &first);
        EXPECT_EQ(w.capture_depth(), 1);
        EXPECT_EQ(pf_get_capture(), w.hwnd);
    }
    first.press_end();
    EXPECT_EQ(w.capture_depth(), 0);
    EXPECT_EQ(pf_get_capture(), HWND(0));

    // An earlier holder leaving the stack keeps the later one's pop paired.
    Probe later("later");
    put(later);
    {
        Probe earlier("earlier");
        put(earlier);
        // This time the control that leaves lies beneath the current holder. Its entry must be
        // removed from under later, so that later's single press_end() empties the stack and frees
        // the system capture.
        earlier.press_begin();
        later.press_begin();
        earlier.window_detach();
        EXPECT_EQ(w.capture_control_get(), &later);
    }
    later.press_end();
    EXPECT_EQ(w.capture_control_get(), nullptr);
    EXPECT_EQ(w.capture_depth(), 0);
    EXPECT_EQ(pf_get_capture(), HWND(0));

    // A control that held nothing leaves the window's own capture alone.
    w.capture_mouse();
    {
        // This control never pressed, so its end must not release a capture that the window took
        // for itself.
        Probe bystander("bystander");
        put(bystander);
    }
    EXPECT_EQ(pf_get_capture(), w.hwnd);
    // The window's own capture is not on the controls' stack, so the test gives it back itself.
    pf_release_capture();
}

TEST_F(ControlTest, DropsNeedAFileListOnAVisibleEnabledControl)
{
    // Both objects are shared by the rows and held by the test until it releases them at the end,
    // so the rows must not release them.
    OneFormat* files = new OneFormat(uint16_t(PF_CF_HDROP));
    OneFormat* text = new OneFormat(1);
    struct Row {
        const char* note;
        uint64_t flags;
        bool shown;
        PfDataObject* data;
        bool accepted;
    };
    const Row rows[] = {
        {"a file list on a control that takes files", CONTROL_TAKES_FILE_DROPS, true, files, true},
        {"text only", CONTROL_TAKES_FILE_DROPS, true, text, false},
        {"no data", CONTROL_TAKES_FILE_DROPS, true, nullptr, false},
        {"a control that takes no files", 0, true, files, false},
        {"a disabled control", CONTROL_TAKES_FILE_DROPS | CONTROL_DISABLED, true, files, false},
        {"a control off the screen", CONTROL_TAKES_FILE_DROPS, false, files, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Probe c("c");
        c.parent_set(&w);
        if (row.shown)
            c.shown_set(true);
        // The flags are set after showing, so the disabled row tests a control that is on the
        // window and fails for that one reason.
        c.flags_set(row.flags);
        EXPECT_EQ(c.drop_accepts(row.data), row.accepted);
    }
    files->release();
    text->release();
}

TEST_F(ControlTest, CommandPostNeedsAnIdAndAWindow)
{
    Probe c("c");
    EXPECT_FALSE(c.command_post(11021, 0));
    put(c);
    // Placing the control may already have posted commands, so the queue is emptied before the one
    // expected command is counted.
    posted_commands();
    EXPECT_FALSE(c.command_post(0, 0));
    EXPECT_TRUE(c.command_post(11021, 5));
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{11021});
}

// --- Hover ---

int hovered_count(WindowBase& w)
{
    // Counts the controls the pointer is over by walking the window's list, with pos as the place
    // in the walk. It also checks that each link names this window.
    int n = 0;
    int pos = 0;
    for (ControlMutuality* m = mutuality_first_linked(w.hover_list(), pos); m; m = mutuality_next_linked(w.hover_list(), pos)) {
        EXPECT_EQ(m->window, &w);
        ++n;
    }
    return n;
}

TEST_F(ControlTest, HoverJoinsAndLeavesTheWindowsList)
{
    Probe owner("owner"), inner("inner"), other("other");
    put(owner, Rect(0, 0, 99, 99));
    put(inner, Rect(10, 10, 29, 29));
    put(other, Rect(50, 50, 69, 69));
    owner.subcontrol_add(&inner);
    owner.subcontrol_add(&other);

    log.clear();
    // The point (15, 15) lies in owner and in inner, which covers 10 to 29. The owner is entered
    // first and the subcontrol after it, and both join the list.
    owner.mouse_hover(0, 15, 15);
    EXPECT_EQ(joined(), "owner.enter owner.move inner.enter inner.move");
    EXPECT_TRUE(owner.flag_test(CONTROL_MOUSE_OVER));
    EXPECT_TRUE(inner.flag_test(CONTROL_MOUSE_OVER));
    EXPECT_EQ(hovered_count(w), 2);

    log.clear();
    // The pointer goes over to other, which covers 50 to 69. The owner gets a move but no second
    // enter, and inner is left before other is entered. The count stays at 2, as one subcontrol
    // replaces the other.
    owner.mouse_hover(0, 55, 55);
    EXPECT_EQ(joined(), "owner.move inner.leave other.enter other.move") << "entered once; the other subcontrol left";
    EXPECT_FALSE(inner.flag_test(CONTROL_MOUSE_OVER));
    EXPECT_EQ(hovered_count(w), 2);

    log.clear();
    // Leaving runs from the inside out, the reverse of entering.
    EXPECT_TRUE(owner.mouse_leave_all());
    EXPECT_EQ(joined(), "other.leave owner.leave");
    EXPECT_FALSE(owner.mouse_leave_all()) << "not hovered any more";
    EXPECT_EQ(hovered_count(w), 0);

    owner.flags_set(CONTROL_MOUSE_PASSIVE);
    EXPECT_FALSE(owner.mouse_hover(0, 15, 15));
    EXPECT_FALSE(owner.flag_test(CONTROL_MOUSE_OVER));

    Probe loose("loose");
    EXPECT_FALSE(loose.mouse_hover(0, 1, 1)) << "no window";

    {
        Probe brief("brief");
        put(brief, Rect(200, 200, 210, 210));
        brief.mouse_hover(0, 205, 205);
        // The control is linked into the window's list at this point, so the end of the block has
        // a link to undo.
        EXPECT_EQ(hovered_count(w), 1);
    }
    EXPECT_EQ(hovered_count(w), 0) << "a destroyed control leaves the list";

    other.mouse_hover(0, 55, 55);
    other.shown_set(false);
    EXPECT_FALSE(other.hover_linked()) << "leaving the screen ends the hover";

    // Where the pointer is now: inside the client area at (15, 15).
    owner.flags_clear(CONTROL_MOUSE_PASSIVE);
    // The owner has to count as left, or the next hover would give a move without an enter and the
    // expected notes would not match.
    owner.mouse_leave_all();
    const Rect client = w.client_rect_screen_get();
    // The cursor is placed in screen coordinates, so the origin of the client area is added to
    // reach the client point (15, 15).
    ASSERT_TRUE(pf_set_cursor_pos(client.left + 15, client.top + 15));
    log.clear();
    owner.hover_from_cursor();
    EXPECT_EQ(joined(), "owner.enter owner.move inner.enter inner.move");
    ASSERT_TRUE(pf_set_cursor_pos(client.left - 50, client.top - 50));
    EXPECT_FALSE(owner.hover_from_cursor()) << "outside the client area";
    owner.mouse_leave_all();
}

TEST_F(ControlTest, AnIdleControlCollapsesWithItsSubcontrols)
{
    Probe c("c"), sub("sub");
    put(c, Rect(0, 0, 99, 99));
    put(sub, Rect(10, 10, 20, 20));
    c.subcontrol_add(&sub);
    EXPECT_FALSE(c.collapsed_set(true)) << "only a control that may collapse when idle";
    c.flags_set(CONTROL_COLLAPSE_WHEN_IDLE);
    EXPECT_FALSE(sub.collapsed_set(true)) << "a subcontrol follows its owner";
    // The subcontrol refused to collapse by its own call, but it follows when the owner does.
    EXPECT_TRUE(c.collapsed_set(true));
    EXPECT_TRUE(sub.flag_test(CONTROL_COLLAPSED));
    EXPECT_FALSE(c.collapsed_set(true)) << "unchanged";
    // The point (50, 50) is on c but outside sub, which ends at 20; both are expanded all the
    // same, because they change together.
    c.mouse_hover(0, 50, 50);
    EXPECT_FALSE(c.flag_test(CONTROL_COLLAPSED)) << "the pointer expands it";
    EXPECT_FALSE(sub.flag_test(CONTROL_COLLAPSED));
    c.mouse_leave_all();
    EXPECT_TRUE(c.flag_test(CONTROL_COLLAPSED)) << "leaving collapses it again";
    // With the focus the control expands without a pointer over it, and for as long as it keeps
    // the focus it refuses to collapse.
    c.focus_set(true);
    EXPECT_FALSE(c.flag_test(CONTROL_COLLAPSED)) << "the focus expands it";
    EXPECT_FALSE(c.collapsed_set(true)) << "never while focused";
}

// --- Value and text ---

// A control whose text is a plain string.
class TextProbe : public Control {
public:
    std::string text;
    String& text_get(String& out) override
    {
        // Pointer and length are passed, so the text is not cut at a zero byte inside it.
        out.set(text.data(), int(text.size()));
        return out;
    }
    bool text_set(const char* t) override
    {
        text = t;
        return true;
    }
};

TEST_F(ControlTest, TheValueIsTheText)
{
    TextProbe c;
    // Two spaces tell the checks apart: the text is not empty, because it has characters, but it
    // is blank.
    c.text = "  ";
    EXPECT_FALSE(c.text_is_empty());
    EXPECT_TRUE(c.text_is_blank());
    c.text = "Hello";
    EXPECT_TRUE(c.text_equals("Hello"));
    EXPECT_FALSE(c.text_equals("hello"));
    EXPECT_TRUE(c.text_equals_nocase("hello"));
    EXPECT_EQ(c.text_length_get(), 5);
    Var v;
    // The flag gives the direction: false copies the control's text into the Var, true writes the
    // Var into the control. The number 42 further down arrives as the text "42".
    EXPECT_TRUE(c.value_transfer(v, false));
    EXPECT_TRUE(v.as_string().equals_cstr("Hello"));
    // Setting a default leaves the present text alone; it takes effect only when default_restore()
    // is called.
    c.default_value_set(Var("Default"));
    EXPECT_FALSE(c.is_default());
    c.default_restore();
    EXPECT_EQ(c.text, "Default");
    EXPECT_TRUE(c.is_default());
    Var n(42);
    EXPECT_TRUE(c.value_transfer(n, true));
    EXPECT_EQ(c.text, "42");
    Control plain;
    EXPECT_TRUE(plain.text_is_empty());
    EXPECT_FALSE(plain.value_set(Var("x"))) << "the base keeps no text";
    EXPECT_STREQ(plain.help_topic_get(), "");
    plain.settings_group_add(3);
    // Adding the same group again is no error and makes no second entry.
    plain.settings_group_add(3);
    EXPECT_EQ(plain.settings_groups().count, 1);
}

// --- Position lists ---

TEST_F(ControlTest, PositionListsKeepTheirTerminator)
{
    Probe a("a"), b("b"), c("c");
    ControlPositions list;
    // A list always ends with an entry without a control, and count includes it, so an empty list
    // has a count of 1.
    control_positions_new(list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(control_positions_front(list)->control, nullptr);
    control_positions_drop_first(list);
    EXPECT_EQ(list.count, 1) << "the terminator stays";
    control_position_add(list, &a, 1);
    // The entry without a control ends what is taken from the braces, so the last one, a with 9,
    // is not added. That leaves a, b and c before the terminator.
    control_positions_add(list, {{&b, 2}, {&c, 3}, {nullptr, 0}, {&a, 9}});
    // The mark is added to the flags of the last real entry, so c has 3 together with the mark,
    // and the terminator stays at 0.
    control_positions_last_mark(list);
    control_position_add_front(list, &c);
    struct Want {
        Control* control;
        uint32_t flags;
    };
    // The front insert puts c at the start with the front flag, so c appears twice. With a, b and
    // the terminator that makes five entries.
    const Want want[] = {{&c, CONTROL_POSITION_FRONT}, {&a, 1}, {&b, 2}, {&c, 3 | CONTROL_POSITION_LAST}, {nullptr, 0}};
    ASSERT_EQ(list.count, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(control_position_at(list, i)->control, want[i].control);
        EXPECT_EQ(control_position_at(list, i)->flags, want[i].flags);
    }
    // An index just past the end or below zero gives null, so the terminator itself is the last
    // entry that can be reached.
    EXPECT_EQ(control_position_at(list, 5), nullptr);
    EXPECT_EQ(control_position_at(list, -1), nullptr);
    control_positions_drop_first(list);
    EXPECT_EQ(control_positions_front(list)->control, &a);
    control_positions_reset(list);
    EXPECT_EQ(list.count, 1);

    Vector<Control*> owned;
    owned.add(new Probe("x"));
    // An empty slot among the controls must be skipped both when the window is set and when the
    // controls are deleted.
    owned.add(static_cast<Control*>(nullptr));
    owned.add(new Probe("y"));
    controls_parent_set(owned, &w);
    EXPECT_EQ(w.control_first(), *owned.get(0));
    // The list's controls are deleted, which also takes them out of the window's chain, and the
    // list is emptied so that no dead pointer stays in it.
    controls_delete_all(owned);
    EXPECT_EQ(owned.count, 0);
    EXPECT_EQ(w.control_first(), nullptr);
}

} // namespace
} // namespace kx
