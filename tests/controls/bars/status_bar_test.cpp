// The status bar: the layout of fixed and weighted areas, texts and their
// repaints, command descriptions, and presses posting commands to the
// owner (on a native child window of the headless framework).

#include "tests/controls/controls_world.h"

#include "controls/bars/kx_status_bar.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// Area 0 comes first with default fields, as in a freshly constructed bar, so the widths given
// here belong to the areas from 1 on. areas_of({10, 5}) returns three areas.
std::vector<StatusArea> areas_of(std::initializer_list<float> widths)
{
    std::vector<StatusArea> a(1);
    for (float w : widths) {
        StatusArea x;
        x.width = w;
        a.push_back(x);
    }
    return a;
}

TEST(StatusLayout, FixedWeightedAndNarrow)
{
    struct Span {
        int left, right;
    };
    struct Row {
        std::vector<float> widths;
        int width;
        std::vector<Span> expect; // area 0 first
        const char* note;
    };
    // With 10 pixels to a width unit, an area reaches from its left edge to left plus width, and
    // the next one ends a pixel before it: 21 gives 789 to 999, then 18 gives 608 to 788. When the
    // bar is narrower than the fixed total, the widths shrink in proportion: 335 / 670 halves 210
    // to 105, hence 229 to 334. A right edge smaller than the left one means no pixels, while a
    // width of 0 still covers one.
    const Row rows[] = {
        {{21, 18, 15, 13}, 1000, {{0, 325}, {789, 999}, {608, 788}, {457, 607}, {326, 456}},
         "placed from the right edge leftwards, area 1 rightmost; area 0 the rest"},
        {{21, 18, 15, 13}, 335, {{0, -5}, {229, 334}, {138, 228}, {62, 137}, {-4, 61}},
         "narrower than the fixed areas: scaled by W / T, area 0 left without width"},
        {{0.5f}, 1000, {{0, 498}, {499, 999}}, "weight 0.5: half the free width"},
        {{21, 0.25f}, 110, {{0, -3}, {-1, 109}, {-2, -2}},
         "too narrow: the weighted area gets no pixels"},
        {{0}, 200, {{0, 198}, {199, 199}}, "an area of no width"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::vector<StatusArea> a(1);
        for (float w : r.widths) {
            StatusArea x;
            x.width = w;
            a.push_back(x);
        }
        status_areas_layout(a, r.width, 10.0);
        ASSERT_EQ(a.size(), r.expect.size());
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a[i].left, r.expect[i].left);
            EXPECT_EQ(a[i].right, r.expect[i].right);
        }
    }
}

TEST(StatusLayout, FromTheLeftEdge)
{
    std::vector<StatusArea> a = areas_of({10, 5});
    // Area 1 now starts at pixel 0, while area 2 keeps to the right edge: 399 - 50 = 349. Area 0
    // gets what lies between them, 100 to 348.
    a[1].flags = STATUS_AREA_FROM_LEFT;
    status_areas_layout(a, 400, 10.0);
    EXPECT_EQ(a[1].left, 0);
    EXPECT_EQ(a[1].right, 100);
    EXPECT_EQ(a[2].left, 349);
    EXPECT_EQ(a[0].left, 100);
    EXPECT_EQ(a[0].right, 348);
}

class StatusBar : public ControlsTest {
public:
    StatusBarControl bar;
};

TEST_F(StatusBar, TextsRepaintOnlyWhenChanged)
{
    EXPECT_EQ(bar.areas.size(), 1u) << "area 0 exists at construction";
    // Defining area 2 on a bar that has only area 0 creates area 1 as well, which is why the size
    // becomes 3.
    bar.part_define(2, 11000, 10);
    EXPECT_EQ(bar.areas.size(), 3u);
    bar.text_set("Ready", 0);
    EXPECT_EQ(bar.area_repaints, 1u);
    bar.text_set("Ready", 0);
    EXPECT_EQ(bar.area_repaints, 1u) << "the same text twice: no repaint";
    bar.areas[1].flags = STATUS_AREA_FIXED_TEXT;
    EXPECT_FALSE(bar.part_text_set_w(u"Changed", 1));
    EXPECT_TRUE(bar.areas[1].text.empty()) << "a fixed area keeps its text";
    EXPECT_FALSE(bar.part_text_set_w(u"x", 9)) << "no such area";
}

TEST_F(StatusBar, CommandDescriptions)
{
    bar.command_text_add(500, "Opens the message");
    // An empty description is stored like any other, so a null result from command_text_show means
    // an unknown command and not an empty text.
    bar.command_text_add(501, "");
    const std::u16string* d = bar.command_text_show(500);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(bar.areas[0].text, u"Opens the message");
    ASSERT_NE(bar.command_text_show(501), nullptr) << "an empty description counts";
    bar.text_set("Something", 0);
    EXPECT_EQ(bar.command_text_show(999), nullptr);
    EXPECT_TRUE(bar.areas[0].text.empty()) << "an unknown command clears the message area";
}

TEST_F(StatusBar, PressesPostTheAreaCommand)
{
    bar.unit_override = 10.0;
    ASSERT_TRUE(bar.create(&w));
    EXPECT_STREQ(bar.class_name_get(), "Quorvanta Status Bar");
    bar.part_define(1, 11000, 5);
    bar.part_define(2, 4321, 5);
    bar.areas[2].right_command = 4322;
    const int h = bar.place(300, 200);
    EXPECT_EQ(h, bar.height_get());
    ASSERT_GT(h, 0);
    const Rect one = bar.area_rect(1), two = bar.area_rect(2);
    EXPECT_EQ(one.right, 299);
    EXPECT_EQ(bar.area_at_point(Point(one.left + 1, 1)), 1);
    EXPECT_EQ(bar.area_at_point(Point(one.left + 1, h)), -1) << "below the bar";
    // Called for its effect: reading the posted commands also removes them, so the checks below
    // see only what the presses post.
    posted_commands();
    auto press = [&](Point p, int button) {
        // A mouse message carries y in the high word and x in the low word; the mask keeps x out
        // of y's half.
        const LPARAM lp = LPARAM((uint32_t(p.y) << 16) | (uint32_t(p.x) & 0xFFFF));
        bar.mouse_button(button, true, 0, lp);
        bar.mouse_button(button, false, 0, lp);
    };
    press(Point(one.left + 2, 2), 0);
    EXPECT_TRUE(posted_commands().empty()) << "command 11000 posts nothing";
    // Area 2 answers both buttons: button 0 posts the 4321 given to part_define, button 1 the
    // right_command set above.
    press(Point(two.left + 2, 2), 0);
    press(Point(two.left + 2, 2), 1);
    EXPECT_EQ(posted_commands(), (std::vector<uint32_t>{4321, 4322}));
    Rect four;
    EXPECT_FALSE(bar.area4_rect(four));
    bar.destroy_bar();
}

} // namespace
} // namespace kx
