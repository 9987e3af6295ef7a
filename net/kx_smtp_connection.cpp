// The SMTP connection: server records, result texts, commands and replies,
// connecting (look-up, socket, greeting, EHLO/HELO, TLS, login) and QUIT.

#include "net/kx_smtp.h"

#include "core/string/kx_secure_clear.h"
#include "message/kx_email.h"
#include "message/kx_smime.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_mail_session.h"
#include "net/kx_public_address.h"
#include "platform/net/pf_socket.h"
#include "platform/time/pf_time.h"
#include "system/time/kx_ticks.h"

#include <cstdio>

namespace kx {

const char HELO_FALLBACK_DOMAIN[] = "no-valid-domain.invalid";

namespace {

const char* const k_blanks = " \t\r\n";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_blank_or_break(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A String's text for printf and C-string calls ("" for an empty one).
const char* cs(const String& s) { return s.data ? s.data : ""; }

// Where the line after the one starting at `at` starts (after LF, LF CR, CR
// or CR LF); text.length when the line has no break.
int next_line_start(const String& text, int at)
{
    for (int i = at; i < text.length; ++i) {
        const char c = text.data[i];
        if (c != '\r' && c != '\n')
            continue;
        if (i + 1 < text.length) {
            const char d = text.data[i + 1];
            if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r'))
                return i + 2;
        }
        return i + 1;
    }
    return text.length;
}

// Gives a socket a shorter time-out for one call and restores it after.
class TimeoutScope {
public:
    TimeoutScope(Socket& s, uint32_t ms) : socket_(s), saved_(s.timeout_ms) { s.timeout_ms = ms; }
    ~TimeoutScope() { socket_.timeout_ms = saved_; }
    TimeoutScope(const TimeoutScope&) = delete;
    TimeoutScope& operator=(const TimeoutScope&) = delete;

private:
    Socket& socket_;
    uint32_t saved_;
};

void log_add(String* log, const char* text)
{
    if (log)
        log->append_cstr(text);
}

void trim_blanks(String& text)
{
    text.trim_left_of(k_blanks);
    text.trim_right_of(k_blanks);
}

} // namespace

// --- Result codes -----------------------------------------------------------

const char* smtp_result_text(int32_t code)
{
    switch (code) {
    case SMTP_NO_SERVERS: return "No SMTP servers have been specified.";
    case SMTP_BAD_PORT: return "The port number is invalid.";
    case SMTP_NO_SERVER_NAME: return "No name was specified for the SMTP server.";
    case SMTP_SERVER_NOT_FOUND: return "The SMTP server could not be located.";
    case SMTP_POP3_NOT_FOUND: return "The POP3 server could not be located.";
    case SMTP_POP3_LOGIN_FAILED: return "The POP3 login failed.";
    case SMTP_SOCKET_CREATE_FAILED: return "The socket could not be created.";
    case SMTP_CONNECT_FAILED: return "The SMTP server could not be connected to.";
    case SMTP_TIMEOUT: return "A timeout occurred waiting for a response from the SMTP server.";
    case SMTP_BAD_GREETING: return "The SMTP server's greeting was invalid.";
    case SMTP_AUTH_FAILED: return "SMTP authentication failed.";
    case SMTP_ABORTED: return "Operation aborted.";
    case SMTP_STARTTLS_FAILED: return "Encryption with STARTTLS failed.";
    case SMTP_RELAY_REFUSED: return "The server refuses to relay email without a user name and password.";
    case SMTP_RECEIVE_FAILED: return "Failed to read from socket.";
    case SMTP_SEND_FAILED: return "Failed to send command.";
    case SMTP_BAD_CHALLENGE: return "The authentication challenge is not valid syntax.";
    default: return "Success";
    }
}

int32_t smtp_reply_status(int32_t status)
{
    switch (status) {
    case SMTP_REPLY_RECEIVE_FAILED: return SMTP_RECEIVE_FAILED;
    case SMTP_REPLY_SEND_FAILED: return SMTP_SEND_FAILED;
    case SMTP_REPLY_TIMEOUT: return SMTP_TIMEOUT;
    default: return SMTP_OK;
    }
}

bool smtp_result_ends_auth(int32_t code)
{
    return code == SMTP_OK || code == SMTP_TIMEOUT || code == SMTP_RECEIVE_FAILED || code == SMTP_SEND_FAILED;
}

bool code_outside_1_to_4(int32_t code) { return code < 1 || code > 4; }

// --- SMTP_Server ------------------------------------------------------------

void SMTP_Server::set(const String& host_name, uint32_t port_number, uint32_t authenticate_value,
                      const String& user_name, const String& password_text)
{
    host = host_name;
    trim_blanks(host);
    port = port_number;
    authenticate = authenticate_value;
    user = user_name;
    trim_blanks(user);
    password = password_text;
    pop3_host.clear();
    pop3_port = 110;
    spare_a = 0;
    spare_b = 0;
}

int SMTP_Server::host_set(const String& text)
{
    host = text;
    trim_blanks(host);
    return host.length;
}

int SMTP_Server::user_set(const String& text)
{
    user = text;
    trim_blanks(user);
    return user.length;
}

int SMTP_Server::password_set(const String& text)
{
    password = text;
    return password.length;
}

String SMTP_Server::login_address() const
{
    if (user.find_char('@') >= 0)
        return user;
    return account_key();
}

String SMTP_Server::account_key() const
{
    String out = user;
    out.append_cstr("@");
    out.append(host);
    return out;
}

// --- SMTP_Connection: life and settings -------------------------------------

SMTP_Connection::SMTP_Connection() { socket.timeout_ms = SMTP_TIMEOUT_DEFAULT_MS; }

SMTP_Connection::~SMTP_Connection()
{
    if (smime_signing_store_owned)
        delete smime_signing_store;
    if (smime_recipient_store_owned)
        delete smime_recipient_store;
    if (smime_signer_owned)
        delete smime_signer;
    resolver.close();
    socket.close();
}

SMTP_Connection* SMTP_Connection::clone() const
{
    auto* copy = new SMTP_Connection;
    copy->settings_copy(*this);
    return copy;
}

void SMTP_Connection::sign(Email&, String&) {}

void SMTP_Connection::tls_shutdown() {}

void SMTP_Connection::tls_free() {}

int32_t SMTP_Connection::tls_start(String*, int, const String&, Email*) { return SMTP_OK; }

bool SMTP_Connection::tls_active() const { return false; }

int32_t SMTP_Connection::receive(String& dest, String* log)
{
    const int n = socket.receive_string(dest, SMTP_RECEIVE_CHUNK, RECEIVE_APPEND);
    if (n <= 0 && log && socket.last_error != 0)
        log->append_format(">Socket error code %d: %s\r\n", socket.last_error,
                           cs(winsock_error_text(socket.last_error)));
    return n;
}

bool SMTP_Connection::send(const String& text) { return text.length > 0 && socket.send(text.data, text.length); }

bool SMTP_Connection::send_text(const char* text) { return text && socket.send(text, SEND_ZERO_TERMINATED); }

void SMTP_Connection::server_add(const String& host, uint32_t port, uint32_t authenticate, const String& user,
                                 const String& password)
{
    servers.add_new()->set(host, port, authenticate, user, password);
}

SMTP_Server* SMTP_Connection::server_current()
{
    if (servers.count == 0)
        return nullptr;
    if (server_index < 0 || server_index >= servers.count)
        server_index = 0;
    return servers.at(server_index);
}

bool SMTP_Connection::server_keep_only(const String& name)
{
    for (int i = 0; i < servers.count; ++i) {
        if (!servers.at(i)->host.equals_i(name))
            continue;
        SMTP_Server keep = *servers.at(i);
        servers.clear();
        servers.add(keep);
        server_index = 0;
        return true;
    }
    return false;
}

void SMTP_Connection::settings_copy(const SMTP_Connection& other)
{
    immediate_retries = other.immediate_retries;
    direct_retries = other.direct_retries;
    skip_refused_recipients = other.skip_refused_recipients;
    helo_domain = other.helo_domain;
    adapter_address = other.adapter_address;
    servers.clear();
    for (int i = 0; i < other.servers.count; ++i)
        servers.add(*other.servers.at(i));
    socket.timeout_ms = other.socket.timeout_ms;
    caller_value = other.caller_value;
    plain_auth_without_tls = other.plain_auth_without_tls;
    resolver.port = other.resolver.port;
    resolver.set_servers(other.resolver.servers);
    resolver.timeout_ms = other.resolver.timeout_ms;
    server_index = 0;
    direct_attempt = false;
    dns_time_ms = 0;
}

void SMTP_Connection::copy_from(const SMTP_Connection& other)
{
    if (this == &other)
        return;
    settings_copy(other);
    sender_domain = other.sender_domain;
    server_index = other.server_index;
    server_address = other.server_address;
    extensions = other.extensions;
    auth_mechanisms = other.auth_mechanisms;
    socket.remote_port = other.socket.remote_port;
    dns_time_ms = other.dns_time_ms;
    local_address = other.local_address;
    auth_used = other.auth_used;
    envelope_sender = other.envelope_sender;
    recipients = other.recipients;
    recipient_count = other.recipient_count;
    first_recipient = other.first_recipient;
    direct_attempt = other.direct_attempt;
    // The copy has no socket of its own yet: nothing to recycle.
    recyclable = false;
    smime_on = other.smime_on;
    smime_signer_name = other.smime_signer_name;
    smime_options = other.smime_options;
    // The store and certificate handles stay owned by the connection copied
    // from, which frees them; this copy only borrows them.
    smime_signing_store = other.smime_signing_store;
    smime_signing_store_owned = false;
    smime_recipient_store = other.smime_recipient_store;
    smime_recipient_store_owned = false;
    smime_signer = other.smime_signer;
    smime_signer_owned = false;
}

void SMTP_Connection::smime_configure(uint32_t options)
{
    smime_on = true;
    smime_signer_name.clear();
    smime_options = options;
}

bool SMTP_Connection::has_extension(const char* keyword) const
{
    String key = String::from_cstr(keyword ? keyword : "");
    key.to_lower_ascii();
    return extensions.find(key) != nullptr;
}

bool SMTP_Connection::has_auth_mechanism(const char* name) const
{
    for (int i = 0; i < auth_mechanisms.count; ++i)
        if (auth_mechanisms.at(i)->equals_cstr_i(name ? name : ""))
            return true;
    return false;
}

bool SMTP_Connection::email_progress(Email* email, int position, const char* text)
{
    return email && email->progress_report(position, 0, 10000, 0, text);
}

// --- Commands and replies ---------------------------------------------------

int32_t SMTP_Connection::reply_read(String* out)
{
    if (out)
        out->clear();
    const uint32_t start = tick_count();
    const uint32_t limit = socket.timeout_ms;
    String buffer;
    int last_line = 0; // the start of the last line found so far
    for (;;) {
        const uint32_t spent = ticks_since(start);
        if (spent >= limit)
            return SMTP_REPLY_TIMEOUT;
        int32_t n;
        {
            // One receive waits for what is left of the reply's time, so a
            // server that trickles bytes cannot stretch the reply past it.
            TimeoutScope scope(socket, limit - spent);
            n = receive(buffer, out);
        }
        if (n <= 0) {
            if (socket.last_error == PF_WSAETIMEDOUT) {
                if (ticks_since(start) + 20 >= limit)
                    return SMTP_REPLY_TIMEOUT;
                continue;
            }
            if (socket.last_error != 0)
                return SMTP_REPLY_RECEIVE_FAILED;
            // Nothing came and nothing failed (a TLS record without data):
            // wait a moment rather than spin, the time-out still counting.
            pf_sleep_ms(20);
            continue;
        }
        if (buffer.length > SMTP_REPLY_LIMIT)
            return SMTP_REPLY_RECEIVE_FAILED;
        const char end = buffer.data[buffer.length - 1];
        if (end != '\r' && end != '\n')
            continue;
        // The last line decides (RFC 5321 4.2.1: "250-" continues, "250 "
        // ends). Scanning resumes where it stopped: a line start found before
        // length - 2 can no longer change as bytes arrive.
        for (;;) {
            const int next = next_line_start(buffer, last_line);
            if (next >= buffer.length - 2)
                break;
            last_line = next;
        }
        const char* line = buffer.data + last_line;
        const int left = buffer.length - last_line;
        const char fourth = left > 3 ? line[3] : 0;
        if (left < 3 || !is_digit(line[0]) || !is_digit(line[1]) || !is_digit(line[2]) || fourth == '-')
            continue;
        if (out) {
            out->append(buffer);
            out->trim_right_of(k_blanks);
        }
        return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    }
}

bool SMTP_Connection::command_send(String* transcript, const String& command)
{
    if (command.length == 0)
        return false;
    if (transcript) {
        transcript->append_cstr(">");
        transcript->append(command);
    }
    if (send(command))
        return true;
    if (transcript) {
        transcript->append_cstr(">Failed to send command ");
        transcript->append(socket.error_report());
        transcript->append_cstr("\r\n");
    }
    return false;
}

int32_t SMTP_Connection::command(String* transcript, String* reply_out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String line = String::from_vformat(format ? format : "", args);
    va_end(args);
    return command_line(transcript, reply_out, line, -1);
}

int32_t SMTP_Connection::command_masked(String* transcript, String* reply_out, const String& line, int shown)
{
    return command_line(transcript, reply_out, line, shown < 0 ? 0 : shown);
}

int32_t SMTP_Connection::command_line(String* transcript, String* reply_out, const String& line, int shown)
{
    bool sent;
    if (shown < 0) {
        sent = command_send(transcript, line);
    } else {
        if (line.length == 0)
            return SMTP_REPLY_SEND_FAILED;
        String shown_line = line;
        SecretsCleared wipe(shown_line);
        shown_line.trim_right_of("\r\n");
        transcript_sent_masked(transcript, shown_line, shown);
        sent = command_send(nullptr, line);
        if (!sent && transcript) {
            transcript->append_cstr(">Failed to send command ");
            transcript->append(socket.error_report());
            transcript->append_cstr("\r\n");
        }
    }
    if (!sent)
        return SMTP_REPLY_SEND_FAILED;
    String reply;
    const int32_t status = reply_read(&reply);
    if (transcript) {
        String shown_reply = reply;
        // A server that repeats the password never puts it in the
        // transcript.
        transcript_password_mask(shown_reply, reply_secret_);
        transcript->append(shown_reply);
        if (transcript->length > 0 && !transcript->ends_with_any_of("\r\n"))
            transcript->append_cstr("\r\n");
        if (status == SMTP_REPLY_RECEIVE_FAILED)
            transcript->append_cstr(">Failed to receive response\r\n");
        else if (status == SMTP_REPLY_TIMEOUT)
            transcript->append_cstr(">Timeout waiting for response\r\n");
    }
    if (reply_out)
        reply_out->append(reply);
    return status;
}

// --- Connecting and closing -------------------------------------------------

int32_t SMTP_Connection::connect(SMTP_Server* server, String* log, String* greeting_out, Email* email)
{
    // A dialogue still open from an earlier connect (one that failed after
    // its TLS started, say) is ended first: its TLS session must not carry
    // over to the new socket.
    quit();
    tls_free();
    server_address = IP_Address();
    local_address = IP_Address();
    auth_used = SMTP_AUTH_NONE;
    if (!server)
        server = server_current();
    if (!server) {
        log_add(log, ">No SMTP Server is specified\r\n");
        return SMTP_NO_SERVERS;
    }
    String* transcript = email && email->transcript_on ? &email->transcript : nullptr;
    // A login that could not be sent as it stands is refused before the
    // line is opened: a line break would end the AUTH line early, a zero
    // byte would split a PLAIN response into other fields.
    if (server->authenticate == 1) {
        const char* refused = !mail_argument_is_safe(server->user)       ? "user name"
                              : !mail_argument_is_safe(server->password) ? "password"
                                                                         : nullptr;
        if (refused) {
            if (log)
                log->append_format(">Refused: the %s holds a line break or a zero byte.\r\n", refused);
            return SMTP_AUTH_FAILED;
        }
    }
    if (!is_u16_value(server->port)) {
        if (log)
            log->append_format(">Invalid SMTP port: %d\r\n", static_cast<int>(server->port));
        return SMTP_BAD_PORT;
    }
    socket.remote_port = static_cast<int32_t>(server->port);
    const String host = server->host;
    if (host.length == 0) {
        log_add(log, ">No SMTP Server name was specified\r\n");
        return SMTP_NO_SERVER_NAME;
    }

    const uint32_t lookup_start = tick_count();
    const int dns = dns_resolve_host(host, server_address, 0, adapter_address);
    dns_time_ms += ticks_since(lookup_start);
    if (dns != 0) {
        if (log) {
            log->append_format(">Unable to resolve address for SMTP server '%s'\r\n", cs(host));
            log->append_format(">DNS error code %d: %s\r\n", dns, dns_error_text(dns));
        }
        return SMTP_SERVER_NOT_FOUND;
    }

    if (!socket.create()) {
        if (log)
            log->append_format(">Unable to create socket, code %d: %s\r\n", socket.last_error,
                               cs(winsock_error_text(socket.last_error)));
        return SMTP_SOCKET_CREATE_FAILED;
    }
    String adapter_text;
    adapter_address.to_text(adapter_text);
    if (adapter_is_set() && !socket.bind_local(adapter_address)) {
        if (log) {
            log->append_cstr(">Failed to select adapter ");
            log->append(adapter_text);
            log->append_cstr(">");
            log->append(socket.error_report());
            log->append_cstr("\r\n");
        }
        return SMTP_CONNECT_FAILED;
    }
    recyclable = false;
    if (!socket.connect_to(server_address)) {
        if (log) {
            String address_text;
            server_address.to_text(address_text);
            log->append_cstr(">Failed to connect to ");
            if (!is_ipv4_text(cs(host), false)) {
                log->append(host);
                log->append_cstr(" ");
            }
            log->append_format("%s:%d\r\n", cs(address_text), static_cast<int>(server->port));
            if (adapter_is_set())
                log->append_format(">From local adapter: %s\r\n", cs(adapter_text));
            log->append_cstr(">Socket error ");
            log->append(socket.error_report());
            log->append_cstr("\r\n");
            if (socket.last_error == SOCKET_ERROR_PROXY && socket.proxy_error_text.length > 0) {
                log->append_cstr(">");
                log->append(socket.proxy_error_text);
                log->append_cstr("\r\n");
            }
        }
        return SMTP_CONNECT_FAILED;
    }
    socket.local_address_get(local_address);

    int32_t r = tls_start(log, SMTP_TLS_PHASE_CONNECTED, host, email);
    if (r != SMTP_OK)
        return r;

    String greeting;
    const int32_t code = reply_read(&greeting);
    if (transcript) {
        transcript->append(greeting);
        if (!transcript->ends_with_cstr("\r\n"))
            transcript->append_cstr("\r\n");
    }
    if (code == SMTP_REPLY_RECEIVE_FAILED) {
        log_add(log, ">Failed to receive server greeting\r\n");
        return SMTP_RECEIVE_FAILED;
    }
    if (code == SMTP_REPLY_TIMEOUT) {
        log_add(log, ">Timeout waiting for server greeting\r\n");
        return SMTP_TIMEOUT;
    }
    if (code < 1 || code > 399) {
        if (log)
            log->append_format(">Server did not greet properly (code %d)\r\n", code);
        if (greeting_out)
            greeting_out->take(greeting);
        return SMTP_BAD_GREETING;
    }

    r = ehlo(transcript, host);
    if (r != SMTP_OK) {
        log_add(log, ">Error after saying hello\r\n");
        return r;
    }
    r = tls_start(transcript, SMTP_TLS_PHASE_GREETED, host, email);
    if (r == SMTP_TLS_STARTED) {
        // What the server offered before TLS may have been forged: only the
        // second EHLO's extensions count.
        r = ehlo(transcript, host);
        if (r != SMTP_OK) {
            log_add(log, ">Error after saying hello\r\n");
            return r;
        }
    } else if (r != SMTP_OK) {
        log_add(log, ">Failed to encrypt the connection with SSL/TLS\r\n");
        return r;
    }

    if (server->authenticate != 1)
        return SMTP_OK;
    if (email_progress(email, 600, "Authenticating")) {
        log_add(log, ">Aborted by the user\r\n");
        email->smtp_error_set(4507, String::from_cstr("Interrupted by user"), nullptr);
        return SMTP_ABORTED;
    }
    r = login_run(*server, transcript);
    if (r == SMTP_OK || smtp_result_ends_auth(r))
        return r;
    if (log) {
        log->clear();
        log->append_cstr(">Authentication failed\r\n");
    }
    if (transcript)
        transcript->append_cstr(">All authentication methods exhausted, giving up\r\n");
    quit();
    return SMTP_AUTH_FAILED;
}

int32_t SMTP_Connection::ehlo(String* transcript, const String& server_host)
{
    extensions.clear();
    extensions.init(26);
    auth_mechanisms.clear();

    String domain = helo_domain;
    trim_blanks(domain);
    if (domain.length >= 2 && domain.data[0] == '[' && domain.data[domain.length - 1] == ']') {
        domain = domain.mid(1, domain.length - 2);
        trim_blanks(domain);
    }
    const bool force_helo = domain.starts_with_cstr_i("<helo>");
    if (force_helo) {
        domain.remove_first(6);
        trim_blanks(domain);
    }
    if (domain.length == 0) {
        String name;
        if (external_name_get_locked(adapter_address, name))
            domain = name;
        trim_blanks(domain);
    }
    if (domain.length == 0)
        domain = sender_domain.length > 0 ? sender_domain : server_host;
    // An international name goes out in its ASCII form; one that has none
    // is no name to greet with.
    bool ascii_only = true;
    for (int i = 0; i < domain.length && ascii_only; ++i)
        ascii_only = static_cast<unsigned char>(domain.data[i]) < 0x80;
    if (!ascii_only && !idn_to_ascii(domain))
        domain.clear();
    if (is_ipv4_text(cs(domain), true))
        domain.enclose_chars('[', ']');
    else if (!domain_name_is_valid(domain, DOMAIN_NO_IPV4))
        domain = String::from_cstr(HELO_FALLBACK_DOMAIN);

    String reply;
    int32_t status = SMTP_OK;
    bool use_helo = force_helo;
    if (!force_helo) {
        status = command(transcript, &reply, "EHLO %s\r\n", cs(domain));
        const int32_t r = smtp_reply_status(status);
        if (r != SMTP_OK)
            return r;
        use_helo = status == 0 || status >= 400;
    }
    if (use_helo) {
        reply.clear();
        status = command(transcript, &reply, "HELO %s\r\n", cs(domain));
        const int32_t r = smtp_reply_status(status);
        if (r != SMTP_OK)
            return r;
    }

    int at = 0;
    while (at < reply.length) {
        int end = reply.find_any_of("\r\n", at);
        if (end < 0)
            end = reply.length;
        String line = reply.mid(at, end - at);
        at = end + 1;
        if (!line.starts_with_cstr("250-") && !line.starts_with_cstr("250 "))
            continue;
        line.remove_first(4);
        int split = line.find_any_of("= ");
        String keyword = split >= 0 ? line.mid(0, split) : line;
        String parameters = split >= 0 ? line.mid(split + 1, KX_ALL) : String();
        if (keyword.find_char('.') >= 0)
            continue; // the server's own name on the first line
        parameters.trim_right_of(" \t");
        keyword.to_lower_ascii();
        auto* entry = extensions.find_or_insert(keyword);
        if (entry) {
            entry->value.append(parameters);
            entry->value.append_cstr("\r\n");
        }
        if (!keyword.equals_cstr("auth"))
            continue;
        int w = 0;
        while (w < parameters.length) {
            while (w < parameters.length && is_blank_or_break(parameters.data[w]))
                ++w;
            int e = w;
            while (e < parameters.length && !is_blank_or_break(parameters.data[e]))
                ++e;
            if (e > w)
                auth_mechanisms.add(parameters.mid(w, e - w));
            w = e;
        }
    }
    return SMTP_OK;
}

void SMTP_Connection::quit()
{
    if (socket.handle < 0)
        return;
    send_text("QUIT\r\n");
    tls_shutdown();
    socket.close();
    tls_free();
    extensions.clear();
    auth_mechanisms.clear();
    recyclable = false;
}

void SMTP_Connection::forget_sockets()
{
    socket.reset();
    resolver.reset_socket();
}

} // namespace kx
