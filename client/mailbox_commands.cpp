/*
 * Carries out the user's mailbox commands: deleting, locking and unlocking, editing properties
 * with renaming and moving of storage, and reordering. The command ids registered at the end lead
 * to small handlers, which turn the navigation tree's selection into a mailbox and call the
 * matching function; that function puts its questions to the user through a replaceable host
 * object. The client's mailbox list, the tree's branches and the folder keys stored in those
 * branches have to stay in step, because a key begins with the mailbox's position in the list, so
 * a change of positions is followed by a rekey. Dialogs can let other commands run, which is why
 * several functions look a mailbox up again once a dialog has returned.
 */
#include "client/mailbox_commands.h"
#include "client/mailbox_properties.h"

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailboxes_overview.h"
#include "client/main_timer.h"
#include "client/main_window.h"
#include "client/store/message_store.h"
#include "core/text/kx_codepage.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/tree/kx_tree.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_input_window.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// A symbolic link's attribute bit, as the file layer reports it.
constexpr uint32_t ATTRIBUTE_LINK = 0x400;
// Legal syntax of a storage path: blanks trimmed, a trailing separator
// allowed.
constexpr int STORAGE_PATH_SYNTAX = 4 | 128;

// A String without data yields an empty C string, so the functions called with the result get a
// non-null pointer.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

bool client_active()
{
    const EmailClient& c = email_client();
    return c.running && !c.closing;
}

MainWindow* main_window() { return static_cast<MainWindow*>(email_client().main_window); }

MailboxUi default_ui;
// Not null at any time: mailbox_ui_set replaces null with default_ui, so mailbox_ui can
// dereference this without a check.
MailboxUi* current_ui = &default_ui;

// The mailbox's position as a folder branch's key begins with it.
int key_mailbox(const std::string& data, size_t& at)
{
    // On return, at stands just behind the number: "12/0/3" gives 12 with at = 2, so the rest of
    // the key is "/0/3". A key that does not start with a digit gives -1 and leaves at on 0.
    at = 0;
    if (data.empty() || data[0] < '0' || data[0] > '9')
        return -1;
    int n = 0;
    // The bound is tested before each further digit, so n reaches 9999999 at most and the
    // multiplication cannot overflow an int.
    while (at < data.size() && data[at] >= '0' && data[at] <= '9' && n < 1000000)
        n = n * 10 + (data[at++] - '0');
    return n;
}

// Replaces just the leading mailbox position and keeps the folder path behind it: with index 1,
// "2/0/3" becomes "1/0/3". A branch without a numeric key keeps its data, but its children are
// still visited.
void rekey(TreeControlBranch* b, int index)
{
    if (!b)
        return;
    size_t at = 0;
    if (key_mailbox(b->data, at) >= 0)
        b->data = std::to_string(index) + b->data.substr(at);
    for (int i = 0; i < b->children_get().count(); ++i)
        rekey(b->children_get().at(i), index);
}

// Climbs through the parents. A branch counts as being inside itself, and a null branch is inside
// nothing.
bool branch_inside(const TreeControlBranch* b, const TreeControlBranch* root)
{
    for (; b; b = b->parent)
        if (b == root)
            return true;
    return false;
}

ClientSettings* settings() { return email_client().settings; }

// A mailbox that may be worked on: not busy (it waits as acquire does), and
// a locked one is offered unlocking first.
bool mailbox_wait_idle(Mailbox* mailbox)
{
    if (!mailbox)
        return false;
    // Unlocking comes first: a cancelled password question ends the attempt before any waiting for
    // the mailbox begins.
    if (mailbox->mailbox_state() == MAILBOX_LOCKED && !mailbox_lock_toggle(mailbox))
        return false;
    // The mailbox is acquired here just to wait for it, and goes back to idle at once. A caller
    // that goes on to change it must therefore acquire it again, as mailbox_delete and
    // mailbox_properties do.
    if (!mailbox_acquire(mailbox, true))
        return false;
    (void)mailbox->mailbox_state_set(MAILBOX_IDLE);
    return true;
}

// --- Deleting a mailbox's files ---

void files_remove(const String& dir, const char* pattern)
{
    // The names are collected before the first removal, so deleting does not disturb the search. A
    // file that cannot be removed is passed over; it then stays in the directory.
    Vector<String> names;
    (void)file_names_find(cstr(path_join(dir, pattern)), names, 4);
    for (int i = 0; i < names.count; ++i)
        (void)file_remove(cstr(path_join(dir, *names.at(i))), 0);
}

// One folder's own files, then its directory when that has become empty.
// A directory that is a symbolic link is never entered: what it points at
// may lie outside the data folder.
void folder_files_delete(const String& dir, bool email, bool settings_files, const Mailbox& mailbox)
{
    if (dir.length == 0 || !folder_exists(cstr(dir)) || (file_attributes(cstr(dir)) & ATTRIBUTE_LINK) != 0)
        return;
    if (email) {
        files_remove(dir, "*.eml");
        files_remove(dir, "*.msg");
        (void)file_remove(cstr(path_join(dir, "email summaries.dat")), 0);
    }
    if (settings_files) {
        const String dat = mailbox.mailbox_settings_path();
        (void)file_remove(cstr(dat), 0);
        // The backups lie beside the settings file and carry its full name plus a suffix: x.dat
        // gives the pattern "x.dat.bk?". The search therefore runs in the parent of the settings
        // path, not in dir.
        String backups = path_filename(dat);
        backups.append_cstr(".bk?");
        files_remove(path_parent(dat), cstr(backups));
        (void)file_remove(cstr(path_join(dir, "propdlg.dat")), 0);
    }
    // With neither kind of file to delete, the function stops before the emptiness test; otherwise
    // an empty folder would vanish although the user asked for no deletion.
    if (!email && !settings_files)
        return;
    // Whatever the search still finds, such as a file that none of the patterns above matched,
    // keeps the directory in place.
    Vector<String> left;
    (void)file_names_find(cstr(path_join(dir, "*")), left, 4);
    if (left.count == 0)
        (void)folder_remove(cstr(dir));
}

// Works from the bottom up, so that a parent directory can already be empty when its own turn
// comes. The settings flag is not passed down, because the settings files belong to the mailbox
// and need removing just once.
void folder_tree_delete(const MailboxControl& folder, bool email, bool settings_files, const Mailbox& mailbox)
{
    for (int i = 0; i < folder.subfolders.count; ++i)
        folder_tree_delete(*folder.subfolders.at(i), email, false, mailbox);
    folder_files_delete(folder_directory(&folder), email, settings_files, mailbox);
}

void mailbox_files_delete(const Mailbox& mailbox, bool email, bool settings_files)
{
    // The Inbox's directory holds the others: it goes last.
    for (int i = 1; i < mailbox.folders.count; ++i)
        folder_tree_delete(*mailbox.folders.at(i), email, false, mailbox);
    // The settings files go with this last step. A mailbox without any folder objects still has
    // its storage directory handled, through its own path.
    if (mailbox.folders.count > 0)
        folder_tree_delete(*mailbox.folders.at(0), email, settings_files, mailbox);
    else
        folder_files_delete(mailbox.folder_absolute(), email, settings_files, mailbox);
}

// Keeps the DefaultInbox setting valid when the mailbox it names is renamed or removed; if it
// names another mailbox, nothing changes. A null new_name means removal, and the mailbox must then
// be off the list already, or the fallback to the first entry could pick the very one being
// removed.
void default_inbox_follow(const String& old_name, const String* new_name)
{
    ClientSettings* s = settings();
    if (!s)
        return;
    SettingValue* v = s->find("DefaultInbox");
    if (!v || !v->text().equals(old_name))
        return;
    if (new_name) {
        v->text_set(*new_name);
    } else {
        // Back to the list's first entry.
        const EmailClient& c = email_client();
        v->text_set(c.mailboxes.count > 0 ? c.mailbox_at(0)->name : String());
    }
    s->default_mailbox_list_refresh();
}

// The format must contain exactly one %s, as a single argument is passed.
String text_of(const char* format, const String& a)
{
    String s;
    (void)s.format(format, cstr(a));
    return s;
}

// Moves folder paths from the old storage location to the new one, through the whole subtree. With
// old folder "C:\Mail\A" (9 characters) and path "C:\Mail\A\Sub" (13), the part from position 10
// with length 3 is "Sub", which is joined to the new folder. The extra 1 skips the separator, so
// old_folder is expected without a trailing one.
void folders_rebase(MailboxControl& folder, const String& old_folder, const String& new_folder, bool create)
{
    if (folder.folder.length > 0) {
        const String path = folder.folder_absolute();
        String moved;
        if (paths_equal(cstr(path), cstr(old_folder)))
            moved = new_folder;
        else if (folder_contains(cstr(old_folder), cstr(path)))
            moved = path_join(new_folder, path.mid(old_folder.length + 1, path.length - old_folder.length - 1));
        // An empty result means the folder lies outside the old location; it keeps its path. Its
        // subfolders are examined all the same.
        if (moved.length > 0) {
            // The path must be set first, since the line that creates the directory reads it back
            // from the folder.
            folder.folder_set(moved);
            if (create)
                (void)create_folders(cstr(folder.folder_absolute()));
        }
    }
    for (int i = 0; i < folder.subfolders.count; ++i)
        folders_rebase(*folder.subfolders.at(i), old_folder, new_folder, create);
}

} // namespace

// --- The host ---

WindowBase* MailboxUi::owner() { return main_window(); }

void MailboxUi::message_show(const char* title, const char* text)
{
    message_box(title, text, MESSAGE_BOX_ERROR, owner(), nullptr);
}

void MailboxUi::hand_sound() { system_sound_play_hand(); }

MailboxDeleteAnswer MailboxUi::delete_ask(const Mailbox& mailbox)
{
    MailboxDeleteAnswer a;
    const String text = text_of("Are you sure that the Mailbox \"%s\" should be deleted?", mailbox.name);
    MessageWindow box;
    // Both start unchecked: nothing is removed unless the user asks.
    CheckboxControl* email = box.checkbox_add("Delete email", nullptr, "If checked, all email files will be deleted.");
    email->tips_set("Delete Email", "If checked, all email files will be deleted.", nullptr, 0);
    CheckboxControl* settings_box =
        box.checkbox_add("Delete settings", nullptr, "If checked, the mailbox settings file will be deleted.");
    settings_box->tips_set("Delete Settings", "If checked, the mailbox settings file will be deleted.", nullptr, 0);
    box.ok_cancel_buttons_add();
    const int answer = box.run(owner(), "Delete Mailbox", cstr(text),
                               MESSAGE_ICON_WARNING | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    // Button 0 is OK. Both delete flags are tied to it, so a box that was ticked before cancelling
    // has no effect.
    a.ok = answer == 0;
    a.delete_email = a.ok && email->is_checked();
    a.delete_settings = a.ok && settings_box->is_checked();
    return a;
}

bool MailboxUi::lock_confirm(bool& always_ask)
{
    MessageWindow box;
    bool ask = true;
    (void)box.checkbox_add("Always ask this question", &ask, nullptr);
    box.yes_no_buttons_add();
    // Escape or the close box answers No: nothing is locked by accident.
    const int answer =
        box.run(owner(), "Lock Mailbox",
                "Are you sure that the Mailbox should be locked?  A password is required to unlock it.",
                MESSAGE_ICON_WARNING | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    // Handed back for either answer, because mailbox_lock_toggle stores the choice before it looks
    // at Yes or No.
    always_ask = ask;
    return answer == 0;
}

bool MailboxUi::password_ask(const char* title, const char* text, String& value)
{
    // An empty entry counts as an answer and not as a cancel, so it can match a mailbox whose
    // password is empty.
    return input_ask(owner(), title, text, value, MAILBOX_PASSWORD_MAX, INPUT_PASSWORD | INPUT_EMPTY_ALLOWED, nullptr);
}

bool MailboxUi::properties_dialog(Mailbox& mailbox, const String& page, int32_t command)
{
    // The position in this table is the page number handed to the dialog, so the order must match
    // the dialog's pages, and the table must hold at least MAILBOX_PAGE_COUNT names.
    static const char* const pages[] = {"Info", "Incoming", "Outgoing", "Options", "Templates", "Attachments",
                                        "Security"};
    // An empty or unknown page name leaves this at 0, which opens the Info page.
    int first = 0;
    for (int i = 0; i < MAILBOX_PAGE_COUNT; ++i)
        if (page.equals_cstr_i(pages[i]))
            first = i;
    // Callers pass 0 for "no command"; the dialog has its own value for that.
    return mailbox_properties_run(mailbox, owner(), first, command == 0 ? MBP_COMMAND_NONE : command);
}

int MailboxUi::storage_choose(const String& old_folder, const String& new_folder)
{
    String text;
    (void)text.format("Please choose how the location of the folder should be changed.\r\n\r\nOld location: "
                      "%s\r\n\r\nNew location: %s",
                      cstr(old_folder), cstr(new_folder));
    MessageWindow box;
    (void)box.button_add("Move Old Location (recommended)",
                         "Move the old location to the new location.  No duplicate files will be created.", nullptr,
                         nullptr);
    (void)box.button_add("Copy Old Location",
                         "Copy the old location to the new location.  The old folder will remain unchanged, therefore "
                         "your hard drive will contain unused duplicate files.",
                         nullptr, nullptr);
    (void)box.button_add("Create New Location (not recommended)",
                         "Create the new folder from scratch, unless it already contains emails.  The old folder will "
                         "remain unchanged.  Emails in the old folder will no longer appear in Ostrel.",
                         nullptr, nullptr);
    (void)box.abort_button_add();
    const int answer = box.run(owner(), "Move Mailbox", cstr(text),
                               MESSAGE_VERTICAL_BUTTONS | MESSAGE_ICON_QUESTION | MESSAGE_CANCELLABLE |
                                   MESSAGE_FIRST_DEFAULT);
    // The answer is the button's number in the order the buttons were added, so adding or moving a
    // button above means changing these cases too. The abort button and a cancelled box both end
    // in STORAGE_ABORT.
    switch (answer) {
    case 0: return STORAGE_MOVE;
    case 1: return STORAGE_COPY;
    case 2: return STORAGE_CREATE;
    default: return STORAGE_ABORT;
    }
}

bool MailboxUi::folder_create_offer(const String& folder)
{
    const String text = text_of("The folder \"%s\" does not exist.  Should it be created?", folder);
    // The directory is created only after a Yes, and the result is true only if creating it worked
    // as well.
    return message_box_yes_no("Move Mailbox", cstr(text), 0, owner(), nullptr) && create_folders(cstr(folder));
}

// True means that the user wants to choose another folder. Discarding and cancelling the box both
// return false, so a caller cannot tell them apart.
bool MailboxUi::load_error_ask(const String& path)
{
    String text;
    (void)text.format("The Mailbox configuration file \"%s\" cannot be opened.  What would you like to do?",
                      cstr(path));
    MessageWindow box;
    (void)box.button_add("Change the mailbox's local folder",
                         "Allows you to choose a different folder where the Mailbox has been moved.", nullptr,
                         nullptr);
    (void)box.button_add("Discard the mailbox",
                         "Removes the Mailbox from the list of Mailboxes.  This does not delete any Mailbox files.",
                         nullptr, nullptr);
    // Paths are UTF-8: the box takes the text as UTF-16.
    return box.run_w(owner(), u"Mailbox Load Error", utf16_of_utf8(text).c_str(),
                     MESSAGE_VERTICAL_BUTTONS | MESSAGE_ICON_ERROR | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT) == 0;
}

bool MailboxUi::storage_path_ask(String& folder)
{
    InputWindow ask;
    // The folder field takes the place of the window's own value control, which owns it from here
    // on; it must not be deleted here, and it can be read only while the window exists.
    auto* field = new FolderEditControl();
    ask.value_control.reset(field);
    // Code page 65001 is UTF-8: the path is widened for the box and converted back afterwards. If
    // the user cancels, folder keeps its old value.
    String initial;
    (void)string_to_wide(folder, initial, 65001);
    if (!ask.run(owner(), "Change Local Storage", "Enter the new path where the Mailbox's files are located:", 32767,
                 INPUT_UTF16, &initial))
        return false;
    (void)wide_string_to_multibyte(field->folder_get_w(), folder, 65001, nullptr, 0);
    return true;
}

int MailboxUi::mailbox_choose(const Vector<String, false>& names, int preselected)
{
    ListChoiceWindow window;
    window.flags = CHOICE_UTF16;
    const uint32_t add = window.listbox_flags_get();
    // Each entry carries its index in names as its value.
    for (int i = 0; i < names.count; ++i)
        (void)window.list.entry_add_wide(utf16_of_utf8(*names.at(i)).c_str(), i, nullptr, add);
    // A preselection outside the list falls back to the first entry.
    int32_t index = preselected >= 0 && preselected < names.count ? preselected : 0;
    if (!window.choose(owner(), "Mailbox Properties", "Choose the mailbox whose properties you wish to edit.", index,
                       CHOICE_UTF16))
        return -1;
    // The range is checked once more, so a result other than -1 can be used directly as an index
    // into names.
    return index >= 0 && index < names.count ? index : -1;
}

// Does nothing while there is no main window, so commands may call this without checking for one.
void MailboxUi::relayout()
{
    if (MainWindow* w = main_window()) {
        // The list may have changed: the overview's and the sidebar's
        // buttons follow it, and a locked mailbox hides its folders.
        mailboxes_overview_rebuild();
        w->mailboxes_changed();
        w->labels_update(true);
        w->layout();
        w->invalidate();
    }
}

// Drops the input that piled up and lets the other messages be handled. Handling them can run
// further code, so mailbox_delete checks afterwards that its mailbox is still listed.
void MailboxUi::input_discard()
{
    (void)input_messages_discard();
    (void)messages_pump_no_input();
}

MailboxUi& mailbox_ui() { return *current_ui; }

// Returns the previous host, or null if that was the default one, so passing the result back in
// restores the former state. Only the pointer is kept: the host must live for as long as it is
// set.
MailboxUi* mailbox_ui_set(MailboxUi* ui)
{
    MailboxUi* old = current_ui;
    current_ui = ui ? ui : &default_ui;
    return old == &default_ui ? nullptr : old;
}

// --- Look-ups ---

TreeControl* navigation_tree() { return static_cast<TreeControl*>(email_client().navigation_tree); }

TreeControlBranch* mailboxes_branch()
{
    TreeControl* t = navigation_tree();
    return t ? t->branch_find("Mailboxes") : nullptr;
}

// Matches a mailbox's own branch only; for a folder's branch below it the result is null.
Mailbox* mailbox_by_branch(const TreeControlBranch* branch)
{
    if (!branch)
        return nullptr;
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i)
        if (c.mailbox_at(i)->branch == branch)
            return c.mailbox_at(i);
    return nullptr;
}

// Climbs from the selected branch to the nearest one that belongs to a mailbox, so a selected
// folder stands for its mailbox. The result is -1 when there is no tree, no selection, or no
// mailbox on the way up.
int selected_mailbox_index()
{
    TreeControl* t = navigation_tree();
    for (const TreeControlBranch* b = t ? t->selected_get() : nullptr; b; b = b->parent)
        if (Mailbox* m = mailbox_by_branch(b))
            return email_client().mailbox_index(m);
    return -1;
}

Mailbox* selected_mailbox()
{
    const int i = selected_mailbox_index();
    return i < 0 ? nullptr : email_client().mailbox_at(i);
}

// Unlike selected_mailbox_index, this does not climb: with a folder selected inside the mailbox
// the result is -1.
int selected_mailbox_exact_index()
{
    TreeControl* t = navigation_tree();
    Mailbox* m = t ? mailbox_by_branch(t->selected_get()) : nullptr;
    return m ? email_client().mailbox_index(m) : -1;
}

Mailbox* selected_mailbox_exact()
{
    const int i = selected_mailbox_exact_index();
    return i < 0 ? nullptr : email_client().mailbox_at(i);
}

MailboxControl* mailbox_folder_by_branch(const Mailbox& mailbox, const TreeControlBranch* branch)
{
    MailboxControl* f = folder_by_branch(branch);
    // A key that leads into a different mailbox counts as not found.
    return f && f->mailbox == &mailbox ? f : nullptr;
}

// Follows the key step by step: "1/0/2" means mailbox 1, its folder 0, and that folder's subfolder
// 2. A key of just "1" names the mailbox itself and yields null. The positions must be current,
// which is why mailbox_branches_rekey has to follow a change in the list.
MailboxControl* folder_by_branch(const TreeControlBranch* branch)
{
    if (!branch)
        return nullptr;
    const EmailClient& c = email_client();
    const std::string& data = branch->data;
    size_t at = 0;
    const int mi = key_mailbox(data, at);
    if (mi < 0 || mi >= c.mailboxes.count)
        return nullptr;
    const Mailbox* m = c.mailbox_at(mi);
    MailboxControl* f = nullptr;
    while (at < data.size() && data[at] == '/') {
        ++at;
        int k = 0;
        const size_t begin = at;
        while (at < data.size() && data[at] >= '0' && data[at] <= '9' && k < 1000000)
            k = k * 10 + (data[at++] - '0');
        // A slash without a digit behind it makes the key malformed; without this test it would be
        // read as folder 0.
        if (at == begin)
            return nullptr;
        const Vector<MailboxControl, false>& list = f ? f->subfolders : m->folders;
        // A key that points past the end of the list gives null instead of an access out of range.
        if (k >= list.count)
            return nullptr;
        f = list.at(k);
    }
    return f;
}

MailboxControl* folder_pane_current()
{
    TreeControl* t = navigation_tree();
    return t ? folder_by_branch(t->selected_get()) : nullptr;
}

bool branch_is_locked_mailbox(const TreeControlBranch* branch)
{
    const Mailbox* m = mailbox_by_branch(branch);
    return m && m->mailbox_state() == MAILBOX_LOCKED;
}

// Names are compared exactly, so two that differ in case are different mailboxes. The exception
// serves renaming: the dialog has already written the new name into the mailbox, which would
// otherwise find itself.
Mailbox* mailbox_find_by_name_except(const String& name, const Mailbox* except)
{
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailbox_at(i);
        if (m != except && m->name.equals(name))
            return m;
    }
    return nullptr;
}

Mailbox* mailbox_find_by_name(const String& name) { return mailbox_find_by_name_except(name, nullptr); }

// Both sides are parsed and only their address parts are compared, ignoring case. A mailbox whose
// own address cannot be parsed is skipped, and the first match in list order wins.
Mailbox* mailbox_find_by_address(const String& text)
{
    EmailAddress wanted;
    if (!wanted.parse(text) || wanted.address.length == 0)
        return nullptr;
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailbox_at(i);
        EmailAddress own;
        if (own.parse(m->email) && own.address.equals_i(wanted.address))
            return m;
    }
    return nullptr;
}

Mailbox* mailbox_default()
{
    const EmailClient& c = email_client();
    // A setting that names no existing mailbox falls through to the first one in the list, so the
    // result is null only when the list is empty.
    if (c.settings)
        if (Mailbox* m = mailbox_find_by_name(c.settings->text("DefaultInbox")))
            return m;
    return c.mailboxes.count > 0 ? c.mailbox_at(0) : nullptr;
}

// Tells the user about the missing mailbox itself, so a caller that gets null can simply stop.
Mailbox* mailbox_or_error()
{
    Mailbox* m = mailbox_default();
    if (!m)
        mailbox_ui().message_show("Error", "A new mailbox must first be created.");
    return m;
}

bool mailbox_is_listed(const Mailbox* mailbox)
{
    return mailbox && mailbox->tag == MAILBOX_TAG && email_client().mailbox_index(mailbox) >= 0;
}

// Appends in list order. Starting from an empty list, a name's index equals the mailbox's index,
// and mailbox_properties_choose relies on that when it preselects the current mailbox.
void mailbox_names_list(Vector<String, false>& list)
{
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i)
        (void)list.add(c.mailbox_at(i)->name);
}

// --- Selection and list changes ---

bool mailbox_branch_select(Mailbox* mailbox)
{
    TreeControl* t = navigation_tree();
    if (!mailbox || !mailbox->branch || !t)
        return false;
    return t->branch_select(static_cast<TreeControlBranch*>(mailbox->branch), 0, TREE_EVENT_PROGRAM);
}

void folder_select(MailboxControl* folder)
{
    TreeControl* t = navigation_tree();
    // The null check on folder matters beyond the accesses below: folder_by_branch returns null
    // for the mailbox's own branch, so a search for null would succeed there at once.
    if (!folder || !folder->mailbox || !t || !folder->mailbox->branch)
        return;
    // The folder's branch is the one whose key names it.
    struct Find {
        // Searches depth first, resolving each branch's key until one leads to the wanted folder.
        // With outdated keys it would find nothing or the wrong branch.
        static TreeControlBranch* run(TreeControlBranch* b, const MailboxControl* f)
        {
            if (folder_by_branch(b) == f)
                return b;
            for (int i = 0; i < b->children_get().count(); ++i)
                if (TreeControlBranch* x = run(b->children_get().at(i), f))
                    return x;
            return nullptr;
        }
    };
    if (TreeControlBranch* b = Find::run(static_cast<TreeControlBranch*>(folder->mailbox->branch), folder))
        (void)t->branch_select(b, 0, TREE_EVENT_PROGRAM);
}

bool default_inbox_select() { return mailbox_branch_select(mailbox_default()); }

// Changes the name in the list only; the tree branch and the DefaultInbox setting are left to the
// caller. Null means that no mailbox had the old name.
Mailbox* mailbox_rename(const String& old_name, const String& new_name)
{
    Mailbox* m = mailbox_find_by_name(old_name);
    if (m)
        m->name = new_name;
    return m;
}

// Must run whenever list positions shift. If the first of three mailboxes is removed, the second
// moves from 1 to 0 and its key "1/0" has to become "0/0", or folder look-ups would end in the
// wrong mailbox.
void mailbox_branches_rekey()
{
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i)
        rekey(static_cast<TreeControlBranch*>(c.mailbox_at(i)->branch), i);
}

void mailbox_remove_by_name(const String& name)
{
    EmailClient& c = email_client();
    const int i = c.mailbox_index(mailbox_find_by_name(name));
    if (i < 0)
        return;
    // The mailboxes behind this one move up a place, so their keys are rewritten at once. The tree
    // branch is not touched here; mailbox_delete removes it beforehand.
    c.mailbox_remove_at(i);
    mailbox_branches_rekey();
}

void mailbox_remove_last()
{
    EmailClient& c = email_client();
    // Removing the last entry shifts no other mailbox, so no rekey is needed.
    if (c.mailboxes.count > 0)
        c.mailbox_remove_at(c.mailboxes.count - 1);
}

bool mailbox_outbox_add(Mailbox* mailbox, String& text, Vector<String, false>* list, int mode)
{
    EmailClient& c = email_client();
    if (!mailbox && !(mailbox = mailbox_or_error()))
        return false;
    // A mailbox without an Outbox cannot take the message, and nothing is stored.
    MailboxControl* outbox = mailbox_folder_of_kind(mailbox, FOLDER_KIND_OUTBOX);
    if (!outbox)
        return false;
    // A temporary store opened on the Outbox directory. It writes the message and reports the path
    // of the new file, which the sending queue needs below.
    MessageStore store;
    store.folder = folder_directory(outbox);
    store.kind = outbox->kind;
    store.mailbox = mailbox;
    (void)store.folder_refresh(false);
    const bool read = c.settings && c.settings->checked("OutboxMarkedAsRead");
    String path;
    if (store.message_add(text, read ? SUMMARY_READ : 0, nullptr, &path, 0) != STORE_OK)
        return false;
    client_ui().folder_changed(outbox);
    // Mode 1 leaves the decision to the mailbox: a send_delay_mode of 1 turns it into 2, which
    // passes the message on for sending, and any other value into 0, which just stores it.
    if (mode == 1)
        mode = mailbox->send_delay_mode == 1 ? 2 : 0;
    // While the client is closing, the message stays in the Outbox and is not queued.
    if (mode == 2 && !c.closing) {
        // With a list, the caller receives the path and nothing is queued here. Without one, the
        // message is queued unless the mailbox is locked. The function returns true in all these
        // cases: it reports that the message was stored, not that it was sent.
        if (list)
            (void)list->add(path);
        else if (mailbox->mailbox_state() != MAILBOX_LOCKED)
            (void)mailbox_send_pending_add(mailbox, path);
    }
    return true;
}

// --- Commands ---

void mailbox_delete(Mailbox* mailbox)
{
    MailboxUi& ui = mailbox_ui();
    if (!client_active())
        return;
    if (!mailbox) {
        ui.message_show("Delete Mailbox", "You must select a Mailbox first.");
        return;
    }
    if (!mailbox_wait_idle(mailbox))
        return;
    const MailboxDeleteAnswer answer = ui.delete_ask(*mailbox);
    // The question may have stayed open for long, so the mailbox has to be found in the list again
    // before it is used.
    if (!answer.ok || !mailbox_is_listed(mailbox))
        return;
    ui.input_discard();
    // Checked again because discarding input also pumps messages. The mailbox is then acquired for
    // good, as mailbox_wait_idle had put it back to idle.
    if (!mailbox_is_listed(mailbox) || !mailbox_acquire(mailbox, true))
        return;
    // Settings that stay on disk are saved a last time while the mailbox still exists; for
    // settings about to be deleted this would be wasted.
    if (!answer.delete_settings)
        (void)mailbox->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    // The files go before the list entry, because their paths are taken from the mailbox and its
    // folders.
    mailbox_files_delete(*mailbox, answer.delete_email, answer.delete_settings);
    TreeControl* t = navigation_tree();
    if (t && mailbox->branch)
        (void)t->branch_delete(static_cast<TreeControlBranch*>(mailbox->branch));
    // The branch has just been deleted, so the pointer to it must not remain.
    mailbox->branch = nullptr;
    // Copied because the mailbox leaves the list on the next line, while its name is still needed
    // for the default inbox afterwards.
    const String name = mailbox->name;
    mailbox_remove_by_name(name);
    default_inbox_follow(name, nullptr);
    (void)client_ui().settings_save();
    ui.relayout();
}

void mailbox_lock_toggle_selected()
{
    Mailbox* m = selected_mailbox();
    if (!m) {
        mailbox_ui().message_show("Lock/Unlock Mailbox", "You must select a Mailbox first.");
        return;
    }
    (void)mailbox_lock_toggle(m);
}

bool mailbox_lock(Mailbox* mailbox)
{
    // The state change can be refused, for instance for a busy mailbox; the tree is then left as
    // it was and the caller gives the message.
    if (!mailbox || !mailbox->mailbox_state_set(MAILBOX_LOCKED))
        return false;
    TreeControl* t = navigation_tree();
    auto* own = static_cast<TreeControlBranch*>(mailbox->branch);
    if (t && own) {
        (void)t->branch_furl_if_unfurled(own);
        // No folder of a locked mailbox is shown.
        if (t->selected_get() != own && branch_inside(t->selected_get(), own))
            (void)t->branch_select(own, 0, TREE_EVENT_PROGRAM);
    }
    return true;
}

// Returns true when the mailbox really changed from locked to unlocked or the other way.
// mailbox_wait_idle calls this on a locked mailbox, where true therefore means unlocked.
bool mailbox_lock_toggle(Mailbox* mailbox)
{
    MailboxUi& ui = mailbox_ui();
    if (!mailbox) {
        ui.hand_sound();
        return false;
    }
    if (mailbox->mailbox_state() == MAILBOX_LOCKED) {
        const String text = text_of("Please enter the password for the Mailbox \"%s\".", mailbox->name);
        // Repeats until the password matches or the user cancels.
        for (;;) {
            String entry;
            if (!ui.password_ask("Unlock Mailbox", cstr(text), entry))
                return false;
            if (!mailbox_is_listed(mailbox))
                return false;
            // Byte for byte: case counts.
            if (entry.equals(mailbox->mailbox_password))
                break;
            ui.message_show("Password Incorrect", "That is not the correct password.");
        }
        if (!mailbox->mailbox_state_set(MAILBOX_IDLE)) {
            ui.message_show("Error", "Internal Error - failed to unlock mailbox.");
            return false;
        }
        TreeControl* t = navigation_tree();
        if (t && mailbox->branch)
            (void)t->branch_reveal(static_cast<TreeControlBranch*>(mailbox->branch));
        ui.relayout();
        return true;
    }
    ClientSettings* s = settings();
    SettingValue* confirm = s ? s->find("ConfirmLock") : nullptr;
    // Without the setting, or with it unchecked, the mailbox is locked without a question.
    if (confirm && confirm->checked()) {
        bool always_ask = true;
        const bool yes = ui.lock_confirm(always_ask);
        // Stored before the answer is looked at: unticking the box and then answering No leaves
        // the mailbox open, but the next lock command no longer asks.
        confirm->checked_set(always_ask);
        if (!yes)
            return false;
    }
    if (!mailbox_lock(mailbox)) {
        ui.message_show("Error", "The mailbox is busy.  Please wait for it to complete the operation.");
        return false;
    }
    ui.relayout();
    return true;
}

void mailbox_properties_selected(const String& page)
{
    Mailbox* m = selected_mailbox();
    if (!m) {
        mailbox_ui().message_show("Mailbox Properties", "You must select a Mailbox first.");
        return;
    }
    // This also offers to unlock, which has to happen here because mailbox_properties does not
    // open its dialog for a locked mailbox.
    if (!mailbox_wait_idle(m))
        return;
    (void)mailbox_properties(m->name, page, 0);
}

void mailbox_properties_choose()
{
    MailboxUi& ui = mailbox_ui();
    Vector<String, false> names;
    mailbox_names_list(names);
    if (names.count == 0) {
        ui.message_show("Mailbox Properties", "No mailboxes have yet been created.");
        return;
    }
    int chosen = 0;
    // With a single mailbox there is nothing to choose, and index 0 is used.
    if (names.count > 1) {
        const int selected = selected_mailbox_index();
        chosen = ui.mailbox_choose(names, selected < 0 ? 0 : selected);
        if (chosen < 0 || chosen >= names.count)
            return;
    }
    // Looked up by name and not by index, since the list may have changed while the choice window
    // was open.
    Mailbox* m = mailbox_find_by_name(*names.at(chosen));
    if (!m)
        return;
    if (m->mailbox_state() == MAILBOX_LOCKED && !mailbox_lock_toggle(m))
        return;
    (void)mailbox_properties(*names.at(chosen), String(), 0);
}

bool mailbox_properties(const String& name, const String& page, int32_t command)
{
    MailboxUi& ui = mailbox_ui();
    if (!client_active())
        return false;
    Mailbox* m = mailbox_find_by_name(name);
    if (!m)
        return false;
    // Offers to unlock, but ends this call either way; the dialog can open on the next one. The
    // two command functions above unlock beforehand and so do not stop here.
    if (m->mailbox_state() == MAILBOX_LOCKED) {
        (void)mailbox_wait_idle(m);
        return false;
    }
    if (m->folders.count == 0 || !mailbox_acquire(m, true))
        return false;
    // The last accepted name. It restores the mailbox after a refused rename and finds it again at
    // the end.
    String remembered = m->name;
    const String old_folder = m->folder_absolute();
    // The field as it was entered is kept beside the absolute path: the first is put back after a
    // refused change, the second serves for comparing and copying.
    const String old_folder_field = m->folder;
    bool ok = false;
    // The dialog writes straight into the mailbox. Each refusal restores the field concerned,
    // shows a message and opens the dialog again; cancelling leaves the loop with ok still false,
    // so nothing is saved.
    for (;;) {
        if (!ui.properties_dialog(*m, page, command))
            break;
        // Another command removed it meanwhile: it is left alone.
        if (!mailbox_is_listed(m))
            return false;
        if (!m->name.equals(remembered)) {
            if (mailbox_find_by_name_except(m->name, m)) {
                const String wanted = m->name;
                m->name = remembered;
                ui.message_show("Rename Mailbox", cstr(text_of("There is already a mailbox named \"%s\".", wanted)));
                continue;
            }
            TreeControl* t = navigation_tree();
            auto* own = static_cast<TreeControlBranch*>(m->branch);
            if (t && own) {
                const std::u16string wide_name = t->name_clean(utf16_of_utf8(m->name));
                TreeControlBranch* same = nullptr;
                // The tree compares names by its own key, made from a cleaned name, so two names
                // that differ in the list can still collide among the sibling branches.
                for (int i = 0; own->parent && i < own->parent->children_get().count(); ++i) {
                    TreeControlBranch* sibling = own->parent->children_get().at(i);
                    if (sibling != own && t->key_of(sibling->name) == t->key_of(wide_name))
                        same = sibling;
                }
                if (same || !t->branch_rename(own, wide_name.c_str())) {
                    m->name = remembered;
                    ui.message_show("Rename Mailbox", "There is already a branch by that name.");
                    continue;
                }
                m->branch = own;
            }
            default_inbox_follow(remembered, &m->name);
            // From here on the new name is the accepted one. If the storage check below refuses
            // its part, the next round no longer treats the name as changed.
            remembered = m->name;
            ui.relayout();
        }
        // The trimmed copy only serves to detect a blank field; the mailbox keeps the text as
        // entered.
        String field = m->folder;
        field.trim_left();
        field.trim_right();
        if (field.length == 0) {
            m->folder = old_folder_field;
            ui.message_show("Error", "The Local Storage field cannot be left blank.");
            continue;
        }
        const String new_folder = m->folder_absolute();
        // The absolute paths are compared, so a different spelling of the same folder does not
        // count as a move.
        if (!paths_equal(cstr(new_folder), cstr(old_folder))) {
            if (!path_is_valid_cstr(cstr(m->folder), STORAGE_PATH_SYNTAX)) {
                m->folder = old_folder_field;
                ui.message_show("Move Mailbox", "The Local Storage path is not legal syntax.");
                continue;
            }
            bool used = false;
            const EmailClient& c = email_client();
            // Each other mailbox is compared; sharing one directory would mix the mail and
            // settings of two mailboxes.
            for (int i = 0; i < c.mailboxes.count; ++i)
                used = used || (c.mailbox_at(i) != m && paths_equal(cstr(c.mailbox_at(i)->folder_absolute()), cstr(new_folder)));
            if (used) {
                m->folder = old_folder_field;
                ui.message_show("Move Mailbox", "Another mail folder is already using that Local Storage path.");
                continue;
            }
            const int choice = ui.storage_choose(old_folder, new_folder);
            if (choice == STORAGE_MOVE || choice == STORAGE_COPY) {
                // The move is a copy followed by a deletion. The old tree is deleted only after
                // the copy has reported completion, so a failed copy leaves the mail where it was.
                if (folder_copy(cstr(old_folder), cstr(new_folder)) != TREE_DONE) {
                    m->folder = old_folder_field;
                    if (choice == STORAGE_MOVE)
                        ui.message_show("Move Mailbox", "Failed to move folder.");
                    else
                        ui.message_show("Copy Mailbox", "Failed to copy folder.");
                    continue;
                }
                if (choice == STORAGE_MOVE)
                    (void)folder_delete_tree(cstr(old_folder), 0);
            } else if (choice == STORAGE_CREATE) {
                // An existing folder is taken as it stands; a missing one must be created with the
                // user's consent, or the dialog comes back.
                if (!folder_exists(cstr(new_folder)) && !ui.folder_create_offer(new_folder)) {
                    m->folder = old_folder_field;
                    continue;
                }
            } else {
                m->folder = old_folder_field;
                continue;
            }
            // The folder objects still hold the old paths. Directories are created only for a new
            // location, since copying has already brought them along.
            mailboxes_rebase(*m, old_folder, new_folder, choice == STORAGE_CREATE);
        }
        ok = true;
        break;
    }
    if (ok) {
        (void)m->mailbox_settings_exchange(false, 0);
        (void)client_ui().settings_save();
    }
    // Ends the hold taken by mailbox_acquire, after a cancel as well as after a save. The search
    // by name finds nothing if the mailbox has gone, and then there is nothing to release.
    if (Mailbox* again = mailbox_find_by_name(remembered))
        (void)again->mailbox_state_set(MAILBOX_IDLE);
    ui.relayout();
    return ok && client_active();
}

void mailboxes_rebase(Mailbox& mailbox, const String& old_folder, const String& new_folder, bool create)
{
    for (int i = 0; i < mailbox.folders.count; ++i) {
        MailboxControl* f = mailbox.folders.at(i);
        folders_rebase(*f, old_folder, new_folder, create);
        // A new location may hold different mail, so the folder is reported as changed. After a
        // move or a copy the contents are the same.
        if (create)
            client_ui().folder_changed(f);
    }
}

void mailbox_move(bool up, Mailbox* mailbox)
{
    EmailClient& c = email_client();
    if (!mailbox)
        mailbox = selected_mailbox();
    const int i = c.mailbox_index(mailbox);
    if (i < 0)
        return;
    // A move past either end of the list is ignored.
    const int j = up ? i - 1 : i + 1;
    if (j < 0 || j >= c.mailboxes.count)
        return;
    TreeControl* t = navigation_tree();
    auto* own = static_cast<TreeControlBranch*>(mailbox->branch);
    // The tree goes first: if it refuses the move, the function returns before the list is
    // swapped, and both keep the same order.
    if (t && own) {
        // The user may not drag branches about; the program moves this one.
        const uint32_t options = t->options;
        t->options |= TREE_MOVE_OTHER;
        const bool moved = up ? t->branch_move_up(own) : t->branch_move_down(own);
        // Restored before the result is examined, so a refused move does not leave dragging
        // enabled.
        t->options = options;
        if (!moved)
            return;
    }
    (void)c.mailboxes.swap(i, j);
    // The swap carried the branch pointers along with the mailboxes, but the keys still hold the
    // old positions: for 0 and 1, "0/2" becomes "1/2" and the reverse.
    mailbox_branches_rekey();
    mailbox_ui().relayout();
}

// --- The mailboxes overview ---

String mailbox_overview_caption(const String& name, int32_t unread, int32_t outbox)
{
    // Three unread and an empty outbox give "Name [3]"; none unread and two in the outbox give
    // "Name [0/2]", where the zero keeps the two numbers apart. With both at zero, the name stands
    // alone.
    String caption = name;
    if (unread > 0 || outbox > 0) {
        String counts;
        if (outbox > 0)
            (void)counts.format(" [%d/%d]", int(unread), int(outbox));
        else
            (void)counts.format(" [%d]", int(unread));
        (void)caption.append(counts);
    }
    return caption;
}

String mailbox_overview_caption_of(const Mailbox& mailbox)
{
    // The counts the tree's labels show, so that a button and its branch
    // never disagree.
    Mailbox& m = const_cast<Mailbox&>(mailbox);
    const MailboxControl* inbox = mailbox_folder_of_kind(&m, FOLDER_KIND_INBOX);
    // The outbox is counted by its total, not by unread mail, because mailbox_outbox_add can store
    // messages already marked as read. A missing folder counts as 0.
    const MailboxControl* outbox = mailbox_folder_of_kind(&m, FOLDER_KIND_OUTBOX);
    return mailbox_overview_caption(mailbox.name, inbox ? folder_counts(*inbox).unread : 0,
                                    outbox ? folder_counts(*outbox).total : 0);
}

// --- Registration ---

namespace {

void delete_command(int32_t, int32_t) { mailbox_delete(selected_mailbox()); }
void lock_command(int32_t, int32_t) { mailbox_lock_toggle_selected(); }
void properties_command(int32_t, int32_t) { mailbox_properties_selected(String()); }
void properties_choose_command(int32_t, int32_t) { mailbox_properties_choose(); }
void templates_command(int32_t, int32_t) { mailbox_properties_selected(String::from_cstr("Templates")); }
// Serves two command ids: 16476 moves up and 16477 down. The null stands for the selected mailbox.
void move_command(int32_t id, int32_t) { mailbox_move(id == 16476, nullptr); }

} // namespace

// Until this has run, the menu ids are not connected to the functions above. The id for moving up
// must stay the same as the one move_command compares with.
void mailbox_commands_install()
{
    (void)command_handler_set(16406, delete_command);
    (void)command_handler_set(16484, lock_command);
    (void)command_handler_set(16403, properties_command);
    (void)command_handler_set(16479, properties_choose_command);
    (void)command_handler_set(16461, templates_command);
    (void)command_handler_set(16476, move_command);
    (void)command_handler_set(16477, move_command);
}

} // namespace ostrel
