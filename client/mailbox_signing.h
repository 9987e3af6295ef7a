#pragma once
// The signing groups of the mailbox properties' Security tab: the S/MIME
// group (its "Encrypt sent emails" option hidden for good, every field's
// help topic "s/mime"), the DKIM group and the DomainKeys group (both
// with the mailbox properties' help document), and the moves of a
// Mailbox's signing values into them and back. The dialog that places
// them calls these on its load and its save. GUI thread only.

#include "dialogs/kx_signature_settings.h"
#include "dialogs/kx_smime_settings_control.h"

namespace kx {
class WindowBase;
}

namespace ostrel {

class Mailbox;

// The mailbox properties' help document, which the signing groups' fields
// open their topics in.
extern const char* const MAILBOX_PROPERTIES_HELP;

struct MailboxSigningControls {
    kx::SmimeSettingsControl smime;
    kx::DKIM_SettingsControl dkim;
    kx::DomainKeys_SettingsControl domainkeys;
};

// Attaches the three groups to the window, in the tab's order.
void mailbox_signing_attach(MailboxSigningControls& c, kx::WindowBase* window);
// The Mailbox's values into the groups: "SMIME_Used" the S/MIME check box,
// "SMIME_Location" 1 the store radio (else the file radio), the subject,
// the certificate file (UTF-16 in the field), its password; per DKIM and
// DomainKeys the check box, domain, selector and private key. The enabled
// states follow.
void mailbox_signing_load(MailboxSigningControls& c, const Mailbox& m);
// The groups' values into the Mailbox; the certificate file is stored as
// the absolute path the file field resolves it to.
void mailbox_signing_save(MailboxSigningControls& c, Mailbox& m);

} // namespace ostrel
