#include "net/kx_http.h"

#include "core/text/kx_codepage.h"
#include "html/kx_url.h"
#include "net/kx_dns_lookup.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"

#include <cstring>

namespace kx {

namespace {

// The framework's version as the User-Agent line carries it.
constexpr const char* k_user_agent_line = "User-Agent: Korvex 15.0\r\n";

// Winsock numbers the read loop tells apart.
constexpr int k_wsa_no_buffers = 10055;
constexpr int k_wsa_connection_aborted = 10053;
constexpr int k_wsa_connection_reset = 10054;
constexpr int k_wsa_not_connected = 10057;
constexpr int k_wsa_timed_out = 10060;

// SSL_get_error's answers for a read that found the stream's end: the
// peer's close notification, or the connection ending without one.
constexpr int k_ssl_error_syscall = 5;
constexpr int k_ssl_error_zero_return = 6;

// A chunk-size line (with its extensions) or a trailer line may be this
// long, its CR LF included.
constexpr int k_max_chunk_line = 4096;

String text_of(const char* s)
{
    String out;
    if (s)
        out.set(s, static_cast<int>(std::strlen(s)));
    return out;
}

String text_of(const char* s, int n)
{
    String out;
    if (n > 0)
        out.set(s, n);
    return out;
}

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void trim_blanks(String& s)
{
    int start = 0;
    int end = s.length;
    while (start < end && is_blank_byte(s.data[start]))
        ++start;
    while (end > start && is_blank_byte(s.data[end - 1]))
        --end;
    if (start > 0 || end < s.length)
        s = text_of(s.data + start, end - start);
}

// The offset of the first "\r\n" at or after from, or -1.
int find_crlf(const String& s, int from)
{
    for (int i = from < 0 ? 0 : from; i + 1 < s.length; ++i)
        if (s.data[i] == '\r' && s.data[i + 1] == '\n')
            return i;
    return -1;
}

bool starts_with_i(const String& s, const char* prefix)
{
    const int n = static_cast<int>(std::strlen(prefix));
    if (s.length < n)
        return false;
    for (int i = 0; i < n; ++i) {
        char c = s.data[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

void lower_ascii(String& s)
{
    for (int i = 0; i < s.length; ++i)
        if (s.data[i] >= 'A' && s.data[i] <= 'Z')
            s.data[i] = static_cast<char>(s.data[i] - 'A' + 'a');
}

bool contains_i(const char* text, const char* needle)
{
    const size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p)
        if (strncasecmp(p, needle, n) == 0)
            return true;
    return false;
}

// --- RFC 3986 references -----------------------------------------------

struct UriParts {
    String scheme;
    String authority;
    String path;
    String query;
    bool has_scheme = false;
    bool has_authority = false;
    bool has_query = false;
};

// RFC 3986 appendix B, without the fragment (never sent, never kept).
UriParts uri_split(const String& text)
{
    UriParts u;
    int end = text.length;
    for (int i = 0; i < text.length; ++i)
        if (text.data[i] == '#') {
            end = i;
            break;
        }
    int i = 0;
    // A scheme: a letter, then letters, digits, "+", "-", "." up to ":".
    if (end > 0 && ((text.data[0] | 0x20) >= 'a' && (text.data[0] | 0x20) <= 'z')) {
        int j = 1;
        while (j < end) {
            const char c = text.data[j];
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '-' || c == '.';
            if (!ok)
                break;
            ++j;
        }
        if (j < end && text.data[j] == ':') {
            u.has_scheme = true;
            u.scheme = text_of(text.data, j);
            lower_ascii(u.scheme);
            i = j + 1;
        }
    }
    if (i + 1 < end && text.data[i] == '/' && text.data[i + 1] == '/') {
        int j = i + 2;
        while (j < end && text.data[j] != '/' && text.data[j] != '?')
            ++j;
        u.has_authority = true;
        u.authority = text_of(text.data + i + 2, j - i - 2);
        i = j;
    }
    int q = i;
    while (q < end && text.data[q] != '?')
        ++q;
    u.path = text_of(text.data + i, q - i);
    if (q < end) {
        u.has_query = true;
        u.query = text_of(text.data + q + 1, end - q - 1);
    }
    return u;
}

// RFC 3986 section 5.2.4.
String remove_dot_segments(const String& path)
{
    String in = path;
    String out;
    while (in.length > 0) {
        if (starts_with_i(in, "../")) {
            in = text_of(in.data + 3, in.length - 3);
        } else if (starts_with_i(in, "./")) {
            in = text_of(in.data + 2, in.length - 2);
        } else if (starts_with_i(in, "/./")) {
            in = text_of(in.data + 2, in.length - 2);
        } else if (in.equals_cstr("/.")) {
            in = text_of("/");
        } else if (starts_with_i(in, "/../") || in.equals_cstr("/..")) {
            in = in.length == 3 ? text_of("/") : text_of(in.data + 3, in.length - 3);
            int last = out.length - 1;
            while (last >= 0 && out.data[last] != '/')
                --last;
            out = text_of(out.data, last < 0 ? 0 : last);
        } else if (in.equals_cstr(".") || in.equals_cstr("..")) {
            in.clear();
        } else {
            int j = in.data[0] == '/' ? 1 : 0;
            while (j < in.length && in.data[j] != '/')
                ++j;
            out.append_bytes(in.data, j);
            in = text_of(in.data + j, in.length - j);
        }
    }
    return out;
}

// What a request makes of a URL, step by step as the request loop reads it
// (and nothing else may read it otherwise, or a check would judge another
// address than the one asked): a scheme "http:" or "https:" (any case)
// sets the TLS state and the scheme's port, a URL without one keeps those
// given; leading '/' go; the URL ends at its first blank (space, tab, CR,
// LF) and its fragment; the host part ("host[:port]") runs to the first
// '/' or '?', the rest is the path ("/" when there is none). False for a
// URL that leaves nothing.
struct RequestTarget {
    String host_part;
    String path;
    bool tls = false;
    int port = 80;
};

bool request_target(const String& url, RequestTarget& t)
{
    String rest = url;
    trim_blanks(rest);
    if (starts_with_i(rest, "http:")) {
        rest.remove_first(5);
        t.port = 80;
        t.tls = false;
    } else if (starts_with_i(rest, "https:")) {
        rest.remove_first(6);
        t.port = 443;
        t.tls = true;
    }
    int lead = 0;
    while (lead < rest.length && rest.data[lead] == '/')
        ++lead;
    rest.remove_first(lead);
    const int blank = rest.find_any_of(" \t\r\n");
    if (blank >= 0)
        rest = text_of(rest.data, blank);
    if (rest.length == 0)
        return false;
    // The fragment is the client's own and never sent.
    const int hash = rest.find_char('#');
    if (hash >= 0)
        rest = text_of(rest.data, hash);
    const int split = rest.find_any_of("/?");
    t.host_part = split >= 0 ? text_of(rest.data, split) : rest;
    t.path = text_of("/");
    if (split >= 0)
        t.path = rest.data[split] == '/' ? text_of(rest.data + split, rest.length - split)
                                          : String("/", text_of(rest.data + split, rest.length - split));
    return true;
}

// The name and port a connection makes of a host part: a ":" after its
// first character followed by decimal digits to the end names the port;
// otherwise the whole text is the name and the port stays.
void host_port_split(const String& host_part, String& name, int& port)
{
    name = host_part;
    const int colon = name.find_char_reverse(':');
    if (colon > 0 && colon + 1 < name.length) {
        int64_t n = 0;
        int i = colon + 1;
        while (i < name.length && name.data[i] >= '0' && name.data[i] <= '9' && n <= 65535)
            n = n * 10 + (name.data[i++] - '0');
        if (i == name.length && n <= 65535) {
            port = static_cast<int>(n);
            name = text_of(name.data, colon);
        }
    }
}

// The caller's extra text for the next request of a redirect chain that
// must not carry the form: its header lines only (without the form's
// Content-Type and Content-Length), and with credentials false also
// without an Authorization or Cookie line.
String extra_without_form(const String& extra, bool credentials)
{
    String kept;
    int at = 0;
    while (at < extra.length) {
        int end = find_crlf(extra, at);
        if (end < 0)
            end = extra.length;
        if (end == at)
            break; // the empty line before the body
        String line = text_of(extra.data + at, end - at);
        const bool form = starts_with_i(line, "content-length:") || starts_with_i(line, "content-type:");
        const bool credential = starts_with_i(line, "authorization:") || starts_with_i(line, "cookie:");
        if (!form && (credentials || !credential)) {
            kept.append(line);
            kept.append_cstr("\r\n");
        }
        at = end + 2;
    }
    return kept;
}

// --- header and body helpers ---------------------------------------------

// The first line of the buffer: it ends at LF, CR, CR LF, LF CR or a zero
// byte. Returns the line and the count of bytes it takes with its ending.
int first_line_end(const String& s, int& consumed)
{
    int i = 0;
    while (i < s.length && s.data[i] != '\r' && s.data[i] != '\n' && s.data[i] != '\0')
        ++i;
    consumed = i;
    if (i < s.length) {
        const char c = s.data[i];
        consumed = i + 1;
        if (c != '\0' && consumed < s.length && (s.data[consumed] == '\r' || s.data[consumed] == '\n') &&
            s.data[consumed] != c)
            ++consumed;
    }
    return i;
}

} // namespace

bool http_status_is_success(int code) { return code >= 200 && code <= 299; }

String http_resolve_reference(const String& base, const String& reference)
{
    const UriParts b = uri_split(base);
    const UriParts r = uri_split(reference);
    UriParts t;
    if (r.has_scheme) {
        t = r;
        t.path = remove_dot_segments(r.path);
    } else {
        if (r.has_authority) {
            t.authority = r.authority;
            t.has_authority = true;
            t.path = remove_dot_segments(r.path);
            t.query = r.query;
            t.has_query = r.has_query;
        } else {
            if (r.path.length == 0) {
                t.path = b.path;
                t.query = r.has_query ? r.query : b.query;
                t.has_query = r.has_query || b.has_query;
            } else {
                if (r.path.data[0] == '/') {
                    t.path = remove_dot_segments(r.path);
                } else {
                    // Merge (section 5.2.3): the base's path up to its last
                    // "/", or "/" for a base with an authority and no path.
                    String merged;
                    if (b.has_authority && b.path.length == 0) {
                        merged = text_of("/");
                    } else {
                        int last = b.path.length - 1;
                        while (last >= 0 && b.path.data[last] != '/')
                            --last;
                        merged = text_of(b.path.data, last + 1);
                    }
                    merged.append(r.path);
                    t.path = remove_dot_segments(merged);
                }
                t.query = r.query;
                t.has_query = r.has_query;
            }
            t.authority = b.authority;
            t.has_authority = b.has_authority;
        }
        t.scheme = b.scheme;
        t.has_scheme = b.has_scheme;
    }
    String out;
    if (t.has_scheme) {
        out.append(t.scheme);
        out.append_cstr(":");
    }
    if (t.has_authority) {
        out.append_cstr("//");
        out.append(t.authority);
    }
    out.append(t.path);
    if (t.has_query) {
        out.append_cstr("?");
        out.append(t.query);
    }
    return out;
}

// --- HttpConnection ------------------------------------------------------

HttpConnection::HttpConnection()
{
    socket.remote_port = 80;
    socket.timeout_ms = 30000;
}

HttpConnection::~HttpConnection() { socket.close(); }

int HttpConnection::receive(String& buffer, int limit)
{
    if (limit <= 0)
        return 0;
    // Through a fixed block rather than the socket's String form, which
    // sizes the String to each read and back, costly on a long body.
    char block[HTTP_READ_CHUNK];
    const int got = socket.receive(block, limit > HTTP_READ_CHUNK ? HTTP_READ_CHUNK : limit, 0);
    if (got > 0 && !buffer.append_bytes(block, got)) {
        socket.last_error = k_wsa_no_buffers;
        return 0;
    }
    return got;
}

bool HttpConnection::send(const String& text) { return socket.send(text.data, text.length); }

int HttpConnection::start_tls(uint32_t) { return 200; }

bool HttpConnection::progress(int position, const char* text)
{
    if (!progress_callback)
        return false;
    if (position < 0)
        position = 0;
    if (position > HTTP_PROGRESS_SCALE)
        position = HTTP_PROGRESS_SCALE;
    progress_position = position;
    progress_scale = HTTP_PROGRESS_SCALE;
    return progress_callback(position, HTTP_PROGRESS_SCALE, text, progress_data);
}

void HttpConnection::set_proxy(const ProxySettings* proxy)
{
    disconnect();
    socket.proxy_set(proxy);
}

void HttpConnection::disconnect()
{
    tls_shutdown();
    socket.close();
    tls_free();
    reusable_ = false;
}

String* HttpConnection::header(const String& name)
{
    String key = name;
    lower_ascii(key);
    return headers.find_value(key);
}

int HttpConnection::content_length()
{
    const String* value = header(text_of("content-length"));
    if (!value || value->length == 0 || value->data[0] < '0' || value->data[0] > '9')
        return -1;
    int64_t n = 0;
    for (int i = 0; i < value->length; ++i) {
        const char c = value->data[i];
        if (c == ',')
            continue;
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
        if (n > HTTP_NO_LIMIT)
            return HTTP_NO_LIMIT;
    }
    return static_cast<int>(n);
}

int HttpConnection::connect(const String& host_and_port, const IP_Address* address, uint32_t flags)
{
    last_error = 0;
    if (progress(0, "Resolving..."))
        return HTTP_ERROR_ABORTED;
    String name;
    int port_number = socket.remote_port;
    host_port_split(host_and_port, name, port_number);
    const bool tls = (flags & HTTP_TLS) != 0;
    // A connection the last response left open to the same place serves on.
    if (reusable_ && (socket.state & (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND)) ==
                         (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND) &&
        open_port_ == port_number && open_tls_ == tls && open_host_.equals(name) && !socket.peer_closed()) {
        reused_ = true;
        socket.remote_port = port_number;
        host = name;
        return 200;
    }
    reused_ = false;
    disconnect();
    socket.remote_port = port_number;
    const int opened = open_socket(name, port_number, address);
    if (opened != 200)
        return opened;
    host = name;
    const int started = start_tls(flags);
    if (started == 200) {
        open_host_ = name;
        open_port_ = port_number;
        open_tls_ = tls;
    }
    return started;
}

int HttpConnection::open_socket(const String& name, int port_number, const IP_Address* address)
{
    IP_Address ip;
    if (address) {
        ip = *address;
    } else if (dns_resolve_host(name, ip, 0, bind_address) != 0) {
        return HTTP_ERROR_DNS;
    }
    if (progress(200, "Connecting..."))
        return HTTP_ERROR_ABORTED;
    if (!socket.create())
        return HTTP_ERROR_CREATE_SOCKET;
    if (!bind_address.is_null() && !socket.bind_local(bind_address)) {
        last_error = socket.last_error;
        socket.close();
        return HTTP_ERROR_CONNECT;
    }
    socket.remote_address = ip;
    socket.remote_port = port_number;
    if (!socket.connect()) {
        last_error = socket.last_error;
        socket.close();
        return HTTP_ERROR_CONNECT;
    }
    return 200;
}

int HttpConnection::send_request(const String& path_in, String* result, uint32_t flags, const char* extra)
{
    constexpr uint32_t both = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
    if ((socket.state & both) != both) {
        last_error = k_wsa_not_connected;
        return HTTP_ERROR_CONNECT;
    }
    String path = path_in;
    trim_blanks(path);
    if (path.length == 0)
        return HTTP_ERROR_EMPTY_REQUEST;
    if (progress(500, "Querying..."))
        return HTTP_ERROR_ABORTED;
    String text;
    text.append_cstr((flags & HTTP_POST) ? "POST " : (flags & HTTP_HEAD) ? "HEAD " : "GET ");
    text.append(path);
    text.append_cstr(" HTTP/1.1\r\nHost: ");
    text.append(host);
    // RFC 9110 section 7.2: the port goes with the host unless it is the
    // scheme's own.
    const bool tls = open_tls_;
    const int port_number = socket.remote_port;
    if (port_number != (tls ? 443 : 80))
        text.append_format(":%d", port_number);
    text.append_cstr("\r\n");
    if (!extra || !contains_i(extra, "User-Agent:"))
        text.append_cstr(k_user_agent_line);
    if (extra)
        text.append_cstr(extra);
    text.append_cstr("\r\n");
    if (!send(text)) {
        last_error = socket.last_error;
        return HTTP_ERROR_SEND;
    }
    return read_response(result, flags);
}

int HttpConnection::receive_until(String& buffer, int base, int span, int wanted, int expected_total, int mode)
{
    uint32_t last_report = tick_count() - 200;
    int scanned = 0;
    for (;;) {
        if (buffer.length >= wanted) {
            if (!(mode & HTTP_READ_LINE))
                return 200;
            const int at = find_crlf(buffer, scanned);
            if (at >= 0)
                return 200;
            scanned = buffer.length > 0 ? buffer.length - 1 : 0;
        }
        if (ticks_since(last_report) >= 200) {
            if (ticks_since(last_receive_tick) >= static_cast<uint32_t>(inactivity_timeout))
                return HTTP_ERROR_TIMEOUT;
            const int64_t deadline = static_cast<int64_t>(inactivity_timeout) * HTTP_RESPONSE_DEADLINE_FACTOR;
            if (static_cast<int64_t>(ticks_since(read_start_tick)) >= (deadline > 0x7FFFFFFF ? 0x7FFFFFFF : deadline))
                return HTTP_ERROR_TIMEOUT;
            if (request_overdue())
                return HTTP_ERROR_TIMEOUT;
            double fraction;
            if (wanted == expected_total && wanted > 0 && wanted != HTTP_NO_LIMIT)
                fraction = static_cast<double>(buffer.length) / wanted;
            else
                fraction = static_cast<double>(ticks_since(read_start_tick)) / inactivity_timeout;
            if (fraction > 1.0)
                fraction = 1.0;
            if (progress(base + static_cast<int>(span * fraction), nullptr))
                return HTTP_ERROR_ABORTED;
            last_report = tick_count();
        }
        const int64_t room = static_cast<int64_t>(expected_total) - buffer.length;
        const int ask = room > HTTP_READ_CHUNK ? HTTP_READ_CHUNK : static_cast<int>(room);
        if (ask <= 0)
            return 200;
        const int got = receive(buffer, ask);
        if (got > 0) {
            last_receive_tick = tick_count();
            continue;
        }
        const int error = socket.last_error;
        if (error == k_wsa_timed_out)
            continue; // the receive itself waited poll_timeout on the socket
        if (error == 0) {
            sleep_ms(20);
            continue;
        }
        if (error == k_wsa_connection_reset)
            return (mode & HTTP_READ_TO_CLOSE) ? 200 : HTTP_ERROR_CONNECTION_DROPPED;
        last_error = error;
        return HTTP_ERROR_SOCKET_READ;
    }
}

bool HttpConnection::request_overdue() const
{
    return request_running_ && request_timeout > 0 &&
           ticks_since(request_start_tick_) >= static_cast<uint32_t>(request_timeout);
}

uint32_t HttpConnection::wait_within_request(uint32_t wait_ms) const
{
    if (!request_running_ || request_timeout <= 0)
        return wait_ms;
    const uint32_t spent = ticks_since(request_start_tick_);
    const uint32_t left = spent >= static_cast<uint32_t>(request_timeout) ? 1 : request_timeout - spent;
    return left < wait_ms ? left : wait_ms;
}

bool HttpConnection::body_fits(int64_t bytes)
{
    if (bytes <= body_limit)
        return true;
    last_error = k_wsa_no_buffers;
    return false;
}

void HttpConnection::content_type_parse()
{
    content_type.clear();
    content_subtype.clear();
    charset.clear();
    const String* value = header(text_of("content-type"));
    if (!value)
        return;
    int start = 0;
    bool first = true;
    while (start <= value->length) {
        int end = start;
        while (end < value->length && value->data[end] != ';')
            ++end;
        String part = text_of(value->data + start, end - start);
        if (first) {
            String type;
            String subtype;
            if (!part.split_at_char('/', type, subtype))
                type = part;
            trim_blanks(type);
            trim_blanks(subtype);
            lower_ascii(type);
            lower_ascii(subtype);
            content_type = type;
            content_subtype = subtype;
            first = false;
        } else {
            String name;
            String v;
            if (part.split_at_char('=', name, v)) {
                trim_blanks(name);
                trim_blanks(v);
                if (v.length >= 2 && v.data[0] == '"' && v.data[v.length - 1] == '"')
                    v = text_of(v.data + 1, v.length - 2);
                if (name.equals_cstr_i("charset")) {
                    lower_ascii(v);
                    charset = v;
                }
            }
        }
        start = end + 1;
    }
}

int HttpConnection::read_chunked(String& buffer, String* result)
{
    int64_t total = 0;
    for (;;) {
        // The size line: hexadecimal digits, extensions after them ignored.
        int status = receive_until(buffer, 1250, 8750, 2, k_max_chunk_line, HTTP_READ_LINE);
        if (status != 200)
            return status;
        // The bound holds for the line however it arrived: a buffer that
        // already held more than the bound (a read that brought the whole
        // body) must not let a longer line through.
        const int line_end = find_crlf(buffer, 0);
        if (line_end < 0 || line_end + 2 > k_max_chunk_line)
            return HTTP_ERROR_UNEXPECTED_RESPONSE;
        int64_t size = 0;
        int digits = 0;
        for (int i = 0; i < line_end; ++i) {
            const char c = buffer.data[i];
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                v = (c | 0x20) - 'a' + 10;
            else
                break;
            size = size * 16 + v;
            ++digits;
            if (size > body_limit)
                break;
        }
        buffer.remove_first(line_end + 2);
        if (digits == 0) {
            // A size line without a size is no chunked body: what came so
            // far is not the whole of it.
            reusable_ = false;
            return HTTP_ERROR_UNEXPECTED_RESPONSE;
        }
        if (size == 0) {
            // The trailer section up to its empty line, so that a connection
            // kept open starts the next response clean.
            int trailer_bytes = 0;
            for (;;) {
                status = receive_until(buffer, 1250, 8750, 2, k_max_chunk_line, HTTP_READ_LINE);
                if (status == HTTP_ERROR_CONNECTION_DROPPED) {
                    reusable_ = false; // closed after the last chunk: the body is whole
                    return 200;
                }
                if (status != 200)
                    return status;
                const int end = find_crlf(buffer, 0);
                if (end < 0 || end + 2 > k_max_chunk_line)
                    return HTTP_ERROR_UNEXPECTED_RESPONSE;
                buffer.remove_first(end + 2);
                trailer_bytes += end + 2;
                if (end == 0)
                    return 200;
                if (trailer_bytes > HTTP_MAX_HEADER_BYTES)
                    return HTTP_ERROR_UNEXPECTED_RESPONSE;
            }
        }
        if (!body_fits(total + size)) {
            reusable_ = false;
            return HTTP_ERROR_SOCKET_READ;
        }
        // The chunk's data and its CR LF.
        int64_t outstanding = size;
        while (outstanding > 0) {
            if (buffer.length == 0) {
                const int want = outstanding > HTTP_READ_CHUNK ? HTTP_READ_CHUNK : static_cast<int>(outstanding);
                status = receive_until(buffer, 1250, 8750, 1, want, 0);
                if (status != 200)
                    return status;
            }
            const int take = buffer.length < outstanding ? buffer.length : static_cast<int>(outstanding);
            if (result)
                result->append_bytes(buffer.data, take);
            buffer.remove_first(take);
            outstanding -= take;
        }
        total += size;
        status = receive_until(buffer, 1250, 8750, 2, k_max_chunk_line, 0);
        if (status != 200)
            return status;
        if (buffer.data[0] != '\r' || buffer.data[1] != '\n')
            return HTTP_ERROR_UNEXPECTED_RESPONSE;
        buffer.remove_first(2);
    }
}

int HttpConnection::read_body(String& buffer, String* result, int status)
{
    const String* encoding = header(text_of("transfer-encoding"));
    if (encoding && starts_with_i(*encoding, "chunked")) {
        const int read = read_chunked(buffer, result);
        if (read != 200)
            reusable_ = false;
        else if (buffer.length > 0)
            reusable_ = false; // bytes nobody asked for: the stream is out of step
        return read == 200 ? status : read;
    }
    const int length = content_length();
    if (length >= 0) {
        if (!body_fits(length)) {
            reusable_ = false;
            return HTTP_ERROR_SOCKET_READ;
        }
        const int read = receive_until(buffer, 1250, 8750, length, length, 0);
        if (read != 200) {
            reusable_ = false;
            return read;
        }
        if (result)
            result->append_bytes(buffer.data, length < buffer.length ? length : buffer.length);
        if (buffer.length != length)
            reusable_ = false;
        return status;
    }
    // Up to the close. One byte more than the bound is read, to tell a body
    // that fills the bound from one that passes it.
    reusable_ = false;
    const int64_t cap = static_cast<int64_t>(body_limit) + 1;
    const int read = receive_until(buffer, 1250, 8750, HTTP_NO_LIMIT,
                                   cap > HTTP_NO_LIMIT ? HTTP_NO_LIMIT : static_cast<int>(cap), HTTP_READ_TO_CLOSE);
    if (buffer.length > body_limit) {
        last_error = k_wsa_no_buffers;
        return HTTP_ERROR_SOCKET_READ;
    }
    if (result)
        result->append(buffer);
    // A body that failed before its close is no success, whatever success
    // the status claimed (203, 206 ...); a failing status stays, since the
    // request failed already.
    if (read != 200 && http_status_is_success(status))
        return read;
    return status;
}

int HttpConnection::read_response(String* result, uint32_t flags)
{
    status_line_read_ = false;
    reusable_ = false;
    String buffer;
    const uint32_t saved_timeout = socket.timeout_ms;
    struct Restore {
        Socket& s;
        uint32_t t;
        ~Restore() { s.timeout_ms = t; }
    } restore{socket, saved_timeout};
    read_start_tick = last_receive_tick = tick_count();
    socket.timeout_ms = static_cast<uint32_t>(poll_timeout);
    if (progress(750, "Receiving status..."))
        return HTTP_ERROR_ABORTED;
    int status = receive_until(buffer, 750, 250, 2, HTTP_MAX_HEADER_BYTES, HTTP_READ_LINE);
    if (status != 200)
        return status;
    int consumed = 0;
    const int line_length = first_line_end(buffer, consumed);
    if (line_length == buffer.length && find_crlf(buffer, 0) < 0)
        return HTTP_ERROR_UNEXPECTED_RESPONSE; // the bound came before the line's end
    String line = text_of(buffer.data, line_length);
    buffer.remove_first(consumed);
    status_line_read_ = true;
    const int blank = line.find_char(' ');
    if (blank < 0)
        return HTTP_ERROR_UNEXPECTED_RESPONSE;
    const bool http11 = starts_with_i(line, "http/1.1 ");
    status = 0;
    for (int i = blank + 1; i < line.length && line.data[i] >= '0' && line.data[i] <= '9' && status < 100000; ++i)
        status = status * 10 + (line.data[i] - '0');

    if (progress(1000, "Receiving headers..."))
        return HTTP_ERROR_ABORTED;
    headers.clear();
    headers.init(20);
    int header_bytes = consumed;
    int header_count = 0;
    for (;;) {
        const int room = HTTP_MAX_HEADER_BYTES - header_bytes;
        const int read = room > 0 ? receive_until(buffer, 1000, 250, 2, room, HTTP_READ_LINE) : 200;
        if (read != 200)
            return (flags & HTTP_HEAD) ? status : read;
        const int end = find_crlf(buffer, 0);
        if (end < 0)
            return HTTP_ERROR_UNEXPECTED_RESPONSE; // headers past the bound
        String header_line = text_of(buffer.data, end);
        buffer.remove_first(end + 2);
        header_bytes += end + 2;
        if (end == 0)
            break;
        if (++header_count > HTTP_MAX_HEADERS)
            return HTTP_ERROR_UNEXPECTED_RESPONSE;
        String name;
        String value;
        if (!header_line.split_at_char(':', name, value) || name.length == 0)
            continue;
        lower_ascii(name);
        trim_blanks(value);
        headers.set(name, value);
    }
    content_type_parse();

    // A connection stays usable for the next request only when this
    // response ends where its framing says and the server keeps it.
    const String* connection = header(text_of("connection"));
    const bool server_keeps = http11 ? !(connection && contains_i(connection->data ? connection->data : "", "close"))
                                     : (connection && contains_i(connection->data ? connection->data : "", "keep-alive"));
    reusable_ = keep_alive && server_keeps;

    // RFC 9112 section 6.3: HEAD answers and 1xx, 204 and 304 carry no body.
    if ((flags & HTTP_HEAD) && !(flags & HTTP_POST)) {
        reusable_ = reusable_ && buffer.length == 0;
        return status;
    }
    if (status_only) {
        reusable_ = false;
        return status;
    }
    if (progress(1250, "Downloading..."))
        return HTTP_ERROR_ABORTED;
    if ((status >= 100 && status < 200) || status == 204 || status == 304) {
        reusable_ = reusable_ && buffer.length == 0;
        return status;
    }
    const int outcome = read_body(buffer, result, status);
    if (outcome == status && result && content_type.equals_cstr("text") && charset.equals_cstr("utf-8")) {
        // The body as the program's 8-bit text.
        if (string_to_wide_in_place(*result, CP_UTF8_CODEPAGE))
            wide_string_to_multibyte_in_place(*result, 0, nullptr, 0);
    }
    return outcome;
}

int HttpConnection::request(const String& url, String* result, uint32_t flags, const char* extra,
                            const IP_Address* address)
{
    if (result)
        result->clear();
    // The whole call runs against one clock, so that neither a trickling
    // server nor a chain of slow redirects and repeats can hold it for ever.
    request_start_tick_ = tick_count();
    request_running_ = true;
    struct Finish {
        bool& running;
        ~Finish() { running = false; }
    } finish{request_running_};
    String current;
    if (flags & HTTP_WIDE_URL) {
        if (!url_from_wide(url, current))
            return HTTP_ERROR_EMPTY_REQUEST;
    } else {
        current = url;
    }
    uint32_t chain_flags = flags & ~HTTP_WIDE_URL;
    bool tls = (flags & HTTP_TLS) != 0;
    String extra_text = text_of(extra);
    bool has_extra = extra != nullptr;
    int status = HTTP_ERROR_EMPTY_REQUEST;
    String target;    // host[:port] and path as used, for HTTP_RETURN_URL
    for (int requests = 1;; ++requests) {
        trim_blanks(current);
        base_url = current;
        const int last_slash = base_url.find_char_reverse('/');
        if (last_slash >= 0)
            base_url = text_of(base_url.data, last_slash + 1);
        RequestTarget here;
        here.tls = tls;
        here.port = socket.remote_port;
        const bool any = request_target(current, here);
        socket.remote_port = here.port;
        tls = here.tls;
        if (!any) {
            status = HTTP_ERROR_EMPTY_REQUEST;
            break;
        }
        const String& host_part = here.host_part;
        const String& path = here.path;
        const uint32_t request_flags = tls ? (chain_flags | HTTP_TLS) : (chain_flags & ~HTTP_TLS);
        bool retried_500 = false;
        bool retried_stale = false;
        for (;;) {
            if (request_overdue()) {
                status = HTTP_ERROR_TIMEOUT;
                break;
            }
            status = connect(host_part, address, request_flags);
            if (status != 200)
                break;
            if (result)
                result->clear();
            status = send_request(path, result, request_flags, has_extra ? extra_text.data : nullptr);
            // A kept connection the server closed meanwhile: once more on a
            // fresh one (nothing of this request was answered).
            if (reused_ && !retried_stale && !status_line_read_ &&
                (status == HTTP_ERROR_SEND || status == HTTP_ERROR_CONNECTION_DROPPED ||
                 status == HTTP_ERROR_SOCKET_READ)) {
                retried_stale = true;
                disconnect();
                continue;
            }
            if (status == 500 && !retried_500) {
                retried_500 = true;
                continue;
            }
            break;
        }
        target = host_part;
        target.append(path);
        if (status == 301 || status == 308) {
            if (chain_flags & HTTP_NO_PERMANENT_REDIRECT)
                break;
        } else if (status == 302 || status == 307) {
            if (chain_flags & HTTP_NO_TEMPORARY_REDIRECT)
                break;
        } else if (status == 303) {
            if (chain_flags & HTTP_NO_TEMPORARY_REDIRECT)
                break;
        } else {
            break;
        }
        const String* location = header(text_of("location"));
        if (!location || location->length == 0 || requests >= HTTP_MAX_REDIRECT_REQUESTS)
            break;
        String base = text_of(tls ? "https://" : "http://");
        base.append(target);
        String reference = *location;
        trim_blanks(reference);
        String next = http_resolve_reference(base, reference);
        const bool next_tls = starts_with_i(next, "https:");
        if (!next_tls && !starts_with_i(next, "http:"))
            break; // not a web address: the redirect stays the answer
        if (tls && !next_tls)
            break; // never from an encrypted connection to a plain one
        if (next.find_char('%') >= 0) {
            String spaced;
            for (int i = 0; i < next.length; ++i) {
                if (next.data[i] == ' ')
                    spaced.append_cstr("%20");
                else
                    spaced.append_bytes(next.data + i, 1);
            }
            next = spaced;
        } else {
            url_escape_nonprintable(next);
        }
        // What the caller meant for this server stays with it: another
        // origin gets neither its credentials nor its form, so a POST goes
        // on there as a GET. The origin is where the next request will
        // connect, read from the URL exactly as that request reads it (a
        // tab or line break inside the authority ends it there, whatever
        // '@' follows), compared with where this one went: scheme, name
        // (without regard to case) and port.
        RequestTarget there;
        there.tls = tls;
        there.port = socket.remote_port;
        String there_name;
        int there_port = 0;
        if (request_target(next, there)) {
            there_port = there.port;
            host_port_split(there.host_part, there_name, there_port);
        }
        const bool other_origin = there.tls != tls || there_port != socket.remote_port || !there_name.equals_i(host);
        if (other_origin || (status == 303 && (chain_flags & HTTP_POST))) {
            // RFC 9110 section 15.4.4: after a 303 the new request is a GET,
            // without the form's body and its length.
            chain_flags &= ~HTTP_POST;
            if (has_extra)
                extra_text = extra_without_form(extra_text, !other_origin);
        }
        current = next;
        address = nullptr;
    }
    if ((flags & HTTP_RETURN_URL) && status == 200 && result) {
        *result = text_of(tls ? "https://" : "http://");
        result->append(target);
    }
    if (!(keep_alive && reusable_))
        disconnect();
    return status;
}

// --- HttpsConnection -----------------------------------------------------

HttpsConnection::~HttpsConnection() { tls.free(); }

int HttpsConnection::receive(String& buffer, int limit)
{
    if (!tls.active())
        return HttpConnection::receive(buffer, limit);
    tls.timeout_ms = socket.timeout_ms;
    const int n = tls.read(scratch_);
    if (n > 0) {
        buffer.append(scratch_);
        socket.last_error = 0;
        return n;
    }
    const int code = tls.error_code(n);
    if (tls.last_error == k_wsa_timed_out) {
        socket.last_error = k_wsa_timed_out;
    } else if (code == k_ssl_error_zero_return ||
               (code == k_ssl_error_syscall && (tls.last_error == 0 || tls.last_error == k_wsa_connection_reset)) ||
               socket.peer_closed()) {
        // The end of the stream, with or without the close notification
        // (OpenSSL 3 reports a bare end as a protocol error, so the socket
        // itself is asked). A body that needs its length still fails as
        // dropped; only a body read up to the close takes it as its end.
        socket.last_error = k_wsa_connection_reset;
        if (tls.last_error == k_wsa_connection_reset)
            socket.close();
    } else {
        socket.last_error = tls.last_error != 0 ? tls.last_error : k_wsa_connection_aborted;
    }
    return 0;
}

bool HttpsConnection::send(const String& text)
{
    if (!tls.active())
        return HttpConnection::send(text);
    tls.timeout_ms = socket.timeout_ms;
    const bool sent = tls.write(text) > 0;
    if (!sent) {
        socket.last_error = tls.last_error;
        if (tls.last_error == k_wsa_connection_reset)
            socket.close();
    }
    return sent;
}

void HttpsConnection::tls_shutdown()
{
    if (tls.active() && socket.handle >= 0) {
        tls.timeout_ms = static_cast<uint32_t>(poll_timeout);
        tls.shutdown();
    }
}

void HttpsConnection::tls_free()
{
    tls.free();
    tls_text.clear();
}

int HttpsConnection::start_tls(uint32_t flags)
{
    tls_error = 0;
    tls_verify_error = 0;
    tls_failure.clear();
    if (!(flags & HTTP_TLS))
        return 200;
    if (!tls.active()) {
        if (!tls.negotiate(socket.handle))
            return HTTP_ERROR_CREATE_TLS;
    }
    tls.timeout_ms = wait_within_request(socket.timeout_ms);
    tls.server_name_set(host.data ? host.data : "");
    const int result = tls.handshake(nullptr);
    if (result > 0) {
        tls_text.clear();
        tls.negotiated_report(&tls_text, "");
        return 200;
    }
    tls_error = tls.error_code(result);
    tls_verify_error = static_cast<int>(tls.verify_result());
    if (tls_verify_error != 0) {
        tls_failure.set(tls_verify_error_text(tls_verify_error), KX_ALL);
    } else if (tls.last_error != 0) {
        tls_failure = winsock_error_text(tls.last_error);
    } else {
        tls_failure.set(ssl_error_text(tls_error), KX_ALL);
    }
    return HTTP_ERROR_TLS_NEGOTIATION;
}

} // namespace kx
