// A program showing a client compose window ("New Message") whose body
// holds 200 numbered lines, with the dialog kit's windows installed, so
// that the body's "Print" runs the print window, the print dialog and the
// print preview as a user meets them; the Save dialog of "Print to PDF
// File" answers the PDF path given. Arguments: the log file and the PDF.
//
// Its log: "place body X Y" and "ready" once the window is up; from the
// preview's first paint "place print_range|exit|view|page_field X Y" (the
// middle of the toolbar's items and of the page view), and after each
// paint "state page=N count=N scale=S h=N v=N"; "printed" once the
// program ends.

#include "client/compose/client_compose_window.h"
#include "controls/bars/kx_toolbar.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_print_preview.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"
#include "window/kx_dialog_slots.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string g_pdf;

// The Save dialog of the PDF printer: the path given.
class PdfPathPicker : public PfShellPicker {
public:
    bool pick_files(const PfFilePickRequest&, PfFilePickChoice& choice) override
    {
        choice.paths = {std::u16string(g_pdf.begin(), g_pdf.end())};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

void place(const char* tag, Point p)
{
    log_line(std::string("place ") + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

class LoggedPreview : public PrintPreviewWindow {
public:
    std::string last_places;
    std::string last_state;
    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        PrintPreviewWindow::client_paint(dc, r);
        ToolbarControl& bar = toolbar_window.toolbar;
        bar.layout_if_needed();
        std::string places;
        for (const auto& item : bar.items) {
            const char* tag = item->command == PREVIEW_PRINT_RANGE ? "print_range"
                              : item->command == PREVIEW_EXIT      ? "exit"
                              : item->control == page_field        ? "page_field"
                                                                   : nullptr;
            if (!tag || item->rect.is_empty())
                continue;
            Point p((item->rect.left + item->rect.right) / 2, (item->rect.top + item->rect.bottom) / 2);
            toolbar_window.point_client_to_screen(p);
            places += std::string("place ") + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        Point v((view.left + view.right) / 2, (view.top + view.bottom) / 2);
        point_client_to_screen(v);
        places += "place view " + std::to_string(v.x) + " " + std::to_string(v.y) + "\n";
        if (places != last_places) {
            last_places = places;
            for (size_t at = 0, end; (end = places.find('\n', at)) != std::string::npos; at = end + 1)
                log_line(places.substr(at, end - at));
        }
        const std::string state = "state page=" + std::to_string(page) + " count=" + std::to_string(page_count) +
                                  " scale=" + print_preview_scale_text(scale) + " h=" +
                                  std::to_string(horizontal.value) + " v=" + std::to_string(vertical.value);
        if (state != last_state) {
            last_state = state;
            log_line(state);
        }
    }
};

bool logged_preview(WindowBase* parent, PrintJob& job, TextLayout& layout)
{
    LoggedPreview w;
    return w.run(parent, job, layout);
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "print_preview: no X display, or no log file and PDF path"))
        return 2;
    x11_program::log_path() = argv[1];
    g_pdf = argv[2];
    controls_register();
    menu_window_install();
    message_windows_install();
    dialog_windows_install();
    PdfPathPicker picker;
    pf_shell_picker_set(&picker);
    DialogSlots slots = dialog_slots();
    slots.text_print_preview = logged_preview;
    dialog_slots_set(slots);

    ostrel::ClientComposeWindow window;
    if (!window.window_setup(nullptr, "New Message"))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.from_set("Ann Example <ann@example.test>");
    std::string body;
    char line[64];
    for (int i = 1; i <= 200; ++i) {
        std::snprintf(line, sizeof line, "Line %03d of the quarterly figures\r\n", i);
        body += line;
    }
    window.text_body.text_set(body.c_str());
    window.shown_set(true);
    window.show_initial();
    window.layout();
    messages_pump_no_input();
    Rect r;
    window.text_body.inner_rect_screen_get(r);
    place("body", Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    log_line("ready");
    const int code = window.run();
    log_line("printed");
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
