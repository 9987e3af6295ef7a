// A program that shows the Insert Hyperlink window, for screenshots
// (look/link_window_look.sh). Arguments: the log file, then the kind:
// "insert" (the window as Insert Hyperlink opens it) or "properties" (as
// Hyperlink Properties opens it, over a long address). Once the window is
// on the screen the program logs "ready"; when it is answered it logs
// "done <1 OK, 0 otherwise> <the address>".

#include "client/browser/html_link_window.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

void shown(WindowBase&) { log_line("ready"); }

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "link_window: no X display, or no log file and kind"))
        return 2;
    x11_program::log_path() = argv[1];
    const std::string kind = argv[2];
    controls_register();
    message_windows_install();
    dialog_windows_install();
    (void)prompt_shown_hook_set(shown);
    ostrel::InsertHyperlinkWindow window;
    window.state_file = String();
    std::u16string out;
    const bool ok = kind == "properties"
                        ? window.ask(nullptr, "Hyperlink Properties",
                                     u"https://www.example.com/a/rather/long/path/to/a/page.html?with=query&and=more",
                                     out)
                        : window.ask(nullptr, "Insert Hyperlink", u"http://", out);
    log_line(std::string("done ") + (ok ? "1 " : "0 ") + std::string(out.begin(), out.end()));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
