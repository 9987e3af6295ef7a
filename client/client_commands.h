#pragma once
// The client's commands: every menu option, toolbar button, key and posted
// command of the main window arrives at main_command_dispatch as an id with
// one integer value.
//
// The command table lists every id the client answers. An entry runs the
// handler registered for it; the message and viewer entries go to the
// current folder's (or its viewer's) command handler instead. The enable
// states of the menus and the toolbar read the same registrations
// (command_available), so a command whose handler is not yet there is
// shown disabled and declined, and registering its handler is all that
// enables it.
//
// GUI thread only.

#include <cstdint>

namespace kx {
class WindowBase;
}

namespace ostrel {

class Mailbox;
class MailboxControl;

// Where an entry of the table goes.
enum class CommandRoute : uint8_t {
    own,     // its registered handler
    message, // the current folder control's command handler
    viewer,  // the current folder's message viewer
};

struct CommandEntry {
    int32_t id;
    const char* name; // as the toolbar shows it; null for those without one
    CommandRoute route;
};

inline constexpr int COMMAND_TABLE_SIZE = 132;
// The table, in id order.
const CommandEntry* command_table();
// The entry of an id; null when the id is not in the table.
const CommandEntry* command_entry_find(int32_t id);

// The message colours of the "Color" sub-menu: 16800 + index.
inline constexpr int32_t COMMAND_COLOUR_FIRST = 16800;
inline constexpr int32_t COMMAND_COLOUR_LAST = 16815;
// The mailbox branches: 15001 + the mailbox's index.
inline constexpr int32_t COMMAND_MAILBOX_BRANCH_FIRST = 15001;

inline constexpr int32_t COMMAND_RECEIVE_SELECTED = 16409;
inline constexpr int32_t COMMAND_RECEIVE_ALL = 16435;
inline constexpr int32_t COMMAND_RECEIVE_ONE = 16538;
inline constexpr int32_t COMMAND_VIEW_RECEIVE_LOG = 16454;
inline constexpr int32_t COMMAND_VIEW_SEND_LOG = 16455;

// A command's handler: the id and the command's value (the chosen entry's
// value for a sub-menu's entries, else 0).
using CommandHandler = void (*)(int32_t id, int32_t value);
// Registers the handler of an own entry (null removes it); answers the one
// it replaces. An id outside the table, or of a message or viewer entry,
// is refused: null, nothing changed.
CommandHandler command_handler_set(int32_t id, CommandHandler fn);
CommandHandler command_handler_get(int32_t id);

// The folder control's and the viewer's command handlers: true when they
// took the command. Null removes; answers the one replaced.
using FolderCommandHandler = bool (*)(MailboxControl* folder, int32_t id, int32_t value);
FolderCommandHandler folder_command_handler_set(FolderCommandHandler fn);
FolderCommandHandler viewer_command_handler_set(FolderCommandHandler fn);
// The address book's command handler, for the ids nobody else answers.
using AddressBookCommandHandler = bool (*)(int32_t id);
AddressBookCommandHandler address_book_command_handler_set(AddressBookCommandHandler fn);
// Which message commands the folder's handler carries out now (the others
// show disabled and are declined); null: every one it is offered.
using FolderCommandAvailableFn = bool (*)(int32_t id);
FolderCommandAvailableFn folder_command_available_set(FolderCommandAvailableFn fn);

// Whether something answers the id now: the entry's handler, or for the
// message and viewer entries (and the colours) the folder's or the
// viewer's handler. False for an id outside the table.
bool command_available(int32_t id);

// What the dispatcher asks of the main window.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    // The parent of the boxes and windows the commands open.
    virtual kx::WindowBase* command_window() = 0;
    // The folder whose pane is shown (a mailbox's branch shows its inbox);
    // null when none is.
    virtual MailboxControl* folder_current() = 0;
    // The mailbox of the selected branch; null when none is.
    virtual Mailbox* mailbox_current() = 0;
    // Selects a fixed branch by its path ("Contacts", "Settings").
    virtual bool branch_path_select(const char* path) = 0;
    // Selects the branch of the mailbox at that index.
    virtual bool mailbox_branch_select(int index) = 0;
    // Redraws the window and lays it out again.
    virtual void window_update() = 0;
    // Opens the help at a topic.
    virtual bool help_topic_show(const char* topic) = 0;
};
// The host the commands act on (the main window sets itself); null: none.
CommandHost* command_host_set(CommandHost* host);
CommandHost* command_host();

// Whether Shift is held (the dispatcher's question for 16409); tests put
// their own answer. Null puts back the keyboard's.
using ShiftHeldFn = bool (*)();
ShiftHeldFn command_shift_held_set(ShiftHeldFn fn);
// Whether Shift is held, as the commands see it.
bool command_shift_held();

// The window a log file opens in: by default a text window of its own.
// Tests record the title and path instead. Null puts back the default.
using LogViewerFn = void (*)(kx::WindowBase* owner, const char* title, const char* path);
LogViewerFn log_viewer_set(LogViewerFn fn);

// Offers a command: false without doing anything while the client is not
// running, or when nothing here answers it (the window's own handler runs
// then); true once it was handled (the handlers show their own messages).
bool main_command_dispatch(int32_t id, int32_t value);

// Registers the handlers of the commands this module carries out itself
// (the branches, the data folder, the logs, help, the branch path, the
// window update, saving the settings). The main window calls it when it is
// made; calling it again changes nothing.
void client_commands_install();
// Removes every registration (tests).
void client_commands_reset();

} // namespace ostrel
