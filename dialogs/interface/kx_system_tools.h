#pragma once
// "System Tools": a small modal window that lists the desktop's own tools
// (settings, terminal, task manager, disk and log viewers, ...) by name and
// starts the one the user double-clicks or confirms. The tools come from a
// table installed with the program ("system_tools.txt" in the framework's
// shared folder); only those whose program is on PATH are listed. A tool is
// started from an argument array, never through a shell. The window
// remembers the last tool started.
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// The interface menu's "System tools" entry.
constexpr int32_t SYSTEM_TOOLS_COMMAND = 11460;

struct SystemTool {
    std::string name;    // as the list shows it
    std::string program; // a bare name in the table; a full path once found on PATH
    std::vector<std::string> arguments;
};

// The table's text: one tool a line, "name<TAB>program[<TAB>argument]...";
// blank lines and lines starting with '#' are skipped, and so is a line
// without a name or whose program is not a bare name. A name may come on
// several lines: the alternatives of one tool, the first one found wins.
std::vector<SystemTool> system_tools_parse(const std::string& text);
// The installed table's path ("" when the shared folder is unknown).
std::string system_tools_table_path();
// The table of a file; empty when it cannot be read or is too large.
std::vector<SystemTool> system_tools_table_load(const std::string& path);
// The tools whose program is on PATH (its full path put in), one for each
// name, sorted by name as the list sorts.
std::vector<SystemTool> system_tools_available(const std::vector<SystemTool>& table);
// Starts the tool without waiting for it; false when it did not start.
bool system_tool_start(const SystemTool& tool);

class SystemToolsWindow : public DialogWindow {
public:
    std::vector<SystemTool> tools; // the listed ones; an entry's value is its index
    Listbox* list = nullptr;

    // Builds the form from the table (listing what is on PATH) and selects
    // the last tool started.
    void build(const std::vector<SystemTool>& table);
    // Stores the selected tool as "LastTool" and starts it; an empty
    // "LastTool" and nothing started without a selection.
    void launch();

    void settings_exchange(bool loading) override;
    void before_run() override;
    bool on_ok() override;
    bool list_changed(Listbox* changed, int32_t code) override;
};

// Builds the window and runs it modally over the parent, with the
// installed table.
void system_tools_show(WindowBase* parent);
// The same with a given table.
void system_tools_show(WindowBase* parent, const std::vector<SystemTool>& table);

} // namespace kx
