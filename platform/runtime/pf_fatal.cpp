#include "platform/runtime/pf_fatal.h"

#include "platform/text/pf_text.h"

#include <atomic>
#include <cstdlib>

namespace kx {

namespace {

std::atomic_flag g_fatal_in_progress = ATOMIC_FLAG_INIT;
std::atomic<bool> g_running{true};
std::atomic<fatal_handler_fn> g_handler{nullptr};
std::atomic<fatal_handler_w_fn> g_handler_w{nullptr};
std::atomic<fatal_handler_fn> g_callbacks_runner{nullptr};

constexpr int k_report_units = 4096;

// A report raised while another is being made (by a handler, a callback, a
// destructor run by exit, or another thread) ends the process at once:
// running exit a second time, possibly from inside exit, is undefined.
[[noreturn]] void exit_again() { std::_Exit(1); }

} // namespace

void fatal_report(const char* message)
{
    if (g_fatal_in_progress.test_and_set())
        exit_again();
    if (fatal_handler_fn runner = g_callbacks_runner.load())
        runner(message);
    if (fatal_handler_fn handler = g_handler.load())
        handler(message);
    std::exit(1);
}

void fatal_report_w(const char16_t* message)
{
    if (g_fatal_in_progress.test_and_set())
        exit_again();
    if (fatal_handler_w_fn handler_w = g_handler_w.load()) {
        handler_w(message);
    } else if (fatal_handler_fn handler = g_handler.load()) {
        size_t len = 0;
        while (message[len] && len < k_report_units - 1)
            ++len;
        char ansi[k_report_units];
        pf_utf16_to_cp1252(message, len, ansi, sizeof ansi);
        handler(ansi);
    }
    std::exit(1);
}

bool fatal_in_progress() { return g_fatal_in_progress.test(); }

void pf_fatal_handler_set(fatal_handler_fn handler) { g_handler.store(handler); }
void pf_fatal_handler_w_set(fatal_handler_w_fn handler) { g_handler_w.store(handler); }
void pf_fatal_callbacks_runner_set(fatal_handler_fn runner) { g_callbacks_runner.store(runner); }

bool running_flag_get() { return g_running.load(); }
void running_flag_clear() { g_running.store(false); }

} // namespace kx
