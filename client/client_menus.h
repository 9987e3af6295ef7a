#pragma once
// The main window's menus and its toolbar catalogue, and their enabled
// states.
//
// Every option and button sends its command id to the dispatcher
// (client_commands.h). An option is enabled when the client's state allows
// it (a mailbox, a usable folder, a selected message...) and something
// answers its command (command_available), so entries whose handlers are
// not there yet stay disabled.
//
// GUI thread only.

#include <cstdint>

namespace kx {
class Menu;
class ToolbarControl;
} // namespace kx

namespace ostrel {

class MainWindow;

// The sub-menus that are filled when they open, and the Message menu.
inline constexpr int32_t MENU_BAN_DOMAIN = 16459;
inline constexpr int32_t MENU_TRUST_DOMAIN = 16469;
inline constexpr int32_t MENU_RECEIVE_ONE = 16538;
inline constexpr int32_t MENU_COLOUR = 16539;
inline constexpr int32_t MENU_MESSAGE = 16566;
// The toolbar's colour button (its drop-down lists the colours).
inline constexpr int32_t TOOLBAR_COLOUR = 11000;
inline constexpr int32_t COMMAND_ASSOCIATE_FILE_TYPE = 11398;
inline constexpr int32_t SNOOZE_MINUTES = 45;

// What the enabled states depend on.
struct MenuContext {
    bool running = false;             // started and not closing
    bool mailbox_selected = false;    // M
    int32_t mailbox_count = 0;
    bool folder_usable = false;       // F: a current folder whose mailbox is not locked
    int32_t folder_kind = -1;         // the current folder's kind
    bool folder_has_messages = false; // N (with F)
    bool search_active = false;
    bool message_selected = false;    // S
    bool sender_trusted = false;      // the selected message's sender is a trusted address
    bool list_unsubscribe = false;    // the selected message has a non-empty "List-Unsubscribe"
    bool contact_selected = false;    // a contact is selected while "Contacts" is shown
    bool undo_available = false;      // a deletion can be undone
    int32_t dclick = 0;               // the "DClick" setting
};

// The context from the client and the command host; the message list and
// the contact pane add theirs through the fill hook.
MenuContext menu_context_current();
using MenuContextFillFn = void (*)(MenuContext& context);
MenuContextFillFn menu_context_fill_set(MenuContextFillFn fn);

// Whether the option or button of the id is enabled in the context. Ids
// that are not the client's (the framework's own) are always enabled.
bool command_enabled(int32_t id, const MenuContext& context);

// The menu builders: each appends its options.
void file_menu_build(kx::Menu& menu);
void client_menu_build(kx::Menu& menu);
void mailbox_menu_build(kx::Menu& menu);
void folder_menu_build(kx::Menu& menu);
void message_menu_build(kx::Menu& menu, const MenuContext& context);
void message_menu_build(kx::Menu& menu);
void contacts_menu_build(kx::Menu& menu);
void tools_menu_build(kx::Menu& menu);

// The catalogue: every button the user can place, in groups; the common
// ones shown at first, the rest offered by the Customize window.
void toolbar_catalogue_build(kx::ToolbarControl& toolbar);

// Called when a menu of the bar opens: its options' enabled states
// (nothing while the client is not running or is closing). The Message
// menu is built anew first.
void menu_bar_states_update(kx::Menu* menu);
void menu_states_update(kx::Menu& menu, const MenuContext& context);
// The toolbar's buttons' enabled states.
void toolbar_states_update(kx::ToolbarControl& toolbar, const MenuContext& context);

// Called when a sub-menu opens: "Receive one" gets one entry per mailbox,
// the domain lists come from the current folder, the Message menu is built.
// True when it was one of those.
bool submenu_fill(int32_t value, kx::Menu* menu);
// The domain lists' filler (the folder control's); null: none.
using DomainMenuFillFn = void (*)(int32_t value, kx::Menu& menu);
DomainMenuFillFn domain_menu_fill_set(DomainMenuFillFn fn);

// The main window as the commands' host (client_commands.h): attach when
// it is made, detach when it goes.
void main_window_commands_attach(MainWindow* window);
void main_window_commands_detach(MainWindow* window);

} // namespace ostrel
