// Feeds arbitrary bytes as an HTTP server's answers to the client: its
// response reader (the status line, the headers, chunked, counted and
// close-delimited bodies) and a whole request with its redirect chain,
// where each connection the client opens gets the next answer and the
// Location headers decide where it goes. The server is a script in this
// process (the connection's open_socket, receive and send seams); the
// reads end where the fuzzer's cut says, and the server closes each
// connection after its last byte.
//
// Input: a byte of cut seed, a byte of options (below), then the answers,
// one per connection, separated by k_separator.
//
// Checked beyond memory safety:
// - the outcome never depends on where the reads end: the same bytes whole
//   and in pieces of 1-3 and 1-97 bytes give the same code, body and
//   (for a request) the same requests sent;
// - no body beyond the chosen limit comes back;
// - an answer counts as complete only when its framing says so: a
//   counted body has exactly its Content-Length, a chunked body is the
//   data of complete chunks up to the last (size 0) chunk, a body up to
//   the close is everything after the headers, and no body up to the close
//   is a success when the connection failed instead of closing;
// - along a redirect chain: at most ten addresses, each asked at most
//   twice (the one repeat on status 500); never from https to plain http;
//   another origin than the first gets neither the caller's Authorization
//   and Cookie lines nor its form, and no request line or Host line holds
//   a line break, a blank or a tab where it must not.

#include "net/kx_http.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace kx;

namespace {

const std::string k_separator("\xfe\xfe\xfe", 3);

// Options byte.
constexpr uint8_t k_opt_post = 0x01;      // a POST with credentials and a form
constexpr uint8_t k_opt_head = 0x02;      // HEAD (read_response and the request)
constexpr uint8_t k_opt_https = 0x04;     // the chain starts at an https address
constexpr uint8_t k_opt_return_url = 0x08;
constexpr uint8_t k_opt_fail_at_end = 0x40; // the connection fails after the last byte instead of closing
// Bits 0x30 pick the body limit (0: the default one).
constexpr int k_limits[] = {0, 100, 5000, 70000};

const char* const k_extra = "Authorization: Basic c2VjcmV0\r\nCookie: session=42\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\na=b&c=d";

std::string text(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

String str(const char* s)
{
    String out;
    out.set(s, KX_ALL);
    return out;
}

// The bytes in pieces of 1 to `widest` bytes, the sizes drawn from seed; a
// widest of 0 keeps them whole.
std::vector<std::string> cut(const std::string& bytes, uint32_t seed, uint32_t widest)
{
    std::vector<std::string> pieces;
    if (widest == 0) {
        if (!bytes.empty())
            pieces.push_back(bytes);
        return pieces;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = 1 + (seed >> 16) % widest;
        pieces.push_back(bytes.substr(at, n));
        at += n;
    }
    return pieces;
}

struct Sent {
    std::string host;
    int port = 0;
    bool tls = false;
    std::string text;
};

class ScriptedServer : public HttpConnection {
public:
    std::vector<std::string> answers; // one per connection, in order
    uint32_t seed = 0;
    uint32_t widest = 0;
    // After the last byte: a close (WSAECONNRESET), or a failure
    // (WSAECONNABORTED) that leaves the answer's end unknown.
    int end_error = 10054;
    std::vector<Sent> sent;

    // The answer of the connection opened next.
    void answer_with(const std::string& bytes)
    {
        pieces_ = cut(bytes, seed, widest);
        piece_ = 0;
        offset_ = 0;
        socket.state = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
    }

    int open_socket(const String& name, int port, const IP_Address*) override
    {
        if (next_ >= answers.size())
            return HTTP_ERROR_CONNECT;
        answer_with(answers[next_++]);
        Sent s;
        s.host = text(name);
        s.port = port;
        sent.push_back(s);
        return 200;
    }

    int start_tls(uint32_t flags) override
    {
        if (!sent.empty())
            sent.back().tls = (flags & HTTP_TLS) != 0;
        return 200;
    }

    bool send(const String& request) override
    {
        if (!sent.empty())
            sent.back().text += text(request);
        return true;
    }

    // At most `limit` bytes of the current piece; after the last one the
    // server has closed the connection.
    int receive(String& buffer, int limit) override
    {
        while (piece_ < pieces_.size() && offset_ >= pieces_[piece_].size()) {
            ++piece_;
            offset_ = 0;
        }
        if (piece_ >= pieces_.size() || limit <= 0) {
            socket.last_error = end_error;
            return 0;
        }
        const std::string& p = pieces_[piece_];
        size_t n = p.size() - offset_;
        if (n > static_cast<size_t>(limit))
            n = static_cast<size_t>(limit);
        buffer.append_bytes(p.data() + offset_, static_cast<int>(n));
        offset_ += n;
        socket.last_error = 0;
        return static_cast<int>(n);
    }

private:
    std::vector<std::string> pieces_;
    size_t piece_ = 0;
    size_t offset_ = 0;
    size_t next_ = 0;
};

// Where the body begins in an answer as the reader splits it: after the
// status line (ended by LF, CR, CR LF, LF CR or a zero byte) and the header
// lines (ended by CR LF) up to the empty one; npos when they never end.
size_t body_start(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\0')
        ++i;
    if (i >= bytes.size())
        return std::string::npos;
    size_t at = i + 1;
    if (bytes[i] != '\0' && at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n') && bytes[at] != bytes[i])
        ++at;
    for (;;) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            return std::string::npos;
        if (end == at)
            return at + 2;
        at = end + 2;
    }
}

// The data of a chunked body up to its last chunk; false when the bytes end
// before it or a size line is not one.
bool chunked_body(const std::string& bytes, size_t at, std::string& body)
{
    body.clear();
    for (;;) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        uint64_t size = 0;
        size_t digits = 0;
        for (size_t i = at; i < end && size < (uint64_t(1) << 40); ++i, ++digits) {
            const char c = bytes[i];
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                v = (c | 0x20) - 'a' + 10;
            else
                break;
            size = size * 16 + static_cast<uint64_t>(v);
        }
        if (digits == 0)
            return false;
        at = end + 2;
        if (size == 0)
            return true;
        if (size > bytes.size() - at || bytes.compare(at + size, 2, "\r\n") != 0)
            return false;
        body.append(bytes, at, size);
        at += size + 2;
    }
}

bool is_client_code(int code) { return code >= HTTP_ERROR_SOCKET_READ && code <= HTTP_ERROR_CONNECTION_DROPPED; }

struct Read {
    int code = 0;
    std::string body;
    bool converted = false; // the body went from UTF-8 to the 8-bit code page
    bool chunked = false;
    int length = -1; // Content-Length when usable
};

Read read_once(const std::string& answer, uint32_t seed, uint32_t widest, int limit, uint32_t flags, int end_error)
{
    ScriptedServer s;
    s.seed = seed;
    s.widest = widest;
    s.body_limit = limit;
    s.end_error = end_error;
    s.answer_with(answer);
    String result;
    Read r;
    r.code = s.read_response(&result, flags);
    r.body = text(result);
    r.converted = s.content_type.equals_cstr("text") && s.charset.equals_cstr("utf-8");
    const String* encoding = s.header(str("transfer-encoding"));
    r.chunked = encoding && encoding->length >= 7 && encoding->compare_range(0, 7, "chunked", false) == 0;
    r.length = s.content_length();
    return r;
}

void check_read(const std::string& answer, uint32_t seed, uint32_t flags, int limit, int end_error)
{
    const Read whole = read_once(answer, seed, 0, limit, flags, end_error);
    for (uint32_t widest : {3u, 97u}) {
        const Read part = read_once(answer, seed, widest, limit, flags, end_error);
        if (part.code != whole.code || part.body != whole.body)
            __builtin_trap();
    }
    if (whole.body.size() > static_cast<size_t>(limit))
        __builtin_trap();
    if (is_client_code(whole.code) || (flags & HTTP_HEAD) || whole.converted)
        return;
    if ((whole.code >= 100 && whole.code < 200) || whole.code == 204 || whole.code == 304)
        return;
    // The answer was taken as whole: its framing must say so.
    const size_t start = body_start(answer);
    if (start == std::string::npos)
        __builtin_trap();
    if (whole.chunked) {
        std::string body;
        if (!chunked_body(answer, start, body) || body != whole.body)
            __builtin_trap();
    } else if (whole.length >= 0) {
        if (whole.body.size() != static_cast<size_t>(whole.length) || answer.compare(start, whole.length, whole.body) != 0)
            __builtin_trap();
    } else if (answer.compare(start, std::string::npos, whole.body) != 0) {
        __builtin_trap();
    } else if (end_error != 10054 && http_status_is_success(whole.code)) {
        __builtin_trap(); // a body up to a close that never came
    }
}

struct Chain {
    int code = 0;
    std::string body;
    std::vector<Sent> sent;
};

Chain run_chain(const std::vector<std::string>& answers, uint32_t seed, uint32_t widest, int limit, uint32_t flags,
                const char* url, int end_error)
{
    ScriptedServer s;
    s.seed = seed;
    s.widest = widest;
    s.body_limit = limit;
    s.end_error = end_error;
    s.answers = answers;
    String result;
    Chain c;
    c.code = s.request(str(url), &result, flags, (flags & HTTP_POST) ? k_extra : nullptr, nullptr);
    c.body = text(result);
    c.sent = s.sent;
    return c;
}

bool has_line(const std::string& request, const char* start)
{
    size_t at = 0;
    while (at < request.size()) {
        const size_t end = request.find("\r\n", at);
        const std::string line = request.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.empty())
            return false; // the headers end here
        if (line.compare(0, std::string(start).size(), start) == 0)
            return true;
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return false;
}

// What a request sends after its headers.
std::string body_of(const std::string& request)
{
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// A host name as an origin: after the last '@', lower case.
std::string origin_host(const std::string& name)
{
    std::string host = name.substr(name.rfind('@') == std::string::npos ? 0 : name.rfind('@') + 1);
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return host;
}

bool plain_token(const std::string& t)
{
    if (t.empty())
        return false;
    for (char c : t)
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            return false;
    return true;
}

void check_chain(const std::vector<std::string>& answers, uint32_t seed, uint32_t flags, int limit, int end_error)
{
    const bool https = (flags & HTTP_TLS) != 0;
    const char* url = https ? "https://start.example:8443/a/b?q=1" : "http://start.example/a/b?q=1";
    const Chain whole = run_chain(answers, seed, 0, limit, flags & ~HTTP_TLS, url, end_error);
    for (uint32_t widest : {3u, 97u}) {
        const Chain part = run_chain(answers, seed, widest, limit, flags & ~HTTP_TLS, url, end_error);
        if (part.code != whole.code || part.body != whole.body || part.sent.size() != whole.sent.size())
            __builtin_trap();
        for (size_t i = 0; i < part.sent.size(); ++i)
            if (part.sent[i].text != whole.sent[i].text || part.sent[i].host != whole.sent[i].host ||
                part.sent[i].port != whole.sent[i].port)
                __builtin_trap();
    }
    if (!(flags & HTTP_RETURN_URL) && whole.body.size() > static_cast<size_t>(limit))
        __builtin_trap();
    if (whole.sent.size() > 2 * static_cast<size_t>(HTTP_MAX_REDIRECT_REQUESTS))
        __builtin_trap();
    bool was_tls = false;
    for (size_t i = 0; i < whole.sent.size(); ++i) {
        const Sent& s = whole.sent[i];
        if (was_tls && !s.tls)
            __builtin_trap(); // from https to plain http
        was_tls = was_tls || s.tls;
        // The name given to the resolver (empty when the address had no
        // host: no resolver answers that).
        if (s.host.find_first_of("/?# \t\r\n") != std::string::npos)
            __builtin_trap();
        if (s.text.empty())
            continue; // the connection was opened, nothing sent (an abort)
        // The request line: METHOD SP target SP HTTP/1.1 CR LF.
        const size_t eol = s.text.find("\r\n");
        if (eol == std::string::npos)
            __builtin_trap();
        const std::string line = s.text.substr(0, eol);
        const size_t sp1 = line.find(' ');
        const size_t sp2 = line.rfind(' ');
        if (sp1 == std::string::npos || sp2 <= sp1 || line.substr(sp2) != " HTTP/1.1" ||
            !plain_token(line.substr(sp1 + 1, sp2 - sp1 - 1)))
            __builtin_trap();
        const size_t host_at = eol + 2;
        const size_t host_end = s.text.find("\r\n", host_at);
        if (s.text.compare(host_at, 6, "Host: ") != 0 || host_end == std::string::npos ||
            s.text.substr(host_at + 6, host_end - host_at - 6).find_first_of(" \t\r\n") != std::string::npos)
            __builtin_trap();
        // Another origin than the one the caller named gets nothing of the
        // caller's: no credentials, no form. (A name that still holds user
        // information, "u@host", is never resolved; the origin is its host.)
        const bool same_origin =
            origin_host(s.host) == origin_host(whole.sent[0].host) && s.port == whole.sent[0].port &&
            s.tls == whole.sent[0].tls;
        if (!same_origin && (has_line(s.text, "Authorization:") || has_line(s.text, "Cookie:") ||
                             s.text.compare(0, 5, "POST ") == 0 || !body_of(s.text).empty()))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 16)
        return 0;
    const uint32_t seed = data[0];
    const uint8_t options = data[1];
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::vector<std::string> answers;
    for (size_t at = 0;;) {
        const size_t end = bytes.find(k_separator, at);
        answers.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + k_separator.size();
    }
    const int limit_choice = k_limits[(options >> 4) & 3];
    const int limit = limit_choice == 0 ? HTTP_DEFAULT_BODY_LIMIT : limit_choice;

    uint32_t flags = 0;
    if (options & k_opt_post)
        flags |= HTTP_POST;
    if (options & k_opt_head)
        flags |= HTTP_HEAD;
    const int end_error = (options & k_opt_fail_at_end) ? 10053 : 10054;
    check_read(answers[0], seed, flags & HTTP_HEAD, limit, end_error);

    if (options & k_opt_https)
        flags |= HTTP_TLS;
    if (options & k_opt_return_url)
        flags |= HTTP_RETURN_URL;
    check_chain(answers, seed, flags, limit, end_error);
    return 0;
}
