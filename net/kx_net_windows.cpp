/*
 * Keeps one process-wide pointer to the installed window calls, swapped and read atomically.
 */
#include "net/kx_net_windows.h"

#include <atomic>

namespace kx {

namespace {
// Only the pointer is stored, so the caller's table must outlive its installation.
std::atomic<const NetWindowCalls*> g_calls{nullptr};
} // namespace

const NetWindowCalls* net_window_calls_set(const NetWindowCalls* calls) { return g_calls.exchange(calls); }

const NetWindowCalls* net_window_calls() { return g_calls.load(); }

} // namespace kx
