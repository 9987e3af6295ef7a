// The dialogs of Export Settings, Import Settings and Trash Day on a real
// display, for look/setup_transfer_look.sh: SETUP_LOOK=export (the
// default), import or trash. The entries carry long, non-Latin and emoji
// mailbox names. Each stays up until it is closed.

#include "client/setup_transfer.h"
#include "client/trash_day.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> k_names = {
    "Home", "Work (a very long mailbox name that keeps going past the edge of the list)",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB",
    "\xD8\xA7\xD9\x84\xD8\xA8\xD8\xB1\xD9\x8A\xD8\xAF", "Family \xF0\x9F\x91\xAA", "Club", "Archive 2019", "Shop"};

int app_main(int argc, char**)
{
    if (!x11_program::start(argc >= 1, "setup_transfer_look: no X display"))
        return 2;
    kx::controls_register();
    const char* what = std::getenv("SETUP_LOOK");
    const std::string mode = what ? what : "export";
    if (mode == "trash") {
        ostrel::TrashDayChoice choice;
        choice.mailboxes = k_names;
        choice.checked.assign(k_names.size(), true);
        return ostrel::trash_day_ui().ask(choice) ? 10 : 11;
    }
    std::vector<std::string> entries;
    if (mode == "export")
        entries = {"Global settings", "Address book"};
    for (const std::string& n : k_names) {
        entries.push_back("Mailbox settings: " + n);
        if (mode == "export")
            entries.push_back("Mailbox messages: " + n);
    }
    if (mode == "import")
        for (const std::string& n : k_names)
            entries.push_back("Mailbox messages: " + n);
    if (mode == "import") {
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
