// A program with one framework window ("Korvex power tools test") that
// opens one of the dialog kit's power-user tools on a real display.
// Arguments: the mode and a log file.
// - inspector: the Clipboard Inspector (with "application/x-korvex-sample"
//   registered); each refresh writes "refresh",
//   the selected format's name and the names listed ("refresh CF_DIB |
//   CF_BITMAP,CF_DIB,CF_DIBV5") to the log.
// - regex, macros: the Regex Tester, the Macro Manager.
// - speak: reads the rest of the arguments aloud; "spoken" or "not
//   spoken" to the log once the speech window has closed.
// "ready" goes to the log once the window stands; the program ends when
// the tool's window closes.

#include "controls/kx_controls.h"
#include "dialogs/kx_clipboard_inspector.h"
#include "dialogs/kx_macro_manager.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_regex_tester.h"
#include "dialogs/kx_speech_window.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <string>

namespace {

using namespace kx;

std::string g_log;

void log_line(const std::string& line)
{
    std::ofstream out(g_log, std::ios::app);
    out << line << '\n';
}

std::string name_of(uint32_t id)
{
    const String n = clipboard_format_name(id);
    return n.length > 0 ? std::string(n.data, size_t(n.length)) : "#" + std::to_string(id);
}

class LoggedInspector : public ClipboardInspectorWindow {
public:
    void refresh() override
    {
        ClipboardInspectorWindow::refresh();
        std::string names;
        for (const ListboxEntry& e : format_list.entries)
            names += (names.empty() ? "" : ",") + name_of(uint32_t(e.value));
        const int64_t id = selected_format();
        log_line("refresh " + (id < 0 ? std::string("-") : name_of(uint32_t(id))) + " | " + names);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "power_tools: no X display or no mode and log"))
        return 2;
    const std::string mode = argv[1];
    g_log = argv[2];
    controls_register();
    dialog_windows_install();
    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex power tools test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(1000, 700, 1199, 849));
    window.shown_set(true);
    log_line("ready");
    if (mode == "inspector") {
        // A format only this program knows: shown in the hex view.
        (void)clipboard_format_register("application/x-korvex-sample");
        LoggedInspector w;
        w.run(&window);
    } else if (mode == "regex") {
        regex_tester_run(&window);
    } else if (mode == "macros") {
        log_line("result " + std::to_string(macro_manager_run(&window)));
    } else if (mode == "speak") {
        std::string text;
        for (int i = 3; i < argc; ++i)
            text += (i > 3 ? " " : "") + std::string(argv[i]);
        String s;
        s.set(text.data(), int(text.size()));
        log_line(text_speak_narrow(&window, s) ? "spoken" : "not spoken");
    } else {
        return 4;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
