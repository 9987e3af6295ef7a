#pragma once
// MainWindow: the client's one top-level window. A menu bar, the main
// toolbar docked across the top, and below it the navigation tree (0.3 of
// the width) with the sidebar under it (the client's commands, a button per
// mailbox inbox, the workers' status), beside the pane of the selected
// branch. It runs the client's start-up once, drives the client's periodic
// work with two timers (1000 every 50 ms, slowed to 2,500 ms while
// minimised; 1001 every 120,000 ms) and keeps its own state in
// "tovranag.dat" in the data folder.
//
// GUI thread only.

#include "client/navigation_tree.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/kx_group_box.h"
#include "controls/kx_splitter.h"
#include "controls/table/kx_table.h"
#include "controls/tree/kx_tree.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>

namespace ostrel {

class MailboxPane;
class MailboxesOverview;
class SettingsPane;
class ContactListPane;

inline constexpr uint32_t MAIN_TIMER_ID = 1000;
inline constexpr uint32_t AUTOSAVE_TIMER_ID = 1001;
inline constexpr uint32_t AUTOSAVE_TIMER_PERIOD = 120000;
inline constexpr int COMMAND_DISPLAY_TOOLBAR = 11529;
inline constexpr int COMMAND_COPY_BRANCH_PATH = 16544;
// Posted by a press on "Contacts" while the address book is locked: the
// password asked, then the branch selected.
inline constexpr int COMMAND_CONTACTS_PASSWORD_ASK = 32561;
inline constexpr double TREE_SPLIT_FRACTION = 0.3;
// The most of the tree's column the sidebar takes; a taller sidebar
// scrolls.
inline constexpr double SIDEBAR_COLUMN_SHARE = 2.0 / 3.0;
// The settings keys of the tree's panel and of its splitter in the window
// state file.
inline constexpr const char* TREE_PANEL_KEY = "Tree";
inline constexpr const char* TREE_SPLITTER_KEY = "TreeSplitter";

// The main timer's period: 2,500 ms while the window is minimised, else
// 50 ms.
uint32_t main_timer_period(bool minimised);

// The command a key of the main window stands for (the framework's key
// code, modifier bits 1 Shift, 2 Ctrl, 4 Alt); 0 for none.
int32_t main_key_command(uint32_t key, uint32_t modifiers);

// Whether the client lets the window close now; null puts back the
// default, client_close (client_close.h). Answers the one it replaces.
using CloseAskFn = bool (*)();
CloseAskFn client_close_ask_set(CloseAskFn fn);
// The same for the session's end; the default client_close_unasked.
CloseAskFn client_close_unasked_set(CloseAskFn fn);

// A command the window hands on (the client's dispatcher and the folder
// panes take these later); tests and the log read them.
using CommandSinkFn = void (*)(int32_t command);
CommandSinkFn main_command_sink_set(CommandSinkFn fn);

class MainWindow : public kx::WindowBase, public kx::TreeWindowHooks, public kx::TableOwner {
public:
    kx::MenuBar menu_bar;
    kx::ToolbarWindow toolbar;
    uint8_t toolbar_shown = 1;
    kx::TreeControl tree;
    kx::SplitterControl splitter; // between the tree and the pane; its value is the tree's share
    kx::GroupboxControl pane; // a branch without a pane of its own shows its name here
    // Under the tree: the sidebar of the mailbox pane's bars, its only row.
    kx::GroupboxControl sidebar_pane;
    std::unique_ptr<MailboxPane> mailbox_pane; // a folder's branch shows the folder
    // The "Curses" and "Trusted" branches' panes, built the first time
    // their branch is selected; the one on show (null: none).
    std::unique_ptr<SettingsPane> curses_pane;
    std::unique_ptr<SettingsPane> trusted_pane;
    std::unique_ptr<SettingsPane> settings_drawer_pane; // the "Settings" branch
    std::unique_ptr<SettingsPane> spam_pane;
    std::unique_ptr<SettingsPane> script_pane;
    std::unique_ptr<SettingsPane> script_test_pane;
    std::unique_ptr<SettingsPane> clauses_pane;
    SettingsPane* settings_pane_shown = nullptr;
    // The "Mailboxes" branch's pane: a button per mailbox.
    std::unique_ptr<MailboxesOverview> overview;
    // The "Contacts" branch's pane, built the first time the branch is
    // selected (over the client's one address book).
    std::unique_ptr<ContactListPane> contacts_pane;
    // The timers' work belongs to the idle scheduler and the autosave;
    // until then they count their ticks.
    uint32_t main_ticks = 0;
    uint32_t autosave_ticks = 0;
    uint32_t main_period = 0; // the main timer's period as last set; 0 stopped
    bool timers_running = false;

    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Makes the native window, its menus, toolbar and tree, loads the
    // window state, runs the client's start-up and starts the timers.
    // False when the window or the start-up failed (the start-up said why).
    bool create();

    // The window state file, in the client's data folder.
    void state_load();
    bool state_save();

    // Builds the fixed branches and one branch per mailbox (its folders
    // below it) with their labels, and the title.
    void navigation_tree_build();
    // The labels and the title from the current counts.
    void labels_update(bool quiet);
    // The branch the start-up opens on.
    void start_branch_select();
    // The mailbox list changed (a mailbox added, deleted, renamed, moved,
    // locked or unlocked): the sidebar is built again and the selected
    // branch's pane shown again (a locked mailbox shows nothing of its
    // folders).
    void mailboxes_changed();
    // Shows the branch's pane on the right: its folder, the overview, a
    // settings pane, or the branch's name.
    void branch_pane_show(kx::TreeControlBranch* branch);

    void toolbar_shown_set(bool shown);
    // The splitter's default and current position, held to 0..1.
    void panel_split_fraction_set(double fraction);

    // --- The window's operations ---
    void layout() override;
    void on_timer(int32_t id) override;
    void on_minimized_change(bool minimized, uint32_t mode) override;
    // The window's close request: the client's closing (asking the user
    // where it asks, or at the session's end without asking), then the
    // timers stopped and the window state saved. True when the window may
    // close (the client was not running, or it has closed); false when
    // the closing was refused or put off, which leaves everything as it
    // was.
    bool close_request(bool ask);
    // Every close that asks (close button, window manager, File > Exit,
    // Ctrl+F4, Alt+F4, command 11140) makes the close request.
    bool may_close(uint32_t reason) override;
    // The session's end: the close request without asking, then the
    // framework's end (the window closed, the loop ended).
    void on_end_session() override;
    void command(int32_t id) override;
    bool key_press(uint32_t code, uint32_t modifiers) override;
    // Suspend (4) sets the client's suspended flag and runs the main
    // timer's step once; resume (18) and a refused suspend (2) clear it.
    void on_power_event(uint32_t event) override;
    // The string messages 16410, 16437 and 16517 (main_string_messages.h);
    // the answer is 1 when taken.
    kx::LRESULT on_string_message(uint32_t command, const char* text) override;
    kx::LRESULT on_string_message_w(uint32_t command, const char16_t* text) override;

    // A drag of messages out of the folder's list or table
    // (MESSAGE_DRAG_TAG) runs from the pane; other drags are the window's.
    void on_drag_start(int32_t x, int32_t y, int32_t button, uint32_t tag) override;
    // Messages and files dragged onto a folder's branch of the navigation
    // tree: that folder takes them; onto the pane's message list or table:
    // the folder shown there takes them (message_drag.h).
    bool drop_hook_accepts(kx::Control* c, const kx::DropDescription& drop) override;
    bool drop_before(kx::Control* c, const kx::DropDelivery& delivery) override;
    // The folder of the navigation tree's branch at a point of the tree
    // (the tree's units); null for none.
    MailboxControl* folder_at_tree_point(kx::Point p);

    // The selected branch's entries in the tree's context menu.
    void control_menu_extend(kx::Control* control, kx::Menu& menu) override;

    // --- The menus: their states as they open, the sub-menus' entries ---
    void menu_bar_menu_prepare(kx::Menu* menu) override;
    bool menu_open_refused(kx::WindowBase* menu_window, kx::Menu* menu) override;

    // --- The navigation tree's notices ---
    // "Contacts" is shown only to who knows the address book's password.
    bool tree_selection_refused(kx::TreeControl* t, kx::TreeControlBranch* branch, uint32_t& flags) override;
    bool tree_event_before(kx::TreeControl* t, int code, kx::TreeControlBranch* branch, uint32_t flags) override;
    bool tree_event_after(kx::TreeControl* t, int code, kx::TreeControlBranch* branch,
                          kx::TreeControlBranch* old, uint32_t flags) override;

    // --- The folder's table viewer's notices, handed to the pane ---
    bool table_selection_changed(kx::TableControl* t, int row, int column, int selected) override;
    void table_cell_focus_changed(kx::TableControl* t, int row, int column, int entered) override;
    bool table_cell_double_clicked(kx::TableControl* t, int row, int column) override;
    void table_row_moved(kx::TableControl* t, int from, int to) override;

    // The settings pane of a branch ("Curses", "Trusted"), built on first
    // use; null for a branch without one.
    SettingsPane* settings_pane_for_branch(kx::TreeControlBranch* branch);
    // Whether the branch is "Settings" or below it.
    static bool branch_under_settings(const kx::TreeControlBranch* branch);

    // The report's "Take screenshots": the documentation pictures of the
    // client, taken on a throw-away copy of the data folder, the window
    // put back afterwards (client/screenshots_take.cpp).
    void screenshots_take() override;
    // One page of the "Settings" branch's drawer saved as website image
    // number; false when the page cannot be shown.
    bool settings_page_capture(int page, int number);

    // The folder a branch stands for, when it is a mailbox's or a folder's.
    MailboxControl* folder_for_branch(kx::TreeControlBranch* branch) const;
    // Selects the folder's branch, unfurling its parents (a move's "Go to
    // destination folder"); false when the tree has no branch for it.
    bool folder_branch_select(const MailboxControl& folder);

private:
    void menus_build();
    void timers_start();
    void timers_stop();
    int32_t previous_unread_ = 0;
};

} // namespace ostrel
