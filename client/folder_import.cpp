/*
 * Runs an import as a chain of questions followed by one storing step. messages_import_command
 * asks for the source, then for files or a MAPI folder, then for the destination, and stores the
 * messages while a busy window is up. Every question goes through the current ImportUi, which is
 * default_ui unless import_ui_set has put another in its place. The default destination dialog
 * fills its tree from the mailboxes, and the path it returns is trimmed until folder_pane_by_path
 * can resolve it. Giving up at any question stores no message.
 */
#include "client/folder_import.h"

#include "client/client_commands.h"
#include "client/email_client.h"
#include "client/folder_commands.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mapi/mapi_settings_box.h"
#include "client/client_dat.h"
#include "controls/tree/kx_tree.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_tree_choice_window.h"
#include "window/kx_window_base.h"
#include "system/shell/kx_file_dialog.h"

#include <memory>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Turns the null data of a String into an empty text. The pointer is good only as long as the
// String lives and is unchanged.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

ImportUi default_ui;
ImportUi* current_ui = &default_ui;

// The one busy window, shared by busy_open and busy_close. The holder is created at first use and
// is not deleted, so no destructor runs for it at program exit.
std::unique_ptr<BusyWindow>& busy()
{
    static auto* b = new std::unique_ptr<BusyWindow>();
    return *b;
}

String application_text(const char* format)
{
    String s;
    (void)s.format(format, "Ostrel");
    return s;
}

} // namespace

// The choice is the index in texts, so the order of the two entries is what makes 0 files and 1
// MAPI for messages_import_command.
int ImportUi::source_choose()
{
    OptionChoiceWindow w;
    Vector<String> texts;
    texts.add(String::from_cstr("Files on the hard drive"));
    texts.add(String::from_cstr("A MAPI enabled email client"));
    w.setup(mailbox_ui().owner(), "Import Messages", "Choose the source of the imported emails.", texts);
    w.help_setup();
    int32_t choice = 0;
    if (!w.run(choice))
        return -1;
    return choice;
}

bool ImportUi::files_choose(String& files)
{
    String path;
    if (!file_dialog_show_narrow(mailbox_ui().owner(), FILE_DIALOG_MULTIPLE | FILE_DIALOG_MUST_EXIST | FILE_DIALOG_FULL_PATHS,
                                 path, String::from_cstr("Email Message (*.eml;*.msg)|*.eml;*.msg"), String(),
                                 String::from_cstr("Choose Emails To Import")))
        return false;
    files = path;
    return true;
}

bool ImportUi::mapi_choose(MapiImportSettings& settings)
{
    return import_mapi_window_run(mailbox_ui().owner(), settings);
}

uint32_t ImportUi::parent_window()
{
    WindowBase* w = mailbox_ui().owner();
    return w ? w->hwnd_get() : 0;
}

bool ImportUi::destination_choose(const String& preselect, String& path)
{
    TreeChoiceWindow w;
    w.title_set("Choose Destination");
    w.caption.text_set(cstr(application_text("Choose the %s folder where the messages should be imported into.")));
    w.help_setup();
    // The tree must be filled before the window runs, because preselect names a branch in it.
    destination_tree_fill(w.tree);
    if (!w.run(mailbox_ui().owner(), cstr(preselect), 0))
        return false;
    path = String::from_cstr(w.tree.selection_path_get(1).c_str());
    return true;
}

void ImportUi::message_show(const char* title, const char* text) { mailbox_ui().message_show(title, text); }

void ImportUi::busy_open(const char* title, const char* text)
{
    busy() = std::make_unique<BusyWindow>();
    busy()->open(mailbox_ui().owner(), title, text, 0);
}

void ImportUi::busy_close()
{
    // Works with no window open as well: the close is skipped and the reset has nothing to
    // release.
    if (busy())
        busy()->close();
    busy().reset();
}

ImportUi& import_ui() { return *current_ui; }

// Returns null when the default was in use, so handing the result back later restores the earlier
// state in either case. The object is not owned here and must outlive its use.
ImportUi* import_ui_set(ImportUi* ui)
{
    ImportUi* old = current_ui == &default_ui ? nullptr : current_ui;
    current_ui = ui ? ui : &default_ui;
    return old;
}

// Adds the folder first and its subfolders below it, by recursion. If its own branch cannot be
// added, the whole subtree is left out.
void folder_branch_add(const MailboxControl& pane, TreeControl& tree, TreeControlBranch* parent)
{
    TreeControlBranch* b = tree.branch_add_w(utf16_of_utf8(pane.name).c_str(), parent, 0);
    if (!b)
        return;
    for (int i = 0; i < pane.subfolders.count; ++i)
        folder_branch_add(*pane.subfolders.at(i), tree, b);
}

void destination_tree_fill(TreeControl& tree)
{
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        const Mailbox* m = c.mailbox_at(i);
        if (m->mailbox_state() == MAILBOX_LOCKED || m->folders.count == 0)
            continue;
        TreeControlBranch* own = tree.branch_add_w(utf16_of_utf8(m->name).c_str(), nullptr, TREE_ADD_UNFURLED);
        if (!own)
            continue;
        for (int k = 0; k < STOCK_FOLDER_COUNT && k < m->folders.count; ++k) {
            // Byte k of the stock order is the position in folders of the stock folder shown k-th:
            // bytes 0, 2, 1 show folders 0, 2 and 1. An order of another length is ignored and the
            // list order is used.
            int at = k;
            if (m->stock_folder_order.length == STOCK_FOLDER_COUNT)
                at = static_cast<unsigned char>(m->stock_folder_order.data[k]);
            // The order is stored data, so a position beyond the stock folders or the list is
            // skipped. Read as unsigned, a byte of 200 stays 200 and fails the upper limit.
            if (at >= 0 && at < m->folders.count && at < STOCK_FOLDER_COUNT)
                folder_branch_add(*m->folders.at(at), tree, own);
        }
        for (int k = STOCK_FOLDER_COUNT; k < m->folders.count; ++k)
            folder_branch_add(*m->folders.at(k), tree, own);
    }
}

int messages_import_command()
{
    ImportUi& ui = import_ui();
    if (!email_client().main_window && !email_client().navigation_tree)
        return -1;
    const int source = ui.source_choose();
    if (source != 0 && source != 1)
        return -1;
    String files;
    // Stays null for files; further down, a non-null sink is what marks a MAPI import.
    std::unique_ptr<MapiImportSink> sink;
    if (source == 0) {
        if (!ui.files_choose(files) || files.length == 0)
            return -1;
    } else {
        // The settings are offered again the next time (record 7's values).
        ClientValues& kept = client_dat().values;
        MapiImportSettings settings{kept.imp_profile_used, kept.imp_profile_name, kept.imp_profile_password,
                                    kept.imp_msg_store_used, kept.imp_msg_store, kept.imp_folder};
        // A failed open shows its code and brings the window back with the entries just made. The
        // loop ends with a successful open or with Cancel.
        for (;;) {
            if (!ui.mapi_choose(settings))
                return -1;
            // Copied before the open is tried, so the entries are kept even if it fails or the
            // destination is cancelled later.
            kept.imp_profile_used = settings.profile_used;
            kept.imp_profile_name = settings.profile_name;
            kept.imp_profile_password = settings.profile_password;
            kept.imp_msg_store_used = settings.store_used;
            kept.imp_msg_store = settings.store_name;
            kept.imp_folder = settings.folder_path;
            // A new sink for each try, so nothing from a failed open carries over to the next one.
            sink = std::make_unique<MapiImportSink>();
            sink->parent_window = ui.parent_window();
            const int code = mapi_import_open(*sink, settings);
            if (code == 0)
                break;
            String text;
            (void)text.format("Failed to open MAPI folder, code %d\r\n\r\n%s", code, mapi_error_text(code));
            ui.message_show("Import Messages", cstr(text));
        }
    }
    String preselect;
    if (TreeControl* t = navigation_tree()) {
        // The navigation tree has a top branch that the destination tree lacks:
        // "\Mailboxes\Home\Inbox" becomes "\Home\Inbox". A selection outside that branch is passed
        // on unchanged.
        std::string p = t->selection_path_get(1);
        const std::string head = "\\Mailboxes";
        if (p.compare(0, head.size(), head) == 0)
            p = p.substr(head.size());
        preselect = String::from_cstr(p.c_str());
    }
    String chosen;
    if (!ui.destination_choose(preselect, chosen))
        return -1;
    // The destination tree names mailboxes by name and their stock
    // folders by their names, so the path's first step is the mailbox
    // and its Inbox stands for the mailbox itself.
    std::string p(cstr(chosen));
    // Traced: "\Home\Inbox" loses its leading backslash, then its last step, and "Home" remains,
    // which folder_pane_by_path resolves to the Inbox again. "Home\Inbox\Old" stays whole, as
    // everything after the first backslash is compared.
    size_t skip = 0;
    while (skip < p.size() && p[skip] == '\\')
        ++skip;
    p = p.substr(skip);
    const size_t cut = p.find('\\');
    if (cut != std::string::npos && p.compare(cut + 1, std::string::npos, "Inbox") == 0)
        p = p.substr(0, cut);
    MailboxControl* destination = folder_pane_by_path(String::from_cstr(p.c_str()));
    if (!destination) {
        ui.message_show("Import Messages", "Internal error - failed to open mail folder.");
        return -1;
    }
    ui.busy_open("Import Messages", "Importing messages...");
    const int stored = sink ? mapi_folder_import(*destination, *sink) : messages_import_files(*destination, files);
    // The sub-folders the MAPI tree made are listed in the mailbox's
    // settings, as a folder made by hand is: unsaved, they would be gone
    // from the tree at the next start, their messages with them.
    if (sink && destination->mailbox)
        (void)destination->mailbox->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    // The folder is selected while the busy window is still up. No return lies between busy_open
    // and busy_close, so the two stay paired.
    folder_select(destination);
    ui.busy_close();
    return stored;
}

namespace {

void import_handler(int32_t, int32_t) { (void)messages_import_command(); }

} // namespace

void folder_import_install() { (void)command_handler_set(16501, import_handler); }

} // namespace ostrel
