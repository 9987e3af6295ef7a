// The notification area: Windows' record sizes, adding, changing and
// deleting icons by window and id, tips cut to their field, an add refused
// while the notification area is missing and taken once it is back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/pf_win_tray.h"
#include "win_support.h"

namespace kx {
namespace {

using wintest::WinTest;

class Tray : public WinTest {
protected:
    void TearDown() override {
        pf_tray_available_set(false);  // drops what a test left
        pf_tray_available_set(true);
        WinTest::TearDown();
    }
};

std::u16string tip_of(HWND hwnd, uint32_t id) {
    PfTrayIcon icon;
    if (!pf_tray_icon_get(hwnd, id, &icon)) return u"<none>";
    return std::u16string(icon.tip);
}

TEST_F(Tray, AddModifyDeleteByWindowAndId) {
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    PfNotifyIconDataW add;
    add.hwnd = w;
    add.id = uint32_t(-1);
    add.flags = PF_NIF_MESSAGE | PF_NIF_ICON | PF_NIF_TIP;
    add.callback_message = 0xC123;
    add.icon = 0x3F000001;
    std::u16string(u"Ostrel").copy(add.tip, 6);
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &add));
    // The same window and id again: refused, as Windows refuses it.
    EXPECT_FALSE(pf_shell_notify_icon_w(PF_NIM_ADD, &add));
    // Another id of the same window is another icon.
    add.id = uint32_t(-2);
    EXPECT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &add));
    EXPECT_EQ(pf_tray_icon_count(), 2u);

    // A modify changes only the fields its flags name.
    PfNotifyIconDataA modify;
    modify.hwnd = w;
    modify.id = uint32_t(-1);
    modify.flags = PF_NIF_ICON;
    modify.icon = 0x3F000002;
    std::memcpy(modify.tip, "ignored", 7);
    ASSERT_TRUE(pf_shell_notify_icon_a(PF_NIM_MODIFY, &modify));
    PfTrayIcon icon;
    ASSERT_TRUE(pf_tray_icon_get(w, uint32_t(-1), &icon));
    EXPECT_EQ(icon.icon, 0x3F000002u);
    EXPECT_EQ(icon.callback_message, 0xC123u);
    EXPECT_EQ(tip_of(w, uint32_t(-1)), u"Ostrel");

    // The A form's tip is Windows-1252.
    modify.flags = PF_NIF_TIP;
    std::memcpy(modify.tip, "Caf\xE9 \x80", 7);
    ASSERT_TRUE(pf_shell_notify_icon_a(PF_NIM_MODIFY, &modify));
    EXPECT_EQ(tip_of(w, uint32_t(-1)), u"Caf\u00E9 \u20AC");

    PfNotifyIconDataA del;
    del.hwnd = w;
    del.id = uint32_t(-1);
    EXPECT_TRUE(pf_shell_notify_icon_a(PF_NIM_DELETE, &del));
    EXPECT_FALSE(pf_shell_notify_icon_a(PF_NIM_DELETE, &del));
    EXPECT_FALSE(pf_shell_notify_icon_a(PF_NIM_MODIFY, &del));
    EXPECT_EQ(pf_tray_icon_count(), 1u);
}

TEST_F(Tray, RecordSizesAndRefusals) {
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    struct Case {
        uint32_t size;
        bool wide;
        bool taken;
    } cases[] = {
        {508, false, true}, {504, false, true}, {488, false, true}, {88, false, true},  {507, false, false},
        {956, true, true},  {952, true, true},  {936, true, true},  {152, true, true},  {508, true, false},
        {0, true, false},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        bool ok;
        if (c.wide) {
            PfNotifyIconDataW d;
            d.cb_size = c.size;
            d.hwnd = w;
            d.id = id;
            ok = pf_shell_notify_icon_w(PF_NIM_ADD, &d);
        } else {
            PfNotifyIconDataA d;
            d.cb_size = c.size;
            d.hwnd = w;
            d.id = id;
            ok = pf_shell_notify_icon_a(PF_NIM_ADD, &d);
        }
        EXPECT_EQ(ok, c.taken) << "size " << c.size;
        ++id;
    }
    PfNotifyIconDataW d;
    d.hwnd = w;
    EXPECT_FALSE(pf_shell_notify_icon_w(PF_NIM_ADD, nullptr));
    EXPECT_FALSE(pf_shell_notify_icon_w(7, &d));
    // A dead window gets no icon.
    const HWND gone = make(PF_WS_OVERLAPPEDWINDOW);
    pf_destroy_window(gone);
    d.hwnd = gone;
    EXPECT_FALSE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
}

TEST_F(Tray, TipsKeepTheirFieldLessOne) {
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    PfNotifyIconDataW d;
    d.hwnd = w;
    d.flags = PF_NIF_TIP;
    for (char16_t& c : d.tip) c = u'x';  // no terminator at all
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
    EXPECT_EQ(tip_of(w, 0), std::u16string(127, u'x'));
    // The oldest record carries 64 units.
    d.cb_size = 152;
    d.id = 2;
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
    EXPECT_EQ(tip_of(w, 2), std::u16string(63, u'x'));
}

TEST_F(Tray, AnAddRefusedWhileTheAreaIsMissingIsTakenWhenItIsBack) {
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    PfNotifyIconDataW d;
    d.hwnd = w;
    d.id = 5;
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
    // The shell goes (and its icons with it) ...
    pf_tray_available_set(false);
    EXPECT_EQ(pf_tray_icon_count(), 0u);
    EXPECT_FALSE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
    // ... and the retry once it is back succeeds.
    pf_tray_available_set(true);
    EXPECT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
    EXPECT_TRUE(pf_tray_icon_get(w, 5, nullptr));
}

TEST_F(Tray, VersionAndState) {
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    PfNotifyIconDataW d;
    d.hwnd = w;
    d.flags = PF_NIF_STATE;
    d.state = PF_NIS_HIDDEN;
    d.state_mask = PF_NIS_HIDDEN;
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
    d.timeout_or_version = 4;
    EXPECT_TRUE(pf_shell_notify_icon_w(PF_NIM_SETVERSION, &d));
    d.timeout_or_version = 2;
    EXPECT_FALSE(pf_shell_notify_icon_w(PF_NIM_SETVERSION, &d));
    PfTrayIcon icon;
    ASSERT_TRUE(pf_tray_icon_get(w, 0, &icon));
    EXPECT_EQ(icon.version, 4u);
    EXPECT_EQ(icon.state, PF_NIS_HIDDEN);
    EXPECT_TRUE(pf_shell_notify_icon_w(PF_NIM_SETFOCUS, &d));
}

}  // namespace
}  // namespace kx
