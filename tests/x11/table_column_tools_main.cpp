// A framework window ("Korvex table column tools test") holding a table of
// 10,000 rows: a blank "Number" column and a "Text" column whose cells
// read "  item <n>  ". The dialog kit's windows are installed. F5 runs
// "Set entire column" on the first column and F6 "Trim column whitespace"
// on the second, as the header's menu does. Argument: the log file.
//
// Lines of the log: "ready" once the table has the focus; "prompt <title>"
// once a dialog runs; after a tool "done <tool> first=<first row's cell> last=<last row's cell>".

#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "tests/x11/program_start.h"
#include "window/kx_window_input.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr int k_rows = 10000;
TableControl* g_table = nullptr;

std::string cell(int row, int column)
{
    std::string s;
    return g_table->cell_text_get(s, row, column);
}

void tool_run(const char* name, int32_t command, int column)
{
    g_table->column_tool_run(command, column);
    log_line(std::string("done ") + name + " first=" + cell(0, column) + " last=" + cell(k_rows - 1, column));
}

class ToolsWindow : public WindowBase {
public:
    bool key_hook(int32_t key, uint32_t modifiers) override
    {
        if (uint32_t(key) == KEY_F5 && modifiers == 0) {
            tool_run("fill", TableControl::COLUMN_FILL, 0);
            return true;
        }
        if (uint32_t(key) == KEY_F6 && modifiers == 0) {
            tool_run("trim", TableControl::COLUMN_TRIM, 1);
            return true;
        }
        return WindowBase::key_hook(key, modifiers);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "table_column_tools: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    dialog_windows_install();
    message_windows_install();
    prompt_shown_hook_set(x11_program::prompt_shown_log);
    // The trim dialog keeps its choices in the per-user globals file.
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    ToolsWindow window;
    window.title_w.append_cstr_w(u"Korvex table column tools test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 559, 459));
    window.shown_set(true);
    window.activate();
    TableControl table;
    g_table = &table;
    table.column_add("Number", 0, 0);
    table.column_add("Text", TABLE_COLUMN_MULTI_LINE, 0, 2.0);
    table.rows_append(k_rows, 0, 0);
    for (int r = 0; r < k_rows; ++r)
        table.cell_text_set(r, 1, ("  item " + std::to_string(r) + "  ").c_str());
    table.parent_set(&window);
    table.rect_set(Rect(10, 10, 429, 329));
    table.shown_set(true);
    table.column_width_set(0, 90);
    table.column_width_set(1, 260);
    table.layout();
    table.focus_set(true);
    log_line("ready");
    const int code = x11_program::run(window);
    g_table = nullptr;
    table.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
