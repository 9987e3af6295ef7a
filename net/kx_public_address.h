#pragma once
// The public name under which the outside world sees this machine, for the
// SMTP greeting when no EHLO domain is configured: the host name (or, when
// it has none, the IPv4 address) that an address-echo web page reports for
// a request made from a local adapter address.
//
// Answers are kept in one process-wide cache, keyed by the adapter address,
// that lives in the file "external_ips.dat" in the framework's shared
// folder, so that a name is asked for at most once a day. The file is read
// on the first look-up and written at program exit when a query changed it.
// One failed query (no network, the page unreachable, any status but 200)
// stops all further queries of the process: later look-ups answer from the
// cache, stale entries included.
//
// The echo page is "http://HOST/whoami.php" on the echo host, a setting
// whose default lies in the reserved ".example" domain: a host there is
// never asked (not even of DNS), so nothing leaves the machine until the
// user names a real echo host.
//
// external_name_get_locked is the entry for the SMTP worker threads; the
// other operations take no lock and belong to one thread at a time.

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "net/kx_ip_address.h"

namespace kx {

// The cache file's name in the framework's shared folder.
constexpr const char* EXTERNAL_IPS_FILE_NAME = "external_ips.dat";
// The echo host until the user sets one.
constexpr const char* EXTERNAL_IP_DEFAULT_ECHO_HOST = "www.quorvanta.example";
// An entry older than this many seconds is asked again.
constexpr int64_t EXTERNAL_IP_MAX_AGE_SECONDS = 86400;

// One cache entry, one line of the cache file:
// "adapter,address_text,host_name,yy/mm/dd HH:ii:ss" (the adapter empty for
// 0.0.0.0, the time UTC).
struct ExternalIP {
    // The local address the query was made from (0.0.0.0: the system's choice).
    IP_Address adapter;
    // The public IPv4 address as the echo page wrote it.
    String address_text;
    // The public host name as the echo page wrote it (may be empty).
    String host_name;
    // UTC date and time of the query.
    DateTime queried_at;

    // Reads one line of the file: exactly four ','-separated fields, the
    // first empty or an IPv4 address, the last a date and time. False, the
    // entry in an unspecified state, when it does not read.
    bool parse(const char* line);
    // The line of the file, without its line break.
    String format() const;
    // Older than EXTERNAL_IP_MAX_AGE_SECONDS; a time in the future is not stale.
    bool is_stale() const;
};

// The public name for the adapter under the cache's lock: the host name
// when the echo page gave one, else the address text. False when there is
// no answer, neither cached nor asked now.
bool external_name_get_locked(const IP_Address& adapter, String& out);
// The same without the lock.
bool external_name_get(const IP_Address& adapter, String& out);
// The cached entry when it is fresh; else a new query (unless one failed
// before in this process) refreshes it; when that is not possible, the
// stale entry, or null when there is none. The entry stays valid for the
// life of the process (entries are never removed; external_ips_reset
// excepted).
ExternalIP* external_ip_lookup(const IP_Address& adapter);
// Reads the cache file, once per process; a missing or damaged file gives
// an empty or partial cache. No file is read or written while the shared
// folder is unknown.
void external_ips_load();
// Writes the cache file anew when a query changed the cache; failures are
// not reported. Also run at program exit.
void external_ips_save();
// The latch of a failed query, and setting it.
bool external_ip_query_failed();
void external_ip_query_failed_set();

// The echo host, "name" or "name:port" (the setting; never empty).
String external_ip_echo_host();
// Sets the echo host (empty: the default); a query that failed on the old
// host no longer stops queries.
void external_ip_echo_host_set(const String& host);

// Forgets the cache, its switches and the latch without saving, and makes
// path the cache file (empty: the shared folder's file, found at the next
// load). For a change of profile, and for tests.
void external_ips_reset(const String& path);

} // namespace kx
