/*
 * Carries out the commands on the mail folder shown in the current pane and keeps its directory on
 * disk, its folder object, its store and its tree branch in step. Delete, empty, create and
 * properties take the mailbox with mailbox_acquire and set it back to MAILBOX_IDLE at the end;
 * folder_rename and folder_storage_change take nothing themselves and run while the properties
 * loop holds it. Questions go through the replaceable FolderUi. Branches are found by name but
 * carry a key made of list positions, so deleting or reordering ends in folder_branches_rekey.
 * Directories are moved by copying, comparing and only then deleting.
 */
#include "client/folder_commands.h"

#include "client/client_commands.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/folder_properties.h"
#include "client/folder_stores.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_ui.h"
#include "client/main_timer.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "controls/tree/kx_tree.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_input_window.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "system/shell/kx_shell.h"
#include "window/kx_message_box.h"

#include "files/ops/kx_file_copy.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// An empty String may have null data, while strcmp, strchr and the %s formats used below need a
// real pointer.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

// False until the start-up has finished and again once closing begins. folder_properties asks
// before each round of its dialog, because this can change while a window is open.
bool client_active()
{
    const EmailClient& c = email_client();
    return c.running && !c.closing;
}

// current_ui is never null: it points at default_ui until folder_ui_set puts another object in its
// place.
FolderUi default_ui;
FolderUi* current_ui = &default_ui;

// "Move to trash" of Empty Folder: checked at start, kept for the run.
bool empty_to_trash = true;
// The name typed last in Create Folder.
String create_name_last;

// The format must hold exactly one %s and no other conversion, since one string is all that is
// passed.
String text_of(const char* format, const String& a)
{
    String s;
    (void)s.format(format, cstr(a));
    return s;
}

// The folder's own list: its parent's subfolders or its mailbox's folders.
Vector<MailboxControl, false>* siblings_of(MailboxControl& f)
{
    if (f.parent)
        return &f.parent->subfolders;
    // A folder with neither parent nor mailbox is in no list; position_of then answers -1.
    return f.mailbox ? &f.mailbox->folders : nullptr;
}

int position_of(MailboxControl& f)
{
    Vector<MailboxControl, false>* list = siblings_of(f);
    for (int i = 0; list && i < list->count; ++i)
        if (list->at(i) == &f)
            return i;
    return -1;
}

// Makes the key a branch carries: the mailbox's index, then the position at each level from the
// top down. The steps are gathered from the folder upwards, so they are written in reverse. In
// mailbox 1, the subfolder at position 2 of the top-level folder at position 4 gets "1/4/2". The
// key holds no names, so it goes stale when a position changes, not when a folder is renamed.
std::string key_of_folder(const MailboxControl& f)
{
    std::vector<int> steps;
    for (const MailboxControl* x = &f; x; x = x->parent)
        steps.push_back(position_of(const_cast<MailboxControl&>(*x)));
    std::string key = std::to_string(email_client().mailbox_index(f.mailbox));
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        key.push_back('/');
        key.append(std::to_string(*it));
    }
    return key;
}

// Cleans and keys the folder's name with the tree's own functions, so that it compares equal to
// the key of the branch made from it.
std::u16string branch_name_of(TreeControl& t, const MailboxControl& f)
{
    return t.key_of(t.name_clean(utf16_of_utf8(f.name)));
}

// The child branch of under that shows folder f (by name: names are unique
// among siblings).
TreeControlBranch* child_branch(TreeControl& t, TreeControlBranch* under, const MailboxControl& f)
{
    // A null branch gives null, so look-ups can be chained down the tree without a test at each
    // level.
    if (!under)
        return nullptr;
    const std::u16string want = branch_name_of(t, f);
    for (int i = 0; i < under->children_get().count(); ++i) {
        TreeControlBranch* b = under->children_get().at(i);
        if (t.key_of(b->name) == want)
            return b;
    }
    return nullptr;
}

// Renews the keys of a branch and of everything below it. A folder without a branch ends the walk
// for its subtree, since its children's branches could only be found under it.
void rekey_tree(TreeControl& t, TreeControlBranch* b, const MailboxControl& f)
{
    if (!b)
        return;
    b->data = key_of_folder(f);
    for (int i = 0; i < f.subfolders.count; ++i)
        rekey_tree(t, child_branch(t, b, *f.subfolders.at(i)), *f.subfolders.at(i));
}

// --- Files ---

namespace fs = std::filesystem;

// The walks below go by the file system's names (UTF-8); a folder keeps its
// directory as an 8-bit path (code-page text or marked UTF-8), and the
// framework's file calls take that form.
std::string native_of(const String& kept)
{
    const String n = store_native_name(kept);
    return std::string(cstr(n), static_cast<size_t>(n.length));
}

// Turns a name read from the file system back into the form the framework's file calls take. When
// the bytes cannot be read as UTF-8 they are passed on unchanged instead of being dropped.
String kept_of(const std::string& native)
{
    String wide, kept;
    if (!string_to_wide(String::from_cstr(native.c_str()), wide, CP_UTF8_CODEPAGE))
        return String::from_cstr(native.c_str());
    path_to_narrow(wide, kept, CP_ANSI_CODEPAGE);
    return kept;
}

bool is_link(const String& path)
{
    // symlink_status looks at the entry itself; the following status call would report the link's
    // target and the test could never be true.
    std::error_code e;
    return fs::is_symlink(fs::symlink_status(native_of(path), e));
}

// The entry itself, a link not followed.
fs::file_type kind_of(const std::string& path)
{
    // A missing entry gives not_found, while another error gives none. The callers that test for
    // not_found therefore do not take an unreadable path for a free one.
    std::error_code e;
    return fs::symlink_status(path, e).type();
}

// Reads the whole directory into a list before the caller changes anything, because it is
// unspecified whether a running iterator sees entries added or removed meanwhile. An error ends
// the list with the names read so far; a directory that cannot be opened gives an empty one.
std::vector<std::string> entries_of(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code e;
    for (fs::directory_iterator it(dir, e), end; !e && it != end; it.increment(e))
        names.push_back(it->path().filename().string());
    return names;
}

// Decides whether a file may go with its folder. The summaries file goes whatever was ticked;
// messages need email, the folder's state file needs settings, and the mailbox's own settings need
// root as well.
bool name_matches_kind(const char* name, bool email, bool settings, bool root)
{
    auto ends = [&](const char* ext) {
        // The name must be longer than the extension, so "a.eml" matches and a file called just
        // ".eml" does not. Letter case is ignored.
        const size_t n = std::strlen(name), e = std::strlen(ext);
        return n > e && strcasecmp(name + n - e, ext) == 0;
    };
    if (strcasecmp(name, SUMMARIES_FILE) == 0)
        return true;
    if (email && (ends(".eml") || ends(".msg")))
        return true;
    if (settings && strcasecmp(name, PROPERTIES_STATE_FILE) == 0)
        return true;
    if (settings && root) {
        if (strcasecmp(name, MAILBOX_SETTINGS_FILE) == 0)
            return true;
        // The prefix has 14 characters, so a length of 15 or 16 allows one or two more:
        // "mailbox.dat.bk1" and "mailbox.dat.bk12" match, "mailbox.dat.bk" and "mailbox.dat.bk123"
        // do not.
        const size_t n = std::strlen(name);
        if (strncasecmp(name, "mailbox.dat.bk", 14) == 0 && n >= 15 && n <= 16)
            return true;
    }
    return false;
}

// One directory's own files of the named kinds; then, once empty (after
// "thumbs.db" and "desktop.ini"), the directory. A link is never entered.
void directory_files_delete(const String& dir, bool email, bool settings, bool root)
{
    if (dir.length == 0 || is_link(dir) || !folder_exists(cstr(dir)))
        return;
    std::vector<std::string> doomed;
    const std::string native = native_of(dir);
    for (const std::string& name : entries_of(native)) {
        const std::string full = native + "/" + name;
        // Only regular files of the chosen kinds are taken. A link, a subdirectory or a file of
        // the user's own stays, and then the directory stays too because it is not empty.
        if (kind_of(full) == fs::file_type::regular && name_matches_kind(name.c_str(), email, settings, root))
            doomed.push_back(full);
    }
    for (const std::string& f : doomed)
        (void)file_remove(kept_of(f).data, 0);
    (void)folder_remove(cstr(dir));
}

// Goes by the folder objects, not by what lies on disk, so a directory that belongs to no folder
// is left alone. It must therefore run while the objects still exist.
void folder_subtree_delete(const MailboxControl& f, bool email, bool settings)
{
    // Subfolders first: a parent's directory can only be removed once the directories inside it
    // are gone.
    for (int i = 0; i < f.subfolders.count; ++i)
        folder_subtree_delete(*f.subfolders.at(i), email, settings);
    directory_files_delete(f.folder_absolute(), email, settings, f.parent == nullptr && f.kind == FOLDER_KIND_INBOX);
}

bool file_copy_one(const std::string& from, const std::string& to)
{
    return copy_file(kept_of(from).data, kept_of(to).data, COPY_FAIL_IF_EXISTS);
}

// Compares two files by kind and size, then block by block. The buffers are static to keep 128 KB
// off the stack, so the function is not re-entrant and belongs to one thread.
bool files_same(const std::string& a, const std::string& b)
{
    std::error_code e1, e2;
    if (kind_of(a) != fs::file_type::regular || kind_of(b) != fs::file_type::regular ||
        fs::file_size(a, e1) != fs::file_size(b, e2) || e1 || e2)
        return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    static char p[65536], q[65536];
    // A file of 70000 bytes takes two rounds, 65536 and then 4464 bytes, and the second sets the
    // end-of-file state. Empty files pass one round with zero bytes.
    while (x && y) {
        x.read(p, sizeof p);
        y.read(q, sizeof q);
        if (x.gcount() != y.gcount() || std::memcmp(p, q, static_cast<size_t>(x.gcount())) != 0)
            return false;
    }
    // Both streams must have stopped at their end. A file that could not be opened or failed in
    // the middle has no end-of-file state and counts as different, so its source is not deleted.
    return x.eof() && y.eof();
}

// Copies the tree; made collects what was created (files, then folders in
// creation order) so that a failure can take it back.
bool tree_copy(const std::string& from, const std::string& to, std::vector<std::string>& files,
               std::vector<std::string>& dirs, std::vector<std::pair<std::string, std::string>>& pairs)
{
    // An existing directory is accepted and filled, but not entered in dirs, so taking back a
    // failed copy does not try to remove it. Any other kind of entry in its place fails the copy.
    const fs::file_type target = kind_of(to);
    if (target != fs::file_type::not_found) {
        if (target != fs::file_type::directory)
            return false;
    } else {
        std::error_code e;
        // create_directory makes a single level, so the parent of the target must already exist.
        if (!fs::create_directory(to, e))
            return false;
        dirs.push_back(to);
    }
    for (const std::string& n : entries_of(from)) {
        const std::string s = from + "/" + n, t = to + "/" + n;
        const fs::file_type kind = kind_of(s);
        // Every target directory is made before its contents are copied, which puts parents before
        // children in dirs; the removal in tree_copy_verified relies on that order.
        if (kind == fs::file_type::directory) {
            if (!tree_copy(s, t, files, dirs, pairs))
                return false;
        } else if (kind == fs::file_type::regular) {
            if (kind_of(t) != fs::file_type::not_found)
                return false; // never overwrites what the target holds
            // A half-written copy is removed here, because it is entered in files only after
            // success and the caller's clean-up would not know of it.
            if (!file_copy_one(s, t)) {
                (void)file_remove(kept_of(t).data, 0);
                return false;
            }
            files.push_back(t);
            pairs.emplace_back(s, t);
        }
        // A link or a device is not followed or copied; it stays in the
        // old tree, which the move then keeps.
    }
    return true;
}

// The old tree after a checked copy: every file that was copied goes, then
// each directory that has become empty, deepest first.
void tree_remove_copied(const std::string& root, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // Goes by the list of copied files and not by a fresh listing, so a file that appeared in the
    // old tree after the copy is kept.
    for (const auto& p : pairs)
        (void)file_remove(kept_of(p.first).data, 0);
    // Visits the inner directories before removing the outer one. Where something was left behind,
    // that directory and the ones above it are not empty and stay.
    struct Walk {
        static void run(const std::string& dir)
        {
            for (const std::string& n : entries_of(dir))
                if (kind_of(dir + "/" + n) == fs::file_type::directory)
                    run(dir + "/" + n);
            (void)folder_remove(kept_of(dir).data);
        }
    };
    Walk::run(root);
}

// Copies the tree and compares every copied file with its source; on any
// failure removes what it copied. pairs: (source, copy) of each file.
bool tree_copy_verified(const String& from, const String& to, std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<std::string> files, dirs;
    bool ok = tree_copy(native_of(from), native_of(to), files, dirs, pairs);
    // The comparison starts only after the whole tree was copied, and ends at the first pair that
    // differs.
    for (size_t i = 0; ok && i < pairs.size(); ++i)
        ok = files_same(pairs[i].first, pairs[i].second);
    if (!ok) {
        // Files go first, then the directories in reverse order of creation: with "a" and "a/b"
        // made in that order, "a/b" is removed before "a".
        for (const std::string& f : files)
            (void)file_remove(kept_of(f).data, 0);
        for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
            (void)folder_remove(kept_of(*it).data);
    }
    return ok;
}

// Nothing in the old tree is deleted until each copied file has been compared with its source. On
// false the old tree has not been touched.
bool tree_move_checked(const String& from, const String& to)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!tree_copy_verified(from, to, pairs))
        return false;
    tree_remove_copied(native_of(from), pairs);
    return true;
}

void changed(MailboxControl& f) { client_ui().folder_changed(&f); }

} // namespace

// --- The host ---

void FolderUi::message_show(const char* title, const char* text) { mailbox_ui().message_show(title, text); }

FolderDeleteAnswer FolderUi::delete_ask(const MailboxControl&, const String& text)
{
    FolderDeleteAnswer a;
    MessageWindow box;
    CheckboxControl* email = box.checkbox_add("Delete email", nullptr, "If checked, all email files will be deleted.");
    email->tips_set("Delete Email", "If checked, all email files will be deleted.", nullptr, 0);
    CheckboxControl* settings_box =
        box.checkbox_add("Delete settings", nullptr, "If checked, the folder settings file will be deleted.");
    settings_box->tips_set("Delete Settings", "If checked, the folder settings file will be deleted.", nullptr, 0);
    box.ok_cancel_buttons_add();
    // Folder names are UTF-8: the box takes the text as UTF-16.
    const int answer = box.run_w(mailbox_ui().owner(), u"Delete Folder", utf16_of_utf8(text).c_str(),
                               MESSAGE_ICON_WARNING | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    // OK is button 0; another answer, closing the box included, is a refusal. The two ticks count
    // only together with OK, so a caller never sees a wish to delete in a cancelled answer.
    a.ok = answer == 0;
    a.delete_email = a.ok && email->is_checked();
    a.delete_settings = a.ok && settings_box->is_checked();
    return a;
}

// move_to_trash is the tick's starting state on entry and the user's choice on return; it is
// written only when the answer is true.
bool FolderUi::empty_ask(const String& text, bool& move_to_trash)
{
    MessageWindow box;
    bool checked = move_to_trash;
    CheckboxControl* trash = box.checkbox_add("Move to trash", &checked, nullptr);
    trash->tips_set("Move to trash",
                    "If checked, emails are moved to the Trash folder.  If unchecked, they are deleted permanently.",
                    nullptr, 0);
    box.ok_cancel_buttons_add();
    const int answer = box.run_w(mailbox_ui().owner(), u"Empty Folder", utf16_of_utf8(text).c_str(),
                               MESSAGE_ICON_WARNING | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    if (answer != 0)
        return false;
    move_to_trash = trash->is_checked();
    return true;
}

// True means that the user agrees to end the sorting; folder_move_command then switches it off
// itself.
bool FolderUi::alphabetize_ask(const char* title)
{
    MessageWindow box;
    box.ok_cancel_buttons_add();
    return box.run(mailbox_ui().owner(), title,
                   "The parent folder is alphabetizing its children.  Do you want to disable this so that you can "
                   "rearrange the folders?",
                   MESSAGE_ICON_QUESTION | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT) == 0;
}

// name is the text offered on entry and the text typed on return, neither trimmed nor checked. On
// Cancel it keeps its old value.
bool FolderUi::name_ask(const String& note, String& name)
{
    InputWindow w;
    w.help_add(nullptr, "mail folders");
    w.label.text_set("Folder name: ");
    w.note_text_set(utf16_of_utf8(note).c_str());
    // Folder names are UTF-8; the field holds UTF-16.
    String initial;
    (void)string_to_wide(name, initial, 65001);
    if (!w.run(mailbox_ui().owner(), "Create Folder", "This will create a new Mail Folder where you can store emails.",
               0, INPUT_UTF16, &initial))
        return false;
    (void)wide_string_to_multibyte(w.value_get(), name, 65001, nullptr, 0);
    return true;
}

int FolderUi::storage_choose(const String& old_dir, const String& new_dir)
{
    String text;
    (void)text.format("Please choose how the location of the folder should be changed.\r\n\r\nOld location: "
                      "%s\r\n\r\nNew location: %s",
                      cstr(folder_path_shown(old_dir)), cstr(folder_path_shown(new_dir)));
    MessageWindow box;
    (void)box.button_add("Move Old Location (recommended)",
                         "Move the old location to the new location.  No duplicate files will be created.", nullptr,
                         nullptr);
    (void)box.button_add("Copy Old Location",
                         "Copy the old location to the new location.  Not recommended because the emails and "
                         "folders will be duplicated.",
                         nullptr, nullptr);
    (void)box.button_add("Create New Location (not recommended)",
                         "Create the new folder from scratch, unless it already contains emails.  The old folder will "
                         "remain unchanged.  Emails in the old folder will no longer appear in Ostrel.",
                         nullptr, nullptr);
    (void)box.abort_button_add();
    // Paths are UTF-8: the box takes the text as UTF-16.
    switch (box.run_w(mailbox_ui().owner(), u"Move Folder", utf16_of_utf8(text).c_str(),
                      MESSAGE_VERTICAL_BUTTONS | MESSAGE_ICON_QUESTION | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT)) {
    // The cases follow the order in which the buttons were added above, so adding or moving a
    // button means renumbering them.
    case 0: return FOLDER_STORAGE_MOVE;
    case 1: return FOLDER_STORAGE_COPY;
    case 2: return FOLDER_STORAGE_CREATE;
    // Abort and closing the box give 0, which is none of the storage choices; folder_properties
    // answers it by showing its dialog again.
    default: return 0;
    }
}

bool FolderUi::folder_ensure(const String& directory)
{
    String wide;
    (void)path_to_wide(directory, wide, CP_ANSI_CODEPAGE);
    // The qualifier is needed: inside the class the plain name finds this member function and
    // hides the framework's.
    return kx::folder_ensure(mailbox_ui().owner(), wide, nullptr);
}

void FolderUi::explore(const String& directory)
{
    // The file manager's own opener, the path as one argument.
    String wide;
    (void)path_to_wide(directory, wide, CP_ANSI_CODEPAGE);
    if (!explore_folder_w(wide))
        message_show("Error", "Failed to open the folder.");
}

FolderUi& folder_ui() { return *current_ui; }

FolderUi* folder_ui_set(FolderUi* ui)
{
    // The built-in object is reported as null, and null installs it again, so the answer can be
    // handed straight back to restore the earlier state. The object is not owned: the caller keeps
    // it alive while it is installed.
    FolderUi* old = current_ui == &default_ui ? nullptr : current_ui;
    current_ui = ui ? ui : &default_ui;
    return old;
}

// --- Names and look-ups ---

int folder_subfolders_total(const MailboxControl& folder)
{
    // Counts all levels: two subfolders, one of which has three of its own, give 5.
    int n = folder.subfolders.count;
    for (int i = 0; i < folder.subfolders.count; ++i)
        n += folder_subfolders_total(*folder.subfolders.at(i));
    return n;
}

String folder_delete_text(const MailboxControl& folder)
{
    String text = text_of("Are you sure that the folder \"%s\" should be deleted?", folder.name);
    const int n = folder_subfolders_total(folder);
    if (n > 0) {
        // One subfolder reads "1 subfolder will be deleted", three read "3 subfolders will be
        // deleted".
        String more;
        (void)more.format("  %d subfolder%s will be deleted as well.", n, n == 1 ? "" : "s");
        (void)text.append(more);
    }
    return text;
}

// Answers 0 for a usable name, 1 for an illegal one and 2 for one already taken. self is left out
// of the search, so a folder being renamed does not clash with itself; a new folder passes null.
int folder_name_check(const Mailbox& mailbox, const MailboxControl* parent, const String& name,
                      const MailboxControl* self)
{
    // The name also becomes a directory name, and there "." and ".." would mean the directory
    // itself and its parent.
    if (!folder_name_is_valid(cstr(name)) || std::strchr(cstr(name), '~') || !path_is_valid_cstr(cstr(name), 0) ||
        std::strcmp(cstr(name), ".") == 0 || std::strcmp(cstr(name), "..") == 0)
        return 1;
    // Names must be unique among siblings because child_branch tells branches apart by nothing
    // else.
    if (parent ? parent->subfolder_find(name, self) != nullptr : mailbox.folder_find_by_name(name, self) != nullptr)
        return 2;
    return 0;
}

TreeControlBranch* folder_branch_of(const MailboxControl& folder)
{
    TreeControl* t = navigation_tree();
    if (!t || !folder.mailbox || !folder.mailbox->branch)
        return nullptr;
    auto* own = static_cast<TreeControlBranch*>(folder.mailbox->branch);
    // The mailbox's own branch stands for its Inbox, so there is no separate Inbox branch to look
    // for.
    if (folder.is_inbox())
        return own;
    if (!folder.parent)
        return child_branch(*t, own, folder);
    // Climbs to the top-level folder and comes back down one name at a time. For a subfolder of
    // the Inbox the climb ends at the mailbox's branch. A branch missing on the way makes the
    // whole answer null.
    TreeControlBranch* up = folder_branch_of(*folder.parent);
    return up ? child_branch(*t, up, folder) : nullptr;
}

void folder_branches_rekey(Mailbox& mailbox)
{
    TreeControl* t = navigation_tree();
    auto* own = static_cast<TreeControlBranch*>(mailbox.branch);
    if (!t || !own || mailbox.folders.count == 0)
        return;
    // Folder 0 is the Inbox, whose key the mailbox's branch carries; that is why the loop starts
    // at 1.
    own->data = key_of_folder(*mailbox.folders.at(0));
    for (int i = 1; i < mailbox.folders.count; ++i)
        rekey_tree(*t, child_branch(*t, own, *mailbox.folders.at(i)), *mailbox.folders.at(i));
    // The Inbox's subfolders hang directly under the mailbox's branch, beside the top-level
    // folders, so they are looked up there while their keys still name the Inbox as parent.
    const MailboxControl& inbox = *mailbox.folders.at(0);
    for (int i = 0; i < inbox.subfolders.count; ++i)
        rekey_tree(*t, child_branch(*t, own, *inbox.subfolders.at(i)), *inbox.subfolders.at(i));
}

// --- Delete ---

void folder_delete_command()
{
    FolderUi& ui = folder_ui();
    if (!client_active())
        return;
    MailboxControl* f = folder_pane_current();
    if (!f) {
        ui.message_show("Delete Folder", "Please select a folder first.");
        return;
    }
    Mailbox* m = f->mailbox;
    if (!m || m->mailbox_state() == MAILBOX_LOCKED)
        return;
    // The built-in kinds run from FOLDER_KIND_INBOX up to just below FOLDER_KIND_USER. Only
    // top-level folders are held back by this test.
    if (!f->parent && f->kind >= FOLDER_KIND_INBOX && f->kind < FOLDER_KIND_USER) {
        ui.message_show("Error", cstr(text_of("You cannot delete the \"%s\" folder.", f->name)));
        return;
    }
    const FolderDeleteAnswer answer = ui.delete_ask(*f, folder_delete_text(*f));
    if (!answer.ok)
        return;
    ui.input_discard();
    // The client kept running while the question was open, so the mailbox may have been removed or
    // another folder selected. The listing is tested first because m may no longer be valid, and
    // the mailbox is taken last so that a failed test leaves nothing to release.
    if (!mailbox_is_listed(m) || folder_pane_current() != f || !mailbox_acquire(m, true))
        return;
    EmailClient& c = email_client();
    // Raised for the time the folder is being taken apart and lowered again below. A return added
    // in between would leave the count raised and the mailbox held.
    ++c.idle_scheduler_depth;
    folder_subtree_delete(*f, answer.delete_email, answer.delete_settings);
    TreeControl* t = navigation_tree();
    // The branch is found through the folder's name and parents, so this has to come before the
    // folder is removed. A selected branch first hands the selection to its parent, so that the
    // selected branch is never the one deleted.
    if (TreeControlBranch* b = folder_branch_of(*f)) {
        if (t && t->selected_get() == b && b->parent)
            (void)t->branch_select(b->parent, 0, TREE_EVENT_PROGRAM);
        if (t)
            (void)t->branch_delete(b);
    }
    // The parent's store lists its subfolders' stores by pointer, and this one must be out of the
    // list before its folder goes. Running backwards keeps the remaining indexes right while
    // entries are removed.
    if (f->parent && f->parent->store && f->store) {
        Vector<MessageStore*>& subs = f->parent->store->subfolders;
        for (int i = subs.count - 1; i >= 0; --i)
            if (*subs.at(i) == f->store)
                (void)subs.remove_range(i, i);
    }
    // deletion_history_forget is given one folder at a time, so the whole subtree is walked. An
    // undo could otherwise reach for a folder that no longer exists.
    struct Forget {
        static void run(const MailboxControl& x)
        {
            deletion_history_forget(x);
            for (int i = 0; i < x.subfolders.count; ++i)
                run(*x.subfolders.at(i));
        }
    };
    Forget::run(*f);
    (void)m->folder_remove(f);
    // The folders after the removed one have moved up by one place, for example from position 4 to
    // 3, and their keys still carry the old number.
    folder_branches_rekey(*m);
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    --c.idle_scheduler_depth;
    (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    (void)client_ui().settings_save();
    mailbox_ui().relayout();
}

// --- Empty ---

void folder_empty_command()
{
    FolderUi& ui = folder_ui();
    if (!client_active())
        return;
    MailboxControl* f = folder_pane_current();
    if (!f) {
        ui.message_show("Empty Folder", "Please select a folder first.");
        return;
    }
    Mailbox* m = f->mailbox;
    if (!m || m->mailbox_state() == MAILBOX_LOCKED)
        return;
    String text;
    (void)text.format("Delete all %d messages in the \"%s\" folder?", f->message_count(), cstr(f->name));
    // The question works on a copy, so Cancel leaves the remembered choice as it was.
    bool trash = empty_to_trash;
    if (!ui.empty_ask(text, trash))
        return;
    empty_to_trash = trash;
    if (!mailbox_acquire(m, true))
        return;
    if (f->store && f->message_count() > 0) {
        // Emptying is a deletion with each message selected, so it takes the same path as deleting
        // marked messages by hand.
        std::vector<int> all;
        for (int i = 0; i < f->message_count(); ++i)
            all.push_back(i);
        IndexSelection selection(f->message_count(), all, 0);
        // The Trash itself empties for good.
        const bool to_trash = trash && mailbox_trash_folder(m) != f;
        (void)selected_delete(*f, selection, to_trash ? REMOVE_TO_TRASH : REMOVE_FOR_GOOD);
    }
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    changed(*f);
}

// --- Move up and down ---

void folder_move_command(int direction)
{
    FolderUi& ui = folder_ui();
    MailboxControl* f = folder_pane_current();
    TreeControl* t = navigation_tree();
    // No folder, no tree or no branch for the folder all end the command without a message.
    TreeControlBranch* b = f ? folder_branch_of(*f) : nullptr;
    if (!f || !t || !b)
        return;
    const char* title = direction < 0 ? "Move Folder Up" : "Move Folder Down";
    // Whether the siblings are kept sorted is a flag of their parent branch, or of the tree itself
    // for branches at the top.
    const bool sorted = b->parent ? (b->parent->flags & TREE_BRANCH_ALPHABETIZE) != 0 : t->alphabetize;
    // A sorted list cannot keep a place chosen by hand, so the sorting is switched off first, or
    // the command ends if the user wants to keep it.
    if (sorted) {
        if (!ui.alphabetize_ask(title))
            return;
        if (b->parent)
            t->alphabetize_toggle(b->parent);
        else
            t->alphabetize = false;
    }
    // The Inbox is shown by the mailbox's branch, so moving it means moving the whole mailbox.
    if (f->is_inbox()) {
        mailbox_move(direction < 0, f->mailbox);
        return;
    }
    // The path is read while the branch is still in its old place; the last line uses it to
    // restore the selection cleared here, whether or not the move succeeded.
    const std::u16string path = t->path_get(b, 1);
    (void)t->selection_clear();
    Mailbox* m = f->mailbox;
    const int delta = direction < 0 ? -1 : 1;
    // A subfolder changes places with its sibling; a top-level folder moves
    // among its kind.
    const bool swapped = f->parent ? children_swap(*f->parent, f->parent->child_index(f), delta)
                                   : folder_move(*m, m->folder_index(f), delta);
    // The folder list changes first and the tree follows only if it did, so at the end of its list
    // a folder stays put in both.
    if (swapped) {
        // TREE_MOVE_OTHER is switched on for this one move; restoring the saved options keeps
        // whatever the tree had set before.
        const uint32_t options = t->options;
        t->options |= TREE_MOVE_OTHER;
        const bool moved = direction < 0 ? t->branch_move_up(b) : t->branch_move_down(b);
        t->options = options;
        (void)moved;
        // Two folders have exchanged positions, so the keys of both, and of everything below them,
        // are out of date.
        folder_branches_rekey(*m);
        (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    }
    (void)t->path_select_w(path.c_str(), 0);
}

// --- Create ---

MailboxControl* folder_create(bool subfolder, Mailbox* mailbox)
{
    FolderUi& ui = folder_ui();
    TreeControl* t = navigation_tree();
    if (!t)
        return nullptr;
    Mailbox* m = mailbox ? mailbox : selected_mailbox();
    if (!m) {
        ui.message_show("Create Folder", subfolder ? "You must select a parent folder first."
                                                   : "You must select a Mailbox first.");
        return nullptr;
    }
    // A locked mailbox has to be unlocked before a folder can be added; if that does not succeed,
    // nothing is created.
    if (m->mailbox_state() == MAILBOX_LOCKED && !mailbox_lock_toggle(m))
        return nullptr;
    if (!mailbox_acquire(m, true))
        return nullptr;
    // Stays null for a top-level folder. That is also the outcome when a subfolder was asked for
    // but the current folder belongs to another mailbox or is the Inbox.
    MailboxControl* parent = nullptr;
    if (subfolder) {
        parent = folder_pane_current();
        if (parent && parent->mailbox != m)
            parent = nullptr;
        if (parent && parent->is_inbox())
            parent = nullptr;
    }
    String note;
    if (parent) {
        note = String::from_cstr("Parent folder:  ");
        (void)note.append(parent->display_path());
    } else {
        note = String::from_cstr("Mailbox:  ");
        (void)note.append(m->name);
    }
    MailboxControl* made = nullptr;
    // Runs until a folder is made or the user cancels; each refusal shows its reason and asks
    // again.
    for (;;) {
        String name = create_name_last;
        // Leaves the loop instead of the function, because the mailbox is held and is released
        // only further down.
        if (!ui.name_ask(note, name))
            break;
        // Kept as typed, before trimming and checking, so that a refused name comes back in the
        // box to be corrected. The next Create Folder starts with it too.
        create_name_last = name;
        name.trim_left();
        name.trim_right();
        const int check = folder_name_check(*m, parent, name, nullptr);
        if (check == 1) {
            ui.message_show("Create Folder", "Sorry, that is not a legal folder name.");
            continue;
        }
        if (check == 2) {
            ui.message_show("Create Folder", "A folder by that name already exists.  Please choose another name.");
            continue;
        }
        if (parent) {
            made = parent->subfolder_add(name, true);
        } else {
            // For a top-level folder the directory is set and made here, under the mailbox's own;
            // a subfolder leaves that to subfolder_add.
            made = m->folder_add(name);
            if (made) {
                made->folder_set(folder_directory_join(m->folder_absolute(), name));
                (void)create_folders(cstr(made->folder_absolute()));
            }
        }
        if (!made) {
            ui.message_show("Create Folder", "Sorry, that is not a legal folder name.");
            continue;
        }
        break;
    }
    if (made) {
        // The branch has to be built before it can be looked up; if building fails, the folder
        // still exists but is not selected.
        TreeControlBranch* b = folder_ui_build(made, UI_BUILD_NO_POPULATE) ? folder_branch_of(*made) : nullptr;
        if (parent)
            if (TreeControlBranch* up = folder_branch_of(*parent))
                (void)t->branch_reveal(up);
        if (b)
            (void)t->branch_select(b, 0, TREE_EVENT_PROGRAM);
        folder_stores_open();
        // Its branch shows its counts.
        changed(*made);
    }
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    // The mailbox was set idle just before this, because folder_properties takes it again for
    // itself.
    if (made) {
        (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
        (void)folder_properties(*made);
    }
    return made;
}

// --- Properties ---

namespace {

// The checks of a new local storage path before anything is asked or
// moved; false with the box shown.
bool storage_path_usable(const MailboxControl& folder, const String& field)
{
    FolderUi& ui = folder_ui();
    // An empty field is refused before client_absolute_path is asked to make a directory of it.
    if (field.length == 0) {
        ui.message_show("Error", "The Local Storage field cannot be left blank.");
        return false;
    }
    if (!path_is_valid_cstr(cstr(field), 4 | 128)) {
        ui.message_show("Move Folder", "The Local Storage path is not legal syntax.");
        return false;
    }
    const String dir = client_absolute_path(field);
    // Searches the folders of all mailboxes at every depth, leaving out the folder being changed.
    // Two folders in one directory would share their files, and deleting one would delete the
    // other's messages.
    struct Used {
        static bool in(const MailboxControl& f, const MailboxControl& self, const String& dir)
        {
            if (&f != &self && paths_equal(cstr(f.folder_absolute()), cstr(dir)))
                return true;
            for (int i = 0; i < f.subfolders.count; ++i)
                if (in(*f.subfolders.at(i), self, dir))
                    return true;
            return false;
        }
    };
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i)
        for (int k = 0; k < c.mailbox_at(i)->folders.count; ++k)
            if (Used::in(*c.mailbox_at(i)->folders.at(k), folder, dir)) {
                ui.message_show("Move Folder", "Another mail folder is already using that Local Storage path.");
                return false;
            }
    return true;
}

} // namespace

bool folder_properties(MailboxControl& f)
{
    FolderUi& ui = folder_ui();
    Mailbox* m = f.mailbox;
    if (!client_active() || !m)
        return false;
    // The Inbox has no properties of its own; the mailbox's are shown instead, before anything is
    // acquired here.
    if (f.is_inbox())
        return mailbox_properties(m->name, String(), 0);
    if (m->mailbox_state() == MAILBOX_LOCKED && !mailbox_lock_toggle(m))
        return false;
    if (!mailbox_acquire(m, true))
        return false;
    bool taken = false;
    const EmailClient& c = email_client();
    // Each refused step uses continue and so opens the dialog again; only Cancel breaks out with
    // false. The conditions are tested on every round because the mailbox can vanish or the client
    // close while a window is open.
    while (!taken && mailbox_is_listed(m) && client_active() && c.settings) {
        TreeControlBranch* b = folder_branch_of(f);
        FolderProperties p;
        if (!folder_properties_dialog(mailbox_ui().owner(), f, b, p))
            break;
        // The view, the quota and the sort mark as the dialog left them;
        // the name and the path go through their own steps below.
        FolderProperties rest = p;
        // With the name disabled and the path empty, the save below leaves both alone. They need
        // work on the disk and in the tree and can be refused.
        rest.name_enabled = false;
        rest.storage = String();
        if (folder_properties_save(rest, f, b) && b)
            b->flags ^= TREE_BRANCH_ALPHABETIZE;
        // A refused rename has already shown its message, so the dialog simply opens again. Spaces
        // around the name are cut by folder_rename.
        if (p.name_enabled && !p.name.equals(f.name) && !folder_rename(f, p.name))
            continue;
        String path = p.storage;
        path.trim_left();
        path.trim_right();
        if (path.length == 0) {
            ui.message_show("Error", "The Local Storage field cannot be left blank.");
            continue;
        }
        // Read after the rename, since renaming a subfolder moves its directory.
        const String old_dir = f.folder_absolute();
        // A subfolder lives inside its parent's directory under its own name, so a typed path has
        // no effect on it. Here, as with an unchanged path, only the existing directory is
        // ensured.
        if (f.parent || paths_equal(cstr(client_absolute_path(path)), cstr(old_dir))) {
            if (!ui.folder_ensure(old_dir))
                continue;
            (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
            taken = true;
            break;
        }
        if (!storage_path_usable(f, path))
            continue;
        // A folder that is not there has nothing to move: the new one is
        // made without asking.
        int choice = FOLDER_STORAGE_CREATE;
        if (folder_exists(cstr(old_dir)))
            choice = ui.storage_choose(old_dir, client_absolute_path(path));
        if (choice == 0)
            continue;
        // False sends the loop round again, so after a failed move the user is back in the dialog.
        taken = folder_storage_change(f, path, choice);
    }
    // The mailbox may have been removed while a dialog was open, and then it must not be touched.
    if (mailbox_is_listed(m))
        (void)m->mailbox_state_set(MAILBOX_IDLE);
    return taken;
}

// --- Rename and storage ---

bool folder_rename(MailboxControl& folder, const String& wanted)
{
    FolderUi& ui = folder_ui();
    Mailbox* m = folder.mailbox;
    // Built-in folders keep their names; only kinds from FOLDER_KIND_USER on can be renamed.
    if (!m || folder.kind < FOLDER_KIND_USER)
        return false;
    String name = wanted;
    name.trim_left();
    name.trim_right();
    // After trimming, the same name counts as success, without moving or saving anything.
    if (name.equals(folder.name))
        return true;
    const int check = folder_name_check(*m, folder.parent, name, &folder);
    if (check == 1) {
        ui.message_show("Rename Folder", "Sorry, that is not a legal folder name.");
        return false;
    }
    const String old_name = folder.name;
    const String old_dir = folder.folder_absolute();
    String new_dir;
    // Only a subfolder's directory follows its name. A top-level folder keeps its directory, so
    // new_dir stays empty and the disk is not touched.
    if (folder.parent) {
        new_dir = folder_directory_join(folder.parent->folder_absolute(), name);
        // Another name's case only: the same directory on a case-blind
        // disk, and a different one here.
        if (!paths_equal(cstr(new_dir), cstr(old_dir)) && folder_exists(cstr(new_dir)))
            (void)folder_remove(cstr(new_dir));
    }
    // An empty directory left under the new name has just been removed. One that is still there
    // has contents, and moving into it would mix them with this folder's files.
    if (check == 2 || (folder.parent && !paths_equal(cstr(new_dir), cstr(old_dir)) && folder_exists(cstr(new_dir)))) {
        ui.message_show("Rename Folder", "There is already a folder by that name.");
        return false;
    }
    if (folder.parent && !paths_equal(cstr(new_dir), cstr(old_dir))) {
        // A directory that does not exist needs no move; the folder is then just pointed at the
        // new path.
        if (folder_exists(cstr(old_dir)) && !tree_move_checked(old_dir, new_dir)) {
            ui.message_show("Move Folder", "Failed to move the Local Storage directory.");
            return false;
        }
        folder.folder_set(new_dir);
        for (int i = 0; i < folder.subfolders.count; ++i)
            folder.subfolders.at(i)->folder_path_relink(false);
    }
    TreeControl* t = navigation_tree();
    // The branch is found by the folder's current name, so it has to be fetched before the name
    // changes in the next line.
    TreeControlBranch* b = folder_branch_of(folder);
    folder.name = name;
    if (t && b) {
        const std::u16string wide = t->name_clean(utf16_of_utf8(name));
        bool same = false;
        // Checks the branch's actual neighbours by the tree's own key. For a top-level folder
        // these include the Inbox's subfolders, which stand under the same branch but in another
        // folder list.
        for (int i = 0; b->parent && i < b->parent->children_get().count(); ++i) {
            TreeControlBranch* s = b->parent->children_get().at(i);
            same = same || (s != b && t->key_of(s->name) == t->key_of(wide));
        }
        // Only the letter case changes: the tree holds the key already, so
        // the branch goes by a passing name first.
        bool renamed = !same;
        if (renamed && t->key_of(b->name) == t->key_of(wide) && b->name != wide)
            renamed = t->branch_rename(b, u"\u2060rename\u2060");
        if (same || !renamed || !t->branch_rename(b, wide.c_str())) {
            // By now the name and, for a subfolder, the directory have already changed, so both
            // are put back before the refusal is shown.
            folder.name = old_name;
            if (folder.parent && !paths_equal(cstr(new_dir), cstr(old_dir))) {
                if (folder_exists(cstr(new_dir)))
                    (void)tree_move_checked(new_dir, old_dir);
                folder.folder_set(old_dir);
                for (int i = 0; i < folder.subfolders.count; ++i)
                    folder.subfolders.at(i)->folder_path_relink(false);
            }
            ui.message_show("Rename Folder", "There is already a branch by that name.");
            return false;
        }
    }
    // The store holds its own copy of the directory and would otherwise go on using the old one.
    if (folder.store)
        folder.store->folder = folder_directory(&folder);
    for (int i = 0; i < folder.subfolders.count; ++i)
        if (folder.subfolders.at(i)->store)
            folder.subfolders.at(i)->store->folder = folder_directory(folder.subfolders.at(i));
    (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    // No rekeying is needed: the branch keys hold positions, and a rename changes none.
    return true;
}

bool folder_tree_copy_checked(const String& from, const String& to)
{
    // The list of pairs is dropped because the source is to stay; tree_move_checked uses it to
    // delete the copied files.
    std::vector<std::pair<std::string, std::string>> pairs;
    return tree_copy_verified(from, to, pairs);
}

namespace {

// Gives the store of the folder and of each one below it its directory anew. The folder paths must
// have been relinked before this runs.
void stores_follow(MailboxControl& f)
{
    if (f.store)
        f.store->folder = folder_directory(&f);
    for (int i = 0; i < f.subfolders.count; ++i)
        stores_follow(*f.subfolders.at(i));
}

} // namespace

bool folder_storage_change(MailboxControl& folder, const String& new_path, int choice)
{
    FolderUi& ui = folder_ui();
    String field = new_path;
    field.trim_left();
    field.trim_right();
    if (field.length == 0) {
        ui.message_show("Error", "The Local Storage field cannot be left blank.");
        return false;
    }
    const String old_dir = folder.folder_absolute();
    const String new_dir = client_absolute_path(field);
    if (paths_equal(cstr(new_dir), cstr(old_dir)))
        return true;
    // Checked here as well as in folder_properties, so that a caller who comes directly is held to
    // the same rules.
    if (!storage_path_usable(folder, field))
        return false;
    // Overrules the caller's choice: without an old directory there is nothing to move or copy.
    if (!folder_exists(cstr(old_dir)))
        choice = FOLDER_STORAGE_CREATE;
    if (choice == FOLDER_STORAGE_MOVE) {
        if (!tree_move_checked(old_dir, new_dir)) {
            ui.message_show("Move Folder", "Failed to move folder.");
            return false;
        }
    } else if (choice == FOLDER_STORAGE_COPY) {
        if (!folder_tree_copy_checked(old_dir, new_dir)) {
            ui.message_show("Copy Folder", "Failed to copy folder.");
            return false;
        }
    } else if (choice == FOLDER_STORAGE_CREATE) {
        if (!create_folders(cstr(new_dir))) {
            ui.message_show("Move Folder", "Failed to move folder.");
            return false;
        }
    } else {
        // A value that is none of the three choices, such as the 0 of a cancelled question,
        // changes nothing.
        return false;
    }
    // Reached only after the work on disk has succeeded, so a failure above leaves the folder on
    // its old directory.
    folder.folder_set(new_dir);
    for (int i = 0; i < folder.subfolders.count; ++i)
        folder.subfolders.at(i)->folder_path_relink(choice == FOLDER_STORAGE_CREATE);
    stores_follow(folder);
    // After a move or a copy the new directory holds the same messages the store already knows. A
    // newly made or already filled directory can hold others, so the store is read again.
    if (choice == FOLDER_STORAGE_CREATE)
        folder_store_reload(&folder);
    if (folder.mailbox)
        (void)folder.mailbox->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    (void)client_ui().settings_save();
    return true;
}

// --- Small commands ---

void folder_refresh_command()
{
    if (MailboxControl* f = folder_pane_current()) {
        if (f->store)
            (void)f->store->populate(true);
        changed(*f);
    }
}

void folder_explore_command()
{
    MailboxControl* f = folder_pane_current();
    if (!f) {
        folder_ui().message_show("Error", "Please select a folder first.");
        return;
    }
    // A locked mailbox must be unlocked first, since its directory would otherwise be shown
    // without the lock being asked for.
    if (f->mailbox_locked() && !mailbox_lock_toggle(f->mailbox))
        return;
    folder_ui().explore(f->folder_absolute());
}

void folder_message_redisplay_command()
{
    MailboxControl* f = folder_pane_current();
    if (!f || f->preview_index < 0)
        return;
    const int shown = f->preview_index;
    // With the index still set, the next call would ask for the message already recorded as shown;
    // clearing it makes this a fresh display.
    f->preview_index = -1;
    f->preview_update(shown, true);
}

// --- Import ---

int messages_import_files(MailboxControl& folder, const String& list)
{
    if (!folder.mailbox)
        return 0;
    // The folder's store may not be open yet, so this comes before the pointer is read.
    folder_stores_open();
    MessageStore* store = folder.store;
    if (!store)
        return 0;
    int stored = 0;
    const std::string all(cstr(list));
    size_t at = 0;
    // The list is split at semicolons. For "a.eml;b.msg", 11 characters long, the parts end at 5
    // and 11 and at becomes 6, then 12, which ends the loop. Empty parts, as after a final
    // semicolon, are skipped.
    while (at <= all.size()) {
        size_t next = all.find(';', at);
        if (next == std::string::npos)
            next = all.size();
        std::string path = all.substr(at, next - at);
        at = next + 1;
        while (!path.empty() && (path.back() == ' ' || path.back() == '\r' || path.back() == '\n'))
            path.pop_back();
        if (path.empty())
            continue;
        // Only a regular file of a sane size: a FIFO would be waited on, a
        // device read for ever.
        std::error_code e;
        // Unlike kind_of, status follows links, so a link to a regular file is imported like the
        // file itself.
        const fs::file_status st = fs::status(path, e);
        if (e || st.type() != fs::file_type::regular)
            continue;
        const uintmax_t size = fs::file_size(path, e);
        if (e || size == 0 || size > static_cast<uintmax_t>(FOLDER_IMPORT_MAX))
            continue;
        String text;
        if (folder.mailbox->message_file_read(path.c_str(), text) != 0 || text.length == 0)
            continue;
        if (store->message_add(text, STORE_CHECK_HEADER, nullptr, nullptr, 0) == STORE_OK)
            ++stored;
    }
    // The display is renewed once for the whole list, and only if at least one message was stored.
    if (stored > 0)
        changed(folder);
    return stored;
}

// --- Registration ---

namespace {

void delete_handler(int32_t, int32_t) { folder_delete_command(); }
void empty_handler(int32_t, int32_t) { folder_empty_command(); }
// Both directions share this handler: 16554 moves up, and 16555, the other number it is installed
// for, moves down.
void move_handler(int32_t id, int32_t) { folder_move_command(id == 16554 ? -1 : 1); }
// 16540 makes a subfolder of the current folder and 16402 a top-level one. The null mailbox means
// the selected one.
void create_handler(int32_t id, int32_t) { (void)folder_create(id == 16540, nullptr); }
void refresh_handler(int32_t, int32_t) { folder_refresh_command(); }
void explore_handler(int32_t, int32_t) { folder_explore_command(); }
void redisplay_handler(int32_t, int32_t) { folder_message_redisplay_command(); }

} // namespace

void folder_commands_install()
{
    (void)command_handler_set(16408, delete_handler);
    (void)command_handler_set(16486, empty_handler);
    (void)command_handler_set(16554, move_handler);
    (void)command_handler_set(16555, move_handler);
    (void)command_handler_set(16402, create_handler);
    (void)command_handler_set(16540, create_handler);
    (void)command_handler_set(16497, refresh_handler);
    (void)command_handler_set(11102, explore_handler);
    (void)command_handler_set(16487, redisplay_handler);
}

} // namespace ostrel
