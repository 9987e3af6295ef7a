#pragma once
// Where the DNS resolver's name servers come from: the setting DNS_Address,
// or, with AutoDetectDNS on, the machine's own configuration. On Linux that
// is the "nameserver" lines of /etc/resolv.conf, read at most once an hour
// per process (the memo is shared by every thread under its own lock).

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"

namespace kx {

// The resolver's servers in order of preference: the DNS_Address setting,
// or the machine's configuration when AutoDetectDNS is on. True when at
// least one address was found.
bool dns_servers_find(Vector<IP_Address>& list);

// DNS_Address's text: lines of addresses separated by ","; a line whose
// first non-blank character is ";" is a comment. Each piece, trimmed, must
// begin with a dotted address (text after it is ignored); pieces that do not
// are dropped, and so is 0.0.0.0. Appends in the text's order; true when
// anything was added.
bool dns_servers_parse(const String& text, Vector<IP_Address>& list);

// The machine's configured name servers ("nameserver" lines of the resolver
// configuration, in order, repeats and 0.0.0.0 dropped) into list, which is
// emptied first. Read at most once an hour; later calls share that reading.
// True when it held an address.
bool dns_servers_from_registry(Vector<IP_Address>& list);

// The resolver configuration dns_servers_from_registry reads (null: the
// system's, /etc/resolv.conf); the hour's memo is forgotten. For tests.
void dns_resolver_config_path_set(const char* path);

// The host names of a host list ("a;b;c"); empty pieces are skipped.
void dns_host_list_split(const String& text, Vector<String>& list);

} // namespace kx
