// The dialogs of Export Settings, Import Settings and Trash Day on a real
// display, for look/setup_transfer_look.sh: SETUP_LOOK=export (the
// default), import or trash. The entries carry long, non-Latin and emoji
// mailbox names. Each stays up until it is closed.
//
// SETUP_LOOK=flow runs the two commands whole with their own windows (the
// busy window, the ZIP step's progress, the reports) over a mailbox in the
// home the environment names, the file dialogs answered with
// SETUP_LOOK_ZIP: Export Settings, then Import Settings of that file.

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/product_info.h"
#include "client/setup_transfer.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/io/kx_file_info.h"
#include "client/trash_day.h"
#include "controls/kx_controls.h"
#include "window/kx_window_base.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// SETUP_LOOK decides the path through app_main: "flow" goes to flow(), "trash" asks one Trash Day
// question over k_names, and the other modes build a list of entries from k_names for the import
// or export dialog. FlowUi serves flow() alone: it answers the file choosers with a fixed path and
// prints a line around each report or question before the base class shows the real window. The
// dialog paths return 10 for a true answer and 11 for false. flow() returns 10 once its owner
// window is set up, whatever the two commands did, so their outcome has to be read from standard
// output.
const std::vector<std::string> k_names = {
    "Home", "Work (a very long mailbox name that keeps going past the edge of the list)",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB",
    "\xD8\xA7\xD9\x84\xD8\xA8\xD8\xB1\xD9\x8A\xD8\xAF", "Family \xF0\x9F\x91\xAA", "Club", "Archive 2019", "Shop"};

// The file dialogs answer with the look's file.
class FlowUi : public ostrel::SetupTransferUi {
public:
    bool save_path_ask(kx::String& path) override
    {
        path = kx::String::from_cstr(std::getenv("SETUP_LOOK_ZIP"));
        return true;
    }
    // Both questions give the same path and say yes, so Import Settings reads the very file that
    // Export Settings was told to write.
    bool open_path_ask(kx::String& path) override { return save_path_ask(path); }
    void error_show(const char* title, const char* text) override
    {
        std::printf("error %s: %s\n", title, text);
        // Standard output is buffered in full when it goes to a pipe, so without the flush a
        // script would not see the line before the base class opens its window. The other
        // overrides flush for the same reason.
        std::fflush(stdout);
        SetupTransferUi::error_show(title, text);
    }
    void export_result(const kx::String& path, double saved, const kx::String& failures) override
    {
        // A String may have a null data pointer, which %s must not be given; such a failures text
        // prints as [].
        std::printf("export result %s %.1f%% [%s]\n", path.data, saved, failures.data ? failures.data : "");
        std::fflush(stdout);
        SetupTransferUi::export_result(path, saved, failures);
    }
    bool import_ask(const std::vector<std::string>& entries, std::vector<bool>& checked) override
    {
        // One line before the dialog and one after it bracket the time it is up, so a driving
        // script can tell when to act and what came back.
        std::printf("import dialog with %d entries\n", int(entries.size()));
        std::fflush(stdout);
        const bool ok = SetupTransferUi::import_ask(entries, checked);
        std::printf("import dialog answered %d\n", ok ? 1 : 0);
        std::fflush(stdout);
        return ok;
    }
    void import_result(const kx::String& log) override
    {
        std::printf("import result [%s]\n", log.data ? log.data : "");
        std::fflush(stdout);
        SetupTransferUi::import_result(log);
    }
};

// Builds by hand what the two commands work on, then exports and imports in that order. The owner,
// settings, address book and FlowUi are static because their addresses are handed to objects that
// outlive this call.
int flow()
{
    ostrel::program_product_info_install();
    // The windows' owner, standing for the main window.
    static kx::WindowBase owner;
    owner.title_w.append_cstr_w(u"Ostrel");
    if (!owner.style_set(kx::WINDOW_STYLE_CAPTION | kx::WINDOW_STYLE_SYSTEM_MENU))
        return 3;
    owner.rect_set(kx::Rect(20, 20, 900, 700));
    owner.shown_set(true);
    ostrel::email_client().main_window = &owner;
    static ostrel::ClientSettings settings;
    settings.controls_build(nullptr);
    static ostrel::AddressBook book;
    ostrel::EmailClient& c = ostrel::email_client();
    c.settings = &settings;
    c.running = 1;
    ostrel::client_dat().address_book = &book;
    const kx::String data = ostrel::client_data_folder();
    (void)kx::create_folders(data.data);
    book.contacts_path = kx::path_join(data, "contacts.dat");
    // One plain and one CJK name; each also names the mailbox's folder under the data folder, so
    // non-ASCII paths are exercised too.
    for (const std::string& name : {std::string("Home"), std::string("\xE6\x97\xA5\xE6\x9C\xAC")}) {
        ostrel::Mailbox* m = c.mailbox_add_by_name(kx::String::from_cstr(name.c_str()));
        m->folder_set(kx::path_join(data, name.c_str()));
        m->stock_folders_add();
        // The directories must exist before the messages are written below, and folder 0 is there
        // only because stock_folders_add ran first.
        for (int i = 0; i < m->folders.count; ++i)
            (void)kx::create_folders(m->folders.at(i)->folder_absolute().data);
        for (int i = 0; i < 40; ++i) {
            // File names count from 1 and subjects from 0: i = 0 writes 000001.eml with "Subject:
            // 0", i = 39 writes 000040.eml with "Subject: 39".
            const kx::String file = kx::path_join(m->folders.at(0)->folder_absolute(),
                                                  kx::String::from_format("%06d.eml", i + 1).data);
            (void)kx::file_write_string(file.data, kx::String::from_format("Subject: %d\r\n\r\nbody %d\r\n", i, i));
        }
        (void)m->mailbox_state_set(ostrel::MAILBOX_IDLE);
    }
    static FlowUi ui;
    (void)ostrel::setup_transfer_ui_set(&ui);
    // Any value, even an empty one, skips the export; the import then takes whatever file already
    // lies at SETUP_LOOK_ZIP. "exported" is printed either way, so it marks the end of this step
    // and not a success.
    if (!std::getenv("SETUP_LOOK_IMPORT_ONLY"))
        ostrel::settings_export();
    std::printf("exported\n");
    std::fflush(stdout);
    ostrel::settings_import();
    std::printf("imported\n");
    std::fflush(stdout);
    return 10;
}

int app_main(int argc, char**)
{
    if (!x11_program::start(argc >= 1, "setup_transfer_look: no X display"))
        return 2;
    kx::controls_register();
    const char* what = std::getenv("SETUP_LOOK");
    const std::string mode = what ? what : "export";
    if (mode == "flow")
        return flow();
    if (mode == "trash") {
        ostrel::TrashDayChoice choice;
        choice.mailboxes = k_names;
        choice.checked.assign(k_names.size(), true);
        return ostrel::trash_day_ui().ask(choice) ? 10 : 11;
    }
    std::vector<std::string> entries;
    if (mode == "export")
        entries = {"Global settings", "Address book"};
    // For export each mailbox's settings and messages alternate, giving 2 + 8 * 2 = 18 entries.
    // For import all the settings come first and the messages follow from the second loop, giving
    // 8 + 8 = 16.
    for (const std::string& n : k_names) {
        entries.push_back("Mailbox settings: " + n);
        if (mode == "export")
            entries.push_back("Mailbox messages: " + n);
    }
    if (mode == "import")
        for (const std::string& n : k_names)
            entries.push_back("Mailbox messages: " + n);
    if (mode == "import") {
        // One flag for each entry, matched by index, so this has to be sized after the list is
        // complete.
        std::vector<bool> checked(entries.size(), true);
        return ostrel::setup_transfer_ui().import_ask(entries, checked) ? 10 : 11;
    }
    ostrel::ExportChoice choice;
    choice.entries = entries;
    choice.checked.assign(entries.size(), true);
    return ostrel::setup_transfer_ui().export_ask(choice) ? 10 : 11;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
