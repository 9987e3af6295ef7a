#pragma once
// The table of mail providers: the incoming and outgoing servers of the
// provider that hosts an address's domain. The receive engine asks it when
// a mailbox finds its incoming server by itself; the new-mailbox wizard
// fills in the server fields from it.
//
// The rows are public providers' published settings, each on its TLS ports
// (995, 993 and 465 or 587). A row with an empty host has no server of that
// kind: the receive engine then falls back to the domain's MX host.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

struct MailProvider {
    const char* domain; // unique in the table; null ends it
    const char* pop3_host;
    int32_t pop3_port;
    const char* imap_host;
    int32_t imap_port;
    const char* smtp_host;
    int32_t smtp_port;
};

// The row whose domain equals the text ignoring case (the whole text: a
// sub-domain of a listed domain is not found), the first in table order;
// null when there is none.
const MailProvider* provider_find(const kx::String& domain);

// The built-in table, ended by a row whose domain is null.
const MailProvider* provider_table();

// Tests point the look-up at a table of their own (ended the same way);
// null restores the built-in one.
void provider_table_set(const MailProvider* rows);
// The table in force: the built-in one unless a test set its own.
const MailProvider* provider_table_current();

} // namespace ostrel
