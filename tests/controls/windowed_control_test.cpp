// The windowed control: its embedded native child window made when the
// control shows (the class registered first) and gone when it hides, its
// place over the control, its minimum height, hiding with the control's
// subcontrols, and the parent's painting kept off the embedded window.

#include "tests/controls/control_world.h"

#include "controls/kx_windowed_control.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// Counts the times the embedded window's contents are made.
class Sample : public WindowedControl {
public:
    int made = 0;
    // Ignores the window it is given and puts nothing in it; the tests need only the number of
    // calls.
    void embedded_create(WindowBase&) override { ++made; }
};

class WindowedControlTest : public ControlWorldTest {
public:
    void SetUp() override
    {
        ControlWorldTest::SetUp();
        // On the screen, so that the embedded window can be seen there too.
        pf_show_window(w.hwnd, PF_SW_SHOW);
        pump();
    }
    Rect screen_of(HWND h)
    {
        PfRect r;
        EXPECT_TRUE(pf_get_window_rect(h, &r));
        // The native rectangle's right and bottom lie one past the last pixel, while Rect includes
        // its edges: 20 to 220 becomes 20 to 219.
        return Rect(r.left, r.top, r.right - 1, r.bottom - 1);
    }
    Rect control_on_screen(const Control& c)
    {
        PfPoint origin;
        // The origin starts at 0,0, so this gives the screen position of the window's client area,
        // and the control's rectangle is moved by that amount.
        EXPECT_TRUE(pf_client_to_screen(w.hwnd, &origin));
        Rect r = c.outer_rect();
        r.offset_xy(origin.x, origin.y);
        return r;
    }
};

TEST_F(WindowedControlTest, ItsNativeWindowExistsOnlyWhileShown)
{
    Sample c;
    EXPECT_EQ(c.type_get(), CONTROL_TYPE_WINDOWED);
    EXPECT_FALSE(c.focusable());
    c.parent_set(&w);
    c.rect_set(Rect(20, 30, 219, 129));
    EXPECT_EQ(c.embedded_get().hwnd, HWND(0)) << "attached but not shown: no native window";

    PfWndClassA info;
    // The second round shows that the control can be shown again after its native window is gone,
    // when the class has already been registered once.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        c.shown_set(true);
        // Kept in a local because the control's own handle is 0 after hiding, and the old one is
        // still needed to ask whether the window exists.
        const HWND h = c.embedded_get().hwnd;
        ASSERT_NE(h, HWND(0));
        EXPECT_TRUE(pf_get_class_info_a(framework_instance(), WINDOWED_CONTROL_CLASS, &info));
        char16_t name[64] = {};
        ASSERT_GT(pf_get_class_name_w(h, name, 64), 0);
        EXPECT_EQ(std::u16string(name), u"Korvex Windowed Control");
        EXPECT_EQ(pf_get_parent(h), w.hwnd) << "a native child of the control's window";
        EXPECT_TRUE(pf_is_window_visible(h));
        EXPECT_EQ(screen_of(h), control_on_screen(c)) << "over the control";
        EXPECT_EQ(c.made, round) << "the contents are made again with each native window";
        const uint64_t flags = WINDOWED_WINDOW_FLAGS | WINDOW_NEVER_FOCUS | WINDOW_NO_CONTROL_FOCUS;
        // Compares the whole mask, so a single missing flag fails the check.
        EXPECT_EQ(c.embedded_get().flags & flags, flags);
        EXPECT_NE(main_window_get(), &c.embedded_get());

        c.shown_set(false);
        EXPECT_EQ(c.embedded_get().hwnd, HWND(0));
        EXPECT_FALSE(pf_is_window(h)) << "hiding destroys the native window";
    }

    SCOPED_TRACE("moved while shown: the embedded window follows");
    c.shown_set(true);
    c.rect_set(Rect(40, 50, 139, 99));
    EXPECT_EQ(screen_of(c.embedded_get().hwnd), control_on_screen(c));
    // The control keeps no frame of its own around the embedded window.
    EXPECT_EQ(c.inner_rect(), c.outer_rect());
}

TEST_F(WindowedControlTest, HiddenSubcontrolsHideTheEmbeddedWindowWithThem)
{
    Sample c;
    put(c, Rect(20, 30, 219, 129));
    const HWND h = c.embedded_get().hwnd;
    ASSERT_NE(h, HWND(0));
    // Not the same as shown_set(false), which destroys the native window: this only takes it off
    // the screen, and the same handle comes back.
    c.hidden_set(true);
    EXPECT_FALSE(pf_is_window_visible(h));
    EXPECT_EQ(c.embedded_get().hwnd, h) << "hidden, not destroyed";
    c.hidden_set(false);
    EXPECT_TRUE(pf_is_window_visible(h));
}

TEST_F(WindowedControlTest, MinimumHeightIsTheFixedOneOrTheFrames)
{
    Sample c;
    put(c, Rect(20, 30, 219, 129));
    // No fixed height has been set yet, so the frame's total is the answer. Once 77 is set it is
    // returned as it is, with no frame added.
    EXPECT_EQ(c.min_height_get(200), c.embedded_get().frame_height_total());
    c.fixed_height = 77;
    EXPECT_EQ(c.min_height_get(200), 77);
}

TEST_F(WindowedControlTest, TheParentNeverPaintsOverTheEmbeddedWindow)
{
    struct Row {
        const char* note;
        bool shaped;     // the embedded window has a region of its own
        bool framework;  // its frame is drawn by the framework
        int border;      // the native border it is given
    };
    const Row rows[] = {
        {"a plain child: the control less the border", false, false, 0},
        {"a framework frame: the whole control", false, true, 0},
        {"a shaped window: only its shape", true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Sample c;
        // Has to come before put, which shows the control and thereby makes the native window.
        if (row.framework)
            c.embedded_get().frame_mode = 1;
        put(c, Rect(20, 30, 219, 129));
        WindowBase& e = c.embedded_get();
        ASSERT_NE(e.hwnd, HWND(0));
        if (row.shaped) {
            // The left half of the window only.
            HRGN shape = pf_create_rect_rgn(0, 0, 100, 100);
            ASSERT_TRUE(e.region_set(&shape));
        }
        // Covers more than the control on every side. clip_exclude cuts the embedded window out of
        // it, and what is left is what the parent may paint.
        HRGN paint = pf_create_rect_rgn(0, 0, 320, 240);
        c.clip_exclude(paint);
        // Only the plain child leaves its border strip to the parent, so the test points move
        // inward by that width in this one case.
        const int inset = row.framework || row.shaped ? 0 : e.border_width();
        EXPECT_FALSE(pf_pt_in_region(paint, 20 + inset, 80)) << "the left edge is the window's";
        // The shape covers 100 of the control's 200 columns, 20 to 119, so 119 belongs to the
        // window in every row. 129 is the control's last line.
        EXPECT_FALSE(pf_pt_in_region(paint, 119, 129 - inset));
        EXPECT_TRUE(pf_pt_in_region(paint, 19, 30)) << "left of the control the parent paints";
        // Column 150 is inside the control but beyond the shape's last column, 119, so it stays
        // paintable only in the shaped row.
        EXPECT_EQ(pf_pt_in_region(paint, 150, 60), row.shaped) << "outside the shape the parent paints";
        EXPECT_TRUE(pf_pt_in_region(paint, 250, 200)) << "right of and below the control the parent paints";
        // One pixel past the control's last column, 219, and last line, 129, so cutting out one
        // too many would show here.
        EXPECT_TRUE(pf_pt_in_region(paint, 220, 130));
        pf_delete_object(paint);
    }
}

TEST_F(WindowedControlTest, TheFactoryNeverMakesOne)
{
    // The control does report this type number; it is only creation by number that gives null.
    EXPECT_EQ(control_create_by_type(CONTROL_TYPE_WINDOWED), nullptr);
}

} // namespace
} // namespace kx
