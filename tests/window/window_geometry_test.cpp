// A window's rectangles in each coordinate space, its sizing with the
// minimums, and its position text applied and saved, on windows of the
// headless display with one or two monitors.

#include "framework_world.h"

#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "platform/win/pf_win_monitor.h"
#include "system/gdi/kx_screen.h"
#include "system/registry/kx_registry_key.h"
#include "tests/support/test_world.h"
#include "window/kx_position_text.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER;

class GeometryTest : public ::testing::Test {
protected:
    FrameworkWorld world;
    WindowBase keeper; // the main window, so that no close ends a loop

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
        pf_monitors_set(nullptr, 0);
        monitors_read();
    }
};

TEST_F(GeometryTest, RectanglesInEverySpace)
{
    WindowBase w;
    EXPECT_EQ(w.rect_get(), Rect(WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET));
    EXPECT_EQ(w.client_rect_get(), Rect());
    EXPECT_EQ(w.client_origin_get(), Point(0, 0));

    ASSERT_TRUE(w.style_set(k_plain));
    w.rect_set(Rect(100, 50, 499, 349));
    EXPECT_EQ(w.rect_get(), Rect(100, 50, 499, 349)) << "inclusive edges both ways";
    PfRect native;
    ASSERT_TRUE(pf_get_window_rect(w.hwnd, &native));
    EXPECT_EQ(native.right, 500) << "exclusive at the system";
    EXPECT_EQ(w.window_size_rect_get(), Rect(0, 0, 399, 299));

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
    w.min_size_set(WINDOW_RECT_UNSET, 300);
    EXPECT_EQ(w.min_width, 0) << "left unchanged";
    EXPECT_EQ(w.rect_get(), Rect(100, 100, 199, 399)) << "only the height grows";
    w.min_size_set(250, 20000);
    EXPECT_EQ(w.min_height, 1040) << "no larger than the work area";

    // The user's drag: the proposal is raised, left and top stay.
    Rect proposal(300, 300, 309, 309);
    EXPECT_TRUE(w.move_proposal_filter(&proposal));
    EXPECT_EQ(proposal, Rect(300, 300, 549, 1339));
    // The size hint the window manager gets.
    PfMinMaxInfo mmi;
    pf_send_message(w.hwnd, PF_WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.min_track_size.x, 250);
    EXPECT_EQ(mmi.min_track_size.y, 1040);

    Rect small(10, 10, 19, 19);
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
    ASSERT_TRUE(w.position_save(&store, nullptr));
    EXPECT_TRUE(w.destroy(CLOSE_NO_ASK));
    String kept;
    w.position_text_get(&kept);
    EXPECT_STREQ(kept.data, "30,40,529,439") << "kept when the native window went";

    WindowBase again;
    ASSERT_TRUE(again.style_set(k_plain));
    EXPECT_TRUE(again.position_load(&store, "WindowPosition"));
    EXPECT_TRUE(again.position_loaded);
    EXPECT_EQ(again.rect_get(), Rect(30, 40, 529, 439));

    // A value a user broke: no change, and the load says so.
    Var broken;
    broken.set_string(String::from_cstr("max 10,20"));
    store.saving = 1;
    store.value("Broken", broken);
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
    test_world::ConfigFolder settings{"winpos"};
    ASSERT_FALSE(settings.path.empty());
    const char* path = "\\HKCU\\Software\\Korvex Test\\Windows";
    {
        WindowBase w;
        w.position_registry_path = String::from_cstr(path);
        ASSERT_TRUE(w.style_set(k_plain));
        EXPECT_TRUE(w.position_loaded) << "the load was tried, once";
        RegistryKey probe;
        EXPECT_EQ(probe.open_path(path, REGKEY_EXISTING, REGKEY_ACCESS_READ), 0) << "loading never makes the key";
        w.rect_set(Rect(60, 70, 659, 569));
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
    ASSERT_TRUE(unloaded.style_set(k_plain | WINDOW_STYLE_NO_POSITION_LOAD));
    EXPECT_NE(unloaded.rect_get(), Rect(60, 70, 659, 569)) << "the style that skips the load";

    // A path without a root form fails and changes nothing.
    EXPECT_FALSE(again.position_load_registry("Software\\Korvex Test\\Windows", nullptr));
    EXPECT_FALSE(again.position_save_registry("", nullptr));
}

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
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP | WINDOW_STYLE_SHOW));
    w.rect_set(Rect(10, 10, 209, 109));
    PfRect update;
    pf_validate_rect(w.hwnd, nullptr); // what showing it asked for
    w.rect_invalidate_device(Rect(5, 5, 9, 9));
    ASSERT_TRUE(pf_get_update_rect(w.hwnd, &update, false));
    EXPECT_EQ(update, (PfRect{5, 5, 10, 10})) << "inclusive edges, exclusive at the system";
    w.invalidate();
    EXPECT_NE(w.flags2 & WINDOW2_REPAINT_PENDING, 0u);
    ASSERT_TRUE(pf_get_update_rect(w.hwnd, &update, false));
    EXPECT_EQ(update, (PfRect{0, 0, 200, 100}));
    // Until it paints, further requests ask nothing more.
    pf_validate_rect(w.hwnd, nullptr);
    w.invalidate();
    w.rect_invalidate_device(Rect(1, 1, 2, 2));
    EXPECT_FALSE(pf_get_update_rect(w.hwnd, &update, false));
    w.paint();
    EXPECT_EQ(w.flags2 & WINDOW2_REPAINT_PENDING, 0u);
    w.rect_invalidate_device(Rect(150, 50, 400, 400));
    ASSERT_TRUE(pf_get_update_rect(w.hwnd, &update, false));
    EXPECT_EQ(update, (PfRect{150, 50, 200, 100})) << "clipped to the client area";
    // A hidden window asks for nothing.
    pf_validate_rect(w.hwnd, nullptr);
    pf_show_window(w.hwnd, PF_SW_HIDE);
    w.invalidate();
    EXPECT_EQ(w.flags2 & WINDOW2_REPAINT_PENDING, 0u);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(GeometryTest, MonitorsBoundsAndTheMinimisedState)
{
    WindowBase owner;
    ASSERT_TRUE(owner.style_set(k_plain));
    owner.rect_set(Rect(2000, 100, 2599, 499));
    WindowBase owned;
    owned.parent = &owner;
    owner.children.add(&owned);
    ASSERT_TRUE(owned.style_set(k_plain));
    owned.rect_set(Rect(100, 100, 499, 399));

    EXPECT_EQ(owned.placement_bounds(), Rect(1920, 0, 3199, 999)) << "the owner's monitor";
    EXPECT_EQ(owner.placement_bounds(), Rect(1920, 0, 3199, 999));
    EXPECT_EQ(owner.anchor_bounds(Rect(10, 10, 20, 20)), Rect(0, 0, 1919, 1039)) << "the anchor's monitor";
    EXPECT_EQ(owner.anchor_bounds(Rect(9000, 10, 9010, 20)), Rect(1920, 0, 3199, 999)) << "the nearest one";
    EXPECT_EQ(owned.anchor_bounds(Rect(10, 10, 20, 20)), Rect(1920, 0, 3199, 999)) << "an owner decides";

    // Moved to the primary monitor: the window and its owner.
    EXPECT_TRUE(owned.move_to_monitor(0));
    EXPECT_EQ(owned.rect_get(), Rect(100, 100, 499, 399)) << "already there";
    EXPECT_EQ(owner.rect_get(), Rect(1320, 100, 1919, 499)) << "its owner is moved in";
    owner.rect_set(Rect(-900, -50, 2999, 1199));
    EXPECT_TRUE(owner.move_to_monitor(42)) << "an index outside the list: the primary";
    EXPECT_EQ(owner.rect_get(), Rect(0, 0, 1919, 1079));
    WindowBase none;
    EXPECT_FALSE(none.move_to_monitor(0));

    // The minimised state follows the top of the owner chain; a menu
    // window and what it owns never count.
    EXPECT_FALSE(owned.is_minimized());
    owner.flags_set(WINDOW_MINIMIZED);
    EXPECT_TRUE(owned.is_minimized());
    EXPECT_TRUE(owned.any_minimized());
    owned.window_kind = WINDOW_KIND_MENU;
    EXPECT_FALSE(owned.is_minimized());
    EXPECT_TRUE(owned.any_minimized()) << "its owner counts";
    owned.window_kind = WINDOW_KIND_PLAIN;
    owner.window_kind = WINDOW_KIND_MENU;
    EXPECT_FALSE(owned.is_minimized());
    EXPECT_FALSE(owned.any_minimized());
    owner.window_kind = WINDOW_KIND_PLAIN;
    owner.flags_clear(WINDOW_MINIMIZED);
    EXPECT_FALSE(owned.any_minimized());
}

} // namespace
} // namespace kx
