#include "net/kx_dns_servers.h"

#include "system/config/kx_settings_catalogue.h"

namespace kx {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

bool dns_servers_parse(const String& text, Vector<IP_Address>& list)
{
    bool added = false;
    const char* s = text.data;
    const int n = text.length;
    int pos = 0;
    while (pos < n) {
        while (pos < n && is_blank(s[pos]))
            pos++;
        int end = pos;
        while (end < n && s[end] != '\n')
            end++;
        const int line_end = end;
        if (end < n)
            end++;
        if (pos < line_end && s[pos] != ';') {
            int piece = pos;
            while (piece < line_end) {
                int comma = piece;
                while (comma < line_end && s[comma] != ',')
                    comma++;
                int a = piece, b = comma;
                while (a < b && is_blank(s[a]))
                    a++;
                while (b > a && is_blank(s[b - 1]))
                    b--;
                String one;
                one.set(s + a, b - a);
                IP_Address address;
                if (b > a && address.parse(one, false) && !address.is_null()) {
                    list.add(address);
                    added = true;
                }
                piece = comma + 1;
            }
        }
        pos = end;
    }
    return added;
}

bool dns_servers_find(Vector<IP_Address>& list)
{
    if (setting_auto_detect_dns())
        return false; // the machine's servers: not read yet, the system resolver answers
    return dns_servers_parse(setting_dns_address(), list);
}

} // namespace kx
