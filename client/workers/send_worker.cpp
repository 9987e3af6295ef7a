/*
 * Sends one Outbox file over SMTP. mailbox_send_file reads the file, takes sender and recipients
 * from its headers, strips BCC and passes the message to mailbox_smtp_connect, which picks the
 * server, sets up signing and encryption and connects. Delivery, quit and the SENT line for the UI
 * follow. The encryption wish must be in the link before connecting, because the connect step
 * chooses the S/MIME mode from it. Connect and delivery failures leave a text in the mailbox and
 * return a SEND_* code.
 */
#include "client/workers/send_worker.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "client/workers/mailbox_registry.h"
#include "core/time/kx_date.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_smime.h"
#include "core/string/kx_secure_clear.h"
#include "core/text/kx_codepage.h"
#include "net/kx_dns.h"
#include "net/kx_smtp.h"
#include "net/kx_smtp_ssl.h"
#include "system/os/kx_os_version.h"

namespace ostrel {

using namespace kx;

struct SmtpLink::Impl {
    SMTP_SSL_Connection connection;
    bool encrypt = false; // the message asks to be encrypted ("X-Ostrel-Encrypt")
};

SmtpLink::SmtpLink() : impl(new Impl) {}
SmtpLink::~SmtpLink() { delete impl; }

namespace {

constexpr uint32_t k_smtp_timeout_ms = 60000;

// The SMTP client reports a position (in the code word) out of a scale (b).
bool send_progress(int position, int, int scale, int, const char* text, void*)
{
    // The result goes back to the SMTP client; mailbox_smtp_connect reads the same true as a
    // request to abort.
    return send_progress_post(position, scale, text);
}

bool only_blanks(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return false;
    }
    return true;
}

// The error text, then the transcript when there is one.
void error_with_transcript(Mailbox& mailbox, const String& error, const Email& message)
{
    mailbox.error_text = error;
    if (message.transcript.length == 0)
        return;
    // An error without a final line break gets one here, so exactly one blank line separates it
    // from the transcript heading.
    if (mailbox.error_text.length > 0 && mailbox.error_text.data[mailbox.error_text.length - 1] != '\n')
        mailbox.error_text.append_cstr("\r\n");
    mailbox.error_text.append_cstr("\r\nTranscript:\r\n\r\n");
    mailbox.error_text.append(message.transcript);
}

void recipients_add(const String& text, const char* header, Email& message)
{
    String value;
    // A missing header is no error: it just adds nobody. To, CC and BCC are all parsed into the
    // same recipient list.
    if (!raw_header_get(text, header, value, 0))
        return;
    address_list_parse(value, message.recipients, 0);
}

String sent_line(const String& to, const String& message_id)
{
    const DateTime now(DateTime::now);
    // Tab-separated fields with a two-digit year: 9 March 2005, 14:07:02 begins "SENT:05/03/09
    // 14:07:02", then come the To text and the message id.
    String line = String::from_format("SENT:%02d/%02d/%02d %02d:%02d:%02d\t", now.date.year % 100, now.date.month,
                                      now.date.day, now.time.hour, now.time.minute, now.time.second);
    line.append(to);
    line.append_cstr("\t");
    line.append(message_id);
    line.append_cstr("\r\n");
    return line;
}

// The signing certificate: from the user's "MY" store by its subject, or
// from the certificate file with its password. Without one the message
// goes out unsigned, as the settings leave it.
void smime_signer_set(const Mailbox& mailbox, SMTP_SSL_Connection& c, bool encrypt)
{
    // Both live on the heap because a successful search hands them to the connection, which is
    // marked as their owner; otherwise they are deleted below.
    auto* signer = new SmimeCertificate;
    auto* store = new SmimeStore;
    bool found = false;
    if (mailbox.smime_location == 1) {
        found = store->open_my() && smime_certificate_find(*store, mailbox.smime_subject, *signer);
    } else {
        String path_w, password_w;
        found = path_to_wide(mailbox.smime_fp, path_w, 0) && string_to_wide(mailbox.smime_pwd, password_w, 0) &&
                store->load_pfx(path_w, password_w) && smime_first_private_key_certificate(*store, *signer);
        // Wiped whether or not the file could be opened. The chain above stops at its first
        // failure, so the password may still be empty here.
        secure_clear(password_w);
    }
    if (!found) {
        delete signer;
        delete store;
        return;
    }
    c.smime_signing_store = store;
    c.smime_signing_store_owned = true;
    c.smime_signer = signer;
    c.smime_signer_owned = true;
    c.smime_configure(encrypt ? SMIME_FLAG_ENCRYPT_REQUIRED : SMIME_FLAG_NO_ENCRYPT);
}

} // namespace

// Each early return sets the mailbox's error text first, since mailbox_send_file builds its
// failure report from it.
int mailbox_smtp_connect(Mailbox* mailbox, Email& message, SmtpLink& link)
{
    SMTP_SSL_Connection& c = link.impl->connection;
    String error;
    int32_t port = mailbox->smtp_port;
    String server;
    int32_t code = SMTP_OK;
    if (!mailbox->auto_detect_out) {
        if (port < 0 || port >= 65536) {
            mailbox->error_text = String::from_cstr("Invalid server port number");
            return SMTP_BAD_PORT;
        }
        server = mailbox->smtp_name;
        server.trim_left();
        server.trim_right();
    } else {
        // Automatic detection ignores the configured port as well as the configured name.
        port = SMTP_PORT;
        String local, domain;
        if (mailbox->email.length == 0) {
            mailbox->error_text = String::from_cstr("No email address was specified.");
            return SMTP_NO_SERVER_NAME;
        }
        if (!email_address_split(email_address_of(mailbox->email), local, domain) || domain.length == 0) {
            mailbox->error_text = String::from_format("Failed to extract the domain from email address \"%s\".",
                                                      mailbox->email.data);
            return SMTP_NO_SERVER_NAME;
        }
        String status = mailbox->email;
        status.append_cstr(" - resolving");
        // Asked before the lookup, which may take a while; a true result ends the attempt there.
        // The second report, before connecting, works the same way.
        if (send_progress_post(0, 100, status.data)) {
            mailbox->error_text = String::from_cstr("Aborted");
            return SMTP_ABORTED;
        }
        DNS_Resolver resolver;
        const int dns = resolver.lookup_mx(domain, server, 0);
        // A lookup that reports success but yields no name counts as a failure too.
        if (dns != 0 || server.length == 0) {
            mailbox->error_text = String::from_format("Error determining mail server for domain \"%s\":\r\n%s",
                                                      domain.data, dns_error_text(dns));
            return SMTP_SERVER_NOT_FOUND;
        }
    }
    // "alpha ; beta" becomes "alpha": the cut leaves a blank before the semicolon, hence the
    // second trim.
    const int semicolon = server.find_char(';');
    if (semicolon >= 0)
        server.set_length(semicolon);
    server.trim_left();
    server.trim_right();
    // Recorded before the empty check, so it reflects this attempt even when no name is left.
    mailbox->outgoing_server_used = server;
    if (server.length == 0 || only_blanks(server)) {
        mailbox->error_text = String::from_cstr("No mail server name was specified.");
        return SMTP_NO_SERVER_NAME;
    }
    String status = server;
    status.append_cstr(" - connecting");
    if (send_progress_post(4, 100, status.data)) {
        mailbox->error_text = String::from_cstr("Aborted");
        return SMTP_ABORTED;
    }
    // Cleared first, so the connection holds just this one server.
    c.servers.clear();
    c.server_add(server, static_cast<uint32_t>(port), static_cast<uint32_t>(mailbox->smtp_auth_type),
                 mailbox->smtp_auth_user, mailbox->smtp_auth_pass);
    c.socket.timeout_ms = k_smtp_timeout_ms;
    c.tls_mode = static_cast<uint32_t>(mailbox->outgoing_tls);
    // This must come before the smime_on test below, which has to see whether a signing
    // certificate was configured.
    if (mailbox->smime_used)
        smime_signer_set(*mailbox, c, link.impl->encrypt);
    if (link.impl->encrypt && !c.smime_on) {
        // Asked to be encrypted and nothing to sign with: encrypted all the
        // same, unsigned, or not sent at all; never sent in the clear.
        c.smime_configure(SMIME_FLAG_NO_SIGN | SMIME_FLAG_ENCRYPT_REQUIRED);
    }
    if (mailbox->dkim_used) {
        DKIM_Signer* dkim = c.dkim_enable(true);
        dkim->domain = mailbox->dkim_domain;
        dkim->selector = mailbox->dkim_selector;
        dkim->private_key = mailbox->dkim_key;
    }
    if (mailbox->dk_used) {
        DomainKeys_Signer* dk = c.domainkeys_enable(true);
        dk->domain = mailbox->dk_domain;
        dk->selector = mailbox->dk_selector;
        dk->private_key = mailbox->dk_key;
    }
    code = c.connect(nullptr, &error, nullptr, &message);
    // Stored on success as well, replacing whatever an earlier attempt left.
    mailbox->error_text = error;
    return code;
}

int mailbox_send_file(Mailbox* mailbox, const char* file_name)
{
    EmailClient& client = email_client();
    if (client.closing)
        return SEND_STOPPED;
    // mailbox_is_valid is tested first so that folders is read for a registered mailbox only. The
    // count must exceed 1 because the Outbox is folder 1, fetched below.
    if (!mailbox_is_valid(mailbox) || !client.running || session_shutting_down() ||
        mailbox->folders.count <= 1)
        return SEND_NOT_POSSIBLE;
    // Only the name's last component counts: a listed path to some other
    // folder still reads from the Outbox.
    const char* part = file_name;
    // Both kinds of slash separate: "a/b\c.eml" ends as "c.eml", and a name without any slash is
    // used whole.
    for (const char* p = file_name; *p; ++p)
        if (*p == '/' || *p == '\\')
            part = p + 1;
    const String path = path_join(mailbox->folders.at(1)->folder_absolute(), part);

    String text;
    const int read = mailbox->message_file_read(path.data, text);
    if (read != 0) {
        mailbox->error_text = String::from_format("Failed to load file \"%s\"\r\n%s", path.data, file_error_text(read));
        return SEND_READ_FAILED;
    }

    Email message;
    message.progress_callback = send_progress;
    message.from = raw_header_value(text, "From");
    recipients_add(text, "To", message);
    recipients_add(text, "CC", message);
    recipients_add(text, "BCC", message);
    message.transcript_on = true;
    const bool encrypt = raw_header_exists(text, "X-Ostrel-Encrypt");
    // Removed after recipients_add has read it: blind recipients still get the message, but the
    // text sent does not name them.
    raw_header_remove_all(text, "BCC");
    if (!raw_header_exists(text, "Message-ID"))
        message_id_add(text);
    const String to = raw_header_value(text, "To");
    const String message_id = raw_header_value(text, "Message-ID");
    // Set once the header edits are done, so the message carries the added Message-ID and no BCC.
    message.raw_mime_set(text, 1);

    SmtpLink link;
    SMTP_SSL_Connection& c = link.impl->connection;
    link.impl->encrypt = encrypt;
    const int code = mailbox_smtp_connect(mailbox, message, link);
    if (code != SMTP_OK) {
        // A copy, because error_with_transcript assigns to the same string the text comes from.
        const String error = mailbox->error_text;
        error_with_transcript(*mailbox, error, message);
        // Several SMTP codes fold into one result: a bad port or a missing server name, for
        // example, ends as SEND_CONNECT_FAILED.
        switch (code) {
        case SMTP_SERVER_NOT_FOUND:
            return SEND_SERVER_NOT_FOUND;
        case SMTP_AUTH_FAILED:
        case SMTP_BAD_CHALLENGE:
            return SEND_AUTH_FAILED;
        case SMTP_ABORTED:
            return SEND_STOPPED;
        default:
            return SEND_CONNECT_FAILED;
        }
    }
    const bool delivered = c.email_deliver(message, 0);
    // Closes the session for both outcomes, before the result is looked at.
    c.quit();
    if (!delivered) {
        error_with_transcript(*mailbox, message.error_brief, message);
        return message.aborted ? SEND_STOPPED : SEND_DELIVERY_FAILED;
    }
    // Reached for a delivered message only; failures return before any line is queued.
    GenericCommand job(UI_SENT_LINE);
    job.text = sent_line(to, message_id);
    ui_queue.put_taking(job);
    return SEND_OK;
}

} // namespace ostrel
