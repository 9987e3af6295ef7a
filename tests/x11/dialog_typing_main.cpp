// A framework window that opens a password prompt (the dialog kit's input
// window) over itself at once, for typing into the prompt the moment it
// shows. Argument: the log file.
//
// The main window ("Dialog Typing") logs "ready" once shown; the prompt
// ("Unlock Test") logs "shown" once it is shown and active with its
// editbox focused, and its thread then stays busy, as a loaded machine's
// does between showing a window and reading its input, until the test
// says it has typed (the file "<log>.typed" exists; at most 30 s). When
// the prompt ends the program logs "value=<text>" (OK) or "cancelled" and
// ends with 0.

#include "controls/kx_controls.h"
#include "dialogs/kx_input_window.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"
#include "tests/x11/program_start.h"

#include <sys/stat.h>

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

bool exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

class BusyPrompt : public InputWindow {
public:
    std::string typed_flag;
    bool reported = false;

    void activate() override
    {
        InputWindow::activate();
        if (reported)
            return;
        reported = true;
        log_line("shown");
        const uint32_t start = tick_count();
        while (!exists(typed_flag) && ticks_since(start) < 30000)
            sleep_ms(5);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "dialog_typing: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    WindowBase main_window;
    if (!x11_program::main_window_make(main_window, u"Dialog Typing",
                                       PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE))
        return 3;
    main_window.activate();
    log_line("ready");
    BusyPrompt prompt;
    prompt.typed_flag = std::string(argv[1]) + ".typed";
    const bool ok = prompt.run(&main_window, "Unlock Test", "Please enter the password.", 64,
                               INPUT_PASSWORD | INPUT_EMPTY_ALLOWED, nullptr);
    log_line(ok ? "value=" + std::string(prompt.value_get().data ? prompt.value_get().data : "",
                                          size_t(prompt.value_get().length))
                : std::string("cancelled"));
    main_window.destroy(CLOSE_FINAL);
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
