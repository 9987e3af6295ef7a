#pragma once
// The platform layer's own helper threads (the X11 reader, the sound
// players, the clipboard's notifier, speech, the instance listener and its
// copy jobs, the process reaper, the session watcher) are std::threads
// started with pf_helper_thread. Their bodies run as every thread the
// framework starts (pf_thread_create) does: with the crash handler's signal
// stack, so that a stack overflow on one of them is reported rather than
// ending the process without a word. Each also carries a name of its own
// ("kx-" and what it does), which ps -L, debuggers and the tests show.

#include <thread>
#include <utility>

namespace kx {

// For the calling thread: the signal stack installed (pf_signal_stack_install)
// and the name set (at most 15 bytes are kept); the stack taken down again
// when the scope ends (pf_signal_stack_remove), before the thread does.
class PfHelperThreadScope {
public:
    explicit PfHelperThreadScope(const char* name);
    ~PfHelperThreadScope();
    PfHelperThreadScope(const PfHelperThreadScope&) = delete;
    PfHelperThreadScope& operator=(const PfHelperThreadScope&) = delete;
};

// A std::thread that runs body() inside a PfHelperThreadScope. name must
// live as long as the thread (a string literal). Throws std::system_error
// as std::thread does when no thread can be started.
template <class Body>
std::thread pf_helper_thread(const char* name, Body&& body)
{
    return std::thread([name, body = std::forward<Body>(body)]() mutable {
        PfHelperThreadScope scope(name);
        body();
    });
}

} // namespace kx
