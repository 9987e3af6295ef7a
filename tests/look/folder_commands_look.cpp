// The folder commands' windows as a user meets them, for
// look/folder_commands_look.sh: "create" the Create Folder input with a
// long parent path, "delete" the Delete Folder question with its count
// line, "empty" Empty Folder, "search" Search Messages with its mode list,
// "source" the Import Messages source choice, "move" the Move Folder
// choice of a new storage path, "loaderror" the Mailbox Load Error box
// over a long path, "storage" Change Local Storage. It stays up until it is
// closed.

#include "client/folder_commands.h"
#include "client/folder_import.h"
#include "client/folder_search.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "controls/edit/kx_search_options.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 1, "folder_commands_look: no X display"))
        return 2;
    kx::controls_register();
    const std::string kind = argc > 1 ? argv[1] : "create";
    ostrel::Mailbox box;
    box.name = kx::String::from_cstr("\xe9\x83\xb5\xe4\xbb\xb6 Home & Away");
    box.stock_folders_add();
    kx::String name = kx::String::from_cstr("Projects \xd8\xa8\xd8\xb1\xd9\x8a\xd8\xaf with a rather long name");
    ostrel::MailboxControl* f = box.folder_add(name);
    if (kind == "create") {
        kx::String typed = kx::String::from_cstr("Lunch \xf0\x9f\x8d\xb1");
        kx::String note = kx::String::from_cstr("Parent folder:  ");
        (void)note.append(f->display_path());
        return ostrel::folder_ui().name_ask(note, typed) + 10;
    }
    if (kind == "delete") {
        kx::String a = kx::String::from_cstr("One"), b = kx::String::from_cstr("Two"), c = kx::String::from_cstr("Three");
        (void)f->subfolder_add(a, false);
        (void)f->subfolder_add(b, false);
        (void)f->subfolder_add(c, false);
        return ostrel::folder_ui().delete_ask(*f, ostrel::folder_delete_text(*f)).ok + 10;
    }
    if (kind == "empty") {
        bool trash = true;
        kx::String text;
        (void)text.format("Delete all %d messages in the \"%s\" folder?", 1234, f->name.data);
        return ostrel::folder_ui().empty_ask(text, trash) + 10;
    }
    if (kind == "source")
        return ostrel::import_ui().source_choose() + 10;
    const kx::String old_dir =
        kx::String::from_cstr("/home/someone/.local/share/Quorvanta/Email Client/\xe9\x83\xb5\xe4\xbb\xb6 Home & Away");
    if (kind == "move")
        return ostrel::folder_ui().storage_choose(old_dir, kx::String::from_cstr("/srv/mail/archive/Projects")) + 10;
    if (kind == "loaderror") {
        kx::String file = old_dir;
        (void)file.append_cstr("/mailbox.dat");
        return ostrel::mailbox_ui().load_error_ask(file) + 10;
    }
    if (kind == "storage") {
        kx::String folder = old_dir;
        return ostrel::mailbox_ui().storage_path_ask(folder) + 10;
    }
    kx::SearchOptions options;
    options.pattern_set_w(u"Lunch \u5348\u9910");
    int mode = 0;
    return ostrel::search_ui().options_ask(options, mode) + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
