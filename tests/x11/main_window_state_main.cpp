// The client's main window ("[0] Ostrel") in the data folder the
// environment names, as the program starts it: its mailboxes come from the
// saved settings, and closing it saves them with the window's state. With
// "seed" after the log file, a first start is given two mailboxes before
// the start-up: "郵便" and "Private" (locked at start-up, password
// "Secret"). Once shown, and again on each main timer step whenever a
// state changed, it logs (UTF-8):
//   "selected NAME"          the selected branch's name;
//   "pane WHAT"              what the right side shows: "folder MAILBOX/FOLDER",
//                            "overview", "settings", "contacts" (the address
//                            book's pane) or "caption TEXT";
//   "mailboxes A|B"          each mailbox branch: name, label, "open" or "closed";
//   "inboxes A|B"            the sidebar's inbox buttons' texts;
//   "toolbar shown|hidden"   the main toolbar;
//   "place TAG X Y"          the screen middle of each branch shown in the
//                            tree ("branch:PATH", names joined by '/') and
//                            of each sidebar button ("sidebar:TEXT"),
//                            blanks in tags as '_';
// then "ready" once.

#include "client/client_images.h"
#include "client/contacts/contact_list_pane.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/folder_view/client_bars.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/mailboxes_overview.h"
#include "client/settings_panes.h"
#include "client/main_window.h"
#include "client/product_info.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_globals.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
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

std::string utf8_of(const std::u16string& s)
{
    String out;
    (void)wide_to_multibyte(s.c_str(), int(s.size()), out, CP_UTF8_CODEPAGE, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

std::string tag_of(std::string s)
{
    for (char& c : s)
        if (c == ' ')
            c = '_';
    return s;
}

class StateWindow : public ostrel::MainWindow {
public:
    std::string selected_logged, pane_logged, mailboxes_logged, inboxes_logged, toolbar_logged, places_logged;

    void on_timer(int32_t id) override
    {
        ostrel::MainWindow::on_timer(id);
        if (id == int32_t(ostrel::MAIN_TIMER_ID))
            state_log();
    }

    void logged(std::string& last, const std::string& line)
    {
        if (line == last)
            return;
        last = line;
        log_line(line);
    }

    // The branches shown in the tree: every branch whose parents are open.
    void branch_places(TreeControlBranch* b, const std::string& parent_path, std::string& out)
    {
        const std::string path = parent_path.empty() ? utf8_of(b->name) : parent_path + "/" + utf8_of(b->name);
        const Rect r = tree.label_rect_get(b);
        const Rect area = tree.outer_rect();
        if (r.right > r.left && r.bottom > r.top && r.top >= area.top && r.bottom <= area.bottom) {
            const Point p = screen_of(tree, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            out += "place branch:" + tag_of(path) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        if (!b->is_unfurled())
            return;
        for (int i = 0; i < b->children_get().count(); ++i)
            branch_places(b->children_get().at(i), path, out);
    }

    void state_log()
    {
        if (TreeControlBranch* b = tree.selected_get())
            logged(selected_logged, "selected " + utf8_of(b->name));
        std::string pane_line = "pane ";
        if (ostrel::MailboxControl* f = mailbox_pane->folder)
            pane_line += "folder " + text_of(f->mailbox->name) + "/" + text_of(f->name);
        else if (overview && overview->is_visible())
            pane_line += "overview";
        else if (settings_pane_shown)
            pane_line += "settings";
        else if (contacts_pane && contacts_pane->is_visible())
            pane_line += "contacts";
        else if (pane.is_visible()) {
            String caption;
            pane.text_get(caption);
            pane_line += "caption " + text_of(caption);
        }
        logged(pane_logged, pane_line);
        std::string boxes;
        TreeControlBranch* mailboxes = tree.branch_find("Mailboxes");
        for (int i = 0; mailboxes && i < mailboxes->children_get().count(); ++i) {
            TreeControlBranch* m = mailboxes->children_get().at(i);
            boxes += (i ? "|" : "") + utf8_of(m->name) + m->label_suffix + (m->is_unfurled() ? " open" : " closed");
        }
        logged(mailboxes_logged, "mailboxes " + boxes);
        ostrel::ClientBars& bars = mailbox_pane->bars;
        std::string inboxes;
        for (int i = 0; i < bars.inbox_buttons.count; ++i) {
            String w;
            (*bars.inbox_buttons.at(i))->text_get_wide(w);
            inboxes += (i ? "|" : "") + utf8_of(std::u16string(w.data_w(), size_t(w.length / 2)));
        }
        logged(inboxes_logged, "inboxes " + inboxes);
        logged(toolbar_logged, std::string("toolbar ") + (toolbar_shown && toolbar.opened_get() ? "shown" : "hidden"));
        std::string places;
        for (int i = 0; i < tree.main.count(); ++i)
            branch_places(tree.main.at(i), "", places);
        for (int i = 0; i < bars.sidebar.items.count; ++i) {
            Control* c = bars.sidebar.items.at(i)->control;
            auto* b = dynamic_cast<ButtonControl*>(c);
            if (!b || !b->is_visible())
                continue;
            String w;
            b->text_get_wide(w);
            const Rect r = b->outer_rect();
            if (w.length <= 0 || r.bottom <= r.top || r.bottom > sidebar_pane.outer_rect().bottom)
                continue;
            const Point p = screen_of(*b, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            places += "place sidebar:" + tag_of(utf8_of(std::u16string(w.data_w(), size_t(w.length / 2)))) + " " +
                      std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        if (places != places_logged) {
            places_logged = places;
            for (size_t at = 0; at < places.size();) {
                const size_t end = places.find('\n', at);
                log_line(places.substr(at, end - at));
                at = end + 1;
            }
        }
    }
};

// A first start's mailboxes, in the data folder: what a user had made
// before.
void mailboxes_seed()
{
    ostrel::EmailClient& c = ostrel::email_client();
    for (const char* name : {"郵便", "Private"}) {
        ostrel::Mailbox* m = c.mailbox_add_by_name(String::from_cstr(name));
        const String folder = ostrel::client_data_path(name);
        (void)create_folders(folder.data);
        m->folder_set(folder);
        m->stock_folders_add();
        m->email = String::from_cstr("someone@example.test");
        if (std::string(name) == "Private") {
            m->mailbox_password = String::from_cstr("Secret");
            m->lock_at_startup = 1;
        }
    }
}

int app_main(int argc, char** argv)
{
    ostrel::program_product_info_install();
    globals_init();
    if (!x11_program::start(argc >= 2, "main_window_state: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    ostrel::client_icon_resources_assign();
    if (argc >= 3 && std::string(argv[2]) == "seed")
        mailboxes_seed();
    auto* window = new StateWindow;
    main_window_set(window);
    if (!window->create())
        return 3;
    window->shown_set(true);
    window->activate();
    // The layouts the showing posted run before the places are logged:
    // "ready" comes with each branch where a click will find it.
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
