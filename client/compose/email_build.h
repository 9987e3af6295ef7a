#pragma once
// The outgoing message made from a compose window's values: the header
// texts, the recipient, the reading receipt and delivery notification,
// Reply-To, Importance and Sensitivity, the attachments (optionally packed
// into one ZIP) and embedded pictures, the HTML body and the plain-text
// body, built into its MIME text by the message model.
//
// Signing is not done here: the message goes to the Outbox as it is built,
// and the send worker signs what it sends with the mailbox's DKIM,
// DomainKeys and S/MIME settings, so a message is signed once, with the
// settings in force when it leaves.
//
// The build writes no file of its own; the ZIP of the attachments is the
// message model's temporary file (0600, in the user's temporary folder),
// removed when the build ends.

#include "client/compose/compose_fields.h"

#include <cstdint>

namespace kx {
class Email;
}

namespace ostrel {

// Flags of compose_email_build.
enum : uint32_t {
    // An empty text body stays empty (no text made from the HTML).
    COMPOSE_BUILD_KEEP_TEXT_EMPTY = 0x1,
    // The HTML exactly as held: no caret marker removed, no pictures
    // turned into parts.
    COMPOSE_BUILD_HTML_AS_IS = 0x2,
};

// The caret marker the HTML editor leaves in the body.
extern const char compose_caret_marker[];

// Fills a freshly made message from the fields and builds its MIME text
// (message.mime). The attachment files are read first: when one cannot be
// read (it vanished, or is not readable) nothing is written into message,
// error says which file and why, and the answer is false. The same when
// the model cannot build the text (a picture file unreadable).
bool compose_email_build(const ComposeFields& fields, kx::Email& message, uint32_t flags, kx::String& error);

// The HTML as UTF-8 whose meta tags say so: bytes that are not UTF-8 are
// read in the charset the document names (Windows-1252, as the editor
// writes, when it names none or a Unicode one), references of characters
// above 0x7F become the characters, every meta charset becomes "utf-8",
// and a document naming none gets a meta tag naming it.
void compose_html_utf8(kx::String& html);

// The HTML prepared for sending: first made UTF-8 (compose_html_utf8); the caret marker removed, then every
// reference to one of the inserted picture files made a "cid:" reference;
// pictures receives those files, one 8-bit path a line.
void compose_html_for_send(const ComposeFields& fields, kx::String& html, kx::String& pictures);

} // namespace ostrel
