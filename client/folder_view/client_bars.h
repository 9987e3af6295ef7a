#pragma once
// The controls every mailbox pane and the main window share: the toolbar of
// buttons shown with a folder's message list, the sort and search bar, and
// the sidebar with the client's main commands, one button per mailbox
// inbox and the three workers' status blocks.
//
// Which toolbar buttons a folder shows is the pane's decision; the buttons'
// commands go to the main window's command dispatcher.

#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_progress.h"
#include "controls/kx_spacer.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/containers/kx_vector.h"

#include <cstdint>

namespace ostrel {

class Mailbox;

inline constexpr int TOOLBAR_BUTTON_COUNT = 16; // fifteen text buttons, then the menu button
inline constexpr int TOOLBAR_TEXT_BUTTONS = 15;
inline constexpr int32_t INBOX_COMMAND_FIRST = 15001; // plus the mailbox's index
inline constexpr int FOLDER_SORT_ENTRY_COUNT = 7;
inline constexpr int STATUS_BLOCK_COUNT = 3; // receive, send, spam

// "MessagesListButtonAppearance".
inline constexpr int BUTTONS_ICON_TEXT = 0;
inline constexpr int BUTTONS_TEXT = 1;
inline constexpr int BUTTONS_ICON = 2;
inline constexpr int BUTTONS_HIDDEN = 3;

struct ToolbarButtonSpec {
    const char* text; // null: the menu button (a glyph, no text)
    int32_t command;
    int32_t command_shift; // 0: none
    const char* tip;
    const char* shortcut;
    int32_t icon; // client image id
};
extern const ToolbarButtonSpec TOOLBAR_BUTTONS[TOOLBAR_BUTTON_COUNT];

// The sort list's entries in their order: id ("FolderViewerSort") and text.
struct SortEntry {
    int32_t id;
    const char* text;
};
extern const SortEntry FOLDER_SORT_ENTRIES[FOLDER_SORT_ENTRY_COUNT];

// What the message-list toolbar and the sort and search bar tell the pane
// that shows them.
class ClientBarsOwner {
public:
    virtual ~ClientBarsOwner() = default;
    // The sort list's entry with this id ("FolderViewerSort") was chosen.
    virtual void bars_sort_chosen(int32_t id) = 0;
    // The search box's button or Enter: 16550, or with Shift 16551.
    virtual void bars_search(int32_t command) = 0;
};

// The toolbar's and the sort bar's group: a button's command goes to the
// window's command dispatcher (posted, so that the button's press has
// ended first), the search commands and the sort list's choice to the
// owner.
class FolderBarGroup : public kx::GroupboxControl, public kx::ComboboxOwnerHooks {
public:
    ClientBarsOwner* owner = nullptr;
    kx::ComboboxControl* sort_list = nullptr; // the sort bar's list; none in the toolbar

    bool menu_command(int id) override;
    void combo_changed(kx::ComboboxControl* combo, int32_t reason) override;
};

// The search box: Enter searches (command 16550), Shift+Enter 16551.
class FolderSearchBox : public kx::HistoryComboboxControl {
public:
    bool key_down(uint32_t key, uint32_t modifiers) override;
};

// The sidebar's group: a press of one of its buttons hands the button's
// command (or its Shift command) to the window's command dispatcher,
// posted, so that the press has ended first (an inbox button selects a
// branch, Compose opens a window). The commands are the sidebar's own
// list, rebuilt with the inbox buttons.
class SidebarGroup : public kx::GroupboxControl {
public:
    kx::Vector<int32_t> commands;

    bool menu_command(int id) override;
};

struct StatusBlock {
    kx::TextControl label;
    kx::TextControl status;
    kx::ProgressBarControl bar;
    kx::ButtonControl abort;
};

class ClientBars {
public:
    // --- The message-list toolbar ---
    FolderBarGroup toolbar;
    kx::ButtonControl toolbar_buttons[TOOLBAR_BUTTON_COUNT];
    // --- The sort and search bar ---
    FolderBarGroup sort_bar;
    kx::TextControl sort_label;
    kx::ComboboxControl sort_list;     // "FV_Sort"
    kx::TextControl search_label;
    FolderSearchBox search_box; // "FV_Search"
    kx::ButtonControl* search_button = nullptr; // the box's feature button (16550, Shift 16551)
    // --- The sidebar ---
    SidebarGroup sidebar;
    kx::TextControl heading_client, heading_inboxes, heading_tools;
    kx::SpacerControl spacers[7];
    kx::ButtonControl compose, create_mailbox, receive_all, send_all, contacts, settings;
    kx::ButtonControl global_search, mass_mail;
    StatusBlock status[STATUS_BLOCK_COUNT];
    kx::Vector<kx::ButtonControl*> inbox_buttons; // owned, rebuilt by sidebar_layout
    kx::Vector<int> inbox_indexes;                // the mailbox index of each

    ClientBars();
    ~ClientBars();
    ClientBars(const ClientBars&) = delete;
    ClientBars& operator=(const ClientBars&) = delete;

    // Sets up every control once: texts, icons, commands, tips, the sort
    // list's entries, the search box's limits, the status blocks.
    void controls_build();
    // (Re)builds the sidebar: the fixed parts and one inbox button per
    // mailbox not hidden from the sidebar, two to a row, command 15001 plus
    // the mailbox's index.
    void sidebar_layout(const kx::Vector<Mailbox, false>& mailboxes);
    // Puts the sidebar on a pane of the main window as the pane's only
    // row: the pane loses its frame and margins, and scrolls the sidebar
    // when it is taller than the pane.
    void sidebar_pane_build(kx::GroupboxControl& pane);
    // Hides the toolbar, each of its buttons and the whole sort and search
    // bar; the pane then shows the ones its folder uses.
    void toolbar_hide_all();
    // Applies "MessagesListButtonAppearance" to the fifteen text buttons:
    // 0 icon and text, 1 text, 2 icon; 3 (hidden) changes nothing here.
    void toolbar_appearance_set(int mode);

    // The search box's text (UTF-16).
    kx::String search_text_get();
    // A search made elsewhere (the folder search's window) joins the
    // search box's history: the box shows the text, which goes to the
    // front of the list (an equal text, in any case, moves there instead),
    // and the oldest go past the box's 40.
    void search_history_add(const std::u16string& text);

private:
    bool built_ = false;
    void inbox_buttons_delete();
};

} // namespace ostrel
