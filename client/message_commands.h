#pragma once
// The message commands of a folder: the command handler behind the main
// window's message commands and the list's context menu, the list's keys,
// the double-click action ("DClick"), the read state with its reading
// confirmation, the colour labels, the replied and star marks, and the
// selection kept across a change of the list.
//
// The marks live in the folder's summaries (its bound MessageStore) and
// every change is written into its summaries file at once. A command whose
// work belongs to a part of the client that is not there yet is listed
// and shown disabled (message_command_available).
//
// GUI thread only.

#include "client/message_delete.h"

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
class Menu;
}

namespace ostrel {

class Mailbox;
class MailboxControl;
class MailboxPane;

// read_state_set's index for the current (previewed) message, and modes.
inline constexpr int MESSAGE_CURRENT = int(0x80000000u);
inline constexpr int READ_STATE_UNREAD = 0;
inline constexpr int READ_STATE_TOGGLE = 1;
inline constexpr int READ_STATE_READ = 2;

// "DClick".
inline constexpr int32_t DCLICK_VIEW = 0;
inline constexpr int32_t DCLICK_REPLY = 1;
inline constexpr int32_t DCLICK_REPLY_ALL = 2;
inline constexpr int32_t DCLICK_MOVE = 3;
inline constexpr int32_t DCLICK_EDIT = 4;
inline constexpr int32_t DCLICK_TOGGLE_READ = 5;
inline constexpr int32_t DCLICK_SAVE = 6;
inline constexpr int32_t DCLICK_DELETE = 7;
inline constexpr int32_t DCLICK_SHRED = 8;

// The commands the handler knows by name.
inline constexpr int32_t COMMAND_OPEN_CONTAINING_FOLDER = 11102;
inline constexpr int32_t COMMAND_REPLY = 16411;
inline constexpr int32_t COMMAND_FORWARD = 16412;
inline constexpr int32_t COMMAND_REDIRECT = 16413;
inline constexpr int32_t COMMAND_SAVE = 16414;
inline constexpr int32_t COMMAND_DELETE = 16416;
inline constexpr int32_t COMMAND_TRUST_SENDER = 16437;
inline constexpr int32_t COMMAND_CLAUSE_FROM_LIST = 16459;
inline constexpr int32_t COMMAND_TRUST_DOMAIN_FROM_LIST = 16469;
inline constexpr int32_t COMMAND_REPLY_ALL = 16452;
inline constexpr int32_t COMMAND_MOVE = 16463;
inline constexpr int32_t COMMAND_UNSUBSCRIBE = 16464;
inline constexpr int32_t COMMAND_SPAM_CHECK = 16475;
inline constexpr int32_t COMMAND_VIEW = 16483;
inline constexpr int32_t COMMAND_EDIT = 16488;
inline constexpr int32_t COMMAND_SHRED = 16491;
inline constexpr int32_t COMMAND_RECOMPOSE = 16493;
inline constexpr int32_t COMMAND_REFRESH_FOLDER = 16497;
inline constexpr int32_t COMMAND_COPY = 16510;
inline constexpr int32_t COMMAND_FIND_RELATED = 16522;
inline constexpr int32_t COMMAND_REPORT_PHISHING = 16533;
inline constexpr int32_t COMMAND_RESEND = 16537;
inline constexpr int32_t COMMAND_SELECT_ALL = 16545;
inline constexpr int32_t COMMAND_COMPOSE_HERE = 16547;
inline constexpr int32_t COMMAND_PASTE = 16548;
inline constexpr int32_t COMMAND_ALL_READ = 16556;
inline constexpr int32_t COMMAND_CONTEXT_MENU = 16567;
inline constexpr int32_t COMMAND_SPEAK = 16573;
inline constexpr int32_t COMMAND_SEARCH_FOLDER = 16415;
inline constexpr int32_t COMMAND_SEARCH_NEXT = 16460;
inline constexpr int32_t COMMAND_SEARCH_PREVIOUS = 16511;

// Whether this module carries the command out now; false for the ones
// whose work is not there yet (they show disabled) and for ids it does not
// know.
bool message_command_available(int32_t id);

// What the commands show and ask outside the folder; null members: the
// defaults (message boxes on the pane's window, nothing else).
struct MessageCommandUi {
    // A box: title, text, icon name.
    void (*box)(const char* title, const char* text, const char* icon) = nullptr;
    // The reading-confirmation step for the message at index (asks and
    // composes the confirmation).
    void (*reading_confirmation)(MailboxControl& folder, int index) = nullptr;
    // The navigation tree's label of the folder (its unread count).
    void (*label_update)(MailboxControl& folder) = nullptr;
    // The clipboard holds a file list.
    bool (*clipboard_has_files)() = nullptr;
    // Opens a directory in the system's file browser.
    void (*folder_open)(const std::string& path) = nullptr;
    // Sends the mailbox's Outbox (after forwards queued without a compose
    // window).
    void (*outbox_send)(Mailbox* mailbox) = nullptr;
};
MessageCommandUi message_command_ui_set(const MessageCommandUi& ui);
const MessageCommandUi& message_command_ui();

// --- Writing (message_compose.cpp) ---

// Reply (to all: with the other recipients of To and CC) to the previewed
// message, marking it replied; "Please select an email first." without one.
bool message_reply(MailboxPane& pane, bool all);
// Forward: the previewed message; with two or more selected, the "Forward"
// window asks for one recipient and "Don't compose" (preset from the
// folder's "ForwardTo2" and "ForwardFlags", stored on OK), then each
// message, the last selected first, is composed to that recipient, or
// with "Don't compose" and a recipient queued at once and the Outbox sent.
bool message_forward(MailboxPane& pane);

// The "Forward" window's answer.
struct ForwardChoice {
    kx::String to;          // empty or a valid address
    bool dont_compose = false;
};
// Runs the "Forward" window preset from choice; an address neither empty
// nor valid says "The email address is not valid." and keeps the window
// open. True on OK.
bool forward_window_run(ForwardChoice& choice);
// Whether Reply, Reply to all and Forward are carried out (off until the
// program installs the compose command).
void message_compose_commands_set(bool on);
// The program's reading confirmation (by the mailbox's "ReadConfirmMode")
// and the three commands above.
void message_compose_install();

// --- Trusting ---

// "Trust sender": the previewed message's sender joins the trusted
// addresses (and its messages leave Spam and Quarantine); the answer in a
// box titled "Trust Sender". "Please select an email first." without a
// previewed message.
bool trust_sender(MailboxPane& pane);
// Command 16459: the "Add Spam Clause" editor preset with the folder's
// text-list entry at position (a domain of the sender). Nothing without one.
bool text_list_clause(MailboxControl& folder, int position);
// Command 16469: "*@" + the entry at position trusted, as Trust sender
// does. Nothing without one.
bool text_list_domain_trust(MailboxControl& folder, int position);

// --- Marks (the summaries and their file) ---

// The read state of message index (MESSAGE_CURRENT: the previewed one):
// mode 0 unread, 1 toggle, 2 read. A change is written into the summaries
// file, the folder's label follows, and the reading confirmation is
// offered when the message asks for one (once per message). False when
// nothing changed.
bool read_state_set(MailboxControl& folder, int index, int mode);
// The read bit to !unread without the reading-confirmation test; clears
// the automatic-marking tick.
bool unread_set(MailboxControl& folder, int index, bool unread);
bool replied_toggle(MailboxControl& folder, int index);
bool star_toggle(MailboxControl& folder, int index);
bool replied_set(MailboxControl& folder, int index);
// The colour label n (0 none, 1..15) of every selected message. False
// with nothing selected ("Please select an email first.").
bool colour_set(MailboxControl& folder, const MessageSelection& selection, int n);
// Every message read; the whole summaries file written once.
bool all_read_set(MailboxControl& folder);

// Automatic marking after a time: once the previewed message has been
// shown for the seconds at the start of mark_as_read ("MarkAsRead", a real
// number), the tick is cleared and the message marked read. True when it
// was marked now.
bool mark_as_read_due(MailboxControl& folder, uint32_t now, const std::string& mark_as_read);
// The shown pane's check, by the client's settings and the system's tick
// (the window's periodic operation calls it).
void message_commands_periodic();

// The reading-confirmation headers of a message text, joined one per line;
// empty when it asks for none.
std::string reading_confirmation_request(const kx::String& message_text);
// Forgets which messages already had their reading confirmation offered.
void reading_confirmations_forget();

// A row of the table viewer dragged one step: the two summaries change
// places so that row i still shows summary i, and the summaries file is
// written in the new order. False outside the list.
bool summaries_swap(MailboxControl& folder, int a, int b);

// What the preview shows when it cannot read its message: "Failed to
// open email file: %s<br><br>\r\n%s" with the file name and the file
// error's text, both made safe for HTML. UTF-8 in, UTF-8 out.
std::string preview_failure_html(const std::string& file_name, int code);

// --- Selection memory ---
void selection_remember(MailboxControl& folder, const MessageSelection& selection);
// The summaries marked selected, in order, and the last one marked current
// (-1 none).
int selection_restore(const MailboxControl& folder, std::vector<int>& selected);
void marks_clear(MailboxControl& folder);

// --- The context menu ---

// What the menu depends on.
struct MessageMenuState {
    int32_t kind = 0;          // the folder's kind (a sub-folder's is FOLDER_KIND_NESTED)
    bool current = false;      // there is a current message with a summary
    int32_t dclick = 0;        // "DClick"
    bool list_viewer = true;   // the custom-drawn list (not the table)
    bool clipboard_files = false;
    int message_count = 0;
    bool searched = false;     // a search position exists
    bool sender_trusted = false;
    bool list_unsubscribe = false; // the previewed message has "List-Unsubscribe"
};

struct MessageMenuItem {
    std::string text;     // empty: a separator
    int32_t id = 0;       // 0 for a submenu
    bool enabled = true;
    uint32_t swatch = 0xFFFFFFFF; // a colour entry's colour; none
    std::vector<MessageMenuItem> submenu;
};

// The entries, in their order.
std::vector<MessageMenuItem> message_menu_items(const MessageMenuState& state);
// Fills a menu with them.
void message_menu_fill(kx::Menu& menu, const std::vector<MessageMenuItem>& items);
// The state of the pane's folder now.
MessageMenuState message_menu_state(const MailboxPane& pane, bool list_viewer);

// --- Keys ---

// The command a key of the message list runs: 0 not handled, -1 swallowed
// (Ctrl+N outside the Inbox).
int32_t message_key_command(uint32_t key, uint32_t modifiers, bool inbox);

// --- The pane ---

// The pane's selection as the delete and move loops see it: the selected
// summaries when it is made; the selection afterwards goes back to the
// pane's viewer.
class PaneSelection : public IndexSelection {
public:
    explicit PaneSelection(MailboxPane& pane);
    int row_of(int index) const override;
    void row_select(int row) override;
    void preview_clear() override;
    bool has_focus() const override;

private:
    MailboxPane& pane_;
};

// Selects message index alone (leaving the previewed one first) and
// scrolls it into view. False when it cannot be selected.
bool pane_select_only(MailboxPane& pane, int index);
void pane_select_set(MailboxPane& pane, int index, bool on);
void pane_deselect_all(MailboxPane& pane);
// Deselects, clears the preview and forgets the previewed index.
void pane_selection_clear(MailboxPane& pane);
bool pane_is_selected(const MailboxPane& pane, int index);

// Runs a message command on the pane's folder: true when it was handled.
bool message_command(MailboxPane& pane, int32_t id, int32_t value);
// A key of the message list: true when it was handled.
bool message_key_input(MailboxPane& pane, uint32_t key, uint32_t modifiers);
// The "DClick" action on the current message.
void double_click_action(MailboxPane& pane);

// Start-up: the dispatcher's message commands go to the shown pane, the
// preview marks messages read by "Mark as read:".
void message_commands_install();
// The menu bar's and the toolbar's context learns the shown pane's
// selected message (part of message_commands_install).
void message_menu_context_install();

} // namespace ostrel
