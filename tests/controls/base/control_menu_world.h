#pragma once
// The world of the context-menu, settings and tips tests: the framework
// headless on a test clock, a window that writes down what its controls
// ask of it (menu hooks, the command hook, keys, balloons, help), a popup
// menu that records the menu it is shown and chooses an entry a test names,
// and a balloon window that records its requests. Everything is put back
// when the test ends.

#include "tests/controls/base/attached_window.h"
#include "tests/support/call_notes.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "platform/time/pf_time.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::menu_world {

using call_notes::note;

// A window that notes every control hook and answers as told.
class HookWindow : public AttachedWindow {
public:
    bool takes_menu = false;
    bool takes_command = false;
    bool takes_key = false;
    bool takes_fallback = false;
    bool takes_balloon = false;
    bool help_answer = false;
    std::string extra_entry; // control_menu_extend adds it (command 4000)
    std::vector<std::string> help_calls;
    std::vector<std::pair<uint32_t, uint32_t>> fallback_keys;

    bool control_menu_hook(Control*, Menu&, uint32_t, uint32_t) override
    {
        note("window.menu_hook");
        return takes_menu;
    }
    void control_menu_extend(Control*, Menu& menu) override
    {
        note("window.menu_extend");
        if (!extra_entry.empty())
            menu.option_add(extra_entry.c_str(), 4000, nullptr, 0);
    }
    bool control_command_hook(Control*, int32_t id) override
    {
        note("window.command " + std::to_string(id));
        return takes_command;
    }
    bool key_hook(int32_t key, uint32_t) override
    {
        note("window.key " + std::to_string(key));
        return takes_key;
    }
    bool control_key_fallback(Control*, uint32_t key, uint32_t modifiers) override
    {
        note("window.fallback");
        fallback_keys.emplace_back(key, modifiers);
        return takes_fallback;
    }
    bool control_balloon_hook(Control*, BalloonTip&) override
    {
        note("window.balloon");
        return takes_balloon;
    }
    bool help_show(const char* document, const char* keyword) override
    {
        help_calls.push_back(std::string(document) + "#" + keyword);
        return help_answer;
    }
};

// The popup menu: what it was shown, and the entry it chooses.
struct PopupRecord {
    int shown = 0;
    std::vector<std::string> texts;     // the top-level entries ("-" a separator)
    std::vector<std::string> submenu;   // the entries of the "Font size" submenu
    std::vector<int> checked;           // the commands checked in it
    Control* owner = nullptr;
    uint32_t flags = 0;
    Point at;
    bool had_anchor = false;
    int choose = 0;                     // a command of the menu or its submenu; 0 none
};

inline PopupRecord g_popup;

inline MenuOption* record_popup(WindowBase*, const Point* at, const Rect* anchor, Menu* menu, uint32_t flags,
                                Control* owner)
{
    ++g_popup.shown;
    g_popup.texts.clear();
    g_popup.submenu.clear();
    g_popup.checked.clear();
    g_popup.owner = owner;
    g_popup.flags = flags;
    g_popup.at = at ? *at : Point();
    g_popup.had_anchor = anchor != nullptr;
    MenuOption* chosen = nullptr;
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        const String t = o->text_get();
        g_popup.texts.push_back(o->is_separator() ? "-" : std::string(t.data, size_t(t.length)));
        if (g_popup.choose && o->command_id == g_popup.choose && !o->submenu)
            chosen = o;
        if (!o->submenu)
            continue;
        for (int j = 0; j < o->submenu->count(); ++j) {
            MenuOption* s = o->submenu->at(j);
            const String st = s->text_get();
            g_popup.submenu.emplace_back(st.data, size_t(st.length));
            if (s->checked_get())
                g_popup.checked.push_back(s->command_id);
            if (g_popup.choose && s->command_id == g_popup.choose)
                chosen = s;
        }
    }
    return chosen;
}

// The balloon window: the requests it was handed.
inline std::vector<BalloonTip> g_balloons;
inline bool g_balloon_shows = true;
inline bool g_over_balloon = false;
inline int g_position_resets = 0;
inline bool record_balloon(const BalloonTip& tip)
{
    g_balloons.push_back(tip);
    return g_balloon_shows;
}
inline bool over_balloon() { return g_over_balloon; }
inline void position_reset() { ++g_position_resets; }

class MenuWorldTest : public ::testing::Test {
public:
    void SetUp() override
    {
        call_notes::g_log = &log;
        previous_clock = pf_tick_source_set(call_notes::test_clock);
        settings_reset_all();
        setting_write(SETTING_ID_CONTROL_FONT_SIZE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(10.0));
        ASSERT_NE(native_attach(w), HWND(0));
        g_popup = PopupRecord();
        popup_menu_open_set(record_popup);
        g_balloons.clear();
        g_balloon_shows = true;
        g_over_balloon = false;
        g_position_resets = 0;
        ControlBalloonHooks hooks;
        hooks.show = record_balloon;
        hooks.mouse_over = over_balloon;
        hooks.mouse_position_reset = position_reset;
        control_balloon_hooks_set(hooks);
    }
    void TearDown() override
    {
        call_notes::g_log = nullptr;
        popup_menu_open_set(nullptr);
        control_balloon_hooks_set(ControlBalloonHooks());
        control_capture_hooks_set(ControlCaptureHooks());
        FrameworkWorld::drain();
        pf_tick_source_set(previous_clock);
    }

    // Attached, placed and shown.
    void put(Control& c, Rect r = Rect(10, 10, 109, 29))
    {
        c.parent_set(&w);
        c.rect_set(r);
        c.shown_set(true);
    }
    // The commands posted to the window with their values, taken off the
    // queue.
    std::vector<std::pair<uint32_t, intptr_t>> posted()
    {
        std::vector<std::pair<uint32_t, intptr_t>> out;
        PfMsg m;
        while (pf_peek_message(&m, w.hwnd, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE))
            out.emplace_back(uint32_t(m.wparam), intptr_t(m.lparam));
        return out;
    }
    std::string joined() const { return notes_joined(log); }

    FrameworkWorld world;
    HookWindow w;
    std::vector<std::string> log;
    pf_tick_source previous_clock = nullptr;
};

} // namespace kx::menu_world
