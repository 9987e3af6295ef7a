// Links in running text (see net/kx_links.h).

#include "net/kx_links.h"

#include "html/kx_html_entity.h"
#include "message/kx_email_address.h"

#include <cstring>

namespace kx {

namespace {

// A text of bytes or of UTF-16 units, read as unsigned character codes.
struct Bytes {
    const String& s;
    int size() const { return s.length; }
    unsigned at(int i) const { return static_cast<unsigned char>(s.data[i]); }
};
struct Units {
    const String& s;
    int size() const { return s.length / 2; }
    unsigned at(int i) const { return s.data_w()[i]; }
};

template <class Text>
bool prefix_at(const Text& t, int i, const char* prefix)
{
    for (; *prefix; ++prefix, ++i) {
        if (i >= t.size())
            return false;
        unsigned c = t.at(i);
        if (c >= 'A' && c <= 'Z')
            c += 32;
        if (c != static_cast<unsigned char>(*prefix))
            return false;
    }
    return true;
}

// Where a bare address that starts at i would end.
bool is_address_end(unsigned c) { return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0; }

template <class Text>
int address_end(const Text& t, int i)
{
    while (i < t.size() && !is_address_end(t.at(i)))
        ++i;
    return i;
}

template <class Text>
bool scheme_starts_at(const Text& t, int position, int flags)
{
    if (prefix_at(t, position, "http://") || prefix_at(t, position, "https://"))
        return true;
    if (!(flags & LINK_NO_FTP) && prefix_at(t, position, "ftp://"))
        return true;
    if ((flags & LINK_MAILTO) && prefix_at(t, position, "mailto:"))
        return true;
    if ((flags & LINK_FILE) && prefix_at(t, position, "file:///"))
        return true;
    if ((flags & LINK_WWW) && prefix_at(t, position, "www.") && (position == 0 || t.at(position - 1) != '/'))
        return true;
    return false;
}

} // namespace

bool is_link_end_char(int c)
{
    if (c < 0)
        return false;
    switch (c) {
    case '[':
    case ']':
    case '<':
    case '>':
    case '(':
    case ')':
    case '"':
    case 0xA0:
        return true;
    default:
        return c <= 32;
    }
}

bool link_starts_at(const String& text, int position, int flags)
{
    const Bytes t{text};
    if (position < 0 || position >= t.size())
        return false;
    if (scheme_starts_at(t, position, flags))
        return true;
    if (flags & LINK_BARE_ADDRESS) {
        String candidate;
        candidate.set(text.data + position, address_end(t, position) - position);
        return is_bare_email_address(candidate);
    }
    return false;
}

bool link_starts_at_w(const String& text_w, int position, int flags)
{
    const Units t{text_w};
    if (position < 0 || position >= t.size())
        return false;
    if (scheme_starts_at(t, position, flags))
        return true;
    if (flags & LINK_BARE_ADDRESS) {
        String candidate;
        candidate.set_w(text_w.data_w() + position, address_end(t, position) - position);
        EmailAddress parsed;
        return parsed.parse_w(candidate) && parsed.address.equals_w(candidate);
    }
    return false;
}

int link_end(const String& text, int position, int flags)
{
    const Bytes t{text};
    int i = position < 0 ? 0 : position;
    while (i < t.size()) {
        const unsigned c = t.at(i);
        if (c == '&' && (flags & LINK_HTML)) {
            int after = i + 1;
            int code = 0;
            const bool decoded = html_reference_parse(text, after, code);
            if (decoded && is_link_end_char(code))
                return i;
            i = after > i ? after : i + 1;
            continue;
        }
        if (is_link_end_char(static_cast<int>(c)))
            return i;
        ++i;
    }
    return i;
}

int link_end_w(const String& text_w, int position)
{
    const Units t{text_w};
    int i = position < 0 ? 0 : position;
    while (i < t.size() && !is_link_end_char(static_cast<int>(t.at(i))))
        ++i;
    return i;
}

int link_start_w(const String& text_w, int position)
{
    const Units t{text_w};
    int i = position > t.size() ? t.size() : position;
    while (i > 0 && !is_link_end_char(static_cast<int>(t.at(i - 1))))
        --i;
    return i < 0 ? 0 : i;
}

bool link_find_next(const String& text, int& position, String* link, int flags)
{
    for (int p = position < 0 ? 0 : position; p < text.length; ++p) {
        if (!link_starts_at(text, p, flags))
            continue;
        position = p;
        if (link) {
            const int end = link_end(text, p, flags);
            link->set(text.data + p, end - p);
        }
        return true;
    }
    return false;
}

bool url_find(const String& text, int& position, String& url, int flags)
{
    const int n = text.length;
    const char* d = text.data;
    for (int p = position < 0 ? 0 : position; p + 6 <= n; ++p) {
        // Only the lower-case schemes count: "HTTP://" in running text is
        // no address this finder reports.
        const char c = d[p];
        if (c != 'h' && c != 'f')
            continue;
        const bool found = (c == 'h' && ((p + 7 <= n && std::memcmp(d + p, "http://", 7) == 0) ||
                                         (p + 8 <= n && std::memcmp(d + p, "https://", 8) == 0))) ||
                           (c == 'f' && std::memcmp(d + p, "ftp://", 6) == 0);
        if (!found)
            continue;
        const int end = link_end(text, p, (flags & URL_FIND_HTML) ? LINK_HTML : 0);
        position = p;
        url.set(d + p, end - p);
        return true;
    }
    return false;
}

int links_collect(const String& text, Vector<String>& list)
{
    int count = 0;
    int position = 0;
    String link;
    while (link_find_next(text, position, &link, 0)) {
        list.add(link);
        ++count;
        position += link.length > 0 ? link.length : 1;
    }
    return count;
}

} // namespace kx
