#pragma once
// The world of the concrete controls' tests: the framework headless with
// its settings at their defaults, the test clock (sleeps move it instead of
// waiting), a window and an owner control that write down the hooks they
// are offered, the sounds played and the commands posted to the window.

#include "tests/controls/base/attached_window.h"
#include "tests/support/call_notes.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "controls/kx_controls.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_keystate.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/sound/kx_sound_thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kx {
namespace controls_world {

using call_notes::g_clock;
using call_notes::g_log;
using call_notes::note;
using call_notes::test_clock;

inline std::mutex g_sounds_lock;
inline std::vector<std::string> g_sounds;

inline void sound_recorder(uint32_t, intptr_t, const char* name)
{
    std::lock_guard<std::mutex> g(g_sounds_lock);
    g_sounds.push_back(name ? name : "");
}

// "what 1" or "what 0".
inline void note_state(const std::string& what, bool on)
{
    std::string s = what;
    s += on ? " 1" : " 0";
    note(s);
}

// A sleep moves the test clock.
inline void clock_sleep(uint32_t ms) { g_clock += ms; }

// The window's hooks, written down; button_clicked answers takes_clicks.
class RecordingWindow : public AttachedWindow {
public:
    bool takes_clicks = false;
    bool button_clicked(Control*) override
    {
        note("window.clicked");
        return takes_clicks;
    }
    void control_pressed(Control*) override { note("window.pressed"); }
    void control_released(Control*) override { note("window.released"); }
    void checkbox_changed(Control*, bool on) override { note_state("window.checked", on); }
    void radio_changed(Control*, bool on) override { note_state("window.radio", on); }
};

// An owner control: writes down what its subcontrols offer it.
class RecordingOwner : public Control {
public:
    explicit RecordingOwner(std::string t = "owner") : tag(std::move(t)) {}
    std::string tag;
    bool takes_command = false;
    bool takes_click = false;
    bool command_send(int32_t id, uint32_t, intptr_t) override
    {
        note(tag + ".command " + std::to_string(id));
        return takes_command;
    }
    bool subcontrol_clicked(Control*) override
    {
        note(tag + ".clicked");
        return takes_click;
    }
    void subcontrol_pressed(Control*) override { note(tag + ".pressed"); }
    void subcontrol_checked(Control*, bool on) override { note_state(tag + ".checked", on); }
    void subcontrol_radio_changed(Control*) override { note(tag + ".radio"); }
};

class ControlsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        g_log = &log;
        g_clock = 100000;
        previous_clock = pf_tick_source_set(test_clock);
        previous_sleep = pf_sleep_hook_set(clock_sleep);
        {
            std::lock_guard<std::mutex> g(g_sounds_lock);
            g_sounds.clear();
        }
        previous_player = sound_thread_player_set(sound_recorder);
        settings_reset_all();
        pf_key_state_reset();
        controls_register();
        ASSERT_NE(native_attach(w), HWND(0));
    }
    void TearDown() override
    {
        g_log = nullptr;
        sound_thread_stop();
        sound_thread_wait();
        sound_thread_player_set(previous_player);
        pf_key_state_reset();
        FrameworkWorld::drain();
        pf_sleep_hook_set(previous_sleep);
        pf_tick_source_set(previous_clock);
        control_types_clear();
    }

    // Attached, placed and shown.
    void put(Control& c, Rect r = Rect(10, 10, 109, 31))
    {
        c.parent_set(&w);
        c.relayout(0);
        c.rect_set(r);
        c.shown_set(true);
        c.layout();
    }
    // The commands posted to the window, in order, taken off the queue.
    std::vector<uint32_t> posted_commands() { return w.posted_commands(); }
    // The sounds played so far (the sound thread has played them all once
    // it has ended).
    std::string sounds()
    {
        sound_thread_stop();
        sound_thread_wait();
        std::lock_guard<std::mutex> g(g_sounds_lock);
        std::string out;
        for (const std::string& s : g_sounds)
            out += (out.empty() ? "" : " ") + s;
        g_sounds.clear();
        return out;
    }
    // The notes so far, taken off the list.
    std::string joined()
    {
        const std::string out = notes_joined(log);
        log.clear();
        return out;
    }
    // A press and a release completing a click, as the window delivers them.
    void click_at(Control& c, uint32_t modifiers = 0)
    {
        const Rect r = c.outer_rect();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        c.mouse_button_deliver(x, y, modifiers);
        c.mouse_button_deliver(x, y, modifiers | MOUSE_RELEASE | MOUSE_CLICK);
    }

    FrameworkWorld world;
    RecordingWindow w;
    std::vector<std::string> log;
    pf_tick_source previous_clock = nullptr;
    pf_sleep_fn previous_sleep = nullptr;
    SoundThreadPlayer previous_player = nullptr;
};

} // namespace controls_world
} // namespace kx
