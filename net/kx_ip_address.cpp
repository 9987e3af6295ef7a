// IPv4 addresses (see net/kx_ip_address.h).

#include "net/kx_ip_address.h"

#include "core/streams/kx_stream.h"

#include <cstdio>

namespace kx {

namespace {

inline unsigned unit(char c) { return static_cast<unsigned char>(c); }
inline unsigned unit(char16_t c) { return c; }
inline bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }

// Reads up to four numbers into the address as they come; false at the
// first fault. The text ends at its zero character.
template <class Ch>
bool parse_into(IP_Address& address, const Ch* text, bool strict)
{
    address.set(0, 0, 0, 0);
    if (!text)
        return false;
    const Ch* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (unit(*p) != '.')
                return false;
            ++p;
        }
        if (!is_digit(unit(*p)))
            return false;
        unsigned value = 0;
        while (is_digit(unit(*p))) {
            if (value <= 255)
                value = value * 10 + (unit(*p) - '0');
            ++p;
        }
        if (value > 255)
            return false;
        address.octets[part] = static_cast<uint8_t>(value);
    }
    return !strict || unit(*p) == 0;
}

void format(String& out, int a, int b, int c, int d)
{
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", a, b, c, d);
    out.set(buffer, n);
}

// One to three digits at i; the index after them, or -1.
int digits_at(const String& text, int i)
{
    int j = i;
    while (j < text.length && j - i < 3 && is_digit(unit(text.data[j])))
        ++j;
    return j > i ? j : -1;
}

// Four runs of one to three digits joined by '.' at i; the index after
// them, or -1.
int dotted_at(const String& text, int i)
{
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.length || text.data[i] != '.')
                return -1;
            ++i;
        }
        i = digits_at(text, i);
        if (i < 0)
            return -1;
    }
    return i;
}

} // namespace

bool IP_Address::parse(const char* text, bool strict) { return parse_into(*this, text, strict); }

bool IP_Address::parse(const String& text, bool strict)
{
    // A zero byte inside the text would end it early; a strict parse must
    // see the whole text.
    if (strict && text.length > 0 && static_cast<int>(std::strlen(text.data)) != text.length) {
        parse_into(*this, text.data, false);
        return false;
    }
    return parse_into(*this, text.data ? text.data : "", strict);
}

bool IP_Address::parse_w(const char16_t* text) { return parse_into(*this, text, false); }

void IP_Address::to_text(String& out) const
{
    if (is_null())
        out.clear();
    else
        format(out, octets[0], octets[1], octets[2], octets[3]);
}

void IP_Address::to_text_reversed(String& out) const
{
    if (is_null())
        out.clear();
    else
        format(out, octets[3], octets[2], octets[1], octets[0]);
}

namespace {

// The dotted addresses of text from i on, in order: the last one, or with
// first the first one, into address. 0.0.0.0 stands for no address, also
// when the text names it.
bool dotted_scan(const String& text, int i, bool first, IP_Address& address)
{
    address.set(0, 0, 0, 0);
    bool found = false;
    while (i < text.length) {
        while (i < text.length && !is_digit(unit(text.data[i])))
            ++i;
        if (i >= text.length)
            break;
        const int end = dotted_at(text, i);
        if (end >= 0) {
            if (end < text.length && (is_digit(unit(text.data[end])) || text.data[end] == '.')) {
                // Part of a longer dotted number: the character is consumed
                // with the match.
                i = end + 1;
            } else {
                String match;
                match.set(text.data + i, end - i);
                IP_Address candidate;
                if (candidate.parse(match, true)) {
                    address = candidate;
                    found = true;
                    if (first)
                        break;
                }
                i = end;
            }
        }
        ++i;
    }
    return found && !address.is_null();
}

} // namespace

bool IP_Address::find_in_text(MemoryStream& reader)
{
    const bool found = dotted_scan(reader.data, reader.position < 0 ? 0 : static_cast<int>(reader.position), false, *this);
    reader.position = reader.data.length;
    return found;
}

bool IP_Address::find_first_in_text(const String& text) { return dotted_scan(text, 0, true, *this); }

bool IP_Address::is_private() const
{
    const uint8_t a = octets[0];
    const uint8_t b = octets[1];
    if (a == 10)
        return true;
    if (a == 172 && b >= 16 && b <= 31)
        return true;
    if (a == 192 && b == 168)
        return true;
    return to_value() == 0x7F000001u;
}

void IP_Address::set(int a, int b, int c, int d)
{
    octets[0] = static_cast<uint8_t>(a);
    octets[1] = static_cast<uint8_t>(b);
    octets[2] = static_cast<uint8_t>(c);
    octets[3] = static_cast<uint8_t>(d);
}

void IP_Address::set_from_value(uint32_t value)
{
    set(static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
        static_cast<int>(value & 0xFF));
}

void IP_Address::set_from_memory(uint32_t value)
{
    set(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>((value >> 16) & 0xFF),
        static_cast<int>(value >> 24));
}

uint32_t IP_Address::to_value() const
{
    return (static_cast<uint32_t>(octets[0]) << 24) | (static_cast<uint32_t>(octets[1]) << 16) |
           (static_cast<uint32_t>(octets[2]) << 8) | octets[3];
}

bool is_ipv4_text(const char* text, bool strict)
{
    IP_Address address;
    return address.parse(text, strict);
}

bool is_ipv4_text_w(const char16_t* text)
{
    IP_Address address;
    return address.parse_w(text);
}

bool is_u16_value(int64_t n) { return n >= 0 && n < 65536; }

bool is_port_number(int64_t n) { return n >= 1 && n <= 65535; }

} // namespace kx
