// Playing keystroke macros into an editbox and opening the macro manager.
//
// A playback posts each key to the window as command 11223, as a typed key
// would arrive, and dispatches them under one raised undo nesting: the
// whole playback is one undo step. A key of the macro may destroy the
// editbox (a window closed by its shortcut): the editbox is then asked of
// the live-object registry, never of its own memory, before anything more
// is done with it.
//
// Playbacks do not nest: a key of a macro that would play a macro (its
// own shortcut, or the manager's) does nothing while one plays, so a
// macro that holds its own play key cannot run for ever.

#include "controls/edit/kx_editbox.h"

#include "system/process/kx_pump.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <string>

namespace kx {

namespace {

constexpr uint32_t COMMAND_KEYSTROKE = 11223;

// Whether a playback runs (program-wide: the keys may reach any editbox).
bool g_playing = false;

struct PlayingScope {
    PlayingScope() { g_playing = true; }
    ~PlayingScope() { g_playing = false; }
    PlayingScope(const PlayingScope&) = delete;
    PlayingScope& operator=(const PlayingScope&) = delete;
};

} // namespace

bool Editbox::macro_keys_play(const Vector<Keystroke>& keys)
{
    WindowBase* w = parent_get();
    if (keys.count <= 0 || !w || g_playing)
        return false;
    const PlayingScope playing;
    const ControlRef self(this);
    (void)undo_record();
    undo_suspend();
    for (int i = 0; i < keys.count; ++i) {
        const Keystroke& k = *keys.get(i);
        const uint32_t param = ((k.modifiers & 7u) << 29) | (uint32_t(k.key) & 0x1FFFFFFFu);
        (void)w->command_post(COMMAND_KEYSTROKE, LPARAM(param));
    }
    // Each pass dispatches at most 100 messages; passes go on until the
    // queue is empty, so a long macro lands whole inside the nesting. Each
    // pass that goes on dispatched at least one message, which bounds them.
    for (int passes = 0; passes <= keys.count + 16; ++passes) {
        if (messages_pump() == 0 || quit_requested())
            break;
    }
    if (self.alive() && undo_nesting > 0)
        undo_resume();
    return true;
}

bool Editbox::macro_play(int32_t n)
{
    if (g_playing)
        return true;
    bool stopped = false;
    if (macro_recording_active()) {
        macro_record_toggle(n);
        stopped = true;
    }
    Vector<Keystroke> keys;
    if (!macro_load(n, keys) || keys.count == 0)
        return true;
    const ControlRef self(this);
    const bool played = macro_keys_play(keys);
    if (!self.alive() || stopped || !played)
        return true;
    WindowBase* w = parent_get();
    if (w && WindowBase::is_valid(w) && w->status_bar) {
        std::string text = "Macro ";
        if (n != 0)
            text += std::to_string(n) + " ";
        text += "played.";
        w->status_bar->text_set(text.c_str());
    }
    return true;
}

bool Editbox::macro_manager_open()
{
    if (!is_visible() || flag_test(CONTROL_DISABLED) || (options & EDIT_READ_ONLY) || g_playing)
        return false;
    (void)macro_record_stop(0);
    const DialogSlots& slots = dialog_slots();
    if (!slots.macro_manager)
        return false;
    const ControlRef self(this);
    const int32_t r = slots.macro_manager(parent_get());
    if (!self.alive())
        return true;
    if (r > 0) {
        macro_play(r - 1);
    } else if (r < 0) {
        macro_record_toggle(-1 - r);
        WindowBase* w = self.alive() ? parent_get() : nullptr;
        if (self.alive() && (!w || !w->status_bar))
            message_box("Record Macro", "You are now recording a keystroke macro.  Press Ctrl+Shift+R to stop recording.",
                        MESSAGE_BOX_INFORMATION, w, nullptr);
    }
    return true;
}

} // namespace kx
