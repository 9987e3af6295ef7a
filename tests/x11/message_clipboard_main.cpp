// A program showing a mailbox's Inbox in the mailbox pane with the message
// commands installed ("Message Clipboard Test"), for copying and pasting
// messages through the clipboard with Ctrl+C and Ctrl+V. The mailbox is
// made in the folder the second argument names, with its message files
// encrypted; the Inbox gets the messages of the remaining arguments. Once
// shown it logs "place rowN X Y" (the screen middle of each row) and
// "ready"; each box the commands show is logged as "box TITLE: TEXT"
// instead of opening, and each change of the Inbox's list as "count N".
// With MESSAGE_CLIPBOARD_DROP naming a file, that file is dropped on the
// Inbox with the right button a moment after "ready" (the drop choice menu
// opens at the pointer), and "dropped" is logged once the drop ended.

#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_clipboard.h"
#include "client/message_commands.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "core/string/kx_string.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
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

constexpr uint32_t k_drop_timer = 7301;

class PaneWindow : public WindowBase {
public:
    MailboxPane pane;
    std::string drop;

    void on_timer(int32_t id) override
    {
        if (id != int32_t(k_drop_timer)) {
            WindowBase::on_timer(id);
            return;
        }
        (void)timer_kill(k_drop_timer);
        Vector<String> files;
        files.add(String::from_cstr(drop.c_str()));
        ostrel::DropInfo info;
        info.right_button = true;
        (void)ostrel::files_drop(*pane.folder, files, info);
        log_line("dropped");
    }

    void layout() override
    {
        WindowBase::layout();
        if (hwnd)
            pane.rect_set(Rect(0, 0, client_width() - 1, client_height() - 1));
    }
    void places()
    {
        for (int r = 0; r < pane.list.count(); ++r) {
            const Rect e = pane.list.entry_rect_get(r);
            const Point p = screen_of(pane.list, Point((e.left + e.right) / 2, (e.top + e.bottom) / 2));
            log_line("place row" + std::to_string(r) + " " + std::to_string(p.x) + " " + std::to_string(p.y));
        }
    }
};

void box_logged(const char* title, const char* text, const char*)
{
    log_line(std::string("box ") + (title ? title : "") + ": " + (text ? text : ""));
}

void (*g_previous_changed)(ostrel::MailboxControl&) = nullptr;

void changed_logged(ostrel::MailboxControl& folder)
{
    if (g_previous_changed)
        g_previous_changed(folder);
    log_line("count " + std::to_string(folder.message_count()));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "message_clipboard: no X display, or no log file and folder"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    ostrel::EmailClient& c = ostrel::email_client();
    c.running = 1;
    ostrel::Mailbox* box = c.mailbox_add_by_name(String::from_cstr("Test"));
    box->folder_set(String::from_cstr(argv[2]));
    box->stock_folders_add();
    box->ek = 0x2F6A91C3;
    box->use_encryption = 1;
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
    ui.box = box_logged;
    (void)ostrel::message_command_ui_set(ui);
    ostrel::DeleteUi del = ostrel::delete_ui();
    del.box = box_logged;
    g_previous_changed = del.folder_changed;
    del.folder_changed = changed_logged;
    (void)ostrel::delete_ui_set(del);
    PaneWindow window;
    if (!x11_program::main_window_make(window, u"Message Clipboard Test", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE))
        return 3;
    window.pane.attach(&window);
    window.pane.folder_show(inbox);
    window.rect_set(Rect(60, 60, 60 + 900 - 1, 60 + 560 - 1));
    window.layout();
    window.places();
    log_line("ready");
    if (const char* drop = std::getenv("MESSAGE_CLIPBOARD_DROP")) {
        window.drop = drop;
        (void)window.timer_set(300, k_drop_timer);
    }
    const int code = x11_program::run(window);
    window.pane.preview.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
