#pragma once
// The world of the editbox tests: the framework headless, a window that
// writes down the change bracket and the editbox notices it hears, and
// editboxes made through the factory, attached, placed and shown. The
// clipboard is the in-process one, emptied before and after each test.

#include "tests/controls/base/attached_window.h"
#include "tests/window/framework_world.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "core/string/kx_string.h"
#include "core/text/kx_char.h"
#include "system/clipboard/kx_clipboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::edit_test {

// A window that writes down the editbox notices.
class NoteWindow : public AttachedWindow {
public:
    std::vector<std::string> notes;
    bool veto_moves = false;
    void control_change_before(Control*) override { notes.push_back("window.before"); }
    void control_change_after(Control*) override { notes.push_back("window.after"); }
    bool editbox_caret_move_query(Control*, int32_t*) override { return !veto_moves; }
};

// An owner control that writes down what its subcontrol's changes tell it.
class NoteOwner : public Control {
public:
    explicit NoteOwner(std::vector<std::string>* n) : notes(n) {}
    std::vector<std::string>* notes;
    void change_before(Control*) override { notes->push_back("owner.before"); }
    void change_after(Control*) override { notes->push_back("owner.after"); }
};

inline void clipboard_empty()
{
    if (pf_open_clipboard(0)) {
        pf_empty_clipboard();
        pf_close_clipboard();
    }
}

inline std::u16string clipboard_text_w()
{
    String w;
    if (!clipboard_get_text_w(w))
        return u"<none>";
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

inline void clipboard_put_w(const std::u16string& text)
{
    String s;
    s.set_w(text.data(), int(text.size()));
    ASSERT_TRUE(clipboard_set_text_w(s));
}

inline std::string test_world_str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

inline std::u16string edit_units_of(const String& s, bool wide)
{
    std::u16string u;
    if (wide)
        return std::u16string(s.data ? s.data_w() : u"", size_t(s.length / 2));
    for (int i = 0; i < s.length; ++i)
        u.push_back(char16_t(uint8_t(s.data[i])));
    return u;
}

inline bool edit_units_is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// The stored text as units (bytes widened one to a unit).
inline std::u16string units(const Editbox& e) { return e.units_get(); }

inline std::u16string widen(const std::string& s)
{
    std::u16string u;
    for (unsigned char c : s)
        u.push_back(char16_t(c));
    return u;
}

class EditTest : public ::testing::Test {
public:
    void SetUp() override
    {
        controls_register();
        // Case conversion of UTF-16 text through the platform's tables, as
        // the program's start binds it.
        char_hooks_bind();
        ASSERT_NE(native_attach(w), HWND(0));
        clipboard_empty();
    }
    void TearDown() override
    {
        boxes.clear();
        clipboard_empty();
        FrameworkWorld::drain();
        control_types_clear();
    }

    // A new editbox of the factory, attached, placed and shown; options
    // from the row: multi-line, UTF-16.
    Editbox& make(bool multi = false, bool utf16 = false)
    {
        Control* c = control_create_by_type(CONTROL_TYPE_EDITBOX);
        Editbox* e = static_cast<Editbox*>(c);
        boxes.emplace_back(e);
        if (utf16)
            e->wide_set();
        e->multiline_set(multi);
        e->parent_set(&w);
        e->rect_set(Rect(10, 10, 409, 209));
        e->shown_set(true);
        return *e;
    }

    FrameworkWorld world;
    NoteWindow w;
    std::vector<std::unique_ptr<Editbox>> boxes;
};

} // namespace kx::edit_test
