#pragma once
// The "Create Mailbox" command: a wizard that asks for the account's
// identity, address, password, protocol, servers and receive options,
// proposes servers and ports from the address's domain (the provider table,
// the hosted rule domain, the domain's MX host), then lets the user review
// everything in the mailbox properties dialog before the mailbox is created,
// shown and saved (through the interface set-up of mailbox_ui.h).
//
// New mailboxes require TLS in both directions (certificates verified), so
// no password travels in clear unless the user lowers it in the review.
//
// GUI thread only.

#include "client/mailbox.h"
#include "client/mailbox_ui.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_wizard.h"

#include <cstdint>

namespace kx {
class WindowBase;
}

namespace ostrel {

// The wizard's pages (positions in the page list; page 8 exists only when
// a mailbox exists, and the later pages move up by one without it).
enum : int32_t {
    WIZARD_PAGE_NAME = 0,
    WIZARD_PAGE_SIGNATURE = 1,
    WIZARD_PAGE_ADDRESS = 2,
    WIZARD_PAGE_PASSWORD = 3,
    WIZARD_PAGE_PROTOCOL = 4,
    WIZARD_PAGE_INCOMING = 5,
    WIZARD_PAGE_OUTGOING = 6,
};

// The rule domain: an address of this domain or one of its subdomains is
// served by the prefix joined with the address's domain.
extern const char* const MAILBOX_RULE_DOMAIN;
extern const char* const MAILBOX_RULE_INCOMING_PREFIX;
extern const char* const MAILBOX_RULE_SMTP_PREFIX;

// A server proposed for an address's domain; empty host: none.
struct ServerProposal {
    kx::String host;
    int32_t port = 0;
    bool from_row = false; // a provider row (else the rule domain)
};
// The incoming server of the domain: a provider row's IMAP4 or POP3 server,
// else the rule domain's incoming server on 110; false without either.
bool incoming_server_propose(const kx::String& domain, bool imap, ServerProposal& out);
// The SMTP server the same way (the rule domain's on 25).
bool smtp_server_propose(const kx::String& domain, ServerProposal& out);
// The domain of an address ("Name <a@b>" too); empty when there is none.
kx::String address_domain(const kx::String& address);
// The first host of an MX answer (";" between hosts), trimmed.
kx::String mx_first_host(const kx::String& answer);

// What the wizard asks of its surroundings, replaced by tests.
class MailboxWizardHost {
public:
    virtual ~MailboxWizardHost() = default;
    virtual kx::WindowBase* owner();
    // Runs the wizard's pages: true when cancelled.
    virtual bool wizard_run(kx::Wizard& wizard);
    virtual bool yes_no(const char* title, const char* text);
    virtual void message(const char* title, const char* text);
    // "Import failed." with Delete and Abort: true for Delete.
    virtual bool import_failed_delete();
    // The domain's MX hosts (";" between them) under the busy indicator;
    // empty when the look-up failed.
    virtual kx::String mx_lookup(const kx::String& domain);
    // The properties review: true on OK.
    virtual bool review(Mailbox& mailbox);
};
MailboxWizardHost& mailbox_wizard_host();
// Installs a host (null: the default) and answers the previous one.
MailboxWizardHost* mailbox_wizard_host_set(MailboxWizardHost* host);

// The wizard's values as the pages hold them.
struct MailboxWizardValues {
    kx::String name, signature, address, password;
    bool imap = false;
    kx::String server;
    int32_t port = 110;
    bool smtp_auto = true;
    kx::String smtp_server;
    int32_t smtp_port = 25;
    bool smtp_login = true;
    kx::String smtp_user, smtp_password;
    bool copy_settings = false;
    int copy_from = -1; // index into the mailbox list
    bool periodic = true;
    int32_t minutes = 10;
    bool delete_after = false;
    int32_t days = 5;
    bool unseen_only = false;
};

class CreateMailboxWizard : public kx::Wizard {
public:
    // Builds the pages (page 8 only when has_mailboxes).
    CreateMailboxWizard(kx::WindowBase* parent, bool has_mailboxes);

    bool reuse = false;
    // Page positions by meaning (-1: the page is not in this run).
    int32_t page_copy = -1, page_periodic = -1, page_delete = -1, page_unseen = -1;

    int32_t on_page(int32_t page) override;
    // The page's callback: 1 ends the wizard (reuse), 0 goes on.
    int32_t mailbox_wizard_page_changed(int32_t page);

    // Field access (tests type through these as a user would).
    kx::Control* field(int32_t page, int i) const;
    kx::String field_text(int32_t page, int i) const;
    void field_text_set(int32_t page, int i, const char* text);
    bool field_checked(int32_t page, int i) const;
    void field_check(int32_t page, int i);
    void values_get(MailboxWizardValues& v) const;

private:
    // The SMTP server field's text selected whole.
    void smtp_select_all(int32_t page);
    // The values the fields were given by the wizard, to tell the user's
    // own typing from a proposal.
    kx::String server_proposed_, smtp_proposed_, user_proposed_, password_proposed_;
};

// Fills a new mailbox from the wizard's values (protocol, identity, logins,
// servers, receive options, TLS Required both ways).
void mailbox_from_wizard(Mailbox& mailbox, const MailboxWizardValues& v);
// The friendly name is a legal mailbox name: a valid file name without '~'.
bool mailbox_name_is_legal(const kx::String& name);

// The command "Create Mailbox": the created mailbox, or null.
Mailbox* mailbox_create_wizard(kx::WindowBase* window);

// Registers the command with the dispatcher.
void create_mailbox_commands_install();

} // namespace ostrel
