/*
 * Desktop entries are handled here as plain vectors of lines: read_file and split_lines load one,
 * entry_get, entry_set and entry_remove work on it in memory, and join_lines with write_file puts
 * it back. Lines the edits do not touch, comments and other groups among them, survive that round
 * trip in their order. Values pass through the entry functions raw, so callers apply escape_value
 * before setting and unescape_value after getting. Separate helpers take apart and build Exec
 * lines, look up entries across the data folders and run outside tools. No state is kept between
 * calls.
 */
#include "platform/shell/pf_assoc_internal.h"

#include "platform/fs/pf_file.h"
#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_process.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::assoc {

namespace {

constexpr size_t k_file_max = 4u << 20;
constexpr size_t k_output_max = 64u << 10;
constexpr const char k_group[] = "[Desktop Entry]";

bool is_group_header(const std::string& line) { return !line.empty() && line[0] == '['; }

// The key of a "Key=Value" line (blanks around '=' allowed), "" for others.
std::string line_key(const std::string& line, size_t* value_at)
{
    // Comments, group headers and lines without '=' give "" and leave *value_at alone. For "Name =
    // Foo" the key is "Name" and *value_at is 7, the index of 'F'. A localised key such as
    // "Name[de]" comes back whole, so it does not match "Name".
    if (line.empty() || line[0] == '#' || line[0] == '[')
        return {};
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return {};
    size_t end = eq;
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    size_t v = eq + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
        ++v;
    if (value_at)
        *value_at = v;
    return line.substr(0, end);
}

// The lines [begin, end) of the [Desktop Entry] group; begin is the header's
// index, npos when the group is missing.
void group_range(const std::vector<std::string>& lines, size_t& begin, size_t& end)
{
    begin = std::string::npos;
    end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (begin == std::string::npos) {
            // The header must match exactly, and the first one wins. With it at index 0, two keys,
            // and "[Desktop Action new]" at index 3, begin is 0 and end is 3. Without a later
            // header, end stays at lines.size().
            if (lines[i] == k_group)
                begin = i;
        } else if (is_group_header(lines[i])) {
            end = i;
            return;
        }
    }
}

std::string env_folder(size_t (*get)(char*, size_t))
{
    char buf[PATH_MAX];
    return get(buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

} // namespace

std::string data_home() { return env_folder(pf_folder_data); }
std::string config_home() { return env_folder(pf_folder_config); }

std::vector<std::string> data_dirs()
{
    std::vector<std::string> dirs;
    const std::string home = data_home();
    if (!home.empty())
        dirs.push_back(home);
    const char* env = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset.
    const std::string list = env && *env ? env : "/usr/local/share:/usr/share";
    size_t start = 0;
    // The bound includes list.size() so that the last folder is handled too; start then becomes
    // size() + 1 and ends the loop. An empty item, as after a trailing ':', is dropped below.
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos)
            colon = list.size();
        std::string dir = list.substr(start, colon - start);
        // Trailing slashes go, but a lone "/" is kept by the size check.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (!dir.empty() && dir[0] == '/')
            dirs.push_back(dir);
        start = colon + 1;
    }
    return dirs;
}

bool read_file(const std::string& path, std::string& out)
{
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= k_file_max;
    char buf[8192];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            out.append(buf, static_cast<size_t>(n));
            // Checked again while reading, since the size from fstat does not bound what read
            // returns: the file can grow meanwhile.
            ok = out.size() <= k_file_max;
        }
    }
    close(fd);
    // A failure part way through leaves out empty, never a partial text.
    if (!ok)
        out.clear();
    return ok;
}

uint32_t write_file(const std::string& path, const std::string& text)
{
    const size_t slash = path.rfind('/');
    // A bare name, or a file directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0) {
        std::string folder = path.substr(0, slash);
        if (!pf_make_folders(folder.data()))
            return pf_last_error_from_errno();
    }
    if (!pf_replace_with(path.c_str(), text.data(), text.size()))
        return pf_last_error();
    return 0;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line break adds no empty line: "a\n\nb\n" gives "a", "" and "b". Since join_lines
    // ends each line with LF, a CR LF file comes out with LF once rewritten.
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        size_t end = nl;
        if (end > start && text[end - 1] == '\r')
            --end;
        lines.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

bool entry_get(const std::vector<std::string>& lines, const std::string& key, std::string& value)
{
    size_t begin, end;
    group_range(lines, begin, end);
    if (begin == std::string::npos)
        return false;
    // The first line with the key wins, and value is left unchanged when there is none.
    for (size_t i = begin + 1; i < end; ++i) {
        size_t at = 0;
        if (line_key(lines[i], &at) == key) {
            value = lines[i].substr(at);
            return true;
        }
    }
    return false;
}

void entry_set(std::vector<std::string>& lines, const std::string& key, const std::string& value)
{
    size_t begin, end;
    group_range(lines, begin, end);
    if (begin == std::string::npos) {
        lines.insert(lines.begin(), k_group);
        // The insertion shifted every index, so the range is found anew: begin is now 0, and end
        // is the next group's header if there is one.
        group_range(lines, begin, end);
    }
    for (size_t i = begin + 1; i < end; ++i) {
        if (line_key(lines[i], nullptr) == key) {
            // Only the first match is replaced, the same one entry_get reads. A raw line break in
            // value would split the line once the file is written, hence the escaping by callers.
            lines[i] = key + "=" + value;
            return;
        }
    }
    // After the group's last key, before any blank lines that end it.
    size_t at = end;
    while (at > begin + 1 && lines[at - 1].empty())
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
}

void entry_remove(std::vector<std::string>& lines, const std::string& key)
{
    size_t begin, end;
    group_range(lines, begin, end);
    if (begin == std::string::npos)
        return;
    // Going backwards keeps the indexes still to visit valid after an erase. Every duplicate goes,
    // so no later one can take effect; the header at begin is never reached.
    for (size_t i = end; i-- > begin + 1;)
        if (line_key(lines[i], nullptr) == key)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
}

std::vector<std::string> split_list(const std::string& value)
{
    std::vector<std::string> items;
    std::string item;
    for (size_t i = 0; i <= value.size(); ++i) {
        // The end of the text closes an item just as ';' does, so a last item without its
        // semicolon still counts. "a;b\;c;" gives "a" and "b;c".
        if (i == value.size() || value[i] == ';') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else {
            item += value[i];
        }
    }
    return items;
}

std::string join_list(const std::vector<std::string>& items)
{
    std::string value;
    for (const std::string& item : items)
        value += item + ";";
    return value;
}

std::string unescape_value(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Both characters of a pair are consumed together, so an escaped backslash followed by 'n'
        // yields a backslash and an 'n', not a line break.
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            // Unknown escapes (a list's "\;") stay for the list reader.
            out += '\\';
            out += value[i];
        }
    }
    return out;
}

std::string escape_value(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string exec_program(const std::string& exec)
{
    size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t'))
        ++i;
    std::string program;
    // `"/opt/My App/run" %f` gives /opt/My App/run. Without a closing quote, the rest of the line
    // is taken.
    if (i < exec.size() && exec[i] == '"') {
        // Inside quotes a backslash escapes '"', '`', '$' and '\'.
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            program += exec[i];
        }
    } else {
        while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t')
            program += exec[i++];
    }
    return program;
}

std::string exec_for(const std::string& program)
{
    static const char k_reserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // '%' is not among the reserved characters, so it alone causes no quoting; the doubling below
    // applies either way. "/opt/My App/50%" becomes `"/opt/My App/50%%" %f`.
    if (program.find_first_of(k_reserved) != std::string::npos) {
        quoted = "\"";
        for (const char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += "\"";
    } else {
        quoted = program;
    }
    std::string exec;
    for (const char c : quoted) {
        exec += c;
        if (c == '%')
            exec += '%'; // a literal percent sign, not a field code
    }
    // pf_mail_client_register swaps the last two characters for "%u", so the result must go on
    // ending in a two-character field code.
    return exec + " %f";
}

std::string find_entry(const std::string& id)
{
    for (const std::string& dir : data_dirs()) {
        std::string path = dir + "/applications/" + id;
        if (access(path.c_str(), R_OK) == 0)
            return path;
        // Only the first '-' is tried as the folder break: "a-b-c.desktop" is looked for as
        // a/b-c.desktop. Both forms are tried in one data folder before the next, so the user's
        // folder takes precedence.
        const size_t dash = id.find('-');
        if (dash != std::string::npos && dash > 0) {
            path = dir + "/applications/" + id.substr(0, dash) + "/" + id.substr(dash + 1);
            if (access(path.c_str(), R_OK) == 0)
                return path;
        }
    }
    return {};
}

uint32_t run_tool(const std::vector<std::string>& argv, std::string* output, int* code)
{
    std::vector<const char*> args;
    // The pointers borrow argv's strings, which must stay unchanged until the call returns.
    for (const std::string& a : argv)
        args.push_back(a.c_str());
    args.push_back(nullptr);
    std::string buf(k_output_max, '\0');
    size_t length = 0;
    int status = -1;
    if (!pf_process_output(args.data(), nullptr, buf.data(), buf.size(), &length, &status)) {
        const uint32_t e = pf_last_error();
        // A failed start must not return 0, which callers take as success, so a missing error
        // number is replaced.
        return e ? e : PF_ERROR_FILE_NOT_FOUND;
    }
    if (output)
        output->assign(buf.data(), length < buf.size() ? length : buf.size());
    // A tool that ran but failed still returns 0 here; its exit status shows only in code, which a
    // failed start leaves untouched.
    if (code)
        *code = status;
    return 0;
}

} // namespace kx::assoc
