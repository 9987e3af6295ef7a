#pragma once
// The send animation: the outgoing letter (picture 3101) flies from the
// middle of the main window into the branch of the mailbox that sends (its
// Outbox's branch while the mailbox's branch is open). Only with the
// option "AnimateSend" on, and never in a remote desktop session, where
// every frame crosses the network.
//
// GUI thread only.

#include "core/values/kx_geometry.h"

#include <cstdint>

namespace ostrel {

class Mailbox;

inline constexpr int32_t COMMAND_SEND_ANIMATION = 16571;
inline constexpr uint32_t SEND_ANIMATION_PICTURE = 3101;

struct SendAnimationRects {
    kx::Rect from;
    kx::Rect to;
};
// The start, a square of side 9 units at the centre of the client area,
// and the end, a square of side 1 unit at the centre of the branch's
// rectangle, moved inside the tree's visible area (inclusive rectangles;
// unit: the interface font size in pixels).
SendAnimationRects send_animation_rects(const kx::Rect& client, const kx::Rect& branch, const kx::Rect& visible,
                                        int unit);

// Where the animation is drawn: the main window runs it; tests record.
using SendAnimateFn = void (*)(const SendAnimationRects& rects);
SendAnimateFn send_animate_set(SendAnimateFn fn);
// Whether the session is a remote desktop's (tests put their answer; null
// puts back the system's).
using RemoteSessionFn = bool (*)();
RemoteSessionFn send_animation_remote_set(RemoteSessionFn fn);

// The animation for the mailbox (null: the default mailbox); false when it
// did not run: the option off, no main window or branch, a remote session.
bool send_animation(Mailbox* mailbox);

// Registers the handler of 16571: the selected mailbox, else the default.
void send_animation_install();

} // namespace ostrel
