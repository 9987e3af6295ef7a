// Automatic control layout on a headless window, with test controls of
// fixed minimum widths and heights and gaps of 10 units: integer shares of
// the width (the last taker gets the rest), rows broken for want of room
// and at wrap points, width groups, spare width for unbounded controls,
// stacked columns, stretching and spread rows, splitters, a measuring pass that moves nothing,
// the button row, and the window fitted to its controls.

#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_units.h"
#include "system/config/kx_settings_catalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

// A control of a fixed minimum width and height; bounded: it never grows
// past its minimum width.
class Box : public Control {
public:
    Box(int width, int height, bool bounded, uint32_t code, std::string label)
        : min_width(width), min_height(height), text(std::move(label))
    {
        type = code;
        if (bounded)
            flags_set(CONTROL_WIDTH_IS_NATURAL);
    }
    int natural_width_get() override { return min_width; }
    int min_height_get(int) override { return min_height; }
    bool text_is_empty() override { return text.empty(); }

    int min_width;
    int min_height;
    std::string text;
};

// A splitter as the layout reads it: its orientation and position, and
// the length it was told it divides.
class Splitter : public Box {
public:
    // One dividing a row keeps its own width; one between rows is as wide
    // as the layout.
    Splitter(int width, int height, bool row, double at)
        : Box(width, height, row, CONTROL_TYPE_SPLITTER, ""), divides_row(row), position(at)
    {
    }
    bool splitter_divides_row() const override { return divides_row; }
    double splitter_position_get() const override { return position; }
    void splitter_extent_set(int n) override { extent = n; }

    bool divides_row;
    double position;
    int extent = -1;
};

class LayoutTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setting_define_all();
        settings_reset_all();
        set(SETTING_ID_CONTROL_FONT_SIZE, 9.0);
        ASSERT_NE(native_attach(w), HWND(0));
        // A gap factor that makes one line 9.5 units before rounding up:
        // gaps of exactly 10 whatever the window's factor.
        set(SETTING_ID_GAP_FACTOR, 9.5 / (w.factor_get() * 9.0 * 1.2));
        ASSERT_EQ(w.line_size_get(), Size(10, 10));
    }
    void TearDown() override { FrameworkWorld::drain(); }

    static void set(int id, double v) { setting_write(id, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(v)); }

    FrameworkWorld world;
    WindowBase w;
};

// One control of a case: its minimum width and height, its entry flags,
// whether its width is bounded by the minimum, its type and text.
struct Spec {
    int width;
    int height;
    uint32_t flags = 0;
    bool bounded = false;
    uint32_t type = CONTROL_TYPE_BASE;
    const char* text = "";
    double position = 0.5; // splitters
    bool divides_row = false;
    int extent = -1;       // the length a splitter is told
};

constexpr Rect NOT_MOVED{0, 0, 0, 0}; // a control's rectangle before any layout
constexpr uint32_t FIXED = LAYOUT_FIXED_WIDTH;

TEST_F(LayoutTest, RowsWidthsAndPlacesTable)
{
    struct Case {
        const char* note;
        std::vector<Spec> controls;
        Rect rect;
        uint32_t layout_flags;
        int32_t answer;
        std::vector<Rect> expected;
    };
    const Rect w301(0, 0, 300, 499);
    const Case cases[] = {
        {"301 wide, two flexible controls, gap 10: (301 - 10) / 2 = 145, the last takes the remaining 146",
         {{0, 20}, {0, 20}}, w301, 0, 30,
         {{0, 0, 144, 19}, {155, 0, 300, 19}}},
        {"all fit on one row; the last control has no gap after it",
         {{50, 20, FIXED, true}, {50, 20, FIXED, true}, {50, 20, FIXED, true}}, w301, 0, 30,
         {{0, 0, 49, 19}, {60, 0, 109, 19}, {120, 0, 169, 19}}},
        {"a third flexible control of 120 does not fit (3 x 120 + 20 > 301): it starts the next row",
         {{120, 20}, {120, 20}, {120, 20}}, w301, 0, 60,
         {{0, 0, 144, 19}, {155, 0, 300, 19}, {0, 30, 300, 49}}},
        {"at a wrap point the controls from it on move down together; the row above keeps the earlier one",
         {{100, 20, FIXED, true}, {100, 20, FIXED | LAYOUT_WRAP_POINT, true}, {100, 20, FIXED, true}}, w301, 0, 60,
         {{0, 0, 99, 19}, {0, 30, 99, 49}, {110, 30, 209, 49}}},
        {"a wrap point at the row's first control breaks nothing: the control that does not fit goes down alone",
         {{100, 20, FIXED | LAYOUT_WRAP_POINT, true}, {100, 20, FIXED, true}, {150, 20, FIXED, true}}, w301, 0, 60,
         {{0, 0, 99, 19}, {110, 0, 209, 19}, {0, 30, 149, 49}}},
        {"grouped controls in different rows grow to the group's widest minimum",
         {{60, 20, 0x10000}, {0, 20}, {90, 20, 0x10000 | LAYOUT_NEW_ROW}, {0, 20}}, w301, 0, 60,
         {{0, 0, 89, 19}, {100, 0, 300, 19}, {0, 30, 89, 49}, {100, 30, 300, 49}}},
        {"only fixed widths: the spare 141 goes to the two unbounded ones as 70 and 71, the bounded keeps 40",
         {{50, 20, FIXED}, {50, 20, FIXED}, {40, 20, FIXED, true}}, w301, 0, 30,
         {{0, 0, 119, 19}, {130, 0, 250, 19}, {261, 0, 300, 19}}},
        {"a stacked control shares its column's width and stands one gap below; the row is the column's height",
         {{0, 20}, {0, 30, LAYOUT_STACK}, {0, 20}}, w301, 0, 70,
         {{0, 0, 144, 19}, {0, 30, 144, 59}, {155, 0, 300, 19}}},
        {"a stretching control's row takes the spare height",
         {{0, 20, LAYOUT_STRETCH}}, Rect(0, 0, 300, 199), 0, 200,
         {{0, 0, 300, 189}}},
        {"measuring answers the same height and neither attaches nor moves anything",
         {{0, 20}, {0, 20}}, w301, LAYOUT_MEASURE, 30,
         {NOT_MOVED, NOT_MOVED}},
        {"buttons after 0x80000000: equal widths (widest 60 + 2 points = 84), right-aligned; "
         "a button without text keeps its own width",
         {{0, 20},
          {40, 20, FIXED | LAYOUT_NEW_ROW | LAYOUT_BUTTON_ROW, true, CONTROL_TYPE_BUTTON, "OK"},
          {60, 20, FIXED, true, CONTROL_TYPE_BUTTON, "Cancel"},
          {30, 20, FIXED, true, CONTROL_TYPE_BUTTON, ""}},
         w301, 0, 60,
         {{0, 0, 300, 19}, {83, 30, 166, 49}, {177, 30, 260, 49}, {271, 30, 300, 49}}},
        {"buttons that do not fit in the rectangle (84 + 10 + 84 > 150) stay where the rows put them",
         {{0, 20},
          {40, 20, FIXED | LAYOUT_NEW_ROW | LAYOUT_BUTTON_ROW, true, CONTROL_TYPE_BUTTON, "OK"},
          {60, 20, FIXED, true, CONTROL_TYPE_BUTTON, "Cancel"}},
         Rect(0, 0, 149, 499), 0, 60,
         {{0, 0, 149, 19}, {0, 30, 39, 49}, {50, 30, 109, 49}}},
        {"0x80 centres the row: half the free 201 before the control",
         {{100, 20, FIXED | LAYOUT_CENTRE_ROW, true}}, w301, 0, 30,
         {{100, 0, 199, 19}}},
        {"0x8000000 indents by floor(4% of 301) = 12",
         {{0, 20, LAYOUT_INDENT}}, w301, 0, 30,
         {{12, 0, 300, 19}}},
        {"0x100 centres a lower control in its row",
         {{100, 40, FIXED, true}, {100, 20, FIXED | LAYOUT_CENTRE_VERTICAL, true}}, w301, 0, 50,
         {{0, 0, 99, 39}, {110, 10, 209, 29}}},
        {"a wrapped row's control with 0x20000000 loses 0x100000 and takes the row's width",
         {{100, 20, LAYOUT_KEEP_MIN | LAYOUT_WRAP_SHARES}, {100, 20, FIXED | LAYOUT_WRAP_POINT, true},
          {150, 20, FIXED, true}},
         w301, 0, 60,
         {{0, 0, 300, 19}, {0, 30, 99, 49}, {110, 30, 259, 49}}},
        {"a splitter dividing the row at 0.25 of the spare 275: 68 before it, 207 after; it is told 301",
         {{0, 20}, {6, 20, 0, true, CONTROL_TYPE_SPLITTER, "", 0.25, true, 301}, {0, 20}}, w301, 0, 30,
         {{0, 0, 67, 19}, {78, 0, 83, 19}, {94, 0, 300, 19}}},
        {"a splitter between rows at 0.75 of 200: the stretching row above gains 50, the one below gives 50",
         {{0, 20, LAYOUT_STRETCH},
          {0, 6, LAYOUT_NEW_ROW, false, CONTROL_TYPE_SPLITTER, "", 0.75, false, 200},
          {0, 20, LAYOUT_STRETCH | LAYOUT_NEW_ROW}},
         Rect(0, 0, 300, 199), 0, 200,
         {{0, 0, 300, 131}, {0, 142, 300, 147}, {0, 158, 300, 189}}},
        {"0x2000 spreads the spare 40 as 10 above, 20 between and 10 below the rows",
         {{0, 20}, {0, 20, LAYOUT_NEW_ROW}}, Rect(0, 0, 300, 99), LAYOUT_SPREAD, 100,
         {{0, 10, 300, 29}, {0, 60, 300, 79}}},
        {"rows start at the rectangle's corner",
         {{0, 20}, {0, 20}}, Rect(7, 5, 307, 504), 0, 30,
         {{7, 5, 151, 24}, {162, 5, 307, 24}}},
    };
    // The button cases' 84 is 60 plus two points at this font.
    ASSERT_EQ(points_to_pixels(&w, 2), 24);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<std::unique_ptr<Box>> boxes;
        ControlPositions list;
        control_positions_new(list);
        for (const Spec& s : c.controls) {
            if (s.type == CONTROL_TYPE_SPLITTER)
                boxes.push_back(std::make_unique<Splitter>(s.width, s.height, s.divides_row, s.position));
            else
                boxes.push_back(std::make_unique<Box>(s.width, s.height, s.bounded, s.type, s.text));
            control_position_add(list, boxes.back().get(), s.flags);
        }
        EXPECT_EQ(w.controls_layout(c.layout_flags, list, c.rect), c.answer);
        ASSERT_EQ(boxes.size(), c.expected.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE("control " + std::to_string(i));
            EXPECT_EQ(boxes[i]->outer_rect(), c.expected[i]);
            if (c.controls[i].type == CONTROL_TYPE_SPLITTER) {
                EXPECT_EQ(static_cast<Splitter*>(boxes[i].get())->extent, c.controls[i].extent);
            }
            if (c.layout_flags & LAYOUT_MEASURE) {
                EXPECT_EQ(boxes[i]->parent_get(), nullptr);
            } else {
                EXPECT_EQ(boxes[i]->parent_get(), &w);
                EXPECT_TRUE(boxes[i]->is_visible());
            }
        }
        for (auto& b : boxes)
            b->parent_set(nullptr);
    }
}

TEST_F(LayoutTest, NothingIsLaidOutWithoutRoomOrWhileBusy)
{
    Box a(0, 20, false, CONTROL_TYPE_BASE, "");
    ControlPositions list;
    control_positions_new(list);
    EXPECT_EQ(w.controls_layout(0, list, Rect(0, 0, 300, 99)), -1) << "empty list";
    control_position_add(list, &a, 0);
    EXPECT_EQ(w.controls_layout(0, list, Rect(10, 0, 9, 99)), -1) << "no width";
    w.flags_set(WINDOW_BUSY);
    EXPECT_EQ(w.controls_layout(0, list, Rect(0, 0, 300, 99)), -1) << "busy";
    w.flags_clear(WINDOW_BUSY);
    EXPECT_EQ(a.parent_get(), nullptr);
    EXPECT_EQ(a.outer_rect(), NOT_MOVED);
    EXPECT_EQ(w.controls_layout(0, list, Rect(0, 0, 300, 99)), 30);
    EXPECT_EQ(a.outer_rect(), Rect(0, 0, 300, 19));
    a.parent_set(nullptr);
}

// What the flags leave of a control's attachment and hidden state.
TEST_F(LayoutTest, AttachingShowingAndHidingTable)
{
    struct Case {
        const char* note;
        uint32_t layout_flags;
        uint32_t entry_flags;
        bool hidden_before;
        bool attached;
        bool visible;
    };
    const Case cases[] = {
        {"placed, attached and shown", 0, 0, false, true, true},
        {"0x2 on the entry: placed but hidden", 0, LAYOUT_HIDE, false, true, false},
        {"0x2 on the call hides every control", LAYOUT_HIDE, 0, false, true, false},
        {"a hidden control is shown again", 0, 0, true, true, true},
        {"0x1000 leaves a hidden control hidden", 0, LAYOUT_KEEP_HIDDEN, true, true, false},
        {"0x1000 on the call likewise", LAYOUT_KEEP_HIDDEN, 0, true, true, false},
        {"0x1 on the entry: neither attached nor shown", 0, LAYOUT_NO_ATTACH, false, false, false},
        {"0x800000: skipped", 0, LAYOUT_SKIP, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Box a(0, 20, false, CONTROL_TYPE_BASE, "");
        if (c.hidden_before)
            a.hidden_set(true);
        ControlPositions list;
        control_positions_new(list);
        control_position_add(list, &a, c.entry_flags);
        EXPECT_EQ(w.controls_layout(c.layout_flags, list, Rect(0, 0, 300, 99)), c.entry_flags & LAYOUT_SKIP ? 0 : 30);
        EXPECT_EQ(a.parent_get() == &w, c.attached);
        EXPECT_EQ(a.is_visible(), c.visible);
        a.parent_set(nullptr);
    }
}

// A banner picture four times as wide as it is high; the arrangement places it where the window
// then paints it, and a new picture has no place until the next one.
TEST_F(LayoutTest, TheBannerTakesTheFullWidthAboveTheControls)
{
    WindowBase b;
    ASSERT_NE(native_attach(b), HWND(0));
    b.banner = std::make_shared<DIB>();
    ASSERT_TRUE(b.banner->create(200, 50, 24));
    EXPECT_EQ(b.banner_picture_size_get(), Size(200, 50));
    Box a(0, 20, false, CONTROL_TYPE_BASE, "");
    const Rect area = b.layout_rect_get();
    const int banner = (area.right - area.left + 1) * 50 / 200;
    ASSERT_GT(banner, 0);
    EXPECT_EQ(b.controls_arrange_va(0, {{&a, 0}, {nullptr, 0}}), banner + 10 + 30 + 10);
    EXPECT_EQ(b.banner_rect, Rect(area.left, area.top, area.right, area.top + banner - 1));
    EXPECT_EQ(a.outer_rect(), Rect(area.left + 10, area.top + banner + 10, area.right - 10, area.top + banner + 29));
    EXPECT_FALSE(b.banner_load(0));
    EXPECT_TRUE(b.banner_rect.is_empty());
    EXPECT_EQ(b.banner_picture_size_get(), Size(0, 0));
    // Without a picture the controls start at the top again.
    EXPECT_EQ(b.controls_arrange_va(0, {{&a, 0}, {nullptr, 0}}), 10 + 30 + 10);
    EXPECT_TRUE(b.banner_rect.is_empty());
    a.parent_set(nullptr);
    FrameworkWorld::drain();
}

// controls_arrange fits the window: 0x400 makes the layout area exactly as
// high as the controls need, shrinking as well as growing, but never past
// the work area less the frame; 0x200 only grows.
TEST_F(LayoutTest, ArrangeFitsTheWindowWithinTheWorkArea)
{
    struct Case {
        const char* note;
        int rows;
        uint32_t layout_flags;
        int32_t total;     // margins of 10 above and below
        bool capped;       // the area ends at the work area's limit
        bool unchanged;    // the window keeps its height
    };
    const Case cases[] = {
        {"two rows: the window shrinks to 10 + 2 x 30 + 10", 2, LAYOUT_FIT, 80, false, false},
        {"two rows with 0x200: nothing to grow", 2, LAYOUT_GROW, 80, false, true},
        {"sixty rows: as high as the work area allows", 60, LAYOUT_FIT, 1820, true, false},
        {"sixty rows with 0x200: grows to the same limit", 60, LAYOUT_GROW, 1820, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        w.rect_set(Rect(10, 10, 329, 249), 0);
        const int around = (w.rect_get().bottom - w.rect_get().top + 1) -
                           (w.layout_rect_get().bottom - w.layout_rect_get().top + 1);
        const int before = w.layout_rect_get().bottom - w.layout_rect_get().top + 1;
        std::vector<std::unique_ptr<Box>> boxes;
        ControlPositions list;
        control_positions_new(list);
        for (int i = 0; i < c.rows; ++i) {
            boxes.push_back(std::make_unique<Box>(0, 20, false, CONTROL_TYPE_BASE, ""));
            control_position_add(list, boxes.back().get(), LAYOUT_NEW_ROW);
        }
        EXPECT_EQ(w.controls_arrange(c.layout_flags, list), c.total);
        const Rect area = w.layout_rect_get();
        const int height = area.bottom - area.top + 1;
        const int limit = w.work_area_size_get().height - around;
        if (c.unchanged)
            EXPECT_EQ(height, before);
        else
            EXPECT_EQ(height, c.capped ? limit : c.total);
        EXPECT_LE(w.rect_get().bottom - w.rect_get().top + 1, w.work_area_size_get().height);
        EXPECT_FALSE(w.fitting);
        // The margins: SX at the sides, SY above.
        EXPECT_EQ(boxes[0]->outer_rect(), Rect(area.left + 10, area.top + 10, area.right - 10, area.top + 29));
        for (auto& b : boxes)
            b->parent_set(nullptr);
    }
}

} // namespace
} // namespace kx
