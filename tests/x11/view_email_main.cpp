// A program showing a message file in the View Email window ("Preview Test
// Email"), for the X11 case and the look script. Arguments: the log file,
// the message file, and the tab to open ("html", "text", "attachments" or
// "mime"; default: the one the display picks), and "stored" to read the
// results stored on top of the message, or "print" to install the popup
// menus, the dialog kit and the HTML printing as the program does (each
// dialog then logs "shown <title>" once its loop reads the keys). Once
// the message is shown it logs "tab N", "subject <the header row's
// subject>", "body <text of the HTML view>", "text <text of the Text
// view>" (line feeds as "|"), "place html X Y" (the HTML view's screen
// middle) and "ready".

#include "client/browser/html_print.h"
#include "client/viewer/view_email_window.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_main_window.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string one_line(const std::u16string& s)
{
    std::string out = kx::pf_utf8_string(s);
    for (char& c : out)
        if (c == '\n')
            c = '|';
        else if (c == '\r')
            c = ' ';
    return out;
}

std::u16string view_text(ostrel::EmailHtmlViewControl& v)
{
    v.host().select_all();
    const std::u16string t = v.selected_text();
    v.host().unselect();
    return t;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "view_email: no X display, or no log file and message file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string raw = ss.str();
    // As the program's start-up: the HTML printing before the first
    // message view takes the print route over.
    if (argc >= 5 && std::string(argv[4]) == "print") {
        menu_window_install();
        dialog_windows_install();
        ostrel::html_printing_install();
        (void)prompt_shown_hook_set([](WindowBase& shown) {
            const std::string t = shown.title_w.length > 0 && shown.title_w.data_w()
                                      ? kx::pf_utf8_string(std::u16string(shown.title_w.data_w(),
                                                                          size_t(shown.title_w.length / 2)))
                                      : std::string(shown.title.data ? shown.title.data : "",
                                                    shown.title.data ? size_t(shown.title.length) : 0);
            log_line("shown " + t);
        });
    }
    ostrel::ViewEmailWindow window;
    if (!window.prepare(nullptr))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.view.stored_results = argc >= 5 && std::string(argv[4]) == "stored";
    String text;
    text.set(raw.data(), static_cast<int>(raw.size()));
    window.view.message_set(text);
    const std::string tab = argc >= 4 ? argv[3] : "";
    if (tab == "html")
        window.view.tab_open(ostrel::EMAIL_TAB_HTML);
    else if (tab == "text")
        window.view.tab_open(ostrel::EMAIL_TAB_TEXT);
    else if (tab == "attachments")
        window.view.tab_open(ostrel::EMAIL_TAB_ATTACHMENTS);
    else if (tab == "mime")
        window.view.tab_open(ostrel::EMAIL_TAB_MIME);
    log_line("tab " + std::to_string(window.view.open_tab()));
    log_line("subject " + one_line(window.view.shown.headers.subject));
    log_line("body " + one_line(view_text(window.view.html_view)));
    log_line("text " + one_line(view_text(window.view.text_view)));
    log_line("security " + one_line(window.view.shown.security.text));
    Rect html;
    window.view.html_view.client_rect_get(html);
    log_line("place html " + std::to_string((html.left + html.right) / 2) + " " +
             std::to_string((html.top + html.bottom) / 2));
    log_line("ready");
    const int code = x11_program::run(window);
    window.view.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
