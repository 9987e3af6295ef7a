// The view's load policy: one decision for every address a document names.

#include "draw/browser/kx_html_load_policy.h"

#include "core/string/kx_string.h"
#include "core/text/kx_text_codec.h"
#include "platform/fs/pf_read_inside.h"

#include <algorithm>
#include <cctype>

namespace kx {

namespace {

bool starts_nocase(const std::string& s, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(const std::string& s)
{
    String t;
    t.set(s.data(), static_cast<int>(s.size()));
    percent_decode(t);
    return std::string(t.data ? t.data : "", static_cast<size_t>(t.length));
}

// The address as a URL parser reads it: blanks and control characters at
// the ends gone, tabs and line breaks inside gone.
std::string address_trim(const std::string& address)
{
    std::string s;
    for (char c : address)
        if (c != '\t' && c != '\n' && c != '\r')
            s += c;
    size_t a = 0;
    size_t b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 0x20)
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 0x20)
        --b;
    return s.substr(a, b - a);
}

// The scheme in lower case, or empty when the address has none.
std::string scheme_of(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':')
            break;
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
            return std::string();
        ++i;
    }
    if (i == 0 || i >= s.size())
        return std::string();
    std::string scheme = s.substr(0, i);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// A name from the document as a path under the local folder: decoded,
// backslashes as slashes, no query or fragment. Empty when it could leave
// the folder or names nothing.
// One of the files the editor's user inserted, named by its whole path.
bool inserted(const std::string& path, const HtmlLoadPolicy& policy)
{
    return !path.empty() && path[0] == '/' &&
           std::find(policy.inserted_files.begin(), policy.inserted_files.end(), path) != policy.inserted_files.end();
}

std::string local_name(const std::string& raw)
{
    std::string s = raw;
    const size_t cut = s.find_first_of("?#");
    if (cut != std::string::npos)
        s.resize(cut);
    s = percent_decoded(s);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    if (s.empty() || s[0] == '/' || s.find('\0') != std::string::npos)
        return std::string();
    if (s.size() >= 2 && s[1] == ':')
        return std::string(); // a drive path
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos)
            end = s.size();
        if (end - start == 2 && s.compare(start, 2, "..") == 0)
            return std::string();
        start = end + 1;
    }
    return s;
}

// A content id's "@host" tail goes when it is only dots and hexadecimal
// digits (the form mail programs give their parts' names).
std::string cid_name(const std::string& s)
{
    const size_t at = s.rfind('@');
    if (at == std::string::npos || at == 0)
        return s;
    for (size_t i = at + 1; i < s.size(); ++i)
        if (s[i] != '.' && hex_value(s[i]) < 0)
            return s;
    return s.substr(0, at);
}

bool base64_decode(const std::string& in, std::string& out)
{
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=' || static_cast<unsigned char>(c) <= 0x20)
            continue;
        else
            return false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return true;
}

} // namespace

bool html_data_address_decode(const std::string& address, std::string& bytes, std::string* type)
{
    bytes.clear();
    const std::string s = address_trim(address);
    if (!starts_nocase(s, "data:"))
        return false;
    const size_t comma = s.find(',');
    if (comma == std::string::npos)
        return false;
    std::string head = s.substr(5, comma - 5);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool base64 = head.size() >= 7 && head.compare(head.size() - 7, 7, ";base64") == 0;
    if (type)
        *type = head.substr(0, head.find(';'));
    const std::string payload = percent_decoded(s.substr(comma + 1));
    if (base64)
        return base64_decode(payload, bytes);
    bytes = payload;
    return true;
}

HtmlAddress html_address_decide(const std::string& address, HtmlAddressUse use, const HtmlLoadPolicy& policy)
{
    HtmlAddress out;
    std::string s = address_trim(address);
    if (starts_nocase(s, "about:blank"))
        s.erase(0, 11);
    else if (starts_nocase(s, "about:"))
        s.erase(0, 6);
    if (s.empty())
        return out;
    const std::string scheme = scheme_of(s);
    if (use == HtmlAddressUse::click) {
        if (scheme == "http" || scheme == "https") {
            out.kind = HtmlAddressKind::remote;
            out.name = s;
        } else if (scheme == "mailto") {
            out.kind = HtmlAddressKind::mail;
            out.name = s;
        } else if (scheme.empty() && s[0] == '#') {
            out.kind = HtmlAddressKind::in_page;
            out.name = s.substr(1);
        }
        return out;
    }
    if (scheme == "data") {
        if (use == HtmlAddressUse::image) {
            out.kind = HtmlAddressKind::data;
            out.name = s;
        }
        return out;
    }
    if (scheme == "http" || scheme == "https") {
        if (use == HtmlAddressUse::image && policy.images_trusted) {
            out.kind = HtmlAddressKind::remote;
            out.name = s;
        }
        return out;
    }
    std::string name;
    if (scheme == "cid") {
        name = cid_name(percent_decoded(s.substr(4)));
        // A part's name may be anything; as a file it must stay inside.
        if (policy.part_lookup) {
            out.kind = HtmlAddressKind::part;
            out.name = name;
            return out;
        }
        name = local_name(name);
    } else if (scheme == "file") {
        // Only a name inside the local folder: "file:///folder/name" is
        // taken when it names the folder's own file.
        std::string path = percent_decoded(s.substr(5));
        while (path.size() > 1 && path[0] == '/' && path[1] == '/')
            path.erase(0, 1);
        if (use == HtmlAddressUse::image && inserted(path, policy)) {
            out.kind = HtmlAddressKind::local;
            out.name = path;
            return out;
        }
        const std::string& folder = policy.local_folder;
        if (folder.empty())
            return HtmlAddress();
        std::string root = folder;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() + 1 || path[root.size()] != '/')
            return HtmlAddress();
        name = local_name(path.substr(root.size() + 1));
    } else if (scheme.empty() || (scheme.size() == 1 && s.size() > 2)) {
        if (!scheme.empty())
            return HtmlAddress(); // a drive letter: never another disk's file
        if (use == HtmlAddressUse::image && inserted(s, policy)) {
            out.kind = HtmlAddressKind::local;
            out.name = s;
            return out;
        }
        name = local_name(s);
    } else {
        return out;
    }
    if (name.empty() || policy.local_folder.empty())
        return HtmlAddress();
    out.kind = HtmlAddressKind::local;
    out.name = name;
    return out;
}

bool html_address_read(const HtmlAddress& address, const HtmlLoadPolicy& policy, std::string& bytes)
{
    bytes.clear();
    switch (address.kind) {
    case HtmlAddressKind::data:
        return html_data_address_decode(address.name, bytes) &&
               static_cast<int64_t>(bytes.size()) <= policy.file_bytes_max;
    case HtmlAddressKind::part: {
        if (policy.part_lookup && policy.part_lookup(address.name, bytes)) {
            if (static_cast<int64_t>(bytes.size()) <= policy.file_bytes_max)
                return true;
            bytes.clear();
            return false;
        }
        // Not among the parts: a file of that name in the local folder.
        const std::string name = local_name(address.name);
        return !name.empty() && !policy.local_folder.empty() &&
               pf_read_inside(policy.local_folder, name, static_cast<size_t>(policy.file_bytes_max), bytes) ==
                   PfReadInside::ok;
    }
    case HtmlAddressKind::local:
        if (!address.name.empty() && address.name[0] == '/') {
            if (!inserted(address.name, policy))
                return false;
            const size_t slash = address.name.rfind('/');
            return pf_read_inside(slash == 0 ? std::string("/") : address.name.substr(0, slash),
                                  address.name.substr(slash + 1), static_cast<size_t>(policy.file_bytes_max),
                                  bytes) == PfReadInside::ok;
        }
        return pf_read_inside(policy.local_folder, address.name, static_cast<size_t>(policy.file_bytes_max), bytes) ==
               PfReadInside::ok;
    default:
        return false;
    }
}

} // namespace kx
