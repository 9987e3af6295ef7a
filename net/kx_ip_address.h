#pragma once
// IPv4 addresses as the network code keeps them: four octets, the first
// octet first (the order of the dotted text and of the wire). 0.0.0.0
// stands for no address.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class MemoryStream;

struct IP_Address {
    uint8_t octets[4] = {0, 0, 0, 0};

    IP_Address() = default;
    IP_Address(int a, int b, int c, int d) { set(a, b, c, d); }

    bool is_null() const { return to_value() == 0; }

    // Four decimal numbers separated by '.', each beginning with a digit (no
    // sign, no blank) and in 0..255; when strict nothing may follow the
    // fourth number. The address is 0.0.0.0 first; on failure it keeps the
    // octets read so far. False for a null text.
    bool parse(const char* text, bool strict);
    bool parse(const String& text, bool strict);
    // The same over UTF-16 text, never strict.
    bool parse_w(const char16_t* text);

    // "%d.%d.%d.%d" of the octets, or of the octets in reverse order (the
    // form of reverse and block-list names); 0.0.0.0 gives an empty text.
    void to_text(String& out) const;
    void to_text_reversed(String& out) const;

    // The last dotted address in the reader's text from its position on
    // (the reader ends at the text's end): four runs of one to three digits
    // joined by '.', not followed by a digit or '.', that parse strictly.
    // False and 0.0.0.0 when there is none (or the last one is 0.0.0.0).
    // Used on "Received" header lines.
    bool find_in_text(MemoryStream& reader);
    // The same search from the start of text, stopping at the first address.
    bool find_first_in_text(const String& text);

    // 10/8, 172.16/12, 192.168/16, and exactly 127.0.0.1.
    bool is_private() const;

    void set(int a, int b, int c, int d);
    // The first octet is the most significant byte.
    void set_from_value(uint32_t value);
    // value as it lies in memory: the first octet is the least significant
    // byte (the form of system structures and registry data).
    void set_from_memory(uint32_t value);
    // The first octet most significant; also the hash of an address key.
    uint32_t to_value() const;
    bool equals(const IP_Address& other) const { return to_value() == other.to_value(); }
};

// Whether the text parses as an address (IP_Address::parse).
bool is_ipv4_text(const char* text, bool strict);
bool is_ipv4_text_w(const char16_t* text);
// 0 <= n < 65,536.
bool is_u16_value(int64_t n);
// 1 <= n <= 65,535.
bool is_port_number(int64_t n);

} // namespace kx
