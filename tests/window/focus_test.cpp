// Focus and activation: the focus owner against the system's focus, the
// focus handed to the window shown modally over one, the last active child
// called back on reactivation, the 51-parent stop of the search for the
// focus, and the focus owner that WM_SETFOCUS and WM_KILLFOCUS keep.

#include "tests/window/framework_world.h"

#include "platform/win/pf_win_focus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kx {
namespace {

TEST(Focus, TheFocusOwnerAgainstTheSystemsFocus)
{
    FrameworkWorld world;
    ProbeWindow a;
    ProbeWindow b;
    ASSERT_NE(native_attach(a, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    ASSERT_NE(native_attach(b, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    pf_set_focus(a.hwnd_get());
    EXPECT_EQ(focus_owner_get(), &a) << "WM_SETFOCUS records the owner";
    EXPECT_TRUE(a.has_focus());
    EXPECT_FALSE(b.has_focus());
    EXPECT_NE(a.joined().find("focus 1"), std::string::npos);
    // Another framework window recorded as the owner: false even though
    // the system focus is this window's.
    focus_owner_set(&b);
    EXPECT_FALSE(a.has_focus());
    EXPECT_TRUE(b.has_focus());
    // No owner recorded: the system's focus decides.
    focus_owner_set(nullptr);
    EXPECT_TRUE(a.has_focus());
    EXPECT_FALSE(b.has_focus());
    // Moving the focus: the old owner is told, the new one recorded.
    a.calls.clear();
    focus_owner_set(&a);
    pf_set_focus(b.hwnd_get());
    EXPECT_EQ(focus_owner_get(), &b);
    EXPECT_NE(a.joined().find("focus 0"), std::string::npos);
    // A window without a native window has no focus.
    ProbeWindow none;
    EXPECT_FALSE(none.has_focus());
    EXPECT_FALSE(none.focus_within());
}

TEST(Focus, TakingTheFocusGoesToTheModalChild)
{
    FrameworkWorld world;
    ProbeWindow owner;
    ProbeWindow modal;
    ASSERT_NE(native_attach(owner, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    ASSERT_NE(native_attach(modal, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    pf_set_focus(owner.hwnd_get());
    ASSERT_EQ(focus_owner_get(), &owner);
    owner.modal_child = &modal;
    EXPECT_TRUE(owner.focus_take());
    EXPECT_EQ(pf_get_focus(), modal.hwnd_get());
    EXPECT_TRUE(modal.has_focus());
    // While a window is shown modally over it, the owner ignores the focus.
    owner.calls.clear();
    pf_send_message(owner.hwnd_get(), PF_WM_SETFOCUS, 0, 0);
    EXPECT_EQ(owner.joined(), "");
    EXPECT_EQ(focus_owner_get(), &modal);
    // A window that never takes the focus refuses.
    owner.modal_child = nullptr;
    owner.flags_set(WINDOW_NEVER_FOCUS);
    EXPECT_FALSE(owner.focus_take());
    owner.flags_clear(WINDOW_NEVER_FOCUS);
    EXPECT_TRUE(owner.focus_take());
    EXPECT_TRUE(owner.focus_within());
    owner.focus_release();
    EXPECT_FALSE(owner.has_focus());
}

TEST(Focus, ReactivationCallsTheLastActiveChildBack)
{
    FrameworkWorld world;
    ProbeWindow parent;
    ProbeWindow child;
    ASSERT_NE(native_attach(parent, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    ASSERT_NE(native_attach(child, PF_WS_CHILD | PF_WS_VISIBLE, parent.hwnd_get()), 0u);
    child.parent = &parent;
    child.on_activate_child(true);
    EXPECT_EQ(parent.active_child, &child);
    FrameworkWorld::drain();
    parent.on_activate(true);
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE));
    EXPECT_EQ(m.hwnd, child.hwnd_get());
    EXPECT_EQ(m.wparam, COMMAND_FOCUS_BACK);
    // Deactivation posts nothing; a child that is gone is not called.
    parent.on_activate(false);
    EXPECT_FALSE(pf_peek_message(&m, 0, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE));
    auto gone = std::make_unique<ProbeWindow>();
    parent.active_child = gone.get();
    gone.reset();
    parent.on_activate(true);
    EXPECT_FALSE(pf_peek_message(&m, 0, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE));
    parent.active_child_forget();
    EXPECT_EQ(parent.active_child, nullptr);
    EXPECT_EQ(child.root_get(), &parent);
}

TEST(Focus, TheSearchForTheFocusStopsAfterFiftyOneParents)
{
    FrameworkWorld world;
    ProbeWindow top;
    ASSERT_NE(native_attach(top, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    // A chain of native children below the window, 60 deep.
    std::vector<HWND> chain{top.hwnd_get()};
    for (int i = 0; i < 60; ++i) {
        const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"", PF_WS_CHILD | PF_WS_VISIBLE, 0, 0, 10,
                                             10, chain.back(), 0, framework_instance(), nullptr);
        ASSERT_NE(h, 0u);
        chain.push_back(h);
    }
    struct Case {
        const char* note;
        size_t depth; // of the focused window below the top
        bool within;
    };
    const Case cases[] = {
        {"a direct child", 1, true},
        {"50 windows down: the 51st compared is the top", 50, true},
        {"51 windows down: the search stops before the top", 51, false},
        {"60 windows down", 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        pf_set_focus(chain[c.depth]);
        focus_owner_set(nullptr);
        ASSERT_EQ(pf_get_focus(), chain[c.depth]);
        EXPECT_EQ(top.focus_within(), c.within);
    }
    pf_destroy_window(chain[1]);
}

} // namespace
} // namespace kx
