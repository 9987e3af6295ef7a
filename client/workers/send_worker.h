#pragma once
// The send worker's work: one Outbox file of a mailbox delivered over its
// SMTP connection.
//
// The file is read from the Outbox folder by the file-name part of the
// listed name (decrypted when it is encrypted); its envelope recipients are
// the addresses of its To, CC and BCC headers, and the BCC header is
// removed from what goes out. The server is "SMTPName" up to its first ";"
// on "SMTPPort", or with "AutoDetectOut" the MX host of the address's
// domain on port 25. TLS, certificate checks, login and signing are the
// SMTP connection's (net/kx_smtp_ssl.h): certificates are always verified
// and no credential goes to a server that failed the check.

#include <cstdint>

namespace kx {
class Email;
}

namespace ostrel {

class Mailbox;

// The client's Outbox file of the mailbox sent: a SEND_* result
// (mail_workers.h). On failure the mailbox's error text says why.
int mailbox_send_file(Mailbox* mailbox, const char* file_name);
// Prepares and connects the mailbox's SMTP connection for one message: 0 or
// an SMTP result code (also kept in the mailbox's error text on failure).
class SmtpLink;
int mailbox_smtp_connect(Mailbox* mailbox, kx::Email& message, SmtpLink& link);

// The SMTP connection of one send, opaque outside the send worker.
class SmtpLink {
public:
    SmtpLink();
    ~SmtpLink();
    SmtpLink(const SmtpLink&) = delete;
    SmtpLink& operator=(const SmtpLink&) = delete;
    struct Impl;
    Impl* impl;
};

} // namespace ostrel
