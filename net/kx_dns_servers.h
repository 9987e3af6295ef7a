#pragma once
// Where the resolver's name servers come from: the setting DNS_Address, or
// with AutoDetectDNS on the machine's own configuration.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"

namespace kx {

// The name servers in order of preference; true when at least one was
// found. With AutoDetectDNS off, dns_servers_parse of DNS_Address.
bool dns_servers_find(Vector<IP_Address>& list);

// DNS_Address text: lines; a line whose first non-blank character is ';' is
// a comment; other lines hold addresses separated by ',', each piece
// trimmed and parsed loosely (text after the address is ignored). Pieces
// that do not parse, and 0.0.0.0, which no server answers from, are
// dropped. Appends to list; true when something was added.
bool dns_servers_parse(const String& text, Vector<IP_Address>& list);

} // namespace kx
