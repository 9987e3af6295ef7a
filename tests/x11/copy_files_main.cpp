// The Copy Files tool over the files named on the command line, opened
// from a framework window ("Korvex copy files test") as a file list's
// "Copy Files" opens it: copy_files LOG FILE...
// Its log: "ready" once the main window shows, "place ok X Y" (the
// dialog's OK button) when the dialog opens, then "report L T R B" (where
// the report the tool left on show stands: its outer rectangle on screen,
// right and bottom inclusive; "report none (...)" without one) and "copied N"
// (the tool's answer) when the tool is over; its report window stays open.

#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_copy_files.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/win/pf_win.h"
#include "tests/x11/program_start.h"

#include <string>
#include <vector>

namespace {

using namespace kx;
using x11_program::log_line;

constexpr int32_t k_start = 9401;

// The dialog's OK button, once its loop is about to run.
void dialog_shown(WindowBase& window)
{
    if (!dynamic_cast<CopyFilesWindow*>(&window))
        return;
    for (Control* c = window.control_first(); c; c = window.control_next(c)) {
        auto* b = dynamic_cast<ButtonControl*>(c);
        if (!b || b->text.length < 2)
            continue;
        if (std::string(b->text.data, size_t(b->text.length)).find("OK") == std::string::npos)
            continue;
        Rect r;
        b->client_rect_get(r);
        log_line("place ok " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    }
}

class CopyHost : public WindowBase {
public:
    Vector<String> files;

    void command(int32_t id) override
    {
        if (id != k_start)
            return WindowBase::command(id);
        const int32_t copied = files_copy_run(this, files, nullptr, String());
        report_log();
        log_line("copied " + std::to_string(copied));
    }

private:
    // The report is the one window of the tool's title left on show once
    // the tool is over. Its place tells it from the question and the
    // progress dialog, which bear the same title and whose windows may
    // still stand on the server a moment after the tool has closed them.
    void report_log()
    {
        std::vector<HWND> shown;
        (void)pf_enum_windows(
            [](HWND h, LPARAM found) {
                char16_t text[32] = {};
                if (pf_is_window_visible(h) && pf_get_window_text_w(h, text, 32) > 0 &&
                    std::u16string(text) == u"Copy Files")
                    reinterpret_cast<std::vector<HWND>*>(found)->push_back(h);
                return true;
            },
            reinterpret_cast<LPARAM>(&shown));
        PfRect r{};
        if (shown.size() != 1 || !pf_get_window_rect(shown.front(), &r)) {
            log_line("report none (" + std::to_string(shown.size()) + " of its title on show)");
            return;
        }
        log_line("report " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - 1) +
                 " " + std::to_string(r.bottom - 1));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "copy_files: usage: copy_files LOG FILE..."))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    dialog_windows_install();
    (void)prompt_shown_hook_set(dialog_shown);
    CopyHost window;
    for (int i = 2; i < argc; ++i) {
        const std::u16string path = utf16_of_utf8(String::from_cstr(argv[i]));
        String w;
        w.set_w(path.data(), int(path.size()));
        window.files.add(w);
    }
    window.title_w.append_cstr_w(u"Korvex copy files test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(60, 60, 459, 359));
    window.shown_set(true);
    window.activate();
    log_line("ready");
    window.command_post(k_start, 0);
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
