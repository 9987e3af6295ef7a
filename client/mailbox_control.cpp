/*
 * Turns a folder's settings group into a tree of folders and back again, and works out each
 * folder's directory from its name and its parent. Loading keeps a copy of the raw group, reads
 * the values, then adds the sub-folders by name and recurses into their groups; saving walks the
 * same tree and takes from that copy the cells that belong to other parts. Directories are stored
 * in relative form and made absolute on use, so both directions pass through folder_set and
 * folder_absolute. A parent's directory must be settled before its sub-folders are added or
 * relinked, because theirs are joined onto it.
 */
#include "client/mailbox_control.h"

#include "client/folder_operations.h"

#include "client/data_folder.h"
#include "client/mailbox.h"
#include "client/message_delete.h"
#include "client/navigation_tree.h"
#include "client/store/message_store.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "system/time/kx_ticks.h"

#include <cstdio>
#include <cstring>

namespace ostrel {

using namespace kx;

String client_relative_path(const String& path)
{
    String p(path);
    // A root keeps its one separator.
    while (p.length > 1 && (p.data[p.length - 1] == '\\' || p.data[p.length - 1] == '/'))
        p.set_length(p.length - 1);
    // Without a known data folder the path stays as given, and a path that is already relative is
    // not compared with it.
    const String base = client_data_folder();
    if (base.length > 0 && path_is_absolute(p))
        (void)path_make_relative(p, base);
    return p;
}

String client_absolute_path(const String& path)
{
    // No directory is no directory, not the data folder itself.
    if (path.length == 0)
        return String();
    String p(path);
    // Without a data folder there is nothing to join to, so a relative path comes back still
    // relative.
    const String base = client_data_folder();
    if (base.length > 0)
        (void)path_make_absolute(p, base);
    return p;
}

// A folder other than the Inbox with no directory set gives an empty string, so callers test the
// length before they create anything on disk.
String MailboxControl::folder_absolute() const
{
    // The Inbox's directory is the mailbox's own until one is set.
    if (folder.length == 0 && is_inbox() && mailbox)
        return mailbox->folder_absolute();
    return client_absolute_path(folder);
}

void MailboxControl::folder_set(const String& path) { folder = client_relative_path(path); }

String folder_directory_join(const String& directory, const String& name)
{
    // The two inputs are in different encodings: the directory in the ANSI code page, the name in
    // UTF-8. Each is widened by its own rule before the join. If either conversion fails, the raw
    // bytes are joined instead.
    String wide_directory, wide_name;
    if (!path_to_wide(directory, wide_directory, CP_ANSI_CODEPAGE) ||
        !string_to_wide(name, wide_name, CP_UTF8_CODEPAGE))
        return path_join(directory, name);
    String joined;
    path_to_narrow(path_join_w(wide_directory, wide_name), joined, CP_ANSI_CODEPAGE);
    return joined;
}

String folder_directory_found(const String& directory, const String& name)
{
    const String joined = folder_directory_join(directory, name);
    if (folder_exists(joined.data))
        return joined;
    // For a plain ASCII name both joins normally give the same text, and the comparison saves a
    // second disk check. When neither directory exists the properly encoded path is returned, so a
    // folder created from it gets that spelling.
    const String earlier = path_join(directory, name);
    if (!earlier.equals(joined) && folder_exists(earlier.data))
        return earlier;
    return joined;
}

String folder_path_shown(const String& path)
{
    // The wide text is held in a byte string, so its length is halved to count UTF-16 units. A
    // path that cannot be converted is returned unchanged.
    String wide, shown;
    if (!path_to_wide(path, wide, CP_ANSI_CODEPAGE) ||
        !wide_to_multibyte(wide.data_w(), wide.length / 2, shown, CP_UTF8_CODEPAGE,
                           nullptr, 0))
        return path;
    return shown;
}

// Kind 6, the first user folder, gives "Folder7". A negative kind gives an empty string, and so
// does FOLDER_KIND_NESTED, whose kind + 1 would overflow.
String stock_folder_directory_name(int32_t kind)
{
    static const char* const names[STOCK_FOLDER_COUNT] = {"Inbox", "Outbox", "Trash", "Sent", "Spam", "Quarantine"};
    if (kind >= 0 && kind < STOCK_FOLDER_COUNT)
        return String::from_cstr(names[kind]);
    // A nested folder's kind has no directory name of its own.
    return kind > 0 && kind < FOLDER_KIND_NESTED ? String::from_format("Folder%d", kind + 1) : String();
}

// --- Settings ---

namespace {

// The keys of a folder's settings group that the folder itself reads; any
// other cell belongs to one of its parts and is kept.
const char* const k_own_keys[] = {"Local",      "MaxAgeUsed",        "MaxAge",       "MaxCountUsed",
                                  "MaxCount",   "Messages",          "MessagesList", "Splitter",
                                  "NextMessage", "SaveDir",          "RedirectTo2",  "ForwardTo2",
                                  "ForwardFlags", "FolderViewerType2", "Layout2",    "FolderViewerSort",
                                  "ShowHeaders", "Unfurled",         "SubNames"};

// "Messages", "MessagesList" and "Splitter" count as own keys although their content is only kept:
// settings_save writes them at fixed places, and its loop over the remaining cells would otherwise
// write them a second time. "Sub007" is recognised by its shape; three digits are enough because
// indexes end at 999.
bool key_is_own(const String& key)
{
    for (const char* k : k_own_keys)
        if (key.equals_cstr(k))
            return true;
    // "Sub%03d"
    if (key.length == 6 && key.data[0] == 'S' && key.data[1] == 'u' && key.data[2] == 'b')
        return key.data[3] >= '0' && key.data[3] <= '9' && key.data[4] >= '0' && key.data[4] <= '9' &&
               key.data[5] >= '0' && key.data[5] <= '9';
    return false;
}

// Only the group's first record is used. A cell of another type, such as the stored settings of a
// folder that was never loaded, gives null, and saving then has nothing to keep.
const GlobRecord* group_record(const GlobBucket& cell)
{
    if (cell.type != GLOB_TYPE_GROUP)
        return nullptr;
    Array<GlobRecord>* subs = cell.group();
    return subs && subs->count > 0 ? subs->at(0) : nullptr;
}

// False for a missing key, a group or a cell without values. The readers below then leave their
// output untouched, which is how a default survives an incomplete file.
bool var_of(const GlobRecord& r, const char* key, Var& v)
{
    const GlobBucket* cell = r.find_value(String::from_cstr(key));
    if (!cell || cell->type == GLOB_TYPE_GROUP || cell->count < 1)
        return false;
    glob_bucket_value_get(v, cell, 0);
    return true;
}

// Integers and booleans are accepted for each other; a text under the key is ignored.
void read_int(const GlobRecord& r, const char* key, int32_t& out)
{
    Var v;
    if (var_of(r, key, v) && (var_tag_is_integer(v.tag) || var_tag_is_boolean(v.tag)))
        out = v.as_int();
}

void read_flag(const GlobRecord& r, const char* key, uint8_t& out)
{
    Var v;
    if (var_of(r, key, v) && (var_tag_is_integer(v.tag) || var_tag_is_boolean(v.tag)))
        out = v.as_bool() ? 1 : 0;
}

void read_text(const GlobRecord& r, const char* key, String& out)
{
    Var v;
    if (var_of(r, key, v) && v.tag == VAR_STRING)
        out = v.text;
}

// The result points into r, so it is valid only as long as that record is.
const GlobBucket* group_cell(const GlobRecord& r, const char* key)
{
    const GlobBucket* cell = r.find_value(String::from_cstr(key));
    return cell && cell->type == GLOB_TYPE_GROUP ? cell : nullptr;
}

// The names of "SubNames": split at line ends, empty parts dropped.
Vector<String, false> sub_names_split(const String& text)
{
    Vector<String, false> names;
    // The loop runs one step past the text so that a last name without a line end is also taken.
    // With "A\r\nB", A is added at index 1, the empty part at index 2 is dropped, and B is added
    // at index 4.
    int start = 0;
    for (int i = 0; i <= text.length; ++i) {
        if (i < text.length && text.data[i] != '\r' && text.data[i] != '\n')
            continue;
        if (i > start) {
            String part;
            part.set(text.data + start, i - start);
            names.add(part);
        }
        start = i + 1;
    }
    return names;
}

void settings_load_at(MailboxControl& f, const GlobBucket& group, int depth, const FolderMoved* moved);

void settings_load_record(MailboxControl& f, const GlobRecord& r, int depth, const FolderMoved* moved)
{
    // Only top-level folders other than the Inbox store a directory. A sub-folder's was derived
    // from its parent when it was added, and the Inbox falls back to the mailbox's.
    if (f.parent == nullptr && !f.is_inbox()) {
        String local;
        read_text(r, "Local", local);
        if (local.length > 0)
            f.folder_set(local);
        // Re-pointed before the sub-folders are made, so that none of them
        // is created at the old place.
        if (moved) {
            // An empty result means the directory did not lie inside the old place; it then stays
            // as loaded, as it also does when the new directory does not exist.
            const String there = folder_path_moved(f.folder_absolute(), *moved);
            if (there.length > 0 && folder_exists(there.data))
                f.folder_set(there);
        }
    }
    // The Inbox has no age or count limits in its group; settings_save leaves them out by the same
    // test.
    if (!f.is_inbox()) {
        read_flag(r, "MaxAgeUsed", f.max_age_used);
        read_int(r, "MaxAge", f.max_age);
        read_flag(r, "MaxCountUsed", f.max_count_used);
        read_int(r, "MaxCount", f.max_count);
    }
    read_int(r, "NextMessage", f.next_message);
    if (f.next_message < 0)
        f.next_message = 0;
    read_text(r, "SaveDir", f.save_dir);
    read_text(r, "RedirectTo2", f.redirect_to);
    read_text(r, "ForwardTo2", f.forward_to);
    read_int(r, "ForwardFlags", f.forward_flags);
    read_int(r, "FolderViewerType2", f.viewer_type);
    if (f.viewer_type != VIEWER_TABLE)
        f.viewer_type = VIEWER_LIST;
    // Starts from the current layout, so a missing key changes nothing while a value out of range
    // becomes LAYOUT_RIGHT.
    int32_t layout = f.layout;
    read_int(r, "Layout2", layout);
    f.layout_set(layout);
    read_int(r, "FolderViewerSort", f.viewer_sort);
    f.viewer_sort = folder_sort_order_valid(f.viewer_sort);
    read_flag(r, "ShowHeaders", f.show_headers);
    read_flag(r, "Unfurled", f.unfurled);
    f.untrusted_view = f.is_untrusted();

    // The sub-folders are made anew from their names; the deletion history
    // forgets the old ones, so an undo never reaches a folder that is gone.
    String names;
    read_text(r, "SubNames", names);
    // Must run before the clear, while the old sub-folder objects still exist to be passed.
    for (int i = 0; i < f.subfolders.count; ++i)
        deletion_history_forget(*f.subfolders.at(i));
    f.subfolders.clear();
    // The top-level folder has depth 0, so one at depth 31 still gets its sub-folders and those at
    // depth 32 get none.
    if (depth < FOLDER_DEPTH_MAX) {
        Vector<String, false> list = sub_names_split(names);
        for (int i = 0; i < list.count && i < FOLDER_SUBFOLDERS_MAX; ++i)
            (void)f.subfolder_add(*list.at(i), true);
        for (int i = 0; i < f.subfolders.count; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "Sub%03d", i);
            // A group belongs to the sub-folder at the same position. No move is passed down,
            // since these directories were already built on the re-pointed parent.
            if (const GlobBucket* sub = group_cell(r, key))
                settings_load_at(*f.subfolders.at(i), *sub, depth + 1, nullptr);
        }
    }
}

void settings_load_at(MailboxControl& f, const GlobBucket& group, int depth, const FolderMoved* moved)
{
    // Kept even when the group has no record to read; settings_save takes the cells of the other
    // parts from here.
    f.stored_settings = group;
    if (const GlobRecord* r = group_record(group))
        settings_load_record(f, *r, depth, moved);
}

} // namespace

// The folder's kind, parent and mailbox must be set beforehand: they decide which keys are read
// and where the sub-folders' directories lie.
void MailboxControl::settings_load(const GlobBucket& group, const FolderMoved* moved)
{
    settings_load_at(*this, group, 0, moved);
}

bool MailboxControl::settings_save(GlobFile& g, const char* group_name) const
{
    if (!g.begin_group(group_name))
        return false;
    // In each write below the call stands before "&& ok", so one failure is remembered but the
    // remaining keys are still written.
    bool ok = true;
    const GlobRecord* kept = group_record(stored_settings);
    auto keep = [&](const char* key) {
        if (const GlobBucket* cell = kept ? group_cell(*kept, key) : nullptr)
            ok = g.cell_write(key, *cell) && ok;
    };
    auto integer = [&](const char* key, int32_t v) {
        // The exchange functions take a modifiable reference, so this const method hands them a
        // local copy.
        int x = v;
        ok = g.exchange_int(key, x) && ok;
    };
    auto flag = [&](const char* key, uint8_t v) {
        bool b = v != 0;
        ok = g.exchange_bool(key, b) && ok;
    };
    auto text = [&](const char* key, const String& v) {
        String t(v);
        ok = g.exchange_string(key, t) && ok;
    };
    if (parent == nullptr && !is_inbox())
        text("Local", folder);
    if (!is_inbox()) {
        flag("MaxAgeUsed", max_age_used);
        integer("MaxAge", max_age);
        flag("MaxCountUsed", max_count_used);
        integer("MaxCount", max_count);
    }
    keep("Messages");
    keep("MessagesList");
    keep("Splitter");
    // The email viewer's own values, in the order they were read.
    if (kept)
        for (const GlobRecord::BucketT* b = kept->first_bucket(); b; b = b->next)
            if (!key_is_own(b->key))
                ok = g.cell_write(b->key.data ? b->key.data : "", b->value) && ok;
    integer("NextMessage", next_message < 0 ? 0 : next_message);
    text("SaveDir", save_dir);
    text("RedirectTo2", redirect_to);
    text("ForwardTo2", forward_to);
    integer("ForwardFlags", forward_flags);
    integer("FolderViewerType2", viewer_type);
    integer("Layout2", layout);
    integer("FolderViewerSort", viewer_sort);
    flag("ShowHeaders", show_headers);
    flag("Unfurled", unfurled);
    // The order of the names fixes the numbers of the "Sub%03d" groups written below, so both
    // loops must walk the sub-folders alike.
    String names;
    for (int i = 0; i < subfolders.count; ++i) {
        names.append(subfolders.at(i)->name);
        names.append_cstr("\r\n");
    }
    text("SubNames", names);
    for (int i = 0; i < subfolders.count; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Sub%03d", i);
        ok = subfolders.at(i)->settings_save(g, key) && ok;
    }
    // The group is closed even after a failed write, so that the parent's next keys do not land
    // inside it.
    return g.end_group() && ok;
}

// --- Folders ---

void folder_name_clean(String& name)
{
    // Removal comes before the test for dots, because it can produce such a name: "../" becomes
    // "..", and then "Unnamed".
    name.remove_chars_of("\\/\":;<>?*");
    // A name of dots alone would name the folder itself or its parent as
    // the new folder's directory (Windows refuses such names).
    bool dots = true;
    for (int i = 0; i < name.length && dots; ++i)
        dots = name.data[i] == '.';
    if (name.length == 0 || dots)
        name = String::from_cstr("Unnamed");
}

bool MailboxControl::is_untrusted() const
{
    // A sub-folder of Trash does not count, whatever its parent is.
    return parent == nullptr &&
           (kind == FOLDER_KIND_TRASH || kind == FOLDER_KIND_SPAM || kind == FOLDER_KIND_QUARANTINE);
}

MailboxControl* MailboxControl::subfolder_find(const String& wanted, const MailboxControl* except) const
{
    // Names are compared without case; except lets a folder be checked against its siblings
    // without matching itself.
    for (int i = 0; i < subfolders.count; ++i) {
        MailboxControl* f = subfolders.at(i);
        if (f != except && f->name.equals_i(wanted))
            return f;
    }
    return nullptr;
}

MailboxControl* MailboxControl::subfolder_add(String& wanted, bool create)
{
    folder_name_clean(wanted);
    if (!folder_name_is_valid(wanted.data) || subfolders.count >= FOLDER_SUBFOLDERS_MAX)
        return nullptr;
    // Work, Work1, Work2 ...: as the mailbox numbers its folders.
    while (subfolder_find(wanted, nullptr))
        wanted.add_to_trailing_number(1, 1, true);
    MailboxControl* f = subfolders.add_new();
    f->name = wanted;
    f->kind = FOLDER_KIND_NESTED;
    f->parent = this;
    f->mailbox = mailbox;
    // Uses the final, numbered name, so siblings do not share a directory. An existing directory
    // in the earlier spelling is taken over.
    f->folder_set(folder_directory_found(folder_absolute(), wanted));
    if (create) {
        // A failure to create the directory is not reported; the folder is added and returned all
        // the same.
        const String dir = f->folder_absolute();
        if (dir.length > 0 && !folder_exists(dir.data))
            (void)create_folders(dir.data);
    }
    return f;
}

bool MailboxControl::subfolder_remove(const MailboxControl* f)
{
    // The argument is only compared as a pointer. After true it no longer points to a folder, and
    // the sub-folders it held are gone with it.
    for (int i = 0; i < subfolders.count; ++i) {
        MailboxControl* s = subfolders.at(i);
        if (s->subfolder_remove(f))
            return true;
        if (s == f) {
            (void)subfolders.remove_range(i, i);
            return true;
        }
    }
    return false;
}

int MailboxControl::child_index(const MailboxControl* f) const
{
    for (int i = 0; i < subfolders.count; ++i)
        if (subfolders.at(i) == f)
            return i;
    return -1;
}

void MailboxControl::folder_path_relink(bool create)
{
    // The Inbox matches neither branch and keeps its directory, but its sub-folders are still
    // recomputed below. Nothing is moved on disk.
    if (parent)
        folder_set(folder_directory_found(parent->folder_absolute(), name));
    else if (mailbox && !is_inbox())
        folder_set(folder_directory_found(mailbox->folder_absolute(), name));
    if (create) {
        const String dir = folder_absolute();
        if (dir.length > 0 && !folder_exists(dir.data))
            (void)create_folders(dir.data);
    }
    // Comes last because each sub-folder joins its name to the directory just set here.
    for (int i = 0; i < subfolders.count; ++i)
        subfolders.at(i)->folder_path_relink(false);
}

String MailboxControl::tree_path() const
{
    // A folder Work below the Inbox gives "Work", and below Sent "Sent\Work". The Inbox's own path
    // is empty, so the length test avoids a leading separator.
    String path;
    if (parent)
        path = parent->tree_path();
    else if (is_inbox())
        return path;
    if (path.length > 0)
        path.append_cstr("\\");
    path.append(name);
    return path;
}

String MailboxControl::display_path() const
{
    // For the Inbox itself the result ends in the backslash, as its tree path is empty.
    String path = mailbox ? mailbox->name : String();
    path.append_cstr("\\");
    path.append(tree_path());
    return path;
}

bool MailboxControl::mailbox_locked() const { return mailbox && mailbox->mailbox_state() == MAILBOX_LOCKED; }

// --- Layout ---

void MailboxControl::layout_set(int32_t value)
{
    layout = value >= LAYOUT_BELOW && value <= LAYOUT_HIDDEN ? value : LAYOUT_RIGHT;
}

void MailboxControl::splitter_position_set(double fraction)
{
    if (!(fraction >= SPLITTER_MIN)) // also a NaN
        fraction = SPLITTER_MIN;
    splitter_position = fraction > SPLITTER_MAX ? SPLITTER_MAX : fraction;
}

String folder_path_moved(const String& path, const FolderMoved& moved)
{
    // An empty result means "not inside the old place". With from "C:\Mail" and to "D:\Mail",
    // "C:\Mail\Work" has its separator at index 7 and its rest from index 8, giving
    // "D:\Mail\Work". "C:\Mailbox" has a letter at index 7 and is refused.
    const char* p = path.data ? path.data : "";
    const char* from = moved.from.data ? moved.from.data : "";
    if (moved.from.length == 0 || path.length == 0)
        return String();
    if (paths_equal(p, from))
        return moved.to;
    // The rest after the old folder's text and a separator; a path that
    // names the old folder another way is left alone.
    if (!kx::folder_contains(from, p) || path.length <= moved.from.length + 1 ||
        std::strncmp(p, from, static_cast<size_t>(moved.from.length)) != 0 ||
        (p[moved.from.length] != '/' && p[moved.from.length] != '\\'))
        return String();
    return path_join(moved.to, path.mid(moved.from.length + 1, path.length - moved.from.length - 1));
}

} // namespace ostrel
