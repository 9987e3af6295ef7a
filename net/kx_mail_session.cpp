// MailSession: shared state, the plain and TLS transfer forms, the result
// texts and the progress hook of the incoming-mail sessions.

#include "net/kx_mail_session.h"

#include "core/string/kx_secure_clear.h"
#include "platform/net/pf_socket.h"
#include "system/time/kx_ticks.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cstring>

namespace kx {

namespace {

bool progress_post_default(int64_t, int64_t, int, void*) { return false; }

std::atomic<MailProgressCallback> g_progress_post{progress_post_default};
std::atomic<uint32_t (*)()> g_clock{tick_count};

} // namespace

bool receive_progress_post_ratio(int64_t done, int64_t expected, int reserved, void* data)
{
    return g_progress_post.load(std::memory_order_acquire)(done, expected, reserved, data);
}

void receive_progress_post_ratio_set(MailProgressCallback function)
{
    g_progress_post.store(function ? function : progress_post_default, std::memory_order_release);
}

bool mail_argument_is_safe(const char* text, int length)
{
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

bool mail_argument_is_safe(const String& text) { return mail_argument_is_safe(text.data, text.length); }

bool tls_mode_demands_tls(uint32_t tls_mode, int32_t port, int32_t implicit_tls_port)
{
    return tls_mode == TLS_MODE_REQUIRED || tls_mode == TLS_MODE_CERTIFIED ||
           (tls_mode == TLS_MODE_OPTIONAL && port == implicit_tls_port);
}

void mail_session_clock_set(uint32_t (*clock)()) { g_clock.store(clock ? clock : tick_count); }

uint32_t mail_session_ticks() { return g_clock.load()(); }

MailSession::MailSession()
{
    // Only the base forms run here; each subclass's constructor runs its own.
    MailSession::defaults_set();
    MailSession::reset();
}

MailSession::~MailSession() { socket.close(); }

bool MailSession::message_uid(int, String&, String*) { return false; }

void MailSession::tls_shutdown() {}

void MailSession::tls_free() {}

uint32_t MailSession::tls_start(String*, int, const char*) { return MAIL_OK; }

void MailSession::defaults_set()
{
    socket.timeout_ms = 30000;
    bind_address = IP_Address();
    secure_only = 0;
    progress_callback = nullptr;
    progress_data = nullptr;
}

void MailSession::reset()
{
    result = MAIL_OK;
    winsock_error = 0;
    last_activity_tick = 0;
    message_complete = 0;
    receive_failed = 0;
    last_progress_tick = 0;
    auth_method = AUTH_METHOD_NONE;
    // A table without chains stores nothing: give both their first chains.
    capabilities.clear();
    capabilities.init(16);
    mechanisms.clear();
    mechanisms.init(16);
    capabilities_fetched = 0;
}

void MailSession::disconnect()
{
    socket.close();
    reset();
    tls_free();
}

bool MailSession::receive_plain(String& out)
{
    const int got = socket.receive_string(out, MAIL_RECEIVE_CHUNK, RECEIVE_STRING | RECEIVE_APPEND);
    if (got > 0)
        return true;
    winsock_error = socket.last_error;
    result = MAIL_DATA_FETCH_FAILURE;
    return false;
}

bool MailSession::send_plain(const String& text)
{
    if (socket.send(text.data, text.length))
        return true;
    winsock_error = socket.last_error;
    result = MAIL_SEND_FAILURE;
    return false;
}

bool MailSession::receive_tls(SSL_Session& tls, String& out)
{
    if ((socket.state & (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND)) != (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND)) {
        winsock_error = PF_WSAENOTCONN;
        result = MAIL_DATA_FETCH_FAILURE;
        return false;
    }
    // The wait is the session's time-out of the moment, as for a plain read.
    tls.timeout_ms = socket.timeout_ms;
    String chunk;
    const int got = tls.read(chunk);
    if (got > 0) {
        out.append(chunk);
        return true;
    }
    // A read that found nothing to hand over without an error counts as
    // success; the peer's close notification and every error do not, so a
    // caller never waits out its time-out on a connection that has ended.
    const int code = tls.error_code(got);
    if (got == 0 && tls.last_error == 0 && code != SSL_ERROR_ZERO_RETURN && code != SSL_ERROR_SSL &&
        code != SSL_ERROR_SYSCALL)
        return true;
    winsock_error = tls.last_error ? tls.last_error : (socket.last_error ? socket.last_error : PF_WSAECONNRESET);
    result = MAIL_DATA_FETCH_FAILURE;
    return false;
}

bool MailSession::send_tls(SSL_Session& tls, const String& text)
{
    if ((socket.state & (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND)) != (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND)) {
        winsock_error = PF_WSAENOTCONN;
        result = MAIL_SEND_FAILURE;
        return false;
    }
    if (text.length == 0 || tls.write(text) == text.length)
        return true;
    winsock_error = tls.last_error ? tls.last_error : (socket.last_error ? socket.last_error : PF_WSAECONNRESET);
    result = MAIL_SEND_FAILURE;
    return false;
}

bool MailSession::read_line(String& out)
{
    String text;
    for (;;) {
        if (text.find("\r\n") >= 0)
            break;
        if (text.length > reply_limit) {
            result = MAIL_IMPROPER_RESPONSE;
            return false;
        }
        if (!receive(text))
            return false;
    }
    out.append(text);
    return true;
}

void MailSession::winsock_error_log(String* transcript) const
{
    if (winsock_error == 0 || !transcript)
        return;
    if (transcript->length > 0 && !transcript->ends_with_any_of("\r\n"))
        transcript->append_cstr("\r\n");
    const String reason = winsock_error_text(winsock_error);
    transcript->append_format(">Winsock error %d: %s\r\n", winsock_error, reason.data ? reason.data : "");
}

uint32_t MailSession::socket_failure_code() const
{
    switch (winsock_error) {
    case PF_WSAECONNABORTED:
    case PF_WSAECONNRESET:
    case PF_WSAENOTCONN:
        return MAIL_NOT_CONNECTED;
    case PF_WSAETIMEDOUT:
        return MAIL_TIMEOUT;
    default:
        return MAIL_LOGIN_REJECTED;
    }
}

bool MailSession::argument_check(const String& value, const char* what, String* transcript)
{
    if (mail_argument_is_safe(value))
        return true;
    if (transcript)
        transcript->append_format(">Refused: the %s holds a line break or a zero byte.\r\n", what);
    result = MAIL_INVALID_PARAMETER;
    return false;
}

bool MailSession::credentials_check(const String& user, const String& password, String* transcript)
{
    // The user name as the login sends it: blanks at its ends (a line
    // break among them) go before it is sent.
    String name = user;
    name.trim_left();
    name.trim_right();
    return argument_check(name, "user name", transcript) && argument_check(password, "password", transcript);
}

void transcript_password_mask(String& text, const String& password)
{
    if (password.length > 0)
        text.mask_occurrences(password);
}

uint32_t MailSession::plain_login(const String&, const String&, String*, bool& refused)
{
    refused = true;
    return MAIL_OK;
}

uint32_t MailSession::challenge_login(const String&, const String&, String*) { return MAIL_NOT_OFFERED; }

uint32_t MailSession::starttls_command(String*, bool& accepted)
{
    accepted = false;
    return MAIL_OK;
}

void MailSession::conversation_drop()
{
    socket.close();
    tls_free();
}

uint32_t MailSession::login_run(String user, const String& password, String* transcript)
{
    auth_method = AUTH_METHOD_NONE;
    user.trim_left();
    user.trim_right();
    if (user.length == 0 || password.length == 0)
        return result = MAIL_INVALID_PARAMETER;
    if (!credentials_check(user, password, transcript))
        return result;
    // An account that asks for TLS never sends a credential without it.
    if (tls_demanded() && !tls_protected())
        return result = MAIL_TLS_FAILED;
    uint32_t r = login_prepare();
    if (r != MAIL_OK)
        return result = r;
    const bool plain_allowed = !secure_only && plain_login_offered();
    bool refused = false;
    if (tls_protected()) {
        // The password travels encrypted: the plain login first, as the
        // server expects, and a challenge-response one after a refusal.
        if (plain_allowed) {
            r = plain_login(user, password, transcript, refused);
            if (r != MAIL_OK || !refused)
                return result = r;
        }
        r = challenge_login(user, password, transcript);
        if (r != MAIL_NOT_OFFERED)
            return result = r;
        return result = secure_only ? MAIL_NO_SECURE_AUTH : MAIL_LOGIN_REJECTED;
    }
    // Over plain text the plain login shows the password to anyone on the
    // line: an offered challenge-response login comes first, and the plain
    // one only when none is offered or the server turned out not to run
    // the one it listed.
    r = challenge_login(user, password, transcript);
    if (r != MAIL_NOT_OFFERED && (r != MAIL_AUTH_NOT_SUPPORTED || !plain_allowed))
        return result = r;
    if (!plain_allowed)
        return result = secure_only ? MAIL_NO_SECURE_AUTH : MAIL_LOGIN_REJECTED;
    r = plain_login(user, password, transcript, refused);
    if (r == MAIL_OK && refused)
        r = MAIL_LOGIN_REJECTED;
    return result = r;
}

uint32_t MailSession::tls_begin(SSL_Session& tls, uint32_t tls_mode, int32_t implicit_port, String* transcript,
                                int stage, const char* server_name, int32_t plain_port)
{
    if (tls_mode == TLS_MODE_DISABLED || tls.active())
        return result = MAIL_OK;
    // A port of the user's own with TLS required may be one that speaks TLS
    // at once (a server's implicit TLS moved off 993 or 995): tried first.
    const bool probing = plain_port > 0 && socket.remote_port != implicit_port && socket.remote_port != plain_port &&
                         (tls_mode == TLS_MODE_REQUIRED || tls_mode == TLS_MODE_CERTIFIED) && !plain_greeting_seen;
    const bool implicit = socket.remote_port == implicit_port || probing;
    if ((stage == TLS_STAGE_CONNECTED) != implicit)
        return result = MAIL_OK;
    if (probing) {
        tls.timeout_ms = socket.timeout_ms;
        String probe;
        if (tls.create(socket.handle, &probe, server_name) &&
            (tls_mode != TLS_MODE_CERTIFIED || tls.certificate_check(&probe))) {
            if (transcript)
                transcript->append(probe);
            capabilities_fetched = 0;
            return result = MAIL_OK;
        }
        if (tls.peer_spoke_plain()) {
            // Nothing but a TLS hello went out; the conversation starts over.
            tls.free();
            plain_greeting_seen = true;
            conversation_drop();
            return result = MAIL_TLS_FAILED;
        }
        if (transcript)
            transcript->append(probe);
        winsock_error = tls.last_error;
        conversation_drop();
        return result = MAIL_TLS_FAILED;
    }
    if (!implicit) {
        bool accepted = false;
        const uint32_t r = starttls_command(transcript, accepted);
        if (r != MAIL_OK)
            return result = r;
        // Declined: nothing of TLS took place, and no credential has been
        // sent yet. Only an "Optional" account goes on in plain text.
        if (!accepted)
            return result = tls_mode == TLS_MODE_OPTIONAL ? MAIL_OK : MAIL_TLS_FAILED;
    }
    tls.timeout_ms = socket.timeout_ms;
    // A handshake that broke off, or a server that could not prove who it
    // is, leaves nothing to go on with: in every mode the conversation
    // ends here, before any credential.
    if (!tls.create(socket.handle, transcript, server_name) ||
        (tls_mode == TLS_MODE_CERTIFIED && !tls.certificate_check(transcript))) {
        winsock_error = tls.last_error;
        conversation_drop();
        return result = MAIL_TLS_FAILED;
    }
    // What the server offered in plain text may have been forged: asked
    // again over TLS.
    capabilities_fetched = 0;
    return result = MAIL_OK;
}

void MailSession::activity_mark() { last_activity_tick = mail_session_ticks(); }

bool MailSession::mechanism_supported(const char* name) const
{
    return name && mechanisms.find(String::from_cstr(name)) != nullptr;
}

bool MailSession::capability_supported(const char* name) const
{
    if (!name)
        return false;
    String key = String::from_cstr(name);
    key.to_upper_ascii();
    return capabilities.find(key) != nullptr;
}

bool MailSession::progress(int64_t done, int64_t expected)
{
    if (!progress_callback)
        return false;
    const uint32_t now = mail_session_ticks();
    if (last_progress_tick != 0 && ticks_difference64(now, last_progress_tick) < MAIL_PROGRESS_INTERVAL_MS)
        return false;
    // 0 means "never ran": a clock standing at 0 counts as 1.
    last_progress_tick = now ? now : 1;
    return progress_callback(done, expected, 0, progress_data);
}

void MailSession::progress_default_set()
{
    progress_callback = receive_progress_post_ratio;
    progress_data = nullptr;
}

void MailSession::error_text(String& out) const
{
    out = mail_session_error_text(result);
    if (winsock_error != 0 && (result == MAIL_CANNOT_CONNECT || result == MAIL_SOCKET_CREATE_FAILED ||
                               result == MAIL_DATA_FETCH_FAILURE || result == MAIL_SEND_FAILURE)) {
        const String reason = winsock_error_text(winsock_error);
        out.append_format(": %s (Winsock Error %d)", reason.data ? reason.data : "", winsock_error);
    }
    if (winsock_error == SOCKET_ERROR_PROXY) {
        const String proxy = socket.error_text();
        if (!proxy.is_blank()) {
            out.append_cstr("\r\n");
            out.append(proxy);
        }
    }
}

String mail_session_error_text(uint32_t code)
{
    static const char* const texts[] = {
        "Success",
        "Invalid parameter",
        "Cannot connect to server",
        "User/password rejected",
        "Failed to create socket",
        "Improper greeting",
        "Timeout waiting for response",
        "Improper response from server",
        "Data fetch failure",
        "Command send failure",
        "Aborted by the user",
        "Not connected",
        "Unable to determine number of emails",
        "Failed to establish SSL",
        "Unrecognized protocol",
        "Logoff failed",
        "Server disconnected unexpectedly",
        "Authentication protocol not supported",
        "The folder does not exist.",
        "No secure authentication protocols are mutually supported.",
        "The authentication challenge is invalid syntax.",
        "There is not enough memory available.",
    };
    if (code < sizeof(texts) / sizeof(texts[0]))
        return String::from_cstr(texts[code]);
    return String::from_format("Unknown-code %d", static_cast<int>(code));
}

const char* auth_method_name(uint32_t method)
{
    switch (method) {
    case AUTH_METHOD_PLAIN_TEXT:
        return "insecure";
    case AUTH_METHOD_CRAM_MD5:
        return "CRAM-MD5 (secure)";
    case AUTH_METHOD_NTLM:
        return "NTLM (secure)";
    case AUTH_METHOD_APOP:
        return "APOP (secure)";
    case AUTH_METHOD_CRAM_SHA1:
        return "CRAM-SHA1 (secure)";
    case AUTH_METHOD_DIGEST_MD5:
        return "DIGEST-MD5 (secure)";
    default:
        return "";
    }
}

void transcript_sent(String* transcript, const String& line)
{
    if (!transcript)
        return;
    transcript->append_cstr(">");
    transcript->append(line);
    transcript->append_cstr("\r\n");
}

void transcript_sent_masked(String* transcript, const String& line, int shown)
{
    if (!transcript)
        return;
    if (shown < 0)
        shown = 0;
    transcript->append_cstr(">");
    if (shown >= line.length) {
        transcript->append(line);
    } else {
        transcript->append_bytes(line.data, shown);
        transcript->append_cstr("*");
    }
    transcript->append_cstr("\r\n");
}

void mail_buffer_drop_front(String& buffer, int n)
{
    if (n <= 0)
        return;
    if (n >= buffer.length) {
        buffer.clear();
        return;
    }
    std::memmove(buffer.data, buffer.data + n, static_cast<size_t>(buffer.length - n));
    // A shorter length never reallocates through set_length_slack.
    buffer.set_length_slack(buffer.length - n, 0);
}

void transcript_received(String* transcript, const String& text)
{
    if (transcript)
        transcript->append(text);
}

} // namespace kx
