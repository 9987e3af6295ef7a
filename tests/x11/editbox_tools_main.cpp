// A framework window ("Korvex editbox tools test") with one multi-line
// editbox of six lines, for the jump prompt and keystroke macros on a real
// display. The dialog kit's windows are installed, so Ctrl+J opens the
// number prompt. Argument: the log file.
//
// Lines of the log: "ready" once the editbox has the focus; after every
// change and caret move "m caret=<c> line=<1-based line> text=<text, LF as
// '|' and blanks as '_'>"; "status <text>" for each text the window's status bar is given;
// "prompt <title>" once a prompt is up with its editbox focused.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

Editbox* g_box = nullptr;

void log_state(Control* c)
{
    if (c != g_box)
        return;
    std::string text;
    for (char16_t u : g_box->units_get())
        text.push_back(u == '\n' ? '|' : u == ' ' ? '_' : u < 0x80 ? char(u) : '?');
    char head[64];
    std::snprintf(head, sizeof head, "m caret=%d line=%d text=", g_box->caret, g_box->caret_line_get() + 1);
    log_line(head + text);
}

// The status bar: it writes its texts down.
class StatusLog : public Control {
public:
    bool text_set(const char* s) override
    {
        log_line(std::string("status ") + (s ? s : ""));
        return true;
    }
};

class ToolsWindow : public WindowBase {
public:
    void control_change_after(Control* c) override { log_state(c); }
    void editbox_caret_moved(Control* c) override { log_state(c); }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "editbox_tools: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    dialog_windows_install();
    prompt_shown_hook_set(x11_program::prompt_shown_log);
    // The macros live in the per-user globals file.
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    ToolsWindow window;
    window.title_w.append_cstr_w(u"Korvex editbox tools test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 519, 379));
    window.shown_set(true);
    window.activate();
    StatusLog status;
    status.parent_set(&window);
    window.status_bar = &status;
    Editbox m;
    m.multiline_set(true);
    g_box = &m;
    m.parent_set(&window);
    m.rect_set(Rect(10, 10, 389, 219));
    m.shown_set(true);
    m.text_set("line one\nline two\nline three\nline four\nline five\nline six");
    m.focus_set(true);
    log_line("ready");
    const int code = x11_program::run(window);
    window.status_bar = nullptr;
    m.window_detach();
    status.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
