// The built-ins that talk to servers or steer the delivery of the message
// being merged: a separate e-mail sent through the mailing's SMTP
// settings, the SMTP server of the current recipient, the delayed-send
// time, a POP3/IMAP mailbox count and HTTP GET/POST.
//
// What they reach comes only from the framework's clients: TLS is always
// verified against the trust store and the server's name, POP3 and IMAP
// take STLS/STARTTLS when the server offers it, and HTTP follows at most
// ten redirects, never from https down to http. A body larger than a
// template text may be is not read at all.

#include "qmerge/qmerge_handlers.h"

#include "core/time/kx_date.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"
#include "net/kx_http.h"
#include "net/kx_http_request.h"
#include "net/kx_imap_session.h"
#include "net/kx_ip_address.h"
#include "net/kx_pop3_session.h"
#include "net/kx_smtp_ssl.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel::QMerge {

using namespace kx;

namespace {

// A parameter past the end reads as a shared null value, which lets the built-ins treat trailing
// parameters as optional. i must not be negative.
const Var& net_arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

std::string net_text(const Vector<Var>& args, int i)
{
    // The text is held in a local so that its data outlives the copy. Copying by length keeps zero
    // bytes, which attachment data may contain.
    const String s = net_arg(args, i).as_string();
    return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

String net_string(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// The url without blanks at its ends and without enclosing double quotes.
std::string net_url(const Vector<Var>& args)
{
    std::string url = net_text(args, 0);
    const char* blanks = " \t\r\n";
    const size_t first = url.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    url = url.substr(first, url.find_last_not_of(blanks) - first + 1);
    // The size test keeps a lone '"' from counting as both the opening and the closing quote.
    // Blanks inside the quotes stay, as the trimming is done before.
    if (url.size() >= 2 && url.front() == '"' && url.back() == '"')
        url = url.substr(1, url.size() - 2);
    return url;
}

// One request; the body, or empty when the request failed. A body larger
// than a template text may be is refused while it arrives and reported as
// the interpreter's size limit.
int net_request(QMergeInterpreter& interp, uint32_t flags, const std::string& url, const std::string& extra,
                Var& result)
{
    HttpsConnection connection;
    // The limit must be set before the request, because it is applied while the body arrives.
    connection.body_limit = interp.limits.text_bytes;
    const uint32_t rotation = interp.host ? interp.host->rotation_next() : 0;
    // A rotation value of 0 leaves the local address unset. Otherwise it packs four octets, the
    // first in the highest byte: 0x01020304 binds to 1, 2, 3, 4 in that order.
    if (rotation != 0)
        connection.bind_address = IP_Address(static_cast<int>(rotation >> 24), static_cast<int>((rotation >> 16) & 255),
                                             static_cast<int>((rotation >> 8) & 255), static_cast<int>(rotation & 255));
    String body;
    const int code = connection.request(net_string(url), &body, flags, extra.empty() ? nullptr : extra.c_str(), nullptr);
    // This pair of codes is how a body past the limit shows up, and it is the only failure that
    // becomes an interpreter error. The others end in an empty text below.
    if (code == HTTP_ERROR_SOCKET_READ && connection.last_error == 10055)
        return interp.error(0, "Size limit reached: a text grew beyond %d bytes.", interp.limits.text_bytes);
    // Only status 200 hands its body on. The page sent with a 404, or the part received before a
    // failure, is dropped so that the template does not merge it as content.
    if (code != 200)
        body.clear();
    result.set_string(body);
    return 0;
}

// A header line of the form "Name: value", or a folded continuation of the
// line before it.
bool net_header_lines_valid(const std::string& text)
{
    size_t at = 0;
    bool first = true;
    // The bound is inclusive, so the line after a final line break is examined too. An empty line
    // has no colon and fails, because it would end the header block and turn what follows into
    // body text. A caller must therefore strip trailing line breaks first, as email_send does; an
    // empty text fails as well.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the CR directly before the LF was taken off. Another one inside the line could be
        // read as a line break further on, so the text is refused.
        if (line.find('\r') != std::string::npos)
            return false;
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (first)
                return false;
        } else {
            // The first colon ends the name, so the value may hold more of them. The name must be
            // non-empty and made of characters 33 to 126, which leaves out blanks: "Subject : x"
            // fails at the blank.
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0)
                return false;
            for (size_t i = 0; i < colon; ++i) {
                const unsigned char c = static_cast<unsigned char>(line[i]);
                if (c < 33 || c > 126)
                    return false;
            }
        }
        first = false;
        at = end + 1;
    }
    return true;
}

bool net_attachment_name_legal(const std::string& name)
{
    if (name.find_first_not_of(" \t") == std::string::npos)
        return false;
    // The zero byte needs a search of its own, since it would end the list of characters in the
    // first one.
    return name.find_first_of("\\/\"<>|*?:;\r\n") == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

int email_send(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    // Set first, so that each early return below with 0 answers false. A missing mail session, no
    // recipients or a failed delivery leave the merge running with a note in the log; only
    // malformed headers or attachment names stop it as an error.
    result.set_bool(0);
    if (!interp.host || !interp.host->mailing_active()) {
        interp.log.write(">email_send() failed: no mail session\r\n");
        return 0;
    }
    const String to = net_arg(args, 1).as_string();
    Vector<String> recipients;
    address_list_parse(to, recipients, 17);
    if (recipients.count == 0) {
        interp.log.write(">email_send() failed: no recipients\r\n");
        return 0;
    }
    Email email;
    email.from = net_arg(args, 0).as_string();
    email.to = to;
    email.recipients_add(recipients);
    email.text = net_arg(args, 2).as_string();
    if (args.count > 3) {
        std::string headers = net_text(args, 3);
        while (!headers.empty() && (headers.back() == '\r' || headers.back() == '\n'))
            headers.pop_back();
        if (!headers.empty()) {
            if (!net_header_lines_valid(headers))
                return interp.error(0, "email_send() has illegal header syntax\r\n\r\n%s", headers.c_str());
            email.extra_headers = net_string(headers);
        }
    }
    for (int i = 4; i < args.count; ++i) {
        const std::string whole = net_text(args, i);
        // Each parameter from the fifth on is a name, a line break and the data: "a.txt\r\nHello"
        // gives the name "a.txt" and the data "Hello". Without a line break the whole text is the
        // name and the data is empty.
        size_t line_end = whole.find('\n');
        std::string name = whole.substr(0, line_end);
        size_t data_start = line_end == std::string::npos ? whole.size() : line_end + 1;
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (!net_attachment_name_legal(name))
            return interp.error(0, "email_send(): the attachment filename \"%s\" is not legal syntax.", name.c_str());
        ConstructedAttachment attachment;
        attachment.name = net_string(name);
        attachment.data = net_string(whole.substr(data_start));
        email.constructed_attachments.add(attachment);
    }
    SMTP_SSL_Connection connection;
    // The connection is new and takes the mailing's settings here, so this has to come before the
    // delivery.
    if (!interp.host->smtp_configure(connection, email)) {
        interp.log.write(">email_send() failed: no mail session\r\n");
        return 0;
    }
    const bool delivered = connection.email_deliver(email, 0);
    result.set_bool(delivered ? 1 : 0);
    if (!delivered) {
        interp.log.write(">email_send() failed:\r\n");
        interp.log.write_string(email.error_brief);
        if (email.error_transcript.length != 0) {
            interp.log.write("\r\n");
            interp.log.write_string(email.error_transcript);
        }
        interp.log.write("\r\n");
    }
    return 0;
}

int smtp_select(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    // Outside a mailing this is an error, while the two send_delay built-ins below do nothing in
    // that case.
    if (!interp.host || !interp.host->mailing_active())
        return interp.error(0, "smtp_select() requires a mass mailing.");
    const String server = net_arg(args, 0).as_string();
    if (server.length == 0)
        return 0;
    // An unknown server stops the merge before the host is asked to switch, so a mistyped name
    // cannot be passed on to the message.
    if (!interp.host->smtp_server_exists(server))
        return interp.error(0, "smtp_select(): the server \"%s\" is not present in the SMTP Server Table.",
                            server.data ? server.data : "");
    if (!interp.host->message_server_set(server))
        return 0;
    String address;
    // The wide recipient is encoded to 8-bit header text for the log and then reduced to its
    // address. The host's choice is already made at this point, so an empty address only skips the
    // log entry.
    rfc2047_encode(interp.recipient_wide, address);
    email_address_reduce(address);
    if (address.length == 0)
        return 0;
    interp.log.end_line();
    interp.log.write_string(address);
    interp.log.write(": selected ");
    interp.log.write_string(server);
    interp.log.write("\r\n");
    return 0;
}

int send_delay_utc(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    if (interp.host && interp.host->mailing_active())
        interp.host->message_send_time_set(net_arg(args, 0).as_datetime());
    return 0;
}

int send_delay_local(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    if (!interp.host || !interp.host->mailing_active())
        return 0;
    // The host is given UTC by both built-ins, so the local time is converted before it is handed
    // over.
    DateTime when = net_arg(args, 0).as_datetime();
    when.local_to_utc();
    interp.host->message_send_time_set(when);
    return 0;
}

int mailbox_count(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String server = net_arg(args, 0).as_string();
    const String user = net_arg(args, 1).as_string();
    const String password = net_arg(args, 2).as_string();
    int port = 0;
    const std::string server_text = net_text(args, 0);
    // The port is read after the last ':' of the server text: "host:993" gives 993. Ports 143 and
    // 993 are the standard IMAP ones; any other, or none, which leaves 0, means POP3. The server
    // text itself is passed on with its port.
    const size_t colon = server_text.rfind(':');
    if (colon != std::string::npos)
        port = std::atoi(server_text.c_str() + colon + 1);
    const int32_t count = port == 143 || port == 993 ? imap_mailbox_count(server, user, password)
                                                     : pop3_mailbox_count(server, user, password);
    result.set_int(count);
    return 0;
}

int http_fetch(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    // The caller's lines, each ended by CR LF; an empty line would end the
    // request's header early, so none is passed on.
    const std::string given = args.count > 1 ? net_text(args, 1) : std::string();
    std::string extra;
    size_t at = 0;
    while (at < given.size()) {
        // CR and LF each end a piece, so the gap between the two is an empty piece and is skipped
        // like a blank line. "A: 1\r\n\r\nB: 2" becomes "A: 1\r\nB: 2\r\n".
        size_t end = given.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = given.size();
        if (end > at)
            extra += given.substr(at, end - at) + "\r\n";
        at = end + 1;
    }
    return net_request(interp, 0, net_url(args), extra, result);
}

int http_post(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    // The URL and then pairs of name and value make an odd count. A count of 0 is even and is
    // refused here too, so a URL is present below.
    if (args.count % 2 == 0)
        return interp.error(0, "http_post(): the number of parameters must be odd.");
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(args.count));
    for (int i = 1; i < args.count; ++i)
        texts.push_back(net_text(args, i));
    // The pointers are taken only once texts is complete and must not outlive it: a string added
    // later could move the others and leave pointers to old storage. Each name or value ends at
    // its first zero byte.
    std::vector<const char*> pairs;
    for (const std::string& t : texts)
        pairs.push_back(t.c_str());
    // The list is passed without a count, so null marks its end; two of them fill both the name
    // and the value place of a closing pair.
    pairs.push_back(nullptr);
    pairs.push_back(nullptr);
    String form;
    http_form_data_list(&form, pairs.data());
    // For a POST the extra text carries the encoded form, where http_fetch uses the same parameter
    // for header lines.
    std::string extra = form.data ? std::string(form.data, static_cast<size_t>(form.length)) : std::string();
    return net_request(interp, HTTP_POST, net_url(args), extra, result);
}

} // namespace ostrel::QMerge
