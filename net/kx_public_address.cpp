#include "net/kx_public_address.h"

#include "core/containers/kx_hash_table.h"
#include "core/string/kx_cstr.h"
#include "core/threads/kx_thread_lock.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_http.h"
#include "system/shell/kx_shell_folders.h"

#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// How queried_at is written in the file (the full year first).
constexpr const char* k_time_pattern = "yy/mm/dd HH:ii:ss";
// The echo page's path on the echo host.
constexpr const char* k_echo_path = "/whoami.php";
constexpr const char* k_address_label = "Your IP address: ";
constexpr const char* k_host_label = "Your host name: ";
// A larger echo page is no echo page.
constexpr int k_echo_body_limit = 64 * 1024;

const char* text_of(const String& s) { return s.data ? s.data : ""; }

struct Cache {
    HashTable<ExternalIP, unsigned int> table;
    String path;
    bool loaded = false;
    bool changed = false;
    bool query_failed = false;
};

// Saves the cache when the process ends; the cache itself is never freed,
// so a worker that still asks meanwhile finds it.
struct ExitSave {
    ~ExitSave() { external_ips_save(); }
};

Cache& cache()
{
    static Cache* c = new Cache();
    static ExitSave save;
    return *c;
}

// Serialises external_name_get_locked.
CriticalSection g_lookup_lock;

// Guards the echo host setting, which the settings window may change while
// a worker reads it.
CriticalSection g_host_lock;
String& echo_host_setting()
{
    static String* host = new String();
    return *host;
}

unsigned int key_of(const IP_Address& adapter) { return adapter.to_value(); }

// A host in the reserved ".example" domain (RFC 2606), such as the default
// echo host, exists nowhere: it is not asked, not even by a DNS question.
bool is_reserved_host(const String& host_and_port)
{
    String host = host_and_port;
    String before, after;
    if (host.split_at_char(':', before, after))
        host = before;
    host.to_lower_ascii();
    while (host.length && host.data[host.length - 1] == '.')
        host.set_length(host.length - 1);
    const char* suffix = ".example";
    const int n = static_cast<int>(std::strlen(suffix));
    return host.equals_cstr(suffix + 1) ||
           (host.length > n && std::memcmp(host.data + host.length - n, suffix, static_cast<size_t>(n)) == 0);
}

// "yy/mm/dd HH:ii:ss" as format writes it: four-digit year, month, day,
// hours, minutes, seconds. The general date reader takes a leading number
// for a month, so this form is read here.
bool parse_file_time(const char* text, DateTime& out)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    if (std::sscanf(text, "%d/%d/%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 6)
        return false;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(month, year) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    out.date.set_ymd(year, month, day);
    out.time.hour = hour;
    out.time.minute = minute;
    out.time.second = second;
    return !out.is_invalid();
}

// The values the echo page gave, as far as they can serve: a host name that
// is a domain name, an address that is dotted IPv4 text. Anything else (a
// ',' would break the file's line, a blank or a control character the SMTP
// greeting) counts as no value.
void keep_usable(String& host, String& address)
{
    if (host.length && !domain_name_is_valid(host, DOMAIN_NO_IPV4))
        host.clear();
    IP_Address parsed;
    if (address.length && !parsed.parse(address, true))
        address.clear();
}

} // namespace

bool ExternalIP::parse(const char* line)
{
    if (!line)
        return false;
    const char* parts[4];
    int lengths[4];
    int n = 0;
    const char* p = line;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        if (n == 4)
            return false;
        parts[n] = p;
        lengths[n] = comma ? static_cast<int>(comma - p) : static_cast<int>(std::strlen(p));
        ++n;
        if (!comma)
            break;
        p = comma + 1;
    }
    if (n != 4)
        return false;
    adapter = IP_Address();
    if (lengths[0] > 0) {
        String text;
        text.set(parts[0], lengths[0]);
        if (!adapter.parse(text, true))
            return false;
    }
    address_text.set(parts[1], lengths[1]);
    host_name.set(parts[2], lengths[2]);
    String when;
    when.set(parts[3], lengths[3]);
    DateTime t;
    if (!parse_file_time(text_of(when), t) && !t.parse(text_of(when)))
        return false;
    queried_at = t;
    return true;
}

String ExternalIP::format() const
{
    String out;
    adapter.to_text(out);
    String when;
    queried_at.format(when, k_time_pattern);
    out.append_cstr(",");
    out.append(address_text);
    out.append_cstr(",");
    out.append(host_name);
    out.append_cstr(",");
    out.append(when);
    return out;
}

bool ExternalIP::is_stale() const { return queried_at.age_seconds_utc() > EXTERNAL_IP_MAX_AGE_SECONDS; }

void external_ips_load()
{
    Cache& c = cache();
    if (c.loaded)
        return;
    c.loaded = true;
    c.changed = false;
    if (!c.path.length) {
        const String folder = framework_common_folder();
        if (folder.length)
            c.path = path_join(folder, EXTERNAL_IPS_FILE_NAME);
    }
    String all;
    if (c.path.length && file_read_string(text_of(c.path), all, 0) != 0)
        all.clear();
    // The lines, CR LF or LF ended.
    int lines = 0;
    for (int i = 0; i < all.length; ++i)
        lines += all.data[i] == '\n';
    if (all.length && all.data[all.length - 1] != '\n')
        ++lines;
    c.table.clear();
    if (lines == 0)
        return;
    c.table.init(hash_chains_for(lines));
    int start = 0;
    while (start < all.length) {
        int end = start;
        while (end < all.length && all.data[end] != '\n')
            ++end;
        int stop = end;
        if (stop > start && all.data[stop - 1] == '\r')
            --stop;
        String line;
        line.set(all.data + start, stop - start);
        ExternalIP entry;
        if (line.length && std::memchr(line.data, 0, static_cast<size_t>(line.length)) == nullptr &&
            entry.parse(text_of(line)))
            c.table.set(key_of(entry.adapter), entry);
        start = end + 1;
    }
}

void external_ips_save()
{
    Cache& c = cache();
    if (!c.changed || !c.path.length || c.table.count == 0)
        return;
    String all;
    for (auto* b = c.table.first_bucket(); b; b = b->next) {
        all.append(b->value.format());
        all.append_cstr("\r\n");
    }
    // Replaced whole or not at all: a cut write leaves the old answers.
    if (file_replace_atomic(text_of(c.path), all.data, all.length) == 0)
        c.changed = false;
}

bool external_ip_query_failed() { return cache().query_failed; }

void external_ip_query_failed_set() { cache().query_failed = true; }

String external_ip_echo_host()
{
    CriticalSectionGuard guard(g_host_lock);
    const String& host = echo_host_setting();
    if (host.length)
        return host;
    String fallback;
    fallback.set(EXTERNAL_IP_DEFAULT_ECHO_HOST, KX_ALL);
    return fallback;
}

void external_ip_echo_host_set(const String& host)
{
    {
        CriticalSectionGuard guard(g_host_lock);
        echo_host_setting() = host;
    }
    CriticalSectionGuard guard(g_lookup_lock);
    cache().query_failed = false;
}

void external_ips_reset(const String& path)
{
    Cache& c = cache();
    c.table.clear();
    c.path = path;
    c.loaded = false;
    c.changed = false;
    c.query_failed = false;
}

ExternalIP* external_ip_lookup(const IP_Address& adapter)
{
    external_ips_load();
    Cache& c = cache();
    const unsigned int key = key_of(adapter);
    ExternalIP* entry = c.table.find_value(key);
    if (entry && !entry->is_stale())
        return entry;
    if (c.query_failed)
        return entry;

    const String echo_host = external_ip_echo_host();
    if (is_reserved_host(echo_host))
        return entry;
    HttpsConnection http;
    http.bind_address = adapter;
    http.body_limit = k_echo_body_limit;
    String url("http://", echo_host);
    url.append_cstr(k_echo_path);
    String page;
    const int status = http.request(url, &page, 0, nullptr, nullptr);
    if (status != 200) {
        c.query_failed = true;
        return entry;
    }
    String host, address;
    const bool host_found = cstr_line_value_after(text_of(page), k_host_label, host, 1);
    const bool address_found = cstr_line_value_after(text_of(page), k_address_label, address, 1);
    if (!host_found || !address_found)
        return entry;
    keep_usable(host, address);
    if (!host.length && !address.length)
        return entry;
    c.changed = true;
    if (c.table.buckets.count == 0)
        c.table.init(13);
    auto* b = c.table.find_or_insert(key);
    if (!b)
        return entry;
    b->value.host_name = host;
    b->value.address_text = address;
    b->value.queried_at = DateTime(DateTime::now_utc);
    b->value.adapter = adapter;
    return &b->value;
}

bool external_name_get(const IP_Address& adapter, String& out)
{
    const ExternalIP* entry = external_ip_lookup(adapter);
    if (!entry)
        return false;
    out = entry->host_name.length ? entry->host_name : entry->address_text;
    return true;
}

bool external_name_get_locked(const IP_Address& adapter, String& out)
{
    CriticalSectionGuard guard(g_lookup_lock);
    return external_name_get(adapter, out);
}

} // namespace kx
