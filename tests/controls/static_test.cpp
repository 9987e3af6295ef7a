// The static control, the divider and the splitter on a headless window:
// the static's command, the divider's rule and sizes, the splitter's drag
// with its bounds and dead zone, its double click, its saved position and
// the window's layout re-flowing when it moves.

#include "tests/controls/control_world.h"

#include "controls/kx_splitter.h"
#include "controls/kx_static.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "draw/kx_skin.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kx {
namespace {

using call_notes::note;

// Values by name, in memory.
class MemorySerializer : public Serializer {
public:
    // The map outlives a save, so a later load with the same object finds what was saved.
    std::map<std::string, Var> values;
    // One function serves both directions, chosen by saving: it copies v into the map or the map
    // into v. When loading a missing name it returns false and leaves v as it was, so the caller
    // has to supply the default.
    bool value(const char* name, Var& v) override
    {
        if (saving) {
            values[name] = v;
            return true;
        }
        auto it = values.find(name);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
};

class StaticTest : public ControlWorldTest {};

TEST_F(StaticTest, AStaticSendsItsCommandOnAClick)
{
    StaticControl plain, commanding;
    EXPECT_EQ(plain.type_get(), CONTROL_TYPE_STATIC);
    EXPECT_TRUE(plain.flag_test(CONTROL_UNFOCUSABLE));
    EXPECT_TRUE(plain.is_default());
    put(plain, Rect(10, 10, 109, 29));
    put(commanding, Rect(10, 40, 109, 59));
    commanding.command = 4321;
    // Calling this empties the list of posted commands, so the check at the end sees the two
    // clicks alone.
    posted_commands();
    // Without a command the static does not take the click, so false comes back and nothing is
    // posted.
    EXPECT_FALSE(plain.click(20, 20, 0));
    EXPECT_TRUE(commanding.click(20, 50, 0));
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{4321});
}

TEST_F(StaticTest, TheDividersRuleAndSizes)
{
    DividerControl d;
    EXPECT_EQ(d.type_get(), CONTROL_TYPE_DIVIDER);
    EXPECT_EQ(d.skin_indexes()[0], uint32_t(SKIN_DIVIDER));
    put(d, Rect(0, 0, 99, 19));
    // The automatic thickness is switched off so that the 4 below stays in force and the numbers
    // do not depend on the interface scale.
    d.auto_thickness = false;
    d.thickness = 4;
    Rect rule = d.rule_rect_get();
    // The control is 20 high and the rule 4, which leaves 16 free. Equal padding above and below
    // gives the ratio 0.5, so the rule starts at 8 and ends at 8 + 4 - 1 = 11.
    EXPECT_EQ(rule.top, 8) << "F = 16, ratio 0.5";
    EXPECT_EQ(rule.bottom, 11);
    EXPECT_EQ(rule.left, 0);
    EXPECT_EQ(rule.right, 99);

    // With both paddings 0 the ratio has no sum to divide by, so the middle has to be chosen as a
    // case of its own.
    d.padding = Margins{0, 0, 0, 0};
    EXPECT_EQ(d.rule_rect_get().top, 8) << "no padding: the middle";
    d.padding = Margins{0, 0.3, 0, 0.1};
    // The share above is 0.3 / (0.3 + 0.1) = 0.75, and 0.75 * 16 = 12.
    EXPECT_EQ(d.rule_rect_get().top, 12) << "three quarters of the free room above";

    // A negative thickness is cut to 0.
    d.thickness_set(-2);
    EXPECT_EQ(d.thickness, 0);
    d.thickness_set(6);
    EXPECT_EQ(d.thickness, 6);

    d.vertical_set(true);
    EXPECT_TRUE(d.flag_test(CONTROL_LAYOUT_FILL));
    EXPECT_EQ(d.padding.top, 0.0) << "a vertical rule has no padding";
    EXPECT_EQ(d.min_height_get(100), 1);
    // A vertical divider is as wide as its rule, while a horizontal one may grow without a
    // practical limit, hence the largest int below.
    EXPECT_EQ(d.max_width_get(), 6);
    EXPECT_EQ(d.natural_width_get(), 6);
    d.vertical_set(false);
    EXPECT_EQ(d.max_width_get(), 0x7FFFFFFF);
    EXPECT_EQ(d.natural_width_get(), 0);
    EXPECT_EQ(d.min_height_get(100), d.padding.height_lines_px(&w) + 6);

    String text;
    d.diagnostic_text_append(text);
    // The padding set to 0.3 and 0.1 above is gone: turning the divider vertical and back put in
    // the default of a horizontal one.
    EXPECT_TRUE(text.equals_cstr("Divider padding: 0.0 0.4 0.0 0.4\r\n")) << text.data;

    // The automatic thickness follows the interface scale, at least 3.
    DividerControl automatic;
    put(automatic, Rect(0, 30, 99, 49));
    EXPECT_GE(automatic.thickness, 3);
}

TEST_F(StaticTest, DraggingASplitter)
{
    struct Row {
        const char* note;
        int span;
        int moved;
        double want;
    };
    // The position starts at 0.5 and changes by pixels over span: 0.5 + 30 / 100 = 0.8. 60 pixels
    // would give 1.1 and is held to 0.95, -80 would give -0.3 and is held to 0.05. In the long
    // span 5 pixels add 0.005.
    const Row rows[] = {
        {"30 pixels of 100 from the middle", 100, 30, 0.8},
        {"60 pixels stop at the upper bound", 100, 60, 0.95},
        {"backwards stops at the lower bound", 100, -80, 0.05},
        {"a move under the dead zone changes nothing", 1000, 4, 0.5},
        {"just past it moves", 1000, 5, 0.505},
        {"no span, no drag", 0, 30, 0.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        SplitterControl s;
        put(s, Rect(100, 0, 105, 199));
        // The span is normally handed over by the window's layout. No layout runs here, so the
        // test sets it.
        s.drag_span = r.span;
        // The press is taken and captured even with a span of 0. The move is what does nothing
        // then, which also avoids dividing by the span.
        EXPECT_TRUE(s.mouse_down(102, 50, 0));
        EXPECT_EQ(w.capture_control_get(), &s);
        s.mouse_move(102 + r.moved, 50, 8);
        EXPECT_NEAR(s.position, r.want, 1e-9);
        s.mouse_up(102 + r.moved, 50, 0);
        EXPECT_EQ(w.capture_control_get(), nullptr);
        EXPECT_FALSE(s.dragging);
    }
    SplitterControl s;
    put(s, Rect(100, 0, 105, 199));
    EXPECT_FALSE(s.mouse_down(102, 50, MOUSE_SHIFT)) << "a modifier key: not a drag";
    EXPECT_FALSE(s.dragging);

    // A horizontal splitter follows the pointer down.
    s.vertical_set(false);
    EXPECT_FALSE(s.splitter_divides_row());
    s.mouse_down(102, 50, 0);
    // The pointer jumps 198 pixels sideways, which must not count. The 20 pixels down move the
    // position from 0.5 to 0.7, which is a span of 100.
    s.mouse_move(300, 70, 8);
    EXPECT_NEAR(s.position, 0.7, 1e-9);
    s.mouse_move(300, 70, 0);
    EXPECT_FALSE(s.dragging) << "the button found released ends the drag";
}

TEST_F(StaticTest, ASplittersDoubleClickGoesToTheWindowTheOwnersThenItsCommand)
{
    class Owner : public Control {
    public:
        bool takes = false;
        bool splitter_double_click(Control*, int, int, uint32_t) override
        {
            note("owner.splitter");
            return takes;
        }
    };
    Owner owner;
    SplitterControl s;
    put(owner, Rect(0, 0, 300, 199));
    put(s, Rect(100, 0, 105, 199));
    owner.subcontrol_add(&s);
    s.splitter_command = 4444;
    posted_commands();
    // Nobody takes the click in this first round, so it passes the window and the owner and ends
    // in the command. In the next rounds the owner and then the window take it, and what comes
    // after them must not run.
    EXPECT_TRUE(s.double_click(102, 50, 0));
    EXPECT_EQ(joined(), "window.splitter owner.splitter");
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{4444});
    log.clear();
    owner.takes = true;
    s.double_click(102, 50, 0);
    EXPECT_EQ(joined(), "window.splitter owner.splitter");
    EXPECT_TRUE(posted_commands().empty());
    log.clear();
    w.takes_splitter_double_click = true;
    s.double_click(102, 50, 0);
    EXPECT_EQ(joined(), "window.splitter");
}

TEST_F(StaticTest, ASplittersSavedPositionAndItsDefault)
{
    SplitterControl s;
    EXPECT_EQ(s.type_get(), CONTROL_TYPE_SPLITTER);
    EXPECT_TRUE(s.vertical);
    EXPECT_EQ(s.style, DIVIDER_SHADED);
    EXPECT_TRUE(s.is_default());
    MemorySerializer store;
    // Without a key there is no name to store the value under, so the exchange refuses before it
    // touches the store.
    EXPECT_FALSE(s.value_exchange(store)) << "no settings key";

    s.settings_key_set("PreviewSplitter");
    s.position_set(0.3);
    EXPECT_FALSE(s.is_default());
    store.saving = 1;
    EXPECT_TRUE(s.value_exchange(store));
    EXPECT_DOUBLE_EQ(store.values["PreviewSplitter"].as_double(), 0.3);

    struct Row {
        const char* note;
        bool present;
        double stored;
        double want;
    };
    // A stored value outside the bounds is replaced by the default 0.5, not moved to the nearest
    // bound as a drag would be: 1.2 gives 0.5, not 0.95.
    const Row rows[] = {
        {"a stored position", true, 0.3, 0.3},
        {"a stored 1.2 loads as the default", true, 1.2, 0.5},
        {"below the lower bound: the default", true, 0.01, 0.5},
        {"missing: the default", false, 0, 0.5},
    };
    store.saving = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        store.values.clear();
        if (r.present)
            store.values["PreviewSplitter"] = Var(r.stored);
        // The position starts from 0.7, which no row expects, so a load that left it untouched
        // would show.
        s.position = 0.7;
        s.value_exchange(store);
        EXPECT_DOUBLE_EQ(s.position, r.want);
    }
    s.position_set(0.9);
    s.default_restore();
    EXPECT_DOUBLE_EQ(s.position, 0.5);

    String text;
    s.diagnostic_text_append(text);
    // The splitter puts its own value first and the divider's line after it. The padding is zero
    // because the splitter is vertical.
    EXPECT_TRUE(text.equals_cstr("Value: 0.50\r\nDivider padding: 0.0 0.0 0.0 0.0\r\n")) << text.data;
}

// A window whose layout puts two panes beside a splitter.
class PanesWindow : public RecordingWindow {
public:
    Control left, right;
    SplitterControl split;
    // Counts the layout runs, so that the test can tell whether a moved splitter led to a new one.
    int layouts = 0;
    void layout() override
    {
        ++layouts;
        controls_arrange_va(0, {{&left, 0}, {&split, 0}, {&right, 0}});
    }
};

TEST_F(StaticTest, MovingASplitterReflowsTheWindowsLayout)
{
    PanesWindow panes;
    ASSERT_NE(native_attach(panes), HWND(0));
    panes.split.auto_thickness = false;
    // The first layout is run by hand. It places the panes and gives the splitter the span without
    // which a drag has no effect.
    panes.layout();
    pump();
    // Both edges belong to the rectangle, so the width needs the + 1.
    const int left_before = panes.left.outer_rect().right - panes.left.outer_rect().left + 1;
    const int right_before = panes.right.outer_rect().right - panes.right.outer_rect().left + 1;
    ASSERT_GT(left_before, 0);
    // One pixel of difference is allowed, as an odd rest cannot be split evenly.
    EXPECT_NEAR(left_before, right_before, 1) << "the middle";
    ASSERT_GT(panes.split.drag_span, 0) << "the layout told the splitter its row's width";

    const int before = panes.layouts;
    const Rect r = panes.split.outer_rect();
    panes.split.mouse_down(r.left, r.top + 5, 0);
    // A quarter of the span takes the position from 0.5 to 0.75. The integer division may drop
    // part of a pixel, hence the tolerance in the check.
    panes.split.mouse_move(r.left + panes.split.drag_span / 4, r.top + 5, 8);
    panes.split.mouse_up(r.left + panes.split.drag_span / 4, r.top + 5, 0);
    EXPECT_NEAR(panes.split.position, 0.75, 0.01);
    // The move merely asks for a layout. It runs when the messages are handled, so the pane widths
    // must be read after this.
    pump();
    EXPECT_GT(panes.layouts, before) << "the move asked for a new layout";
    const int left_after = panes.left.outer_rect().right - panes.left.outer_rect().left + 1;
    const int right_after = panes.right.outer_rect().right - panes.right.outer_rect().left + 1;
    EXPECT_GT(left_after, left_before);
    EXPECT_LT(right_after, right_before);
    EXPECT_NEAR(double(left_after) / (left_after + right_after), 0.75, 0.02);
    // The panes and the splitter are members of the window class and are destroyed before its base
    // part, so they are taken out of the window first. Otherwise the base would be left with
    // pointers to dead controls.
    panes.left.parent_set(nullptr);
    panes.right.parent_set(nullptr);
    panes.split.parent_set(nullptr);
}

} // namespace
} // namespace kx
