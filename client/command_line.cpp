// The program's command line.

#include "client/command_line.h"

#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "message/kx_email_address.h"
#include "system/process/kx_command_line.h"

#include <string>

namespace ostrel {

using kx::String;

namespace {

// Goes by length rather than by a terminator, so a zero byte inside a token survives the copy and
// take_parameter can still find and refuse it.
std::string std_of(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

String string_of(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

// Only the ASCII capitals change; the bytes of a UTF-8 sequence are all above 'Z' in the code
// table and pass through untouched.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    // Both texts must end together. "r" against "rs" stops at index 1 with 's' left over and is no
    // match, which keeps the short switches apart from the longer ones.
    return i == a.size() && !b[i];
}

bool begins_ignoring_case(const std::string& a, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= a.size() || ascii_lower(a[i]) != ascii_lower(prefix[i]))
            return false;
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a]))
        ++a;
    while (b > a && is_blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// A parameter as the tests see it: trimmed, one pair of enclosing quotes
// removed, trimmed again.
std::string unquoted(const std::string& token)
{
    std::string t = trimmed(token);
    // The size test keeps a single '"' from serving as both the opening and the closing quote,
    // which would make the length given to substr wrap below zero.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        t = trimmed(t.substr(1, t.size() - 2));
    return t;
}

// Answers 0 to 15, or -1 for a character that is no hex digit; both letter cases count.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ascii_lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The local path of a "file:" URL of this machine ("file:///p" or
// "file://localhost/p"), percent escapes undone; false for any other text,
// and for an escape of a zero byte or a malformed one.
bool local_path_of_file_url(const std::string& url, std::string& path)
{
    if (!begins_ignoring_case(url, "file://"))
        return false;
    std::string rest = url.substr(7);
    // Nine characters go, not ten, so the slash after "localhost" stays as the start of the path.
    // Any other host name leaves a text that does not begin with '/' and is refused below.
    if (begins_ignoring_case(rest, "localhost/"))
        rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/')
        return false;
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // An escape needs two more characters; one cut short at the end of the text, such as
        // "/a%4", refuses the whole URL.
        if (i + 2 >= rest.size())
            return false;
        const int hi = hex_value(rest[i + 1]), lo = hex_value(rest[i + 2]);
        // A zero byte would end the path early in the functions that take it as a C string, so
        // "%00" is refused along with digits that are not hex.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        // For "/a%20b" the digits give 2 * 16 + 0 = 32, a blank. The step of 2 below and the
        // loop's own increment then land on 'b'.
        path.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// The command line is UTF-8; the file functions' 8-bit forms read the
// ANSI code page, so the path goes as UTF-16.
bool path_exists_default(const char* path)
{
    String wide;
    kx::multibyte_to_wide(path, kx::KX_ALL, wide, kx::CP_UTF8_CODEPAGE);
    // A path whose conversion yields nothing counts as missing.
    return wide.length > 0 && kx::path_exists_w(wide.data_w());
}

// Must know each name that take_switch accepts: a switch missing here would be read as a path as
// soon as something of that name exists in the root folder. The last test covers the a"ext" form,
// which has no fixed name.
bool is_switch_name(const std::string& name)
{
    static const char* const names[] = {"register", "nc", "rs", "ponm", "r", "n", "hideicons", "showicons",
                                        "reinstall", "install", "uninstall", "help"};
    for (const char* n : names)
        if (same_ignoring_case(name, n))
            return true;
    return name.size() >= 2 && ascii_lower(name[0]) == 'a' && name[1] == '"';
}

// A token beginning with '/' is a switch on Windows, where no path begins
// so; here every absolute path does. It is taken as a path when it holds a
// further '/', or when it names no switch and something exists there.
bool is_absolute_path(const std::string& token, PathExistsFn exists)
{
    // The search starts behind the leading '/'. "/home/x" is therefore a path without a look at
    // the disk, and if it is missing it is refused as a parameter, not as a switch.
    if (token.find('/', 1) != std::string::npos)
        return true;
    // The name is tested first, so "/r" stays a switch even when a file "/r" exists. A quote also
    // rules a path out.
    return !is_switch_name(token.substr(1)) && token.find('"') == std::string::npos && exists(token.c_str());
}

void refuse(CommandLine& out, CommandLineError error, const std::string& text)
{
    out.error = error;
    out.refused = string_of(text);
}

// One switch, its '/' or '-' removed; false when it refused the line.
bool take_switch(CommandLine& out, const std::string& name)
{
    // The options stand before the mode test and so are accepted before or after any mode. Each
    // touches its own bit of association_flags, so their order is free: from the default 3, "nc"
    // gives 11, "rs" gives 1, "ponm" gives 7, and all three give 13.
    if (same_ignoring_case(name, "register")) {
        out.register_on_start = true;
        return true;
    }
    if (same_ignoring_case(name, "nc")) {
        out.association_flags |= 8;
        return true;
    }
    if (same_ignoring_case(name, "rs")) {
        out.association_flags &= ~2;
        return true;
    }
    if (same_ignoring_case(name, "ponm")) {
        out.association_flags |= 4;
        return true;
    }
    // Only one token may choose the mode. In "/r /n" the "n" is refused, and so is a repeated "/r"
    // or a mode switch that follows an address or a file.
    if (out.mode != COMMAND_MODE_NORMAL) {
        refuse(out, CommandLineError::bad_switch, name);
        return false;
    }
    static const struct {
        const char* name;
        int32_t mode;
    } modes[] = {
        {"r", COMMAND_MODE_RECEIVE},          {"n", COMMAND_MODE_COMPOSE},
        {"hideicons", COMMAND_MODE_HIDE_ICONS}, {"showicons", COMMAND_MODE_SHOW_ICONS},
        {"reinstall", COMMAND_MODE_REINSTALL}, {"install", COMMAND_MODE_INSTALL},
        {"uninstall", COMMAND_MODE_UNINSTALL},
    };
    for (const auto& m : modes)
        if (same_ignoring_case(name, m.name)) {
            out.mode = m.mode;
            return true;
        }
    if (name.size() >= 2 && ascii_lower(name[0]) == 'a' && name[1] == '"') {
        // For a"eml" the text after the first quote is eml" and loses its closing quote to give
        // eml. The closing quote may be absent.
        std::string ext = name.substr(2);
        if (!ext.empty() && ext.back() == '"')
            ext.pop_back();
        out.extension = string_of(ext);
        out.mode = COMMAND_MODE_ASSOCIATE;
        return true;
    }
    refuse(out, CommandLineError::bad_switch, name);
    return false;
}

// One parameter; false when it refused the line.
bool take_parameter(CommandLine& out, const std::string& token, PathExistsFn exists)
{
    const std::string t = unquoted(token);
    std::string address;
    bool is_address = false;
    // The text after "mailto:" is taken as it stands, without the check for a bare address that
    // other parameters need to pass.
    if (begins_ignoring_case(t, "mailto:")) {
        address = t.substr(7);
        is_address = true;
    } else if (kx::is_bare_email_address(string_of(t))) {
        address = t;
        is_address = true;
    }
    if (is_address) {
        // An address chooses compose mode by itself or joins one already chosen, so several
        // addresses may follow each other, with or without "/n". After any other mode it is
        // refused.
        if (out.mode == COMMAND_MODE_NORMAL)
            out.mode = COMMAND_MODE_COMPOSE;
        else if (out.mode != COMMAND_MODE_COMPOSE) {
            refuse(out, CommandLineError::bad_parameter, t);
            return false;
        }
        std::string text = std_of(out.text);
        if (!text.empty())
            text += "; ";
        text += address;
        out.text = string_of(text);
        return true;
    }
    std::string path = t;
    std::string local;
    // A "file:" URL that yields no local path is kept as typed and has to exist under that very
    // name.
    if (local_path_of_file_url(t, local))
        path = local;
    // Opening needs the mode still unset, so a second file on the line is refused. The zero byte
    // is looked for before exists is asked, because that function would see only the part in front
    // of it. The refusal names the parameter as given, not the decoded path.
    if (out.mode != COMMAND_MODE_NORMAL || path.empty() || path.find('\0') != std::string::npos ||
        !exists(path.c_str())) {
        refuse(out, CommandLineError::bad_parameter, t);
        return false;
    }
    out.text = string_of(path);
    out.mode = COMMAND_MODE_OPEN;
    return true;
}

} // namespace

String command_line_join(int count, const char* const* args)
{
    std::string line;
    for (int i = 0; i < count; ++i) {
        const std::string arg = args[i] ? args[i] : "";
        if (!line.empty())
            line += ' ';
        size_t quotes = 0;
        // An empty or null argument counts as blank and becomes "", so it keeps its place in the
        // line. This also keeps arg[0] below from being read on an empty text.
        bool blank = arg.empty();
        for (const char c : arg) {
            quotes += c == '"' ? 1 : 0;
            blank = blank || is_blank(c);
        }
        // a"eml" holds two quotes and does not begin with one, so it stays as it is. An odd count
        // is quoted and doubled: 5"x becomes "5""x".
        if (!blank && quotes % 2 == 0 && arg[0] != '"') {
            line += arg;
            continue;
        }
        line += '"';
        for (const char c : arg) {
            line += c;
            if (c == '"')
                line += '"';
        }
        line += '"';
    }
    return string_of(line);
}

CommandLine command_line_parse(const String& line, PathExistsFn exists)
{
    CommandLine out;
    if (!exists)
        exists = path_exists_default;
    String rest;
    // The tokeniser takes each token off the front of its argument, so it works on a copy and the
    // caller's line stays whole.
    rest.set(line.data ? line.data : "", line.length);
    for (;;) {
        String token = kx::cmdline_next_token(rest);
        if (token.length <= 0)
            break;
        std::string t = std_of(token);
        // A leading '-' makes a switch without asking whether a file of that name exists; only '/'
        // gets the path test.
        if (t[0] == '-' || (t[0] == '/' && !is_absolute_path(t, exists))) {
            if (!take_switch(out, t.substr(1)))
                return out;
        } else if (!take_parameter(out, t, exists)) {
            return out;
        }
    }
    return out;
}

void command_line_refusal_report(const CommandLine& parsed)
{
    const char* text = parsed.refused.data ? parsed.refused.data : "";
    if (parsed.error == CommandLineError::bad_switch)
        kx::cmdline_switch_invalid(text);
    if (parsed.error == CommandLineError::bad_parameter)
        kx::cmdline_parameter_invalid(text);
}

} // namespace ostrel
