#pragma once
// The Mass Mail command: the address book's contacts (or those of chosen
// groups) get one merged message each, written in the compose window and
// sent through the default mailbox's SMTP server. The command settles the
// server (the mailbox's own, or its domain's MX host), lets the user test
// it and choose the groups, opens the compose window for the mailing,
// configures and starts a MassMailOperation, and brings the compose window
// back after an error the user can correct.
//
// The address book reaches the engine as recipient text held in memory: no
// clear copy of the encrypted book is written to a shared folder.
// With an MX host found by DNS, the mailbox's login goes to it only over
// TLS verified for the host's name; otherwise the mailing is sent without
// logging in.
//
// GUI thread only.

#include "client/mass_mail/mass_mail_operation.h"
#include "client/mass_mail/mass_mail_record.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <memory>
#include <string>

namespace kx {
class ComboboxControl;
class DomainLocator;
class RadioControl;
class SMTP_Server;
class SmtpServerTest;
class WindowBase;
} // namespace kx

namespace ostrel {

class AddressBook;
class Mailbox;
class MailboxControl;
struct ComposeRequest;

inline constexpr int32_t MASS_MAIL_COMMAND = 16457;
inline constexpr int32_t MASS_MAIL_SERVER_CANCEL = -3;
inline constexpr int32_t MASS_MAIL_SERVER_TEST = 4;
inline constexpr int32_t MASS_MAIL_RECIPIENTS_CONTINUE = -2;

// What a finished run leads to.
enum class MassMailNext {
    compose_again,          // the compose window opens again
    qmerge_error_then_compose, // the "Q-Merge Error" box, then compose again
    error_then_compose,     // the engine's error text (when not blank), then compose again
    end,                    // the command ends silently
    report_then_end,        // the "Operation Complete" report, then the end
};
// The table of a run's result codes; stopped is the engine's stopped flag.
MassMailNext mass_mail_result_next(int code, bool stopped);

// The recipients the user chose.
struct MassMailRecipients {
    bool in_group = false;
    kx::String groups_w; // UTF-16, comma-separated
};

// The windows, the address book and the mail world the command uses; the
// program's are the default, tests put their own.
class MassMailUi {
public:
    virtual ~MassMailUi() = default;
    virtual kx::WindowBase* main_window();
    virtual Mailbox* default_mailbox();
    virtual AddressBook* address_book();
    virtual void contact_edit_commit();
    virtual MailboxControl* first_folder(Mailbox& mailbox);
    // A box titled "Mass Mail" (or the title given).
    virtual void box(const char* title, const char* text);
    virtual void error(const char* text);
    // The MX host of the domain (the first of the locator's list, which
    // is in preference order); false after the look-up's own message.
    virtual bool mx_locate(const kx::String& domain, kx::String& host);
    // The locator before it looks (tests point its resolver at their
    // server); by default it keeps its own settings.
    virtual void locator_configure(kx::DomainLocator& locator);
    // -3 Cancel, 4 "Test SMTP Server", another value "Continue".
    virtual int server_dialog(Mailbox& mailbox, const std::string& server, int port);
    // The SMTP server test window; false ends the command.
    virtual bool server_test(Mailbox& mailbox, const std::string& server, int port);
    // -2 for "Continue".
    virtual int recipients_dialog(const kx::Vector<kx::String, false>& groups, MassMailRecipients& out);
    // The compose window for the mailing; true when the user starts it.
    virtual bool compose(ComposeRequest& request);
    virtual std::unique_ptr<MassMailOperation> operation_make();
    // The report of a run that ends the command.
    virtual void report(MassMailOperation& op);
    // A mailing was cut short: 1 skips the recipients it sent, 0 sends to
    // every recipient again, -1 goes back to the compose window.
    virtual int resume_ask(const MailingCutShort& cut);
};

// The one SMTP server entry of the mailing and of its server test, and
// the TLS mode to reach it with: the mailbox's own server gets the
// mailbox's login and TLS mode; an MX host found by DNS (AutoDetectOut)
// gets the login only when the mailbox uses TLS, and then only over TLS
// verified for the host's name, else no login at all.
uint32_t mass_mail_server_entry(const Mailbox& mailbox, const std::string& server, int port, kx::SMTP_Server& entry);
// The server dialog's test of that server, titled as the SMTP test is.
kx::SmtpServerTest* mass_mail_server_test_make(const Mailbox& mailbox, const std::string& server, int port);
// The server dialog's answer from the way it ended (test_button: the
// form's index of "Test SMTP Server"): 4 for the test button, -2 for
// "Continue", -3 for anything else (Escape, the window closed).
int mass_mail_server_answer(int32_t dialog_result, int test_button);

// The texts of the two dialogs' rows.
std::string mass_mail_server_text(const char* mailbox_name);
std::string mass_mail_server_address_text(const std::string& server, int port);

// The server confirmation dialog, its rows built (its run above and the
// screenshot tool show it).
class MassMailServerDialog : public kx::DialogWindow {
public:
    MassMailServerDialog(Mailbox& mailbox, const std::string& server, int port);
    int test_number = -1; // the form's index of "Test SMTP Server"
};

// The recipient dialog over the address book's group names.
class MassMailRecipientsDialog : public kx::DialogWindow {
public:
    explicit MassMailRecipientsDialog(const kx::Vector<kx::String, false>& groups);
    kx::RadioControl* all = nullptr;
    kx::RadioControl* in_group = nullptr;
    kx::ComboboxControl* groups = nullptr;
};

void mass_mail_command(MassMailUi& ui);
// The mailing with the recipient text (the address book as list-file CSV).
void mass_mail_run(MassMailUi& ui, const kx::String& list_text);

// The command handler of 16457 with the program's windows.
void mass_mail_command_handler(int32_t id, int32_t value);
// Registers the handler (the main window's command table enables it).
void mass_mail_install();

} // namespace ostrel
