#pragma once
// What pf_x11_drag_run's answer does not say: whether Escape ended the
// last drag (DRAGDROP_S_CANCEL comes as well for a release over no window
// that takes it). The drop source's side reads it after the drag, as
// Windows' QueryContinueDrag is told of Escape.

namespace kx {

// True when the last drag of this process over the display was cancelled
// by Escape; false after any other end, and before the first drag.
bool pf_x11_drag_escaped();

}  // namespace kx
