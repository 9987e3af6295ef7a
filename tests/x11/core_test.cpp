// The backend's connection and thread: the switch that picks it, jobs
// handed to the X thread, the atom cache and the dispatch of events to the
// components' handlers.

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;
namespace x11 = kx::win::x11;

// A component of the test's own: its start makes an unmapped window and listens
// for client messages sent to it; handled ones are consumed.
std::atomic<::Window> g_probe{0};
std::mutex g_seen_lock;
std::vector<long> g_seen;
std::atomic<int> g_starts{0}, g_stops{0};

void probe_component_add() {
    static bool added = false;
    if (added) return;
    added = true;
    x11::component_add(x11::Component{
        [] {
            ++g_starts;
            EXPECT_TRUE(x11::on_x_thread());
            const ::Window probe = XCreateSimpleWindow(x11::display(), x11::root(), 0, 0, 1, 1, 0, 0, 0);
            x11::event_handler_add(ClientMessage, [](XEvent& e) {
                if (e.xclient.window != g_probe.load()) return false;
                if (e.xclient.message_type != x11::atom("KX_TEST_PROBE")) return false;
                std::lock_guard<std::mutex> guard(g_seen_lock);
                g_seen.push_back(e.xclient.data.l[0]);
                return true;
            });
            // A second handler of the type: it sees only what the first
            // did not consume.
            x11::event_handler_add(ClientMessage, [](XEvent& e) {
                if (e.xclient.window != g_probe.load()) return false;
                std::lock_guard<std::mutex> guard(g_seen_lock);
                g_seen.push_back(-e.xclient.data.l[0]);
                return true;
            });
            // Told to the test once the server has the window: an event
            // sent to it before then would be lost.
            XSync(x11::display(), False);
            g_probe = probe;
        },
        nullptr, nullptr,
        [] {
            ++g_stops;
            XDestroyWindow(x11::display(), g_probe.exchange(0));
        }});
}

class X11Core : public x11_test::BackendTest {
protected:
    void SetUp() override {
        probe_component_add();
        {
            std::lock_guard<std::mutex> guard(g_seen_lock);
            g_seen.clear();
        }
        x11_test::BackendTest::SetUp();
    }
    void send_probe(const char* type, long value) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = g_probe.load();
        e.xclient.message_type = XInternAtom(observer, type, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = value;
        XSendEvent(observer, e.xclient.window, False, NoEventMask, &e);
        XFlush(observer);
    }
    std::vector<long> seen() {
        std::lock_guard<std::mutex> guard(g_seen_lock);
        return g_seen;
    }
};

TEST_F(X11Core, RunsOnTheDisplayAndTellsItsComponents) {
    EXPECT_EQ(pf_display_backend(), PfDisplayBackend::x11);
    EXPECT_TRUE(x11::running());
    EXPECT_FALSE(x11::on_x_thread());
    EXPECT_FALSE(pf_display_start_x11(nullptr));  // one connection at a time
    ASSERT_TRUE(x11_test::wait_until([] { return g_probe.load() != 0; }));
    int stops = g_stops.load();
    pf_display_stop();
    EXPECT_EQ(g_stops.load(), stops + 1);
    EXPECT_EQ(pf_display_backend(), PfDisplayBackend::headless);
    EXPECT_FALSE(x11::call([] {}));  // nothing runs jobs any more
    pf_display_stop();               // twice is harmless
}

TEST_F(X11Core, JobsRunOnTheXThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> on_thread{true};
    for (int i = 0; i < 50; ++i)
        x11::post([&order, &on_thread, i] {
            on_thread = on_thread && x11::on_x_thread();
            order.push_back(i);
        });
    // call waits for its job, which runs after every job posted before it.
    size_t count = 0;
    ASSERT_TRUE(x11::call([&] {
        count = order.size();
        // A call made on the X thread runs at once.
        EXPECT_TRUE(x11::call([&] { ++count; }));
    }));
    EXPECT_EQ(count, 51u);
    EXPECT_TRUE(on_thread);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);

    // Many threads calling at once each get their own answer.
    std::vector<std::thread> threads;
    std::atomic<int> sum{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&sum, t] {
            for (int i = 0; i < 20; ++i) {
                int got = 0;
                x11::call([&] { got = t; });
                sum += got;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(sum.load(), 20 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7));
}

TEST_F(X11Core, AtomsAreTheServersAndCached) {
    Atom a = x11::atom("KX_TEST_ATOM_ONE");
    EXPECT_NE(a, Atom(None));
    EXPECT_EQ(a, XInternAtom(observer, "KX_TEST_ATOM_ONE", True));
    EXPECT_EQ(x11::atom("KX_TEST_ATOM_ONE"), a);
    EXPECT_NE(x11::atom("KX_TEST_ATOM_TWO"), a);
    Atom on_thread = None;
    x11::call([&] { on_thread = x11::atom("KX_TEST_ATOM_ONE"); });
    EXPECT_EQ(on_thread, a);
}

TEST_F(X11Core, EventsReachTheHandlersInOrderUntilOneConsumes) {
    ASSERT_TRUE(x11_test::wait_until([] { return g_probe.load() != 0; }));
    x11::atom("KX_TEST_PROBE");
    send_probe("KX_TEST_PROBE", 7);
    send_probe("KX_TEST_OTHER", 9);
    ASSERT_TRUE(x11_test::wait_until([&] { return seen().size() == 2; }));
    EXPECT_EQ(seen(), (std::vector<long>{7, -9}));
}

TEST(X11Switch, PicksTheBackendFromTheEnvironment) {
    std::string name = x11_test::display_name();
    ASSERT_FALSE(name.empty());
    struct Case {
        const char* korvex_display;
        const char* display;
        bool ok;
        PfDisplayBackend backend;
    } cases[] = {
        {nullptr, nullptr, true, PfDisplayBackend::headless},
        {nullptr, name.c_str(), true, PfDisplayBackend::x11},
        {nullptr, ":4711", true, PfDisplayBackend::headless},  // no such server: stays headless
        {"headless", name.c_str(), true, PfDisplayBackend::headless},
        {"x11", name.c_str(), true, PfDisplayBackend::x11},
        {"x11", ":4711", false, PfDisplayBackend::headless},
        {"wayland", name.c_str(), false, PfDisplayBackend::headless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.korvex_display ? c.korvex_display : "-") + " " + (c.display ? c.display : "-"));
        if (c.korvex_display) ::setenv("KORVEX_DISPLAY", c.korvex_display, 1);
        else ::unsetenv("KORVEX_DISPLAY");
        if (c.display) ::setenv("DISPLAY", c.display, 1);
        else ::unsetenv("DISPLAY");
        PfDisplayBackend running = PfDisplayBackend::x11;
        EXPECT_EQ(pf_display_start(&running), c.ok);
        EXPECT_EQ(running, c.backend);
        EXPECT_EQ(pf_display_backend(), c.backend);
        pf_display_stop();
    }
    ::unsetenv("KORVEX_DISPLAY");
    ::setenv("DISPLAY", name.c_str(), 1);
}

}  // namespace
