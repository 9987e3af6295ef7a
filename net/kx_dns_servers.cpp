#include "net/kx_dns_servers.h"

#include "core/threads/kx_thread_lock.h"
#include "files/io/kx_file.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/time/kx_ticks.h"

#include <cstring>

namespace kx {

namespace {

constexpr const char* k_system_config_path = "/etc/resolv.conf";
constexpr uint32_t k_memo_life_ms = 3600000;
// A configuration bigger than this is no resolver configuration.
constexpr int k_config_max = 1 << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of [begin, end) with blanks trimmed at both ends.
String trimmed(const char* begin, const char* end)
{
    while (begin < end && is_blank(*begin))
        ++begin;
    while (end > begin && is_blank(end[-1]))
        --end;
    String out;
    out.set(begin, static_cast<int>(end - begin));
    return out;
}

// Adds the address a piece begins with; 0.0.0.0 names no server (sent
// there, a query would reach this machine).
bool add_address(const String& piece, Vector<IP_Address>& list)
{
    IP_Address address;
    if (!address.parse(piece, false) || address.is_null())
        return false;
    list.add(address);
    return true;
}

// The hour's memo of the configuration's servers, shared by every resolver.
struct ConfigMemo {
    CriticalSection lock;
    String path;             // empty: the system's configuration
    Vector<IP_Address> list;
    bool found = false;
    uint32_t tick = 0;       // when it was read; 0 = never
};

ConfigMemo& memo()
{
    // Never destroyed: a worker thread may still read it while the process
    // ends.
    static ConfigMemo* m = new ConfigMemo;
    return *m;
}

// The addresses of the configuration's "nameserver" lines, each followed by
// a blank. Comments start with '#' or ';'.
String config_nameservers(const String& config)
{
    String out;
    const char* p = config.data;
    const char* const end = p + config.length;
    while (p < end) {
        const char* line_end = p;
        while (line_end < end && *line_end != '\n')
            ++line_end;
        const char* q = p;
        while (q < line_end && (*q == ' ' || *q == '\t'))
            ++q;
        static const char k_keyword[] = "nameserver";
        const int keyword_length = static_cast<int>(sizeof k_keyword - 1);
        if (line_end - q > keyword_length && std::memcmp(q, k_keyword, keyword_length) == 0 &&
            (q[keyword_length] == ' ' || q[keyword_length] == '\t')) {
            out.append(trimmed(q + keyword_length, line_end));
            out.append_cstr(" ");
        }
        p = line_end + 1;
    }
    return out;
}

// The collected text split at blanks, ',', ';', CR and LF; repeats dropped
// (the first stays); each piece that begins with an address other than
// 0.0.0.0 becomes a server.
bool servers_from_text(const String& text, Vector<IP_Address>& list)
{
    Vector<String> seen;
    bool found = false;
    const char* p = text.data;
    const char* const end = p + text.length;
    while (p < end) {
        const char* q = p;
        while (q < end && !is_blank(*q) && *q != ',' && *q != ';')
            ++q;
        const String piece = trimmed(p, q);
        p = q + 1;
        if (piece.length == 0)
            continue;
        bool repeat = false;
        for (int i = 0; i < seen.count && !repeat; i++)
            repeat = seen.at(i)->equals(piece);
        if (repeat)
            continue;
        seen.add(piece);
        found |= add_address(piece, list);
    }
    return found;
}

} // namespace

bool dns_servers_parse(const String& text, Vector<IP_Address>& list)
{
    bool added = false;
    const char* p = text.data;
    const char* const end = p + text.length;
    while (p < end) {
        while (p < end && is_blank(*p))
            ++p;
        const char* line_end = p;
        while (line_end < end && *line_end != '\r' && *line_end != '\n')
            ++line_end;
        if (p < line_end && *p != ';') {
            for (const char* piece = p; piece <= line_end;) {
                const char* comma = piece;
                while (comma < line_end && *comma != ',')
                    ++comma;
                added |= add_address(trimmed(piece, comma), list);
                piece = comma + 1;
            }
        }
        p = line_end;
    }
    return added;
}

bool dns_servers_from_registry(Vector<IP_Address>& list)
{
    ConfigMemo& m = memo();
    CriticalSectionGuard guard(m.lock);
    list.clear();
    if (m.tick != 0 && ticks_since(m.tick) < k_memo_life_ms) {
        for (int i = 0; i < m.list.count; i++)
            list.add(*m.list.at(i));
        return m.found;
    }
    m.tick = tick_count();
    if (m.tick == 0)
        m.tick = 1;
    m.found = false;
    m.list.clear();

    // A missing or unreadable configuration simply names no server.
    String config;
    File file;
    if (file.open(m.path.length > 0 ? m.path.data : k_system_config_path,
                  FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) == 0) {
        if (file.size64() > k_config_max || !file.read_all(config))
            config.clear();
        (void)file.close();
    }
    String text = config_nameservers(config);
    text.trim_left();
    text.trim_right();
    m.found = servers_from_text(text, m.list);
    for (int i = 0; i < m.list.count; i++)
        list.add(*m.list.at(i));
    return m.found;
}

void dns_resolver_config_path_set(const char* path)
{
    ConfigMemo& m = memo();
    CriticalSectionGuard guard(m.lock);
    m.path = String::from_cstr(path ? path : "");
    m.list.clear();
    m.found = false;
    m.tick = 0;
}

bool dns_servers_find(Vector<IP_Address>& list)
{
    if (setting_auto_detect_dns())
        return dns_servers_from_registry(list);
    return dns_servers_parse(setting_dns_address(), list);
}

void dns_host_list_split(const String& text, Vector<String>& list)
{
    list.clear();
    const char* p = text.data;
    const char* const end = p + text.length;
    while (p < end) {
        const char* q = p;
        while (q < end && *q != ';')
            ++q;
        if (q > p) {
            String* host = list.add_new();
            host->set(p, static_cast<int>(q - p));
        }
        p = q + 1;
    }
}

} // namespace kx
