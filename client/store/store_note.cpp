/*
 * Writes a store operation's note as text, reads it back, and at start-up settles the operations
 * whose notes are still on disk. store_notes_recover gathers the directories of the mailboxes'
 * folders, looks for notes in each and hands them to note_recover, which goes by the note's phase:
 * before "copied" the copies go, from then on the sources go. Either way the summaries are brought
 * in line with the files and the note goes last, so recovery that is itself stopped starts again
 * from the same note. StoreNote::write and StoreNote::read share one line layout and must change
 * together.
 */
#include "client/store/store_note.h"

#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_path.h"
#include "platform/fs/pf_file.h"

#include <atomic>
#include <string>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// StoreNote::read wants the first line to equal this exactly. With another text here, notes
// already on disk count as unreadable, and note_recover removes those without acting on them.
constexpr char k_head[] = "Ostrel store operation 1";
// The two phase words are matched by prefix, so neither may begin with the other; these part at
// the fourth letter.
constexpr char k_copying[] = "copying";
constexpr char k_copied[] = "copied";
// Must keep matching STORE_NOTE_PATTERN, or the start-up won't find the notes written under this
// ending.
constexpr char k_suffix[] = ".store-note";

// Null means unarmed. It is atomic so that it can be swapped while another thread's operation is
// asking.
std::atomic<StoreCrashFn> crash_hook{nullptr};

// Every folder of every mailbox, with the directory its store uses.
struct KnownFolder {
    MailboxControl* control;
    String dir;
};

// Adds folder and its subfolders, depth first. One folder can give two entries, the directory its
// store binds to and the one folder_directory answers, so that a note naming either leads back to
// it.
void folders_collect(MailboxControl* folder, std::vector<KnownFolder>& out)
{
    if (!folder)
        return;
    MessageStore bound;
    folder->store_bind(bound);
    if (bound.folder.length > 0)
        out.push_back(KnownFolder{folder, bound.folder});
    const String other = folder_directory(folder);
    if (other.length > 0 && !other.equals(bound.folder))
        out.push_back(KnownFolder{folder, other});
    for (int i = 0; i < folder->subfolders.count; ++i)
        folders_collect(folder->subfolders.at(i), out);
}

// Compares the paths as exact text, and the first match wins. Null is an ordinary answer here:
// text_read then reads raw, ghost_rows_drop removes the summaries file and unlisted_list does
// nothing.
MailboxControl* folder_of(const std::vector<KnownFolder>& known, const String& dir)
{
    for (const KnownFolder& k : known)
        if (k.dir.equals(dir))
            return k.control;
    return nullptr;
}

// The text of a message file as its folder's mailbox reads it; raw when
// the folder is not known.
bool text_read(MailboxControl* folder, const String& path, String& text)
{
    if (folder && folder->mailbox)
        return folder->mailbox->message_file_read(path.data, text) == 0;
    return file_read_string(path.data, text, 0) == 0;
}

// A file already gone is fine, which lets a note be worked through twice. Whatever shredding
// leaves in place is removed the plain way.
void source_remove(const String& path, bool shred)
{
    if (!path_exists(path.data))
        return;
    if (shred)
        (void)message_file_shred(path);
    if (path_exists(path.data))
        (void)file_remove(path.data, 0);
}

// The rows of folder's summaries that name files gone are dropped.
void ghost_rows_drop(MailboxControl* folder, const String& dir)
{
    if (!folder || !folder->mailbox) {
        // Unknown here: the next load of the folder rebuilds its list.
        (void)file_remove(path_join(dir, SUMMARIES_FILE_NAME).data, 0);
        return;
    }
    MessageStore store;
    folder->store_bind(store);
    // The binding may name the folder's other directory, so the one the note speaks of is put in
    // its place.
    store.folder = dir;
    (void)store.folder_refresh(false);
    bool dropped = false;
    // Runs from the last row down, so that removing row i doesn't shift the rows still to be
    // looked at.
    for (int i = store.summaries.count - 1; i >= 0; --i) {
        const String path = summary_file_path(dir, *store.summaries.at(i));
        if (path.length == 0 || !path_exists(path.data)) {
            store.summaries.remove(i);
            dropped = true;
        }
    }
    if (dropped)
        (void)store.summaries_write();
}

void unlisted_list(MailboxControl* folder, const String& dir)
{
    if (!folder || !folder->mailbox)
        return;
    MessageStore store;
    folder->store_bind(store);
    store.folder = dir;
    (void)store.unlisted_files_list();
}

// Settles one operation. Each removal first looks at what is on disk, so running this again after
// a stop halfway ends in the same state.
void note_recover(const std::vector<KnownFolder>& known, const String& note_path)
{
    StoreNote note;
    if (!note.read(note_path)) {
        // Not a whole note (it is written atomically): nothing was done
        // under it.
        (void)file_remove(note_path.data, 0);
        return;
    }
    MailboxControl* source = folder_of(known, note.folder);
    MailboxControl* target = note.target_folder.length > 0 ? folder_of(known, note.target_folder) : nullptr;
    if (!note.copied) {
        // Undone: the sources are all there; a copy goes only when it is
        // this operation's (its text is its source's), never a file another
        // writer put under a name the note had reserved.
        String a, b;
        for (const StoreNote::Line& line : note.lines) {
            if (line.target.length == 0)
                continue;
            const String copy = path_join(note.target_folder, line.target);
            const String from = path_join(note.folder, line.source);
            if (!path_exists(copy.data))
                continue;
            // An empty file holds no message, so it goes without a look at the source.
            if (file_size(copy.data) == 0) {
                (void)file_remove(copy.data, 0);
                continue;
            }
            if (!path_exists(from.data))
                continue; // the copy is the message's one place
            // The texts are compared as each folder's mailbox reads them, since the same message
            // may be stored differently in the two. If either can't be read, the copy stays. Equal
            // lengths come first because memcmp reads that many bytes from both.
            if (text_read(source, from, a) && text_read(target, copy, b) && a.length == b.length &&
                (a.length == 0 || std::memcmp(a.data, b.data, size_t(a.length)) == 0))
                (void)file_remove(copy.data, 0);
        }
        if (note.target_folder.length > 0) {
            // Rows for the copies just removed go too, and the folder is synced while the note
            // still exists.
            ghost_rows_drop(target, note.target_folder);
            (void)pf_folder_sync(store_native_name(note.target_folder).data);
        }
    } else {
        for (const StoreNote::Line& line : note.lines) {
            const String from = path_join(note.folder, line.source);
            // For "a" with the copy "b", "a" goes only if "b" exists and isn't empty. A line
            // without a target is a deletion for good, so its source goes unconditionally.
            if (line.target.length > 0) {
                const String copy = path_join(note.target_folder, line.target);
                if (!path_exists(copy.data) || file_size(copy.data) == 0)
                    continue; // no copy: the message stays where it was
            }
            source_remove(from, note.shred);
        }
        if (note.target_folder.length > 0)
            unlisted_list(target, note.target_folder);
        (void)pf_folder_sync(store_native_name(note.folder).data);
    }
    // Comes after the sources are removed, since only rows whose files are missing are dropped.
    // The note must outlast every step above it.
    ghost_rows_drop(source, note.folder);
    (void)file_remove(note_path.data, 0);
}

} // namespace

// "a\r\n\r\n" gives "a" and an empty line; the final line break adds no further one.
std::vector<String> note_lines(const String& text)
{
    std::vector<String> out;
    int start = 0;
    while (start < text.length) {
        int end = text.find_char('\n', start);
        if (end < 0)
            end = text.length;
        int stop = end;
        // Without the stop > start test, an empty line would look at the byte before its own
        // start, which for the first line lies outside the text.
        if (stop > start && text.data[stop - 1] == '\r')
            --stop;
        out.push_back(text.mid(start, stop - start));
        start = end + 1;
    }
    return out;
}

// Bytes from 0x80 up pass, so UTF-8 names are accepted. The unsigned cast matters for that: as a
// signed char they would be negative and fail the test against 0x20.
bool note_plain_name(const String& name)
{
    if (name.length < 1 || name.equals_cstr(".") || name.equals_cstr(".."))
        return false;
    for (int i = 0; i < name.length; ++i) {
        const auto c = static_cast<unsigned char>(name.data[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

StoreCrashFn store_crash_set(StoreCrashFn fn) { return crash_hook.exchange(fn); }

bool store_crash_at(StoreStep step)
{
    // Loaded once, so disarming between the test and the call can't lead to a call through null.
    const StoreCrashFn fn = crash_hook.load(std::memory_order_acquire);
    return fn && fn(step);
}

// Tries "operation 0.store-note", then 1 and so on. The name is only found free here; it is taken
// when write puts the file there.
String StoreNote::path_new(const String& folder)
{
    for (int n = 0;; ++n) {
        const String path = path_join(folder, String::from_format("operation %d%s", n, k_suffix));
        if (!path_exists(path.data))
            return path;
    }
}

// Needs path set. The lines are the head, the phase (with a tab and "shred" if wanted), the source
// folder, the target folder, then one "source tab target" per message. An empty target folder
// still gets its line, so messages start at the fifth. Writing again with copied set replaces the
// whole file, so a reader meets one phase or the other.
bool StoreNote::write() const
{
    String text = String::from_cstr(k_head);
    text.append_cstr("\r\n");
    text.append_cstr(copied ? k_copied : k_copying);
    text.append_cstr(shred ? "\tshred\r\n" : "\r\n");
    text.append(folder);
    text.append_cstr("\r\n");
    text.append(target_folder);
    text.append_cstr("\r\n");
    for (const Line& line : lines) {
        text.append(line.source);
        text.append_cstr("\t");
        text.append(line.target);
        text.append_cstr("\r\n");
    }
    return file_replace_atomic(path.data, text.data, text.length) == 0;
}

// Fields are filled while the text is checked, so after false the object may be half set and
// shouldn't be used.
bool StoreNote::read(const String& note_path)
{
    String text;
    if (file_read_string(note_path.data, text, 0) != 0)
        return false;
    const std::vector<String> all = note_lines(text);
    if (all.size() < 4 || !all[0].equals_cstr(k_head))
        return false;
    path = note_path;
    const String& phase = all[1];
    copied = phase.starts_with_cstr(k_copied);
    if (!copied && !phase.starts_with_cstr(k_copying))
        return false;
    shred = phase.find_char('\t') >= 0;
    folder = all[2];
    target_folder = all[3];
    if (folder.length == 0)
        return false;
    lines.clear();
    for (size_t i = 4; i < all.size(); ++i) {
        const String& l = all[i];
        if (l.length == 0)
            continue;
        // A copyless line still ends in a tab, so a line without one was cut short and the whole
        // note is refused.
        const int tab = l.find_char('\t');
        if (tab < 0)
            return false; // not whole
        Line line;
        line.source = l.mid(0, tab);
        line.target = l.mid(tab + 1, l.length - tab - 1);
        // Names are joined to folder paths and the files removed, so a line with an unfit name, or
        // a target without a target folder, is passed over. The other lines still count.
        if (!summary_file_name_valid(line.source) ||
            (line.target.length > 0 && (!note_plain_name(line.target) || target_folder.length == 0)))
            continue;
        lines.push_back(line);
    }
    return true;
}

int store_notes_recover()
{
    // Collected in full before any note is handled, because a note's target may belong to a later
    // mailbox.
    std::vector<KnownFolder> known;
    EmailClient& c = email_client();
    for (int m = 0; m < c.mailboxes.count; ++m) {
        Mailbox* box = c.mailbox_at(m);
        if (!box)
            continue;
        for (int f = 0; f < box->folders.count; ++f)
            folders_collect(box->folders.at(f), known);
    }
    // Counts unreadable notes too. Several entries can share a directory, and seen makes sure each
    // is searched once.
    int found = 0;
    std::vector<std::string> seen;
    for (size_t k = 0; k < known.size(); ++k) {
        const String& dir = known[k].dir;
        const std::string key(dir.data, size_t(dir.length));
        bool again = false;
        for (const std::string& s : seen)
            again = again || s == key;
        if (again || !path_exists(dir.data))
            continue;
        seen.push_back(key);
        Vector<String> names;
        {
            FileFinder finder;
            (void)finder.names_find(path_join(dir, STORE_NOTE_PATTERN).data, names, 4);
        }
        for (int i = 0; i < names.count; ++i) {
            note_recover(known, path_join(dir, *names.at(i)));
            ++found;
        }
    }
    // New files a stop left beside their places (never under a message's
    // name): whatever they held is still in its other place.
    seen.clear();
    // Visits the directories again once all notes are settled, with seen emptied so that none is
    // taken for done.
    for (const KnownFolder& k : known) {
        const std::string key(k.dir.data, size_t(k.dir.length));
        bool again = false;
        for (const std::string& s : seen)
            again = again || s == key;
        if (again || !path_exists(k.dir.data))
            continue;
        seen.push_back(key);
        Vector<String> leftovers;
        {
            FileFinder finder;
            (void)finder.names_find(path_join(k.dir, "*.kxnew-*").data, leftovers, 4);
        }
        for (int i = 0; i < leftovers.count; ++i)
            (void)file_remove(path_join(k.dir, *leftovers.at(i)).data, 0);
    }
    return found;
}

} // namespace ostrel
