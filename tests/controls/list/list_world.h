#pragma once
// The listbox tests' world: the concrete controls' world with a window that
// writes down every list report and may veto deletions or answer changes,
// a message-box hook that writes down each box, and a text prompt that
// answers what a test sets (or cancels).

#include "tests/controls/controls_world.h"

#include "controls/list/kx_listbox.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace list_world {

using call_notes::note;

class ListWindow : public AttachedWindow, public ListboxWindowHooks {
public:
    bool veto_deletions = false;
    bool answers_changed = false;
    // Run inside list_changing (a handler that tries to change the list
    // again).
    std::function<void()> on_changing;

    void list_changing(Listbox*, int32_t code) override
    {
        note("changing " + std::to_string(code));
        if (on_changing)
            on_changing();
    }
    bool list_changed(Listbox*, int32_t code) override
    {
        note("changed " + std::to_string(code));
        return answers_changed;
    }
    bool list_delete_query(Listbox*, int32_t index) override
    {
        note("query " + std::to_string(index));
        return veto_deletions;
    }
    void list_deleted(Listbox*, int32_t index) override { note("deleted " + std::to_string(index)); }
};

inline std::vector<std::string> g_boxes;
inline int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}

inline bool g_prompt_answers = false;
inline std::string g_prompt_answer;
inline int g_prompts = 0;
inline bool prompt_recorder(const TextPromptRequest& r, String& text)
{
    ++g_prompts;
    note(std::string("prompt ") + (r.title ? r.title : "") + "|" + (r.prompt ? r.prompt : ""));
    if (!g_prompt_answers)
        return false;
    text.set(g_prompt_answer.data(), int(g_prompt_answer.size()));
    return true;
}

class ListboxTest : public ::testing::Test {
public:
    void SetUp() override
    {
        call_notes::g_log = &log;
        call_notes::g_clock = 100000;
        previous_clock = pf_tick_source_set(call_notes::test_clock);
        settings_reset_all();
        pf_key_state_reset();
        controls_register();
        g_boxes.clear();
        g_prompts = 0;
        g_prompt_answers = false;
        search_text_remembered().clear();
        previous_box = message_box_hook_set(box_recorder);
        ASSERT_NE(native_attach(w), HWND(0));
    }
    void TearDown() override
    {
        call_notes::g_log = nullptr;
        message_box_hook_set(previous_box);
        dialog_slots_set(DialogSlots{});
        search_text_remembered().clear();
        pf_key_state_reset();
        FrameworkWorld::drain();
        pf_tick_source_set(previous_clock);
        control_types_clear();
    }

    // Attached and shown, then sized to show exactly `rows` whole rows.
    void put_rows(Listbox& l, int rows, int width = 200)
    {
        l.parent_set(&w);
        l.relayout(0);
        l.rect_set(Rect(10, 10, 10 + width - 1, 400));
        l.shown_set(true);
        const int eh = l.entry_height();
        const int border = l.border_width_get();
        const int buttons = l.feature_buttons.empty() ? 0 : l.feature_buttons.front()->button.min_height_get(0);
        l.rect_set(Rect(10, 10, 10 + width - 1, 10 + rows * eh + 2 * border + buttons + eh / 2 - 1));
        l.layout();
    }
    static void add_texts(Listbox& l, std::initializer_list<const char*> texts)
    {
        for (const char* t : texts)
            l.entry_add(t, l.count(), nullptr, 0);
    }
    static std::string texts(const Listbox& l)
    {
        std::string out;
        for (const ListboxEntry& e : l.entries)
            out += (out.empty() ? "" : ",") + e.text;
        return out;
    }
    static std::string checked(const Listbox& l)
    {
        std::string out;
        for (int i = 0; i < l.count(); ++i)
            out += l.entries[size_t(i)].selected() ? '1' : '0';
        return out;
    }
    // The middle of the row of an entry, in window coordinates.
    static Point row_point(Listbox& l, int index)
    {
        const Rect r = l.entry_rect_get(index);
        return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A press and a release completing a click on an entry's row.
    static void click_row(Listbox& l, int index, uint32_t modifiers = 0)
    {
        const Point p = row_point(l, index);
        l.mouse_button_deliver(p.x, p.y, modifiers);
        l.mouse_button_deliver(p.x, p.y, modifiers | MOUSE_RELEASE | MOUSE_CLICK);
    }
    std::string joined()
    {
        const std::string out = notes_joined(log);
        log.clear();
        return out;
    }

    FrameworkWorld world;
    ListWindow w;
    std::vector<std::string> log;
    pf_tick_source previous_clock = nullptr;
    MessageBoxHook previous_box = nullptr;
};

} // namespace list_world
} // namespace kx
