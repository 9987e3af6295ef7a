// The client's main window with a mailbox "Home" whose Inbox holds the
// message files given (LOG FILE...), in the data folder the environment
// names, for "Edit" (Ctrl+E) on the message list. It logs, whenever it
// changed:
//   "place row0 X Y"     the middle of the first row's subject line,
//   "subject 0 TEXT"     the first message's subject as the list has it,
//   "current N"          the current message (-1 none),
// and "ready" once shown. When the editor's "Edit Message" window runs it
// logs "editor TITLE" (its application name) and "place edit X Y" (the
// middle of its editbox), "editor saved" once the user saved in it, and
// "editor closed SAVED" (1 when the user saved) once it is gone.

#include "client/client_images.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "client/message_commands.h"
#include "client/message_edit.h"
#include "client/product_info.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_globals.h"
#include "files/io/kx_file_info.h"
#include "folvane/document_text.h"
#include "folvane/folvane_window.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <sstream>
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

FolvaneWindow* g_editor = nullptr;

class EditMainWindow : public ostrel::MainWindow {
public:
    std::string place_logged, subject_logged, current_logged, edit_logged, saved_logged;

    void on_timer(int32_t id) override
    {
        ostrel::MainWindow::on_timer(id);
        if (id == int32_t(ostrel::MAIN_TIMER_ID))
            state_log();
    }

    void state_log()
    {
        if (FolvaneEditbox* box = g_editor ? g_editor->current_editbox_get() : nullptr;
            box && g_editor->hwnd && pf_is_window_visible(g_editor->hwnd)) {
            const Rect r = box->outer_rect();
            const Point p = screen_of(*box, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            logged(edit_logged, "place edit " + std::to_string(p.x) + " " + std::to_string(p.y));
            if (g_editor->flags & FolvaneWindow::SAVED)
                logged(saved_logged, "editor saved");
        }
        ostrel::MailboxPane* pane = mailbox_pane.get();
        ostrel::MailboxControl* f = pane ? pane->folder : nullptr;
        if (!f || !f->store || f->store->summaries.count == 0)
            return;
        logged(subject_logged, "subject 0 " + pf_utf8_string(u16_of_wide(f->store->summaries.at(0)->subject_text())));
        logged(current_logged, "current " + std::to_string(pane->current_index()));
        ostrel::FolderListViewer& list = pane->list;
        if (list.count() == 0)
            return;
        const Rect e = list.entry_rect_get(0);
        const Point a = screen_of(list, Point(e.left, e.top)), b = screen_of(list, Point(e.right, e.bottom));
        logged(place_logged, "place row0 " + std::to_string((a.x + b.x) / 2) + " " +
                                 std::to_string(a.y + list.line_height_get() * 3 / 2));
    }
};

// The editor as the client runs it (modally over the main window); the
// main window's timer places its editbox in the log while it runs.
void editor_run(FolvaneWindow& w)
{
    log_line("editor " + pf_utf8_string(u16_of_wide(w.application_name)));
    WindowBase* owner = ostrel::MailboxPane::active ? ostrel::MailboxPane::active->host : nullptr;
    g_editor = &w;
    (void)w.modal_run(owner);
    g_editor = nullptr;
    log_line(std::string("editor closed ") + ((w.flags & FolvaneWindow::SAVED) ? "1" : "0"));
}

int app_main(int argc, char** argv)
{
    ostrel::program_product_info_install();
    globals_init();
    if (!x11_program::start(argc >= 2, "message_edit_walk: usage: message_edit_walk LOG FILE..."))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    ostrel::client_icon_resources_assign();
    ostrel::mailbox_pane_install();
    ostrel::message_commands_install();
    (void)ostrel::message_edit_run_set(editor_run);
    ostrel::EmailClient& c = ostrel::email_client();
    ostrel::Mailbox* home = c.mailbox_add_by_name(String::from_cstr("Home"));
    const String folder = ostrel::client_data_path("Home");
    (void)create_folders(folder.data);
    home->folder_set(folder);
    home->stock_folders_add();
    home->email = String::from_cstr("someone@example.test");
    auto* window = new EditMainWindow;
    main_window_set(window);
    if (!window->create())
        return 3;
    ostrel::MailboxControl* inbox = home->folders.at(ostrel::FOLDER_KIND_INBOX);
    if (!inbox->store)
        return 4;
    for (int i = 2; i < argc; ++i) {
        const std::string raw = file_text(argv[i]);
        String text;
        text.set(raw.data(), int(raw.size()));
        if (inbox->store->message_add(text, 0, nullptr, nullptr, 0) != ostrel::STORE_OK)
            return 5;
    }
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

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
