// A window's rectangles in each coordinate space, its sizing with the
// minimums, and its position text applied and saved, on windows of the
// headless display with one or two monitors.

#include "framework_world.h"

#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_clipboard.h"
#include "platform/win/pf_win_monitor.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_gdi.h"
#include "system/gdi/kx_screen.h"
#include "system/registry/kx_registry_key.h"
#include "tests/support/test_world.h"
#include "window/kx_position_text.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// A captioned, sizable window has a frame around its client area, so tests with this style can't
// assume a client size in pixels and read it from the window. Tests that write client sizes as
// plain numbers use WINDOW_STYLE_POPUP instead, where a 200 x 100 window also has a 200 x 100
// client area.
constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER;

// The framework world is built before the main window and destroyed after it. A test's own windows
// are locals of its body, so they are gone before TearDown withdraws the monitors, while keeper
// still exists then. A member added here that owns a window belongs below world for the same
// reason.
class GeometryTest : public ::testing::Test {
protected:
    FrameworkWorld world;
    WindowBase keeper; // the main window, so that no close ends a loop

    // The monitor list has to be in place before keeper gets its native window, and monitors_read
    // must follow pf_monitors_set so that the framework works with the new list. The descriptors
    // have exclusive right and bottom edges, while Rect is inclusive: the two work areas appear in
    // the tests as 0,0,1919,1039 and 1920,0,3199,999.
    void SetUp() override
    {
        // 1920 x 1080 with a 40-pixel bar, and 1280 x 1024 to its right
        // with a 24-pixel bar.
        const PfMonitorDesc two[] = {
            {PfRect{0, 0, 1920, 1080}, PfRect{0, 0, 1920, 1040}, 96, 0, true},
            {PfRect{1920, 0, 3200, 1024}, PfRect{1920, 0, 3200, 1000}, 96, 0, false},
        };
        ASSERT_TRUE(pf_monitors_set(two, 2));
        monitors_read();
        ASSERT_TRUE(keeper.style_set(k_plain));
    }
    void TearDown() override
    {
        // The two monitors are withdrawn and the list is read again, in the order of SetUp, so
        // that a later test does not start with them.
        pf_monitors_set(nullptr, 0);
        monitors_read();
    }
};

TEST_F(GeometryTest, RectanglesInEverySpace)
{
    WindowBase w;
    // Until style_set has made the native window there is nothing to measure: the window rectangle
    // answers with the unset mark on all four edges, the client rectangle with a default Rect, and
    // the client origin with 0,0.
    EXPECT_EQ(w.rect_get(), Rect(WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET));
    EXPECT_EQ(w.client_rect_get(), Rect());
    EXPECT_EQ(w.client_origin_get(), Point(0, 0));

    ASSERT_TRUE(w.style_set(k_plain));
    // Inclusive edges make this 400 x 300: 499 - 100 + 1 across and 349 - 50 + 1 down. The native
    // rectangle of the same window ends at 500, one past the last pixel, so code that passes
    // between Rect and PfRect has to add or take off that one.
    w.rect_set(Rect(100, 50, 499, 349));
    EXPECT_EQ(w.rect_get(), Rect(100, 50, 499, 349)) << "inclusive edges both ways";
    PfRect native;
    ASSERT_TRUE(pf_get_window_rect(w.hwnd, &native));
    EXPECT_EQ(native.right, 500) << "exclusive at the system";
    EXPECT_EQ(w.window_size_rect_get(), Rect(0, 0, 399, 299));

    // The size of the frame is left to the system, so the client area is checked by its relation
    // to the window, and the conversions below use the origin read here rather than fixed numbers.
    const Rect client = w.client_rect_get();
    const Point origin = w.client_origin_get();
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_LT(client.right, 399);
    EXPECT_GT(origin.x, 100) << "the frame lies left of the client area";
    EXPECT_GT(origin.y, 50) << "the caption lies above it";
    EXPECT_EQ(w.client_rect_screen_get(),
              Rect(origin.x, origin.y, origin.x + client.right, origin.y + client.bottom));

    struct Row {
        Point p;
        const char* note;
    };
    for (const Row& r : {Row{{0, 0}, "the corner"}, Row{{-7, 12}, "outside"}, Row{{399, 299}, "the far edge"}}) {
        SCOPED_TRACE(r.note);
        // Each conversion changes p in place and the next one starts from its result, so the order
        // of the steps matters. For -7,12 the client steps go to the origin and back, and the
        // window steps go through 93,62, the corner 100,50 added. Points outside the window are
        // shifted like others and never clamped.
        Point p = r.p;
        w.point_client_to_screen(p);
        EXPECT_EQ(p, Point(r.p.x + origin.x, r.p.y + origin.y));
        w.point_screen_to_client(p);
        EXPECT_EQ(p, r.p);
        w.point_window_to_screen(p);
        EXPECT_EQ(p, Point(r.p.x + 100, r.p.y + 50));
        w.point_from_screen(p);
        EXPECT_EQ(p, r.p);
    }
    // Going from client to window coordinates by way of the screen adds the client origin and
    // takes off the window's corner 100,50, which leaves the thickness of the frame at the left
    // and top. All four edges shift alike, so the size of the rectangle stays.
    Rect r(1, 2, 3, 4);
    w.rect_client_to_screen(r);
    w.rect_screen_to_window(r);
    EXPECT_EQ(r, Rect(1 + origin.x - 100, 2 + origin.y - 50, 3 + origin.x - 100, 4 + origin.y - 50));
    w.rect_window_to_screen(r);
    w.rect_screen_to_client(r);
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
}

TEST_F(GeometryTest, SizingKeepsToTheMinimumsAndTheWorkArea)
{
    // A popup without a sizable frame: the system keeps no least size of
    // its own for it (an overlapped window is at least its caption wide).
    WindowBase w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    struct Row {
        Rect start;
        int32_t width, height;
        Rect expected;
        const char* note;
    };
    // size_set centres the new size in the work area of the monitor the window is on, which is why
    // each row has its own start. The least size is 20 x 10: (1920 - 20) / 2 = 950 and (1040 - 10)
    // / 2 = 515. On the second monitor 400 x 300 starts at 1920 + (1280 - 400) / 2 = 2360 and
    // (1000 - 300) / 2 = 350.
    const Row rows[] = {
        {{10, 10, 409, 309}, 5, 5, {950, 515, 969, 524}, "the least size, centred"},
        {{10, 10, 409, 309}, 5000, 5000, {0, 0, 1919, 1039}, "no larger than the work area"},
        {{2000, 10, 2399, 309}, 400, 300, {2360, 350, 2759, 649}, "centred on its own monitor"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        w.rect_set(r.start);
        w.size_set(r.width, r.height);
        EXPECT_EQ(w.rect_get(), r.expected);
    }

    w.rect_set(Rect(100, 100, 199, 199));
    // WINDOW_RECT_UNSET stands for a dimension to leave as it is. A window smaller than the new
    // minimum grows at once, and from its top left corner: 100 + 300 - 1 = 399 for the bottom. It
    // is not centred again as size_set would do.
    w.min_size_set(WINDOW_RECT_UNSET, 300);
    EXPECT_EQ(w.min_width, 0) << "left unchanged";
    EXPECT_EQ(w.rect_get(), Rect(100, 100, 199, 399)) << "only the height grows";
    w.min_size_set(250, 20000);
    EXPECT_EQ(w.min_height, 1040) << "no larger than the work area";

    // The user's drag: the proposal is raised, left and top stay.
    Rect proposal(300, 300, 309, 309);
    // The minimums are now 250 x 1040, so the 10 x 10 proposal ends at 300 + 250 - 1 = 549 and 300
    // + 1040 - 1 = 1339. That bottom edge lies below the work area: the filter corrects the size
    // and does not fit the place. Its result says whether it changed the proposal.
    EXPECT_TRUE(w.move_proposal_filter(&proposal));
    EXPECT_EQ(proposal, Rect(300, 300, 549, 1339));
    // The size hint the window manager gets.
    PfMinMaxInfo mmi;
    pf_send_message(w.hwnd, PF_WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.min_track_size.x, 250);
    EXPECT_EQ(mmi.min_track_size.y, 1040);

    Rect small(10, 10, 19, 19);
    // The axes are treated separately. The width rises from 10 to 30, while the height of 10 is
    // already above the asked 5 and stays, so a minimum never shrinks a rectangle.
    rect_min_size_apply(small, Size(30, 5));
    EXPECT_EQ(small, Rect(10, 10, 39, 19));
}

TEST_F(GeometryTest, AMaximisedWindowOnlyKeepsTheNewRestoredRectangle)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    w.rect_set(Rect(100, 100, 499, 399));
    w.maximized_set(true, MAXIMIZE_QUIET);
    const Rect maximised = w.rect_get();
    // A rectangle set while the window is maximised goes to the normal rectangle and leaves the
    // shown one alone. It differs from the first one in its place, so a restore that went back to
    // 100,100 would be noticed.
    w.rect_set(Rect(200, 200, 599, 499));
    EXPECT_EQ(w.rect_get(), maximised);
    EXPECT_EQ(w.normal_rect_get(), Rect(200, 200, 599, 499));
    w.maximized_set(false, MAXIMIZE_QUIET);
    EXPECT_EQ(w.rect_get(), Rect(200, 200, 599, 499)) << "restoring uses it";
}

TEST_F(GeometryTest, PositionTextAppliedAndSavedAgain)
{
    struct Row {
        const char* text;
        bool ok;
        Rect normal;
        bool maximized;
        const char* saved;
        const char* note;
    };
    // A position text is an optional state word and four inclusive edges. The words max and left
    // both set WINDOW_MAXIMIZED and are written back as they came; an unknown word is dropped and
    // the numbers still count. In the last row a 300-pixel-wide window right of both monitors is
    // moved to end at 3199, so it starts at 3199 - 299 = 2900.
    const Row rows[] = {
        {"max 10,20,810,620", true, {10, 20, 810, 620}, true, "max 10,20,810,620", "maximised over its normal rectangle"},
        {"left 0,0,99,99", true, {0, 0, 99, 99}, true, "left 0,0,99,99", "left half"},
        {"min 1,2,300,400", true, {1, 2, 300, 400}, false, "1,2,300,400", "unknown word"},
        {"10,20,5,30", false, {500, 500, 899, 799}, false, "500,500,899,799", "inside out: nothing moves"},
        {"", false, {500, 500, 899, 799}, false, "500,500,899,799", "empty: no position"},
        {" 2000, 100, 2399, 399\r\n", true, {2000, 100, 2399, 399}, false, "2000,100,2399,399",
         "on the second monitor, blanks and a line end"},
        {"6000,100,6299,399", true, {2900, 100, 3199, 399}, false, "2900,100,3199,399",
         "a monitor gone: the nearest one"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A window of its own for each row keeps the maximised state of one row out of the next.
        // Its start at 500,500,899,799 is what a refused text has to leave in place, and also what
        // is then saved.
        WindowBase w;
        ASSERT_TRUE(w.style_set(k_plain));
        w.rect_set(Rect(500, 500, 899, 799));
        EXPECT_EQ(w.position_text_apply(r.text), r.ok);
        EXPECT_EQ(w.flag_test(WINDOW_MAXIMIZED), r.maximized);
        EXPECT_EQ(w.normal_rect_get(), r.normal);
        String saved;
        ASSERT_TRUE(w.position_text(&saved));
        EXPECT_STREQ(saved.data, r.saved);
    }
}

TEST_F(GeometryTest, PositionThroughASettingsStoreAndAcrossTheNativeWindow)
{
    NameValueList store;
    WindowBase w;
    EXPECT_FALSE(w.position_save(&store, nullptr)) << "nothing kept, nothing written";
    ASSERT_TRUE(w.style_set(k_plain));
    w.rect_set(Rect(30, 40, 529, 439));
    // A null name stands for "WindowPosition", the name under which the second window loads the
    // value below.
    ASSERT_TRUE(w.position_save(&store, nullptr));
    EXPECT_TRUE(w.destroy(CLOSE_NO_ASK));
    String kept;
    // destroy keeps the position as text before the native window goes, so that it can still be
    // asked for when there is no rectangle left to read.
    w.position_text_get(&kept);
    EXPECT_STREQ(kept.data, "30,40,529,439") << "kept when the native window went";

    WindowBase again;
    ASSERT_TRUE(again.style_set(k_plain));
    // The load applies the text to a window that has already been created and placed, so it moves
    // it, and position_loaded records that it worked.
    EXPECT_TRUE(again.position_load(&store, "WindowPosition"));
    EXPECT_TRUE(again.position_loaded);
    EXPECT_EQ(again.rect_get(), Rect(30, 40, 529, 439));

    // A value a user broke: no change, and the load says so.
    Var broken;
    broken.set_string(String::from_cstr("max 10,20"));
    // The direction of value() depends on this flag: with 1 it writes the given Var into the
    // store, with 0 it fills the Var from it. Without setting it here the broken text might not
    // reach the store.
    store.saving = 1;
    store.value("Broken", broken);
    // Two edges are not a rectangle, so the text is refused as a whole and its max is not applied
    // either. The failed load also clears position_loaded, which the good load before it had set.
    EXPECT_FALSE(again.position_load(&store, "Broken"));
    EXPECT_FALSE(again.position_loaded);
    EXPECT_EQ(again.rect_get(), Rect(30, 40, 529, 439));
    EXPECT_FALSE(again.position_load(&store, "Missing"));
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(GeometryTest, ThePositionKeptInTheRegistryComesBackAtCreation)
{
    // The folder lives as long as the test body, so the windows declared after it are destroyed
    // while its settings still exist.
    test_world::ConfigFolder settings{"winpos"};
    ASSERT_FALSE(settings.path.empty());
    const char* path = "\\HKCU\\Software\\Korvex Test\\Windows";
    {
        WindowBase w;
        w.position_registry_path = String::from_cstr(path);
        // The native window is made here and the stored position is looked up on the way, so
        // position_registry_path has to be set before. On this path position_loaded marks the
        // attempt and not a success: it is true although there is no key yet.
        ASSERT_TRUE(w.style_set(k_plain));
        EXPECT_TRUE(w.position_loaded) << "the load was tried, once";
        // REGKEY_EXISTING opens a key without creating it, so the probe itself can't bring the key
        // into being. The answer is 0 for a key that isn't there and 1 once the close below has
        // written it.
        RegistryKey probe;
        EXPECT_EQ(probe.open_path(path, REGKEY_EXISTING, REGKEY_ACCESS_READ), 0) << "loading never makes the key";
        w.rect_set(Rect(60, 70, 659, 569));
        // The position is written during the close, with the rectangle the window has at that
        // moment. Nothing in the test asks for a save, so the value found afterwards comes from
        // destroy.
        EXPECT_TRUE(w.destroy(CLOSE_ASK));
    }
    RegistryKey key;
    ASSERT_EQ(key.open_path(path, REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    const String stored = key.get_string("WindowPosition", 0);
    EXPECT_STREQ(stored.data, "60,70,659,569") << "saved by the close";

    WindowBase again;
    again.position_registry_path = String::from_cstr(path);
    ASSERT_TRUE(again.style_set(k_plain));
    EXPECT_EQ(again.rect_get(), Rect(60, 70, 659, 569));
    EXPECT_TRUE(again.position_loaded);

    WindowBase unloaded;
    unloaded.position_registry_path = String::from_cstr(path);
    // The path and the stored value are the same as for the window before; the added style is the
    // one difference. The test asks just for a different rectangle, because the default placement
    // that takes its place is not its subject.
    ASSERT_TRUE(unloaded.style_set(k_plain | WINDOW_STYLE_NO_POSITION_LOAD));
    EXPECT_NE(unloaded.rect_get(), Rect(60, 70, 659, 569)) << "the style that skips the load";

    // A path without a root form fails and changes nothing.
    EXPECT_FALSE(again.position_load_registry("Software\\Korvex Test\\Windows", nullptr));
    // An empty path is refused when saving just as a path without a root is when loading, and both
    // report it by returning false.
    EXPECT_FALSE(again.position_save_registry("", nullptr));
}

// The placing is arithmetic on rectangles, so this test does without the fixture, its monitors and
// its windows.
TEST(PopupPlace, BesideTheAnchorInsideTheBounds)
{
    struct Row {
        Rect anchor;
        Size size;
        uint32_t flags;
        Rect expected;
        const char* note;
    };
    const Rect bounds(0, 0, 99, 99);
    // The popup touches the anchor without overlapping it: below an anchor that ends at 30 it
    // starts at 31 and, 30 high, ends at 60. Where neither side has room it may cover the anchor:
    // 60 high below 50 would end at 110, so it moves up by 11 to 40. Flag 1 prefers above or left,
    // 4 places beside, 8 limits the width to the bounds, 32 aligns right edges and 64 centres.
    const Row rows[] = {
        {{10, 20, 30, 30}, {20, 30}, 0, {10, 31, 29, 60}, "below, room enough"},
        {{10, 80, 30, 90}, {20, 30}, 0, {10, 50, 29, 79}, "no room below: above"},
        {{10, 40, 30, 50}, {20, 60}, 0, {10, 40, 29, 99}, "neither: below, moved up into the bounds"},
        {{10, 40, 30, 50}, {20, 30}, 1, {10, 10, 29, 39}, "above first"},
        {{10, 40, 30, 50}, {20, 30}, 32, {11, 51, 30, 80}, "right-aligned"},
        {{10, 40, 30, 50}, {20, 30}, 64, {10, 51, 29, 80}, "centred"},
        {{10, 40, 30, 50}, {20, 30}, 4, {31, 40, 50, 69}, "beside, to the right"},
        {{70, 40, 90, 50}, {20, 30}, 4, {50, 40, 69, 69}, "beside: no room right, left"},
        {{10, 40, 30, 50}, {20, 30}, 1 | 4, {31, 40, 50, 69}, "left first, but no room there: right"},
        {{0, 40, 95, 50}, {20, 30}, 4, {80, 40, 99, 69}, "no room either side: the right, fitted"},
        {{-50, 40, -30, 50}, {200, 30}, 8, {0, 51, 99, 80}, "clipped to the bounds' width"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Rect out;
        EXPECT_EQ(popup_rect_place(out, bounds, r.anchor, r.size, r.flags), r.expected);
    }
}

TEST_F(GeometryTest, RepaintRequestsAreCoalesced)
{
    WindowBase w;
    // The window has to be shown, because a hidden one makes no repaint requests, as the end of
    // the test checks. The style is a popup's, so the client area is the full 200 x 100.
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP | WINDOW_STYLE_SHOW));
    w.rect_set(Rect(10, 10, 209, 109));
    PfRect update;
    w.update(); // paints what showing and sizing asked for
    w.rect_invalidate_device(Rect(5, 5, 9, 9));
    ASSERT_TRUE(pf_get_update_rect(w.hwnd, &update, false));
    EXPECT_EQ(update, (PfRect{5, 5, 10, 10})) << "inclusive edges, exclusive at the system";
    // The small request before does not stand in the way of this one: the update region grows from
    // 5 pixels square to the whole client area, and the pending flag is set.
    w.invalidate();
    EXPECT_NE(w.flags2 & WINDOW2_REPAINT_PENDING, 0u);
    ASSERT_TRUE(pf_get_update_rect(w.hwnd, &update, false));
    EXPECT_EQ(update, (PfRect{0, 0, 200, 100}));
    // Until it paints, further requests ask nothing more.
    pf_validate_rect(w.hwnd, nullptr);
    // Validating emptied the system's update region but left the window's own pending flag set. An
    // update region that stays empty after these two requests therefore shows that the flag held
    // them back.
    w.invalidate();
    w.rect_invalidate_device(Rect(1, 1, 2, 2));
    EXPECT_FALSE(pf_get_update_rect(w.hwnd, &update, false));
    // Painting clears the flag, and from then on requests reach the system again. A paint override
    // that never got as far as clearing it would leave the window without further repaints.
    w.paint();
    EXPECT_EQ(w.flags2 & WINDOW2_REPAINT_PENDING, 0u);
    w.rect_invalidate_device(Rect(150, 50, 400, 400));
    ASSERT_TRUE(pf_get_update_rect(w.hwnd, &update, false));
    EXPECT_EQ(update, (PfRect{150, 50, 200, 100})) << "clipped to the client area";
    // A hidden window asks for nothing.
    pf_validate_rect(w.hwnd, nullptr);
    pf_show_window(w.hwnd, PF_SW_HIDE);
    // The flag must stay clear here. A hidden window gets no paint that would clear it, so a flag
    // set now would still block requests after the window is shown again.
    w.invalidate();
    EXPECT_EQ(w.flags2 & WINDOW2_REPAINT_PENDING, 0u);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Makes owned a window of owner's, before either is shown.
void owned_by(WindowBase& owned, WindowBase& owner)
{
    // The link is kept on both sides and both have to be set: methods of the owned window go up
    // through parent, those of the owner reach down through children. The tests make the link
    // before the owned window gets its native window in style_set.
    owned.parent = &owner;
    owner.children.add(&owned);
}

TEST_F(GeometryTest, MonitorsBoundsAndTheMinimisedState)
{
    WindowBase owner;
    ASSERT_TRUE(owner.style_set(k_plain));
    owner.rect_set(Rect(2000, 100, 2599, 499));
    WindowBase owned;
    owned_by(owned, owner);
    ASSERT_TRUE(owned.style_set(k_plain));
    owned.rect_set(Rect(100, 100, 499, 399));

    // The owned window itself lies on the first monitor. Its bounds are still those of the second,
    // where its owner is, so dialogs open near the window they belong to.
    EXPECT_EQ(owned.placement_bounds(), Rect(1920, 0, 3199, 999)) << "the owner's monitor";
    EXPECT_EQ(owner.placement_bounds(), Rect(1920, 0, 3199, 999));
    // Without an owner the anchor picks the monitor, even when the window is elsewhere, and an
    // anchor off both monitors gets the nearest one. With an owner the anchor no longer matters,
    // as the last of these checks shows.
    EXPECT_EQ(owner.anchor_bounds(Rect(10, 10, 20, 20)), Rect(0, 0, 1919, 1039)) << "the anchor's monitor";
    EXPECT_EQ(owner.anchor_bounds(Rect(9000, 10, 9010, 20)), Rect(1920, 0, 3199, 999)) << "the nearest one";
    EXPECT_EQ(owned.anchor_bounds(Rect(10, 10, 20, 20)), Rect(1920, 0, 3199, 999)) << "an owner decides";

    // Moved to the primary monitor: the window and its owner.
    EXPECT_TRUE(owned.move_to_monitor(0));
    EXPECT_EQ(owned.rect_get(), Rect(100, 100, 499, 399)) << "already there";
    EXPECT_EQ(owner.rect_get(), Rect(1320, 100, 1919, 499)) << "its owner is moved in";
    // This is 3900 x 1250, larger than the monitor both ways, so it is cut to the monitor. The
    // result ends at 1079 and not at 1039: the move uses the whole monitor area and not the work
    // area.
    owner.rect_set(Rect(-900, -50, 2999, 1199));
    EXPECT_TRUE(owner.move_to_monitor(42)) << "an index outside the list: the primary";
    EXPECT_EQ(owner.rect_get(), Rect(0, 0, 1919, 1079));
    WindowBase none;
    EXPECT_FALSE(none.move_to_monitor(0));

    // The minimised state follows the top of the owner chain; a menu
    // window and what it owns never count.
    EXPECT_FALSE(owned.is_minimized());
    // The flag is set directly, without minimising the native window, since both methods go by the
    // flags and kinds along the owner chain. is_minimized asks for the window's own state as its
    // chain gives it, while any_minimized also counts an owner when the window itself is a menu.
    owner.flags_set(WINDOW_MINIMIZED);
    EXPECT_TRUE(owned.is_minimized());
    EXPECT_TRUE(owned.any_minimized());
    owned.window_kind = WINDOW_KIND_MENU;
    EXPECT_FALSE(owned.is_minimized());
    EXPECT_TRUE(owned.any_minimized()) << "its owner counts";
    owned.window_kind = WINDOW_KIND_PLAIN;
    // As a menu the owner is left out although its flag is still set, and the plain window it owns
    // then has nothing minimised above it. Both answers are false, unlike in the case before,
    // where the owned window was the menu.
    owner.window_kind = WINDOW_KIND_MENU;
    EXPECT_FALSE(owned.is_minimized());
    EXPECT_FALSE(owned.any_minimized());
    owner.window_kind = WINDOW_KIND_PLAIN;
    owner.flags_clear(WINDOW_MINIMIZED);
    EXPECT_FALSE(owned.any_minimized());
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The window's own DC drawing at 144 dpi on the 96-dpi screen (1.5 drawing
// units a pixel) and scrolled: its window origin 30,45 in drawing units is
// 20,30 pixels.
class ScaledDc {
public:
    // The window must have the DC before its mapping is set, and the anisotropic mode must come
    // before the extents, because GDI ignores extents set in a fixed mapping mode. A ScaledDc has
    // to be declared after its window, so that it is destroyed first.
    explicit ScaledDc(WindowBase& w) : w_(w), dc_(window_dc_get(w.hwnd))
    {
        w_.hdc_set(dc_);
        w_.mapping_mode_anisotropic();
        w_.mapping_extents_set(Size(96, 96), Size(144, 144));
        w_.window_origin_set(Point(30, 45));
    }
    ~ScaledDc()
    {
        // The window lets go of the DC before it is released, so it never holds a handle that is
        // no longer its own.
        w_.hdc_set(0);
        window_dc_release(w_.hwnd, dc_);
    }
    // A copy would release the same DC a second time, so copying is ruled out.
    ScaledDc(const ScaledDc&) = delete;
    ScaledDc& operator=(const ScaledDc&) = delete;

private:
    WindowBase& w_;
    HDC dc_;
};

// Logical coordinates are client pixels with the scroll origin 20,30 added; drawing coordinates
// are those times 1.5. Client 10,7 is logical 30,37, and 37 x 1.5 = 55.5 becomes 56.
TEST_F(GeometryTest, LogicalAndDrawingSpacesFollowTheScrolledScaledDc)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    w.rect_set(Rect(100, 50, 499, 349));
    ScaledDc dc(w);
    ASSERT_TRUE(w.scaling_get());
    ASSERT_EQ(w.logical_origin_get(), Point(20, 30));
    const Point o = w.client_origin_get();

    struct Row {
        Point client;
        Point logical;
        Point drawing;
        const char* note;
    };
    const Row rows[] = {
        {{0, 0}, {20, 30}, {30, 45}, "the client corner"},
        {{10, 7}, {30, 37}, {45, 56}, "a half rounds away from zero"},
        {{-4, -9}, {16, 21}, {24, 32}, "left of and above the client area"},
        {{399, 299}, {419, 329}, {629, 494}, "far out"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const Point screen(r.client.x + o.x, r.client.y + o.y);
        Point p = screen;
        w.point_screen_to_logical(p);
        EXPECT_EQ(p, r.logical);
        w.point_logical_to_screen(p);
        EXPECT_EQ(p, screen);
        // A drawing unit is finer than a pixel, so rounding on the way out is undone on the way
        // back: 37 becomes 56, and 56 / 1.5 = 37.3 gives 37 again. The opposite trip, starting
        // from a drawing unit, could not promise this.
        w.point_screen_to_drawing(p);
        EXPECT_EQ(p, r.drawing);
        w.point_drawing_to_screen(p);
        EXPECT_EQ(p, screen) << "back within the rounding";
        Point in_window(screen.x - 100, screen.y - 50);
        w.point_window_to_logical(in_window);
        EXPECT_EQ(in_window, r.logical);

        Rect rect(screen.x, screen.y, screen.x + 9, screen.y + 9);
        w.rect_screen_to_logical(rect);
        EXPECT_EQ(rect, Rect(r.logical.x, r.logical.y, r.logical.x + 9, r.logical.y + 9));
        w.rect_logical_to_screen(rect);
        EXPECT_EQ(rect, Rect(screen.x, screen.y, screen.x + 9, screen.y + 9));
        // Just the left and top edges are compared in drawing units. The right and bottom edges
        // are covered by the way back, which has to return all four edges to the pixels they
        // started from.
        w.rect_screen_to_drawing(rect);
        EXPECT_EQ(rect.left, r.drawing.x);
        EXPECT_EQ(rect.top, r.drawing.y);
        w.rect_to_screen_scaled(rect);
        EXPECT_EQ(rect, Rect(screen.x, screen.y, screen.x + 9, screen.y + 9));
    }

    const Rect client = w.client_rect_get();
    EXPECT_EQ(w.client_rect_logical_get(), Rect(20, 30, client.right + 20, client.bottom + 30));
    const Rect drawing = w.client_rect_drawing_get();
    EXPECT_EQ(drawing.left, 30);
    EXPECT_EQ(drawing.top, 45);
    // The client edge is scaled first, rounded to the nearest unit by adding a half, and then the
    // scroll origin of 30 is added. The formula is used because the width of the client area
    // depends on the frame.
    EXPECT_EQ(drawing.right, int(client.right * 1.5 + 0.5) + 30);
    EXPECT_EQ(w.client_height_scaled(), int(w.client_height() * 1.5 + 0.5));
    EXPECT_EQ(w.client_size_get(), Size(client.right + 1, client.bottom + 1));
}

TEST_F(GeometryTest, RepaintRequestsInDrawingAndLogicalCoordinates)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP | WINDOW_STYLE_SHOW));
    w.rect_set(Rect(10, 10, 209, 109));
    w.update(); // paints what showing and sizing asked for
    ScaledDc dc(w);
    struct Row {
        Rect asked;
        bool drawing; // else logical
        PfRect expected;
        const char* note;
    };
    // Drawing requests lose the origin 30,45 and are divided by 1.5. 46,61,76,76 becomes
    // 16,16,46,31, which is 10.7 to 30.7 across and 10.7 to 20.7 down; rounded outwards that is 10
    // to 31 and 10 to 21, and the system's exclusive edges are 32 and 22. Logical requests just
    // lose 20,30, so 30,40 is pixel 10,10.
    const Row rows[] = {
        {{45, 60, 75, 75}, true, {10, 10, 31, 21}, "drawing units on whole pixels"},
        {{46, 61, 76, 76}, true, {10, 10, 32, 22}, "partial pixels: rounded outwards"},
        {{30, 40, 49, 59}, false, {10, 10, 30, 30}, "logical: the scroll origin taken off"},
        {{200, 100, 900, 900}, false, {180, 70, 200, 100}, "clipped to the content area"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The update region collects requests until it is validated, so without this a row would
        // see the rectangles of the rows before it joined to its own.
        pf_validate_rect(w.hwnd, nullptr);
        if (r.drawing)
            w.invalidate_rect(r.asked.left, r.asked.top, r.asked.right, r.asked.bottom);
        else
            w.rect_invalidate(r.asked);
        PfRect update;
        ASSERT_TRUE(pf_get_update_rect(w.hwnd, &update, false));
        EXPECT_EQ(update, r.expected);
    }
}

// Counts the re-layouts it is asked for and takes a bottom bar off its
// content area.
class ContentWindow : public WindowBase {
public:
    int relayouts = 0;
    int adjusts = 0;
    int bottom_bar = 0;
    // The count takes the place of the base method, which is not called, so no re-layout is
    // carried out behind the test's back.
    void relayout_post() override { ++relayouts; }
    void content_rect_adjust(Rect& r) override
    {
        // The hook runs when the content area is worked out and not when the cached one is
        // returned. A count that stays the same between two calls is how the test recognises a
        // cached answer.
        ++adjusts;
        r.bottom -= bottom_bar;
    }
};

TEST_F(GeometryTest, TheContentAreaIsCachedUntilItsClientAreaOrAReservationChanges)
{
    ContentWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    w.rect_set(Rect(10, 10, 209, 109));
    w.relayouts = 0;
    EXPECT_EQ(w.content_rect_get(), Rect(0, 0, 199, 99));
    const int worked = w.adjusts;
    EXPECT_EQ(w.content_rect_get(), Rect(0, 0, 199, 99));
    EXPECT_EQ(w.adjusts, worked) << "cached";

    // The second argument is the id under which the strip is kept. 20 rows at the top move the
    // area's top edge to 20, and a changed reservation asks for one re-layout.
    w.content_rect_reserve(Rect(0, 0, 199, 19), 1);
    EXPECT_EQ(w.relayouts, 1);
    EXPECT_EQ(w.content_rect_get(), Rect(0, 20, 199, 99));
    w.content_rect_reserve(Rect(0, 0, 199, 19), 1);
    EXPECT_EQ(w.relayouts, 1) << "the same rectangle again changes nothing";
    const int before = w.adjusts;
    EXPECT_EQ(w.content_rect_get(), Rect(0, 20, 199, 99));
    EXPECT_EQ(w.adjusts, before) << "still cached";

    w.content_rect_reserve(Rect(180, 0, 199, 99), 2);
    EXPECT_EQ(w.content_rect_get(), Rect(0, 20, 179, 99));
    // The same id replaces the old strip, so the top edge is at 30 and not at 20 + 30. The strip
    // at the right, kept under id 2, is not touched.
    w.content_rect_reserve(Rect(0, 0, 199, 29), 1);
    EXPECT_EQ(w.content_rect_get(), Rect(0, 30, 179, 99)) << "a reservation replaced under its id";
    EXPECT_EQ(w.relayouts, 3);

    w.rect_set(Rect(10, 10, 209, 159));
    EXPECT_EQ(w.content_rect_get(), Rect(0, 30, 179, 149)) << "worked out again for the taller client area";
    w.bottom_bar = 10;
    // The window can't know that bottom_bar has changed, so whoever changes what
    // content_rect_adjust takes off has to mark the area stale. Otherwise the cached bottom of 149
    // would be returned instead of 139.
    w.content_rect_invalidate();
    EXPECT_EQ(w.content_rect_get(), Rect(0, 30, 179, 139)) << "the window's own adjustment";
    // Nothing is marked stale here, so the cache still ends at 139 for now. Taking reservation 2
    // away below makes the area be worked out again, and it is then that the bottom returns to
    // 149.
    w.bottom_bar = 0;

    w.relayouts = 0; // the size change asked for one too
    // No reservation has this id. The cached area and the layout are left alone, so a caller may
    // take away a strip it has perhaps never reserved.
    w.content_rect_unreserve(7);
    EXPECT_EQ(w.relayouts, 0) << "nothing removed, nothing asked";
    w.content_rect_unreserve(2);
    EXPECT_EQ(w.relayouts, 1);
    EXPECT_EQ(w.content_rect_get(), Rect(0, 30, 199, 149));

    // A reservation of the whole client area leaves an inside-out area,
    // which is answered but never cached.
    w.content_rect_reserve(Rect(0, 0, 199, 149), 3);
    const Rect none = w.content_rect_get();
    EXPECT_TRUE(none.left > none.right || none.top > none.bottom);
    const int counted = w.adjusts;
    // The result is not used: the call is made for its effect on the count, which has to rise
    // because an inside-out area is not kept.
    w.content_rect_get();
    EXPECT_EQ(w.adjusts, counted + 1) << "worked out again";
    EXPECT_TRUE(w.content_rect_stale);
    w.content_rect_unreserve(3);
    w.content_rect_unreserve(1);
    EXPECT_EQ(w.content_rect_get(), Rect(0, 0, 199, 149));
    EXPECT_EQ(w.content_rect_logical_get(), Rect(0, 0, 199, 149)) << "no DC: no scroll origin";
}

TEST_F(GeometryTest, FrameSizesAndTheClientSizeSetters)
{
    WindowBase w;
    // The frame mode and the border width are set before style_set, so that the native window is
    // created with them.
    w.frame_mode = 2; // the system draws the frame
    w.own_border_width = 4;
    ASSERT_TRUE(w.style_set(k_plain));
    EXPECT_FALSE(w.framework_frame);
    const int caption = caption_height();
    ASSERT_GT(caption, 0);
    EXPECT_EQ(w.caption_height(), caption);
    EXPECT_EQ(w.border_width(), 4);
    EXPECT_EQ(w.border_height(), 4);
    // The counted frame is a border on each side plus the caption at the top: 2 x 4 = 8 across, 8
    // + caption down. client_size_set adds these to the asked size, so 300 x 200 gives an outer
    // 308 x 208 + caption, and the outer size is what the test compares.
    EXPECT_EQ(w.frame_width_total(), 8);
    EXPECT_EQ(w.frame_top_height(), 4 + caption);
    EXPECT_EQ(w.frame_size_get(), Size(8, 8 + caption));
    EXPECT_EQ(w.menu_bar_height(), 0);

    w.client_size_set(300, 200);
    const Rect outer = w.rect_get();
    EXPECT_EQ(outer.right - outer.left + 1, 308);
    EXPECT_EQ(outer.bottom - outer.top + 1, 208 + caption);
    // This setter measures the native frame instead of adding the counted one, so the client
    // height itself comes out exactly as asked.
    w.client_height_set(150);
    EXPECT_EQ(w.client_height(), 150) << "the real frame decides, not the counted one";
    w.client_size_set_normal(Size(250, 120));
    EXPECT_EQ(w.client_size_get(), Size(250, 120));
    // Minimums are stored for the outer window. A client width of 500 is therefore kept as 508,
    // and a client height of 100 as 108 plus the caption.
    w.min_client_width_set(500);
    EXPECT_EQ(w.min_width, 508);
    w.min_client_height_set(100);
    EXPECT_EQ(w.min_height, 108 + caption);

    WindowBase popup;
    ASSERT_TRUE(popup.style_set(WINDOW_STYLE_POPUP));
    EXPECT_EQ(popup.caption_height(), 0) << "no caption style";
    popup.framework_frame = true;
    EXPECT_FALSE(popup.shadow_shown()) << "a framework frame draws no system shadow";
    EXPECT_EQ(popup.shadow_size_get(), inches_to_pixels_y(0.01));
}

// Adjusts the rectangle the user's drag proposes.
class AdjustingWindow : public WindowBase {
public:
    bool adjust = false;
    Rect wanted;
    // rect_set is called here while move_proposal_filter is running, and then its rectangle ends
    // up in the proposal instead of moving the window.
    void rect_proposal_adjust() override
    {
        if (adjust)
            rect_set(wanted, 0);
    }
};

TEST_F(GeometryTest, ProposalsAndTheFixedRectangle)
{
    AdjustingWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    w.rect_set(Rect(100, 100, 299, 199));
    w.min_size_set(50, 50);

    struct Row {
        bool adjust;
        Rect proposal;
        Rect expected;
        bool changed;
        const char* note;
    };
    // The window's own change comes first and the minimum after it. In the last row the proposal
    // is replaced by the 10 x 10 rectangle at 20,20 and then raised to 50 x 50, which ends at
    // 69,69.
    const Row rows[] = {
        {false, {10, 10, 109, 109}, {10, 10, 109, 109}, false, "large enough: untouched"},
        {false, {10, 10, 19, 19}, {10, 10, 59, 59}, true, "raised to the minimum"},
        {true, {10, 10, 19, 19}, {20, 20, 69, 69}, true, "the window's own change lands in the proposal"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        w.adjust = r.adjust;
        w.wanted = Rect(20, 20, 29, 29);
        Rect proposal = r.proposal;
        EXPECT_EQ(w.move_proposal_filter(&proposal), r.changed);
        EXPECT_EQ(proposal, r.expected);
        // The capture lasts no longer than the filter call. A pointer left behind would refer to a
        // proposal that is gone and would keep later rect_set calls from reaching the window.
        EXPECT_EQ(w.rect_capture, nullptr);
        EXPECT_EQ(w.rect_get(), Rect(100, 100, 299, 199)) << "the window itself stays";
    }

    // Fixing moves the window and from then on overrules other sources: sizes are ignored,
    // position texts refused, and a dragged proposal is replaced by the fixed rectangle whatever
    // it was. The largest tracking rectangle is the same one.
    w.fixed_rect_set(Rect(300, 300, 499, 449));
    EXPECT_EQ(w.rect_get(), Rect(300, 300, 499, 449));
    EXPECT_TRUE(w.flag_test(WINDOW_FIXED_SIZE));
    w.size_set(100, 100);
    EXPECT_EQ(w.rect_get(), Rect(300, 300, 499, 449)) << "a fixed window ignores size requests";
    EXPECT_FALSE(w.position_text_apply("10,10,109,109"));
    Rect proposal(0, 0, 9, 9);
    EXPECT_TRUE(w.move_proposal_filter(&proposal));
    EXPECT_EQ(proposal, Rect(300, 300, 499, 449));
    Rect track;
    EXPECT_TRUE(w.max_track_rect_get(&track));
    EXPECT_EQ(track, Rect(300, 300, 499, 449));
    w.fixed_rect_set_xywh(50, 60, 200, 100);
    EXPECT_EQ(w.rect_get(), Rect(50, 60, 249, 159)) << "only its own fixing moves it";
    EXPECT_EQ(w.fixed_rect, Rect(50, 60, 249, 159));
}

// A window that the frame lets grow and shrink.
class SizableWindow : public WindowBase {
public:
    // The base class does not allow it for a plain popup, as the last part of the test shows, so
    // the sizing itself needs this override.
    bool enlarge_allowed() override { return true; }
};

// The fraction is taken of the current size and applied to each side: 200 x 100 by 0.05 gains 10
// left and right and 5 at top and bottom. At the right edge 100 x 100 would reach 1924, so the
// grown window is shifted left by 5 to 1810. Growing and then shrinking does not return to the
// start, as the size has changed in between.
TEST_F(GeometryTest, EnlargeAndShrinkByAFraction)
{
    SizableWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    w.rect_set(Rect(100, 100, 299, 199));
    w.resize_by_fraction(0.05);
    EXPECT_EQ(w.rect_get(), Rect(90, 95, 309, 204)) << "a twentieth of the size on every side";
    w.rect_set(Rect(1820, 100, 1919, 199));
    w.resize_by_fraction(0.05);
    EXPECT_EQ(w.rect_get(), Rect(1810, 95, 1919, 204)) << "kept inside the work area";
    w.resize_by_fraction(-0.05);
    EXPECT_EQ(w.rect_get(), Rect(1816, 101, 1913, 198)) << "110 x 110: 5.5 rounds to 6";

    // The window is 12 x 6 with no minimum set. However often it is shrunk, inclusive edges that
    // do not cross mean that at least one pixel is left each way.
    w.rect_set(Rect(100, 100, 111, 105));
    for (int i = 0; i < 40; ++i)
        w.resize_by_fraction(-0.05);
    const Rect shrunk = w.rect_get();
    EXPECT_LE(shrunk.left, shrunk.right) << "edges meet, never cross";
    EXPECT_LE(shrunk.top, shrunk.bottom);

    WindowBase fixed_frame;
    ASSERT_TRUE(fixed_frame.style_set(WINDOW_STYLE_POPUP));
    fixed_frame.rect_set(Rect(100, 100, 299, 199));
    fixed_frame.resize_by_fraction(0.05);
    EXPECT_EQ(fixed_frame.rect_get(), Rect(100, 100, 299, 199)) << "not while the frame forbids it";
}

// Covers how the kind of frame follows from the style, the frame mode and the border width, and
// who owns a region handle. region_get hands out a region the caller has to delete; region_set
// takes one over and sets the caller's handle to 0.
TEST_F(GeometryTest, RegionsAndTheFrameKind)
{
    WindowBase none;
    EXPECT_EQ(none.frame_kind_get(), 0u) << "no native window";
    EXPECT_EQ(none.frame_kind, 0u) << "and nothing kept";
    EXPECT_EQ(none.region_get(), HRGN(0));

    struct Row {
        uint32_t style;
        uint8_t frame_mode;
        uint32_t kind;
        const char* note;
    };
    const Row rows[] = {
        {WINDOW_STYLE_POPUP, 2, FRAME_KIND_BORDERLESS, "no border"},
        {WINDOW_STYLE_POPUP | WINDOW_STYLE_BORDER, 2, FRAME_KIND_SYSTEM, "the system's frame"},
        {WINDOW_STYLE_POPUP | WINDOW_STYLE_BORDER, 1, FRAME_KIND_FRAMEWORK, "the framework's frame"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        WindowBase w;
        w.frame_mode = r.frame_mode;
        ASSERT_TRUE(w.style_set(r.style));
        EXPECT_EQ(w.frame_kind_get(), r.kind);
        // A borderless window stays so; the other kinds are worked out
        // again, and so become borderless once the border goes.
        w.own_border_width = r.kind == FRAME_KIND_BORDERLESS ? 3 : 0;
        EXPECT_EQ(w.frame_kind_compute(), FRAME_KIND_BORDERLESS);
        // The border is back, yet the kind stays borderless, because borderless was worked out
        // just before and is not left again by computing. The system and framework kinds have no
        // such hold, which is why a border of 0 could change them.
        w.own_border_width = 3;
        EXPECT_EQ(w.frame_kind_compute(), FRAME_KIND_BORDERLESS);
    }

    WindowBase w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    w.rect_set(Rect(10, 10, 209, 109));
    ASSERT_EQ(w.frame_kind_get(), FRAME_KIND_BORDERLESS);
    w.shape_update();
    HRGN shape = w.region_get();
    HRGN whole = region_create_size(200, 100);
    EXPECT_TRUE(region_equal(shape, whole)) << "a borderless window's shape is its rectangle";
    pf_delete_object(shape);
    pf_delete_object(whole);

    HRGN corner = region_create_rect(Rect(0, 0, 49, 49));
    EXPECT_TRUE(w.region_set(&corner));
    EXPECT_EQ(corner, HRGN(0)) << "the window owns it now";
    // The first handle went to the window, so an identical region has to be made for the
    // comparison. It then serves a second time, to show that a shape equal to the current one is
    // still taken over and must not be deleted by the caller.
    HRGN again = region_create_rect(Rect(0, 0, 49, 49));
    shape = w.region_get();
    EXPECT_TRUE(region_equal(shape, again));
    pf_delete_object(shape);
    EXPECT_TRUE(w.region_set(&again)) << "an equal shape";
    EXPECT_EQ(again, HRGN(0)) << "taken all the same";
    HRGN null_region = 0;
    EXPECT_FALSE(w.region_set(&null_region));

    // The full region is larger than the window and is marked by region_full. Setting an ordinary
    // region afterwards clears the mark, so the two cannot be mixed up.
    w.region_full_set();
    EXPECT_TRUE(w.region_full);
    shape = w.region_get();
    Rect box;
    ASSERT_TRUE(region_box(shape, box));
    EXPECT_EQ(box, Rect(0, 0, 8191, 4095));
    pf_delete_object(shape);
    HRGN small = region_create_rect(Rect(0, 0, 9, 9));
    EXPECT_TRUE(w.region_set(&small));
    EXPECT_FALSE(w.region_full);
}

TEST_F(GeometryTest, MonitorIndexAndKeepingOnScreen)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    struct Row {
        Rect at;
        int monitor;
        Rect kept;
        const char* note;
    };
    // The monitor is the one with the larger share of the window: of 301 columns from 1700 to
    // 2000, 220 lie on the first and 81 on the second. Keeping it on screen moves it without
    // resizing, so it ends at 1919 and starts at 1919 - 300 = 1619.
    const Row rows[] = {
        {{-300, 100, 99, 399}, 0, {0, 100, 399, 399}, "partly off the left edge"},
        {{2000, 100, 2399, 399}, 1, {2000, 100, 2399, 399}, "inside the second monitor"},
        {{9000, 100, 9399, 399}, 1, {2800, 100, 3199, 399}, "off every monitor: the nearest"},
        {{1700, 100, 2000, 399}, 0, {1619, 100, 1919, 399}, "most of it on the first"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        w.rect_set(r.at);
        EXPECT_EQ(w.monitor_index_get(), r.monitor);
        w.keep_on_screen();
        EXPECT_EQ(w.rect_get(), r.kept);
    }
    EXPECT_EQ(w.monitor_area_get(), Rect(0, 0, 1919, 1079));
    EXPECT_EQ(w.work_area_size_get(), Size(1920, 1040));
    WindowBase none;
    EXPECT_EQ(none.monitor_index_get(), 0) << "the primary without a window";
}

// Counts what a size change and enabling call on it.
class SizeProbeWindow : public WindowBase {
public:
    int sizes = 0;
    int frame_redraws = 0;
    void on_size(int32_t width, int32_t height) override
    {
        ++sizes;
        // The base method has to run as well, because marking the content area stale is its work
        // and the test checks for it.
        WindowBase::on_size(width, height);
    }
    void frame_redraw_post() override { ++frame_redraws; }
};

TEST_F(GeometryTest, SizeNotificationNativeStyleAndEnabling)
{
    SizeProbeWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    w.rect_set(Rect(10, 10, 109, 59));
    w.sizes = 0;
    // Fills the cache, so that the stale mark checked after size_notify comes from that call and
    // not from the sizing before it.
    w.content_rect_get();
    w.size_notify();
    EXPECT_EQ(w.sizes, 1);
    EXPECT_TRUE(w.content_rect_stale) << "the default marks the content area stale";
    // With inclusive edges a bottom one above the top means a height of 0.
    w.rect_set(Rect(10, 10, 109, 9)); // no height
    w.sizes = 0;
    w.size_notify();
    EXPECT_EQ(w.sizes, 0) << "a client area 0 pixels high calls nothing";
    w.flags_set(WINDOW_MINIMIZED);
    // The size handed over is a valid one, so the minimised flag is what keeps on_size from being
    // called.
    w.size_apply(100, 50);
    EXPECT_EQ(w.sizes, 0) << "nothing while minimised";
    w.flags_clear(WINDOW_MINIMIZED);

    EXPECT_NE(w.native_style_get() & PF_WS_POPUP, 0u);
    EXPECT_FALSE(w.is_disabled());
    // The disabled state is kept in the native style and read from there, so setting the bit by
    // hand is enough for is_disabled. Enabling then is a real change and asks for a frame repaint,
    // while enabling a second time asks for none.
    w.native_style_set(w.native_style_get() | PF_WS_DISABLED);
    EXPECT_TRUE(w.is_disabled());
    int redraws = w.frame_redraws;
    w.disabled_set(false);
    EXPECT_FALSE(w.is_disabled());
    EXPECT_GT(w.frame_redraws, redraws);
    redraws = w.frame_redraws;
    w.disabled_set(false);
    EXPECT_EQ(w.frame_redraws, redraws) << "no change, no repaint";

    WindowBase modal;
    owned_by(modal, w);
    ASSERT_TRUE(modal.style_set(WINDOW_STYLE_POPUP));
    // Called on the modal window, this acts on its owner. The pair of calls has to be balanced, or
    // the owner would stay disabled after the modal window has gone.
    modal.owner_disabled_set(true);
    EXPECT_TRUE(w.is_disabled()) << "the owner is disabled while it is open";
    modal.owner_disabled_set(false);
    EXPECT_FALSE(w.is_disabled());
    EXPECT_TRUE(modal.destroy(CLOSE_NO_ASK));
}

TEST_F(GeometryTest, AModalWindowsPositionStaysOnItsOwnersMonitor)
{
    WindowBase owner;
    ASSERT_TRUE(owner.style_set(k_plain));
    owner.rect_set(Rect(2000, 100, 2599, 499));
    WindowBase modal;
    owned_by(modal, owner);
    ASSERT_TRUE(modal.style_set(k_plain | WINDOW_STYLE_MODAL));
    ASSERT_TRUE(modal.is_modal_child());
    EXPECT_FALSE(owner.is_modal_child());
    // The text names a place on the first monitor, but the owner is on the second. The 300 x 200
    // window is shifted to the nearest place in the owner's work area, 1920 to 2219 across, and
    // keeps its top at 10.
    EXPECT_TRUE(modal.position_text_apply("10,10,309,209"));
    EXPECT_EQ(modal.rect_get(), Rect(1920, 10, 2219, 209)) << "fitted into the owner's work area";
    EXPECT_FALSE(modal.native_iconic());
    EXPECT_TRUE(modal.destroy(CLOSE_NO_ASK));
    EXPECT_FALSE(owner.is_disabled()) << "enabled again when it closes";
}

// Counts the clipboard changes it hears of.
class ClipboardWindow : public WindowBase {
public:
    int updates = 0;
    void on_clipboard_update() override { ++updates; }
};

TEST_F(GeometryTest, AListeningWindowHearsOfClipboardChanges)
{
    ClipboardWindow w;
    EXPECT_FALSE(w.clipboard_listen()) << "no native window";
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    ASSERT_TRUE(w.clipboard_listen());
    // Emptying the clipboard is the change to be heard of, and the clipboard has to be open for
    // it. Opening and closing alone add nothing to the count, which ends at 1.
    ASSERT_TRUE(pf_open_clipboard(w.hwnd));
    pf_empty_clipboard();
    pf_close_clipboard();
    PfMsg m;
    // The notification arrives as a message, so it isn't counted until the queue is run. The limit
    // ends the loop even if a message keeps coming back, as a paint message does until its window
    // is validated.
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        pf_dispatch_message(&m);
    EXPECT_EQ(w.updates, 1);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The shipped settings, with a control font of 9 points: one unit is 12
// pixels at 96 dpi.
void shipped_settings()
{
    setting_define_all();
    settings_reset_all();
    // The font size is written after the reset, which would otherwise replace it. 9 points at 96
    // dpi are 9 x 96 / 72 = 12 pixels.
    setting_write(SETTING_ID_CONTROL_FONT_SIZE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(9.0));
}

// A 300 x 200 request at a point.
void request_at(PlacementRequest& p, int x, int y)
{
    p.mode = PLACEMENT_AT;
    // Both corners are the same point, since the size of the window comes from width and height
    // and not from this rectangle.
    p.rect = Rect(x, y, x, y);
    p.width = 300;
    p.height = 200;
}

// A 300 x 200 request beside an anchor rectangle.
void request_beside(PlacementRequest& p, const Rect& anchor)
{
    // Unlike request_at, this sets no mode itself and relies on rect_set to choose it.
    p.rect_set(anchor);
    p.width = 300;
    p.height = 200;
}

TEST_F(GeometryTest, PlacementRequestModes)
{
    shipped_settings();
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain | WINDOW_STYLE_NO_POSITION_LOAD));
    w.rect_set(Rect(100, 100, 499, 399)); // on the first monitor: bounds 0,0,1919,1039

    struct Row {
        void (*set)(PlacementRequest&, WindowBase&);
        Rect expected;
        const char* note;
    };
    const Rect untouched(-1, -1, -1, -1);
    // Centring halves each value by itself: 1919 / 2 = 959, less half of 400, gives 759, one less
    // than (1920 - 400) / 2. For 5000 the width is first cut to 1920, and 959 - 960 = -1 is then
    // moved to 0. The anchor at 2100,900 has no room below on its monitor, as 920 + 200 passes
    // 1000, so the window goes above it, to 700.
    const Row rows[] = {
        {[](PlacementRequest& p, WindowBase&) { p.size_set(Size(400, 300)); }, {759, 369, 1158, 668},
         "pixels, centred by integer halves"},
        {[](PlacementRequest& p, WindowBase&) {
             p.size_set(Size(400, 300));
             p.max_width = 200;
         },
         {859, 369, 1058, 668}, "lowered to the limit"},
        {[](PlacementRequest& p, WindowBase& w) {
             p.size_set(Size(400, 300));
             w.min_width = 600;
         },
         {659, 369, 1258, 668}, "raised to the window's minimum"},
        {[](PlacementRequest& p, WindowBase&) { p.size_set(Size(5000, 300)); }, {0, 369, 1919, 668},
         "no wider than the work area"},
        {[](PlacementRequest& p, WindowBase&) { p.fraction_set(0.5); }, {479, 259, 1438, 778}, "half the work area"},
        {[](PlacementRequest& p, WindowBase&) { request_at(p, 100, 100); }, {100, 100, 399, 299}, "at a corner"},
        {[](PlacementRequest& p, WindowBase&) { request_at(p, 1800, 1000); }, {1620, 840, 1919, 1039},
         "at a corner, fitted"},
        {[](PlacementRequest& p, WindowBase&) { request_beside(p, Rect(100, 100, 199, 119)); }, {100, 120, 399, 319},
         "below the anchor"},
        {[](PlacementRequest& p, WindowBase&) {
             request_beside(p, Rect(100, 500, 199, 519));
             p.prefer_above = 1;
         },
         {100, 300, 399, 499}, "above the anchor first"},
        {[](PlacementRequest& p, WindowBase&) { request_beside(p, Rect(2100, 900, 2199, 919)); },
         {2100, 700, 2399, 899}, "beside an anchor on the second monitor: its work area"},
        {[](PlacementRequest& p, WindowBase&) { p.text_set("max 2000,100,2399,399"); }, {1520, 100, 1919, 399},
         "a position text, state left aside, fitted into the window's bounds"},
        {[](PlacementRequest& p, WindowBase&) { p.text_set("10,20,5,30"); }, untouched,
         "an inside-out text leaves the rectangle"},
        {[](PlacementRequest& p, WindowBase&) { p.mode = PLACEMENT_NONE; }, untouched, "no request"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // One row raises the minimum width to 600 and the rows share the window, so it is cleared
        // before each.
        w.min_width = 0;
        PlacementRequest p;
        p.init();
        r.set(p, w);
        // The rectangle starts with a value that no placement gives, so a request that computes
        // nothing can be told from one that does.
        Rect out = untouched;
        p.compute(&out, &w);
        EXPECT_EQ(out, r.expected);
    }
    w.min_width = 0;

    // Text units: characters of the control font across, control-font
    // sizes down.
    PlacementRequest units;
    units.init();
    // The width of a character depends on the font, so the widths are compared with each other:
    // twice the characters must give twice the pixels, give or take one for rounding.
    units.text_units_set(40, 10);
    Rect narrow;
    units.compute(&narrow, &w);
    units.text_units_set(80, 10);
    Rect wide;
    units.compute(&wide, &w);
    EXPECT_EQ(narrow.bottom - narrow.top + 1, 120) << "10 units of 12 pixels";
    EXPECT_GT(narrow.right - narrow.left + 1, 40) << "a character is wider than a pixel";
    EXPECT_NEAR(wide.right - wide.left + 1, 2 * (narrow.right - narrow.left + 1), 1);

    PlacementRequest p;
    p.init();
    EXPECT_EQ(p.width, screen_width() / 2);
    EXPECT_EQ(p.height, screen_height() / 2);
    EXPECT_FALSE(p.text_set(""));
    EXPECT_EQ(p.mode, PLACEMENT_NONE) << "an empty text changes nothing";
    struct Explicit {
        uint32_t mode;
        bool explicit_size;
    };
    for (const Explicit& e : {Explicit{0, false}, Explicit{1, true}, Explicit{2, false}, Explicit{3, true},
                              Explicit{4, true}, Explicit{5, false}, Explicit{6, false}}) {
        p.mode = e.mode;
        EXPECT_EQ(p.has_explicit_size(), e.explicit_size) << e.mode;
    }
    // The request is dropped and the window keeps its initial fraction mode. A width of 60 is
    // above the limit and switches to text units.
    w.size_request_set(1.0, 19.0);
    EXPECT_EQ(w.placement.mode, PLACEMENT_FRACTION) << "a width of 1.0 or less is ignored";
    w.size_request_set(60, 19.0);
    EXPECT_EQ(w.placement.mode, PLACEMENT_TEXT_UNITS);
    w.size_fraction_pair_set();
    EXPECT_EQ(w.placement.fx, 0.7);
    EXPECT_EQ(w.placement.fy, 0.9);
}

TEST_F(GeometryTest, TheDefaultPlacementSavesAnEmptyPosition)
{
    // A screen smaller than 1280 x 1024: the fraction is of 1280 x 1024,
    // then fitted.
    shipped_settings();
    // Takes the place of the two monitors from SetUp for this test; TearDown withdraws it like the
    // others.
    const PfMonitorDesc small[] = {{PfRect{0, 0, 1024, 768}, PfRect{0, 0, 1024, 768}, 96, 0, true}};
    ASSERT_TRUE(pf_monitors_set(small, 1));
    monitors_read();

    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    // The default is half of 1280 x 1024, 640 x 512, and not half of the real screen. On 1024 x
    // 768 this leaves 384 columns and 256 rows, so the window starts at 192,128.
    EXPECT_EQ(w.rect_get(), Rect(192, 128, 831, 639)) << "640 x 512, centred";
    EXPECT_TRUE(w.at_default_position());

    NameValueList store;
    // Saving succeeds and writes an entry with an empty text. Loading it later counts as a
    // failure, so a window without a stored place gets the default worked out for the screen it
    // then finds.
    ASSERT_TRUE(w.position_save(&store, nullptr));
    Var saved;
    store.saving = 0;
    ASSERT_TRUE(store.value("WindowPosition", saved));
    EXPECT_EQ(saved.as_string().length, 0) << "the default placement keeps no position";

    WindowBase other;
    ASSERT_TRUE(other.style_set(k_plain));
    EXPECT_FALSE(other.position_exchange(&store, nullptr)) << "loading an empty value fails";
    EXPECT_EQ(other.rect_get(), Rect(192, 128, 831, 639)) << "and the default placement stays";

    w.rect_set(Rect(10, 10, 409, 309));
    EXPECT_FALSE(w.at_default_position());
    store.saving = 1;
    // position_exchange saves or loads depending on the store's saving flag, so the same call
    // serves both windows, first with 1 and then with 0.
    ASSERT_TRUE(w.position_exchange(&store, nullptr));
    store.saving = 0;
    ASSERT_TRUE(store.value("WindowPosition", saved));
    EXPECT_STREQ(saved.as_string().data, "10,10,409,309");
    EXPECT_TRUE(other.position_exchange(&store, nullptr));
    EXPECT_EQ(other.rect_get(), Rect(10, 10, 409, 309));

    // "Default position" puts it back.
    w.position_default_apply();
    EXPECT_EQ(w.rect_get(), Rect(192, 128, 831, 639));
    EXPECT_TRUE(w.at_default_position());

    // A text that cannot be applied turns for good into 104 characters by
    // 24 control-font sizes.
    WindowBase texted;
    // text_set refuses just an empty text and accepts this one unread. That it holds no rectangle
    // shows when the window is created, and the request is then rewritten, mode included.
    ASSERT_TRUE(texted.placement.text_set("no numbers here"));
    ASSERT_TRUE(texted.style_set(k_plain));
    EXPECT_EQ(texted.placement.mode, PLACEMENT_TEXT_UNITS);
    EXPECT_EQ(texted.placement.fx, 104);
    EXPECT_EQ(texted.placement.fy, 24);
    const Rect r = texted.rect_get();
    EXPECT_EQ(r.bottom - r.top + 1, 288) << "24 units of 12 pixels";
    // The width depends on the font, so the test compares the margins at the left and right, which
    // may differ by one pixel.
    EXPECT_NEAR(r.left, 1023 - r.right, 1) << "centred";
    EXPECT_TRUE(texted.at_default_position());

    // A good text is applied as it is, its state included.
    WindowBase kept;
    ASSERT_TRUE(kept.placement.text_set("20,30,419,329"));
    ASSERT_TRUE(kept.style_set(k_plain));
    EXPECT_EQ(kept.rect_get(), Rect(20, 30, 419, 329));
    EXPECT_EQ(kept.placement.mode, PLACEMENT_TEXT);

    // Maximised after placing.
    WindowBase maximised;
    maximised.placement.size_set(Size(300, 200));
    // The size request is used first and the maximising follows it, so the window has a normal
    // rectangle to go back to.
    maximised.placement.maximize_after = 1;
    ASSERT_TRUE(maximised.style_set(k_plain));
    EXPECT_TRUE(maximised.flag_test(WINDOW_MAXIMIZED));
}

} // namespace
} // namespace kx
