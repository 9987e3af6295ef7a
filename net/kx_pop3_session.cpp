// The POP3 client: commands and answers, the login sequence, STLS and
// implicit TLS, and the message download.

#include "net/kx_pop3_session.h"

#include "core/string/kx_secure_clear.h"
#include "platform/net/pf_socket.h"

#include <cstring>

namespace kx {

namespace {

// Internal reading mode of read_answer beside the public flags: the answer
// counts as complete as soon as its first line has come (a RETR, whose
// message follows in the same packets).
constexpr uint32_t POP3_FIRST_LINE = 0x100;

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// The length of the terminator at the end of a multi-line answer whose
// lines begin at body (just after the status line's LF, 0 for a message
// without its status line): CR LF "." CR LF, the CR LF being the status
// line's own or the body's last line break; "." CR LF when that is all of
// the body after a status line that ended with a bare LF; 0 while it has
// not come. Only CR LF ends a line here (RFC 1939): a lone CR or LF beside
// a "." is text of the message, whatever the reads that brought it.
int multi_line_terminator(const String& text, int body)
{
    if (text.length - body < 3 || !text.ends_with_cstr(".\r\n"))
        return 0;
    if (text.length >= 5 && text.length - 5 >= body - 2 && text.data[text.length - 5] == '\r' &&
        text.data[text.length - 4] == '\n')
        return 5;
    return text.length - body == 3 ? 3 : 0;
}

// The first run of digits in text, 0 when there is none.
int64_t first_number(const String& text, int& end)
{
    int i = 0;
    while (i < text.length && (text.data[i] < '0' || text.data[i] > '9'))
        ++i;
    int64_t value = 0;
    bool any = false;
    while (i < text.length && text.data[i] >= '0' && text.data[i] <= '9') {
        if (value < 0x7FFFFFFFFFFFll / 10)
            value = value * 10 + (text.data[i] - '0');
        any = true;
        ++i;
    }
    end = i;
    return any ? value : 0;
}

String command_text(const char* format, int n) { return String::from_format(format, n); }

} // namespace

// --- POP3_Session -----------------------------------------------------------

POP3_Session::POP3_Session()
{
    POP3_Session::defaults_set();
    MailSession::reset();
}

POP3_Session::~POP3_Session()
{
    // The SSL form has already ended its conversation; a plain one ends here.
    logout(nullptr);
}

void POP3_Session::defaults_set()
{
    MailSession::defaults_set();
    socket.remote_port = POP3_PORT;
}

bool POP3_Session::receive(String& out) { return receive_plain(out); }

bool POP3_Session::send(const String& text) { return send_plain(text); }

// Reads one answer into text (appended): single-line, multi-line, or up to
// its first line. A session result; ok tells "+" from "-".
//
// A single-line answer ends with the read whose last byte is a line break
// (the server sends nothing more before the next command). A multi-line
// one begins with its status line, which runs through its first LF; a
// refusal ends there, a positive answer at its terminator
// (multi_line_terminator): rules on the bytes alone, never on where the
// reads that brought them ended.
static uint32_t read_answer(POP3_Session& s, String& text, bool& ok, uint32_t flags, int limit)
{
    s.last_activity_tick = 0;
    if (!(s.socket.state & SOCKET_STATE_RECEIVE))
        return s.result = MAIL_NOT_CONNECTED;
    const bool multi = (flags & POP3_MULTI_LINE) != 0;
    const bool first_line = (flags & POP3_FIRST_LINE) != 0;
    const int start = text.length;
    int scanned = start; // where the search for the first LF goes on
    int body = -1;       // multi-line: where the lines after the status line begin
    bool lf_checked = false;
    int empty_reads = 0;
    for (;;) {
        const int before = text.length;
        if (!s.receive(text)) {
            const uint32_t r = s.winsock_error == PF_WSAETIMEDOUT ? MAIL_TIMEOUT : MAIL_DATA_FETCH_FAILURE;
            return s.result = r;
        }
        if (text.length == before) {
            // A TLS record without data: the next read waits again, a few
            // times at most.
            if (++empty_reads >= POP3_RETRIEVE_EMPTY_READS)
                return s.result = MAIL_DATA_FETCH_FAILURE;
            continue;
        }
        empty_reads = 0;
        // The LF of a CR LF whose CR ended the previous (single-line) answer:
        // one byte, looked at once.
        if (start == 0 && !lf_checked) {
            lf_checked = true;
            if (text.data[0] == '\n') {
                mail_buffer_drop_front(text, 1);
                if (text.length == 0)
                    continue;
            }
        }
        bool complete = false;
        if (first_line || multi) {
            for (; body < 0 && scanned < text.length; ++scanned)
                if (text.data[scanned] == '\n')
                    body = scanned + 1;
            if (body >= 0)
                complete = first_line || text.data[start] != '+' || multi_line_terminator(text, body) > 0;
        } else {
            complete = is_line_break(text.data[text.length - 1]);
        }
        if (!complete && (flags & POP3_CUT_AT_BREAK)) {
            const int cut = text.find_any_of("\r\n", start);
            if (cut >= 0) {
                text.remove_last(text.length - cut);
                complete = true;
            }
        }
        if (complete)
            break;
        if (text.length - start > limit)
            return s.result = MAIL_IMPROPER_RESPONSE;
    }
    s.activity_mark();
    const char first = text.data[start];
    if (first == '+' || first == '-') {
        ok = first == '+';
        return s.result = MAIL_OK;
    }
    return s.result = MAIL_IMPROPER_RESPONSE;
}

uint32_t POP3_Session::response_read(bool& ok, String* output, uint32_t flags)
{
    String text;
    const uint32_t r = read_answer(*this, text, ok, flags, reply_limit);
    if (output)
        output->append(text);
    if (r != MAIL_OK && output) {
        winsock_error_log(output);
        result = r;
    }
    return r;
}

uint32_t POP3_Session::command(const char* text, bool& ok, String* output, uint32_t flags)
{
    return command(String::from_cstr(text ? text : ""), ok, output, flags);
}

uint32_t POP3_Session::command(const String& text, bool& ok, String* output, uint32_t flags)
{
    winsock_error = 0;
    ok = false;
    if (text.length == 0)
        return result = MAIL_INVALID_PARAMETER;
    if (!(socket.state & SOCKET_STATE_SEND))
        return result = MAIL_NOT_CONNECTED;
    String line = text;
    line.append_cstr("\r\n");
    if ((flags & POP3_RECORD) && output) {
        output->append_cstr(">");
        output->append(line);
    }
    if (!send(line)) {
        winsock_error_log(output);
        return result;
    }
    if (!(flags & POP3_MULTI_LINE))
        return response_read(ok, output, flags);
    // The status line, and after a positive one the lines up to the
    // terminator, which goes (with the line break before it).
    String answer;
    const uint32_t r = read_answer(*this, answer, ok, flags, reply_limit);
    if (r == MAIL_OK && ok)
        answer.remove_last(multi_line_terminator(answer, answer.find_char('\n') + 1));
    if (output)
        output->append(answer);
    if (r != MAIL_OK) {
        winsock_error_log(output);
        return result = r;
    }
    return result = ok ? MAIL_OK : MAIL_IMPROPER_RESPONSE;
}

uint32_t POP3_Session::capabilities_get()
{
    if (capabilities_fetched)
        return MAIL_OK;
    capabilities_fetched = 1;
    capabilities.clear();
    capabilities.init(16);
    mechanisms.clear();
    mechanisms.init(16);
    String text;
    bool ok = false;
    const uint32_t r = command("CAPA", ok, &text, POP3_MULTI_LINE);
    if (r != MAIL_OK || !ok)
        return r;
    if (text.starts_with_any_of("+-"))
        text.remove_first_line();
    int at = 0;
    while (at < text.length) {
        int end = text.find_any_of("\r\n", at);
        if (end < 0)
            end = text.length;
        String line = text.mid(at, end - at);
        at = end + 1;
        line.trim_left();
        line.trim_right();
        if (line.length == 0)
            continue;
        String name;
        String rest;
        if (!line.split_at_char(' ', name, rest)) {
            name = line;
            rest.clear();
        }
        name.to_upper_ascii();
        const bool sasl = name.equals_cstr("SASL");
        List<String> words;
        int w = 0;
        while (w < rest.length) {
            while (w < rest.length && (rest.data[w] == ' ' || rest.data[w] == '\t'))
                ++w;
            int e = w;
            while (e < rest.length && rest.data[e] != ' ' && rest.data[e] != '\t')
                ++e;
            if (e > w) {
                String word = rest.mid(w, e - w);
                if (sasl) {
                    word.to_upper_ascii();
                    mechanisms.set(word, true);
                }
                words.add(word);
            }
            w = e;
        }
        capabilities.set(name, words);
    }
    return r;
}

uint32_t POP3_Session::connect(const IP_Address& address, const String& user, const String& password,
                               String* transcript, const char* name)
{
    result = MAIL_OK;
    winsock_error = 0;
    logout(nullptr);
    capabilities_fetched = 0;
    server_name = String::from_cstr(name ? name : "");
    apop_timestamp.clear();
    if (user.length > 0 && !credentials_check(user, password, transcript))
        return result;

    if (!socket.create()) {
        winsock_error = socket.last_error;
        return result = MAIL_SOCKET_CREATE_FAILED;
    }
    if (!bind_address.is_null())
        socket.bind_local(bind_address);
    if (!socket.connect_to(address)) {
        winsock_error = socket.last_error;
        return result = MAIL_CANNOT_CONNECT;
    }
    const bool greeted_plain = plain_greeting_seen;
    uint32_t r = tls_start(transcript, TLS_STAGE_CONNECTED, name);
    if (r != MAIL_OK && plain_greeting_seen && !greeted_plain)
        return connect(address, user, password, transcript, name);
    if (r != MAIL_OK)
        return result = r;

    bool ok = false;
    r = response_read(ok, &apop_timestamp, 0);
    transcript_received(transcript, apop_timestamp);
    const int open = apop_timestamp.find_char('<');
    const int close = open >= 0 ? apop_timestamp.find_char('>', open) : -1;
    if (close > open)
        apop_timestamp = apop_timestamp.mid(open, close - open + 1);
    else
        apop_timestamp.clear();
    if (r != MAIL_OK)
        return r;
    if (!ok)
        return result = MAIL_IMPROPER_GREETING;

    r = tls_start(transcript, TLS_STAGE_GREETED, name);
    if (r != MAIL_OK)
        return result = r;
    if (user.length == 0)
        return result = MAIL_OK;
    return login(user, password, transcript);
}

uint32_t POP3_Session::plain_login(const String& user, const String& password, String* transcript, bool& refused)
{
    refused = false;
    String line = String::from_cstr("USER ");
    line.append(user);
    bool ok = false;
    uint32_t r = command(line, ok, transcript, POP3_RECORD);
    if (r != MAIL_OK)
        return r;
    if (!ok) {
        refused = true;
        return result = MAIL_OK;
    }
    // PASS is sent from one buffer that is cleared afterwards.
    if (!(socket.state & SOCKET_STATE_SEND))
        return result = MAIL_NOT_CONNECTED;
    String wire;
    String answer;
    SecretsCleared wipe(wire, &answer);
    wire.reserve(password.length + 9);
    wire.append_cstr("PASS ");
    wire.append(password);
    if (transcript)
        transcript->append_cstr(">PASS *\r\n");
    wire.append_cstr("\r\n");
    winsock_error = 0;
    if (!send(wire)) {
        winsock_error_log(transcript);
        return result;
    }
    r = response_read(ok, &answer, 0);
    // A server that repeats the password never puts it in the transcript.
    transcript_password_mask(answer, password);
    transcript_received(transcript, answer);
    if (r != MAIL_OK)
        return r;
    if (!ok) {
        refused = true;
        return result = MAIL_OK;
    }
    auth_method = AUTH_METHOD_PLAIN_TEXT;
    return result = MAIL_OK;
}

uint32_t POP3_Session::challenge_login(const String& user, const String& password, String* transcript)
{
    capabilities_get();
    if (mechanism_supported("DIGEST-MD5"))
        return digest_md5_login(*this, *this, "pop", user, password, transcript);
    if (mechanism_supported("NTLM"))
        return ntlm_login(*this, *this, user, password, transcript);
    if (mechanism_supported("CRAM-SHA1"))
        return cram_login(*this, *this, AUTH_METHOD_CRAM_SHA1, user, password, transcript);
    if (mechanism_supported("CRAM-MD5"))
        return cram_login(*this, *this, AUTH_METHOD_CRAM_MD5, user, password, transcript);
    if (mechanism_supported("APOP") || capability_supported("APOP"))
        return apop_login(*this, *this, apop_timestamp, user, password, transcript);
    return MAIL_NOT_OFFERED;
}

uint32_t POP3_Session::login(String user, String password, String* transcript)
{
    SecretsCleared wipe(password);
    return login_run(static_cast<String&&>(user), password, transcript);
}

uint32_t POP3_Session::starttls_command(String* transcript, bool& accepted)
{
    accepted = false;
    String answer;
    const uint32_t r = command("STLS", accepted, &answer, 0);
    if (transcript) {
        transcript->append_cstr(">STLS\r\n");
        transcript->append(answer);
    }
    return r;
}

bool POP3_Session::logout(String* transcript)
{
    const uint32_t both = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
    bool answered = false;
    if ((socket.state & both) == both && !socket.peer_closed()) {
        bool ok = false;
        answered = command("QUIT", ok, transcript, POP3_RECORD | POP3_CUT_AT_BREAK) == MAIL_OK;
    }
    disconnect();
    return answered;
}

uint32_t POP3_Session::inbox_open(int32_t& count, String* transcript)
{
    count = 0;
    String answer;
    bool ok = false;
    const uint32_t r = command("STAT", ok, &answer, 0);
    transcript_received(transcript, answer);
    if (r != MAIL_OK)
        return r;
    if (!ok)
        return result = MAIL_COUNT_UNKNOWN;
    int end = 0;
    const int64_t n = first_number(answer, end);
    count = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
    return result = MAIL_OK;
}

bool POP3_Session::message_delete(int n, String* transcript)
{
    bool ok = false;
    return command(command_text("DELE %d", n), ok, transcript, POP3_RECORD) == MAIL_OK && ok;
}

bool POP3_Session::message_uid(int n, String& uid, String* response)
{
    uid.clear();
    String answer;
    bool ok = false;
    const uint32_t r = command(command_text("UIDL %d", n), ok, &answer, 0);
    if (response)
        *response = answer;
    if (r != MAIL_OK || !ok)
        return false;
    answer.trim_right();
    const int blank = answer.find_blank_reverse();
    uid = answer.mid(blank + 1, KX_ALL);
    uid.trim_left();
    uid.trim_right();
    return true;
}

int32_t POP3_Session::message_size(int n, String* response)
{
    String answer;
    bool ok = false;
    const uint32_t r = command(command_text("LIST %d", n), ok, &answer, 0);
    if (response)
        *response = answer;
    if (r != MAIL_OK || !answer.starts_with_cstr_i("+OK "))
        return -1;
    int end = 0;
    if (first_number(answer, end) != n)
        return -1;
    String rest = answer.mid(end, KX_ALL);
    int after = 0;
    const int before = rest.find_any_of("0123456789");
    if (before < 0)
        return -1;
    const int64_t size = first_number(rest, after);
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

uint32_t POP3_Session::message_retrieve(int n, String& message, String* response)
{
    message_complete = 0;
    receive_failed = 0;
    result = MAIL_OK;
    winsock_error = 0;
    if (response)
        response->clear();
    message.clear();

    int64_t expected = 0;
    if (progress_callback)
        expected = message_size(n, response);

    // The status line; the message's first bytes may come with it.
    winsock_error = 0;
    if (!(socket.state & SOCKET_STATE_SEND))
        return result = MAIL_NOT_CONNECTED;
    String line = command_text("RETR %d", n);
    line.append_cstr("\r\n");
    if (!send(line)) {
        if (response)
            *response = message;
        return result;
    }
    bool ok = false;
    uint32_t r = read_answer(*this, message, ok, POP3_FIRST_LINE, message_limit);
    if (r != MAIL_OK) {
        if (response) {
            *response = message;
            winsock_error_log(response);
        }
        return result = r;
    }
    const int first_end = message.find_char('\n') + 1;
    if (response)
        response->set(message.data, first_end);
    mail_buffer_drop_front(message, first_end);
    if (!ok)
        return result = MAIL_IMPROPER_RESPONSE;

    r = MAIL_OK;
    int empty_reads = 0;
    for (int pass = 0; pass < POP3_RETRIEVE_PASSES; ++pass) {
        const int terminator = multi_line_terminator(message, 0);
        if (terminator > 0) {
            message.remove_last(terminator);
            message_complete = 1;
            break;
        }
        if (!(socket.state & SOCKET_STATE_RECEIVE))
            break;
        socket.last_error = 0;
        const int before = message.length;
        if (!receive(message)) {
            // A failed read is noted, and counts as an empty one below.
            winsock_error_log(response);
            receive_failed = 1;
            result = MAIL_OK;
        }
        if (message.length == before) {
            if (winsock_error == PF_WSAETIMEDOUT || socket.last_error == PF_WSAETIMEDOUT) {
                r = MAIL_TIMEOUT;
                break;
            }
            if (++empty_reads >= POP3_RETRIEVE_EMPTY_READS)
                break;
            continue;
        }
        empty_reads = 0;
        if (message.length > message_limit) {
            r = MAIL_IMPROPER_RESPONSE;
            break;
        }
        if (expected > 0 && progress(message.length, expected)) {
            r = MAIL_ABORTED;
            break;
        }
    }
    // A zero byte would end the message early for every C-string reader.
    for (char* p = message.data, *end = message.data + message.length;
         p && p < end && (p = static_cast<char*>(std::memchr(p, 0, static_cast<size_t>(end - p)))) != nullptr; ++p)
        *p = ' ';
    return result = r;
}

uint32_t POP3_Session::noop()
{
    bool ok = false;
    const uint32_t r = command("NOOP", ok, nullptr, 0);
    if (r != MAIL_OK)
        return r;
    return result = ok ? MAIL_OK : MAIL_IMPROPER_RESPONSE;
}

// --- The exchange framing of the challenge-response logins -----------------

uint32_t POP3_Session::sasl_start(const char* mechanism, String* transcript)
{
    String line = String::from_cstr("AUTH ");
    line.append_cstr(mechanism);
    return sasl_send(line, line.length, transcript);
}

uint32_t POP3_Session::sasl_send(const String& line, int shown, String* transcript)
{
    winsock_error = 0;
    if (!(socket.state & SOCKET_STATE_SEND))
        return result = MAIL_NOT_CONNECTED;
    transcript_sent_masked(transcript, line, shown);
    String wire = line;
    wire.append_cstr("\r\n");
    if (!send(wire)) {
        winsock_error_log(transcript);
        return result;
    }
    return MAIL_OK;
}

uint32_t POP3_Session::sasl_read(SaslReply& reply, String& text, String* transcript)
{
    reply = SaslReply::failure;
    text.clear();
    bool ok = false;
    const uint32_t r = response_read(ok, &text, 0);
    transcript_received(transcript, text);
    if (r != MAIL_OK)
        return r;
    if (!ok)
        return MAIL_OK;
    const bool status = text.starts_with_cstr_i("+OK") && (text.length == 3 || text.data[3] == ' ' ||
                                                            text.data[3] == '\t' || is_line_break(text.data[3]));
    if (status) {
        reply = SaslReply::success;
        return MAIL_OK;
    }
    reply = SaslReply::continuation;
    text.remove_first(1);
    text.trim_left();
    text.trim_right();
    return MAIL_OK;
}

// --- POP3_SSL_Session -------------------------------------------------------

POP3_SSL_Session::POP3_SSL_Session() = default;

POP3_SSL_Session::~POP3_SSL_Session()
{
    // QUIT while the TLS session can still carry it.
    logout(nullptr);
    tls.free();
}

void POP3_SSL_Session::tls_shutdown() { tls.shutdown(); }

void POP3_SSL_Session::tls_free() { tls.free(); }

bool POP3_SSL_Session::receive(String& out) { return tls.active() ? receive_tls(tls, out) : receive_plain(out); }

bool POP3_SSL_Session::send(const String& text) { return tls.active() ? send_tls(tls, text) : send_plain(text); }

bool POP3_SSL_Session::tls_demanded() const
{
    return tls_mode_demands_tls(tls_mode, socket.remote_port, implicit_tls_port);
}

uint32_t POP3_SSL_Session::tls_start(String* transcript, int stage, const char* server_name)
{
    return tls_begin(tls, tls_mode, implicit_tls_port, transcript, stage, server_name, plain_port);
}

// --- The mailbox count ------------------------------------------------------

int32_t pop3_mailbox_count(const String& server, const String& user, const String& password)
{
    String host = server;
    int32_t port = POP3_PORT;
    const int colon = host.find_char(':');
    if (colon >= 0) {
        port = host.mid(colon + 1, KX_ALL).to_int();
        host = host.mid(0, colon);
    }
    host.trim_left();
    host.trim_right();
    IP_Address address;
    if (host.length == 0 || !host_resolve_ipv4(host, address))
        return -1;
    POP3_SSL_Session session;
    if (port > 0 && port < 65536)
        session.socket.remote_port = port;
    // The implicit-TLS port carries nothing but TLS: the certificate is
    // checked there as for any account that asks for TLS. Elsewhere STLS
    // is taken when the server offers it, so the login is protected
    // whenever it can be.
    session.tls_mode = session.socket.remote_port == POP3_TLS_PORT ? TLS_MODE_REQUIRED : TLS_MODE_OPTIONAL;
    if (session.connect(address, user, password, nullptr, host.data) != MAIL_OK)
        return -2;
    int32_t count = 0;
    if (session.inbox_open(count, nullptr) != MAIL_OK)
        return -3;
    return count;
}

} // namespace kx
