// Every way of ending the program runs the client's closing once: the
// caption's close button, the window manager's close, File > Exit, Ctrl+F4,
// Alt+F4, the end of the session, and a window destroyed without its close
// request. Each case counts the closings that ran their steps and finds
// client.dat saved; a closing asked for again while one runs, by any way,
// is that one. The closing's clock is the test's own, so nothing waits.

#include "client/client_close.h"

#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/ui_queue.h"
#include "controls/kx_controls.h"
#include "platform/win/pf_win_session.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;

namespace {

uint32_t g_now = 1000;
uint32_t fake_clock() { return g_now; }
void fake_wait(uint32_t ms)
{
    g_now += ms;
    (void)messages_pump_no_input();
}

// What the main window asked of the client: the closings that asked and
// the ones that did not; ran: the closings that ran their steps.
struct Counts {
    int asked = 0, unasked = 0, ran = 0;
};
Counts g_counts;
int g_done_before = 0;
bool counted(bool (*closing)(), int& calls)
{
    ++calls;
    const bool closed = closing();
    g_counts.ran = client_closings_done() - g_done_before;
    return closed;
}
bool asked_closing() { return counted(client_close, g_counts.asked); }
bool unasked_closing() { return counted(client_close_unasked, g_counts.unasked); }

// A way asked for again from inside the closing's steps (each step runs
// the main timer's step); the holds on the session's end seen meanwhile.
std::function<void()> g_during;
int g_holds_seen = 0;
void step()
{
    GenericCommand job;
    while (ui_queue.get(job)) {
    }
    g_holds_seen = std::max(g_holds_seen, pf_session_end_holds());
    if (g_during && email_client().closing) {
        auto again = std::move(g_during);
        g_during = nullptr;
        again();
    }
}

// The compose windows: 0 none open, 2 the newest is kept by the user.
int g_compose_answer = 0;
int g_compose_asked = 0;
int compose_newest()
{
    ++g_compose_asked;
    return g_compose_answer;
}

int quiet_box(const MessageBoxRequest&) { return 0; }

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

using Way = std::function<void(MainWindow&)>;

void send(MainWindow& w, uint32_t message, WPARAM wp, LPARAM lp) { (void)pf_send_message(w.hwnd, message, wp, lp); }

const struct {
    const char* name;
    Way way;
    bool asks; // the way is the user's, whose closing asks
} k_ways[] = {
    {"the caption's close button", [](MainWindow& w) { (void)w.nc_action(FRAME_PART_CLOSE, 0, 0); }, true},
    {"the window manager's close (SC_CLOSE)", [](MainWindow& w) { send(w, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0); },
     true},
    {"WM_CLOSE", [](MainWindow& w) { send(w, PF_WM_CLOSE, 0, 0); }, true},
    {"File > Exit", [](MainWindow& w) { send(w, PF_WM_COMMAND, COMMAND_EXIT, 0); }, true},
    {"Ctrl+F4", [](MainWindow& w) { (void)w.key_press(KEY_F4, KEY_MOD_CTRL); }, true},
    {"Alt+F4", [](MainWindow& w) { (void)w.key_press(KEY_F4, KEY_MOD_ALT); }, true},
    {"the session's end (SIGTERM, logind)",
     [](MainWindow& w) {
         send(w, PF_WM_QUERYENDSESSION, 0, PF_ENDSESSION_CLOSEAPP);
         send(w, PF_WM_ENDSESSION, 1, PF_ENDSESSION_CLOSEAPP);
     },
     false},
    {"the framework's simulated shutdown (11501)", [](MainWindow& w) { send(w, PF_WM_COMMAND, 11501, 0); }, false},
};

class ClientExitsTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;
    CloseTimerStepFn saved_step = nullptr;
    ComposeCloseFn saved_compose = nullptr;
    CloseAskFn saved_ask = nullptr, saved_unasked = nullptr;
    ClientWorker saved_workers[CLIENT_WORKER_COUNT];

    void SetUp() override
    {
        controls_register();
        saved_box = message_box_hook_set(quiet_box);
        close_clock_set(fake_clock, fake_wait);
        saved_step = close_timer_step_set(step);
        saved_compose = compose_newest_close_set(compose_newest);
        saved_ask = client_close_ask_set(asked_closing);
        saved_unasked = client_close_unasked_set(unasked_closing);
        for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
            saved_workers[i] = client_workers()[i];
        fresh();
    }
    void TearDown() override
    {
        fresh();
        for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
            client_workers()[i] = saved_workers[i];
        message_box_hook_set(saved_box);
        close_clock_set(nullptr, nullptr);
        close_timer_step_set(saved_step);
        compose_newest_close_set(saved_compose);
        client_close_ask_set(saved_ask);
        client_close_unasked_set(saved_unasked);
    }
    // Before each start: nothing counted, no client, nothing queued (the
    // quit a closed main window posts included), no client.dat.
    void fresh()
    {
        EmailClient& c = email_client();
        c.receive_stop = c.send_stop = c.spam_stop = 0;
        GenericCommand job;
        while (ui_queue.get(job)) {
        }
        client_startup_forget();
        client_dat_reset();
        FrameworkWorld::drain();
        quit_request_clear();
        g_counts = Counts();
        g_done_before = client_closings_done();
        g_during = nullptr;
        g_holds_seen = 0;
        g_compose_answer = 0;
        g_compose_asked = 0;
        (void)::unlink(settings_file().c_str());
    }
    std::string settings_file() const { return world.client + "/client.dat"; }
};

TEST_F(ClientExitsTest, EveryWayRunsTheClosingOnce)
{
    for (const auto& k : k_ways) {
        SCOPED_TRACE(k.name);
        fresh();
        MainWindow w;
        ASSERT_TRUE(w.create());
        ASSERT_FALSE(exists(settings_file()));
        k.way(w);
        EXPECT_EQ(g_counts.ran, 1);
        EXPECT_EQ(g_counts.asked, k.asks ? 1 : 0);
        EXPECT_EQ(g_counts.unasked, k.asks ? 0 : 1);
        // Only the user's closing asks the compose windows.
        EXPECT_EQ(g_compose_asked, k.asks ? 1 : 0);
        EXPECT_FALSE(email_client().running);
        EXPECT_EQ(w.hwnd, HWND(0)) << "the window is gone";
        EXPECT_FALSE(w.timers_running);
        EXPECT_TRUE(exists(settings_file())) << "client.dat saved";
        EXPECT_TRUE(exists(world.client + "/tovranag.dat")) << "the window state saved";
        // The session's end was held back while the settings were saved,
        // and is free again.
        EXPECT_GE(g_holds_seen, 1);
        EXPECT_EQ(pf_session_end_holds(), 0);
    }
}

// The user keeps a compose window: the user's ways leave the client and
// its window running; the session's end closes all the same, asking no one.
TEST_F(ClientExitsTest, AKeptComposeWindowHoldsOnlyTheUsersWays)
{
    for (const auto& k : k_ways) {
        SCOPED_TRACE(k.name);
        fresh();
        g_compose_answer = 2;
        MainWindow w;
        ASSERT_TRUE(w.create());
        k.way(w);
        if (k.asks) {
            EXPECT_EQ(g_counts.ran, 0);
            EXPECT_TRUE(email_client().running);
            EXPECT_NE(w.hwnd, HWND(0));
            EXPECT_TRUE(w.timers_running);
            EXPECT_FALSE(exists(settings_file()));
            // Then the user lets it go and closes again.
            g_compose_answer = 0;
            k.way(w);
        } else {
            EXPECT_EQ(g_compose_asked, 0);
        }
        EXPECT_EQ(g_counts.ran, 1);
        EXPECT_FALSE(email_client().running);
        EXPECT_EQ(w.hwnd, HWND(0));
        EXPECT_TRUE(exists(settings_file()));
    }
}

// Any way asked for while a closing runs its steps is that closing: the
// steps run once, and the window goes once they have.
TEST_F(ClientExitsTest, ASecondWayDuringTheClosingDoesNotRunItAgain)
{
    for (const auto& first : k_ways) {
        for (const auto& second : k_ways) {
            SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
            fresh();
            MainWindow w;
            ASSERT_TRUE(w.create());
            MainWindow* window = &w;
            g_during = [window, &second] { second.way(*window); };
            first.way(w);
            EXPECT_EQ(g_during, nullptr) << "the second way came during the steps";
            EXPECT_EQ(g_counts.ran, 1);
            EXPECT_FALSE(email_client().running);
            EXPECT_EQ(w.hwnd, HWND(0));
            EXPECT_TRUE(exists(settings_file()));
            EXPECT_EQ(pf_session_end_holds(), 0);
        }
    }
}

// The session ends while the user's closing is still asking (a compose
// window's question is up): the session's closing takes over, asking
// nothing, and the question, once answered, finds the client closed.
TEST_F(ClientExitsTest, TheSessionsEndTakesOverFromAClosingThatAsks)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    MainWindow* window = &w;
    static MainWindow* s_window = nullptr;
    s_window = window;
    // The question's own loop hears of the session's end; the user keeps
    // the message.
    (void)compose_newest_close_set([]() -> int {
        ++g_compose_asked;
        k_ways[6].way(*s_window);
        return 2;
    });
    k_ways[4].way(w); // Ctrl+F4
    EXPECT_EQ(g_compose_asked, 1);
    EXPECT_EQ(g_counts.ran, 1);
    EXPECT_EQ(g_counts.unasked, 1);
    EXPECT_FALSE(email_client().running);
    EXPECT_EQ(w.hwnd, HWND(0));
    EXPECT_TRUE(exists(settings_file()));
    EXPECT_EQ(pf_session_end_holds(), 0);
}

// A main window destroyed without its close request (no way asks it): the
// program's end runs the closing that was left out, once.
TEST_F(ClientExitsTest, AWindowGoneWithoutItsCloseRequestIsClosedAfter)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EXPECT_TRUE(w.destroy(CLOSE_NO_ASK));
    EXPECT_EQ(g_counts.ran, 0);
    ASSERT_TRUE(email_client().running);
    EXPECT_TRUE(w.close_request(false));
    EXPECT_TRUE(w.close_request(false));
    EXPECT_EQ(g_counts.ran, 1);
    EXPECT_FALSE(email_client().running);
    EXPECT_TRUE(exists(settings_file()));
}

// At the session's end a save that fails shows no box that would wait for
// an OK: its text goes to standard error and the closing ends.
TEST_F(ClientExitsTest, AtTheSessionsEndNoBoxWaits)
{
    static int s_boxes = 0;
    s_boxes = 0;
    (void)message_box_hook_set([](const MessageBoxRequest&) {
        ++s_boxes;
        return 0;
    });
    MainWindow w;
    ASSERT_TRUE(w.create());
    // client.dat cannot be written: a folder stands in its place.
    ASSERT_EQ(::mkdir(settings_file().c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    k_ways[6].way(w);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_boxes, 0);
    EXPECT_NE(said.find("Failed to save global settings."), std::string::npos) << said;
    EXPECT_EQ(g_counts.ran, 1);
    EXPECT_FALSE(email_client().running);
    EXPECT_EQ(w.hwnd, HWND(0));
    (void)::rmdir(settings_file().c_str());
}

} // namespace
