// A program showing a mailbox's Inbox in the mailbox pane with the message
// commands installed ("Message Commands Test"): the mailbox is made in the
// folder the second argument names, and the Inbox gets the messages of the
// remaining arguments, unread. Once shown it logs "place rowN X Y" (the
// screen middle of each row) and "ready"; while a context menu is open,
// "hot N" and "place cN X Y" for each of its options each time one becomes hot; after
// a command changed the read marks, "unread N" (the Inbox's unread count).

#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_commands.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "core/string/kx_string.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace kx;
using ostrel::MailboxPane;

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

class PaneWindow : public WindowBase {
public:
    MailboxPane pane;

    void layout() override
    {
        WindowBase::layout();
        if (hwnd)
            pane.rect_set(Rect(0, 0, client_width() - 1, client_height() - 1));
    }
    void menu_option_hover(WindowBase* w, MenuOption* option) override
    {
        WindowBase::menu_option_hover(w, option);
        if (option)
            log_line("hot " + std::to_string(option->command_id));
        MenuWindow* top = w && WindowBase::is_valid(w) ? static_cast<MenuWindow*>(w)->root() : nullptr;
        for (MenuWindow* mw = top; mw && mw->hwnd; mw = mw->child) {
            for (int i = 0; i < mw->menu->count(); ++i) {
                Rect r;
                if (mw->menu->at(i)->is_separator() || !mw->option_rect(i, r))
                    continue;
                Point c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                mw->point_client_to_screen(c);
                std::string tag = std::to_string(mw->menu->at(i)->command_id);
                tag.insert(tag.begin(), 'c');
                place(tag, c);
            }
        }
    }
    void places()
    {
        for (int r = 0; r < pane.list.count(); ++r) {
            const Rect e = pane.list.entry_rect_get(r);
            place(std::string("row").append(std::to_string(r)), screen_of(pane.list, Point((e.left + e.right) / 2, (e.top + e.bottom) / 2)));
        }
    }
};

void label_logged(ostrel::MailboxControl& folder) { log_line("unread " + std::to_string(folder.unread_count())); }

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "message_commands: no X display, or no log file and folder"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    ostrel::EmailClient& c = ostrel::email_client();
    c.running = 1;
    ostrel::Mailbox* box = c.mailbox_add_by_name(String::from_cstr("Test"));
    box->folder_set(String::from_cstr(argv[2]));
    box->stock_folders_add();
    (void)box->mailbox_state_set(ostrel::MAILBOX_IDLE);
    ostrel::folder_stores_open();
    ostrel::MailboxControl* inbox = box->folders.at(ostrel::FOLDER_KIND_INBOX);
    if (!inbox->store)
        return 4;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string raw = ss.str();
        String text;
        text.set(raw.data(), int(raw.size()));
        if (inbox->store->message_add(text, 0, nullptr, nullptr, 0) != ostrel::STORE_OK)
            return 5;
    }
    ostrel::message_commands_install();
    ostrel::MessageCommandUi ui;
    ui.label_update = label_logged;
    (void)ostrel::message_command_ui_set(ui);
    PaneWindow window;
    if (!x11_program::main_window_make(window, u"Message Commands Test", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE))
        return 3;
    window.pane.attach(&window);
    window.pane.folder_show(inbox);
    window.rect_set(Rect(60, 60, 60 + 900 - 1, 60 + 560 - 1));
    window.layout();
    window.places();
    log_line("ready");
    const int code = x11_program::run(window);
    window.pane.preview.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
