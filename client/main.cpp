// The program's entry: it brings up the foundation, says what it is, and
// runs the client's main window until it closes.

#include "client/client_close.h"
#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/client_startup.h"
#include "client/command_line.h"
#include "client/default_client.h"
#include "client/email_association.h"
#include "client/email_client.h"
#include "client/welcome_window.h"
#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_window.h"
#include "client/compose/template_chooser.h"
#include "client/data_folder.h"
#include "client/mail_commands.h"
#include "client/mailbox_control.h"
#include "client/mass_mail/mass_mail_command.h"
#include "client/mass_mail/mass_mail_screenshots.h"
#include "client/message_commands.h"
#include "client/main_string_messages.h"
#include "client/main_window.h"
#include "client/receive/receive_engine.h"
#include "client/script_test.h"
#include "client/settings_panes.h"
#include "client/view_commands.h"
#include "client/spam_lists.h"
#include "client/spam_pass.h"
#include "client/product_info.h"
#include "client/browser/html_print.h"
#include "client/browser/html_tool_windows.h"
#include "client/small_tools.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_update_windows.h"
#include "dialogs/interface/kx_framework_hook.h"
#include "dialogs/interface/kx_skin_browser.h"
#include "dialogs/kx_long_operation_windows.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_system_service_windows.h"
#include "dialogs/kx_verify_links.h"
#include "draw/kx_interface_menu.h"
#include "folvane/folvane_associations.h"
#include "core/runtime/kx_globals.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_copy.h"
#include "platform/runtime/pf_crash.h"
#include "platform/runtime/pf_process.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_session.h"
#include "qdf/qdf_help_viewer.h"
#include "system/assoc/kx_assoc.h"
#include "system/errors/kx_fatal_box.h"
#include "system/process/kx_command_line.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_crash.h"
#include "system/time/kx_operation_report.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_help_launch.h"
#include "window/kx_string_message.h"
#include "platform/win/pf_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {
namespace {

using namespace kx;

constexpr const char* k_crash_report_option = "--crash-report";

// The one static initialiser of the program's own: it gives the globals
// their start values before main, in this order whatever the link order.
// First of all the process stops being dumpable, before it holds anything
// worth keeping to itself: no core file will carry account passwords, and
// no other process of the user may read its memory (the crash report,
// which reads only this process's own files, is written as before). The
// product record comes next, so that every report names the product; from
// the fatal boxes on, a fatal error or an exhausted allocation is
// reported; the workers' status texts carry the operation reports.
struct FrameworkFloor {
    FrameworkFloor()
    {
        (void)pf_process_dumpable_set(false);
        program_product_info_install();
        globals_init();
        fatal_box_install();
        fatal_box_install_w();
        operation_reports_install();
    }
} g_framework_floor;

String wide_of_utf8(const String& utf8)
{
    String out;
    if (utf8.length > 0)
        multibyte_to_wide(utf8.data, utf8.length, out, CP_UTF8_CODEPAGE);
    return out;
}

// Another instance may hand the main window a compose request or a message
// file to open; the trusted-address message and every other command stay
// this process's own. Windows of other classes are not the client's to
// judge.
bool instance_text_allowed(HWND window, uint32_t command)
{
    char name[128] = {};
    if (pf_get_class_name_a(window, name, int32_t(sizeof name)) <= 0)
        return true;
    return instance_command_allowed(name, command);
}

void registration_mode_run(int32_t mode)
{
    switch (mode) {
    case COMMAND_MODE_INSTALL:
        // An installer's run leaves the settings' version as it found it,
        // so the user's own first start is still a first run.
        (void)default_client_registration(4);
        settings_version_restore();
        break;
    case COMMAND_MODE_UNINSTALL:
        default_client_unregister();
        break;
    case COMMAND_MODE_REINSTALL:
        (void)default_client_registration(0);
        break;
    case COMMAND_MODE_HIDE_ICONS:
        (void)default_client_registration(2);
        break;
    case COMMAND_MODE_SHOW_ICONS:
        (void)default_client_registration(3);
        break;
    default:
        break;
    }
}

// Modes 0 and 1 bring a running instance to the front (a receive is not
// passed on); 2 and 3 hand it the addresses or the path. True when an
// instance took it.
bool forward_to_running_instance(const CommandLine& line)
{
    const String class_w = wide_of_utf8(String::from_cstr(CLIENT_MAIN_WINDOW_CLASS));
    if (line.mode == COMMAND_MODE_NORMAL || line.mode == COMMAND_MODE_RECEIVE)
        return instance_window_activate(class_w.data_w(), nullptr);
    if (line.mode != COMMAND_MODE_COMPOSE && line.mode != COMMAND_MODE_OPEN)
        return false;
    const String text_w = wide_of_utf8(line.text);
    const uint32_t command = line.mode == COMMAND_MODE_COMPOSE ? STRING_MESSAGE_COMPOSE_TO : STRING_MESSAGE_EMAIL_OPEN;
    return instance_message_post_string_foreground_w(class_w.data_w(), nullptr, command,
                                                     text_w.data_w() ? text_w.data_w() : u"");
}

// Mode 9: the extension associated with the program, the dialog for more
// when asked, without the client's start-up.
int associate_mode_run(const CommandLine& line)
{
    if (email_association_apply(line.extension, line.association_flags))
        email_association_dialog();
    (void)messages_pump_no_input();
    return 0;
}

// Modes 1 to 3 once the main window runs.
void command_line_request_run(const CommandLine& line)
{
    if (line.mode == COMMAND_MODE_RECEIVE) {
        if (auto* window = static_cast<WindowBase*>(email_client().main_window))
            window->command_post(COMMAND_RECEIVE_ALL);
    } else if (line.mode == COMMAND_MODE_COMPOSE) {
        (void)messages_pump_no_input();
        (void)compose_to_address_text(line.text);
    } else if (line.mode == COMMAND_MODE_OPEN) {
        (void)messages_pump_no_input();
        (void)email_file_edit(line.text);
    }
}

// The client's application main, which the framework's entry runs: the
// client's own start-up, then the framework's.
int app_main(int argc, char** argv)
{
    // The program run again over a saved crash report shows it (the
    // crashed process cannot show a window inside its signal handler).
    // It does nothing else of the client's start-up.
    if (argc >= 3 && std::strcmp(argv[1], k_crash_report_option) == 0) {
        framework_init();
        controls_register();
        message_windows_install();
        dialog_windows_install();
        return pf_display_backend() == PfDisplayBackend::x11 ? crash_reporter_main(argv[2]) : 3;
    }
    // Run from a removable drive, the client keeps its data beside itself.
    (void)client_portable_mode_detect();
    random_reseed_with_ticks();
    // Moves and deletions that could not be done while a file was in use.
    file_operations_replay_pending();
    framework_init();
    // The concrete controls answer the factory's codes; every popup menu,
    // context menu and submenu opens in a menu window; help balloons show;
    // every box of the lower libraries is a message window from here on;
    // the dialog kit's questions, the progress and busy windows stand
    // behind the hooks of the text prompt, the network and the update check.
    controls_register();
    menu_window_install();
    balloon_help_install();
    message_windows_install();
    update_windows_install();
    dialog_windows_install();
    long_operation_windows_install();
    // The Interface menu's commands and the framework's tool windows work
    // in every window.
    framework_command_hook_install();
    // The text editor's file-type commands reach the desktop's associations.
    folvane_associations_install();
    // Help opens in this program run again as the help viewer; run that
    // way, the program is the viewer and nothing else.
    (void)help_viewer_set(help_viewer_arguments);
    if (help_switch_present() && pf_display_backend() != PfDisplayBackend::x11) {
        std::fprintf(stderr, "%s needs an X display.\n", product_info.product_name);
        return 1;
    }
    if (help_viewer_mode_run())
        return 0;
    // The main window takes string messages from the program's own windows,
    // and from the user's other instances only what composes and what opens
    // a message file.
    (void)string_messages_register();
    (void)instance_text_filter_set(instance_text_allowed);
    // The command line: a refused one ends the program here, before any of
    // it is acted on.
    const CommandLine line = command_line_parse(command_line_join(argc - 1, argv + 1));
    // Without a display the refusal is written to standard error.
    if (line.error != CommandLineError::none && pf_display_backend() != PfDisplayBackend::x11)
        fatal_box_install();
    command_line_refusal_report(line);
    email_client().register_after_startup = line.register_on_start ? 1 : 0;
    // The registration modes run without any window and end the program.
    if (line.mode >= COMMAND_MODE_INSTALL && line.mode <= COMMAND_MODE_SHOW_ICONS) {
        registration_mode_run(line.mode);
        return 0;
    }
    // The mail workers receive, file through the spam filter and send; the
    // start-up starts their threads; the commands that drive them and the
    // folders' counts in the tree come with them.
    receive_engine_install();
    spam_pass_install();
    (void)worker_threads_start_set(client_worker_threads_start);
    mail_commands_install();
    mailbox_pane_install();
    // The spam lists' and the compose command's menu commands, each with
    // the string messages it takes.
    spam_lists_install();
    settings_pages_install();
    script_test_install();
    view_commands_install();
    compose_commands_install();
    template_chooser_install();
    // The compose command opens the compose window; an open one is asked
    // about its message when the client closes.
    (void)compose_open_set(compose_window_run);
    compose_window_install();
    // The folder pane's message commands before any pane is made (a pane
    // keeps the preview hooks it finds), then those that write a message.
    message_commands_install();
    message_compose_install();
    // Mass Mail (16457): the command and its compose window, and their
    // pictures for the screenshot tool.
    mass_mail_install();
    mass_mail_screenshots_install();
    // The main window's small tools and the send animation.
    small_tools_install();
    // Becoming the default mail program, the welcome window and the
    // start-up shortcut.
    default_client_install();
    welcome_install();
    // HTML prints in this process: the browser host's print hook and the
    // HTML toolkit's printing of HTML files.
    html_printing_install();
    // The HTML editor's smileys come from the program's "Smilies" folder.
    {
        const String smilies = app_smilies_folder();
        smiley_folder_set(std::string(smilies.data ? smilies.data : "", static_cast<size_t>(smilies.length)));
    }
    // The client's pictures are bound before any window shows one.
    ostrel::client_icon_resources_assign();
    // A crash from here on is shown by the program run again.
    char program[4096];
    if (pf_raw_readlink("/proc/self/exe", program, sizeof program))
        crash_reporter_set(program, k_crash_report_option);
    std::printf("%s %s\n", product_info.product_name, product_info.version_text);
    std::fflush(stdout);
    if (pf_display_backend() != PfDisplayBackend::x11) {
        std::fprintf(stderr, "%s needs an X display.\n", product_info.product_name);
        return 1;
    }
    // A running instance takes the request (or only comes to the front).
    if (line.mode != COMMAND_MODE_ASSOCIATE && forward_to_running_instance(line))
        return 0;
    if (line.mode == COMMAND_MODE_ASSOCIATE)
        return associate_mode_run(line);
    // Told to end (SIGTERM, the machine shutting down through logind), the
    // program hears it as Windows' end of the session: the main window
    // closes the client without asking, and the process ends once that
    // has saved.
    if (!pf_session_watch_start())
        std::fprintf(stderr, "%s: the end of the session is not watched.\n", product_info.product_name);
    // The window's start-up says itself why it failed (another instance,
    // a data folder it cannot write).
    auto* window = new MainWindow;
    main_window_set(window);
    if (!window->create()) {
        main_window_set(nullptr);
        delete window;
        return 1;
    }
    window->shown_set(true);
    window->activate();
    // A new user chooses a skin and a font once, then is welcomed; every
    // start may ask about becoming the default mail program.
    (void)interface_first_run(window);
    client_start_steps();
    // What the command line asked for, once the window is up.
    command_line_request_run(line);
    // A report no reporter could show after an earlier crash, once.
    crash_reports_offer(window);
    const int code = window->run();
    // However the loop ended (the window destroyed without its close
    // request, a quit posted by another window as the session ended), the
    // client's closing runs: once, since a closing that ran has left the
    // client stopped.
    if (email_client().running)
        (void)window->close_request(false);
    // A list of bad links may outlive the window it was asked from.
    bad_links_windows_close_all();
    main_window_set(nullptr);
    delete window;
    message_drag_image_release();
    client_instance_release();
    // A worker the closing had to abandon may still be inside a call that
    // reaches the mailboxes: the process ends here, without running the
    // destructors of what that worker can still reach.
    if (close_report().abandoned > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace
} // namespace ostrel

int main(int argc, char** argv) { return kx::WinMain(ostrel::app_main, argc, argv); }
