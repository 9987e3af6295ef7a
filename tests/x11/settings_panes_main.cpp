// The client's main window with its settings panes ("[0] Ostrel"), started
// in the data folder the environment names, its curse list preset to
// "free money" and "act now". Once shown it logs "place curses X Y" (the
// screen middle of the "Curses" branch, again whenever it moves) and
// "ready"; while the Curses pane
// is on show, "pane curses TEXT" (the list's text, lines joined by '|')
// and "place list X Y" (the list's middle) whenever they change; and
// "setting TEXT" (the "Curses" setting, lines joined by '|') whenever it
// changes.
//
// The settings pages as well: "place settings|spam|test|clauses X Y"
// (their branches; two clauses are preset); while the "Settings" drawer shows, "place folder-N X Y" (each
// folder's caption), "folder N" (the open one) and, while "Folder Viewer"
// is open, "place markasread|dateformat X Y" (the fields); "setting KEY
// TEXT" for "MarkAsRead" and "FormatDate" whenever they change; while the
// "Spam" pane shows, "place checkspam X Y" and "spam rows ENABLED" (1 while
// the first penalty row's box and field are enabled, else 0); while the
// tester shows, "place tester|loaddefault|testscript|testspam X Y" and "tester
// default 1|0" (whether its field holds the sample message). The incoming
// script is preset to mark the message read.

#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/product_info.h"
#include "client/script_test.h"
#include "client/spam_clauses.h"
#include "client/settings_panes.h"
#include "controls/pages/kx_bar_drawer.h"
#include "client/spam_lists.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_globals.h"
#include "core/string/kx_string.h"
#include "core/values/kx_var.h"
#include "system/process/kx_main_window.h"
#include "tests/x11/program_start.h"

#include <map>
#include <string>
#include <utility>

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

// Logs a line once, and again whenever it changes.
struct Logged {
    std::map<std::string, std::string> last;
    void put(const std::string& tag, const std::string& line)
    {
        auto it = last.find(tag);
        if (it != last.end() && it->second == line)
            return;
        last[tag] = line;
        log_line(line);
    }
    void place_at(const std::string& tag, Point p)
    {
        std::string line = "place ";
        line += tag;
        line += ' ';
        line += std::to_string(p.x);
        line += ' ';
        line += std::to_string(p.y);
        put("place " + tag, line);
    }
    void place_of(const std::string& tag, const Control& c)
    {
        const Rect r = c.outer_rect();
        place_at(tag, screen_of(c, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    }
    void value(const char* tag, const std::string& v)
    {
        std::string line = tag;
        line += ' ';
        line += v;
        put(tag, line);
    }
};

class PanesWindow : public ostrel::MainWindow {
public:
    std::string pane_logged = "\x01", setting_logged = "\x01", list_place_logged, branch_place_logged;
    Logged logged;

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

    void pages_log()
    {
        for (const auto& [tag, name] : {std::pair<const char*, const char16_t*>{"settings", u"Settings"},
                                        {"spam", u"Spam"},
                                        {"test", u"Test"},
                                        {"clauses", u"Clauses"}})
            for (int i = 0; i < tree.main.count(); ++i)
                if (TreeControlBranch* b = branch_find(tree.main.at(i), name)) {
                    const Rect r = tree.label_rect_get(b);
                    const Point p = screen_of(tree, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                    logged.place_at(tag, p);
                    break;
                }
        if (ostrel::ClientSettings* s = ostrel::email_client().settings)
            for (const char* key : {"MarkAsRead", "FormatDate"})
                logged.value(key == std::string("MarkAsRead") ? "setting MarkAsRead" : "setting FormatDate",
                             joined(s->text(key)));
        ostrel::SettingsPane* shown = settings_pane_shown;
        if (!shown || !shown->is_visible())
            return;
        if (shown == settings_drawer_pane.get() && shown->drawer) {
            BarDrawer& d = *shown->drawer;
            // Each caption's middle along the strip.
            const int y = (d.strip_rect.top + d.strip_rect.bottom) / 2;
            for (int i = 0; i < d.folder_count_get(); ++i) {
                int first = -1, last = -1;
                for (int x = d.strip_rect.left; x <= d.strip_rect.right; ++x)
                    if (d.folder_at_point(Point(x, y)) == i) {
                        if (first < 0)
                            first = x;
                        last = x;
                    }
                if (first < 0)
                    continue;
                const Point p = screen_of(d, Point((first + last) / 2, y));
                logged.place_at("folder-" + std::to_string(i), p);
            }
            logged.value("folder", std::to_string(d.folder_get()));
            if (d.folder_get() == 2) {
                if (ostrel::SettingChoice* c = shown->choice_of("MarkAsRead"); c && c->is_visible())
                    logged.place_of("markasread", *c);
                if (ostrel::SettingChoice* c = shown->choice_of("FormatDate"); c && c->is_visible())
                    logged.place_of("dateformat", *c);
            }
        } else if (shown == spam_pane.get()) {
            if (ostrel::SettingCheck* c = shown->check_of("CheckSpam"))
                logged.place_of("checkspam", *c);
            const Control* box = shown->check_of("PenalizeBadDate");
            const Control* field = shown->edit_of("BadDatePenalty");
            const bool on = box && field && !box->flag_test(CONTROL_DISABLED) && !field->flag_test(CONTROL_DISABLED);
            logged.value("spam rows", on ? "1" : "0");
        } else if (shown == script_test_pane.get()) {
            ostrel::SettingEdit* e = shown->edit_of("ScriptTest");
            if (e)
                logged.place_of("tester", *e);
            for (const auto& c : shown->owned)
                if (auto* b = dynamic_cast<ButtonControl*>(c.get()); b && b->command == 16581)
                    logged.place_of("loaddefault", *b);
                else if (b && b->command == 16568)
                    logged.place_of("testscript", *b);
                else if (b && b->command == 16578)
                    logged.place_of("testspam", *b);
            if (e) {
                Var v;
                e->value_get(v);
                const bool sample = joined(v.as_string()) == joined(String::from_cstr(ostrel::SCRIPT_TEST_DEFAULT));
                logged.value("tester default", sample ? "1" : "0");
            }
        }
    }

    void state_log()
    {
        pages_log();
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
    ostrel::settings_pages_install();
    ostrel::script_test_install();
    ostrel::client_icon_resources_assign();
    auto* window = new PanesWindow;
    main_window_set(window);
    if (!window->create())
        return 3;
    // The client's commands (the tester's buttons among them) are taken
    // once the start-up has finished.
    ostrel::email_client().running = 1;
    if (ostrel::ClientSettings* s = ostrel::email_client().settings)
    {
        s->find("Curses")->text_set(String::from_cstr("free money\r\nact now"));
        // A non-Latin text on the App page: Japanese, Arabic and an emoji.
        s->find("PhishAddress")
            ->text_set(String::from_cstr("\xE5\xA0\xB1\xE5\x91\x8A \xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 "
                                         "\xF0\x9F\x93\xA7 phish@example.jp"));
        s->find("IncomingScript")->text_set(String::from_cstr("[[let Read = TRUE]]"));
        // Two clauses of the user's, one with a non-Latin text.
        SpamClause viagra;
        viagra.where = 4;
        viagra.how = 2;
        viagra.text = String::from_cstr("viagra");
        viagra.score = 150;
        (void)ostrel::spam_clause_table().add(viagra, s);
        SpamClause lottery = viagra;
        lottery.where = 1;
        lottery.text = String::from_cstr("\xE5\xBD\xA9\xE7\xA5\xA8 \xD9\x8A\xD8\xA7\xD9\x86\xD8\xB5\xD9\x8A\xD8\xA8");
        lottery.score = -20;
        (void)ostrel::spam_clause_table().add(lottery, s);
    }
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
