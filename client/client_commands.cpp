// The command dispatcher and the command table.

#include "client/client_commands.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/navigation_tree.h"
#include "controls/windows/kx_text_window.h"
#include "files/io/kx_file.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/input/kx_input.h"
#include "system/shell/kx_shell.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Lookups binary-search this array, so the rows must stay in ascending id order; a misplaced row
// can make its own id or its neighbours' unfindable. COMMAND_TABLE_SIZE has to equal the number of
// rows: a larger size would leave trailing rows with id 0, which breaks the order. A row's route
// also decides whether a handler can be registered for it.
const CommandEntry COMMANDS[COMMAND_TABLE_SIZE] = {
    {11009, nullptr, CommandRoute::own},
    {11090, "Search All/Previous", CommandRoute::own},
    {11102, "Open Containing Folder", CommandRoute::own},
    {11173, "Search All/Next", CommandRoute::own},
    {11182, "Search All", CommandRoute::own},
    {11375, "Save Settings", CommandRoute::own},
    {11381, "Export Settings", CommandRoute::own},
    {11382, "Import Settings", CommandRoute::own},
    {11508, nullptr, CommandRoute::own},
    {16321, "Trust Content: Images", CommandRoute::viewer},
    {16322, "Trust Content: All", CommandRoute::viewer},
    {16323, "Trust Content: Audio", CommandRoute::viewer},
    {16324, "Trust Content: Video", CommandRoute::viewer},
    {16325, "Trust Content: Frames", CommandRoute::viewer},
    {16326, "Trust Content: Scripts", CommandRoute::viewer},
    {16327, "Trust Content: Objects", CommandRoute::viewer},
    {16400, "Create Mailbox", CommandRoute::own},
    {16402, "Create Folder", CommandRoute::own},
    {16403, "Mailbox Properties", CommandRoute::own},
    {16404, nullptr, CommandRoute::own},
    {16405, "Folder Properties", CommandRoute::own},
    {16406, "Delete Mailbox", CommandRoute::own},
    {16407, nullptr, CommandRoute::own},
    {16408, "Delete Folder", CommandRoute::own},
    {16409, "Receive", CommandRoute::own},
    {16410, "Compose", CommandRoute::own},
    {16411, "Reply", CommandRoute::message},
    {16412, "Forward", CommandRoute::message},
    {16413, "Redirect", CommandRoute::message},
    {16414, "Save To File", CommandRoute::message},
    {16415, "Search Folder", CommandRoute::own},
    {16416, "Delete", CommandRoute::message},
    {16424, "Abort Spam-Checking", CommandRoute::own},
    {16431, "Address Book", CommandRoute::own},
    {16434, "Send All", CommandRoute::own},
    {16435, "Receive All", CommandRoute::own},
    {16437, "Trust Sender", CommandRoute::message},
    {16439, "Add Curse", CommandRoute::own},
    {16443, "Register As Default Client", CommandRoute::own},
    {16444, "Add Contact", CommandRoute::own},
    {16445, "Delete Contact", CommandRoute::own},
    {16446, "Compose To Contact", CommandRoute::own},
    {16447, "Export Contacts", CommandRoute::own},
    {16448, "Import Contacts", CommandRoute::own},
    {16449, nullptr, CommandRoute::own},
    {16450, "Explore Data Folder", CommandRoute::own},
    {16451, nullptr, CommandRoute::own},
    {16452, "Reply/All", CommandRoute::message},
    {16453, "Add Sender To Contacts", CommandRoute::viewer},
    {16454, "View Receive Log", CommandRoute::own},
    {16455, "View Send Log", CommandRoute::own},
    {16457, "Mass Mail", CommandRoute::own},
    {16458, "Add Clause", CommandRoute::own},
    {16459, nullptr, CommandRoute::message},
    {16460, "Search/Next", CommandRoute::own},
    {16461, "Templates", CommandRoute::own},
    {16462, nullptr, CommandRoute::own},
    {16463, nullptr, CommandRoute::message},
    {16464, "Unsubscribe and Delete", CommandRoute::message},
    {16465, "Compose/template", CommandRoute::own},
    {16466, "Open Email File", CommandRoute::own},
    {16468, "Ban Sender", CommandRoute::viewer},
    {16469, nullptr, CommandRoute::message},
    {16470, nullptr, CommandRoute::own},
    {16475, "Spam Check", CommandRoute::message},
    {16476, "Move Mailbox Up", CommandRoute::own},
    {16477, "Move Mailbox Down", CommandRoute::own},
    {16479, "Mailbox Properties", CommandRoute::own},
    {16483, "View Email", CommandRoute::message},
    {16484, "Lock/Unlock Mailbox", CommandRoute::own},
    {16486, "Empty Folder", CommandRoute::own},
    {16487, nullptr, CommandRoute::own},
    {16488, "Edit", CommandRoute::message},
    {16489, "Compose/Template", CommandRoute::own},
    {16490, "Encrypt/Decrypt Folder", CommandRoute::own},
    {16491, "Shred", CommandRoute::message},
    {16493, "Recompose", CommandRoute::message},
    {16494, "Find Sender In Contacts", CommandRoute::viewer},
    {16496, "Trash Day", CommandRoute::own},
    {16497, "Refresh Folder", CommandRoute::own},
    {16498, nullptr, CommandRoute::own},
    {16500, nullptr, CommandRoute::own},
    {16501, "Import Messages", CommandRoute::own},
    {16503, nullptr, CommandRoute::own},
    {16504, "Add Trusted Address", CommandRoute::own},
    {16510, "Copy", CommandRoute::message},
    {16511, "Search/Previous", CommandRoute::own},
    {16515, nullptr, CommandRoute::own},
    {16516, nullptr, CommandRoute::own},
    {16518, "Refresh All Folders", CommandRoute::own},
    {16519, "Help - Tools Menu", CommandRoute::own},
    {16520, "Undo Last Deletion", CommandRoute::own},
    {16521, nullptr, CommandRoute::own},
    {16522, "Find Related Emails", CommandRoute::message},
    {16527, nullptr, CommandRoute::own},
    {16531, "Send", CommandRoute::own},
    {16533, "Report Phishing", CommandRoute::message},
    {16534, nullptr, CommandRoute::own},
    {16537, "Resend", CommandRoute::message},
    {16538, nullptr, CommandRoute::own},
    {16540, "Create Subfolder", CommandRoute::own},
    {16543, "Address Book Password", CommandRoute::own},
    {16544, "Copy branch path", CommandRoute::own},
    {16545, "Select all", CommandRoute::message},
    {16547, "Compose", CommandRoute::own},
    {16548, "Paste messages", CommandRoute::message},
    {16549, nullptr, CommandRoute::own},
    {16550, nullptr, CommandRoute::own},
    {16551, nullptr, CommandRoute::own},
    {16552, "Add Trusted Domain", CommandRoute::own},
    {16553, "Help - Client Menu", CommandRoute::own},
    {16554, "Move Folder Up", CommandRoute::own},
    {16555, "Move Folder Down", CommandRoute::own},
    {16556, nullptr, CommandRoute::message},
    {16557, nullptr, CommandRoute::own},
    {16558, "Settings", CommandRoute::own},
    {16560, "Starred Only", CommandRoute::own},
    {16564, nullptr, CommandRoute::own},
    {16565, nullptr, CommandRoute::own},
    {16567, nullptr, CommandRoute::message},
    {16568, nullptr, CommandRoute::own},
    {16569, nullptr, CommandRoute::own},
    {16571, nullptr, CommandRoute::own},
    {16573, "Speak", CommandRoute::message},
    {16574, nullptr, CommandRoute::own},
    {16575, nullptr, CommandRoute::own},
    {16576, nullptr, CommandRoute::own},
    {16577, nullptr, CommandRoute::own},
    {16578, nullptr, CommandRoute::own},
    {16580, "Snooze", CommandRoute::own},
    {16581, nullptr, CommandRoute::own},
    {16582, nullptr, CommandRoute::own},
};

// Runs parallel to COMMANDS: slot i belongs to row i, as found by entry_index. The slots of
// message and viewer rows stay null, because command_handler_set refuses those routes.
CommandHandler g_handlers[COMMAND_TABLE_SIZE] = {};
// Takes the message rows and the colour ids, once folder_takes has agreed to the id.
FolderCommandHandler g_folder_handler = nullptr;
FolderCommandHandler g_viewer_handler = nullptr;
// A filter in front of g_folder_handler. Null means no filter, so folder_takes accepts any id as
// long as the handler is set.
FolderCommandAvailableFn g_folder_available = nullptr;

// The folder's handler is there and carries the command out now.
bool folder_takes(int32_t id) { return g_folder_handler && (!g_folder_available || g_folder_available(id)); }
AddressBookCommandHandler g_address_book_handler = nullptr;
// Borrowed: nothing here deletes the host, so whoever sets it must clear or replace it before
// destroying it. It may be null, and the commands below test for that before using it.
CommandHost* g_host = nullptr;

// A named function with the ShiftHeldFn signature, so that command_shift_held_set has a default to
// put back when it is given null.
bool shift_held_keyboard() { return shift_key_down(); }
ShiftHeldFn g_shift_held = shift_held_keyboard;

// Turns a String without data into "", so the result is not null. The pointer belongs to s and
// must not be used after s is changed or destroyed.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

// Answers the index shared by COMMANDS and g_handlers, or -1 for an id without a row.
int entry_index(int32_t id)
{
    const CommandEntry* end = COMMANDS + COMMAND_TABLE_SIZE;
    // Finds the first row whose id is not below the one asked for, which need not be a match:
    // 16401 lands on the row of 16402 and gives -1. An id above the last row gives end, which must
    // be ruled out before e is read.
    const CommandEntry* e =
        std::lower_bound(COMMANDS, end, id, [](const CommandEntry& a, int32_t b) { return a.id < b; });
    return e != end && e->id == id ? int(e - COMMANDS) : -1;
}

// Null without a host; the boxes and windows opened below then get a null owner.
WindowBase* host_window() { return g_host ? g_host->command_window() : nullptr; }

void no_folder_box() { message_box("Error", "Please select a folder first.", MESSAGE_BOX_ERROR, host_window(), nullptr); }

// A message or viewer command: the current folder's handler, or the box
// that asks for a folder. Declined (false) while nothing takes such
// commands yet.
bool folder_route(FolderCommandHandler handler, int32_t id, int32_t value)
{
    // The folder is checked before the handler, so without a folder the user gets the box even
    // when nothing would take the command. The box counts as handling it: true keeps the caller
    // from trying another handler.
    MailboxControl* folder = g_host ? g_host->folder_current() : nullptr;
    if (!folder) {
        no_folder_box();
        return true;
    }
    if (!handler)
        return false;
    (void)handler(folder, id, value);
    // The handler's own answer is dropped: once a folder and a handler exist, the command counts
    // as handled even if the handler returned false.
    return true;
}

// --- The handlers carried out here ---

void contacts_select(int32_t, int32_t)
{
    // Without a host this does nothing, yet main_command_dispatch still reports the command as
    // handled, since an own handler has no way to decline.
    if (g_host)
        (void)g_host->branch_path_select("Contacts");
}

void settings_select(int32_t, int32_t)
{
    if (g_host)
        (void)g_host->branch_path_select("Settings");
}

void window_update(int32_t, int32_t)
{
    if (g_host)
        g_host->window_update();
}

void data_folder_explore(int32_t, int32_t)
{
    // Asks for the folder at each call and hands it to the shell. A failure is signalled by a
    // sound alone, without a message box.
    const String folder = client_data_folder();
    if (!shell_open(folder))
        system_sound_play_hand();
}

void help_tools_menu(int32_t, int32_t)
{
    if (g_host)
        (void)g_host->help_topic_show("tools menu");
}

void help_client_menu(int32_t, int32_t)
{
    if (g_host)
        (void)g_host->help_topic_show("client menu");
}

void branch_path_copy(int32_t, int32_t)
{
    // This command has the own route, so folder_route has not checked for a folder. The check is
    // repeated here because the folder is dereferenced below.
    MailboxControl* folder = g_host ? g_host->folder_current() : nullptr;
    if (!folder) {
        no_folder_box();
        return;
    }
    (void)clipboard_set_text(folder_branch_path(*folder));
}

void settings_save(int32_t, int32_t) { (void)client_settings_exchange(false, 0); }

// The text of a log, read whole; the window shows UTF-8.
void log_viewer_default(WindowBase* owner, const char* title, const char* path)
{
    // Reading is tried only after open has returned 0. The file is closed before any window is
    // shown, so the log is not held open while the user reads it.
    File file;
    String bytes;
    // The receive and send workers may be writing to it.
    const bool read = file.open(path, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 &&
                      file.read_all(bytes);
    (void)file.close();
    // The length is passed explicitly so that a zero byte in the log does not cut the copy short;
    // such bytes are turned into spaces further down. Missing data gives an empty string.
    std::string text(bytes.data ? bytes.data : "", bytes.data ? size_t(bytes.length) : 0);
    // A log that does not exist, one that cannot be read and an empty one all end in the same
    // message.
    if (!read || text.empty()) {
        String message;
        message.format("Nothing has been written to the log \"%s\" yet.", path);
        message_box(title, cstr(message), MESSAGE_BOX_INFORMATION, owner, nullptr);
        return;
    }
    // Zero bytes would end the text early.
    std::replace(text.begin(), text.end(), '\0', ' ');
    (void)text_window_show(owner, title, text.c_str(), nullptr,
                           TEXT_WINDOW_MODELESS | TEXT_WINDOW_NO_WRAP | TEXT_WINDOW_COPY | TEXT_WINDOW_SAVE |
                               TEXT_WINDOW_PRINT | TEXT_WINDOW_EXIT);
}
LogViewerFn g_log_viewer = log_viewer_default;

// One handler serves both log commands and tells them apart by the id, so it depends on the
// dispatcher passing the id on.
void log_view(int32_t id, int32_t)
{
    const EmailClient& c = email_client();
    // The log's path comes from the settings; without them the command ends silently.
    if (!c.settings)
        return;
    // Any id but the receive log's is taken as the send log, so registering this handler for a
    // further id would open that one.
    const bool receive = id == COMMAND_VIEW_RECEIVE_LOG;
    // Kept in a local because cstr only borrows the text, which has to last until the viewer call
    // returns.
    const String path = c.settings->log_file_path(receive ? "InboxLog" : "OutboxLog");
    g_log_viewer(host_window(), receive ? "Receive Error Log" : "Send Error Log", cstr(path));
}

} // namespace

// The array carries no end marker; callers must stop after COMMAND_TABLE_SIZE rows.
const CommandEntry* command_table() { return COMMANDS; }

const CommandEntry* command_entry_find(int32_t id)
{
    // The answer points into the static table, so it stays valid for the whole run and must not be
    // freed.
    const int i = entry_index(id);
    return i < 0 ? nullptr : &COMMANDS[i];
}

CommandHandler command_handler_set(int32_t id, CommandHandler fn)
{
    const int i = entry_index(id);
    // The dispatcher does not look in g_handlers for message and viewer rows, so a handler stored
    // there would not run. A null answer can also mean that the slot was simply empty before.
    if (i < 0 || COMMANDS[i].route != CommandRoute::own)
        return nullptr;
    CommandHandler old = g_handlers[i];
    g_handlers[i] = fn;
    return old;
}

CommandHandler command_handler_get(int32_t id)
{
    // Null covers three cases: an unknown id, a message or viewer row, and an own row without a
    // handler.
    const int i = entry_index(id);
    return i < 0 ? nullptr : g_handlers[i];
}

FolderCommandHandler folder_command_handler_set(FolderCommandHandler fn)
{
    // The earlier handler is handed back so that a caller can put its own in for a while and
    // restore the old one afterwards.
    FolderCommandHandler old = g_folder_handler;
    g_folder_handler = fn;
    return old;
}

FolderCommandHandler viewer_command_handler_set(FolderCommandHandler fn)
{
    FolderCommandHandler old = g_viewer_handler;
    g_viewer_handler = fn;
    return old;
}

FolderCommandAvailableFn folder_command_available_set(FolderCommandAvailableFn fn)
{
    FolderCommandAvailableFn old = g_folder_available;
    g_folder_available = fn;
    return old;
}

AddressBookCommandHandler address_book_command_handler_set(AddressBookCommandHandler fn)
{
    AddressBookCommandHandler old = g_address_book_handler;
    g_address_book_handler = fn;
    return old;
}

bool command_available(int32_t id)
{
    // The colour ids have no rows in the table, so they must be tested before the lookup: 16805
    // would otherwise give -1 and be reported as unavailable.
    if (id >= COMMAND_COLOUR_FIRST && id <= COMMAND_COLOUR_LAST)
        return folder_takes(id);
    const int i = entry_index(id);
    if (i < 0)
        return false;
    // Whether a folder is currently shown is not considered: a message command can be available
    // here and still end in the "select a folder" box when dispatched.
    switch (COMMANDS[i].route) {
    case CommandRoute::message: return folder_takes(id);
    case CommandRoute::viewer: return g_viewer_handler != nullptr;
    case CommandRoute::own: break;
    }
    return g_handlers[i] != nullptr;
}

CommandHost* command_host_set(CommandHost* host)
{
    // Ownership does not move in either direction; the former host is returned so that it can be
    // put back.
    CommandHost* old = g_host;
    g_host = host;
    return old;
}

CommandHost* command_host() { return g_host; }

// Goes through the replaceable function, so handlers asking here and the dispatcher's own Shift
// test agree.
bool command_shift_held() { return g_shift_held(); }

ShiftHeldFn command_shift_held_set(ShiftHeldFn fn)
{
    ShiftHeldFn old = g_shift_held;
    // Null is swapped for the default, so g_shift_held can be called without a null test.
    g_shift_held = fn ? fn : shift_held_keyboard;
    return old;
}

LogViewerFn log_viewer_set(LogViewerFn fn)
{
    LogViewerFn old = g_log_viewer;
    // As with the Shift question, null selects the default, which lets log_view call the viewer
    // unchecked.
    g_log_viewer = fn ? fn : log_viewer_default;
    return old;
}

// Tries the possible takers in a fixed order: table row, colour, mailbox branch, address book. The
// first range that fits decides, and later ones are not asked even if it declines.
bool main_command_dispatch(int32_t id, int32_t value)
{
    const EmailClient& c = email_client();
    if (!c.running)
        return false;
    // Not const, because Shift can redirect Receive to another row below.
    int i = entry_index(id);
    if (i >= 0) {
        switch (COMMANDS[i].route) {
        case CommandRoute::message: return folder_route(folder_takes(id) ? g_folder_handler : nullptr, id, value);
        case CommandRoute::viewer: return folder_route(g_viewer_handler, id, value);
        case CommandRoute::own: break;
        }
        // Receive with Shift held receives every mailbox.
        if (id == COMMAND_RECEIVE_SELECTED && g_shift_held())
            i = entry_index(COMMAND_RECEIVE_ALL);
        // Read after the Shift test, so the handler belongs to the row finally chosen: 16409 with
        // Shift held runs the one registered for 16435.
        CommandHandler handler = g_handlers[i];
        if (!handler)
            return false;
        // Passes the row's id instead of the parameter, so that after the Shift redirection the
        // handler sees 16435 and not 16409.
        handler(COMMANDS[i].id, value);
        return true;
    }
    // When folder_takes refuses, a null handler is passed on, so a missing folder still brings up
    // the box and only otherwise is the colour declined.
    if (id >= COMMAND_COLOUR_FIRST && id <= COMMAND_COLOUR_LAST)
        return folder_route(folder_takes(id) ? g_folder_handler : nullptr, id, value);
    // Widened to 64 bits because subtracting 15001 from a very negative id would overflow 32 bits.
    // Id 15003 gives n = 2, the third mailbox; an n at or past the count falls through to the
    // address book.
    const int64_t n = int64_t(id) - COMMAND_MAILBOX_BRANCH_FIRST;
    if (n >= 0 && n < c.mailboxes.count) {
        if (g_host)
            (void)g_host->mailbox_branch_select(int(n));
        return true;
    }
    // Unlike in folder_route, the handler's answer is passed on, so the address book can decline
    // an id.
    return g_address_book_handler ? g_address_book_handler(id) : false;
}

void client_commands_install()
{
    struct Own {
        int32_t id;
        CommandHandler fn;
    };
    // All of these ids have own rows, which command_handler_set requires. Some share a function:
    // 16431 and 16498 both select the contacts, 16454 and 16455 both open a log.
    static const Own own[] = {
        {11375, settings_save},         {11508, window_update},       {16431, contacts_select},
        {16450, data_folder_explore},   {16454, log_view},            {16455, log_view},
        {16498, contacts_select},       {16519, help_tools_menu},     {16544, branch_path_copy},
        {16553, help_client_menu},      {16558, settings_select},
    };
    // Replaces whatever was registered for these ids and leaves the others alone, so a different
    // handler for one of them has to be set after this call.
    for (const Own& o : own)
        (void)command_handler_set(o.id, o.fn);
}

void client_commands_reset()
{
    // With the slots empty, command_available answers false for the own rows until handlers are
    // registered again.
    std::fill(std::begin(g_handlers), std::end(g_handlers), nullptr);
    g_folder_handler = nullptr;
    g_viewer_handler = nullptr;
    g_address_book_handler = nullptr;
}

} // namespace ostrel
