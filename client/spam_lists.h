#pragma once
// The spam lists' tools: the trusted addresses ("Friends"), the trusted
// domains ("TrustedDomains") and the curses ("Curses") of ClientSettings,
// and the commands that add to, search and check them: "Add Curse",
// "Add Trusted Address", "Add Trusted Domain", "Load Default Curses" and
// "Troubleshoot Curses". The clause table's tools are in spam_clauses.h.
//
// Two operations add a trusted address. ClientSettings::trusted_address_add
// (text) only appends the address found in a text to the list, keeping the
// list's changed mark; trusted_address_add(address) is the whole step the
// commands and the incoming script use: it parses, answers why an address
// is refused (0 added, 1 not an address, 2 already trusted, 3 its domain
// trusted as "*@domain"), appends through the first, hands the list to the
// scorer and takes the sender's messages out of Spam and Quarantine.
//
// The list texts change only on the GUI thread, under the settings lock;
// workers (the incoming script) post an address with trusted_address_post.
// Clipboard texts and message bodies are outside data: an address is
// parsed, never trusted as the raw text, and at most ADD_ADDRESS_LIMIT or
// ADD_DOMAIN_LIMIT characters of the clipboard are read.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
class SpamFilter;
class WindowBase;
} // namespace kx

namespace ostrel {

class ClientSettings;
class Mailbox;

inline constexpr int32_t COMMAND_ADD_CURSE = 16439;
inline constexpr int32_t COMMAND_ADD_TRUSTED_ADDRESS = 16504;
inline constexpr int32_t COMMAND_LOAD_DEFAULT_CURSES = 16521;
inline constexpr int32_t COMMAND_TROUBLESHOOT_CURSES = 16534;
inline constexpr int32_t COMMAND_ADD_TRUSTED_DOMAIN = 16552;

inline constexpr int32_t CURSE_LIMIT = 500;
inline constexpr int32_t ADD_ADDRESS_LIMIT = 512;
inline constexpr int32_t ADD_DOMAIN_LIMIT = 255;

inline constexpr const char* CURSES_FILE = "curses.txt";
inline constexpr const char* SPAM_HELP_FILE = "help37129.qdfc";

// trusted_address_add's answers.
enum TrustedAddResult : int {
    TRUSTED_ADDED = 0,
    TRUSTED_NOT_LEGAL = 1,
    TRUSTED_ALREADY = 2,
    TRUSTED_DOMAIN_ALREADY = 3,
};

// --- The windows the tools open (tests put recorders) ---

// One input window.
struct SpamInput {
    const char* title = nullptr;
    const char* prompt = nullptr;
    const char* label = nullptr;
    const char* help_topic = nullptr; // in SPAM_HELP_FILE; null: no Help button
    int32_t limit = 0;
    std::string initial;
    std::vector<std::string> suggestions; // a drop-down's entries; empty: an editbox
};

struct SpamListsUi {
    // The input window: true for OK, value receiving the text.
    bool (*input)(const SpamInput& in, std::string& value) = nullptr;
    // A box with OK: error chooses the error picture.
    void (*box)(const char* title, const char* text, bool error) = nullptr;
    // Yes and No: true for Yes.
    bool (*yes_no)(const char* title, const char* text) = nullptr;
    // The "Add Curse" result with OK and "Another": true for "Another".
    bool (*curse_told)(const char* text) = nullptr;
    // A report in a text window.
    void (*report)(const char* title, const char* text) = nullptr;
    // The system's error sound.
    void (*beep)() = nullptr;
    // The clipboard's text (false: none).
    bool (*clipboard_text)(std::string& out) = nullptr;
    // Whether the main window exists.
    bool (*main_window)() = nullptr;
    // A trusted address was added: the current pane's list is refreshed
    // (its view redrawn when media of trusted senders may load).
    void (*trusted_added)(bool trust_media) = nullptr;
    // The raw text of the message the current mailbox pane shows and the
    // mailbox's own address; false when no pane shows one.
    bool (*shown_message)(std::string& raw, std::string& own_address) = nullptr;
};
// Installs the hooks (null members: the defaults); answers the previous.
SpamListsUi spam_lists_ui_set(const SpamListsUi& ui);
const SpamListsUi& spam_lists_ui();

// --- Curses ---

// The "Add Curse" loop: the input preset with the trimmed text; a text
// already cursed (a line equal to it or to its folded form, ignoring case)
// is told so and not added, else its folded form becomes a line. "Another"
// asks again with an empty field. The number of curses added.
int curse_add_prompt(ClientSettings* settings, const kx::String& text);
// The curses list replaced by "curses.txt" of the program's folder. False,
// with the list kept and a clear message (unless quiet), when the file is
// missing or cannot be read.
bool curses_load_default(int mode);
inline constexpr int CURSES_LOAD_QUIET = 1;
// Command 16521: asks, then curses_load_default.
void curses_load_default_command();
// The report of Troubleshoot Curses for a curses text: for each pair of
// normalised curses where one occurs within the other, the line
// "\"inner\" is a substring of \"outer\"" and CR LF. Empty: no problems.
std::string curses_troubleshoot_report(const std::string& curses);
// Command 16534: the report in a text window, or "No problems detected.".
void curses_troubleshoot();

// --- Trusted senders ---

// See the head of this file. Runs on the GUI thread.
int trusted_address_add(const kx::String& address);
// True when the address is not blank and is trusted, by its own entry or by
// an "*@" entry of its domain.
bool trusted_address_is(const kx::String& address);
// "*@" + the lower-cased domain through trusted_address_add, then the
// domain appended to the trusted domains unless they already cover it.
void trusted_domain_add(const kx::String& domain);
// Any thread: posts the address to the main window (string message 16437),
// which adds it on the GUI thread. Nothing without a main window.
void trusted_address_post(const kx::String& address);
// Tests: the window the posts go to in place of the main window (null:
// the main window).
kx::WindowBase* trusted_post_window_set(kx::WindowBase* window);
// Command 16504 and command 16552.
void trusted_address_add_dialog();
void trusted_domain_add_dialog();
// The start text of the two dialogs from a clipboard text (at most
// ADD_ADDRESS_LIMIT or ADD_DOMAIN_LIMIT characters of it read).
std::string trusted_address_start_text(const std::string& clipboard);
std::string trusted_domain_start_text(const std::string& clipboard);
// The drop-down's suggestions from a message: the addresses of its bodies
// and of its From, Reply-To, To and CC headers and the start text, bare and
// lower-cased, without the mailbox's own, sorted, without duplicates.
std::vector<std::string> trusted_address_suggestions(const std::string& raw, const std::string& own_address,
                                                     const std::string& start);

// Removes every entry (a domain or an address) that the trusted domains
// cover or that is the domain, or a subdomain of the domain, of one of the
// user's mailboxes' addresses.
void ban_candidates_filter(std::vector<std::string>& list);

// Moves every message of a sender (an address, or "*@" + a domain) from the
// mailbox's Quarantine and Spam folders to its Inbox. The number moved.
int mailbox_sender_to_inbox(Mailbox* mailbox, const kx::String& sender);

// Registers the commands 16439, 16504, 16521, 16534, 16552, the clause
// commands 16449, 16458, 16500 (spam_clauses_install) and the receiver of
// the string message 16437.
// The main window calls it once it is made; calling it again changes
// nothing.
void spam_lists_install();

} // namespace ostrel
