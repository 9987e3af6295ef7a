// A window's options through a settings store, transparency as loaded and
// applied, the WM_TIMER dispatch with its re-entry guard, and the control
// border width.

#include "framework_world.h"

#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "draw/kx_font.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace kx {
namespace {

// The style that gives most windows here their native window: the tests call style_set with it
// first and then use hwnd. A window that has not been through style_set has no native window,
// which the timer test relies on for its last check.
constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                             WINDOW_STYLE_SHOW;

// Stands in for an application window. Its overrides record what the framework asks for, so a test
// can tell a call that was made from one that was left out.
class OptionWindow : public WindowBase {
public:
    bool tray_icon = false;
    int topmost_calls = 0;
    bool topmost_asked = false;
    std::vector<int32_t> ticks;
    std::function<void(int32_t)> on_tick;

    bool tray_icon_present() override { return tray_icon; }
    // Records the request without calling the base, so the count shows whether an exchange applied
    // AboveAll, while this override itself leaves the window's z-order alone.
    void topmost_set(bool on) override
    {
        ++topmost_calls;
        topmost_asked = on;
    }
    void on_timer(int32_t id) override
    {
        // The id is recorded before the callback runs. In the re-entry test this gives {7, 8};
        // recorded afterwards, the nested 8 would come first and the list would read {8, 7}.
        ticks.push_back(id);
        if (on_tick)
            on_tick(id);
    }
};

// A class of its own without CS_OWNDC: the framework's class keeps its own
// DC, so its windows cannot be transparent.
constexpr const char* k_layered_class = "Korvex Layered Test";

class OptionsTest : public ::testing::Test {
protected:
    // Members are constructed in the order declared and destroyed in reverse, so the world is
    // there before keeper and outlives it.
    FrameworkWorld world;
    WindowBase keeper;

    void SetUp() override
    {
        ASSERT_TRUE(keeper.style_set(k_plain));
        window_class_register(k_layered_class, 0, PF_CS_HREDRAW | PF_CS_VREDRAW);
    }
    // A window of that class.
    static void make_layerable(WindowBase& w)
    {
        // The class name has to be in place before style_set creates the native window. A failed
        // ASSERT in this helper leaves the helper alone, not the calling test, so callers that
        // depend on the result check the flag again.
        w.class_name = String::from_cstr(k_layered_class);
        ASSERT_TRUE(w.style_set(k_plain));
        ASSERT_FALSE(w.flag_test(WINDOW_OWN_DC));
    }
};

// The window's alpha as the system keeps it; 255 for a window that is not
// layered.
int alpha_of(const WindowBase& w)
{
    const uint32_t ex = uint32_t(pf_get_window_long(w.hwnd, PF_GWL_EXSTYLE));
    // An ordinary window counts as opaque without asking for its attributes. That leaves -1 for a
    // failed query, a value that no alpha from 0 to 255 can be mistaken for.
    if (!(ex & PF_WS_EX_LAYERED))
        return 255;
    COLORREF key = 0;
    uint8_t alpha = 0;
    uint32_t flags = 0;
    if (!pf_get_layered_window_attributes(w.hwnd, &key, &alpha, &flags))
        return -1;
    return alpha;
}

// The store holds a percentage and the system an alpha. The expected pairs fit 255 * (100 -
// percent) / 100 with the fraction cut off: 25 gives 191.25, so 191, and 99 gives 2.55, so 2.
// Values of 100 and above or below zero are not clamped to the nearest limit but become 0, which
// is opaque.
TEST_F(OptionsTest, ALoadedTransparencyNeverMakesTheWindowInvisible)
{
    struct Row {
        int stored;
        bool offered;
        bool own_dc;
        int kept;
        int alpha;
        const char* note;
    };
    const Row rows[] = {
        {0, true, false, 0, 255, "opaque"},
        {25, true, false, 25, 191, "a quarter through"},
        {99, true, false, 99, 2, "nearly invisible, as the user chose"},
        {100, true, false, 0, 255, "invisible is taken as opaque"},
        {150, true, false, 0, 255, "beyond the field"},
        {-20, true, false, 0, 255, "below the field"},
        {40, false, false, 0, 255, "the window does not offer it: not read"},
        {40, true, true, 0, 255, "the framework's class keeps its own DC: never transparent"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new window for each row, so that neither the layered bit nor a kept percentage carries
        // over from the row before.
        OptionWindow w;
        if (r.own_dc)
            ASSERT_TRUE(w.style_set(k_plain));
        else
            make_layerable(w);
        // Confirms which of the two window classes the row really got, because the expected alpha
        // depends on it.
        ASSERT_EQ(w.flag_test(WINDOW_OWN_DC), r.own_dc);
        w.transparency_offered = r.offered;
        NameValueList store;
        store.set("Transparency", Var(r.stored));
        // The same exchange call works both ways: 0 reads the options from the store into the
        // window, 1 writes them from the window into the store.
        store.saving = 0;
        EXPECT_TRUE(w.options_exchange(store));
        EXPECT_EQ(w.transparency, r.kept);
        EXPECT_EQ(alpha_of(w), r.alpha);
    }
}

TEST_F(OptionsTest, GoingBackToOpaqueLeavesTheLayeredPath)
{
    OptionWindow w;
    make_layerable(w);
    // Here the transparency is a fraction, not the stored percentage: 0.5 gives 127.5, cut to 127.
    ASSERT_TRUE(w.transparency_set(0.5));
    EXPECT_EQ(alpha_of(w), 127);
    ASSERT_TRUE(w.transparency_set(0.0));
    // The style bit is tested directly, because alpha_of would also give 255 for a window that is
    // still layered but has full alpha.
    EXPECT_FALSE(uint32_t(pf_get_window_long(w.hwnd, PF_GWL_EXSTYLE)) & PF_WS_EX_LAYERED);
}

// Writing MinimizeToTray depends on the window, reading it does not. Each row therefore saves
// first and then loads from a second store; the owned window writes nothing under that name and
// still takes the value when it is present.
TEST_F(OptionsTest, OnlyATopLevelWindowWithItsOwnTrayIconWritesMinimizeToTray)
{
    struct Row {
        bool child;
        bool tray_icon;
        bool written;
        const char* note;
    };
    const Row rows[] = {
        {false, true, true, "top level with an icon"},
        {false, false, false, "top level without one"},
        {true, true, false, "an owned window, even with an icon"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        OptionWindow w;
        ASSERT_TRUE(w.style_set(k_plain));
        w.tray_icon = r.tray_icon;
        w.tray_on_minimize = true;
        // Set after the native window exists, so it is the framework's parent pointer that makes
        // this an owned window.
        if (r.child)
            w.parent = &keeper;
        NameValueList store;
        store.saving = 1;
        EXPECT_TRUE(w.options_exchange(store));
        EXPECT_EQ(store.find("MinimizeToTray") != nullptr, r.written);
        EXPECT_NE(store.find("AboveAll"), nullptr);
        EXPECT_NE(store.find("BalloonDisabled"), nullptr);
        // Zero calls after saving also means that the single call counted further down belongs to
        // the load.
        EXPECT_EQ(w.topmost_calls, 0) << "saving applies nothing";

        // Every window reads it back.
        const Var yes(true);
        NameValueList loaded;
        loaded.set("MinimizeToTray", yes);
        loaded.set("AboveAll", yes);
        loaded.saving = 0;
        // Cleared because it was set to true for the save; otherwise the check after the load
        // would pass even if nothing had been read.
        w.tray_on_minimize = false;
        EXPECT_TRUE(w.options_exchange(loaded));
        EXPECT_TRUE(w.tray_on_minimize);
        EXPECT_TRUE(w.above_all);
        EXPECT_EQ(w.topmost_calls, 1);
        EXPECT_TRUE(w.topmost_asked);
        // The link was made by hand, without entering w among keeper's children, so it is taken
        // off by hand before w is destroyed.
        w.parent = nullptr;
    }
}

TEST_F(OptionsTest, OptionsTheWindowDoesNotOfferStayOutOfTheStore)
{
    OptionWindow w;
    make_layerable(w);
    // These two options are offered unless a flag withdraws them. The edge gap and transparency
    // work the other way round and stay out until their offered field is set.
    w.flags2 |= WINDOW2_NO_ABOVE_ALL_OPTION | WINDOW2_NO_BALLOON_OPTION;
    NameValueList store;
    store.saving = 1;
    ASSERT_TRUE(w.options_exchange(store));
    EXPECT_EQ(store.find("AboveAll"), nullptr);
    EXPECT_EQ(store.find("BalloonDisabled"), nullptr);
    EXPECT_EQ(store.find("EdgeGapDisabled"), nullptr);
    EXPECT_EQ(store.find("Transparency"), nullptr);
    w.edge_gap_offered = true;
    w.transparency_offered = true;
    // The same store is used again. Both names were absent after the first exchange, so finding
    // them now shows that this exchange wrote them.
    ASSERT_TRUE(w.options_exchange(store));
    EXPECT_NE(store.find("EdgeGapDisabled"), nullptr);
    EXPECT_NE(store.find("Transparency"), nullptr);
}

TEST_F(OptionsTest, ATimerWhoseHandlerStillRunsIsNotDispatchedAgain)
{
    OptionWindow w;
    ASSERT_TRUE(w.style_set(k_plain));
    // The handler of 7 runs a nested loop that delivers 7 again and then
    // another timer.
    int nested = 0;
    w.on_tick = [&](int32_t id) {
        // The counter moves only for id 7, since the test stops at the first condition for others.
        // The first 7 goes on to send messages and later ones return. If the guard let the nested
        // 7 through, it would show up as an extra tick instead of recursing without end.
        if (id != 7 || nested++ > 0)
            return;
        // A sent message is handled before the call returns, so both timers arrive while the
        // handler of 7 is still on the stack.
        pf_send_message(w.hwnd, PF_WM_TIMER, 7, 0);
        pf_send_message(w.hwnd, PF_WM_TIMER, 8, 0);
    };
    pf_send_message(w.hwnd, PF_WM_TIMER, 7, 0);
    EXPECT_EQ(w.ticks, (std::vector<int32_t>{7, 8})) << "the nested 7 was dropped, 8 ran";
    // Once its handler has returned, 7 runs again.
    pf_send_message(w.hwnd, PF_WM_TIMER, 7, 0);
    // The three ticks are 7, 8 and 7: the last run finds the counter already raised and sends
    // nothing more.
    EXPECT_EQ(w.ticks.size(), 3u);
    EXPECT_FALSE(w.timers_dispatched.find(7));
}

TEST_F(OptionsTest, ATimerHandlerThatDeletesItsWindow)
{
    OptionWindow* w = new OptionWindow;
    ASSERT_TRUE(w->style_set(k_plain));
    // The handler owns the window and deletes it during the tick. From then on w dangles, so the
    // test asks the WindowRef, which reads null once its window is gone. The dispatch must still
    // return true without relying on the window's members.
    w->on_tick = [w](int32_t) { delete w; };
    const WindowRef ref(w);
    EXPECT_TRUE(w->timer(5));
    EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(OptionsTest, TheFrameworksTimersReachTheirHandlers)
{
    OptionWindow w;
    ASSERT_TRUE(w.style_set(k_plain));
    // A period of a minute keeps the timer from firing during the test. The first kill removes it
    // and the second finds nothing, hence false.
    EXPECT_TRUE(w.timer_set(60000, 1234));
    EXPECT_TRUE(w.timer_kill(1234));
    EXPECT_FALSE(w.timer_kill(1234));
    // These ids have callbacks of their own in the framework. Calling timer directly checks the
    // routing without waiting for a real tick.
    for (const uint32_t id : {TIMER_MENUBAR_SCROLL, TIMER_MOUSE_LEAVE, TIMER_OFFSCREEN_RELEASE}) {
        SCOPED_TRACE(id);
        EXPECT_NE(timer_callback_find(id), nullptr);
        EXPECT_TRUE(w.timer(id));
    }
    EXPECT_TRUE(w.ticks.empty()) << "none reached the window's own on_timer";
    WindowBase gone;
    EXPECT_FALSE(gone.timer_set(100, 1)) << "no native window, no timer";
}

TEST_F(OptionsTest, TheControlBorderIsAtLeastOnePixel)
{
    struct Row {
        double font_size;
        double thickness;
        int expected;
    };
    // The two middle rows would come out below a pixel, or at nothing, and are raised to 1. The
    // outer rows show that larger settings are not held at that minimum.
    for (const Row& r : {Row{9, 1, 3}, Row{0.5, 0.1, 1}, Row{0, 0, 1}, Row{20, 2, 16}}) {
        SCOPED_TRACE(r.font_size);
        // Written without store or broadcast, so the window is not told of the change; the test
        // has to call control_border_compute itself after the settings and the factor are in
        // place.
        const uint32_t quiet = SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST;
        setting_write(SETTING_ID_CONTROL_FONT_SIZE, quiet, Var(r.font_size));
        setting_write(SETTING_ID_BORDER_THICKNESS, quiet, Var(r.thickness));
        OptionWindow w;
        w.factor_set(1.0);
        w.control_border_compute();
        EXPECT_EQ(w.control_border_get(), r.expected);
    }
}

TEST_F(OptionsTest, RowHeightsFollowTheFont)
{
    // Clears out any font size written earlier, such as the 20 of the last border row, before the
    // default font is measured.
    settings_reset_all();
    OptionWindow w;
    ASSERT_TRUE(w.style_set(k_plain));
    const int32_t font = w.default_font_height();
    EXPECT_GT(font, 8) << "the default control font, not the fallback's guess";
    EXPECT_NE(font, 20);
    EXPECT_GT(w.default_text_row_height(), font) << "a gap above and below";
    EXPECT_GT(w.text_width_unit(), 1.0);

    FontDescriptor d;
    FontDescriptor::control_default_fill(d);
    // The default row height must agree with the height worked out from the default descriptor, so
    // the two ways of asking cannot drift apart.
    EXPECT_EQ(w.text_row_height(d), w.default_text_row_height());
    FontDescriptor big = d;
    big.size = d.size * 2;
    // Doubling the size need not double the row exactly, because metrics are rounded and the gaps
    // may differ. Growth of more than half the font's height is enough to show that the
    // descriptor's size is used.
    EXPECT_GT(w.text_row_height(big), w.default_text_row_height() + font / 2);
}

TEST_F(OptionsTest, AnOwnerOutOfSight)
{
    struct Row {
        const char* note;
        std::function<void(WindowBase& owner)> set;
        bool framework_parent;
        bool hidden;
    };
    const Row rows[] = {
        {"a shown parent", [](WindowBase&) {}, true, false},
        {"a hidden parent", [](WindowBase& o) { pf_show_window(o.hwnd, PF_SW_HIDE); }, true, true},
        {"a minimised parent", [](WindowBase& o) { o.flags_set(WINDOW_MINIMIZED); }, true, true},
        {"a shown native owner", [](WindowBase&) {}, false, false},
        {"a hidden native owner", [](WindowBase& o) { pf_show_window(o.hwnd, PF_SW_HIDE); }, false, true},
        {"an iconic native owner", [](WindowBase& o) { pf_show_window(o.hwnd, PF_SW_MINIMIZE); }, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        WindowBase owner;
        ASSERT_TRUE(owner.style_set(k_plain));
        // Runs after style_set, because several of the setters need the owner's native handle.
        r.set(owner);
        OptionWindow w;
        // The owner is given either as a framework window or as a bare handle. In the first case
        // being minimised is read from the framework's flag, in the second from the native
        // window's own state.
        if (r.framework_parent)
            w.parent = &owner;
        else
            w.parent_hwnd = owner.hwnd;
        EXPECT_EQ(w.owner_hidden(), r.hidden);
        w.parent = nullptr;
        w.parent_hwnd = 0;
    }
    OptionWindow alone;
    EXPECT_FALSE(alone.owner_hidden());
}

// A window that counts the system-change reactions it sees.
class ChangeWindow : public WindowBase {
public:
    int changes = 0;
    int taskbar = 0;
    bool reenter = false;
    bool fault = false;
    void on_system_change() override
    {
        // Counted before the base class can refuse a nested call, so changes counts calls, while
        // taskbar counts the reactions that really ran.
        ++changes;
        WindowBase::on_system_change();
    }
    void on_taskbar_created() override
    {
        ++taskbar;
        // Called from inside the base's reaction, so this comes back into on_system_change while
        // its guard is still set.
        if (reenter)
            on_system_change();
        if (fault)
            throw std::runtime_error("taskbar");
    }
};

TEST_F(OptionsTest, ASystemChangeKeepsTheWindowOnItsScreenAndReachesItsOwnedWindows)
{
    ChangeWindow w;
    ASSERT_TRUE(w.style_set(k_plain));
    const Rect area = w.monitor_work_area_get();
    // Places the window mostly beyond the lower right corner. With inclusive edges it is 400 wide,
    // and right minus left is 299 + 100 = 399, the difference that must survive the move.
    w.rect_set(Rect(area.right - 100, area.bottom - 50, area.right + 299, area.bottom + 249));
    ChangeWindow owned;
    owned.parent = &w;
    ASSERT_TRUE(owned.style_set(k_plain));
    // The parent pointer set above is one half of the link; this list entry is the other, through
    // which the owner can reach the window.
    w.children.add(&owned);

    w.on_system_change();
    Rect now = w.rect_get();
    EXPECT_LE(now.right, area.right) << "back inside the work area";
    EXPECT_LE(now.bottom, area.bottom);
    EXPECT_EQ(now.right - now.left, 399) << "its size kept";
    EXPECT_EQ(w.taskbar, 1) << "the tray icon is added again";
    EXPECT_EQ(owned.changes, 1);
    EXPECT_FALSE(w.system_change_running);

    // A reaction that comes back into it is not run twice.
    w.reenter = true;
    w.on_system_change();
    EXPECT_EQ(w.taskbar, 2);
    // One call from the first change, one from this change and one from the nested call make 3,
    // against 2 taskbar reactions.
    EXPECT_EQ(w.changes, 3) << "called again, but at once returned";
    w.reenter = false;

    // A fault releases the guard: the next change is taken.
    w.fault = true;
    w.on_system_change();
    // Reaching this line shows that the exception did not leave on_system_change, and the cleared
    // flag shows that the guard was released on the way out.
    EXPECT_FALSE(w.system_change_running);
    w.fault = false;
    w.on_system_change();
    // The faulting reaction counts too, since the counter is raised before the throw: 1, 2, then 3
    // with the fault and 4 after it.
    EXPECT_EQ(w.taskbar, 4);
    // Locals are destroyed in reverse order, so owned goes before w. Without this the list would
    // still point at a destroyed window.
    w.children.clear();
    owned.parent = nullptr;
}

TEST_F(OptionsTest, TheCharactersAFontHolds)
{
    Vector<uint16_t> ranges;
    DeviceContext unbound;
    // A device context with no font behind it reports failure and leaves the list empty.
    EXPECT_FALSE(unbound.unicode_ranges_get(ranges));
    EXPECT_EQ(ranges.count, 0);

    DeviceContext& dc = measure_dc_get();
    ASSERT_NE(dc.font_push_face("DejaVu Sans", 0, 12), nullptr);
    ASSERT_TRUE(dc.unicode_ranges_get(ranges));
    // Popped as soon as the ranges have been read, so the checks below can stop the test without
    // leaving the face pushed on the measuring DC.
    dc.font_pop();
    ASSERT_GT(ranges.count, 0);
    ASSERT_EQ(ranges.count % 2, 0) << "first character and count, pairwise";
    bool latin = false;
    bool cjk = false;
    int total = 0;
    for (int i = 0; i < ranges.count; i += 2) {
        // A pair covers low up to but not including low + n. A pair of 32 and 95, for example,
        // covers 32 to 126 and so holds 'A', which is 65.
        const uint32_t low = *ranges.get(i), n = *ranges.get(i + 1);
        total += int(n);
        latin = latin || (low <= 'A' && 'A' < low + n);
        cjk = cjk || (low <= 0x6F22 && 0x6F22 < low + n);
    }
    EXPECT_TRUE(latin);
    EXPECT_FALSE(cjk) << "DejaVu Sans has no Han characters";
    EXPECT_GT(total, 1000);
}

} // namespace
} // namespace kx
