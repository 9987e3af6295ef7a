/*
 * Splits a text/uri-list into local file paths and the remaining URIs. The reader cuts the text
 * into lines and hands each to the URI parser, which checks scheme and host before it decodes the
 * path. A line that yields no path is kept as text unless it holds a raw zero byte, so a malformed
 * file URI ends up among the others too.
 */
#include "platform/win/pf_win_uri_list.h"

#include <unistd.h>

#include <climits>
#include <strings.h>

namespace kx {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool this_host(const std::string& host) {
    if (host.empty() || strcasecmp(host.c_str(), "localhost") == 0) return true;
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return false;
    return strcasecmp(host.c_str(), name) == 0;
}

// The local path of a file:// URI; false for another scheme or host, or a
// path that cannot be one.
bool path_of_uri(const std::string& uri, std::string* out) {
    if (uri.size() < 7 || strncasecmp(uri.c_str(), "file://", 7) != 0) return false;
    const size_t slash = uri.find('/', 7);
    if (slash == std::string::npos) return false;
    if (!this_host(uri.substr(7, slash - 7))) return false;
    out->clear();
    for (size_t i = slash; i < uri.size(); ++i) {
        const char c = uri[i];
        // Two hex digits must follow: %20 gives 2 * 16 + 0 = 32, a space, while a lone % or %zz is
        // copied as it stands.
        if (c == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
            out->push_back(char(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2])));
            i += 2;
        } else {
            out->push_back(c);
        }
    }
    // A zero would end the path early in a file list.
    return !out->empty() && out->find('\0') == std::string::npos;
}

}  // namespace

bool pf_uri_list_read(const std::string& list, std::vector<std::string>* paths, std::string* others) {
    paths->clear();
    others->clear();
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(at, end - at);
        // When the last line has no LF, end is the size of the list, so this passes it and the
        // loop stops.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string path;
        if (path_of_uri(line, &path)) {
            paths->push_back(path);
        } else if (line.find('\0') == std::string::npos) {
            *others += line + "\r\n";
        }
    }
    return !paths->empty();
}

}  // namespace kx
