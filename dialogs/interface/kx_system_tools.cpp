// System Tools: the desktop's tools listed from the installed table and
// started from an argument array.

#include "dialogs/interface/kx_system_tools.h"

#include "dialogs/kx_prompt_windows.h"
#include "files/io/kx_file.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_process.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_shell_folders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace kx {

namespace {

// Turns a tab-separated table into a window of programs that can be started. The text is parsed
// into SystemTool records, each program is looked up on PATH, and the tools found become the
// window's rows. A row carries its index in tools, so sorting the list does not break the way back
// to the record that launch needs. Double click and OK both end in launch, which also stores the
// name that the next build selects.
constexpr const char* k_system_tools_section = "SystemTools";
constexpr const char* k_system_tools_file = "system_tools.txt";
// The table is a short text of ours; anything larger is no table.
constexpr int64_t k_system_tools_file_max = 1 << 20;

// Copies by length and not up to a terminator, so a NUL in the file's bytes reaches the parser,
// which refuses the fields that hold one.
std::string system_tools_narrow(const String& s)
{
    return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

// The list's order: ASCII letters without regard to case, byte by byte.
bool system_tools_name_less(const SystemTool& a, const SystemTool& b)
{
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast matters: tolower is undefined for a negative char, which a byte above 127 can
        // be.
        const int x = std::tolower(static_cast<unsigned char>(a.name[i]));
        const int y = std::tolower(static_cast<unsigned char>(b.name[i]));
        if (x != y)
            return x < y;
    }
    // When one name begins the other, the shorter comes first: "Disk" before "Disk Usage". Names
    // that differ only in case compare equal.
    return a.name.size() < b.name.size();
}

} // namespace

// A line that breaks the rules is dropped by itself and parsing goes on with the next. A last line
// without a newline still counts.
std::vector<SystemTool> system_tools_parse(const std::string& text)
{
    std::vector<SystemTool> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // With CRLF line ends the carriage return would otherwise stay on the last field and
        // become part of a program name or argument.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        size_t at = 0;
        // Empty fields are kept: a line of name, program, two tabs and "x" yields an empty
        // argument followed by "x".
        for (;;) {
            const size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty())
            continue;
        // A program is a bare name found on PATH; a path in the table (or a
        // NUL that would cut the name short) is refused.
        if (fields[1].find('/') != std::string::npos || fields[1].find('\0') != std::string::npos ||
            fields[0].find('\0') != std::string::npos)
            continue;
        // Arguments are later passed as C strings, so a NUL inside one would cut it short; the
        // whole line is refused instead.
        bool nul = false;
        for (size_t i = 2; i < fields.size(); ++i)
            nul = nul || fields[i].find('\0') != std::string::npos;
        if (nul)
            continue;
        SystemTool t;
        t.name = fields[0];
        t.program = fields[1];
        t.arguments.assign(fields.begin() + 2, fields.end());
        out.push_back(std::move(t));
    }
    return out;
}

std::string system_tools_table_path()
{
    const String common = framework_common_folder();
    if (common.length == 0)
        return std::string();
    return system_tools_narrow(path_join(common, k_system_tools_file));
}

std::vector<SystemTool> system_tools_table_load(const std::string& path)
{
    if (path.empty())
        return {};
    File f;
    if (f.open(path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return {};
    const int64_t size = f.size64();
    // Checked before reading, so an oversized file is never loaded. Exactly 1048576 bytes is still
    // accepted.
    if (size < 0 || size > k_system_tools_file_max)
        return {};
    String bytes;
    if (!f.read_all(bytes))
        return {};
    return system_tools_parse(system_tools_narrow(bytes));
}

std::vector<SystemTool> system_tools_available(const std::vector<SystemTool>& table)
{
    std::vector<SystemTool> out;
    std::set<std::string> named;
    for (const SystemTool& t : table) {
        // A name is taken only once a program was found for it. If the first "Terminal" line names
        // a missing program, a later "Terminal" line can still supply one. The comparison is
        // exact, so "terminal" would be a separate tool.
        if (named.count(t.name))
            continue;
        char found[4096];
        if (pf_program_find(t.program.c_str(), found, sizeof found) == 0)
            continue;
        SystemTool listed = t;
        listed.program = found;
        named.insert(t.name);
        out.push_back(std::move(listed));
    }
    // Stable, so names equal but for case keep the table's order.
    std::stable_sort(out.begin(), out.end(), system_tools_name_less);
    return out;
}

bool system_tool_start(const SystemTool& tool)
{
    // The array only borrows the strings of tool, which must stay unchanged until the child is
    // started. The closing null marks its end.
    std::vector<const char*> argv;
    argv.push_back(tool.program.c_str());
    for (const std::string& a : tool.arguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pf_child* child = pf_child_start(argv.data(), nullptr, pf_child_priority::normal);
    if (!child)
        return false;
    // Not waited for: the tool runs on its own and is collected when it ends.
    pf_child_release(child);
    return true;
}

// ===== SystemToolsWindow =====

void SystemToolsWindow::build(const std::vector<SystemTool>& table)
{
    tools = system_tools_available(table);
    size_request_set(85, 38);
    flags_set(DIALOG_BUTTON_ROW_FLAGS);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    form.title_add("Double click on a system tool to launch it.");
    list = form.list_add(FORM_NEW_ROW);
    list->min_rows = 12;
    // The value is the index in tools, so tools must not be reordered or shortened while the list
    // is in use.
    for (size_t i = 0; i < tools.size(); ++i)
        (void)list->entry_add(tools[i].name.c_str(), int32_t(i), nullptr, 0);
    list->sort();
    standard_buttons_add(FORM_BUTTONS_KEEP_WINDOW_FLAGS);
    form.focus_control = list;

    // The last tool started; none when it is no longer listed.
    String last;
    (void)globals_ini_read_string(k_system_tools_section, "LastTool", last);
    const std::string name = system_tools_narrow(last);
    // With nothing stored the first row is selected. A stored name that is no longer listed
    // selects nothing, so OK then starts nothing unless the user picks a row.
    if (name.empty()) {
        if (list->count() > 0)
            (void)list->select(0, LIST_EVENT_PROGRAM);
    } else if (const int at = list->find_by_text(name.c_str()); at >= 0) {
        (void)list->select(at, LIST_EVENT_PROGRAM);
    }
}

void SystemToolsWindow::launch()
{
    const int index = list ? list->selected_index_get() : -1;
    const int32_t n = list && list->valid_index(index) ? list->entries[size_t(index)].value : -1;
    // The row's value, not its position, finds the tool: after sorting, row 0 may hold value 3 and
    // means tools[3]. No selection gives -1 and so null. The name is stored before the start, so a
    // tool that fails to start is remembered too.
    const SystemTool* tool = n >= 0 && size_t(n) < tools.size() ? &tools[size_t(n)] : nullptr;
    (void)globals_ini_write_string(k_system_tools_section, "LastTool", tool ? tool->name.c_str() : "");
    // A tool that fails to start is not reported; the window stays.
    if (tool)
        (void)system_tool_start(*tool);
}

void SystemToolsWindow::settings_exchange(bool loading)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    if (ini.file.length <= 0)
        return;
    // One path serves both directions: the serializer's mode decides whether position_exchange
    // reads or writes. Without an ini path or the section, the position is left alone.
    ini.saving = loading ? 0 : 1;
    if (!ini.begin_group(k_system_tools_section))
        return;
    position_exchange(&ini, "WindowPosition");
}

void SystemToolsWindow::before_run()
{
    DialogWindow::before_run();
    if (list && is_valid(this))
        control_focus(list, true);
}

bool SystemToolsWindow::on_ok()
{
    launch();
    // false: the dialog closes as OK does.
    return false;
}

bool SystemToolsWindow::list_changed(Listbox* changed, int32_t code)
{
    // A double click starts the tool and keeps the window; Enter is OK's.
    if (changed == list && code == LIST_EVENT_DOUBLE_CLICK) {
        launch();
        // Handled here, so the base class does not see this double click.
        return true;
    }
    return DialogWindow::list_changed(changed, code);
}

void system_tools_show(WindowBase* parent, const std::vector<SystemTool>& table)
{
    SystemToolsWindow w;
    w.build(table);
    if (!w.create(parent, "System Tools"))
        return;
    w.show();
    (void)prompt_window_loop(w);
}

void system_tools_show(WindowBase* parent)
{
    // The file is read again at every opening. An unreadable table counts as empty and still opens
    // the window, with no rows.
    system_tools_show(parent, system_tools_table_load(system_tools_table_path()));
}

} // namespace kx
