// The desktop's programs for a file type: every desktop entry of the data
// folders whose MimeType lists the type, with its Exec line shaped as a
// registry command.

#include "platform/shell/pf_assoc.h"

#include "platform/shell/pf_assoc_internal.h"

#include <dirent.h>

#include <algorithm>

#include <set>

namespace kx {

using namespace assoc;

namespace {

// The Exec line's arguments by the desktop entry rules: blanks separate
// outside double quotes, inside which a backslash escapes the next
// character.
std::vector<std::string> exec_arguments(const std::string& exec)
{
    std::vector<std::string> args;
    std::string arg;
    bool any = false, quoted = false;
    for (size_t i = 0; i < exec.size(); i++) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size())
                arg += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                arg += c;
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ' ' || c == '\t') {
            if (any || !arg.empty())
                args.push_back(arg);
            arg.clear();
            any = false;
        } else {
            arg += c;
        }
    }
    if (any || !arg.empty())
        args.push_back(arg);
    return args;
}

// One argument with its field codes: %f %F %u %U become the file ("%1"),
// "%%" a percent sign, the others nothing. Empty when nothing is left of
// an argument that was only a dropped field code.
std::string field_codes(const std::string& arg, bool& file)
{
    std::string out;
    for (size_t i = 0; i < arg.size(); i++) {
        if (arg[i] != '%' || i + 1 >= arg.size()) {
            out += arg[i];
            continue;
        }
        const char code = arg[++i];
        if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
            out += "%1";
            file = true;
        } else if (code == '%') {
            out += '%';
        }
    }
    return out;
}

// An argument in Windows' command-line form: in double quotes, a quote
// inside doubled.
std::string quoted(const std::string& arg)
{
    std::string out = "\"";
    for (const char c : arg) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

} // namespace

std::vector<PfOpenWith> pf_assoc_open_with(const std::string& ext)
{
    std::vector<PfOpenWith> out;
    const std::string type = pf_assoc_mime_type(ext);
    if (type.empty())
        return out;
    std::set<std::string> seen;
    for (const std::string& dir : data_dirs()) {
        const std::string folder = dir + "/applications";
        DIR* d = opendir(folder.c_str());
        if (!d)
            continue;
        std::vector<std::string> names;
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
                names.push_back(name);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // The user's entry hides the system's of the same id.
            if (!seen.insert(name).second)
                continue;
            std::string text;
            if (!read_file(folder + "/" + name, text))
                continue;
            const std::vector<std::string> lines = split_lines(text);
            std::string types, exec, hidden, entry_name;
            if (!entry_get(lines, "MimeType", types) || !entry_get(lines, "Exec", exec))
                continue;
            if (entry_get(lines, "Hidden", hidden) && hidden == "true")
                continue;
            bool listed = false;
            size_t start = 0;
            while (start < types.size() && !listed) {
                size_t semi = types.find(';', start);
                if (semi == std::string::npos)
                    semi = types.size();
                listed = types.compare(start, semi - start, type) == 0;
                start = semi + 1;
            }
            if (!listed)
                continue;
            const std::vector<std::string> args = exec_arguments(unescape_value(exec));
            if (args.empty())
                continue;
            PfOpenWith app;
            bool file = false;
            for (size_t i = 0; i < args.size(); i++) {
                const std::string a = i == 0 ? args[0] : field_codes(args[i], file);
                if (i > 0 && a.empty())
                    continue;
                if (!app.command.empty())
                    app.command += ' ';
                app.command += quoted(a);
            }
            if (!file)
                app.command += " \"%1\"";
            app.program = args[0];
            (void)entry_get(lines, "Name", entry_name);
            app.name = entry_name;
            out.push_back(app);
        }
    }
    return out;
}

} // namespace kx
