// The client's main window ("[3] Ostrel") with two mailboxes, "Home"
// (3 unread in its Inbox, 2 in its Outbox) and "Work", started in the data
// folder the environment names with "Settings" selected. Once shown it logs
// "place mailboxes X Y" (the screen middle of the "Mailboxes" branch, again
// whenever it moves) and "ready"; while the overview is on show, "overview
// CAPTION|CAPTION" (its buttons' captions) and "place button N X Y" (button
// N's middle) whenever they change; and "selected NAME" (the selected
// branch's name) whenever the selection changes. OVERVIEW_MAILBOXES names
// other mailboxes.

#include "client/client_images.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailboxes_overview.h"
#include "client/main_window.h"
#include "client/navigation_tree.h"
#include "client/product_info.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_globals.h"
#include "core/string/kx_string.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <cstdlib>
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

std::string utf8_of(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 128 ? char(c) : '?');
    return out;
}

// Home's Inbox holds 3 unread messages and its Outbox 2.
ostrel::FolderCounts fake_counts(const ostrel::MailboxControl& f)
{
    ostrel::FolderCounts n;
    if (f.mailbox && f.mailbox->name.equals(String::from_cstr("Home"))) {
        if (f.kind == ostrel::FOLDER_KIND_INBOX && !f.parent)
            n.unread = n.total = 3;
        else if (f.kind == ostrel::FOLDER_KIND_OUTBOX)
            n.total = 2;
    }
    return n;
}

class OverviewWindow : public ostrel::MainWindow {
public:
    std::string branch_logged, overview_logged, buttons_logged, selected_logged;

    void on_timer(int32_t id) override
    {
        ostrel::MainWindow::on_timer(id);
        if (id == int32_t(ostrel::MAIN_TIMER_ID))
            state_log();
    }

    void state_log()
    {
        for (int i = 0; i < tree.main.count(); ++i)
            if (tree.main.at(i)->name == u"Mailboxes") {
                const Rect r = tree.label_rect_get(tree.main.at(i));
                const Point p = screen_of(tree, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                const std::string where = std::to_string(p.x) + " " + std::to_string(p.y);
                if (where != branch_logged) {
                    branch_logged = where;
                    log_line("place mailboxes " + where);
                }
            }
        if (TreeControlBranch* b = tree.selected_get()) {
            const std::string name = utf8_of(b->name);
            if (name != selected_logged) {
                selected_logged = name;
                log_line("selected " + name);
            }
        }
        if (!overview || !overview->is_visible())
            return;
        std::string captions, places;
        for (size_t i = 0; i < overview->buttons.size(); ++i) {
            const ostrel::OverviewButton& button = *overview->buttons[i];
            if (i > 0)
                captions += '|';
            if (button.caption.data)
                captions += button.caption.data;
            if (!button.is_visible())
                continue;
            const Rect r = button.outer_rect();
            const Point mid = screen_of(button, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            places += std::to_string(i) + " " + std::to_string(mid.x) + " " + std::to_string(mid.y) + ";";
        }
        if (captions != overview_logged) {
            overview_logged = captions;
            log_line("overview " + captions);
        }
        if (places != buttons_logged) {
            buttons_logged = places;
            for (size_t at = 0; at < places.size();) {
                const size_t end = places.find(';', at);
                log_line("place button" + places.substr(at, end - at));
                at = end + 1;
            }
        }
    }
};

int app_main(int argc, char** argv)
{
    ostrel::program_product_info_install();
    globals_init();
    if (!x11_program::start(argc >= 2, "mailboxes_overview: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    ostrel::client_icon_resources_assign();
    (void)ostrel::folder_counts_set(fake_counts);
    ostrel::EmailClient& c = ostrel::email_client();
    // OVERVIEW_MAILBOXES: other names, one per line (UTF-8), or a number
    // for that many mailboxes "Mailbox 1", "Mailbox 2", ... (the look).
    std::string names = "Home\nWork";
    if (const char* other = std::getenv("OVERVIEW_MAILBOXES")) {
        names = other;
        if (!names.empty() && names.find_first_not_of("0123456789") == std::string::npos) {
            const int n = std::stoi(names);
            names.clear();
            for (int i = 1; i <= n; ++i)
                names += "Mailbox " + std::to_string(i) + "\n";
        }
    }
    for (size_t at = 0; at < names.size();) {
        const size_t end = std::min(names.find('\n', at), names.size());
        if (end > at)
            c.mailbox_add_by_name(String::from_cstr(names.substr(at, end - at).c_str()))->stock_folders_add();
        at = end + 1;
    }
    auto* window = new OverviewWindow;
    main_window_set(window);
    if (!window->create())
        return 3;
    (void)window->tree.path_select("Settings", 0);
    window->shown_set(true);
    window->activate();
    // The layouts the showing posted run before the places are logged:
    // "ready" comes with the tree where a click will find it.
    for (int round = 0; round < 100 && messages_pump() > 0; ++round) {
    }
    window->state_log();
    log_line("ready");
    const int code = x11_program::run(*window);
    main_window_set(nullptr);
    delete window;
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
