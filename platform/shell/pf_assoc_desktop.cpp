#include "platform/shell/pf_assoc.h"

#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_assoc_internal.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace kx {

using namespace assoc;

namespace {

constexpr const char k_previous_key[] = "X-Korvex-Previous-Defaults";
constexpr const char k_own_type_prefix[] = "application/x-extension-";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// An id this layer makes: letters, digits and '-' before ".desktop". Any
// other text is refused before it reaches a path.
bool id_valid(const std::string& id)
{
    static const std::string k_suffix = ".desktop";
    if (id.size() <= k_suffix.size() || id.compare(id.size() - k_suffix.size(), k_suffix.size(), k_suffix) != 0)
        return false;
    for (size_t i = 0; i + k_suffix.size() < id.size(); ++i) {
        const char c = id[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

std::string id_stem(const std::string& id) { return id.substr(0, id.size() - 8); }

std::string entry_path(const std::string& id) { return data_home() + "/applications/" + id; }

std::string package_path(const std::string& id, const std::string& ext)
{
    return data_home() + "/mime/packages/" + id_stem(id) + "-" + ext + ".xml";
}

// Text for the package XML. XML 1.0 has no character for the control bytes
// other than TAB, LF and CR, not even as a reference ("&#1;" makes the file
// unreadable, and update-mime-database then refuses the whole package); such
// a byte is written as a reference to its picture in the Control Pictures
// block (U+2400 plus the byte), as the framework's XML writer does.
std::string xml_escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += "&#" + std::to_string(0x2400 + byte) + ";";
            else
                out += c;
        }
    }
    return out;
}

// Runs a tool that must succeed: 0, 2 when it is missing, 1003 when it fails.
uint32_t run_checked(const std::vector<std::string>& argv)
{
    int code = 0;
    const uint32_t e = run_tool(argv, nullptr, &code);
    if (e != 0)
        return e;
    return code == 0 ? 0 : static_cast<uint32_t>(PF_ERROR_CAN_NOT_COMPLETE);
}

uint32_t update_mime_database() { return run_checked({"update-mime-database", data_home() + "/mime"}); }

// mimeinfo.cache is an index the desktops rebuild on their own too; a
// missing tool leaves the defaults in mimeapps.list working, so only its
// start is tried.
void update_desktop_database()
{
    (void)run_tool({"update-desktop-database", data_home() + "/applications"}, nullptr, nullptr);
}

} // namespace

namespace assoc {

// The desktop's default opener of a type ("" when none).
std::string query_default(const std::string& type)
{
    std::string out;
    int code = 0;
    if (run_tool({"xdg-mime", "query", "default", type}, &out, &code) != 0 || code != 0)
        return {};
    const size_t end = out.find_first_of("\r\n");
    if (end != std::string::npos)
        out.resize(end);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

// Takes id out of the type's line in the user's mimeapps.list [Default
// Applications], dropping the line when nothing is left on it.
uint32_t drop_default(const std::string& type, const std::string& id)
{
    const std::string path = config_home() + "/mimeapps.list";
    std::string text;
    if (!read_file(path, text))
        return 0;
    std::vector<std::string> lines = split_lines(text);
    bool in_defaults = false;
    bool changed = false;
    const std::string prefix = type + "=";
    for (size_t i = 0; i < lines.size();) {
        const std::string& line = lines[i];
        if (!line.empty() && line[0] == '[') {
            in_defaults = line == "[Default Applications]";
        } else if (in_defaults && line.compare(0, prefix.size(), prefix) == 0) {
            std::vector<std::string> ids = split_list(line.substr(prefix.size()));
            std::vector<std::string> kept;
            for (const std::string& one : ids)
                if (one != id)
                    kept.push_back(one);
            if (kept.size() != ids.size()) {
                changed = true;
                if (kept.empty()) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                lines[i] = prefix + join_list(kept);
            }
        }
        ++i;
    }
    return changed ? write_file(path, join_lines(lines)) : 0;
}

// The kept previous defaults: "type=id" items of our entry's list.
std::string previous_of(const std::vector<std::string>& lines, const std::string& type)
{
    std::string value;
    if (!entry_get(lines, k_previous_key, value))
        return {};
    for (const std::string& item : split_list(value))
        if (item.compare(0, type.size() + 1, type + "=") == 0)
            return item.substr(type.size() + 1);
    return {};
}

void previous_set(std::vector<std::string>& lines, const std::string& type, const std::string& id)
{
    std::string value;
    std::vector<std::string> items;
    if (entry_get(lines, k_previous_key, value))
        items = split_list(value);
    std::vector<std::string> kept;
    for (const std::string& item : items)
        if (item.compare(0, type.size() + 1, type + "=") != 0)
            kept.push_back(item);
    if (!id.empty())
        kept.push_back(type + "=" + id);
    if (kept.empty())
        entry_remove(lines, k_previous_key);
    else
        entry_set(lines, k_previous_key, join_list(kept));
}

} // namespace assoc

namespace {

std::vector<std::string> types_of(const std::vector<std::string>& lines)
{
    std::string value;
    return entry_get(lines, "MimeType", value) ? split_list(value) : std::vector<std::string>();
}

bool load_entry(const std::string& id, std::vector<std::string>& lines)
{
    std::string text;
    if (!read_file(entry_path(id), text))
        return false;
    lines = split_lines(text);
    return true;
}

// Our type for the extension: the desktop's, or one of our own (defined
// now when missing; own tells which).
uint32_t type_for(const PfAssocApp& app, const std::string& ext, std::string& type, bool& own)
{
    type = pf_assoc_mime_type(ext);
    own = false;
    if (!type.empty())
        return 0;
    type = pf_assoc_own_type(ext);
    if (type.empty())
        return PF_ERROR_INVALID_PARAMETER;
    own = true;
    const std::string comment = app.description.empty() ? ext + " file" : app.description;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "  <mime-type type=\"" +
                            type + "\">\n    <comment>" + xml_escape(comment) +
                            "</comment>\n    <glob pattern=\"*." + ext +
                            "\"/>\n  </mime-type>\n</mime-info>\n";
    if (const uint32_t e = write_file(package_path(app.id, ext), xml))
        return e;
    return update_mime_database();
}

} // namespace

std::string pf_assoc_mime_type(const std::string& ext)
{
    if (ext.empty())
        return {};
    const std::string glob = "*." + ext;
    // As shared-mime-info matches: a glob written in the name's own case
    // first, then one that ignores case (unless marked "cs"); within each,
    // the greatest weight, and on a tie the folder of greater precedence.
    std::string exact, folded;
    long exact_weight = -1, folded_weight = -1;
    for (const std::string& dir : data_dirs()) {
        std::string text;
        if (!read_file(dir + "/mime/globs2", text))
            continue;
        for (const std::string& line : split_lines(text)) {
            if (line.empty() || line[0] == '#')
                continue;
            // weight:type:glob[:flags[:...]]
            const size_t a = line.find(':');
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos)
                continue;
            const size_t c = line.find(':', b + 1);
            const std::string pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            const std::string flags = c == std::string::npos ? std::string() : line.substr(c + 1);
            const long weight = std::strtol(line.substr(0, a).c_str(), nullptr, 10);
            if (pattern == glob) {
                if (weight > exact_weight) {
                    exact_weight = weight;
                    exact = line.substr(a + 1, b - a - 1);
                }
            } else if (flags.find("cs") == std::string::npos && equal_ignoring_ascii_case(pattern, glob)) {
                if (weight > folded_weight) {
                    folded_weight = weight;
                    folded = line.substr(a + 1, b - a - 1);
                }
            }
        }
    }
    return exact.empty() ? folded : exact;
}

std::string pf_assoc_own_type(const std::string& ext)
{
    if (ext.empty())
        return {};
    for (const char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_'))
            return {};
    return k_own_type_prefix + ext;
}

std::string pf_assoc_desktop_id(const std::string& class_name)
{
    std::string stem;
    bool dash = false;
    for (const char c0 : class_name) {
        const char c = ascii_lower(c0);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (dash && !stem.empty())
                stem += '-';
            stem += c;
            dash = false;
        } else {
            dash = true;
        }
    }
    return stem.empty() ? std::string() : stem + ".desktop";
}

uint32_t pf_assoc_register(const PfAssocApp& app, const std::string& ext, bool as_default)
{
    if (!id_valid(app.id) || ext.empty() || app.program.empty() || ext.find('/') != std::string::npos)
        return PF_ERROR_INVALID_PARAMETER;
    if (data_home().empty())
        return PF_ERROR_PATH_NOT_FOUND;
    std::string type;
    bool own = false;
    if (const uint32_t e = type_for(app, ext, type, own))
        return e;

    std::vector<std::string> lines;
    if (!load_entry(app.id, lines))
        lines.clear();
    entry_set(lines, "Type", "Application");
    entry_set(lines, "Name", escape_value(app.name.empty() ? id_stem(app.id) : app.name));
    entry_set(lines, "Exec", escape_value(exec_for(app.program)));
    entry_set(lines, "Terminal", "false");
    // An entry for opening files, not a second menu item for the program.
    entry_set(lines, "NoDisplay", "true");
    std::vector<std::string> types = types_of(lines);
    bool listed = false;
    for (const std::string& t : types)
        listed = listed || t == type;
    if (!listed)
        types.push_back(type);
    entry_set(lines, "MimeType", join_list(types));

    // The default being replaced is kept as the registry keeps the previous
    // class: only when there is one and it is not ours.
    if (as_default) {
        const std::string previous = query_default(type);
        if (!previous.empty() && previous != app.id)
            previous_set(lines, type, previous);
    }
    if (const uint32_t e = write_file(entry_path(app.id), join_lines(lines)))
        return e;
    if (as_default)
        if (const uint32_t e = run_checked({"xdg-mime", "default", app.id, type}))
            return e;
    update_desktop_database();
    return 0;
}

uint32_t pf_assoc_unregister(const std::string& id, const std::string& ext)
{
    if (!id_valid(id) || ext.empty() || ext.find('/') != std::string::npos)
        return PF_ERROR_INVALID_PARAMETER;
    if (data_home().empty())
        return PF_ERROR_PATH_NOT_FOUND;
    std::vector<std::string> lines;
    if (!load_entry(id, lines))
        return 0;
    std::string type = pf_assoc_mime_type(ext);
    if (type.empty())
        type = pf_assoc_own_type(ext);
    if (type.empty())
        return 0;

    if (query_default(type) == id) {
        const std::string previous = previous_of(lines, type);
        const uint32_t e =
            previous.empty() ? drop_default(type, id) : run_checked({"xdg-mime", "default", previous, type});
        if (e != 0)
            return e;
    }
    previous_set(lines, type, "");
    std::vector<std::string> types = types_of(lines);
    std::vector<std::string> kept;
    for (const std::string& t : types)
        if (t != type)
            kept.push_back(t);
    if (kept.empty()) {
        if (unlink(entry_path(id).c_str()) != 0 && errno != ENOENT)
            return pf_last_error_from_errno();
    } else {
        entry_set(lines, "MimeType", join_list(kept));
        if (const uint32_t e = write_file(entry_path(id), join_lines(lines)))
            return e;
    }
    const std::string package = package_path(id, ext);
    if (type == pf_assoc_own_type(ext) && access(package.c_str(), F_OK) == 0) {
        if (unlink(package.c_str()) != 0)
            return pf_last_error_from_errno();
        if (const uint32_t e = update_mime_database())
            return e;
    }
    update_desktop_database();
    return 0;
}

std::string pf_assoc_default_command(const std::string& ext)
{
    std::string type = pf_assoc_mime_type(ext);
    if (type.empty())
        return {};
    const std::string id = query_default(type);
    if (id.empty() || id.find('/') != std::string::npos)
        return {};
    std::string text;
    const std::string path = find_entry(id);
    if (path.empty() || !read_file(path, text))
        return {};
    std::string exec;
    if (!entry_get(split_lines(text), "Exec", exec))
        return {};
    const std::string program = exec_program(unescape_value(exec));
    return program.empty() ? std::string() : "\"" + program + "\" \"%1\"";
}

} // namespace kx
