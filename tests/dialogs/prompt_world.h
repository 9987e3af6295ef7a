#pragma once
// The stock question windows' tests: the concrete controls' world, every
// box recorded instead of shown ("<title>|<text>"), the posted commands run
// by a pump, and a hook that answers a window once its loop is about to
// run.

#include "tests/controls/controls_world.h"

#include "dialogs/kx_prompt_windows.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <functional>
#include <string>
#include <vector>

namespace kx::prompt_world {

inline std::vector<std::string> g_boxes;
inline int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}

inline std::function<void(WindowBase&)> g_on_shown;
// A window the test left open is cancelled after what the test posted, so
// that a failing case ends instead of waiting for a user.
inline void on_shown(WindowBase& w)
{
    const WindowRef self(&w);
    if (g_on_shown)
        g_on_shown(w);
    if (self.alive() && w.hwnd)
        w.command_post(11022);
}

inline std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

class PromptTest : public controls_world::ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        g_on_shown = nullptr;
        previous_box = message_box_hook_set(box_recorder);
        previous_shown = prompt_shown_hook_set(on_shown);
    }
    void TearDown() override
    {
        prompt_shown_hook_set(previous_shown);
        message_box_hook_set(previous_box);
        g_on_shown = nullptr;
        ControlsTest::TearDown();
    }

    // Types the text into the window's focused control, one key a
    // character, as the window receives them.
    static void type(WindowBase& win, const std::string& text)
    {
        for (char c : text)
            win.key_press(uint32_t(static_cast<unsigned char>(c)), 0);
        messages_pump_no_input();
    }
    // A key, then whatever it posted.
    static void key(WindowBase& win, uint32_t code, uint32_t modifiers = 0)
    {
        win.key_press(code, modifiers);
        messages_pump_no_input();
    }
    static bool open(WindowBase& win) { return WindowBase::is_valid(&win) && win.hwnd != 0; }
    // The boxes so far, taken off the list.
    static std::vector<std::string> boxes()
    {
        std::vector<std::string> out;
        out.swap(g_boxes);
        return out;
    }

    MessageBoxHook previous_box = nullptr;
    PromptShownHook previous_shown = nullptr;
};

} // namespace kx::prompt_world
