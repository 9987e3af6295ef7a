#pragma once
// Reading text aloud: text_speak hands the text to the process's voice and
// shows the speech window, a busy window titled "Speak" with the message
// "Speaking..." and four buttons (previous sentence, pause/resume, stop,
// next sentence). The window polls the voice every 333 ms and closes by
// itself once the speech is done; however it closes, the speech stops.
//
// GUI thread only.

#include "dialogs/kx_busy_window.h"

#include <cstdint>

namespace kx {

constexpr int32_t SPEECH_COMMAND_PAUSE = 11166;
constexpr int32_t SPEECH_COMMAND_PREVIOUS = 11179;
constexpr int32_t SPEECH_COMMAND_NEXT = 11180;
constexpr int32_t SPEECH_COMMAND_STOP = 11140;
constexpr uint32_t SPEECH_POLL_TIMER = 11407;
constexpr uint32_t SPEECH_POLL_MS = 333;
// The button symbols.
constexpr int32_t SPEECH_GLYPH_STOP = 8;
constexpr int32_t SPEECH_GLYPH_PAUSE = 16;
constexpr int32_t SPEECH_GLYPH_RESUME = 23;
constexpr int32_t SPEECH_GLYPH_PREVIOUS = 33;
constexpr int32_t SPEECH_GLYPH_NEXT = 34;
// The framework's key code of the Pause key.
constexpr int32_t SPEECH_KEY_PAUSE = 0x10000000;

class ButtonBusyWindow : public BusyWindow {
public:
    ButtonBusyWindow();

    ButtonControl previous_button;
    ButtonControl pause_button;
    ButtonControl stop_button;
    ButtonControl next_button;
    bool paused = false;

    // Takes the focus and runs the window's loop until it is closed.
    int run() override;
    void pause_toggle();
    // The aborted bit, and the window closes.
    void cancel() override;

    // ===== Window operations =====
    void on_closing() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    void on_timer(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;

private:
    bool looping_ = false;
};

// Speaks the text (UTF-16) with the speech window over owner: true when it
// was spoken or stopped; false, after the box "The operating system is
// not capable of speaking.", when the system cannot speak.
bool text_speak(WindowBase* owner, const String& text);
// 8-bit text in the ANSI code page.
bool text_speak_narrow(WindowBase* owner, const String& text);
// The dialog slot text_speak.
void text_speak_slot(WindowBase* owner, const String& text, bool wide);

} // namespace kx
