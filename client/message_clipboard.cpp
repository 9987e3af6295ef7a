/*
 * Carries messages between the client's folders, the clipboard and files from outside. Pasted
 * files, and dropped files that cannot go as a move within the client, are read by outside_add and
 * handed to the target folder's store; moves between two folders go through messages_take_out. A
 * drag shares state: drag_source_set names the source folder before the drop, files_drop uses it
 * to recognise the client's own messages, and drag_dropped_take collects the outcome afterwards.
 * Encrypted messages reach the clipboard as decrypted copies in a temporary folder, which stay
 * there until message_clipboard_sweep deletes them.
 */
#include "client/message_clipboard.h"

#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/folder_view/folder_drag.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "platform/fs/pf_read_inside.h"
#include "platform/ole/pf_data_object.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_cursor.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

constexpr char k_paste_title[] = "Paste Messages";
constexpr char k_copies_folder[] = "Clipboard Messages";
// The encrypted-message header's first word.
constexpr uint32_t k_encrypted_magic = 0xF302AD6E;
// A message file from outside is read up to the size a String holds.
constexpr size_t k_outside_max = (size_t{1} << 31) - 1;

// The folder the current drag started from, or null when the files come from outside. It is not
// owned, and files_drop and summary_by_path dereference it, so it must be cleared before that
// folder goes away.
MailboxControl* g_drag_source = nullptr;
// Set by files_drop when messages of the drag source were taken as a move without the right
// button; it stays set until drag_dropped_take reads it.
bool g_dropped = false;

// Copies by length and not up to a zero byte, so embedded zeros are kept; a null or empty String
// gives an empty string.
std::string text_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The drop choice menu at the pointer, over the program's main window.
uint32_t drop_choice_menu()
{
    WindowBase* main = main_window_get();
    if (!main)
        return DROP_EFFECT_NONE;
    WindowBase& window = *main;
    Menu menu;
    (void)menu.option_add("&Copy here", int(DROP_EFFECT_COPY), nullptr, 0);
    (void)menu.option_add("&Move here", int(DROP_EFFECT_MOVE), nullptr, 0);
    menu.separator_add();
    (void)menu.option_add("Cancel\tEsc", 0xFFFF, nullptr, 0);
    PfPoint cursor{};
    if (!pf_get_cursor_pos(&cursor))
        return DROP_EFFECT_NONE;
    Point at(cursor.x, cursor.y);
    const MenuOption* chosen = window.popup_menu_show(&at, &menu, 0, nullptr);
    // A dismissed menu gives null and Cancel gives 0xFFFF; both become DROP_EFFECT_NONE, which
    // files_drop takes as cancelled. The other command ids are the drop effects themselves, so the
    // id can be returned as it is.
    if (!chosen || chosen->command_id == 0xFFFF)
        return DROP_EFFECT_NONE;
    return uint32_t(chosen->command_id);
}

// What files_drop asks after a right-button drop. It is never null, because drop_choice_set puts
// the menu back when given null, so it is called without a test.
DropChoiceFn g_choice = drop_choice_menu;

void box(const char* title, const char* text, const char* icon)
{
    if (delete_ui().box)
        delete_ui().box(title, text, icon);
}

void sound(const char* name)
{
    if (delete_ui().sound)
        delete_ui().sound(name);
}

void changed(MailboxControl& folder)
{
    if (delete_ui().folder_changed)
        delete_ui().folder_changed(folder);
}

void go(MailboxControl& folder)
{
    if (delete_ui().folder_go)
        delete_ui().folder_go(folder);
}

// An 8-bit path as the system's UTF-8 name.
std::string native_of(const String& path)
{
    String w;
    // A path that cannot be converted gives an empty name, which outside_read refuses.
    if (!path_to_wide(path, w, 0))
        return std::string();
    return text_of(file_native_name(w));
}

// Reads a file that came from outside the client: a regular file only (no
// FIFO is waited on, no device read), decrypted when it carries this
// mailbox's encrypted header. False when it cannot be had.
bool outside_read(const Mailbox& mailbox, const String& path, String& text)
{
    text.clear();
    const std::string native = native_of(path);
    // Splits the path into folder and name: "/home/a/m.eml" gives "/home/a" and "m.eml", and
    // "/m.eml" gives "/" and "m.eml". A path without a slash, or ending in one, names no file and
    // is refused.
    const size_t slash = native.rfind('/');
    if (native.empty() || slash == std::string::npos || slash + 1 == native.size())
        return false;
    const std::string dir = slash == 0 ? "/" : native.substr(0, slash);
    std::string bytes;
    // The size limit keeps the cast to int below from overflowing. An empty file counts as a
    // failure, so a caller that gets true has text to store.
    if (pf_read_inside(dir, native.substr(slash + 1), k_outside_max, bytes) != PfReadInside::ok || bytes.empty())
        return false;
    if (!text.set_length_exact_or_null(int(bytes.size())))
        return false;
    std::memcpy(text.data, bytes.data(), bytes.size());
    // Decrypts in place. On failure the text is cleared, so the caller is not left holding the raw
    // bytes.
    if (!mailbox.message_text_decrypt(text, nullptr)) {
        text.clear();
        return false;
    }
    return true;
}

// Adds one file from outside to the folder with the flags (the MIME check
// among them when asked); true when it was stored.
bool outside_add(MailboxControl& folder, const String& path, uint32_t flags, uint8_t colour)
{
    MessageStore* store = folder.store;
    if (!store || !store->mailbox)
        return false;
    String text;
    if (!outside_read(*store->mailbox, path, text))
        return false;
    // One word of flags carries both the marks of the new summary and the STORE_CHECK_HEADER
    // request, so a caller that passes on the flags of a stored message has to mask that bit out
    // first.
    return store->message_add(text, flags, nullptr, nullptr, colour) == STORE_OK;
}

// The list rebuilt after messages were added: the summaries file written,
// the viewer's rows and the folder's label.
void list_rebuilt(MailboxControl& folder)
{
    // Callers add all their messages first and call this once, so a paste of fifty files writes
    // the summaries file once and not fifty times.
    if (folder.store)
        (void)folder.store->summaries_write();
    changed(folder);
}

// Takes the selected and current marks off every message of the folder. It has to run before new
// messages are added, since those are stored already selected and would lose their mark. Only the
// summaries in memory change here; list_rebuilt writes them out.
void marks_clear_all(MailboxControl& folder)
{
    if (!folder.store)
        return;
    Vector<EmailSummary>& s = folder.store->summaries;
    for (int i = 0; i < s.count; ++i)
        s.at(i)->flags &= ~(SUMMARY_SELECTED | SUMMARY_CURRENT);
}


// Writes the decrypted text as a new file of the copies folder named after
// the message (numbered while the name is taken; nothing is overwritten).
bool copy_write(const String& folder, const String& message_path, const String& text, String& out)
{
    String name = path_filename(message_path);
    for (int tries = 0; tries < 10000; ++tries, name = name_raised(name)) {
        out = path_join(folder, name);
        File f;
        const int code = f.open(out.data, FILE_CREATE_NEW | FILE_NO_FOLLOW);
        if (code != 0) {
            // A failure while the name exists means it is taken, so the next name is tried. A
            // failure with no such file has another cause, such as a folder that cannot be
            // written, and more names would not help.
            if (path_exists(out.data))
                continue;
            return false;
        }
        bool ok = f.write(text.data, text.length);
        // Close is checked as well as write, because a write error may show only then. A partly
        // written copy is removed, so a truncated message is not offered on the clipboard.
        if (!f.close())
            ok = false;
        if (!ok)
            (void)file_remove(out.data, 0);
        return ok;
    }
    return false;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The bare, lower-cased sender address of message i (read through the
// mailbox, so an encrypted file is read too); empty when none.
std::string sender_of(const MailboxControl& folder, int i)
{
    if (!folder.store || !folder.store->mailbox)
        return std::string();
    String text;
    if (folder.store->mailbox->message_file_read(folder.message_path(i).data, text) != 0)
        return std::string();
    return lower(text_of(email_address_of(raw_header_value(text, "From"))));
}

} // namespace

// Returns the function it replaces, so that a caller can put it back later.
DropChoiceFn drop_choice_set(DropChoiceFn fn)
{
    const DropChoiceFn old = g_choice;
    g_choice = fn ? fn : drop_choice_menu;
    return old;
}

void drag_source_set(MailboxControl* folder) { g_drag_source = folder; }
MailboxControl* drag_source() { return g_drag_source; }

// Reads and resets in one call, so a drop is reported once and does not leak into the next drag.
bool drag_dropped_take()
{
    const bool was = g_dropped;
    g_dropped = false;
    return was;
}

// Only builds the path and does not create the folder. The result is empty when there is no
// temporary folder, so callers test its length before use.
String message_clipboard_folder()
{
    const String temp = temp_folder();
    if (temp.length == 0)
        return String();
    return path_join(temp, String::from_cstr(k_copies_folder));
}

void message_clipboard_sweep()
{
    const String folder = message_clipboard_folder();
    // The length test keeps an empty path from ever reaching the recursive delete. After the
    // sweep, a clipboard list that still names these copies can no longer be pasted.
    if (folder.length > 0 && folder_exists(folder.data))
        (void)folder_delete_tree(folder.data, 0);
}

// Returns how many files were put on the clipboard, or -1 when there were none or the clipboard
// refused them. The count can be below the selection: with five messages selected and one file
// empty, it is 4.
int copy_to_clipboard(MailboxControl& folder, const MessageSelection& selection)
{
    if (!folder.store || !folder.store->mailbox)
        return -1;
    if (selection.selected_count() <= 0) {
        box("Error", "Please select an email first.", "Copy");
        return -1;
    }
    const Mailbox& mailbox = *folder.store->mailbox;
    const String copies = message_clipboard_folder();
    bool copies_made = false;
    Vector<String> files;
    for (int i = 0; i < folder.message_count(); ++i) {
        if (!selection.is_selected(i))
            continue;
        const String path = folder.message_path(i);
        String raw;
        if (file_read_string(path.data, raw, 0) != 0 || raw.length == 0)
            continue; // an empty or unreadable file is left out
        // The four bytes are joined lowest first, so an encrypted file starts with 6E AD 02 F3.
        // Going through uint8_t stops bytes above 7F from sign-extending into the others, and the
        // length test comes first, so a file shorter than four bytes counts as plain.
        const bool encrypted = raw.length >= 4 && (uint32_t(uint8_t(raw.data[0])) |
                                                   uint32_t(uint8_t(raw.data[1])) << 8 |
                                                   uint32_t(uint8_t(raw.data[2])) << 16 |
                                                   uint32_t(uint8_t(raw.data[3])) << 24) == k_encrypted_magic;
        if (!encrypted) {
            files.add(path);
            continue;
        }
        // Never the encrypted file: a plain copy readable by the user alone.
        if (!mailbox.message_text_decrypt(raw, nullptr) || raw.length == 0)
            continue;
        // The folder is made only when the first encrypted message needs it. If that fails,
        // copies_made stays false, this message is left out and the next encrypted one tries
        // again; plain messages still go by their own paths.
        if (!copies_made) {
            copies_made = copies.length > 0 && (folder_exists(copies.data) || create_folders(copies.data));
            if (!copies_made)
                continue;
        }
        String copy;
        if (copy_write(copies, path, raw, copy))
            files.add(copy);
    }
    if (files.count == 0 || !clipboard_set_files(files))
        return -1;
    return files.count;
}

int files_paste(MailboxControl& folder, const Vector<String>& files)
{
    if (!folder.store)
        return 0;
    marks_clear_all(folder);
    int added = 0;
    for (int i = 0; i < files.count; ++i)
        if (outside_add(folder, *files.at(i), STORE_CHECK_HEADER | SUMMARY_SELECTED | SUMMARY_READ, 0))
            ++added;
    // Files that fail are passed over in silence as long as at least one was stored; the box
    // appears only when none was.
    if (added > 0) {
        list_rebuilt(folder);
        return added;
    }
    box(k_paste_title, files.count == 1 ? "The file is not valid MIME format." : "None of the files are in valid MIME format.",
        "Paste");
    return 0;
}

// Returns -1 when the clipboard holds no files, which differs from 0, where files were there but
// none could be stored.
int paste_from_clipboard(MailboxControl& folder)
{
    Vector<String> files;
    if (!clipboard_get_files(files, 0) || files.count == 0) {
        box(k_paste_title, "There are no files copied to the clipboard.", "Paste");
        return -1;
    }
    return files_paste(folder, files);
}

// Finds the dragged message behind a path; null means the file is not one of the drag source's.
// The pointer leads into the store's own list, so it must not be kept once messages are added to
// or removed from that folder.
const EmailSummary* summary_by_path(const String& path)
{
    MailboxControl* source = g_drag_source;
    if (!source || !source->store)
        return nullptr;
    String dir = path;
    if (!path_up(dir))
        return nullptr;
    const std::string a = text_of(dir), b = text_of(source->folder_absolute());
    // Ignores trailing slashes, so "/mail/in/" equals "/mail/in"; the size test keeps the root "/"
    // from becoming empty. Otherwise the comparison is by bytes and case counts.
    auto trimmed = [](std::string s) {
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    };
    if (trimmed(a) != trimmed(b))
        return nullptr;
    const int i = source->summary_index_by_file(path_filename(path));
    return i < 0 ? nullptr : source->store->summaries.at(i);
}

// Returns true on every path, even when nothing was taken; the outcome is in *taken. The cases are
// tried in order: a drop on the source folder itself is refused with a sound, a move between two
// client folders goes through messages_take_out, and the rest is added file by file.
bool files_drop(MailboxControl& folder, const Vector<String>& files, const DropInfo& drop, uint32_t* taken)
{
    if (taken)
        *taken = DROP_EFFECT_NONE;
    MailboxControl* source = g_drag_source;
    if (source == &folder) {
        sound("SystemHand");
        return true;
    }
    uint32_t effect = drop.effect == DROP_EFFECT_LINK ? DROP_EFFECT_COPY : drop.effect;
    if (drop.right_button) {
        effect = g_choice();
        if (effect != DROP_EFFECT_COPY && effect != DROP_EFFECT_MOVE)
            return true; // cancelled: nothing added
    }
    if (!folder.store)
        return true;
    // Messages moved here from another folder of the client go as the Move
    // command moves them: copied, the copies made durable, and only then
    // taken out of their folder, under one note the start-up finishes or
    // undoes, so that a kill never leaves them in both folders. The drag's
    // end then finds them gone and removes nothing.
    if (source && source->store && effect == DROP_EFFECT_MOVE && !delete_running(*source)) {
        std::vector<int> indexes;
        // All or nothing: a single file that is not a message of the source empties the list, and
        // the whole drop goes through the file-by-file loop further down.
        for (int i = 0; i < files.count; ++i) {
            const EmailSummary* s = summary_by_path(*files.at(i));
            const int index = s ? source->summary_index_by_file(path_filename(*files.at(i))) : -1;
            if (index < 0) {
                indexes.clear();
                break;
            }
            indexes.push_back(index);
        }
        if (!indexes.empty()) {
            marks_clear_all(folder);
            TakeOut how;
            how.target = &folder;
            how.marks = CopyMarks::dropped;
            // Ids are recorded only when messages leave the inbox, the same rule drag_finished
            // keeps with REMOVE_NO_IDS.
            how.record_ids = source->is_inbox();
            how.shred = delete_settings_get().shred_old == SHRED_OLD_ALL;
            bool killed = false;
            delete_guard_set(*source, true);
            const int moved = messages_take_out(*source, indexes, how, nullptr, nullptr, &killed);
            delete_guard_set(*source, false);
            if (killed)
                return true; // as if the process ended there
            if (moved > 0) {
                g_dropped = !drop.right_button;
                after_delete(*source, REMOVE_FOR_GOOD);
                if (taken)
                    *taken = DROP_EFFECT_MOVE;
            }
            go(*source);
            // Runs even when nothing moved, because the target's marks were already cleared above
            // and its file and rows have to show that.
            list_rebuilt(folder);
            const EmailClient& c = email_client();
            if (c.settings && c.settings->checked("DragFollow"))
                go(folder);
            return true;
        }
    }
    int added_count = 0;
    marks_clear_all(folder);
    std::vector<String> sorted;
    for (int i = 0; i < files.count; ++i)
        sorted.push_back(*files.at(i));
    // The order of storing then depends on the paths and not on how the drag listed them. The
    // comparison is by bytes, so "10.eml" comes before "2.eml".
    std::sort(sorted.begin(), sorted.end(), [](const String& x, const String& y) { return text_of(x) < text_of(y); });
    for (const String& file : sorted) {
        uint32_t flags = STORE_CHECK_HEADER | SUMMARY_READ;
        uint8_t colour = 0;
        if (source) {
            if (const EmailSummary* s = summary_by_path(file)) {
                // A message of the client keeps its own flags and colour but arrives marked as
                // read, and goes without the header check that outside files get. Its old list
                // marks are dropped here, and the selected mark is added again in the call below.
                flags = (s->flags & ~(SUMMARY_SELECTED | SUMMARY_CURRENT | STORE_CHECK_HEADER)) | SUMMARY_READ;
                colour = s->colour;
            }
        }
        const bool added = outside_add(folder, file, flags | SUMMARY_SELECTED, colour);
        if (added)
            ++added_count;
        // A copy (Ctrl held) leaves the source's messages where they are.
        if (added && source && !drop.right_button && effect == DROP_EFFECT_MOVE)
            g_dropped = true;
        // A file from outside the client that was moved here is the store's now.
        if (added && effect == DROP_EFFECT_MOVE && !source)
            (void)file_remove(file.data, 0);
    }
    // One stored file is enough to report the effect; with none, *taken keeps the DROP_EFFECT_NONE
    // set at the start.
    if (taken && added_count > 0)
        *taken = effect;
    if (source)
        go(*source);
    list_rebuilt(folder);
    const EmailClient& c = email_client();
    if (c.settings && c.settings->checked("DragFollow"))
        go(folder);
    return true;
}

// Unlike a paste, this asks for no header check, does not select the new message and leaves the
// marks of the others alone.
bool message_text_add(MailboxControl& folder, const String& text)
{
    if (!folder.store || text.length == 0)
        return false;
    String copy = text;
    if (folder.store->message_add(copy, SUMMARY_READ, nullptr, nullptr, 0) != STORE_OK)
        return false;
    list_rebuilt(folder);
    return true;
}

bool message_text_drop(MailboxControl& folder, PfDataObject& data)
{
    PfFormatEtc format;
    format.format = uint16_t(clipboard_format_register(MESSAGE_CLIPBOARD_FORMAT_NAME));
    format.tymed = PF_TYMED_HGLOBAL;
    PfStgMedium medium;
    if (format.format == 0 || data.get_data(format, &medium) != PF_S_OK)
        return false;
    String text;
    if (medium.tymed == PF_TYMED_HGLOBAL && medium.hglobal) {
        // The block can be larger than the text in it, so the search for the zero is bounded by
        // its size; a block without a zero is taken up to its end.
        const size_t size = pf_global_size(medium.hglobal);
        const char* bytes = static_cast<const char*>(pf_global_lock(medium.hglobal));
        if (bytes) {
            // The text ends at its first zero, as a clipboard text does.
            const size_t n = size_t(std::find(bytes, bytes + size, '\0') - bytes);
            if (n > 0 && n < k_outside_max && text.set_length_exact_or_null(int(n)))
                std::memcpy(text.data, bytes, n);
            (void)pf_global_unlock(medium.hglobal);
        }
    }
    // Released on every path once get_data succeeded, and only after the text was copied out. If
    // the copy could not be made, text is still empty and message_text_add returns false.
    pf_release_stg_medium(&medium);
    return message_text_add(folder, text);
}

bool drag_finished(MailboxControl& folder, int index, uint32_t effect, MessageSelection* selection)
{
    if (index < 0 || index >= folder.message_count())
        return false;
    // The message is kept only if the effect is not a move and its file still exists. A missing
    // file means the target has already taken it, whatever effect was reported, so its entry is
    // removed too.
    if (effect != DROP_EFFECT_MOVE && path_exists(folder.message_path(index).data))
        return false;
    return message_remove(folder, index, REMOVE_FOR_GOOD, folder.is_inbox() ? 0 : REMOVE_NO_IDS, selection);
}

bool message_move_to(MailboxControl& folder, int index, MailboxControl& target)
{
    // A move onto the same folder is refused, since it would add a second copy there only to take
    // out the first.
    if (!target.store || &target == &folder || index < 0 || index >= folder.message_count())
        return false;
    const String path = folder.message_path(index);
    if (path.length == 0)
        return false;
    // Copied, the copy made durable, then removed here, under one note the
    // start-up finishes or undoes: a stop never leaves it in both folders.
    TakeOut how;
    how.target = &target;
    how.marks = CopyMarks::plain;
    how.shred = delete_settings_get().shred_old == SHRED_OLD_ALL;
    std::vector<bool> removed;
    bool killed = false;
    (void)messages_take_out(folder, {index}, how, nullptr, &removed, &killed);
    // One index went in, so removed[0] is the answer for this message; the list is tested for
    // empty before it is read.
    if (killed || removed.empty() || !removed[0])
        return false;
    changed(target);
    if (!delete_running(folder))
        after_delete(folder, REMOVE_FOR_GOOD);
    return true;
}

int sender_to_inbox(MailboxControl& folder, const String& address)
{
    Mailbox* mailbox = folder.mailbox;
    if (!mailbox || folder.is_inbox() || mailbox->folders.count == 0)
        return 0;
    // The inbox is found by position, with FOLDER_KIND_INBOX as the index, which is why an empty
    // folder list was ruled out first.
    MailboxControl* inbox = mailbox->folders.at(FOLDER_KIND_INBOX);
    const std::string who = lower(text_of(address));
    if (!inbox || who.empty())
        return 0;
    const bool whole_domain = who.rfind("*@", 0) == 0;
    int moved = 0;
    // Runs from last to first because each move takes a row out and shifts the later ones down;
    // counting up would skip the message after each one moved.
    for (int i = folder.message_count() - 1; i >= 0; --i) {
        const std::string from = sender_of(folder, i);
        if (from.empty())
            continue;
        const size_t at = from.rfind('@');
        const bool match = whole_domain ? at != std::string::npos && from.substr(at + 1) == who.substr(2) : from == who;
        if (match && message_move_to(folder, i, *inbox))
            ++moved;
    }
    return moved;
}

bool all_delete(MailboxControl& folder, int mode)
{
    const int n = folder.message_count();
    // A negative count is raised to 0 first, as the cast to size_t would turn it into a huge size.
    std::vector<int> all(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        all[size_t(i)] = i;
    IndexSelection selection(n, all, -1);
    selection.preview_clear();
    if (n == 0)
        return false;
    const bool done = selected_delete(folder, selection, mode);
    if (done)
        changed(folder);
    return done;
}

} // namespace ostrel
