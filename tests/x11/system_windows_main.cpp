// The system services' windows on a real display. The log file is named by
// the environment's SYSTEM_WINDOWS_LOG (the reporter is started with fixed
// arguments). First argument, the mode:
//   crash [reporter]   installs the crash handler with the reporter (this
//                      program, or the one named), logs "crashing" and
//                      writes through a null pointer;
//   --crash-report F   the reporter over the report file F;
//   offer              a main window, then the reports no reporter showed;
//   contact | associate | restore FOLDER
//                      the window over a main window, for looking at.
// Each dialog logs "shown <title>" and where its buttons and boxes are
// ("place <name> X Y", screen pixels) once it is up; the reporter logs
// "reporter <status>" as it ends, "offer" logs "offered" when done.

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_product.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_system_service_windows.h"
#include "platform/runtime/pf_crash.h"
#include "system/report/kx_crash.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

void place(const char* name, Control* c)
{
    if (!c)
        return;
    Rect r;
    c->client_rect_get(r);
    log_line(std::string("place ") + name + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

void shown(WindowBase& w)
{
    if (auto* d = dynamic_cast<CrashReportWindow*>(&w)) {
        place("inform", d->inform);
        place("copy", d->copy);
        place("exit", d->exit);
        place("email", d->email);
        place("comments", d->comments);
    }
    if (auto* d = dynamic_cast<FeedbackDialog*>(&w)) {
        place("email", d->email);
        place("body", d->body);
        place("send", d->buttons[0]);
        place("cancel", d->buttons[4]);
    }
    log_line("shown " + std::string(w.title.data ? w.title.data : ""));
}

void message_shown(MessageWindow& m)
{
    log_line("box " + std::string(m.title.data ? m.title.data : ""));
}

void products()
{
    product_info.product_name = "Ostrel";
    product_info.company_name = "Quorvanta Corporation";
    product_info.maker_short_name = "Quorvanta";
    product_info.support_invitation =
        "If you need assistance or have a suggestion, please let us know!  We offer free email support.";
    product_info.support_address = "support@quorvanta.example";
    product_info.technical_support_address = "support@quorvanta.example";
    product_info.support_page = "https://www.quorvanta.example/support/";
}

__attribute__((noinline, no_sanitize("undefined"))) void fault()
{
    volatile uintptr_t where = 0;
    *reinterpret_cast<volatile int*>(where) = 1;
}

int app_main(int argc, char** argv)
{
    const char* log = std::getenv("SYSTEM_WINDOWS_LOG");
    // The product first: the crash handler's report texts are made as the
    // framework starts.
    products();
    if (!x11_program::start(argc >= 2 && log, "system_windows: no X display, no mode or no SYSTEM_WINDOWS_LOG"))
        return 2;
    x11_program::log_path() = log;
    const std::string mode = argv[1];
    if (mode == "crash") {
        char self[4096];
        const char* reporter = argc >= 3 ? argv[2] : nullptr;
        if (!reporter && pf_raw_readlink("/proc/self/exe", self, sizeof self))
            reporter = self;
        crash_reporter_set(reporter, "--crash-report");
        log_line("crashing");
        fault();
        return 4;
    }
    controls_register();
    message_windows_install();
    dialog_windows_install();
    prompt_shown_hook_set(shown);
    MessageWindow::shown_hook_set(message_shown);
    if (const char* form = std::getenv("SYSTEM_WINDOWS_FORM"))
        crash_report_form_address_set(String::from_cstr(form));
    if (mode == "--crash-report" && argc >= 3) {
        const int status = crash_reporter_main(argv[2]);
        log_line("reporter " + std::to_string(status));
        return status;
    }
    WindowBase main_window;
    if (!x11_program::main_window_make(main_window, u"System Windows", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE))
        return 3;
    main_window.activate();
    log_line("ready");
    if (mode == "offer") {
        crash_reports_offer(&main_window);
        log_line("offered");
    } else if (mode == "contact") {
        feedback_dialog(&main_window);
    } else if (mode == "associate") {
        Vector<String> offered;
        offered.add(String::from_cstr("EML"));
        offered.add(String::from_cstr("MSG"));
        association_dialog(main_window.hwnd, "/a\"%1\"", "Quorvanta Ostrel", "Ostrel Backup", "Email Message",
                           ASSOC_HIDE_NEW_MENU, offered, nullptr, nullptr);
    } else if (mode == "restore" && argc >= 3) {
        String folder, path;
        restore_backup_dialog(&main_window, String::from_cstr(argv[2]), path);
        (void)folder;
    }
    log_line("done");
    main_window.destroy(CLOSE_FINAL);
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
