// The client's main window with its settings panes ("[0] Ostrel"), started
// in the data folder the environment names, its curse list preset to
// "free money" and "act now". Once shown it logs "place curses X Y" (the
// screen middle of the "Curses" branch, again whenever it moves) and
// "ready"; while the Curses pane
// is on show, "pane curses TEXT" (the list's text, lines joined by '|')
// and "place list X Y" (the list's middle) whenever they change; and
// "setting TEXT" (the "Curses" setting, lines joined by '|') whenever it
// changes.

#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/product_info.h"
#include "client/settings_panes.h"
#include "client/spam_lists.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_globals.h"
#include "core/string/kx_string.h"
#include "core/values/kx_var.h"
#include "system/process/kx_main_window.h"
#include "tests/x11/program_start.h"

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

void place(const std::string& tag, Point p)
{
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// Line breaks as '|', so a text fits one log line.
std::string joined(const String& s)
{
    std::string out;
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c == '\r')
            continue;
        out.push_back(c == '\n' ? '|' : c);
    }
    return out;
}

TreeControlBranch* branch_find(TreeControlBranch* b, const std::u16string& name)
{
    if (b->name == name)
        return b;
    for (int i = 0; i < b->children_get().count(); ++i)
        if (TreeControlBranch* found = branch_find(b->children_get().at(i), name))
            return found;
    return nullptr;
}

class PanesWindow : public ostrel::MainWindow {
public:
    std::string pane_logged = "\x01", setting_logged = "\x01", list_place_logged, branch_place_logged;

    void on_timer(int32_t id) override
    {
        ostrel::MainWindow::on_timer(id);
        if (id == int32_t(ostrel::MAIN_TIMER_ID))
            state_log();
    }

    // The branch's place as the window now stands (it moves once the
    // window manager has placed the window).
    void branch_places()
    {
        for (int i = 0; i < tree.main.count(); ++i)
            if (TreeControlBranch* b = branch_find(tree.main.at(i), u"Curses")) {
                const Rect r = tree.label_rect_get(b);
                const Point p = screen_of(tree, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                const std::string where = std::to_string(p.x) + " " + std::to_string(p.y);
                if (where != branch_place_logged) {
                    branch_place_logged = where;
                    place("curses", p);
                }
                return;
            }
    }

    void state_log()
    {
        branch_places();
        ostrel::ClientSettings* s = ostrel::email_client().settings;
        if (s) {
            const std::string now = joined(s->text("Curses"));
            if (now != setting_logged) {
                setting_logged = now;
                log_line("setting " + now);
            }
        }
        ostrel::SettingsPane* pane = curses_pane.get();
        if (!pane || settings_pane_shown != pane || !pane->is_visible())
            return;
        ostrel::SettingEdit* list = pane->edit_of("Curses");
        if (!list || !list->is_visible())
            return;
        const Rect r = list->outer_rect();
        const Point mid = screen_of(*list, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        const std::string where = std::to_string(mid.x) + " " + std::to_string(mid.y);
        if (where != list_place_logged) {
            list_place_logged = where;
            place("list", mid);
        }
        Var v;
        list->value_get(v);
        const std::string text = joined(v.as_string());
        if (text != pane_logged) {
            pane_logged = text;
            log_line("pane curses " + text);
        }
    }
};

int app_main(int argc, char** argv)
{
    ostrel::program_product_info_install();
    globals_init();
    if (!x11_program::start(argc >= 2, "settings_panes: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    ostrel::spam_lists_install();
    ostrel::client_icon_resources_assign();
    auto* window = new PanesWindow;
    main_window_set(window);
    if (!window->create())
        return 3;
    if (ostrel::ClientSettings* s = ostrel::email_client().settings)
        s->find("Curses")->text_set(String::from_cstr("free money\r\nact now"));
    window->shown_set(true);
    window->activate();
    window->branch_places();
    log_line("ready");
    const int code = x11_program::run(*window);
    main_window_set(nullptr);
    delete window;
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
