#pragma once
// What the tabbed pages' tests share: the controls' world with a second
// window that writes down (and may refuse) the page changes it is asked
// about, an owner control that does the same, and a focusable block to put
// on a page.

#include "tests/controls/controls_world.h"

#include "controls/pages/kx_bar_drawer.h"
#include "controls/pages/kx_drawer.h"
#include "controls/pages/kx_item_bar.h"

#include <string>

namespace kx {
namespace pages_world {

using namespace controls_world;

inline std::string change_note(const char* who, const char* what, int old_index, int new_index)
{
    return std::string(who) + "." + what + " " + std::to_string(old_index) + ">" + std::to_string(new_index);
}

// Refuses a change to veto_index (-1: none).
class PagesWindow : public AttachedWindow {
public:
    int veto_index = -1;
    bool folder_changing(Control*, int old_index, int new_index, uint32_t) override
    {
        note(change_note("window", "changing", old_index, new_index));
        return new_index == veto_index;
    }
    void folder_changed(Control*, int old_index, int new_index, uint32_t) override
    {
        note(change_note("window", "changed", old_index, new_index));
    }
    bool item_changing(Control*, int old_index, int new_index) override
    {
        note(change_note("window", "item-changing", old_index, new_index));
        return new_index == veto_index;
    }
    void item_changed(Control*, int old_index, int new_index) override
    {
        note(change_note("window", "item-changed", old_index, new_index));
    }
};

class PagesOwner : public Control {
public:
    int veto_index = -1;
    bool folder_changing(Control*, int old_index, int new_index, uint32_t) override
    {
        note(change_note("owner", "changing", old_index, new_index));
        return new_index == veto_index;
    }
    void folder_changed(Control*, int old_index, int new_index, uint32_t) override
    {
        note(change_note("owner", "changed", old_index, new_index));
    }
    bool item_changing(Control*, int old_index, int new_index) override
    {
        note(change_note("owner", "item-changing", old_index, new_index));
        return new_index == veto_index;
    }
    void item_changed(Control*, int old_index, int new_index) override
    {
        note(change_note("owner", "item-changed", old_index, new_index));
    }
};

// A control of a fixed height; focusable when asked.
class PageBlock : public Control {
public:
    explicit PageBlock(bool takes_focus = false)
    {
        if (!takes_focus)
            flags_set(CONTROL_UNFOCUSABLE);
    }
    int min_height_get(int) override { return 20; }
};

class PagesTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_NE(native_attach(pw), HWND(0));
        pf_show_window(pw.hwnd, PF_SW_SHOWNORMAL);
        FrameworkWorld::drain();
    }

    // Attached, placed, shown and laid out on the pages window.
    void put_pages(Control& c, Rect r)
    {
        c.parent_set(&pw);
        c.relayout(0);
        c.rect_set(r);
        c.shown_set(true);
        c.layout();
    }

    PagesWindow pw;
};

} // namespace pages_world
} // namespace kx
