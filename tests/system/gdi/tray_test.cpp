// The notification-area wrappers (records of Windows' sizes, the tip cut
// to 127 units) and the taskbar progress of the main window through the
// TaskbarList object.

#include "system/gdi/kx_tray.h"

#include "platform/win/pf_win_taskbar.h"
#include "platform/win/pf_win_tray.h"
#include "system/gdi/kx_window_handle.h"
#include "system/input/kx_input.h"
#include "system/ole/kx_ole.h"
#include "tests/system/gdi/gdi_support.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// These tests change tray icons and the taskbar progress through the wrappers, then read the
// stored records back from the pf_ layer. Progress calls depend on two pieces of state shared by
// the whole process: the main window handle and the taskbar object, and both must be set before a
// call succeeds. Because that state would outlive a test, the fixture's teardown clears it before
// the windows go.
class TrayAndTaskbar : public gditest::WindowFixture {
protected:
    void TearDown() override
    {
        // The taskbar object is released while OLE is still up, since a COM object must not be
        // released after its library has shut down.
        taskbar_list_release();
        ole_uninitialize();
        main_window_handle_set(0);
        pf_tray_available_set(false);
        pf_tray_available_set(true);
        gditest::WindowFixture::TearDown();
    }
    // Adds the icon directly through the layer, so that the wrappers under test have an existing
    // one to change or delete. The window is returned because window and id together identify the
    // icon.
    HWND add_icon(uint32_t id)
    {
        const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
        PfNotifyIconDataW data;
        data.hwnd = w;
        data.id = id;
        data.flags = PF_NIF_MESSAGE | PF_NIF_TIP;
        data.callback_message = 0xC001;
        // copy() writes the six units and no terminator, so the tip relies on the rest of the
        // record's buffer being zero.
        std::u16string(u"Ostrel").copy(data.tip, 6);
        EXPECT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &data));
        return w;
    }
};

TEST_F(TrayAndTaskbar, IconAndTipChangesAndDeletion)
{
    const HWND w = add_icon(uint32_t(-1));
    // Setting the icon must leave the tip alone, and further down setting the tip must leave the
    // icon alone.
    EXPECT_TRUE(tray_icon_set_icon(w, uint32_t(-1), 0x3F000005));
    PfTrayIcon icon;
    ASSERT_TRUE(pf_tray_icon_get(w, uint32_t(-1), &icon));
    EXPECT_EQ(icon.icon, 0x3F000005u);
    EXPECT_EQ(std::u16string(icon.tip), u"Ostrel");

    const std::u16string long_tip(200, u'y');
    EXPECT_TRUE(tray_icon_set_tip_w(w, uint32_t(-1), long_tip.c_str()));
    ASSERT_TRUE(pf_tray_icon_get(w, uint32_t(-1), &icon));
    // Windows' tip field has 128 units, one of them for the terminator, so 200 units are cut to
    // 127.
    EXPECT_EQ(std::u16string(icon.tip), std::u16string(127, u'y'));
    EXPECT_EQ(icon.icon, 0x3F000005u);
    // A short tip after the long one shows that nothing of the old text stays behind.
    EXPECT_TRUE(tray_icon_set_tip_w(w, uint32_t(-1), u"\u00C9t\u00E9"));
    ASSERT_TRUE(pf_tray_icon_get(w, uint32_t(-1), &icon));
    EXPECT_EQ(std::u16string(icon.tip), u"\u00C9t\u00E9");

    EXPECT_FALSE(tray_icon_set_icon(w, 3, 1)); // no such icon
    EXPECT_TRUE(tray_icon_delete(w, uint32_t(-1)));
    EXPECT_FALSE(tray_icon_delete(w, uint32_t(-1)));
    EXPECT_FALSE(tray_icon_delete(0, 1));
    EXPECT_FALSE(tray_icon_set_tip_w(0, 1, u"x"));
}

TEST_F(TrayAndTaskbar, ProgressOfTheMainWindow)
{
    // Nothing to call before the object exists.
    EXPECT_FALSE(taskbar_progress_busy());
    EXPECT_FALSE(taskbar_progress_value(10));
    const HWND main = make(PF_WS_OVERLAPPEDWINDOW);
    main_window_handle_set(main);
    ASSERT_TRUE(taskbar_list_init());

    EXPECT_TRUE(taskbar_progress_busy());
    EXPECT_EQ(pf_taskbar_progress_get(main).state, PF_TBPF_INDETERMINATE);
    // Values are in thousandths, here 250 of 1000, and setting one also ends the indeterminate
    // state.
    EXPECT_TRUE(taskbar_progress_value(250));
    PfTaskbarProgress p = pf_taskbar_progress_get(main);
    EXPECT_EQ(p.state, PF_TBPF_NORMAL);
    EXPECT_EQ(p.completed, 250u);
    EXPECT_EQ(p.total, 1000u);

    // Fractions are cut, not rounded: 0.4567 gives 456.7 and so 456, and 0.9999 gives 999. Outside
    // 0 to 1 they are clamped, -3.0 to 0 and 7.5 to 1000, whereas the plain value call further
    // down passes 1001 on and fails.
    struct Case {
        double f;
        uint64_t permille;
    } cases[] = {{0.4567, 456}, {0.0, 0}, {-3.0, 0}, {1.0, 1000}, {7.5, 1000}, {0.9999, 999}};
    for (const Case& c : cases) {
        EXPECT_TRUE(taskbar_progress_fraction(c.f)) << c.f;
        EXPECT_EQ(pf_taskbar_progress_get(main).completed, c.permille) << c.f;
    }
    EXPECT_TRUE(taskbar_progress_clear());
    EXPECT_EQ(pf_taskbar_progress_get(main).state, PF_TBPF_NOPROGRESS);
    // A value past 1,000 is refused by the taskbar.
    EXPECT_FALSE(taskbar_progress_value(1001));
    // No main window: the taskbar refuses.
    main_window_handle_set(0);
    EXPECT_FALSE(taskbar_progress_busy());

    taskbar_list_release();
    EXPECT_FALSE(taskbar_progress_busy());
    // A second initialisation after a release works again.
    main_window_handle_set(main);
    ASSERT_TRUE(taskbar_list_init());
    EXPECT_TRUE(taskbar_progress_state(PF_TBPF_ERROR));
    EXPECT_EQ(pf_taskbar_progress_get(main).state, PF_TBPF_ERROR);

    // The busy state shows on the taskbar button while it lasts.
    {
        BusyIndicator busy(true);
        EXPECT_EQ(pf_taskbar_progress_get(main).state, PF_TBPF_INDETERMINATE);
    }
    // The end of the scope clears the progress; the error state set before it does not come back.
    EXPECT_EQ(pf_taskbar_progress_get(main).state, PF_TBPF_NOPROGRESS);
}

} // namespace
} // namespace kx
