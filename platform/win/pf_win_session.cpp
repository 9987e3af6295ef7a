// The session's end and the machine's sleep: SIGTERM and logind's signals
// (through sd-bus) become the notices Windows sends every program.

#include "platform/win/pf_win_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/pf_win_internal.h"
#include "platform/threads/pf_helper_thread.h"
#include "platform/win/pf_win_metrics.h"

namespace kx::win {
namespace {

int g_signal_pipe[2] = {-1, -1};
std::atomic<bool> g_logind{false};
std::mutex g_start_lock;
bool g_started = false;
bool g_session_ended = false;  // the watcher thread's own

void on_sigterm(int) {
    // Only what a signal handler may do: the watcher does the rest.
    char c = 1;
    ssize_t n = ::write(g_signal_pipe[1], &c, 1);
    (void)n;
}

// How long the end waits for a program that is still saving: a window that
// has begun answering WM_ENDSESSION, and the program's holds. The client's
// closing is bounded well within it (its longest wait, for its workers, is
// 30 seconds); a program still at it after this counts as hung.
constexpr auto k_hold_limit = std::chrono::seconds(120);

// The program's holds on the end of the session. Never destroyed: the
// watcher may still wait on it while the process's static destructors run.
struct Holds {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};
Holds& holds() {
    static Holds* h = new Holds;
    return *h;
}

// Sends a notice to every top-level window, each on its own thread, and
// waits until each has answered or a hung window's time (5 seconds, as
// Windows gives one) is up. With wait_begun, a window that has begun its
// answer within that time is waited for until it has answered (it is
// saving, not hung), within the hold limit. Answers how many windows said
// FALSE.
int notice_round(uint32_t message, WPARAM wparam, LPARAM lparam, bool wait_begun) {
    struct Round {
        std::mutex lock;
        std::condition_variable done;
        int waiting = 0;
        int answering = 0;  // begun, not yet answered
        int refused = 0;
    };
    auto round = std::make_shared<Round>();
    std::vector<HWND> tops;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        tops = table().top;
    }
    for (HWND h : tops) {
        {
            std::lock_guard<std::mutex> guard(round->lock);
            ++round->waiting;
        }
        bool queued = window_thread_run(h, [h, message, wparam, lparam, round] {
            {
                std::lock_guard<std::mutex> guard(round->lock);
                ++round->answering;
            }
            SystemSender system;
            LRESULT r = send(h, message, wparam, lparam, true);
            std::lock_guard<std::mutex> guard(round->lock);
            if (r == 0) ++round->refused;
            --round->answering;
            --round->waiting;
            round->done.notify_all();
        });
        if (!queued) {
            std::lock_guard<std::mutex> guard(round->lock);
            --round->waiting;
        }
    }
    std::unique_lock<std::mutex> lk(round->lock);
    round->done.wait_for(lk, std::chrono::seconds(5), [&] { return round->waiting == 0; });
    if (wait_begun && round->answering > 0)
        round->done.wait_for(lk, k_hold_limit, [&] { return round->answering == 0; });
    return round->refused;
}

// Waits while the program holds the end back, within the hold limit.
void holds_wait() {
    Holds& h = holds();
    std::unique_lock<std::mutex> lk(h.lock);
    h.changed.wait_for(lk, k_hold_limit, [&] { return h.count == 0; });
}

// The session ends for every window: asked, then told. A refusal is
// Windows' question answered, but the end is not a request here. It is
// over once every window has answered and the program holds it back no
// longer (what its windows' answers started has been saved).
void session_end(uint32_t reason) {
    if (g_session_ended) return;
    g_session_ended = true;
    pf_session_ending_set(true);
    notice_round(PF_WM_QUERYENDSESSION, 0, LPARAM(reason), false);
    notice_round(PF_WM_ENDSESSION, 1, LPARAM(reason), true);
    holds_wait();
}

int on_prepare_for_sleep(sd_bus_message* m, void*, sd_bus_error*) {
    int going = 0;
    if (sd_bus_message_read(m, "b", &going) < 0) return 0;
    if (going) {
        notice_broadcast(PF_WM_POWERBROADCAST, PF_PBT_APMSUSPEND, 0);
    } else {
        notice_broadcast(PF_WM_POWERBROADCAST, PF_PBT_APMRESUMEAUTOMATIC, 0);
        notice_broadcast(PF_WM_POWERBROADCAST, PF_PBT_APMRESUMESUSPEND, 0);
    }
    return 0;
}

int on_prepare_for_shutdown(sd_bus_message* m, void*, sd_bus_error*) {
    int going = 0;
    if (sd_bus_message_read(m, "b", &going) < 0) return 0;
    // The system ends the program afterwards, as Windows does after
    // WM_ENDSESSION.
    if (going) session_end(0);
    return 0;
}

// logind's signals, only from logind itself (the bus names the sender).
sd_bus* logind_connect() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    const char* who = "org.freedesktop.login1";
    const char* path = "/org/freedesktop/login1";
    const char* iface = "org.freedesktop.login1.Manager";
    if (sd_bus_match_signal(bus, nullptr, who, path, iface, "PrepareForSleep", on_prepare_for_sleep, nullptr) < 0 ||
        sd_bus_match_signal(bus, nullptr, who, path, iface, "PrepareForShutdown", on_prepare_for_shutdown, nullptr) <
            0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

void watch() {
    sd_bus* bus = logind_connect();
    g_logind.store(bus != nullptr);
    for (;;) {
        pollfd fds[2] = {{g_signal_pipe[0], POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        if (bus) {
            // Whatever is queued already is handled before sleeping.
            while (sd_bus_process(bus, nullptr) > 0) {
            }
            fds[1].fd = sd_bus_get_fd(bus);
            fds[1].events = short(sd_bus_get_events(bus));
            uint64_t usec = UINT64_MAX;
            if (sd_bus_get_timeout(bus, &usec) >= 0 && usec != UINT64_MAX) timeout = 1000;
        }
        int n = ::poll(fds, bus ? 2 : 1, timeout);
        if (n < 0) continue;
        if (fds[0].revents & POLLIN) {
            char buf[16];
            while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
            }
            // Told to end: Windows' restart manager closing a program. The
            // process ends as Windows ends it after WM_ENDSESSION, without
            // running its static destructors under the GUI thread's feet.
            session_end(PF_ENDSESSION_CLOSEAPP);
            std::fflush(nullptr);
            ::_exit(0);
        }
        if (bus && fds[1].revents != 0 && sd_bus_process(bus, nullptr) < 0) {
            // The bus went away: the signal is still watched.
            sd_bus_unref(bus);
            bus = nullptr;
            g_logind.store(false);
        }
    }
}

}  // namespace
}  // namespace kx::win

namespace kx {

bool pf_session_watch_start() {
    using namespace kx::win;
    std::lock_guard<std::mutex> guard(g_start_lock);
    if (g_started) return true;
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    try {
        pf_helper_thread("kx-session", watch).detach();
    } catch (...) {
        ::close(g_signal_pipe[0]);
        ::close(g_signal_pipe[1]);
        g_signal_pipe[0] = g_signal_pipe[1] = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = on_sigterm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    g_started = true;
    return true;
}

bool pf_session_logind_watched() { return win::g_logind.load(); }

void pf_session_end_hold() {
    win::Holds& h = win::holds();
    std::lock_guard<std::mutex> guard(h.lock);
    ++h.count;
}

void pf_session_end_release() {
    win::Holds& h = win::holds();
    std::lock_guard<std::mutex> guard(h.lock);
    if (h.count > 0) --h.count;
    h.changed.notify_all();
}

int pf_session_end_holds() {
    win::Holds& h = win::holds();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.count;
}

namespace {
std::atomic<uint32_t> g_execution_state{PF_ES_CONTINUOUS};
}

// The request is kept so that the suspend query and the tests read it;
// the machine's own idle sleep is not held back by it here.
uint32_t pf_execution_state_set(uint32_t flags)
{
    if (!(flags & PF_ES_CONTINUOUS))
        return g_execution_state.load();
    return g_execution_state.exchange(flags);
}

uint32_t pf_execution_state_get() { return g_execution_state.load(); }

}  // namespace kx
