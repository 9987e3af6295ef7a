// The root window type: what construction gives it, liveness from outside
// the object, the drop-target part's reference count, the modal chain, and
// the window's drawing kind.

#include "window/kx_window_base.h"

#include "draw/kx_skin.h"
#include "platform/time/pf_time.h"
#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

TEST(WindowBase, AFreshWindow)
{
    DrawWorld world;
    WindowBase w;
    EXPECT_TRUE(w.is_valid());
    EXPECT_TRUE(DeviceContext::is_valid(&w)) << "a window is a drawing surface too";
    EXPECT_EQ(w.stamp, 0xBEEEC001u);
    // No native window, no owner, no modal child, the arrow cursor and no
    // last mouse position.
    EXPECT_EQ(w.hwnd_get(), 0u);
    EXPECT_EQ(w.parent, nullptr);
    EXPECT_EQ(w.modal_child, nullptr);
    EXPECT_EQ(w.cursor, 32512u);
    EXPECT_EQ(w.mouse_last, Point(INT32_MIN, INT32_MIN));
    EXPECT_EQ(w.mouse_down_at, Point(INT32_MIN, INT32_MIN));
    EXPECT_EQ(w.flags, 0u);
    EXPECT_EQ(w.style, 0x803Fu);
    EXPECT_EQ(w.window_kind, 0);
    EXPECT_EQ(w.icon_mode, 1);
    EXPECT_EQ(w.icon, nullptr);
    EXPECT_EQ(w.menu_bar, nullptr);
    EXPECT_EQ(w.placement.mode, PLACEMENT_FRACTION) << "half the work area, centred";
    EXPECT_EQ(w.placement.fx, 0.5);
    EXPECT_EQ(w.placement.fy, 0.5);
    EXPECT_EQ(w.placement.max_width, 0x7FFFFFFF);
    EXPECT_EQ(w.client_rect_in_window, Rect(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN));
    EXPECT_EQ(w.frame_kind, 0u);
    EXPECT_EQ(w.size_minimum, Size(0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_EQ(w.size_maximum, Size(INT32_MIN, INT32_MIN));
    EXPECT_TRUE(w.content_rect_stale);
    EXPECT_EQ(w.drop_target().count(), 1);
    EXPECT_EQ(w.title.length, 0);
    EXPECT_TRUE(w.background.is_plain_colour(skin_element_get(0)->colour1)) << "the skin's window background";
    EXPECT_FALSE(w.own_background_get());
    // Its drawing surface is unbound.
    EXPECT_EQ(w.hdc_get(), 0u);
    EXPECT_EQ(w.factor_get(), 1.0);
}

TEST(WindowBase, InitGivesTheInitialValuesBack)
{
    DrawWorld world;
    WindowBase w;
    w.flags = WINDOW_BUSY;
    w.style = 0;
    w.cursor = 1;
    w.title = String::from_cstr("x");
    w.result = 7;
    w.init();
    EXPECT_EQ(w.flags, 0u);
    EXPECT_EQ(w.style, WINDOW_STYLE_DEFAULT);
    EXPECT_EQ(w.cursor, WINDOW_CURSOR_ARROW);
    EXPECT_EQ(w.title.length, 0);
    EXPECT_EQ(w.result, 0);
}

TEST(WindowBase, LivenessIsAskedOfTheRegistry)
{
    DrawWorld world;
    auto w = std::make_unique<WindowBase>();
    WindowBase* kept = w.get();
    WindowRef ref(kept);
    EXPECT_TRUE(WindowBase::is_valid(kept));
    EXPECT_EQ(ref.get(), kept);
    w.reset();
    // The pointer now names freed memory: it is never read.
    EXPECT_FALSE(WindowBase::is_valid(kept));
    EXPECT_FALSE(DeviceContext::is_valid(kept));
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_FALSE(WindowBase::is_valid(nullptr));
    // A device context is not a window (the pointer is only compared).
    DeviceContext dc;
    EXPECT_FALSE(WindowBase::is_valid(reinterpret_cast<const WindowBase*>(static_cast<const void*>(&dc))));
}

TEST(WindowBase, TheDropTargetCountsButNeverEndsTheWindow)
{
    DrawWorld world;
    WindowBase w;
    WindowDropTarget& t = w.drop_target();
    EXPECT_EQ(t.add_ref(), 2u);
    EXPECT_EQ(t.release(), 1u) << "back to the count it started from";
    // Down to nothing and below: the window lives on.
    EXPECT_EQ(t.release(), 0u);
    EXPECT_TRUE(w.is_valid());
    EXPECT_EQ(t.add_ref(), 1u);
    EXPECT_EQ(&t.window(), &w);

    void* out = nullptr;
    EXPECT_EQ(t.query(PF_IID_IDROPTARGET, &out), PF_S_OK);
    EXPECT_EQ(out, static_cast<PfDropTarget*>(&t));
    EXPECT_EQ(t.count(), 2);
    t.release();
    EXPECT_EQ(t.query(PfGuid{1, 2, 3, {4}}, &out), PF_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(t.query(PF_IID_IUNKNOWN, nullptr), PF_E_POINTER);

    // A window without controls takes nothing: entering leaves the effect,
    // the drop ends with none.
    uint32_t effect = PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE;
    EXPECT_EQ(t.drag_enter(nullptr, 0, PfPoint{1, 1}, &effect), PF_S_OK);
    EXPECT_EQ(effect, PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE);
    effect = PF_DROPEFFECT_COPY;
    EXPECT_EQ(t.drop(nullptr, 0, PfPoint{1, 1}, &effect), PF_S_OK);
    EXPECT_EQ(effect, PF_DROPEFFECT_NONE);
    EXPECT_EQ(t.drag_leave(), PF_S_OK);
}

TEST(WindowBase, TheWindowsOwnOperationsDefaultToNothing)
{
    DrawWorld world;
    WindowBase w;
    const DropDescription drop;
    EXPECT_FALSE(w.drag_accept(drop));
    EXPECT_FALSE(w.on_drop(drop));
    EXPECT_FALSE(w.on_drop_files(drop, Vector<String>()));
    EXPECT_FALSE(w.on_drop_text(drop, String(), String()));
    EXPECT_EQ(w.drop_window_handle(), 0u);
    EXPECT_TRUE(w.hot_keys_wanted()) << "the standard window wants the hot keys";
    EXPECT_FALSE(w.key_down('A', 0));

    class Keyed : public WindowBase {
    public:
        bool key_hook(int32_t key, uint32_t) override { return key == 'K'; }
        void on_destroy() override { ++destroyed; }
        int destroyed = 0;
    };
    Keyed k;
    EXPECT_TRUE(k.key_down('K', 2)) << "key_down asks key_hook";
    EXPECT_FALSE(k.key_down('L', 0));
    k.native_destroying();
    EXPECT_EQ(k.destroyed, 1) << "native_destroying calls on_destroy";

    // The idle default pauses 20 ms and wants no more idle work.
    static uint32_t slept = 0;
    const pf_sleep_fn previous = pf_sleep_hook_set([](uint32_t ms) { slept += ms; });
    EXPECT_FALSE(w.on_idle());
    pf_sleep_hook_set(previous);
    EXPECT_EQ(slept, 20u);
}

TEST(WindowBase, TheModalChainEndsAtItsTopmostLiveWindow)
{
    DrawWorld world;
    WindowBase a, b, c;
    EXPECT_EQ(a.modal_topmost_get(), &a) << "itself when none";
    a.modal_child = &b;
    b.modal_child = &c;
    EXPECT_EQ(a.modal_topmost_get(), &c);
    EXPECT_EQ(b.modal_topmost_get(), &c);
    // A chain that comes back on itself ends instead of turning for ever.
    c.modal_child = &a;
    EXPECT_EQ(a.modal_topmost_get(), &c);
    c.modal_child = &b;
    EXPECT_NE(a.modal_topmost_get(), nullptr);
    c.modal_child = nullptr;
    // A modal child that died ends the chain at its owner.
    {
        auto d = std::make_unique<WindowBase>();
        c.modal_child = d.get();
        EXPECT_EQ(a.modal_topmost_get(), d.get());
    }
    EXPECT_EQ(a.modal_topmost_get(), &c);
}

TEST(WindowBase, TheDrawingKindFollowsTheSetting)
{
    struct Row {
        const char* note;
        int setting;
        int32_t expected;
    };
    const Row rows[] = {
        {"no anti-aliasing", 3, DC_KIND_NONANTIALIASED},
        {"anti-aliased", 4, DC_KIND_ANTIALIASED},
        {"ClearType", 5, DC_KIND_CLEARTYPE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawWorld world;
        DrawWorld::set(SETTING_ID_ANTIALIAS3, Var(row.setting));
        WindowBase w;
        EXPECT_EQ(w.kind(), row.expected);
    }
    // Automatic: one of the two smoothed qualities, by the screen.
    DrawWorld world;
    WindowBase w;
    EXPECT_EQ(setting_get_int(SETTING_ID_ANTIALIAS3), 255) << "the default is automatic";
    const int32_t automatic = w.kind();
    EXPECT_TRUE(automatic == DC_KIND_ANTIALIASED || automatic == DC_KIND_CLEARTYPE);
    // A plain device context keeps its own kind.
    DeviceContext dc;
    EXPECT_EQ(dc.kind(), DC_KIND_NONANTIALIASED);
}

TEST(WindowBase, NewScalesAskForARelayout)
{
    DrawWorld world;
    WindowBase w;
    w.scale_set(Size(96, 96), Size(192, 192));
    EXPECT_EQ(w.x_scale_get(), 2.0);
    EXPECT_TRUE(w.flag_test(WINDOW_RELAYOUT_PENDING));
    w.own_background_set(true);
    EXPECT_TRUE(w.own_background_get());
    EXPECT_EQ(w.flags & WINDOW_OWN_BACKGROUND, WINDOW_OWN_BACKGROUND);
    w.own_background_set(false);
    EXPECT_FALSE(w.own_background_get());
}

} // namespace
} // namespace kx
