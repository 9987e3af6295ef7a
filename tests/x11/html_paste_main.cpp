// A program with one framework window ("Korvex HTML paste test") and an
// editor (a browser host in design mode) holding "<p>one <b>two</b> &amp;
// three</p>", for the editor's clipboard test on a real display.
// Arguments: the log file and the mode.
// - cut: the whole text selected and cut ("cut <result>"); the program
//   then serves the clipboard until its window is closed.
// - paste: what the clipboard holds pasted at the caret, as the editor's
//   Paste does ("pasted <result>"); then the program takes the clipboard
//   over, which ends the xclip that served it.
// Both log "loaded <html>" first and "html <html>" after (line ends as
// blanks), then "ready"; results are hexadecimal.

#include "client/browser/browser_host.h"
#include "client/browser/html_design.h"
#include "platform/win/pf_win_clipboard.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string html_line(ostrel::BrowserHost& host)
{
    std::string html;
    host.html_get(html);
    for (char& c : html)
        if (c == '\n' || c == '\r')
            c = ' ';
    return html;
}

std::string hex(int32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(v));
    return text;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "html_paste: no X display or no log file and mode"))
        return 2;
    x11_program::log_path() = argv[1];
    const std::string mode = argv[2];
    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex HTML paste test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 499, 399));
    window.shown_set(true);
    ostrel::BrowserHost host;
    if (!host.create(&window))
        return 4;
    host.editable_set();
    host.rect_set(0, 0, 399, 299);
    if (host.html_set("<html><body><p>one <b>two</b> &amp; three</p></body></html>") != ostrel::BH_S_OK ||
        !host.designer())
        return 5;
    log_line("loaded " + html_line(host));
    if (mode == "cut") {
        host.select_all();
        host.designer()->selection_from_view();
        log_line("cut " + hex(host.cut_command()));
    } else {
        log_line("pasted " + hex(host.paste()));
        // Taking the selection ends the xclip that served it, so that it
        // answers no later test.
        if (pf_open_clipboard(0)) {
            pf_empty_clipboard();
            pf_close_clipboard();
        }
    }
    log_line("html " + html_line(host));
    log_line("ready");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
