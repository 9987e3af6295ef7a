// Sending one message over an SMTP connection: RSET reuse or a new connect,
// MAIL FROM, one RCPT TO per envelope address (with DSN NOTIFY when the
// server offers it), DATA, the prepared text with its dot-stuffing, and the
// end-of-message line. Every failure leaves an error code with its texts on
// the message and says through the outcome word whether retrying can help.
//
// Envelope paths are checked as RFC 5321 paths before they go on the wire:
// the addresses often come from merged mass-mail data, and a CR or LF inside
// one would let that data write SMTP commands of its own.

#include "net/kx_smtp.h"

#include "core/string/kx_cstr.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_smime.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_ip_address.h"
#include "net/kx_mail_session.h"
#include "system/time/kx_ticks.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace kx {

namespace {

constexpr const char k_interrupted[] = "Interrupted by user";
// The largest piece of message text handed to one send: runs of lines go
// out together, so a message costs a few system calls (and TLS records)
// instead of one per line.
constexpr int k_send_chunk = 65536;

bool progress(Email& email, int position, const char* text)
{
    return email.progress_report(position, 0, 10000, 0, text);
}

bool fail(Email& email, int code, const char* detail, const char* brief)
{
    String text;
    text.set(detail, static_cast<int>(std::strlen(detail)));
    email.smtp_error_set(code, text, brief);
    return false;
}

bool fail_permanent(Email& email, DeliveryFlags* flags, int code, const char* detail, const char* brief)
{
    *flags |= DELIVER_PERMANENT;
    return fail(email, code, detail, brief);
}

void transcript_add(Email& email, const String& text)
{
    if (email.transcript_on)
        email.transcript.append(text);
}

void transcript_add(Email& email, const char* text)
{
    if (email.transcript_on)
        email.transcript.append_bytes(text, static_cast<int>(std::strlen(text)));
}

bool is_atext(unsigned char c)
{
    if (c >= 128) // UTF-8 addresses (RFC 6531)
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr && c != 0;
}

bool is_let_dig(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// RFC 5321 Local-part: Dot-string or Quoted-string.
bool local_part_valid(const char* p, int n)
{
    if (n <= 0)
        return false;
    if (p[0] == '"') {
        if (n < 2 || p[n - 1] != '"')
            return false;
        for (int i = 1; i < n - 1; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (c == '\\') {
                if (++i >= n - 1)
                    return false;
                const unsigned char q = static_cast<unsigned char>(p[i]);
                if (q < 32 || q == 127)
                    return false;
            } else if (c < 32 || c == 127 || c == '"') {
                return false;
            }
        }
        return true;
    }
    bool atom_empty = true;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '.') {
            if (atom_empty)
                return false;
            atom_empty = true;
        } else if (is_atext(c)) {
            atom_empty = false;
        } else {
            return false;
        }
    }
    return !atom_empty;
}

// RFC 5321 Domain or address-literal.
bool domain_part_valid(const char* p, int n)
{
    if (n <= 0 || n > 255)
        return false;
    if (p[0] == '[') {
        if (n < 3 || p[n - 1] != ']')
            return false;
        for (int i = 1; i < n - 1; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (c < 33 || c > 126 || c == '[' || c == ']' || c == '\\')
                return false;
        }
        return true;
    }
    int label = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || p[i] == '.') {
            if (label == 0 || p[i - 1] == '-')
                return false;
            label = 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (!is_let_dig(c) && !(c == '-' && label > 0) && c < 128)
            return false;
        if (++label > 63)
            return false;
    }
    return true;
}

// The ESMTP parameters after a MAIL FROM path: blank-separated
// keyword[=value] (RFC 5321 4.1.2).
bool mail_parameters_valid(const char* p, int n)
{
    int i = 0;
    while (i < n) {
        if (p[i] != ' ')
            return false;
        ++i;
        const int keyword = i;
        while (i < n && (is_let_dig(static_cast<unsigned char>(p[i])) || (p[i] == '-' && i > keyword)))
            ++i;
        if (i == keyword)
            return false;
        if (i < n && p[i] == '=') {
            const int value = ++i;
            while (i < n && p[i] != ' ') {
                const unsigned char c = static_cast<unsigned char>(p[i]);
                if (c < 33 || c > 126 || c == '=')
                    return false;
                ++i;
            }
            if (i == value)
                return false;
        }
    }
    return true;
}

// The path of a MAIL FROM or RCPT TO: "<" mailbox ">" ("<>" too when
// null_allowed), with no control byte, blank or second path anywhere.
bool path_valid(const char* p, int n, bool null_allowed)
{
    if (!mail_argument_is_safe(p, n))
        return false;
    if (n < 2 || p[0] != '<' || p[n - 1] != '>')
        return false;
    if (n == 2)
        return null_allowed;
    const char* mailbox = p + 1;
    const int m = n - 2;
    // The at sign that ends the local part lies outside its quotes.
    int at = -1;
    bool quoted = false;
    for (int i = 0; i < m; ++i) {
        if (mailbox[i] == '\\' && quoted) {
            ++i;
            continue;
        }
        if (mailbox[i] == '"')
            quoted = !quoted;
        else if (mailbox[i] == '@' && !quoted)
            at = i;
    }
    if (at <= 0 || quoted)
        return false;
    // The last unquoted at sign ends the local part; one inside an unquoted
    // local part fails its own check.
    return local_part_valid(mailbox, at) && domain_part_valid(mailbox + at + 1, m - at - 1);
}

// An address holding neither '<' nor '>' goes into angle brackets.
void path_enclose(String& address)
{
    if (!address.contains_char('<') && !address.contains_char('>'))
        address.enclose_chars('<', '>');
}

String server_host_text(const SMTP_Server* server)
{
    return server ? server->host : String();
}

} // namespace

bool smtp_path_is_valid(const String& path, bool null_allowed)
{
    return path_valid(path.data, path.length, null_allowed);
}

bool smtp_mail_from_is_valid(const String& argument)
{
    const int blank = argument.find_char(' ');
    if (blank < 0)
        return path_valid(argument.data, argument.length, true);
    return path_valid(argument.data, blank, true) &&
           mail_parameters_valid(argument.data + blank, argument.length - blank);
}

void SMTP_Connection::send_failure_record(int code, Email& email)
{
    if (socket.peer_closed()) {
        fail(email, code, "The connection was dropped or lost.", "Connection lost");
        return;
    }
    String detail;
    detail.set("Failed to send data to server. ", KX_ALL);
    detail.append(socket.error_report());
    email.smtp_error_set(code, detail, "Failed to send data");
}

bool SMTP_Connection::envelope_send(Email& email, Vector<String>& list, DeliveryFlags* flags)
{
    std::unordered_map<std::string, int> seen;
    if (list.count > 1)
        seen.reserve(static_cast<size_t>((list.count + 1) * 5 / 4));
    bool accepted_none = true;
    int processed = 0;
    int progress_sum = 0;
    const int entries = list.count;
    String address, notify, command_text, reply, detail;
    for (int i = 0; i < entries; ++i) {
        const String& entry = *list.at(i);
        address = email_address_of(entry);
        if (address.length > 0) {
            // The domain goes out in its ASCII form.
            const int at = address.find_char('@');
            String domain;
            domain.set(address.data + at + 1, at < 0 ? address.length : address.length - at - 1);
            if (at < 0)
                domain = address;
            bool high = false;
            for (int k = 0; k < domain.length && !high; ++k)
                high = static_cast<unsigned char>(domain.data[k]) >= 128;
            if (high && idn_to_ascii(domain)) {
                if (at < 0) {
                    address = domain;
                } else {
                    address.set_length(at + 1);
                    address.append(domain);
                }
            }
            path_enclose(address);
            if (!path_valid(address.data, address.length, false))
                address.clear();
        }
        if (address.length == 0) {
            // A recipient that cannot be sent to is that recipient's
            // failure, reported as a refused one is; passing over it would
            // report the message delivered while someone never got it.
            detail.set("Illegal recipient: ", KX_ALL);
            detail.append(entry);
            email.smtp_error_set(4583, detail, "Illegal recipient address");
            if (entries == 1 || !skip_refused_recipients) {
                *flags |= DELIVER_PERMANENT;
                return false;
            }
            email.refused_report.append(detail);
            email.refused_report.append_bytes("\r\n\r\n", 4);
            continue;
        }
        if (entries > 1) {
            String key = address;
            key.to_lower_ascii();
            const std::string k(key.data, static_cast<size_t>(key.length));
            auto it = seen.find(k);
            if (it != seen.end()) {
                email.recipient_flag_set(i, email.recipient_flag_get(it->second));
                continue;
            }
            seen.emplace(k, i);
        }
        notify.clear();
        if (email.dsn_mode != DSN_FAILURES && has_extension("DSN")) {
            if (email.dsn_mode == DSN_ALWAYS)
                notify.set(" NOTIFY=SUCCESS,FAILURE", KX_ALL);
            else if (email.dsn_mode == DSN_NEVER)
                notify.set(" NOTIFY=NEVER", KX_ALL);
        }
        int status;
        for (;;) {
            command_text.format("RCPT TO:%s%s\r\n", address.data, notify.length ? notify.data : "");
            transcript_add(email, ">");
            transcript_add(email, command_text);
            if (!send(command_text)) {
                send_failure_record(4585, email);
                return false;
            }
            status = reply_read(&reply);
            if (status >= 1 && status <= 399)
                break;
            if (status == -3) {
                detail = reply;
                if (detail.length > 0 && !detail.ends_with_any_of("\r\n"))
                    detail.append_bytes("\r\n", 2);
                detail.append_format("Failed to receive response to RCPT command:\r\n>%s", command_text.data);
                email.smtp_error_set(4592, detail, "Failed to receive response to RCPT command");
                return false;
            }
            if (status == -1) {
                detail.format("Timeout waiting for response to RCPT command (%d seconds):\r\n>%s",
                              static_cast<int>(socket.timeout_ms / 1000), command_text.data);
                email.smtp_error_set(4591, detail, "Timeout on RCPT command");
                return false;
            }
            email.transcript_append(reply);
            // A server that does not take NOTIFY gets the address alone.
            if (notify.length > 0 && (status == 555 || (status >= 500 && status <= 504))) {
                notify.clear();
                continue;
            }
            break;
        }
        if (status >= 1 && status <= 399) {
            email.recipient_flag_set(i, 1);
            accepted_none = false;
        } else {
            detail.set("Server refused recipient ", KX_ALL);
            detail.append(entry);
            detail.append_bytes(":\r\n", 3);
            detail.append(reply);
            email.smtp_error_set(4590, detail, "Server refused recipient");
            email.smtp_reply_set(status, reply);
            if (status == 503) {
                *flags |= DELIVER_RECONNECT;
                quit();
                return false;
            }
            if (status < 500)
                return false;
            if (!skip_refused_recipients) {
                *flags |= DELIVER_PERMANENT;
                return false;
            }
            if (socket.peer_closed()) {
                transcript_add(email, "The server dropped the connection.\r\n");
                *flags |= DELIVER_PERMANENT;
                return false;
            }
            email.refused_report.append(detail);
            email.refused_report.append_bytes("\r\n\r\n", 4);
        }
        email.transcript_append(reply);
        progress_sum += 1400;
        ++processed;
        if (progress(email, 400 + progress_sum / entries, nullptr))
            return fail_permanent(email, flags, 4595, k_interrupted, nullptr);
    }
    if (processed == 0)
        return fail_permanent(email, flags, 4597, "No valid recipients.", nullptr);
    if (accepted_none)
        return fail_permanent(email, flags, 4598, "All recipients were rejected.", nullptr);
    return true;
}

namespace {

// Leading "X-QMDR-" lines are the mail merge's own notes.
void qmdr_lines_remove(String& text)
{
    int p = 0;
    while (p < text.length && text.length - p >= 7 && cstr_starts_with_i(text.data + p, "X-QMDR-")) {
        const int lf = text.find_char('\n', p);
        p = lf < 0 ? text.length : lf + 1;
    }
    if (p > 0)
        text.remove_first(p);
}

// The From header's "<user>" placeholder stands for the login address.
void user_placeholder_replace(String& text, const SMTP_Server* server)
{
    int start = 0;
    int end = 0;
    if (!server || !raw_header_find(text, "From", start, end))
        return;
    const int at = text.find("<user>", start);
    if (at < 0 || at >= end)
        return;
    const String login = server->login_address();
    for (int p = at; (p = text.find("<user>", p)) >= 0; p += login.length)
        text.replace(p, 6, login.data, login.length);
}

void message_id_placeholder_replace(String& text, const String& host)
{
    int start = 0;
    int end = 0;
    if (host.length == 0 || !raw_header_find(text, "Message-ID", start, end))
        return;
    const int at = text.find(message_id_placeholder_domain, start);
    if (at < 0 || at + static_cast<int>(std::strlen(message_id_placeholder_domain)) > end)
        return;
    text.replace(at, static_cast<int>(std::strlen(message_id_placeholder_domain)), host.data, host.length);
}

} // namespace

bool SMTP_Connection::transfer(Email& email, DeliveryFlags* flags)
{
    DeliveryFlags own_flags = 0;
    if (!flags)
        flags = &own_flags;
    email.aborted = false;
    email.bytes_sent = 0;
    email.recipient_flags.clear();
    email.refused_report.clear();
    email.smime_status = 0;
    if (!email.mime_get())
        return false;

    // A connection left open by the last message is reused after RSET.
    bool recycled = false;
    const bool both_ways = (socket.state & (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND)) ==
                           (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND);
    if (recyclable && socket.handle >= 0 && both_ways && !direct_attempt) {
        if (progress(email, 200, "Recycling connection"))
            return fail_permanent(email, flags, 4540, k_interrupted, nullptr);
        if (!send_text("RSET\r\n")) {
            quit();
            transcript_add(email, ">Connection was open but could not be recycled.\r\n");
        } else {
            String reply;
            const int status = reply_read(&reply);
            if (status == 250) {
                if (email.transcript_on)
                    email.transcript.append_format(">RSET\r\n%s\r\n", reply.data ? reply.data : "");
                recycled = true;
            } else {
                if (email.transcript_on)
                    email.transcript.append_format(">Failed to recycle connection (%d)\r\n%s\r\n", status,
                                                   reply.data ? reply.data : "");
                quit();
            }
        }
    }

    SMTP_Server* server = server_current();
    if (!recycled) {
        if (socket.handle >= 0)
            quit();
        if (!server)
            return fail_permanent(email, flags, 4541, "No SMTP Server defined.", nullptr);
        email.server_name = server->host;
        String text;
        text.set("Connecting to ", KX_ALL);
        text.append(server->host);
        if (progress(email, 200, text.data))
            return fail_permanent(email, flags, 4540, k_interrupted, nullptr);
        text.prepend_format(">");
        if (direct_attempt)
            text.append_bytes(" for direct delivery", 20);
        const int mark = email.transcript.length;
        String log, greeting;
        const int result = connect(server, &log, &greeting, &email);
        email.local_address = local_address.to_value();
        email.server_address = server_address.to_value();
        if (email.transcript_on) {
            if (!server_address.is_null() && !is_ipv4_text(server->host.data ? server->host.data : "", false)) {
                String address;
                server_address.to_text(address);
                text.append_format(" (%s)", address.data);
            }
            text.append_bytes("\r\n", 2);
            email.transcript.replace(mark, 0, text.data, text.length);
            email.transcript.append(log);
        }
        if (result != 0) {
            email.smtp_error_set(result, log, smtp_result_text(result));
            email.last_reply_text = greeting;
            if (!direct_attempt) {
                const bool single = servers.count <= 1;
                switch (result) {
                case 3000:
                case 3006:
                    *flags |= DELIVER_PERMANENT;
                    break;
                case 3003:
                    if (mark == 0)
                        email.transcript.clear();
                    if (single)
                        *flags |= DELIVER_PERMANENT;
                    break;
                case 3001:
                case 3002:
                case 3004:
                case 3005:
                case 3009:
                case 3010:
                case 3017:
                    if (single)
                        *flags |= DELIVER_PERMANENT;
                    break;
                default:
                    break;
                }
            }
            return false;
        }
    }

    // MAIL FROM.
    {
        String text;
        text.set("Sending ", KX_ALL);
        String first = first_recipient;
        if (first.length == 0 && email.recipients.count > 0)
            first = *email.recipients.at(0);
        text.append(email_address_of(first));
        if (progress(email, 700, text.data))
            return fail_permanent(email, flags, 4552, k_interrupted, nullptr);
    }
    recyclable = true;

    String sender = envelope_sender;
    if (sender.length == 0)
        sender = email.envelope_sender_text();
    String address;
    if (sender.equals_cstr("<user>")) {
        if (server)
            address = server->login_address();
        if (!is_bare_email_address(address))
            address = email_address_of(email.from);
    } else if (sender.contains_char('=') && !sender.contains_cstr("=?", true)) {
        // A path followed by MAIL FROM parameters, or an address that the
        // parser would not keep whole: used as it stands once it passes the
        // path check below.
        address = sender;
        address.trim_left();
        address.trim_right();
    } else {
        address = email_address_of(sender);
    }
    if (address.length > 0) {
        const int blank = address.find_char(' ');
        if (blank < 0) {
            path_enclose(address);
        } else if (address.data[0] != '<') {
            String path;
            path.set(address.data, blank);
            path_enclose(path);
            path.append_bytes(address.data + blank, address.length - blank);
            address = path;
        }
    }
    if (address.length == 0 || !smtp_mail_from_is_valid(address) || address.equals_cstr("<>")) {
        String detail;
        detail.set("The sender's email address is not legal:\r\n", KX_ALL);
        detail.append(sender);
        email.smtp_error_set(4565, detail, "Illegal sender address");
        *flags |= DELIVER_PERMANENT;
        return false;
    }
    String command_text, reply, detail;
    command_text.format("MAIL FROM:%s\r\n", address.data);
    transcript_add(email, ">");
    transcript_add(email, command_text);
    if (!send(command_text)) {
        send_failure_record(4567, email);
        return false;
    }
    int status = reply_read(&reply);
    if (status >= 1 && status <= 399) {
        email.transcript_append(reply);
    } else {
        if (status == -3) {
            detail = reply;
            detail.append_format("Failed to receive response to command:%s", command_text.data);
            email.smtp_error_set(4572, detail, nullptr);
        } else if (status == -1) {
            detail.format("Timeout waiting for response to command:%s", command_text.data);
            email.smtp_error_set(4571, detail, nullptr);
        } else {
            detail.format("Illegal response to the sender(%d):\r\n%s", status, reply.data ? reply.data : "");
            email.smtp_error_set(4570, detail, "Server refused the sender");
            email.smtp_reply_set(status, reply);
            email.transcript_append(reply);
        }
        if (status >= 500 && status <= 599)
            *flags |= DELIVER_PERMANENT;
        return false;
    }

    // The envelope: the recipient list, then Cc (unless left out) and Bcc.
    Vector<String>& list = recipients ? *recipients : email.recipients;
    const int n = list.count;
    email.copy_recipients_collect(list);
    const bool ok = envelope_send(email, list, flags);
    list.truncate(n);
    if (!ok)
        return false;

    // DATA.
    command_text.set("DATA\r\n", KX_ALL);
    transcript_add(email, ">DATA\r\n");
    if (!send(command_text)) {
        send_failure_record(4600, email);
        return false;
    }
    status = reply_read(&reply);
    if (status != 250 && status != 354) {
        if (status == -3) {
            detail = reply;
            detail.append_cstr("Failed to receive response to DATA command");
            email.smtp_error_set(4612, detail, "Failed to receive response to DATA command");
        } else if (status == -1) {
            fail(email, 4611, "Timeout waiting for response to DATA command", nullptr);
        } else {
            detail.format("Invalid response to DATA (%d):\r\n%s", status, reply.data ? reply.data : "");
            email.smtp_error_set(4610, detail, reply.length ? reply.data : "No response to DATA command");
            email.smtp_reply_set(status, reply);
            email.transcript_append(reply);
        }
        return false;
    }
    email.transcript_append(reply);
    if (progress(email, 1900, nullptr))
        return fail_permanent(email, flags, 4613, k_interrupted, nullptr);

    // The text, prepared in the message's own buffer.
    const uint32_t prepare_start = tick_count();
    String& text = email.mime;
    // The merge's notes never leave, and a signature must not cover them,
    // so they go before anything is signed.
    qmdr_lines_remove(text);
    // A blind copy's address must not travel with the message; old
    // signatures are made afresh for this attempt.
    raw_headers_remove(text, "BCC", "DomainKey-Signature", "DKIM-Signature", nullptr);
    user_placeholder_replace(text, server);
    message_id_placeholder_replace(text, server_host_text(server));
    if (smime_on) {
        // Encrypted for the whole envelope: the header no longer names the
        // blind copies, whose readers must be able to open it too.
        Vector<String> envelope;
        list.truncate(n);
        email.copy_recipients_collect(list);
        for (int i = 0; i < list.count; ++i) {
            String address = email_address_of(*list.at(i));
            address.to_lower_ascii();
            if (address.length > 0)
                envelope.add(address);
        }
        list.truncate(n);
        String out;
        const uint32_t code =
            smime_build(out, smime_signer_name, text, smime_options, smime_signing_store, smime_recipient_store,
                        smime_signer_name.length == 0 ? smime_signer : nullptr, &envelope);
        const bool may_ignore = (smime_options & 0x2) != 0;
        if (code == 0) {
            if (out.length > 0)
                text.take(out);
        } else if (code == SMIME_NO_RECIPIENT_CERTIFICATE && !may_ignore) {
            if (smime_options & 0x8)
                email.transcript.clear();
            transcript_add(email,
                           "S/MIME cannot encrypt the email because the recipient's certificate is not installed.\r\n");
            if (out.length > 0 && !(smime_options & 0x1))
                text.take(out);
        } else if (email.transcript_on) {
            email.transcript.append_format("S/MIME failed, code %d: %s\r\n", static_cast<int>(code),
                                           smime_status_text(code));
        }
        email.smime_status = code;
        if (code != 0 && !may_ignore && (smime_options & 0x8))
            return fail_permanent(email, flags, 4614, "Unable to perform S/MIME encryption.", nullptr);
    }
    text.crlf_normalize();
    if (text.length < 2 || text.data[text.length - 2] != '\r' || text.data[text.length - 1] != '\n')
        text.append_bytes("\r\n", 2);
    sign(email, text);

    // The lines, dot-stuffed, gathered into blocks of about k_send_chunk
    // bytes; the last block carries the end-of-message line. Small sends
    // would meet Nagle's algorithm and the peer's delayed ACK, which costs
    // tens of milliseconds a message.
    uint32_t last_report = tick_count() - 100;
    int line_number = 0;
    String block;
    block.reserve(k_send_chunk + 1024);
    for (int p = 0; p < text.length; ++line_number) {
        const int lf = text.find_char('\n', p);
        const int next = lf < 0 ? text.length : lf + 1;
        if ((line_number & 63) == 0 && ticks_since(last_report) >= 100) {
            last_report = tick_count();
            const int position = 2000 + static_cast<int>(static_cast<int64_t>(p) * 7600 / text.length);
            if (progress(email, position, nullptr))
                return fail_permanent(email, flags, 4622, k_interrupted, nullptr);
        }
        if (text.data[p] == '.')
            block.append_bytes(".", 1);
        block.append_bytes(text.data + p, next - p);
        if (block.length >= k_send_chunk) {
            if (!send(block)) {
                send_failure_record(4625, email);
                return false;
            }
            block.clear();
        }
        p = next;
    }

    if (*flags & DELIVER_NO_TERMINATOR) {
        if (block.length > 0 && !send(block)) {
            send_failure_record(4625, email);
            return false;
        }
    } else {
        String first = first_recipient;
        if (first.length == 0 && email.recipients.count > 0)
            first = *email.recipients.at(0);
        String stage;
        stage.set("Finishing with ", KX_ALL);
        stage.append(email_address_of(first));
        if (progress(email, 9700, stage.data))
            return fail_permanent(email, flags, 4632, k_interrupted, nullptr);
        const bool text_left = block.length > 0;
        block.append_bytes(".\r\n", 3);
        if (!send(block)) {
            send_failure_record(text_left ? 4625 : 4630, email);
            return false;
        }
        status = reply_read(&reply);
        email.transcript_append(reply);
        if (status == -3) {
            detail = reply;
            if (detail.length > 0 && !detail.ends_with_any_of("\r\n"))
                detail.append_bytes("\r\n", 2);
            detail.append_cstr("Failed to receive response to end-of-message");
            email.smtp_error_set(4636, detail, "Failed to receive response to end-of-message");
            return false;
        }
        if (status == -1) {
            detail.format("Timeout waiting for response to end-of-message (%d seconds)",
                          static_cast<int>(socket.timeout_ms / 1000));
            email.smtp_error_set(4635, detail, "Timeout on end-of-message");
            return false;
        }
        if (status < 1 || status > 399) {
            detail.format("Invalid response to end-of-message(%d):\r\n%s", status, reply.data ? reply.data : "");
            email.smtp_error_set(4640, detail, "Server refused the email content");
            email.smtp_reply_set(status, reply);
            if (status >= 500 && status <= 599)
                *flags |= DELIVER_PERMANENT;
            return false;
        }
    }
    email.data_time_ms = ticks_since(prepare_start) + 1;
    email.bytes_sent = static_cast<uint32_t>(text.length);
    progress(email, 10000, "");
    return true;
}

} // namespace kx
