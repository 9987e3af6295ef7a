#pragma once
// The framework's busy latch: long modal operations (a server test, an
// import) take it so that one never starts inside another. Taking it fails
// while another holds it; releasing it frees it.
//
// The latch is the window system's: it installs its own at start-up
// (busy_latch_hooks_set). Until then a plain flag of this file answers the
// same way, so that a program without windows (a test, a tool) still keeps
// such operations from nesting. GUI thread only.

namespace kx {

using BusyLatchTakeFn = bool (*)();
using BusyLatchReleaseFn = void (*)();

// True when the latch was free and is now taken.
bool busy_latch_take();
void busy_latch_release();
// Installs the window system's latch (null, null: the plain flag again).
void busy_latch_hooks_set(BusyLatchTakeFn take, BusyLatchReleaseFn release);

} // namespace kx
