// Framework start-up and shutdown: twice is once, shutdown without start-up
// does nothing, the services start-up installs for the lower levels, the
// cursor table's fallbacks, the caption and menu-bar heights, the input
// ticks, the relaunch that runs nothing, and the other windows asked to
// close.

#include "tests/window/framework_world.h"

#include "platform/runtime/pf_fatal.h"
#include "platform/runtime/pf_process.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "system/process/kx_busy_latch.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_timer_loop.h"
#include "system/time/kx_timer.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_proc.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

// Brings the framework up and takes it down again inside one test process, checking the
// process-wide state that start-up installs and shutdown removes: window classes, stock images,
// timer loop, wait hook, busy latch, cursors. Most tests hold a FrameworkWorld, whose constructor
// starts the framework and whose destructor shuts it down and clears the quit flag, the settings
// and the message queue. What shutdown leaves behind is checked after the world's inner block has
// closed. Tests that install a loop or a main window of their own put the old state back, because
// the next test runs in the same process. The program's entry is run in a child process instead.
TEST(Framework, StartingTwiceIsStartingOnce)
{
    ASSERT_FALSE(framework_initialised());
    FrameworkWorld world;
    ASSERT_TRUE(framework_initialised());
    const int entries = message_map_count();
    // A lower bound, so that new messages can be added to the map. The exact figure is kept in
    // entries and compared after the second start.
    EXPECT_GT(entries, 60);
    PfWndClassW wc;
    ASSERT_TRUE(pf_get_class_info_w(framework_instance(), FRAMEWORK_WINDOW_CLASS, &wc));
    EXPECT_EQ(wc.proc, window_procedure);
    PfWndClassA wca;
    ASSERT_TRUE(pf_get_class_info_a(framework_instance(), FRAMEWORK_MENU_CLASS, &wca));
    EXPECT_EQ(wca.style, 0x20023u);
    ASSERT_TRUE(pf_get_class_info_a(framework_instance(), FRAMEWORK_BALLOON_CLASS, &wca));
    // A second start changes nothing.
    const HBRUSH grey = stock_brush_grey();
    // The world's constructor has already started the framework, so this is the second start. The
    // world shuts down once, and the next test expects the framework to be down by then, so starts
    // must not be counted.
    framework_init();
    EXPECT_EQ(message_map_count(), entries);
    EXPECT_EQ(stock_brush_grey(), grey);
    EXPECT_NE(stock_brush_black(), 0u);
    EXPECT_NE(stock_brush_white(), 0u);
    EXPECT_NE(stock_pen_black(), 0u);
    EXPECT_NE(framework_key_up_message(), 0u);
    EXPECT_NE(framework_key_down_message(), 0u);
    EXPECT_EQ(framework_code_page(), 1252u);
    EXPECT_EQ(pf_cursor_stock_id(pf_get_cursor()), PF_IDC_ARROW) << "start-up ends with the arrow";
}

// Start-up binds the stock images: 2039 loaded at once, every other
// picture named and loaded on first use; the recoloured glyphs and the
// built-in skin's text are not among them. The framework classes show the
// program's icon.
TEST(Framework, StartUpBindsTheStockImagesAndTheClassIcon)
{
    {
        // The inner block ends the world before the last check, which needs the framework already
        // shut down.
        FrameworkWorld world;
        Icon* at_once = stock_image(STOCK_IMAGE_LOADED_AT_START);
        ASSERT_NE(at_once, nullptr);
        EXPECT_GT(at_once->picture.width(), 0) << "loaded at start-up";
        Icon* later = stock_image(2001);
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(later->resource_id, 2001);
        // The width is read straight from the picture, which loads nothing. The is_empty call on
        // the next line does the loading, so the two must stay in this order.
        EXPECT_EQ(later->picture.width(), 0) << "not loaded before its first use";
        EXPECT_FALSE(later->is_empty());
        EXPECT_GT(later->picture.width(), 0);
        // 1999 and 2180 are the ids just outside the range of pictures, 2000 to 2179. The others
        // lie inside it but are left unbound.
        for (int id : {2127, 2134, 2146, 2148, 2174, 2177, 1999, 2180})
            EXPECT_EQ(stock_image(id), nullptr) << id;
        // The world has already bound the images, so the result is the number bound, not the
        // number this call added, which would be 0.
        EXPECT_EQ(stock_images_bind(), 172) << "a second bind changes nothing";
        PfWndClassW wc;
        ASSERT_TRUE(pf_get_class_info_w(framework_instance(), FRAMEWORK_WINDOW_CLASS, &wc));
        EXPECT_NE(wc.icon, 0u);
    }
    EXPECT_EQ(stock_image(2001), nullptr) << "shutdown frees them";
}

TEST(Framework, ShutdownWithoutStartDoesNothing)
{
    ASSERT_FALSE(framework_initialised());
    // A quit flag left over from an earlier test would make the check after the shutdown fail for
    // the wrong reason.
    quit_request_clear();
    framework_shutdown();
    EXPECT_FALSE(quit_requested()) << "the quitting flag is only set by a real shutdown";
    EXPECT_FALSE(framework_initialised());
    setting_table_clear();
    framework_init();
    framework_shutdown();
    EXPECT_TRUE(quit_requested());
    EXPECT_FALSE(framework_initialised());
    EXPECT_EQ(message_map_count(), 0);
    // Shutting down again is as harmless.
    framework_shutdown();
    // No world is used here, so the clean-up its destructor would do after a shutdown is written
    // out.
    crash_handler_install(nullptr);
    quit_request_clear();
    setting_table_clear();
}

TEST(Framework, StartUpInstallsTheServicesTheLowerLevelsWaitFor)
{
    HeadlessTimerLoop headless;
    // Installed before the world, so that start-up finds a known loop to put aside and shutdown
    // has one to give back.
    TimerLoop* before = timer_loop_set(&headless);
    {
        FrameworkWorld world;
        EXPECT_NE(timer_loop_get(), &headless) << "the window system serves thread timers";
        EXPECT_NE(timer_loop_get(), nullptr);
        // A started program's wait pumps the windows.
        pf_process_wait_fn pump = pf_process_wait_hook_set(nullptr);
        EXPECT_NE(pump, nullptr);
        // The hook can be read here only by setting another one, which returns the previous. It is
        // put back at once so that the framework runs on with its own.
        pf_process_wait_hook_set(pump);
        // The system's busy latch is the framework's.
        EXPECT_TRUE(busy_latch_take());
        EXPECT_TRUE(framework_busy_latch_held());
        EXPECT_FALSE(busy_latch_take()) << "a second long operation does not nest";
        busy_latch_release();
        EXPECT_FALSE(framework_busy_latch_held());
        // Taken and deliberately left held: the shutdown at the end of this block has to let it
        // go.
        EXPECT_TRUE(busy_latch_take());
    }
    EXPECT_EQ(timer_loop_get(), &headless) << "shutdown gives the earlier loop back";
    // Setting the hook returns the one in place, so null here means shutdown has removed the
    // framework's.
    EXPECT_EQ(pf_process_wait_hook_set(nullptr), nullptr);
    EXPECT_FALSE(framework_busy_latch_held()) << "a latch held at shutdown is let go";
    EXPECT_TRUE(busy_latch_take()) << "the system's own latch again";
    busy_latch_release();
    // The headless loop is a local object, so it must not stay installed when the test returns.
    timer_loop_set(before);
    quit_request_clear();
}

// A loader for cursor_table_load under which two cursors are missing. 0 is the answer for a cursor
// that could not be loaded.
HCURSOR without_hand_and_help(uint32_t id)
{
    if (id == PF_IDC_HAND || id == PF_IDC_HELP)
        return 0;
    return pf_load_cursor(id);
}

// Here even the arrow fails, so the fallback has nothing to fall back on.
HCURSOR without_anything(uint32_t) { return 0; }

TEST(Framework, CursorTableFallsBackToTheArrow)
{
    FrameworkWorld world;
    struct Case {
        const char* note;
        int index;
        uint32_t id;
    };
    const Case loaded[] = {
        {"arrow", CURSOR_ARROW, PF_IDC_ARROW},       {"starting", CURSOR_APP_STARTING, PF_IDC_APPSTARTING},
        {"not allowed", CURSOR_NOT_ALLOWED, PF_IDC_NO}, {"size all", CURSOR_SIZE_ALL, PF_IDC_SIZEALL},
        {"north-east", CURSOR_SIZE_NESW, PF_IDC_SIZENESW}, {"wait", CURSOR_WAIT, PF_IDC_WAIT},
        {"hand", CURSOR_HAND, PF_IDC_HAND},          {"help", CURSOR_HELP, PF_IDC_HELP},
    };
    for (const Case& c : loaded) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(pf_cursor_stock_id(framework_cursor(c.index)), c.id);
    }
    // The table is loaded anew with the test's loader, replacing what start-up put there.
    cursor_table_load(without_hand_and_help);
    EXPECT_EQ(framework_cursor(CURSOR_HAND), framework_cursor(CURSOR_ARROW));
    EXPECT_EQ(framework_cursor(CURSOR_HELP), framework_cursor(CURSOR_ARROW));
    EXPECT_EQ(pf_cursor_stock_id(framework_cursor(CURSOR_IBEAM)), PF_IDC_IBEAM) << "the others as loaded";
    // Valid indices run from 0 to FRAMEWORK_CURSOR_COUNT - 1. One past the end and -1 both give 0
    // instead of reading outside the table.
    EXPECT_EQ(framework_cursor(FRAMEWORK_CURSOR_COUNT), 0u);
    EXPECT_EQ(framework_cursor(-1), 0u);
    // Without any cursor the fallbacks stay empty rather than inventing one.
    cursor_table_load(without_anything);
    EXPECT_EQ(framework_cursor(CURSOR_HAND), 0u);
    cursor_table_load(nullptr);
}

// Both heights are (33 + setting) x f x a factor, 0.0175 for the caption and 0.016 for the menu
// bar, cut to a whole number and then raised to at least 8. The smallest setting shows the floor
// for the menu bar as well: 33 x 9 x 0.016 = 4.75 becomes 8.
TEST(Framework, CaptionAndMenuBarHeights)
{
    struct Case {
        const char* note;
        double setting;
        double f;
        int32_t caption;
        int32_t menubar;
    };
    const Case cases[] = {
        {"the default at f = 9", 50, 9, 13, 11},     // 83 x 9 x 0.0175 = 13.07; x 0.016 = 11.95
        {"small: raised to 8", 50, 1, 8, 8},
        {"the smallest setting", 0, 9, 8, 8},        // 33 x 9 x 0.0175 = 5.2
        {"large", 100, 18, 41, 38},                  // 133 x 18 x 0.0175 = 41.9; x 0.016 = 38.3
        {"truncated, not rounded", 50, 9.6, 13, 12}, // 13.944; 12.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(caption_height_compute(c.setting, c.f), c.caption);
        EXPECT_EQ(menubar_height_compute(c.setting, c.f), c.menubar);
    }
    FrameworkWorld world;
    // The setting in force is not fixed by this test, so just the floor of 8 can be expected of
    // the getters.
    EXPECT_GE(caption_height_get(), 8);
    EXPECT_GE(menubar_height_get(), 8);
    EXPECT_EQ(sizing_corner_get(), 96 / 4);
}

TEST(Framework, InputTicksAndSuspension)
{
    FrameworkWorld world;
    EXPECT_LT(input_idle_time_get(), 5000u) << "start-up counts as input";
    // Wrap-safe: a last input just before the counter wrapped.
    last_input_tick_set(last_input_tick_get() - 1000);
    // Time goes on between the two calls, so the idle time is at least the 1000 ticks taken off,
    // not exactly that.
    EXPECT_GE(input_idle_time_get(), 1000u);
    last_input_tick_touch();
    // A touch counts as mouse activity too: both ticks get the same value.
    EXPECT_EQ(mouse_activity_tick_get(), last_input_tick_get());
    EXPECT_TRUE(input_suspend_begin());
    // Suspension does not nest. The second begin is refused, and the single end below is enough to
    // lift it.
    EXPECT_FALSE(input_suspend_begin());
    input_suspend_end();
    EXPECT_FALSE(input_suspended());
    // The session-ending flag and what it means for long work.
    EXPECT_FALSE(shutdown_pending());
    session_ending_set(true);
    EXPECT_TRUE(system_shutting_down());
    EXPECT_TRUE(shutdown_pending());
    // The flag belongs to the process. Left set, it would make shutdown_pending true for the tests
    // that follow.
    session_ending_set(false);
}

TEST(Framework, TheRelaunchIsQueuedAndNeverRun)
{
    EXPECT_FALSE(elevated_relaunch_pending());
    elevated_relaunch_run(); // nothing queued: nothing happens
    elevated_relaunch_queue(String::from_cstr("/usr/bin/ostrel"), String::from_cstr("/tmp"));
    EXPECT_TRUE(elevated_relaunch_pending());
    elevated_relaunch_run();
    // The run takes the entry off the queue, so a later run finds nothing to do.
    EXPECT_FALSE(elevated_relaunch_pending()) << "run once at most";
    elevated_relaunch_run();
    EXPECT_FALSE(elevated_relaunch_pending());
}

TEST(Framework, WideAtExitPathsAreDeleted)
{
    const std::string dir = test_world::temp_root();
    const std::string name = dir + "/r\xc3\xa9sum\xc3\xa9.tmp"; // "résumé.tmp" in UTF-8
    { std::ofstream(name) << "x"; }
    // Without this check the last one could pass for a file that was never created.
    ASSERT_TRUE(std::ifstream(name).good());
    std::u16string wide;
    // Widens byte by byte, which is right only for an ASCII folder name: the two bytes of an
    // accented letter would become two characters. The cast to unsigned char keeps a byte above
    // 0x7F from being sign-extended.
    for (char c : dir)
        wide += char16_t(static_cast<unsigned char>(c));
    wide += u"/r\u00e9sum\u00e9.tmp";
    // Null and empty names are accepted and must not disturb the real entry that follows.
    file_delete_at_exit_w(nullptr);
    file_delete_at_exit_w(u"");
    file_delete_at_exit_w(wide.c_str());
    files_delete_at_exit_run();
    EXPECT_FALSE(std::ifstream(name).good());
    files_delete_at_exit_run(); // the list is empty now
}

TEST(Framework, OtherWindowsAreAskedToClose)
{
    // Declared before the windows, so it is destroyed after them: they destroy their native
    // windows while the framework is still up.
    FrameworkWorld world;
    ProbeWindow main;
    ProbeWindow other;
    ProbeWindow owned;
    ASSERT_NE(native_attach(main), 0u);
    ASSERT_NE(native_attach(other), 0u);
    ASSERT_NE(native_attach(owned), 0u);
    // Ownership is set on the window object alone. The native windows are all top-level, so the
    // choice of whom to ask rests on this parent.
    owned.parent = &other;
    main_window_set(&main);
    EXPECT_EQ(other_windows_close(), 1) << "the main window and owned windows are not asked";
    PfMsg m;
    // The request is posted, not sent, so it waits in the queue. The filter passes WM_COMMAND only
    // and skips whatever creating the windows has queued.
    ASSERT_TRUE(pf_peek_message(&m, 0, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE));
    EXPECT_EQ(m.hwnd, other.hwnd_get());
    EXPECT_EQ(m.wparam, COMMAND_EXIT);
    // The main window is a local object, so the process must forget it before the test returns.
    main_window_set(nullptr);
}

int g_app_argc = 0;
// The callback WinMain runs. 5 and 6 are both non-zero, so a result of 5 proves that the framework
// started and that the entry passes the callback's answer on.
int application(int argc, char**)
{
    g_app_argc = argc;
    framework_init();
    return framework_initialised() ? 5 : 6;
}

// Runs the entry and ends the process with 0 when everything held.
[[noreturn]] void entry_run()
{
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    char name[] = "ostrel";
    char arg[] = "/x";
    char* argv[] = {name, arg, nullptr};
    // Queued before the entry runs, so that the check below can tell whether the entry has dealt
    // with it by the time it returns.
    elevated_relaunch_queue(String::from_cstr("/usr/bin/ostrel"), String::from_cstr("/"));
    const int r = WinMain(application, 2, argv);
    const bool ok =
        r == 5 && g_app_argc == 2 && !framework_initialised() && !running_flag_get() && !elevated_relaunch_pending();
    // _Exit skips the exit handlers and static destructors, so the status reported is this one
    // whatever they would do.
    std::_Exit(ok ? 0 : 1);
}

TEST(FrameworkDeathTest, TheEntryRunsTheApplicationThenShutsDown)
{
    // In a child process: the entry clears the process's running flag.
    EXPECT_EXIT(entry_run(), testing::ExitedWithCode(0), "");
}

// A timer loop that only records which timers were made and killed.
class RecordingTimerLoop : public TimerLoop {
public:
    // Counts before returning, so handles are 1, 2, 3 and never null, which would look like a
    // failed start. They are plain numbers, not pointers to follow.
    dummy_TimerHandle* timer_post(uint32_t, TimerProc) override
    {
        return reinterpret_cast<dummy_TimerHandle*>(++posted);
    }
    bool timer_kill(dummy_TimerHandle* id) override
    {
        killed.push_back(reinterpret_cast<uintptr_t>(id));
        return true;
    }
    uintptr_t posted = 0;
    std::vector<uintptr_t> killed;
};

TEST(Framework, BalloonTickWithoutBalloonStopsItsTimer)
{
    FrameworkWorld world;
    RecordingTimerLoop recording;
    TimerLoop* before = timer_loop_set(&recording);
    // Static, so that the lambda below can change it without a capture. It is reset on the next
    // line because a repeated run keeps the old value.
    static int ticks = 0;
    ticks = 0;
    // Gives the balloon a running timer to stop. The callback is empty because the test calls the
    // tick by hand.
    ASSERT_NE(balloon_timer_start([](dummy_TimerHandle*) {}), nullptr);
    // With a balloon window installed its tick runs and the timer goes on.
    balloon_help_tick_set([] { ++ticks; });
    balloon_help_tick();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(recording.killed.empty());
    // Without one nothing is shown or hidden, and the timer stops.
    balloon_help_tick_set(nullptr);
    balloon_help_tick();
    EXPECT_EQ(ticks, 1);
    // Exactly one kill, of the handle posted last. The braces make a list holding that value, not
    // a list of that length.
    EXPECT_EQ(recording.killed, std::vector<uintptr_t>{recording.posted});
    // Must come before the end of the test: the recording loop is destroyed before the world shuts
    // the framework down.
    timer_loop_set(before);
}

} // namespace
} // namespace kx
