// URL validity and the URL parser (see net/kx_url_parser.h).

#include "net/kx_url_parser.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "files/paths/kx_path.h"
#include "html/kx_url.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"

#include <cstring>
#include <initializer_list>

namespace kx {

namespace {

bool is_blank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_ascii_alnum(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }

// The leading decimal number of the text (0 when it begins otherwise),
// held at the largest int.
int leading_number(const String& text)
{
    int64_t value = 0;
    for (int i = 0; i < text.length && is_digit(static_cast<unsigned char>(text.data[i])); ++i) {
        value = value * 10 + (text.data[i] - '0');
        if (value > 0x7fffffff)
            return 0x7fffffff;
    }
    return static_cast<int>(value);
}

// The parse walks the trimmed text once. Scanning to a set copies the
// characters up to the first member of the set (or the end) into a target,
// then takes that character as c (0 at the end) and moves past it.
struct Scan {
    const char* s;
    int n;
    int i = 0;
    char c = 0;
    // The scheme is one of the web's special ones (is_special_scheme): a
    // '\' ends the authority as '/' does.
    bool special = false;

    void to(const char* set, String& target)
    {
        const int start = i;
        while (i < n && !std::strchr(set, s[i]))
            ++i;
        target.set(s + start, i - start);
        c = i < n ? s[i++] : 0;
    }
    bool at(char x) const { return i < n && s[i] == x; }
    // The end of the authority that begins at i: the first '/', '?' or '#'
    // (RFC 3986, 3.2), or '\' after a special scheme, or the end of the
    // text. A browser reads a host no further, whatever '@' comes later.
    int authority_end() const
    {
        int j = i;
        while (j < n && s[j] != '/' && s[j] != '?' && s[j] != '#' && !(special && s[j] == '\\'))
            ++j;
        return j;
    }
    // The last '@' of the authority that begins at i, or -1: the user
    // information ends there (a user name may hold an '@' of its own).
    int last_at() const
    {
        int found = -1;
        for (int j = i, e = authority_end(); j < e; ++j)
            if (s[j] == '@')
                found = j;
        return found;
    }
    // After the scheme's ':', the text is a port: digits up to '/', '?' or
    // the end.
    bool port_follows() const
    {
        int j = i;
        while (j < n && is_digit(static_cast<unsigned char>(s[j])))
            ++j;
        return j > i && (j == n || s[j] == '/' || s[j] == '?');
    }
};

// Browsers read a '\' as '/' in the URLs of these schemes (the WHATWG URL
// standard's "special" schemes, file aside, which this parser reads as a
// path), so "http://evil.example\@good.example/" goes to evil.example.
bool is_special_scheme(const String& scheme)
{
    for (const char* special : {"http", "https", "ftp", "ws", "wss"})
        if (scheme.equals_cstr_i(special))
            return true;
    return false;
}

void decode(String& text)
{
    if (text.length > 0)
        url_decode(text, 0);
}

} // namespace

void ParsedUrl::reset()
{
    scheme.clear();
    user.clear();
    password.clear();
    host.clear();
    path.clear();
    fragment.clear();
    port = 0;
    params.clear();
}

void ParsedUrl::param_set(const String& name, const String& value)
{
    // Sized for 15 entries, (15 + 1) x 1.25 chains.
    if (params.count == 0)
        params.init(20);
    String key = name;
    key.to_lower_ascii();
    params.set(key, value);
}

void ParsedUrl::extension(String& out) const { out = path_extension_dot(path); }

bool ParsedUrl::parse(const String& text)
{
    String copy;
    copy.set(text.data, text.length);
    return parse(copy.data ? copy.data : "");
}

bool ParsedUrl::parse(const char* text)
{
    reset();
    if (!text)
        return false;
    const char* a = text;
    const char* b = text + std::strlen(text);
    while (a < b && is_blank(static_cast<unsigned char>(*a)))
        ++a;
    while (b > a && is_blank(static_cast<unsigned char>(b[-1])))
        --b;
    if (a == b)
        return false;
    Scan scan{a, static_cast<int>(b - a)};

    scan.to(":?@/#", scheme);
    while (scheme.length > 0 && is_blank(static_cast<unsigned char>(scheme.data[scheme.length - 1])))
        scheme.remove_last(1);

    bool rest_scanned = true;
    switch (scan.c) {
    case 0:
        host.take(scheme);
        break;
    case '/':
        if (scheme.contains_char('.')) {
            host.take(scheme);
        } else {
            // A relative path: what was scanned is its first segment.
            String rest;
            scan.to("?", rest);
            path.take(scheme);
            path.append_bytes("/", 1);
            path.append(rest);
        }
        break;
    case '?':
    case '#':
        host.take(scheme);
        break;
    case '@': {
        user.take(scheme);
        const int at = scan.last_at();
        if (at >= 0) {
            user.append_bytes("@", 1);
            user.append_bytes(scan.s + scan.i, at - scan.i);
            scan.i = at + 1;
        }
        break;
    }
    case ':':
        if (scan.port_follows()) {
            // host:port without a scheme; the port is read below.
            host.take(scheme);
            break;
        }
        if (scheme.equals_cstr("mailto")) {
            if (scan.at('<')) {
                ++scan.i;
                if (scan.n > scan.i && scan.s[scan.n - 1] == '>')
                    --scan.n;
            }
        } else if (scheme.equals_cstr_i("file")) {
            while (scan.at('/'))
                ++scan.i;
            path.set(scan.s + scan.i, scan.n - scan.i);
            scan.i = scan.n;
            scan.c = 0;
            rest_scanned = false;
            break;
        } else {
            scan.special = is_special_scheme(scheme);
            for (int k = 0; k < 2 && (scan.at('/') || (scan.special && scan.at('\\'))); ++k)
                ++scan.i;
        }
        // User and password stand before the authority's last '@'; the
        // host and port follow it (read below).
        if (const int at = scan.last_at(); at >= 0) {
            String userinfo;
            userinfo.set(scan.s + scan.i, at - scan.i);
            if (!userinfo.split_at_char(':', user, password))
                user.take(userinfo);
            scan.i = at + 1;
        }
        break;
    default:
        break;
    }

    if (rest_scanned) {
        if (host.length == 0 && scan.c != '?' && scan.c != '#')
            scan.to(scan.special ? ":?/#\\" : ":?/#", host);
        if (scan.c == ':') {
            String number;
            scan.to(scan.special ? "?/#\\" : "?/#", number);
            port = leading_number(number);
        }
        if (scan.c == '/' || scan.c == '\\')
            scan.to("?", path);
        if (scan.c == '#') {
            // The authority ended at the fragment.
            fragment.set(scan.s + scan.i, scan.n - scan.i);
            scan.i = scan.n;
            scan.c = 0;
        }
        if (scan.c == '?') {
            // name=value pairs up to '&'; a '#' stays in its value.
            for (;;) {
                String name;
                String value;
                scan.to("=&", name);
                if (scan.c == '=')
                    scan.to("&", value);
                decode(value);
                param_set(name, value);
                if (scan.c != '&')
                    break;
            }
        }
    }

    String& holder = path.length > 0 ? path : host;
    for (int k = 0; k < holder.length; ++k)
        if (holder.data[k] == '#') {
            fragment.set(holder.data + k + 1, holder.length - k - 1);
            holder.keep_range(0, k);
            break;
        }

    scheme.to_lower_ascii();
    decode(user);
    decode(password);
    decode(host);
    decode(path);
    return true;
}

bool url_is_relative(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p && is_ascii_alnum(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == ':' || *p == '@')
        return false;
    String absolute;
    absolute.set("http://relative.invalid", KX_ALL);
    if (text[0] != '/')
        absolute.append_bytes("/", 1);
    absolute.append_bytes(text, static_cast<int>(std::strlen(text)));
    ParsedUrl parsed;
    return parsed.parse(absolute);
}

bool url_is_valid(const char* text, int flags)
{
    if (!text)
        return false;
    String s;
    s.set(text, static_cast<int>(std::strlen(text)));
    if (s.is_blank())
        return false;

    if (!link_starts_at(s, 0, flags & ~(URL_MAILTO | URL_BARE_ADDRESS))) {
        if (flags & (URL_MAILTO | URL_BARE_ADDRESS)) {
            int end = 0;
            while (end < s.length && !std::strchr(">?\t\r\n \xA0", s.data[end]))
                ++end;
            String rest;
            rest.set(s.data, end);
            const bool mailto = rest.length >= 7 && std::memcmp(rest.data, "mailto:", 7) == 0;
            if (mailto) {
                if (!(flags & URL_MAILTO))
                    return false;
                rest.remove_first(7);
            }
            if (is_bare_email_address(rest))
                return mailto || (flags & URL_BARE_ADDRESS);
            if (mailto)
                return false;
        }
        if (!(flags & (URL_ANY_HOST | URL_RELATIVE)))
            return false;
    }

    if ((flags & URL_FILE) && s.length >= 8 && s.compare_range(0, 8, "file:///", false) == 0) {
        String file_path;
        file_path.set(s.data + 8, s.length - 8);
        file_path.replace_char('/', '\\');
        return path_is_valid(0, file_path);
    }

    ParsedUrl url;
    if (!url.parse(s))
        return (flags & URL_RELATIVE) && url_is_relative(text);

    bool host_test = false;
    if (url.scheme.length == 0) {
        if ((flags & URL_RELATIVE) && url_is_relative(text))
            return true;
        if (flags & URL_ANY_HOST)
            host_test = true;
        else if (flags & URL_WWW)
            host_test = s.length >= 4 && s.compare_range(0, 4, "www.", false) == 0;
        else
            return false;
    } else if (url.scheme.equals_cstr("ftp")) {
        host_test = !(flags & URL_NO_FTP) && std::strncmp(text, "ftp://", 6) == 0;
    } else if (url.scheme.equals_cstr("http")) {
        host_test = std::strncmp(text, "http://", 7) == 0;
    } else if (url.scheme.equals_cstr("https")) {
        host_test = std::strncmp(text, "https://", 8) == 0;
    } else if (url.scheme.equals_cstr("mailto")) {
        host_test = (flags & URL_BARE_ADDRESS) != 0;
    } else {
        host_test = true;
    }
    return host_test && domain_name_is_valid(url.host, 0);
}

bool url_is_valid_w(const char16_t* text, int flags)
{
    if (!text)
        return false;
    String ansi;
    wide_to_multibyte(text, KX_ALL, ansi, 0, nullptr, 0);
    return url_is_valid(ansi.data ? ansi.data : "", flags);
}

String url_path_join(const String& base, const String& relative)
{
    if (base.length == 0)
        return relative;
    if (relative.length == 0)
        return base;
    String out = base;
    const char last = base.data[base.length - 1];
    const char first = relative.data[0];
    if (last == '/' || last == '\\' || first == '/' || first == '\\') {
        out.append(relative);
        return out;
    }
    const bool slash = base.contains_char('/');
    const bool backslash = base.contains_char('\\');
    int score = 0;
    if (backslash && !slash)
        ++score;
    else if (slash && !backslash)
        --score;
    if (link_starts_at(base, 0, LINK_FILE))
        --score;
    else if (path_is_absolute(base))
        ++score;
    out.append_bytes(score < 1 ? "/" : "\\", 1);
    out.append(relative);
    return out;
}

String url_path_join_w(const String& base_w, const String& relative_w)
{
    const int nb = base_w.length / 2;
    const int nr = relative_w.length / 2;
    if (nb == 0)
        return relative_w;
    if (nr == 0)
        return base_w;
    String out = base_w;
    const char16_t last = base_w.data_w()[nb - 1];
    const char16_t first = relative_w.data_w()[0];
    if (last == u'/' || last == u'\\' || first == u'/' || first == u'\\') {
        out.append(relative_w);
        return out;
    }
    const bool slash = base_w.contains_char_w(u'/');
    const bool backslash = base_w.contains_char_w(u'\\');
    int score = 0;
    if (backslash && !slash)
        ++score;
    else if (slash && !backslash)
        --score;
    if (link_starts_at_w(base_w, 0, LINK_FILE))
        --score;
    else if (path_is_absolute_w(base_w))
        ++score;
    const char16_t sep = score < 1 ? u'/' : u'\\';
    out.append_bytes(&sep, 2);
    out.append(relative_w);
    return out;
}

String url_path(const char* text)
{
    ParsedUrl url;
    url.parse(text);
    return url.path;
}

String url_file_name(const char* text)
{
    String name = url_path(text);
    name.strip_dir_part();
    return name;
}

String url_to_file_path_w(const char16_t* text)
{
    String out;
    if (!text)
        return out;
    int n = 0;
    while (text[n])
        ++n;
    int i = 0;
    int end = n;
    static const char16_t k_file[] = u"file:";
    if (n >= 5 && std::memcmp(text, k_file, 5 * sizeof(char16_t)) == 0) {
        i = 5;
        while (i < n && text[i] == u'/')
            ++i;
    } else {
        while (i < n && text[i] != u':' && text[i] != u'/')
            ++i;
        if (i >= n || text[i] != u':')
            return out;
        ++i;
        while (i < n && text[i] == u'/')
            ++i;
        while (i < n && text[i] != u'/')
            ++i;
        if (i >= n)
            return out;
        ++i;
        end = i;
        while (end < n && text[end] != u'?')
            ++end;
    }
    out.set_w(text + i, end - i);
    url_decode_w(out);
    return out;
}

String url_file_name_w(const char16_t* text)
{
    String name = url_to_file_path_w(text);
    name.strip_dir_part_w();
    return name;
}

bool text_has_no_colon(const char* text) { return !text || !std::strchr(text, ':'); }

bool text_has_no_colon_w(const char16_t* text)
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (*text == u':')
            return false;
    return true;
}

} // namespace kx
