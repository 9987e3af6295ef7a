// The session's end and the machine's sleep as Windows' notices: SIGTERM
// ends the program after WM_QUERYENDSESSION and WM_ENDSESSION, and logind's
// PrepareForSleep and PrepareForShutdown (played here by the test itself,
// owning logind's name on a D-Bus daemon of its own, since no logind runs
// under the tests) become WM_POWERBROADCAST and the session's end. Each
// runs in a child process: the watching starts once per process and the
// end of the session ends it.

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_session.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

// Each notice as a line on standard error, which the parent matches.
LRESULT notice_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case PF_WM_QUERYENDSESSION: std::fprintf(stderr, "query %lx\n", static_cast<unsigned long>(lp)); return 1;
    case PF_WM_ENDSESSION:
        std::fprintf(stderr, "end %d %lx shutting-down %d\n", int(wp), static_cast<unsigned long>(lp),
                     pf_get_system_metrics(PF_SM_SHUTTINGDOWN));
        return 0;
    case PF_WM_POWERBROADCAST: std::fprintf(stderr, "power %lx\n", static_cast<unsigned long>(wp)); return 1;
    default: return pf_def_window_proc_w(h, m, wp, lp);
    }
}

HWND notice_window() {
    PfWndClassW w;
    w.proc = notice_proc;
    w.instance = k_instance;
    w.class_name = u"Session W";
    pf_register_class_w(w);
    return pf_create_window_ex_w(0, u"Session W", u"session", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr);
}

void pump_for(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) pf_dispatch_message(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(Session, SigtermEndsTheSessionThenTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            notice_window();
            pf_session_watch_start();
            ::kill(::getpid(), SIGTERM);
            // The window's thread goes on with its messages until the end.
            pump_for(std::chrono::seconds(20));
            std::fprintf(stderr, "still running\n");
            std::exit(3);
        },
        testing::ExitedWithCode(0), "query 1\nend 1 1 shutting-down 1\n");
}

// A window whose answer to the end begins saving that goes on after it
// (slow work, a fifth of a second of it): it holds the end back, and lets
// it go once the work it posted is done. Without the hold the process
// would end in the middle of that work.
constexpr uint32_t k_saved = PF_WM_USER + 1;
LRESULT holding_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case PF_WM_QUERYENDSESSION: return 1;
    case PF_WM_ENDSESSION:
        pf_session_end_hold();
        std::fprintf(stderr, "end\n");
        pf_post_message(h, k_saved, 0, 0);
        return 0;
    case k_saved:
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "saved, holds %d\n", pf_session_end_holds());
        pf_session_end_release();
        return 0;
    default: return pf_def_window_proc_w(h, m, wp, lp);
    }
}

TEST(Session, SigtermEndsTheProgramOnceItsHoldsAreReleased) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PfWndClassW w;
            w.proc = holding_proc;
            w.instance = k_instance;
            w.class_name = u"Session Hold W";
            pf_register_class_w(w);
            pf_create_window_ex_w(0, u"Session Hold W", u"hold", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr);
            pf_session_watch_start();
            ::kill(::getpid(), SIGTERM);
            pump_for(std::chrono::seconds(20));
            std::fprintf(stderr, "still running\n");
            std::exit(3);
        },
        testing::ExitedWithCode(0), "^end\nsaved, holds 1\n$");
}

// A D-Bus daemon of the test's own, as the system bus.
struct PrivateBus {
    pid_t pid = -1;
    std::string address;
    PrivateBus() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string print = "--print-address=" + std::to_string(fds[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", print.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[512] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n > 0) address = std::string(buf, size_t(n)).substr(0, std::string(buf).find('\n'));
    }
    ~PrivateBus() { stop(); }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

TEST(Session, LogindsSleepAndShutdownAreWindowsNotices) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrivateBus bus;
            if (bus.address.empty()) {
                std::fprintf(stderr, "no dbus-daemon\n");
                bus.stop();
                std::_Exit(2);
            }
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
            notice_window();
            // logind: the one sender whose signals count.
            sd_bus* login = nullptr;
            sd_bus_open_system(&login);
            sd_bus_request_name(login, "org.freedesktop.login1", 0);
            pf_session_watch_start();
            for (int i = 0; i < 1000 && !pf_session_logind_watched(); ++i) pump_for(std::chrono::milliseconds(5));
            auto emit = [&](const char* member, int value) {
                sd_bus_emit_signal(login, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", member, "b",
                                   value);
                sd_bus_flush(login);
                pump_for(std::chrono::milliseconds(300));
            };
            // Anyone else saying the same is not listened to.
            sd_bus* other = nullptr;
            sd_bus_open_system(&other);
            sd_bus_emit_signal(other, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                               "b", 1);
            sd_bus_flush(other);
            pump_for(std::chrono::milliseconds(300));
            std::fprintf(stderr, "impostor done\n");
            emit("PrepareForSleep", 1);
            emit("PrepareForSleep", 0);
            emit("PrepareForShutdown", 1);
            sd_bus_unref(other);
            sd_bus_unref(login);
            bus.stop();
            std::fflush(nullptr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "impostor done\npower 4\npower 12\npower 7\nquery 0\nend 1 0 shutting-down 1\n");
}

}  // namespace
}  // namespace kx::wintest
