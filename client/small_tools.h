#pragma once
// The main window's small tools: the report of the CAPABILITY lists of the
// provider table's IMAP servers, the census of the character sets the
// stored messages name, the address book's password gate and editor, and
// "Undo last deletion".
//
// What the user sees (the busy window, the progress dialog, the text
// window, the password questions, the boxes, the error sound) goes through
// SmallToolsUi, so the commands show windows and the tests record.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

struct MailProvider;
class MailboxControl;

inline constexpr int32_t COMMAND_IMAP_REPORT = 16564;
inline constexpr int32_t COMMAND_CHARSETS_ANALYZE = 16557;
inline constexpr int32_t COMMAND_ADDRESS_BOOK_PASSWORD = 16543;
inline constexpr int32_t COMMAND_DELETION_UNDO = 16520;

// The longest address-book password.
inline constexpr int32_t ADDRESS_BOOK_PASSWORD_MAX = 43;
// How long a wrong password waits before it is answered.
inline constexpr uint32_t ADDRESS_BOOK_WRONG_DELAY_MS = 500;

struct SmallToolsUi {
    // The busy window of the IMAP report (title, text, an Abort button),
    // the server now asked shown in it after pending messages are handled;
    // true once Abort was pressed.
    void (*busy_open)(const char* title, const char* text) = nullptr;
    bool (*busy_step)(const char* server) = nullptr;
    void (*busy_close)() = nullptr;
    // The census's progress dialog; pump handles pending messages and
    // answers true once the user aborted.
    void (*progress_open)(const char* title, const char* text) = nullptr;
    void (*progress_set)(int done, int total) = nullptr;
    bool (*pump)() = nullptr;
    void (*progress_close)() = nullptr;
    // A report in a text window.
    void (*text_show)(const char* title, const std::string& text) = nullptr;
    // The password question (hidden field, at most limit characters);
    // false on Cancel.
    bool (*password_ask)(const char* title, const char* prompt, int32_t limit, kx::String& out) = nullptr;
    // The password editor: the new password (empty removes it); false
    // when the user cancelled or nothing was entered twice alike.
    bool (*password_edit)(const char* title, const char* prompt, int32_t limit, kx::String& out) = nullptr;
    void (*box)(const char* title, const char* text) = nullptr;
    void (*error_sound)() = nullptr;
    void (*sleep)(uint32_t ms) = nullptr;
};
// Installs the hooks (null members: the defaults) and returns the previous.
SmallToolsUi small_tools_ui_set(const SmallToolsUi& ui);
const SmallToolsUi& small_tools_ui();

// --- The IMAP capability report ---

// How long one server may take to answer.
inline constexpr uint32_t IMAP_REPORT_TIMEOUT_MS = 30000;
// The report's text over a provider table (ended by a row whose domain is
// null): "server: " and the server's CAPABILITY words each followed by a
// blank, the resolver's error text or "connect failed: " and the session's
// error text, then CR LF; one line per server name however many rows name
// it. Stops after the server at which the busy window's Abort was pressed.
std::string imap_capabilities_text(const MailProvider* rows, uint32_t timeout_ms = IMAP_REPORT_TIMEOUT_MS);
// The command: the busy window, the report over the provider table in
// force (the built-in one), the text window.
void imap_capabilities_report();

// --- The character-set census ---

class CharsetCensus {
public:
    // name -> how many times a message named it.
    std::unordered_map<std::string, int> counts;

    CharsetCensus() { counts.reserve(251); }
    // Counts every "charset=" (exact case) of the text.
    void text_add(const char* text, size_t length);
    // The names by count, largest first (equal counts by name).
    std::vector<std::pair<std::string, int>> sorted() const;
    // One line per name: "%d %s %c\r\n", the mark "*" for a name the
    // charset table does not know.
    std::string report() const;
};
// The value after one "charset=" that starts at value (a quotation mark
// right after it skipped), up to the first of '"', ' ', CR, LF, ';', '<',
// '=' (empty when none of them follows), a leading "3D" (any case)
// dropped, lower-cased.
std::string charset_value(const char* value, const char* end);
// Every message of every folder of every mailbox (sub-folders too),
// pumping after each; once the user aborts the folder being read stops
// there and every later folder stops after its first message.
void charsets_census_run(CharsetCensus& census);
// The command: the progress dialog, the census, the text window.
void charsets_analyze();

// --- The address book's password ---

// Whether the address book may be shown: unlocked or without a password
// at once; otherwise the password asked, a wrong one answered after
// 500 ms with "Password incorrect.".
bool address_book_unlock();
// True while showing the address book would ask for its password.
bool address_book_locked();
// The password editor; a changed password locks the address book again.
void address_book_password_edit();

// --- Undo last deletion ---

// The newest deletion moved back from the Trash and its folder shown; with
// nothing to undo the error sound.
void deletion_undo();

// Registers the handlers of 16520, 16543, 16557, 16564 and 16571 (the send
// animation, send_animation.h), and Export and Import Contacts (16447,
// 16448; contacts/contacts_commands.h).
void small_tools_install();

} // namespace ostrel
