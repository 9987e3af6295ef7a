#pragma once
// X selections for the clipboard and for drag and drop: serving a
// selection we own (TARGETS, TIMESTAMP, MULTIPLE and data, large data
// through INCR), reading one another client owns (INCR too), and the
// translation between our clipboard formats and the targets (MIME types)
// X programs trade in. The backend's own sources only.

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/pf_win_types.h"

namespace kx::win::x11 {

// --- Formats and targets (any thread) ---

// A format's data as plain bytes: a global block's bytes, or for
// CF_BITMAP the bitmap's pixels as a packed DIB. Empty when unreadable.
std::string format_bytes(uint32_t format, HANDLE data);
// The targets a format is offered as, best first (none for a format X
// programs have no name for).
std::vector<std::string> targets_of_format(uint32_t format);
// A target's bytes from a format's bytes; false when they do not convert.
bool target_from_format(const std::string& target, uint32_t format, const std::string& bytes, std::string* out);
// The formats a list of offered targets gives, each with the target it is
// read from, in the order of our formats' preference.
std::vector<std::pair<uint32_t, std::string>> formats_of_targets(const std::vector<std::string>& targets);
// A format's bytes from a target's; false when they do not convert.
bool format_from_target(uint32_t format, const std::string& target, const std::string& bytes, std::string* out);
// The "HTML Format" id (registered on first use).
uint32_t html_format();

// --- Serving a selection (X thread) ---

// What a selection we own offers: its data targets (TARGETS, TIMESTAMP and
// MULTIPLE are added) and their bytes.
struct SelectionSource {
    std::function<std::vector<std::string>()> targets;
    std::function<bool(const std::string& target, std::string* out)> convert;
    // Told when another client took the selection (SelectionClear).
    std::function<void()> lost;
};
// The window that owns and requests selections for the backend.
::Window selection_window();
// A fresh server time (a property change on the selection window).
Time server_time();
// Takes the selection at a fresh server time (into *when, may be null);
// false when the server did not give it.
bool selection_own(Atom selection, SelectionSource source, Time* when = nullptr);
// Gives it up (when still ours).
void selection_disown(Atom selection);

// --- Reading a selection (any thread but the X thread) ---

// Converts selection to target and waits for the bytes: false when the
// owner refuses, the backend stops, or nothing comes for idle_ms (a bound
// between the chunks of an INCR transfer), or, when total_ms is above 0,
// the whole read has not ended within total_ms (a source that trickles
// bytes forever). For the type ATOM (TARGETS) *names receives the atoms'
// names.
bool selection_fetch(Atom selection, const std::string& target, Time time, std::string* out,
                     std::vector<std::string>* names, int idle_ms, int total_ms = 0);

// The engine's start and stop, run by the clipboard's own start and stop.
void selection_start();
void selection_stop();

}  // namespace kx::win::x11
