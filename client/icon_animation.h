#pragma once
// IconAnimation: a window icon that moves through a list of frames, each
// shown for its own time, and the client's use of it: while unread mail
// waits, the main window's icon (and its notification-area icon) plays the
// animation; with nothing unread it is the still letter (3204); while a
// receive error window is open, the error letter (3210). The tip of the
// notification-area icon is always the window's title.
//
// The main timer calls icon_animation_step with the tick count on every
// step. GUI thread only.

#include "platform/win/pf_win_types.h"

#include <cstdint>
#include <vector>

namespace kx {
class Icon;
class WindowBase;
} // namespace kx

namespace ostrel {

inline constexpr int32_t ICON_ANIMATION_DEFAULT_TIME = 250;
inline constexpr int32_t CLIENT_ICON_FRAME_TIME = 333;
inline constexpr int32_t CLIENT_ICON_FIRST_FRAME_TIME = 1500;
inline constexpr int32_t ICON_NO_UNREAD = 3204;
inline constexpr int32_t ICON_RECEIVE_ERROR = 3210;
// The animation's frames, in order.
inline constexpr int32_t CLIENT_ICON_FRAMES[] = {3200, 3201, 3202, 3203, 3202, 3201};

struct IconAnimationFrame {
    kx::HICON icon = 0;        // given to the window as its small icon
    bool owns = false;     // an owned handle is destroyed with the animation
    int32_t time = -1;     // ms; -1: the animation's default
    kx::Icon* picture = nullptr; // drawn in the caption when the window draws its own frame
};

class IconAnimation {
public:
    int32_t current = 0;
    bool paused = false;
    int32_t default_time = ICON_ANIMATION_DEFAULT_TIME;
    uint32_t last_tick = 0; // when the current frame was shown
    std::vector<IconAnimationFrame> frames;

    IconAnimation() = default;
    IconAnimation(const IconAnimation&) = delete;
    IconAnimation& operator=(const IconAnimation&) = delete;
    ~IconAnimation();

    void frame_add(kx::Icon* picture, kx::HICON icon, bool owns, int32_t time = -1);
    // Destroys the owned handles and forgets every frame.
    void clear();
    // How long the frame at index stays (its own time or the default).
    int32_t frame_time(int32_t index) const;
    // Back at frame 0, its change counted `ago` ms before now.
    void restart(uint32_t now, uint32_t ago);
    // Moves on by one frame once the current one has stayed its time
    // (wrap-safe ticks); true when the frame changed. Nothing while paused
    // or without frames.
    bool step(uint32_t now);
    const IconAnimationFrame* frame() const;
};

// The client's window icon animation.
IconAnimation& client_icon_animation();

// Builds the animation (default 333 ms; frames 3200, 3201, 3202, 3203,
// 3202, 3201, the first shown 1,500 ms) with handles made for the window's
// small icon size; the class icon is the first frame's handle, 0 when the
// pictures cannot be made.
kx::HICON client_window_icons_build();

// The icon that follows the counts: see the top of this file. Called by
// the title update; the window is the client's main window.
void client_icon_update();

// The main timer's icon step (its tick count in ms): plays the animation
// while unread mail waits and no receive error window is open.
void icon_animation_step(uint32_t now_ms);

// The icon shown and the tip given, as last set (tests and the tray's
// adding read them).
kx::HICON client_icon_shown();
const char16_t* client_tray_tip();

} // namespace ostrel
