#pragma once
// BusyWindow: the small window that stands over another window while an
// operation runs on the GUI thread. It shows a title and a message and,
// optionally, an Abort button; the operation keeps running in the caller's
// code, changes the message as it goes and polls for an abort request.
// Each poll pumps window messages, so the program stays painted and Abort
// can be pressed. There is no thread and no loop of the window's own.
//
// busy_window_open, busy_window_cancelled and busy_window_close work on the
// one global busy window; most callers keep a BusyWindow of their own.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "system/input/kx_input.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>

namespace kx {

class Icon;

// --- Open flags ---
constexpr uint32_t BUSY_ABORT_BUTTON = 0x1;
constexpr uint32_t BUSY_ABORT_AT_ONCE = 0x2;
constexpr uint32_t BUSY_ABORTED = 0x4;        // state
constexpr uint32_t BUSY_KEEP_BALLOON = 0x8;
constexpr uint32_t BUSY_NO_PUMP = 0x10;
constexpr uint32_t BUSY_MINIMIZED = 0x80;
constexpr uint32_t BUSY_ESCAPE_ABORTS = 0x100;
constexpr uint32_t BUSY_NOT_SHOWN = 0x400;
constexpr uint32_t BUSY_LEFT_ALIGNED = 0x800;
constexpr uint32_t BUSY_RAISE = 0x1000;
constexpr uint32_t BUSY_DELAYED = 0x2000;
constexpr uint32_t BUSY_CLOSE_ENABLED = 0x4000;
constexpr uint32_t BUSY_FIXED_SIZE = 0x8000;

constexpr int32_t BUSY_COMMAND_ABORT = 17000;
constexpr uint32_t BUSY_DELAY_TIMER = 1;
constexpr uint32_t BUSY_DELAY_MS = 1000;

class BusyWindow : public WindowBase {
public:
    BusyWindow();
    ~BusyWindow() override;
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    uint32_t flags = 0;
    double width_factor = 1.1;
    double height_factor = 1.0;
    bool cancel_guard = false;
    std::unique_ptr<WaitCursor> wait_cursor;
    TextControl message;
    std::unique_ptr<ButtonControl> abort_button;

    void reset();
    // Opens the window; on a window that is open already only the title
    // (when given) and the message change.
    void open(WindowBase* parent, const char* title, const char* text, uint32_t open_flags);
    void close();
    void show_now(bool activate_it);
    void text_set(const char* text);
    void text_set_w(const char16_t* text);
    void text_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The texts one after another; a null ends the list.
    void text_concat_w(const char16_t* a, const char16_t* b, const char16_t* c);
    bool aborted() const { return (flags & BUSY_ABORTED) != 0; }

    // The size the message needs (the factors applied unless exact).
    Size size_compute(bool exact);
    // After a message change: the window grows to it, never shrinks.
    virtual void layout_refresh();
    // Abort: asked once (unless BUSY_ABORT_AT_ONCE), then the state bit.
    virtual void cancel();

    // ===== Window operations =====
    void activate() override;
    void on_closing() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    void on_timer(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;

private:
    void placement_from_size();
    void arrange(uint32_t layout_flags);
    bool placed_ = false;
    bool sized_ = false;
};

extern BusyWindow* busy_window_current;

BusyWindow* busy_window_open(WindowBase* parent, const char* title, const char* text, uint32_t open_flags,
                             Icon* icon);
void busy_window_close();
// Unless BUSY_NO_PUMP, pumps up to 100 pending messages first; then whether
// the global window is open and was aborted.
bool busy_window_cancelled(uint32_t poll_flags);

} // namespace kx
