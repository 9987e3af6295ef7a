#pragma once
// Balloon help: the short explanation shown beside a control (or any
// rectangle) once the mouse has rested on it.
//
// The program shares one balloon window, made by the first request and
// kept until balloon_help_destroy. A request (balloon_help_show) only
// records what to show and starts the 200 ms timer; the tick
// (balloon_help_tick, window/kx_framework.h) brings the balloon up once the
// mouse has rested (BalloonDelay) inside the anchor and takes it down when
// the mouse leaves or moves or the timeout passes. The manager is idle (no
// request), pending (a request taken, the timer running, no native window)
// or up (the native window shown, the timer running).
//
// Looks: mode 0 a plain rectangle, mode 1 a rounded balloon with a pointer
// toward the anchor (and an icon, a title, a hotkey and a detail line),
// mode 2 a small balloon. The outline of modes 1 and 2 is the window's
// shape region, which the display makes an XShape.
//
// Everything here runs on the GUI thread.

#include "controls/base/kx_control.h"
#include "controls/windows/kx_text_window.h"

#include <cstdint>
#include <memory>

namespace kx {

// Balloon flags (BalloonTip::flags).
constexpr uint32_t BALLOON_OTHER_SIDE = 0x1;
constexpr uint32_t BALLOON_AT_RECT = 0x2;
constexpr uint32_t BALLOON_NO_BORDER = 0x4;
constexpr uint32_t BALLOON_NO_WAIT = 0x8;
constexpr uint32_t BALLOON_OWN_FONT = 0x10;
constexpr uint32_t BALLOON_CLOSE_ON_CLICK = 0x20;
constexpr uint32_t BALLOON_KEEP_ON_MOVE = 0x40;
constexpr uint32_t BALLOON_ANYWHERE = 0x80;
constexpr uint32_t BALLOON_MONITOR_BOUNDS = 0x100;
constexpr uint32_t BALLOON_CHILD = 0x200;
constexpr uint32_t BALLOON_INACTIVE_TOO = 0x400;
constexpr uint32_t BALLOON_CENTRED = 0x2000;
constexpr uint32_t BALLOON_BREAK_ANYWHERE = 0x4000;

// The balloon's looks.
constexpr int32_t BALLOON_MODE_PLAIN = 0;
constexpr int32_t BALLOON_MODE_BALLOON = 1;
constexpr int32_t BALLOON_MODE_SMALL = 2;
constexpr int32_t BALLOON_MODE_DEFAULT = 3;

// How long an anchor window must have existed before a balloon comes up
// over it (without BALLOON_NO_WAIT).
constexpr uint32_t BALLOON_WINDOW_AGE_MS = 2000;

class BalloonHelpWindow : public TextWindow {
public:
    BalloonHelpWindow();
    ~BalloonHelpWindow() override;

    // Outline and places, window coordinates (shape_update).
    Rect content_rect, icon_rect, title_rect, detail_rect, hotkey_rect;
    int32_t text_width = 0;
    Icon* icon = nullptr;
    int32_t glyph = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fixed_height = 0;
    int32_t mode = BALLOON_MODE_BALLOON;
    // The anchor of the last placement, screen coordinates.
    Rect anchor{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    // Whether the pointer of the last outline points down (the balloon
    // stands above its anchor), and the pointer's tip and base in window
    // coordinates.
    bool points_down = false;
    Point pointer_tip;
    int32_t pointer_base_left = 0;
    int32_t pointer_base_right = 0;

    // Brings the balloon up against rect (screen); false when no native
    // window could be made.
    bool open(WindowBase* anchor_window, const Rect& rect, uint32_t flags);
    // The size for the text and the look (width, height).
    void measure();
    // Puts the window against rect (or at its corner with BALLOON_AT_RECT).
    void place(const Rect& rect, uint32_t flags);
    // The outline for the window rectangle r (0,0-based); computes the
    // places. Null in mode 0.
    HRGN outline_build(const Rect& r);

    void title_set(const char* text);
    void detail_set(const char* text);
    // A control's title or detail: 8-bit, or UTF-16 behind the mark's
    // bytes FF FE (a wide tip).
    void title_set(const String& text);
    void detail_set(const String& text);
    void hotkey_set(const char* text);
    TextControl* title_box() { return title_.get(); }
    TextControl* detail_box() { return detail_.get(); }
    TextControl* hotkey_box() { return hotkey_.get(); }

    // The sizes of the look, in pixels.
    int32_t margin();
    int32_t icon_size();
    int32_t pointer_width();
    int32_t pointer_height();
    int32_t line_height();

    // --- Window operations ---
    void activate() override {}
    void on_create() override;
    void layout() override;
    HRGN shape_region_build() override;
    void client_paint(DeviceContext& dc, const Rect& r) override;

private:
    bool has_icon() const { return icon != nullptr || glyph != 0; }
    std::unique_ptr<TextControl> title_;
    std::unique_ptr<TextControl> detail_;
    std::unique_ptr<TextControl> hotkey_;
};

// --- The manager ---

// Records the request; true when it was taken. Shows nothing by itself.
bool balloon_help_show(const BalloonTip& tip);
// Stops the timer and deletes the balloon window (framework shutdown).
void balloon_help_destroy();
// Hides the balloon when it is up and its window meets rect (screen).
void balloon_help_hide_if_over(const Rect& rect);
// No balloon comes up while the mouse stays where it is now (a window just
// closed under it); forget: any position counts again.
void balloon_help_mouse_remember();
void balloon_help_mouse_forget();

BalloonHelpWindow* balloon_help_window_get();
WindowBase* balloon_help_anchor_window_get();
const Control* balloon_help_owner_get();
uint32_t balloon_help_flags_get();
bool balloon_help_hovered();
bool balloon_help_timer_running();
// Up: the native window is shown.
bool balloon_help_up();

// Installs the balloon into the lower levels' hooks: the controls' balloon
// requests, the framework's tick and hider, and the owner query of the key
// and mouse paths. balloon_help_uninstall puts the defaults back (tests).
void balloon_help_install();
void balloon_help_uninstall();

} // namespace kx
