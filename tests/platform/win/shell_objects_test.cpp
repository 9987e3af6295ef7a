// The window layer's shell and OLE stand-ins: the taskbar list recording a
// window's progress, the compositor's rendering policy, dialog items by id
// and drop-target registration.

#include <gtest/gtest.h>

#include "platform/ole/pf_com.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_dialog_item.h"
#include "platform/win/pf_win_drag_drop.h"
#include "platform/win/pf_win_dwm.h"
#include "platform/win/pf_win_taskbar.h"
#include "win_support.h"

namespace kx {
namespace {

using wintest::WinTest;

class ShellObjects : public WinTest {
protected:
    void TearDown() override {
        while (pf_ole_thread_count() > 0) pf_ole_uninitialize();
        WinTest::TearDown();
    }
};

TEST_F(ShellObjects, TaskbarListRecordsProgressPerWindow) {
    pf_taskbar_list_class_register();
    ASSERT_EQ(pf_ole_initialize(), PF_S_OK);
    void* p = nullptr;
    ASSERT_EQ(pf_co_create_instance(PF_CLSID_TASKBARLIST, nullptr, PF_CLSCTX_INPROC_SERVER, PF_IID_ITASKBARLIST3, &p),
              PF_S_OK);
    auto* list = static_cast<PfTaskbarList3*>(p);
    EXPECT_EQ(list->hr_init(), PF_S_OK);
    const HWND a = make(PF_WS_OVERLAPPEDWINDOW);
    const HWND b = make(PF_WS_OVERLAPPEDWINDOW);

    EXPECT_EQ(list->set_progress_state(a, PF_TBPF_INDETERMINATE), PF_S_OK);
    EXPECT_EQ(pf_taskbar_progress_get(a).state, PF_TBPF_INDETERMINATE);
    EXPECT_EQ(pf_taskbar_progress_get(b).state, PF_TBPF_NOPROGRESS);
    // A value ends the indeterminate state, as on Windows.
    EXPECT_EQ(list->set_progress_value(a, 250, 1000), PF_S_OK);
    PfTaskbarProgress got = pf_taskbar_progress_get(a);
    EXPECT_EQ(got.state, PF_TBPF_NORMAL);
    EXPECT_EQ(got.completed, 250u);
    EXPECT_EQ(got.total, 1000u);
    EXPECT_EQ(list->set_progress_state(a, PF_TBPF_PAUSED), PF_S_OK);
    EXPECT_EQ(pf_taskbar_progress_get(a).completed, 250u);
    EXPECT_EQ(list->set_progress_state(a, PF_TBPF_NOPROGRESS), PF_S_OK);
    EXPECT_EQ(pf_taskbar_progress_get(a).total, 0u);

    // Refusals: a state that is not one, a value past its total, a dead
    // window.
    EXPECT_EQ(list->set_progress_state(a, 3), PF_E_INVALIDARG);
    EXPECT_EQ(list->set_progress_value(a, 1001, 1000), PF_E_INVALIDARG);
    pf_destroy_window(b);
    EXPECT_EQ(list->set_progress_state(b, PF_TBPF_NORMAL), PF_E_INVALIDARG);
    // The older interfaces are the same object.
    void* older = nullptr;
    EXPECT_EQ(list->query(PF_IID_ITASKBARLIST, &older), PF_S_OK);
    static_cast<PfUnknown*>(older)->release();
    EXPECT_EQ(list->release(), 0u);
}

TEST_F(ShellObjects, CompositorKeepsTheRenderingPolicyWithTheWindow) {
    int32_t on = 0;
    EXPECT_EQ(pf_dwm_is_composition_enabled(&on), PF_S_OK);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(pf_dwm_is_composition_enabled(nullptr), PF_E_INVALIDARG);
    EXPECT_EQ(pf_dwm_flush(), PF_S_OK);

    const HWND framed = make(PF_WS_OVERLAPPEDWINDOW);
    const HWND bare = make(PF_WS_POPUP);
    auto enabled = [](HWND h) {
        int32_t v = -1;
        EXPECT_EQ(pf_dwm_get_window_attribute(h, PF_DWMWA_NCRENDERING_ENABLED, &v, 4), PF_S_OK);
        return v;
    };
    // By default the window's style decides.
    EXPECT_EQ(enabled(framed), 1);
    EXPECT_EQ(enabled(bare), 0);
    uint32_t policy = PF_DWMNCRP_DISABLED;
    EXPECT_EQ(pf_dwm_set_window_attribute(framed, PF_DWMWA_NCRENDERING_POLICY, &policy, 4), PF_S_OK);
    policy = PF_DWMNCRP_ENABLED;
    EXPECT_EQ(pf_dwm_set_window_attribute(bare, PF_DWMWA_NCRENDERING_POLICY, &policy, 4), PF_S_OK);
    EXPECT_EQ(enabled(framed), 0);
    EXPECT_EQ(enabled(bare), 1);

    policy = 3;
    EXPECT_EQ(pf_dwm_set_window_attribute(bare, PF_DWMWA_NCRENDERING_POLICY, &policy, 4), PF_E_INVALIDARG);
    EXPECT_EQ(pf_dwm_set_window_attribute(bare, PF_DWMWA_NCRENDERING_POLICY, &policy, 2), PF_E_INVALIDARG);
    pf_destroy_window(bare);
    policy = 1;
    EXPECT_EQ(pf_dwm_set_window_attribute(bare, PF_DWMWA_NCRENDERING_POLICY, &policy, 4), PF_E_HANDLE);
}

TEST_F(ShellObjects, DialogItemsByTheirIds) {
    const HWND dialog = make(PF_WS_POPUP);
    const HWND first = make(PF_WS_CHILD, dialog, 0, 0, 10, 10, u"one", 2700);
    const HWND second = make(PF_WS_CHILD, dialog, 0, 0, 10, 10, u"two", 2703);
    const HWND nested = make(PF_WS_CHILD, second, 0, 0, 5, 5, u"inner", 2800);
    EXPECT_EQ(pf_get_dlg_item(dialog, 2700), first);
    EXPECT_EQ(pf_get_dlg_item(dialog, 2703), second);
    // Only direct children are items.
    EXPECT_EQ(pf_get_dlg_item(dialog, 2800), 0u);
    EXPECT_EQ(pf_last_error(), 1421u);
    EXPECT_EQ(pf_get_dlg_ctrl_id(nested), 2800);

    EXPECT_TRUE(pf_set_dlg_item_text_a(dialog, 2700, "Caf\xE9"));
    char16_t wide[16];
    EXPECT_EQ(pf_get_dlg_item_text_w(dialog, 2700, wide, 16), 4u);
    EXPECT_EQ(std::u16string(wide), u"Caf\u00E9");
    char narrow[8] = "x";
    EXPECT_EQ(pf_get_dlg_item_text_a(dialog, 9999, narrow, 8), 0u);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(pf_send_dlg_item_message_w(dialog, 2703, PF_WM_USER + 1, 21, 0), 42);
    EXPECT_EQ(pf_send_dlg_item_message_w(dialog, 1, PF_WM_USER + 1, 21, 0), 0);

    pf_destroy_window(dialog);
    EXPECT_EQ(pf_get_dlg_item(dialog, 2700), 0u);
    EXPECT_EQ(pf_last_error(), 1400u);
}

int g_live_targets = 0;

class Target final : public PfObject<PfUnknown> {
public:
    Target() { ++g_live_targets; }

private:
    ~Target() override { --g_live_targets; }
};

TEST_F(ShellObjects, DropTargetsHoldAReferenceUntilRevoked) {
    const HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    auto* target = new Target;
    // Without OLE, Windows answers E_OUTOFMEMORY.
    EXPECT_EQ(pf_register_drag_drop(w, target), PF_E_OUTOFMEMORY);
    ASSERT_EQ(pf_ole_initialize(), PF_S_OK);
    EXPECT_EQ(pf_register_drag_drop(w, nullptr), PF_E_INVALIDARG);
    EXPECT_EQ(pf_register_drag_drop(w, target), PF_S_OK);
    EXPECT_EQ(pf_register_drag_drop(w, target), PF_DRAGDROP_E_ALREADYREGISTERED);
    PfUnknown* found = pf_drop_target_get(w);
    EXPECT_EQ(found, target);
    found->release();
    // The registration's reference keeps the target alive after ours goes.
    target->release();
    EXPECT_EQ(g_live_targets, 1);
    EXPECT_EQ(pf_revoke_drag_drop(w), PF_S_OK);
    EXPECT_EQ(g_live_targets, 0);
    EXPECT_EQ(pf_revoke_drag_drop(w), PF_DRAGDROP_E_NOTREGISTERED);
    pf_destroy_window(w);
    EXPECT_EQ(pf_revoke_drag_drop(w), PF_DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(pf_drop_target_get(w), nullptr);
}

}  // namespace
}  // namespace kx
