/*
 * Keeps one window handle for the whole process in an atomic, zero until set.
 */
#include "system/process/kx_main_window.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<HWND> g_main_window{0};

} // namespace

HWND main_window_handle() { return g_main_window.load(); }

void main_window_handle_set(HWND window) { g_main_window.store(window); }

} // namespace kx
