// A program showing an empty client compose window ("New Message") with the From
// field filled, for the X11 case and the look script. Arguments: the log
// file and the file the sent message is written to. Once the window is up
// it logs "place <tag> <x> <y>" (the screen point in the middle of the To
// field, the Subject field, the text body and the Send button) and
// "ready"; when Send hands the message over it is written to the file and
// "handed <bytes>" is logged; the program ends with the window. A third
// argument "template" turns the window's template mode on and adds the
// place "insert_variable" (the body's "Insert Variable" button); "print"
// installs the popup menus and the dialog kit (the print windows, the print dialog and the Save
// dialog); "html" opens the window on its HTML body (the editor) and logs
// the place "editor" and, after each view switch, "view <folder>"; "print"
// also logs "opened <first entry>" for a popup menu, "shown <title>"
// once a dialog's loop reads the keys, then for the print dialog
// "printers <name>|<name>|... selected <index>" and for the Save dialog
// "place path <x> <y>" (its "Current filepath:" field). "attach" installs
// the dialog kit and logs "shown <title>" and the picker's "place path";
// after each attachment command (Add, Delete, Paste) it logs "attachments <count> <names|...>",
// "place row<N> <x> <y>" for each row and "place delete <x> <y>" and
// "place view <x> <y>" (the table's Delete and View buttons); a viewer View runs logs
// "place rotate <x> <y>" (its first Rotate Right button) and "viewer <kind>|..." (its
// pages' kinds), and once it has closed "viewed <bytes>|..." (each row's byte count); the To field remembers two recipients and
// "place add_to" is its Add Recipient button. "mime <file>" loads the
// message file into the window and opens View MIME once it is up;
// "saving" shows the saving compose window on its template instead;
// "resize <picture>" attaches the picture and asks to resize it; "paste"
// puts a small picture on the clipboard and pastes it as an attachment.

#include "client/compose/client_compose_window.h"
#include "client/compose/template_compose_window.h"
#include "client/viewer/attachment_viewer_window.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_file_picker.h"
#include "dialogs/kx_print_windows.h"
#include "dialogs/kx_prompt_windows.h"
#include "controls/combo/kx_combobox.h"
#include "window/kx_menu.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_main_window.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string g_out;

bool hand_over_to_file(ostrel::ComposeWindow&, String& mime, String& error)
{
    std::ofstream out(g_out, std::ios::binary | std::ios::trunc);
    out.write(mime.data ? mime.data : "", mime.length);
    out.close();
    if (!out) {
        error = String::from_cstr("The message file could not be written.");
        return false;
    }
    log_line("handed " + std::to_string(mime.length));
    return true;
}

std::string utf8_of(const std::u16string& u) { return kx::pf_utf8_string(u); }

// Logs the fields as they are when Send is asked for.
class LoggedComposeWindow : public ostrel::ClientComposeWindow {
public:
    void command(int32_t id) override
    {
        if (id == ostrel::COMPOSE_COMMAND_SEND)
            log_line("send to=" + utf8_of(to_field.units_get()) + " subject=" + utf8_of(subject_field.units_get()) +
                     " body=" + utf8_of(text_body.units_get()));
        ostrel::ClientComposeWindow::command(id);
        if (id == ostrel::COMPOSE_COMMAND_ADD_ATTACHMENTS || id == ostrel::COMPOSE_COMMAND_DELETE_ATTACHMENTS ||
            id == ostrel::COMPOSE_COMMAND_PASTE_ATTACHMENT)
            attachments_log();
        // The viewer has closed: each row's byte count as it is now.
        if (id == ostrel::COMPOSE_COMMAND_VIEW_ATTACHMENT) {
            std::string sizes;
            for (int r = 0; r < attachments.count; ++r)
                sizes += (r ? "|" : "") + std::to_string(attachments.at(r)->data.length);
            log_line("viewed " + sizes);
        }
    }
    void attachments_log()
    {
        std::string names;
        for (int r = 0; r < attachment_table.row_count(); ++r)
            names += (r ? "|" : "") + utf8_of(attachment_filename_w(r));
        messages_pump_no_input();
        Rect screen;
        attachment_table.inner_rect_screen_get(screen);
        const Rect inner = attachment_table.inner_rect();
        for (int r = 0; r < attachment_table.row_count(); ++r) {
            const int y = screen.top + (attachment_table.rows_top() - inner.top) +
                          r * attachment_table.row_height + attachment_table.row_height / 2;
            log_line("place row" + std::to_string(r) + " " + std::to_string(screen.left + 30) + " " +
                     std::to_string(y));
        }
        for (const auto& b : attachment_table.feature_buttons)
            if (b && (b->button.command == ostrel::COMPOSE_COMMAND_DELETE_ATTACHMENTS ||
                      b->button.command == ostrel::COMPOSE_COMMAND_VIEW_ATTACHMENT)) {
                Rect r;
                b->button.inner_rect_screen_get(r);
                log_line(std::string("place ") +
                         (b->button.command == ostrel::COMPOSE_COMMAND_VIEW_ATTACHMENT ? "view " : "delete ") +
                         std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
            }
        log_line("attachments " + std::to_string(attachment_table.row_count()) + " " + names);
    }
    void folder_changed(Control* drawer, int old_index, int new_index, uint32_t flags) override
    {
        ostrel::ClientComposeWindow::folder_changed(drawer, old_index, new_index, flags);
        if (drawer == &html_body)
            log_line("view " + std::to_string(new_index));
    }
    void popup_opened(Menu* m) override
    {
        ostrel::ClientComposeWindow::popup_opened(m);
        std::string first;
        if (m && m->count() > 0) {
            const String t = m->at(0)->text_get();
            for (int i = 0; i < t.length; ++i)
                first += t.data[i] == '\t' ? std::string("\\t") : std::string(1, t.data[i]);
        }
        log_line("opened " + first);
    }
};

// A viewer the View command runs: "viewer <kind>|<kind>..." (the page
// kinds) and the place of the first picture's Rotate Right button.
void viewer_report(ostrel::AttachmentViewerWindow& viewer)
{
    messages_pump_no_input();
    std::string kinds;
    bool placed = false;
    for (const auto& page : viewer.attachments) {
        kinds += (kinds.empty() ? "" : "|") + std::to_string(page->kind);
        for (const auto& b : page->buttons)
            if (!placed && b->command == ostrel::VIEWER_ROTATE_RIGHT) {
                Rect r;
                b->inner_rect_screen_get(r);
                x11_program::log_line("place rotate " + std::to_string((r.left + r.right) / 2) + " " +
                                      std::to_string((r.top + r.bottom) / 2));
                placed = true;
            }
    }
    x11_program::log_line("viewer " + kinds);
}

std::string title_of(const WindowBase& w)
{
    if (w.title_w.length > 0 && w.title_w.data_w())
        return utf8_of(std::u16string(w.title_w.data_w(), size_t(w.title_w.length / 2)));
    return std::string(w.title.data ? w.title.data : "", w.title.data ? size_t(w.title.length) : 0);
}

void place(const char* tag, Control& c)
{
    Rect r;
    c.inner_rect_screen_get(r);
    log_line(std::string("place ") + tag + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "compose_window: no X display, or no log file and message file"))
        return 2;
    x11_program::log_path() = argv[1];
    g_out = argv[2];
    controls_register();
    (void)ostrel::compose_hand_over_set(hand_over_to_file);
    message_windows_install();
    if (argc >= 4 && std::string(argv[3]) == "saving") {
        ostrel::TemplateComposeWindow saving;
        if (!saving.window_setup(nullptr, "Compose Test Email"))
            return 3;
        main_window_handle_set(saving.hwnd);
        main_window_set(&saving);
        saving.load(String());
        saving.shown_set(true);
        saving.show_initial();
        messages_pump_no_input();
        place("send", saving.send_button);
        log_line("ready");
        (void)saving.run();
        return saving.result == 1 ? 0 : 1;
    }
    LoggedComposeWindow window;
    window.offers_send_immediately = 1;
    if (!window.window_setup(nullptr, "New Message"))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.from_set("Ann Example <ann@example.test>");
    const bool template_mode = argc >= 4 && std::string(argv[3]) == "template";
    const bool print_mode = argc >= 4 && std::string(argv[3]) == "print";
    const bool attach_mode = argc >= 4 && std::string(argv[3]) == "attach";
    if (print_mode || attach_mode) {
        menu_window_install();
        dialog_windows_install();
        (void)prompt_shown_hook_set([](WindowBase& shown) {
            log_line("shown " + title_of(shown));
            if (auto* d = dynamic_cast<PrintDialog*>(&shown)) {
                std::string names;
                for (const PfPrinter& printer : d->printers)
                    names += (names.empty() ? "" : "|") + printer.name;
                log_line("printers " + names + " selected " + std::to_string(d->printer->selected_index()));
            }
            if (auto* f = dynamic_cast<FilePickerWindow*>(&shown))
                place("path", f->path_field);
        });
    }
    if (template_mode)
        window.template_mode_set(true);
    window.shown_set(true);
    // The text body's case: the window opens on it.
    const bool html_mode = argc >= 4 && std::string(argv[3]) == "html";
    if (!html_mode)
        window.initial_view = 1;
    window.show_initial();
    window.layout();
    messages_pump_no_input();
    place("to", window.to_field);
    place("subject", window.subject_field);
    place("body", window.text_body);
    place("send", window.send_button);
    if (template_mode)
        place("insert_variable", *window.text_body.feature_button_get(0));
    if (attach_mode) {
        (void)ostrel::attachment_viewer_shown_hook_set(viewer_report);
        // The To field remembers two recipients; "add_to" is its Add
        // Recipient button.
        (void)window.to_field.entry_add_wide(u"Carol Jones <carol@example.org>", 0, nullptr, 0);
        (void)window.to_field.entry_add_wide(u"dave@example.com", 0, nullptr, 0);
        for (int i = 0; i < window.to_field.feature_buttons.count; ++i)
            if (ButtonControl* b = window.to_field.feature_button_get(i);
                b && b->command == ostrel::COMPOSE_COMMAND_ADD_TO)
                place("add_to", *b);
    }
    if (html_mode)
        place("editor", window.html_body.editor_get());
    if (argc >= 5 && std::string(argv[3]) == "resize") {
        dialog_windows_install();
        (void)window.attachment_add_file_w(kx::pf_utf16_string(std::string(argv[4])), 0x2);
        (void)window.command_post(uint32_t(ostrel::COMPOSE_COMMAND_RESIZE));
    }
    if (argc >= 4 && std::string(argv[3]) == "paste") {
        dialog_windows_install();
        std::string dib(40, '\0');
        const uint32_t header[] = {40, 64, 48, 0x00180001u, 0, 64 * 48 * 3};
        std::memcpy(dib.data(), header, sizeof header);
        for (int i = 0; i < 64 * 48; ++i)
            dib.append("\x20\x80\xE0", 3);
        String bytes;
        bytes.set(dib.data(), int(dib.size()));
        // "paste outside": the clipboard is another program's.
        if (!(argc >= 5 && std::string(argv[4]) == "outside"))
            (void)clipboard_set_dib(bytes);
        (void)window.command_post(uint32_t(ostrel::COMPOSE_COMMAND_PASTE_ATTACHMENT));
    }
    const bool mime_mode = argc >= 5 && std::string(argv[3]) == "mime";
    if (mime_mode) {
        std::ifstream in(argv[4], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        String text;
        text.set(bytes.data(), int(bytes.size()));
        window.load_message_text(text);
        window.show_initial();
        (void)window.command_post(uint32_t(ostrel::COMPOSE_COMMAND_VIEW_MIME));
    }
    log_line("ready");
    const int code = window.run();
    return window.result == 1 ? 0 : (code ? code : 1);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
