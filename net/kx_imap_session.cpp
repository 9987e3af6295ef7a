#include "net/kx_imap_session.h"

#include "core/string/kx_secure_clear.h"
#include "net/kx_imap_names.h"
#include "net/kx_mail_auth.h"
#include "system/time/kx_ticks.h"
#include "platform/net/pf_socket.h"

#include <climits>

namespace kx {

namespace {

constexpr uint32_t k_connected = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
// A message literal is held in one String: its announced size must leave
// room for the terminator and the closing bytes.
constexpr int64_t k_literal_max = INT_MAX - 64;
// Memory reserved ahead for a message; a larger one grows as its bytes
// come, so a size the server only claims costs nothing.
constexpr int k_reserve_ahead_max = 64 << 20;

bool starts_with(const String& text, int position, const String& prefix)
{
    return position >= 0 && text.length - position >= prefix.length &&
           (prefix.length == 0 || std::memcmp(text.data + position, prefix.data, static_cast<size_t>(prefix.length)) == 0);
}

// The decimal number at i (digits only); -1 when there is none or it does
// not fit 63 bits.
int64_t digits_at(const String& text, int i, int* end = nullptr)
{
    int64_t n = 0;
    int j = i;
    while (j < text.length && text.data[j] >= '0' && text.data[j] <= '9') {
        if (n > (INT64_MAX - 9) / 10)
            return -1;
        n = n * 10 + (text.data[j] - '0');
        j++;
    }
    if (end)
        *end = j;
    return j == i ? -1 : n;
}

// The size of the literal that ends the line ("{n}" or "{n+}" before its
// CR LF), or -1.
int64_t trailing_literal(const String& line)
{
    int end = line.length;
    if (end >= 2 && line.data[end - 2] == '\r' && line.data[end - 1] == '\n')
        end -= 2;
    else if (end >= 1 && line.data[end - 1] == '\n')
        end -= 1;
    if (end < 3 || line.data[end - 1] != '}')
        return -1;
    int close = end - 1;
    if (line.data[close - 1] == '+')
        close--;
    const int open = line.find_char_reverse('{', close - 1);
    if (open < 0)
        return -1;
    int digits_end = 0;
    const int64_t n = digits_at(line, open + 1, &digits_end);
    return digits_end == close ? n : -1;
}

String tag_of(uint32_t counter) { return String::from_format("A%03u", counter); }

bool untagged_exists(const String& line, int32_t& count)
{
    if (!line.starts_with_cstr("* "))
        return false;
    int end = 0;
    const int64_t n = digits_at(line, 2, &end);
    if (n < 0 || n > INT32_MAX)
        return false;
    String rest;
    rest.set(line.data + end, line.length - end);
    if (!rest.equals_cstr(" EXISTS\r\n"))
        return false;
    count = static_cast<int32_t>(n);
    return true;
}

// "* ENABLED" naming UTF8=ACCEPT (RFC 6855): mailbox names are UTF-8 from
// now on.
bool untagged_enabled_utf8(const String& line)
{
    if (!line.starts_with_cstr("* ENABLED "))
        return false;
    String list(line);
    list.trim_right();
    list.append_cstr(" ");
    list.to_upper_ascii();
    return list.find(" UTF8=ACCEPT ") >= 0;
}

// The n bytes at text + at equal prefix, ASCII letters in any case.
bool same_ascii_i(const char* text, const char* prefix, int n)
{
    for (int i = 0; i < n; i++) {
        char a = text[i], b = prefix[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// "* n FETCH" for message n.
String fetch_prefix(int n) { return String::from_format("* %d FETCH", n); }

// The longest tagged status line looked for at the end of a literal.
constexpr int k_status_line_max = 1000;

// Where the last line of text begins when that line is a tagged status line
// for prefix (the tag and a blank) ending with CR LF; -1 otherwise. Only
// the last k_status_line_max bytes are looked at, so the check costs the
// same after every read of a large message.
int tagged_line_at_end(const String& text, const String& prefix)
{
    if (!text.ends_with_cstr("\r\n"))
        return -1;
    const int floor = text.length > k_status_line_max ? text.length - k_status_line_max : 0;
    int last = text.length - 2;
    while (last > floor && text.data[last - 1] != '\n')
        last--;
    if (last > 0 && text.data[last - 1] != '\n')
        return -1;
    bool ok = false;
    if (!starts_with(text, last, prefix) || !IMAP_Session::tagged_status(text, last, ok))
        return -1;
    return last;
}

void append_to(String* out, const String& text)
{
    if (out)
        out->append(text);
}

} // namespace

bool imap_string_append(String& out, const String& s, bool non_synchronizing)
{
    if (!mail_argument_is_safe(s))
        return false;
    bool eight_bit = false;
    for (int i = 0; i < s.length && !eight_bit; i++)
        eight_bit = static_cast<unsigned char>(s.data[i]) >= 0x80;
    if (eight_bit) {
        out.append_format(non_synchronizing ? "{%d+}\r\n" : "{%d}\r\n", s.length);
        out.append(s);
        return true;
    }
    out.append_cstr("\"");
    for (int i = 0; i < s.length; i++) {
        if (s.data[i] == '\\' || s.data[i] == '"')
            out.append_cstr("\\");
        out.append_bytes(s.data + i, 1);
    }
    out.append_cstr("\"");
    return true;
}

// The SASL exchanges of AUTHENTICATE: the tagged command, then client lines
// and server "+" lines until the tagged answer.
class ImapSaslChannel : public SaslChannel {
public:
    explicit ImapSaslChannel(IMAP_Session& s) : session_(s) {}

    uint32_t sasl_start(const char* mechanism, String* transcript) override
    {
        String text("AUTHENTICATE ", String::from_cstr(mechanism));
        return session_.command_send(text, transcript, tag_, IMAP_RECORD);
    }

    uint32_t sasl_send(const String& line, int shown, String* transcript) override
    {
        transcript_sent_masked(transcript, line, shown);
        String wire(line);
        wire.append_cstr("\r\n");
        if (!session_.send(wire)) {
            session_.winsock_error_log(transcript);
            return session_.result = MAIL_SEND_FAILURE;
        }
        return MAIL_OK;
    }

    uint32_t sasl_read(SaslReply& reply, String& text, String* transcript) override
    {
        String prefix(tag_);
        prefix.append_cstr(" ");
        session_.reply_start_ = mail_session_ticks();
        for (;;) {
            String line;
            const uint32_t r = session_.line_take(line);
            if (r != MAIL_OK) {
                session_.winsock_error_log(transcript);
                return r;
            }
            transcript_received(transcript, line);
            if (line.starts_with_cstr("+")) {
                text.set(line.data + 1, line.length - 1);
                text.trim_left();
                text.trim_right();
                reply = SaslReply::continuation;
                return MAIL_OK;
            }
            if (starts_with(line, 0, prefix)) {
                session_.activity_mark();
                bool ok = false;
                if (!IMAP_Session::tagged_status(line, 0, ok))
                    return session_.result = MAIL_IMPROPER_RESPONSE;
                text = line;
                text.trim_right();
                reply = ok ? SaslReply::success : SaslReply::failure;
                return MAIL_OK;
            }
            if (line.starts_with_cstr("* BYE "))
                return session_.result = MAIL_SERVER_DISCONNECTED;
            int32_t count = 0;
            if (untagged_exists(line, count))
                session_.message_count = count;
        }
    }

private:
    IMAP_Session& session_;
    String tag_;
};

// --- IMAP_Session ---------------------------------------------------------

IMAP_Session::IMAP_Session()
{
    IMAP_Session::defaults_set();
    IMAP_Session::reset();
}

IMAP_Session::~IMAP_Session() { IMAP_Session::logout(nullptr); }

void IMAP_Session::defaults_set()
{
    MailSession::defaults_set();
    socket.remote_port = IMAP_PORT;
}

void IMAP_Session::reset()
{
    MailSession::reset();
    tag_counter = 1;
    message_count = -1;
    selected_folder.clear();
    deleted_pending = 0;
    uid_validity = 0;
    utf8_accepted = 0;
    input_.clear();
}

bool IMAP_Session::receive(String& out) { return receive_plain(out); }

bool IMAP_Session::send(const String& text) { return send_plain(text); }

uint32_t IMAP_Session::abandon(uint32_t code)
{
    socket.close();
    tls_free();
    input_.clear();
    return result = code;
}

uint32_t IMAP_Session::input_fill()
{
    if (!(socket.state & SOCKET_STATE_RECEIVE))
        return result = MAIL_NOT_CONNECTED;
    for (;;) {
        const int before = input_.length;
        if (!receive(input_)) {
            if (winsock_error == PF_WSAETIMEDOUT)
                result = MAIL_TIMEOUT;
            return result;
        }
        if (input_.length > before)
            return MAIL_OK;
        // A TLS read may end with nothing to hand over; the time-out counts
        // from the start of the reply.
        if (ticks_between(reply_start_, mail_session_ticks()) >= socket.timeout_ms) {
            winsock_error = PF_WSAETIMEDOUT;
            return result = MAIL_TIMEOUT;
        }
    }
}

uint32_t IMAP_Session::line_take(String& line)
{
    int scanned = 0;
    for (;;) {
        const int lf = input_.find_char('\n', scanned);
        if (lf >= 0) {
            line.set(input_.data, lf + 1);
            mail_buffer_drop_front(input_, lf + 1);
            return MAIL_OK;
        }
        scanned = input_.length;
        if (input_.length > reply_limit)
            return abandon(MAIL_IMPROPER_RESPONSE);
        const uint32_t r = input_fill();
        if (r != MAIL_OK)
            return r;
    }
}

uint32_t IMAP_Session::bytes_take(String& out, int n)
{
    while (n > 0) {
        if (input_.length == 0) {
            const uint32_t r = input_fill();
            if (r != MAIL_OK)
                return r;
        }
        const int take = n < input_.length ? n : input_.length;
        out.append_bytes(input_.data, take);
        mail_buffer_drop_front(input_, take);
        n -= take;
    }
    return MAIL_OK;
}

uint32_t IMAP_Session::line_read(String& out)
{
    reply_start_ = mail_session_ticks();
    String line;
    const uint32_t r = line_take(line);
    if (r != MAIL_OK)
        return r;
    out.append(line);
    activity_mark();
    return result = MAIL_OK;
}

bool IMAP_Session::tagged_status(const String& text, int position, bool& ok)
{
    ok = false;
    const int blank = text.find_char(' ', position < 0 ? 0 : position);
    if (blank < 0)
        return false;
    const char* p = text.data + blank + 1;
    const int rest = text.length - blank - 1;
    auto word = [&](const char* w, int n) {
        return rest >= n && std::memcmp(p, w, static_cast<size_t>(n)) == 0 &&
               (rest == n || p[n] == ' ' || p[n] == '\r' || p[n] == '\n');
    };
    if (word("OK", 2)) {
        ok = true;
        return true;
    }
    return word("NO", 2) || word("BAD", 3);
}

uint32_t IMAP_Session::continuation_wait(const String& tag, bool& go_on)
{
    go_on = false;
    String prefix(tag);
    prefix.append_cstr(" ");
    String held;
    reply_start_ = mail_session_ticks();
    for (;;) {
        String line;
        const uint32_t r = line_take(line);
        if (r != MAIL_OK)
            return r;
        if (line.starts_with_cstr("+")) {
            go_on = true;
        } else {
            held.append(line);
            if (!starts_with(line, 0, prefix) && held.length <= reply_limit)
                continue;
        }
        // Untagged lines that came first, and a tagged refusal, stay to be
        // read as the command's answer.
        held.append(input_);
        input_ = static_cast<String&&>(held);
        return MAIL_OK;
    }
}

uint32_t IMAP_Session::command_send(const String& text, String* transcript, String& tag, uint32_t flags)
{
    winsock_error = 0;
    if (text.length == 0)
        return result = MAIL_INVALID_PARAMETER;
    if (!(socket.state & SOCKET_STATE_SEND))
        return result = MAIL_NOT_CONNECTED;
    tag = tag_of(tag_counter++);
    String line(tag);
    String piece;
    // A LOGIN line carries the password: no copy of a command outlives it.
    SecretsCleared wipe(line, &piece);
    line.append_cstr(" ");
    line.append(text);
    if (flags & IMAP_RECORD)
        transcript_sent(transcript, line);
    line.append_cstr("\r\n");
    // Strings never hold CR or LF, so every line break but the last ends
    // the announcement of a literal.
    int start = 0;
    while (start < line.length) {
        const int lf = line.find_char('\n', start);
        piece.set(line.data + start, lf + 1 - start);
        if (!send(piece)) {
            winsock_error_log(transcript);
            return result;
        }
        start = lf + 1;
        if (start < line.length && !piece.ends_with_cstr("+}\r\n")) {
            bool go_on = false;
            const uint32_t r = continuation_wait(tag, go_on);
            if (r != MAIL_OK)
                return r;
            if (!go_on)
                break;
        }
    }
    return result = MAIL_OK;
}

uint32_t IMAP_Session::command(const String& text, bool& ok, String* transcript, uint32_t flags)
{
    ok = false;
    String tag;
    const uint32_t r = command_send(text, transcript, tag, flags);
    if (r != MAIL_OK)
        return r;
    return response_read(ok, transcript, tag, flags);
}

uint32_t IMAP_Session::response_read(bool& ok, String* transcript, const String& tag, uint32_t flags)
{
    last_activity_tick = 0;
    ok = false;
    if (!(socket.state & SOCKET_STATE_RECEIVE))
        return result = MAIL_NOT_CONNECTED;
    reply_start_ = mail_session_ticks();
    String prefix(tag);
    prefix.append_cstr(" ");
    String text;
    for (;;) {
        String line;
        uint32_t r = line_take(line);
        // Untagged data may carry literals; they are part of their line.
        for (int64_t n; r == MAIL_OK && !starts_with(line, 0, prefix) && (n = trailing_literal(line)) >= 0;) {
            if (text.length + line.length + n > reply_limit) {
                r = abandon(MAIL_IMPROPER_RESPONSE);
                break;
            }
            r = bytes_take(line, static_cast<int>(n));
            String more;
            if (r == MAIL_OK)
                r = line_take(more);
            line.append(more);
        }
        if (r != MAIL_OK) {
            append_to(transcript, text);
            append_to(transcript, line);
            winsock_error_log(transcript);
            return r;
        }
        int32_t count = 0;
        if (untagged_exists(line, count))
            message_count = count;
        else if (untagged_enabled_utf8(line))
            utf8_accepted = 1;
        if (starts_with(line, 0, prefix)) {
            activity_mark();
            const bool valid = tagged_status(line, 0, ok);
            if (flags & IMAP_TAGGED_ONLY)
                text = line;
            else if (!(flags & IMAP_UNTAGGED_ONLY))
                text.append(line);
            append_to(transcript, text);
            return result = valid ? MAIL_OK : MAIL_IMPROPER_RESPONSE;
        }
        text.append(line);
        if (line.starts_with_cstr("* BYE ")) {
            // The server is closing; its tagged answer counts when it came
            // with the farewell.
            String marker("\n", prefix);
            if (!starts_with(input_, 0, prefix) && input_.find(marker.data) < 0) {
                append_to(transcript, text);
                return result = MAIL_SERVER_DISCONNECTED;
            }
        }
        if (text.length > reply_limit) {
            append_to(transcript, text);
            return abandon(MAIL_IMPROPER_RESPONSE);
        }
    }
}

uint32_t IMAP_Session::capabilities_get()
{
    if (capabilities_fetched)
        return result = MAIL_OK;
    capabilities_fetched = 1;
    capabilities.init(32);
    mechanisms.init(8);
    bool ok = false;
    String text;
    const uint32_t r = command(String::from_cstr("CAPABILITY"), ok, &text, IMAP_UNTAGGED_ONLY);
    if (r != MAIL_OK)
        return r;
    Vector<String> lines;
    text.split(lines, "\r\n");
    for (int i = 0; i < lines.count; i++) {
        String& line = *lines.at(i);
        if (!line.strip_prefix("* ", 2))
            continue;
        Vector<String> words;
        line.split(words, " ");
        for (int w = 0; w < words.count; w++) {
            String& word = *words.at(w);
            word.to_upper_ascii();
            capabilities.find_or_insert(word);
            if (word.strip_prefix("AUTH=", 5) && word.length > 0)
                mechanisms.set(word, true);
        }
    }
    return result = MAIL_OK;
}

uint32_t IMAP_Session::login_prepare() { return capabilities_get(); }

bool IMAP_Session::plain_login_offered() { return !capability_supported("LOGINDISABLED"); }

uint32_t IMAP_Session::plain_login(const String& user, const String& password, String* transcript, bool& refused)
{
    refused = false;
    const bool literal_plus = capability_supported("LITERAL+");
    String text;
    String answer;
    SecretsCleared wipe(text, &answer);
    text.append_cstr("LOGIN ");
    imap_string_append(text, user, literal_plus);
    text.append_cstr(" ");
    // The transcript shows the command up to the password, then "*".
    const int shown = tag_of(tag_counter).length + 1 + text.length;
    if (!imap_string_append(text, password, literal_plus))
        return result = MAIL_INVALID_PARAMETER;
    if (transcript) {
        String line(tag_of(tag_counter));
        line.append_cstr(" ");
        line.append_bytes(text.data, shown - line.length);
        line.append_cstr("*");
        transcript_sent_masked(transcript, line, shown);
    }
    bool ok = false;
    const uint32_t r = command(text, ok, &answer, 0);
    // A server that repeats the password, as given or as quoted, never
    // puts it in the transcript.
    String quoted;
    SecretsCleared wipe_quoted(quoted);
    imap_string_append(quoted, password, false);
    if (quoted.starts_with_cstr("\""))
        quoted.set(quoted.data + 1, quoted.length - 2);
    transcript_password_mask(answer, quoted);
    transcript_password_mask(answer, password);
    append_to(transcript, answer);
    if (r != MAIL_OK)
        return r;
    if (!ok) {
        refused = true;
        return result = MAIL_OK;
    }
    auth_method = AUTH_METHOD_PLAIN_TEXT;
    return result = MAIL_OK;
}

uint32_t IMAP_Session::challenge_login(const String& user, const String& password, String* transcript)
{
    ImapSaslChannel channel(*this);
    if (mechanism_supported("DIGEST-MD5"))
        return digest_md5_login(*this, channel, "imap", user, password, transcript);
    if (mechanism_supported("NTLM"))
        return ntlm_login(*this, channel, user, password, transcript);
    if (mechanism_supported("CRAM-MD5"))
        return cram_login(*this, channel, AUTH_METHOD_CRAM_MD5, user, password, transcript);
    return MAIL_NOT_OFFERED;
}

uint32_t IMAP_Session::login(String user, String password, String* transcript)
{
    SecretsCleared wipe(password);
    return login_run(static_cast<String&&>(user), password, transcript);
}

uint32_t IMAP_Session::starttls_command(String* transcript, bool& accepted)
{
    accepted = false;
    const uint32_t r = command(String::from_cstr("STARTTLS"), accepted, transcript, IMAP_RECORD);
    // Bytes the server sent after its OK came before TLS protected the
    // line: they are dropped, never read as answers.
    if (r == MAIL_OK && accepted)
        input_.clear();
    return r;
}

void IMAP_Session::conversation_drop() { abandon(result); }

uint32_t IMAP_Session::connect(const IP_Address& address, const String& user, const String& password,
                               String* transcript, const char* name)
{
    result = MAIL_OK;
    winsock_error = 0;
    greeting.clear();
    if (address.is_null())
        return result = MAIL_INVALID_PARAMETER;
    logout(transcript);
    capabilities_fetched = 0;
    server_name = String::from_cstr(name ? name : "");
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
    tag_counter = 1;
    input_.clear();
    const bool greeted_plain = plain_greeting_seen;
    uint32_t r = tls_start(transcript, TLS_STAGE_CONNECTED, name);
    if (r != MAIL_OK && plain_greeting_seen && !greeted_plain)
        return connect(address, user, password, transcript, name);
    if (r != MAIL_OK)
        return result = r;
    r = line_read(greeting);
    if (r != MAIL_OK) {
        append_to(transcript, greeting);
        winsock_error_log(transcript);
        return r;
    }
    append_to(transcript, greeting);
    r = tls_start(transcript, TLS_STAGE_GREETED, name);
    if (r != MAIL_OK)
        return result = r;
    if (user.length == 0)
        return result = MAIL_OK;
    return login(user, password, transcript);
}

bool IMAP_Session::logout(String* transcript)
{
    bool fine = true;
    if ((socket.state & k_connected) == k_connected && !socket.peer_closed()) {
        bool ok = false;
        if (deleted_pending) {
            const uint32_t r = command(String::from_cstr("CLOSE"), ok, transcript, IMAP_RECORD);
            if (r != MAIL_OK || !ok)
                fine = false;
        }
        const uint32_t r = command(String::from_cstr("LOGOUT"), ok, transcript, IMAP_RECORD);
        if (r != MAIL_OK && r != MAIL_SERVER_DISCONNECTED)
            fine = false;
        tls_shutdown();
    }
    disconnect();
    return fine;
}

uint32_t IMAP_Session::folder_select(const String& name, String* transcript, int32_t& count)
{
    String text = String::from_cstr("SELECT ");
    if (!imap_mailbox_append(text, name, utf8_accepted))
        return result = MAIL_INVALID_PARAMETER;
    bool ok = false;
    String answer;
    // A SELECT deselects the folder before: its UIDs mean nothing from now.
    uid_validity = 0;
    const uint32_t r = command(text, ok, &answer, IMAP_RECORD);
    append_to(transcript, answer);
    if (r != MAIL_OK)
        return r;
    if (!ok)
        return result = answer.find("[NONEXISTENT]") >= 0 ? MAIL_NO_SUCH_FOLDER : MAIL_IMPROPER_RESPONSE;
    selected_folder = name;
    count = message_count > 0 ? message_count : 0;
    uint32_t validity = 0;
    if (imap_uid_validity_find(answer, validity))
        uid_validity = validity;
    return result = MAIL_OK;
}

uint32_t IMAP_Session::inbox_open(int32_t& count, String* transcript)
{
    return folder_select(String::from_cstr("INBOX"), transcript, count);
}

uint32_t IMAP_Session::unseen_status(int32_t& count)
{
    String text = String::from_cstr("STATUS ");
    if (!imap_mailbox_append(text, selected_folder, utf8_accepted))
        return result = MAIL_INVALID_PARAMETER;
    text.append_cstr(" (UNSEEN)");
    bool ok = false;
    String answer;
    const uint32_t r = command(text, ok, &answer, 0);
    if (r != MAIL_OK)
        return r;
    if (!ok)
        return result = answer.find("[NONEXISTENT]") >= 0 ? MAIL_NO_SUCH_FOLDER : MAIL_IMPROPER_RESPONSE;
    // The count is in the list that ends the STATUS line; the folder's name
    // before it may hold any text, "UNSEEN 9" or "(" included.
    int64_t n = -1;
    for (int at = 0; at < answer.length; at = answer.find_next_line(at, 128)) {
        if (!starts_with(answer, at, String::from_cstr("* STATUS ")))
            continue;
        const int line_end = answer.find_char('\n', at, 0x2000);
        const int open = answer.find_char_reverse('(', line_end);
        const int unseen = open < at ? -1 : answer.find("UNSEEN ", open);
        if (unseen >= 0 && unseen < line_end)
            n = digits_at(answer, unseen + 7);
        break;
    }
    if (n < 0 || n > INT32_MAX)
        return result = MAIL_IMPROPER_RESPONSE;
    count = static_cast<int32_t>(n);
    return result = MAIL_OK;
}

uint32_t IMAP_Session::message_move(int n, const String& folder, String* transcript)
{
    if (folder.is_blank()) {
        append_to(transcript, String::from_cstr("No folder name was specified."));
        return result = MAIL_INVALID_PARAMETER;
    }
    if (folder.equals(selected_folder))
        return result = MAIL_OK;
    String text = String::from_format("COPY %d ", n);
    if (!imap_mailbox_append(text, folder, utf8_accepted)) {
        append_to(transcript, String::from_cstr("The folder name holds a line break or a zero byte."));
        return result = MAIL_INVALID_PARAMETER;
    }
    bool ok = false;
    String answer;
    uint32_t r = command(text, ok, &answer, IMAP_RECORD);
    append_to(transcript, answer);
    if (r != MAIL_OK)
        return r;
    if (!ok) {
        const bool missing = answer.find("[TRYCREATE]") >= 0 || answer.find("[NONEXISTENT]") >= 0;
        return result = missing ? MAIL_NO_SUCH_FOLDER : MAIL_IMPROPER_RESPONSE;
    }
    r = command(String::from_format("STORE %d +FLAGS (\\Deleted)", n), ok, transcript, IMAP_RECORD);
    if (r == MAIL_OK && ok)
        deleted_pending = 1;
    return r;
}

bool IMAP_Session::message_delete(int n, String* transcript)
{
    bool ok = false;
    const uint32_t r = command(String::from_format("STORE %d +FLAGS (\\Deleted)", n), ok, transcript, IMAP_RECORD);
    if (r != MAIL_OK || !ok)
        return false;
    deleted_pending = 1;
    return true;
}

int32_t IMAP_Session::message_size(int n, String* response)
{
    bool ok = false;
    String answer;
    const uint32_t r = command(String::from_format("FETCH %d (RFC822.SIZE)", n), ok, &answer, 0);
    append_to(response, answer);
    if (r != MAIL_OK || !ok)
        return -1;
    String prefix = fetch_prefix(n);
    prefix.append_cstr(" ");
    for (int at = 0; at < answer.length; at = answer.find_next_line(at, 128)) {
        if (!starts_with(answer, at, prefix))
            continue;
        const int size_at = answer.find("RFC822.SIZE ", at);
        const int line_end = answer.find_char('\n', at, 0x2000);
        if (size_at < 0 || size_at > line_end)
            return -1;
        const int64_t size = digits_at(answer, size_at + 12);
        return size >= 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : -1;
    }
    return -1;
}

bool IMAP_Session::message_uid(int n, String& uid, String* response)
{
    bool ok = false;
    String answer;
    const uint32_t r = command(String::from_format("FETCH %d (UID)", n), ok, &answer, 0);
    append_to(response, answer);
    if (r != MAIL_OK)
        return false;
    String prefix = fetch_prefix(n);
    prefix.append_cstr(" ");
    for (int at = 0; at < answer.length; at = answer.find_next_line(at, 128)) {
        if (!starts_with(answer, at, prefix))
            continue;
        const int line_end = answer.find_char('\n', at, 0x2000);
        const int uid_at = answer.find("UID ", at);
        if (uid_at < 0 || uid_at > line_end)
            return false;
        int end = uid_at + 4;
        while (end < line_end && answer.data[end] != ' ' && answer.data[end] != ')' && answer.data[end] != '\r')
            end++;
        uid.set(answer.data + uid_at + 4, end - uid_at - 4);
        return true;
    }
    return false;
}

uint32_t IMAP_Session::message_retrieve(int n, String& message, String* response)
{
    message_complete = 0;
    receive_failed = 0;
    result = MAIL_OK;
    winsock_error = 0;
    message.clear();
    if (response)
        response->clear();
    String tag;
    uint32_t r = command_send(String::from_format("FETCH %d RFC822", n), response, tag, IMAP_RECORD);
    if (r != MAIL_OK)
        return r;
    String prefix(tag);
    prefix.append_cstr(" ");
    const String ours = fetch_prefix(n);

    // The FETCH line of the message; other untagged lines are passed over.
    reply_start_ = mail_session_ticks();
    String line;
    int64_t size = -1;
    int held = 0;
    for (;;) {
        line.clear();
        r = line_take(line);
        if (r != MAIL_OK) {
            append_to(response, line);
            winsock_error_log(response);
            return r;
        }
        append_to(response, line);
        held += line.length;
        if (starts_with(line, 0, prefix)) {
            activity_mark();
            return result = MAIL_IMPROPER_RESPONSE;
        }
        if (line.starts_with_cstr("* BYE "))
            return result = MAIL_SERVER_DISCONNECTED;
        const int64_t literal = trailing_literal(line);
        if (starts_with(line, 0, ours) && line.length > ours.length &&
            (line.data[ours.length] == ' ' || line.data[ours.length] == '(')) {
            const int at = line.find("RFC822 {");
            if (at >= 0) {
                int end = 0;
                size = digits_at(line, at + 8, &end);
                if (size < 0 || end >= line.length || line.data[end] != '}' || literal != size)
                    return result = MAIL_IMPROPER_RESPONSE;
                break;
            }
            if (line.find("RFC822") >= 0)
                return result = MAIL_IMPROPER_RESPONSE;
            // A flag update the server volunteered about this message.
        }
        if (literal >= 0) {
            // Untagged data with a literal of its own: passed over, bounded.
            if (held + literal > reply_limit)
                return abandon(MAIL_IMPROPER_RESPONSE);
            String skipped;
            r = bytes_take(skipped, static_cast<int>(literal));
            if (r != MAIL_OK)
                return r;
            held += static_cast<int>(literal);
        }
        if (held > reply_limit)
            return abandon(MAIL_IMPROPER_RESPONSE);
    }
    if (size > k_literal_max)
        return abandon(MAIL_OUT_OF_MEMORY);
    const int total = static_cast<int>(size);
    // Room for the literal once; a buffer the caller reuses from message to
    // message only grows, never shrinking to each literal's size.
    const int ahead = total + 2 < k_reserve_ahead_max ? total + 2 : k_reserve_ahead_max;
    if (message.capacity < ahead && !message.realloc_or_null(ahead))
        return abandon(MAIL_OUT_OF_MEMORY);

    // The literal, by its byte count. A server that claimed more bytes than
    // it sends ends its answer early with the tagged status line and then
    // waits for the next command: held bytes that end with that line while
    // the server falls silent for IMAP_LITERAL_STALL_MS are its whole
    // answer. A body line shaped like the tagged answer is taken for it only
    // when a read ends right after it and the server then stops sending;
    // nothing else ends a literal before its count.
    bool ended_early = false;
    String rest;
    while (message.length < total) {
        if (input_.length == 0) {
            const int last = tagged_line_at_end(message, prefix);
            const uint32_t timeout_ms = socket.timeout_ms;
            if (last >= 0 && timeout_ms > IMAP_LITERAL_STALL_MS)
                socket.timeout_ms = IMAP_LITERAL_STALL_MS;
            reply_start_ = mail_session_ticks();
            r = input_fill();
            socket.timeout_ms = timeout_ms;
            if (r != MAIL_OK) {
                if (r == MAIL_TIMEOUT && last >= 0) {
                    rest.set(message.data + last, message.length - last);
                    message.set_length(last);
                    ended_early = true;
                    winsock_error = 0;
                    break;
                }
                // A connection closed in the middle fails at once.
                receive_failed = 1;
                winsock_error_log(response);
                return r;
            }
        }
        const int take = total - message.length < input_.length ? total - message.length : input_.length;
        if (!message.append_bytes(input_.data, take))
            return abandon(MAIL_OUT_OF_MEMORY);
        mail_buffer_drop_front(input_, take);
        if (progress(message.length, total))
            return result = MAIL_ABORTED;
    }

    // The rest of the answer: the closing parenthesis and the tagged status.
    bool ok = false;
    if (ended_early) {
        append_to(response, rest);
        activity_mark();
        if (!tagged_status(rest, 0, ok))
            return result = MAIL_IMPROPER_RESPONSE;
        if (message.ends_with_cstr("\r\n)\r\n"))
            message.remove_last(3);
    } else {
        r = response_read(ok, response, tag, 0);
        if (r != MAIL_OK)
            return r;
    }
    if (!ok)
        return result = MAIL_IMPROPER_RESPONSE;
    message_complete = 1;
    for (int i = 0; i < message.length; i++)
        if (message.data[i] == 0)
            message.data[i] = ' ';
    return result = MAIL_OK;
}

uint32_t IMAP_Session::noop()
{
    bool ok = false;
    return command(String::from_cstr("NOOP"), ok, nullptr, 0);
}

// --- IMAP_SSL_Session -----------------------------------------------------

IMAP_SSL_Session::IMAP_SSL_Session() = default;

IMAP_SSL_Session::~IMAP_SSL_Session()
{
    IMAP_SSL_Session::logout(nullptr);
    IMAP_SSL_Session::tls_free();
}

void IMAP_SSL_Session::tls_shutdown()
{
    if (tls.active())
        tls.shutdown();
}

void IMAP_SSL_Session::tls_free() { tls.free(); }

bool IMAP_SSL_Session::receive(String& out) { return tls.active() ? receive_tls(tls, out) : receive_plain(out); }

bool IMAP_SSL_Session::send(const String& text) { return tls.active() ? send_tls(tls, text) : send_plain(text); }

uint32_t IMAP_SSL_Session::tls_start(String* transcript, int stage, const char* name)
{
    return tls_begin(tls, tls_mode, implicit_tls_port, transcript, stage, name, plain_port);
}

bool IMAP_SSL_Session::tls_demanded() const
{
    return tls_mode_demands_tls(tls_mode, socket.remote_port, implicit_tls_port);
}

bool imap_uid_validity_find(const String& answer, uint32_t& value)
{
    static const char code[] = "* OK [UIDVALIDITY ";
    const int n = static_cast<int>(sizeof code) - 1;
    for (int at = 0; at < answer.length;) {
        int end = answer.find_char('\n', at);
        end = end < 0 ? answer.length : end + 1;
        if (end - at > n && same_ascii_i(answer.data + at, code, n)) {
            int digits_end = 0;
            const int64_t v = digits_at(answer, at + n, &digits_end);
            if (v >= 1 && v <= UINT32_MAX && digits_end < end && answer.data[digits_end] == ']') {
                value = static_cast<uint32_t>(v);
                return true;
            }
        }
        at = end;
    }
    return false;
}

// --- The mailbox count ------------------------------------------------------

int32_t imap_mailbox_count(const String& server, const String& user, const String& password)
{
    String host(server);
    int32_t port = IMAP_PORT;
    const int colon = host.find_char(':');
    if (colon >= 0) {
        port = host.number_at(colon + 1);
        host.set_length(colon);
    }
    IP_Address address;
    if (host.length == 0 || !host_resolve_ipv4(host, address))
        return -1;
    IMAP_SSL_Session session;
    session.socket.remote_port = port;
    // The implicit-TLS port is encrypted or not used at all; elsewhere
    // STARTTLS is taken when the server offers it.
    session.tls_mode = port == IMAP_TLS_PORT ? TLS_MODE_REQUIRED : TLS_MODE_OPTIONAL;
    if (session.connect(address, user, password, nullptr, host.data) != MAIL_OK)
        return -2;
    int32_t count = 0;
    if (session.inbox_open(count, nullptr) != MAIL_OK)
        return -3;
    return count;
}

} // namespace kx
