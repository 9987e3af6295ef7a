#pragma once
// The combobox tests' world: the concrete controls' world with a window
// that writes down the combobox notices (opening and closing, the change
// bracket with its reason), an owner that writes down what it hears, a
// message-box hook that answers as a test sets it, and settings in memory.

#include "tests/controls/controls_world.h"

#include "controls/combo/kx_combobox.h"
#include "core/values/kx_serializer.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kx {
namespace combo_world {

using call_notes::note;

class ComboWindow : public controls_world::RecordingWindow, public ComboboxWindowHooks {
public:
    void combobox_list_shown(ComboboxControl*, bool open) override { note(open ? "window.open" : "window.closed"); }
    void combobox_changing(ComboboxControl*, int32_t reason) override
    {
        note("changing " + std::to_string(reason));
    }
    void combobox_changed(ComboboxControl*, int32_t reason) override { note("changed " + std::to_string(reason)); }
};

// An owner that hears its combobox's notices; a table when asked to be one.
class ComboOwner : public Control, public ComboboxOwnerHooks {
public:
    explicit ComboOwner(bool table = false)
    {
        if (table)
            type = CONTROL_TYPE_TABLE;
    }
    void combo_list_shown(ComboboxControl*, bool open) override { note(open ? "owner.open" : "owner.closed"); }
    void combo_changing(ComboboxControl*, int32_t reason) override
    {
        note("owner.changing " + std::to_string(reason));
    }
    void combo_changed(ComboboxControl*, int32_t reason) override
    {
        note("owner.changed " + std::to_string(reason));
    }
};

// Values by name, in memory.
class MemorySerializer : public Serializer {
public:
    std::map<std::string, Var> values;
    bool value(const char* name, Var& v) override
    {
        if (saving) {
            values[name] = v;
            return true;
        }
        auto it = values.find(name);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
};

inline std::vector<std::string> g_boxes;
inline int g_box_answer = -1;
inline int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return g_box_answer;
}

class ComboboxTest : public controls_world::ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        g_box_answer = -1;
        previous_box = message_box_hook_set(box_recorder);
        ASSERT_NE(native_attach(cw), HWND(0));
    }
    void TearDown() override
    {
        message_box_hook_set(previous_box);
        ControlsTest::TearDown();
    }

    // Attached to the recording window, placed and shown.
    void put_combo(ComboboxControl& c, Rect r = Rect(10, 10, 159, 31))
    {
        c.parent_set(&cw);
        c.relayout(0);
        c.rect_set(r);
        c.shown_set(true);
        c.layout();
    }
    static void add_texts(ComboboxControl& c, std::initializer_list<const char*> texts)
    {
        for (const char* t : texts)
            c.entry_add(t, c.count(), nullptr, 0);
    }
    static std::string text_of(const ComboboxControl& c)
    {
        const String t = c.text_get_narrow();
        return std::string(control_cstr(t), size_t(t.length));
    }
    static std::string texts(const ComboboxControl& c)
    {
        std::string out;
        for (const ListboxEntry& e : c.list.entries)
            out += (out.empty() ? "" : ",") + (e.is_wide() ? list_text_narrow(e.text_wide) : e.text);
        return out;
    }
    // The selected range of the field as "anchor-caret", "" for none.
    static std::string selection(const ComboboxControl& c)
    {
        int32_t a = 0, b = 0;
        if (!c.selection_get(a, b))
            return "";
        return std::to_string(a) + "-" + std::to_string(b);
    }
    // The commands of a menu and its submenus, each "text" in order.
    static void menu_texts(const Menu& m, std::vector<std::string>& out)
    {
        for (int i = 0; i < m.count(); ++i) {
            const MenuOption* o = m.at(i);
            const String t = o->text_get();
            if (t.length > 0)
                out.push_back(std::string(control_cstr(t), size_t(t.length)));
            if (o->submenu)
                menu_texts(*o->submenu, out);
        }
    }
    static bool menu_has(ComboboxControl& c, const std::string& text)
    {
        Menu m;
        c.context_menu_build(m, 0, Point());
        std::vector<std::string> all;
        menu_texts(m, all);
        for (const std::string& s : all)
            if (s == text)
                return true;
        return false;
    }
    // The middle of an entry's row of the open list, in window coordinates.
    static Point row_point(ComboboxControl& c, int index)
    {
        const Rect r = c.list.entry_rect_get(index);
        return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A press and a release completing a click, through the window's route.
    void window_click(Point p)
    {
        cw.controls_mouse_button(p.x, p.y, 0);
        cw.controls_mouse_button(p.x, p.y, MOUSE_RELEASE | MOUSE_CLICK);
    }
    void key(uint32_t k, uint32_t mods = 0) { cw.controls_key_down(k, mods); }
    void type_text(const char* s)
    {
        for (; *s; ++s)
            key(uint32_t(static_cast<unsigned char>(*s)));
    }

    ComboWindow cw;
    MessageBoxHook previous_box = nullptr;
};

} // namespace combo_world
} // namespace kx
