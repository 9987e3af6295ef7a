// The client's windows as the display cases of client_items_test drive
// them; the first argument names the window, the second the log file.
//
// "main LOG FILE...": the client's main window ("[N] Ostrel") in the data
// folder the environment names, with a mailbox "Home" whose Inbox holds
// the message files given, unread, shown in the pane. It logs, once shown
// and again on each main timer step whenever a state changed:
//   "labels A;B;..."        the mailbox's branch label and its folders';
//   "current N"             the summary index in the preview (-1 none);
//   "menubar OPEN HOT"      whether a menu of the bar is open (1 or 0) and
//                           the highlighted title's index (-1 none);
//   "row R I T B L Rt H U"  each list row: its summary index, its screen
//                           rectangle (top, bottom, left, right), the
//                           list's line height and 1 when it is unread;
//   "date R TEXT"           the date text the row shows (UTF-8);
//   "place rowR X Y"        the middle of the row's subject line;
//   "place readR X Y"       the middle of the row's read mark;
// then "ready" once; and whenever the menu bar prepares a menu that holds
// the message commands, "menu ID=0|1 ..." (1 enabled) for Reply, Delete,
// Move, Recompose and Forward; each time an option of an open menu becomes
// hot, "hot ID" and "place cID X Y" for each option; when a move's folder chooser is
// up, "place spam X Y" (its Spam branch), "place ok X Y" and "chooser".
//
// "viewer LOG MESSAGE": the View Email window at 800 x 560 showing the
// message file. Once shown it logs "rect TAG L T R B" (screen rectangles:
// "view" the HTML view's inside, "subject" the subject's value, "size" the
// size label, "trust" the trust button, "tabN" each tab), "words W|W|..."
// (the HTML view's first line's words, left to right as they stand) and
// "ready"; then, whenever they change, "zoom Z" (two decimals) and
// "scroll Y".
//
// "seed LOG [START]": no window; a user's settings in the data folder the
// environment names, as the client saves them: client.dat listing the
// mailbox "Home" (its folder and settings beside it) and, given START, the
// Open Email File dialog's last folder. Logs "seeded" and ends with 0.
//
// "seed-two LOG": the same with Home's user folder "Archive", and a second
// mailbox "Work" whose Inbox holds two unread messages, "Quarterly report"
// and "Lunch on Friday".
//
// "folders MAILBOX.DAT": no display; prints the user folders' names that
// the mailbox's settings list ("FolderNames"), joined by commas, and ends
// with 0 (1 when the file cannot be read).
//
// "seed-empty LOG": no window; the settings of a user who has run the
// client before and made no mailbox: client.dat without mailboxes. Logs
// "seeded" and ends with 0.
//
// "compose LOG": an empty compose window ("New Message"); once shown it
// logs "place body X Y" and "ready", then "body TEXT" whenever the text
// body changed. It ends with the window: 0 when a message was handed over,
// else 1.

#include "client/client_images.h"
#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/client_compose_window.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/folder_view/folder_rows.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "client/message_commands.h"
#include "client/message_move.h"
#include "client/product_info.h"
#include "client/store/message_store.h"
#include "client/viewer/view_email_window.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_tree_choice_window.h"
#include "core/runtime/kx_globals.h"
#include "files/store/kx_globfile.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx;
using x11_program::log_line;

constexpr uint32_t k_state_timer = 77;

Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

std::string utf8_of(const char16_t* s, size_t n) { return pf_utf8_string(std::u16string(s, n)); }

std::string utf8_of(const String& wide) { return utf8_of(wide.data_w(), size_t(wide.length > 0 ? wide.length / 2 : 0)); }

void logged(std::string& last, const std::string& line)
{
    if (line == last)
        return;
    last = line;
    log_line(line);
}

std::string file_text(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string rect_line(const std::string& tag, const Control& c, const Rect& r)
{
    const Point a = screen_of(c, Point(r.left, r.top)), b = screen_of(c, Point(r.right, r.bottom));
    return "rect " + tag + " " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(b.x) + " " +
           std::to_string(b.y);
}

// ===== The main window =====

void place_log(const std::string& tag, Point p)
{
    std::string line = "place ";
    line.append(tag).append(" ").append(std::to_string(p.x)).append(" ").append(std::to_string(p.y));
    log_line(line);
}

// The move's folder chooser as the client runs it, its Spam branch and
// OK button placed in the log once it is up.
bool move_choose_logged(TreeChoiceWindow& window, const char* preselected)
{
    const WindowRef self(&window);
    window.prepare(nullptr, preselected, 0);
    if (!self.alive() || !window.hwnd)
        return false;
    messages_pump_no_input();
    if (TreeControlBranch* b = window.tree.branch_find("Home\\Spam")) {
        const Rect r = window.tree.label_rect_get(b);
        place_log("spam", screen_of(window.tree, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    }
    Rect ok;
    window.ok_button.inner_rect_screen_get(ok);
    place_log("ok", Point((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2));
    log_line("chooser");
    return window_run_ok(window) && self.alive();
}

class ItemsMainWindow : public ostrel::MainWindow {
public:
    std::string labels_logged, current_logged, rows_logged, menubar_logged;

    void on_timer(int32_t id) override
    {
        ostrel::MainWindow::on_timer(id);
        if (id == int32_t(ostrel::MAIN_TIMER_ID))
            state_log();
    }

    void menu_bar_menu_prepare(Menu* menu) override
    {
        ostrel::MainWindow::menu_bar_menu_prepare(menu);
        std::string line = "menu";
        bool any = false;
        for (int32_t id : {16411, 16416, 16463, 16493, 16412}) {
            const MenuOption* found = nullptr;
            for (int i = 0; menu && i < menu->count(); ++i)
                if (menu->at(i)->command_id == id)
                    found = menu->at(i);
            if (!found)
                continue;
            any = true;
            line.append(" ").append(std::to_string(id)).append((found->flags & MENU_DISABLED) ? "=0" : "=1");
        }
        if (any)
            log_line(line);
    }

    // The options of the open menus, placed each time one becomes hot.
    void menu_option_hover(WindowBase* w, MenuOption* option) override
    {
        ostrel::MainWindow::menu_option_hover(w, option);
        if (option)
            log_line("hot " + std::to_string(option->command_id));
        MenuWindow* top = w && WindowBase::is_valid(w) ? static_cast<MenuWindow*>(w)->root() : nullptr;
        for (MenuWindow* mw = top; mw && mw->hwnd; mw = mw->child)
            for (int i = 0; i < mw->menu->count(); ++i) {
                Rect r;
                if (mw->menu->at(i)->is_separator() || !mw->option_rect(i, r))
                    continue;
                Point c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                mw->point_client_to_screen(c);
                place_log(std::string("c").append(std::to_string(mw->menu->at(i)->command_id)), c);
            }
    }

    void state_log()
    {
        ostrel::EmailClient& c = ostrel::email_client();
        ostrel::Mailbox* home = c.mailbox_at(0);
        if (home && home->branch) {
            auto* own = static_cast<TreeControlBranch*>(home->branch);
            std::string labels = pf_utf8_string(own->name) + own->label_suffix;
            for (int i = 0; i < own->children_get().count(); ++i) {
                TreeControlBranch* b = own->children_get().at(i);
                labels.append(";").append(pf_utf8_string(b->name)).append(b->label_suffix);
            }
            logged(labels_logged, "labels " + labels);
        }
        logged(menubar_logged, std::string("menubar ") + (menu_bar_popup_open() ? "1 " : "0 ") +
                                   std::to_string(menu_bar_hot));
        ostrel::MailboxControl* f = mailbox_pane ? mailbox_pane->folder : nullptr;
        if (!f || !f->store)
            return;
        logged(current_logged, "current " + std::to_string(f->preview_index));
        ostrel::FolderListViewer& list = mailbox_pane->list;
        std::string rows;
        for (int r = 0; r < list.count(); ++r) {
            const int si = list.entries[size_t(r)].value;
            if (si < 0 || si >= f->store->summaries.count)
                continue;
            const Rect e = list.entry_rect_get(r);
            const Point a = screen_of(list, Point(e.left, e.top)), b = screen_of(list, Point(e.right, e.bottom));
            const int line = list.line_height_get();
            const std::string n = std::to_string(r);
            rows += "row " + n + " " + std::to_string(si) + " " + std::to_string(a.y) + " " + std::to_string(b.y) +
                    " " + std::to_string(a.x) + " " + std::to_string(b.x) + " " + std::to_string(line) +
                    ((f->store->summaries.at(si)->flags & ostrel::SUMMARY_READ) ? " 0\n" : " 1\n");
            rows += "date " + n + " " + utf8_of(ostrel::folder_list_row_date(*f->store->summaries.at(si))) + "\n";
            rows += "place row" + n + " " + std::to_string((a.x + b.x) / 2) + " " + std::to_string(a.y + line * 3 / 2) +
                    "\n";
            ostrel::SpotRect spots[ostrel::HOT_SPOT_COUNT];
            ostrel::folder_list_hot_spots(e.left, e.top, e.bottom - e.top + 1, spots);
            const ostrel::SpotRect& read = spots[int(ostrel::HotSpot::read)];
            const Point m = screen_of(list, Point((read.left + read.right) / 2, (read.top + read.bottom) / 2));
            rows += "place read" + n + " " + std::to_string(m.x) + " " + std::to_string(m.y) + "\n";
        }
        if (rows != rows_logged) {
            rows_logged = rows;
            for (size_t at = 0; at < rows.size();) {
                const size_t end = rows.find('\n', at);
                log_line(rows.substr(at, end - at));
                at = end + 1;
            }
        }
    }
};

int main_run(int argc, char** argv)
{
    message_windows_install();
    ostrel::client_icon_resources_assign();
    ostrel::mailbox_pane_install();
    ostrel::message_commands_install();
    ostrel::message_compose_install();
    (void)ostrel::move_choose_set(move_choose_logged);
    ostrel::EmailClient& c = ostrel::email_client();
    ostrel::Mailbox* home = c.mailbox_add_by_name(String::from_cstr("Home"));
    const String folder = ostrel::client_data_path("Home");
    (void)create_folders(folder.data);
    home->folder_set(folder);
    home->stock_folders_add();
    home->email = String::from_cstr("someone@example.test");
    auto* window = new ItemsMainWindow;
    main_window_set(window);
    if (!window->create())
        return 3;
    // The user marks messages read themselves: a previewed message is not
    // marked read after a while.
    if (ostrel::SettingValue* v = c.settings ? c.settings->find("MarkAsReadUsed") : nullptr)
        v->checked_set(false);
    ostrel::MailboxControl* inbox = home->folders.at(ostrel::FOLDER_KIND_INBOX);
    if (!inbox->store)
        return 4;
    for (int i = 3; i < argc; ++i) {
        const std::string raw = file_text(argv[i]);
        String text;
        text.set(raw.data(), int(raw.size()));
        if (inbox->store->message_add(text, 0, nullptr, nullptr, 0) != ostrel::STORE_OK)
            return 5;
    }
    // What a receive does: the lists are counted again and shown.
    window->labels_update(true);
    (void)window->folder_branch_select(*inbox);
    window->mailbox_pane->rows_update(false);
    window->shown_set(true);
    window->activate();
    window->rect_set(Rect(40, 40, 40 + 1000 - 1, 40 + 640 - 1));
    window->layout();
    messages_pump_no_input();
    window->state_log();
    log_line("ready");
    const int code = x11_program::run(*window);
    main_window_set(nullptr);
    delete window;
    return code;
}

// What the client finds on its next start: the mailbox "Home", saved.
int seed_run(int argc, char** argv)
{
    ostrel::EmailClient& c = ostrel::email_client();
    ostrel::Mailbox* home = c.mailbox_add_by_name(String::from_cstr("Home"));
    const String folder = ostrel::client_data_path("Home");
    (void)create_folders(folder.data);
    home->folder_set(folder);
    home->stock_folders_add();
    home->email = String::from_cstr("someone@example.test");
    if (std::string(argv[1]) == "seed-two") {
        String archive = String::from_cstr("Archive");
        ostrel::MailboxControl* a = home->folder_add(archive);
        if (!a || !create_folders(a->folder_absolute().data))
            return 4;
        ostrel::Mailbox* work = c.mailbox_add_by_name(String::from_cstr("Work"));
        const String work_folder = ostrel::client_data_path("Work");
        (void)create_folders(work_folder.data);
        work->folder_set(work_folder);
        work->stock_folders_add();
        work->email = String::from_cstr("worker@example.test");
        (void)work->mailbox_state_set(ostrel::MAILBOX_IDLE);
        ostrel::folder_stores_open();
        ostrel::MailboxControl* inbox = work->folders.at(ostrel::FOLDER_KIND_INBOX);
        if (!inbox->store)
            return 5;
        for (const char* subject : {"Quarterly report", "Lunch on Friday"}) {
            String text = String::from_format("From: Ann <ann@example.test>\r\nTo: worker@example.test\r\n"
                                              "Subject: %s\r\nDate: Fri, 18 Dec 2026 09:00:00 +0000\r\n\r\n"
                                              "About %s.\r\n",
                                              subject, subject);
            if (inbox->store->message_add(text, 0, nullptr, nullptr, 0) != ostrel::STORE_OK)
                return 5;
        }
    } else if (argc >= 4) {
        ostrel::client_dat().values.open_email_fp = String::from_cstr(argv[3]);
    }
    if (!ostrel::client_settings_exchange(false, 0))
        return 3;
    log_line("seeded");
    return 0;
}

// What the client finds after a start that made nothing: client.dat alone.
int seed_empty_run()
{
    (void)create_folders(ostrel::client_data_folder().data);
    if (!ostrel::client_settings_exchange(false, 0))
        return 3;
    log_line("seeded");
    return 0;
}

// ===== The View Email window =====

class ItemsViewWindow : public ostrel::ViewEmailWindow {
public:
    std::string zoom_logged, scroll_logged;

    void on_timer(int32_t id) override
    {
        if (id != int32_t(k_state_timer)) {
            ostrel::ViewEmailWindow::on_timer(id);
            return;
        }
        state_log();
    }

    void state_log()
    {
        ostrel::RoveVavaControl& v = view.html_view;
        char zoom[32];
        std::snprintf(zoom, sizeof zoom, "zoom %.2f", v.host().view().zoom());
        logged(zoom_logged, zoom);
        logged(scroll_logged, "scroll " + std::to_string(v.scroll_y()));
    }

    void places()
    {
        log_line(rect_line("view", view.html_view, view.html_view.inner_rect()));
        log_line(rect_line("subject", view.values[4], view.values[4].outer_rect()));
        log_line(rect_line("size", view.size_label, view.size_label.outer_rect()));
        if (view.trust_button.is_visible())
            log_line(rect_line("trust", view.trust_button, view.trust_button.outer_rect()));
        for (int i = 0; i < view.drawer.folder_count_get(); i++)
            log_line(rect_line("tab" + std::to_string(i), view.drawer, view.drawer.folder_at(i)->tab_rect));
    }

    // The first line's words as they stand, left to right.
    void words()
    {
        const HtmlLayoutMap& map = view.html_view.host().view().layout_map();
        if (map.lines.empty())
            return;
        const HtmlMapLine& first = map.lines.front();
        std::vector<const HtmlMapRun*> runs;
        for (int32_t i = first.first_run; i < first.first_run + first.run_count; ++i) {
            const HtmlMapRun& r = map.runs[size_t(i)];
            if (!r.space && r.count > 0)
                runs.push_back(&r);
        }
        std::sort(runs.begin(), runs.end(), [](const HtmlMapRun* a, const HtmlMapRun* b) { return a->x < b->x; });
        std::string line = "words ";
        for (size_t i = 0; i < runs.size(); ++i)
            line.append(i ? "|" : "").append(
                pf_utf8_string(map.text.substr(size_t(runs[i]->first), size_t(runs[i]->count))));
        log_line(line);
    }
};

int viewer_run(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string raw = file_text(argv[3]);
    ItemsViewWindow window;
    if (!window.prepare(nullptr))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.rect_set(Rect(60, 40, 60 + 800 - 1, 40 + 560 - 1));
    window.layout();
    String text;
    text.set(raw.data(), static_cast<int>(raw.size()));
    window.view.message_set(text);
    (void)window.view.html_view.wait_ready(10000);
    messages_pump_no_input();
    window.places();
    window.words();
    window.state_log();
    (void)window.timer_set(50, k_state_timer);
    log_line("ready");
    const int code = x11_program::run(window);
    window.view.window_detach();
    return code;
}

// ===== The compose window =====

class ItemsComposeWindow : public ostrel::ClientComposeWindow {
public:
    std::string body_logged;

    void on_timer(int32_t id) override
    {
        if (id != int32_t(k_state_timer)) {
            ostrel::ClientComposeWindow::on_timer(id);
            return;
        }
        logged(body_logged, "body " + pf_utf8_string(text_body.units_get()));
    }
};

int compose_run()
{
    message_windows_install();
    ItemsComposeWindow window;
    if (!window.window_setup(nullptr, "New Message"))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.from_set("Ann Example <ann@example.test>");
    window.shown_set(true);
    // The text body's case: the window opens on it.
    window.initial_view = 1;
    window.show_initial();
    window.layout();
    messages_pump_no_input();
    Rect r;
    window.text_body.inner_rect_screen_get(r);
    log_line("place body " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    (void)window.timer_set(50, k_state_timer);
    log_line("ready");
    (void)window.run();
    return window.result == 1 ? 0 : 1;
}

int folders_run(const char* path)
{
    GlobFile g;
    if (!g.open_record(path, true, 0))
        return 1;
    Vector<String, false> names;
    (void)g.exchange_string_vector("FolderNames", names);
    (void)g.close();
    for (int i = 0; i < names.count; ++i)
        std::printf("%s%s", i ? "," : "", names.at(i)->data ? names.at(i)->data : "");
    return 0;
}

int app_main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "folders")
        return folders_run(argv[2]);
    ostrel::program_product_info_install();
    globals_init();
    if (!x11_program::start(argc >= 3, "client_items: no X display, or no window and log file"))
        return 2;
    x11_program::log_path() = argv[2];
    controls_register();
    menu_window_install();
    const std::string which = argv[1];
    if (which == "main")
        return main_run(argc, argv);
    if (which == "viewer")
        return viewer_run(argc, argv);
    if (which == "compose")
        return compose_run();
    if (which == "seed" || which == "seed-two")
        return seed_run(argc, argv);
    if (which == "seed-empty")
        return seed_empty_run();
    return 2;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
