// Window states: maximize in its five shapes with its pending first show,
// the guard against a second state change inside the first, minimising an
// owned window's owner, "Minimize to tray" without a notification area,
// the parent link, and the sounds each change plays.

#include "tests/window/framework_world.h"

#include "platform/win/pf_win_focus.h"
#include "draw/kx_skin.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_position_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx {
namespace {

// Held around every access to g_sounds, because the recorder runs as the sound thread's player
// while the test body reads the list.
std::mutex g_sounds_lock;
std::vector<std::string> g_sounds;

// Stands in for the real player: it keeps the name and plays nothing. A null name is stored as an
// empty string, since a std::string cannot be built from a null pointer.
void sound_recorder(uint32_t, intptr_t, const char* name)
{
    std::lock_guard<std::mutex> g(g_sounds_lock);
    g_sounds.push_back(name ? name : "");
}

// The sizing frame, both boxes and a caption; not shown.
constexpr uint32_t k_hidden = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_MAXIMIZE_BOX |
                              WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_SIZING_BORDER;
constexpr uint32_t k_shown = k_hidden | WINDOW_STYLE_SHOW;

// Records the notices a state change sends and answers for the notification area. The tray
// overrides do not call the base class, so these tests need no real tray icon; whether the window
// "sits there" is just the on_tray flag.
class StateWindow : public WindowBase {
public:
    // The notices in the order they came: "max 0" or "unmax 0" with the mode in decimal, and "min"
    // or "unmin" without one.
    std::vector<std::string> changes;
    bool nests = false;          // asks for another maximize from its notice
    // Starts as true so that a test can tell a refused nested call from a notice that never ran:
    // just the refusal makes it false.
    bool nested_answer = true;
    // The answer tray_icon_show gives; false plays a desktop without a notification area.
    bool tray_available = false;
    bool on_tray = false;
    void on_maximized_change(bool on, uint32_t mode) override
    {
        changes.push_back(std::string(on ? "max " : "unmax ") + std::to_string(mode));
        // This runs while the outer maximized_set is still at work, so the request meets the state
        // guard. Were it accepted, its own notice would ask again in turn.
        if (nests)
            nested_answer = maximized_set(true, MAXIMIZE_RIGHT);
    }
    void on_minimized_change(bool on, uint32_t) override { changes.push_back(on ? "min" : "unmin"); }
    // Sets on_tray and the answer together, so a refused icon never counts as shown. No
    // tray_icon_id is stored here, which a test that needs one has to do itself.
    bool tray_icon_show() override
    {
        on_tray = tray_available;
        return tray_available;
    }
    void tray_icon_remove() override { on_tray = false; }
};

// Swaps the sound player for the recorder around each test and puts the settings at their
// defaults, so that the sounds depend on the test's own calls and not on what ran before.
class StatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> g(g_sounds_lock);
            g_sounds.clear();
        }
        // The call hands back the player it replaces, which TearDown installs again.
        previous_ = sound_thread_player_set(sound_recorder);
        // The catalogue at its defaults: "SoundEnabled" on.
        settings_reset_all();
    }
    void TearDown() override
    {
        // The thread has to end before the player is put back; otherwise a sound still queued
        // could reach the restored player instead of the recorder.
        sound_thread_stop();
        sound_thread_wait();
        sound_thread_player_set(previous_);
        FrameworkWorld::drain();
    }
    // The sounds played so far, in order (the thread has played them all
    // when it has ended).
    std::string sounds()
    {
        // Waiting for the thread's end makes the list complete. Tests call this several times and
        // expect later sounds too, so a stopped thread must be able to start again with the next
        // sound.
        sound_thread_stop();
        sound_thread_wait();
        std::lock_guard<std::mutex> g(g_sounds_lock);
        std::string out;
        // Joins the names with single spaces and none in front, so a maximize and its undoing read
        // "Maximize RestoreDown" and silence reads as an empty string.
        for (const std::string& s : g_sounds)
            out += (out.empty() ? "" : " ") + s;
        // Emptied so that the next call returns just what was played since this one; the row
        // tables rely on that.
        g_sounds.clear();
        return out;
    }
    FrameworkWorld world;
    SoundThreadPlayer previous_ = nullptr;
};

// Before the first show the framework's state and the native state differ on purpose: the maximize
// is accepted and remembered in maximize_pending, and shown_set carries it out.
TEST_F(StatesTest, AMaximizeBeforeTheFirstShowWaitsForIt)
{
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_hidden));
    w.rect_set(Rect(100, 100, 499, 399));
    ASSERT_FALSE(pf_is_window_visible(w.hwnd));
    EXPECT_TRUE(w.first_show);
    EXPECT_TRUE(w.maximized_set(true, MAXIMIZE_QUIET));
    EXPECT_TRUE(w.maximize_pending);
    EXPECT_FALSE(pf_is_zoomed(w.hwnd)) << "nothing shows yet";
    EXPECT_FALSE(pf_is_window_visible(w.hwnd));
    // The framework already answers as maximized while the native window is neither zoomed nor
    // visible, so code asking about the state must not take it from the native window here.
    EXPECT_TRUE(w.is_maximized_full());
    w.shown_set(true);
    EXPECT_FALSE(w.first_show);
    EXPECT_FALSE(w.maximize_pending);
    EXPECT_TRUE(pf_is_window_visible(w.hwnd));
    EXPECT_TRUE(pf_is_zoomed(w.hwnd)) << "the first show maximizes";
    // The pending maximize must not lose the rectangle set earlier, as the later restore goes back
    // to it.
    EXPECT_EQ(w.normal_rect_get(), Rect(100, 100, 499, 399));
    EXPECT_TRUE(w.maximized_set(false, MAXIMIZE_QUIET));
    EXPECT_FALSE(pf_is_zoomed(w.hwnd));
    EXPECT_EQ(w.rect_get(), Rect(100, 100, 499, 399));
    // Both changes carry MAXIMIZE_QUIET, and the first show that performs the maximize adds no
    // sound of its own.
    EXPECT_EQ(sounds(), "");
}

// Checks the calculation alone: snap_rect_get gets the mode as an argument and the window is never
// maximized, so its current rectangle serves as the normal one.
TEST_F(StatesTest, SnapRectangles)
{
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.rect_set(Rect(101, 111, 400, 350));
    const Rect work = w.monitor_work_area_get();
    const int fx = frame_width(), fy = frame_height();
    // With a frame of 0 the full shape would equal the work area, and the first two rows could not
    // show that the frame is pushed outside it.
    ASSERT_GT(fx, 0);
    // Right and bottom edges are inclusive, so the right half starts at middle + 1. For a work
    // area from 0 to 1023 the middle is 511: the left half covers 0 to 511, the right half 512 to
    // 1023, and no column is shared.
    const int middle = (work.left + work.right) >> 1;
    struct Row {
        const char* note;
        uint32_t mode;
        Rect expected;
    };
    // The last row subtracts the work area's corner. With a work area from 100 to 1123 the right
    // half starts at 612 on the screen, and the relative form gives (1023 >> 1) + 1 = 512, the
    // same column less 100.
    const Row rows[] = {
        {"full: the frame lies outside the work area", 0,
         Rect(work.left - fx, work.top - fy, work.right + fx, work.bottom + fy)},
        {"quiet and command bits change no shape", MAXIMIZE_QUIET | 0x20,
         Rect(work.left - fx, work.top - fy, work.right + fx, work.bottom + fy)},
        {"left half", MAXIMIZE_LEFT, Rect(work.left, work.top, middle, work.bottom)},
        {"right half", MAXIMIZE_RIGHT, Rect(middle + 1, work.top, work.right, work.bottom)},
        {"full height keeps the normal left and right", MAXIMIZE_VERTICAL, Rect(101, work.top, 400, work.bottom)},
        {"full width keeps the normal top and bottom", MAXIMIZE_HORIZONTAL, Rect(work.left, 111, work.right, 350)},
        {"relative to the work area", MAXIMIZE_RIGHT | 0x40,
         Rect(((work.right - work.left) >> 1) + 1, 0, work.right - work.left, work.bottom - work.top)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Rect got;
        // The function fills the rectangle it is given and returns its address, so a caller can
        // use the call directly as an argument.
        EXPECT_EQ(w.snap_rect_get(&got, r.mode), &got);
        EXPECT_EQ(got, r.expected);
    }
}

// Takes a new window through each shape and back, comparing the framework's answers, the native
// state, the saved position, the notices and the sounds.
TEST_F(StatesTest, StateTable)
{
    struct Row {
        const char* note;
        uint32_t mode;
        bool left, right, vertical, horizontal, full;
        const char* sounds;
    };
    // The bare modes share 0x20, which alone gives the full shape. What is left picks the others:
    // 0x24 leaves 4 for the right half, 0x28 leaves 8 for full height and 0x30 leaves 16 for full
    // width.
    const Row rows[] = {
        {"a full maximize", 0x20, false, false, false, false, true, "Maximize RestoreDown"},
        {"left half, quiet", MAXIMIZE_LEFT | MAXIMIZE_QUIET, true, false, false, false, false, "RestoreDown"},
        {"Ctrl+Alt+F7's right half", 0x24, false, true, false, false, false, "Maximize RestoreDown"},
        {"a top border's double click: full height", 0x28, false, false, true, false, false,
         "Maximize RestoreDown"},
        {"a side border's double click: full width", 0x30, false, false, false, true, false,
         "Maximize RestoreDown"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        StateWindow w;
        ASSERT_TRUE(w.style_set(k_shown));
        w.rect_set(Rect(120, 130, 519, 429));
        ASSERT_TRUE(w.maximized_set(true, r.mode));
        EXPECT_TRUE(w.is_maximized());
        EXPECT_EQ(w.is_snapped_left(), r.left);
        EXPECT_EQ(w.is_snapped_right(), r.right);
        EXPECT_EQ(w.is_snapped_vertical(), r.vertical);
        EXPECT_EQ(w.is_snapped_horizontal(), r.horizontal);
        EXPECT_EQ(w.is_maximized_full(), r.full);
        // The normal rectangle is saved when the window leaves it, whatever the shape, and the
        // restore below depends on it.
        EXPECT_EQ(w.restore_rect, Rect(120, 130, 519, 429));
        // Just the full shape uses the native maximize. The others are plain windows moved to the
        // snap rectangle, so pf_is_zoomed cannot tell that they are maximized.
        if (!r.full) {
            Rect snap;
            w.snap_rect_get(&snap, r.mode);
            EXPECT_EQ(w.rect_get(), snap) << "the window takes its shape";
            EXPECT_FALSE(pf_is_zoomed(w.hwnd)) << "a shape is no native maximize";
        } else {
            EXPECT_TRUE(pf_is_zoomed(w.hwnd));
        }
        String text;
        ASSERT_TRUE(w.position_text(&text));
        // The saved text has to hold the normal rectangle, not the shape on the screen; otherwise
        // a window read back from it would restore to its half.
        EXPECT_NE(std::string(text.data).find("120,130,519,429"), std::string::npos) << text.data;
        // Mode 0 is not quiet, so the restore is heard even in the row whose maximize was silent.
        ASSERT_TRUE(w.maximized_set(false, 0));
        EXPECT_FALSE(w.is_maximized());
        EXPECT_EQ(w.maximize_mode, 0u);
        EXPECT_EQ(w.rect_get(), Rect(120, 130, 519, 429)) << "restored to the normal rectangle";
        // One notice for the maximize and one for the restore: moving the window into its shape
        // must not send a further one.
        EXPECT_EQ(w.changes.size(), 2u);
        EXPECT_EQ(sounds(), r.sounds);
    }
}

// Each row changes one condition against the ordinary window. A refusal has to show twice: the
// call answers false and the state stays as it was.
TEST_F(StatesTest, WhatRefusesAStateChange)
{
    struct Row {
        const char* note;
        uint32_t style;
        uint64_t flags;
        bool maximizable;
        uint32_t guard;
        bool maximizes, minimizes;
    };
    const Row rows[] = {
        {"an ordinary window", k_shown, 0, true, 0, true, true},
        {"no sizing frame: no maximize", k_shown & ~WINDOW_STYLE_SIZING_BORDER, 0, true, 0, false, true},
        {"not maximizable", k_shown, 0, false, 0, false, true},
        {"a fixed window neither", k_shown, WINDOW_FIXED_SIZE, true, 0, false, false},
        {"inside another state change", k_shown, 0, true, 1, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        StateWindow w;
        ASSERT_TRUE(w.style_set(r.style));
        w.flags_set(r.flags);
        w.maximizable = r.maximizable;
        // Set by hand, a guard of 1 puts the window in the position of a call made from inside
        // another state change.
        w.state_guard = r.guard;
        EXPECT_EQ(w.maximized_set(true, MAXIMIZE_QUIET), r.maximizes);
        EXPECT_EQ(w.is_maximized(), r.maximizes);
        // Set again so that the minimise meets the row's guard whatever the maximize before it
        // left there.
        w.state_guard = r.guard;
        // Restored first, so that the minimise starts from the normal state in every row.
        if (r.maximizes) {
            EXPECT_TRUE(w.maximized_set(false, MAXIMIZE_QUIET));
        }
        EXPECT_EQ(w.minimized_set(true, MAXIMIZE_QUIET), r.minimizes);
        EXPECT_EQ(w.is_minimized(), r.minimizes);
        w.state_guard = 0;
    }
    // Without style_set there is no native window, and then even a restore is refused, not just
    // the changes away from normal.
    StateWindow none;
    EXPECT_FALSE(none.maximized_set(true, 0)) << "no native window";
    EXPECT_FALSE(none.minimized_set(true, 0));
    EXPECT_FALSE(none.minimized_set(false, 0));
}

// Changes shape without a restore in between. Each step must switch the native maximize on or off
// as the new shape needs and keep the rectangle saved by the first step.
TEST_F(StatesTest, FromAFullMaximizeToAHalfAndBack)
{
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.rect_set(Rect(140, 150, 539, 449));
    ASSERT_TRUE(w.maximized_set(true, MAXIMIZE_QUIET));
    ASSERT_TRUE(pf_is_zoomed(w.hwnd));
    ASSERT_TRUE(w.maximized_set(true, MAXIMIZE_LEFT | MAXIMIZE_QUIET));
    EXPECT_FALSE(pf_is_zoomed(w.hwnd)) << "the half is no native maximize";
    Rect left;
    w.snap_rect_get(&left, MAXIMIZE_LEFT);
    EXPECT_EQ(w.rect_get(), left);
    EXPECT_TRUE(w.maximized_set(true, 0));
    EXPECT_TRUE(pf_is_zoomed(w.hwnd));
    EXPECT_TRUE(w.is_maximized_full());
    ASSERT_TRUE(w.maximized_set(false, MAXIMIZE_QUIET));
    // Had the second or third maximize saved the rectangle it found, this would give the left half
    // or the full area instead.
    EXPECT_EQ(w.rect_get(), Rect(140, 150, 539, 449)) << "the first normal rectangle throughout";
}

TEST_F(StatesTest, ASecondMaximizeFromTheNoticeOfTheFirstIsRefused)
{
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.nests = true;
    EXPECT_TRUE(w.maximized_set(true, MAXIMIZE_LEFT | MAXIMIZE_QUIET));
    EXPECT_FALSE(w.nested_answer);
    // The refused request for the right half left no trace: the window keeps the shape of the
    // outer call.
    EXPECT_TRUE(w.is_snapped_left());
    EXPECT_EQ(w.state_guard, 0u) << "the guard is released afterwards";
}

// State changes on an owned window are carried out on its root owner, since on Windows owned
// windows go away with their owner and have no place of their own on the taskbar.
TEST_F(StatesTest, AnOwnedWindowMinimisesAndRestoresItsRootOwner)
{
    StateWindow owner;
    ASSERT_TRUE(owner.style_set(k_shown));
    StateWindow owned;
    // The link is written straight into the fields, and before style_set makes the native window,
    // so the parent is known when that happens.
    owned.parent = &owner;
    ASSERT_TRUE(owned.style_set(k_shown));
    owner.children.add(&owned);
    ASSERT_TRUE(owned.minimized_set(true, 0));
    EXPECT_TRUE(pf_is_iconic(owner.hwnd)) << "the root owner went to the taskbar";
    EXPECT_TRUE(owned.is_minimized());
    // The owner gets a notice of its own although the call was made on the owned window.
    EXPECT_EQ(owner.changes, std::vector<std::string>{"min"});
    ASSERT_TRUE(owned.minimized_set(false, 0));
    EXPECT_FALSE(pf_is_iconic(owner.hwnd)) << "restoring the owned window restored its owner";
    EXPECT_FALSE(owned.is_minimized());
    EXPECT_EQ(owner.changes, (std::vector<std::string>{"min", "unmin"}));
    // One sound for each change, not one for each window taking part.
    EXPECT_EQ(sounds(), "Minimize RestoreUp");
    owned.parent = nullptr;
}

TEST_F(StatesTest, AMaximizedWindowComesBackMaximizedFromTheTaskbar)
{
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.rect_set(Rect(50, 60, 449, 359));
    ASSERT_TRUE(w.maximized_set(true, MAXIMIZE_RIGHT | MAXIMIZE_QUIET));
    Rect right;
    w.snap_rect_get(&right, MAXIMIZE_RIGHT);
    ASSERT_TRUE(w.minimized_set(true, MAXIMIZE_QUIET));
    EXPECT_TRUE(w.is_minimized());
    // The two states are kept apart. Minimising must not clear the maximized shape, or the restore
    // below would have nothing to go back to.
    EXPECT_TRUE(w.is_snapped_right()) << "maximized and minimised at once";
    ASSERT_TRUE(w.minimized_set(false, MAXIMIZE_QUIET));
    EXPECT_TRUE(w.is_snapped_right());
    // The restore returns to the right half; the normal rectangle is still remembered behind it
    // for a later unmaximize.
    EXPECT_EQ(w.rect_get(), right);
    EXPECT_EQ(w.normal_rect_get(), Rect(50, 60, 449, 359));
}

// The tray is used when three things hold: the window asks for it, it has an icon, and the icon is
// accepted. If one is missing, the window goes to the taskbar.
TEST_F(StatesTest, MinimiseToTrayWithoutANotificationAreaGoesToTheTaskbar)
{
    struct Row {
        const char* note;
        bool tray_on_minimize;
        bool has_icon;
        bool tray_available;
        bool answer;
        bool hidden;
    };
    const Row rows[] = {
        {"the taskbar by default", false, true, true, true, false},
        {"no icon of its own: the taskbar", true, false, true, true, false},
        {"no notification area: the taskbar, and false", true, true, false, false, false},
        {"to the tray: the window hides", true, true, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        StateWindow w;
        ASSERT_TRUE(w.style_set(k_shown));
        w.tray_on_minimize = r.tray_on_minimize;
        // The value just has to differ from 0, which means no icon; the overridden tray_icon_show
        // never looks at it.
        w.tray_icon_handle = r.has_icon ? 1 : 0;
        w.tray_available = r.tray_available;
        // False does not mean that nothing happened. In the third row the tray refuses the icon,
        // the call answers false, and the window is minimised on the taskbar all the same.
        EXPECT_EQ(w.minimized_set(true, 0), r.answer);
        EXPECT_TRUE(w.is_minimized());
        // Iconic holds for both ways; a window in the tray is also hidden, and the
        // WINDOW_TRAY_MINIMIZED flag tells them apart.
        EXPECT_TRUE(pf_is_iconic(w.hwnd));
        EXPECT_EQ(!pf_is_window_visible(w.hwnd), r.hidden);
        EXPECT_EQ(w.flag_test(WINDOW_TRAY_MINIMIZED), r.hidden);
        EXPECT_EQ(sounds(), "Minimize");
        // The overridden tray_icon_show leaves no id behind, so the test supplies one as a shown
        // icon would have, before the restore.
        if (r.hidden)
            w.tray_icon_id = 1;
        ASSERT_TRUE(w.minimized_set(false, 0));
        EXPECT_FALSE(w.is_minimized());
        EXPECT_TRUE(pf_is_window_visible(w.hwnd));
        EXPECT_FALSE(w.on_tray) << "restoring removes the tray icon";
        EXPECT_FALSE(w.flag_test(WINDOW_TRAY_MINIMIZED));
        EXPECT_EQ(sounds(), "RestoreUp");
    }
}

// Here the change starts at the native window, and the framework has to catch up: flags, normal
// rectangle and notices must come out as if its own calls had been used.
TEST_F(StatesTest, MinimiseAndMaximizeByTheSystemGoTheFrameworksWay)
{
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.rect_set(Rect(70, 80, 469, 379));
    // The window manager maximizes it: the framework keeps the normal
    // rectangle and its own flag.
    pf_show_window(w.hwnd, PF_SW_MAXIMIZE);
    EXPECT_TRUE(w.flag_test(WINDOW_MAXIMIZED));
    EXPECT_TRUE(w.is_maximized_full());
    // The rectangle must be the one from before the native maximize, although the framework hears
    // of the change through the window manager.
    EXPECT_EQ(w.restore_rect, Rect(70, 80, 469, 379));
    EXPECT_EQ(w.changes, std::vector<std::string>{"max 0"});
    ASSERT_TRUE(w.maximized_set(false, MAXIMIZE_QUIET));
    EXPECT_EQ(w.rect_get(), Rect(70, 80, 469, 379));

    // The window manager minimises it: the framework's minimise runs,
    // quietly, and marks the window.
    w.changes.clear();
    pf_show_window(w.hwnd, PF_SW_MINIMIZE);
    EXPECT_TRUE(pf_is_iconic(w.hwnd));
    EXPECT_TRUE(w.flag_test(WINDOW_MINIMIZED));
    EXPECT_EQ(w.changes, std::vector<std::string>{"min"});
    // And restores it: the marks go.
    pf_show_window(w.hwnd, PF_SW_RESTORE);
    EXPECT_FALSE(w.flag_test(WINDOW_MINIMIZED));
    EXPECT_EQ(w.changes, (std::vector<std::string>{"min", "unmin"}));
    // The restore asked for quiet itself, and the minimise and restore coming from the system make
    // no sound either.
    EXPECT_EQ(sounds(), "Maximize") << "only the maximize is not quiet";
}

// A parent is held in four places that must agree: the child's parent and parent_hwnd, the
// parent's children list, and the native owner. The test follows them through a refusal, a first
// parent, a move and a removal.
TEST_F(StatesTest, TheParentLink)
{
    StateWindow a, b, c;
    ASSERT_TRUE(a.style_set(k_shown));
    ASSERT_TRUE(b.style_set(k_shown));
    ASSERT_TRUE(c.style_set(k_shown));
    c.parent_set(&c);
    EXPECT_EQ(c.parent, nullptr) << "not its own parent";
    c.parent_set(&a);
    EXPECT_EQ(c.parent, &a);
    EXPECT_EQ(c.parent_hwnd, a.hwnd);
    EXPECT_EQ(pf_get_window(c.hwnd, PF_GW_OWNER), a.hwnd) << "the native owner follows";
    ASSERT_EQ(a.children.count, 1);
    // Set by hand so that the move has a modal link to clean up; left behind, it would have a
    // treat c as its modal window still.
    a.modal_child = &c;
    c.parent_set(&b);
    EXPECT_EQ(a.children.count, 0);
    EXPECT_EQ(a.modal_child, nullptr) << "the old parent's link to it goes";
    EXPECT_EQ(b.children.count, 1);
    EXPECT_EQ(pf_get_window(c.hwnd, PF_GW_OWNER), b.hwnd);

    // A pointer to a window that no longer lives changes nothing.
    WindowBase* gone = new StateWindow;
    // The address now belongs to no window, so parent_set has to look it up among the living ones
    // before it uses anything behind it.
    delete gone;
    c.parent_set(gone);
    EXPECT_EQ(c.parent, &b);
    EXPECT_EQ(c.parent_hwnd, b.hwnd);
    EXPECT_EQ(b.children.count, 1);

    // Null is a valid argument and means no parent, unlike the two refused ones above: it takes c
    // out of the list and clears the native owner.
    c.parent_set(nullptr);
    EXPECT_EQ(c.parent, nullptr);
    EXPECT_EQ(b.children.count, 0);
    EXPECT_EQ(pf_get_window(c.hwnd, PF_GW_OWNER), 0u);
}

// Covers the topmost flag with its native style bit, then a chain of a window and its modal child
// that is hidden, shown and activated as one.
TEST_F(StatesTest, AboveAllAndComingForward)
{
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_shown));
    w.topmost_set(true);
    EXPECT_TRUE(w.above_all);
    EXPECT_TRUE(uint32_t(pf_get_window_long(w.hwnd, PF_GWL_EXSTYLE)) & PF_WS_EX_TOPMOST);
    w.topmost_set(false);
    EXPECT_FALSE(uint32_t(pf_get_window_long(w.hwnd, PF_GWL_EXSTYLE)) & PF_WS_EX_TOPMOST);

    // A modal chain comes forward whole: its last window is activated.
    StateWindow modal;
    modal.parent = &w;
    ASSERT_TRUE(modal.style_set(k_hidden | WINDOW_STYLE_MODAL));
    // Making a window with WINDOW_STYLE_MODAL while its parent is set also registers it as the
    // parent's modal child.
    ASSERT_EQ(w.modal_child, &modal);
    EXPECT_EQ(w.modal_topmost_get(), &modal);
    w.chain_hide();
    EXPECT_FALSE(pf_is_window_visible(w.hwnd));
    EXPECT_FALSE(pf_is_window_visible(modal.hwnd));
    EXPECT_EQ(w.chain_show(), &modal);
    EXPECT_TRUE(pf_is_window_visible(modal.hwnd));
    EXPECT_EQ(pf_get_active_window(), 0u);
    EXPECT_FALSE(w.bring_to_front()) << "nothing was active while the chain was hidden";
    EXPECT_EQ(pf_get_active_window(), modal.hwnd);
    modal.flags_set(WINDOW_CLOSING);
    // The modal window is active at this point, so an ordinary call would answer true; the false
    // comes from the closing flag.
    EXPECT_FALSE(w.bring_to_front()) << "a closing window is never brought forward";
    modal.flags_clear(WINDOW_CLOSING);
    // True although w has a modal child, so the link alone does not decide the answer; a
    // state_guard of 2 on the child turns it to false.
    EXPECT_TRUE(w.no_modal_in_chain());
    modal.state_guard = 2;
    EXPECT_FALSE(w.no_modal_in_chain());
    modal.state_guard = 0;
}

TEST_F(StatesTest, ComingForwardAnswersWhetherAWindowWasActiveBefore)
{
    // As Windows' SetActiveWindow: the window that was active before,
    // the window itself when it already was, none when nothing was. The
    // foreground request answers whether it was granted instead.
    StateWindow other;
    ASSERT_TRUE(other.style_set(k_shown));
    StateWindow w;
    ASSERT_TRUE(w.style_set(k_shown));
    struct Row {
        HWND active_before;
        bool brought, foreground;
        const char* note;
    };
    // The handles exist since both windows were made above; 0 stands for no active window.
    const Row rows[] = {
        {other.hwnd, true, true, "another window was active"},
        {0, false, true, "no window was active"},
        {w.hwnd, true, true, "the window itself was active"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Each call under test leaves w active, so the starting point has to be set up again
        // before the next one.
        const auto before = [&] {
            pf_set_active_window(r.active_before);
            ASSERT_EQ(pf_get_active_window(), r.active_before);
        };
        before();
        EXPECT_EQ(w.bring_to_front(), r.brought);
        EXPECT_EQ(pf_get_active_window(), w.hwnd) << "the window is active whatever the answer";
        before();
        EXPECT_EQ(w.restore_to_front(), r.brought) << "restoring to the front passes the answer on";
        before();
        EXPECT_EQ(w.foreground_set(), r.foreground);
        EXPECT_EQ(pf_get_active_window(), w.hwnd);
    }
    StateWindow unmade;
    EXPECT_FALSE(unmade.bring_to_front());
    EXPECT_FALSE(unmade.foreground_set());
}

TEST_F(StatesTest, TheBackgroundFromASkinElement)
{
    StateWindow w;
    ASSERT_NE(skin_element_get(3), nullptr);
    Surface& element = *skin_element_get(3);
    // The element belongs to the shared skin, so it is copied here and put back below for the
    // tests that follow.
    const Surface kept = element;
    element.colour1 = Color(0x123456);
    element.colour_type = SURFACE_SOLID;
    w.background_element_set(3);
    EXPECT_EQ(w.background.colour1, Color(0x123456));
    w.background_element_set(-1);
    EXPECT_EQ(w.background.colour1, Color(0x123456)) << "an invalid element changes nothing";
    element = kept;
    // The default is element 0, whichever element was set before.
    w.background_element_default();
    EXPECT_EQ(w.background.colour1, skin_element_get(0)->colour1);
}

} // namespace
} // namespace kx
