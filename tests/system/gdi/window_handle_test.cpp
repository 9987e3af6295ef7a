// The window wrappers on the headless window layer: inclusive rectangles,
// a minimised window answering its restored rectangle, show states,
// styles, text through code pages, relations and filters, dialog items and
// the crash dialog's two, drop targets, the frame's rendering policy, edit
// margins, and the neutral answers for a null window.

#include "system/gdi/kx_window_handle.h"

#include "core/text/kx_codepage.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/ole/pf_com.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_drag_drop.h"
#include "platform/win/pf_win_dwm.h"
#include "platform/win/pf_win_monitor.h"
#include "platform/win/pf_win_paint.h"
#include "platform/runtime/pf_error.h"
#include "system/gdi/kx_gdi.h"
#include "system/gdi/kx_screen.h"
#include "tests/system/gdi/gdi_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using gditest::sent;

// The tests create windows on the headless layer, act on them through the wrappers and check the
// effect with raw pf_ calls or with the messages recorded in sent(). Raw rectangles are exclusive
// and wrapper rectangles inclusive, so comparing the two shows the conversion in both directions.
// The main window handle and the OLE count outlive a single test, and the fixture's teardown
// resets both before the base class cleans up.
class WindowHandle : public gditest::WindowFixture {
protected:
    void TearDown() override
    {
        // OLE initialisation is counted, so it is undone until the count reaches zero, also when a
        // test stopped early on a failed assertion.
        while (pf_ole_thread_count() > 0)
            pf_ole_uninitialize();
        main_window_handle_set(0);
        gditest::WindowFixture::TearDown();
    }
};

TEST_F(WindowHandle, RectanglesAreInclusive)
{
    const HWND top = make(PF_WS_POPUP, 0, 10, 20, 300, 200);
    Rect r;
    ASSERT_TRUE(window_rect(top, r));
    // The last column is 10 + 300 - 1 = 309 and the last row 20 + 200 - 1 = 219.
    EXPECT_EQ(r, Rect(10, 20, 309, 219));
    ASSERT_TRUE(window_client_rect(top, r));
    EXPECT_EQ(r, Rect(0, 0, 299, 199));
    Point origin;
    ASSERT_TRUE(window_client_origin(top, origin));
    EXPECT_EQ(origin, Point(10, 20));
    // A top-level window has no parent to count from, so this equals its screen rectangle.
    ASSERT_TRUE(window_rect_in_parent(top, r));
    EXPECT_EQ(r, Rect(10, 20, 309, 219));

    const HWND child = make(PF_WS_CHILD | PF_WS_VISIBLE, top, 5, 6, 50, 40);
    ASSERT_TRUE(window_rect(child, r));
    // The popup has no frame, so the child starts at 10 + 5 = 15 and 20 + 6 = 26 on the screen and
    // ends at 15 + 50 - 1 = 64 and 26 + 40 - 1 = 65. In the parent's coordinates it stays at 5,6.
    EXPECT_EQ(r, Rect(15, 26, 64, 65));
    ASSERT_TRUE(window_rect_in_parent(child, r));
    EXPECT_EQ(r, Rect(5, 6, 54, 45));

    // Moving takes the inclusive rectangle: 100 x 50 pixels.
    ASSERT_TRUE(window_move(top, Rect(100, 100, 199, 149)));
    PfRect raw;
    pf_get_window_rect(top, &raw);
    EXPECT_EQ(raw, (PfRect{100, 100, 200, 150}));
    ASSERT_TRUE(window_rect(top, r));
    EXPECT_EQ(r, Rect(100, 100, 199, 149));
}

TEST_F(WindowHandle, MinimisedWindowsAnswerTheirRestoredRectangle)
{
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 0, 40, 50, 400, 300);
    window_minimize(w, true);
    ASSERT_TRUE(window_is_minimized(w));
    // The layer parks a minimised window far off the screen. The raw value is checked first to
    // show that window_rect does not simply pass it on.
    PfRect parked;
    pf_get_window_rect(w, &parked);
    EXPECT_EQ(parked.left, -32000);
    Rect r;
    ASSERT_TRUE(window_rect(w, r));
    EXPECT_EQ(r, Rect(40, 50, 439, 349));
    // A move of a minimised window goes to its restored rectangle.
    ASSERT_TRUE(window_move(w, Rect(0, 0, 199, 99)));
    EXPECT_TRUE(window_is_minimized(w));
    ASSERT_TRUE(window_restored_rect(w, r));
    EXPECT_EQ(r, Rect(0, 0, 199, 99));
    window_minimize(w, false);
    EXPECT_FALSE(window_is_minimized(w));
    // Once restored, the window appears where it was moved to while minimised, not at its first
    // place.
    ASSERT_TRUE(window_rect(w, r));
    EXPECT_EQ(r, Rect(0, 0, 199, 99));
}

TEST_F(WindowHandle, RestoredRectangleOfAHiddenWindowLeavesItHidden)
{
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW, 0, 40, 50, 400, 300);
    // The new rectangle takes effect at once, without the window being shown.
    ASSERT_TRUE(window_set_restored_rect(w, Rect(1, 2, 300, 200)));
    EXPECT_FALSE(window_is_visible(w));
    Rect r;
    ASSERT_TRUE(window_rect(w, r));
    EXPECT_EQ(r, Rect(1, 2, 300, 200));
}

TEST_F(WindowHandle, ShowStates)
{
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW, 0, 40, 50, 400, 300);
    EXPECT_FALSE(window_is_visible(w));
    // Shows the window without giving up a maximised state. Here there is none, so it appears at
    // normal size; after the hide further down it comes back maximised.
    window_show_keep_max(w);
    EXPECT_TRUE(window_is_visible(w));
    EXPECT_FALSE(window_is_maximized(w));
    EXPECT_TRUE(window_set_maximized(w, true));
    EXPECT_TRUE(window_is_maximized(w));
    // The answer tells whether the window is in the wanted state, not whether anything changed.
    EXPECT_TRUE(window_set_maximized(w, true)); // already
    window_show(w, PF_SW_HIDE);
    window_show_keep_max(w);
    EXPECT_TRUE(window_is_maximized(w));
    EXPECT_TRUE(window_set_maximized(w, false));
    EXPECT_FALSE(window_is_maximized(w));
    window_minimize(w, true);
    EXPECT_TRUE(window_restore(w));
    EXPECT_FALSE(window_is_minimized(w));
    // Enabling answers whether it was enabled.
    EXPECT_TRUE(window_enable(w, false));
    // The window was disabled by the line before, so this answers false, and so does the enabling
    // call after it, although that one succeeds.
    EXPECT_FALSE(window_enable(w, false));
    EXPECT_FALSE(window_enable(w, true));
    EXPECT_TRUE(pf_is_window_enabled(w));
    EXPECT_TRUE(window_bring_to_front(w));
    EXPECT_TRUE(window_destroy(w));
    EXPECT_FALSE(pf_is_window(w));
}

TEST_F(WindowHandle, CentredOnTheWorkArea)
{
    // Goes back to the default monitor and reads the list again, since the wrappers work from the
    // list as last read. The numbers below depend on it.
    pf_monitors_set(nullptr, 0);
    monitors_read();
    const HWND w = make(PF_WS_POPUP, 0, 0, 0, 400, 300);
    ASSERT_TRUE(window_center(w));
    Rect r;
    window_rect(w, r);
    // Work area 1920 x 1040.
    EXPECT_EQ(r, Rect(760, 370, 1159, 669));
}

TEST_F(WindowHandle, Styles)
{
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(window_has_caption(w));
    EXPECT_TRUE(window_style_has(w, PF_WS_SYSMENU | PF_WS_THICKFRAME));
    // Every bit asked for must be present: the system menu bit is set but the scroll bar bit is
    // not, so the answer is false.
    EXPECT_FALSE(window_style_has(w, PF_WS_SYSMENU | PF_WS_VSCROLL));
    // The 0x2000 bit is there for window_remove_context_help to take out; the other bits must
    // survive it.
    window_set_style(w, PF_WS_POPUP | PF_WS_BORDER | 0x2000);
    EXPECT_FALSE(window_has_caption(w)); // WS_BORDER alone is half of it
    window_remove_context_help(w);
    EXPECT_EQ(window_style(w), PF_WS_POPUP | PF_WS_BORDER);
    window_set_ex_style(w, PF_WS_EX_TOOLWINDOW | PF_WS_EX_CLIENTEDGE);
    // The first value names the bits to change and the second what they become. The tool window
    // bit is named but not given, so it goes; the client edge is not named, so it stays.
    window_change_ex_style(w, PF_WS_EX_TOOLWINDOW | PF_WS_EX_APPWINDOW, PF_WS_EX_APPWINDOW);
    // The window edge bit is masked out, so the test does not depend on whether the layer sets it.
    EXPECT_EQ(window_ex_style(w) & ~PF_WS_EX_WINDOWEDGE, PF_WS_EX_APPWINDOW | PF_WS_EX_CLIENTEDGE);
    // The value needs more than 32 bits, so a store that cut it to an int would be noticed.
    window_set_user_data(w, intptr_t(0x1234567890));
    EXPECT_EQ(window_user_data(w), intptr_t(0x1234567890));
}

TEST_F(WindowHandle, TextsAndClassName)
{
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10, u"Start");
    EXPECT_STREQ(window_get_text(w).data, "Start");
    // Byte E9 is U+00E9 in the Western code page. The way back is checked below with the euro
    // sign, U+20AC, which becomes byte 80.
    EXPECT_TRUE(window_set_text(w, "Caf\xE9"));
    char16_t wide[16];
    pf_get_window_text_w(w, wide, 16);
    EXPECT_EQ(std::u16string(wide), u"Caf\u00E9");
    EXPECT_TRUE(window_set_text_w(w, u"\u20AC 5"));
    EXPECT_STREQ(window_get_text(w).data, "\x80 5");
    // Through a code page: KOI8-R text shown as Cyrillic.
    EXPECT_TRUE(window_set_text_cp(w, "\xF0\xD2\xC9", 20866));
    pf_get_window_text_w(w, wide, 16);
    EXPECT_EQ(std::u16string(wide), u"\u041F\u0440\u0438");
    // A code page that cannot convert: the 8-bit call.
    EXPECT_TRUE(window_set_text_cp(w, "plain", 99999));
    EXPECT_STREQ(window_get_text(w).data, "plain");
    EXPECT_STREQ(window_class_name(w).data, "Gdi Test");
    EXPECT_EQ(window_get_text(0).length, 0);
    EXPECT_EQ(window_class_name(0).length, 0);
}

TEST_F(WindowHandle, RelationsFindingAndFilters)
{
    const HWND a = make(PF_WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10, u"Alpha");
    const HWND b = make(PF_WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10, u"Beta");
    const HWND child = make(PF_WS_CHILD, a, 0, 0, 5, 5, u"Kid", 7);
    const HWND grandchild = make(PF_WS_CHILD, child, 0, 0, 5, 5, u"Grandkid", 8);
    EXPECT_EQ(window_parent(child), a);
    // The search climbs through more than one level: the grandchild's parent is child, whose
    // parent is a.
    EXPECT_TRUE(window_is_descendant(a, grandchild));
    EXPECT_FALSE(window_is_descendant(b, grandchild));
    EXPECT_NE(window_process_id(a), 0u);
    EXPECT_EQ(window_find("Gdi Test", "Beta"), b);
    // A null class name matches any class, so the title alone decides.
    EXPECT_EQ(window_find(nullptr, "Nobody"), 0u);
    EXPECT_EQ(window_find_next(a, 0, nullptr, "Kid"), child);
    EXPECT_TRUE(window_find_and_activate("Gdi Test", "Alpha"));
    EXPECT_FALSE(window_find_and_activate("Gdi Test", "Nobody"));

    struct Seen {
        std::vector<HWND> windows;
    } seen;
    // The context pointer carries the list to fill, and returning true asks for the next window.
    auto collect = [](HWND h, void* c) {
        static_cast<Seen*>(c)->windows.push_back(h);
        return true;
    };
    windows_enum_filtered("Gdi Test", "Beta", collect, &seen);
    EXPECT_EQ(seen.windows, std::vector<HWND>{b});
    seen.windows.clear();
    windows_enum_filtered("Gdi Test", nullptr, collect, &seen);
    EXPECT_EQ(seen.windows.size(), 2u);
    seen.windows.clear();
    // Titles compare exactly; children are not top-level windows.
    windows_enum_filtered(nullptr, "beta", collect, &seen);
    windows_enum_filtered(nullptr, "Kid", collect, &seen);
    EXPECT_TRUE(seen.windows.empty());
    int stops = 0;
    // With both filters null every top-level window qualifies. At least two exist, so a count of 1
    // shows that returning false ends the walk.
    windows_enum_filtered(
        nullptr, nullptr,
        [](HWND, void* c) {
            ++*static_cast<int*>(c);
            return false;
        },
        &stops);
    EXPECT_EQ(stops, 1);
}

TEST_F(WindowHandle, DialogItemsAndTheCrashDialog)
{
    const HWND dialog = make(PF_WS_POPUP);
    // The button starts disabled so that crash_dialog_enable_item has a visible effect. The ids
    // 2700 and 2703 are the items the two crash dialog helpers work on.
    const HWND button = make(PF_WS_CHILD | PF_WS_DISABLED, dialog, 0, 0, 10, 10, u"Send", 2700);
    const HWND text = make(PF_WS_CHILD, dialog, 0, 0, 10, 10, u"", 2703);
    EXPECT_EQ(dialog_item_get(dialog, 2700), button);
    EXPECT_EQ(dialog_item_get(dialog, 1), 0u);
    EXPECT_STREQ(dialog_item_text(dialog, 2700).data, "Send");
    EXPECT_EQ(dialog_item_text(dialog, 1).length, 0);
    EXPECT_TRUE(dialog_item_set_text(dialog, 2703, "Stack"));
    EXPECT_STREQ(window_get_text(text).data, "Stack");
    EXPECT_TRUE(dialog_item_set_text_cp(dialog, 2703, "\xC4", 1253)); // Greek capital delta
    char16_t wide[4];
    pf_get_window_text_w(text, wide, 4);
    EXPECT_EQ(wide[0], u'\u0394');
    EXPECT_FALSE(dialog_item_set_text(dialog, 1, "x"));

    crash_dialog_enable_item(dialog);
    EXPECT_TRUE(pf_is_window_enabled(button));
    crash_dialog_fixed_font(dialog);
    // The second call is there to show that the font made by the first is used again, not made
    // anew.
    crash_dialog_fixed_font(dialog);
    // Other messages may be recorded too, so only the font messages are picked out.
    std::vector<gditest::Sent> fonts;
    for (const auto& s : sent())
        if (s.message == PF_WM_SETFONT)
            fonts.push_back(s);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].hwnd, text);
    // One font, made once: a fixed "Courier New" 13 pixels high at 96 DPI.
    EXPECT_EQ(fonts[0].wparam, fonts[1].wparam);
    PfLogFontA lf;
    ASSERT_TRUE(pf_get_object_font(HFONT(fonts[0].wparam), &lf));
    EXPECT_STREQ(lf.face_name, "Courier New");
    // The height comes from the same conversion the wrapper must agree with: 0.1389 x 96 = 13.3,
    // so 13.
    EXPECT_EQ(lf.height, inches_to_pixels_y(0.1389));
    EXPECT_EQ(lf.pitch_and_family, PF_FIXED_PITCH);
}

TEST_F(WindowHandle, IconsMarginsAndTheFramePolicy)
{
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    window_set_small_icon(w, 0x3F000009);
    // A procedure that throws on the message does not take the caller down.
    window_set_small_icon(w, 0x7777);
    // Both messages were recorded, so the one whose procedure threw was delivered too.
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].wparam, PF_ICON_SMALL);
    EXPECT_EQ(sent()[0].lparam, 0x3F000009);

    sent().clear();
    edit_set_margins(w, 3, 4);
    edit_set_margins(w, EDIT_MARGIN_UNCHANGED, 9);
    // With both margins unchanged there is nothing to send, which is why only two messages are
    // expected.
    edit_set_margins(w, EDIT_MARGIN_UNCHANGED, EDIT_MARGIN_UNCHANGED);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].message, 0x00D3u);
    EXPECT_EQ(sent()[0].wparam, 3u);
    // The left margin travels in the low 16 bits and the right one in the high 16. wparam tells
    // which count: 3 for both, 2 for the right one alone, as in the second message.
    EXPECT_EQ(sent()[0].lparam, (4 << 16) | 3);
    EXPECT_EQ(sent()[1].wparam, 2u);
    EXPECT_EQ(sent()[1].lparam >> 16, 9);

    auto enabled = [&] {
        // Starts at a value that is neither 0 nor 1, so a read that failed could not pass for an
        // answer.
        int32_t v = -1;
        pf_dwm_get_window_attribute(w, PF_DWMWA_NCRENDERING_ENABLED, &v, 4);
        return v;
    };
    EXPECT_TRUE(window_nc_rendering_set(w, false));
    EXPECT_EQ(enabled(), 0);
    EXPECT_TRUE(window_nc_rendering_set(w, true));
    EXPECT_EQ(enabled(), 1);
    EXPECT_FALSE(window_nc_rendering_set(0, true));
}

TEST_F(WindowHandle, DcsInvalidationAndUpdates)
{
    const HWND w = make(PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 0, 20, 10);
    const HDC dc = window_dc_get(w);
    ASSERT_NE(dc, 0u);
    EXPECT_TRUE(fill_rect_color(dc, Rect(2, 3, 4, 5), pf_rgb(0, 0, 255)));
    window_dc_release(w, dc);
    uint32_t px[3] = {};
    // Reads row 5 from column 4 to 6, the raw rectangle being exclusive. Column 4 is the last one
    // filled and column 5 the first one outside.
    ASSERT_TRUE(pf_win_surface_pixels(w, PfRect{4, 5, 7, 6}, px));
    EXPECT_EQ(px[0], 0x0000FFu);
    EXPECT_NE(px[1], 0x0000FFu);
    // A null DC only sets the last error.
    pf_last_error_set(0);
    window_dc_release(w, 0);
    EXPECT_EQ(pf_last_error(), 87u);
    const HDC whole = window_whole_dc_get(w);
    EXPECT_NE(whole, 0u);
    window_dc_release(w, whole);
    EXPECT_EQ(window_dc_get(0), 0u);
    EXPECT_DOUBLE_EQ(window_scale(w), 1.0);
    EXPECT_DOUBLE_EQ(window_scale(0), 1.0);

    // Drops any update area left from creating and showing the window, or the check after the
    // backwards rectangle could find that one.
    pf_validate_rect(w, nullptr);
    PfRect update;
    // A rectangle whose left lies right of its right edge does nothing.
    const Rect backwards(5, 0, 4, 9);
    EXPECT_FALSE(window_invalidate(w, &backwards, true));
    EXPECT_FALSE(pf_get_update_rect(w, &update, false));
    const Rect some(1, 2, 3, 4);
    EXPECT_TRUE(window_invalidate(w, &some, false));
    ASSERT_TRUE(pf_get_update_rect(w, &update, false));
    // Inclusive columns 1 to 3 and rows 2 to 4 reach the layer with exclusive ends 4 and 5.
    EXPECT_EQ(update, (PfRect{1, 2, 4, 5}));
    EXPECT_TRUE(window_update(w));
    // Updating paints the window at once and leaves nothing waiting to be painted.
    EXPECT_FALSE(pf_get_update_rect(w, &update, false));
    // A null rectangle stands for the whole client area, 20 x 10 here.
    EXPECT_TRUE(window_invalidate(w, nullptr, true));
    ASSERT_TRUE(pf_get_update_rect(w, &update, false));
    EXPECT_EQ(update, (PfRect{0, 0, 20, 10}));
    EXPECT_FALSE(window_invalidate(0, nullptr, true));
    EXPECT_FALSE(window_update(0));
}

// A bare reference-counted object. It has no drop methods of its own, which is enough here because
// the test only registers it and never runs a drag.
class Target final : public PfObject<PfUnknown> {};

TEST_F(WindowHandle, DropTargetsAndTheDefaultProcedure)
{
    // Windows requires OLE to be initialised on the thread before a drop target can be registered.
    // The fixture's teardown undoes it.
    ASSERT_EQ(pf_ole_initialize(), PF_S_OK);
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    auto* target = new Target;
    EXPECT_TRUE(drag_drop_register(w, target));
    // Already registered counts as success.
    EXPECT_TRUE(drag_drop_register(w, target));
    EXPECT_TRUE(drag_drop_revoke(w));
    EXPECT_FALSE(drag_drop_revoke(w));
    // The test gives up its own reference only after the window's registration has been revoked.
    target->release();

    EXPECT_TRUE(window_is_unicode(w));
    const LRESULT n = def_window_proc(w, PF_WM_GETTEXTLENGTH, 0, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(def_window_proc(0, PF_WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(WindowHandle, MainWindow)
{
    // Holds whatever test ran before, because the teardown sets the handle back to 0.
    EXPECT_EQ(main_window_handle(), 0u);
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    main_window_handle_set(w);
    EXPECT_EQ(main_window_handle(), w);
    monitor_power_off(); // no display to turn off: nothing happens
    EXPECT_TRUE(pf_is_window(w));
}

TEST_F(WindowHandle, NullWindowsAnswerNeutrally)
{
    Rect r(1, 1, 1, 1);
    Point p(1, 1);
    EXPECT_FALSE(window_rect(0, r));
    const int none = int(0x80000000u);
    // A failed call overwrites the caller's rectangle: all four sides become the lowest int, so
    // the old 1,1,1,1 cannot be taken for an answer.
    EXPECT_EQ(r, Rect(none, none, none, none));
    EXPECT_FALSE(window_client_rect(0, r));
    EXPECT_FALSE(window_client_origin(0, p));
    EXPECT_FALSE(window_rect_in_parent(0, r));
    EXPECT_FALSE(window_restored_rect(0, r));
    EXPECT_FALSE(window_set_restored_rect(0, r));
    EXPECT_FALSE(window_move(0, r));
    EXPECT_FALSE(window_center(0));
    EXPECT_FALSE(window_show(0, PF_SW_SHOW));
    EXPECT_FALSE(window_set_maximized(0, true));
    EXPECT_FALSE(window_bring_to_front(0));
    EXPECT_FALSE(window_is_visible(0));
    EXPECT_FALSE(window_is_minimized(0));
    EXPECT_FALSE(window_enable(0, true));
    EXPECT_FALSE(window_destroy(0));
    EXPECT_EQ(window_style(0), 0u);
    EXPECT_FALSE(window_has_caption(0));
    // An empty set of bits would be met by any style, yet a null window still answers false.
    EXPECT_FALSE(window_style_has(0, 0));
    EXPECT_EQ(window_user_data(0), 0);
    EXPECT_EQ(window_parent(0), 0u);
    EXPECT_EQ(window_process_id(0), 0u);
    EXPECT_FALSE(drag_drop_register(0, nullptr));
    EXPECT_EQ(dialog_item_get(0, 2700), 0u);
    EXPECT_FALSE(dialog_item_set_text_cp(0, 1, "x", 1252));
    // These calls give no answer; the check is that they return without harm.
    window_minimize(0, true);
    window_set_style(0, 1);
    window_set_small_icon(0, 1);
    edit_set_margins(0, 1, 1);
    crash_dialog_enable_item(0);
    crash_dialog_fixed_font(0);
    // A dead window fails as the layer does.
    const HWND gone = make(PF_WS_POPUP);
    pf_destroy_window(gone);
    EXPECT_FALSE(window_rect(gone, r));
    // A handle that is no longer valid gets the same marked rectangle as a null one.
    EXPECT_EQ(r.left, none);
}

} // namespace
} // namespace kx
