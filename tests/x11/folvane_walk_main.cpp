// A program that runs the Folvane editor window on the files it is given
// (LOG [FILE...], each FILE as UTF-8), tabbed, with the recent documents
// panel. A timer watches the window and logs what changed:
//   "state count=N current=I modified=M welcome=W recent=R focus=F" (M:
//   the current document differs from its file; W: the panel shows; R:
//   its list's entries; F: this window holds the foreground),
//   "title TEXT" (the caption),
//   "doc enc=NAME wide=W length=N text=TEXT" (the current document: its
//   encoding, storage, length and first 200 units, line ends as \r \n),
//   "status TEXT" (the status bar's first field),
//   "recent I TEXT" (the panel's entries),
//   "place TAG X Y" (screen points: tabI, close, edit, rowI, menu),
//   "command N" (each command the window takes, before it runs),
//   "ready" once the window is shown with its files open.
// The settings (globals.ini) and the Trash go where the environment's
// XDG folders say: the test points them into a folder of its own.

#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "folvane/document_text.h"
#include "folvane/folvane_window.h"
#include "folvane/welcome_panel.h"
#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win_focus.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_watch_timer = 9147;

std::string utf8_of(const String& wide) { return pf_utf8_string(u16_of_wide(wide)); }

// A point of a control's own coordinates on screen.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

class WalkWindow : public FolvaneWindow {
public:
    bool ready = false;
    std::string state_logged, title_logged, recent_logged, doc_logged, status_logged;
    std::map<std::string, std::string> places_logged;

    void place(const std::string& tag, const Control& c, const Rect& r)
    {
        const Point p = screen_of(c, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        const std::string line = std::to_string(p.x) + " " + std::to_string(p.y);
        std::string& was = places_logged[tag];
        if (was != line) {
            was = line;
            log_line("place " + tag + " " + line);
        }
    }

    void command(int32_t id) override
    {
        log_line("command " + std::to_string(id));
        FolvaneWindow::command(id);
    }

    void on_timer(int32_t id) override
    {
        if (id != k_watch_timer) {
            FolvaneWindow::on_timer(id);
            return;
        }
        if (!ready)
            return;
        const WelcomePanel* panel = welcome_panel.get();
        const bool welcome = welcome_panel_shown();
        const int recent = panel ? panel->list.count() : 0;
        if (welcome) {
            std::string texts;
            for (int i = 0; i < recent; ++i)
                texts += "recent " + std::to_string(i) + " " + pf_utf8_string(panel->list.entry_text_get_wide(i)) + "\n";
            if (texts != recent_logged) {
                recent_logged = texts;
                for (size_t at = 0; at < texts.size();) {
                    const size_t end = texts.find('\n', at);
                    log_line(texts.substr(at, end - at));
                    at = end + 1;
                }
            }
            for (int i = 0; i < recent; ++i)
                place("row" + std::to_string(i), panel->list, panel->list.entry_rect_get(i));
            place("menu", panel->menu_button, panel->menu_button.outer_rect());
        }
        if (tab_bar && !welcome) {
            for (int i = 0; i < tab_bar->folders.count; ++i)
                place("tab" + std::to_string(i), *tab_bar, (*tab_bar->folders.get(i))->tab_rect);
            if (tab_bar->close_button)
                place("close", *tab_bar->close_button, tab_bar->close_button->outer_rect());
        }
        if (FolvaneEditbox* box = current_editbox_get(); box && !welcome)
            place("edit", *box, box->outer_rect());
        if (FolvaneEditbox* box = current_editbox_get(); box && !welcome) {
            // The current document's encoding and text (line ends shown as
            // \r and \n), at most 200 units of it.
            std::u16string units = box->units_get();
            const bool cut = units.size() > 200;
            units.resize(std::min<size_t>(units.size(), 200));
            std::string text;
            for (const char c : pf_utf8_string(units))
                text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
            const std::string doc = std::string("enc=") + encoding_name_get() + " wide=" + (box->wide() ? "1" : "0") +
                                    " length=" + std::to_string(box->length()) + (cut ? " cut" : "") + " text=" + text;
            if (doc != doc_logged)
                log_line("doc " + (doc_logged = doc));
        }
        if (status_text.length > 0 && std::string(status_text.data, size_t(status_text.length)) != status_logged)
            log_line("status " + (status_logged = std::string(status_text.data, size_t(status_text.length))));
        const std::string title = utf8_of(title_w);
        if (title != title_logged)
            log_line("title " + (title_logged = title));
        const std::string state = "count=" + std::to_string(documents.count) +
                                  " current=" + std::to_string(current_index_get()) +
                                  " modified=" + std::to_string(current_is_modified() ? 1 : 0) +
                                  " welcome=" + std::to_string(welcome ? 1 : 0) + " recent=" + std::to_string(recent) +
                                  " focus=" + std::to_string(pf_get_foreground_window() == hwnd ? 1 : 0);
        if (state != state_logged)
            log_line("state " + (state_logged = state));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "folvane_walk: usage: folvane_walk LOG [FILE...]"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    // The boxes, menus, tips and dialogs of the program, as it installs them.
    menu_window_install();
    balloon_help_install();
    message_windows_install();
    dialog_windows_install();
    WalkWindow window;
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                          WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
        return 3;
    window.rect_set(Rect(120, 80, 919, 679));
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.shown_set(true);
    window.activate();
    // What a user meets when no document is open; its button column comes
    // with the editor's menus.
    (void)window.welcome_panel_create(-1);
    for (int i = 2; i < argc; ++i) {
        const std::u16string path = pf_utf16_string(argv[i]);
        const int result = window.open_path_w(path.c_str(), DOCUMENT_OPEN_ORDINARY);
        log_line("opened " + std::to_string(result) + " " + argv[i]);
    }
    window.welcome_panel_update();
    window.layout();
    window.ready = true;
    (void)window.timer_set(20, k_watch_timer);
    log_line("ready");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
