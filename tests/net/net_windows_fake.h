#pragma once
// Stand-ins for the dialog kit's windows (net_window_calls) that record what
// the code under test opened and showed, and answer as a user would: Cancel
// or Abort once they have been shown for a while, a repeat of the result
// window, a held busy latch. Installed for the life of a FakeNetWindows.

#include "net/kx_net_windows.h"

#include <atomic>
#include <string>
#include <vector>

namespace net_fake {

struct Box {
    int kind;
    std::string title, text, detail;
};

struct State {
    // What happened.
    std::vector<std::string> progress_opened; // "title|text"
    std::vector<double> progress_positions;
    int progress_closed = 0;
    std::vector<Box> boxes;
    std::vector<std::string> busy_opened; // "title|text"
    std::vector<std::string> busy_texts;
    int busy_closed = 0;
    std::vector<std::string> results; // the transcripts shown
    std::vector<std::string> tallies;
    std::vector<int> tally_kinds;
    int latch_taken = 0, latch_released = 0;
    // How the user answers.
    bool cancel_progress = false; // Cancel in an open progress dialog
    bool abort_busy = false;      // Abort in an open busy window
    int repeats = 0;              // result windows closed by the repeat command
    bool latch_held_elsewhere = false;
};

inline State& state()
{
    static State s;
    return s;
}

inline int g_handle = 1;

inline void* progress_open(kx::WindowBase*, const char* title, const char* text, const kx::Icon*)
{
    state().progress_opened.push_back(std::string(title) + "|" + text);
    return &g_handle;
}
inline void progress_set(void*, double f) { state().progress_positions.push_back(f); }
inline bool progress_cancelled(void*) { return state().cancel_progress; }
inline void progress_close(void*) { state().progress_closed++; }
inline void box_show(kx::WindowBase*, int kind, const char* title, const char* text, const char* detail)
{
    state().boxes.push_back({kind, title ? title : "", text ? text : "", detail ? detail : ""});
}
inline void* busy_open(kx::WindowBase*, const char* title, const char* text, const kx::Icon*)
{
    state().busy_opened.push_back(std::string(title) + "|" + text);
    return &g_handle;
}
inline void busy_text_set(void*, const char* text) { state().busy_texts.push_back(text); }
inline bool busy_aborted(void*) { return state().abort_busy; }
inline void busy_close(void*) { state().busy_closed++; }
inline bool latch_take()
{
    if (state().latch_held_elsewhere)
        return false;
    state().latch_taken++;
    return true;
}
inline void latch_release() { state().latch_released++; }
inline bool result_show(kx::WindowBase*, const char*, const kx::Icon*, const char*, const char*,
                        const char* transcript, const char* tally, int kind)
{
    state().results.push_back(transcript);
    state().tallies.push_back(tally);
    state().tally_kinds.push_back(kind);
    if (state().repeats > 0) {
        state().repeats--;
        return true;
    }
    return false;
}

class FakeNetWindows {
public:
    FakeNetWindows()
    {
        state() = State();
        calls_.progress_open = progress_open;
        calls_.progress_set = progress_set;
        calls_.progress_cancelled = progress_cancelled;
        calls_.progress_close = progress_close;
        calls_.box_show = box_show;
        calls_.busy_open = busy_open;
        calls_.busy_text_set = busy_text_set;
        calls_.busy_aborted = busy_aborted;
        calls_.busy_close = busy_close;
        calls_.busy_latch_take = latch_take;
        calls_.busy_latch_release = latch_release;
        calls_.result_show = result_show;
        previous_ = kx::net_window_calls_set(&calls_);
    }
    ~FakeNetWindows() { kx::net_window_calls_set(previous_); }
    FakeNetWindows(const FakeNetWindows&) = delete;
    FakeNetWindows& operator=(const FakeNetWindows&) = delete;

    kx::NetWindowCalls calls_{};

private:
    const kx::NetWindowCalls* previous_ = nullptr;
};

} // namespace net_fake
