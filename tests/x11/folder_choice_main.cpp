// The "Choose Directory" window on the display, for the folder choice case
// and its screenshots. Arguments: the log file and a folder, made the
// user's home, whose sub-folder "start" the window starts on. Once the
// window is up it logs "place <name> X Y" (the screen middle of each
// branch label below the folder, by the folder's name, blanks as '_') and "place ok X Y",
// then "ready". When the window ends it logs "chosen <real path>" after OK
// or "cancelled", and the program ends.

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_folder_choice_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_tree_choice_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

void place_log(const std::string& tag, Point p)
{
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "folder_choice: no X display, or no log file and folder"))
        return 2;
    x11_program::log_path() = argv[1];
    const std::string folder = argv[2];
    setenv("HOME", folder.c_str(), 1);
    controls_register();
    message_windows_install();
    dialog_windows_install();

    FolderChoiceWindow window;
    window.state_file = String::from_cstr("-");
    const WindowRef self(&window);
    window.prepare(nullptr, folder + "/start");
    if (!self.alive() || !window.hwnd)
        return 3;
    messages_pump_no_input();
    TreeControlBranch* top = window.tree.folder_branch_find(folder);
    for (int i = 0; top && top->has_children() && i < top->children_get().count(); ++i) {
        TreeControlBranch* b = top->children_get().at(i);
        const std::string path = window.tree.folder_path_get(b);
        const Rect r = window.tree.label_rect_get(b);
        std::string tag = path.substr(path.rfind('/') + 1);
        for (char& c : tag)
            if (c == ' ')
                c = '_';
        place_log(tag,
                  screen_of(window.tree, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    }
    Rect ok;
    window.ok_button.inner_rect_screen_get(ok);
    place_log("ok", Point((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2));
    log_line("ready");
    const bool chosen = window_run_ok(window) && self.alive();
    log_line(chosen ? "chosen " + window.folder_get() : std::string("cancelled"));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
