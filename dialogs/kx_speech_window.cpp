// The speech window.

#include "dialogs/kx_speech_window.h"

#include "core/text/kx_codepage.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/speech/kx_speech.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace kx {

namespace {

// Speaks a text aloud while a small window offers Previous, Pause, Stop and Next. text_speak
// starts the speech first and opens the window only if that worked; run then sizes the window and
// loops until it closes. A timer polls speech_busy and closes the window once the speech is over.
// Buttons and shortcut keys meet in command, and on_closing stops whatever is still being spoken.
constexpr const char* k_title = "Speak";
constexpr const char* k_message = "Speaking...";
constexpr const char* k_cannot = "The operating system is not capable of speaking.";
constexpr uint32_t k_open_flags = BUSY_ABORT_AT_ONCE | BUSY_CLOSE_ENABLED;
constexpr uint32_t k_message_layout = 0x44000000;
constexpr uint32_t k_first_button_layout = 0x1400000;
constexpr uint32_t k_button_layout = 0x1000000;

} // namespace

ButtonBusyWindow::ButtonBusyWindow()
{
    width_factor = 3.0;
    previous_button.setup("", nullptr, SPEECH_COMMAND_PREVIOUS, "Skip back to the previous sentence.");
    previous_button.glyph_set(SPEECH_GLYPH_PREVIOUS);
    pause_button.setup("", nullptr, SPEECH_COMMAND_PAUSE, "Pause/unpause the speech.");
    pause_button.glyph_set(SPEECH_GLYPH_PAUSE);
    stop_button.setup("", nullptr, SPEECH_COMMAND_STOP, "Stop speaking.");
    stop_button.glyph_set(SPEECH_GLYPH_STOP);
    next_button.setup("", nullptr, SPEECH_COMMAND_NEXT, "Skip ahead to the next sentence.");
    next_button.glyph_set(SPEECH_GLYPH_NEXT);
}

// The base creates its part first; then the buttons join the window and the polling starts, before
// run enters its loop.
void ButtonBusyWindow::on_create()
{
    BusyWindow::on_create();
    for (ButtonControl* b : {&previous_button, &pause_button, &stop_button, &next_button})
        b->parent_set(this);
    timer_set(SPEECH_POLL_MS, SPEECH_POLL_TIMER);
}

void ButtonBusyWindow::layout()
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    control_position_add(list, &message, k_message_layout);
    control_position_add(list, &previous_button, k_first_button_layout);
    control_position_add(list, &pause_button, k_button_layout);
    control_position_add(list, &stop_button, k_button_layout);
    control_position_add(list, &next_button, k_button_layout);
    controls_arrange(512, list);
}

// Entered twice for one showing: the outer call prepares the window and starts the stock loop, and
// the nested call from that loop goes straight to the base class.
int ButtonBusyWindow::run()
{
    if (!hwnd)
        return 0;
    // The stock loop calls run again for the loop itself.
    if (looping_)
        return WindowBase::run();
    // Set before the loop starts, or the nested call would prepare the window again and recurse
    // without end.
    looping_ = true;
    // Wide enough for the four buttons side by side.
    const int32_t button_width = std::max(pause_button.natural_width_get(), line_size_x() * 3);
    // With a line size of 10 and a natural button width of 25, each button gets max(25, 30) = 30
    // and the window needs 60 + 120 = 180.
    const int32_t width = line_size_x() * 6 + 4 * button_width;
    const Size size = client_size_get();
    if (size.width < width)
        client_size_set(width, size.height + pause_button.min_height_get(button_width) + line_size_y());
    layout();
    prompt_window_main_unmark(*this);
    focus_take();
    const int code = prompt_window_loop(*this);
    looping_ = false;
    return code;
}

void ButtonBusyWindow::pause_toggle()
{
    paused = !paused;
    speech_pause(paused);
    // The glyph shows what the next press will do, so a paused speech shows Resume.
    pause_button.glyph_set(paused ? SPEECH_GLYPH_RESUME : SPEECH_GLYPH_PAUSE);
    pause_button.invalidate();
}

// Unlike Stop, this also marks the window as aborted. The mark is set even when the window is
// already gone.
void ButtonBusyWindow::cancel()
{
    flags |= BUSY_ABORTED;
    if (hwnd)
        destroy(CLOSE_NO_ASK);
}

void ButtonBusyWindow::on_closing()
{
    timer_kill(SPEECH_POLL_TIMER);
    // Stop and cancel only destroy the window and leave ending the speech to this call.
    speech_stop();
    BusyWindow::on_closing();
}

void ButtonBusyWindow::command(int32_t id)
{
    switch (id) {
    case SPEECH_COMMAND_PAUSE: pause_toggle(); return;
    case SPEECH_COMMAND_PREVIOUS: speech_skip_sentences(-1); return;
    case SPEECH_COMMAND_NEXT: speech_skip_sentences(1); return;
    case SPEECH_COMMAND_STOP:
        if (hwnd)
            destroy(CLOSE_NO_ASK);
        return;
    default: BusyWindow::command(id);
    }
}

void ButtonBusyWindow::on_timer(int32_t id)
{
    if (uint32_t(id) != SPEECH_POLL_TIMER) {
        BusyWindow::on_timer(id);
        return;
    }
    // The speech ended by itself, so the window has nothing left to control.
    if (!speech_busy() && hwnd)
        destroy(CLOSE_NO_ASK);
}

bool ButtonBusyWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Only a key without the modifiers in the low three bits counts as a shortcut; other
    // combinations go to the base class.
    if ((modifiers & 7) == 0) {
        if (key == int32_t(KEY_ESCAPE)) {
            command(BUSY_COMMAND_ABORT);
            return true;
        }
        if (key == SPEECH_KEY_PAUSE) {
            command(SPEECH_COMMAND_PAUSE);
            return true;
        }
    }
    return BusyWindow::key_hook(key, modifiers);
}

// True means that the speech started, not that it was heard to the end: stopping it early also
// gives true.
bool text_speak(WindowBase* owner, const String& text)
{
    if (!speech_speak_w(text)) {
        message_box(k_title, k_cannot, 0x800000, owner, nullptr);
        return false;
    }
    ButtonBusyWindow w;
    w.open(owner, k_title, k_message, k_open_flags);
    (void)w.run();
    // The loop may end with the window still open; it is closed here before the object goes out of
    // scope.
    if (w.hwnd)
        w.close();
    return true;
}

bool text_speak_narrow(WindowBase* owner, const String& text)
{
    String wide;
    // An empty text skips the conversion and is passed on as an empty String. A failed conversion
    // returns false without the message box that text_speak shows.
    if (text.length > 0 && !multibyte_to_wide(text.data, text.length, wide, 0))
        return false;
    return text_speak(owner, wide);
}

void text_speak_slot(WindowBase* owner, const String& text, bool wide)
{
    (void)(wide ? text_speak(owner, text) : text_speak_narrow(owner, text));
}

} // namespace kx
