#pragma once
// The program as the system's mail client: registering it, making it the
// handler of mailto links, asking whether it is, hiding and showing its
// entry, and removing it again.
//
// The registration is written twice. The registry keys a Windows mail
// client has (HKCR "mailto", the URL class "Quorvanta.tovrana.URL.mailto",
// the file class "Quorvanta.tovrana.file.email", HKLM
// "Software\Clients\Mail\Ostrel" with its capabilities, install commands
// and open command, "Software\RegisteredApplications") go to the
// framework's registry store, where the program's own readers find them;
// what the desktop acts on is our desktop entry "ostrel.desktop" for
// "x-scheme-handler/mailto" and "message/rfc822" and the default handler
// of mailto links that `xdg-mime` sets (platform/shell/pf_mail_client.h).
//
// Differences from Windows' form, each for a reason:
// - the open command hands the link over as one argument ("E" "%1": the
//   command line's "mailto:" token chooses composing), and the desktop
//   entry's Exec line passes %u, never a shell text;
// - unregistering removes HKCR "mailto" only while its command is ours,
//   and the desktop's mailto handler only while it is ours (the one ours
//   replaced is given back); another program's registration stays;
// - "Register Manually" shows the `xdg-mime` command that makes the program
//   the default, since there is no Control Panel page to open;
// - nothing offers a restart with administrator rights: a user's own
//   registration needs none.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>

namespace kx {
class RegistryKey;
class WindowBase;
}

namespace ostrel {

// Error bits of a registration.
inline constexpr uint32_t REG_ERROR_MAILTO = 0x1;
inline constexpr uint32_t REG_ERROR_URL_CLASS = 0x2;
inline constexpr uint32_t REG_ERROR_FILE_CLASS = 0x4;
inline constexpr uint32_t REG_ERROR_CLIENT_KEY = 0x8;
inline constexpr uint32_t REG_ERROR_PROTOCOLS = 0x10;
inline constexpr uint32_t REG_ERROR_CLIENTS_MAIL = 0x80;
inline constexpr uint32_t REG_ERROR_CLIENTS_MAIL_VALUE = 0x100;
inline constexpr uint32_t REG_ERROR_SET_DEFAULT = 0x200;
inline constexpr uint32_t REG_ERROR_COMMAND_VALUE = 0x2000000;
inline constexpr uint32_t REG_ERROR_COMMAND_KEY = 0x4000000;
inline constexpr uint32_t REG_ERROR_ICON_VALUE = 0x8000000;
inline constexpr uint32_t REG_ERROR_ICON_KEY = 0x10000000;
inline constexpr uint32_t REG_ERROR_URL_PROTOCOL = 0x20000000;
inline constexpr uint32_t REG_ERROR_URL_DEFAULT = 0x40000000;

// The desktop entry's id.
inline constexpr const char* DEFAULT_CLIENT_ENTRY_ID = "ostrel.desktop";

// Mode 0 register and become the default (error bits), 1 whether the
// program is the default (nonzero: it is), 2 hide and 3 show its icons (0
// done, 1 failed, 2 never registered), 4 register only (error bits).
uint32_t default_client_registration(int mode);

// Writes the URL class into the open key; ORs its error bits into errors.
void url_protocol_class_write(kx::RegistryKey& key, const kx::String& command_w, uint32_t& errors);

// Removes the registration; failures and missing keys are no error.
void default_client_unregister();

// Command 16443; with interactive false it registers without asking and
// reports only failures.
void default_client_register_command(bool interactive);

// The start-up question, asked as "RegisterClient" says.
void default_client_question();

// The command that makes the program the desktop's mail program, shown by
// "Register Manually".
std::string default_client_manual_command();

// The windows the commands show; tests put their own in place.
struct DefaultClientUi {
    // A box with the buttons (texts with a back-tick before the access
    // letter; tips beside them); answers the button's index, -1 closed.
    int (*choose)(const char* title, const char* text, uint32_t flags, const char* const* buttons,
                  const char* const* tips, int count) = nullptr;
    // A message with OK.
    void (*tell)(const char* title, const char* text, uint32_t flags) = nullptr;
    // Yes/No with the "My choice is permanent" box: 1 Yes, 0 No; *permanent
    // the box's state.
    int (*ask_permanent)(const char* title, const char* text, uint32_t flags, bool* permanent) = nullptr;
};
// Installs the windows (a null member keeps the message windows); answers
// the set it replaces.
DefaultClientUi default_client_ui_set(const DefaultClientUi& ui);

// The program file registered (tests: another path; empty: this
// program's).
void default_client_program_set(const std::string& path);

// The commands 16443 and 16516.
void default_client_install();

} // namespace ostrel
