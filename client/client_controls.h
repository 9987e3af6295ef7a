#pragma once
// The client's presets of framework controls: the main window's split
// panel, the settings pages' rounded explanatory text and multi-line
// field, and the sidebar's button for one mailbox with that mailbox's
// menu and commands.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "controls/tree/kx_tree_page.h"

#include <cstdint>

namespace ostrel {

// A tree beside its pages, split a quarter of the way across at first. A
// branch (or one of its parents) of a locked mailbox shows no page: its
// folders stay hidden until the mailbox is unlocked.
inline constexpr double MAIN_SPLIT_FRACTION = 0.25;
class MainSplitPanel : public kx::TreePageControl {
public:
    MainSplitPanel();
    // Whether a branch of the selection's chain (the selected branch and
    // its parents) belongs to a locked mailbox; false for an empty chain
    // or when show is false.
    bool page_show_hook(kx::TreeControl* tree, bool show) override;
};

// An explanatory text on a rounded panel of its surface's colour: lines
// 1.2 apart, format 97, a quarter line of margin all round.
inline constexpr int32_t ROUNDED_TEXT_FORMAT = 97;
class RoundedTextControl : public kx::TextControl {
public:
    RoundedTextControl();
    void paint(kx::DeviceContext& dc) override;
};

// An editbox of several lines, without a vertical scrollbar.
class MultilineEditbox : public kx::Editbox {
public:
    MultilineEditbox();
};

// The sidebar's button for the mailbox at an index of the client's list
// (-1, or an index outside the list: an ordinary button). Its context menu
// is the mailbox's menu of the navigation tree, and the mailbox commands
// (create a folder, properties, delete, receive, templates, move up and
// down, lock or unlock, send the outbox) act on its mailbox while that is
// in the list; any other command is the button's own.
class MailboxButton : public kx::ButtonControl {
public:
    int32_t mailbox_index = -1;

    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool menu_command(int32_t id) override;
};

} // namespace ostrel
